#pragma once
//---------------------------------------------------------------------------
#include "infra/util/SmallVector.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/buffer/PageOwner.hpp"
#include "rts/buffer/PageReference.hpp"
#include "rts/storage/ColumnGroupPage.hpp"
#include "rts/storage/Relation.hpp"
#include "rts/storage/RelationStatistics.hpp"
#include "rts/transaction/TransactionLock.hpp"
#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_set>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Database;
class Transaction;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// The older paged format: a table's tuples in buffer-managed pages, a tree
/// whose inner pages route by tuple id and whose leaves are column-group
/// pages. Every leaf owns a contiguous range of tuple ids; new leaves are
/// appended at the right edge and an inserted tuple's id is its leaf's
/// first id plus its slot. Deletes mark tuples in place; there is no update
/// and no multi-version visibility: a deleted tuple disappears for every
/// later scan at once.
///
/// Inner page: u64 page LSN, i32 level (1 for parents of leaves), u32 key
/// count n (at most 4094), child i at 16 + 16 i (i = 0 .. n), key i at
/// 24 + 16 i: the first tuple id of child i + 1. Child i covers [key i - 1,
/// key i), the page's own bounds at both ends.
///
/// Logging: every change of a tree page is a record of kind 13 (see
/// PagedOldLogRecord) with the changed byte ranges of the page, so redo
/// restores it; the records of inserted and deleted tuples name their tuple
/// ids, so that undo marks or unmarks them. Allocations, root growth and
/// appended leaves commit in system transactions of their own.
///
/// Deleted slots are dropped (compaction) only while no transaction with
/// uncommitted deletes on the relation is running, so that the undo of a
/// delete always finds its marked slot. Under the same condition the walks
/// for deletes (and the first insert or delete after a deleting
/// transaction ended) merge underfull pages with their right neighbours:
/// live tuples move left with their ids (the merged leaf holds explicit
/// ids), an emptied sibling is freed. Undo finds tuples by id wherever a
/// merge moved them.
///
/// Concurrency: page latches. Descents are optimistic; readers hold one
/// leaf shared between calls. Inserting workers latch a leaf for one tuple
/// and keep it optimistically; when the last leaf is latched by someone
/// else, an insert appends a new leaf rather than waiting, so a plan that
/// scans and inserts into the same relation never waits for its own reader.
/// Deleting workers collect their tuple ids and mark them leaf by leaf when
/// their local state is preempted or destroyed, for the same reason.
/// Deleting transactions take turns through the deleter lock.
class RelationPagedOld : public Relation {
    public:
    /// The descriptors through which generated code calls the run-time functions
    struct Descriptors;
    /// The page kind of the tree's pages: inner pages have children
    class TreeOwner : public PageOwner {
        public:
        /// Child reference index of an inner page (0 .. key count); null for a leaf
        PageReference* childAt(std::byte* page, uint32_t index) override;
        /// The one instance
        static TreeOwner instance;
    };
    /// The writer of inserts and deletes: the global state of a plan's writes
    struct Writer {
        /// The descriptors through which generated code calls the run-time functions
        struct Descriptors;
        /// The relation
        RelationPagedOld* relation;
        /// Nothing to release
        static void destroy(Writer* writer);
    };
    /// The state of one inserting worker: the leaf it inserted into last,
    /// held optimistically, so that the next insert latches it without a
    /// descent when nobody changed it since
    struct InsertLocalState {
        /// The last leaf, or empty
        OptimisticGuard leaf;
        /// The first tuple id of that leaf
        uint64_t lo;
        /// The statistics part
        StatisticsLocalState statistics;
    };
    /// The state of one deleting worker
    struct DeleteLocalState {
        /// The tuple ids to delete, not yet applied
        std::vector<uint64_t>* pending;
        /// The statistics part
        StatisticsLocalState statistics;
    };
    /// An inner page passed on the way down to a leaf: the page as seen
    /// then, its tuple-id range and its level
    struct PathEntry {
        /// The page, held optimistically: valid while it is unchanged
        OptimisticGuard node;
        /// The page's tuple-id range [lo, hi)
        uint64_t lo, hi;
        /// The page's level (1 for parents of leaves)
        uint32_t level;
    };
    /// The inner pages of the last descent, root first: the next descent to
    /// a nearby tuple id starts at the deepest unchanged page that covers it
    using PathStack = SmallVector<PathEntry, 4>;
    /// One qualifying batch of a scan is at most this many tuples
    static constexpr uint32_t batchSize = 128;
    struct Reader;
    struct ReaderLocalState;

