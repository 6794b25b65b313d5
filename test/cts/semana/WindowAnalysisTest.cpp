/*
 * Checks how window function calls are registered in a query block: which calls share an
 * operation, which frame they get, and which ones are refused. A helper parses a call text and
 * picks out its OVER clause, which goes to the analysis together with the function and its
 * operands. The analysis files the operation in the grouping context under its partition, then
 * under its order, and returns the IU that will hold the result. The tests then inspect those
 * nested lists or a text form of the frame. The context keeps growing within a test unless frameOf
 * clears it.
 */
#include "cts/algebra/aggregation/AggregateFunction.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/sort/Window.hpp"
#include "cts/algebra/sort/WindowFrame.hpp"
#include "cts/algebra/sort/WindowFunction.hpp"
#include "cts/semana/GroupingContext.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/Value.hpp"
#include "cts/semana/SemanaTestSupport.hpp"
#include "cts/semana/WindowTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace windowanalysistest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::outcome;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The integer type
constexpr TypeWord windowInteger = typeword::make(SqlTypeId::Integer);
//---------------------------------------------------------------------------
/// A frame bound as "mode" or "mode(offset)"
std::string boundText(const FrameBound& bound) {
    // A bound has a value just when an offset was written: 2 preceding becomes
    // preceding(cast(2):bigint), while unbounded and current row print as the bare mode. Both ends
    // use the same word for unbounded; the position tells the direction.
    std::string text = boundModeName(static_cast<uint32_t>(bound.mode));
    return bound.value ? text + "(" + semanatest::sketch(*bound.value) + ")" : text;
}
//---------------------------------------------------------------------------
/// A frame as "mode start end", with " exclude <exclusion>" when there is one
std::string frameText(const FrameSpec& frame) {
    std::string text = std::string(frameModeName(static_cast<uint32_t>(frame.mode))) + " " + boundText(frame.start) + " " + boundText(frame.end);
    // No exclusion prints nothing, so a frame with EXCLUDE NO OTHERS reads the same as one without
    // the clause.
    if (frame.exclusion != FrameExclusion::None) text += std::string(" exclude ") + frameExclusionName(static_cast<uint32_t>(frame.exclusion));
    return text;
}
//---------------------------------------------------------------------------
/// A query block with a grouping context whose window registry the tests fill
class WindowAnalysis : public semanatest::SemanaContextTest {
    protected:
    /// The block's grouping context
    GroupingContext context;
    /// The block's scope
    Scope scope{nullptr, false};

