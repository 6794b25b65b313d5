/*
 * Checks how intervals are written in four styles and read back, both as free text and as literals
 * qualified by a start and an end field. Expected values are built from months, days and
 * microseconds, three parts that are compared separately and carry their own signs. The output
 * test sends each value through a session with the style and then reads the text under that same
 * style. Other input tests run without a session and so use the defaults. Refused texts are
 * checked in raise mode, and those of the unqualified input in flag mode too.
 */
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/runtime/types/IntervalRuntime.hpp"
#include "rts/runtime/types/IntervalTestSupport.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace intervalruntimeiotest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::typetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The styles in the order of the output cases' texts
constexpr IntervalStyle styles[] = {IntervalStyle::SqlStandard, IntervalStyle::Postgres, IntervalStyle::PostgresVerbose, IntervalStyle::Iso8601};
// Parallel to styles and used in trace messages; a style added or moved there needs the same
// change here and in the texts of the output cases.
constexpr const char* styleNames[] = {"sql_standard", "postgres", "postgres_verbose", "iso_8601"};
//---------------------------------------------------------------------------
/// Interval text in a transaction without a session (the default styles)
struct IntervalRuntimeIOTest : typetest::TypeRuntimeTest {
    /// The text of a value in a style, written in a transaction of a session
    /// with that style; expects one prepare of the exact length and one write
    static string write(IntervalValue value, IntervalStyle style) {
        // The session, the transaction that points to it and the scope that points to the
        // transaction are declared in this order so that they are destroyed in reverse, users
        // first.
        Session session;
        session.settings.intervalStyle = style;
        Transaction styled(nullptr, &session);
        TransactionContextScope scope(&styled);
        typetest::RecordingTarget target;
        IntervalRuntime::output(&target, 0, value);
        // rfind from position 0 can match only at the start, so this tests for a prefix. The count
        // is checked first because both entries are indexed.
        if (target.calls.size() != 2 || target.calls[0].rfind("prepare ", 0) != 0) {
            ADD_FAILURE() << "expected one prepare and one write";
            return {};
        }
        // The target records a call as its name, a blank and its argument; cutting off the name
        // leaves the text itself.
        string text = target.calls[1].substr(strlen("write "));
        // The length announced must equal the characters written: a text such as "1-2 3 01:00:00"
        // needs "prepare 14".
        EXPECT_EQ(target.calls[0], "prepare " + to_string(text.size()));
        return text;
    }
    /// Reads text in raise mode in a transaction of a session with a style
    static IntervalValue readStyled(const string& text, IntervalStyle style) {
        // The style matters for reading as well as writing, so the round trip sets it here again.
        // Declaration order matters as in write.
        Session session;
        session.settings.intervalStyle = style;
        Transaction styled(nullptr, &session);
        TransactionContextScope scope(&styled);
        return read(text);
    }
    /// Reads text in raise mode
    static IntervalValue read(const string& text) { return IntervalRuntime::input(persistent(text), 0, nullptr); }
    /// Reads a qualified literal
    static IntervalValue readQualified(const string& text, IntervalRuntime::Field start, IntervalRuntime::Field end) { return IntervalRuntime::inputQualified(text.data(), text.data() + text.size(), start, end); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(IntervalRuntimeIOTest, OutputInEveryStyle) {
    struct Case {
        const char* name;
        IntervalValue value;
        // One text per entry of styles, in the same order.
        const char* texts[4];
    };
    // The first case shows the split: -13 months give -1 year and -1 month, and 3723 seconds and
    // 500000 microseconds give 1 hour, 2 minutes and 3.5 seconds. A plus appears where a positive
    // part follows a negative one, as in "1 mon -1 day +01:00:00". In the smallest value,
    // 2147483648 months are 178956970 * 12 + 8, and the time has 0 minutes, which the verbose and
    // ISO texts leave out.
    const Case cases[] = {
        {"mixed signs", interval(-13, 2, 3723 * second + 500000), {"-1-1 +2 01:02:03.5", "-1 year -1 mon +2 days 01:02:03.5", "-1 year -1 mon +2 days 1 hour 2 mins 3.5 secs", "P-1Y-1M2DT1H2M3.5S"}},
        {"negative days", interval(0, -2, 0), {"-2 +00:00:00", "-2 days", "-2 days", "P-2D"}},
        {"zero", interval(0, 0, 0), {"00:00:00", "0 days", "0 days", "P0D"}},
        {"one month", interval(1, 0, 0), {"0-1", "1 mon", "1 mon", "P1M"}},
        {"minus one month", interval(-1, 0, 0), {"-0-1", "-1 mon", "-1 mon", "P-1M"}},
        {"thirteen months", interval(13, 0, 0), {"1-1", "1 year 1 mon", "1 year 1 mon", "P1Y1M"}},
        {"minus one second", interval(0, 0, -second), {"-00:00:01", "0 days -00:00:01", "0 days -1 sec", "P0DT-1S"}},
        {"hundred hours", interval(0, 0, 100 * hour), {"100:00:00", "0 days 100:00:00", "0 days 100 hours", "P0DT100H"}},
        {"every singular", interval(13, 1, hour + minute + second), {"1-1 1 01:01:01", "1 year 1 mon 1 day 01:01:01", "1 year 1 mon 1 day 1 hour 1 min 1 sec", "P1Y1M1DT1H1M1S"}},
        {"plurals and a fraction", interval(26, 3, 2 * hour + 2 * minute + 1500000), {"2-2 3 02:02:01.5", "2 years 2 mons 3 days 02:02:01.5", "2 years 2 mons 3 days 2 hours 2 mins 1.5 secs", "P2Y2M3DT2H2M1.5S"}},
        {"a month and a negative day", interval(1, -1, hour), {"0-1 -1 +01:00:00", "1 mon -1 day +01:00:00", "1 mon -1 day +1 hour", "P1M-1DT1H"}},
        {"whole years with time", interval(24, 0, 5 * minute), {"2-0 0 00:05:00", "2 years 00:05:00", "2 years 5 mins", "P2YT5M"}},
        {"negative time in words", interval(-25, 0, -(hour + 2 * minute + 1500000)), {"-2-1 0 -01:02:01.5", "-2 years -1 mon -01:02:01.5", "-2 years -1 mon -1 hour -2 mins -1.5 secs", "P-2Y-1MT-1H-2M-1.5S"}},
        {"a microsecond", interval(0, 0, 1), {"00:00:00.000001", "0 days 00:00:00.000001", "0 days 0.000001 secs", "P0DT0.000001S"}},
        {"the smallest value", interval(min32, min32, min64),
         {"-178956970-8 -2147483648 -2562047788:00:54.775808", "-178956970 years -8 mons -2147483648 days -2562047788:00:54.775808",
          "-178956970 years -8 mons -2147483648 days -2562047788 hours -54.775808 secs", "P-178956970Y-8M-2147483648DT-2562047788H-54.775808S"}},
    };
    for (auto& c : cases)
        for (unsigned style = 0; style < 4; ++style) {
            SCOPED_TRACE(string(c.name) + " in " + styleNames[style]);
            EXPECT_EQ(write(c.value, styles[style]), c.texts[style]);
            // Equality covers the three parts, so "0 days 100 hours" must come back as 100 hours
            // and not as 4 days and 4 hours.
            EXPECT_EQ(readStyled(c.texts[style], styles[style]), c.value) << "the text does not read back";
        }
}
//---------------------------------------------------------------------------
TEST_F(IntervalRuntimeIOTest, OutputWithoutSessionIsSqlStandard) {
    // No session is set up here, so the style comes from the default.
    typetest::RecordingTarget target;
    IntervalRuntime::output(&target, 0, interval(14, 3, hour));
    // 14 months are written as 1-2. The 14 in the prepare call is the length of the text and
    // equals the months by chance.
    EXPECT_EQ(target.calls, (vector<string>{"prepare 14", "write 1-2 3 01:00:00"}));
}
//---------------------------------------------------------------------------
TEST_F(IntervalRuntimeIOTest, InputReadsEveryForm) {
    struct Case {
        const char* text;
        IntervalValue expected;
    };
    // A bare number counts days, and two clock fields are hours and minutes. A leading minus
    // carries over to an unsigned clock: "-1 2:03:04" is negative in both parts, while "-1
    // +2:03:04" has a positive time. With unit words a field may pass its usual range: 10 hours
    // and 61 minutes are 36000 + 3660 = 39660 seconds. Hours don't turn into days, so 36 hours
    // stay in the time part.
    const Case cases[] = {
        {"5", interval(0, 5, 0)},
        {"-5", interval(0, -5, 0)},
        {"  7  ", interval(0, 7, 0)},
        {"1-2", interval(14, 0, 0)},
        {"-1-2", interval(-14, 0, 0)},
        {"1-2 3 4:05:06", interval(14, 3, 4 * hour + 5 * minute + 6 * second)},
        {"-1 2:03:04", interval(0, -1, -(2 * hour + 3 * minute + 4 * second))},
        {"-1 +2:03:04", interval(0, -1, 2 * hour + 3 * minute + 4 * second)},
        {"12:34:56.123456", interval(0, 0, 12 * hour + 34 * minute + 56 * second + 123456)},
        {"-0-1 +2 -00:00:01", interval(-1, 2, -second)},
        {"10 hours 61 minutes", interval(0, 0, 39660 * second)},
        {"36 hours", interval(0, 0, 36 * hour)},
        {"1:02", interval(0, 0, hour + 2 * minute)},
        {"2 weeks ago", interval(0, -14, 0)},
        {"@ 1 minute", interval(0, 0, minute)},
        {"P1Y2M", interval(14, 0, 0)},
        {"P1Y2M3DT4H5M6.5S", interval(14, 3, 4 * hour + 5 * minute + 6500000)},
        {"-178956970-8", interval(min32, 0, 0)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(string("'") + c.text + "'");
        EXPECT_EQ(read(c.text), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(IntervalRuntimeIOTest, InputReadsSqlStandardOutputBack) {
    // Values with mixed signs matter most here, since the reader lets a minus carry over: one
    // month, minus one day and one hour need the plus in "0-1 -1 +01:00:00" to keep the time
    // positive.
    const IntervalValue values[] = {
        interval(-13, 2, 3723 * second + 500000), interval(0, -2, 0), interval(0, 0, 0), interval(1, 0, 0), interval(-1, 0, 0),
        interval(0, 0, -second), interval(0, 0, 100 * hour), interval(1, -1, hour), interval(24, 0, 5 * minute),
    };
    for (auto& value : values) {
        string text = write(value, IntervalStyle::SqlStandard);
        SCOPED_TRACE(text);
        // write has already left its session, so this reads the text under the default style,
        // unlike the round trip of the output test.
        EXPECT_EQ(read(text), value);
    }
}
//---------------------------------------------------------------------------
TEST_F(IntervalRuntimeIOTest, InputRefusesInvalidText) {
    // The two large texts just pass the limits of their parts: 178956971 years are 2147483652
    // months, above 2147483647, and 2562047789 hours exceed the int64_t range in microseconds.
    // "1:60:00" fails because minutes after a colon must stay below 60, unlike the 61 minutes
    // accepted with a unit word.
    const char* texts[] = {"", "   ", "1 2", "abc", "1:60:00", "178956971 years", "2562047789 hours", "- 5"};
    for (const char* text : texts) {
        SCOPED_TRACE(string("'") + text + "'");
        // The message quotes the text without its outer blanks, so the text of three blanks is
        // reported as ''.
        string trimmed = text;
        while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
        while (!trimmed.empty() && trimmed.front() == ' ') trimmed.erase(0, 1);
        test::expectRuntimeError([&] { read(text); }, "22P02", "invalid interval literal '" + trimmed + "'");
        // Starts false, so the check below proves that input set it. The same texts now have to
        // return a zero interval instead of throwing.
        bool error = false;
        EXPECT_EQ(IntervalRuntime::input(persistent(text), 0, &error), interval(0, 0, 0));
        EXPECT_TRUE(error);
    }
    // Starts true, so this proves that a successful read clears the flag instead of leaving an old
    // error in place.
    bool error = true;
    EXPECT_EQ(IntervalRuntime::input(persistent("3"), 0, &error), interval(0, 3, 0));
    EXPECT_FALSE(error);
}
//---------------------------------------------------------------------------
TEST_F(IntervalRuntimeIOTest, InputReleasesATemporaryText) {
    struct Case {
        const char* text;
        bool flagged;
    };
    // The three ways out of input: a value, a raised error and a set flag. The text must be
    // released on each of them.
    const Case cases[] = {{"1 day 2 hours 3 minutes", false}, {"not an interval at all", false}, {"not an interval at all", true}};
    for (auto& c : cases) expectInputReleasesText(transaction, &IntervalRuntime::input, c.text, c.flagged);
}
//---------------------------------------------------------------------------
TEST_F(IntervalRuntimeIOTest, QualifiedInputFollowsItsFields) {
    using F = IntervalRuntime::Field;
    struct Case {
        const char* text;
        // The first and last field of the qualifier, both included; they decide what the numbers
        // of the text mean.
        F start, end;
        IntervalValue expected;
    };
    // The time 2:03:04, which is 7384 seconds, shared by the cases that differ in sign or
    // fraction.
    const int64_t clock = 2 * hour + 3 * minute + 4 * second;
    // The qualifier settles what free text leaves to defaults: "-2:03" from minute to second is 2
    // minutes and 3 seconds, not hours and minutes. Fraction digits count from the left, so .00012
    // is 120 microseconds. "-178956970-7" is -(2147483640 + 7) months, one above the int32_t
    // minimum.
    const Case cases[] = {
        {"1-2", F::Year, F::Month, interval(14, 0, 0)},
        {" -1-2 ", F::Year, F::Month, interval(-14, 0, 0)},
        {"+3", F::Year, F::Year, interval(36, 0, 0)},
        {"-1 2:03:04", F::Day, F::Second, interval(0, -1, -clock)},
        {"-1 +2:03:04", F::Day, F::Second, interval(0, -1, clock)},
        {"1 -2:03:04", F::Day, F::Second, interval(0, 1, -clock)},
        {"5", F::Day, F::Day, interval(0, 5, 0)},
        {"2:03:04.500000", F::Hour, F::Second, interval(0, 0, clock + 500000)},
        {"2:03:04.5", F::Hour, F::Second, interval(0, 0, clock + 500000)},
        {"2:03:04.00012", F::Hour, F::Second, interval(0, 0, clock + 120)},
        {"-2:03", F::Minute, F::Second, interval(0, 0, -(2 * minute + 3 * second))},
        {"1-2 3 4:05:06", F::Year, F::Second, interval(14, 3, 4 * hour + 5 * minute + 6 * second)},
        {"-178956970-7", F::Year, F::Month, interval(-2147483647, 0, 0)},
        // A lone number counts the last field, beyond its usual range
        {"60", F::Second, F::Second, interval(0, 0, minute)},
        {"-90.25", F::Minute, F::Second, interval(0, 0, -(90 * second + 250000))},
        {"10", F::Day, F::Hour, interval(0, 0, 10 * hour)},
        {"14", F::Year, F::Month, interval(14, 0, 0)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(string("'") + c.text + "'");
        EXPECT_EQ(readQualified(c.text, c.start, c.end), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(IntervalRuntimeIOTest, QualifiedInputRefusesOtherText) {
    using F = IntervalRuntime::Field;
    struct Case {
        const char* text;
        F start, end;
    };
    // "1-2 3" has a number too many for its fields, "1 day" has a unit word, and month to year
    // runs backwards. Three cases overflow: 2147483648 days and 178956970-8, which is 2147483648
    // months, pass the int32_t maximum by one, and 9223372036855 seconds don't fit into int64_t as
    // microseconds. A fraction is refused when the last field is the minute.
    const Case cases[] = {
        {"1:60", F::Hour, F::Minute}, {"1-2", F::Year, F::Day}, {"1-2 3", F::Year, F::Month}, {"2:03:04.5x", F::Hour, F::Second},
        {"2147483648", F::Day, F::Day}, {"178956970-8", F::Year, F::Month}, {"", F::Day, F::Day}, {"1 day", F::Day, F::Day},
        {"1", F::Month, F::Year}, {"1.5", F::Minute, F::Minute}, {"9223372036855", F::Second, F::Second},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(string("'") + c.text + "'");
        // The text is quoted as given; none of these cases has outer blanks, so trimming plays no
        // part here.
        test::expectRuntimeError([&] { readQualified(c.text, c.start, c.end); }, "22P02", string("invalid interval literal '") + c.text + "'");
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
