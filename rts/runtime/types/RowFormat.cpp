/*
 * Computes the layout of a row in two passes: the first assigns all offsets and the ordinary null
 * bits, the second numbers the null bits of the separate range, which can start only once the
 * ordinary ones are counted.
 */
#include "rts/runtime/types/RowFormat.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void RowFormat::setTypes(const TypeWord* types, uint32_t count, uint32_t separateBegin, uint32_t separateEnd)
// Null bits in order, the separate range's from the next byte boundary on;
// offsets as running sums
{
    this->types.assign(types, types + count);
    entries.resize(count);
    auto separate = [separateBegin, separateEnd](uint32_t index) { return index >= separateBegin && index < separateEnd; };
    uint32_t nullable = 0, offset = 0;
    for (uint32_t index = 0; index < count; ++index) {
        // Separate attributes get a provisional 0 here, replaced below if they are nullable.
        entries[index].nullBit = (typeword::isNullable(types[index]) && !separate(index)) ? nullable++ : 0;
        entries[index].offset = offset;
        offset += physicalClassSizes[static_cast<uint8_t>(physicalClassOf(types[index]))];
    }
    // With 3 ordinary nullable attributes this rounds up to bit 8, so two separate ones take bits
    // 8 and 9 and the row has 2 null bytes. With none it stays 0.
    uint32_t separateNullable = (nullable + 7) / 8 * 8;
    for (uint32_t index = separateBegin; index < std::min(separateEnd, count); ++index)
        if (typeword::isNullable(types[index])) entries[index].nullBit = separateNullable++;
    nullByteCount = (std::max(nullable, separateNullable) + 7) / 8;
    dataSize = offset;
    totalSize = dataSize + nullByteCount;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
