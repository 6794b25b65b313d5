/*
 * Grows an array of pointer slots chunk by chunk without moving filled ones, so readers that
 * learned of a slot through size can keep using it during an append.
 */
#include "rts/database/SegmentedVector.hpp"
#include <cassert>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
SegmentedVector::~SegmentedVector()
// The chunks only
{
    for (auto& chunk : chunks) delete[] chunk.load();
}
//---------------------------------------------------------------------------
void SegmentedVector::append()
// The chunk is published before the count that makes its slots exist
{
    uint64_t used = count.load(std::memory_order_relaxed);
    uint64_t allocated = capacity.load(std::memory_order_relaxed);
    if (used == allocated) {
        // A later chunk is as large as all before it: at 32 allocated slots, chunkOf(32) is 2 and
        // 32 more slots make 64.
        uint64_t slots = allocated ? allocated : firstChunkSlots;
        unsigned chunk = chunkOf(allocated);
        assert(chunk < maxChunks);
        [[maybe_unused]] void** previous = chunks[chunk].exchange(new void*[slots], std::memory_order_acq_rel);
        assert(!previous);
        capacity.store(allocated + slots, std::memory_order_release);
    }
    // The new chunk's slots start uninitialised, so null must be written before the count's
    // release store shows the slot to readers.
    at(used) = nullptr;
    count.store(used + 1, std::memory_order_release);
}
//---------------------------------------------------------------------------
void SegmentedVector::growTo(uint64_t slot)
// One slot at a time
{
    while (size() <= slot) append();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
