#include "cts/algebra/ChainedHashIndex.hpp"
#include <bit>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
uint32_t ChainedHashIndex::tagOf(uint64_t hash)
// Fibonacci hashing; the high word of the product
{
    uint64_t product = hash * 0x9e3779b97f4a7c15ull;
    return (product >> 32) ? static_cast<uint32_t>(product >> 32) : 1;
}
//---------------------------------------------------------------------------
void ChainedHashIndex::place(Entry entry)
// A resident closer to its home slot than the carried entry yields its slot
{
    uint64_t position = homeSlot(entry.tag), distance = 0;
    while (true) {
        Entry& slot = slots[position];
        if (!slot.tag) {
            slot = entry;
            return;
        }
        uint64_t residentDistance = (position - homeSlot(slot.tag)) & mask();
        if (residentDistance < distance) {
            std::swap(slot, entry);
            distance = residentDistance;
        }
        position = (position + 1) & mask();
        ++distance;
    }
}
//---------------------------------------------------------------------------
void ChainedHashIndex::grow(uint64_t count)
// The smallest power of two that holds count at a fill of 0.8; chains move with their slot entries
{
    if (count < threshold) return;
    auto scaled = static_cast<uint64_t>(static_cast<double>(count) / 0.8);
    uint32_t newShift = scaled ? static_cast<uint32_t>(std::countl_zero(static_cast<uint32_t>(scaled))) : 31;
    uint64_t oldCapacity = capacity();
    std::unique_ptr<Entry[]> oldSlots = std::move(slots);
    shift = newShift;
    slots = std::make_unique<Entry[]>(uint64_t(1) << (32 - shift));
    threshold = static_cast<uint64_t>(static_cast<double>(capacity()) * 0.8);
    for (uint64_t index = 0; index < oldCapacity; ++index)
        if (oldSlots[index].tag) place(oldSlots[index]);
}
//---------------------------------------------------------------------------
const ChainedHashIndex::Entry* ChainedHashIndex::lookup(uint64_t hash) const
// Probes until an empty slot or a resident closer to its home than the probe
{
    if (!slots) return nullptr;
    uint32_t tag = tagOf(hash);
    uint64_t home = homeSlot(tag);
    for (uint64_t probe = 0;; ++probe) {
        uint64_t position = (home + probe) & mask();
        const Entry& slot = slots[position];
        if (!slot.tag) return nullptr;
        if (slot.tag == tag && slot.hash == hash) return &slot;
        if (((position - homeSlot(slot.tag)) & mask()) < probe) return nullptr;
    }
}
//---------------------------------------------------------------------------
void ChainedHashIndex::insert(uint64_t hash, uint32_t value)
// A known hash gets an overflow entry at the head of its chain, a new one a slot
{
    if (occupied + 1 >= threshold) grow(2 * occupied + 2);
    if (auto* head = const_cast<Entry*>(lookup(hash))) {
        uint64_t position;
        if (freeOverflow) {
            position = freeOverflow;
            freeOverflow = overflow[position - 1].next;
        } else {
            overflow.push_back({});
            position = overflow.size();
        }
        overflow[position - 1] = {head->tag, head->next, hash, value};
        head->next = static_cast<uint32_t>(position);
        ++entries;
        return;
    }
    place({tagOf(hash), 0, hash, value});
    ++entries;
    ++occupied;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
