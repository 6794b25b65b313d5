#pragma once
//---------------------------------------------------------------------------
#include "rts/buffer/PageGuard.hpp"
#include "rts/buffer/PageReference.hpp"
#include "rts/storage/DescentPath.hpp"
#include "rts/storage/PartitionSlots.hpp"
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Database;
class PartitionedRelation;
struct PagedPartitionLogTarget;
struct PagedTupleLayout;
struct StatisticsLocalState;
//---------------------------------------------------------------------------
/// One partition of a relation in the paged format: the root of its tree of
/// leaf and inner pages (PagedPage.hpp) and the descents that find the leaf
/// of a tuple id. The pages belong to the database and outlive the object.
///
/// Every object owns a writer slot and a reader slot with instance numbers
/// (PartitionSlotAllocator); each thread keeps, under those slots, the path
/// and leaf of its last insert (WriterCacheEntry) and of its last delete,
/// update or leaf-keeping scan (ReaderCacheEntry), so that consecutive
/// operations on neighbouring tuple ids touch no inner page.
///
/// Generated code sees the object as the opaque run-time type
/// "talvo::RelationPagedPartition". Everything on the tree is synchronised
/// by page latches; the creation of the root is serialised by rootMutex;
/// tidBound is atomic.
class RelationPagedPartition {
    public:
    /// A thread's cache for inserting into the partition
    struct WriterCacheEntry {
        /// The inner pages above the cached leaf, root first
        DescentPath path;
        /// The thread's current insertion leaf; holds no latch
        OptimisticGuard leaf;
        /// A tuple id inside the cached leaf: the last one inserted there, or its lowTid
        uint64_t lastTid = 0;
        /// Are lastTid and leaf valid?
        uint8_t hasLeaf = 0;
        /// The instance number the entry was built for; 0 when never used
        uint32_t instance = 0;

        /// Empties the entry and gives it to an instance
        void reset(uint32_t owner);
    };
    /// A thread's cache for deleting, updating and leaf-keeping scans
    struct ReaderCacheEntry {
        /// The inner pages above the cached leaf, root first
        DescentPath path;
        /// The leaf last used; holds no latch
        OptimisticGuard leaf;
        /// The instance number the entry was built for; 0 when never used
        uint32_t instance = 0;

        /// Empties the entry and gives it to an instance
        void reset(uint32_t owner);
    };

    /// The owning relation; its tuple layout and table number
    PartitionedRelation* relation;
    /// The number of the partition within the relation
    uint32_t partitionIndex;
    /// Serialises the creation of the root
    std::mutex rootMutex;
    /// The root page; 0 and 1 mean that the partition has no page yet. Goes
    /// from no page to its root page once; the root keeps its page id.
    PageReference root;
    /// The relation's tuple layout
    const PagedTupleLayout* layout;
    /// One more than the largest tuple id inserted since the object was
    /// created (an atomic maximum); 0 when none was
    std::atomic<uint64_t> tidBound{0};
    /// The slot of the partition in every thread's writer cache
    uint32_t writerSlot;
    /// The instance number that validates a writer cache entry
    uint32_t writerInstance;
    /// The slot of the partition in every thread's reader cache
    uint32_t readerSlot;
    /// The instance number that validates a reader cache entry
    uint32_t readerInstance;

    /// Constructor; takes the two slots. With openExisting the root comes
    /// from the segment directory, otherwise the partition starts without pages.
    RelationPagedPartition(PartitionedRelation& relation, Database& database, uint32_t partitionIndex, bool openExisting);
    /// Destructor; returns the two slots (the pages stay in the database)
    ~RelationPagedPartition();
    RelationPagedPartition(const RelationPagedPartition&) = delete;
    RelationPagedPartition& operator=(const RelationPagedPartition&) = delete;

    /// The database holding the pages
    Database& getDatabase() const;
    /// The table number of the relation: names it in log records and segment keys
    uint32_t tableNumber() const;
    /// The segment-directory key of the partition's root: table number << 32
    uint64_t segmentId() const { return uint64_t(tableNumber()) << 32; }
    /// Does the partition have a root page?
    bool hasRoot() const { return root.load() > 1; }

    /// Creates the root leaf unless the partition has one
    void ensureRoot();
    /// The leaf whose range contains tid, latched shared. The path stack
    /// starts at the innermost ancestor that covers tid and ends holding
    /// the leaf's ancestors. Without pointAccess the next sibling of every
    /// child taken is prefetched.
    SharedGuard descendShared(uint64_t tid, DescentPath& path, bool pointAccess);
    /// descendShared with the leaf latched exclusively
    ExclusiveGuard descendExclusive(uint64_t tid, DescentPath& path, bool pointAccess);
    /// One more than the tid of the last slot of the rightmost leaf (its
    /// lowTid when it has none); 0 without a root
    uint64_t lastTidPlusOne();
    /// The calling thread's writer cache entry for this partition
    WriterCacheEntry& writerCacheEntry();
    /// The calling thread's reader cache entry for this partition
    ReaderCacheEntry& readerCacheEntry();

    /// The writer slot allocator, for tests
    static PartitionSlotAllocator& writerSlots();
    /// The reader slot allocator, for tests
    static PartitionSlotAllocator& readerSlots();

    //-----------------------------------------------------------------------
    // Growth and maintenance of the page tree: defined in
    // RelationPagedPartitionMaintenance.cpp
    //-----------------------------------------------------------------------

