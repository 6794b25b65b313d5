/*
 * Checks how calls of window functions are analysed, by giving one call text at a time to the
 * analysis over a scope with a single table t. The fixture ties that scope to a grouping context,
 * where the analysis registers a window operation, while the call itself becomes a mere reference
 * to the operation's IU. The helper analyze empties the registry first and turns the registered
 * operation, or the error, into one line of text for the case tables. analyzeCall leaves the
 * registry as it is, which the test of shared results relies on.
 */
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/sort/Window.hpp"
#include "rts/database/BuiltinFunctionNames.hpp"
#include "cts/semana/ExpressionTestSupport.hpp"
#include "cts/semana/FunctionArgument.hpp"
#include "cts/semana/GroupingContext.hpp"
#include "cts/semana/SemanaTestSupport.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysiswindowfunctionstest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::findNode;
using talvo::semanatest::outcome;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A test case: a call text and its outcome
struct Case {
    /// The call
    const char* text;
    /// The expected outcome
    const char* expected;
};
//---------------------------------------------------------------------------
/// A query block with a grouping context over a table t with columns i
/// (integer), n (nullable integer), s (text) and d (date)
class WindowFunctions : public semanatest::SemanaContextTest {
    protected:
    /// The column IUs
    IU i{typeword::make(SqlTypeId::Integer), "t.i"}, n{typeword::make(SqlTypeId::Integer, 0, 0, true), "t.n"}, s{typeword::make(SqlTypeId::Text), "t.s"}, d{typeword::make(SqlTypeId::Date), "t.d"};
    /// The block's grouping context
    GroupingContext context;
    /// The block's scope
    Scope scope{nullptr, false};
    /// The input slot
    OperatorPtr input;

