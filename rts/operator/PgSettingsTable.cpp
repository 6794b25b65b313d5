/*
 * Builds pg_settings in memory on each scan, from two lists fetched at that moment. The
 * constructor declares the sixteen columns to the base class, and produceRows sends every entry of
 * both lists through one row writer, so both kinds of row have the same layout. The writer appends
 * values by position, without column names, so its order of calls must match the constructor's
 * column list in both order and type.
 */
#include "rts/operator/PgSettingsTable.hpp"
#include "infra/util/Setting.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A text column type word; all but name, setting and short_desc are nullable
constexpr TypeWord pgSettingsText(bool nullable) { return typeword::make(SqlTypeId::Text, 0, 0, nullable); }
//---------------------------------------------------------------------------
/// Appends one row: name, setting and short_desc hold values, every other column is NULL
void writePgSettingsRow(SystemTableScanOperator::Reader& reader, std::string_view name, std::string_view setting, std::string_view description)
// unit and category, then short_desc, then ten text columns and sourceline
{
    reader.appendText(name);
    reader.appendText(setting);
    // The counts here and in the loop below have to cover every column: 3 values + 2 + 10 NULL
    // texts + sourceline = 16. A column added to the constructor needs an append at the same
    // position.
    for (unsigned i = 0; i < 2; ++i) reader.appendNullText(); // unit, category
    reader.appendText(description);
    for (unsigned i = 0; i < 10; ++i) reader.appendNullText(); // extra_desc .. sourcefile
    // A nullable integer takes two appends, the NULL flag and then the value, so the 0 only fills
    // the slot behind the flag.
    reader.appendNullByte(true); // sourceline
    reader.appendInteger(0);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
PgSettingsTable::PgSettingsTable()
    : SystemTable(systemtables::pgSettingsNumber, "pg_settings", systemtables::pgCatalogNamespace,
                  {{"name", pgSettingsText(false)},
                   {"setting", pgSettingsText(false)},
                   {"unit", pgSettingsText(true)},
                   {"category", pgSettingsText(true)},
                   {"short_desc", pgSettingsText(false)},
                   {"extra_desc", pgSettingsText(true)},
                   {"context", pgSettingsText(true)},
                   {"vartype", pgSettingsText(true)},
                   {"source", pgSettingsText(true)},
                   {"min_val", pgSettingsText(true)},
                   {"max_val", pgSettingsText(true)},
                   {"enumvals", pgSettingsText(true)},
                   {"boot_val", pgSettingsText(true)},
                   {"reset_val", pgSettingsText(true)},
                   {"sourcefile", pgSettingsText(true)},
                   {"sourceline", typeword::make(SqlTypeId::Integer, 0, 0, true)}})
// The columns of the table
{
}
//---------------------------------------------------------------------------
PgSettingsTable::~PgSettingsTable()
// Unregistered by the base
{
}
//---------------------------------------------------------------------------
uint64_t PgSettingsTable::produceRows(SystemTableScanOperator::Reader& reader, uint64_t /*unused*/)
// Both lists are taken first, so that the header is their total
{
    std::vector<SettingRow> fixed = SessionSettings::fixedSettingRows();
    // The vector holds pointers, so a setting's value is read when its row is written, not here.
    std::vector<Setting*> settings = listSettings();
    // The header precedes the first row, so the total must be known by now: 3 fixed entries and 5
    // settings give 8.
    reader.writeHeader(fixed.size() + settings.size());
    uint64_t row = 0;
    for (auto& entry : fixed) {
        reader.beginRow(row++);
        writePgSettingsRow(reader, entry.name, entry.setting, entry.description);
    }
    // Row numbers run on from the first loop: after 3 fixed entries the first setting is row 3.
    for (Setting* setting : settings) {
        reader.beginRow(row++);
        // The joined name is a temporary that lives until the call returns, long enough for the
        // writer's string view.
        writePgSettingsRow(reader, "debug." + std::string(setting->getName()), setting->valueText(), describeSetting(*setting));
    }
    return row;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
