#include "cts/codegen/udf/SQLUDFLogic.hpp"
#include "cts/algebra/IU.hpp"
#include "cts/algebra/IURefExpression.hpp"
#include "cts/codegen/algebra/CompilationContext.hpp"
#include "cts/codegen/algebra/Pipeline.hpp"
#include "cts/codegen/udf/UDFCallLogic.hpp"
#include "cts/codegen/udf/UDFLanguages.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/codegen/udf/UDFTableCall.hpp"
#include "cts/semana/ExpressionTestSupport.hpp"
#include "cts/semana/QueryTestSupport.hpp"
#include "cts/semana/SemanaTestSupport.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace sqludflogictest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::describePlan;
using talvo::semanatest::outcome;
using talvo::semanatest::typeText;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// An integer parameter
FunctionParameter integerParameter(const char* name, ParameterMode mode = ParameterMode::In) {
    return FunctionParameter{name, ParameterType::scalar(typeword::make(SqlTypeId::Integer, 0, 0, true)), mode, ""};
}
//---------------------------------------------------------------------------
/// A definition recorded by postgres with the search path s1, s2
FunctionProperties sqlDefinition(const char* source, std::vector<FunctionParameter> parameters, bool table, std::vector<ReturnAttribute> results = {}) {
    FunctionProperties definition;
    definition.settings.searchPath = {"s1", "s2"};
    definition.parameters = std::move(parameters);
    definition.returnAttributes = std::move(results);
    definition.language = "sql";
    definition.source = source;
    if (table) definition.options |= 1u << static_cast<uint32_t>(FunctionOption::Table);
    return definition;
}
//---------------------------------------------------------------------------
/// The query fixture with SQL table functions in s1, owned by postgres:
/// tf(a, b) returning (x, y); rows(n) reading r; peek() reading secret,
/// and peekdef(), the same as SECURITY DEFINER; rec() expanding itself
class SQLFunctions : public semanatest::SemanaQueryTest {
    protected:
    /// Adds a function with the sql language's handler
    void addSQLFunction(Catalog& catalog, const char* name, FunctionProperties definition) {
        uint32_t id = catalog.functions.allocate();
        auto& placed = catalog.functions.placeAt(id, CatalogFunction(s1, 1, name, definition));
        placed.markCreated(catalog, false);
        placed.languageHandler = UDFLanguages::createHandler("sql");
        catalog.namespaces.at(s1).functionNames.insert(name, id);
    }
    /// Adds the functions
    void SetUp() override {
        SemanaQueryTest::SetUp();
        analysis->schema = {};
        {
            SchemaAccess::Exclusive::Guard guard(database.writeSchema());
            Catalog& catalog = *guard.getCatalog();
            TypeWord integer = typeword::make(SqlTypeId::Integer);
            addSQLFunction(catalog, "tf", sqlDefinition("SELECT a + 1 AS x, args.b AS y", {integerParameter("a"), integerParameter("b")}, true, {{"x", integer}, {"y", integer}}));
            addSQLFunction(catalog, "rows", sqlDefinition("SELECT id, name FROM r WHERE id = n", {integerParameter("n")}, true));
            addSQLFunction(catalog, "peek", sqlDefinition("SELECT a FROM secret", {}, true));
            auto definer = sqlDefinition("SELECT a FROM secret", {}, true);
            definer.options |= 1u << static_cast<uint32_t>(FunctionOption::SecurityDefiner);
            addSQLFunction(catalog, "peekdef", definer);
            addSQLFunction(catalog, "rec", sqlDefinition("SELECT * FROM rec()", {}, true));
            guard.commit(0);
        }
        analysis->schema = database.readSchema();
    }
    /// Validates a definition; "ok" or the error
    static std::string validate(const FunctionProperties& definition) {
        return outcome([&] {
            SQLUDFLogic().validate(definition);
            return std::string("ok");
        });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(SQLFunctions, TableCallsExpandIntoTheBodyJoinedToTheArguments)
// A map over one row computes the arguments, the body's map computes the
// result columns into IUs of their own; each call gets its own IUs
{
    EXPECT_EQ(shape("SELECT * FROM tf(1, 2)"), "join(map(inlinetable),map(map(select(inlinetable))))");
    EXPECT_EQ(columns("SELECT * FROM tf(1, 2)"), "x:integer?,y:integer?");
    EXPECT_EQ(columns("SELECT * FROM rows(3)"), "id:integer,name:text");
    EXPECT_EQ(shape("SELECT * FROM rows(3)"), "join(map(inlinetable),map(select(tablescan)))");

    auto query = analyzeQuery("SELECT x FROM tf(1, 2) UNION ALL SELECT x FROM tf(3, 4)");
    ASSERT_EQ(query->output.size(), 1u);
    std::vector<Operator*> joins;
    std::vector<Operator*> pending{query->planRoot.get()};
    while (!pending.empty()) {
        Operator* op = pending.back();
        pending.pop_back();
        if (op->getKind() == OperatorKind::Join) joins.push_back(op);
        for (unsigned i = 0; Operator* input = op->getInput(i); ++i) pending.push_back(input);
    }
    ASSERT_EQ(joins.size(), 2u);
    EXPECT_NE(joins[0]->getInput(0), joins[1]->getInput(0));
}
//---------------------------------------------------------------------------
TEST_F(SQLFunctions, BodiesRunWithTheCallersRightsUnderTheRecordedSearchPath)
// The body's relations are checked for the caller unless the function is
// SECURITY DEFINER; the search path recorded at creation stays in force
{
    struct Case {
        const char* name;
        const char* user;
        std::vector<std::string> searchPath;
        const char* query;
        const char* expected;
    };
    Case cases[] = {
        {"owner reads", "postgres", {"s1", "s2"}, "SELECT * FROM peek()", "ok"},
        {"invoker denied", "alice", {"s1", "s2"}, "SELECT * FROM peek()", "error 42501 permission denied for table \"secret\""},
        {"definer reads", "alice", {"s1", "s2"}, "SELECT * FROM peekdef()", "ok"},
        {"pinned search path", "postgres", {"s2"}, "SELECT * FROM s1.rows(1)", "ok"},
    };
    for (auto& c : cases) {
        settings.user = c.user;
        settings.searchPath = c.searchPath;
        ++settings.generation;
        EXPECT_EQ(error(c.query), c.expected) << c.name;
    }
}
//---------------------------------------------------------------------------
TEST_F(SQLFunctions, SelfExpansionEndsAtTheRecursionLimit)
// Every nested body carries the caller's stack base
{
    EXPECT_EQ(error("SELECT * FROM rec()").substr(0, 11), "error 54001");
}
//---------------------------------------------------------------------------
TEST_F(SQLFunctions, ValidationInItsOrder)
// The language's refusals in order, then the errors of the body
{
    TypeWord integer = typeword::make(SqlTypeId::Integer);
    auto window = sqlDefinition("a", {integerParameter("a", ParameterMode::Out)}, false);
    window.options |= 1u << static_cast<uint32_t>(FunctionOption::Window);
    auto tableParameter = sqlDefinition("1", {integerParameter("a"), FunctionParameter{"t", ParameterType::table(TableParameter{}), ParameterMode::In, ""}}, false);
    auto components = sqlDefinition("SELECT 1", {}, true);
    components.ptfComponents.finish = "f";
    auto scalarComponents = sqlDefinition("1", {}, false);
    scalarComponents.ptfComponents.finish = "f";
    struct Case {
        const char* name;
        FunctionProperties definition;
        const char* expected;
    };
    Case cases[] = {
        {"window before parameters", window, "error 0A000 SQL does not support WINDOW functions"},
        {"out parameter", sqlDefinition("a", {integerParameter("a"), integerParameter("b", ParameterMode::Out)}, false), "error 0A000 SQL only supports IN parameters"},
        {"table parameter", tableParameter, "error 0A000 SQL does not support table parameters"},
        {"table components", components, "error 0A000 SQL does not support DESCRIBE/START/FULFILL/FINISH WITH FUNCTION"},
        {"scalar components", scalarComponents, "ok"},
        {"scalar over parameters", sqlDefinition("a + args.b", {integerParameter("a"), integerParameter("b")}, false), "ok"},
        {"scalar query", sqlDefinition("SELECT 1", {}, false), "error 42601 syntax error near '*error* SELECT 1', got \"select\", expected identifier or floatliteral or stringliteral or bitstringliteral or hexstringliteral or <operator> or intliteral or '$?'."},
        {"unnamed parameter", sqlDefinition("a", {integerParameter("")}, false), "error 42703 column a does not exist"},
        {"empty body", sqlDefinition("", {}, true), "error 42601 expected SQL statement"},
        {"two queries", sqlDefinition("SELECT 1; SELECT 2", {}, true), "error 42601 only one statement is allowed in SQL table functions"},
        {"insert", sqlDefinition("INSERT INTO r VALUES (1, 'a', 1)", {}, true), "error 42601 only select statements are allowed in SQL table functions"},
        {"values", sqlDefinition("VALUES (1, 'x')", {}, true), "ok"},
        {"trailing semicolon", sqlDefinition("SELECT 1;", {}, true), "ok"},
        {"empty statements only", sqlDefinition(";;", {}, true), "error 42601 expected SQL statement"},
        {"second statement after an empty one", sqlDefinition("SELECT 1;; SELECT 2", {}, true), "error 42601 only one statement is allowed in SQL table functions"},
        {"set operation", sqlDefinition("SELECT 1 AS x UNION SELECT 2", {}, true, {{"x", integer}}), "ok"},
        {"mismatching name", sqlDefinition("SELECT 1 AS x, 2 AS z", {}, true, {{"x", integer}, {"y", integer}}), "error 42601 mismatching attributes \"z\" and \"y\" in SQL table function"},
        {"mismatching count", sqlDefinition("SELECT 1 AS x, 2 AS y, 3 AS z", {}, true, {{"x", integer}, {"y", integer}}), "error 42601 mismatching number of attributes in return type and query of SQL table function"},
        {"undeclared columns", sqlDefinition("SELECT 1 AS p, 2 AS q, 3 AS z", {}, true), "ok"},
        {"unknown table", sqlDefinition("SELECT * FROM nowhere", {}, true), "error 42P01 relation \"nowhere\" does not exist"},
    };
    for (auto& c : cases) EXPECT_EQ(validate(c.definition), c.expected) << c.name;
}
//---------------------------------------------------------------------------
TEST_F(SQLFunctions, ScalarBodiesReadTheParameterIUs)
// By name and as args.name alike; each compilation makes new IUs
{
    auto definition = sqlDefinition("a + args.a", {integerParameter("a")}, false);
    std::vector<std::unique_ptr<IU>> first, second;
    auto body = SQLUDFLogic::compileScalarBody(definition, first, nullptr);
    SQLUDFLogic::compileScalarBody(definition, second, nullptr);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(first[0].get(), second[0].get());
    EXPECT_EQ(first[0]->name, "");
    std::vector<IU*> read;
    body->forEachIURef([&](IURefExpression& ref) {
        read.push_back(ref.getIU());
        return true;
    });
    EXPECT_EQ(read, (std::vector<IU*>{first[0].get(), first[0].get()}));
    EXPECT_EQ(typeText(body->getType()), "integer?");
}
//---------------------------------------------------------------------------
TEST_F(SQLFunctions, CallSitesCompileTheBodyBeforeTheyAreRefused)
// The body's errors come first; generating the call is not built yet
{
    CodeGen codegen{true};
    CompilationContext context{codegen, nullptr, false};
    Pipeline pipeline{nullptr, 0, nullptr};
    struct Case {
        const char* name;
        const char* source;
        const char* expected;
    };
    Case cases[] = {
        {"valid body", "a + 1", "error XX000 not implemented yet"},
        {"unknown column", "nowhere + 1", "error 42703 column nowhere does not exist"},
    };
    for (auto& c : cases) {
        CatalogFunction function(s1, 1, "scalar", sqlDefinition(c.source, {integerParameter("a")}, false));
        EXPECT_EQ(outcome([&] {
            auto logic = SQLUDFLogic().createCallLogic(0, function, context, &pipeline);
            return std::string(logic ? "logic" : "none");
        }),
                  c.expected)
            << c.name;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
