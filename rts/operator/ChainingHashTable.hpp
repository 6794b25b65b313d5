#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/JobBase.hpp"
#include "rts/operator/TupleMaterializationChunked.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include <atomic>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct GlobalStateHeader;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// The hash table of joins and aggregations that chains its entries: a
/// directory of chain heads over entries in chunked transaction memory.
/// Built serially (createTable, insertStoring) or in parallel: every worker
/// fills its own Collector, prepareForInsertEntries sizes the directory from
/// all collectors and every worker links its collector's entries in
/// lock-free with insertEntries. The table knows only 64-bit hashes;
/// generated code compares keys along the candidates of lookup/lookupNext.
/// Directory word: the chain's first entry in bits 16-63, a tag filter in
/// bits 0-15 (bits h & 15 and (h >> 4) & 15 set for every hash h linked into
/// the slot: two bits let about a third as many absent keys pass as one).
/// The slot of h is h >> shift. Extra slots behind the hashed ones hold entries
/// that only scans see. A directory beyond the L2 cache of a table whose
/// probes are to outnumber its entries (filterProbes) gets a blocked Bloom
/// filter of one word per eight slots (9-18 bits per entry), tested before
/// the directory word, so that most probes of absent keys touch only the
/// filter: word h >> filterShift, four bits from hash bits 8-31. Smaller
/// directories have none (filter null). Generated code of a table without
/// filterProbes tests only the tags (couldContainByTags), the others the
/// filter first (couldContainByFilter, true without filter).
/// A plain record of generated code's state.
class ChainingHashTable {
    public:
    /// The descriptors through which generated code calls the functions
    struct Descriptors;
    /// A thread-local collector of the parallel build
    class Collector;
    /// The job that hands out runs of directory words
    class ScanJob;
    /// A run of directory words
    struct ScanMorsel {
        /// The first directory word
        uint64_t* begin;
        /// Behind the last directory word
        uint64_t* end;
        /// The job's context
        uint64_t context;
    };
    /// The header of an entry; the payload follows it
    struct Entry {
        /// The entry's hash
        uint64_t hash;
        /// The next entry of the chain, null at its end
        Entry* next;

        /// The payload
        uint8_t* payload() { return reinterpret_cast<uint8_t*>(this + 1); }
    };

    /// Number of hashed directory slots, a power of two; 0 without a directory
    uint64_t capacity;
    /// capacity + extraSlotCount words, zero-filled when allocated
    uint64_t* directory;
    /// 64 - log2(capacity)
    uint32_t shift;
    /// Slots behind the hashed ones (0, 1 or 2)
    uint32_t extraSlotCount;
    /// Owns every entry inserted or adopted from a collector
    TupleMaterializationChunked storage;
    /// capacity / 8 words of the Bloom filter, or null
    uint64_t* filter;
    /// shift + 3 with a filter, else 0
    uint32_t filterShift;
    /// Whether a large directory gets a filter (1) or not (0)
    uint32_t filterProbes;

    /// The smallest log2 of the slot count that gets a filter: a 1 MB directory
    static constexpr unsigned filterMinCapacityLog2 = 17;

    /// The directory word of the chain at entry with the given tag bits
    static uint64_t makeWord(const Entry* entry, uint64_t tags) { return (reinterpret_cast<uint64_t>(entry) << 16) | (tags & 0xFFFF); }
    /// The first entry of a directory word's chain
    static Entry* wordEntry(uint64_t word) { return reinterpret_cast<Entry*>(word >> 16); }
    /// The tag bits of a hash
    static constexpr uint64_t tagBits(uint64_t hash) { return (uint64_t(1) << (hash & 15)) | (uint64_t(1) << ((hash >> 4) & 15)); }
    /// Are the tag bits of a hash all set in a directory word?
    static bool hasTags(uint64_t word, uint64_t hash) { return !(~word & tagBits(hash)); }
    /// The Bloom filter bits of a hash in its filter word
    static uint64_t filterBits(uint64_t hash) {
        uint64_t one = 1;
        return (one << ((hash >> 8) & 63)) | (one << ((hash >> 14) & 63)) | (one << ((hash >> 20) & 63)) | (one << ((hash >> 26) & 63));
    }
    /// Are the filter bits of a hash all set? True without filter
    bool passesFilter(uint64_t hash) const { return !filter || !(~filter[hash >> filterShift] & filterBits(hash)); }

