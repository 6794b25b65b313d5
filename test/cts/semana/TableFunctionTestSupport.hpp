#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/plan/PlanWriter.hpp"
#include "cts/semana/ExpressionTestSupport.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/SemanaTestSupport.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "cts/sqlparser/SqlParser.hpp"
#include "infra/util/OutputStream.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/CatalogObjects.hpp"
#include <gtest/gtest.h>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::semanatest {
//---------------------------------------------------------------------------
/// The plan JSON of an operator tree
inline std::string planText(Operator& root) {
    StringOutputStream out;
    {
        PlanWriter writer(out);
        root.serialize(writer);
    }
    return out.take();
}
//---------------------------------------------------------------------------
/// An operator tree as text: each operator by its plan name with its
/// expressions in parentheses and its inputs in brackets
inline std::string describePlan(Operator& op) {
    std::vector<ExpressionPtr*> expressions;
    op.collectExpressions(expressions);
    std::string text = std::string(operatorKindName(static_cast<unsigned>(op.getKind()))) + "(";
    for (size_t index = 0; index < expressions.size(); ++index) text += (index ? ", " : "") + describeExpression(**expressions[index]);
    text += ")";
    for (unsigned index = 0; OperatorPtr* input = op.getInputSlot(index); ++index)
        if (input->get()) text += "[" + describePlan(**input) + "]";
    return text;
}
//---------------------------------------------------------------------------
/// The table bindings of a scope: name(column:type, ...) for each table,
/// separated by blanks
inline std::string describeBindings(const Scope& scope) {
    std::string text;
    for (auto& table : scope.tables) {
        if (!text.empty()) text += " ";
        text += table.name + "(";
        bool first = true;
        for (auto& column : table.columns) {
            text += (first ? "" : ", ") + column.name + ":" + typeText(column.iu->type);
            first = false;
        }
        text += ")";
    }
    return text;
}
//---------------------------------------------------------------------------
/// A FROM item and the outcome of its analysis
struct FromItemCase {
    /// The item
    const char* item;
    /// The plan with the bindings, or the error
    const char* expected;
};
//---------------------------------------------------------------------------
/// The catalog fixture with the search path (pg_catalog, talvo, s1, s2), a
/// scope outer with a table o (i integer, n nullable integer, s text, j
/// json, arr integer array) for references from the call's arguments, and
/// a parse arena for FROM items
class TableFunctionTest : public SemanaCatalogTest {
    protected:
    /// The columns of o
    IU i{typeword::make(SqlTypeId::Integer), "i"}, n{typeword::make(SqlTypeId::Integer, 0, 0, true), "n"}, s{typeword::make(SqlTypeId::Text), "s"}, j{typeword::make(SqlTypeId::JSON), "j"},
        arr{typeword::arrayOf(typeword::make(SqlTypeId::Integer, 0, 0, true)), "arr"};
    /// The scope of the enclosing query
    Scope outer{nullptr};
    /// The parse trees
    ParseArena arena;
    /// The parsed texts, which the trees point into
    std::deque<std::string> texts;

    /// Adds the catalog table function tf(integer) to s1, extends the search path and binds o
    void SetUp() override {
        SemanaCatalogTest::SetUp();
        analysis->schema = SchemaAccess::Shared();
        {
            SchemaAccess::Exclusive::Guard guard(database.writeSchema());
            Catalog& catalog = *guard.getCatalog();
            FunctionProperties properties;
            properties.parameters = {FunctionParameter{"a", ParameterType::scalar(typeword::make(SqlTypeId::Integer, 0, 0, true)), ParameterMode::In, ""}};
            properties.language = "sql";
            properties.options = 1u << static_cast<uint32_t>(FunctionOption::Table);
            uint32_t id = catalog.functions.allocate();
            catalog.functions.placeAt(id, CatalogFunction(s1, 1, "tf", properties)).markCreated(catalog, false);
            catalog.namespaces.at(s1).functionNames.insert("tf", id);
            guard.commit(0);
        }
        analysis->schema = database.readSchema();
        analysis->resolved.searchNamespaces = {0, 1, s1, s2};
        // The tables are read as their owner, postgres
        analysis->resolved.roleId = 1;
        analysis->resolved.roles = {0, 1};
        outer.addTableWithColumns("o", {ColumnBinding{"i", &i, {}, false}, ColumnBinding{"n", &n, {}, false}, ColumnBinding{"s", &s, {}, false}, ColumnBinding{"j", &j, {}, false}, ColumnBinding{"arr", &arr, {}, false}});
    }
    /// The FuncTable node of a FROM item text
    const ParseNode& fromItem(const std::string& item) {
        ParseNode* list = parseStatements(arena, texts.emplace_back("SELECT * FROM " + item));
        const ParseNode* node = findNode(list, ParseNodeKind::FuncTable);
        EXPECT_TRUE(node) << item;
        return *node;
    }
    /// Analyses a FROM item in a scope below outer; the plan and the bindings, or the error
    std::string analyze(const std::string& item, bool lateral = false) {
        return outcome([&] {
            Scope scope(&outer);
            OperatorPtr plan = analysis->analyzeTableFunction(fromItem(item), scope, lateral);
            return describePlan(*plan) + " " + describeBindings(scope);
        });
    }
    /// Checks a table of FROM items
    void check(std::initializer_list<FromItemCase> cases) {
        for (auto& c : cases) EXPECT_EQ(analyze(c.item), c.expected) << c.item;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
