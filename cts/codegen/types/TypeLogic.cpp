#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/codegen/types/TypeCast.hpp"
#include "cts/codegen/types/TypeLogicServices.hpp"
#include "cts/codegen/types/TypeLogicUnits.hpp"
#include "rts/runtime/types/TypeOperations.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRProgram.hpp"
#include "cts/ir/IRValue.hpp"
#include "rts/operator/FixedWidthKernels.hpp"
#include "rts/operator/StringKernels.hpp"
#include "rts/runtime/ValueOperation.hpp"
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The logic of a type whose unit does not exist yet: it knows how values
/// are held and which selection primitives filter them, nothing else
class MissingTypeLogic final : public TypeLogic {
    public:
    /// Constructor
    constexpr MissingTypeLogic(PhysicalClass storage, TypeWord type, TypeLogicTables tables) : TypeLogic(storage, selectionTableKindOf(type), tables) {}

    bool isImplemented() const override { return false; }
};
//---------------------------------------------------------------------------
/// The stand-in of a type id
constexpr MissingTypeLogic missingLogicOf(PhysicalClass storage, SqlTypeId id, TypeLogicTables tables = {})
// The scalar type word of the id
{
    return MissingTypeLogic(storage, typeword::make(id), tables);
}
//---------------------------------------------------------------------------
/// The stand-ins, indexed by type id; ids above the last one use entry 0
constinit const MissingTypeLogic missingLogics[maxSqlTypeId + 1] = {
    missingLogicOf(PhysicalClass::Bool, SqlTypeId::Unknown), missingLogicOf(PhysicalClass::Bool, SqlTypeId::Void), missingLogicOf(PhysicalClass::Bool, SqlTypeId::Bool), missingLogicOf(PhysicalClass::Int16, SqlTypeId::SmallInt), missingLogicOf(PhysicalClass::Int32, SqlTypeId::Integer), missingLogicOf(PhysicalClass::Int64, SqlTypeId::BigInt),
    missingLogicOf(PhysicalClass::Int64, SqlTypeId::Numeric), missingLogicOf(PhysicalClass::Data128, SqlTypeId::BigNumeric), missingLogicOf(PhysicalClass::Double, SqlTypeId::Double), missingLogicOf(PhysicalClass::UInt32, SqlTypeId::Char1), missingLogicOf(PhysicalClass::String, SqlTypeId::Char), missingLogicOf(PhysicalClass::String, SqlTypeId::Text),
    missingLogicOf(PhysicalClass::String, SqlTypeId::Bit), missingLogicOf(PhysicalClass::String, SqlTypeId::BitVar), missingLogicOf(PhysicalClass::UInt32, SqlTypeId::Date), missingLogicOf(PhysicalClass::UInt64, SqlTypeId::Time), missingLogicOf(PhysicalClass::UInt64, SqlTypeId::Timestamp), missingLogicOf(PhysicalClass::UInt64, SqlTypeId::TimestampTZ),
    missingLogicOf(PhysicalClass::Data128, SqlTypeId::Interval), missingLogicOf(PhysicalClass::String, SqlTypeId::JSON), missingLogicOf(PhysicalClass::String, SqlTypeId::JSONB), missingLogicOf(PhysicalClass::String, SqlTypeId::Array), missingLogicOf(PhysicalClass::String, SqlTypeId::ByteArray)};