    /// An empty table without directory; filterProbes 1 lets a large
    /// directory have a filter
    static void init(uint8_t* table, uint32_t extraSlotCount, uint32_t filterProbes);
    /// Allocates a directory sized for n entries; an earlier one is not
    /// freed. A count with the top bit set (a negative estimate) gets the
    /// smallest directory.
    static void createTable(ChainingHashTable* table, uint64_t n);
    /// A new entry in front of its chain; returns its payload. The directory
    /// grows as the entries outnumber its slots, so a table created for too
    /// few entries keeps short chains. Single-threaded.
    static uint8_t* insertStoring(ChainingHashTable* table, uint64_t hash, uint64_t payloadSize);
    /// Allocates a directory sized for all collectors at collectorOffset in
    /// the initialised local states of the header's current area (32 slots
    /// without header or threads); when only one collector holds entries,
    /// links them in as well
    static void prepareForInsertEntries(ChainingHashTable* table, uint8_t* header, uint32_t collectorOffset);
    /// Links a collector's entries in and adopts its chunks; concurrent
    static void insertEntries(ChainingHashTable* table, Collector* collector);
    /// Whether the filter bits of hash are set and the tag bits in its slot
    static bool couldContain(ChainingHashTable* table, uint64_t hash);
    /// Whether the filter bits of hash are set; true without filter
    static bool couldContainByFilter(ChainingHashTable* table, uint64_t hash);
    /// Whether the tag bits of hash are set in its slot
    static bool couldContainByTags(ChainingHashTable* table, uint64_t hash);
    /// Prefetches what probes of count hashes will load: the filter words,
    /// the directory words of hashes passing the filter, and the first
    /// entries of chains whose tags they pass, so that the misses of a batch
    /// of probes overlap; a hint only
    static void prefetchProbes(ChainingHashTable* table, const uint64_t* hashes, uint64_t count);
    /// Prefetches what couldContain of count hashes will load: the filter
    /// words and the directory words of hashes passing the filter; a hint only
    static void prefetchTests(ChainingHashTable* table, const uint64_t* hashes, uint64_t count);
    /// The first entry of hash's chain with that hash, or null
    static uint8_t* lookup(ChainingHashTable* table, uint64_t hash);
    /// The next entry after entry in its chain with the same hash, or null
    static uint8_t* lookupNext(uint8_t* entry);
    /// The first directory word
    static uint8_t* getBegin(ChainingHashTable* table);
    /// The filter, or null
    static uint8_t* getFilter(ChainingHashTable* table);
    /// Behind the last directory word, extra slots included
    static uint8_t* getEnd(ChainingHashTable* table);
    /// Frees the directory and every entry
    static void destroy(uint8_t* table);

    private:
    /// Allocates the zero-filled directory of 2^log2 hashed slots and its
    /// filter when it is large; earlier ones are not freed
    void allocateDirectory(unsigned log2);
    /// Frees a filter, if any, of a directory of capacity slots
    static void releaseFilter(uint64_t* filter, uint64_t capacity);
    /// Prepends the chain first..last to the directory word, adding tags: by
    /// compare-and-swap, or by plain stores when no other worker links
    void publish(uint64_t* word, Entry* first, Entry* last, uint64_t tags, bool alone);
    /// insertEntries; alone: no other worker links entries meanwhile
    void linkEntries(Collector* collector, bool alone);
    /// Rebuilds the directory larger when the entries of entryBytes each
    /// that the storage can hold outnumber the hashed slots; serial builds only
    void growIfCrowded(uint64_t entryBytes);
};
static_assert(sizeof(ChainingHashTable) == 72);
static_assert(sizeof(ChainingHashTable::ScanMorsel) == 24);
//---------------------------------------------------------------------------
/// The entries that one worker collects for the parallel build: a hashed
/// list in collection order and two extra lists, in the collector's own
/// chunks. Thread-local.
class ChainingHashTable::Collector {
    public:
    /// The descriptors through which generated code calls the functions
    struct Descriptors;

