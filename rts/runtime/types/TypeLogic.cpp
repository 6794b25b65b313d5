#include "rts/runtime/types/TypeLogic.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <atomic>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The installed table; installed once at start-up, read by every thread
std::atomic<const TypeLogicTable*> installed{nullptr};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const TypeLogicTable* installTypeLogicTable(const TypeLogicTable* table)
// The caller keeps the table alive
{
    return installed.exchange(table, std::memory_order_acq_rel);
}
//---------------------------------------------------------------------------
const TypeLogicTable& typeLogicTable()
// A lookup before code generation installed its type logics is a fault of the start-up
{
    const TypeLogicTable* table = installed.load(std::memory_order_acquire);
    if (!table) throw RuntimeException(sqlstate::InternalError, sourceMessage("rts/runtime/types/TypeLogic", "the type logics of code generation are not installed"));
    return *table;
}
//---------------------------------------------------------------------------
const TypeLogic& logicForType(TypeWord type)
// Arrays get the array logic, ids beyond the last the stand-in of unknown
{
    const TypeLogicTable& table = typeLogicTable();
    uint8_t id = typeword::id(type);
    if (typeword::isArray(type)) return *table.logics[tableId(SqlTypeId::Array)];
    if (id > maxSqlTypeId) return *table.unknownId;
    return *table.logics[id];
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
