#include "rts/runtime/selection/block/BlockPredicate.hpp"
#include <algorithm>
#include <cassert>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The result word: the row to resume from and the number of positions
constexpr uint64_t batchResult(uint32_t nextRow, uint32_t count) { return (static_cast<uint64_t>(nextRow) << 32) | count; }
//---------------------------------------------------------------------------
/// Writes the dense range [first, first + count) by its two ends
inline void writeDenseRange(uint32_t* positions, uint32_t first, uint32_t count)
// The entries between keep what they hold
{
    positions[0] = first;
    positions[count - 1] = first + count - 1;
}
//---------------------------------------------------------------------------
/// Runs a prepared predicate on a position list
inline uint32_t runPredicate(const BlockPredicate& predicate, uint32_t count, uint32_t* positions)
// Decoding primitives receive the record itself
{
    const void* values = predicate.evaluator ? static_cast<const void*>(&predicate) : predicate.data;
    return predicate.primitive(count, positions, values, predicate.constants, nullptr, predicate.type, predicate.collation);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint64_t nextBlockMatches(const BlockPredicateSet& set, uint32_t* positions, uint32_t capacity, uint32_t from, uint32_t to)
// Fill cycles: dense chunks through the first predicate until more than half
// of the room is accepted, then the others narrow what was accepted
{
    assert(from < to && set.firstRow <= set.rowLimit);
    if (!capacity) return batchResult(from, 0);
    if (set.rowLimit <= from || set.firstRow >= to) return batchResult(to, 0);
    const uint32_t start = std::max(from, set.firstRow), end = std::min(to, set.rowLimit);
    if (!set.predicateCount) {
        uint32_t n = std::min(end - start, capacity);
        writeDenseRange(positions, start, n);
        return batchResult(start + n, n);
    }
    uint32_t produced = 0, cur = start;
    while (cur < end) {
        const uint32_t room = std::min(capacity - produced, end - cur);
        uint32_t accepted = 0;
        do {
            uint32_t chunk = std::min(end - cur, room - accepted);
            uint32_t* list = positions + produced + accepted;
            writeDenseRange(list, cur, chunk);
            cur += chunk;
            accepted += runPredicate(set.predicate(0), chunk, list);
        } while (accepted <= room / 2 && cur < end);
        for (uint32_t index = 1; index < set.predicateCount && accepted; ++index) accepted = runPredicate(set.predicate(index), accepted, positions + produced);
        produced += accepted;
        if (produced >= capacity / 2) break;
    }
    return batchResult(cur, produced);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
