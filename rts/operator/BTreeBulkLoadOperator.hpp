#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/JobBase.hpp"
#include "rts/index/BTreeBulkLoadTree.hpp"
#include "rts/operator/SortRunCollector.hpp"
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class PartitionedIndex;
struct KeyDescription;
//---------------------------------------------------------------------------
/// The bulk load of a new index: every worker collects an entry per row
/// (partition number, then the key in tuple form) in its local state and
/// sorts it; the runs are merged in parallel into one sorted array of entry
/// pointers; then the trees of all partitions are built bottom-up: a serial
/// step appends one empty leaf per range of entries at the right edge of the
/// tree, and a parallel job fills the leaves. The same type is the load's
/// global state and every worker's local state.
///
/// An entry is a u64 partition number followed by the key record; entries
/// are ordered by partition number, then by the key including the tid word,
/// so no two compare equal.
class BTreeBulkLoadOperator {
    public:
    /// One leaf to fill: entries [begin, end) of the merged array
    using EntryRange = BTreeBulkLoadRange;
    /// The job of the parallel fill: the entry ranges, each once
    class FillJob;

    /// The index being loaded
    PartitionedIndex* index;
    /// The index's key layout
    const KeyDescription* keyLayout;
    /// Entry memory, runs, merged array and splitters
    SortRunCollector sortCore;
    /// The layout whose comparison the sorts use
    const KeyDescription* comparisonContext;
    /// The leaves to fill, built by prepareBulkLoad
    std::vector<EntryRange> ranges;

    /// Constructor over a key layout; entry memory from the current transaction's pool
    BTreeBulkLoadOperator(PartitionedIndex* index, const KeyDescription* keyLayout);

    /// The bytes of an entry: partition number and key from attribute 0
    static uint64_t entrySize(const KeyDescription& layout);
    /// The partition number of an entry
    static uint64_t partitionOf(const uint8_t* entry);
    /// The key record of an entry
    static uint8_t* keyOf(uint8_t* entry) { return BTreeBulkLoadRange::keyOf(entry); }
    /// Compares two entries: partition number, then all key attributes
    static int32_t compareEntries(const KeyDescription& layout, const uint8_t* a, const uint8_t* b);
    /// Cuts the sorted entries [first, last) of one partition into ranges of
    /// completely filled leaves, appended to out; checks uniqueness when the
    /// layout is unique (23505)
    static void planLeaves(const KeyDescription& layout, uint8_t** first, uint8_t** last, std::vector<EntryRange>& out);
    /// Raises 23505 when entries of different runs (each sorted, one per
    /// partition) have equal key columns: a unique index whose columns do
    /// not determine the partition is unique over all partitions
    static void checkUniqueAcrossRuns(const KeyDescription& layout, const std::vector<std::pair<uint8_t**, uint8_t**>>& runs);

    // Run-time functions for generated code

    /// Constructs a state for the index in place
    static void init(BTreeBulkLoadOperator* state, PartitionedIndex* index);
    /// Allocates an entry of the partition in the local state; returns its key record, which the caller fills
    static uint8_t* storeEntry(BTreeBulkLoadOperator* local, uint64_t partitionNumber);
    /// Sorts the local run by the entry order
    static void sortLocal(BTreeBulkLoadOperator* local);
    /// Moves the local entry memory and run into the global state
    static void donateEntryMemory(BTreeBulkLoadOperator* global, BTreeBulkLoadOperator* local);
    /// Sizes the merged array and chooses the splitters
    static void prepareSortGlobal(BTreeBulkLoadOperator* global);
    /// Constructs the merge job in job storage: the splitter numbers as u64 morsels
    static void setupGlobalSortJob(BTreeBulkLoadOperator* global, uint8_t* job);
    /// Merges the slice of every run that belongs to a splitter
    static void sortGlobal(BTreeBulkLoadOperator* global, uint64_t step);
    /// Frees the runs and the splitters; merged array and entries stay
    static void finishSortGlobal(BTreeBulkLoadOperator* global);
    /// Frees the ranges and all memory of the state
    static void destroy(BTreeBulkLoadOperator* state);
    /// Plans the leaves of every partition, prepares the trees and fills the ranges
    static void prepareBulkLoad(BTreeBulkLoadOperator* global);
    /// Constructs the fill job in job storage
    static void setupBulkLoadJob(BTreeBulkLoadOperator* global, uint8_t* job);
    /// Fills the leaf of one range
    static void bulkLoad(BTreeBulkLoadOperator* global, EntryRange* range);
    /// Ends the fill job
    static void destroyBulkLoadJob(BTreeBulkLoadOperator* global, uint8_t* job);
};
//---------------------------------------------------------------------------
/// Hands out the entry ranges, each once, as an EntryRange pointer
class BTreeBulkLoadOperator::FillJob final : public JobBase {
    /// The next range to hand out; advanced by compare-and-swap
    std::atomic<EntryRange*> next;
    /// The first range
    EntryRange* first;
    /// Behind the last range
    EntryRange* last;

    public:
    /// Constructor over the ranges [first, last)
    FillJob(EntryRange* first, EntryRange* last) : next(first), first(first), last(last) {}

    /// Whether at most one range is left
    bool isSingleMorsel() override;
    /// The next range
    PickResult pickStaticMorsel(uint32_t worker, void* destination) override;
    /// Ranges taken of all
    JobProgress progress() override;
};
static_assert(fitsJobArea<BTreeBulkLoadOperator::FillJob>);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
