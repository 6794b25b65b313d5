#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/Backend.hpp"
#include "infra/osdep/MemoryPool.hpp"
#include "infra/parallel/JobBase.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include <atomic>
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
struct RuntimeFunctionDescriptor;
}
//---------------------------------------------------------------------------
/// The build-side index of a multi-way hash-trie join over one input: one
/// open-addressing hash table with linear probing per join attribute,
/// keyed by the 64-bit hash a generated function computes per level. Level
/// 0 is built in parallel from arrays of tuple records; every deeper level
/// is built lazily per slot by the first thread that descends into it, while
/// other threads wanting the same slot park on its chain word. Below the
/// last level the records form linked chains. The trie compares hashes
/// only; generated code compares the keys. Declared outside the namespace,
/// as generated code names it.
struct LinearProbingHashTrie {
    /// The descriptors through which generated code calls the functions
    struct Descriptors;
    /// The constant record generated code emits per trie
    struct TrieDescriptor;
    /// The link word in front of every tuple record
    struct Tuple;
    /// A slot of a level's table
    struct Entry;
    /// The header of a level's table; the slots follow it
    struct HashTable;
    /// A walk through the levels of one trie, owned by one thread
    class Iterator;
    /// The slots of one scan morsel
    struct ScanMorsel;
    /// The job that hands out the slots of the root table
    class ScanJob;

    /// The generated hash function: (its closure, tuple record, level number) -> hash
    using HashFunction = uint64_t (*)(talvo::FunctionHandle* closure, uint64_t record, uint32_t level);

    /// Chain word: the number of records (saturating)
    static constexpr uint64_t countMask = 0xFFFF;
    /// Chain word: the address is the next level's table
    static constexpr uint64_t nestedFlag = 0x10000;
    /// Chain word: the address is a chain of at most one record, never nested
    static constexpr uint64_t finalFlag = 0x20000;
    /// Chain word: a thread builds the next level
    static constexpr uint64_t building = 1;
    /// Chain word: a thread builds the next level and others wait
    static constexpr uint64_t buildingWaited = 2;

    /// The number of hash levels
    uint32_t levelCount;
    /// The level number the hash function receives for level 0
    uint32_t levelOffset;
    /// The stride of the inserted records: tuple size + 8
    uint64_t entrySize;
    /// The level-0 table; null until prepareForInsertEntries
    HashTable* rootTable;
    /// The hash function; both halves null without compiled code
    talvo::FunctionHandle hashFunction;
    /// Every table of every level; freed only by clear and destroy
    alignas(16) talvo::MemoryPool pool;
    /// The pool's initial region
    alignas(16) uint8_t initialRegion[talvo::MemoryPool::initialRegionSize];

    /// The address held by a chain word, flags cleared
    static uint8_t* addressOf(uint64_t word) { return reinterpret_cast<uint8_t*>((word >> 16) & ~uint64_t(3)); }
    /// The capacity of a table for n records: the smallest power of two above n + n / 4 (at least 4)
    static uint32_t capacityBits(uint64_t n);
    /// The hash of a record at a level number, bit 0 set
    uint64_t hashOf(const Tuple* record, uint32_t level);
    /// A zero-filled table for n records from the trie's pool
    HashTable* allocateTable(uint64_t n);

    /// Constructs the trie in place; the hash function is looked up in the
    /// compiled code of the plan that the global state's header names, when
    /// there is a header with code
    static void init(LinearProbingHashTrie* trie, uint8_t* globalState, const TrieDescriptor* descriptor);
    /// Allocates the level-0 table for count records and returns it
    static HashTable* prepareForInsertEntries(LinearProbingHashTrie* trie, uint64_t count);
    /// Inserts the records [first, end) (stride entrySize) into level 0;
    /// threads may insert disjoint arrays concurrently
    static void insertEntries(LinearProbingHashTrie* trie, Tuple* first, Tuple* end);
    /// The slot's chain word in final form, building the next level (hash
    /// level + levelOffset) if no thread has done so yet
    static uint64_t getOrBuildNested(LinearProbingHashTrie* trie, Entry* slot, uint32_t level);
    /// Frees every table; the trie can be filled again
    static void clear(LinearProbingHashTrie* trie);
    /// Frees every table and destroys the pool
    static void destroy(LinearProbingHashTrie* trie);

