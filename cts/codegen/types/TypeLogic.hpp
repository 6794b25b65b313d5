#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/types/ValuePacking.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include "rts/runtime/types/TypeLogic.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CodeGen;
class IRType;
//---------------------------------------------------------------------------
// The code generation side of the type logic (TypeLogic of rts/runtime/types)
//---------------------------------------------------------------------------
/// The IR type through which values of a physical class are loaded and stored
IRType irTypeOfPhysicalClass(uint8_t physicalClass);
/// The zero value of a type: its logic's zeroValue
SQLValue zeroValueOf(CodeGen& codegen, TypeWord type);
/// NULL of a type: the type's zero value and, for a nullable type, the
/// constant true null indicator
SQLValue nullValue(CodeGen& codegen, TypeWord type);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
