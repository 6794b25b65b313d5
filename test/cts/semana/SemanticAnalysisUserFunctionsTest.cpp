#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/expressions/UDFExpression.hpp"
#include "cts/semana/ExpressionTestSupport.hpp"
#include "cts/semana/SemanaTestSupport.hpp"
#include "cts/semana/Scope.hpp"
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisuserfunctionstest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::describeExpression;
using talvo::semanatest::findNode;
using talvo::semanatest::outcome;
using talvo::semanatest::typeText;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The catalog of the shared fixture with further functions in s1: h(a
/// integer) returning bigint, granted to postgres only; o(a integer, OUT b
/// integer); v(a integer) without result; an empty scope and no input
class SemanticAnalysisUserFunctions : public semanatest::SemanaCatalogTest {
    protected:
    /// The scope
    Scope scope{nullptr};
    /// The input slot
    OperatorPtr input;
    /// The parse trees
    ParseArena arena;
    /// The parsed texts
    std::vector<std::unique_ptr<std::string>> texts;

    /// Adds a function with a result type and permissions to s1
    void addFunction(Catalog& catalog, const char* name, std::vector<FunctionParameter> parameters, std::optional<TypeWord> result, std::vector<Permission> permissions) {
        FunctionProperties properties;
        properties.parameters = std::move(parameters);
        if (result) properties.returnAttributes = {ReturnAttribute{"", *result}};
        properties.language = "sql";
        uint32_t id = catalog.functions.allocate();
        CatalogFunction function(s1, 1, name, properties);
        function.permissions = std::move(permissions);
        catalog.functions.placeAt(id, std::move(function)).markCreated(catalog, false);
        catalog.namespaces.at(s1).functionNames.insert(name, id);
    }
    /// Adds the functions of this file
    void SetUp() override {
        SemanaCatalogTest::SetUp();
        analysis->schema = {};
        {
            SchemaAccess::Exclusive::Guard guard(database.writeSchema());
            Catalog& catalog = *guard.getCatalog();
            auto integer = ParameterType::scalar(typeword::make(SqlTypeId::Integer, 0, 0, true));
            addFunction(catalog, "h", {FunctionParameter{"a", integer, ParameterMode::In, ""}}, typeword::make(SqlTypeId::BigInt, 0, 0, true), {Permission{1, privilege::Execute}});
            addFunction(catalog, "o", {FunctionParameter{"a", integer, ParameterMode::In, ""}, FunctionParameter{"b", integer, ParameterMode::Out, ""}}, typeword::make(SqlTypeId::Integer, 0, 0, true), {});
            addFunction(catalog, "v", {FunctionParameter{"a", integer, ParameterMode::In, ""}}, std::nullopt, {});
            guard.commit(0);
        }
        analysis->schema = database.readSchema();
    }
    /// The outcome of analysing an expression text: the function's name, the
    /// result type and the arguments of a catalog call, else the tree
    std::string analyze(const std::string& text) {
        return outcome([&] {
            const ParseNode* node = parseExpression(arena, *texts.emplace_back(std::make_unique<std::string>(text)));
            EXPECT_TRUE(node) << text;
            AnalyzedExpression result;
            analysis->analyzeExpression(result, *node, scope, input, false);
            if (result.expression->getKind() != ExpressionKind::UDF) return describeExpression(*result.expression);
            auto& call = static_cast<UDFExpression&>(*result.expression);
            std::string described = call.getFunction()->name + "(";
            for (uint32_t index = 0; index < call.getArgumentCount(); ++index) described += (index ? ", " : "") + describeExpression(*call.getArgument(index));
            return described + "):" + typeText(call.getType());
        });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisUserFunctions, CallsOfCatalogFunctions)
// Arguments are coerced to the parameter types; clauses, privileges and
// parameter kinds are checked in their order
{
    struct Case {
        const char* text;
        const char* expected;
    };
    Case cases[] = {
        {"f(1, 2)", "f(cast(1:integer):integer?, cast(2:integer):integer?):integer?"},
        {"s1.f(1, 2)", "f(cast(1:integer):integer?, cast(2:integer):integer?):integer?"},
        {"f(b => 2, a => 1)", "f(cast(1:integer):integer?, cast(2:integer):integer?):integer?"},
        {"g('x')", "g(cast(x:text):text?):text?"},
        {"h(1)", "error 42501 permission denied for call to \"h\""},
        {"o(1, 2)", "error 0A000 calling functions with non-input arguments not implemented yet"},
        {"f(1, 2) OVER ()", "error 42809 OVER specified, but f is not an aggregate function"},
        {"f(1, 2) FILTER (WHERE true)", "error 42809 FILTER specified, but f is not an aggregate function"},
        {"f(1, 2) FILTER (WHERE true) OVER ()", "error 42809 OVER specified, but f is not an aggregate function"},
        {"h(nosuch)", "error 42703 column nosuch does not exist"},
        {"nosuch(1)", "error 42883 unknown function or overload nosuch(integer)"},
        {"f(1)", "error 42883 unknown function or overload f(integer)"},
        // Untyped arguments take the type of the parameter they match
        {"f(1, NULL)", "f(cast(1:integer):integer?, NULL:integer?):integer?"},
        {"f($1, 2)", "f($1:integer?, cast(2:integer):integer?):integer?"},
        {"g(NULL)", "g(NULL:text?):text?"},
        {"f(1, DATE '2020-01-01')", "error 42883 unknown function or overload f(integer, date)"},
        {"f(1, NULL::integer)", "f(cast(1:integer):integer?, NULL:integer?):integer?"},
        // Without a result column a call would be typed unknown, the type of a NULL literal
        {"v(1)", "error 0A000 calling functions without result type not implemented yet"},
        {"v(1) + 1", "error 0A000 calling functions without result type not implemented yet"},
        {"v(1) IS NULL", "error 0A000 calling functions without result type not implemented yet"},
    };
    for (auto& c : cases) EXPECT_EQ(analyze(c.text), c.expected) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisUserFunctions, PrivilegeFromAGrant)
// The grant to the session's role gives EXECUTE
{
    analysis->resolved.roleId = 1;
    analysis->resolved.roles = {0, 1};
    EXPECT_EQ(analyze("h(1)"), "h(cast(1:integer):integer?):bigint?");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
