/*
 * Checks DateRuntime from text to day number and back, then its field extraction, arithmetic,
 * overlap test and errors. Most tests are tables of cases run through two fixture helpers: read
 * turns a text into an optional day number, and write turns a day number into text while checking
 * how the output target is called. DateRuntime's functions take no session argument, so the
 * fixture's session, transaction and context scope supply the date order, time zone and current
 * time. A test that depends on one of these has to set it before it calls read or getLocalDate.
 * Dates are plain uint32_t Julian day numbers, which lets the tests step through them with integer
 * arithmetic.
 */
#include "infra/util/TimeZone.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/runtime/types/DateRuntime.hpp"
#include "rts/runtime/types/DateTimeTokens.hpp"
#include "rts/runtime/types/IntervalTestSupport.hpp"
#include "rts/runtime/types/RuntimeDescriptorCheck.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace dateruntimetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::typetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Date functions run in a transaction of a session whose settings a test changes
struct DateRuntimeTest : ::testing::Test {
    // The order of these three members matters: the transaction takes the session's address and
    // the scope takes the transaction's, so each is built after the one it points to and destroyed
    // before it.
    Session session;
    Transaction transaction{nullptr, &session};
    TransactionContextScope scope{&transaction};

    // Fixes the zone so that results do not depend on the session's default; a test that needs
    // another zone replaces it in its own body.
    DateRuntimeTest() { session.settings.timeZone = findTimeZone("UTC"); }

