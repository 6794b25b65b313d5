#include "rts/runtime/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "cts/ir/IRProgram.hpp"
#include "cts/ir/IRValue.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/SQLValue.hpp"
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
const RuntimeFunctionDescriptor* TypeLogic::ioFunction(bool /*output*/) const
// No text functions
{
    return nullptr;
}
//---------------------------------------------------------------------------
SQLValue TypeLogic::zeroValue(CodeGen& codegen, TypeWord type) const
// The zero of the class; a constant, so the marker is 2
{
    IRProgram& program = codegen.getProgram();
    uint32_t value;
    switch (storage) {
        case PhysicalClass::Bool: value = program.constBool(false); break;
        case PhysicalClass::Int16: value = irvalue::integerConstant(&codegen, IRTypeCode::Int16, 0); break;
        case PhysicalClass::Int32:
        case PhysicalClass::UInt32: value = irvalue::integerConstant(&codegen, IRTypeCode::Int32, 0); break;
        case PhysicalClass::Int64:
        case PhysicalClass::UInt64: value = irvalue::integerConstant(&codegen, IRTypeCode::Int64, 0); break;
        case PhysicalClass::Double: value = IRDouble(codegen, 0.0).id; break;
        default: value = IRData128(codegen, 0, 0).id; break;
    }
    return SQLValue{&codegen, value, SQLValue::noValue, type, 2};
}
//---------------------------------------------------------------------------
int32_t TypeLogic::compareConstants(const Value& /*a*/, const Value& /*b*/, const Collation* /*collation*/) const
// Not comparable
{
    return -2;
}
//---------------------------------------------------------------------------
int32_t TypeLogic::coerceConstant(Value& /*value*/, TypeWord /*target*/, int32_t /*rounding*/) const
// Not convertible
{
    return 0;
}
//---------------------------------------------------------------------------
const SelectionPrimitiveTable& TypeLogic::selectionPrimitives() const
// The table of the representation given at construction
{
    return typeLogicTable().selectionPrimitives(selection);
}
//---------------------------------------------------------------------------
const ColumnKernel& TypeLogic::columnKernel() const
// The kernel of the representation of the selection primitives
{
    return typeLogicTable().columnKernel(selection);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