    /// Logs and applies, in the running system transaction, the record that
    /// makes the new root page an empty leaf (lowTid 0, highTid open,
    /// nextTid 0, no bulk-load epoch, dense, capacity 0)
    void formatRootLeaf(ExclusiveGuard& rootGuard);
    /// Appends a new leaf at the right edge with room for a tuple of
    /// tupleBytes (tuple size + string bytes + 8). The leaf rightmost
    /// before the call goes to outRightmost and the new leaf to outNew,
    /// latched exclusively, when given; otherwise they are released. The
    /// writer entry's path is used as scratch.
    void appendRightLeaf(uint64_t tupleBytes, WriterCacheEntry& writerEntry, ExclusiveGuard* outRightmost, ExclusiveGuard* outNew);
    /// Moves the root's content into a new page and makes the root an inner
    /// page one level higher; the guard is released modified
    void growRoot(ExclusiveGuard& rootGuard);
    /// The maintenance of an inner page reached from the path's top: the
    /// page's guard while still valid, or an empty guard when the tree
    /// changed (the descent restarts)
    OptimisticGuard innerMergeHook(DescentPath& path, OptimisticGuard& node);
    /// Latches the leaf shared, maintaining it on the way (versions,
    /// bulk-load marks, finished deletes, merge with its right sibling);
    /// empty when the descent is to restart without hooks
    SharedGuard leafHookShared(DescentPath& path, OptimisticGuard& leaf);
    /// leafHookShared with the leaf latched exclusively
    ExclusiveGuard leafHookExclusive(DescentPath& path, OptimisticGuard& leaf);
    /// Merges inner page right (child index + 1 of parent) into left; false when nothing changed
    bool mergeInnerPages(uint32_t index, OptimisticGuard& parent, OptimisticGuard& left, OptimisticGuard& right);
    /// Merges leaf right (child index + 1 of parent) into left; false when nothing changed
    bool mergeLeafPages(uint32_t index, OptimisticGuard& parent, OptimisticGuard& left, OptimisticGuard& right);
    /// Finalises finished deletes and compacts an exclusively latched leaf
    void collectLeaf(ExclusiveGuard& leaf);

    //-----------------------------------------------------------------------
    // Inserting, deleting and updating tuples: the states are defined in
    // RelationPagedPartitionWrite.hpp, the functions in
    // RelationPagedPartitionInsert.cpp and RelationPagedPartitionDelete.cpp
    //-----------------------------------------------------------------------

    /// A worker's leaf and open batch of a full-page insert
    struct FullPageInsertLocalState;
    /// The global state of the writers: one pointer handed in by generated code
    struct WriterGlobalState;
    /// The leaf of a delete, held from deleteTuple to finishDeleteTuple
    struct DeleteLocalState;

    /// Run-time function: inserts a tuple form into the thread's leaf (or a
    /// new one) and returns its tuple id; visible through an insert version,
    /// or under the bulk-load epoch with epochMode
    static uint64_t insertTuple(RelationPagedPartition* partition, const std::byte* tuple, StatisticsLocalState* statistics, bool epochMode);
    /// Run-time function: inserts a tuple form under the bulk-load epoch
    /// into the leaf the state keeps latched, logging one record per filled
    /// leaf; returns its tuple id
    static uint64_t fullPageInsertTuple(RelationPagedPartition* partition, const std::byte* tuple, FullPageInsertLocalState* state, StatisticsLocalState* statistics);
    /// fullPageInsertTuple while the leaf is not recorded as kept by the thread
    static uint64_t fullPageInsertIntoLeaf(RelationPagedPartition* partition, const std::byte* tuple, FullPageInsertLocalState* state, StatisticsLocalState* statistics);
    /// Run-time function: initialises a writer's statistics local state for
    /// the relation the global state names
    static void initializeStatisticsLocalState(WriterGlobalState* global, StatisticsLocalState* statistics);
    /// Run-time function: merges a writer's statistics local state into the
    /// relation's statistics
    static void destroyStatisticsLocalState(WriterGlobalState* global, StatisticsLocalState* statistics);
    /// Run-time function: delete-marks a tuple and keeps its leaf latched
    /// shared in the state, which shows the tuple's slot; under the
    /// bulk-load epoch with epochMode, else with a delete version after the
    /// write-conflict test (40001)
    static void deleteTuple(RelationPagedPartition* partition, uint64_t tid, DeleteLocalState* state, bool epochMode);
    /// Run-time function: gives up the leaf of a delete, keeping it as the
    /// thread's cached leaf
    static void finishDeleteTuple(RelationPagedPartition* partition, DeleteLocalState* state);
    /// Run-time function: writes the attributes an update-delta descriptor
    /// names with the values of a data block, after the write-conflict test (40001)
    static void updateTuple(RelationPagedPartition* partition, uint64_t tid, const std::byte* descriptor, const std::byte* newValues);
    /// Where the partition's log records go: its layout and the relation
    /// word of its table and partition numbers
    PagedPartitionLogTarget logTarget() const;
    /// Makes the exclusively latched leaf's bulk-load epoch the current
    /// transaction's, clearing the epoch bits of another epoch first
    void epochStamp(ExclusiveGuard& leaf);
    /// Was the newest change of a tuple that was not rolled back made by a
    /// transaction the current one cannot see? The leaf is latched exclusively.
    bool tupleHasWriteConflict(const ExclusiveGuard& leaf, uint64_t tid) const;

    //-----------------------------------------------------------------------
    // Scans and tuple loads: RelationPagedPartitionScanJob.hpp,
    // RelationPagedPartitionReader.hpp
    //-----------------------------------------------------------------------

    struct PageAccessState;
    struct ReaderGlobalState;
    struct ReaderLocalState;
    struct VectorizedReaderLocalState;
    class ScanJob;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
