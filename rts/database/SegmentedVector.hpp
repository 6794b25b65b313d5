#pragma once
//---------------------------------------------------------------------------
#include <atomic>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// An append-only array of pointer slots kept in chunks that never move
/// while the vector lives: chunk 0 holds slots 0-15, chunk k (k >= 1) slots
/// 2^(k+3) to 2^(k+4) - 1. A reader that knows a slot exists reads it
/// without a lock while another thread appends: a new chunk is published
/// before the count that makes its slots exist. Appending is serialised by
/// the caller (the exclusive catalog latch). The objects the slots point to
/// are not owned.
class SegmentedVector {
    public:
    /// The most chunks
    static constexpr unsigned maxChunks = 60;
    /// The slots of chunk 0
    static constexpr uint64_t firstChunkSlots = 16;

    private:
    /// The chunks; published by atomic exchange
    std::atomic<void**> chunks[maxChunks] = {};
    /// The slots in use
    std::atomic<uint64_t> count{0};
    /// The slots allocated: 0, 16, 32, 64, ...
    std::atomic<uint64_t> capacity{0};

    public:
    /// Constructor; no chunks
    SegmentedVector() = default;
    /// Destructor; frees the chunks, not the objects
    ~SegmentedVector();
    SegmentedVector(const SegmentedVector&) = delete;
    SegmentedVector& operator=(const SegmentedVector&) = delete;

    /// The chunk of a slot
    static unsigned chunkOf(uint64_t slot) { return slot < firstChunkSlots ? 0 : static_cast<unsigned>(63 - __builtin_clzll(slot)) - 3; }
    /// The position of a slot within its chunk
    static uint64_t positionOf(uint64_t slot) { return slot < firstChunkSlots ? slot : slot - (uint64_t(1) << (63 - __builtin_clzll(slot))); }

    /// Appends a slot holding null, allocating the next chunk (doubling the
    /// capacity) when the vector is full
    void append();
    /// Appends null slots until slot exists
    void growTo(uint64_t slot);
    /// A slot; it must exist
    void*& at(uint64_t slot) const { return chunks[chunkOf(slot)].load(std::memory_order_acquire)[positionOf(slot)]; }
    /// The slots in use
    uint64_t size() const { return count.load(std::memory_order_acquire); }
    /// The slots allocated
    uint64_t getCapacity() const { return capacity.load(std::memory_order_acquire); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
