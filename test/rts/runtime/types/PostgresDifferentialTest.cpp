#include "infra/util/TimeZone.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/runtime/types/DateRuntime.hpp"
#include "rts/runtime/types/IntervalRuntime.hpp"
#include "rts/runtime/types/PostgresReferenceServer.hpp"
#include "rts/runtime/types/TimestampRuntime.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <cstdio>
#include <random>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace postgresdifferentialtest {
//---------------------------------------------------------------------------
// Compares the text of dates, timestamps and intervals with a reference
// server started by the test: the same generated input goes through our input
// and output functions and through the server's, and the output texts must be
// equal. Values come from a fixed seed, so a difference reproduces.
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::typetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Date and time texts against the shared reference server, in UTC
struct PostgresDifferentialTest : ReferenceServerTest {
    /// The session whose settings the runtimes read
    Session session;
    /// The transaction of the session
    Transaction transaction{nullptr, &session};
    /// Makes it current
    TransactionContextScope scope{&transaction};
    /// The generator of the values, with a fixed seed
    mt19937_64 random{20261214};

    /// Sets both sides to UTC and ISO dates
    void SetUp() override {
        ReferenceServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        session.settings.timeZone = findTimeZone("UTC");
        server->execute("SET TimeZone = 'UTC'");
        server->execute("SET DateStyle = 'ISO, YMD'");
    }
    /// A uniform number in [low, high]
    int64_t uniform(int64_t low, int64_t high) { return uniform_int_distribution<int64_t>(low, high)(random); }
    /// A random 'YYYY-MM-DD[ BC]' text from 4713 BC to 99999 AD, mostly near the present
    string dateText() {
        int64_t year;
        switch (uniform(0, 3)) {
            case 0: year = uniform(-4712, 99999); break;
            case 1: year = uniform(1, 9999); break;
            default: year = uniform(1800, 2200); break;
        }
        int64_t month = uniform(1, 12);
        static const int daysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        int64_t day = uniform(1, daysInMonth[month - 1]);
        // Fall back to the 28th where February has no 29th
        int64_t astronomical = year;
        bool leap = (astronomical % 4 == 0 && astronomical % 100 != 0) || astronomical % 400 == 0;
        if (month == 2 && day == 29 && !leap) day = 28;
        char buffer[32];
        if (year <= 0)
            snprintf(buffer, sizeof(buffer), "%04lld-%02lld-%02lld BC", static_cast<long long>(1 - year), static_cast<long long>(month), static_cast<long long>(day));
        else
            snprintf(buffer, sizeof(buffer), "%04lld-%02lld-%02lld", static_cast<long long>(year), static_cast<long long>(month), static_cast<long long>(day));
        return buffer;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(PostgresDifferentialTest, DateText) {
    vector<string> inputs{"4713-01-01 BC", "0001-12-31 BC", "0001-01-01", "1999-12-31", "2000-02-29", "99999-12-31"};
    while (inputs.size() < 400) inputs.push_back(dateText());
    vector<string> expected = server->castAll(inputs, "date");
    ASSERT_EQ(expected.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(inputs[i]);
        bool error = false;
        uint32_t date = DateRuntime::input(RuntimeString::create(inputs[i].data(), static_cast<uint32_t>(inputs[i].size()), RuntimeString::Persistent), 0, &error);
        ASSERT_FALSE(error);
        EXPECT_EQ(writtenText([&](OutputTarget* target) { DateRuntime::output(target, 0, date); }), expected[i]);
    }
}
//---------------------------------------------------------------------------
TEST_F(PostgresDifferentialTest, TimestampText) {
    // Our text differs by design in two forms, left out here: BC follows the
    // date rather than the time, and a fraction always has six digits where
    // the reference drops trailing zeros. So the years are AD and a fraction
    // is zero or ends in a nonzero digit.
    vector<string> inputs{"0001-01-01 00:00:00", "2000-01-01 00:00:00", "1970-01-01 00:00:00.000001", "2024-02-29 23:59:59.999999", "99999-12-31 23:59:59.123457"};
    while (inputs.size() < 400) {
        string date = dateText();
        if (date.size() > 3 && date.compare(date.size() - 3, 3, " BC") == 0) continue;
        char time[40];
        int64_t fraction = uniform(0, 2) ? uniform(0, 99999) * 10 + uniform(1, 9) : 0;
        snprintf(time, sizeof(time), " %02lld:%02lld:%02lld.%06lld", static_cast<long long>(uniform(0, 23)), static_cast<long long>(uniform(0, 59)), static_cast<long long>(uniform(0, 59)), static_cast<long long>(fraction));
        inputs.push_back(date + time);
    }
    const struct {
        const char* name;
        TypeWord type;
    } types[] = {{"timestamp", typeword::make(SqlTypeId::Timestamp)}, {"timestamptz", typeword::make(SqlTypeId::TimestampTZ)}};
    for (auto& type : types) {
        vector<string> expected = server->castAll(inputs, type.name);
        ASSERT_EQ(expected.size(), inputs.size());
        for (size_t i = 0; i < inputs.size(); ++i) {
            SCOPED_TRACE(string(type.name) + " " + inputs[i]);
            bool error = false;
            uint64_t value = TimestampRuntime::input(RuntimeString::create(inputs[i].data(), static_cast<uint32_t>(inputs[i].size()), RuntimeString::Persistent), type.type, &error);
            ASSERT_FALSE(error);
            EXPECT_EQ(writtenText([&](OutputTarget* target) { TimestampRuntime::output(target, type.type, value); }), expected[i]);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(PostgresDifferentialTest, IntervalInput) {
    // No interval style writes the same text as the reference: ours puts one
    // sign in front of each group ("-1 years 2 mons" is minus fourteen
    // months), writes "1" singular whatever the sign, "0 days" for a zero
    // interval, two-digit hours and always six fraction digits. So the values
    // are compared instead: text with units, each part with its own sign, must
    // read as the reference's months, days and microseconds, and so must the
    // reference's own text in the styles that we read. Every number carries
    // its sign: ours holds a sign until the next one, the reference only for
    // the number it stands before.
    vector<string> inputs{"0", "1 day", "-1 day +1 hour", "1 year 2 mons", "-0.000001 seconds", "178000000 years", "-3 years -2 mons +5 days -00:00:01.5"};
    while (inputs.size() < 300) {
        string text;
        auto add = [&](int64_t amount, const char* unit) {
            if (amount) text += (text.empty() ? "" : " ") + string(amount > 0 ? "+" : "") + to_string(amount) + " " + unit;
        };
        add(uniform(0, 2) ? uniform(-300, 300) : 0, "years");
        add(uniform(0, 2) ? uniform(-11, 11) : 0, "mons");
        add(uniform(0, 2) ? uniform(-400, 400) : 0, "days");
        add(uniform(0, 2) ? uniform(-100, 100) : 0, "hours");
        add(uniform(0, 2) ? uniform(-59, 59) : 0, "minutes");
        add(uniform(0, 2) ? uniform(-59, 59) : 0, "seconds");
        add(uniform(0, 1) ? uniform(-999999, 999999) : 0, "microseconds");
        inputs.push_back(text.empty() ? "0" : text);
    }
    const vector<string> parts{"extract(year from v) * 12 + extract(month from v)", "extract(day from v)",
                               "extract(hour from v) * 3600000000 + extract(minute from v) * 60000000 + extract(microsecond from v)", "v"};
    const char* styles[] = {"postgres", "postgres_verbose", "sql_standard", "iso_8601"};
    for (const char* style : styles) {
        server->execute(string("SET IntervalStyle = '") + style + "'");
        vector<vector<string>> expected = server->select(inputs, "interval", parts);
        ASSERT_EQ(expected.size(), inputs.size());
        for (size_t i = 0; i < inputs.size(); ++i) {
            auto& row = expected[i];
            for (const string& text : {inputs[i], row[3]}) {
                SCOPED_TRACE(string(style) + " '" + text + "'");
                bool error = false;
                IntervalValue value = IntervalRuntime::input(RuntimeString::create(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Persistent), 0, &error);
                ASSERT_FALSE(error);
                EXPECT_EQ(to_string(value.months), row[0]);
                EXPECT_EQ(to_string(value.days), row[1]);
                EXPECT_EQ(to_string(value.microseconds), row[2]);
            }
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