    /// The day number of an astronomical date
    static uint32_t day(int64_t year, int64_t month, int64_t day) { return static_cast<uint32_t>(dateToJulianDay(year, month, day)); }
    /// The date of a text, or none when the flagged input refuses it
    static optional<uint32_t> read(const string& text) {
        // Starts as true so that a successful input has to clear the flag itself; an input that
        // left it untouched would show up as a refusal.
        bool error = true;
        uint32_t date = DateRuntime::input(RuntimeString::create(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Persistent), 0, &error);
        if (error) {
            // A refused text must also return 0, so the result is defined even when the flag
            // reports an error.
            EXPECT_EQ(date, 0u);
            return nullopt;
        }
        return date;
    }
    /// The text of a date; expects one prepare of the exact length and one write
    static string write(uint32_t date) {
        // The target logs its calls as strings such as "prepare 10" and "write 2001-02-03", which
        // the checks below take apart.
        RecordingTarget target;
        DateRuntime::output(&target, 0, date);
        // The size is tested first because calls[0] and calls[1] are indexed afterwards;
        // short-circuiting keeps a missing call from being read.
        if (target.calls.size() != 2 || target.calls[0].rfind("prepare ", 0) != 0) {
            ADD_FAILURE() << "expected one prepare and one write";
            // Uses ADD_FAILURE and an empty result because gtest's ASSERT macros return without a
            // value and cannot be used in a function that returns a string.
            return {};
        }
        string text = target.calls[1].substr(strlen("write "));
        // The prepared length must equal the number of bytes written: a ten-character date needs
        // exactly "prepare 10".
        EXPECT_EQ(target.calls[0], "prepare " + to_string(text.size()));
        return text;
    }
    /// Sets the transaction's timestamp to a UTC date and hour
    void setNow(int64_t year, int64_t month, int64_t dayOfMonth, int64_t hour) {
        // Timestamps count microseconds from Julian day 0, with no other epoch subtracted. For
        // 2001-02-03 at hour 3 this is 2451944 * 86400000000 + 3 * 3600000000.
        transaction.currentTimestamp = static_cast<uint64_t>(dateToJulianDay(year, month, dayOfMonth) * 86400000000 + hour * 3600000000);
        // Cleared together with the new instant so that a local time from an earlier case, perhaps
        // in another zone, does not carry over.
        transaction.localTimestamp = 0;
    }
    /// Was the block of length bytes given back to the pool?
    bool isReleased(const void* block, uint32_t length) { return typetest::isReleasedBy(transaction, block, length); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(DateRuntimeTest, DayNumbersOfKnownDates)
{
    // Two well-known anchors fix the numbering: they lie 10957 days apart, which is 30 * 365 plus
    // the 7 leap days from 1972 to 1996.
    EXPECT_EQ(read("2000-01-01"), 2451545u);
    EXPECT_EQ(read("1970-01-01"), 2440588u);
    // Ties the constants minDate and maxDate to the first and last text that input accepts.
    EXPECT_EQ(read("4713-01-01 BC"), DateRuntime::minDate);
    EXPECT_EQ(read("99999-12-31"), DateRuntime::maxDate);
}
//---------------------------------------------------------------------------
TEST_F(DateRuntimeTest, InputUnderEveryDateOrder)
{
    struct Case {
        string text;
        // The expected date for each date order, in the form that output writes; an empty optional
        // means that the text must be refused under that order.
        optional<string> ymd, dmy, mdy;
    };
    const auto invalid = nullopt;
    // Only ambiguous texts differ between the columns. "01/02/03" is 3 February 2001 with the year
    // first, 1 February 2003 with the day first and 2 January 2003 with the month first.
    // "95-01-01" works only with the year first, since 95 is neither a day nor a month. "2001-034"
    // is day 34 of the year, 31 days of January plus 3. Year 0000 is accepted and comes back as 1
    // BC. A time or a known zone after the date is parsed and dropped, but an unknown zone name
    // makes the text invalid.
    const Case cases[] = {
        {"2001-02-03", "2001-02-03", "2001-02-03", "2001-02-03"},
        {"  2001-02-03  ", "2001-02-03", "2001-02-03", "2001-02-03"},
        {"01/02/03", "2001-02-03", "2003-02-01", "2003-01-02"},
        {"Feb 3, 2001", "2001-02-03", "2001-02-03", "2001-02-03"},
        {"20010203", "2001-02-03", "2001-02-03", "2001-02-03"},
        {"2001-034", "2001-02-03", "2001-02-03", "2001-02-03"},
        {"2001-02-03 04:05", "2001-02-03", "2001-02-03", "2001-02-03"},
        {"J2451545", "2000-01-01", "2000-01-01", "2000-01-01"},
        {"epoch", "1970-01-01", "1970-01-01", "1970-01-01"},
        {"95-01-01", "1995-01-01", invalid, invalid},
        {"0000-01-01", "0001-01-01 BC", "0001-01-01 BC", "0001-01-01 BC"},
        {"0001-01-01 BC", "0001-01-01 BC", "0001-01-01 BC", "0001-01-01 BC"},
        {"2001-02-03 bc", "2001-02-03 BC", "2001-02-03 BC", "2001-02-03 BC"},
        {"2000-02-29", "2000-02-29", "2000-02-29", "2000-02-29"},
        {"2001-02-03 Japan", "2001-02-03", "2001-02-03", "2001-02-03"},
        {"2001-02-29", invalid, invalid, invalid},
        {"1900-02-29", invalid, invalid, invalid},
        {"4714-12-31 BC", invalid, invalid, invalid},
        {"100000-01-01", invalid, invalid, invalid},
        {"", invalid, invalid, invalid},
        {"   ", invalid, invalid, invalid},
        {"infinity", invalid, invalid, invalid},
        {"2001-02-03 EST", "2001-02-03", "2001-02-03", "2001-02-03"},
        {"2001-02-03 +02", "2001-02-03", "2001-02-03", "2001-02-03"},
        {"2001-02-03 Europe/Berlin", "2001-02-03", "2001-02-03", "2001-02-03"},
        {"2001-02-03 Nowhere", invalid, invalid, invalid},
        {"2001-02-03 bC", "2001-02-03 BC", "2001-02-03 BC", "2001-02-03 BC"},
    };
    // Must list the orders in the same sequence as the pointers in expected below, because one
    // index selects from both.
    const DateOrder orders[] = {DateOrder::YMD, DateOrder::DMY, DateOrder::MDY};
    for (const Case& c : cases) {
        const optional<string>* expected[] = {&c.ymd, &c.dmy, &c.mdy};
        for (unsigned index = 0; index < 3; ++index) {
            SCOPED_TRACE("'" + c.text + "' order " + to_string(index));
            // Input takes the order from the session, so it has to be set before read is called.
            session.settings.dateOrder = orders[index];
            optional<uint32_t> date = read(c.text);
            // Compares written texts instead of day numbers, which makes a failure readable; an
            // empty optional on both sides confirms the refusal.
            EXPECT_EQ(date ? optional<string>(write(*date)) : nullopt, *expected[index]);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(DateRuntimeTest, OutputPadsAndWritesBc)
{
    struct Case {
        uint32_t date;
        const char* text;
    };
    // The day helper takes astronomical years, where year 0 is 1 BC. So day(0, 12, 31) prints as
    // 0001 BC and day(-44, 3, 15) as 0045 BC. Years are padded to four digits, and a five-digit
    // year is written in full.
    const Case cases[] = {
        {day(33, 5, 7), "0033-05-07"},
        {day(2000, 1, 1), "2000-01-01"},
        {day(0, 12, 31), "0001-12-31 BC"},
        {day(-44, 3, 15), "0045-03-15 BC"},
        {DateRuntime::minDate, "4713-01-01 BC"},
        {DateRuntime::maxDate, "99999-12-31"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(write(c.date), c.text);
    }
}
//---------------------------------------------------------------------------
TEST_F(DateRuntimeTest, OutputReadsBackToTheSameDate)
{
    // Samples the whole range in roughly 3,800 steps instead of visiting some 38 million dates. As
    // 9973 is not a multiple of 7, the weekday shifts from one sample to the next. Adding the
    // stride near maxDate stays far below the uint32_t limit, so the loop ends.
    for (uint32_t date = DateRuntime::minDate; date <= DateRuntime::maxDate; date += 9973) {
        string text = write(date);
        SCOPED_TRACE(text);
        EXPECT_EQ(read(text), date);
    }
    // The stride need not land on the last date, so the upper limit gets its own round trip.
    EXPECT_EQ(read(write(DateRuntime::maxDate)), DateRuntime::maxDate);
}
//---------------------------------------------------------------------------
TEST_F(DateRuntimeTest, InvalidTextRaisesWithTheTrimmedText)
{
    // Without an error flag a refusal raises. SQLSTATE 22008 is for a text shaped like a date
    // whose value does not exist, such as month 13. The 13 characters passed include three blanks,
    // which the message leaves out.
    test::expectRuntimeError([] { DateRuntime::input(RuntimeString::create("  2001-13-01 ", 13, RuntimeString::Persistent), 0, nullptr); }, "22008",
                             "date/time field value out of range: '2001-13-01'");
    test::expectRuntimeError([] { DateRuntime::input(RuntimeString::create("100000-01-01", 12, RuntimeString::Persistent), 0, nullptr); }, "22008",
                             "date/time field value out of range: '100000-01-01'");
    // SQLSTATE 22007 is for a text that cannot be read as a date at all, here an empty one and one
    // with an unknown trailing word.
    test::expectRuntimeError([] { DateRuntime::input(RuntimeString::create("", 0, RuntimeString::Persistent), 0, nullptr); }, "22007", "invalid date literal ''");
    test::expectRuntimeError([] { DateRuntime::input(RuntimeString::create("2001-02-03 x", 12, RuntimeString::Persistent), 0, nullptr); }, "22007",
                             "invalid date literal '2001-02-03 x'");
    // With a flag, success has to reset it to false; starting from true proves that input writes
    // it.
    bool error = true;
    EXPECT_EQ(DateRuntime::input(RuntimeString::create("2001-02-03", 10, RuntimeString::Persistent), 0, &error), day(2001, 2, 3));
    EXPECT_FALSE(error);
}
//---------------------------------------------------------------------------
TEST_F(DateRuntimeTest, InputReleasesATemporaryText)
{
    struct Case {
        const char* text;
        // Selects how a refusal is reported: through the error flag when true, by an exception
        // when false.
        bool flagged;
    };
    // The cases cover each way out of input: two successes, a raised error and a flagged error.
    // The temporary text has to be given back on all of them, or a failed conversion would keep
    // its block.
    const Case cases[] = {{"   2001-02-03   ", false}, {"February 3, 2001", false}, {"not a date at all", false}, {"not a date at all", true}};
    for (auto& c : cases) expectInputReleasesText(transaction, &DateRuntime::input, c.text, c.flagged);
}
//---------------------------------------------------------------------------
TEST_F(DateRuntimeTest, RelativeWordsFollowTheTransactionInTheSessionZone)
{
    struct Case {
        const char* zone;
        const char* text;
        const char* result;
    };
    // Every case runs at 03:00 UTC on 2001-02-03. New York is five hours behind, so it is still
    // 22:00 on 2 February there and "today" gives the earlier day.
    const Case cases[] = {
        {"UTC", "today", "2001-02-03"},
        {"UTC", "tomorrow", "2001-02-04"},
        {"UTC", "yesterday", "2001-02-02"},
        {"UTC", "now", "2001-02-03"},
        {"America/New_York", "today", "2001-02-02"},
        {"America/New_York", "now", "2001-02-02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(string(c.zone) + " " + c.text);
        // The zone is set before setNow, which then clears the local timestamp, so the case starts
        // with nothing derived from the previous zone.
        session.settings.timeZone = findTimeZone(c.zone);
        setNow(2001, 2, 3, 3);
        optional<uint32_t> date = read(c.text);
        // Stops the test here if the word was refused, since the next line dereferences the
        // optional.
        ASSERT_TRUE(date);
        EXPECT_EQ(write(*date), c.result);
        // The local date function and the word "today" must agree on the day in every zone tested.
        EXPECT_EQ(DateRuntime::getLocalDate(), read("today"));
    }
}
//---------------------------------------------------------------------------
TEST_F(DateRuntimeTest, ExtractedFields)
{
    struct Case {
        const char* name;
        uint32_t date;
        // The dow column counts Sunday as 0 to Saturday as 6, while isoDow counts Monday as 1 to
        // Sunday as 7. BC years are negative with no year 0, so 1 BC is -1.
        int32_t year, month, dayOfMonth, quarter, decade, century, millennium, dow, isoDow, doy, week, isoYear;
    };
    // Centuries and millennia begin in years ending in 1: 2000 is still in century 20, and 2001
    // opens century 21 and millennium 3. Decades divide the astronomical year by 10 and drop the
    // fraction towards zero: 100 BC is year -99 and gives -9, 101 BC is -100 and gives -10. The
    // ISO year can differ from the calendar year at either end: 2005-01-01 is a Saturday in week
    // 53 of 2004, and 2008-12-29 is a Monday that opens week 1 of 2009.
    const Case cases[] = {
        {"2001-02-03", day(2001, 2, 3), 2001, 2, 3, 1, 200, 21, 3, 6, 6, 34, 5, 2001},
        {"2001-02-04 Sunday", day(2001, 2, 4), 2001, 2, 4, 1, 200, 21, 3, 0, 7, 35, 5, 2001},
        {"2000-12-31", day(2000, 12, 31), 2000, 12, 31, 4, 200, 20, 2, 0, 7, 366, 52, 2000},
        {"2005-01-01", day(2005, 1, 1), 2005, 1, 1, 1, 200, 21, 3, 6, 6, 1, 53, 2004},
        {"2008-12-29", day(2008, 12, 29), 2008, 12, 29, 4, 200, 21, 3, 1, 1, 364, 1, 2009},
        {"2010-01-03", day(2010, 1, 3), 2010, 1, 3, 1, 201, 21, 3, 0, 7, 3, 53, 2009},
        {"2021-01-03", day(2021, 1, 3), 2021, 1, 3, 1, 202, 21, 3, 0, 7, 3, 53, 2020},
        {"0001-01-01 BC", day(0, 1, 1), -1, 1, 1, 1, 0, -1, -1, 6, 6, 1, 52, -2},
        {"0100-06-01 BC", day(-99, 6, 1), -100, 6, 1, 2, -9, -1, -1, 6, 6, 152, 22, -100},
        {"0101-06-01 BC", day(-100, 6, 1), -101, 6, 1, 2, -10, -2, -1, 5, 5, 152, 22, -101},
        {"1001-06-01 BC", day(-1000, 6, 1), -1001, 6, 1, 2, -100, -11, -2, 0, 7, 152, 22, -1001},
        {"4713-01-01 BC", DateRuntime::minDate, -4713, 1, 1, 1, -471, -48, -5, 4, 4, 1, 1, -4713},
        {"99999-12-31", DateRuntime::maxDate, 99999, 12, 31, 4, 9999, 1000, 100, 5, 5, 365, 52, 99999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DateRuntime::extractYear(c.date), c.year);
        EXPECT_EQ(DateRuntime::extractMonth(c.date), c.month);
        EXPECT_EQ(DateRuntime::extractDay(c.date), c.dayOfMonth);
        EXPECT_EQ(DateRuntime::extractQuarter(c.date), c.quarter);
        EXPECT_EQ(DateRuntime::extractDecade(c.date), c.decade);
        EXPECT_EQ(DateRuntime::extractCentury(c.date), c.century);
        EXPECT_EQ(DateRuntime::extractMillennium(c.date), c.millennium);
        EXPECT_EQ(DateRuntime::extractDow(c.date), c.dow);
        EXPECT_EQ(DateRuntime::extractIsoDow(c.date), c.isoDow);
        EXPECT_EQ(DateRuntime::extractDoy(c.date), c.doy);
        EXPECT_EQ(DateRuntime::extractWeek(c.date), c.week);
        EXPECT_EQ(DateRuntime::extractIsoYear(c.date), c.isoYear);
    }
}
//---------------------------------------------------------------------------
TEST_F(DateRuntimeTest, IsoWeeksRunWithoutGapsAcrossYears)
{
    // Consecutive Mondays start consecutive weeks; a new ISO year starts at week 1
    int32_t week = DateRuntime::extractWeek(day(1999, 12, 27));
    // Week and ISO year of the previous Monday, seeded with 1999-12-27 and carried from one
    // iteration to the next.
    int32_t isoYear = DateRuntime::extractIsoYear(day(1999, 12, 27));
    for (uint32_t monday = day(1999, 12, 27) + 7; monday < day(2030, 1, 1); monday += 7) {
        SCOPED_TRACE(write(monday));
        // The whole walk relies on starting each step at a Monday, so the test stops if this fails
        // instead of reporting every later week.
        ASSERT_EQ(DateRuntime::extractIsoDow(monday), 1);
        int32_t nextWeek = DateRuntime::extractWeek(monday), nextYear = DateRuntime::extractIsoYear(monday);
        // Within one ISO year the week number grows by exactly one; otherwise the year must
        // advance by one, the count restart at 1, and the year just finished have had 52 or 53
        // weeks.
        if (nextYear == isoYear) {
            EXPECT_EQ(nextWeek, week + 1);
        } else {
            EXPECT_EQ(nextYear, isoYear + 1);
            EXPECT_EQ(nextWeek, 1);
            EXPECT_TRUE(week == 52 || week == 53);
        }
        // Tuesday to Sunday must share the week and ISO year of their Monday, even when 1 January
        // falls between them.
        for (uint32_t other = monday + 1; other < monday + 7; ++other) {
            EXPECT_EQ(DateRuntime::extractWeek(other), nextWeek);
            EXPECT_EQ(DateRuntime::extractIsoYear(other), nextYear);
        }
        week = nextWeek;
        isoYear = nextYear;
    }
}
//---------------------------------------------------------------------------
TEST_F(DateRuntimeTest, MakeDateChecksItsFields)
{
    // Covers accepted fields: a leap day in a year divisible by 400, the earliest year the
    // function takes and the last date of the range.
    EXPECT_EQ(DateRuntime::makeDate(2000, 2, 29), day(2000, 2, 29));
    EXPECT_EQ(DateRuntime::makeDate(1, 1, 1), day(1, 1, 1));
    EXPECT_EQ(DateRuntime::makeDate(99999, 12, 31), DateRuntime::maxDate);
    struct Case {
        int32_t year, month, day;
        const char* message;
    };
    // Unlike text input, makeDate takes no BC dates, so year 0 and negative years are refused.
    // 1900 has no leap day because it is divisible by 100 but not by 400. The message shows the
    // fields as given, without padding.
    const Case cases[] = {
        {2001, 2, 29, "date field value out of range: 2001-2-29"},
        {1900, 2, 29, "date field value out of range: 1900-2-29"},
        {0, 1, 1, "date field value out of range: 0-1-1"},
        {-44, 3, 15, "date field value out of range: -44-3-15"},
        {100000, 1, 1, "date field value out of range: 100000-1-1"},
        {2001, 13, 1, "date field value out of range: 2001-13-1"},
        {2001, 0, 1, "date field value out of range: 2001-0-1"},
        {2001, 4, 31, "date field value out of range: 2001-4-31"},
        {2001, 4, 0, "date field value out of range: 2001-4-0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        test::expectRuntimeError([&] { DateRuntime::makeDate(c.year, c.month, c.day); }, "22008", c.message);
    }
}
//---------------------------------------------------------------------------
TEST_F(DateRuntimeTest, DayArithmetic)
{
    // 2000 is a leap year, so 366 days lead exactly to the next 1 January; the two limit cases
    // below show that both ends of the range are inclusive.
    EXPECT_EQ(DateRuntime::addDate(day(2000, 1, 1), 366), day(2001, 1, 1));
    EXPECT_EQ(DateRuntime::addDate(day(2001, 3, 1), -1), day(2001, 2, 28));
    EXPECT_EQ(DateRuntime::addDate(DateRuntime::minDate + 1, -1), DateRuntime::minDate);
    EXPECT_EQ(DateRuntime::addDate(DateRuntime::maxDate - 1, 1), DateRuntime::maxDate);
    const int32_t minDays = numeric_limits<int32_t>::min(), maxDays = numeric_limits<int32_t>::max();
    // Besides one step past each end, the pairs use the extreme day counts. maxDate plus the
    // largest int32_t no longer fits a signed 32-bit integer, and minDate plus the smallest is
    // negative, so a sum that wrapped must not pass for a date.
    const pair<uint32_t, int32_t> outOfRange[] = {{DateRuntime::minDate, -1}, {DateRuntime::maxDate, 1}, {DateRuntime::maxDate, maxDays}, {DateRuntime::minDate, minDays}};
    for (auto [date, days] : outOfRange) {
        SCOPED_TRACE(to_string(date) + " + " + to_string(days));
        test::expectRuntimeError([&] { DateRuntime::addDate(date, days); }, "22008", "date out of range");
    }
    // The difference is held in days alone: from 1 February to 1 March 2001 is 28 days, not one
    // month, and swapping the dates flips the sign.
    EXPECT_EQ(DateRuntime::subDate(day(2001, 3, 1), day(2001, 2, 1)), interval(0, 28, 0));
    EXPECT_EQ(DateRuntime::subDate(day(2001, 2, 1), day(2001, 3, 1)), interval(0, -28, 0));
    EXPECT_EQ(DateRuntime::subDate(DateRuntime::maxDate, DateRuntime::minDate), interval(0, static_cast<int32_t>(DateRuntime::maxDate - DateRuntime::minDate), 0));
}
//---------------------------------------------------------------------------
TEST_F(DateRuntimeTest, OverlapsOrdersTheEndsFirst)
{
    struct Case {
        // Small numbers serve as dates here, since the expected results follow from their order
        // alone.
        uint32_t s1, e1, s2, e2;
        bool result;
    };
    // Ranges include their start but not their end, so 1 to 3 and 3 to 5 do not overlap. Reversed
    // ends are swapped first: 3,1 means 1 to 3 and contains the single point 2. A range with equal
    // ends counts as that one point, so 1,1 overlaps both itself and 1 to 5.
    const Case cases[] = {
        {1, 3, 3, 5, false},
        {1, 3, 2, 5, true},
        {3, 1, 2, 2, true},
        {3, 5, 1, 3, false},
        {2, 5, 1, 3, true},
        {1, 1, 1, 1, true},
        {1, 1, 1, 5, true},
        {5, 1, 6, 9, false},
        {4, 4, 1, 9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_string(c.s1) + "," + to_string(c.e1) + " / " + to_string(c.s2) + "," + to_string(c.e2));
        EXPECT_EQ(DateRuntime::overlaps(c.s1, c.e1, c.s2, c.e2), c.result);
    }
}
//---------------------------------------------------------------------------
TEST_F(DateRuntimeTest, DescriptorsAreRegistered)
{
    using D = DateRuntime::Descriptors;
    // Covers just the descriptors named in this list, so a function added to Descriptors is
    // checked once it is added here as well.
    expectRegistered("DateRuntime", {&D::input, &D::output, &D::extractYear, &D::extractMonth, &D::extractDay, &D::extractQuarter, &D::extractDecade, &D::extractCentury,
                                     &D::extractMillennium, &D::extractDow, &D::extractIsoDow, &D::extractDoy, &D::extractWeek, &D::extractIsoYear, &D::getLocalDate,
                                     &D::makeDate, &D::addDate, &D::subDate, &D::overlaps});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
