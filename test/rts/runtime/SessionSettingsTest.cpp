/*
 * Checks session settings from three sides: values set, shown and reset by name, the JSON form
 * written and read through visitJson, and the resolution of database, role and search path against
 * a catalog. Many tests are tables run in a loop, where SCOPED_TRACE names the failing row and a
 * new object for each row keeps rows independent. Refusals are caught by errorOf and compared by
 * SQLSTATE and message. The resolve tests also need a current transaction, which their fixture
 * starts after filling the catalog and ends after leaving the context.
 */
#include "rts/runtime/SessionSettings.hpp"
#include "infra/util/AsciiCase.hpp"
#include "infra/util/InputStream.hpp"
#include "infra/util/JSONDocument.hpp"
#include "infra/util/JSONSerializer.hpp"
#include "infra/util/JSONWriter.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/Setting.hpp"
#include "infra/util/TimeZone.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/TransactionTestSupport.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace sessionsettingstest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Restores the byte-array output format without a session after each test
class SessionSettingsTest : public ::testing::Test {
    protected:
    /// The settings under test
    SessionSettings settings;

    // byteaOutput lives outside the fixture, so the new SessionSettings that each test gets would
    // not bring it back to 0.
    void TearDown() override { byteaOutput.store(0); }
};
//---------------------------------------------------------------------------
/// The SQLSTATE and message that f raises, or "no error"
template <typename F>
pair<string, string> errorOf(F f) {
    // Only a RuntimeException becomes a pair. Another exception type passes through and fails the
    // test by itself, so it cannot be taken for an expected refusal.
    try {
        f();
    } catch (const RuntimeException& error) {
        // The pair holds its own strings, so the texts outlive the exception object.
        return {error.sqlState(), error.what()};
    }
    return {"", "no error"};
}
//---------------------------------------------------------------------------
/// The JSON object of settings
string writeSettings(SessionSettings& settings) {
    StringOutputStream out;
    JSONWriter writer(out);
    {
        // The inner block destroys the object before take() collects the text, so that whatever it
        // writes on closing is part of the result.
        JSONWriter::Object object(writer);
        // The three pointers choose the direction: here only the object writer is given, while
        // readSettings gives only the parsed object.
        settings.visitJson(JSONSerializer{nullptr, nullptr, &object});
    }
    return out.take();
}
//---------------------------------------------------------------------------
/// Reads settings from a JSON object
void readSettings(SessionSettings& settings, const string& text) {
    StringInputStream in(text);
    JSONDocument document;
    // ASSERT_TRUE needs a function returning void and leaves only this function. Text that does
    // not parse therefore leaves the settings untouched and the calling test goes on, marked as
    // failed.
    ASSERT_TRUE(document.parse(in)) << text;
    settings.visitJson(JSONSerializer{nullptr, &document.root().asObject(), nullptr});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(SessionSettingsTest, DefaultsShow) {
    // The text is a string and not a character pointer because the time zone row is computed at
    // run time from the zone of the machine.
    struct Case {
        const char* name;
        string text;
    };
    const Case cases[] = {
        {"bytea_output", "hex"},
        {"debug_break", "off"},
        {"DateStyle", "ISO, YMD"},
        {"IntervalStyle", "sql_standard"},
        {"transaction_read_only", "off"},
        {"search_path", "$user, public"},
        {"TimeZone", string(systemTimeZone()->getName())},
        {"work_mem", "4MB"},
        {"server_version", "11.3 (Talvo)"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settings.show(c.name), c.text);
    }
    EXPECT_EQ(settings.database, "postgres");
    EXPECT_EQ(settings.user, "postgres");
    EXPECT_EQ(settings.generation, 0u);
    // The field is assigned directly because set refuses transaction_read_only, as SetRefusals
    // shows. The upper-case name below must still reach the same setting.
    settings.readOnly = true;
    EXPECT_EQ(settings.show("TRANSACTION_READ_ONLY"), "on");
}
//---------------------------------------------------------------------------
TEST_F(SessionSettingsTest, SetChangesWhatShowReports) {
    // The name to set and the name to show are separate, so that a row can write under one
    // spelling and read under another.
    struct Case {
        const char* name;
        vector<string> values;
        const char* shown;
        const char* text;
    };
    // Values apply from left to right and the last one wins: {"dmy", "ISO", "ymd"} ends as YMD,
    // and "iso" leaves the day order alone. One value may itself be a comma list with blanks: "
    // dmy ,iso" gives DMY, then "mdy" replaces it. A setting with a fixed value, such as work_mem,
    // accepts that value in any case, so "4mb" passes and still shows "4MB". The empty search path
    // entry is left out of the shown text.
    const Case cases[] = {
        {"DateStyle", {"iso", "dmy"}, "DateStyle", "ISO, DMY"},
        {"datestyle", {"MdY"}, "DATESTYLE", "ISO, MDY"},
        {"DateStyle", {"dmy", "ISO", "ymd"}, "DateStyle", "ISO, YMD"},
        {"DateStyle", {"ISO, DMY"}, "DateStyle", "ISO, DMY"},
        {"DateStyle", {" dmy ,iso", "mdy"}, "DateStyle", "ISO, MDY"},
        {"DateStyle", {}, "DateStyle", "ISO, YMD"},
        {"IntervalStyle", {"ISO_8601"}, "IntervalStyle", "iso_8601"},
        {"intervalstyle", {"Postgres_Verbose"}, "IntervalStyle", "postgres_verbose"},
        {"IntervalStyle", {"postgres", "SQL_STANDARD"}, "IntervalStyle", "sql_standard"},
        {"IntervalStyle", {"sql_standard", "postgres"}, "IntervalStyle", "postgres"},
        {"bytea_output", {"escape"}, "bytea_output", "escape"},
        {"debug_break", {"on"}, "debug_break", "on"},
        {"DEBUG_BREAK", {"OFF"}, "debug_break", "off"},
        {"work_mem", {"4MB"}, "work_mem", "4MB"},
        {"WORK_MEM", {"4mb"}, "work_mem", "4MB"},
        {"archive_command", {"(DISABLED)"}, "archive_command", "(disabled)"},
        {"bonjour_name", {""}, "bonjour_name", ""},
        {"search_path", {"public", "$user", ""}, "search_path", "public, $user"},
        {"SEARCH_PATH", {}, "search_path", ""},
        {"TimeZone", {"europe/berlin"}, "timezone", "Europe/Berlin"},
        {"timezone", {"UTC"}, "TimeZone", "UTC"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name + string(" ") + c.text);
        SessionSettings fresh;
        fresh.set(c.name, c.values);
        EXPECT_EQ(fresh.show(c.shown), c.text);
        // TearDown runs once, after the last row, so the shared format is put back here for each
        // row as well.
        byteaOutput.store(0);
    }
}
//---------------------------------------------------------------------------
TEST_F(SessionSettingsTest, SetRefusals) {
    struct Case {
        const char* name;
        vector<string> values;
        const char* message;
    };
    // Names match in any case but must match whole, so both "DateStyl" and "DateStylee" fail.
    // Values differ by setting: "HEX" is refused for bytea_output although style names ignore
    // case. The work_mem messages repeat the name as the caller typed it, while those for
    // bytea_output use the setting's own spelling. For work_mem even {"4MB", "4MB"} is refused,
    // although a single "4MB" is accepted.
    const Case cases[] = {
        {"no_such_parameter", {"x"}, "unrecognized configuration parameter \"no_such_parameter\""},
        {"DateStyl", {"ISO"}, "unrecognized configuration parameter \"DateStyl\""},
        {"DateStylee", {"ISO"}, "unrecognized configuration parameter \"DateStylee\""},
        {"", {"x"}, "unrecognized configuration parameter \"\""},
        {"DateStyle", {"German"}, "unrecognized data style \"German\""},
        {"DateStyle", {""}, "unrecognized data style \"\""},
        {"DateStyle", {"ISO, German"}, "unrecognized data style \"German\""},
        {"DateStyle", {"ISO8601"}, "unrecognized data style \"ISO8601\""},
        {"DateStyle", {"YM"}, "unrecognized data style \"YM\""},
        {"IntervalStyle", {"iso_8601x"}, "unrecognized interval style \"iso_8601x\""},
        {"IntervalStyle", {"iso-8601"}, "unrecognized interval style \"iso-8601\""},
        {"IntervalStyle", {"postgres_verbos"}, "unrecognized interval style \"postgres_verbos\""},
        {"IntervalStyle", {""}, "unrecognized interval style \"\""},
        {"bytea_output", {"HEX"}, "invalid parameter \"HEX\" in setting \"bytea_output\""},
        {"BYTEA_OUTPUT", {"hex", "escape"}, "too many arguments for setting \"bytea_output\""},
        {"bytea_output", {}, "too many arguments for setting \"bytea_output\""},
        {"debug_break", {"maybe"}, "invalid parameter \"maybe\" in setting \"debug_break\""},
        {"debug_break", {"o"}, "invalid parameter \"o\" in setting \"debug_break\""},
        {"debug_break", {"on", "off"}, "too many arguments for setting \"debug_break\""},
        {"work_mem", {"8MB"}, "cannot change configuration parameter \"work_mem\""},
        {"Work_Mem", {"4MB", "4MB"}, "cannot change configuration parameter \"Work_Mem\""},
        {"work_mem", {}, "cannot change configuration parameter \"work_mem\""},
        {"Transaction_Read_Only", {"on"}, "cannot change configuration parameter \"Transaction_Read_Only\""},
        {"TimeZone", {"UTC", "GMT"}, "unrecognized time zone"},
        {"TimeZone", {}, "unrecognized time zone"},
        {"TimeZone", {"Mars/Olympus_Mons"}, "unrecognized time zone \"Mars/Olympus_Mons\""},
        {"TimeZone", {"../../../etc/passwd"}, "unrecognized time zone \"../../../etc/passwd\""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.message);
        SessionSettings fresh;
        auto [state, message] = errorOf([&] { fresh.set(c.name, c.values); });
        // 22023 is the SQLSTATE for an invalid parameter value; unknown names, bad values and
        // wrong value counts all share it here.
        EXPECT_EQ(state, "22023");
        EXPECT_EQ(message, c.message);
        // A refused value changes nothing
        EXPECT_EQ(fresh.show("DateStyle"), "ISO, YMD");
        // The checks hold for the row "ISO, German" too: "ISO" is applied before "German" fails,
        // but it does not alter the day order, so YMD remains.
        EXPECT_EQ(fresh.show("IntervalStyle"), "sql_standard");
        EXPECT_EQ(fresh.show("bytea_output"), "hex");
        // Zones are compared by pointer, which relies on systemTimeZone giving the same object on
        // each call.
        EXPECT_EQ(fresh.timeZone, systemTimeZone());
    }
}
//---------------------------------------------------------------------------
TEST_F(SessionSettingsTest, ValuesBeforeARefusedOneKeepTheirEffect) {
    // There is no rollback inside one call: "dmy" takes effect, "German" throws and "mdy" is not
    // reached. Undoing the call would leave YMD, and skipping the bad value would leave MDY, so
    // DMY tells the three behaviours apart.
    EXPECT_THROW(settings.set("DateStyle", {"dmy", "German", "mdy"}), RuntimeException);
    EXPECT_EQ(settings.dateOrder, DateOrder::DMY);
    EXPECT_THROW(settings.set("IntervalStyle", {"postgres", "bad"}), RuntimeException);
    EXPECT_EQ(settings.intervalStyle, IntervalStyle::Postgres);
}
//---------------------------------------------------------------------------
TEST_F(SessionSettingsTest, ResetRestoresDefaults) {
    // Each setting first gets a value other than its default, since otherwise a reset that did
    // nothing would pass.
    settings.set("DateStyle", {"DMY"});
    settings.set("IntervalStyle", {"iso_8601"});
    settings.set("bytea_output", {"escape"});
    settings.set("search_path", {"a", "b"});
    settings.set("TimeZone", {"America/New_York"});
    // The last two names belong to settings that set refuses to change. Resetting them must be
    // accepted without an exception.
    const char* names[] = {"datestyle", "INTERVALSTYLE", "bytea_output", "search_path", "TimeZone", "work_mem", "transaction_read_only"};
    for (auto name : names) settings.reset(name);
    EXPECT_EQ(settings.show("DateStyle"), "ISO, YMD");
    EXPECT_EQ(settings.show("IntervalStyle"), "sql_standard");
    EXPECT_EQ(settings.show("bytea_output"), "hex");
    // The vector is compared instead of the shown text, because show leaves out empty entries and
    // could hide one.
    EXPECT_EQ(settings.searchPath, (vector<string>{"$user", "public"}));
    EXPECT_EQ(settings.timeZone, systemTimeZone());
    EXPECT_EQ(settings.show("work_mem"), "4MB");
    auto [state, message] = errorOf([&] { settings.reset("nothing"); });
    EXPECT_EQ(state, "22023");
    EXPECT_EQ(message, "unrecognized configuration parameter \"nothing\"");
}
//---------------------------------------------------------------------------
TEST_F(SessionSettingsTest, GenerationCountsSearchPathChanges) {
    // Only the search path moves the counter. The resolve tests below use it to tell whether a
    // resolved result still fits the settings, and date style and time zone play no part in that
    // result.
    settings.set("DateStyle", {"DMY"});
    settings.set("TimeZone", {"GMT"});
    EXPECT_EQ(settings.generation, 0u);
    settings.set("search_path", {"public"});
    EXPECT_EQ(settings.generation, 1u);
    // Setting the same path again still counts, from 1 to 2, because the counter records calls and
    // not differences in value.
    settings.set("search_path", {"public"});
    EXPECT_EQ(settings.generation, 2u);
    // A reset of the path is a change like any other and brings the counter to 3.
    settings.reset("search_path");
    EXPECT_EQ(settings.generation, 3u);
    settings.reset("DateStyle");
    EXPECT_EQ(settings.generation, 3u);
}
//---------------------------------------------------------------------------
TEST_F(SessionSettingsTest, ByteaOutputAndDebugBreakBelongToTheSession) {
    // Two sessions live side by side, so that a value kept in shared state instead of in the
    // session would show up in the other one.
    SessionSettings other;
    settings.set("bytea_output", {"escape"});
    settings.set("debug_break", {"on"});
    EXPECT_TRUE(settings.byteaEscape);
    EXPECT_EQ(other.show("bytea_output"), "hex");
    EXPECT_EQ(other.show("debug_break"), "off");
    // The format where no session is current stays
    EXPECT_EQ(byteaOutput.load(), 0);
    // The reverse direction: setting and resetting the second session must not take "escape" away
    // from the first.
    other.set("bytea_output", {"escape"});
    other.reset("bytea_output");
    EXPECT_EQ(settings.show("bytea_output"), "escape");
    settings.reset("bytea_output");
    settings.reset("debug_break");
    EXPECT_EQ(settings.show("bytea_output"), "hex");
    EXPECT_EQ(settings.show("debug_break"), "off");
}
//---------------------------------------------------------------------------
TEST_F(SessionSettingsTest, ClientParametersAreKeptAndReportedBack) {
    // Drivers set these at connection time; the server reports what they set
    EXPECT_EQ(settings.show("extra_float_digits"), "1");
    settings.set("extra_float_digits", {"3"});
    settings.set("Application_Name", {"report tool"});
    EXPECT_EQ(settings.show("extra_float_digits"), "3");
    EXPECT_EQ(settings.show("application_name"), "report tool");
    // The accepted range is -15 to 3, as in PostgreSQL, so "4" and "-16" lie just outside its two
    // ends. The other two values are not numbers at all.
    for (const char* bad : {"4", "-16", "two", ""}) EXPECT_THROW(settings.set("extra_float_digits", {bad}), RuntimeException) << bad;
    // Still "3", so none of the four refused values left a trace.
    EXPECT_EQ(settings.show("extra_float_digits"), "3");
    settings.reset("extra_float_digits");
    EXPECT_EQ(settings.show("extra_float_digits"), "1");
    // A temporary session is asked, because the name was changed in the fixture's settings above.
    EXPECT_EQ(SessionSettings().show("application_name"), "psql");
}
//---------------------------------------------------------------------------
TEST_F(SessionSettingsTest, ProcessWideSettingsAreReportedAsInForce) {
    // Without the server's setting the documented default shows
    ASSERT_EQ(findSetting("authentication_timeout"), nullptr);
    EXPECT_EQ(settings.show("authentication_timeout"), "1min");
    {
        // While this object lives, the session finds it by name and reports its value. The
        // enclosing block ends its life, after which the default shows again.
        TypedSetting<string> timeout("authentication_timeout", "for the test", "1min");
        ASSERT_TRUE(timeout.set("15s"));
        EXPECT_EQ(settings.show("Authentication_Timeout"), "15s");
        // The row list takes no session, yet it must also give the value in force and not a text
        // fixed in advance.
        auto rows = SessionSettings::fixedSettingRows();
        auto row = find_if(rows.begin(), rows.end(), [](const SettingRow& r) { return r.name == "authentication_timeout"; });
        // This must stop the test on failure, because the next line dereferences the iterator.
        ASSERT_NE(row, rows.end());
        EXPECT_EQ(row->setting, "15s");
        // Only the value in force may be set
        settings.set("authentication_timeout", {"15s"});
        // "1min" is the documented default, but the process runs with "15s", so it counts as a
        // change and is refused. 55P02 is the SQLSTATE for a parameter that cannot be changed at
        // this time.
        EXPECT_EQ(errorOf([&] { settings.set("authentication_timeout", {"1min"}); }), (pair<string, string>{"55P02", "parameter \"authentication_timeout\" cannot be changed now"}));
        // A session's reset is accepted but does not touch the process-wide value, which stays at
        // "15s".
        settings.reset("authentication_timeout");
        EXPECT_EQ(settings.show("authentication_timeout"), "15s");
    }
    EXPECT_EQ(settings.show("authentication_timeout"), "1min");
}
//---------------------------------------------------------------------------
TEST_F(SessionSettingsTest, TheLogSizeIsReportedAsInForce) {
    // Once answered "1GB" whatever the server ran with
    Setting* size = findSetting("max_wal_size");
    ASSERT_NE(size, nullptr);
    // The setting belongs to the process and outlives this test, so its text is kept here and put
    // back at the end.
    string before = size->valueText();
    // Only the first pair names its type; the type of the list is deduced from it and the other
    // two convert. The shown text is normalised and not an echo of the input: "512K" becomes
    // "512kB", with a small k.
    for (auto [text, shown] : {pair<const char*, const char*>{"4M", "4MB"}, {"2G", "2GB"}, {"512K", "512kB"}}) {
        ASSERT_TRUE(size->set(text));
        EXPECT_EQ(settings.show("max_wal_size"), shown);
        auto rows = SessionSettings::fixedSettingRows();
        auto row = find_if(rows.begin(), rows.end(), [](const SettingRow& r) { return r.name == "max_wal_size"; });
        ASSERT_NE(row, rows.end());
        EXPECT_EQ(row->setting, shown);
    }
    ASSERT_TRUE(size->set(before));
}
//---------------------------------------------------------------------------
TEST_F(SessionSettingsTest, SettingRows) {
    settings.set("DateStyle", {"MDY"});
    auto all = SessionSettings::allSettingRows(settings);
    auto fixed = SessionSettings::fixedSettingRows();
    auto session = SessionSettings::sessionSettingRows(settings);
    // The three counts belong together: 264 fixed rows and 10 session rows make 274. Adding a
    // setting means changing the total and one of the other two.
    ASSERT_EQ(all.size(), 274u);
    ASSERT_EQ(fixed.size(), 264u);
    ASSERT_EQ(session.size(), 10u);

    vector<string> sessionNames;
    for (auto& row : session) sessionNames.push_back(row.name);
    // The order ignores case: "bytea_output" comes before "DateStyle", although a plain byte
    // comparison would put the capital D first. The indices 2 and 7 used below refer to positions
    // in this list.
    EXPECT_EQ(sessionNames, (vector<string>{"application_name", "bytea_output", "DateStyle", "debug_break", "default_transaction_read_only", "extra_float_digits", "IntervalStyle", "search_path", "TimeZone", "transaction_read_only"}));
    EXPECT_EQ(session[2].setting, "ISO, MDY");
    EXPECT_EQ(session[2].description, "Sets the display format for date and time values.");
    EXPECT_EQ(session[7].description, "Sets the schema search order for names that are not schema-qualified.");

    // All rows: sorted without case, every name found again, texts as SHOW gives them
    size_t fixedIndex = 0;
    for (size_t index = 0; index < all.size(); ++index) {
        auto& row = all[index];
        SCOPED_TRACE(row.name);
        if (index) {
            // The comparison is strict, so it also rules out two names that differ only in case.
            EXPECT_LT(compareAsciiFolded(all[index - 1].name, row.name), 0);
        }
        EXPECT_FALSE(row.description.empty());
        EXPECT_TRUE(lookupPgSetting(row.name));
        // Rows and show must agree on the text for each setting, including the DateStyle changed
        // at the start of the test.
        EXPECT_EQ(row.setting, settings.show(row.name));
        if (fixedIndex < fixed.size() && fixed[fixedIndex].name == row.name) {
            EXPECT_EQ(fixed[fixedIndex].setting, row.setting);
            ++fixedIndex;
        }
    }
    EXPECT_EQ(fixedIndex, fixed.size());

    struct Case {
        const char* name;
        const char* setting;
    };
    const Case cases[] = {
        {"allow_system_table_mods", "off"},
        {"archive_command", "(disabled)"},
        {"bonjour_name", ""},
        {"cluster_name", "11/main"},
        {"default_transaction_isolation", "read committed"},
        {"log_line_prefix", "%m [%p] %q%u@%d"},
        {"server_version_num", "110003"},
        {"zero_damaged_pages", "off"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settings.show(c.name), c.setting);
    }
    EXPECT_EQ(all.front().name, "allow_system_table_mods");
    EXPECT_EQ(all.back().name, "zero_damaged_pages");
}
//---------------------------------------------------------------------------
TEST(SessionSettings, LookupPgSetting) {
    struct Case {
        const char* name;
        bool found;
    };
    // "a" sorts before the first known name and "zzz" after the last, which tries both ends of the
    // name list. "timezone" is also the beginning of "timezone_abbreviations", and each must be
    // found on its own. The trailing blank in "timezone " is not trimmed away.
    const Case cases[] = {
        {"TimeZone", true}, {"timezone", true}, {"TIMEZONE", true}, {"timezone_abbreviations", true}, {"allow_system_table_mods", true}, {"zero_damaged_pages", true},
        {"", false}, {"a", false}, {"zzz", false}, {"timezone ", false}, {"time_zone", false}, {"debug.parallel", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lookupPgSetting(c.name), c.found);
    }
}
//---------------------------------------------------------------------------
TEST(SessionSettings, JsonRoundTrip) {
    SessionSettings settings;
    settings.database = "db1";
    settings.user = "alice";
    // The empty entry has to survive the round trip, although show would leave it out.
    settings.set("search_path", {"s1", "$user", ""});
    settings.set("TimeZone", {"europe/berlin"});
    settings.set("IntervalStyle", {"iso_8601"});
    settings.set("DateStyle", {"MDY"});
    settings.readOnly = true;
    auto text = writeSettings(settings);
    // JSON has its own words for the styles: the setting value "iso_8601" is written as "iso8601".
    // The zone appears under its proper name and not as it was typed.
    EXPECT_EQ(text, R"({"database":"db1", "user":"alice", "searchpath":["s1", "$user", ""], "timezone":"Europe/Berlin", "interval":"iso8601", "date":"mdy", "readonly":true})");

    SessionSettings copy;
    readSettings(copy, text);
    EXPECT_EQ(copy.database, "db1");
    EXPECT_EQ(copy.user, "alice");
    EXPECT_EQ(copy.searchPath, settings.searchPath);
    EXPECT_EQ(copy.timeZone, findTimeZone("Europe/Berlin"));
    EXPECT_EQ(copy.intervalStyle, IntervalStyle::Iso8601);
    EXPECT_EQ(copy.dateOrder, DateOrder::MDY);
    EXPECT_TRUE(copy.readOnly);
    // Writing the copy again must give the same text, which covers the whole written form at once.
    EXPECT_EQ(writeSettings(copy), text);

    // Defaults: no read-only key; every style name reads back
    SessionSettings defaults;
    // The expected text is joined from two raw strings because the name of the system zone is
    // known only at run time.
    EXPECT_EQ(writeSettings(defaults), R"({"database":"postgres", "user":"postgres", "searchpath":["$user", "public"], "timezone":")" + string(systemTimeZone()->getName()) + R"(", "interval":"standard", "date":"ymd"})");
    const char* styles[] = {"sql_standard", "postgres", "postgres_verbose", "iso_8601"};
    const char* orders[] = {"YMD", "DMY", "MDY"};
    // Four interval styles run against three day orders. The remainder wraps the last one: index 3
    // pairs "iso_8601" with orders[0], "YMD".
    for (unsigned index = 0; index < 4; ++index) {
        SCOPED_TRACE(styles[index]);
        defaults.set("IntervalStyle", {styles[index]});
        defaults.set("DateStyle", {orders[index % 3]});
        SessionSettings read;
        readSettings(read, writeSettings(defaults));
        EXPECT_EQ(read.intervalStyle, defaults.intervalStyle);
        EXPECT_EQ(read.dateOrder, defaults.dateOrder);
    }
}
//---------------------------------------------------------------------------
TEST(SessionSettings, JsonReadingStartsFromEmptyValues) {
    SessionSettings settings;
    // Fields are first given values other than their defaults. A reader that only overwrote the
    // keys it found would leave them in place and fail the checks below.
    settings.set("IntervalStyle", {"postgres"});
    settings.set("DateStyle", {"DMY"});
    settings.readOnly = true;
    readSettings(settings, R"({"database":"d", "user":"u"})");
    EXPECT_EQ(settings.database, "d");
    EXPECT_EQ(settings.user, "u");
    // Absent keys do not bring back the session defaults: the path becomes empty and not "$user",
    // "public", and the zone becomes null and not the system zone.
    EXPECT_TRUE(settings.searchPath.empty());
    EXPECT_EQ(settings.timeZone, nullptr);
    EXPECT_EQ(settings.intervalStyle, IntervalStyle::SqlStandard);
    EXPECT_EQ(settings.dateOrder, DateOrder::YMD);
    EXPECT_FALSE(settings.readOnly);
    // Without a zone nothing is written for it, and SHOW gives an empty text
    EXPECT_EQ(writeSettings(settings), R"({"database":"d", "user":"u", "searchpath":[], "interval":"standard", "date":"ymd"})");
    EXPECT_EQ(settings.show("TimeZone"), "");

    // An unknown zone name in JSON ends as a null zone without an exception, whereas set refuses
    // such a name.
    readSettings(settings, R"({"database":"d", "user":"u", "timezone":"Nowhere/City"})");
    EXPECT_EQ(settings.timeZone, nullptr);
}
//---------------------------------------------------------------------------
TEST(SessionSettings, MalformedJsonIsRefused) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Database and user are required, and leaving out either gives "unknown entry". The enum words
    // are the JSON ones, so "iso_8601" and "YMD" fail here although set accepts both. The number 1
    // does not pass as a boolean.
    const Case cases[] = {
        {R"({"user":"u"})", "unknown entry"},
        {R"({"database":"d"})", "unknown entry"},
        {R"({"database":"d", "user":"u", "interval":"iso_8601"})", "unknown enum value"},
        {R"({"database":"d", "user":"u", "date":"YMD"})", "unknown enum value"},
        {R"({"database":"d", "user":"u", "searchpath":"public"})", "array expected"},
        {R"({"database":"d", "user":"u", "readonly":1})", "boolean expected"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        SessionSettings settings;
        // These texts are valid JSON, so parsing inside readSettings succeeds and the refusal
        // comes from visitJson.
        auto [state, message] = errorOf([&] { readSettings(settings, c.text); });
        // XX000 is the SQLSTATE for an internal error, unlike the 22023 that a bad value given to
        // set raises.
        EXPECT_EQ(state, "XX000");
        EXPECT_EQ(message, c.message);
    }
}
//---------------------------------------------------------------------------
TEST(SessionSettings, RolesContain) {
    // The list is in ascending order, as resolve delivers it. 4000000000 is above the largest
    // signed 32-bit number, 2147483647, so a signed comparison would misplace it. The ids that
    // must be missed lie in the gaps between entries and beyond the last.
    vector<uint32_t> roles{0, 3, 10, 4000000000u};
    for (uint32_t role : {0u, 3u, 10u, 4000000000u}) EXPECT_TRUE(rolesContain(roles, role)) << role;
    for (uint32_t role : {1u, 4u, 11u, 4294967295u}) EXPECT_FALSE(rolesContain(roles, role)) << role;
    EXPECT_FALSE(rolesContain({}, 0));
}
//---------------------------------------------------------------------------
/// A default catalog built outside any transaction, so that its objects are
/// visible to every transaction, and a started transaction that is current
class SessionSettingsResolveTest : public ::testing::Test {
    protected:
    /// The database of the transaction
    test::TestDatabase test;
    /// The catalog
    Catalog catalog;
    /// The transaction
    Transaction transaction{&test.database};
    /// Its context
    optional<TransactionContextScope> scope;
    /// The settings
    SessionSettings settings;

    void SetUp() override {
        // The order matters: the defaults are created before the transaction starts, and the
        // context is entered last. resolve has no transaction parameter and finds the transaction
        // through that context.
        catalog.createDefaults();
        transaction.startStatement();
        scope.emplace(&transaction);
    }
    void TearDown() override {
        // The context is left before the transaction ends, in the reverse order of SetUp.
        scope.reset();
        transaction.commitIfActive();
    }

    /// Adds a visible role; returns its id
    uint32_t addRole(const char* name, bool superUser, bool inherit, vector<uint32_t> memberOf) {
        CatalogRole role(0, 0, name);
        role.superUser = superUser;
        role.inherit = inherit;
        role.memberOf = std::move(memberOf);
        uint32_t id = catalog.roles.allocate();
        // The role is marked as created right where it is placed, with no transaction of its own,
        // so the running transaction can see it at once.
        catalog.roles.placeAt(id, std::move(role)).markCreated(catalog, false);
        // Settings name their user by text, so the role must also be entered under its name or
        // resolve would not find it.
        catalog.roleNames.insert(name, id);
        return id;
    }
    /// The id of a role by name
    uint32_t roleId(const char* name) {
        // The start value stands for an id that was not filled in. EXPECT is used because ASSERT
        // cannot appear in a function that returns a value.
        uint32_t id = ~0u;
        EXPECT_TRUE(catalog.lookupRole(name, id)) << name;
        return id;
    }
    /// The names of namespace ids
    vector<string> namespaceNames(const vector<uint32_t>& ids) {
        vector<string> names;
        for (uint32_t id : ids) names.push_back(catalog.namespaces.at(id).name);
        return names;
    }
};
//---------------------------------------------------------------------------
TEST_F(SessionSettingsResolveTest, DefaultsResolveOnAFreshCatalog) {
    ResolvedSessionSettings resolved;
    // -1 marks a result that holds nothing yet; a failed resolve goes back to it.
    EXPECT_EQ(resolved.databaseId, -1);
    settings.resolve(catalog, resolved);
    uint32_t postgres = roleId("postgres");
    uint32_t databaseId = ~0u;
    ASSERT_TRUE(catalog.lookupDatabase("postgres", databaseId));
    // The resolved id is signed to leave room for -1, while catalog ids are unsigned, hence the
    // cast.
    EXPECT_EQ(resolved.databaseId, static_cast<int32_t>(databaseId));
    EXPECT_EQ(resolved.roleId, postgres);
    // The list holds 0 as well as the user's own role, in ascending order.
    EXPECT_EQ(resolved.roles, (vector<uint32_t>{0, postgres}));
    EXPECT_TRUE(resolved.superuser);
    EXPECT_FALSE(resolved.readOnly);
    // The default path is "$user", "public". No namespace is called postgres, so the first entry
    // drops out, and pg_catalog is put in front because the path does not name it.
    EXPECT_EQ(namespaceNames(resolved.searchNamespaces), (vector<string>{"pg_catalog", "public"}));
    EXPECT_EQ(catalog.namespaces.at(resolved.creationNamespace).name, "public");
    EXPECT_EQ(resolved.generation, settings.generation);
    // The two stamps and the generation record what the result was computed for.
    EXPECT_EQ(resolved.snapshotStamp, transaction.getSnapshot().value());
    EXPECT_EQ(resolved.transactionStamp, transaction.getTransactionId());
}
//---------------------------------------------------------------------------
TEST_F(SessionSettingsResolveTest, SearchPathForms) {
    struct Case {
        vector<string> path;
        vector<string> namespaces;
        const char* creation;
    };
    // Missing names are skipped, and new objects go to the first path entry that exists: "talvo"
    // in the first row. pg_catalog comes first unless the path names it, in which case it keeps
    // its given place. Names match by exact case, so "PG_CATALOG" does not count as naming it.
    // Duplicates stay, as "public" does twice in the fourth row. The implied pg_catalog does not
    // serve as creation target, so the last two rows have none.
    const Case cases[] = {
        {{"talvo", "missing", "public"}, {"pg_catalog", "talvo", "public"}, "talvo"},
        {{"public", "pg_catalog"}, {"public", "pg_catalog"}, "public"},
        {{"PG_CATALOG", "Public", "public"}, {"pg_catalog", "public"}, "public"},
        {{"", "$user", "public", "public"}, {"pg_catalog", "public", "public"}, "public"},
        {{}, {"pg_catalog"}, nullptr},
        {{"missing"}, {"pg_catalog"}, nullptr},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.path));
        settings.set("search_path", c.path);
        ResolvedSessionSettings resolved;
        settings.resolve(catalog, resolved);
        EXPECT_EQ(namespaceNames(resolved.searchNamespaces), c.namespaces);
        if (c.creation) {
            EXPECT_EQ(catalog.namespaces.at(resolved.creationNamespace).name, c.creation);
        } else {
            // 0 stands for no creation namespace.
            EXPECT_EQ(resolved.creationNamespace, 0u);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(SessionSettingsResolveTest, RolesFollowInheritance) {
    // carol is a superuser; bob does not inherit; alice and carol are members of each other
    uint32_t carol = addRole("carol", true, true, {});
    uint32_t bob = addRole("bob", false, false, {carol});
    uint32_t alice = addRole("alice", false, true, {bob});
    // This closes a circle that addRole cannot build, since alice had no id when carol was added.
    // Following the memberships must come to an end in spite of it.
    catalog.roles.at(carol).memberOf = {alice};
    settings.user = "alice";
    ResolvedSessionSettings resolved;
    settings.resolve(catalog, resolved);
    EXPECT_EQ(resolved.roleId, alice);
    // alice inherits, so bob is included; bob does not, so the walk stops there and carol is left
    // out. The list is sorted because the result is ordered by id.
    vector<uint32_t> direct{0, alice, bob};
    sort(direct.begin(), direct.end());
    EXPECT_EQ(resolved.roles, direct);
    // carol is the only superuser of the three and is not reached.
    EXPECT_FALSE(resolved.superuser);

    catalog.roles.at(bob).inherit = true;
    // A second result object is needed: transaction and generation are unchanged, so the first one
    // would be kept as it is, and the edit to bob would not show.
    ResolvedSessionSettings inherited;
    settings.resolve(catalog, inherited);
    vector<uint32_t> expected{0, alice, bob, carol};
    sort(expected.begin(), expected.end());
    EXPECT_EQ(inherited.roles, expected);
    // alice herself is no superuser; the right now comes through bob from carol.
    EXPECT_TRUE(inherited.superuser);
    EXPECT_TRUE(rolesContain(inherited.roles, carol));
}
//---------------------------------------------------------------------------
TEST_F(SessionSettingsResolveTest, MissingDatabaseOrRoleFails) {
    ResolvedSessionSettings resolved;
    // The object first gets a valid result, so that the failure below has something to invalidate.
    settings.resolve(catalog, resolved);
    settings.database = "nodb";
    // Assigning the database does not move the generation. Without this new path the earlier
    // result would be kept and no error raised.
    settings.set("search_path", {"public"});
    auto [state, message] = errorOf([&] { settings.resolve(catalog, resolved); });
    // 40001 is the SQLSTATE for a serialization failure, which tells clients that the transaction
    // can be tried again.
    EXPECT_EQ(state, "40001");
    EXPECT_EQ(message, "database nodb was deleted by a concurrent transaction");
    // A failed resolution is not reused
    EXPECT_EQ(resolved.databaseId, -1);
    EXPECT_THROW(settings.resolve(catalog, resolved), RuntimeException);

    settings.database = "postgres";
    // No new search path is needed this time: the failed result is already marked with -1 and is
    // computed afresh.
    settings.user = "bob";
    tie(state, message) = errorOf([&] { settings.resolve(catalog, resolved); });
    EXPECT_EQ(state, "40001");
    EXPECT_EQ(message, "role bob was deleted by a concurrent transaction");
    EXPECT_EQ(resolved.databaseId, -1);
}
//---------------------------------------------------------------------------
TEST_F(SessionSettingsResolveTest, ResultIsKeptForOneTransactionAndGeneration) {
    ResolvedSessionSettings resolved;
    settings.resolve(catalog, resolved);
    // Same transaction and generation: the result stands
    settings.readOnly = true;
    settings.resolve(catalog, resolved);
    EXPECT_FALSE(resolved.readOnly);
    // A new search path recomputes
    settings.set("search_path", {"talvo"});
    settings.resolve(catalog, resolved);
    EXPECT_TRUE(resolved.readOnly);
    EXPECT_EQ(namespaceNames(resolved.searchNamespaces), (vector<string>{"pg_catalog", "talvo"}));
    // So does a new transaction
    settings.readOnly = false;
    // The same Transaction object begins anew, so the context entered in SetUp still points to it.
    // The generation stays as it was, which leaves the new transaction as the only reason to
    // recompute.
    transaction.commitIfActive();
    transaction.startStatement();
    settings.resolve(catalog, resolved);
    EXPECT_FALSE(resolved.readOnly);
    EXPECT_EQ(resolved.transactionStamp, transaction.getTransactionId());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