    private:
    /// Builds the table of the next level from a chain of count records
    HashTable* buildNested(Tuple* head, uint64_t count, uint32_t level);
};
//---------------------------------------------------------------------------
/// The constant record generated code emits once per trie
struct LinearProbingHashTrie::TrieDescriptor {
    /// The number of hash levels
    uint32_t levelCount;
    /// The level number of level 0
    uint32_t levelOffset;
    /// Bytes of one tuple (a multiple of 8)
    uint64_t tupleSize;
    /// The id of the generated hash function
    uint32_t hashFunctionId;
};
//---------------------------------------------------------------------------
/// The link word of a tuple record; the tuple's bytes follow it
struct LinearProbingHashTrie::Tuple {
    /// The next record of the same chain; null ends it
    Tuple* next;

    /// The tuple's bytes
    uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }
};
//---------------------------------------------------------------------------
/// A slot: the stored hash (0 = empty, else hash | 1) and the chain word
/// (count bits 0-15, address shifted left by 16, flags in bits 16 and 17,
/// or a transient lock state 1 or 2). Changed by compare-and-swap during
/// level-0 insertion and while a nested level is built.
struct LinearProbingHashTrie::Entry {
    /// The hash with bit 0 set; 0 when empty
    std::atomic<uint64_t> hash;
    /// The chain word
    std::atomic<uint64_t> chain;
};
//---------------------------------------------------------------------------
/// A table of one level: the shift (64 - log2 capacity), then the slots
struct LinearProbingHashTrie::HashTable {
    /// 64 - log2 of the capacity
    uint64_t shift;

    /// The number of slots
    uint64_t capacity() const { return uint64_t(1) << (64 - shift); }
    /// The first slot
    Entry* begin() { return reinterpret_cast<Entry*>(this + 1); }
    /// Behind the last slot
    Entry* end() { return begin() + capacity(); }
    /// The first slot of the probe sequence of a hash
    uint64_t home(uint64_t hash) const { return hash >> shift; }
};
//---------------------------------------------------------------------------
/// A walk down the levels of one trie. The top stack entry is where the
/// iterator stands: a table level (kind 0), a chain of an inner level (kind
/// 1) or the chain at the last level (kind 2).
class LinearProbingHashTrie::Iterator {
    public:
    /// The descriptors through which generated code calls the functions
    struct Descriptors;
    /// Where the iterator stands on one level
    struct StackEntry {
        /// 0 table, 1 inner chain, 2 chain of the last level
        uint8_t kind;
        /// The table (its header), or the first record of the chain
        uint8_t* begin;
        /// The current slot or record
        uint8_t* current;
        /// Behind the last slot; null for chains
        uint8_t* end;
    };
    /// Kind of a table level
    static constexpr uint8_t tableKind = 0;
    /// Kind of an inner chain
    static constexpr uint8_t chainKind = 1;
    /// Kind of the chain at the last level
    static constexpr uint8_t lastChainKind = 2;

    /// The trie walked
    LinearProbingHashTrie* trie;
    /// levelCount + 1 entries
    std::vector<StackEntry> stack;
    /// The current level, 0 at the root
    uint32_t depth;
    /// The trie's levelOffset
    uint32_t levelOffset;
    /// The entry of the current level
    StackEntry* top;

    /// Constructs the iterator in place with a zeroed stack
    static void init(Iterator* iterator, LinearProbingHashTrie* trie);
    /// Back to the root table
    static void reset(Iterator* iterator);
    /// One level deeper from the current position, building the next level when needed
    static void down(Iterator* iterator);
    /// One level up
    static void up(Iterator* iterator);
    /// Frees the stack
    static void destroy(Iterator* iterator);

