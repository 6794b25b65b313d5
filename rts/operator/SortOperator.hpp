#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/Backend.hpp"
#include "infra/parallel/JobBase.hpp"
#include "rts/operator/SortRunCollector.hpp"
#include "rts/operator/TupleMaterializationChunked.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include <atomic>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// The sort of ORDER BY, LIMIT/OFFSET (top-k), DISTINCT and window
/// functions. Every worker owns a local operator: it stores its tuples,
/// sorts them into one run and donates run and tuple memory to the shared
/// operator, which chooses splitters from all runs and merges them in
/// parallel, one key range per morsel, into one array of tuple addresses
/// (the merge of SortRunCollector). Later steps read that array through
/// Job morsels. The order comes from functions of the compiled plan: a
/// comparator (call signature 7) and optionally a partitioner (signature
/// 3), an equality function for duplicate elimination and a peer function
/// for per-group limits. A plain record that generated code places in its
/// state; local operators are thread-private.
///
/// With a partitioner and a tuple size, tuples are fixed-size records kept
/// in one contiguous buffer and sorted where they lie (the in-place layout);
/// their addresses change while the buffer grows.
struct SortOperator {
    /// The descriptors through which generated code calls the functions
    struct Descriptors;
    /// The constant record that generated code passes to init
    struct SortDescriptor {
        /// The comparator's function id
        uint32_t comparator;
        /// The partitioner's function id, 0 = none
        uint32_t partitioner;
        /// The equality function's id, 0 = none
        uint32_t equality;
        /// The peer function's id, 0 = none
        uint32_t peer;
        /// The sorted positions before the first delivered one
        uint64_t offset;
        /// The end of the delivered positions, 0 = no limit
        uint64_t limit;
        /// Bytes of a record in the in-place layout, 0 = chunked tuples
        uint32_t tupleSize;
        /// Whether offset and limit apply inside each order group
        uint8_t perGroupLimit;
    };
    /// A morsel of the output: positions [begin, end) of the sorted array
    struct Morsel {
        /// The first position
        uint64_t begin;
        /// Behind the last position
        uint64_t end;
        /// The number of 20000-position steps from the job's first position
        uint64_t number;
    };
    /// The output job over the sorted positions
    class Job;
    /// The segment tree of window frames over the sorted positions
    struct SegmentTreeState;

    /// Positions per output morsel
    static constexpr uint64_t morselSize = 20000;
    /// The ranges the partitioner's quicksort keeps on its stack; deeper ranges are heap-sorted
    static constexpr unsigned quicksortStackSize = 64;

    /// The tuples; in the in-place layout one contiguous chunk
    TupleMaterializationChunked storage;
    /// The runs donated to this operator
    SortRunCollector::RunList runs;
    /// The addresses of the tuples, sorted after sortLocal and sortGlobal
    SortRunCollector::Run tuples;
    /// The splitters of the global merge
    SortRunCollector::Run splitters;
    /// The sorted positions before the first delivered one
    uint64_t offset;
    /// The end of the delivered positions, 0 = no limit
    uint64_t limit;
    /// Non-zero when [offset, limit) applies inside each order group
    uint32_t perGroupLimit;
    /// Set while tuples.entries[tuples.count] holds the bytes of a tuple the
    /// top-k heap evicted, which the next storeTuple of storedTupleSize bytes takes
    uint8_t freeSlot = 0;
    /// Set while the newest tuple lies in such bytes
    uint8_t newestReused = 0;
    /// The comparator: (handle, a, b) -> negative when a sorts before b
    FunctionHandle comparator;
    /// The partitioner: (handle, base, out pair {d, e}, lo, hi); entry null when absent
    FunctionHandle partitioner;
    /// The duplicate test: (handle, a, b) -> non-zero for duplicates; entry null when absent
    FunctionHandle equality;
    /// The group test: (handle, previous, current) -> non-zero for the same order group
    FunctionHandle peer;
    /// Bytes of a record; with a partitioner non-zero selects the in-place layout
    uint32_t tupleSize;
    /// The size of every tuple stored so far outside the in-place layout: 0
    /// before the first, storedSizesDiffer once two sizes differ, and then
    /// the top-k heap reuses no bytes
    uint32_t storedTupleSize = 0;
    /// storedTupleSize once tuples of different sizes were stored
    static constexpr uint32_t storedSizesDiffer = ~uint32_t(0);

