#include "rts/operator/ChainingHashTable.hpp"
#include "infra/osdep/MemoryPool.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/operator/HashTableInline.hpp"
#include "rts/operator/HashTableSizing.hpp"
#include "rts/operator/LocalStateSlots.hpp"
#include "rts/operator/RangeScan.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <new>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char chainingHashTableSource[] = "rts/operator/ChainingHashTable";
//---------------------------------------------------------------------------
/// Bytes of an entry with its header, rounded up so that entries stay 8-byte aligned
constexpr uint64_t chainingEntryBytes(uint64_t payloadSize) { return (payloadSize + sizeof(ChainingHashTable::Entry) + 7) & ~uint64_t(7); }
//---------------------------------------------------------------------------
/// Sets the filter bits of hash in a filter shared by concurrent builders;
/// the load spares the atomic where the bits are set already
void setFilterBitsShared(uint64_t* word, uint64_t bits)
// Relaxed: probes start after the build has ended
{
    std::atomic_ref<uint64_t> shared(*word);
    if (~shared.load(std::memory_order_relaxed) & bits) shared.fetch_or(bits, std::memory_order_relaxed);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void ChainingHashTable::init(uint8_t* table, uint32_t extraSlotCount, uint32_t filterProbes)
// No directory until createTable or prepareForInsertEntries
{
    auto* result = new (table) ChainingHashTable;
    result->capacity = 0;
    result->directory = nullptr;
    result->shift = 0;
    result->extraSlotCount = extraSlotCount;
    new (&result->storage) TupleMaterializationChunked();
    result->filter = nullptr;
    result->filterShift = 0;
    result->filterProbes = filterProbes;
}
//---------------------------------------------------------------------------
void ChainingHashTable::allocateDirectory(unsigned log2)
// Zero-filled from the transaction's pool; sizes no memory can hold are out of memory
{
    if (log2 > hashTableMaxCapacityLog2) throw RuntimeException(sqlstate::OutOfMemory, sourceMessage(chainingHashTableSource, "out of memory"));
    uint64_t slots = uint64_t(1) << log2;
    auto* words = static_cast<uint64_t*>(currentTransaction()->memoryPool.allocate((slots + extraSlotCount) * sizeof(uint64_t), MemoryPool::ZeroFill | MemoryPool::Huge));
    directory = words;
    capacity = slots;
    shift = 64 - log2;
    filter = nullptr;
    filterShift = 0;
    if (filterProbes && log2 >= filterMinCapacityLog2) {
        filter = static_cast<uint64_t*>(currentTransaction()->memoryPool.allocate((slots / 8) * sizeof(uint64_t), MemoryPool::ZeroFill | MemoryPool::Huge));
        filterShift = shift + 3;
    }
}
//---------------------------------------------------------------------------
void ChainingHashTable::releaseFilter(uint64_t* filter, uint64_t capacity)
// The filter has capacity / 8 words
{
    if (filter) currentTransaction()->memoryPool.deallocate(filter, (capacity / 8) * sizeof(uint64_t));
}
//---------------------------------------------------------------------------
void ChainingHashTable::createTable(ChainingHashTable* table, uint64_t n)
// The smallest power of two above n + n/8, at least 32; a negative estimate counts as none
{
    if (static_cast<int64_t>(n) < 0) n = 0;
    table->allocateDirectory(hashTableCapacityLog2(n));
}
//---------------------------------------------------------------------------
uint8_t* ChainingHashTable::insertStoring(ChainingHashTable* table, uint64_t hash, uint64_t payloadSize)
// Pushes the entry in front of its chain; a table without directory gets the smallest one
{
    if (!table->directory) createTable(table, 0);
    uint64_t entryBytes = chainingEntryBytes(payloadSize);
    uint64_t storageBefore = table->storage.total;
    auto* entry = reinterpret_cast<Entry*>(table->storage.append(entryBytes));
    // The storage grows by chunks; only a new chunk can crowd the directory
    if (table->storage.total != storageBefore) table->growIfCrowded(entryBytes);
    uint64_t& word = table->directory[hash >> table->shift];
    entry->hash = hash;
    entry->next = wordEntry(word);
    word = makeWord(entry, word | tagBits(hash));
    if (table->filter) table->filter[hash >> table->filterShift] |= filterBits(hash);
    return entry->payload();
}
//---------------------------------------------------------------------------
void ChainingHashTable::growIfCrowded(uint64_t entryBytes)
// The storage's bytes bound the entry count from above; every chain is
// relinked by its hashes, the extra slots keep their chains
{
    uint64_t bound = storage.total / entryBytes;
    if (bound <= capacity) return;
    uint64_t* oldDirectory = directory;
    uint64_t* oldFilter = filter;
    uint64_t oldCapacity = capacity;
    allocateDirectory(hashTableCapacityLog2(bound));
    for (uint64_t slot = 0; slot < oldCapacity; ++slot) {
        Entry* entry = wordEntry(oldDirectory[slot]);
        while (entry) {
            Entry* following = entry->next;
            uint64_t& word = directory[entry->hash >> shift];
            entry->next = wordEntry(word);
            word = makeWord(entry, word | tagBits(entry->hash));
            if (filter) filter[entry->hash >> filterShift] |= filterBits(entry->hash);
            entry = following;
        }
    }
    for (uint32_t index = 0; index < extraSlotCount; ++index) directory[capacity + index] = oldDirectory[oldCapacity + index];
    currentTransaction()->memoryPool.deallocate(oldDirectory, (oldCapacity + extraSlotCount) * sizeof(uint64_t));
    releaseFilter(oldFilter, oldCapacity);
}
//---------------------------------------------------------------------------
void ChainingHashTable::prepareForInsertEntries(ChainingHashTable* table, uint8_t* header, uint32_t collectorOffset)
// Sums the counts of the collectors of the initialised local states. With
// one collector holding entries no other worker links any: its entries are
// linked here, with plain stores, and its own insertEntries finds it empty
{
    auto* run = reinterpret_cast<GlobalStateHeader*>(header);
    uint64_t total = 0;
    Collector* filled = nullptr;
    uint32_t filledCount = 0;
    forEachInitializedLocalState(run, collectorOffset, [&](uint8_t* bytes) {
        auto* collector = reinterpret_cast<Collector*>(bytes);
        total += collector->count;
        if (collector->head || collector->extraHeads[0] || collector->extraHeads[1]) {
            filled = collector;
            ++filledCount;
        }
    });
    createTable(table, total);
    if (filledCount == 1) table->linkEntries(filled, true);
}
//---------------------------------------------------------------------------
void ChainingHashTable::publish(uint64_t* word, Entry* first, Entry* last, uint64_t tags, bool alone)
// Compare-and-swap loop on the directory word; the run is private until it succeeds
{
    if (alone) {
        last->next = wordEntry(*word);
        *word = makeWord(first, *word | tags);
        return;
    }
    std::atomic_ref<uint64_t> shared(*word);
    uint64_t seen = shared.load(std::memory_order_relaxed);
    while (true) {
        last->next = wordEntry(seen);
        if (shared.compare_exchange_weak(seen, makeWord(first, seen | tags), std::memory_order_release, std::memory_order_relaxed)) return;
    }
}
//---------------------------------------------------------------------------
void ChainingHashTable::linkEntries(Collector* collector, bool alone)
// Links runs of equal hashes as units, then the extra lists, then adopts the
// chunks. The directory words of the entries a few entries ahead are
// prefetched, so that their misses overlap; the look-ahead moves with every
// entry, so it never falls behind into a run already linked, whose next
// pointer leads into other workers' chains
{
    if (!directory) throw RuntimeException(sqlstate::InternalError, sourceMessage(chainingHashTableSource, "hash table inserts before its directory exists"));
    constexpr unsigned prefetchDistance = 8;
    Entry* entry = collector->head;
    Entry* ahead = entry;
    for (unsigned step = 0; ahead && step < prefetchDistance; ++step) ahead = ahead->next;
    auto stepAhead = [&] {
        if (!ahead) return;
        __builtin_prefetch(&directory[ahead->hash >> shift], 1);
        ahead = ahead->next;
    };
    while (entry) {
        stepAhead();
        Entry* last = entry;
        while (last->next && last->next->hash == entry->hash) {
            last = last->next;
            stepAhead();
        }
        Entry* following = last->next;
        if (filter) {
            if (alone)
                filter[entry->hash >> filterShift] |= filterBits(entry->hash);
            else
                setFilterBitsShared(&filter[entry->hash >> filterShift], filterBits(entry->hash));
        }
        publish(&directory[entry->hash >> shift], entry, last, tagBits(entry->hash), alone);
        entry = following;
    }
    for (uint32_t index = 0; index < 2; ++index) {
        Entry* first = collector->extraHeads[index];
        if (!first) continue;
        if (index >= extraSlotCount) throw RuntimeException(sqlstate::InternalError, sourceMessage(chainingHashTableSource, "entry of a missing extra slot"));
        Entry* last = first;
        while (last->next) last = last->next;
        publish(&directory[capacity + index], first, last, 0, alone);
    }
    collector->head = nullptr;
    collector->extraHeads[0] = collector->extraHeads[1] = nullptr;
    collector->tail = &collector->head;
    collector->extraTails[0] = &collector->extraHeads[0];
    collector->extraTails[1] = &collector->extraHeads[1];
    collector->count = 0;
    TupleMaterializationChunked::mergeInto(collector->storage, storage);
    collector->storage.total = 0;
}
//---------------------------------------------------------------------------
void ChainingHashTable::insertEntries(ChainingHashTable* table, Collector* collector)
// Other workers may link into the same words
{
    table->linkEntries(collector, false);
}
//---------------------------------------------------------------------------
bool ChainingHashTable::couldContain(ChainingHashTable* table, uint64_t hash)
// The filter word first, the directory word only behind it
{
    return table->passesFilter(hash) && hasTags(table->directory[hash >> table->shift], hash);
}
//---------------------------------------------------------------------------
bool ChainingHashTable::couldContainByFilter(ChainingHashTable* table, uint64_t hash)
// One filter word
{
    return table->passesFilter(hash);
}
//---------------------------------------------------------------------------
bool ChainingHashTable::couldContainByTags(ChainingHashTable* table, uint64_t hash)
// One directory word
{
    return hasTags(table->directory[hash >> table->shift], hash);
}
//---------------------------------------------------------------------------
void ChainingHashTable::prefetchTests(ChainingHashTable* table, const uint64_t* hashes, uint64_t count)
// One pass per level: by the time a pass reads a word the previous one asked
// for, the others of the batch are on their way
{
    if (!table->directory) return;
    const uint64_t* directory = table->directory;
    const uint64_t* filter = table->filter;
    unsigned shift = table->shift;
    if (filter) {
        unsigned filterShift = table->filterShift;
        for (uint64_t index = 0; index < count; ++index) __builtin_prefetch(&filter[hashes[index] >> filterShift]);
        for (uint64_t index = 0; index < count; ++index)
            if (table->passesFilter(hashes[index])) __builtin_prefetch(&directory[hashes[index] >> shift]);
    } else {
        for (uint64_t index = 0; index < count; ++index) __builtin_prefetch(&directory[hashes[index] >> shift]);
    }
}
//---------------------------------------------------------------------------
void ChainingHashTable::prefetchProbes(ChainingHashTable* table, const uint64_t* hashes, uint64_t count)
// The tests' words, then the first entries of the chains whose tags pass
{
    if (!table->directory) return;
    prefetchTests(table, hashes, count);
    const uint64_t* directory = table->directory;
    const uint64_t* filter = table->filter;
    unsigned shift = table->shift;
    for (uint64_t index = 0; index < count; ++index) {
        uint64_t hash = hashes[index];
        if (filter && !table->passesFilter(hash)) continue;
        uint64_t word = directory[hash >> shift];
        if (!hasTags(word, hash)) continue;
        // The header and the first key bytes may straddle a line
        const auto* entry = reinterpret_cast<const uint8_t*>(wordEntry(word));
        __builtin_prefetch(entry);
        __builtin_prefetch(entry + 31);
    }
}
//---------------------------------------------------------------------------
uint8_t* ChainingHashTable::lookup(ChainingHashTable* table, uint64_t hash)
// Null at once when a tag bit is clear, else the chain's first equal hash
{
    uint64_t word = table->directory[hash >> table->shift];
    if (!hasTags(word, hash)) return nullptr;
    for (Entry* entry = wordEntry(word); entry; entry = entry->next)
        if (entry->hash == hash) return reinterpret_cast<uint8_t*>(entry);
    return nullptr;
}
//---------------------------------------------------------------------------
uint8_t* ChainingHashTable::lookupNext(uint8_t* entry)
// Walks on from entry's successor
{
    auto* current = reinterpret_cast<Entry*>(entry);
    for (Entry* next = current->next; next; next = next->next)
        if (next->hash == current->hash) return reinterpret_cast<uint8_t*>(next);
    return nullptr;
}
//---------------------------------------------------------------------------
uint8_t* ChainingHashTable::getFilter(ChainingHashTable* table)
// As bytes
{
    return reinterpret_cast<uint8_t*>(table->filter);
}
//---------------------------------------------------------------------------
uint8_t* ChainingHashTable::getBegin(ChainingHashTable* table)
// The directory
{
    return reinterpret_cast<uint8_t*>(table->directory);
}
//---------------------------------------------------------------------------
uint8_t* ChainingHashTable::getEnd(ChainingHashTable* table)
// Hashed and extra slots; the directory itself without one
{
    if (!table->directory) return reinterpret_cast<uint8_t*>(table->directory);
    return reinterpret_cast<uint8_t*>(table->directory + table->capacity + table->extraSlotCount);
}
//---------------------------------------------------------------------------
void ChainingHashTable::destroy(uint8_t* table)
// The directory, then the entries
{
    auto* self = reinterpret_cast<ChainingHashTable*>(table);
    if (self->directory) currentTransaction()->memoryPool.deallocate(self->directory, (self->capacity + self->extraSlotCount) * sizeof(uint64_t));
    releaseFilter(self->filter, self->capacity);
    self->filter = nullptr;
    self->filterShift = 0;
    self->directory = nullptr;
    self->capacity = 0;
    self->shift = 0;
    self->storage.clear();
}
//---------------------------------------------------------------------------
void ChainingHashTable::Collector::init(uint8_t* collector)
// Empty lists whose tails are their heads
{
    auto* self = new (collector) Collector;
    self->count = 0;
    self->head = nullptr;
    self->extraHeads[0] = self->extraHeads[1] = nullptr;
    self->tail = &self->head;
    self->extraTails[0] = &self->extraHeads[0];
    self->extraTails[1] = &self->extraHeads[1];
    new (&self->storage) TupleMaterializationChunked();
}
//---------------------------------------------------------------------------
uint8_t* ChainingHashTable::Collector::append(Entry**& listTail, uint64_t hash, uint64_t payloadSize)
// Bumps the collector's storage and links the entry behind the tail
{
    auto* entry = reinterpret_cast<Entry*>(storage.append(chainingEntryBytes(payloadSize)));
    entry->hash = hash;
    entry->next = nullptr;
    *listTail = entry;
    listTail = &entry->next;
    return entry->payload();
}
//---------------------------------------------------------------------------
uint8_t* ChainingHashTable::Collector::collect(Collector* collector, uint64_t hash, uint64_t payloadSize)
// Appends to the hashed list and counts
{
    uint8_t* payload = collector->append(collector->tail, hash, payloadSize);
    ++collector->count;
    return payload;
}
//---------------------------------------------------------------------------
uint8_t* ChainingHashTable::Collector::collectOOD(Collector* collector, uint64_t payloadSize, uint32_t index)
// Appends to an extra list with hash 0, uncounted
{
    if (index > 1) throw RuntimeException(sqlstate::InternalError, sourceMessage(chainingHashTableSource, "invalid extra slot"));
    return collector->append(collector->extraTails[index], 0, payloadSize);
}
//---------------------------------------------------------------------------
void ChainingHashTable::Collector::destroy(uint8_t* collector)
// Frees what insertEntries did not adopt
{
    reinterpret_cast<Collector*>(collector)->storage.clear();
}
//---------------------------------------------------------------------------
void ChainingHashTable::ScanJob::init(uint8_t* job, uint8_t* table, uint64_t context)
// Over the whole directory, extra slots included
{
    auto* self = reinterpret_cast<ChainingHashTable*>(table);
    new (job) ScanJob(self->directory, reinterpret_cast<uint64_t*>(getEnd(self)), context);
}
//---------------------------------------------------------------------------
bool ChainingHashTable::ScanJob::isSingleMorsel()
// At most one morsel of words left
{
    return static_cast<uint64_t>(end - current.load(std::memory_order_relaxed)) <= morselWords;
}
//---------------------------------------------------------------------------
PickResult ChainingHashTable::ScanJob::pickStaticMorsel(uint32_t /*worker*/, void* destination)
// Moves current by compare-and-swap, at most 1024 slots
{
    static_assert(sizeof(ScanMorsel) == sizeof(RangeMorsel<uint64_t>));
    return pickRangeMorsel(current, end, morselWords, context, destination);
}
//---------------------------------------------------------------------------
JobProgress ChainingHashTable::ScanJob::progress()
// Slots handed out over all slots
{
    return rangeProgress<uint64_t>(begin, current.load(std::memory_order_relaxed), end);
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor ChainingHashTable::Descriptors::createTable = RuntimeFunctionDescriptor::describe("createTable", &ChainingHashTable::createTable, 0);
const RuntimeFunctionDescriptor ChainingHashTable::Descriptors::prepareForInsertEntries = RuntimeFunctionDescriptor::describe("prepareForInsertEntries", &ChainingHashTable::prepareForInsertEntries, 0);
const RuntimeFunctionDescriptor ChainingHashTable::Descriptors::insertEntries = RuntimeFunctionDescriptor::describe("insertEntries", &ChainingHashTable::insertEntries, 0);
const RuntimeFunctionDescriptor ChainingHashTable::Descriptors::insertStoring = RuntimeFunctionDescriptor::describe("insertStoring", &ChainingHashTable::insertStoring, 0);
const RuntimeFunctionDescriptor ChainingHashTable::Descriptors::couldContain = RuntimeFunctionDescriptor::describe("couldContain", &ChainingHashTable::couldContain, RuntimeFunctionDescriptor::InlineCheap, &inlineChainingHashTableCouldContain);
const RuntimeFunctionDescriptor ChainingHashTable::Descriptors::couldContainByFilter = RuntimeFunctionDescriptor::describe("couldContainByFilter", &ChainingHashTable::couldContainByFilter, RuntimeFunctionDescriptor::InlineCheap, &inlineChainingHashTableCouldContainByFilter);
const RuntimeFunctionDescriptor ChainingHashTable::Descriptors::prefetchProbes = RuntimeFunctionDescriptor::describe("prefetchProbes", &ChainingHashTable::prefetchProbes, 0);
const RuntimeFunctionDescriptor ChainingHashTable::Descriptors::prefetchTests = RuntimeFunctionDescriptor::describe("prefetchTests", &ChainingHashTable::prefetchTests, 0);
const RuntimeFunctionDescriptor ChainingHashTable::Descriptors::couldContainByTags = RuntimeFunctionDescriptor::describe("couldContainByTags", &ChainingHashTable::couldContainByTags, RuntimeFunctionDescriptor::InlineCheap, &inlineChainingHashTableCouldContainByTags);
const RuntimeFunctionDescriptor ChainingHashTable::Descriptors::lookup = RuntimeFunctionDescriptor::describe("lookup", &ChainingHashTable::lookup, RuntimeFunctionDescriptor::InlineAll, &inlineChainingHashTableLookup);
const RuntimeFunctionDescriptor ChainingHashTable::Descriptors::lookupNext = RuntimeFunctionDescriptor::describe("lookupNext", &ChainingHashTable::lookupNext, RuntimeFunctionDescriptor::InlineAll, &inlineChainingHashTableLookupNext);
const RuntimeFunctionDescriptor ChainingHashTable::Descriptors::getBegin = RuntimeFunctionDescriptor::describe("getBegin", &ChainingHashTable::getBegin, RuntimeFunctionDescriptor::InlineCheap, &inlineChainingHashTableGetBegin);
const RuntimeFunctionDescriptor ChainingHashTable::Descriptors::getFilter = RuntimeFunctionDescriptor::describe("getFilter", &ChainingHashTable::getFilter, RuntimeFunctionDescriptor::InlineCheap, &inlineChainingHashTableGetFilter);
const RuntimeFunctionDescriptor ChainingHashTable::Descriptors::getEnd = RuntimeFunctionDescriptor::describe("getEnd", &ChainingHashTable::getEnd, RuntimeFunctionDescriptor::InlineCheap, &inlineChainingHashTableGetEnd);
const RuntimeFunctionDescriptor ChainingHashTable::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &ChainingHashTable::init, 0);
const RuntimeFunctionDescriptor ChainingHashTable::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &ChainingHashTable::destroy, 0);
const RuntimeFunctionDescriptor ChainingHashTable::Collector::Descriptors::collect = RuntimeFunctionDescriptor::describe("collect", &ChainingHashTable::Collector::collect, 0);
const RuntimeFunctionDescriptor ChainingHashTable::Collector::Descriptors::collectOOD = RuntimeFunctionDescriptor::describe("collectOOD", &ChainingHashTable::Collector::collectOOD, 0);
const RuntimeFunctionDescriptor ChainingHashTable::Collector::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &ChainingHashTable::Collector::init, 0);
const RuntimeFunctionDescriptor ChainingHashTable::Collector::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &ChainingHashTable::Collector::destroy, 0);
const RuntimeFunctionDescriptor ChainingHashTable::ScanJob::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &ChainingHashTable::ScanJob::init, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
