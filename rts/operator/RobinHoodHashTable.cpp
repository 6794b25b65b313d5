/*
 * Builds and probes an open-addressing hash table whose slots start with a hash word and keep each
 * entry as close to its home index as robin-hood displacement allows. There are two ways to fill
 * it. Serial code calls insertStoring or insertStoringInplace, which grow the slot array when it
 * is full. Parallel code first gathers entries in per-thread collectors, then sizes the table once
 * with prepareForInsertEntries, and then lets threads run insertEntries under slot locks kept in
 * the hash words. In the chained layout equal hash words share one slot, and the further entries
 * hang off its link in chunked storage. Lookups and scans read slots without locking, so they
 * belong after the inserts have finished.
 */
#include "rts/operator/RobinHoodHashTable.hpp"
#include "infra/osdep/MemoryPool.hpp"
#include "infra/osdep/ParkingLot.hpp"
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
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char robinHoodHashTableSource[] = "rts/operator/RobinHoodHashTable";
//---------------------------------------------------------------------------
/// Swaps two byte ranges of length bytes: 16 bytes at a time, then an 8-, 4-, 2- and 1-byte tail
void swapRobinHoodPayload(uint8_t* a, uint8_t* b, uint64_t length)
// Through registers; the ranges never overlap
{
    // The lambda captures a, b and length by reference, so each call also advances both ranges.
    // Going through memcpy keeps it valid for ranges of any alignment.
    auto swapBlock = [&](unsigned size) {
        uint8_t first[16], second[16];
        std::memcpy(first, a, size);
        std::memcpy(second, b, size);
        std::memcpy(a, second, size);
        std::memcpy(b, first, size);
        a += size;
        b += size;
        length -= size;
    };
    while (length >= 16) swapBlock(16);
    // Fewer than 16 bytes remain here, so each size is needed at most once. A rest of 13 bytes is
    // swapped as 8 + 4 + 1.
    for (unsigned size : {8u, 4u, 2u, 1u})
        if (length >= size) swapBlock(size);
}
//---------------------------------------------------------------------------
/// A payload buffer on the stack for common slot sizes, on the heap for larger ones
class RobinHoodCarried {
    /// The inline bytes
    alignas(16) uint8_t local[256];
    /// The bytes of large payloads
    std::vector<uint8_t> large;
    /// The buffer
    uint8_t* bytes;