    /// Whether the operator uses the in-place layout
    bool inPlace() const { return tupleSize && partitioner.entry; }

    /// Constructs an empty operator from a sort descriptor; with a header
    /// (a GlobalStateHeader, may be null) and its plan resolves the functions
    static void init(SortOperator* op, uint8_t* header, uint8_t* descriptor);
    /// Frees the arrays, every run and all storage chunks
    static void destroy(SortOperator* op);
    /// Empties tuples and splitters and frees all storage chunks
    static void clear(SortOperator* op);
    /// size bytes for a tuple that generated code fills
    static uint8_t* storeTuple(SortOperator* op, uint64_t size);
    /// Keeps the first limit tuples in a max-heap after each storeTuple;
    /// false when the tuple just stored was dropped (its memory is reused)
    static bool finishTopKTuple(SortOperator* op);
    /// Whether the top-k heap holds limit tuples: without an order no later
    /// tuple can change what the operator delivers. Never for the in-place
    /// layout, which keeps no heap
    static bool isTopKFull(SortOperator* op);
    /// Sorts this thread's tuples
    static void sortLocal(SortOperator* op);
    /// Keeps the first of each group of duplicates, in order
    static void eliminateDuplicates(SortOperator* op);
    /// Keeps the positions [offset, limit) of each maximal run of peers
    static void restrictOrderGroups(SortOperator* op);
    /// Hands the local storage's chunks and the tuples (as a run) to the shared operator
    static void donateTupleMemory(SortOperator* local, SortOperator* shared);
    /// Resolves and replaces comparator and partitioner
    static void changeComparator(SortOperator* op, uint8_t* header, uint32_t comparator, uint32_t partitioner);
    /// Prepares a second ordering: target takes source's comparator and
    /// partitioner and source's last run as its tuples
    static void restartLocalSort(SortOperator* target, SortOperator* source);
    /// Chooses the splitters and sizes tuples to all runs' tuples
    static void prepareSortGlobal(SortOperator* op);
    /// Constructs the global-sort job in job storage: one morsel (a u32
    /// partition number) per splitter
    static void setupGlobalSortJob(uint8_t* job, SortOperator* op);
    /// Merges a partition's key range of all runs into tuples
    static void sortGlobal(SortOperator* op, uint32_t partition);
    /// Releases the runs and the splitters
    static void finishSortGlobal(SortOperator* op);
    /// The sorted tuple addresses
    static uint8_t** getData(SortOperator* op);
    /// The number of tuple addresses
    static uint64_t getSize(SortOperator* op);

    /// Allocates a segment tree over the tuples; false when its first level is empty
    static bool allocateSegmentTree(SortOperator* op, SegmentTreeState* state, uint64_t entrySize, bool withLevel0);
    /// Moves to the next level; false when it is empty
    static bool nextSegmentTreeLevel(SegmentTreeState* state);
    /// Frees the tree's memory
    static void releaseSegmentTree(SortOperator* op, SegmentTreeState* state);
};
static_assert(sizeof(SortOperator) == 216);
//---------------------------------------------------------------------------
/// Hands out the delivered positions in morsels of 20000, or all in one
class SortOperator::Job final : public JobBase {
    public:
    /// The descriptors through which generated code calls the functions
    struct Descriptors;

    private:
    /// The next position to hand out; advanced by compare-and-swap
    std::atomic<uint64_t> current;
    /// The first position
    uint64_t begin;
    /// Behind the last position
    uint64_t end;
    /// Whether the positions go out as one morsel
    uint32_t singleMorsel;

    /// Constructor
    Job(uint64_t begin, uint64_t end, bool singleMorsel) : current(begin), begin(begin), end(end), singleMorsel(singleMorsel) {}

    public:
    /// Constructs the job over the operator's delivered positions in job storage
    static void init(uint8_t* job, SortOperator* op, bool singleMorsel);

