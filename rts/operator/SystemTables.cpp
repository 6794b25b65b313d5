#include "rts/operator/SystemTables.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/operator/PgClassTable.hpp"
#include "rts/operator/PgSettingsTable.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <string>
#include <unordered_map>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char systemTablesSource[] = "rts/operator/SystemTables";
//---------------------------------------------------------------------------
/// The registry's map; the names are the tables' static texts
using SystemTableMap = std::unordered_map<std::string_view, SystemTable*>;
//---------------------------------------------------------------------------
SystemTableMap& systemTableMap()
// Created by the first registration or lookup; destroyed at exit after the
// tables constructed behind it, which unregister themselves first
{
    static SystemTableMap map = [] {
        SystemTableMap created;
        created.max_load_factor(0.9f);
        return created;
    }();
    return map;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
SystemTable::SystemTable(uint32_t number, std::string_view name, uint8_t namespaceSelector, std::initializer_list<std::pair<const char*, TypeWord>> columns)
    : number(number), name(name), namespaceSelector(namespaceSelector)
// Describes the columns with their names and types, then registers
{
    description.name = std::string(name);
    description.columns.resize(columns.size());
    auto column = description.columns.begin();
    for (auto& [columnName, type] : columns) {
        column->name = columnName;
        column->type = type;
        ++column;
    }
    SystemTableRegistry::add(*this);
}
//---------------------------------------------------------------------------
SystemTable::~SystemTable()
// Unregisters before the description goes
{
    SystemTableRegistry::remove(name);
}
//---------------------------------------------------------------------------
void SystemTableRegistry::add(SystemTable& table)
// Insert or replace
{
    systemTableMap()[table.getName()] = &table;
}
//---------------------------------------------------------------------------
void SystemTableRegistry::remove(std::string_view name)
// Erase by name
{
    systemTableMap().erase(name);
}
//---------------------------------------------------------------------------
SystemTable* SystemTableRegistry::find(std::string_view name)
// Exact bytes
{
    auto& map = systemTableMap();
    auto found = map.find(name);
    return found == map.end() ? nullptr : found->second;
}
//---------------------------------------------------------------------------
SystemTable* SystemTableRegistry::findByNumber(uint32_t number)
// A walk over the few tables
{
    for (auto& [name, table] : systemTableMap())
        if (table->getNumber() == number) return table;
    return nullptr;
}
//---------------------------------------------------------------------------
SystemTable* lookupSystemTable(std::string_view name, unsigned selector)
// The registered table when it is listed in the selected namespace
{
    SystemTable* table = SystemTableRegistry::find(name);
    return (table && table->getNamespaceSelector() == selector) ? table : nullptr;
}
//---------------------------------------------------------------------------
SystemTable& systemTableById(uint32_t index)
// A number that names no table is an internal failure
{
    if (SystemTable* table = SystemTableRegistry::findByNumber(index)) return *table;
    throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(systemTablesSource, "unknown system table {0}"), index));
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The system tables, registered in this order while the process starts
PgClassTable pgClassTable;
PgSettingsTable pgSettingsTable;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
