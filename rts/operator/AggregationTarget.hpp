#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/JobBase.hpp"
#include "rts/operator/Preaggregation.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include <atomic>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// The shared second phase of parallel hash aggregation: 512 fragments, one
/// per preaggregation partition. exchangeTables links every thread's
/// partition i into fragment i without copying (compare-and-swap prepends)
/// and adopts the threads' blocks; the aggregate job gives each worker whole
/// fragments, whose entries generated code merges into the fragment's own
/// chained table (sized by Fragment::checkSize before every chunk); the scan job hands out the
/// tables' chain heads. Chains use the high bits of the hash, fragments the
/// low 9 bits.
class AggregationTarget {
    public:
    /// The descriptors through which generated code calls the functions
    struct Descriptors;
    /// One fragment of an AggregationTarget: a chained table over the entries
    /// handed over by all threads
    struct Fragment {
        /// The descriptors through which generated code calls the functions
        struct Descriptors;

        /// capacity chain heads; null until the first checkSize
        Preaggregation::EntryHeader** directory;
        /// 64 - log2(capacity)
        uint64_t shift;
        /// Groups in the table, maintained by generated code
        uint64_t count;
        /// The entry chunks handed over by all threads
        Preaggregation::EntryChunk* chunks;
        /// Written by generated code; hasInserted tests it
        uint64_t insertedMark;
        /// Written by generated code; the scan-inserted job hands it out
        uint64_t insertedList;

        /// The number of chains; 0 without a directory
        uint64_t capacity() const { return directory ? uint64_t(1) << (64 - shift) : 0; }
        /// The fewest chains of a new table
        static constexpr uint64_t minInitialChains = 16;
        /// The most chains of a new table
        static constexpr uint64_t maxInitialChains = 512;

        /// Creates the table for the entries from chunk on (of stride bytes;
        /// 512 chains when chunk is null), or, once count > capacity / 2,
        /// grows it for the groups expected after the chunks from chunk on
        /// (entries of stride bytes) are merged; chunk null expects count
        static void checkSize(Fragment* fragment, Preaggregation::EntryChunk* chunk, uint64_t stride);
    };
    /// A run of chain heads of one fragment
    struct ScanMorsel {
        /// The first chain head
        Preaggregation::EntryHeader** begin;
        /// Behind the last chain head
        Preaggregation::EntryHeader** end;
        /// The job's context
        uint64_t context;
    };
    /// Hands out the fragments that have chunks
    class AggregateJob;
    /// Hands out the fragments' chain heads
    class ScanJob;
    /// Hands out the fragments' inserted lists
    class ScanInsertedJob;
    /// Number of fragments
    static constexpr unsigned fragmentCount = Preaggregation::partitionCount;
    /// Chain heads per scan morsel
    static constexpr uint64_t scanMorselChains = 50000;

    /// The fragments
    Fragment fragments[fragmentCount];
    /// The blocks the target owns, each headed by {next, size}
    Preaggregation::Block* blockList;
    /// Payload bytes of explicit groups
    uint64_t entrySize;

    /// An empty target
    static void init(AggregationTarget* target, uint64_t entrySize);
    /// Frees every fragment's table and every block
    static void destroy(AggregationTarget* target);
    /// Frees every fragment's table and every block, keeping the inserted fields
    static void clear(AggregationTarget* target);
    /// A group created directly in the target; returns its payload. Single-threaded.
    static uint8_t* createExplicitGroup(AggregationTarget* target, uint64_t hash);
    /// Links the partitions of the preaggregations at offset in every
    /// initialised local state of the header's current area into the fragments
    static void exchangeTables(AggregationTarget* target, uint8_t* header, uint64_t preaggregationOffset);
    /// Links one preaggregation's partitions and blocks in; concurrent
    void exchange(Preaggregation& preaggregation);
    /// exchangeTables for hand-overs of few entries at a time, such as the
    /// passes of a recursive query: see exchangePacked
    static void exchangeTablesPacked(AggregationTarget* target, uint8_t* header, uint64_t preaggregationOffset);
    /// exchange, except that a preaggregation whose entries fill at most a
    /// quarter of its blocks hands over copies of them in one block of their
    /// size and gives its blocks back to the pool. Nothing may point into the
    /// entries but the preaggregation itself; concurrent.
    void exchangePacked(Preaggregation& preaggregation);
    /// Constructs the aggregate job in job storage
    static void setupAggregateJob(AggregationTarget* target, uint8_t* job);
    /// Constructs the scan job with context 0 in job storage
    static void setupScanJob(AggregationTarget* target, uint8_t* job);
    /// Whether any fragment's insertedMark is set
    static bool hasInserted(AggregationTarget* target);
    /// Zeroes the inserted fields of every fragment
    static void clearInserted(AggregationTarget* target);
    /// Constructs the scan-inserted job in job storage
    static void setupScanInsertedJob(AggregationTarget* target, uint8_t* job);

