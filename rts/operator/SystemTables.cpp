/*
 * Resolves system tables by name or number through the shared registry of descriptions, and
 * defines the table objects whose constructors enter them there.
 */
#include "rts/operator/SystemTables.hpp"
#include "rts/operator/PgClassTable.hpp"
#include "rts/operator/PgSettingsTable.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
SystemTable* lookupSystemTable(std::string_view name, unsigned selector)
// Every registered description is a system table
{
    // A null result passes through the cast unchanged, so a name without a table still yields
    // null.
    return static_cast<SystemTable*>(lookupSystemTableDescription(name, selector));
}
//---------------------------------------------------------------------------
SystemTable& systemTableById(uint32_t index)
// As lookupSystemTable
{
    // The downcast is unchecked and holds only while SystemTable objects alone are registered.
    return static_cast<SystemTable&>(systemTableDescriptionById(index));
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The system tables, registered in this order while the process starts
PgClassTable pgClassTable;
// Nothing refers to these objects by name; constructing them is what lets the lookups find them.
PgSettingsTable pgSettingsTable;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
