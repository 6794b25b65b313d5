#include "rts/database/SystemTableRegistry.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <string>
#include <unordered_map>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char systemTableRegistrySource[] = "rts/database/SystemTableRegistry";
//---------------------------------------------------------------------------
/// The registry's map; the names are the tables' static texts
using SystemTableMap = std::unordered_map<std::string_view, SystemTableDescription*>;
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
SystemTableDescription::SystemTableDescription(uint32_t number, std::string_view name, uint8_t namespaceSelector, std::initializer_list<std::pair<const char*, TypeWord>> columns)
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
SystemTableDescription::~SystemTableDescription()
// Unregisters before the description goes
{
    SystemTableRegistry::remove(name);
}
//---------------------------------------------------------------------------
void SystemTableRegistry::add(SystemTableDescription& table)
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
SystemTableDescription* SystemTableRegistry::find(std::string_view name)
// Exact bytes
{
    auto& map = systemTableMap();
    auto found = map.find(name);
    return found == map.end() ? nullptr : found->second;
}
//---------------------------------------------------------------------------
SystemTableDescription* SystemTableRegistry::findByNumber(uint32_t number)
// A walk over the few tables
{
    for (auto& [name, table] : systemTableMap())
        if (table->getNumber() == number) return table;
    return nullptr;
}
//---------------------------------------------------------------------------
SystemTableDescription* lookupSystemTableDescription(std::string_view name, unsigned selector)
// The registered table when it is listed in the selected namespace
{
    SystemTableDescription* table = SystemTableRegistry::find(name);
    return (table && table->getNamespaceSelector() == selector) ? table : nullptr;
}
//---------------------------------------------------------------------------
SystemTableDescription& systemTableDescriptionById(uint32_t index)
// A number that names no table is an internal failure
{
    if (SystemTableDescription* table = SystemTableRegistry::findByNumber(index)) return *table;
    throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(systemTableRegistrySource, "unknown system table {0}"), index));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
