#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/TypeWord.hpp"
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class RelationStatistics;
class SkipRecordPool;
class TableSample;
struct RelationLayout;
//---------------------------------------------------------------------------
/// The counter-based generator of the statistics: Threefry-2x64 with 13
/// rounds, so that every random number is a pure function of its counter
struct Threefry2x64 {
    /// The two output words of counter (c0, c1) under key (k0, k1); the statistics use k0 = 0, k1 = seed
    static std::pair<uint64_t, uint64_t> generate(uint64_t c0, uint64_t c1, uint64_t k0, uint64_t k1);
    /// An output word as a double in [0, 1): bits 11 to 62 form the fraction
    static double toUnit(uint64_t value);
};
//---------------------------------------------------------------------------
/// One pending skip of the reservoir sampling (Algorithm L). The fields are
/// written only by the record's owner and published by the compare-and-swap
/// that hands the record on; other threads may read them speculatively
/// before a compare-and-swap that then fails, hence the relaxed atomics.
struct SkipRecord {
    /// Tuples to pass over before the next replacement
    std::atomic<uint64_t> skip{0};
    /// The current weight W
    std::atomic<double> w{0};
    /// The record to continue with after this one; 0 = none
    std::atomic<uint32_t> next{0};
    /// The number of replacements that preceded this record
    std::atomic<uint16_t> step{0};
};
//---------------------------------------------------------------------------
/// The skip records of one statistics object: a free list and the chain of
/// records that the next claimer takes, both as 64-bit words whose low half
/// is a record index and whose high half counts changes (against ABA).
/// Record 0 is never handed out, so 0 means no record. Every other record is
/// on the free list, owned by one live local state, or on the chain.
///
/// The records lie in chunks that never move: chunk 0 holds the initial
/// count n, chunk k >= 1 holds n * 2^(k-1) records behind the chunks before
/// it. A claim that finds the free list empty adds the next chunk (under
/// growMutex), so that any number of live local states, of any number of
/// concurrent statements, each hold a record.
class SkipRecordPool {
    friend struct StatisticsLocalState;

    /// The most chunks
    static constexpr unsigned maxChunks = 20;
    /// The end of the free list
    static constexpr uint32_t freeEnd = ~uint32_t(0);

    /// The records of chunk 0
    uint32_t baseCount;
    /// The records by chunk; published before their records join the free list
    std::array<std::atomic<SkipRecord*>, maxChunks> recordChunks{};
    /// The free-list links by chunk: entry i is the record after record i
    /// on the free list; read speculatively, hence atomic
    std::array<std::atomic<std::atomic<uint32_t>*>, maxChunks> linkChunks{};
    /// The owners of the chunks; changed under growMutex
    std::array<std::unique_ptr<SkipRecord[]>, maxChunks> ownedRecords;
    /// The owners of the link chunks; changed under growMutex
    std::array<std::unique_ptr<std::atomic<uint32_t>[]>, maxChunks> ownedLinks;
    /// The chunks allocated; changed under growMutex
    unsigned chunkCount = 0;
    /// The number of records in all chunks
    std::atomic<uint32_t> recordCount{0};
    /// Serialises growth
    std::mutex growMutex;
    /// The free list's head: index, change counter in the high half
    std::atomic<uint64_t> freeHead{0};
    /// The generator's key word
    uint64_t seed = 0;
    /// The record the next claimer takes: index, change counter in the high half
    std::atomic<uint64_t> current{0};

    /// The chunk of a record index and the index within it
    std::pair<unsigned, uint32_t> locate(uint32_t index) const;
    /// The free-list link of a record
    std::atomic<uint32_t>& link(uint32_t index) const;
    /// Adds the next chunk and puts its records on the free list; false when
    /// every chunk is in use. Nothing happens when the list is not empty.
    bool grow();
    /// Pops a record from the free list, growing the pool when it is empty;
    /// 0 only when every chunk is in use
    uint32_t popFree();
    /// Pushes a record onto the free list
    void pushFree(uint32_t index);