    /// Entries collected with collect
    uint64_t count;
    /// The first entry of the hashed list
    Entry* head;
    /// The first entries of the extra lists
    Entry* extraHeads[2];
    /// The next field to write when appending to the hashed list
    Entry** tail;
    /// The same for the extra lists
    Entry** extraTails[2];
    /// Owns the collected entries until insertEntries
    TupleMaterializationChunked storage;

    /// An empty collector
    static void init(uint8_t* collector);
    /// Appends an entry to the hashed list; returns its payload
    static uint8_t* collect(Collector* collector, uint64_t hash, uint64_t payloadSize);
    /// Appends an entry with hash 0 to extra list index; returns its payload
    static uint8_t* collectOOD(Collector* collector, uint64_t payloadSize, uint32_t index);
    /// Frees the chunks the collector still owns
    static void destroy(uint8_t* collector);

    private:
    /// A new entry with hash and next 0, appended behind the list's tail
    uint8_t* append(Entry**& listTail, uint64_t hash, uint64_t payloadSize);
};
static_assert(sizeof(ChainingHashTable::Collector) == 88);
//---------------------------------------------------------------------------
/// Hands out the directory of a table, 1024 words per morsel, lock-free
class ChainingHashTable::ScanJob final : public JobBase {
    public:
    /// The descriptors through which generated code calls the functions
    struct Descriptors;
    /// Directory words per morsel
    static constexpr uint64_t morselWords = 1024;

    private:
    /// The next word to hand out; advanced by compare-and-swap only
    std::atomic<uint64_t*> current;
    /// The first word
    uint64_t* begin;
    /// Behind the last word
    uint64_t* end;
    /// Copied into every morsel
    uint64_t context;

    /// Constructor
    ScanJob(uint64_t* begin, uint64_t* end, uint64_t context) : current(begin), begin(begin), end(end), context(context) {}

    public:
    /// Constructs the job over the whole directory of table in job storage
    static void init(uint8_t* job, uint8_t* table, uint64_t context);

    /// Whether at most 1024 words are left
    bool isSingleMorsel() override;
    /// The next run of words as a ScanMorsel
    PickResult pickStaticMorsel(uint32_t worker, void* destination) override;
    /// The directory words and the fraction handed out
    JobProgress progress() override;
};
static_assert(sizeof(ChainingHashTable::ScanJob) == 40);
static_assert(fitsJobArea<ChainingHashTable::ScanJob>);
//---------------------------------------------------------------------------
struct ChainingHashTable::Descriptors {
    static const RuntimeFunctionDescriptor createTable;
    static const RuntimeFunctionDescriptor prepareForInsertEntries;
    static const RuntimeFunctionDescriptor insertEntries;
    static const RuntimeFunctionDescriptor insertStoring;
    static const RuntimeFunctionDescriptor couldContain;
    static const RuntimeFunctionDescriptor couldContainByFilter;
    static const RuntimeFunctionDescriptor couldContainByTags;
    static const RuntimeFunctionDescriptor prefetchProbes;
    static const RuntimeFunctionDescriptor prefetchTests;
    static const RuntimeFunctionDescriptor lookup;
    static const RuntimeFunctionDescriptor lookupNext;
    static const RuntimeFunctionDescriptor getBegin;
    static const RuntimeFunctionDescriptor getFilter;
    static const RuntimeFunctionDescriptor getEnd;
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor destroy;
};
//---------------------------------------------------------------------------
struct ChainingHashTable::Collector::Descriptors {
    static const RuntimeFunctionDescriptor collect;
    static const RuntimeFunctionDescriptor collectOOD;
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor destroy;
};
//---------------------------------------------------------------------------
struct ChainingHashTable::ScanJob::Descriptors {
    static const RuntimeFunctionDescriptor init;
};
//---------------------------------------------------------------------------
TALVO_RUNTIME_OBJECT_TYPE(ChainingHashTable, irTypeOfChainingHashTable);
TALVO_RUNTIME_OBJECT_TYPE(ChainingHashTable::Collector, irTypeOfChainingHashTableCollector);
}
//---------------------------------------------------------------------------
