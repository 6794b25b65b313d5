/*
 * Checks how times of day, held as microseconds since midnight, are read from text, printed, built
 * from numbers, shifted by intervals and taken from the current transaction. The fixture opens a
 * session, a transaction and a context scope for each test and sets the zone to UTC; its read and
 * print helpers wrap the input and output calls. Table-driven loops then compare raw integers or
 * texts. The value 86400000000 is 24:00:00, the end of the day, a legal time distinct from 0.
 */
#include "infra/util/TimeZone.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/runtime/types/DateTimeTokens.hpp"
#include "rts/runtime/types/IntervalTestSupport.hpp"
#include "rts/runtime/types/TimeRuntime.hpp"
#include "rts/runtime/types/TimestampRuntime.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace timeruntimetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::typetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A time of day from its fields
constexpr uint64_t clock(uint64_t h, uint64_t m, uint64_t s, uint64_t us = 0) { return h * hour + m * minute + s * second + us; }
/// The type word of time
const TypeWord timeType = typeword::make(SqlTypeId::Time);
//---------------------------------------------------------------------------
/// Time functions run in a transaction of a session in UTC
struct TimeRuntimeTest : ::testing::Test {
    // The transaction takes the session's address and the scope takes the transaction's, so this
    // order must stay: members are built from top to bottom and destroyed in reverse.
    Session session;
    Transaction transaction{nullptr, &session};
    TransactionContextScope scope{&transaction};

    TimeRuntimeTest() { session.settings.timeZone = findTimeZone("UTC"); }

