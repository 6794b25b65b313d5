/*
 * Turns requested names into names that are unique within one table and keeps their bytes in an
 * arena. A request is first written into spare arena space and looked up in a chained hash table;
 * while an equal name exists, a counter suffix goes behind it and the lookup repeats. Only then is
 * the entry linked into its bucket and its space counted as used. Linked entries never change
 * their address, so views stay valid while the buckets grow or the table is moved.
 */
#include "cts/ir/IRNameTable.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/HashBytes.hpp"
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The seed of name hashes
constexpr uint64_t nameSeed = 0xd6d018f5;
/// The most decimal digits of a suffix
constexpr uint32_t maxSuffixDigits = 20;
/// The smallest arena chunk
constexpr uint32_t minChunkBytes = 128;
/// The buckets at first
constexpr uint32_t initialBuckets = 16;
//---------------------------------------------------------------------------
/// The hash of a name
uint32_t hashName(const char* bytes, uint32_t length) { return static_cast<uint32_t>(hashBytes(bytes, length, nameSeed)); }
//---------------------------------------------------------------------------
/// Rounds up to the alignment of entries
uint64_t alignEntry(uint64_t bytes) { return (bytes + 7) & ~uint64_t(7); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
IRNameTable::IRNameTable(bool keepNames) : keepNames(keepNames)
// Constructor
{
}
//---------------------------------------------------------------------------
IRNameTable::~IRNameTable()
// Destructor
{
    releaseArena();
}
//---------------------------------------------------------------------------
IRNameTable::IRNameTable(IRNameTable&& other) noexcept
    : buckets(std::move(other.buckets)), chunk(std::exchange(other.chunk, nullptr)), entryCount(std::exchange(other.entryCount, 0)), threshold(std::exchange(other.threshold, 0)),
      shift(std::exchange(other.shift, 28)), arenaBytes(std::exchange(other.arenaBytes, 0)), suffixCounter(other.suffixCounter), keepNames(other.keepNames)
// Move constructor
{
}
//---------------------------------------------------------------------------
IRNameTable& IRNameTable::operator=(IRNameTable&& other) noexcept
// Move assignment
{
    if (this != &other) {
        // The old chunks must go before chunk is overwritten, as nothing else points to them. On
        // self-assignment this would free the names to be kept.
        releaseArena();
        buckets = std::move(other.buckets);
        chunk = std::exchange(other.chunk, nullptr);
        entryCount = std::exchange(other.entryCount, 0);
        // Threshold 0 and shift 28 make the source an empty table again, whose next insertion
        // allocates 16 buckets.
        threshold = std::exchange(other.threshold, 0);
        shift = std::exchange(other.shift, 28);
        arenaBytes = std::exchange(other.arenaBytes, 0);
        suffixCounter = other.suffixCounter;
        keepNames = other.keepNames;
    }
    return *this;
}
//---------------------------------------------------------------------------
void IRNameTable::releaseArena()
// Releases the arena
{
    while (chunk) {
        Chunk* previous = chunk->previous;
        ::operator delete(chunk);
        chunk = previous;
    }
}
//---------------------------------------------------------------------------
IRNameTable::Entry* IRNameTable::reserveEntry(uint64_t length)
// An entry with room for the name and a suffix
{
    // The suffix is not known yet, so there must be room for the longest one. With a 16-byte
    // entry, a 5-byte name needs 16 + 5 + 20 = 41, rounded up to 48.
    uint64_t needed = alignEntry(sizeof(Entry) + length + maxSuffixDigits);
    if (!chunk || chunk->capacity - chunk->used < needed) {
        // New chunks get an eighth of the bytes allocated so far, or more if the name needs it.
        // The rest of the previous chunk stays unused.
        uint64_t capacity = std::max<uint64_t>({minChunkBytes, arenaBytes / 8, needed});
        auto fresh = static_cast<Chunk*>(::operator new(sizeof(Chunk) + capacity));
        fresh->previous = chunk;
        fresh->capacity = static_cast<uint32_t>(capacity);
        fresh->used = 0;
        chunk = fresh;
        arenaBytes += static_cast<uint32_t>(sizeof(Chunk) + capacity);
    }
    // The space is not marked as used here; take does that once the final length is known. A
    // second call before that would return the same bytes.
    return new (chunk->data() + chunk->used) Entry{nullptr, 0, 0};
}
//---------------------------------------------------------------------------
IRNameTable::Entry* IRNameTable::find(Entry* entry) const
// The entry equal to entry, or null
{
    if (!buckets) return nullptr;
    for (Entry* e = buckets[entry->hash >> shift]; e; e = e->next)
        if (e->hash == entry->hash && e->length == entry->length && !memcmp(e->bytes(), entry->bytes(), entry->length)) return e;
    return nullptr;
}
//---------------------------------------------------------------------------
void IRNameTable::growBuckets()
// Doubles the buckets
{
    uint32_t oldCount = buckets ? (1u << (32 - shift)) : 0;
    // The first allocation keeps shift at 28, which already fits 16 buckets (32 - 28 = 4 bits).
    // Each doubling uses one more top bit, so the entries of bucket 5 go to 10 or 11.
    if (buckets) --shift;
    uint32_t newCount = oldCount ? oldCount * 2 : initialBuckets;
    std::unique_ptr<Entry*[]> fresh(new Entry*[newCount]());
    for (uint32_t index = 0; index < oldCount; ++index) {
        for (Entry* e = buckets[index]; e;) {
            Entry* next = e->next;
            Entry*& head = fresh[e->hash >> shift];
            e->next = head;
            head = e;
            e = next;
        }
    }
    buckets = std::move(fresh);
    threshold = newCount * 7 / 10;
}
//---------------------------------------------------------------------------
std::string_view IRNameTable::take(std::string_view requested)
// The unique form of the requested name
{
    if (requested.empty() || !keepNames) return {};
    Entry* entry = reserveEntry(requested.size());
    auto length = static_cast<uint32_t>(requested.size());
    memcpy(entry->bytes(), requested.data(), length);
    entry->length = length;
    entry->hash = hashName(entry->bytes(), length);
    // Each round overwrites the previous suffix, as the digits go to offset length again. If x and
    // x7 are taken and the counter is at 7, x7 is tried and then x8 is kept.
    while (find(entry)) {
        char digits[maxSuffixDigits];
        char* first = formatDecimalBackward(digits + maxSuffixDigits, suffixCounter++);
        auto digitCount = static_cast<uint32_t>(digits + maxSuffixDigits - first);
        memcpy(entry->bytes() + length, first, digitCount);
        entry->length = length + digitCount;
        entry->hash = hashName(entry->bytes(), entry->length);
    }
    // Growing must come before the bucket is picked, as it replaces the array and changes shift.
    // It also creates the array for the first name, when count and threshold are both 0.
    if (entryCount >= threshold) growBuckets();
    Entry*& head = buckets[entry->hash >> shift];
    entry->next = head;
    head = entry;
    ++entryCount;
    // A 5-byte name without a suffix keeps only 16 + 5 = 21 bytes, rounded up to 24; the rest of
    // the reservation is handed out again.
    chunk->used += static_cast<uint32_t>(alignEntry(sizeof(Entry) + entry->length));
    return std::string_view(entry->bytes(), entry->length);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
