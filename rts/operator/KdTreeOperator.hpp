#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/Backend.hpp"
#include "infra/parallel/JobBase.hpp"
#include "rts/operator/RobinHoodHashTable.hpp"
#include "rts/operator/TupleMaterializationChunked.hpp"
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct RobinHoodHashTableListElement;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// The build side of the k-d band join: all build tuples in chunked storage
/// and over them an implicit k-d tree, an array of tuple pointers. For a
/// range [b, e) at depth k the node is tree[b], the tuple of rank m - b on
/// dimension k mod n with m = (b + e - 1) / 2; its left subtree is
/// [b + 1, m + 1), its right subtree [m + 1, e), both at depth k + 1.
/// Ranges near the root are split by a parallel selection driven by one
/// thread (global steps with partition and merge jobs); the smaller ranges
/// become subtree tasks that workers build one each. With equality keys one
/// tree is built per group of equal keys inside the same array. Comparisons
/// and partitioning are generated functions. A plain record that generated
/// code places in its global state.
struct KdTreeOperator {
    /// The descriptors through which generated code calls the functions
    struct Descriptors;
    /// The functions that construct the scan job over the tuples
    struct ScanJob;
    /// The job over an array of records, one record per morsel
    class RecordJob;
    /// The job over the selection pieces; a morsel is a KdPiece address
    using PartitionJob = RecordJob;
    /// The job over the swap batches; a morsel is a batch address
    using MergeJob = RecordJob;
    /// The job over the subtree tasks; a morsel is a KdSubtree address
    using SubtreeJob = RecordJob;
    /// The job over the hash partitions, skipping unused ones
    class HashPartitionJob;
    /// The job over the partition lists of the collectors' tables; a morsel is a MergeGroupMorsel
    using MergeHashtableJob = HashPartitionJob;
    /// The job over the operator's tables; a morsel is a PartitionScanMorsel
    using PartitionScanJob = HashPartitionJob;
    /// A partition list to merge into the operator's table of the partition
    struct MergeGroupMorsel {
        /// The list's first element
        RobinHoodHashTableListElement* head;
        /// The partition
        uint64_t bucket;
    };
    /// The slots of one operator table
    struct PartitionScanMorsel {
        /// The first slot
        uint8_t* begin;
        /// Behind the last slot
        uint8_t* end;
    };

    /// A tuple pointer slot of the tree
    using Slot = uint8_t*;
    /// The comparator of one dimension: (closure, tuple a, tuple b) -> below 0, 0, above 0
    using ComparatorFunction = CallSignatureType<CallSignature::Comparator>::type;
    /// The partition function: (closure, first slot, end slot, {less end,
    /// greater begin}, u32 dimension, pivot tuple, 0); reorders the range
    /// into below | equal | above the pivot
    using PartitionFunction = CallSignatureType<CallSignature::KdTree>::type;

    /// A range of the tree at a depth, built by a global step
    struct KdStep {
        /// The first index
        uint64_t begin;
        /// The end index
        uint64_t end;
        /// The depth
        uint32_t depth;
    };
    /// A subtree task
    struct KdSubtree {
        /// The first index
        uint64_t begin;
        /// The end index
        uint64_t end;
        /// The depth
        uint32_t depth;
        /// Protects done for the waiting children
        std::mutex mutex;
        /// Signalled when done is set
        std::condition_variable condition;
        /// The parent record's index minus this record's index; 0 for none
        int32_t parentOffset;
        /// 1: build the whole subtree; 0: place only this range's node, then signal
        uint8_t wholeSubtree;
        /// Set once the node is placed (records without wholeSubtree only)
        std::atomic<uint8_t> done;
    };
    /// A piece of a global step's range
    struct KdPiece {
        /// The piece's first slot
        Slot* first;
        /// The piece's end slot
        Slot* end;
        /// The start of the still undecided part
        Slot* lowCursor;
        /// The end of the still undecided part
        Slot* highCursor;
        /// The end of the part below the pivot, written by the partition function
        Slot* lessEnd;
        /// The start of the part above the pivot, written by the partition function
        Slot* greaterBegin;
        /// The dimension of the step
        uint32_t dimension;
        /// The operator's partition function
        FunctionHandle* partitionFunction;
    };
    /// An exchange of two disjoint slot ranges of equal length
    struct KdSwap {
        /// The first range's first slot
        Slot* xFirst;
        /// The first range's end slot
        Slot* xEnd;
        /// The second range's first slot
        Slot* yFirst;
        /// The second range's end slot
        Slot* yEnd;
    };