    // Set by open
    /// Serialises the creation of the root
    std::mutex rootMutex;
    /// The high half of the table's object id
    uint32_t tableIndex = 0;
    /// The table's object id (the key of Database::lookupStorage)
    uint64_t tableObjectId = 0;
    /// The database
    Database* database = nullptr;
    /// The root page; 0 or 1 while the tree has no page
    PageReference root;
    /// The exclusive upper bound of the tuple ids handed out; 0 until known
    std::atomic<uint64_t> tupleBound{0};
    /// The column geometry of the layout
    ColumnGroupPage::Geometry geometry;
    /// Guards deleters
    std::mutex deletersMutex;
    /// The transactions with deletes on the relation that have not ended;
    /// guarded by deletersMutex
    std::unordered_set<Transaction*> deleters;
    /// Set when the last transaction with deletes ended (and at open): the
    /// next insert or delete walks the whole tree merging underfull pages
    std::atomic<bool> mergeWanted{false};
    /// Held by the transaction whose statements delete from the relation
    /// until its end: a scan of another deleting transaction would not see
    /// the tuples its uncommitted deletes marked, which its rollback brings
    /// back, so deleting transactions take turns (waiting, cancelable)
    TransactionLock deleterLock;

    /// Constructor; not open
    RelationPagedOld();
    /// Destructor
    ~RelationPagedOld();

    /// Opens the relation of a table: with openExisting its root from the
    /// segment directory and its statistics from the stored sample (rebuilt
    /// from the leaves when there is none), else empty
    void open(Database& database, const RelationLayout& layout, uint64_t tableObjectId, bool openExisting, TableSample* sample);
    /// The statistics' tuple count
    uint64_t cardinality() const { return Relation::cardinality(); }
    /// Does the tree have no page yet?
    bool isEmpty() const { return root.load() < 2; }

    /// The segment-directory key of the relation
    uint64_t segmentKey() const { return uint64_t(tableIndex) << 32; }
    /// Creates the root, an empty leaf, when the tree has no page
    void ensureRoot();
    /// The registration of the root was undone (the crash came before the
    /// root's creation committed): a root still naming that page goes
    void rootUnregistered(uint64_t rootPageId);
    /// Descends to the leaf whose range holds tid and latches it
    /// exclusively; returns its lo and hi
    void findLeafExclusive(uint64_t tid, ExclusiveGuard& leaf, uint64_t& lo, uint64_t& hi);
    /// Descends to the leaf whose range holds tid and latches it shared
    void findLeafShared(uint64_t tid, SharedGuard& leaf, uint64_t& lo, uint64_t& hi);
    /// The same, starting below the root where the path of an earlier
    /// descent allows; the path becomes that of this descent
    void findLeafShared(uint64_t tid, PathStack& path, SharedGuard& leaf, uint64_t& lo, uint64_t& hi);
    /// The first tuple id behind every tuple id handed out, read from the
    /// right edge of the tree and raised into tupleBound
    uint64_t computeTupleBound();
    /// Calls f(lo, page) for every leaf in tuple-id order, each latched shared
    template <typename F>
    void forEachLeaf(F&& f);
    /// Decodes the live tuple of a leaf slot into the layout's tuple form;
    /// long strings point into the page
    void loadTuple(const std::byte* page, uint32_t slot, std::byte* tuple) const;
    /// Marks the tuples of one leaf deleted (tids ascending, all in the
    /// leaf's range); returns those that were live and are now marked
    std::vector<uint64_t> markDeleted(ExclusiveGuard& leaf, uint64_t lo, const uint64_t* tids, uint64_t count);
    /// Clears the deletion marks of the tuples of one leaf (tids ascending)
    void unmarkDeleted(ExclusiveGuard& leaf, uint64_t lo, const uint64_t* tids, uint64_t count);
    /// Merges the underfull pages on the paths to the leaves of [from, to]
    /// with their right neighbours while no transaction with uncommitted
    /// deletes runs; never waits for a latch. Returns the number of changes.
    uint64_t mergeUnderfull(uint64_t from, uint64_t to);
    /// mergeUnderfull over the whole tree when a transaction with deletes
    /// ended since the last walk; false when no walk was wanted
    bool mergeIfWanted();

    //--- The run-time functions of inserts and deletes
    /// Stores the relation in the writer
    static void setupInsert(Writer* writer, RelationPagedOld* relation);
    /// Stores the relation in the writer
    static void setupDelete(Writer* writer, RelationPagedOld* relation);
    /// The size of an insert local state
    static constexpr uint32_t insertLocalStateSize() { return sizeof(InsertLocalState); }
    /// The size of a delete local state
    static constexpr uint32_t deleteLocalStateSize() { return sizeof(DeleteLocalState); }
    /// No leaf, the statistics part initialised
    static void initializeInsertLocalState(Writer* writer, InsertLocalState* state);
    /// Inserts a tuple in the layout's tuple form; returns its tuple id
    static uint64_t insertWithWriter(Writer* writer, const void* tuple, InsertLocalState* state);
    /// Forgets the last leaf (no latch is held between calls)
    static void preemptInsertLocalState(Writer* writer, InsertLocalState* state);
    /// The statistics part ends
    static void destroyInsertLocalState(Writer* writer, InsertLocalState* state);
    /// No pending tuple ids, the statistics part initialised
    static void initializeDeleteLocalState(Writer* writer, DeleteLocalState* state);
    /// Deletes the tuple with the id (which a scan of the relation produced)
    static void deleteWithWriter(Writer* writer, uint64_t tid, DeleteLocalState* state);
    /// Applies the pending deletes
    static void preemptDeleteLocalState(Writer* writer, DeleteLocalState* state);
    /// The statistics part ends, the pending deletes are applied
    static void destroyDeleteLocalState(Writer* writer, DeleteLocalState* state);