    /// The capacity of the current table; 1 in a chain
    uint64_t size() const;
    /// The hash at the current position, bit 0 set
    uint64_t hash() const;
    /// To the first occupied slot (tables); true in a chain
    bool first();
    /// To the next occupied slot (tables); false in a chain
    bool next();
    /// Looks the hash up in the current table, or compares it with the current record's
    bool lookup(uint64_t hash);
    /// To the next record of the chain; false at its end
    bool nextInChain();
    /// Sets the current position
    void seek(uint8_t* position) { top->current = position; }
    /// Back to the level's first position
    void rewind() { top->current = top->begin; }
    /// The current position
    uint8_t* get() const { return top->current; }
};
//---------------------------------------------------------------------------
/// The slots [from, to) of one scan morsel
struct LinearProbingHashTrie::ScanMorsel {
    /// The first slot
    Entry* from;
    /// Behind the last slot
    Entry* to;
};
//---------------------------------------------------------------------------
/// Hands out the slots of the root table in morsels of a thousandth of the
/// capacity (64 to 4,096 slots); claims by compare-and-swap
class LinearProbingHashTrie::ScanJob final : public talvo::JobBase {
    public:
    /// The descriptors through which generated code calls the functions
    struct Descriptors;
    /// The smallest morsel in slots
    static constexpr uint64_t minMorselSize = 64;
    /// The largest morsel in slots
    static constexpr uint64_t maxMorselSize = 4096;

    private:
    /// Slots per morsel
    uint32_t morselSize;
    /// The next slot to hand out
    std::atomic<Entry*> position;
    /// The first slot
    Entry* begin;
    /// Behind the last slot
    Entry* end;

    /// Constructor
    ScanJob(Entry* begin, Entry* end, uint32_t morselSize) : morselSize(morselSize), position(begin), begin(begin), end(end) {}

    public:
    /// Constructs the job over the root table's slots in job storage
    static void init(uint8_t* job, LinearProbingHashTrie* trie);

    /// Whether no more than one morsel is left
    bool isSingleMorsel() override;
    /// The next slots as a ScanMorsel
    talvo::PickResult pickStaticMorsel(uint32_t worker, void* destination) override;
    /// Slots handed out of all slots
    talvo::JobProgress progress() override;

    /// Slots per morsel
    uint32_t getMorselSize() const { return morselSize; }
};
static_assert(talvo::fitsJobArea<LinearProbingHashTrie::ScanJob>);
//---------------------------------------------------------------------------
struct LinearProbingHashTrie::Descriptors {
    static const talvo::RuntimeFunctionDescriptor prepareForInsertEntries;
    static const talvo::RuntimeFunctionDescriptor insertEntries;
    static const talvo::RuntimeFunctionDescriptor clear;
    static const talvo::RuntimeFunctionDescriptor getOrBuildNested;
    static const talvo::RuntimeFunctionDescriptor init;
    static const talvo::RuntimeFunctionDescriptor destroy;
};
//---------------------------------------------------------------------------
struct LinearProbingHashTrie::Iterator::Descriptors {
    static const talvo::RuntimeFunctionDescriptor reset;
    static const talvo::RuntimeFunctionDescriptor down;
    static const talvo::RuntimeFunctionDescriptor up;
    static const talvo::RuntimeFunctionDescriptor init;
    static const talvo::RuntimeFunctionDescriptor destroy;
};
//---------------------------------------------------------------------------
struct LinearProbingHashTrie::ScanJob::Descriptors {
    static const talvo::RuntimeFunctionDescriptor init;
};
//---------------------------------------------------------------------------
namespace talvo {
TALVO_RUNTIME_OBJECT_TYPE(::LinearProbingHashTrie::Entry, irTypeOfLinearProbingHashTrieEntry);
TALVO_RUNTIME_OBJECT_TYPE(::LinearProbingHashTrie::HashTable, irTypeOfLinearProbingHashTrieHashTable);
TALVO_RUNTIME_OBJECT_TYPE(::LinearProbingHashTrie::Iterator, irTypeOfLinearProbingHashTrieIterator);
TALVO_RUNTIME_OBJECT_TYPE(::LinearProbingHashTrie::Iterator::StackEntry, irTypeOfLinearProbingHashTrieIteratorStackEntry);
TALVO_RUNTIME_OBJECT_TYPE(::LinearProbingHashTrie::ScanMorsel, irTypeOfLinearProbingHashTrieScanMorsel);
TALVO_RUNTIME_OBJECT_TYPE(::LinearProbingHashTrie::Tuple, irTypeOfLinearProbingHashTrieTuple);
}
//---------------------------------------------------------------------------