    /// Pointers per selection piece and (roughly) per swap batch
    static constexpr uint64_t pieceSize = 5000;
    /// Ranges of at least this many tuples at depth 0 to 2 are global steps
    static constexpr uint64_t globalStepMinimum = 5000;
    /// The subtree job has at least this many tasks when there are enough nodes
    static constexpr uint64_t subtreeTaskTarget = 1000;
    /// The number of hash partitions
    static constexpr unsigned partitionCount = 64;

    /// The comparator of each dimension
    std::vector<FunctionHandle> comparators;
    /// The partition function
    FunctionHandle partitionFunction;
    /// The tuples of all merged collectors
    TupleMaterializationChunked tuples;
    /// size tuple pointers, null before allocateTree; transaction memory
    Slot* tree = nullptr;
    /// The number of build tuples
    uint64_t size = 0;
    /// The number of dimensions
    uint32_t dimensionCount = 0;
    /// The global steps still to run, used as a stack
    std::vector<KdStep> steps;
    /// The subtree tasks; transaction memory
    KdSubtree* subtrees = nullptr;
    /// The number of subtree tasks; atomic increments by pushBackGroup
    std::atomic<uint64_t> subtreeCount{0};
    /// The number of records allocated in subtrees
    uint64_t subtreeCapacity = 0;
    /// The next step slot of pushBackGroup with few groups; atomic increments
    std::atomic<uint64_t> stepCounter{0};
    /// Whether the groups are built as subtree tasks only
    uint8_t manyGroups = 0;
    /// The current step's first index
    uint64_t currentBegin = 0;
    /// The current step's end index
    uint64_t currentEnd = 0;
    /// The current step's depth
    uint32_t currentDepth = 0;
    /// The pivot of the current selection pass
    Slot pivot = nullptr;
    /// The median index of the current step, (begin + end - 1) / 2
    uint64_t medianIndex = 0;
    /// The pieces of the current step
    std::vector<KdPiece> pieces;
    /// The current step's first slot
    Slot* rangeBegin = nullptr;
    /// The current step's median slot
    Slot* medianSlot = nullptr;
    /// The current step's end slot
    Slot* rangeEnd = nullptr;
    /// The current step's dimension
    uint32_t dimension = 0;
    /// The start of the part of the range that may still hold the median
    Slot* low = nullptr;
    /// The end of the part of the range that may still hold the median
    Slot* high = nullptr;
    /// The swaps of the current step, in batches of about pieceSize pointers
    std::vector<std::vector<KdSwap>> batches;
    /// The shared table of each hash partition
    RobinHoodHashTable hashTables[partitionCount];
    /// The collectors' tables of each partition, null when none has entries
    RobinHoodHashTableListElement* partitionLists[partitionCount];

