#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/codegen/types/TypeLogicUnits.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRProgram.hpp"
#include "cts/ir/IRValue.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The logic of a type whose unit does not exist yet: it knows how values
/// are held and nothing else
class MissingTypeLogic final : public TypeLogic {
    public:
    /// Constructor
    explicit constexpr MissingTypeLogic(PhysicalClass storage) : TypeLogic(storage) {}

    bool isImplemented() const override { return false; }
};
//---------------------------------------------------------------------------
/// The stand-ins, indexed by physical class
constinit const MissingTypeLogic missingLogics[] = {MissingTypeLogic(PhysicalClass::Byte), MissingTypeLogic(PhysicalClass::Int16), MissingTypeLogic(PhysicalClass::Int32), MissingTypeLogic(PhysicalClass::Int64), MissingTypeLogic(PhysicalClass::Bits32), MissingTypeLogic(PhysicalClass::Bits64), MissingTypeLogic(PhysicalClass::Bits128), MissingTypeLogic(PhysicalClass::Double), MissingTypeLogic(PhysicalClass::String)};
/// The IR type kinds, indexed by physical class
constexpr IRTypeKind irKinds[] = {IRTypeKind::Bool, IRTypeKind::Int16, IRTypeKind::Int32, IRTypeKind::Int64, IRTypeKind::Int32, IRTypeKind::Int64, IRTypeKind::Data128, IRTypeKind::Double, IRTypeKind::Data128};
/// The accessors of the existing units, by type id; null where the unit is missing
const TypeLogic& (*const unitLogics[maxSqlTypeId + 1])() = {
    &unknownLogic, &voidLogic, &boolLogic, &smallIntLogic, &integerLogic, &bigIntLogic, &numericLogic, &bigNumericLogic, &doubleLogic, nullptr, nullptr, &textLogic,
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
IRType TypeLogic::irType() const
// The one mapping of physical classes
{
    return irTypeOfPhysicalClass(physicalClass());
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor* TypeLogic::ioFunction(bool /*output*/) const
// No text functions
{
    return nullptr;
}
//---------------------------------------------------------------------------
int32_t TypeLogic::compareConstants(const Value& /*a*/, const Value& /*b*/, const PackingInfo* /*collation*/) const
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
const TypeLogic& logicForType(TypeWord type)
// Arrays and ids without a unit get the stand-in of their physical class
{
    uint8_t id = typeword::id(type);
    if (!typeword::isArray(type) && id <= maxSqlTypeId && unitLogics[id]) return unitLogics[id]();
    return missingLogics[static_cast<uint8_t>(physicalClassOf(type))];
}
//---------------------------------------------------------------------------
IRType irTypeOfPhysicalClass(uint8_t physicalClass)
// One IR type per class
{
    return IRType(irKinds[physicalClass]);
}
//---------------------------------------------------------------------------
SQLValue zeroValue(CodeGen& codegen, TypeWord type)
// The zero of the class; a constant, so the marker is 2
{
    IRProgram& program = codegen.getProgram();
    uint32_t value;
    switch (static_cast<PhysicalClass>(logicForType(type).physicalClass())) {
        case PhysicalClass::Byte: value = program.constBool(false); break;
        case PhysicalClass::Int16: value = irvalue::integerConstant(&codegen, IRTypeCode::Int16, 0); break;
        case PhysicalClass::Int32:
        case PhysicalClass::Bits32: value = irvalue::integerConstant(&codegen, IRTypeCode::Int32, 0); break;
        case PhysicalClass::Int64:
        case PhysicalClass::Bits64: value = irvalue::integerConstant(&codegen, IRTypeCode::Int64, 0); break;
        case PhysicalClass::Double: value = IRDouble(codegen, 0.0).id; break;
        default: value = IRData128(codegen, 0, 0).id; break;
    }
    return SQLValue{&codegen, value, SQLValue::noValue, type, 2};
}
//---------------------------------------------------------------------------
SQLValue nullValue(CodeGen& codegen, TypeWord type)
// The zero value with the constant true indicator when the type is nullable
{
    SQLValue result = zeroValue(codegen, type);
    if (typeword::isNullable(type)) result.nullIndicator = codegen.getProgram().constBool(true);
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