    public:
    /// Constructor; builds the first record for a relation of the cardinality
    /// with room for recordCount - 2 live local states (0: workerCount() + 2)
    /// before the pool grows
    explicit SkipRecordPool(uint64_t cardinality, uint32_t recordCount = 0);
    /// Destructor
    ~SkipRecordPool();
    SkipRecordPool(const SkipRecordPool&) = delete;
    SkipRecordPool& operator=(const SkipRecordPool&) = delete;

    /// The number of records, record 0 included
    uint32_t getRecordCount() const { return recordCount.load(std::memory_order_acquire); }
    /// The record with an index below the record count
    SkipRecord& record(uint32_t index) const;
    /// The generator's key word
    uint64_t getSeed() const { return seed; }
    /// Computes the record that follows in into out
    void successor(const SkipRecord& in, SkipRecord& out) const;
    /// The skip length that a double in the generator's range stands for
    static uint64_t skipLength(double value);
};
//---------------------------------------------------------------------------
/// The statistics state of one worker and one insert or delete pipeline. 24
/// bytes that generated code reserves and clears; formats embed it in their
/// local states. Used by one thread at a time.
struct StatisticsLocalState {
    /// The skip of the record this state holds
    uint64_t skipTotal;
    /// Tuples still to pass over
    uint64_t skipLeft;
    /// A record this state owns and may reuse; 0 = none
    uint32_t spare;
    /// The step of the held record
    uint16_t step;
    /// 1 while this state still fills the reservoir
    uint8_t filling;

    /// Starts filling and claims the current skip
    void initialize(SkipRecordPool& pool);
    /// Takes the current skip record, lock-free unless the pool must grow.
    /// Only when every chunk of the pool is in use does the state hold no
    /// record and pass over every tuple; its tuples are still counted.
    void claimSkip(SkipRecordPool& pool);
    /// Hands the remaining skip back to the chain and adds the tuples this
    /// state passed over to the statistics' count; returns their number
    int64_t returnSkip(SkipRecordPool& pool, RelationStatistics& statistics);
};
static_assert(sizeof(StatisticsLocalState) == 24);
//---------------------------------------------------------------------------
/// The statistics of a relation, maintained while tuples are inserted by
/// many workers at once: a reservoir sample of up to 1024 whole tuples
/// (Algorithm L with skips from the counter-based generator), one 64-register
/// HyperLogLog sketch per column and the count of tuples seen.
///
/// Reservoir slot (slotSize bytes): u16 version (the step that wrote it), u8
/// spin lock, a pad byte, then the tuple in the layout. Strings longer than
/// 12 bytes inside a slot point to a private malloc copy owned by the slot.
///
/// Concurrency: addTuple runs on all inserting workers at once; registers rise
/// by byte compare-and-swap, filled and tupleCount by atomic adds, a slot is
/// written under its spin lock and only by a step not older than its
/// version. computeSample may run meanwhile; reset, reinitialize and
/// loadSample need the statistics to themselves.
class RelationStatistics {
    friend struct StatisticsLocalState;

    public:
    /// The number of reservoir slots
    static constexpr uint32_t reservoirSize = 1024;
    /// The offset of the tuple inside a slot
    static constexpr uint32_t slotHeaderSize = 4;
    /// The number of registers of a sketch
    static constexpr uint32_t registerCount = 64;
    /// The characters a Char or Text value keeps in a slot
    static constexpr uint32_t truncatedCharacters = 200;
    /// Are the values of a column type cut to truncatedCharacters in a
    /// sample? Char and Text only: a cut jsonb document or byte array is no
    /// value of its type, and the planner reads sampled documents
    static bool truncatesValues(TypeWord type);
    /// The register block of one column
    using Sketch = std::array<uint8_t, registerCount>;

    private:
    /// The layout; not owned
    const RelationLayout* layout;
    /// The layout's tuple size
    uint64_t tupleSize;
    /// The bytes per reservoir slot
    uint64_t slotSize;
    /// The tuples counted so far
    std::atomic<uint64_t> tupleCount;
    /// The layout's null-byte offset
    uint32_t nullOffset;
    /// The slots claimed in the fill phase; may run past 1024
    std::atomic<uint64_t> filled;
    /// The skip records
    std::unique_ptr<SkipRecordPool> skipPool;
    /// The 1024 slots
    std::unique_ptr<uint8_t[]> reservoir;
    /// The tuple offsets of the string columns that are not nullable, in program order
    std::vector<uint32_t> stringColumns;
    /// The null bit and tuple offset of the nullable string columns, in program order
    std::vector<std::pair<uint32_t, uint32_t>> nullableStringColumns;
    /// Parallel to stringColumns: Char or Text values, cut to 200 characters
    std::vector<bool> truncateStrings;
    /// Parallel to nullableStringColumns
    std::vector<bool> truncateNullableStrings;
    /// One register block per column; registers are raised by compare-and-swap
    std::vector<Sketch> sketches;
    /// The number of skip records; 0 means workerCount() + 2
    uint32_t skipRecordCount;

