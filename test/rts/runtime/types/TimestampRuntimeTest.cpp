/*
 * Checks timestamps, held as microseconds counted from a Julian day number: reading and printing
 * them with and without a zone, building them from fields, interval arithmetic, zone conversion,
 * truncation, overlap and the current time of a transaction. The fixture opens a session, a
 * transaction and a context scope, and useZone changes the session's zone, which the timestamptz
 * and local-time calls then follow. Stored timestamptz values are UTC, so the zone has to be set
 * before a text is read or printed. Most tests loop over a table and compare raw values, while
 * failures are compared by SQLSTATE and often by message.
 */
#include "infra/util/TimeZone.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/runtime/types/DateTimeTokens.hpp"
#include "rts/runtime/types/IntervalTestSupport.hpp"
#include "rts/runtime/types/TimestampRuntime.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace timestampruntimetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::typetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A timestamp from astronomical date and time fields
uint64_t ts(int64_t y, int64_t mo, int64_t d, int64_t h = 0, int64_t mi = 0, int64_t s = 0, int64_t us = 0) {
    // Years are astronomical, so 0 is 1 BC and -2000 is 2001 BC. The parts are summed as signed
    // microseconds and only the total becomes unsigned.
    return static_cast<uint64_t>(dateToJulianDay(y, mo, d) * 86400000000 + h * hour + mi * minute + s * second + us);
}
/// The type words
const TypeWord timestampType = typeword::make(SqlTypeId::Timestamp);
const TypeWord timestampTZType = typeword::make(SqlTypeId::TimestampTZ);
//---------------------------------------------------------------------------
/// Timestamp functions run in a transaction of a session whose zone a test sets
struct TimestampRuntimeTest : ::testing::Test {
    Session session;
    Transaction transaction{nullptr, &session};
    TransactionContextScope scope{&transaction};

    TimestampRuntimeTest() { useZone("UTC"); }