    //--- Scans (RelationPagedOldScan.cpp)
    /// Fixes the reader's tuple bound and relation
    static void attachReader(RelationPagedOld* relation, Reader* reader);
    /// Clears the reader's relation and tuple bound
    static void detachReader(RelationPagedOld* relation, Reader* reader);
    /// The size of a reader local state for a relation of columnCount columns
    static uint32_t readerLocalStateSize(uint32_t columnCount);

    private:
    /// Gives the root's content a new page below it
    void growRoot(ExclusiveGuard& root);
    /// With useLast, latches the last leaf when nobody holds it and it has
    /// implicit ids; otherwise appends a new leaf at the right edge, large
    /// enough for bytesNeeded bytes. Returns the leaf exclusively with its lo.
    void appendLeaf(uint64_t bytesNeeded, bool useLast, ExclusiveGuard& leaf, uint64_t& lo);
    /// Descends to the leaf whose range holds tid; latches it exclusively
    /// (exclusive set) or shared, waiting for the latch. With a path the
    /// descent starts at its deepest unchanged page that covers tid and
    /// leaves its own inner pages there.
    void findLeaf(uint64_t tid, ExclusiveGuard* exclusive, SharedGuard* shared, uint64_t& lo, uint64_t& hi, PathStack* path);
    /// Inserts into an exclusively latched leaf and logs it; false, with
    /// the leaf released, when it has no room
    bool insertIntoLeaf(ExclusiveGuard& leaf, uint64_t lo, const void* tuple, InsertLocalState& state, uint64_t& tid);
    /// Marks the pending tuple ids of a delete local state, leaf by leaf
    void applyDeletes(DeleteLocalState& state);
    /// Registers the current transaction as one with uncommitted deletes
    void registerDeleter();
    /// Drops the deleted slots of a leaf when no transaction with
    /// uncommitted deletes runs; logs the change and keeps the latch
    void compactIfSafe(ExclusiveGuard& leaf, uint64_t lo);
    /// One optimistic descent to the leaf of tid that offers every child on
    /// the way to mergeWithRightSibling; next receives the leaf's hi. False
    /// when a validation failed; changed when a merge changed pages (the
    /// descent then ends early).
    bool mergeStep(uint64_t tid, uint64_t& next, bool& changed);
    /// Merges child index of the parent with its right sibling when the
    /// child is underfull (ColumnGroupPage::rebalance), in a system
    /// transaction logging the changed pages; frees an emptied sibling.
    /// False, the guards as they were, when nothing changed.
    bool mergeWithRightSibling(OptimisticGuard& parent, uint32_t index, OptimisticGuard& child, uint64_t lo);
    /// Does no transaction with uncommitted deletes run?
    bool noDeleters();
    /// Feeds every live tuple to fresh statistics
    void rebuildStatistics();
};
//---------------------------------------------------------------------------
/// The state of one scan: the common reader part, the tuple bound fixed by
/// attachReader and the relation
struct RelationPagedOld::Reader : RelationReader {
    /// The descriptors through which generated code calls the run-time functions
    struct Descriptors;
    /// The exclusive upper bound of the tuple ids the scan covers
    int64_t maxTid;
    /// The relation
    RelationPagedOld* relation;
    /// The common part
    static void init(Reader* reader, const uint32_t* columns, uint32_t columnCount, const Restriction* restrictions, const RestrictionValue* restrictionValues, uint32_t restrictionCount);
    /// Nothing to release
    static void destroy(Reader* reader);
};
//---------------------------------------------------------------------------
/// The state of one scanning worker: the latched leaf, the path of the
/// descent to it and the qualifying slots of the current result, followed
/// by one column pointer per column of the relation. After next returns
/// r > 0, tuple i has slot matches[i], tuple id tidBase + tidsPointer[i]
/// and column c at columnPointersCG[c] + matches[i] x width. A call
/// gathers slots until more than 63 qualify or the leaf or the morsel ends.
/// When its first batch gives one run of consecutive slots, the run is
/// handed out at once as it lies in the leaf: the slots are 0 .. r - 1 relative
/// to column pointers that start at the run, and the tuple ids come from the
/// identity table (dense ids) or the leaf's id array.
struct RelationPagedOld::ReaderLocalState {
    /// The descriptors through which generated code calls the run-time functions
    struct Descriptors;
    /// The reader
    Reader* reader;
    /// The latched leaf, or empty
    SharedGuard leaf;
    /// The inner pages above the leaf; kept between morsels
    PathStack path;
    /// The latched leaf's page
    std::byte* page;
    /// The next slot of the leaf to examine
    uint64_t cursor;
    /// The morsel
    uint64_t morselBegin, morselEnd;
    /// The next tuple id to produce
    uint64_t position;
    /// The leaf's explicit ids (or its deletion bitmap)
    std::byte* idArray;
    /// The start of the leaf's column arrays
    std::byte* columnData;
    /// The leaf's slot count and capacity
    uint64_t slotCount, slotCapacity;
    /// The slots of the leaf that belong to the morsel
    uint64_t rangeStart, rangeEnd;
    /// The leaf's tuple-id range
    uint64_t lo, hi;
    /// Is the last result one run of consecutive slots?
    uint8_t isMatchesDense;
    /// The column pointers of the current result (at the end of the state)
    std::byte** columnPointersCG;
    /// The number of qualifying tuples of the current result
    int64_t matchCount;
    /// The slots of the qualifying tuples (0 .. count - 1 for dense results)
    uint32_t matches[batchSize];
    /// The tuple ids of a sparse result
    uint64_t ids[batchSize];
    /// Added to every tuple id of tidsPointer
    int64_t tidBase;
    /// The base of long-string offsets: the leaf's data area
    std::byte* stringsStart;
    /// The null bytes of the current result
    std::byte* nullBytesPointer;
    /// Per tuple of the result, its tuple id minus tidBase
    const uint64_t* tidsPointer;

