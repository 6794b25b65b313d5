/*
 * Checks the rows of the pg_settings system table against two lists,
 * SessionSettings::fixedSettingRows() and listSettings(). One test builds the expected rows as
 * text in table order, opens a reader on the table and compares row by row. The other looks at the
 * name column alone and makes sure that six parameters are absent. Both read through ReaderStorage
 * and decodeRow, which gives a row as one string per column.
 */
#include "rts/operator/PgSettingsTable.hpp"
#include "infra/util/Setting.hpp"
#include "rts/operator/SystemTableTestSupport.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace pgsettingstabletest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::systemtabletest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A row with name, setting and short_desc, NULL elsewhere
vector<string> settingsRow(const string& name, const string& setting, const string& description) {
    // The width comes from the table, so the vector can be compared as a whole with what decodeRow
    // returns. A column not set below has to decode to the text NULL.
    vector<string> row(PgSettingsTable::columnCount, "NULL");
    row[0] = name;
    row[1] = setting;
    row[4] = description;
    return row;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(PgSettingsTable, FixedParametersThenTheSettings) {
    vector<vector<string>> expected;
    auto fixed = SessionSettings::fixedSettingRows();
    // Ends the test when the list is empty, since front() and back() of an empty vector are
    // undefined.
    ASSERT_FALSE(fixed.empty());
    EXPECT_EQ(fixed.front().name, "allow_system_table_mods");
    EXPECT_EQ(fixed.back().name, "zero_damaged_pages");
    for (auto& entry : fixed) expected.push_back(settingsRow(entry.name, entry.setting, entry.description));
    auto settings = listSettings();
    ASSERT_FALSE(settings.empty());
    // The table shows these names with the prefix debug. and lists them after the fixed rows, in
    // the order of listSettings(), because the comparison below goes by row position.
    for (Setting* setting : settings) expected.push_back(settingsRow("debug." + string(setting->getName()), setting->valueText(), describeSetting(*setting)));

    SystemTable& table = systemTableById(systemtables::pgSettingsNumber);
    ReaderStorage storage(table.getNumber());
    auto& reader = storage.reader();
    EXPECT_EQ(headerOf(reader), expected.size());
    // Asserted rather than expected: the loop indexes expected with the reader's row numbers and
    // would run past its end if the table had more rows.
    ASSERT_EQ(reader.rowCount, expected.size());
    for (uint64_t row = 0; row < reader.rowCount; ++row) {
        SCOPED_TRACE(expected[row][0]);
        EXPECT_EQ(decodeRow(reader, table, row), expected[row]);
    }
}
//---------------------------------------------------------------------------
TEST(PgSettingsTable, SessionDependentParametersAreLeftOut) {
    SystemTable& table = systemTableById(systemtables::pgSettingsNumber);
    ReaderStorage storage(table.getNumber());
    for (uint64_t row = 0; row < storage.reader().rowCount; ++row) {
        string name = decodeRow(storage.reader(), table, row)[0];
        // name is a string, so this compares text and not addresses.
        for (const char* left : {"DateStyle", "IntervalStyle", "TimeZone", "search_path", "bytea_output", "transaction_read_only"}) EXPECT_NE(name, left);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