    /// Sets the session's zone
    void useZone(const char* name) {
        // The lookup result is checked here because a fatal assertion needs a function returning
        // void, which the constructor is not. On an unknown name it leaves only this helper, and
        // the calling test goes on with a null zone.
        session.settings.timeZone = findTimeZone(name);
        ASSERT_NE(session.settings.timeZone, nullptr) << name;
    }
    /// The text of a value
    static string print(uint64_t value, TypeWord type) {
        StringOutputTarget target;
        TimestampRuntime::output(&target, type, value);
        return target.str();
    }
    /// Expects a RuntimeException with the SQLSTATE
    template <typename F>
    static void expectState(F function, const char* state) {
        // Compares the SQLSTATE alone, for cases whose message does not matter. Wrapping the
        // expected state in a string makes the comparison one of text, not of pointers.
        try {
            function();
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& error) {
            EXPECT_EQ(error.sqlState(), string(state));
        }
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TimestampRuntimeTest, InputReadsTimestampAndTimestampTZ) {
    struct Case {
        const char* text;
        bool withZone;
        const char* zone;
        bool valid;
        uint64_t expected;
    };
    // A timestamp ignores a zone in the text, so 04:05:06+02 stays 04:05:06, while a timestamptz
    // subtracts the offset: 04:05:06 +0530 becomes 22:35:06 on the day before. Without a zone in
    // the text, the session's zone applies, with its summer time. The range is checked after these
    // steps: 99999-12-31 23:59:59-01 would be 00:59:59 UTC in year 100000, and midnight of the
    // first day in Tokyo falls before the minimum in UTC, so both fail.
    const Case cases[] = {
        {"2001-02-03 04:05:06", false, "UTC", true, ts(2001, 2, 3, 4, 5, 6)},
        {"2001-02-03 04:05:06", true, "Europe/Berlin", true, ts(2001, 2, 3, 3, 5, 6)},
        {"2024-07-15 14:00:00", true, "Europe/Berlin", true, ts(2024, 7, 15, 12, 0, 0)},
        {"2024-01-15 13:00:00", true, "Europe/Berlin", true, ts(2024, 1, 15, 12, 0, 0)},
        {"2024-07-15 14:00", true, "Europe/Berlin", true, ts(2024, 7, 15, 12, 0, 0)},
        {"2001-02-03 04:05:06+02", true, "UTC", true, ts(2001, 2, 3, 2, 5, 6)},
        {"2001-02-03 04:05:06+02", false, "UTC", true, ts(2001, 2, 3, 4, 5, 6)},
        {"2001-02-03 04:05:06.5+02", true, "UTC", true, ts(2001, 2, 3, 2, 5, 6, 500000)},
        {"2001-02-03 04:05:06.5+02", false, "UTC", true, ts(2001, 2, 3, 4, 5, 6, 500000)},
        {"2001-02-03 04:05:06.123456", false, "UTC", true, ts(2001, 2, 3, 4, 5, 6, 123456)},
        // 24:00:00 ends the day: midnight of the next one
        {"  2001-02-03 24:00:00 ", false, "UTC", true, ts(2001, 2, 4)},
        {"2001-02-28 24:00", false, "UTC", true, ts(2001, 3, 1)},
        {"2001-12-31 24:00:00", true, "UTC", true, ts(2002, 1, 1)},
        {"99999-12-31 24:00:00", false, "UTC", false, 0},
        {"2001-02-03 BC 04:05:06", false, "UTC", true, ts(-2000, 2, 3, 4, 5, 6)},
        {"2001-02-03 04:05:06 BC", false, "UTC", true, ts(-2000, 2, 3, 4, 5, 6)},
        {"2001-02-03 04:05 EST", true, "UTC", true, ts(2001, 2, 3, 9, 5, 0)},
        {"2001-02-03 04:05:06 +0530", true, "UTC", true, ts(2001, 2, 2, 22, 35, 6)},
        {"2001-02-03 040506-05", true, "UTC", true, ts(2001, 2, 3, 9, 5, 6)},
        {"2001-02-03 04:05 Europe/Berlin", true, "UTC", true, ts(2001, 2, 3, 3, 5, 0)},
        {"2001-02-03 04:05:06Z", true, "Europe/Berlin", true, ts(2001, 2, 3, 4, 5, 6)},
        {"2001-02-03T04:05:06.123-05:00", true, "UTC", true, ts(2001, 2, 3, 9, 5, 6, 123000)},
        {"2001-02-03T04:05:06.123-05:00", false, "UTC", true, ts(2001, 2, 3, 4, 5, 6, 123000)},
        {"2001-02-30 04:05:06", false, "UTC", false, 0},
        {"2001-02-03 24:00:01", false, "UTC", false, 0},
        {"99999-12-31 23:59:59.999999", false, "UTC", true, TimeZone::maxTimestamp},
        {"4713-01-01 BC 00:00:00", false, "UTC", true, TimeZone::minTimestamp},
        {"4714-12-31 BC 00:00:00", false, "UTC", false, 0},
        {"99999-12-31 23:59:59-01", true, "UTC", false, 0},
        {"99999-12-31 23:59:59", true, "America/New_York", false, 0},
        {"December 31, 99999 23:59:59", true, "America/New_York", false, 0},
        {"4713-01-01 BC 00:00:00", true, "Asia/Tokyo", false, 0},
        {"gibberish", false, "UTC", false, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(string(c.text) + (c.withZone ? " as timestamptz in " : " as timestamp in ") + c.zone);
        useZone(c.zone);
        // Starts at the opposite of the expected flag, so the input must set it either way
        bool error = c.valid;
        // The value is compared for invalid texts too: a failed input that reports through the
        // flag has to return 0.
        uint64_t value = TimestampRuntime::input(TypeRuntimeTest::persistent(c.text), c.withZone ? timestampTZType : timestampType, &error);
        EXPECT_EQ(error, !c.valid);
        EXPECT_EQ(value, c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(TimestampRuntimeTest, InvalidInputWithoutFlagNamesTheType) {
    // Month 13 parses but is out of range, hence 22008, while text that does not parse gives 22007
    // and a message that names the target type.
    test::expectRuntimeError([] { TimestampRuntime::input(TypeRuntimeTest::persistent(" 2001-13-01 00:00:00 "), timestampType, nullptr); }, "22008",
                             "date/time field value out of range: '2001-13-01 00:00:00'");
    test::expectRuntimeError([] { TimestampRuntime::input(TypeRuntimeTest::persistent("x"), timestampTZType, nullptr); }, "22007", "invalid timestamptz literal 'x'");
    test::expectRuntimeError([] { TimestampRuntime::input(TypeRuntimeTest::persistent("2001-02-03 04:05 x"), timestampType, nullptr); }, "22007",
                             "invalid timestamp literal '2001-02-03 04:05 x'");
    useZone("America/New_York");
    // 23:00 in New York is 04:00 UTC on the next day, which lies in year 100000. The error still
    // quotes the local text as it was given.
    test::expectRuntimeError([] { TimestampRuntime::input(TypeRuntimeTest::persistent("99999-12-31 23:00:00"), timestampTZType, nullptr); }, "22008",
                             "date/time field value out of range: '99999-12-31 23:00:00'");
}
//---------------------------------------------------------------------------
TEST_F(TimestampRuntimeTest, OutputShowsLocalTimeAndOffset) {
    struct Case {
        uint64_t value;
        bool withZone;
        const char* zone;
        const char* expected;
    };
    // The offset is printed as briefly as it allows: +01 for whole hours, +05:30 with minutes, and
    // +09:18:59 where the zone's early local time has seconds. Monrovia shows that the sign
    // survives an hour of zero: 12:00:00 less 00:44:30 is 11:15:30, printed with -00:44:30.
    const Case cases[] = {
        {ts(2001, 2, 3, 4, 5, 6), false, "Europe/Berlin", "2001-02-03 04:05:06"},
        {ts(2001, 2, 3, 3, 5, 6), true, "Europe/Berlin", "2001-02-03 04:05:06+01"},
        {ts(2024, 7, 15, 12, 0, 0), true, "Europe/Berlin", "2024-07-15 14:00:00+02"},
        {ts(2024, 1, 15, 12, 0, 0), true, "Europe/Berlin", "2024-01-15 13:00:00+01"},
        {ts(2001, 2, 3, 4, 5, 6), true, "Asia/Kolkata", "2001-02-03 09:35:06+05:30"},
        {ts(2001, 2, 3, 4, 5, 6), true, "America/St_Johns", "2001-02-03 00:35:06-03:30"},
        {ts(1800, 1, 1), true, "Asia/Tokyo", "1800-01-01 09:18:59+09:18:59"},
        {ts(1950, 3, 15, 12, 0, 0), true, "Africa/Monrovia", "1950-03-15 11:15:30-00:44:30"},
        {ts(2001, 2, 3, 4, 5, 6), true, "UTC", "2001-02-03 04:05:06+00"},
        {ts(0, 1, 1, 1, 0, 0), false, "UTC", "0001-01-01 BC 01:00:00"},
        {ts(-2000, 2, 3, 4, 5, 6, 7), false, "UTC", "2001-02-03 BC 04:05:06.000007"},
        {ts(12, 3, 4), false, "UTC", "0012-03-04 00:00:00"},
        {TimeZone::maxTimestamp, false, "UTC", "99999-12-31 23:59:59.999999"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.expected);
        useZone(c.zone);
        TypeWord type = c.withZone ? timestampTZType : timestampType;
        EXPECT_EQ(print(c.value, type), c.expected);
        bool error = true;
        // The printed text is read back in the same zone and has to give the same value, so the
        // offset and the BC mark must lose nothing.
        EXPECT_EQ(TimestampRuntime::input(TypeRuntimeTest::persistent(c.expected), type, &error), c.value);
        EXPECT_FALSE(error);
    }
}
//---------------------------------------------------------------------------
TEST_F(TimestampRuntimeTest, MakeTimestampChecksFields) {
    // Years here are historical, unlike those of ts: -1 means 1 BC, which is astronomical year 0,
    // and there is no year 0.
    EXPECT_EQ(TimestampRuntime::makeTimestamp(-1, 1, 1, 0, 0, 0), ts(0, 1, 1));
    // The seconds round to whole microseconds, 59.9999999 to 60000000, and the full minute is
    // carried: 01:02 becomes 01:03.
    EXPECT_EQ(TimestampRuntime::makeTimestamp(2001, 2, 3, 1, 2, 59.9999999), ts(2001, 2, 3, 1, 3, 0));
    // Hour 24 is accepted with zero minutes and seconds and means midnight of the next day. On the
    // last supported day that midnight is out of range, so the next call fails.
    EXPECT_EQ(TimestampRuntime::makeTimestamp(2001, 2, 3, 24, 0, 0), ts(2001, 2, 4));
    test::expectRuntimeError([] { TimestampRuntime::makeTimestamp(99999, 12, 31, 24, 0, 0); }, "22008", "timestamp field value out of range: 99999-12-31 24:0:0");
    EXPECT_EQ(TimestampRuntime::makeTimestamp(2000, 2, 29, 23, 59, 59.5), ts(2000, 2, 29, 23, 59, 59, 500000));
    test::expectRuntimeError([] { TimestampRuntime::makeTimestamp(0, 1, 1, 0, 0, 0); }, "22008", "timestamp field value out of range: 0-1-1 0:0:0");
    struct Case {
        const char* name;
        int32_t y, mo, d, h, mi;
        double s;
    };
    // Second 60 is refused when passed as such, although a fraction just below it may round up and
    // carry. Hour 24 is refused as soon as anything follows it.
    const Case invalid[] = {
        {"February 29 of 2001", 2001, 2, 29, 0, 0, 0}, {"month 13", 2001, 13, 1, 0, 0, 0}, {"year 100000", 100000, 1, 1, 0, 0, 0},
        {"4714 BC", -4714, 1, 1, 0, 0, 0},              {"hour 24 with seconds", 2001, 1, 1, 24, 0, 1}, {"NaN second", 2001, 1, 1, 0, 0, NAN},
        {"second 60", 2001, 1, 1, 0, 0, 60},
    };
    for (auto& c : invalid) {
        SCOPED_TRACE(c.name);
        expectState([&] { TimestampRuntime::makeTimestamp(c.y, c.mo, c.d, c.h, c.mi, c.s); }, "22008");
    }
}
//---------------------------------------------------------------------------
TEST_F(TimestampRuntimeTest, IntervalArithmeticAddsTimeThenDaysThenMonths) {
    struct Case {
        const char* name;
        uint64_t value;
        IntervalValue iv;
        bool subtract;
        uint64_t expected;
    };
    // A month step keeps the day where it can and otherwise takes the last day of the target
    // month: January 31 plus one month is February 28, or 29 in the year 2000. The time of day is
    // kept. Months are counted across years in both directions, so January 2001 minus 25 months is
    // December 1998, and January of year 1 minus one month is December of 1 BC.
    const Case cases[] = {
        {"Jan 31 + 1 mon", ts(2001, 1, 31), interval(1, 0, 0), false, ts(2001, 2, 28)},
        {"Mar 31 - 1 mon", ts(2001, 3, 31), interval(1, 0, 0), true, ts(2001, 2, 28)},
        {"leap year", ts(2000, 1, 31), interval(1, 0, 0), false, ts(2000, 2, 29)},
        {"days before months", ts(2001, 1, 31), interval(1, 1, 0), false, ts(2001, 3, 1)},
        {"time kept", ts(2001, 1, 31, 10, 30), interval(13, 0, 0), false, ts(2002, 2, 28, 10, 30)},
        {"into BC", ts(1, 1, 15), interval(1, 0, 0), true, ts(0, 12, 15)},
        {"negative months", ts(2001, 1, 15), interval(-25, 0, 0), false, ts(1998, 12, 15)},
        {"hours", ts(2001, 1, 1, 23), interval(0, 0, 2 * hour), false, ts(2001, 1, 2, 1)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.subtract ? TimestampRuntime::subInterval(c.value, c.iv) : TimestampRuntime::addInterval(c.value, c.iv), c.expected);
    }
    // The same pair of values is subtracted in two ways. This one leaves the whole difference in
    // the time part, -25 hours.
    EXPECT_EQ(TimestampRuntime::subTimestamp(ts(2001, 1, 1), ts(2001, 1, 2, 1)), interval(0, 0, -25 * hour));
    // This one splits off whole days of 24 hours, rounding toward zero, so both parts carry the
    // same sign: -25 hours are -1 day and -1 hour.
    EXPECT_EQ(TimestampRuntime::subTimestampDays(ts(2001, 1, 1), ts(2001, 1, 2, 1)), interval(0, -1, -hour));
    // Days are not gathered into months: from February 1 to noon of March 1 is 28 days and 12
    // hours, not one month.
    EXPECT_EQ(TimestampRuntime::subTimestampDays(ts(2001, 3, 1, 12), ts(2001, 2, 1)), interval(0, 28, 12 * hour));
    EXPECT_EQ(TimestampRuntime::addToTimestamp(ts(2001, 1, 1), 3 * hour), ts(2001, 1, 1, 3));
    EXPECT_EQ(TimestampRuntime::subFromTimestamp(ts(2001, 1, 1), 3 * hour), ts(2000, 12, 31, 21));
}
//---------------------------------------------------------------------------
TEST_F(TimestampRuntimeTest, ArithmeticLeavingTheRangeOverflows) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. They run only in
        // the loop below.
        uint64_t (*operation)();
    };
    // The cases cross a limit through each part of an interval and from both ends. The smallest
    // parts are subtracted because they cannot be negated within their own types. The week case
    // fails because the Monday of the first supported day's week lies before the minimum.
    const Case cases[] = {
        {"99999-12-31 + 1 day", [] { return TimestampRuntime::addInterval(ts(99999, 12, 31), interval(0, 1, 0)); }},
        {"max + 1 us", [] { return TimestampRuntime::addInterval(TimeZone::maxTimestamp, interval(0, 0, 1)); }},
        {"99999-12-15 + 1 mon", [] { return TimestampRuntime::addInterval(ts(99999, 12, 15), interval(1, 0, 0)); }},
        {"min - 1 us", [] { return TimestampRuntime::subInterval(TimeZone::minTimestamp, interval(0, 0, 1)); }},
        {"min - 1 mon", [] { return TimestampRuntime::subInterval(TimeZone::minTimestamp, interval(1, 0, 0)); }},
        {"largest months", [] { return TimestampRuntime::addInterval(ts(2001, 1, 1), interval(max32, 0, 0)); }},
        {"smallest parts subtracted", [] { return TimestampRuntime::subInterval(ts(2001, 1, 1), interval(min32, min32, min64)); }},
        {"max + time", [] { return TimestampRuntime::addToTimestamp(TimeZone::maxTimestamp, 1); }},
        {"min - time", [] { return TimestampRuntime::subFromTimestamp(TimeZone::minTimestamp, 1); }},
        {"week of the first day", [] { return TimestampRuntime::dateTrunc(TypeRuntimeTest::persistent("week"), TimeZone::minTimestamp); }},
        {"max to UTC in New York", [] { return TimestampRuntime::localToUtc(TimeZone::maxTimestamp - 1); }},
    };
    // The last case needs a zone behind UTC: converting a local time close to the maximum adds
    // hours and leaves the range. The other cases do not convert between zones.
    useZone("America/New_York");
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::expectRuntimeError(c.operation, "22003", "numeric overflow");
    }
}
//---------------------------------------------------------------------------
TEST_F(TimestampRuntimeTest, ZoneConversionsUseTheSessionOrTheNamedZone) {
    struct Case {
        const char* name;
        uint64_t utc, local;
    };
    const Case cases[] = {
        {"Berlin summer", ts(2024, 7, 15, 12), ts(2024, 7, 15, 14)},
        {"Berlin winter", ts(2024, 1, 15, 12), ts(2024, 1, 15, 13)},
    };
    // The first two checks of each round use the session's zone, so it has to be Berlin when a
    // round starts.
    useZone("Europe/Berlin");
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TimestampRuntime::utcToLocal(c.utc), c.local);
        EXPECT_EQ(TimestampRuntime::localToUtc(c.local), c.utc);
        // With the session moved to UTC, a Berlin result can come only from the zone named in the
        // call. The mixed case of the name shows that upper and lower case do not matter.
        useZone("UTC");
        EXPECT_EQ(TimestampRuntime::atTimeZone(c.utc, TypeRuntimeTest::persistent("europe/BERLIN")), c.local);
        EXPECT_EQ(TimestampRuntime::atTimeZoneToUtc(c.local, TypeRuntimeTest::persistent("europe/BERLIN")), c.utc);
        EXPECT_EQ(TimestampRuntime::utcToLocal(c.utc), c.utc);
        // Put back for the next round, whose first checks rely on it.
        useZone("Europe/Berlin");
    }
    test::expectRuntimeError([] { TimestampRuntime::atTimeZone(ts(2001, 1, 1), TypeRuntimeTest::persistent("Mars/Olympus")); }, "22023",
                             "time zone \"Mars/Olympus\" not recognized");
}
//---------------------------------------------------------------------------
TEST_F(TimestampRuntimeTest, DateTruncStartsTheUnit) {
    struct Case {
        const char* unit;
        uint64_t value, expected;
    };
    const uint64_t sample = ts(2001, 5, 17, 13, 45, 27, 123456);
    // Both singular and plural unit names are accepted. A week starts on Monday, so Saturday
    // 2001-02-03 goes back to January 29. Decades, centuries and millennia start at years
    // divisible by 10, 100 and 1000, so the century of 2001 starts in 2000, not 2001. Years are
    // astronomical, and the division rounds toward zero: year -15 is expected to become -10.
    const Case cases[] = {
        {"microseconds", sample, sample},
        {"millisecond", sample, ts(2001, 5, 17, 13, 45, 27, 123000)},
        {"second", sample, ts(2001, 5, 17, 13, 45, 27)},
        {"minutes", sample, ts(2001, 5, 17, 13, 45)},
        {"hour", sample, ts(2001, 5, 17, 13)},
        {"day", sample, ts(2001, 5, 17)},
        {"week", ts(2001, 2, 3, 12), ts(2001, 1, 29)},
        {"week", ts(2001, 1, 29, 12), ts(2001, 1, 29)},
        {"month", sample, ts(2001, 5, 1)},
        {"quarter", sample, ts(2001, 4, 1)},
        {"years", sample, ts(2001, 1, 1)},
        {"decade", sample, ts(2000, 1, 1)},
        {"century", sample, ts(2000, 1, 1)},
        {"millennia", ts(1999, 12, 31), ts(1000, 1, 1)},
        {"decades", ts(-15, 6, 1), ts(-10, 1, 1)},
        {"hour", ts(0, 1, 1, 10, 30), ts(0, 1, 1, 10)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.unit);
        EXPECT_EQ(TimestampRuntime::dateTrunc(TypeRuntimeTest::persistent(c.unit), c.value), c.expected);
    }
    // Truncating the Berlin wall-clock time of 12:00 UTC in July
    useZone("Europe/Berlin");
    // The conversion comes first, so the hour is cut in local time: 12:30 UTC is 14:30 in Berlin
    // and becomes 14:00.
    EXPECT_EQ(print(TimestampRuntime::dateTrunc(TypeRuntimeTest::persistent("hour"), TimestampRuntime::utcToLocal(ts(2024, 7, 15, 12, 30))), timestampType),
              "2024-07-15 14:00:00");
    // Unit names have to match exactly, unlike zone names: a capital letter or a trailing blank is
    // enough for an error, and the message quotes the unit unchanged.
    for (const char* unit : {"Hour", "weekday", "", "hours "}) {
        SCOPED_TRACE(unit);
        test::expectRuntimeError([unit] { TimestampRuntime::dateTrunc(TypeRuntimeTest::persistent(unit), ts(2001, 1, 1)); }, "22023",
                                 string("timestamp units \"") + unit + "\" not recognized");
    }
}
//---------------------------------------------------------------------------
TEST_F(TimestampRuntimeTest, CurrentTimestampIsFixedPerTransaction) {
    // The first call fixes the time for the transaction and the second must return the same value.
    // The raw variant may be later but not earlier, and the comparison with 2020 catches a wrong
    // epoch or unit.
    uint64_t first = TimestampRuntime::getCurrentTimestamp();
    EXPECT_EQ(TimestampRuntime::getCurrentTimestamp(), first);
    EXPECT_GE(TimestampRuntime::getCurrentTimestampRaw(), first);
    EXPECT_GT(first, ts(2020, 1, 1));
    struct Case {
        const char* name;
        int64_t month;
        uint64_t expected;
    };
    const Case cases[] = {{"July", 7, ts(2024, 7, 15, 14)}, {"January", 1, ts(2024, 1, 15, 13)}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Transaction other{nullptr, &session};
        TransactionContextScope inner{&other};
        useZone("Europe/Berlin");
        // Has to be set before the first read of the local time, which derives its value from it:
        // 12:00 UTC gives 14:00 in July and 13:00 in January.
        other.currentTimestamp = ts(2024, c.month, 15, 12);
        EXPECT_EQ(TimestampRuntime::getLocalTimestamp(), c.expected);
        // The local time was fixed by the call above, so a change of the session's zone within the
        // transaction must not alter it. The broken-down fields and the offset below keep to
        // Berlin as well, 7200 seconds in July and 3600 in January.
        useZone("UTC");
        EXPECT_EQ(TimestampRuntime::getLocalTimestamp(), c.expected);
        BrokenDownTime fields;
        int32_t offset = 0;
        currentLocalDateTime(fields, &offset);
        EXPECT_EQ(fields.hour, c.month == 7 ? 14 : 13);
        EXPECT_EQ(offset, c.month == 7 ? 7200 : 3600);
    }
}
//---------------------------------------------------------------------------
TEST_F(TimestampRuntimeTest, RacingThreadsSeeTheFirstStoredTimestamp) {
    useZone("Europe/Berlin");
    constexpr unsigned threadCount = 4;
    // Each thread writes only its own slots; read after join
    uint64_t utc[threadCount] = {}, local[threadCount] = {};
    vector<thread> threads;
    for (unsigned index = 0; index < threadCount; ++index)
        threads.emplace_back([&, index] {
            // Each thread enters the shared transaction through a scope of its own. The index is
            // captured by value because the loop changes it while threads run; the captured
            // references stay valid because the threads are joined before the arrays go out of
            // use.
            TransactionContextScope threadScope{&transaction};
            // The local time is asked for first, so the threads race to settle both the local and
            // the UTC value.
            local[index] = TimestampRuntime::getLocalTimestamp();
            utc[index] = TimestampRuntime::getCurrentTimestamp();
        });
    for (auto& t : threads) t.join();
    for (unsigned index = 0; index < threadCount; ++index) {
        // Whichever thread stored first, the others must return the stored value and not their own
        // reading of the clock.
        EXPECT_EQ(utc[index], transaction.currentTimestamp.load());
        EXPECT_EQ(local[index], transaction.localTimestamp.load());
    }
    // The two stored values have to belong together: the local one is the conversion of the stored
    // UTC one, not of some other thread's reading.
    EXPECT_EQ(local[0], findTimeZone("Europe/Berlin")->utcToLocal(utc[0]));
}
//---------------------------------------------------------------------------
TEST_F(TimestampRuntimeTest, OverlapsOrdersTheEndsFirst) {
    struct Case {
        const char* name;
        uint64_t s1, e1, s2, e2;
        bool expected;
    };
    // Small numbers do, since only their order counts. Ends given in reverse are swapped, so 3 to
    // 1 means 1 to 3 and contains the point 2. The later end is exclusive, so 1 to 3 and 3 to 5 do
    // not overlap, yet two periods with the same start do, even if one is empty.
    const Case cases[] = {
        {"touching", 1, 3, 3, 5, false}, {"overlapping", 1, 3, 2, 5, true}, {"reversed ends", 3, 1, 2, 2, true},
        {"same start", 4, 4, 4, 9, true}, {"disjoint", 6, 9, 1, 2, false}, {"second first", 5, 9, 1, 6, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TimestampRuntime::overlaps(c.s1, c.e1, c.s2, c.e2), c.expected);
        // Swapping the two periods must not change the answer.
        EXPECT_EQ(TimestampRuntime::overlaps(c.s2, c.e2, c.s1, c.e1), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(TimestampRuntimeTest, TemporaryTextsAreReleased) {
    struct Case {
        const char* name;
        const char* text;
        function<void(RuntimeString)> call;
    };
    bool error = false;
    // The cases take the ways out of each call: success, an error through the flag and an
    // exception. The long texts matter, because the loop requires each one to be stored outside
    // the string value.
    const Case cases[] = {
        {"canonical input", "2001-02-03 04:05:06.000001 is long", [&](RuntimeString t) { TimestampRuntime::input(t, timestampType, &error); }},
        {"general input", "February 3, 2001 04:05:06 Europe/Berlin", [](RuntimeString t) { TimestampRuntime::input(t, timestampTZType, nullptr); }},
        {"invalid input", "this is not a timestamp at all", [](RuntimeString t) { TimestampRuntime::input(t, timestampType, nullptr); }},
        {"flagged input", "this is not a timestamp at all", [&](RuntimeString t) { TimestampRuntime::input(t, timestampType, &error); }},
        {"zone", "America/Argentina/Buenos_Aires", [](RuntimeString t) { TimestampRuntime::atTimeZone(ts(2001, 1, 1), t); }},
        {"unknown zone", "Atlantis/Nowhere_At_All_Anymore", [](RuntimeString t) { TimestampRuntime::atTimeZone(ts(2001, 1, 1), t); }},
        {"zone of a local time", "America/Argentina/Buenos_Aires", [](RuntimeString t) { TimestampRuntime::atTimeZoneToUtc(ts(2001, 1, 1), t); }},
        {"unknown zone of a local time", "Atlantis/Nowhere_At_All_Anymore", [](RuntimeString t) { TimestampRuntime::atTimeZoneToUtc(ts(2001, 1, 1), t); }},
        {"unknown unit", "a unit that nobody knows of", [](RuntimeString t) { TimestampRuntime::dateTrunc(t, ts(2001, 1, 1)); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto length = static_cast<uint32_t>(strlen(c.text));
        RuntimeString text = RuntimeString::createCopy(c.text, length, RuntimeString::Temporary);
        // An inline text has no block of its own, so there would be nothing to release and the
        // check below would mean nothing.
        ASSERT_FALSE(text.isInline());
        // Taken before the call, which gives the text away. Afterwards the address serves only to
        // ask the transaction about the block.
        const char* block = text.data();
        // Some cases throw and some do not. Either is accepted here, because only the release of
        // the block is under test.
        try {
            c.call(text);
        } catch (const RuntimeException&) {
        }
        EXPECT_TRUE(typetest::isReleasedBy(transaction, block, length));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
