#include "rts/operator/SystemTables.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
static constexpr const char systemTablesSource[] = "rts/operator/SystemTables";
//---------------------------------------------------------------------------
SystemTable::~SystemTable()
// Out of line
{
}
//---------------------------------------------------------------------------
SystemTable* lookupSystemTable(std::string_view, unsigned)
// No table is registered yet
{
    return nullptr;
}
//---------------------------------------------------------------------------
SystemTable& systemTableById(uint32_t index)
// No table is registered yet, so every number is unknown
{
    throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(systemTablesSource, "unknown system table {0}"), index));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