    /// Constructs the operator in place for a run from its global state (a
    /// GlobalStateHeader, through which the plan's compiled code is found)
    /// and a descriptor: u32 dimension count n, u32 partition function id, n u32 comparator ids
    static void init(KdTreeOperator* op, uint8_t* state, uint8_t* descriptor);
    /// Destroys the operator in place
    static void destroy(KdTreeOperator* op);
    /// Returns the tuples, the tree and the subtree tasks; the operator can be built again
    static void clear(KdTreeOperator* op);
    /// Allocates the tree with size entries from the transaction's pool; returns it
    static uint8_t* allocateTree(KdTreeOperator* op);
    /// The tree
    static uint8_t* getTree(KdTreeOperator* op);
    /// The number of build tuples
    static uint64_t getSize(KdTreeOperator* op);
    /// Registers a group, a tree over tree[begin, end); empty groups are
    /// ignored. Thread-safe.
    static void pushBackGroup(KdTreeOperator* op, uint64_t begin, uint64_t end);
    /// Prepares the build of groupCount groups; returns 1 when they are
    /// built as subtree tasks only (more than three groups), else 0
    static uint8_t treeFromGroups(KdTreeOperator* op, uint64_t groupCount);
    /// Prepares the build of one tree over all tuples
    static void prepareSingleKdTree(KdTreeOperator* op);
    /// Pops the next global step into the current step; false when none is left
    static bool nextKdStep(KdTreeOperator* op);
    /// Cuts the current step's range into pieces
    static void prepareSelection(KdTreeOperator* op);
    /// Chooses the pivot of the next selection pass
    static void selectGlobalPivot(KdTreeOperator* op);
    /// Constructs the job over the pieces in job storage
    static void setupPartitionJob(KdTreeOperator* op, uint8_t* job);
    /// Partitions one piece's undecided part around the pivot
    static void executePartitionJob(KdTreeOperator* op, uint8_t* piece);
    /// Destroys a job in job storage
    static void destroyPartitionJob(KdTreeOperator* op, uint8_t* job);
    /// Narrows the pieces to the side holding the median; false when the
    /// median equals the pivot
    static bool dropSide(KdTreeOperator* op);
    /// Computes the swaps that put the median in place and constructs the
    /// job over their batches in job storage
    static void setupMergeJob(KdTreeOperator* op, uint8_t* job);
    /// Exchanges the ranges of every swap of a batch
    static void executeMergeJob(KdTreeOperator* op, uint8_t* batch);
    /// Destroys a job in job storage
    static void destroyMergeJob(KdTreeOperator* op, uint8_t* job);
    /// Moves the median to the range's first slot and queues the children
    static void finishKdStep(KdTreeOperator* op);
    /// Splits subtree tasks until there are enough and constructs the job
    /// over them in job storage
    static void setupSubtreeJob(KdTreeOperator* op, uint8_t* job);
    /// Builds one subtree task
    static void executeSubtreeJob(KdTreeOperator* op, uint8_t* subtree);
    /// Destroys a job in job storage
    static void destroySubtreeJob(KdTreeOperator* op, uint8_t* job);
    /// The table of partition (partition & 63)
    static uint8_t* getHashTable(KdTreeOperator* op, uint64_t partition);
    /// Constructs the job over the partition lists in job storage
    static void setupMergeHashtableJob(KdTreeOperator* op, uint8_t* job);
    /// Constructs the job over the operator's tables in job storage
    static void setupPartitionScanJob(KdTreeOperator* op, uint8_t* job);

    /// The bytes of a descriptor for n dimensions
    static constexpr uint64_t descriptorSize(uint32_t n) { return 4 * uint64_t(n) + 8; }
    /// (n + 2) * 32 bytes from the transaction's pool, the first u32 set to n
    static uint8_t* allocateDimensionArea(uint32_t n);

    private:
    /// Appends a subtree task; the caller is the only thread adding tasks
    KdSubtree* appendSubtree(uint64_t begin, uint64_t end, uint32_t depth, int32_t parentOffset, uint8_t wholeSubtree);
    /// Allocates room for capacity subtree tasks, keeping the existing ones
    void reserveSubtrees(uint64_t capacity);
    /// Returns the subtree tasks to the pool
    void releaseSubtrees();
    /// Constructs the 64 tables empty and the lists without elements
    void initHashTables();
    /// The median of three tuples on a dimension
    Slot medianOfThree(Slot x, Slot y, Slot z, uint32_t dim);
    /// Compares two tuples on a dimension
    int32_t compare(Slot a, Slot b, uint32_t dim) { return reinterpret_cast<ComparatorFunction>(comparators[dim].entry)(&comparators[dim], reinterpret_cast<uint64_t>(a), reinterpret_cast<uint64_t>(b)); }
    /// Partitions [first, end) around the pivot on a dimension, storing the
    /// less end and the greater begin in bounds
    void partition(Slot* first, Slot* end, Slot** bounds, uint32_t* dim, Slot pivotTuple);
};
//---------------------------------------------------------------------------
/// Hands out the records of an array one per morsel, as the record's address
class KdTreeOperator::RecordJob : public JobBase {
    /// The next record; advanced by compare-and-swap
    std::atomic<uint8_t*> position;
    /// The end of the records
    uint8_t* end;
    /// The bytes of a record
    uint64_t recordSize;
    /// The number of records
    uint64_t count;