    public:
    /// Constructor for a payload of length bytes, zeroed
    explicit RobinHoodCarried(uint64_t length) : bytes(local) {
        // A payload of exactly 256 bytes still fits inline. Because bytes may point into the
        // object itself, an instance has to stay where it was constructed; a copy would still
        // refer to the first object's array.
        if (length > sizeof(local)) {
            large.resize(length);
            bytes = large.data();
        } else {
            // The zeroes matter in the chained layout: the first 8 payload bytes are the link, and
            // insertStoringInplace relies on a new entry starting with a null one.
            std::memset(local, 0, length);
        }
    }
    /// The buffer
    uint8_t* data() { return bytes; }
};
//---------------------------------------------------------------------------
/// The hash word of a slot, shared during the parallel build
std::atomic_ref<uint64_t> robinHoodWord(uint8_t* slot) { return std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(slot)); }
//---------------------------------------------------------------------------
/// Locks a slot; returns its hash word (0 when empty)
uint64_t lockRobinHoodSlot(uint8_t* slot)
// Locked slots turn into locked-and-waited before the thread parks; after a wait the lock is taken as waited
{
    auto word = robinHoodWord(slot);
    auto* address = reinterpret_cast<uint64_t*>(slot);
    bool hasWaited = false;
    uint64_t seen = word.load(std::memory_order_acquire);
    while (true) {
        if (seen == RobinHoodHashTable::lockedWord) {
            // A failed exchange reloads seen, so the loop judges the slot's new state afresh. On
            // success the word announces a waiter, which is what makes the unlocking thread call
            // unpark.
            if (!word.compare_exchange_weak(seen, RobinHoodHashTable::lockedWaitedWord, std::memory_order_acquire)) continue;
            seen = RobinHoodHashTable::lockedWaitedWord;
        }
        if (seen == RobinHoodHashTable::lockedWaitedWord) {
            // The predicate reports whether the word has left lockedWaitedWord, so an unlock that
            // happens between the exchange above and the parking is noticed.
            ParkingLot::park(address, [address] { return std::atomic_ref<uint64_t>(*address).load(std::memory_order_acquire) != RobinHoodHashTable::lockedWaitedWord; });
            hasWaited = true;
            seen = word.load(std::memory_order_acquire);
            continue;
        }
        // A thread that has waited cannot know whether others are still parked on this slot. By
        // locking with lockedWaitedWord it makes its own unlock wake the next one; with the plain
        // locked word those threads could sleep on. The acquire order makes the payload written by
        // the previous holder visible.
        if (word.compare_exchange_weak(seen, hasWaited ? RobinHoodHashTable::lockedWaitedWord : RobinHoodHashTable::lockedWord, std::memory_order_acquire)) return seen;
    }
}
//---------------------------------------------------------------------------
/// Unlocks a slot with a hash word, waking one waiter if any
void unlockRobinHoodSlot(uint8_t* slot, uint64_t hashWord)
// A release exchange
{
    // The exchange publishes the new word and fetches the old one in a single step, so a waiter
    // that registers just before the unlock is not missed. Payload writes must come before this
    // call, since the release order makes them visible to the next thread that locks the slot.
    if (robinHoodWord(slot).exchange(hashWord, std::memory_order_release) == RobinHoodHashTable::lockedWaitedWord) ParkingLot::unpark(slot, false);
}
//---------------------------------------------------------------------------
/// The link of a slot or chain element in the chained layout
uint8_t*& robinHoodLink(uint8_t* entry) { return *reinterpret_cast<uint8_t**>(entry + 8); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void RobinHoodHashTable::init(uint8_t* table, uint8_t* parameters)
// Reads the record's fields one by one, never its padding; no slots until createTable, checkSize or prepareForInsertEntries
{
    auto* self = new (table) RobinHoodHashTable;
    // The record is a plain byte array here, so the copy makes no assumption about its alignment.
    std::memcpy(&self->entrySize, parameters + offsetof(Parameters, entrySize), 8);
    self->capacity = 0;
    self->shift = 0;
    std::memcpy(&self->extraSlotCount, parameters + offsetof(Parameters, extraSlotCount), 4);
    self->slots = nullptr;
    self->chained = parameters[offsetof(Parameters, chained)];
    new (&self->storage) TupleMaterializationChunked();
    self->count = 0;
}
//---------------------------------------------------------------------------
void RobinHoodHashTable::allocateSlots(unsigned log2)
// Zero-filled from the transaction's pool; sizes no memory can hold are out of memory
{
    if (log2 > hashTableMaxCapacityLog2) throw RuntimeException(sqlstate::OutOfMemory, sourceMessage(robinHoodHashTableSource, "out of memory"));
    uint64_t slotCount = uint64_t(1) << log2;
    // The limit is checked by division because the product itself could overflow 64 bits. The test
    // of entrySize avoids a division by zero.
    if (entrySize && (slotCount + extraSlotCount) > (uint64_t(1) << 56) / entrySize) throw RuntimeException(sqlstate::OutOfMemory, sourceMessage(robinHoodHashTableSource, "out of memory"));
    // The zero fill is what makes the table empty, since a hash word of 0 marks a free slot. The
    // extra slots lie directly behind the hashed ones in the same array.
    auto* array = static_cast<uint8_t*>(currentTransaction()->memoryPool.allocate((slotCount + extraSlotCount) * entrySize, MemoryPool::ZeroFill | MemoryPool::Huge));
    capacity = slotCount;
    // The home index is the top log2 bits of the hash word. With 1024 slots log2 is 10 and shift
    // is 54, so a word shifted right by 54 falls into 0 to 1023.
    shift = 64 - log2;
    // The pointer is stored last and with release order, so a thread that acquires it also sees
    // the matching capacity and shift.
    std::atomic_ref<uint8_t*>(slots).store(array, std::memory_order_release);
}
//---------------------------------------------------------------------------
void RobinHoodHashTable::createTable(RobinHoodHashTable* table, uint64_t n)
// The second power of two above n + n/8; a negative estimate counts as none
{
    if (static_cast<int64_t>(n) < 0) n = 0;
    table->allocateSlots(hashTableCapacityLog2(n) + 1);
}
//---------------------------------------------------------------------------
void RobinHoodHashTable::checkSize(RobinHoodHashTable* table)
// 1024 slots at first, then doubling once more than half is full
{
    if (!table->slots) {
        table->allocateSlots(10);
        return;
    }
    // With 1024 slots the 513th entry is the first that makes this true. In the chained layout
    // count includes chained entries, so it can exceed the number of occupied slots.
    if (table->count > table->capacity / 2) table->grow();
}
//---------------------------------------------------------------------------
void RobinHoodHashTable::grow()
// Reinserts every hashed slot into a larger array; chains move with their heads, extra slots stay behind
{
    // The old array and its capacity must be saved first, because allocateSlots overwrites both
    // members. The loop below then doubles until count fits into half of the slots: 513 entries in
    // 1024 slots lead to 2048.
    uint8_t* oldSlots = slots;
    uint64_t oldCapacity = capacity;
    unsigned log2 = 64 - shift;
    while ((uint64_t(1) << log2) / 2 < count) ++log2;
    allocateSlots(log2);
    RobinHoodCarried carried(entrySize - 8);
    for (uint64_t index = 0; index < oldCapacity; ++index) {
        uint8_t* old = oldSlots + index * entrySize;
        uint64_t word;
        std::memcpy(&word, old, 8);
        if (!word) continue;
        std::memcpy(carried.data(), old + 8, entrySize - 8);
        // Chaining is off because every occupied slot is moved as it is. In the chained layout the
        // link is part of the copied payload, so the chain elements stay where they are and follow
        // their head.
        placeSerial(word, carried.data(), false);
    }
    currentTransaction()->memoryPool.deallocate(oldSlots, (oldCapacity + extraSlotCount) * entrySize);
}
//---------------------------------------------------------------------------
uint8_t* RobinHoodHashTable::placeSerial(uint64_t w, uint8_t* carried, bool chainOnEqual)
// Probes from the home slot; a resident closer to its home than the carried entry is displaced and carried on
{
    uint64_t mask = capacity - 1;
    uint64_t payloadSize = entrySize - 8;
    // The link of the chained layout occupies bytes 8 to 15 of the entry, so the caller's data
    // starts behind it. The link still counts as payload when entries are swapped.
    uint64_t payloadOffset = chained ? 16 : 8;
    uint64_t index = w >> shift;
    uint64_t distance = 0;
    // Remembers where the new entry itself came to rest. After the first displacement the loop
    // carries an older entry, and the caller must not receive that one's position. The loop ends
    // only at an empty slot or by chaining, so the callers make room beforehand.
    uint8_t* result = nullptr;
    while (true) {
        uint8_t* current = slot(index);
        uint64_t resident;
        std::memcpy(&resident, current, 8);
        if (!resident) {
            std::memcpy(current, &w, 8);
            std::memcpy(current + 8, carried, payloadSize);
            return result ? result : current + payloadOffset;
        }
        // Only the new entry may join a chain, hence the test of result. A displaced resident just
        // moves on to another slot.
        if (chainOnEqual && !result && resident == w) {
            auto* element = reinterpret_cast<uint8_t*>(storage.append(entrySize));
            std::memcpy(element, &w, 8);
            std::memcpy(element + 8, carried, payloadSize);
            // The new element goes directly behind the slot's own entry: a slot A with the chain B
            // becomes A, new, B. Its link is set before the slot points to it.
            robinHoodLink(element) = robinHoodLink(current);
            robinHoodLink(current) = element;
            return element + 16;
        }
        // The mask makes the distance right across the end of the array. With 1024 slots, a
        // resident whose home is 1022 and which sits at index 1 has distance (1 - 1022) & 1023 =
        // 3.
        uint64_t residentDistance = (index - (resident >> shift)) & mask;
        // An entry that has travelled 2 slots takes the place of a resident that has travelled 1,
        // and the resident continues from here with its own distance. This keeps the order on
        // which lookup relies to stop early.
        if (residentDistance < distance) {
            std::memcpy(current, &w, 8);
            swapRobinHoodPayload(current + 8, carried, payloadSize);
            if (!result) result = current + payloadOffset;
            w = resident;
            distance = residentDistance;
        }
        index = (index + 1) & mask;
        ++distance;
    }
}
//---------------------------------------------------------------------------
uint8_t* RobinHoodHashTable::insertStoringInplace(RobinHoodHashTable* table, uint64_t hash)
// A slot for a new entry; a table without room gets one first
{
    // Growth happens here only when the table is full; a caller that wants the half-full limit
    // calls checkSize itself.
    if (!table->slots || table->count >= table->capacity) checkSize(table);
    if (table->count >= table->capacity) table->grow();
    RobinHoodCarried carried(table->entrySize - 8);
    // The caller fills in the payload through the returned pointer and must do so before the next
    // insert, which may displace the slot or move the whole array.
    uint8_t* payload = table->placeSerial(hashWord(hash), carried.data(), table->chained);
    ++table->count;
    return payload;
}
//---------------------------------------------------------------------------
uint8_t* RobinHoodHashTable::insertStoring(RobinHoodHashTable* table, uint64_t hash, uint64_t /*payloadSize*/)
// The chained layout puts an equal hash into the slot's chain; the new entry's link is 0
{
    // The payload size is ignored because init has fixed the size of every entry.
    return insertStoringInplace(table, hash);
}
//---------------------------------------------------------------------------
void RobinHoodHashTable::prepareForInsertEntries(RobinHoodHashTable* table, uint8_t* header, uint32_t collectorOffset)
// Sums the counts of the collectors of the initialised local states
{
    uint64_t total = 0;
    // Every collected entry is counted, equal hashes included, so the total is an upper bound on
    // the hashed slots needed. It has to run after collecting has ended and before the first
    // insertEntries, which does not grow the table.
    forEachInitializedLocalState(reinterpret_cast<GlobalStateHeader*>(header), collectorOffset, [&](uint8_t* collector) { total += reinterpret_cast<Collector*>(collector)->count; });
    createTable(table, total);
}
//---------------------------------------------------------------------------
void RobinHoodHashTable::insertEntries(RobinHoodHashTable* table, Collector* collector)
// Robin-hood placement holding one slot lock at a time; chain elements and
// extra-list copies come from a thread-local storage that the table adopts
// at the end. A displaced resident that meets its own hash word joins that
// slot's chain with the elements chained behind it.
{
    if (!table->slots) throw RuntimeException(sqlstate::InternalError, sourceMessage(robinHoodHashTableSource, "hash table inserts before its slots exist"));
    uint64_t entrySize = table->entrySize;
    uint64_t payloadSize = entrySize - 8;
    uint64_t mask = table->capacity - 1;
    uint32_t shift = table->shift;
    bool chained = table->chained;
    // Slots and chains point straight into this storage while other threads already follow them,
    // so its elements must keep their addresses until the table takes it over in the last step.
    TupleMaterializationChunked local;
    uint8_t* extraHeads[2] = {nullptr, nullptr};
    uint8_t* extraTails[2] = {nullptr, nullptr};
    RobinHoodCarried carried(payloadSize);
    uint64_t inserted = 0;

    auto& pool = currentTransaction()->memoryPool;
    MemoryChunk* chunk = collector->storage.head;
    while (chunk) {
        for (uint8_t* entry = reinterpret_cast<uint8_t*>(chunk->data()); entry + entrySize <= reinterpret_cast<uint8_t*>(chunk->writePosition); entry += entrySize) {
            uint64_t w;
            std::memcpy(&w, entry, 8);
            // An odd word marks an entry for an extra list: 1 means list 0 and 3 means list 1. It
            // takes no hashed slot and is not counted in inserted. Elements are appended at the
            // tail, so each list keeps its collected order.
            if (w & 1) {
                uint32_t list = static_cast<uint32_t>(w >> 1);
                if (list >= table->extraSlotCount || !chained) throw RuntimeException(sqlstate::InternalError, sourceMessage(robinHoodHashTableSource, "entry of a missing extra slot"));
                auto* element = reinterpret_cast<uint8_t*>(local.append(entrySize));
                std::memcpy(element, entry, entrySize);
                uint64_t two = 2;
                std::memcpy(element, &two, 8);
                robinHoodLink(element) = nullptr;
                (extraTails[list] ? robinHoodLink(extraTails[list]) : extraHeads[list]) = element;
                extraTails[list] = element;
                continue;
            }
            ++inserted;
            std::memcpy(carried.data(), entry + 8, payloadSize);
            bool carriedIsCollected = true;
            uint64_t index = w >> shift;
            uint64_t distance = 0;
            // The loop ends only at an empty slot or by joining a chain, so the table must have
            // been sized for all collectors. Between two slots a displaced entry is held only in
            // carried and is in no slot at all, which is why lookups have to wait until every
            // thread is done.
            while (true) {
                uint8_t* current = table->slot(index);
                uint64_t resident = lockRobinHoodSlot(current);
                if (!resident) {
                    std::memcpy(current + 8, carried.data(), payloadSize);
                    unlockRobinHoodSlot(current, w);
                    break;
                }
                if (chained && resident == w) {
                    auto* element = reinterpret_cast<uint8_t*>(local.append(entrySize));
                    std::memcpy(element, &w, 8);
                    std::memcpy(element + 8, carried.data(), payloadSize);
                    // A collected entry has a null link that may be overwritten, so it goes
                    // directly behind the slot's entry. A displaced resident can meet its own word
                    // because another thread may have inserted that word while the resident was
                    // being carried.
                    if (carriedIsCollected) {
                        robinHoodLink(element) = robinHoodLink(current);
                        robinHoodLink(current) = element;
                    } else {
                        // The element keeps the resident's own chain behind it
                        uint8_t* last = current;
                        while (robinHoodLink(last)) last = robinHoodLink(last);
                        // A displaced entry still owns a chain through the link copied with its
                        // payload, and linking it in front would cut that chain off. Appended at
                        // the end, a slot chain A, B and a carried chain C, D become A, B, C, D.
                        robinHoodLink(last) = element;
                    }
                    unlockRobinHoodSlot(current, resident);
                    break;
                }
                uint64_t residentDistance = (index - (resident >> shift)) & mask;
                if (residentDistance < distance) {
                    // The swap has to finish before the unlock puts the carried word into the
                    // slot, so that no other thread sees a word with a foreign payload. From here
                    // on this thread carries the former resident.
                    swapRobinHoodPayload(current + 8, carried.data(), payloadSize);
                    unlockRobinHoodSlot(current, w);
                    w = resident;
                    distance = residentDistance;
                    carriedIsCollected = false;
                } else {
                    unlockRobinHoodSlot(current, resident);
                }
                index = (index + 1) & mask;
                ++distance;
            }
        }
        MemoryChunk* next = chunk->next;
        MemoryChunk::release(pool, chunk);
        chunk = next;
        // The head moves on with every released chunk, so the collector does not point to freed
        // memory if a later step throws.
        collector->storage.head = chunk;
    }
    // Leaves the collector empty, so destroying it or inserting it again finds no entries.
    collector->storage.head = nullptr;
    collector->storage.tail.store(nullptr, std::memory_order_relaxed);
    collector->storage.contiguousChunk = nullptr;
    collector->storage.total = 0;
    collector->count = 0;

    for (uint32_t list = 0; list < 2; ++list) {
        if (!extraHeads[list]) continue;
        uint8_t* extra = table->slot(table->capacity + list);
        // Each thread has built its list privately and needs this lock only once per list. If the
        // slot is occupied, the whole list goes between the slot's entry and its existing chain.
        if (lockRobinHoodSlot(extra)) {
            robinHoodLink(extraTails[list]) = robinHoodLink(extra);
            robinHoodLink(extra) = extraHeads[list];
        } else {
            // The first thread to arrive copies its head element into the slot, link included, so
            // the rest of its list stays attached.
            std::memcpy(extra + 8, extraHeads[list] + 8, payloadSize);
        }
        unlockRobinHoodSlot(extra, 2);
    }
    // Several threads may finish at the same time, so the count is added atomically, once per
    // collector.
    std::atomic_ref<uint64_t>(table->count).fetch_add(inserted, std::memory_order_relaxed);
    TupleMaterializationChunked::mergeInto(local, table->storage);
}
//---------------------------------------------------------------------------
uint8_t* RobinHoodHashTable::lookup(RobinHoodHashTable* table, uint64_t hash)
// Stops at an empty slot or a resident closer to its home than the probe
{
    if (!table->slots) return nullptr;
    uint64_t w = hashWord(hash);
    uint64_t mask = table->capacity - 1;
    uint64_t index = w >> table->shift;
    // Only hash words are compared, so the caller still has to compare the keys. A resident at
    // distance 1 met by a probe at distance 3 proves the word absent, because an insert would have
    // displaced that resident. The distance keeps growing, so even a full table ends the search.
    for (uint64_t distance = 0;; ++distance, index = (index + 1) & mask) {
        uint8_t* current = table->slot(index);
        uint64_t resident;
        std::memcpy(&resident, current, 8);
        if (resident == w) return current;
        if (!resident || ((index - (resident >> table->shift)) & mask) < distance) return nullptr;
    }
}
//---------------------------------------------------------------------------
uint8_t* RobinHoodHashTable::lookupNext(RobinHoodHashTable* table, uint8_t* entry)
// Chained: the link; unchained: the probe goes on behind the slot
{
    // The link lies at the same offset in slots and chain elements, so either can be passed in.
    // Null ends the chain.
    if (table->chained) return robinHoodLink(entry);
    uint64_t w;
    std::memcpy(&w, entry, 8);
    uint64_t mask = table->capacity - 1;
    uint64_t index = static_cast<uint64_t>(entry - table->slots) / table->entrySize;
    // Restores the state the probe has at the following slot. An entry 2 slots behind its home
    // continues with distance 3. The entry must therefore be a slot of this array.
    uint64_t distance = ((index - (w >> table->shift)) & mask) + 1;
    for (index = (index + 1) & mask;; ++distance, index = (index + 1) & mask) {
        uint8_t* current = table->slot(index);
        uint64_t resident;
        std::memcpy(&resident, current, 8);
        if (resident == w) return current;
        if (!resident || ((index - (resident >> table->shift)) & mask) < distance) return nullptr;
    }
}
//---------------------------------------------------------------------------
uint8_t* RobinHoodHashTable::getBegin(RobinHoodHashTable* table)
// The slot array
{
    return table->slots;
}
//---------------------------------------------------------------------------
uint8_t* RobinHoodHashTable::getEnd(RobinHoodHashTable* table)
// Hashed and extra slots
{
    // Without slots begin and end are both null, so a scan sees an empty range.
    if (!table->slots) return table->slots;
    return table->slots + table->arrayBytes();
}
//---------------------------------------------------------------------------
void RobinHoodHashTable::destroy(uint8_t* table)
// The slot array, then the chain elements
{
    auto* self = reinterpret_cast<RobinHoodHashTable*>(table);
    // The array size depends on the capacity, so the memory is returned before the fields are
    // reset. With slots null, a second call does not free the array again.
    if (self->slots) currentTransaction()->memoryPool.deallocate(self->slots, self->arrayBytes());
    self->slots = nullptr;
    self->capacity = 0;
    self->shift = 0;
    self->count = 0;
    self->storage.clear();
}
//---------------------------------------------------------------------------
void RobinHoodHashTable::Collector::init(uint8_t* collector, uint8_t* parameters)
// Reads the record's fields one by one into an empty collector
{
    auto* self = new (collector) Collector;
    std::memcpy(&self->entrySize, parameters + offsetof(CollectorParameters, entrySize), 8);
    self->count = 0;
    new (&self->storage) TupleMaterializationChunked();
    self->chained = parameters[offsetof(CollectorParameters, chained)];
}
//---------------------------------------------------------------------------
uint8_t* RobinHoodHashTable::Collector::append(uint64_t word)
// Back to back in the storage's chunks; the link of the chained layout is 0
{
    auto* entry = reinterpret_cast<uint8_t*>(storage.append(entrySize));
    // Clearing the entry also clears the link, which insertEntries copies into an empty slot as
    // the end of a chain. The caller writes its data through the returned pointer afterwards.
    std::memset(entry, 0, entrySize);
    std::memcpy(entry, &word, 8);
    return entry + (chained ? 16 : 8);
}
//---------------------------------------------------------------------------
uint8_t* RobinHoodHashTable::Collector::collect(Collector* collector, uint64_t hash)
// The stored form of the hash, counted
{
    // This count later determines the table size, so it covers exactly the entries that need a
    // hashed slot; collectOOD leaves it alone.
    ++collector->count;
    return collector->append(hashWord(hash));
}
//---------------------------------------------------------------------------
uint8_t* RobinHoodHashTable::Collector::collectOOD(Collector* collector, uint32_t index)
// Hash word 2i + 1; extra lists need the chained layout's links
{
    if (index > 1 || !collector->chained) throw RuntimeException(sqlstate::InternalError, sourceMessage(robinHoodHashTableSource, "extra slots need the chained layout"));
    // The odd word tells these entries apart from hashed ones: index 0 is stored as 1 and index 1
    // as 3, and insertEntries recovers the index by shifting right by one.
    return collector->append(2 * uint64_t(index) + 1);
}
//---------------------------------------------------------------------------
void RobinHoodHashTable::Collector::destroy(uint8_t* collector)
// Frees what insertEntries did not consume
{
    reinterpret_cast<Collector*>(collector)->storage.clear();
}
//---------------------------------------------------------------------------
void RobinHoodHashTable::ScanJob::init(uint8_t* job, uint8_t* table, uint64_t context)
// Over all slots, extra slots included
{
    auto* self = reinterpret_cast<RobinHoodHashTable*>(table);
    // The job keeps the array bounds of this moment, so the table must not grow while it is
    // scanned. Morsels cover raw slots: the consumer meets empty ones with hash word 0 and reaches
    // chain elements only through the links.
    new (job) ScanJob(self->slots, getEnd(self), self->entrySize, context);
}
//---------------------------------------------------------------------------
bool RobinHoodHashTable::ScanJob::isSingleMorsel()
// At most one morsel of slots left
{
    return static_cast<uint64_t>(end - current.load(std::memory_order_relaxed)) <= morselSlots * entrySize;
}
//---------------------------------------------------------------------------
PickResult RobinHoodHashTable::ScanJob::pickStaticMorsel(uint32_t /*worker*/, void* destination)
// Moves current by compare-and-swap, at most 1024 slots
{
    static_assert(sizeof(ScanMorsel) == sizeof(RangeMorsel<uint8_t>));
    // The range is counted in bytes, so the step is a whole number of slots and every morsel
    // starts at a slot boundary. With entries of 24 bytes, 1024 slots make a step of 24576 bytes.
    return pickRangeMorsel(current, end, morselSlots * entrySize, context, destination);
}
//---------------------------------------------------------------------------
JobProgress RobinHoodHashTable::ScanJob::progress()
// Slots handed out over all slots
{
    // The total is in bytes as well. For 4096 slots of 24 bytes it is 98304, and one full morsel
    // handed out gives a fraction of 0.25.
    return rangeProgress<uint8_t>(begin, current.load(std::memory_order_relaxed), end);
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor RobinHoodHashTable::Descriptors::prepareForInsertEntries = RuntimeFunctionDescriptor::describe("prepareForInsertEntries", &RobinHoodHashTable::prepareForInsertEntries, 0);
const RuntimeFunctionDescriptor RobinHoodHashTable::Descriptors::insertEntries = RuntimeFunctionDescriptor::describe("insertEntries", &RobinHoodHashTable::insertEntries, 0);
const RuntimeFunctionDescriptor RobinHoodHashTable::Descriptors::insertStoring = RuntimeFunctionDescriptor::describe("insertStoring", &RobinHoodHashTable::insertStoring, 0);
const RuntimeFunctionDescriptor RobinHoodHashTable::Descriptors::createTable = RuntimeFunctionDescriptor::describe("createTable", &RobinHoodHashTable::createTable, 0);
const RuntimeFunctionDescriptor RobinHoodHashTable::Descriptors::lookup = RuntimeFunctionDescriptor::describe("lookup", &RobinHoodHashTable::lookup, 0);
const RuntimeFunctionDescriptor RobinHoodHashTable::Descriptors::lookupNext = RuntimeFunctionDescriptor::describe("lookupNext", &RobinHoodHashTable::lookupNext, 0);
// This descriptor and the next also name an inline form, which has to stay in step with the
// function when the slot layout changes.
const RuntimeFunctionDescriptor RobinHoodHashTable::Descriptors::getBegin = RuntimeFunctionDescriptor::describe("getBegin", &RobinHoodHashTable::getBegin, RuntimeFunctionDescriptor::InlineCheap, &inlineRobinHoodHashTableGetBegin);
const RuntimeFunctionDescriptor RobinHoodHashTable::Descriptors::getEnd = RuntimeFunctionDescriptor::describe("getEnd", &RobinHoodHashTable::getEnd, RuntimeFunctionDescriptor::InlineCheap, &inlineRobinHoodHashTableGetEnd);
const RuntimeFunctionDescriptor RobinHoodHashTable::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &RobinHoodHashTable::init, 0);
const RuntimeFunctionDescriptor RobinHoodHashTable::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &RobinHoodHashTable::destroy, 0);
const RuntimeFunctionDescriptor RobinHoodHashTable::Descriptors::insertStoringInplace = RuntimeFunctionDescriptor::describe("insertStoringInplace", &RobinHoodHashTable::insertStoringInplace, 0);
const RuntimeFunctionDescriptor RobinHoodHashTable::Descriptors::checkSize = RuntimeFunctionDescriptor::describe("checkSize", &RobinHoodHashTable::checkSize, 0);
const RuntimeFunctionDescriptor RobinHoodHashTable::Collector::Descriptors::collect = RuntimeFunctionDescriptor::describe("collect", &RobinHoodHashTable::Collector::collect, 0);
const RuntimeFunctionDescriptor RobinHoodHashTable::Collector::Descriptors::collectOOD = RuntimeFunctionDescriptor::describe("collectOOD", &RobinHoodHashTable::Collector::collectOOD, 0);
const RuntimeFunctionDescriptor RobinHoodHashTable::Collector::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &RobinHoodHashTable::Collector::init, 0);
const RuntimeFunctionDescriptor RobinHoodHashTable::Collector::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &RobinHoodHashTable::Collector::destroy, 0);
const RuntimeFunctionDescriptor RobinHoodHashTable::ScanJob::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &RobinHoodHashTable::ScanJob::init, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
