#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRProgram.hpp"
#include "cts/ir/IRValue.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The logic objects, indexed by physical class
constexpr TypeLogic logics[] = {TypeLogic(PhysicalClass::Byte), TypeLogic(PhysicalClass::Int16), TypeLogic(PhysicalClass::Int32), TypeLogic(PhysicalClass::Int64), TypeLogic(PhysicalClass::Bits32), TypeLogic(PhysicalClass::Bits64), TypeLogic(PhysicalClass::Bits128), TypeLogic(PhysicalClass::Double), TypeLogic(PhysicalClass::String)};
/// The IR type kinds, indexed by physical class
constexpr IRTypeKind irKinds[] = {IRTypeKind::Bool, IRTypeKind::Int16, IRTypeKind::Int32, IRTypeKind::Int64, IRTypeKind::Int32, IRTypeKind::Int64, IRTypeKind::Data128, IRTypeKind::Double, IRTypeKind::Data128};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const TypeLogic& logicForType(TypeWord type)
// Arrays are held as strings, which physicalClassOf already tells
{
    return logics[static_cast<uint8_t>(physicalClassOf(type))];
}
//---------------------------------------------------------------------------
IRType irTypeOfPhysicalClass(uint8_t physicalClass)
// One IR type per class
{
    return IRType(irKinds[physicalClass]);
}
//---------------------------------------------------------------------------
SQLValue nullValue(CodeGen& codegen, TypeWord type)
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
    uint32_t nullIndicator = typeword::isNullable(type) ? program.constBool(true) : SQLValue::noValue;
    return SQLValue{&codegen, value, nullIndicator, type, 2};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