    /// Whether at most one morsel is left
    bool isSingleMorsel() override;
    /// The next positions as a Morsel
    PickResult pickStaticMorsel(uint32_t worker, void* destination) override;
    /// The positions and the fraction handed out
    JobProgress progress() override;
};
static_assert(sizeof(SortOperator::Job) == 40);
static_assert(fitsJobArea<SortOperator::Job>);
//---------------------------------------------------------------------------
/// A segment tree with fan-out 32 over the sorted positions, placed by
/// generated code in its state. The levels lie back to back from base; an
/// entry of level k (level 0 being the rows) covers 32^k positions from a
/// multiple of 32^k. Generated code computes the entries of levelStart
/// from input, then asks for the next level while there is one. Aggregate
/// trees have no level 0; group-counting trees have a level 0 of 8-byte
/// counts, 1 at the first row of each order group. Read-only once built.
struct SortOperator::SegmentTreeState {
    /// The descriptors through which generated code calls the functions
    struct Descriptors;

    /// The tree memory; the first stored level first
    uint8_t* base;
    /// The level the next level is built from (first the tuple addresses)
    uint8_t* input;
    /// The level being built
    uint8_t* levelStart;
    /// Entries of the level being built
    uint64_t levelSize;
    /// Entries of the first stored level
    uint64_t firstLevelSize;
    /// Bytes per entry
    uint64_t entrySize;
    /// Levels completed
    uint32_t level;
    /// Whether the tree stores level 0
    uint8_t withLevel0;

    /// The tree's bytes for n positions
    static uint64_t treeBytes(uint64_t n, uint64_t entrySize, bool withLevel0);

    /// For a tree without level 0: the largest 32^k (k >= 1) block that
    /// starts at start and ends at or before end, its entry written to out;
    /// 0 when there is none
    static uint64_t locateSummary(SegmentTreeState* state, uint64_t start, uint64_t end, uint8_t** out);
    /// The number of order groups that intersect [start, end)
    static uint64_t groupCountInRange(SegmentTreeState* state, uint64_t start, uint64_t end);
    /// The first row of the group delta groups away from pos's group, within [lo, hi]
    static uint64_t lowerGroupBound(SegmentTreeState* state, uint64_t lo, uint64_t hi, uint64_t pos, int64_t delta);
    /// One past the last row of the group delta groups away from pos's group, within [lo, hi]
    static uint64_t upperGroupBound(SegmentTreeState* state, uint64_t lo, uint64_t hi, uint64_t pos, int64_t delta);
};
static_assert(sizeof(SortOperator::SegmentTreeState) == 56);
//---------------------------------------------------------------------------
struct SortOperator::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor destroy;
    static const RuntimeFunctionDescriptor clear;
    static const RuntimeFunctionDescriptor storeTuple;
    static const RuntimeFunctionDescriptor finishTopKTuple;
    static const RuntimeFunctionDescriptor isTopKFull;
    static const RuntimeFunctionDescriptor sortLocal;
    static const RuntimeFunctionDescriptor eliminateDuplicates;
    static const RuntimeFunctionDescriptor restrictOrderGroups;
    static const RuntimeFunctionDescriptor donateTupleMemory;
    static const RuntimeFunctionDescriptor changeComparator;
    static const RuntimeFunctionDescriptor restartLocalSort;
    static const RuntimeFunctionDescriptor prepareSortGlobal;
    static const RuntimeFunctionDescriptor setupGlobalSortJob;
    static const RuntimeFunctionDescriptor sortGlobal;
    static const RuntimeFunctionDescriptor finishSortGlobal;
    static const RuntimeFunctionDescriptor getData;
    static const RuntimeFunctionDescriptor getSize;
    static const RuntimeFunctionDescriptor allocateSegmentTree;
    static const RuntimeFunctionDescriptor nextSegmentTreeLevel;
    static const RuntimeFunctionDescriptor releaseSegmentTree;
};
//---------------------------------------------------------------------------
struct SortOperator::Job::Descriptors {
    static const RuntimeFunctionDescriptor init;
};
//---------------------------------------------------------------------------
struct SortOperator::SegmentTreeState::Descriptors {
    static const RuntimeFunctionDescriptor lowerGroupBound;
    static const RuntimeFunctionDescriptor upperGroupBound;
    static const RuntimeFunctionDescriptor groupCountInRange;
    static const RuntimeFunctionDescriptor locateSummary;
};
//---------------------------------------------------------------------------
TALVO_RUNTIME_OBJECT_TYPE(SortOperator::SegmentTreeState, irTypeOfSortOperatorSegmentTreeState);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
