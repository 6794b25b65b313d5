#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/types/SQLValue.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CodeGen;
class IRType;
//---------------------------------------------------------------------------
/// The code generation logic of a SQL type. So far it tells how the values
/// are held; one shared object per physical class.
class TypeLogic {
    /// How the values are held
    PhysicalClass storage;

    public:
    /// Constructor
    explicit constexpr TypeLogic(PhysicalClass storage) : storage(storage) {}

    /// The physical class 0 to 8 of the values
    uint8_t physicalClass() const { return static_cast<uint8_t>(storage); }
};
//---------------------------------------------------------------------------
/// The logic of a type; an array type word gives the array type's logic
const TypeLogic& logicForType(TypeWord type);
/// The IR type through which values of a physical class are loaded and stored
IRType irTypeOfPhysicalClass(uint8_t physicalClass);
/// NULL of a type: the type's zero value and, for a nullable type, the
/// constant true null indicator
SQLValue nullValue(CodeGen& codegen, TypeWord type);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