    /// The slot at an index
    uint8_t* slot(uint32_t index) const { return reservoir.get() + index * slotSize; }
    /// Collects the string columns and zeroes the slots
    void prepareSlots(const RelationLayout& layout);
    /// Frees the private string copies of the slots
    void releaseStrings();
    /// Frees the private string copies of one slot's tuple and clears their pointers
    void releaseSlotStrings(uint8_t* tuple);
    /// Updates the sketches with one tuple
    void updateSketches(const uint8_t* tuple);
    /// Raises a register of column k to the rank of a hash
    void raiseRegister(uint32_t column, uint64_t hash);

    public:
    /// Constructor; skipRecordCount 0 sizes the skip pool by workerCount()
    RelationStatistics(uint64_t tupleSize, uint64_t cardinality, const RelationLayout& layout, uint32_t skipRecordCount = 0);
    /// Destructor; frees the private string copies
    ~RelationStatistics();
    RelationStatistics(const RelationStatistics&) = delete;
    RelationStatistics& operator=(const RelationStatistics&) = delete;

    /// Starts over for a layout with a cardinality; the statistics must not hold strings
    void reset(uint64_t tupleSize, uint64_t cardinality, const RelationLayout& layout);
    /// Frees the strings, then starts over
    void reinitialize(uint64_t tupleSize, uint64_t cardinality, const RelationLayout& layout);

    /// The insert hook: updates the sketches and maybe the reservoir. Returns
    /// the slot filled in the fill phase (0-1023), 1024 + step when the tuple
    /// replaced a slot, or 0xFFFFFFFF when it was passed over.
    uint32_t addTuple(const void* tuple, StatisticsLocalState& state);
    /// Writes a tuple into a slot unless a later step wrote it already
    void storeInSlot(uint32_t slotIndex, uint16_t version, const void* tuple);

    /// Fills a sample from the statistics; inserts may continue meanwhile
    void computeSample(TableSample& sample);
    /// Rebuilds the statistics from a sample that fits the layout
    void loadSample(const TableSample& sample);
    /// Raises the sketches by the first rows rows of stored column arrays
    /// of arrayRows rows each (as TableSample::copyStoredRow reads them;
    /// long strings as offsets from strings), hashed as addTuple hashes them
    void addStoredRows(const uint8_t* base, uint64_t arrayRows, uint64_t rows, const uint8_t* strings);

    /// The skip records
    SkipRecordPool& getSkipPool() { return *skipPool; }
    /// The tuples counted so far
    uint64_t getTupleCount() const { return tupleCount.load(std::memory_order_relaxed); }
    /// The number of reservoir slots in use: min(filled, 1024)
    uint32_t getFilledSlots() const;
    /// The bytes per reservoir slot
    uint64_t getSlotSize() const { return slotSize; }
    /// The version of a slot
    uint16_t getSlotVersion(uint32_t slotIndex) const;
    /// The tuple of a slot; read only while no insert runs
    const uint8_t* getSlotTuple(uint32_t slotIndex) const { return slot(slotIndex) + slotHeaderSize; }
    /// The register block of a column
    Sketch getSketch(uint32_t column) const;
};
//---------------------------------------------------------------------------
/// The 64-bit hash of a 1-, 2-, 4- or 8-byte value zero-extended to v, as the
/// sketches and sample dictionaries use it
constexpr uint64_t hashFixedValue(uint64_t v) {
    uint64_t swapped = __builtin_bswap64(v);
    return (v * 0x9E3779B97F4A7C15ull) ^ (swapped * 0x9E3779B97F4A7C55ull);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
