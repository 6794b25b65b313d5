#include "cts/algebra/HashMultimap.hpp"
#include <bit>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The smallest power of two above n / 0.8 (2 when that is 0)
uint64_t capacityFor(uint64_t n)
// The load limit of 80%
{
    uint64_t least = n * 5 / 4;
    if (!least) return 2;
    return std::bit_ceil(least + 1);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t HashMultimap::hash32Of(uint64_t key)
// Fibonacci mixing; 0 is reserved for empty slots
{
    auto h = static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> 32);
    return h ? h : 1;
}
//---------------------------------------------------------------------------
void HashMultimap::place(Entry entry)
// Robin Hood: a resident closer to its home than the probe gives way
{
    uint64_t mask = slots.size() - 1;
    uint64_t index = homeOf(entry.hash32), distance = 0;
    while (slots[index].hash32) {
        uint64_t residentDistance = distanceAt(index);
        if (residentDistance < distance) {
            std::swap(entry, slots[index]);
            distance = residentDistance;
        }
        index = (index + 1) & mask;
        ++distance;
    }
    slots[index] = entry;
    ++occupied;
}
//---------------------------------------------------------------------------
void HashMultimap::rehash(uint64_t capacity)
// Chains keep their overflow indices
{
    std::vector<Entry> old = std::move(slots);
    slots.assign(capacity, Entry{});
    shift = 32 - static_cast<uint32_t>(std::countr_zero(capacity));
    threshold = capacity * 4 / 5;
    occupied = 0;
    for (auto& entry : old)
        if (entry.hash32) place(entry);
}
//---------------------------------------------------------------------------
void HashMultimap::reserve(uint64_t n)
// Nothing below the current threshold
{
    if (!n || n < threshold) return;
    rehash(capacityFor(n));
}
//---------------------------------------------------------------------------
void HashMultimap::insert(uint64_t key, void* value)
// A known key gets an overflow entry directly behind its slot
{
    if (occupied + 1 >= threshold) reserve(2 * occupied + 2);
    uint32_t h = hash32Of(key);
    uint64_t mask = slots.size() - 1;
    for (uint64_t index = homeOf(h), distance = 0; slots[index].hash32 && distanceAt(index) >= distance; index = (index + 1) & mask, ++distance) {
        Entry& resident = slots[index];
        if (resident.hash32 == h && resident.key == key) {
            overflow.push_back(Entry{h, resident.chain, key, value});
            resident.chain = static_cast<uint32_t>(overflow.size());
            return;
        }
    }
    place(Entry{h, 0, key, value});
}
//---------------------------------------------------------------------------
const HashMultimap::Entry* HashMultimap::find(uint64_t key) const
// Stops at an empty slot or where the resident lies closer to its home than the probe
{
    if (slots.empty()) return nullptr;
    uint32_t h = hash32Of(key);
    uint64_t mask = slots.size() - 1;
    for (uint64_t index = homeOf(h), distance = 0; slots[index].hash32 && distanceAt(index) >= distance; index = (index + 1) & mask, ++distance) {
        const Entry& resident = slots[index];
        if (resident.hash32 == h && resident.key == key) return &resident;
    }
    return nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
