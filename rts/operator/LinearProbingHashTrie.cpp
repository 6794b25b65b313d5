/*
 * Groups linked records by hash, one hash level at a time, in open-addressing tables.
 * prepareForInsertEntries allocates the root table, and insertEntries then links the caller's
 * records into it with atomic operations. Deeper tables are built on demand, when Iterator::down
 * enters a slot and getOrBuildNested turns its raw chain into a nested table. Inserts must be
 * finished before any iterator descends, because a converted chain word no longer points to a raw
 * chain. All tables live in the trie's pool until clear or destroy, while the records stay in the
 * memory where they were passed in.
 */
#include "rts/operator/LinearProbingHashTrie.hpp"
#include "infra/osdep/ParkingLot.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include "rts/operator/HashTableInline.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <bit>
#include <new>
//---------------------------------------------------------------------------
using talvo::FunctionHandle;
using talvo::JobProgress;
using talvo::MemoryPool;
using talvo::ParkingLot;
using talvo::PickResult;
using talvo::RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char linearProbingHashTrieSource[] = "rts/operator/LinearProbingHashTrie";
/// The widest table whose byte size a 64-bit length still holds
constexpr uint32_t trieMaxCapacityBits = 58;
//---------------------------------------------------------------------------
/// The chain word of a raw chain: the head's address and the saturated count
uint64_t trieChainWord(LinearProbingHashTrie::Tuple* head, uint64_t count) { return (reinterpret_cast<uint64_t>(head) << 16) | std::min<uint64_t>(count, LinearProbingHashTrie::countMask); }
//---------------------------------------------------------------------------
/// Does the word carry the nested or the final flag (and is no lock state)?
bool isFinalTrieWord(uint64_t word) { return word != LinearProbingHashTrie::building && word != LinearProbingHashTrie::buildingWaited && (word & (LinearProbingHashTrie::nestedFlag | LinearProbingHashTrie::finalFlag)); }
//---------------------------------------------------------------------------
/// The slot that holds the hash or the empty slot where it belongs
LinearProbingHashTrie::Entry* trieProbe(LinearProbingHashTrie::HashTable* table, uint64_t hash)
// Linear probing from the hash's home slot
{
    LinearProbingHashTrie::Entry* slots = table->begin();
    // The capacity is a power of two, so the mask wraps an index past the last slot back to slot
    // 0.
    uint64_t mask = table->capacity() - 1;
    // The loop has no bound of its own and relies on at least one empty slot. capacityBits
    // provides it as long as no more hashes go in than the table was sized for.
    for (uint64_t index = table->home(hash);; index = (index + 1) & mask) {
        uint64_t stored = slots[index].hash.load(std::memory_order_relaxed);
        if (stored == hash || stored == 0) return slots + index;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t LinearProbingHashTrie::capacityBits(uint64_t n)
// Load factor at most 0.8: a = n + n / 4, capacity 2^(bit width of a)
{
    // Near the top of the range n + n / 4 could overflow. The result 64 lies above
    // trieMaxCapacityBits, so allocateTable throws instead of using a wrapped, far too small size.
    if (n > (uint64_t(1) << 62)) return 64;
    uint64_t a = n + n / 4;
    // With n = 0 or 1 this gives 2 bits, so even a table for no records has 4 slots and a probe
    // finds an empty one.
    if (a < 2) a = 2;
    // The capacity is strictly greater than a, which leaves free slots. For n = 3, a is 3 and the
    // table has 4 slots; for n = 4, a is 5 and it has 8; for n = 13, a is 16 and it has 32.
    return static_cast<uint32_t>(std::bit_width(a));
}
//---------------------------------------------------------------------------
uint64_t LinearProbingHashTrie::hashOf(const Tuple* record, uint32_t level)
// The generated function through its closure
{
    auto function = reinterpret_cast<HashFunction>(hashFunction.entry);
    // The lowest bit is forced to 1 so that no record hashes to 0, the mark of an empty slot.
    // Hashes that differ only in this bit share a slot, and lookup sets the same bit before it
    // compares.
    return function(&hashFunction, reinterpret_cast<uint64_t>(record), level) | 1;
}
//---------------------------------------------------------------------------
LinearProbingHashTrie::HashTable* LinearProbingHashTrie::allocateTable(uint64_t n)
// Zero-filled, so every slot starts empty; large tables are mapped
{
    uint32_t bits = capacityBits(n);
    if (bits > trieMaxCapacityBits) throw talvo::RuntimeException(talvo::sqlstate::ProgramLimitExceeded, talvo::sourceMessage(linearProbingHashTrieSource, "hash trie too large"));
    // Zero bytes mean more than an empty hash: the chain word 0 is a null head with count 0, so
    // the first run prepended to a slot ends in a null link without a special case.
    auto* table = static_cast<HashTable*>(pool.allocate(sizeof(HashTable) + sizeof(Entry) * (uint64_t(1) << bits), MemoryPool::ZeroFill | MemoryPool::Huge));
    table->shift = 64 - bits;
    return table;
}
//---------------------------------------------------------------------------
void LinearProbingHashTrie::init(LinearProbingHashTrie* trie, uint8_t* globalState, const TrieDescriptor* descriptor)
// The pool works on the trie's own initial region and charges the running statement's budget
{
    auto* header = reinterpret_cast<talvo::GlobalStateHeader*>(globalState);
    trie->levelCount = descriptor->levelCount;
    trie->levelOffset = descriptor->levelOffset;
    // The link header is stored with each record, so this sum is the distance from one record to
    // the next in the buffer that insertEntries walks.
    trie->entrySize = descriptor->tupleSize + sizeof(Tuple);
    trie->rootTable = nullptr;
    trie->hashFunction = {};
    // The closure stays zeroed if there is no plan or backend. hashOf calls through it, so the
    // lookup has to have filled it before records are inserted or chains are hashed.
    if (header && header->plan && header->plan->backend) header->plan->backend->lookup(talvo::CallSignature::HashTrie, descriptor->hashFunctionId, trie->hashFunction);
    talvo::Transaction* transaction = talvo::currentTransaction();
    // The pool is constructed in place, which is why destroy has to call its destructor by hand.
    // Outside a transaction it gets no budget.
    new (&trie->pool) MemoryPool(trie->initialRegion, trie->initialRegion + sizeof(trie->initialRegion), transaction ? &transaction->memoryBudget : nullptr);
}
//---------------------------------------------------------------------------
LinearProbingHashTrie::HashTable* LinearProbingHashTrie::prepareForInsertEntries(LinearProbingHashTrie* trie, uint64_t count)
// The root table is never resized, so it is sized for all records at once
{
    // The count must cover the records of all insertEntries calls together, since the claim loop
    // there ends only at a matching or an empty slot. This call must come before the first insert
    // and again after clear.
    trie->rootTable = trie->allocateTable(count);
    return trie->rootTable;
}
//---------------------------------------------------------------------------
void LinearProbingHashTrie::insertEntries(LinearProbingHashTrie* trie, Tuple* first, Tuple* end)
// Adjacent records of equal hash go in as one run with one slot operation
{
    auto* position = reinterpret_cast<uint8_t*>(first);
    auto* limit = reinterpret_cast<uint8_t*>(end);
    HashTable* table = trie->rootTable;
    uint64_t mask = table->capacity() - 1;
    while (position < limit) {
        // Example: records with hashes A, A, B, A form three runs of 2, 1 and 1 records. The
        // second run of A finds the slot again and goes in front of the first, so its chain holds
        // record 4, then 1, then 2.
        auto* head = reinterpret_cast<Tuple*>(position);
        uint64_t hash = trie->hashOf(head, trie->levelOffset);
        Tuple* last = head;
        uint64_t count = 1;
        for (position += trie->entrySize; position < limit; position += trie->entrySize) {
            auto* record = reinterpret_cast<Tuple*>(position);
            // The record that ends a run is not consumed. It becomes the head of the next run and
            // is hashed once more there.
            if (trie->hashOf(record, trie->levelOffset) != hash) break;
            last->next = record;
            last = record;
            ++count;
        }
        // Claim the slot of the hash, or find the one that holds it
        Entry* slots = table->begin();
        Entry* slot;
        for (uint64_t index = table->home(hash);; index = (index + 1) & mask) {
            uint64_t stored = slots[index].hash.load(std::memory_order_relaxed);
            // If another thread claims the slot first, the failed exchange loads its hash into
            // stored, and the next test accepts the slot if that hash is ours. The strong form
            // matters: a spurious failure would leave stored at 0, move on to the next slot and
            // could spread one hash over two slots.
            if (stored == 0 && slots[index].hash.compare_exchange_strong(stored, hash, std::memory_order_relaxed)) stored = hash;
            if (stored == hash) {
                slot = slots + index;
                break;
            }
        }
        // Prepend the run to the slot's chain
        uint64_t word = slot->chain.load(std::memory_order_relaxed);
        // A failed exchange reloads word, so the run's last link and the new count are computed
        // again from the current chain. A run of 2 put before a chain of 3 gives count 5. The
        // release order makes the links inside the run visible to a thread that acquires the word.
        do {
            last->next = reinterpret_cast<Tuple*>(addressOf(word));
        } while (!slot->chain.compare_exchange_weak(word, trieChainWord(head, (word & countMask) + count), std::memory_order_release, std::memory_order_relaxed));
    }
}
//---------------------------------------------------------------------------
LinearProbingHashTrie::HashTable* LinearProbingHashTrie::buildNested(Tuple* head, uint64_t count, uint32_t level)
// Private to the builder until published, so plain stores suffice
{
    // Allocating before any link is changed keeps the chain whole if allocateTable throws, so the
    // caller can put the raw chain word back. The count must not be too small, because the table
    // does not grow.
    HashTable* table = allocateTable(count);
    // Iterator::hash adds the same offset to its depth, so hashes stored here match those it
    // computes for a chain at this level.
    uint32_t hashLevel = level + levelOffset;
    for (Tuple* record = head; record;) {
        uint64_t hash = hashOf(record, hashLevel);
        Tuple* last = record;
        uint64_t runLength = 1;
        while (last->next && hashOf(last->next, hashLevel) == hash) {
            last = last->next;
            ++runLength;
        }
        // The rest of the chain must be saved first, as the run's last link is about to be
        // redirected to the slot's old chain.
        Tuple* following = last->next;
        Entry* slot = trieProbe(table, hash);
        // When the slot already holds this hash, the store only repeats it; when it is empty, the
        // store claims it.
        slot->hash.store(hash, std::memory_order_relaxed);
        uint64_t word = slot->chain.load(std::memory_order_relaxed);
        last->next = reinterpret_cast<Tuple*>(addressOf(word));
        slot->chain.store(trieChainWord(record, (word & countMask) + runLength), std::memory_order_relaxed);
        record = following;
    }
    return table;
}
//---------------------------------------------------------------------------
uint64_t LinearProbingHashTrie::getOrBuildNested(LinearProbingHashTrie* trie, Entry* slot, uint32_t level)
// The chain word is the build lock: raw -> 1 (-> 2 with waiters) -> final
{
    // The acquire pairs with the publishing exchange at the end, so whoever sees a final word also
    // sees the finished table behind it.
    uint64_t word = slot->chain.load(std::memory_order_acquire);
    if (isFinalTrieWord(word)) return word;
    bool wait = false;
    // Each failed exchange reloads word, and the loop then decides again on the new state. Heads
    // of filled slots are non-null and sit above bit 15, so a raw chain word cannot be mistaken
    // for the lock states 1 and 2.
    while (true) {
        if (word == building) {
            // Moving the state to buildingWaited tells the builder that someone sleeps. Without it
            // the builder would finish without waking anybody.
            if (slot->chain.compare_exchange_weak(word, buildingWaited, std::memory_order_acquire)) {
                wait = true;
                break;
            }
        } else if (word == buildingWaited) {
            wait = true;
            break;
        } else if (isFinalTrieWord(word)) {
            return word;
        } else if (slot->chain.compare_exchange_weak(word, building, std::memory_order_acquire)) {
            break;
        }
    }
    if (wait) {
        ParkingLot::spinThenPark(&slot->chain, [slot] { return slot->chain.load(std::memory_order_acquire) != buildingWaited; });
        // A builder's swap from 1 to final may have beaten our swap to 2
        uint64_t seen = slot->chain.load(std::memory_order_acquire);
        // The word is not final if the build failed and the raw chain was put back, or if another
        // thread has locked the slot since. The thread then starts over and may become the builder
        // itself.
        return isFinalTrieWord(seen) ? seen : getOrBuildNested(trie, slot, level);
    }
    // This thread builds; word is the raw chain it locked
    auto* head = reinterpret_cast<Tuple*>(addressOf(word));
    uint64_t count = word & countMask;
    // The count field saturates, so its largest value only means "at least this many". The chain
    // is walked for the exact number, since a table sized by the capped count could fill up. The
    // lock keeps other builders from relinking it meanwhile.
    if (count == countMask) {
        count = 0;
        for (Tuple* record = head; record; record = record->next) ++count;
    }
    uint64_t final;
    if (count > 1) {
        // Should the build fail, the slot goes back to its raw chain and its waiters wake
        try {
            final = (reinterpret_cast<uint64_t>(trie->buildNested(head, count, level)) << 16) | nestedFlag;
        } catch (...) {
            if (slot->chain.exchange(word, std::memory_order_release) == buildingWaited) ParkingLot::unpark(&slot->chain, true);
            throw;
        }
    } else {
        // A lone record needs no table. The word keeps pointing to the record itself, and
        // iterators treat it as a chain on the levels below, hashing it only when asked.
        final = (reinterpret_cast<uint64_t>(head) << 16) | finalFlag;
    }
    // The exchange publishes the result and, in the same step, reveals whether anyone announced
    // itself as waiting. With a separate load and store, a waiter arriving in between would be
    // missed.
    if (slot->chain.exchange(final, std::memory_order_acq_rel) == buildingWaited) ParkingLot::unpark(&slot->chain, true);
    return final;
}
//---------------------------------------------------------------------------
void LinearProbingHashTrie::clear(LinearProbingHashTrie* trie)
// One reset frees the tables of all levels
{
    // Iterators and scan jobs hold plain pointers into these tables, so none may be used after
    // this point. The linked records are not touched.
    trie->pool.reset(trie->initialRegion, trie->initialRegion + sizeof(trie->initialRegion));
    trie->rootTable = nullptr;
}
//---------------------------------------------------------------------------
void LinearProbingHashTrie::destroy(LinearProbingHashTrie* trie)
// The pool's destructor frees its memory too; the reset makes the order explicit
{
    clear(trie);
    trie->pool.~MemoryPool();
}
//---------------------------------------------------------------------------
void LinearProbingHashTrie::Iterator::init(Iterator* iterator, LinearProbingHashTrie* trie)
// One stack entry per level and one for the chains below the last
{
    // With levelCount = 3 the stack has 4 entries: depths 0 to 2 can be tables, and depth 3 holds
    // record chains. The trie must be initialized before, as its level count and offset are read
    // here.
    new (iterator) Iterator{trie, std::vector<StackEntry>(trie->levelCount + 1, StackEntry{}), 0, trie->levelOffset, nullptr};
    // top points into the vector's storage, so the vector must not be resized while the iterator
    // is in use.
    iterator->top = iterator->stack.data();
}
//---------------------------------------------------------------------------
void LinearProbingHashTrie::Iterator::reset(Iterator* iterator)
// The root table from its first slot
{
    // The root table must exist by now. The position starts at slot 0 whether or not that slot is
    // filled, so first or lookup has to find a filled slot before down or hash is used.
    HashTable* root = iterator->trie->rootTable;
    iterator->depth = 0;
    iterator->top = iterator->stack.data();
    *iterator->top = {tableKind, reinterpret_cast<uint8_t*>(root), reinterpret_cast<uint8_t*>(root->begin()), reinterpret_cast<uint8_t*>(root->end())};
}
//---------------------------------------------------------------------------
void LinearProbingHashTrie::Iterator::down(Iterator* iterator)
// Chains continue as chains; a table slot's chain word says what lies below
{
    // The caller must stand on a filled slot or a record, with the depth still below levelCount;
    // otherwise the new entry would lie past the end of the stack.
    StackEntry* from = iterator->top;
    StackEntry* to = from + 1;
    uint32_t depth = ++iterator->depth;
    uint8_t chainKindHere = (depth == iterator->trie->levelCount) ? lastChainKind : chainKind;
    // Once a path has become a chain it stays one on deeper levels. The new entry starts at the
    // parent's current record and ends at null.
    if (from->kind != tableKind) {
        *to = {chainKindHere, from->current, from->current, nullptr};
    } else {
        auto* slot = reinterpret_cast<Entry*>(from->current);
        // No hash level is left to split by, so no lock is taken and the word stays raw. With
        // levelCount = 1 this already applies to the slots of the root table.
        if (depth == iterator->trie->levelCount) {
            // Tables of the last hash level hold raw chains
            uint8_t* head = addressOf(slot->chain.load(std::memory_order_relaxed));
            *to = {lastChainKind, head, head, nullptr};
        } else {
            // This may build the table or wait for another thread that does, and it can throw if
            // memory runs out. The depth passed is the new one, so the nested table is keyed by
            // the hash of the level being entered.
            uint64_t word = getOrBuildNested(iterator->trie, slot, depth);
            uint8_t* address = addressOf(word);
            if (word & nestedFlag) {
                auto* table = reinterpret_cast<HashTable*>(address);
                *to = {tableKind, address, reinterpret_cast<uint8_t*>(table->begin()), reinterpret_cast<uint8_t*>(table->end())};
            } else {
                *to = {chainKind, address, address, nullptr};
            }
        }
    }
    iterator->top = to;
}
//---------------------------------------------------------------------------
void LinearProbingHashTrie::Iterator::up(Iterator* iterator)
// The entry below keeps its position
{
    // Must not be called at the root. The parent's current slot was left untouched by down, so
    // next continues from there.
    --iterator->depth;
    --iterator->top;
}
//---------------------------------------------------------------------------
void LinearProbingHashTrie::Iterator::destroy(Iterator* iterator)
// The stack is the only resource
{
    iterator->~Iterator();
}
//---------------------------------------------------------------------------
uint64_t LinearProbingHashTrie::Iterator::size() const
// A chain counts as one
{
    // For a table this is the number of slots, not of filled ones, and so an upper bound on the
    // distinct hashes. A nested table built for 4 records reports 8.
    return top->kind == tableKind ? reinterpret_cast<HashTable*>(top->begin)->capacity() : 1;
}
//---------------------------------------------------------------------------
uint64_t LinearProbingHashTrie::Iterator::hash() const
// Stored in the slot, or computed for the chain's current record
{
    if (top->kind == tableKind) return reinterpret_cast<Entry*>(top->current)->hash.load(std::memory_order_relaxed);
    return trie->hashOf(reinterpret_cast<Tuple*>(top->current), depth + levelOffset);
}
//---------------------------------------------------------------------------
bool LinearProbingHashTrie::Iterator::first()
// From the table's first slot
{
    // A chain stands for a single key at this level, so the iterator is already on it and does not
    // move.
    if (top->kind != tableKind) return true;
    top->current = reinterpret_cast<uint8_t*>(reinterpret_cast<HashTable*>(top->begin)->begin());
    for (auto* slot = reinterpret_cast<Entry*>(top->current); slot < reinterpret_cast<Entry*>(top->end); ++slot)
        if (slot->hash.load(std::memory_order_relaxed)) {
            top->current = reinterpret_cast<uint8_t*>(slot);
            return true;
        }
    // If no slot is filled, the position is left at the end, where there is no slot to read. hash
    // and down must not be used after a false result.
    top->current = top->end;
    return false;
}
//---------------------------------------------------------------------------
bool LinearProbingHashTrie::Iterator::next()
// The slots after the current one
{
    // The one key of a chain has been seen already. Moving through its records is the task of
    // nextInChain.
    if (top->kind != tableKind) return false;
    for (auto* slot = reinterpret_cast<Entry*>(top->current) + 1; slot < reinterpret_cast<Entry*>(top->end); ++slot)
        if (slot->hash.load(std::memory_order_relaxed)) {
            top->current = reinterpret_cast<uint8_t*>(slot);
            return true;
        }
    // Calling next again from here returns false once more, because the slot after end also fails
    // the loop test.
    top->current = top->end;
    return false;
}
//---------------------------------------------------------------------------
bool LinearProbingHashTrie::Iterator::lookup(uint64_t hash)
// Probes the table; in a chain compares with the current record's hash
{
    // Stored hashes have the lowest bit set, so the argument is brought into the same form: 6 is
    // looked up as 7.
    hash |= 1;
    if (top->kind != tableKind) return this->hash() == hash;
    Entry* slot = trieProbe(reinterpret_cast<HashTable*>(top->begin), hash);
    // The probe also stops at the empty slot where the hash would belong, so the hash must be
    // checked. On a miss the current position stays as it was.
    if (slot->hash.load(std::memory_order_relaxed) != hash) return false;
    top->current = reinterpret_cast<uint8_t*>(slot);
    return true;
}
//---------------------------------------------------------------------------
bool LinearProbingHashTrie::Iterator::nextInChain()
// Follows the record's link
{
    top->current = reinterpret_cast<uint8_t*>(reinterpret_cast<Tuple*>(top->current)->next);
    // Chain entries have a null end, so this tests for the end of the list. It applies only to
    // chain entries, as a table's current points to a slot and not to a record.
    return top->current != top->end;
}
//---------------------------------------------------------------------------
void LinearProbingHashTrie::ScanJob::init(uint8_t* job, LinearProbingHashTrie* trie)
// A thousandth of the root table per morsel, 64 to 4,096 slots
{
    HashTable* root = trie->rootTable;
    // For 65,536 slots the size is 65. For 16,384 slots the quotient 16 is raised to 64, and for
    // 8,388,608 slots 8,388 is cut to 4,096. The job keeps pointers into the root table, so it
    // must be created after the table is allocated.
    auto size = static_cast<uint32_t>(std::clamp<uint64_t>(root->capacity() / 1000, minMorselSize, maxMorselSize));
    new (job) ScanJob(root->begin(), root->end(), size);
}
//---------------------------------------------------------------------------
bool LinearProbingHashTrie::ScanJob::isSingleMorsel()
// The slots left fit one morsel
{
    // Only a snapshot: other workers may advance the position right after the load.
    return static_cast<uint64_t>(end - position.load(std::memory_order_relaxed)) <= morselSize;
}
//---------------------------------------------------------------------------
PickResult LinearProbingHashTrie::ScanJob::pickStaticMorsel(uint32_t /*worker*/, void* destination)
// Compare-and-swap on the position
{
    Entry* current = position.load(std::memory_order_relaxed);
    while (true) {
        if (current == end) {
            *static_cast<ScanMorsel*>(destination) = {end, end};
            return PickResult::NothingLeft;
        }
        // The cut to the remaining slots makes the position land exactly on end, which the
        // equality test above depends on. With 65,536 slots and size 65, the last of 1,009 morsels
        // has 16 slots.
        Entry* following = current + std::min<uint64_t>(morselSize, static_cast<uint64_t>(end - current));
        // A failed exchange reloads current, and the range is computed again from it, so no two
        // workers get the same slots. Relaxed order is enough to hand out disjoint ranges. Morsels
        // include empty slots.
        if (position.compare_exchange_weak(current, following, std::memory_order_relaxed)) {
            *static_cast<ScanMorsel*>(destination) = {current, following};
            return PickResult::Picked;
        }
    }
}
//---------------------------------------------------------------------------
JobProgress LinearProbingHashTrie::ScanJob::progress()
// In slots
{
    auto all = static_cast<uint64_t>(end - begin);
    // Counts slots handed out to workers, which may still be processing them, so the fraction can
    // reach 1.0 before the scan has ended.
    auto done = static_cast<uint64_t>(position.load(std::memory_order_relaxed) - begin);
    return {all, all ? static_cast<double>(done) / static_cast<double>(all) : 1.0};
}
//---------------------------------------------------------------------------
// Generated code ignores the table the function returns
const RuntimeFunctionDescriptor LinearProbingHashTrie::Descriptors::prepareForInsertEntries =
    RuntimeFunctionDescriptor::describe("prepareForInsertEntries", "   ", &LinearProbingHashTrie::prepareForInsertEntries, 0, {talvo::IRType(talvo::IRTypeKind::Void), talvo::irTypeOfLinearProbingHashTrie().pointerTo(), talvo::IRType(talvo::IRTypeKind::Int64)});
const RuntimeFunctionDescriptor LinearProbingHashTrie::Descriptors::insertEntries = RuntimeFunctionDescriptor::describe("insertEntries", &LinearProbingHashTrie::insertEntries, 0);
const RuntimeFunctionDescriptor LinearProbingHashTrie::Descriptors::clear = RuntimeFunctionDescriptor::describe("clear", &LinearProbingHashTrie::clear, 0);
const RuntimeFunctionDescriptor LinearProbingHashTrie::Descriptors::getOrBuildNested = RuntimeFunctionDescriptor::describe("getOrBuildNested", &LinearProbingHashTrie::getOrBuildNested, 0);
const RuntimeFunctionDescriptor LinearProbingHashTrie::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &LinearProbingHashTrie::init, 0);
const RuntimeFunctionDescriptor LinearProbingHashTrie::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &LinearProbingHashTrie::destroy, 0);
const RuntimeFunctionDescriptor LinearProbingHashTrie::Iterator::Descriptors::reset = RuntimeFunctionDescriptor::describe("reset", &LinearProbingHashTrie::Iterator::reset, 0);
// down and up are registered with InlineAll and a second function each, unlike the entries with
// flags 0. A change to how these two move top and depth should be checked against those functions
// too.
const RuntimeFunctionDescriptor LinearProbingHashTrie::Iterator::Descriptors::down = RuntimeFunctionDescriptor::describe("down", &LinearProbingHashTrie::Iterator::down, RuntimeFunctionDescriptor::InlineAll, &talvo::inlineLinearProbingHashTrieIteratorDown);
const RuntimeFunctionDescriptor LinearProbingHashTrie::Iterator::Descriptors::up = RuntimeFunctionDescriptor::describe("up", &LinearProbingHashTrie::Iterator::up, RuntimeFunctionDescriptor::InlineAll, &talvo::inlineLinearProbingHashTrieIteratorUp);
const RuntimeFunctionDescriptor LinearProbingHashTrie::Iterator::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &LinearProbingHashTrie::Iterator::init, 0);
const RuntimeFunctionDescriptor LinearProbingHashTrie::Iterator::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &LinearProbingHashTrie::Iterator::destroy, 0);
const RuntimeFunctionDescriptor LinearProbingHashTrie::ScanJob::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &LinearProbingHashTrie::ScanJob::init, 0);
//---------------------------------------------------------------------------
