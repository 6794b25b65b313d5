#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A stored string value of a column as a non-owning RuntimeString: an
/// out-of-line value stores the offset of its bytes from stringBase, and
/// becomes a borrowed string at stringBase + offset
inline RuntimeString storedStringView(const void* column, uint32_t p, const uint8_t* stringBase)
// Inline values are taken as they are
{
    RuntimeString value;
    __builtin_memcpy(&value, static_cast<const uint8_t*>(column) + static_cast<uint64_t>(p) * sizeof(RuntimeString), sizeof(value));
    uint64_t address = ((reinterpret_cast<uint64_t>(stringBase) + value.word1) & RuntimeString::addressMask) | (uint64_t(RuntimeString::Borrowed) << RuntimeString::classShift);
    value.word1 = value.isInline() ? value.word1 : address;
    return value;
}
//---------------------------------------------------------------------------
/// The selection tables of 16-byte string values (stored values of at most
/// 12 bytes inline, longer ones as offsets from stringBase). The constants
/// are RuntimeStrings that must not be temporaries.
namespace selectiontables {
/// char and text: under the collation pair's order when its locale is
/// set, otherwise unsigned bytewise with a proper prefix first
extern const SelectionPrimitiveTable text;
/// json and jsonb: the shorter value first, values of equal length bytewise
extern const SelectionPrimitiveTable byteString;
/// bytea: unsigned bytewise with a proper prefix first, as the SQL
/// comparison of byte arrays orders them
extern const SelectionPrimitiveTable byteArray;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