    /// The value of a text, or nullopt-like false through the flag
    static uint64_t read(const string& text, bool& error) { return TimeRuntime::input(TypeRuntimeTest::persistent(text), timeType, &error); }
    /// The text of a value
    static string print(uint64_t value) {
        StringOutputTarget target;
        TimeRuntime::output(&target, timeType, value);
        return target.str();
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TimeRuntimeTest, InputReadsCanonicalAndGeneralForms) {
    struct Case {
        const char* text;
        bool valid;
        uint64_t expected;
    };
    // A zone or offset is accepted but does not shift the time: 04:05:06+02 stays 04:05:06. The
    // day may end at exactly 24:00:00, so one second more fails, while second 60 carries over:
    // 23:59:60 is 23*3600 + 59*60 + 60 = 86400 seconds, the same value as 24:00:00.
    const Case cases[] = {
        {"04:05:06.789000", true, clock(4, 5, 6, 789000)},
        {"04:05:06.789", true, clock(4, 5, 6, 789000)},
        {"  04:05:06  ", true, clock(4, 5, 6)},
        {"24:00:00", true, 86400000000},
        {"24:00:01", false, 0},
        {"23:60:00", false, 0},
        {"4:05 PM", true, clock(16, 5, 0)},
        {"040506", true, clock(4, 5, 6)},
        {"allballs", true, 0},
        {"23:59:60", true, 86400000000},
        {"04:05:06 PST", true, clock(4, 5, 6)},
        {"04:05:06+02", true, clock(4, 5, 6)},
        {"04:05:06.5-05:30", true, clock(4, 5, 6, 500000)},
        {"noon", false, 0},
        {"", false, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts as true so that a valid text has to clear it.
        bool error = true;
        uint64_t value = read(c.text, error);
        EXPECT_EQ(error, !c.valid);
        if (c.valid) {
            EXPECT_EQ(value, c.expected);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(TimeRuntimeTest, InvalidInputWithoutFlagRaisesWithTrimmedText) {
    // With a null flag the failure is thrown. A field that is too large gives 22008, a text that
    // does not parse gives 22007, and the message quotes the text without its outer blanks.
    test::expectRuntimeError([] { TimeRuntime::input(TypeRuntimeTest::persistent("  25:00:00 "), timeType, nullptr); }, "22008",
                             "date/time field value out of range: '25:00:00'");
    test::expectRuntimeError([] { TimeRuntime::input(TypeRuntimeTest::persistent("12:00 x"), timeType, nullptr); }, "22007", "invalid time literal '12:00 x'");
}
//---------------------------------------------------------------------------
TEST_F(TimeRuntimeTest, OutputShowsFractionOnlyWhenPresent) {
    struct Case {
        uint64_t value;
        const char* expected;
    };
    // Trailing zeros of the six fraction digits are dropped and leading ones kept: 120
    // microseconds are 000120 and print as .00012.
    const Case cases[] = {
        {0, "00:00:00"},
        {clock(4, 5, 6, 789000), "04:05:06.789"},
        {clock(23, 59, 59, 1), "23:59:59.000001"},
        {clock(1, 2, 3, 120), "01:02:03.00012"},
        {clock(1, 2, 3, 500000), "01:02:03.5"},
        {86400000000, "24:00:00"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(print(c.value), c.expected);
        bool error = true;
        if (c.value < 86400000000) {
            EXPECT_EQ(read(c.expected, error), c.value);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(TimeRuntimeTest, MakeTimeChecksRanges) {
    EXPECT_EQ(TimeRuntime::makeTime(24, 0, 0), 86400000000u);
    EXPECT_EQ(TimeRuntime::makeTime(1, 2, 3.5), clock(1, 2, 3, 500000));
    struct Case {
        int32_t h, m;
        double s;
    };
    // The first case lies within a microsecond of 24:00:00 yet must fail instead of rounding up to
    // it. NaN is listed because ordered comparisons with it are false, so a range check has to be
    // written to catch it.
    const Case invalid[] = {{23, 59, 59.9999999}, {1, 2, NAN}, {24, 0, 0.5}, {-1, 0, 0}, {1, 60, 0}, {1, 0, 60}};
    for (auto& c : invalid) {
        // to_string prints six decimals, so the trace shows 59.9999999 as 60.000000.
        SCOPED_TRACE(to_string(c.h) + " " + to_string(c.m) + " " + to_string(c.s));
        try {
            TimeRuntime::makeTime(c.h, c.m, c.s);
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& error) {
            EXPECT_EQ(error.sqlState(), string("22008"));
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(TimeRuntimeTest, IntervalArithmeticWrapsAroundTheDay) {
    // The magnitude of the smallest microseconds modulo a day
    constexpr uint64_t minRemainder = (uint64_t(1) << 63) % 86400000000;
    struct Case {
        const char* name;
        uint64_t time;
        IntervalValue iv;
        uint64_t added, subtracted;
    };
    // Only the microseconds part of an interval moves a time, and the result wraps in both
    // directions: 00:00 minus 25 hours is -25 + 48 = 23:00. The smallest 64-bit value has no
    // positive counterpart, so its remainder is computed unsigned. It is 14454775808 microseconds
    // or 04:00:54.775808, which turns 12:00 into 07:59:05.224192 when the interval is added.
    const Case cases[] = {
        {"2 hours", clock(23, 0, 0), interval(0, 0, 2 * hour), clock(1, 0, 0), clock(21, 0, 0)},
        {"-2 hours", clock(1, 0, 0), interval(0, 0, -2 * hour), clock(23, 0, 0), clock(3, 0, 0)},
        {"1 day ignored", clock(5, 0, 0), interval(0, 1, 0), clock(5, 0, 0), clock(5, 0, 0)},
        {"months ignored", clock(5, 0, 0), interval(3, 0, 0), clock(5, 0, 0), clock(5, 0, 0)},
        {"25 hours", clock(0, 0, 0), interval(0, 0, 25 * hour), clock(1, 0, 0), clock(23, 0, 0)},
        {"smallest microseconds", clock(12, 0, 0), interval(0, 0, min64), (clock(12, 0, 0) + 86400000000 - minRemainder) % 86400000000,
         (clock(12, 0, 0) + minRemainder) % 86400000000},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TimeRuntime::addInterval(c.time, c.iv), c.added);
        EXPECT_EQ(TimeRuntime::subInterval(c.time, c.iv), c.subtracted);
    }
    // The difference of two times is signed and does not wrap: 1 - 23 gives -22 hours, not 2.
    EXPECT_EQ(TimeRuntime::subTime(clock(1, 0, 0), clock(23, 0, 0)), interval(0, 0, -22 * hour));
}
//---------------------------------------------------------------------------
TEST_F(TimeRuntimeTest, LocalTimeFollowsTheSessionZone) {
    struct Case {
        const char* name;
        int64_t month;
        uint64_t expected;
    };
    const Case cases[] = {{"July", 7, clock(14, 0, 0)}, {"January", 1, clock(13, 0, 0)}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own transaction, which the inner scope puts in place of the fixture's
        // until the loop body ends.
        Transaction other{nullptr, &session};
        TransactionContextScope inner{&other};
        session.settings.timeZone = findTimeZone("Europe/Berlin");
        // Noon UTC is stored before getLocalTime runs, so the real clock plays no part. Berlin is
        // two hours ahead in July and one in January, hence 14:00 and 13:00.
        other.currentTimestamp = static_cast<uint64_t>(dateToJulianDay(2024, c.month, 15)) * 86400000000 + clock(12, 0, 0);
        EXPECT_EQ(TimeRuntime::getLocalTime(), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(TimeRuntimeTest, InputReleasesATemporaryText) {
    // The texts are a full form between blanks, a general form with words after it and one that is
    // no time, since the memory has to be released on each way out.
    for (const char* c : {"  04:05:06.000000         ", "4:05 PM and some more words", "not a time of day at all"}) {
        typetest::expectInputReleasesText(transaction, [](RuntimeString text, TypeWord, bool* error) { TimeRuntime::input(text, timeType, error); }, c, false);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
