#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/types/SQLValue.hpp"
#include <array>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CodeGen;
class IRValue;
//---------------------------------------------------------------------------
/// The 16 bytes of packing information of a value (its collation record)
using PackingInfo = std::array<uint8_t, 16>;
//---------------------------------------------------------------------------
/// A value to pack with its packing information
struct PackedValue {
    /// The value
    SQLValue value;
    /// How to pack it
    PackingInfo packing;
};
//---------------------------------------------------------------------------
/// The value packing of the type code generation: emits the hash of the
/// values, in order, as one 64-bit IR value. Equal values (NULL equal to
/// NULL) give equal packings; the hash itself is the type code generation's
/// to define. Mode 0 packs for partitioning; the mode is mixed into the start
/// value. The packing information is not interpreted yet: strings are
/// compared bytewise.
IRValue generateValuePacking(CodeGen& codegen, const PackedValue* values, uint32_t count, uint32_t mode);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