    public:
    /// Constructor over count records of recordSize bytes from first
    RecordJob(uint8_t* first, uint64_t count, uint64_t recordSize) : position(first), end(first + count * recordSize), recordSize(recordSize), count(count) {}

    /// Whether at most one record is left
    bool isSingleMorsel() override;
    /// The next record's address
    PickResult pickStaticMorsel(uint32_t worker, void* destination) override;
    /// The records and the fraction handed out
    JobProgress progress() override;
};
static_assert(fitsJobArea<KdTreeOperator::RecordJob>);
static_assert(sizeof(KdTreeOperator) == 5928);
//---------------------------------------------------------------------------
/// Hands out the 64 hash partitions that have work, one per morsel:
/// non-empty partition lists, or operator tables with a slot array
class KdTreeOperator::HashPartitionJob : public JobBase {
    /// The next partition; atomic increments
    std::atomic<uint64_t> counter{0};
    /// The operator
    KdTreeOperator* op;
    /// Whether the morsels are the operator's tables rather than the lists
    bool scanTables;

    public:
    /// Constructor
    HashPartitionJob(KdTreeOperator* op, bool scanTables) : op(op), scanTables(scanTables) {}

    /// Whether at most one partition is left
    bool isSingleMorsel() override;
    /// The next partition with work as a MergeGroupMorsel or PartitionScanMorsel
    PickResult pickStaticMorsel(uint32_t worker, void* destination) override;
    /// The partitions and the fraction handed out
    JobProgress progress() override;
};
static_assert(fitsJobArea<KdTreeOperator::HashPartitionJob>);
//---------------------------------------------------------------------------
/// The function that constructs the scan job over the operator's tuples, a
/// TupleMaterializationChunked::ScanJob
struct KdTreeOperator::ScanJob {
    /// The descriptors through which generated code calls the function
    struct Descriptors;

    /// Constructs a scan job over all tuples of op in job storage
    static void init(uint8_t* job, KdTreeOperator* op);
};
//---------------------------------------------------------------------------
struct KdTreeOperator::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor destroy;
    static const RuntimeFunctionDescriptor clear;
    static const RuntimeFunctionDescriptor getTree;
    static const RuntimeFunctionDescriptor getSize;
    static const RuntimeFunctionDescriptor prepareSingleKdTree;
    static const RuntimeFunctionDescriptor treeFromGroups;
    static const RuntimeFunctionDescriptor pushBackGroup;
    static const RuntimeFunctionDescriptor nextKdStep;
    static const RuntimeFunctionDescriptor finishKdStep;
    static const RuntimeFunctionDescriptor prepareSelection;
    static const RuntimeFunctionDescriptor selectGlobalPivot;
    static const RuntimeFunctionDescriptor dropSide;
    static const RuntimeFunctionDescriptor setupPartitionJob;
    static const RuntimeFunctionDescriptor executePartitionJob;
    static const RuntimeFunctionDescriptor destroyPartitionJob;
    static const RuntimeFunctionDescriptor setupMergeJob;
    static const RuntimeFunctionDescriptor executeMergeJob;
    static const RuntimeFunctionDescriptor destroyMergeJob;
    static const RuntimeFunctionDescriptor setupSubtreeJob;
    static const RuntimeFunctionDescriptor executeSubtreeJob;
    static const RuntimeFunctionDescriptor destroySubtreeJob;
    static const RuntimeFunctionDescriptor allocateTree;
    static const RuntimeFunctionDescriptor getHashTable;
    static const RuntimeFunctionDescriptor setupMergeHashtableJob;
    static const RuntimeFunctionDescriptor setupPartitionScanJob;
};
//---------------------------------------------------------------------------
struct KdTreeOperator::ScanJob::Descriptors {
    static const RuntimeFunctionDescriptor init;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