/// The IR type kinds, indexed by physical class
constexpr IRTypeKind irKinds[] = {IRTypeKind::Bool, IRTypeKind::Int16, IRTypeKind::Int32, IRTypeKind::Int64, IRTypeKind::Int32, IRTypeKind::Int64, IRTypeKind::Data128, IRTypeKind::Double, IRTypeKind::Data128};
/// The accessors of the existing units, by type id; null where the unit is missing
const TypeLogic& (*const unitLogics[maxSqlTypeId + 1])() = {
    &unknownLogic, &voidLogic, &boolLogic, &smallIntLogic, &integerLogic, &bigIntLogic, &numericLogic, &bigNumericLogic, &doubleLogic, &char1Logic, &charLogic, &textLogic, &bitLogic, &bitVaryingLogic, &dateLogic, &timeLogic, &timestampLogic, &timestampTZLogic, &intervalLogic, &jsonLogic, &jsonbLogic, &arrayLogic, &byteArrayLogic,
};
/// The logic of a type id: its unit's, else its stand-in
const TypeLogic* logicOfId(uint8_t id)
// The units exist for every id so far; the stand-ins keep ids without one working
{
    return unitLogics[id] ? &unitLogics[id]() : &missingLogics[id];
}
//---------------------------------------------------------------------------
/// The column kernel of a representation; values never read are all equal
const ColumnKernel& kernelOfRepresentation(SelectionTableKind kind)
// One kernel per value representation
{
    switch (kind) {
        case SelectionTableKind::Signed8:
        case SelectionTableKind::Unsigned8:
        case SelectionTableKind::Unsigned16:
        case SelectionTableKind::Uniform: return emptyKernel;
        case SelectionTableKind::Bool: return boolKernel;
        case SelectionTableKind::Signed16: return smallIntKernel;
        case SelectionTableKind::Unsigned32: return uInt32Kernel;
        case SelectionTableKind::Signed32: return integerKernel;
        case SelectionTableKind::Signed64: return bigIntKernel;
        case SelectionTableKind::Unsigned64: return uInt64Kernel;
        case SelectionTableKind::Signed128: return bigNumericKernel;
        case SelectionTableKind::Double: return doubleKernel;
        case SelectionTableKind::Text: return textKernel;
        case SelectionTableKind::ByteString:
        case SelectionTableKind::ByteArray: return byteStringKernel;
        case SelectionTableKind::Bit: return bitKernel;
        case SelectionTableKind::BitVarying: return bitVaryingKernel;
        case SelectionTableKind::Interval: return intervalKernel;
    }
    return emptyKernel;
}
//---------------------------------------------------------------------------
/// The operand's estimate, with the function's distinct count where it changes
std::shared_ptr<ColumnEstimate> unaryEstimate(const UnaryFunction& function, const std::shared_ptr<ColumnEstimate>& operand)
// Unknown without the operand's
{
    if (!operand) return makeUnknownEstimate();
    double before = operand->distinctCount(), after = function.distinctCount(before);
    return after == before ? operand : ColumnEstimate::withDistinctCount(operand, after);
}
//---------------------------------------------------------------------------
/// Only the distinct count is known
std::shared_ptr<ColumnEstimate> binaryEstimate(const BinaryFunction& function, const std::shared_ptr<ColumnEstimate>& left, const std::shared_ptr<ColumnEstimate>& right)
// Unknown without both operands'
{
    if (!left || !right) return makeUnknownEstimate();
    return makeDistinctEstimate(function.distinctCount(left->distinctCount(), right->distinctCount()));
}
//---------------------------------------------------------------------------
/// 1 + the sum of (distinct count - 1) over the arguments
std::shared_ptr<ColumnEstimate> naryEstimate(const std::shared_ptr<ColumnEstimate>* estimates, uint32_t count)
// Unknown when an argument's is
{
    double distinct = 1;
    for (uint32_t i = 0; i < count; ++i) {
        if (!estimates[i]) return makeUnknownEstimate();
        distinct += estimates[i]->distinctCount() - 1;
    }
    return makeDistinctEstimate(distinct);
}
//---------------------------------------------------------------------------
/// The planner's estimates for the operations' defaults
constinit const OperationEstimates operationEstimates{&unaryEstimate, &binaryEstimate, &naryEstimate};
//---------------------------------------------------------------------------
/// The table installed by installTypeLogics
const TypeLogicTable& unitTable()
// Built once from the units' constant-initialised objects
{
    static const TypeLogicTable table = [] {
        TypeLogicTable result{};
        for (uint8_t id = 0; id <= maxSqlTypeId; ++id) result.logics[id] = logicOfId(id);
        result.logics[tableId(SqlTypeId::Array)] = &arrayLogic();
        result.unknownId = &missingLogics[0];
        result.identityCast = &identityCast();
        result.castToText = &castToText();
        result.castFromText = &castFromText();
        result.selectionPrimitives = &selectionPrimitiveTable;
        result.columnKernel = &kernelOfRepresentation;
        result.estimates = &operationEstimates;
        return result;
    }();
    return table;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void installTypeLogics()
// The type logic table, then what values need of code generation
{
    installTypeLogicTable(&unitTable());
    installValueCodeGeneration(&valueEvaluation());
}
//---------------------------------------------------------------------------
IRType TypeLogic::irType() const
// The one mapping of physical classes
{
    return irTypeOfPhysicalClass(physicalClass());
}
//---------------------------------------------------------------------------
IRType irTypeOfPhysicalClass(uint8_t physicalClass)
// One IR type per class
{
    return IRType(irKinds[physicalClass]);
}
//---------------------------------------------------------------------------
SQLValue zeroValueOf(CodeGen& codegen, TypeWord type)
// The type's own zero
{
    return logicForType(type).zeroValue(codegen, type);
}
//---------------------------------------------------------------------------
SQLValue nullValue(CodeGen& codegen, TypeWord type)
// The zero value with the constant true indicator when the type is nullable
{
    SQLValue result = zeroValueOf(codegen, type);
    if (typeword::isNullable(type)) result.isNull = codegen.getProgram().constBool(true);
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
