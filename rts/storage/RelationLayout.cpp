/*
 * Walks the layout's copy entries to measure a tuple's strings or to assemble one row from column
 * arrays.
 */
#include "rts/storage/RelationLayout.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
uint64_t RelationLayout::longStringBytes(const void* tuple) const
// Sums the string lengths above the inline capacity, NULLs passed over
{
    auto bytes = static_cast<const uint8_t*>(tuple);
    uint64_t total = 0;
    forEachCopyEntry([&](const CopyEntry& entry) {
        if (!isStringKind(entry.kind) || isNullEntry(tuple, entry)) return;
        RuntimeString value;
        // Copies just the string's fixed-size value, whatever its alignment in the tuple.
        std::memcpy(&value, bytes + entry.tupleOffset, sizeof(value));
        // One inline string, one NULL and one 40-byte string that is not inline give 40.
        if (!value.isInline()) total += value.length();
    });
    return total;
}
//---------------------------------------------------------------------------
void RelationLayout::gatherTuple(uint8_t* tuple, const uint8_t* base, uint64_t arrayRows, uint64_t row) const
// The stored NULL values are zeros already
{
    // The NULL bytes form an array of their own, with a stride of nullBytes.
    if (nullBytes) std::memcpy(tuple + nullOffset, base + uint64_t(nullOffset) * arrayRows + row * nullBytes, nullBytes);
    forEachCopyEntry([&](const CopyEntry& entry) {
        uint32_t width = kindWidth(entry.kind);
        // With tupleOffset 8, width 4 and arrayRows 100, row 3 is read at 800 + 12 = 812.
        // arrayRows must be the row count the arrays were laid out for, not the rows filled.
        std::memcpy(tuple + entry.tupleOffset, base + uint64_t(entry.tupleOffset) * arrayRows + row * width, width);
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
