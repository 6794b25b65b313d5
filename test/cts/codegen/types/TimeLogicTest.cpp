/*
 * Checks the generated code for the SQL type time, held as microseconds since midnight, against
 * hand-computed values and, for interval arithmetic, against TimeRuntime as well. The run helpers
 * of the shared fixture return an Outcome that carries a value or an SQL state, so the tests
 * assert that there is a value before reading it and print the state otherwise. Results are
 * compared as raw payload words, integers or interval values.
 */
#include "cts/codegen/types/TypeLogic.hpp"
#include "rts/runtime/types/DateRuntime.hpp"
#include "rts/runtime/types/IntervalRuntime.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TimeRuntime.hpp"
#include "rts/runtime/types/TimestampRuntime.hpp"
#include "test/cts/codegen/types/DateTimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace timelogictest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::datetimetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using TimeLogicTest = DateTimeCodeTest;
// Unsigned, so the interval amounts below cast it to int64_t before multiplying or negating.
constexpr uint64_t hourMicros = 3600000000;
/// Times from midnight to 24:00:00
const vector<uint64_t> timeGrid = {0, 1, 10 * hourMicros + 7500000, 23 * hourMicros + 3599999999, 24 * hourMicros};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TimeLogicTest, CastsTakeTheTimeOfDay)
// A timestamptz in local time; NULL converts nothing
{
    // The zone must matter for the timestamptz and not for the plain timestamp. 20:00 UTC is 05:00
    // of the next day in Tokyo, nine hours ahead, and the cast drops the day.
    setZone("Asia/Tokyo");
    Outcome plain = runCast(word(timestampType, stamp(2020, 5, 6, 7, 8, 9)), timeType);
    ASSERT_TRUE(plain.value) << plain.state;
    // The last argument of stamp counts microseconds, so the expected time is 428 minutes and 9
    // microseconds.
    EXPECT_EQ(plain.value->payloadWord(), (7 * 60 + 8) * 60000000ULL + 9);
    Outcome zoned = runCast(word(timestampTZType, stamp(2020, 5, 6, 20)), timeType);
    ASSERT_TRUE(zoned.value) << zoned.state;
    EXPECT_EQ(zoned.value->payloadWord(), 5 * hourMicros);
    Outcome null = runCast(Value::makeNull(typeword::withNullable(timestampTZType, true)), typeword::withNullable(timeType, true));
    ASSERT_TRUE(null.value) << null.state;
    EXPECT_TRUE(null.value->isNull);
}
//---------------------------------------------------------------------------
TEST_F(TimeLogicTest, ComparesUnsigned)
// Every pair of the grid, generated and constant alike
{
    for (size_t i = 0; i < timeGrid.size(); ++i)
        for (size_t j = 0; j < timeGrid.size(); ++j) {
            SCOPED_TRACE(to_string(i) + " " + to_string(j));
            // The grid ascends strictly, so comparing the indexes gives the expected sign: -1, 0
            // or 1.
            expectOrder(word(timeType, timeGrid[i]), word(timeType, timeGrid[j]), (i > j) - (i < j));
        }
    EXPECT_EQ(logicForType(timeType).compareConstants(word(timeType, 10 * hourMicros), word(timeType, 9 * hourMicros), nullptr), 1);
    // Both payloads are equal here, but the types differ: -2 lies outside the three ordinary
    // results and says that the constants cannot be compared.
    EXPECT_EQ(logicForType(timeType).compareConstants(word(timeType, 10 * hourMicros), word(timestampType, 10 * hourMicros), nullptr), -2);
    Outcome null = runComparison(1, word(timeType, 0), Value::makeNull(typeword::withNullable(timeType, true)));
    ASSERT_TRUE(null.value) << null.state;
    EXPECT_TRUE(null.value->isNull);
}
//---------------------------------------------------------------------------
TEST_F(TimeLogicTest, ExtractsFieldsInline)
// Hours, minutes, whole seconds and the sub-second counts within the minute
{
    struct Case {
        uint64_t time;
        int32_t hour, minute, second, milliseconds, microseconds;
    };
    // Milliseconds and microseconds include the whole seconds: 7.5 seconds give second 7, then
    // 7500 and 7500000. The third time is 23:59:59.999999, whose parts are cut and not rounded.
    // 24:00:00 keeps hour 24 and does not turn into 0.
    Case cases[] = {
        {0, 0, 0, 0, 0, 0},
        {10 * hourMicros + 7500000, 10, 0, 7, 7500, 7500000},
        {23 * hourMicros + 3599999999, 23, 59, 59, 59999, 59999999},
        {24 * hourMicros, 24, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        Value time = word(timeType, c.time);
        pair<uint32_t, int32_t> fields[] = {{operation::ExtractHour, c.hour}, {operation::ExtractMinute, c.minute}, {operation::ExtractSecond, c.second}, {operation::ExtractMilliseconds, c.milliseconds}, {operation::ExtractMicroseconds, c.microseconds}};
        for (auto [field, expected] : fields) {
            Outcome outcome = runUnary(field, time);
            ASSERT_TRUE(outcome.value) << outcome.state;
            EXPECT_EQ(outcome.value->type, integerType);
            EXPECT_EQ(outcome.value->getInt32(), expected) << operationName(field).name;
        }
    }
    Outcome null = runUnary(operation::ExtractHour, Value::makeNull(typeword::withNullable(timeType, true)));
    ASSERT_TRUE(null.value) << null.state;
    EXPECT_TRUE(null.value->isNull);
}
//---------------------------------------------------------------------------
TEST_F(TimeLogicTest, ArithmeticAgreesWithTheRuntimes)
// Intervals wrap at midnight, differences are intervals, a date makes a timestamp
{
    Value ten = word(timeType, 10 * hourMicros);
    struct Case {
        const char* name;
        uint32_t operation;
        Value right;
        uint64_t expected;
    };
    // 10:00 plus 15 hours is 25 hours and wraps to 01:00; minus 11 hours it falls one hour below
    // midnight and wraps to 23:00. In the third case just the microsecond part, 1, counts.
    Case cases[] = {
        {"wraps forward", operation::Add, interval(0, 0, 15 * int64_t(hourMicros)), hourMicros},
        {"wraps backward", operation::Sub, interval(0, 0, 11 * int64_t(hourMicros)), 23 * hourMicros},
        {"days and months do not move a time", operation::Add, interval(5, 3, 1), 10 * hourMicros + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = runBinary(c.operation, ten, c.right);
        ASSERT_TRUE(outcome.value) << outcome.state;
        EXPECT_EQ(outcome.value->type, timeType);
        EXPECT_EQ(outcome.value->payloadWord(), c.expected);
        IntervalValue i = intervalOf(c.right);
        // TimeRuntime is held to the same expected value, so generated code and runtime cannot
        // drift apart unnoticed in these cases.
        EXPECT_EQ(c.expected, c.operation == operation::Add ? TimeRuntime::addInterval(10 * hourMicros, i) : TimeRuntime::subInterval(10 * hourMicros, i));
    }
    Outcome difference = runBinary(operation::Sub, ten, word(timeType, 12 * hourMicros + 30 * 60000000ULL));
    ASSERT_TRUE(difference.value) << difference.state;
    EXPECT_EQ(difference.value->type, intervalType);
    // 10:00 minus 12:30 is minus two and a half hours; the difference does not wrap at midnight.
    EXPECT_EQ(intervalOf(*difference.value), intervalValue(0, 0, -(2 * int64_t(hourMicros) + 30 * 60000000LL)));
    Outcome withDate = runBinary(operation::Add, ten, word(dateType, day(2020, 1, 2)));
    ASSERT_TRUE(withDate.value) << withDate.state;
    EXPECT_EQ(withDate.value->type, timestampType);
    EXPECT_EQ(withDate.value->payloadWord(), stamp(2020, 1, 2, 10));
    // 24:00:00 on a date is midnight of the following day, which lies past the range for the
    // largest date, so the outcome is an error state and not a value.
    EXPECT_EQ(runBinary(operation::Add, word(timeType, 24 * hourMicros), word(dateType, DateRuntime::maxDate)).state, "22003");
    // Truncating a time gives an interval: 10:45:12 cut to the hour becomes ten hours.
    Outcome truncated = runBinary(operation::DateTrunc, Value::makeText(textType, "hour"), word(timeType, 10 * hourMicros + 45 * 60000000ULL + 12000000));
    ASSERT_TRUE(truncated.value) << truncated.state;
    EXPECT_EQ(truncated.value->type, intervalType);
    EXPECT_EQ(intervalOf(*truncated.value), intervalValue(0, 0, 10 * int64_t(hourMicros)));
    Outcome null = runBinary(operation::Sub, ten, Value::makeNull(typeword::withNullable(intervalType, true)));
    ASSERT_TRUE(null.value) << null.state;
    EXPECT_TRUE(null.value->isNull);
}
//---------------------------------------------------------------------------
TEST_F(TimeLogicTest, OnlyTimesCoerce) {
    Value time = word(timeType, 5);
    TypeWord nullableTime = typeword::withNullable(timeType, true);
    // The constant is changed in place: 1 reports success, the type becomes nullable and the
    // payload stays.
    EXPECT_EQ(logicForType(timeType).coerceConstant(time, nullableTime, 0), 1);
    EXPECT_EQ(time.type, nullableTime);
    EXPECT_EQ(time.payloadWord(), 5u);
    Value timestamp = word(timestampType, 5);
    // 0 reports a refusal: the payload is the same 5 as above, so the type alone decides.
    EXPECT_EQ(logicForType(timeType).coerceConstant(timestamp, timeType, 0), 0);
}
//---------------------------------------------------------------------------
TEST_F(TimeLogicTest, TextThroughTheRuntimeFunctions) {
    // Trailing zeros of the fraction are dropped, so 7500000 microseconds print as 07.5, while one
    // microsecond before 24:00:00 needs all six digits.
    expectTextRoundTrip(word(timeType, 10 * hourMicros + 7500000), "10:00:07.5");
    expectTextRoundTrip(word(timeType, 24 * hourMicros - 1), "23:59:59.999999");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
