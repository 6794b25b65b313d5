/*
 * Filters positions by whether a column is NULL, reading the null-indicator bytes and not the
 * column's values. The four public functions cast their untyped constants to a NullIndicator and
 * choose what the masked byte must equal: the mask itself for NULL, 0 for not NULL. One shared
 * loop serves ranges and one serves lists, and the list loop hands gapless lists to the range
 * loop.
 */
#include "rts/runtime/selection/NullSelection.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Keeps the positions of [begin, end) whose indicator byte, masked, equals want
uint32_t selectNullsInRange(uint32_t* out, const void* nullBase, const NullIndicator& indicator, uint8_t want, uint32_t begin, uint32_t end)
// Packed indicators (stride 1) have their own loop
{
    if (begin == end) return 0;
    uint32_t* start = out;
    uint8_t mask = indicator.mask;
    // Only the first byte's address is multiplied out; the loops then step by the stride. With
    // offset 1, stride 2 and begin 4 the first byte read is at 9.
    const uint8_t* byte = static_cast<const uint8_t*>(nullBase) + indicator.offset + static_cast<uint32_t>(begin * indicator.stride);
    if (indicator.stride == 1) {
        for (uint32_t p = begin; p != end; ++p, ++byte) {
            *out = p;
            // A rejected position stays in the slot until the next candidate overwrites it, so out
            // needs room for every candidate, not just the kept ones. If 4 and 6 of [4, 7)
            // qualify, 5 is stored in slot 1, replaced by 6, and the result is 2.
            out += (*byte & mask) == want;
        }
    } else {
        uint32_t stride = indicator.stride;
        for (uint32_t p = begin; p != end; ++p, byte += stride) {
            *out = p;
            out += (*byte & mask) == want;
        }
    }
    return static_cast<uint32_t>(out - start);
}
//---------------------------------------------------------------------------
/// Keeps the listed positions whose indicator byte, masked, equals want
uint32_t selectNullsInList(uint32_t count, uint32_t* positions, const void* nullBase, const NullIndicator& indicator, uint8_t want)
// A dense list is a range; otherwise each listed byte is read
{
    // Must come first: with count 0 there is no first entry, and count - 1 would wrap around.
    if (!count) return 0;
    uint32_t first = positions[0];
    // Relies on strictly ascending input: 3, 4, 5 gives 3 + 3 - 1 = 5 and is dense, while 3, 5, 6
    // is not. The range loop may overwrite the list because it never reads it.
    if (first + count - 1 == positions[count - 1]) return selectNullsInRange(positions, nullBase, indicator, want, first, first + count);
    uint32_t* out = positions;
    uint8_t mask = indicator.mask;
    const uint8_t* base = static_cast<const uint8_t*>(nullBase) + indicator.offset;
    if (indicator.stride == 1) {
        for (uint32_t index = 0; index < count; ++index) {
            uint32_t p = positions[index];
            *out = p;
            out += (base[p] & mask) == want;
        }
    } else {
        uint32_t stride = indicator.stride;
        for (uint32_t index = 0; index < count; ++index) {
            // Read before the store, since out may point at this very entry; it never passes
            // index, so unread entries stay intact.
            uint32_t p = positions[index];
            *out = p;
            out += (base[static_cast<uint32_t>(p * stride)] & mask) == want;
        }
    }
    return static_cast<uint32_t>(out - positions);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t selectNull(uint32_t* out, const void* nullBase, const void* indicator, const uint8_t* /*stringBase*/, TypeWord /*typeWord*/, uint32_t begin, ResolvedCollation /*collation*/, uint32_t end)
// The masked byte equals the mask
{
    auto& nulls = *static_cast<const NullIndicator*>(indicator);
    return selectNullsInRange(out, nullBase, nulls, nulls.mask, begin, end);
}
//---------------------------------------------------------------------------
uint32_t selectNotNull(uint32_t* out, const void* nullBase, const void* indicator, const uint8_t* /*stringBase*/, TypeWord /*typeWord*/, uint32_t begin, ResolvedCollation /*collation*/, uint32_t end)
// The masked byte is 0
{
    // As the mask has a single bit, this keeps exactly the positions that selectNull drops.
    return selectNullsInRange(out, nullBase, *static_cast<const NullIndicator*>(indicator), 0, begin, end);
}
//---------------------------------------------------------------------------
uint32_t selectNull(uint32_t count, uint32_t* positions, const void* nullBase, const void* indicator, const uint8_t* /*stringBase*/, TypeWord /*typeWord*/, ResolvedCollation /*collation*/)
// The masked byte equals the mask
{
    auto& nulls = *static_cast<const NullIndicator*>(indicator);
    return selectNullsInList(count, positions, nullBase, nulls, nulls.mask);
}
//---------------------------------------------------------------------------
uint32_t selectNotNull(uint32_t count, uint32_t* positions, const void* nullBase, const void* indicator, const uint8_t* /*stringBase*/, TypeWord /*typeWord*/, ResolvedCollation /*collation*/)
// The masked byte is 0
{
    return selectNullsInList(count, positions, nullBase, *static_cast<const NullIndicator*>(indicator), 0);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
