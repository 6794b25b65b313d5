/*
 * Checks how set-returning functions in FROM are analysed into a plan and a table binding. The
 * tables given to check() pair a call with a text that shows the operator with its typed
 * arguments, its input in brackets, and then the bound table with its column, or with the error.
 * TableArgumentWhereValueExpected goes below that level: it collects and analyses the arguments
 * itself and calls the handlers directly, so that it can hand them a table argument. The last test
 * runs several calls against one scope, since bindings add up there and later expressions resolve
 * against them.
 */
#include "cts/semana/TableFunctionTestSupport.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/semana/FunctionArgument.hpp"
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysissetfunctionstest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::semanatest;
//---------------------------------------------------------------------------
using SetFunctions = TableFunctionTest;
//---------------------------------------------------------------------------
TEST_F(SetFunctions, GenerateSeries) {
    // Bounds become bigint keeping their nullability; the series itself never is NULL
    check({
        {"generate_series(1, o.i)", "generateseries(cast(1:integer):bigint, cast(i:integer):bigint)[inlinetable()] generate_series(generate_series:bigint)"},
        {"generate_series(n, NULL)", "generateseries(cast(n:integer?):bigint?, NULL:bigint?)[inlinetable()] generate_series(generate_series:bigint)"},
        {"generate_series(1, 10, 2)", "error 42601 expected 2 arguments in call to generate_series, got 3"},
        {"generate_series(1.5, 2)", "error 42804 generate_series requires integer arguments"},
        {"generate_series(1, 2.0)", "generateseries(cast(1:integer):bigint, cast(?:numeric(3,1)):bigint)[inlinetable()] generate_series(generate_series:bigint)"},
        {"generate_series(1, CAST(2 AS double precision))", "generateseries(cast(1:integer):bigint, cast(?:double precision):bigint)[inlinetable()] generate_series(generate_series:bigint)"},
        {"generate_series(CAST(1 AS numeric(10,0)), 2)", "generateseries(cast(cast(1:integer):numeric(10,0)):bigint, cast(2:integer):bigint)[inlinetable()] generate_series(generate_series:bigint)"},
        {"generate_series('1', 2)", "generateseries(cast(1:text):bigint, cast(2:integer):bigint)[inlinetable()] generate_series(generate_series:bigint)"},
        {"generate_series(DISTINCT 1, 2)", "error 42601 unexpected argument in call to generate_series"},
        {"generate_series(1, 2 ORDER BY 1)", "error 42601 unexpected argument in call to generate_series"},
        {"generate_series(TABLE (t), 3)", "error 42601 generate_series requires integer arguments"},
        {"generate_series($1, 3)", "generateseries($1:bigint?, cast(3:integer):bigint)[inlinetable()] generate_series(generate_series:bigint)"},
    });
}
//---------------------------------------------------------------------------
TEST_F(SetFunctions, JsonArrayElements) {
    // A string literal is text and gets a cast to json, a json column is passed on without one,
    // and an integer is refused instead of being converted. The argument count is checked too, so
    // an empty call reports 0 arguments.
    check({
        {"json_array_elements('[1, 2, 3]')", "jsonarrayelements(cast([1, 2, 3]:text):json)[inlinetable()] json_array_elements(json_array_elements:json)"},
        {"json_array_elements(j)", "jsonarrayelements(j:json)[inlinetable()] json_array_elements(json_array_elements:json)"},
        {"json_array_elements(1)", "error 42804 json_array_elements requires a json argument"},
        {"json_array_elements()", "error 42601 expected 1 argument in call to json_array_elements, got 0"},
        {"json_array_elements(j ORDER BY j)", "error 42601 unexpected argument in call to json_array_elements"},
    });
}
//---------------------------------------------------------------------------
TEST_F(SetFunctions, RegexFunctions) {
    // Both variants bind regex; the variant follows the resolved name in any
    // letter case; a left-out flags argument is the empty text
    check({
        {"regexp_split_to_table('a,b,c', ',')", "regexsplit(a,b,c:text, ,:text, :text)[inlinetable()] regex(regex:text)"},
        {"REGEXP_SPLIT_TO_TABLE(s, ',', 'g')", "regexsplit(s:text, ,:text, g:text)[inlinetable()] regex(regex:text)"},
        {"regexp_matches('abc', 'b')", "regexsplit(abc:text, b:text, :text)[inlinetable()] regex(regex:text[]?)"},
        {"regexp_matches('abc', 'b', 'g', 'x')", "error 42601 expected 2 or 3 arguments in call to regex, got 4"},
        {"regexp_matches('abc')", "error 42601 expected 2 or 3 arguments in call to regex, got 1"},
        {"regexp_matches(1, 'b')", "regexsplit(cast(1:integer):text, b:text, :text)[inlinetable()] regex(regex:text[]?)"},
        {"regexp_matches(s, n)", "regexsplit(s:text, cast(n:integer?):text?, :text)[inlinetable()] regex(regex:text[]?)"},
        {"regexp_matches(ALL s, 'x')", "error 42601 unexpected argument in call to regex"},
    });
}
//---------------------------------------------------------------------------
TEST_F(SetFunctions, Unnest) {
    // The elements are nullable whatever the array says; the call form is not checked
    check({
        {"unnest(ARRAY[1, 2])", "arrayunnest(op92(op92({}:integer[], 1:integer):integer[], 2:integer):integer[])[inlinetable()] unnest(unnest:integer?)"},
        {"unnest(arr)", "arrayunnest(arr:integer[]?)[inlinetable()] unnest(unnest:integer?)"},
        {"unnest(1)", "error 42883 unnest needs one array argument"},
        {"unnest(ARRAY[1], ARRAY[2])", "error 42883 unnest needs one array argument"},
        {"unnest()", "error 42883 unnest needs one array argument"},
        {"unnest(a => arr)", "error 42883 unnest needs one array argument"},
        {"unnest(DISTINCT arr)", "arrayunnest(arr:integer[]?)[inlinetable()] unnest(unnest:integer?)"},
    });
}
//---------------------------------------------------------------------------
TEST_F(SetFunctions, TableArgumentWhereValueExpected) {
    // A TABLE argument that reached the handler analysed is refused with 42601
    struct TableCase {
        const char* item;
        // Counted from zero over the collected arguments: 2 in the regexp_matches case replaces
        // 'c' and leaves 'a' and 'b' as analysed values.
        size_t tablePosition;
        const char* expected;
    };
    // The loop keeps the list alive while it runs, so the references to its elements stay valid.
    for (auto& c : std::initializer_list<TableCase>{
             {"generate_series(1, 2)", 0, "error 42601 generate_series requires integer arguments"},
             {"json_array_elements(j)", 0, "error 42601 json_array_elements requires a json argument"},
             {"regexp_matches('a', 'b', 'c')", 2, "error 42601 regex requires text arguments"},
         }) {
        // The steps run inside outcome(), which turns an analysis error into the text compared
        // below. A handler that accepted the table would return a plan description instead, and
        // the comparison would fail.
        std::string result = outcome([&]() -> std::string {
            const ParseNode& funcTable = fromItem(c.item);
            std::vector<SemanticAnalysis::FunctionArgument> arguments;
            // The first child of the FROM item is the call itself; its child 0 is the function
            // name, read further down, and its child 1 the argument list.
            SemanticAnalysis::collectFunctionArguments(arguments, funcTable.child(0)->child(1));
            Scope scope(&outer);
            // Starts empty and is shared by all arguments analysed in the loop, as each call
            // receives the same variable.
            OperatorPtr input;
            for (size_t index = 0; index < arguments.size(); ++index) {
                auto& argument = arguments[index];
                // The argument at this position never goes through analyzeArgument(). It is filled
                // in by hand as a finished table argument, with the flag, the plan and the scope
                // all set, so the handler meets it in its analysed form.
                if (index == c.tablePosition) {
                    argument.isTable = true;
                    // One row without columns, and therefore without values.
                    argument.table = OperatorPtr(new InlineTable({}, 1, {}));
                    // The argument owns this scope, which has no outer scope and binds nothing.
                    argument.tableScope = std::make_unique<Scope>(nullptr);
                } else {
                    // The other arguments take the normal path, so the table argument is the only
                    // unusual thing the handler sees.
                    analysis->analyzeArgument(argument, scope, input);
                }
            }
            // The function name picks the handler, and at most one of the comparisons below can
            // match. A new case for another function needs its own branch, because plan would
            // otherwise stay empty and is dereferenced at the end.
            ObjectName name = analysis->objectNameFromColumnRef(*funcTable.child(0)->child(0));
            OperatorPtr plan;
            if (name.name == "generate_series") plan = analysis->analyzeGenerateSeries(funcTable, arguments, scope);
            if (name.name == "json_array_elements") plan = analysis->analyzeJsonArrayElements(funcTable, arguments, scope);
            // Only this handler also takes the name, since it serves both regexp_matches and
            // regexp_split_to_table and has to tell them apart.
            if (name.name == "regexp_matches") plan = analysis->analyzeRegexTableFunction(funcTable, arguments, scope, name);
            return describePlan(*plan);
        });
        EXPECT_EQ(result, c.expected) << c.item;
    }
}
//---------------------------------------------------------------------------
TEST_F(SetFunctions, BindingsMergeIntoTheCallersScope) {
    // Each call binds its own table; a name the scope has already is refused,
    // so two unaliased regex calls collide whichever variants they are
    Scope scope(&outer);
    // The same scope goes into every call of this test, so the bindings pile up in it in call
    // order.
    OperatorPtr first = analysis->analyzeTableFunction(fromItem("regexp_matches('a', 'b')"), scope, false);
    // The column arr is not bound in scope itself and is found through outer.
    OperatorPtr second = analysis->analyzeTableFunction(fromItem("unnest(arr)"), scope, false);
    EXPECT_EQ(describeBindings(scope), "regex(regex:text[]?) unnest(unnest:integer?)");
    // The lambda returns ok when the call goes through, which makes a missing error show up as a
    // plain mismatch. The function differs from the first call's, yet both bind the table name
    // regex, and that is what collides.
    EXPECT_EQ(outcome([&] {
                  analysis->analyzeTableFunction(fromItem("regexp_split_to_table('a', 'b')"), scope, false);
                  return std::string("ok");
              }),
              "error 42712 table name \"regex\" specified more than once");
    // The refused call must leave the scope as it was, with neither a second regex nor a lost
    // binding.
    EXPECT_EQ(describeBindings(scope), "regex(regex:text[]?) unnest(unnest:integer?)");
    // The output columns are visible to what follows
    AnalyzedExpression value;
    OperatorPtr input;
    // Holds the nodes of the parsed expression, so it has to live until the analysis below is
    // done.
    ParseArena expressions;
    // Looks the column up by table and column name, as a select list or WHERE clause after the
    // FROM item would.
    analysis->analyzeExpression(value, *parseExpression(expressions, "regex.regex"), scope, input, false);
    // The column is found as regex.regex but described as index, so the name a binding exposes is
    // separate from the name shown for the column behind it. The type still matches the binding's
    // text[]?.
    EXPECT_EQ(describeExpression(*value.expression), "index:text[]?");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
