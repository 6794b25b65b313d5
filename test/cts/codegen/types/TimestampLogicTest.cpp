/*
 * Runs single operations on timestamp constants through generated code and compares each outcome
 * with a literal or with what the runtime functions compute. An Outcome holds either a value or an
 * SQLSTATE, so the tests check that the value is there before they read it and print the state
 * when it is not. Where a timestamptz takes part, the session zone is set first, because the
 * conversion to local time depends on it. The grid of timestamps reaches both ends of the valid
 * range and drives the timestamptz cast and the field extraction. One test bypasses generated code
 * and calls the TypeLogic object on constants directly.
 */
#include "cts/codegen/types/TypeLogic.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/types/DateRuntime.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TimestampRuntime.hpp"
#include "test/cts/codegen/types/DateTimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace timestamplogictest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::datetimetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using TimestampLogicTest = DateTimeCodeTest;
/// Timestamps from the first valid day to the last microsecond of the last one
const vector<uint64_t> stampGrid = {uint64_t(DateRuntime::minDate) * dayMicros, stamp(1969, 12, 31, 23, 59, 59999999), stamp(1970, 1, 1), stamp(2020, 2, 29, 23, 30, 5900000), stamp(2021, 1, 3, 7, 8, 9123456), uint64_t(DateRuntime::maxDate) * dayMicros + dayMicros - 1};
//---------------------------------------------------------------------------
/// The integer of an outcome
int32_t integerOf(const Outcome& outcome) {
    // EXPECT is used because ASSERT needs a function that returns void. Without a value the result
    // is -1, so the caller's comparison normally fails too, and the state is printed with the
    // first failure.
    EXPECT_TRUE(outcome.value) << outcome.state;
    return outcome.value ? outcome.value->getInt32() : -1;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TimestampLogicTest, CastsFromDatesAndTimestampTZ)
