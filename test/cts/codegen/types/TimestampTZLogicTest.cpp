/*
 * Checks generated code for timestamptz, whose word is an instant in UTC while dates, timestamps,
 * fields and interval arithmetic are read in the session's zone. Each test sets a zone with a
 * known offset, runs the operation and compares the result with an instant or local time worked
 * out by hand or by the runtime. Zones with daylight saving serve where the offset has to change,
 * and fixed Etc zones where it must not. The last test ties the two ways of converting together: a
 * generated cast and the folding of a constant must give the same word, unless the folding is
 * refused.
 */
#include "cts/codegen/types/TypeLogic.hpp"
#include "rts/runtime/types/DateRuntime.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TimestampRuntime.hpp"
#include "test/cts/codegen/types/DateTimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace timestamptzlogictest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::datetimetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using TimestampTZLogicTest = DateTimeCodeTest;
// Casts from a nullable source need a nullable target for NULL to be a result, so the NULL checks
// of several tests share this type.
constexpr TypeWord nullableTZ = typeword::withNullable(timestampTZType, true);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TimestampTZLogicTest, CastsReadDatesAndTimestampsAsLocalTime)
// The local midnight or time converted to UTC; NULL stays NULL without converting
{
    setZone("Europe/Berlin");
    // Berlin is at UTC+1 in winter, so local midnight is 23:00 UTC on the previous day, here even
    // in the previous year.
    EXPECT_EQ(wordOf(runCast(word(dateType, day(2020, 1, 1)), timestampTZType), timestampTZType), stamp(2019, 12, 31, 23));
    // In July the offset is two hours, so 12:00 becomes 10:00. Together with the January case this
    // shows that the offset is looked up for the time in question and is not fixed for the
    // session.
    EXPECT_EQ(wordOf(runCast(word(timestampType, stamp(2020, 7, 1, 12)), timestampTZType), timestampTZType), stamp(2020, 7, 1, 10));
    // The way to local time and back must return the same instant: 10:00 UTC is 11:00 local and
    // then 10:00 UTC again.
    uint64_t back = wordOf(runCast(word(timestampTZType, stamp(2020, 1, 1, 10)), timestampType), timestampType);
    EXPECT_EQ(wordOf(runCast(word(timestampType, back), timestampTZType), timestampTZType), stamp(2020, 1, 1, 10));
    // Berlin is ahead of UTC, so the instant for word 0 would lie before the start of the unsigned
    // count. The cast has to raise 22003 instead of wrapping to a huge value.
    EXPECT_EQ(runCast(word(timestampType, 0), timestampTZType).state, "22003");
    for (TypeWord from : {dateType, timestampType}) {
        Outcome null = runCast(Value::makeNull(typeword::withNullable(from, true)), nullableTZ);
        ASSERT_TRUE(null.value) << null.state;
        EXPECT_TRUE(null.value->isNull);
    }
}
//---------------------------------------------------------------------------
TEST_F(TimestampTZLogicTest, ComparesInstantsAndLocalTimes)
// Against timestamptz directly, against dates and timestamps in the session's zone
{
    // The sign in Etc names is inverted: Etc/GMT-2 is two hours ahead of UTC. The instant 10:00
    // UTC is therefore 12:00 local in the cases below.
    setZone("Etc/GMT-2");
    Value instant = word(timestampTZType, stamp(2020, 1, 1, 10));
    struct Case {
        const char* name;
        Value right;
        int32_t order;
    };
    // A timestamp of 10:00 is read as local time and means 08:00 UTC, so the instant is greater
    // although both words are equal. The local date stands for its midnight, 22:00 UTC on the day
    // before.
    Case cases[] = {
        {"the same instant", word(timestampTZType, stamp(2020, 1, 1, 10)), 0},
        {"a later instant", word(timestampTZType, stamp(2020, 1, 1, 11)), -1},
        {"the local time", word(timestampType, stamp(2020, 1, 1, 12)), 0},
        {"the UTC time as a timestamp", word(timestampType, stamp(2020, 1, 1, 10)), 1},
        {"the local date", word(dateType, day(2020, 1, 1)), 1},
        {"the next date", word(dateType, day(2020, 1, 2)), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectOrder(instant, c.right, c.order);
    }
    // With 0 as the first argument the comparison delivers an integer even for NULL, and a NULL on
    // the left sorts before the value.
    Outcome null = runComparison(0, Value::makeNull(nullableTZ), word(timestampType, stamp(2020, 1, 1)));
    ASSERT_TRUE(null.value) << null.state;
    EXPECT_EQ(null.value->getInt32(), -1);
}
//---------------------------------------------------------------------------
TEST_F(TimestampTZLogicTest, FieldsAreLocalButTheEpochIsNot)
// Every field as the timestamp's field of the local time; NULL converts nothing in any mode
{
    uint64_t t = stamp(2020, 6, 1, 10, 7, 3000000);
    // This runs before setZone, because the epoch taken here is compared further down with the one
    // taken under London time. Moving it below would compare two runs in the same zone.
    Outcome utcEpoch = runUnary(operation::ExtractEpoch, word(timestampTZType, t));
    setZone("Europe/London");
    // ExtractEpoch is left out because it counts from a fixed instant and must not follow the
    // local time as these fields do.
    uint32_t fields[] = {operation::ExtractCentury, operation::ExtractDay, operation::ExtractDecade, operation::ExtractDow, operation::ExtractDoy, operation::ExtractHour, operation::ExtractIsoDow, operation::ExtractIsoYear, operation::ExtractMicroseconds, operation::ExtractMillennium, operation::ExtractMilliseconds, operation::ExtractMinute, operation::ExtractMonth, operation::ExtractQuarter, operation::ExtractSecond, operation::ExtractWeek, operation::ExtractYear};
    // London is an hour ahead of UTC on the June instant and level with UTC on the December one,
    // so both a shifted and an unshifted time are covered, the latter close to the end of a year.
    for (uint64_t instant : {t, stamp(2020, 12, 31, 23, 30)}) {
        for (uint32_t field : fields) {
            SCOPED_TRACE(operationName(field).name);
            // The field of the instant must equal the field of a plain timestamp that the runtime
            // has already converted to local time.
            Outcome zoned = runUnary(field, word(timestampTZType, instant)), local = runUnary(field, word(timestampType, TimestampRuntime::utcToLocal(instant)));
            ASSERT_TRUE(zoned.value && local.value) << zoned.state << local.state;
            EXPECT_EQ(zoned.value->getInt32(), local.value->getInt32());
        }
    }
    // A literal guards against both sides of the loop being wrong in the same way: 10:07 UTC is
    // 11:07 in London in June.
    EXPECT_EQ(runUnary(operation::ExtractHour, word(timestampTZType, t)).value->getInt32(), 11);
    Outcome londonEpoch = runUnary(operation::ExtractEpoch, word(timestampTZType, t));
    ASSERT_TRUE(utcEpoch.value && londonEpoch.value);
    EXPECT_EQ(londonEpoch.value->getInt64(), utcEpoch.value->getInt64());
    for (uint32_t mode : {0u, 1u, 2u}) {
        Outcome null = runUnary(operation::ExtractHour, Value::makeNull(nullableTZ), mode);
        ASSERT_TRUE(null.value) << null.state;
        EXPECT_TRUE(null.value->isNull);
    }
}
//---------------------------------------------------------------------------
TEST_F(TimestampTZLogicTest, ArithmeticRunsInLocalTime)
// A day across a change of offset is 23 hours; a difference of two instants is the time elapsed between them
{
    setZone("America/New_York");
    uint64_t before = stamp(2020, 3, 7, 17); // 12:00 local, UTC-5
    // Adding a day keeps the local clock time: 12:00 on March 7 becomes 12:00 on March 8, when New
    // York is already at UTC-4, so the instant is 16:00 UTC and not 17:00.
    EXPECT_EQ(wordOf(runBinary(operation::Add, word(timestampTZType, before), interval(0, 1, 0)), timestampTZType), stamp(2020, 3, 8, 16));
    // Subtracting the day again has to use the offset of March 7, which leads back to 17:00 UTC.
    EXPECT_EQ(wordOf(runBinary(operation::Sub, word(timestampTZType, stamp(2020, 3, 8, 16)), interval(0, 1, 0)), timestampTZType), before);
    Outcome elapsed = runBinary(operation::Sub, word(timestampTZType, stamp(2020, 3, 8, 16)), word(timestampTZType, before));
    ASSERT_TRUE(elapsed.value) << elapsed.state;
    // The result is 23 hours and not one day, because two instants are subtracted without going
    // through local time.
    EXPECT_EQ(intervalOf(*elapsed.value), intervalValue(0, 0, 23 * 3600000000LL));
    Outcome mixed = runBinary(operation::Sub, word(timestampTZType, before), word(timestampType, stamp(2020, 3, 7)));
    ASSERT_TRUE(mixed.value) << mixed.state;
    // The timestamp is local midnight, which is 05:00 UTC, so 12 hours remain until 17:00 UTC.
    EXPECT_EQ(intervalOf(*mixed.value), intervalValue(0, 0, 12 * 3600000000LL));
    // The named zone replaces the session's zone, and the result is a plain timestamp: 10:00 in
    // UTC, where New York would give 05:00.
    EXPECT_EQ(wordOf(runBinary(operation::AtTimeZone, word(timestampTZType, stamp(2020, 1, 1, 10)), Value::makeText(textType, "UTC")), timestampType), stamp(2020, 1, 1, 10));
    // An unknown zone name raises 22023 when the operation runs.
    EXPECT_EQ(runBinary(operation::AtTimeZone, word(timestampTZType, stamp(2020, 1, 1, 10)), Value::makeText(textType, "Nowhere/Atlantis")).state, "22023");
    Outcome null = runBinary(operation::Add, Value::makeNull(nullableTZ), interval(0, 1, 0));
    ASSERT_TRUE(null.value) << null.state;
    EXPECT_TRUE(null.value->isNull);
}
//---------------------------------------------------------------------------
TEST_F(TimestampTZLogicTest, ConstantsCompareAndCoerce)
// Timestamps and dates are local times converted now; timestamptz keeps its instant
{
    setZone("Etc/GMT-1");
    const TypeLogic& logic = logicForType(timestampTZType);
    Value instant = word(timestampTZType, stamp(2020, 1, 1, 23));
    // Etc/GMT-1 is one hour ahead of UTC, so 23:00 UTC on January 1 is local midnight of January 2
    // and equals that date.
    EXPECT_EQ(logic.compareConstants(instant, word(dateType, day(2020, 1, 2)), nullptr), 0);
    // Between two timestamptz constants the words are compared directly, and the zone has no
    // influence: 23:00 is before 24:00.
    EXPECT_EQ(logic.compareConstants(instant, word(timestampTZType, stamp(2020, 1, 2)), nullptr), -1);
    EXPECT_EQ(logic.compareConstants(instant, Value::makeText(textType, "x"), nullptr), -2);
    Value local = word(timestampType, stamp(2020, 1, 1, 12));
    EXPECT_EQ(logic.coerceConstant(local, timestampTZType, 0), 1);
    // The constant is converted in place: 12:00 local becomes 11:00 UTC.
    EXPECT_EQ(local.payloadWord(), stamp(2020, 1, 1, 11));
    Value date = word(dateType, day(2020, 1, 1));
    EXPECT_EQ(logic.coerceConstant(date, timestampTZType, 0), 1);
    EXPECT_EQ(date.payloadWord(), stamp(2019, 12, 31, 23));
    Value text = Value::makeText(textType, "2020-01-01");
    EXPECT_EQ(logic.coerceConstant(text, timestampTZType, 0), 0);
}
//---------------------------------------------------------------------------
TEST_F(TimestampTZLogicTest, TextThroughTheRuntimeFunctions) {
    setZone("Etc/GMT-2");
    // The text shows local time with its offset, so parsing it yields the same instant again.
    expectTextRoundTrip(word(timestampTZType, stamp(2020, 1, 1, 10)), "2020-01-01 12:00:00+02");
}
//---------------------------------------------------------------------------
TEST_F(TimestampTZLogicTest, GeneratedCastsAgreeWithConstantCoercion)
// Every cast between the date and timestamp types gives what folding gives,
// rounding down; an instant days from a change of the offset is not folded
// into local time, which would compare with other local times than it does
{
    setZone("America/New_York");
    // New York changes its offset on this day at 07:00 UTC, half an hour before this instant.
    Value nearChange = word(timestampTZType, stamp(2020, 3, 8, 7, 30));
    // The timestamp of 02:30 on March 8 falls into the skipped hour and exists in no local clock,
    // while 01:30 on November 1 occurs twice. Both ways of converting have to settle on the same
    // instant. The last value is 22:00 on December 31 in local time, so its date is the day before
    // its UTC date.
    vector<Value> values = {word(dateType, day(2020, 3, 8)), word(dateType, DateRuntime::maxDate - 1), word(timestampType, stamp(2020, 3, 8, 2, 30)), word(timestampType, stamp(2020, 11, 1, 1, 30)), nearChange, word(timestampTZType, stamp(2020, 3, 5, 6, 30)), word(timestampTZType, stamp(2020, 1, 1, 3))};
    for (const Value& value : values) {
        for (TypeWord target : {dateType, timestampType, timestampTZType}) {
            if (typeword::id(value.type) == typeword::id(target)) continue;
            SCOPED_TRACE(sqlTypeSpelling(value.type) + " " + to_string(value.payloadWord()) + " into " + sqlTypeSpelling(target));
            // coerceConstant overwrites its argument, so each target starts from a fresh copy.
            Value folded = value;
            int32_t code = logicForType(target).coerceConstant(folded, target, 1);
            // Only instants are refused, never dates or timestamps. Of the values above, just
            // nearChange lies within these bounds; the instant of March 5 at 06:30 is an hour
            // before the lower one and has to be folded.
            bool refused = isTypeId(value.type, SqlTypeId::TimestampTZ) && value.payloadWord() >= stamp(2020, 3, 5, 7, 30) && value.payloadWord() < stamp(2020, 3, 11, 7);
            if (refused) {
                EXPECT_EQ(code, 0);
                continue;
            }
            // Codes 1 and 3 both come with a converted constant, whose word the generated cast has
            // to match exactly.
            ASSERT_TRUE(code == 1 || code == 3) << code;
            EXPECT_EQ(wordOf(runCast(value, target), target), folded.payloadWord());
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
