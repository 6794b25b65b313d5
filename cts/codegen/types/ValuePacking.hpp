#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/types/SQLValue.hpp"
#include <array>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CodeGen;
class IRUInt64;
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
/// The row hash in generated code: the hash of the values, in order, as
/// one 64-bit IR value, equal to packValues of the same values (see there)
/// with variant = crcForSingleWord. Hash tables pass true, hash
/// partitioning false; the code that builds a structure and the code that
/// probes it pass the same flag. Strings under a collation as in packValues.
IRValue generateValuePacking(CodeGen& codegen, const PackedValue* values, uint32_t count, bool crcForSingleWord);
//---------------------------------------------------------------------------
/// A partitioning key of partitionOfKeys
struct PartitionKey {
    /// The index of the attribute
    uint32_t attribute;
    /// How its value is packed
    PackingInfo packing;
};
/// The partition (0 to 1023) of a new tuple: the packing of the key
/// attributes' values, in key order, AND 1023
IRUInt64 partitionOfKeys(CodeGen& codegen, const PartitionKey* keys, uint64_t count, const SQLValue* attributes);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