    /// Fills the scope
    void SetUp() override {
        // Without a grouping context a window call is refused with "window functions are not
        // allowed here", so this link has to be set before the first analysis.
        scope.grouping = &context;
        // The bindings hold the addresses of the fixture's IUs, so operands are described by the
        // names t.i, t.n, t.s and t.d. Only n has a nullable type, which is where the "?" in
        // results such as ntile(n) comes from.
        scope.addTableWithColumns("t", {ColumnBinding{"i", &i, {}, false}, ColumnBinding{"n", &n, {}, false}, ColumnBinding{"s", &s, {}, false}, ColumnBinding{"d", &d, {}, false}});
    }
    /// Analyses the first call of a text as a builtin call
    void analyzeCall(AnalyzedExpression& out, const std::string& text) {
        // Nothing is reset here: a second call in the same test meets the operations that the
        // first one registered.
        semanatest::analyzeFirstBuiltinCall(analysis, expression(text), out, scope, input);
    }
    /// The registered operation of a call in a fresh registry as
    /// "type | value | index | default", or the error
    std::string analyze(const std::string& text) {
        // All three parts go together, so that the next call is registered as if it were the
        // first. With an operation of an earlier case left in place, position 0 below would
        // describe the wrong call.
        context.windowPartitions.clear();
        context.windowValues.clear();
        context.registryIndex = {};
        // The result is either the string built in this lambda or the error text, so a single
        // expected column serves both kinds of case.
        return outcome([&] {
            AnalyzedExpression out;
            analyzeCall(out, text);
            EXPECT_EQ(out.expression->getKind(), ExpressionKind::IURef);
            WindowOperation& operation = context.windowPartitions.at(0).orders.at(0).operations.at(0);
            // The IUs are compared by address: whoever reads the call's value must read the very
            // column that the window operation produces.
            EXPECT_EQ(static_cast<IURefExpression&>(*out.expression).getIU(), operation.iu.get());
            // An operand that the function does not have is null and prints as "-".
            auto operand = [](ExpressionPtr& e) { return e ? semanatest::describeExpression(*e) : std::string("-"); };
            // For lag(i) this gives "integer?", the cast value, 1:integer and NULL:integer?, so an
            // omitted offset shows up as 1 and an omitted default as a typed NULL.
            return semanatest::typeText(operation.iu->type) + " | " + operand(operation.value) + " | " + operand(operation.index) + " | " + operand(operation.defaultValue);
        });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(WindowFunctions, ArgumentsAndResultTypes)
// Counts, coercions and result types by function
{
    // In lag(i, 1, 0.5) the value and the default need a common type: 10 digits before the point
    // for integer and 1 after it for 0.5 give numeric(11,1), and both are cast to it.
    // first_value(i) over () stays integer because its frame holds the current row, whereas a
    // frame from 1 to 2 following can be empty at the end of a partition, hence integer? for
    // last_value. nth_value is nullable even for a column without nulls, as the frame may have
    // fewer rows than asked for.
    Case cases[] = {
        {"row_number() over ()", "bigint | - | - | -"},
        {"rank() over (order by i)", "bigint | - | - | -"},
        {"dense_rank() over (order by i)", "bigint | - | - | -"},
        {"percent_rank() over (order by i)", "double precision | - | - | -"},
        {"cume_dist() over (order by i)", "double precision | - | - | -"},
        {"rank(i) over ()", "error 42P20 too many arguments in call to aggregate function rank"},
        {"ntile(4) over ()", "integer | 4:integer | - | -"},
        {"ntile(n) over ()", "integer? | t.n:integer? | - | -"},
        {"ntile() over ()", "error 42P20 too few arguments in call to aggregate function ntile"},
        {"ntile(1, 2) over ()", "error 42P20 too many arguments in call to aggregate function ntile"},
        {"ntile(d) over ()", "error 42804 NTILE requires an integer argument"},
        {"lag(i) over (order by s)", "integer? | cast(t.i:integer):integer? | 1:integer | NULL:integer?"},
        {"lead(i, n) over (order by s)", "integer? | cast(t.i:integer):integer? | t.n:integer? | NULL:integer?"},
        {"lag(i, 1, 0.5) over (order by s)", "numeric(11,1) | cast(t.i:integer):numeric(11,1) | 1:integer | cast(0.5:numeric(2,1)):numeric(11,1)"},
        {"lag(i, d) over ()", "error 42804 LAG requires an integer position"},
        {"lag(i, 1, s) over ()", "error 42804 data type mismatch, unable to generalize types integer and text"},
        {"lag() over ()", "error 42P20 too few arguments in call to aggregate function lag"},
        {"lead(1, 2, 3, 4) over ()", "error 42P20 too many arguments in call to aggregate function lead"},
        {"first_value(i) over ()", "integer | t.i:integer | - | -"},
        {"last_value(i) over (rows between 1 following and 2 following)", "integer? | t.i:integer | - | -"},
        {"first_value(i, 2) over ()", "error 42P20 too many arguments in call to aggregate function first_value"},
        {"nth_value(s, 2) over ()", "text? | t.s:text | 2:integer | -"},
        {"nth_value(s, n) over ()", "text? | t.s:text | t.n:integer? | -"},
        {"nth_value(s, d) over ()", "error 42804 NTH_VALUE requires an integer position"},
        {"nth_value(s) over ()", "error 42P20 too few arguments in call to aggregate function nth_value"},
        {"nth_value(i, 2, 3) over ()", "error 42P20 too many arguments in call to aggregate function nth_value"},
    };
    for (auto& c : cases) EXPECT_EQ(analyze(c.text), c.expected) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(WindowFunctions, PlacementAndCallForms)
// Where a window call may stand and which call forms it accepts; the flag
// of an analysed window call is cleared again, also after an error
{
    Case cases[] = {
        {"row_number()", "error 42P20 function \"row_number\" requires an OVER clause"},
        {"rank(DISTINCT i) over ()", "error 0A000 DISTINCT is not implemented for window functions"},
        {"rank(*) over ()", "error 42P20 window function rank(*) not found"},
        {"lag(i) filter (where true) over ()", "error 0A000 FILTER is not implemented for non-aggregate window functions"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(analyze(c.text), c.expected) << c.text;
        // A flag left set would make the next call fail as a nested one.
        EXPECT_FALSE(context.inWindowFunction) << c.text;
    }
    // Setting the flag by hand stands for a call inside an aggregate's argument. It is cleared
    // before the next check, so that each check sees one cause of refusal.
    context.inAggregate = true;
    EXPECT_EQ(analyze("rank() over ()"), "error 42803 aggregate function calls cannot be nested");
    context.inAggregate = false;
    context.inWindowFunction = true;
    EXPECT_EQ(analyze("rank() over ()"), "error 42P20 window function calls cannot be nested");
    context.inWindowFunction = false;
    // This comes last because the pointer is not restored; the next test gets a fresh fixture.
    scope.grouping = nullptr;
    EXPECT_EQ(analyze("rank() over ()"), "error 42P20 window functions are not allowed here");
}
//---------------------------------------------------------------------------
TEST_F(WindowFunctions, EqualCallsShareTheirResult) {
    // These go through analyzeCall, since analyze would empty the registry between the calls and
    // leave nothing to share.
    AnalyzedExpression first, second, other;
    analyzeCall(first, "lag(i) over (order by s)");
    // The explicit offset 1 equals the one filled in for the first call, so both end up with the
    // same operands and order and must give one IU.
    analyzeCall(second, "lag(i, 1) over (order by s)");
    analyzeCall(other, "lead(i) over (order by s)");
    auto iuOf = [](AnalyzedExpression& e) { return static_cast<IURefExpression&>(*e.expression).getIU(); };
    EXPECT_EQ(iuOf(first), iuOf(second));
    // lead has the same operands and order as the first call, so the function itself has to be
    // part of what is compared.
    EXPECT_NE(iuOf(first), iuOf(other));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