    /// The scan step shared with the grouping-sets scan: from fragment
    /// *fragment and chain *slot on, the next run of at most 50000 chain
    /// heads with the context; false when no fragment from there on has one
    bool nextScanMorsel(uint64_t& fragment, uint64_t& slot, uint64_t context, ScanMorsel& morsel);
    /// Adds the fragments that have a table to tables and raises largest to
    /// their largest capacity
    void countTables(uint64_t& tables, uint64_t& largest);
};
static_assert(sizeof(AggregationTarget::Fragment) == 48);
static_assert(sizeof(AggregationTarget) == 24592);
static_assert(sizeof(AggregationTarget::ScanMorsel) == 24);
//---------------------------------------------------------------------------
/// Gives every worker whole fragments with chunks, by fetch-and-add; the
/// morsel is the fragment's address
class AggregationTarget::AggregateJob final : public JobBase {
    /// The target
    AggregationTarget* target;
    /// The next fragment to look at
    std::atomic<uint64_t> next;

    public:
    /// Constructor; starts at the first fragment with chunks
    explicit AggregateJob(AggregationTarget* target);

    /// Whether no fragment after next has chunks
    bool isSingleMorsel() override;
    /// The next fragment with chunks
    PickResult pickStaticMorsel(uint32_t worker, void* destination) override;
    /// Fragments handed out of 512
    JobProgress progress() override;
};
static_assert(fitsJobArea<AggregationTarget::AggregateJob>);
//---------------------------------------------------------------------------
/// Hands out the fragments' chain heads in runs of at most 50000; its
/// position (the fragment) is serialised by a position word
class AggregationTarget::ScanJob final : public JobBase {
    /// The target
    AggregationTarget* target;
    /// The fragment being scanned, or a lock value of PositionWord
    std::atomic<uint64_t> position;
    /// The next chain of that fragment
    uint64_t slot;
    /// Copied into every morsel
    uint64_t context;

    public:
    /// Constructor
    ScanJob(AggregationTarget* target, uint64_t context) : target(target), position(0), slot(0), context(context) {}

    /// Whether at most one fragment has a table, of at most 50000 chains
    bool isSingleMorsel() override;
    /// The next run of chain heads as a ScanMorsel
    PickResult pickStaticMorsel(uint32_t worker, void* destination) override;
    /// The fragment index of 512
    JobProgress progress() override;
};
static_assert(sizeof(AggregationTarget::ScanJob) == 40);
static_assert(fitsJobArea<AggregationTarget::ScanJob>);
//---------------------------------------------------------------------------
/// Hands out the non-zero inserted lists of the fragments, by fetch-and-add;
/// the morsel is the list (a u64)
class AggregationTarget::ScanInsertedJob final : public JobBase {
    /// The target
    AggregationTarget* target;
    /// The next fragment to look at
    std::atomic<uint64_t> next;

    public:
    /// Constructor
    explicit ScanInsertedJob(AggregationTarget* target) : target(target), next(0) {}

    /// Whether at most one fragment from next on has an inserted list
    bool isSingleMorsel() override;
    /// The next non-zero inserted list
    PickResult pickStaticMorsel(uint32_t worker, void* destination) override;
    /// Fragments looked at of 512
    JobProgress progress() override;
};
static_assert(fitsJobArea<AggregationTarget::ScanInsertedJob>);
//---------------------------------------------------------------------------
struct AggregationTarget::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor destroy;
    static const RuntimeFunctionDescriptor clear;
    static const RuntimeFunctionDescriptor createExplicitGroup;
    static const RuntimeFunctionDescriptor exchangeTables;
    static const RuntimeFunctionDescriptor exchangeTablesPacked;
    static const RuntimeFunctionDescriptor setupAggregateJob;
    static const RuntimeFunctionDescriptor setupScanJob;
    static const RuntimeFunctionDescriptor hasInserted;
    static const RuntimeFunctionDescriptor clearInserted;
    static const RuntimeFunctionDescriptor setupScanInsertedJob;
};
//---------------------------------------------------------------------------
struct AggregationTarget::Fragment::Descriptors {
    static const RuntimeFunctionDescriptor checkSize;
};
//---------------------------------------------------------------------------
TALVO_RUNTIME_OBJECT_TYPE(AggregationTarget, irTypeOfAggregationTarget);
TALVO_RUNTIME_OBJECT_TYPE(AggregationTarget::Fragment, irTypeOfAggregationTargetFragment);
}
//---------------------------------------------------------------------------
