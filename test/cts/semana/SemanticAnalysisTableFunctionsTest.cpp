/*
 * Runs table function calls through the analysis in two roles and compares the resulting plan, or
 * the error, as text. In the first role the call is a table item, optionally LATERAL; in the
 * second it is a value inside an expression, and the function's scan is joined to an input plan.
 * The value tests share the fixture's input, which the analysis overwrites with the join, so a
 * case that expects a single join has to start from a fresh one-row table. Error texts hold the
 * SQLSTATE and the message, so a reworded message fails here too.
 */
#include "cts/semana/TableFunctionTestSupport.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysistablefunctionstest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::semanatest;
//---------------------------------------------------------------------------
using TableFunctionDispatch = TableFunctionTest;
//---------------------------------------------------------------------------
TEST_F(TableFunctionDispatch, FormResolutionAndHandlers) {
    // The item's form is checked before the name is resolved; builtins are
    // found by name in the builtin namespaces, catalog functions only when
    // declared as table functions
    check({
        {"generate_series(1, 3) WITH ORDINALITY", "error 0A000 ORDINALITY not implemented yet"},
        {"nosuch(1) WITH ORDINALITY", "error 0A000 ORDINALITY not implemented yet"},
        {"ROWS FROM (generate_series(1, 3))", "error 0A000 ROWS FROM not implemented yet"},
        {"CURRENT_DATE", "error 0A000 unsupported table function"},
        {"coalesce(1, 2)", "error 0A000 unsupported table function"},
        {"abs(-1)", "error 42809 non-table function abs is not allowed here"},
        {"nosuch(1)", "error 42883 unknown function or overload nosuch(integer)"},
        {"f(1, 2)", "error 42883 unknown function or overload f(integer, integer)"},
        {"tf(1)", "error 0A000 table functions in language sql not implemented yet"},
        {"talvo.kmeans(1, 2)", "error 42601 expected table as first argument in call to kmeans"},
        {"s1.tf(1)", "error 0A000 table functions in language sql not implemented yet"},
        {"generate_series(VARIADIC ARRAY[1, 2])", "error 0A000 VARIADIC function calls not implemented yet"},
        {"unnest(TABLE (t))", "error 42883 unnest needs one array argument"},
        {"generate_series(1, x => 2)", "generateseries(cast(1:integer):bigint, cast(2:integer):bigint)[inlinetable()] generate_series(generate_series:bigint)"},
        {"generate_series(x => 1, x => 2)", "error 42601 argument name \"x\" used more than once"},
        {"csvview('a')", "error 42501 file system access is limited to super users"},
        {"pg_catalog.generate_series(1, 2)", "generateseries(cast(1:integer):bigint, cast(2:integer):bigint)[inlinetable()] generate_series(generate_series:bigint)"},
        {"s1.generate_series(1, 2)", "error 42883 unknown function or overload generate_series(integer, integer)"},
        {"generate_series(1, q)", "error 42703 column q does not exist"},
    });
}
//---------------------------------------------------------------------------
TEST_F(TableFunctionDispatch, LateralChangesNothingForBuiltinsButKMeans) {
    // The two outcomes are compared with each other and not with a fixed text, so a change in how
    // plans are described does not touch these checks.
    EXPECT_EQ(analyze("generate_series(1, o.i)", true), analyze("generate_series(1, o.i)", false));
    EXPECT_EQ(analyze("unnest(arr)", true), analyze("unnest(arr)", false));
    // In the list above, talvo.kmeans(1, 2) fails with 42601 because its first argument is no
    // table. Here the same arguments give the LATERAL refusal, so that one is raised ahead of the
    // argument check.
    EXPECT_EQ(analyze("kmeans(1, 2)", true), "error 0A000 LATERAL kmeans is not implemented yet");
}
//---------------------------------------------------------------------------
/// A table function called as a value over a one-row input
class TableFunctionValue : public TableFunctionTest {
    protected:
    /// The input of the expression
    OperatorPtr input{new InlineTable({}, 1, {})};
    /// The parsed expressions
    ParseArena expressions;

