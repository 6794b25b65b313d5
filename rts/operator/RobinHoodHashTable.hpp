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
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// The open-addressing hash table of joins and aggregations: entries live
/// inline in fixed-size slots placed by robin-hood linear probing (an entry
/// farther from its home slot than the resident takes the resident's place;
/// ties keep the resident). A slot is the hash word followed by the payload;
/// in the chained layout the payload starts with a link, and entries with
/// the same hash share one slot, further ones chained behind it. Hash word:
/// 0 empty, an even value >= 2 a stored hash (h with bit 0 cleared, 2 for 0),
/// 1/3 a slot locked during the parallel build (3: a thread waits). The home
/// slot of hash word w is w >> shift. Built serially with growth (checkSize,
/// then insertStoring/insertStoringInplace) or in parallel from per-thread
/// Collectors. A plain record of generated code's state.
class RobinHoodHashTable {
    public:
    /// The descriptors through which generated code calls the functions
    struct Descriptors;
    /// A thread-local collector of the parallel build
    class Collector;
    /// The job that hands out runs of slots
    class ScanJob;
    /// A run of slots
    struct ScanMorsel {
        /// The first slot
        uint8_t* begin;
        /// Behind the last slot
        uint8_t* end;
        /// The job's context
        uint64_t context;
    };
    /// The parameter record of init (13 bytes are read: no padding)
    struct Parameters {
        /// Bytes of a slot: hash word and payload
        uint64_t entrySize;
        /// Slots behind the hashed ones (0, 1 or 2)
        uint32_t extraSlotCount;
        /// The chained layout
        uint8_t chained;
    };
    /// The parameter record of Collector::init (9 bytes are read: no padding)
    struct CollectorParameters {
        /// Bytes of an entry: hash word and payload
        uint64_t entrySize;
        /// The chained layout
        uint8_t chained;
    };
    /// The hash word of a locked slot
    static constexpr uint64_t lockedWord = 1;
    /// The hash word of a locked slot with a waiting thread
    static constexpr uint64_t lockedWaitedWord = 3;

    /// Bytes of a slot
    uint64_t entrySize;
    /// Number of hashed slots, a power of two; 0 without a slot array
    uint64_t capacity;
    /// 64 - log2(capacity), taken modulo 64
    uint32_t shift;
    /// Slots behind the hashed ones, never probed
    uint32_t extraSlotCount;
    /// (capacity + extraSlotCount) slots, zero-filled when allocated
    uint8_t* slots;
    /// The chained layout
    uint8_t chained;
    /// Owns chain elements and adopted collector memory
    TupleMaterializationChunked storage;
    /// Inserted entries
    uint64_t count;

    /// The stored form of a hash
    static uint64_t hashWord(uint64_t hash) {
        uint64_t word = hash & ~uint64_t(1);
        return word ? word : 2;
    }

    /// An empty table with the parameters
    static void init(uint8_t* table, uint8_t* parameters);
    /// Allocates a slot array sized for n entries (twice the chaining
    /// table's rule); an earlier one is not freed. A count with the top bit
    /// set (a negative estimate) gets the smallest array.
    static void createTable(RobinHoodHashTable* table, uint64_t n);
    /// Allocates 1024 slots, or grows the table when more than half full
    static void checkSize(RobinHoodHashTable* table);
    /// Reserves a slot for a new entry (unchained); returns its payload
    static uint8_t* insertStoringInplace(RobinHoodHashTable* table, uint64_t hash);
    /// Inserts a new entry; chained: into the chain of an equal hash; returns
    /// its payload. The last argument is unused: the slot size is fixed.
    static uint8_t* insertStoring(RobinHoodHashTable* table, uint64_t hash, uint64_t payloadSize);
    /// Allocates a slot array sized for all collectors at collectorOffset in
    /// the initialised local states of the header's current area (64 slots
    /// without header or threads)
    static void prepareForInsertEntries(RobinHoodHashTable* table, uint8_t* header, uint32_t collectorOffset);
    /// Inserts a collector's entries under slot locks and frees its chunks; concurrent
    static void insertEntries(RobinHoodHashTable* table, Collector* collector);
    /// The slot holding hash, or null
    static uint8_t* lookup(RobinHoodHashTable* table, uint64_t hash);
    /// Chained: the entry's link; unchained: the next slot with the same hash word, or null
    static uint8_t* lookupNext(RobinHoodHashTable* table, uint8_t* entry);
    /// The first slot
    static uint8_t* getBegin(RobinHoodHashTable* table);
    /// Behind the last slot, extra slots included
    static uint8_t* getEnd(RobinHoodHashTable* table);
    /// Frees the slot array and every chain element
    static void destroy(uint8_t* table);

    /// The slot at index
    uint8_t* slot(uint64_t index) const { return slots + index * entrySize; }
    /// The bytes of the slot array
    uint64_t arrayBytes() const { return (capacity + extraSlotCount) * entrySize; }

