#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// An open-addressing multimap from 64-bit keys to pointers (expressions by
/// their structural hash). The slot array holds one entry per distinct key,
/// placed by Robin Hood probing; further entries of a key live in an overflow
/// vector, chained behind the key's slot. Not owning the values.
class HashMultimap {
    public:
    /// One entry
    struct Entry {
        /// The high 32 bits of the mixed key (never 0); 0 marks an empty slot
        uint32_t hash32 = 0;
        /// 1-based overflow index of the next entry of the same key; 0 for none
        uint32_t chain = 0;
        /// The key
        uint64_t key = 0;
        /// The value
        void* value = nullptr;
    };

    private:
    /// The slot array; its size is 2^(32 - shift), or 0 before the first insertion
    std::vector<Entry> slots;
    /// The entries behind the first one of a key
    std::vector<Entry> overflow;
    /// 32 minus the log2 of the capacity
    uint32_t shift = 32;
    /// The number of occupied slots
    uint64_t occupied = 0;
    /// The occupied-slot count at which the map grows
    uint64_t threshold = 0;

    /// The hash32 of a key
    static uint32_t hash32Of(uint64_t key);
    /// The home slot of a hash32
    uint64_t homeOf(uint32_t hash32) const { return hash32 >> shift; }
    /// The probe distance of the entry in slot index
    uint64_t distanceAt(uint64_t index) const { return (index - homeOf(slots[index].hash32)) & (slots.size() - 1); }
    /// Place an entry of a key not yet in the slot array, without growing
    void place(Entry entry);
    /// Rebuild the slot array with a capacity
    void rehash(uint64_t capacity);

    public:
    /// Make room for n entries without growing during their insertion
    void reserve(uint64_t n);
    /// Add an entry; entries of an existing key are chained behind it
    void insert(uint64_t key, void* value);
    /// The first entry of a key, or null
    const Entry* find(uint64_t key) const;
    /// The next entry of the same key, or null
    const Entry* next(const Entry* entry) const { return entry->chain ? &overflow[entry->chain - 1] : nullptr; }
    /// The capacity of the slot array
    uint64_t capacity() const { return slots.size(); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