    /// The value and the plan it left in input, or the error
    std::string analyzeValue(const char* text) {
        // The check inside the lambda has to be an EXPECT: an ASSERT returns without a value,
        // which does not compile in a lambda that returns a string.
        return outcome([&] {
            // This scope gets no tables of its own, so a name such as arr can only be found
            // through outer.
            Scope scope(&outer);
            AnalyzedExpression value;
            // The input is handed over as a slot that the analysis may overwrite. After a
            // successful call it holds the join, with the former input as the join's first child.
            analysis->analyzeExpression(value, *parseExpression(expressions, text), scope, input, false);
            // The function's output reaches the expression as a column of the plan. It must not
            // also become a table that other names could resolve to.
            EXPECT_TRUE(scope.tables.empty()) << text;
            // The join condition is the constant true (t:boolean), so the single input row is
            // paired with each row the function produces.
            return describeExpression(*value.expression) + " " + describePlan(*input);
        });
    }
};
//---------------------------------------------------------------------------
TEST_F(TableFunctionValue, JoinsTheFunctionToTheInput) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // The integer bounds are cast to bigint, which makes the value index:bigint, while unnest of a
    // nullable integer array gives a nullable integer. The last three cases use syntax meant for
    // aggregates, and each is refused with its own message.
    for (auto& c : std::initializer_list<Case>{
             {"generate_series(1, 3)", "index:bigint join(t:boolean)[inlinetable()][generateseries(cast(1:integer):bigint, cast(3:integer):bigint)[inlinetable()]]"},
             {"unnest(arr)", ":integer? join(t:boolean)[inlinetable()][arrayunnest(arr:integer[]?)[inlinetable()]]"},
             {"generate_series(DISTINCT 1, 3)", "error 42601 unexpected argument in call to generate_series"},
             {"generate_series(1, 3) OVER ()", "error 42809 OVER specified, but generate_series is not an aggregate function"},
             {"generate_series(1, 3) FILTER (WHERE true)", "error 42809 FILTER specified, but generate_series is not an aggregate function"},
         }) {
        // A successful case leaves its join in input. Without this reset the unnest case would
        // show the generate_series join as its first child, in the way TwoCallsJoinInTurn expects
        // it.
        input = OperatorPtr(new InlineTable({}, 1, {}));
        EXPECT_EQ(analyzeValue(c.text), c.expected) << c.text;
    }
}
//---------------------------------------------------------------------------
TEST_F(TableFunctionValue, TwoCallsJoinInTurn) {
    // The second call joins over the join the first one left in the input
    EXPECT_EQ(analyzeValue("generate_series(1, 2) + generate_series(3, 4)"),
              "?:bigint join(t:boolean)[join(t:boolean)[inlinetable()][generateseries(cast(1:integer):bigint, cast(2:integer):bigint)[inlinetable()]]][generateseries(cast(3:integer):bigint, cast(4:integer):bigint)[inlinetable()]]");
}
//---------------------------------------------------------------------------
TEST_F(TableFunctionValue, TheJoinTakesTheInputsPlaceUnderItsParent) {
    // The input slot of a block's placeholder filter
    OperatorPtr block(new Select(OperatorPtr(new InlineTable({}, 1, {})), makeBoolConstant(true)));
    // This has to be a reference to the slot inside block, so that the operator stored by the
    // analysis becomes block's child.
    OperatorPtr& slot = *block->getInputSlot(0);
    Scope scope(&outer);
    AnalyzedExpression value;
    analysis->analyzeExpression(value, *parseExpression(expressions, "unnest(arr)"), scope, slot, false);
    // Ends the test if the slot holds another operator, as the checks below make sense for a join
    // only.
    ASSERT_EQ(slot->getKind(), OperatorKind::Join);
    // The text compared below is written from the top down and says nothing about parent pointers,
    // so the link back to block needs its own check.
    EXPECT_EQ(slot->getParent(), block.get());
    EXPECT_EQ(describePlan(*block), "select(t:boolean)[join(t:boolean)[inlinetable()][arrayunnest(arr:integer[]?)[inlinetable()]]]");
}
//---------------------------------------------------------------------------
TEST_F(TableFunctionValue, NeedsAnInputToJoin) {
    // With an empty slot there is no plan to join to. The call is then refused with the message
    // for subqueries and does not become a plan by itself.
    input.reset();
    EXPECT_EQ(analyzeValue("generate_series(1, 3)"), "error 42601 subqueries are not supported in the current context");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