    private:
    /// Allocates the zero-filled slot array of 2^log2 hashed slots
    void allocateSlots(unsigned log2);
    /// Grows until count <= capacity / 2, reinserting every hashed slot
    void grow();
    /// Serial robin-hood placement of hash word w with the payload in
    /// carried; in the chained layout an equal hash word takes the new
    /// entry into its chain. Returns the payload of the slot or element that
    /// received the new entry.
    uint8_t* placeSerial(uint64_t w, uint8_t* carried, bool chainOnEqual);
};
static_assert(sizeof(RobinHoodHashTable) == 80);
static_assert(sizeof(RobinHoodHashTable::ScanMorsel) == 24);
//---------------------------------------------------------------------------
/// The entries one worker collects for the parallel build, back to back in
/// its own chunks; odd hash words 2i + 1 mark entries of extra list i.
/// Thread-local.
class RobinHoodHashTable::Collector {
    public:
    /// The descriptors through which generated code calls the functions
    struct Descriptors;

    /// Bytes of an entry
    uint64_t entrySize;
    /// Entries collected with collect
    uint64_t count;
    /// The entries
    TupleMaterializationChunked storage;
    /// The chained layout
    uint8_t chained;

    /// An empty collector with the parameters
    static void init(uint8_t* collector, uint8_t* parameters);
    /// Appends an entry with the stored form of hash; returns its payload
    static uint8_t* collect(Collector* collector, uint64_t hash);
    /// Appends an entry of extra list index (chained layout only); returns its payload
    static uint8_t* collectOOD(Collector* collector, uint32_t index);
    /// Frees the chunks the collector still owns
    static void destroy(uint8_t* collector);

    private:
    /// A new zeroed entry with the hash word; returns its payload
    uint8_t* append(uint64_t word);
};
static_assert(sizeof(RobinHoodHashTable::Collector) == 56);
//---------------------------------------------------------------------------
/// Hands out the slots of a table, 1024 slots per morsel, lock-free
class RobinHoodHashTable::ScanJob final : public JobBase {
    public:
    /// The descriptors through which generated code calls the functions
    struct Descriptors;
    /// Slots per morsel
    static constexpr uint64_t morselSlots = 1024;

    private:
    /// The next slot to hand out; advanced by compare-and-swap only
    std::atomic<uint8_t*> current;
    /// The first slot
    uint8_t* begin;
    /// Behind the last slot
    uint8_t* end;
    /// Bytes of a slot
    uint64_t entrySize;
    /// Copied into every morsel
    uint64_t context;

    /// Constructor
    ScanJob(uint8_t* begin, uint8_t* end, uint64_t entrySize, uint64_t context) : current(begin), begin(begin), end(end), entrySize(entrySize), context(context) {}

    public:
    /// Constructs the job over all slots of table in job storage
    static void init(uint8_t* job, uint8_t* table, uint64_t context);

    /// Whether at most 1024 slots are left
    bool isSingleMorsel() override;
    /// The next run of slots as a ScanMorsel
    PickResult pickStaticMorsel(uint32_t worker, void* destination) override;
    /// The slot bytes and the fraction handed out
    JobProgress progress() override;
};
static_assert(sizeof(RobinHoodHashTable::ScanJob) == 48);
static_assert(fitsJobArea<RobinHoodHashTable::ScanJob>);
//---------------------------------------------------------------------------
struct RobinHoodHashTable::Descriptors {
    static const RuntimeFunctionDescriptor prepareForInsertEntries;
    static const RuntimeFunctionDescriptor insertEntries;
    static const RuntimeFunctionDescriptor insertStoring;
    static const RuntimeFunctionDescriptor createTable;
    static const RuntimeFunctionDescriptor lookup;
    static const RuntimeFunctionDescriptor lookupNext;
    static const RuntimeFunctionDescriptor getBegin;
    static const RuntimeFunctionDescriptor getEnd;
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor destroy;
    static const RuntimeFunctionDescriptor insertStoringInplace;
    static const RuntimeFunctionDescriptor checkSize;
};
//---------------------------------------------------------------------------
struct RobinHoodHashTable::Collector::Descriptors {
    static const RuntimeFunctionDescriptor collect;
    static const RuntimeFunctionDescriptor collectOOD;
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor destroy;
};
//---------------------------------------------------------------------------
struct RobinHoodHashTable::ScanJob::Descriptors {
    static const RuntimeFunctionDescriptor init;
};
//---------------------------------------------------------------------------
TALVO_RUNTIME_OBJECT_TYPE(RobinHoodHashTable, irTypeOfRobinHoodHashTable);
TALVO_RUNTIME_OBJECT_TYPE(RobinHoodHashTable::Collector, irTypeOfRobinHoodHashTableCollector);
}
//---------------------------------------------------------------------------