    /// No leaf, zero counters, the column pointer array set
    static void init(ReaderLocalState* state, Reader* reader);
    /// Sets the morsel [begin, end), cut at the reader's tuple bound
    static void setupMorsel(ReaderLocalState* state, uint64_t begin, uint64_t end);
    /// Produces the tuple with the id as the one result; raises 40001 when
    /// it is no longer there (deleted since it was found)
    static void fetch(ReaderLocalState* state, uint64_t tid);
    /// The number of qualifying tuples produced; 0 when the morsel is exhausted
    static uint64_t next(ReaderLocalState* state);
    /// Releases the leaf latch; the path stays for the next descent
    static void unloadPage(ReaderLocalState* state);
    /// Releases the leaf latch and forgets the path
    static void resetStack(ReaderLocalState* state);
    /// Releases the leaf latch and the path
    static void destroy(ReaderLocalState* state);
};
//---------------------------------------------------------------------------
struct RelationPagedOld::Descriptors {
    static const RuntimeFunctionDescriptor setupInsert;
    static const RuntimeFunctionDescriptor setupDelete;
    static const RuntimeFunctionDescriptor initializeInsertLocalState;
    static const RuntimeFunctionDescriptor insertWithWriter;
    static const RuntimeFunctionDescriptor preemptInsertLocalState;
    static const RuntimeFunctionDescriptor destroyInsertLocalState;
    static const RuntimeFunctionDescriptor initializeDeleteLocalState;
    static const RuntimeFunctionDescriptor deleteWithWriter;
    static const RuntimeFunctionDescriptor preemptDeleteLocalState;
    static const RuntimeFunctionDescriptor destroyDeleteLocalState;
    static const RuntimeFunctionDescriptor attachReader;
    static const RuntimeFunctionDescriptor detachReader;
};
//---------------------------------------------------------------------------
struct RelationPagedOld::Writer::Descriptors {
    static const RuntimeFunctionDescriptor destroy;
};
//---------------------------------------------------------------------------
struct RelationPagedOld::Reader::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor destroy;
};
//---------------------------------------------------------------------------
struct RelationPagedOld::ReaderLocalState::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor setupMorsel;
    static const RuntimeFunctionDescriptor fetch;
    static const RuntimeFunctionDescriptor next;
    static const RuntimeFunctionDescriptor unloadPage;
    static const RuntimeFunctionDescriptor resetStack;
    static const RuntimeFunctionDescriptor destroy;
};
//---------------------------------------------------------------------------
template <typename F>
void RelationPagedOld::forEachLeaf(F&& f)
// Leaf by leaf through descents to each leaf's hi
{
    if (isEmpty()) return;
    uint64_t tid = 0;
    while (true) {
        SharedGuard leaf;
        uint64_t lo, hi;
        findLeafShared(tid, leaf, lo, hi);
        f(lo, static_cast<const std::byte*>(leaf.getPage()));
        if (hi == ~uint64_t(0)) return;
        tid = hi;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
