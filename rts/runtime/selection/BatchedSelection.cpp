/*
 * Runs the comparison and the null test over the same batch, each into its own stack buffer, and
 * merges both sorted results straight into the caller's array. One write pointer is carried across
 * all batches, and since batches are taken in ascending order the output needs no final sort.
 */
#include "rts/runtime/selection/BatchedSelection.hpp"
#include "rts/runtime/selection/NullSelection.hpp"
#include <algorithm>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The positions per batch
constexpr uint32_t selectionBatchSize = 1024;
//---------------------------------------------------------------------------
/// Writes the sorted union of two ascending lists to out; returns the end of the output
uint32_t* mergeSelections(uint32_t* out, const uint32_t* a, uint32_t n, const uint32_t* b, uint32_t m)
// A position in both lists is written once
{
    uint32_t i = 0, j = 0;
    while (i < n && j < m) {
        uint32_t x = a[i], y = b[j];
        // With a = {3, 7} and b = {5, 7} this writes 3, 5, 7: the shared 7 advances both indexes,
        // otherwise it would be written again.
        if (y < x) {
            *out++ = y;
            ++j;
        } else if (x < y) {
            *out++ = x;
            ++i;
        } else {
            *out++ = x;
            ++i;
            ++j;
        }
    }
    for (; i < n; ++i) *out++ = a[i];
    for (; j < m; ++j) *out++ = b[j];
    return out;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t runSelectionBatched(const SelectionPrimitiveTable& table, SelectionOp op, uint32_t count, uint32_t* positions, const void* column, const void* constants, const uint8_t* stringBase, TypeWord typeWord, ResolvedCollation collation, const uint8_t* nullBase, const NullIndicator& nullIndicator)
// Range path for a dense list, list path otherwise; each batch's result
// follows the previous one and never overtakes the unread input
{
    if (!count) return 0;
    uint32_t scratchA[selectionBatchSize], scratchB[selectionBatchSize];
    auto index = static_cast<uint32_t>(op);
    uint32_t first = positions[0], last = positions[count - 1];
    uint32_t* out = positions;
    // Ascending distinct positions span exactly count values only if there is no gap, as in 10 + 5
    // - 1 == 14. The entries between the ends are not read here.
    if (first + count - 1 == last) {
        uint32_t end = last + 1;
        if (end <= first) return 0;
        for (uint32_t cur = first; cur < end;) {
            // Positions 0 to 2499 give batches ending at 1024, 2048 and 2500. Comparing the
            // remaining distance avoids computing cur + 1024 beyond the range.
            uint32_t batchEnd = (end - cur > selectionBatchSize) ? cur + selectionBatchSize : end;
            uint32_t n = table.range[index](scratchA, column, constants, stringBase, typeWord, cur, collation, batchEnd);
            uint32_t m = selectNull(scratchB, nullBase, &nullIndicator, stringBase, typeWord, cur, collation, batchEnd);
            out = mergeSelections(out, scratchA, n, scratchB, m);
            cur = batchEnd;
        }
        return static_cast<uint32_t>(out - positions);
    }
    for (uint32_t done = 0; done < count;) {
        uint32_t batch = std::min(count - done, selectionBatchSize);
        // Both list forms overwrite their list with the result, so each needs its own copy.
        std::memcpy(scratchA, positions + done, batch * sizeof(uint32_t));
        std::memcpy(scratchB, positions + done, batch * sizeof(uint32_t));
        uint32_t n = table.list[index](batch, scratchA, column, constants, stringBase, typeWord, collation);
        uint32_t m = selectNull(batch, scratchB, nullBase, &nullIndicator, stringBase, typeWord, collation);
        // Both inputs are subsets of this batch, so their union adds at most batch entries and out
        // stays within the part already copied.
        out = mergeSelections(out, scratchA, n, scratchB, m);
        done += batch;
    }
    return static_cast<uint32_t>(out - positions);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
