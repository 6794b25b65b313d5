/*
 * Checks the generated code for SQL dates against the run-time functions and fixed calendar
 * values. A test builds values from raw day numbers or microsecond words, and a run helper looks
 * up the operation for their types and evaluates it into an Outcome holding the value or an
 * SQLSTATE. Timestamps count microseconds on the same day count as dates, so dividing by dayMicros
 * gives the date. The fixture's session zone starts as UTC, so tests that use timestamptz set it
 * before running code. Constant comparison, coercion and distinct-count estimates are called
 * directly instead of through generated code.
 */
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "rts/runtime/types/DateRuntime.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TimestampRuntime.hpp"
#include "test/cts/codegen/types/DateTimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace datelogictest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::datetimetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using DateLogicTest = DateTimeCodeTest;
/// Dates from the first to the last valid one
const vector<uint32_t> dateGrid = {DateRuntime::minDate, day(-1, 12, 31), day(1969, 12, 31), day(1970, 1, 1), day(2000, 2, 29), day(2020, 12, 31), DateRuntime::maxDate};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(DateLogicTest, CastsFromTimestampsTruncateTheTimeOfDay)
// A timestamptz is read in the session's zone first; NULL passes through
{
    setZone("Asia/Tokyo");
    // The stamps sit on both sides of day boundaries. In Tokyo, nine hours ahead of UTC, 14:59 UTC
    // on March 1 is still March 1 (23:59), while 15:00 UTC is already midnight of March 2. The
    // last entry is the final microsecond of the last valid date.
    vector<uint64_t> stamps = {0, stamp(1970, 1, 1), stamp(2020, 2, 29, 23, 59, 59999999), stamp(2020, 3, 1, 14, 59), stamp(2020, 3, 1, 15, 0), uint64_t(DateRuntime::maxDate) * dayMicros + dayMicros - 1};
    for (uint64_t t : stamps) {
        SCOPED_TRACE(t);
        Outcome plain = runCast(word(timestampType, t), dateType);
        ASSERT_TRUE(plain.value) << plain.state;
        // Integer division drops the time of day: 2020-02-29 23:59:59.999999 must stay on February
        // 29 and not round up to March 1.
        EXPECT_EQ(plain.value->payloadWord(), t / dayMicros);
        // The zero stamp is checked only through the plain timestamp cast.
        if (t == 0) continue;
        Outcome zoned = runCast(word(timestampTZType, t), dateType);
        // Nine hours are added to reach local time, which carries the final stamp past the valid
        // range, so the cast raises an error instead of returning a date.
        if (t == stamps.back()) {
            // Local time beyond the last valid timestamp
            EXPECT_EQ(zoned.state, "22003");
            continue;
        }
        ASSERT_TRUE(zoned.value) << zoned.state;
        EXPECT_EQ(zoned.value->payloadWord(), TimestampRuntime::utcToLocal(t) / dayMicros);
    }
    // A literal date pins the zone's direction independently of utcToLocal, which the loop uses
    // for its expected values.
    EXPECT_EQ(runCast(word(timestampTZType, stamp(2020, 3, 1, 15, 0)), dateType).value->payloadWord(), day(2020, 3, 2));
    // West of UTC the zero payload of a NULL has no local time: it must not be converted
    setZone("America/New_York");
    // Both the source and target types must be nullable here, since the NULL has to be carried
    // through the cast into the result.
    Outcome null = runCast(Value::makeNull(typeword::withNullable(timestampTZType, true)), typeword::withNullable(dateType, true));
    ASSERT_TRUE(null.value) << null.state;
    EXPECT_TRUE(null.value->isNull);
}
//---------------------------------------------------------------------------
TEST_F(DateLogicTest, ComparesWithDatesAndTimestampsAtMidnight)
// The generated comparisons agree with the expected order and with the constant comparison
{
    // In January this zone is five hours behind UTC, so local midnight of 2000-01-01 is 05:00 UTC.
    // The two timestamptz cases rest on this: 05:00 UTC equals the date, while 00:00 UTC is 19:00
    // on December 31 and makes the date the greater side.
    setZone("America/New_York");
    struct Case {
        const char* name;
        Value right;
        // The sign of the date against the right side: 1 when the date is later, 0 when equal, -1
        // when earlier.
        int32_t order;
    };
    // Against a timestamp the date counts as its own midnight, so one microsecond before that
    // midnight already reverses the order.
    Value date = word(dateType, day(2000, 1, 1));
    Case cases[] = {
        {"earlier date", word(dateType, day(1999, 12, 31)), 1},
        {"same date", word(dateType, day(2000, 1, 1)), 0},
        {"last date", word(dateType, DateRuntime::maxDate), -1},
        {"midnight timestamp", word(timestampType, stamp(2000, 1, 1)), 0},
        {"one second later", word(timestampType, stamp(2000, 1, 1, 0, 0, 1000000)), -1},
        {"last microsecond before", word(timestampType, stamp(2000, 1, 1) - 1), 1},
        {"timestamptz at local midnight", word(timestampTZType, stamp(2000, 1, 1, 5)), 0},
        {"timestamptz at UTC midnight is the evening before", word(timestampTZType, stamp(2000, 1, 1)), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectOrder(date, c.right, c.order);
    }
    for (TypeWord type : {timestampType, timestampTZType}) {
        // Comparison 1 is equality. Its result type becomes a nullable boolean because the right
        // operand's type is nullable.
        Outcome null = runComparison(1, date, Value::makeNull(typeword::withNullable(type, true)));
        ASSERT_TRUE(null.value) << null.state;
        EXPECT_TRUE(null.value->isNull);
    }
    // The three-way constant comparison gives an order even for NULL: it sorts before the date,
    // hence -1 and not an unknown result.
    EXPECT_EQ(Value::compare(Value::makeNull(typeword::withNullable(dateType, true)), date, nullptr, true), -1);
}
//---------------------------------------------------------------------------
TEST_F(DateLogicTest, ExtractionsCallTheRuntimeOnTheDayNumber)
// Every field over the grid; NULL gives NULL in every mode
{
    // The table pairs an operation with the run-time function that supplies the expected value, so
    // a field added there is covered here as well.
    for (const DayField& field : dayFields) {
        SCOPED_TRACE(operationName(field.operation).name);
        for (uint32_t d : dateGrid) {
            Outcome outcome = runUnary(field.operation, word(dateType, d));
            ASSERT_TRUE(outcome.value) << outcome.state;
            EXPECT_EQ(outcome.value->type, integerType);
            EXPECT_EQ(outcome.value->getInt32(), field.runtime(d)) << d;
        }
        // The emit mode must not change how NULL is handled, so the same NULL date is run under
        // modes 0, 1 and 2. The grid above uses the default mode 2.
        for (uint32_t mode : {0u, 1u, 2u}) {
            Outcome null = runUnary(field.operation, Value::makeNull(typeword::withNullable(dateType, true)), mode);
            ASSERT_TRUE(null.value);
            EXPECT_TRUE(null.value->isNull);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(DateLogicTest, EpochIsANumericOfMicroseconds)
// Microseconds since 1970 with six decimals, negative before
{
    struct Case {
        uint32_t date;
        int64_t scaled;
    };
    // One day is 86400 seconds, which at six decimals is stored as 86400000000. Day number 2440588
    // is 1970-01-01, the zero point. The first valid date is widened to a signed 64-bit integer
    // before the subtraction, as the unsigned difference would wrap instead of going negative.
    Case cases[] = {{day(1970, 1, 2), 86400000000}, {day(1970, 1, 1), 0}, {day(1969, 12, 31), -86400000000}, {DateRuntime::minDate, (int64_t(DateRuntime::minDate) - 2440588) * 86400000000}};
    for (const Case& c : cases) {
        Outcome outcome = runUnary(operation::ExtractEpoch, word(dateType, c.date));
        ASSERT_TRUE(outcome.value) << outcome.state;
        // The scale of 6 belongs to the result type; without it the raw integer compared below
        // would mean a different number.
        EXPECT_EQ(outcome.value->type, typeword::make(SqlTypeId::Numeric, 18, 6));
        EXPECT_EQ(outcome.value->getInt64(), c.scaled);
    }
}
//---------------------------------------------------------------------------
TEST_F(DateLogicTest, ArithmeticAgreesWithTheRuntimes)
// Days, date differences and timestamp arithmetic at midnight; range errors are the runtime's
{
    // The day before a leap day, so that steps of one or two days cross February 29 and the end of
    // the month.
    uint32_t d = day(2020, 2, 28);
    uint64_t midnight = uint64_t(d) * dayMicros;
    Value date = word(dateType, d);
    // A failed ASSERT leaves only this lambda, so the later checks of the test still run.
    auto expectWord = [](const Outcome& outcome, TypeWord type, uint64_t expected) {
        ASSERT_TRUE(outcome.value) << outcome.state;
        EXPECT_EQ(outcome.value->type, type);
        EXPECT_EQ(outcome.value->payloadWord(), expected);
    };
    expectWord(runBinary(operation::Add, date, Value::makeInt32(integerType, 1)), dateType, day(2020, 2, 29));
    expectWord(runBinary(operation::Sub, date, Value::makeInt32(integerType, 1)), dateType, day(2020, 2, 27));
    // Subtracting a negative count moves forward: February 28 minus -2 days passes the 29th and
    // reaches March 1.
    expectWord(runBinary(operation::Sub, date, Value::makeInt32(integerType, -2)), dateType, day(2020, 3, 1));
    // Adding an interval turns the date into a timestamp, since the interval may carry a time of
    // day. The expected value comes from the timestamp runtime applied to the date's midnight.
    expectWord(runBinary(operation::Add, date, interval(1, 2, 3)), timestampType, TimestampRuntime::addInterval(midnight, intervalValue(1, 2, 3)));
    expectWord(runBinary(operation::Sub, date, interval(1, 2, 3)), timestampType, TimestampRuntime::subInterval(midnight, intervalValue(1, 2, 3)));
    expectWord(runBinary(operation::Add, date, word(timeType, 3600000000)), timestampType, midnight + 3600000000);
    // One hour before midnight falls on the previous day, so the result is 23:00 on February 27.
    expectWord(runBinary(operation::Sub, date, word(timeType, 3600000000)), timestampType, midnight - 3600000000);
    Outcome difference = runBinary(operation::Sub, date, word(dateType, day(2020, 1, 1)));
    ASSERT_TRUE(difference.value) << difference.state;
    EXPECT_EQ(difference.value->type, intervalType);
    // The difference of two dates is an interval and not an integer, so its whole payload is
    // decoded and compared instead of a single word.
    EXPECT_EQ(intervalOf(*difference.value), DateRuntime::subDate(d, day(2020, 1, 1)));
    // One day beyond either end of the valid range must raise an error and not wrap the unsigned
    // day number.
    EXPECT_EQ(runBinary(operation::Add, word(dateType, DateRuntime::maxDate), Value::makeInt32(integerType, 1)).state, "22008");
    EXPECT_EQ(runBinary(operation::Sub, word(dateType, DateRuntime::minDate), Value::makeInt32(integerType, 1)).state, "22008");
    Outcome null = runBinary(operation::Add, date, Value::makeNull(typeword::withNullable(integerType, true)));
    ASSERT_TRUE(null.value) << null.state;
    EXPECT_TRUE(null.value->isNull);
    // NULL wins over range checks: subtracting the last valid date from a NULL date gives NULL and
    // raises nothing.
    Outcome nullDate = runBinary(operation::Sub, Value::makeNull(typeword::withNullable(dateType, true)), word(dateType, DateRuntime::maxDate));
    ASSERT_TRUE(nullDate.value) << nullDate.state;
    EXPECT_TRUE(nullDate.value->isNull);
}
//---------------------------------------------------------------------------
TEST_F(DateLogicTest, ConstantsCompareAndCoerceInLocalTime)
// Timestamps round to days as asked; other types do not convert
{
    setZone("Asia/Tokyo");
    const TypeLogic& logic = logicForType(dateType);
    Value date = word(dateType, day(2020, 1, 1));
    // 15:00 UTC on December 31 is midnight of January 1 in Tokyo, so the values are equal. The
    // next check uses the same word as a plain timestamp, which is not shifted and therefore lies
    // nine hours before the date.
    EXPECT_EQ(logic.compareConstants(date, word(timestampTZType, stamp(2019, 12, 31, 15)), nullptr), 0);
    EXPECT_EQ(logic.compareConstants(date, word(timestampType, stamp(2019, 12, 31, 15)), nullptr), 1);
    // The result -2 lies outside the -1 to 1 of an order and marks a type that a date does not
    // compare with.
    EXPECT_EQ(logic.compareConstants(date, Value::makeInt32(integerType, 1), nullptr), -2);
    struct Case {
        Value value;
        // For noon of January 1, rounding 0 refuses with code 5, rounding 1 goes down to January 1
        // with code 3, and rounding 2 goes up to January 2 with code 2. A value exactly at
        // midnight gives code 1.
        int32_t rounding;
        int32_t code;
        uint32_t day;
    };
    Case cases[] = {
        {word(dateType, day(2020, 1, 1)), 0, 1, day(2020, 1, 1)},
        {word(timestampType, stamp(2020, 1, 1)), 0, 1, day(2020, 1, 1)},
        {word(timestampType, stamp(2020, 1, 1, 12)), 0, 5, 0},
        {word(timestampType, stamp(2020, 1, 1, 12)), 1, 3, day(2020, 1, 1)},
        {word(timestampType, stamp(2020, 1, 1, 12)), 2, 2, day(2020, 1, 2)},
        {word(timestampTZType, stamp(2019, 12, 31, 15)), 0, 1, day(2020, 1, 1)},
        {Value::makeText(textType, "2020-01-01"), 0, 0, 0},
    };
    // The loop variable is a mutable reference because coerceConstant rewrites the value in place.
    for (Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(logic.coerceConstant(c.value, dateType, c.rounding), c.code);
        // Only codes 1 to 3 leave a converted date behind, so the type and day are compared just
        // for these.
        if (c.code >= 1 && c.code <= 3) {
            EXPECT_EQ(c.value.type, dateType);
            EXPECT_EQ(c.value.payloadWord(), c.day);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(DateLogicTest, TextThroughTheRuntimeFunctions) {
    expectTextRoundTrip(word(dateType, day(2020, 2, 29)), "2020-02-29");
    // Years are counted with a year 0, which is 1 BC, so year -43 is written as 1 + 43 = 44 BC.
    expectTextRoundTrip(word(dateType, day(-43, 3, 15)), "0044-03-15 BC");
}
//---------------------------------------------------------------------------
TEST(DateLogicEstimateTest, FieldsClampTheDistinctCount) {
    struct Case {
        uint32_t operation;
        double before, after;
    };
    // A field cannot have more distinct values than its range: 1000 dates give at most 7 weekdays,
    // while 5 months stay 5. The estimate is also raised to at least 1, as 0.5 years shows, and
    // the epoch keeps its count because different dates have different epochs.
    Case cases[] = {{operation::ExtractDow, 1000, 7}, {operation::ExtractDoy, 1000, 365}, {operation::ExtractMonth, 5, 5}, {operation::ExtractYear, 0.5, 1}, {operation::ExtractEpoch, 1000, 1000}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(findFunction(c.operation, dateType)->buildEstimate(makeDistinctEstimate(c.before))->distinctCount(), c.after) << operationName(c.operation).name;
    // The expected 14 is 10 + 5 - 1: ten consecutive days plus offsets 0 to 4 cover 14 different
    // days, far fewer than the 50 pairs.
    EXPECT_DOUBLE_EQ(findBinaryFunction(operation::Add, dateType, integerType)->buildEstimate(makeDistinctEstimate(10), makeDistinctEstimate(5))->distinctCount(), 14);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
