#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A hash index from 64-bit hashes to positions in a list that the caller
/// keeps: open addressing with robin-hood placement, one slot per distinct
/// hash, further positions of the same hash chained in an overflow list
/// (the newest first). The caller compares the listed elements itself, so
/// equal hashes of unequal elements are fine. A zero-initialised index is empty.
class ChainedHashIndex {
    public:
    /// A slot or overflow entry
    struct Entry {
        /// The tag derived from the hash; 0 marks an empty slot
        uint32_t tag;
        /// The 1-based position of the next chain entry in the overflow list; 0 ends the chain
        uint32_t next;
        /// The full hash
        uint64_t hash;
        /// The position in the indexed list
        uint32_t value;
    };

    private:
    /// The slots; capacity many, null before the first insert
    std::unique_ptr<Entry[]> slots;
    /// The further entries of the chains
    std::vector<Entry> overflow;
    /// The number of entries, chained ones included
    uint64_t entries = 0;
    /// The number of occupied slots
    uint64_t occupied = 0;
    /// The number of occupied slots that makes the index grow
    uint64_t threshold = 0;
    /// The 1-based head of the reusable overflow entries (linked through next); 0 for none
    uint64_t freeOverflow = 0;
    /// The capacity is 2^(32 - shift)
    uint32_t shift = 32;

    /// The slot mask
    uint64_t mask() const { return capacity() - 1; }
    /// The home slot of a tag
    uint64_t homeSlot(uint32_t tag) const { return tag >> shift; }
    /// Places a slot entry by robin-hood probing
    void place(Entry entry);
    /// Grows to hold count slot entries, unless below the threshold
    void grow(uint64_t count);

    public:
    /// The tag of a hash: the high 32 bits of hash * 0x9e3779b97f4a7c15, 1 when those are 0
    static uint32_t tagOf(uint64_t hash);

    /// The first entry of the chain of hash, null when there is none
    const Entry* lookup(uint64_t hash) const;
    /// The entry after entry in its chain, null at the end
    const Entry* next(const Entry& entry) const { return entry.next ? &overflow[entry.next - 1] : nullptr; }
    /// Adds the position value under hash
    void insert(uint64_t hash, uint32_t value);

    /// The number of entries
    uint64_t size() const { return entries; }
    /// The number of slots; 0 before the first insert
    uint64_t capacity() const { return slots ? uint64_t(1) << (32 - shift) : 0; }
    /// The number of occupied slots that makes the index grow
    uint64_t getThreshold() const { return threshold; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
