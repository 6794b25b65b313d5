/*
 * Holds the generated interval operations against the runtime functions of the same meaning.
 * Intervals from a shared grid are turned into values, run through generated code by the fixture's
 * run helpers, and come back as an outcome holding a value or an SQLSTATE; expectInterval and
 * expectWord then call the runtime function and demand the same value or the same SQLSTATE.
 * Agreement alone would not notice both sides changing together, so several cases also state
 * literal results. The last test covers the optimizer's distinct counts and runs no generated
 * code.
 */
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "rts/runtime/types/IntervalRuntime.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TimeRuntime.hpp"
#include "rts/runtime/types/TimestampRuntime.hpp"
#include "test/cts/codegen/types/DateTimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace intervallogictest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::datetimetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using IntervalLogicTest = DateTimeCodeTest;
constexpr int32_t int32Min = numeric_limits<int32_t>::min(), int32Max = numeric_limits<int32_t>::max();
// Together with the 32-bit limits these fill the last two grid entries, where adding, negating or
// scaling a field can leave its range.
constexpr int64_t int64Min = numeric_limits<int64_t>::min(), int64Max = numeric_limits<int64_t>::max();
/// Intervals with every field positive, negative, zero and at its extremes
const vector<IntervalValue> intervalGrid = {
    intervalValue(0, 0, 0),
    intervalValue(1, 0, 0),
    intervalValue(0, 30, 0),
    intervalValue(0, 1, 0),
    intervalValue(0, 0, 86400000000),
    intervalValue(-14, -3, -90000000),
    intervalValue(14, -3, 62500000),
    intervalValue(int32Max, int32Max, int64Max),
    intervalValue(int32Min, int32Min, int64Min),
};
//---------------------------------------------------------------------------
/// The value of an interval
Value valueOf(IntervalValue i) { return interval(i.months, i.days, i.microseconds); }
//---------------------------------------------------------------------------
/// A run-time function's result, or the SQLSTATE it raised
template <typename T>
pair<optional<T>, string> expected(const function<T()>& call) {
    // The call has to happen inside this block, which is why callers pass a callable and not a
    // finished result. Just RuntimeException is turned into a state; another exception type would
    // escape and fail the test.
    try {
        // The empty state marks success, the same convention an Outcome uses, so the two states
        // can be compared directly.
        return {call(), ""};
    } catch (const RuntimeException& e) {
        return {nullopt, e.sqlState()};
    }
}
//---------------------------------------------------------------------------
/// Checks an outcome against a run-time interval result
void expectInterval(const Outcome& outcome, const function<IntervalValue()>& call) {
    auto [value, state] = expected<IntervalValue>(call);
    // Comparing states first also catches the case where one side raises and the other returns,
    // since a successful side has the empty state.
    ASSERT_EQ(outcome.state, state);
    // Both sides raised the same SQLSTATE, so there is no value left to compare.
    if (!value) return;
    // Guards the dereference below. A failed ASSERT leaves this helper, not the test that called
    // it, so the caller goes on with its next check.
    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(intervalOf(*outcome.value), *value);
}
//---------------------------------------------------------------------------
/// Checks an outcome against a run-time 64-bit result
void expectWord(const Outcome& outcome, TypeWord type, const function<uint64_t()>& call) {
    auto [value, state] = expected<uint64_t>(call);
    ASSERT_EQ(outcome.state, state);
    if (!value) return;
    ASSERT_TRUE(outcome.value);
    // The payload is a bare 64-bit word that does not tell a time from a timestamp, so the type
    // needs a check of its own.
    EXPECT_EQ(outcome.value->type, type);
    EXPECT_EQ(outcome.value->payloadWord(), *value);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(IntervalLogicTest, ComparesFieldByField)
// Months decide first: a month is more than 30 days, a day is not 86400 seconds
{
    // Nine grid entries give 81 ordered pairs, including each interval against itself and both
    // orders of the extremes.
    for (const IntervalValue& a : intervalGrid)
        for (const IntervalValue& b : intervalGrid) {
            SCOPED_TRACE(to_string(a.months) + " " + to_string(a.days) + " " + to_string(b.months) + " " + to_string(b.days));
            expectOrder(valueOf(a), valueOf(b), IntervalRuntime::compareInterval(a, b));
        }
    // One month against zero months decides at once; the 30 days on the right are not weighed
    // against it.
    EXPECT_EQ(logicForType(intervalType).compareConstants(interval(1, 0, 0), interval(0, 30, 0), nullptr), 1);
    // The months tie at 0, so 1 day against 0 days decides, although 86400000000 microseconds are
    // 24 hours.
    EXPECT_EQ(logicForType(intervalType).compareConstants(interval(0, 1, 0), interval(0, 0, 86400000000), nullptr), 1);
    // A time is not comparable with an interval, which shows as -2, a result apart from the orders
    // -1, 0 and 1.
    EXPECT_EQ(logicForType(intervalType).compareConstants(interval(0, 1, 0), word(timeType, 0), nullptr), -2);
    Outcome null = runComparison(2, interval(0, 0, 0), Value::makeNull(typeword::withNullable(intervalType, true)));
    // Two levels are checked: the outcome must hold a value, meaning nothing was raised, and that
    // value must be NULL.
    ASSERT_TRUE(null.value) << null.state;
    EXPECT_TRUE(null.value->isNull);
}
//---------------------------------------------------------------------------
TEST_F(IntervalLogicTest, RuntimeFunctionsOverTheGrid)
// abs, neg, justify and the epoch agree with the runtime, errors included
{
    struct Function {
        uint32_t operation;
        IntervalValue (*runtime)(IntervalValue);
    };
    // These five map an interval to an interval and can share one loop. Sign and the epoch return
    // other types and are checked separately below.
    Function functions[] = {{operation::Abs, &IntervalRuntime::abs}, {operation::Neg, &IntervalRuntime::neg}, {operation::JustifyDays, &IntervalRuntime::justifyDays}, {operation::JustifyHours, &IntervalRuntime::justifyHours}, {operation::JustifyInterval, &IntervalRuntime::justifyInterval}};
    for (const IntervalValue& i : intervalGrid) {
        SCOPED_TRACE(to_string(i.months) + " " + to_string(i.days) + " " + to_string(i.microseconds));
        for (const Function& f : functions) {
            SCOPED_TRACE(operationName(f.operation).name);
            // The extremes matter most here: negating int32Min months has no 32-bit result, and
            // whatever the runtime does then, returning or raising, generated code must do as
            // well.
            expectInterval(runUnary(f.operation, valueOf(i)), [&] { return f.runtime(i); });
        }
        Outcome sign = runUnary(operation::Sign, valueOf(i));
        ASSERT_TRUE(sign.value) << sign.state;
        EXPECT_EQ(sign.value->type, integerType);
        // The runtime is called without a handler here, so the sign must be defined for every grid
        // entry, extremes included.
        EXPECT_EQ(sign.value->getInt32(), IntervalRuntime::sign(i));
        Outcome epoch = runUnary(operation::ExtractEpoch, valueOf(i));
        ASSERT_TRUE(epoch.value) << epoch.state;
        EXPECT_EQ(epoch.value->type, doubleType);
        // This is exact equality without a tolerance, so generated code has to round in the same
        // way as the runtime. Reordering its floating-point steps could break the test for large
        // fields.
        EXPECT_EQ(epoch.value->getDouble(), IntervalRuntime::extractEpoch(i));
    }
    // A NULL argument gives NULL under each of these modes, without raising.
    for (uint32_t mode : {0u, 1u, 2u}) {
        Outcome null = runUnary(operation::Abs, Value::makeNull(typeword::withNullable(intervalType, true)), mode);
        ASSERT_TRUE(null.value) << null.state;
        EXPECT_TRUE(null.value->isNull);
    }
}
//---------------------------------------------------------------------------
TEST_F(IntervalLogicTest, FieldsAreInlineAndSigned)
// Negative months and microseconds give negative fields: -14 months are -1 year and -2 months
{
    // The seconds are kept as an integer in millionths, so that they compare directly with the
    // unscaled value of the numeric result.
    struct Case {
        const char* name;
        IntervalValue value;
        int32_t year, month, day, hour, minute;
        int64_t second;
    };
    // Months split by division that truncates toward zero: -14 / 12 is -1 and -14 % 12 is -2. The
    // time splits likewise: -3661500000 microseconds are -1 hour, which leaves -61500000, then -1
    // minute, which leaves -1500000. Nothing carries from hours into days, so 25 hours give hour
    // 25 and day 0.
    Case cases[] = {
        {"zero", intervalValue(0, 0, 0), 0, 0, 0, 0, 0, 0},
        {"one month and three days", intervalValue(1, 3, 0), 0, 1, 3, 0, 0, 0},
        {"fourteen months", intervalValue(14, 0, 0), 1, 2, 0, 0, 0, 0},
        {"minus fourteen months", intervalValue(-14, 0, 0), -1, -2, 0, 0, 0, 0},
        {"minus three days", intervalValue(0, -3, 0), 0, 0, -3, 0, 0, 0},
        {"62.5 seconds", intervalValue(0, 0, 62500000), 0, 0, 0, 0, 1, 2500000},
        {"25 hours stay hours", intervalValue(0, 0, 90000000000), 0, 0, 0, 25, 0, 0},
        {"minus 90 seconds", intervalValue(0, 0, -90000000), 0, 0, 0, 0, -1, -30000000},
        {"minus 1:01:01.5", intervalValue(0, 0, -3661500000), 0, 0, 0, -1, -1, -1500000},
        {"the smallest months", intervalValue(int32Min, 0, 0), int32Min / 12, int32Min % 12, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Value value = valueOf(c.value);
        // These five fields come back as integers; the second has a fraction and is checked after
        // the loop.
        pair<uint32_t, int32_t> fields[] = {{operation::ExtractYear, c.year}, {operation::ExtractMonth, c.month}, {operation::ExtractDay, c.day}, {operation::ExtractHour, c.hour}, {operation::ExtractMinute, c.minute}};
        for (auto [field, expectedValue] : fields) {
            Outcome outcome = runUnary(field, value);
            ASSERT_TRUE(outcome.value) << outcome.state;
            EXPECT_EQ(outcome.value->type, integerType);
            EXPECT_EQ(outcome.value->getInt32(), expectedValue) << operationName(field).name;
        }
        Outcome second = runUnary(operation::ExtractSecond, value);
        ASSERT_TRUE(second.value) << second.state;
        EXPECT_EQ(second.value->type, typeword::make(SqlTypeId::Numeric, 9, 6));
        // The numeric has six decimals and is read unscaled. For 62.5 seconds, one minute is taken
        // off and 2500000 remains, which is 2.500000.
        EXPECT_EQ(second.value->getInt64(), c.second);
    }
    // A null pointer is how the lookup reports that intervals do not support an operation, here
    // the century.
    EXPECT_EQ(findFunction(operation::ExtractCentury, intervalType), nullptr);
}
//---------------------------------------------------------------------------
TEST_F(IntervalLogicTest, ArithmeticAgreesWithTheRuntimes)
// Interval arithmetic, and additions that hand the date or time first to the runtime
{
    // Must precede the additions to timestamps with time zone, whose calendar steps depend on the
    // zone.
    setZone("America/New_York");
    for (const IntervalValue& i : intervalGrid) {
        SCOPED_TRACE(to_string(i.months) + " " + to_string(i.days) + " " + to_string(i.microseconds));
        // The mixed signs exercise both directions, and the 1 in months pushes int32Max out of
        // range when added and int32Min when subtracted.
        IntervalValue other = intervalValue(1, -2, 3);
        expectInterval(runBinary(operation::Add, valueOf(i), valueOf(other)), [&] { return IntervalRuntime::addInterval(i, other); });
        // Sum is held to the same runtime addition as Add.
        expectInterval(runBinary(operation::Sum, valueOf(i), valueOf(other)), [&] { return IntervalRuntime::addInterval(i, other); });
        expectInterval(runBinary(operation::Sub, valueOf(i), valueOf(other)), [&] { return IntervalRuntime::subInterval(i, other); });
        // Zero and NaN are included for their error paths: the runtime's SQLSTATE is then the
        // expected result.
        for (double x : {0.0, 2.5, -1.0, nan("")}) {
            expectInterval(runBinary(operation::Mul, valueOf(i), Value::makeDouble(doubleType, x)), [&] { return IntervalRuntime::mulDouble(i, x); });
            expectInterval(runBinary(operation::Div, valueOf(i), Value::makeDouble(doubleType, x)), [&] { return IntervalRuntime::divDouble(i, x); });
        }
        // 17:00 UTC is noon in New York on the day before daylight saving time began in 2020.
        // Adding 1 day keeps the local noon, which is 16:00 UTC the next day, while adding 24
        // hours gives 17:00 UTC. The grid holds both intervals, so confusing the two is noticed.
        uint64_t t = stamp(2020, 3, 7, 17);
        // The interval is the left operand, but the runtime takes the date first, so the emitter
        // has to swap them. The result is a timestamp that starts from midnight of the date.
        expectWord(runBinary(operation::Add, valueOf(i), word(dateType, day(2020, 1, 1))), timestampType, [&] { return TimestampRuntime::addInterval(stamp(2020, 1, 1), i); });
        expectWord(runBinary(operation::Add, valueOf(i), word(timeType, 3600000000)), timeType, [&] { return TimeRuntime::addInterval(3600000000, i); });
        expectWord(runBinary(operation::Add, valueOf(i), word(timestampType, t)), timestampType, [&] { return TimestampRuntime::addInterval(t, i); });
        // Months and days on the local wall clock, the time as elapsed time
        expectWord(runBinary(operation::Add, valueOf(i), word(timestampTZType, t)), timestampTZType, [&] {
            // Without months or days the trip through local time is skipped: when clocks are set
            // back a local time occurs twice, so converting there and back need not return the
            // same instant.
            uint64_t moved = (i.months || i.days) ? TimestampRuntime::localToUtc(TimestampRuntime::addInterval(TimestampRuntime::utcToLocal(t), intervalValue(i.months, i.days, 0))) : t;
            // The microseconds are added after the return to UTC, so they count as elapsed time.
            // Adding them to the local time instead would give another instant across a clock
            // change.
            return TimestampRuntime::addInterval(moved, intervalValue(0, 0, i.microseconds));
        });
    }
    // Literal codes pin the errors independently of the runtime: 22003 is a numeric value out of
    // range, and 22012 below is a division by zero.
    EXPECT_EQ(runBinary(operation::Mul, interval(1, 0, 0), Value::makeDouble(doubleType, nan(""))).state, "22003");
    EXPECT_EQ(runBinary(operation::Div, interval(1, 0, 0), Value::makeDouble(doubleType, 0)).state, "22012");
    // A literal result as well: January 1 plus one day is midnight of January 2, typed as a
    // timestamp.
    expectWord(runBinary(operation::Add, interval(0, 1, 0), word(dateType, day(2020, 1, 1))), timestampType, [] { return stamp(2020, 1, 2); });
    // A NULL on the right makes the sum NULL even though the interval on the left is present.
    Outcome null = runBinary(operation::Add, interval(0, 1, 0), Value::makeNull(typeword::withNullable(timestampTZType, true)));
    ASSERT_TRUE(null.value) << null.state;
    EXPECT_TRUE(null.value->isNull);
}
//---------------------------------------------------------------------------
TEST_F(IntervalLogicTest, TruncationTakesTheUnitOnTheLeft)
// The unit text first; weeks and unknown units are refused
{
    // This is 14 months, 3 days and 1:01:01.5, so the minutes and seconds below the hour are
    // nonzero and truncation has something to remove.
    IntervalValue i = intervalValue(14, 3, 3661500000);
    // The 4 is the byte length of the unit text and has to change with it.
    expectInterval(runBinary(operation::DateTrunc, Value::makeText(textType, "hour"), valueOf(i)), [&] { return IntervalRuntime::dateTrunc(RuntimeString::create("hour", 4, RuntimeString::Persistent), i); });
    // A week is a real unit but is refused for intervals with 22023, an invalid parameter value,
    // the same state as the made-up unit below.
    EXPECT_EQ(runBinary(operation::DateTrunc, Value::makeText(textType, "week"), valueOf(i)).state, "22023");
    EXPECT_EQ(runBinary(operation::DateTrunc, Value::makeText(textType, "fortnight"), valueOf(i)).state, "22023");
}
//---------------------------------------------------------------------------
TEST_F(IntervalLogicTest, OnlyIntervalsCoerce) {
    Value value = interval(1, 2, 3);
    TypeWord nullableInterval = typeword::withNullable(intervalType, true);
    // The value is changed in place: a return of 1 goes with the new nullable type, while months,
    // days and microseconds stay as they were.
    EXPECT_EQ(logicForType(intervalType).coerceConstant(value, nullableInterval, 0), 1);
    EXPECT_EQ(value.type, nullableInterval);
    EXPECT_EQ(intervalOf(value), intervalValue(1, 2, 3));
    Value time = word(timeType, 5);
    // A time is refused with 0, even though its target is the plain interval type.
    EXPECT_EQ(logicForType(intervalType).coerceConstant(time, intervalType, 0), 0);
}
//---------------------------------------------------------------------------
TEST_F(IntervalLogicTest, TextThroughTheRuntimeFunctions) {
    // The 14 months print as 1-2, meaning years and months, then come the days, and 3661500000
    // microseconds become 01:01:01.5 with an explicit plus after the negative days.
    expectTextRoundTrip(interval(14, -3, 3661500000), "1-2 -3 +01:01:01.5");
}
//---------------------------------------------------------------------------
TEST(IntervalLogicEstimateTest, FieldsClampTheDistinctCount) {
    struct Case {
        uint32_t operation;
        double before, after;
    };
    // Sign has three possible results, so 1000 distinct intervals shrink to 3, while Abs keeps its
    // input count. The hour is not a mere upper limit: 1000 becomes 100, but 5 becomes 1.
    Case cases[] = {{operation::ExtractHour, 1000, 100}, {operation::ExtractHour, 5, 1}, {operation::ExtractSecond, 1000, 600}, {operation::Sign, 1000, 3}, {operation::Abs, 1000, 1000}};
    // The estimate comes from the function object alone, which is why this test needs no fixture.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(findFunction(c.operation, intervalType)->buildEstimate(makeDistinctEstimate(c.before))->distinctCount(), c.after) << operationName(c.operation).name;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