    /// Constructor
    WindowAnalysis() { scope.grouping = &context; }
    /// The OVER clause of a call text such as "f() over (order by 1)"
    const ParseNode& over(const std::string& call) {
        // The OVER clause is child 3 of the FunctionCallFilter node. The result refers into the
        // parse tree, and NamedWindows stores its address in the context, so the tree has to
        // outlive all uses.
        const ParseNode* filter = semanatest::findNode(&expression(call), ParseNodeKind::FunctionCallFilter);
        EXPECT_TRUE(filter && filter->child(3)) << call;
        return *filter->child(3);
    }
    /// Registers a window-only function without operands over the OVER clause of call
    IU* registerCall(const std::string& call, uint32_t op = 0, TypeWord type = typeword::make(SqlTypeId::BigInt)) {
        // The function comes from op and not from the name in the text, so f() serves as a
        // placeholder in most tests. The three operand slots are empty, and the final false leaves
        // the result type as given.
        ExpressionPtr value, index, defaultValue;
        return analysis.registerWindowOperation(over(call), true, op, {}, {}, value, index, defaultValue, type, scope, nullptr, false);
    }
    /// Registers first_value(42) over the OVER clause of call; the IU's type
    TypeWord firstValueType(const std::string& call) {
        // The operand is a constant that is not NULL, so any nullability in the returned type
        // comes from the frame. The final true asks for that adjustment.
        ExpressionPtr value(nullptr, std::make_unique<ConstExpression>(Value::makeInt32(windowInteger, 42))), index, defaultValue;
        return analysis.registerWindowOperation(over(call), true, static_cast<uint32_t>(WindowFunction::FirstValue), {}, {}, value, index, defaultValue, windowInteger, scope, nullptr, true)->type;
    }
    /// The single operation registered so far
    WindowOperation& onlyOperation() {
        // These are expectations rather than assertions, since gtest's fatal assertions need a
        // function returning void. The returned reference points into the registry and is invalid
        // once frameOf clears it.
        EXPECT_EQ(context.windowPartitions.size(), 1u);
        EXPECT_EQ(context.windowPartitions[0].orders.size(), 1u);
        EXPECT_EQ(context.windowPartitions[0].orders[0].operations.size(), 1u);
        return context.windowPartitions[0].orders[0].operations[0];
    }
    /// The frame of a call registered in a fresh registry, or the error
    std::string frameOf(const std::string& call) {
        // Partitions, values and index are reset together, so that the index keeps no entry for
        // operations that are gone. The named windows stay, which lets a test define a window once
        // and call this method repeatedly.
        context.windowPartitions.clear();
        context.windowValues.clear();
        context.registryIndex = {};
        return outcome([&] {
            // Registration runs inside outcome, so a refused clause yields its error text instead
            // of a frame.
            registerCall(call);
            return frameText(onlyOperation().frame);
        });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(WindowAnalysis, EqualCallsShareTheirOperation)
// One partition and order group for two functions; the same call again yields the same IU
{
    // The last argument picks the function; 0 and 1 make two different functions over the same
    // window.
    IU* rowNumber = registerCall("row_number() over (partition by 1 order by 2)", 0);
    IU* rank = registerCall("rank() over (partition by 1 order by 2)", 1);
    // Repeats the first call from a newly parsed text, so sharing has to rest on equal content and
    // not on the same parse node.
    IU* again = registerCall("row_number() over (partition by 1 order by 2)", 0);
    EXPECT_NE(rowNumber, rank);
    EXPECT_EQ(again, rowNumber);
    ASSERT_EQ(context.windowPartitions.size(), 1u);
    ASSERT_EQ(context.windowPartitions[0].orders.size(), 1u);
    // Three calls leave two operations and two values, because the repeated call added nothing.
    EXPECT_EQ(context.windowPartitions[0].orders[0].operations.size(), 2u);
    EXPECT_EQ(context.windowValues.size(), 2u);
    EXPECT_EQ(rowNumber->type, typeword::make(SqlTypeId::BigInt));
    // The name stays empty in normal analysis; ExplainNamesTheResult covers the other case.
    EXPECT_EQ(rowNumber->name, "");
    // Another result type or frame is another operation
    EXPECT_NE(registerCall("row_number() over (partition by 1 order by 2)", 0, windowInteger), rowNumber);
    EXPECT_NE(registerCall("row_number() over (partition by 1 order by 2 rows 1 preceding)", 0), rowNumber);
    // The frame and the result type belong to the operation and not to the order group, so the two
    // new operations join the two existing ones in the same group.
    EXPECT_EQ(context.windowPartitions[0].orders[0].operations.size(), 4u);
}
//---------------------------------------------------------------------------
TEST_F(WindowAnalysis, PartitionKeysAreCanonicalOrderKeysAreNot)
// PARTITION BY is a set; ORDER BY keeps order, direction and NULL placement
{
    // Four calls give three partitions: 1, 2 and 2, 1, 2 reduce to the same set, and 2 alone and
    // the empty list each get their own.
    registerCall("f() over (partition by 1, 2)");
    registerCall("f() over (partition by 2, 1, 2)");
    registerCall("f() over (partition by 2)");
    registerCall("f() over ()");
    ASSERT_EQ(context.windowPartitions.size(), 3u);
    EXPECT_EQ(context.windowPartitions[0].key.size(), 2u);
    // Key values are indexes of expressions: constant 1 has index 0 and constant 2 index 1. The
    // key is the same for both spellings, whichever one came first.
    EXPECT_EQ(context.windowPartitions[0].key[0].value, 0u);
    EXPECT_EQ(context.windowPartitions[0].key[1].value, 1u);
    EXPECT_TRUE(context.windowPartitions[2].key.empty());

    const char* orders[] = {"1, 2", "2, 1", "1, 1", "1 asc nulls last", "1 desc", "1 asc nulls first", "1 desc nulls last", "1 desc nulls first"};
    // Without PARTITION BY, all of these land in the partition that the empty OVER clause created
    // above.
    for (const char* order : orders) registerCall(std::string("f() over (order by ") + order + ")");
    // The empty partition holds the empty order of "over ()" and the distinct
    // orders above: ASC NULLS LAST is plain ASC, DESC NULLS FIRST plain DESC
    auto& groups = context.windowPartitions[2].orders;
    // Eight texts give seven orders, as 1 desc and 1 desc nulls first are equal; together with the
    // empty order that makes eight groups.
    ASSERT_EQ(groups.size(), 8u);
    // Here nullsFirst describes the place of NULLs before a descending order is reversed. Plain
    // DESC therefore has it false: NULLs come last, and the reversal brings them to the front.
    struct Expected {
        uint32_t count;
        bool descending;
        bool nullsFirst;
    };
    // DESC NULLS LAST places NULLs first before the reversal
    const Expected expected[] = {{0, false, false}, {2, false, false}, {2, false, false}, {2, false, false}, {1, false, false}, {1, true, false}, {1, false, true}, {1, true, true}};
    for (uint32_t i = 0; i < 8; ++i) {
        ASSERT_EQ(groups[i].order.size(), expected[i].count) << i;
        // The empty order has no first key to look at.
        if (!expected[i].count) continue;
        EXPECT_EQ(groups[i].order[0].descending, expected[i].descending) << i;
        EXPECT_EQ(groups[i].order[0].nullsFirst, expected[i].nullsFirst) << i;
    }
    // Order keys keep their written sequence, so 1, 2 starts with index 0 and 2, 1 with index 1.
    EXPECT_EQ(groups[1].order[0].value, 0u);
    EXPECT_EQ(groups[2].order[0].value, 1u);
    // A repeated key is kept: the order 1, 1 has two entries, both with index 0, whereas a
    // partition key would drop the second.
    EXPECT_EQ(groups[3].order[1].value, 0u);
    // The same order again finds its group. No partition is added either, so the reference to the
    // groups remains valid.
    registerCall("f() over (order by 1 desc)");
    EXPECT_EQ(groups.size(), 8u);
}
//---------------------------------------------------------------------------
TEST_F(WindowAnalysis, Frames)
// Defaults, written frames with their offsets, a single bound ending at the current row
{
    struct Case {
        const char* over;
        const char* frame;
    };
    // Without ORDER BY the frame is the whole partition in rows mode; with it, the frame is a
    // range from the start up to the current row. A single written bound is the start, and the end
    // is the current row. Integer offsets are cast to bigint, while a NULL offset becomes a typed
    // constant and shows no cast.
    const Case cases[] = {
        {"()", "rows unbounded unbounded"},
        {"(order by 1)", "range unbounded currentrow"},
        {"(partition by 1)", "rows unbounded unbounded"},
        {"(order by 1 rows 2 preceding)", "rows preceding(cast(2):bigint) currentrow"},
        {"(order by 1 rows unbounded preceding)", "rows unbounded currentrow"},
        {"(order by 1 rows current row)", "rows currentrow currentrow"},
        {"(order by 1 rows between 2 preceding and 1 following)", "rows preceding(cast(2):bigint) following(cast(1):bigint)"},
        {"(order by 1 groups between current row and unbounded following)", "groups currentrow unbounded"},
        // A RANGE offset over an integer key is a bigint distance
        {"(order by 1 range between 3 preceding and current row)", "range preceding(cast(3):bigint) currentrow"},
        {"(order by 1 rows between null preceding and current row)", "rows preceding(NULL) currentrow"},
        {"(order by 1 rows between 1 preceding and 1 following exclude current row)", "rows preceding(cast(1):bigint) following(cast(1):bigint) exclude currentrow"},
        {"(order by 1 rows between 1 preceding and 1 following exclude group)", "rows preceding(cast(1):bigint) following(cast(1):bigint) exclude group"},
        {"(order by 1 rows between 1 preceding and 1 following exclude ties)", "rows preceding(cast(1):bigint) following(cast(1):bigint) exclude ties"},
        {"(order by 1 rows between 1 preceding and 1 following exclude no others)", "rows preceding(cast(1):bigint) following(cast(1):bigint)"},
    };
    for (auto& c : cases) EXPECT_EQ(frameOf(std::string("f() over ") + c.over), c.frame) << c.over;
    // A NULL offset is a bigint NULL, nullable
    frameOf("f() over (order by 1 rows between null preceding and current row)");
    // The text form prints NULL without its type, so the type is checked on the operation that the
    // previous call left in the registry.
    EXPECT_EQ(onlyOperation().frame.start.value->getType(), typeword::make(SqlTypeId::BigInt, 0, 0, true));
}
//---------------------------------------------------------------------------
TEST_F(WindowAnalysis, Errors)
// Bounds in the wrong place, RANGE offsets without one order key, USING, offsets that are no bigint
{
    struct Case {
        const char* over;
        const char* error;
    };
    // The frame 5 following has an implied end at the current row, so it fails like the written
    // form between 1 following and current row. A RANGE offset needs exactly one order key: two
    // keys and none are both refused. With a boolean key the integer offset cannot be converted to
    // the key's type, which gives the cast error. No window is defined in this test, so both
    // references by name fail, and the quoted one keeps its upper case in the message.
    const Case cases[] = {
        {"(rows between unbounded following and current row)", "error 42P20 frame start cannot be UNBOUNDED FOLLOWING"},
        {"(rows unbounded following)", "error 42P20 frame start cannot be UNBOUNDED FOLLOWING"},
        {"(rows between current row and unbounded preceding)", "error 42P20 frame end cannot be UNBOUNDED PRECEDING"},
        // Frames that end before they start
        {"(rows between current row and 1 preceding)", "error 42P20 frame starting from current row cannot have preceding rows"},
        {"(rows between 1 following and 1 preceding)", "error 42P20 frame starting from following row cannot have preceding rows"},
        {"(rows between 1 following and current row)", "error 42P20 frame starting from following row cannot end with current row"},
        {"(rows 5 following)", "error 42P20 frame starting from following row cannot end with current row"},
        {"(order by 1, 2 range between 1 preceding and current row)", "error 42P20 RANGE PRECEDING requires a single order argument"},
        {"(range between current row and 1 following)", "error 42P20 RANGE FOLLOWING requires a single order argument"},
        {"(order by 1 rows between true preceding and current row)", "error 42804 argument of PRECEDING must be bigint"},
        {"(order by 1 groups between current row and false following)", "error 42804 argument of FOLLOWING must be bigint"},
        {"(order by true range between 1 preceding and current row)", "error 42804 unable to cast from integer to boolean"},
        {"(order by 1 using <)", "error 0A000 ORDER BY ... USING not implemented yet"},
        {"w", "error 42P20 window \"w\" does not exist"},
        {"(\"W\" order by 1)", "error 42P20 window \"W\" does not exist"},
    };
    // The error text takes the place of the frame in the result, so the comparison works as in the
    // test of valid frames.
    for (auto& c : cases) EXPECT_EQ(frameOf(std::string("f() over ") + c.over), c.error) << c.over;
    // Without grouping context
    scope.grouping = nullptr;
    // The context object still exists, but the analysis reaches it through the scope, so clearing
    // that pointer is enough to forbid window functions. This comes last because every later
    // registration in the test would fail as well.
    EXPECT_EQ(outcome([&] { registerCall("f() over ()"); return std::string(); }), "error 42P20 window functions are not allowed here");
}
//---------------------------------------------------------------------------
TEST_F(WindowAnalysis, NamedWindows)
// OVER w uses w unchanged; OVER (w ...) replaces the parts it writes
{
    // Only the address of the parsed clause is stored; it is applied anew whenever a call refers
    // to w.
    context.namedWindows["w"] = &over("f() over (partition by 1 order by 2 rows 2 preceding)");
    // The bare name takes over partition, order and frame together.
    EXPECT_EQ(frameOf("f() over w"), "rows preceding(cast(2):bigint) currentrow");
    EXPECT_EQ(onlyOperation().frame.mode, FrameMode::Rows);
    EXPECT_EQ(context.windowPartitions[0].key.size(), 1u);
    // The unquoted W finds w. The new order replaces the old one, so two order keys are expected,
    // while the partition key and the ROWS frame still come from w.
    EXPECT_EQ(frameOf("f() over (W order by 3, 4)"), "rows preceding(cast(2):bigint) currentrow");
    EXPECT_EQ(context.windowPartitions[0].key.size(), 1u);
    EXPECT_EQ(context.windowPartitions[0].orders[0].order.size(), 2u);
    // Now just the frame is replaced, and the order has the single key of w again. Each call
    // starts with an empty registry, which is why index 0 is right every time.
    EXPECT_EQ(frameOf("f() over (w range between current row and unbounded following)"), "range currentrow unbounded");
    EXPECT_EQ(context.windowPartitions[0].orders[0].order.size(), 1u);
}
//---------------------------------------------------------------------------
TEST_F(WindowAnalysis, ValueFunctionsBecomeNullableWhenTheFrameCanBeEmpty)
// Exclusions of the current row, frames before or after it, RANGE offsets
{
    struct Case {
        const char* frame;
        bool nullable;
    };
    // A frame that always contains the current row cannot be empty, so 2 preceding up to the
    // current row stays non-nullable. Between 2 preceding and 1 preceding there is nothing for the
    // first row, hence nullable. In a partition of one row, excluding the current row or its group
    // leaves nothing, while excluding ties keeps the row itself. The rows with a RANGE offset
    // count as nullable even when the other bound is the current row.
    const Case cases[] = {
        {"", false},
        {"rows between unbounded preceding and current row", false},
        {"rows 2 preceding", false},
        {"rows between 2 preceding and 1 preceding", true},
        {"rows between 2 preceding and 1 following", false},
        {"groups between 2 preceding and 1 preceding", true},
        {"range between 2 preceding and current row", true},
        {"rows between 1 following and 2 following", true},
        {"rows between current row and 2 following", false},
        {"range between current row and 2 following", true},
        {"rows between unbounded preceding and unbounded following exclude current row", true},
        {"rows between unbounded preceding and unbounded following exclude group", true},
        {"rows between unbounded preceding and unbounded following exclude ties", false},
    };
    // The registry is not cleared between the rows; their frames all differ, so no row picks up
    // the IU of an earlier one.
    for (auto& c : cases) EXPECT_EQ(typeword::isNullable(firstValueType(std::string("first_value(42) over (order by 1 ") + c.frame + ")")), c.nullable) << c.frame;
    // Without the flag the type stays
    ExpressionPtr value, index, defaultValue;
    // The same frame is nullable in the table above; with the last argument false the given
    // integer type is returned unchanged.
    IU* iu = analysis.registerWindowOperation(over("f() over (order by 1 rows between 2 preceding and 1 preceding)"), true, 0, {}, {}, value, index, defaultValue, windowInteger, scope, nullptr, false);
    EXPECT_EQ(iu->type, windowInteger);
}
//---------------------------------------------------------------------------
TEST_F(WindowAnalysis, OperandsAndArguments)
// Operands move into a new operation and decide sharing; aggregates are told apart by arguments
{
    auto constant = [](int32_t v) { return ExpressionPtr(nullptr, std::make_unique<ConstExpression>(Value::makeInt32(windowInteger, v))); };
    uint32_t lag = static_cast<uint32_t>(WindowFunction::Lag);
    ExpressionPtr value = constant(5), index = constant(1), defaultValue = constant(0);
    // The operands are passed by reference, and a new operation takes them over, which leaves the
    // three slots empty.
    IU* first = analysis.registerWindowOperation(over("f() over (order by 1)"), true, lag, {}, {}, value, index, defaultValue, windowInteger, scope, nullptr, false);
    EXPECT_FALSE(value || index || defaultValue);
    ExpressionPtr value2 = constant(5), index2 = constant(1), default2 = constant(0);
    // Equal operands find the existing operation although they are different objects. Nothing is
    // moved then, so the caller still owns its three expressions.
    EXPECT_EQ(analysis.registerWindowOperation(over("f() over (order by 1)"), true, lag, {}, {}, value2, index2, default2, windowInteger, scope, nullptr, false), first);
    EXPECT_TRUE(value2 && index2 && default2);
    ExpressionPtr value3 = constant(5), index3 = constant(1), absent;
    // A missing default value differs from a default of 0, so this makes a second operation.
    EXPECT_NE(analysis.registerWindowOperation(over("f() over (order by 1)"), true, lag, {}, {}, value3, index3, absent, windowInteger, scope, nullptr, false), first);

    // Aggregates use their own enumeration; the false passed in the calls below, instead of true,
    // tells the analysis which one the number belongs to.
    uint32_t sum = static_cast<uint32_t>(AggregateFunction::Sum);
    // Aggregates get no operands here, so these slots stay empty and can serve several calls.
    ExpressionPtr none1, none2, none3;
    // The aggregate's argument is given as index 0 in a list, with one collation beside it.
    IU* sumOf0 = analysis.registerWindowOperation(over("f() over (order by 1)"), false, sum, {0}, {Collation{}}, none1, none2, none3, windowInteger, scope, nullptr, false);
    EXPECT_NE(sumOf0, first);
    EXPECT_NE(analysis.registerWindowOperation(over("f() over (order by 1)"), false, sum, {1}, {Collation{}}, none1, none2, none3, windowInteger, scope, nullptr, false), sumOf0);
    // Leaving out the collation list matches the earlier call with a default collation.
    EXPECT_EQ(analysis.registerWindowOperation(over("f() over (order by 1)"), false, sum, {0}, {}, none1, none2, none3, windowInteger, scope, nullptr, false), sumOf0);
    // Six calls leave four operations: lag with and without a default value, and the sum over
    // argument 0 and over argument 1.
    EXPECT_EQ(context.windowPartitions[0].orders[0].operations.size(), 4u);
    // The operand of the first operation is the top of its expression tree, so it has no parent
    // after the move.
    EXPECT_EQ(context.windowPartitions[0].orders[0].operations[0].value->getParent(), nullptr);
}
//---------------------------------------------------------------------------
TEST_F(WindowAnalysis, ExplainNamesTheResult)
// Under EXPLAIN the IU carries the function's name
{
    // Has to be set before registration, because the name is given to the IU when it is created.
    analysis.explaining = true;
    ExpressionPtr value, index, defaultValue;
    EXPECT_EQ(analysis.registerWindowOperation(over("f() over ()"), false, static_cast<uint32_t>(AggregateFunction::Sum), {0}, {}, value, index, defaultValue, windowInteger, scope, nullptr, false)->name, "sum");
    // The name comes from the function number 0 and not from the call text, which spells it with
    // an underscore.
    EXPECT_EQ(registerCall("row_number() over ()")->name, "rownumber");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