// A date at midnight; a timestamptz in the session's zone, NULL without converting
{
    setZone("Asia/Tokyo");
    // A date has no zone, so its midnight must not be shifted. Had the nine hours of Tokyo been
    // taken off, the result would be 2019-12-31 15:00.
    Outcome midnight = runCast(word(dateType, day(2020, 1, 1)), timestampType);
    ASSERT_TRUE(midnight.value) << midnight.state;
    EXPECT_EQ(midnight.value->payloadWord(), stamp(2020, 1, 1));
    for (uint64_t t : stampGrid) {
        SCOPED_TRACE(t);
        Outcome local = runCast(word(timestampTZType, t), timestampType);
        // Tokyo is ahead of UTC, so the last microsecond of the last valid day has a local time
        // beyond the range and the cast raises 22003. The first grid entry moves into the range
        // instead and converts normally.
        if (t == stampGrid.back()) {
            EXPECT_EQ(local.state, "22003");
            continue;
        }
        ASSERT_TRUE(local.value) << local.state;
        EXPECT_EQ(local.value->payloadWord(), TimestampRuntime::utcToLocal(t));
    }
    // Both types are nullable here, so NULL is a legal result and does not count as a failed cast.
    Outcome null = runCast(Value::makeNull(typeword::withNullable(timestampTZType, true)), typeword::withNullable(timestampType, true));
    ASSERT_TRUE(null.value) << null.state;
    EXPECT_TRUE(null.value->isNull);
}
//---------------------------------------------------------------------------
TEST_F(TimestampLogicTest, ComparesWithDatesTimestampsAndTimestampTZ)
// Timestamptz in local time; the generated order agrees with the constant one
{
    setZone("Europe/Berlin");
    Value noon = word(timestampType, stamp(2020, 1, 1, 12));
    struct Case {
        const char* name;
        Value right;
        int32_t order;
    };
    // Berlin is at UTC+1 in January. The timestamptz 11:00 UTC is therefore 12:00 local and equal
    // to noon, while 12:00 UTC is 13:00 local and sorts after it. A date counts as its midnight,
    // so noon is greater than its own date and less than the next one.
    Case cases[] = {
        {"its date", word(dateType, day(2020, 1, 1)), 1},
        {"the next date", word(dateType, day(2020, 1, 2)), -1},
        {"itself", word(timestampType, stamp(2020, 1, 1, 12)), 0},
        {"a microsecond later", word(timestampType, stamp(2020, 1, 1, 12) + 1), -1},
        {"the first timestamp", word(timestampType, uint64_t(DateRuntime::minDate) * dayMicros), 1},
        {"the same local time", word(timestampTZType, stamp(2020, 1, 1, 11)), 0},
        {"the same UTC time", word(timestampTZType, stamp(2020, 1, 1, 12)), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectOrder(noon, c.right, c.order);
    }
    // With 2 as the first argument a NULL operand makes the result itself NULL. The timestamptz
    // tests pass 0 and get an integer instead.
    Outcome null = runComparison(2, noon, Value::makeNull(typeword::withNullable(timestampTZType, true)));
    ASSERT_TRUE(null.value) << null.state;
    EXPECT_TRUE(null.value->isNull);
}
//---------------------------------------------------------------------------
TEST_F(TimestampLogicTest, ExtractsEveryField)
// Calendar fields through the runtime on the day, time fields inline
{
    for (uint64_t t : stampGrid) {
        SCOPED_TRACE(t);
        // A timestamp counts microseconds in an unsigned word, so the integer division by
        // dayMicros drops the time and leaves the day number that the runtime functions take. Even
        // the last microsecond of a day must give the fields of that day.
        for (const DayField& field : dayFields) EXPECT_EQ(integerOf(runUnary(field.operation, word(timestampType, t))), field.runtime(static_cast<uint32_t>(t / dayMicros))) << operationName(field.operation).name;
    }
    Value sample = word(timestampType, stamp(2020, 2, 29, 23, 30, 5900000));
    struct Case {
        uint32_t operation;
        int32_t expected;
    };
    // Milliseconds and microseconds include the whole seconds but not the minutes: 23:30:05.9
    // gives 5 seconds, 5900 milliseconds and 5900000 microseconds.
    Case cases[] = {{operation::ExtractHour, 23}, {operation::ExtractMinute, 30}, {operation::ExtractSecond, 5}, {operation::ExtractMilliseconds, 5900}, {operation::ExtractMicroseconds, 5900000}, {operation::ExtractDay, 29}, {operation::ExtractMonth, 2}};
    for (const Case& c : cases) EXPECT_EQ(integerOf(runUnary(c.operation, sample)), c.expected) << operationName(c.operation).name;
    // At the end of the range the time fields have their largest values: hour 23, and 59999999
    // microseconds for 59.999999 seconds.
    EXPECT_EQ(integerOf(runUnary(operation::ExtractHour, word(timestampType, stampGrid.back()))), 23);
    EXPECT_EQ(integerOf(runUnary(operation::ExtractMicroseconds, word(timestampType, stampGrid.back()))), 59999999);
    // NULL has to come out as NULL in each of the three emit modes, not only where errors are
    // turned into NULL.
    for (uint32_t mode : {0u, 1u, 2u}) {
        Outcome null = runUnary(operation::ExtractYear, Value::makeNull(typeword::withNullable(timestampType, true)), mode);
        ASSERT_TRUE(null.value) << null.state;
        EXPECT_TRUE(null.value->isNull);
    }
}
//---------------------------------------------------------------------------
TEST_F(TimestampLogicTest, EpochCountsFrom1970)
// numeric(18, 6) of the microseconds, negative before 1970
{
    struct Case {
        uint64_t timestamp;
        int64_t scaled;
    };
    // The scaled integer equals the microseconds since 1970, as the type has six decimals: 1.5
    // seconds is 1500000. One second before 1970 must give -1000000, so the unsigned timestamp
    // needs a signed difference here.
    Case cases[] = {{stamp(1970, 1, 1, 0, 0, 1500000), 1500000}, {stamp(1969, 12, 31, 23, 59, 59000000), -1000000}, {stamp(1970, 1, 1), 0}};
    for (const Case& c : cases) {
        Outcome outcome = runUnary(operation::ExtractEpoch, word(timestampType, c.timestamp));
        ASSERT_TRUE(outcome.value) << outcome.state;
        // The type is checked along with the number, because the integer alone does not tell its
        // scale.
        EXPECT_EQ(outcome.value->type, typeword::make(SqlTypeId::Numeric, 18, 6));
        EXPECT_EQ(outcome.value->getInt64(), c.scaled);
    }
}
//---------------------------------------------------------------------------
TEST_F(TimestampLogicTest, ArithmeticAgreesWithTheRuntime)
// Intervals, differences and truncation; NULL operands give NULL without a call
{
    setZone("Asia/Tokyo");
    uint64_t t = stamp(2020, 1, 31, 10, 45, 12000000);
    Value value = word(timestampType, t);
    // A failed ASSERT leaves only the lambda, so the checks after the call still run. This also
    // requires that the lambda returns void.
    auto expectStamp = [](const Outcome& outcome, uint64_t expected) {
        ASSERT_TRUE(outcome.value) << outcome.state;
        EXPECT_EQ(outcome.value->type, timestampType);
        EXPECT_EQ(outcome.value->payloadWord(), expected);
    };
    // Intervals are compared through intervalOf as whole IntervalValues, so all their parts have
    // to match and not just an equal total duration.
    auto expectInterval = [](const Outcome& outcome, IntervalValue expected) {
        ASSERT_TRUE(outcome.value) << outcome.state;
        EXPECT_EQ(outcome.value->type, intervalType);
        EXPECT_EQ(intervalOf(*outcome.value), expected);
    };
    expectStamp(runBinary(operation::Add, value, interval(1, 1, 1)), TimestampRuntime::addInterval(t, intervalValue(1, 1, 1)));
    expectStamp(runBinary(operation::Sub, value, interval(-1, 0, 0)), TimestampRuntime::subInterval(t, intervalValue(-1, 0, 0)));
    // The difference stays in days: from February 1 to March 1 in the leap year 2020 it is 29
    // days, not one month.
    expectInterval(runBinary(operation::Sub, word(timestampType, stamp(2020, 3, 1)), word(timestampType, stamp(2020, 2, 1))), intervalValue(0, 29, 0));
    // The timestamp is local and the timestamptz is UTC, so the timestamp is converted before
    // subtracting. 10:45:12 in Tokyo is 01:45:12 UTC, which leaves 1:45:12 since midnight UTC.
    expectInterval(runBinary(operation::Sub, value, word(timestampTZType, stamp(2020, 1, 31))), TimestampRuntime::subTimestamp(TimestampRuntime::localToUtc(t), stamp(2020, 1, 31)));
    expectStamp(runBinary(operation::DateTrunc, Value::makeText(textType, "month"), value), stamp(2020, 1, 1));
    expectStamp(runBinary(operation::DateTrunc, Value::makeText(textType, "hour"), value), stamp(2020, 1, 31, 10));
    // One more day leaves the valid range, which must raise 22003 and not wrap or return an
    // invalid timestamp.
    EXPECT_EQ(runBinary(operation::Add, word(timestampType, stampGrid.back()), interval(0, 1, 0)).state, "22003");
    Outcome null = runBinary(operation::Sub, value, Value::makeNull(typeword::withNullable(timestampTZType, true)));
    ASSERT_TRUE(null.value) << null.state;
    EXPECT_TRUE(null.value->isNull);
}
//---------------------------------------------------------------------------
TEST_F(TimestampLogicTest, ConstantsCompareAndCoerceInLocalTime)
// Dates at midnight, timestamptz converted now; other types are refused
{
    setZone("Asia/Tokyo");
    const TypeLogic& logic = logicForType(timestampType);
    Value noon = word(timestampType, stamp(2020, 1, 1, 12));
    // 03:00 UTC is 12:00 in Tokyo, so the two constants are equal although their words differ.
    EXPECT_EQ(logic.compareConstants(noon, word(timestampTZType, stamp(2020, 1, 1, 3)), nullptr), 0);
    EXPECT_EQ(logic.compareConstants(noon, word(dateType, day(2020, 1, 1)), nullptr), 1);
    // -2 lies outside the orders -1, 0 and 1 and reports that the types cannot be compared.
    EXPECT_EQ(logic.compareConstants(noon, Value::makeText(textType, "x"), nullptr), -2);
    Value date = word(dateType, day(2020, 1, 1));
    // coerceConstant overwrites its argument and returns 1 when it has converted it, so the new
    // word is read from the same Value afterwards.
    EXPECT_EQ(logic.coerceConstant(date, timestampType, 0), 1);
    EXPECT_EQ(date.payloadWord(), stamp(2020, 1, 1));
    Value zoned = word(timestampTZType, stamp(2020, 1, 1, 3));
    EXPECT_EQ(logic.coerceConstant(zoned, timestampType, 0), 1);
    EXPECT_EQ(zoned.payloadWord(), stamp(2020, 1, 1, 12));
    // The type must change together with the word; otherwise the local time would be read as a UTC
    // instant later.
    EXPECT_EQ(zoned.type, timestampType);
    Value text = Value::makeText(textType, "2020-01-01");
    // Text is refused with 0 even though it spells a valid date.
    EXPECT_EQ(logic.coerceConstant(text, timestampType, 0), 0);
}
//---------------------------------------------------------------------------
TEST_F(TimestampLogicTest, TextThroughTheRuntimeFunctions) {
    // The fraction is printed without trailing zeros, so 5900000 microseconds appear as 05.9.
    expectTextRoundTrip(word(timestampType, stamp(2020, 2, 29, 23, 30, 5900000)), "2020-02-29 23:30:05.9");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
