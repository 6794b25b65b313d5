#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "rts/database/BuiltinFunctionNames.hpp"
#include "cts/semana/FunctionArgument.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/SemanaTestSupport.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "cts/sqlparser/SqlParser.hpp"
#include "rts/database/Catalog.hpp"
#include <gtest/gtest.h>
#include <deque>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisnamestest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::findNode;
using talvo::semanatest::outcome;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The catalog fixture with a parse arena
class CatalogNames : public semanatest::SemanaCatalogTest {
    protected:
    /// The parse trees
    ParseArena arena;
    /// The parsed texts, which the trees point into
    std::deque<std::string> texts;

    /// The name of an expression text's column reference
    ObjectName nameOf(const std::string& text) {
        ParseNode* node = parseExpression(arena, texts.emplace_back(text));
        EXPECT_TRUE(node && node->kind() == ParseNodeKind::ColumnRef) << text;
        return analysis->objectNameFromColumnRef(*node);
    }
    /// Call arguments "[name=>]expression", not analysed
    std::vector<SemanticAnalysis::FunctionArgument> arguments(const std::vector<std::string>& texts) {
        std::vector<SemanticAnalysis::FunctionArgument> result;
        for (auto& text : texts) {
            auto& argument = result.emplace_back();
            auto arrow = text.find("=>");
            if (arrow != std::string::npos) argument.name = text.substr(0, arrow);
            argument.node = parseExpression(arena, this->texts.emplace_back(arrow == std::string::npos ? text : text.substr(arrow + 2)));
        }
        return result;
    }
    /// Resolves a call: "<namespace>.<builtin or catalog>:<id>", or the error
    std::string call(const std::string& function, std::vector<SemanticAnalysis::FunctionArgument>& args, int32_t kind = 0) {
        return outcome([&] {
            ResolvedFunction found = analysis->resolveFunction(nameOf(function), kind, args, nullptr, nullptr);
            return namespaceName(found.namespaceId) + (found.catalogFunction ? ".catalog:" : ".builtin:") + std::to_string(found.id);
        });
    }
    /// The namespace name of an id
    std::string namespaceName(uint32_t id) { return database.getCatalog()->namespaces.at(id).name; }
    /// Resolves a relation name: "<namespace>.<name>" of the object found
    std::string relation(const std::string& text) {
        return outcome([&] {
            ObjectName name = nameOf(text);
            auto [namespaceId, id] = analysis->lookupRelation(name);
            return namespaceName(namespaceId) + "." + database.getCatalog()->tableObject(id).name;
        });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(CatalogNames, WrittenNames)
// One or two parts, decoded; other indirections and a third part fail
{
    struct Case {
        std::string text;
        std::string expected;
    };
    std::vector<Case> cases = {
        {"t", "|t|t"},
        {"\"My Schema\".V", "My Schema|v|\"My Schema\".V"},
        {"a.b.c", "error 42601 improper qualified name (too many dotted names): a.b.c"},
        {"x[1]", "error 42601 array construction is not allowed here"},
        {"x.*", "error 42601 \".*\" is not allowed here"},
        {"x[1:2]", "error 42601 array access is not allowed here"},
    };
    for (auto& c : cases)
        EXPECT_EQ(outcome([&] {
                      ObjectName name = nameOf(c.text);
                      return name.schema + "|" + name.name + "|" + std::string(name.text, name.textLength);
                  }),
                  c.expected)
            << c.text;
}
//---------------------------------------------------------------------------
TEST_F(CatalogNames, RelationsThroughTheSearchPath)
// The first namespace of the path that has the name wins; explicit schemas are checked
{
    struct Case {
        std::string text;
        std::string expected;
    };
    std::vector<Case> cases = {
        {"t", "s2.t"},
        {"u", "s1.u"},
        {"s2.u", "s2.u"},
        {"v", "error 42P01 relation \"v\" does not exist"},
        {"s1.t", "error 42P01 relation \"t\" does not exist"},
        {"nosuch.t", "error 3F000 schema \"nosuch\" does not exist"},
    };
    for (auto& c : cases) EXPECT_EQ(relation(c.text), c.expected) << c.text;
    analysis->resolved.searchNamespaces.clear();
    EXPECT_EQ(relation("t"), "error 42P01 relation \"t\" does not exist");
}
//---------------------------------------------------------------------------
TEST_F(CatalogNames, QualifiedTextWritesTheResolvedSchemas)
// Names found through the path get their schema, quoted only when it would not read back as itself; explicit ones stay
{
    const char* text = "t + s2.u + \"V\" + w + u + p";
    ParseNode* expression = parseExpression(arena, texts.emplace_back(text));
    ASSERT_TRUE(expression);
    analysis->resolved.searchNamespaces = {0, s1, s2, mySchema, orderSchema, 2};
    // Resolve every column reference of the expression as a relation name
    std::vector<const ParseNode*> pending{expression};
    std::vector<std::string> found;
    while (!pending.empty()) {
        const ParseNode* node = pending.back();
        pending.pop_back();
        if (!node || node->isToken()) continue;
        if (node->kind() == ParseNodeKind::ColumnRef) {
            ObjectName name = analysis->objectNameFromColumnRef(*node);
            if (name.name == "V") name.name = "v";
            found.push_back(namespaceName(analysis->lookupRelation(name).first));
            continue;
        }
        for (uint32_t i = 0; i < node->childCount(); ++i) pending.push_back(node->child(i));
    }
    EXPECT_EQ(found.size(), 6u);
    // The same position recorded twice is written once
    analysis->nameReferences.push_back(analysis->nameReferences.front());
    EXPECT_EQ(analysis->qualifiedText(*expression), "s2.t + s2.u + \"My Schema\".\"V\" + \"order\".w + s1.u + public.p");
}
//---------------------------------------------------------------------------
TEST_F(CatalogNames, CreationNamespace)
// An explicit schema is taken as written; otherwise the creation namespace is used and recorded
{
    EXPECT_EQ(analysis->creationNamespaceName(nameOf("nosuch.x")), "nosuch");
    EXPECT_TRUE(analysis->nameReferences.empty());
    ParseNode* node = parseExpression(arena, "x");
    EXPECT_EQ(analysis->creationNamespaceName(analysis->objectNameFromColumnRef(*node)), "s1");
    ASSERT_EQ(analysis->nameReferences.size(), 1u);
    EXPECT_EQ(analysis->qualifiedText(*node), "s1.x");
}
//---------------------------------------------------------------------------
TEST_F(CatalogNames, FunctionsByNameThenByArgumentTypes)
// Builtins are found by name without analysing arguments; catalog functions
// by their argument types; failures name the call's types
{
    auto count = arguments({"x"});
    EXPECT_EQ(call("count", count), "pg_catalog.builtin:" + std::to_string(makeBuiltinFunctionId(BuiltinFunctionKind::Aggregate, 5)));
    EXPECT_FALSE(count[0].value);
    EXPECT_EQ(analysis->nameReferences.size(), 1u);

    auto plot = arguments({"x"});
    EXPECT_EQ(call("talvo.plot", plot), "talvo.builtin:" + std::to_string(makeBuiltinFunctionId(BuiltinFunctionKind::Scalar, 62)));
    EXPECT_EQ(analysis->nameReferences.size(), 1u);

    auto two = arguments({"1", "2"});
    EXPECT_EQ(call("f", two).substr(0, 11), "s1.catalog:");
    auto one = arguments({"1"});
    EXPECT_EQ(call("g", one), "error 42883 unknown function or overload g(integer)");
    EXPECT_TRUE(one[0].value);
    auto unknownSchema = arguments({"x"});
    EXPECT_EQ(call("nosuch.f", unknownSchema), "error 3F000 schema \"nosuch\" does not exist");
    auto wrongSchema = arguments({"1", "2"});
    EXPECT_EQ(call("s2.f", wrongSchema), "error 42883 unknown function or overload f(integer, integer)");
    // A table argument is analysed as a relation in a scope of its own
    const ParseNode* tableCall = parseExpression(arena, texts.emplace_back("g(TABLE (t))"));
    std::vector<SemanticAnalysis::FunctionArgument> tableArgument(1);
    tableArgument[0].node = semanatest::findNode(tableCall, ParseNodeKind::TableArg);
    tableArgument[0].isTable = true;
    analysis->resolved.roleId = 1;
    analysis->resolved.roles = {0, 1};
    EXPECT_EQ(call("g", tableArgument), "error 42883 unknown function or overload g(TABLE)");
    EXPECT_TRUE(tableArgument[0].table);
}
//---------------------------------------------------------------------------
TEST_F(CatalogNames, NamedArgumentsMoveToTheirParameters)
// f(b => 1, a => 2) against f(a, b) becomes (2, 1); unknown names are dropped
{
    auto constantOf = [](SemanticAnalysis::FunctionArgument& argument) {
        if (!argument.node) return std::string("empty");
        return std::string(argument.node->text, argument.node->length);
    };
    auto named = arguments({"b=>1", "a=>2"});
    EXPECT_EQ(call("f", named).substr(0, 11), "s1.catalog:");
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(constantOf(named[0]), "2");
    EXPECT_EQ(constantOf(named[1]), "1");

    auto mixed = arguments({"1", "b=>2"});
    EXPECT_EQ(call("f", mixed).substr(0, 11), "s1.catalog:");
    EXPECT_EQ(constantOf(mixed[0]), "1");
    EXPECT_EQ(constantOf(mixed[1]), "2");
}
//---------------------------------------------------------------------------
TEST_F(CatalogNames, ArgumentsAreAnalysedOnce)
// A second analysis leaves analysed arguments alone
{
    auto args = arguments({"1", "true"});
    analysis->analyzeArguments(args, nullptr, nullptr);
    ASSERT_TRUE(args[0].value && args[1].value);
    Expression* first = args[0].value->expression.get();
    analysis->analyzeArguments(args, nullptr, nullptr);
    EXPECT_EQ(args[0].value->expression.get(), first);
    EXPECT_EQ(args[1].value->expression->getType(), typeword::make(SqlTypeId::Bool));
}
//---------------------------------------------------------------------------
TEST_F(CatalogNames, FailedArgumentStopsTheList)
// The arguments before a failing one stay analysed, the ones after it untouched
{
    auto args = arguments({"1", "nosuchcolumn", "true"});
    EXPECT_EQ(outcome([&] { analysis->analyzeArguments(args, nullptr, nullptr); return std::string(); }).substr(0, 11), "error 42703");
    EXPECT_TRUE(args[0].value);
    EXPECT_FALSE(args[1].value);
    EXPECT_FALSE(args[2].value);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
