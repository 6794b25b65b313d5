#pragma once
//---------------------------------------------------------------------------
#include "rts/buffer/PageGuard.hpp"
#include "rts/buffer/PageReference.hpp"
#include "rts/index/BTreeNode.hpp"
#include "rts/storage/DescentPath.hpp"
#include "rts/storage/PartitionSlots.hpp"
#include "rts/transaction/TransactionView.hpp"
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Database;
class PartitionedIndex;
class VersionChain;
struct BTreeLogTarget;
struct KeyDescription;
//---------------------------------------------------------------------------
/// A thread's state for one partition: where its last lookup, insert or
/// removal ended, so that the next operation on a nearby key neither descends
/// from the root nor searches the leaf again. Its guards hold no latch and
/// are used only after validation.
struct PartitionThreadState {
    /// The inner nodes of the last descent
    DescentPath path;
    /// The leaf last used; empty when none
    OptimisticGuard leaf;
    /// The slot position in that leaf of the last entry found, inserted or marked
    uint32_t position = 0;
    /// Did the last lookup in that leaf land a few entries behind the one
    /// before? Then the next searches on from the position
    uint8_t ascending = 0;
    /// The incarnation of the partition object the state belongs to; 0 when never used
    uint32_t incarnation = 0;

    /// Empties the state and gives it to an incarnation
    void reset(uint32_t owner);
};
//---------------------------------------------------------------------------
/// One partition of a B-tree index: one B-tree over pages of the database.
/// The object names the tree's root page and the key description shared by
/// the index's partitions; the nodes are pages of the database and outlive
/// it. Every object owns a process-wide dense slot number, through which
/// each thread finds its own PartitionThreadState for the partition, and a
/// never reused incarnation, which tells a thread whether the state under
/// the slot number is still this object's.
///
/// Generated code sees the object as the opaque run-time type
/// "BTreeIndexPartition". Everything on the tree is synchronised by page
/// latches; only the lazy creation of the root leaf is serialised by
/// rootMutex.
class BTreeIndexPartition {
    public:
    /// A cursor over the entries matching a probe key (BTreeLookupIterator.hpp)
    class LookupIterator;
    /// The leaf header as generated leaf searches read it (72 bytes)
    struct LeafPage {
        /// The header; its u32 entry count lies at byte 24
        BTreeLeafHeader header;
    };

    /// The index the partition belongs to
    PartitionedIndex* index;
    /// The partition number, 0 to 1023; carried by the global tuple ids of
    /// the indexed table and by the index word of the log records
    uint32_t partitionNumber = 0;
    /// Serialises the creation of the root leaf
    std::mutex rootMutex;
    /// The database whose pages hold the tree; set by attach
    Database* database = nullptr;
    /// The root node; 0 and 1 both mean that the tree has no root page yet.
    /// Goes from unset to a root page once and never changes afterwards.
    PageReference root;
    /// The size of the root leaf and of nodes that splits without strings
    /// create: room for a leaf header, two fences and two entries
    uint64_t minimumNodeSize = 0;
    /// The key description of the index, taken from the index
    const KeyDescription* keyLayout;
    /// The dense number of the object among the live partition objects;
    /// indexes every thread's table of states
    uint32_t slotNumber = 0;
    /// The process-wide serial number of the object, never reused; at least 1
    uint32_t incarnation = 0;
    /// A key (record form) of a removal whose leaf is swept once the
    /// removing transaction has ended
    struct SweepKey {
        /// The removing transaction
        uint64_t transactionId;
        /// The key, from attribute 0
        std::vector<std::byte> key;
    };
    /// Keys of earlier removals, oldest first: a workload whose keys move on
    /// (a queue, keys raised by updates) never descends again to the leaves
    /// its removals emptied, so these are swept later. Guarded by sweepMutex.
    std::deque<SweepKey> sweepKeys;
    /// Guards sweepKeys
    std::mutex sweepMutex;
    /// The removals so far
    std::atomic<uint64_t> removals = 0;
    /// The count of removals when the last key was kept, and the frame of
    /// its leaf: a key is kept from each leaf that removals move on to, after
    /// sweepSpacing removals at least
    std::atomic<uint64_t> lastKept = 0;
    std::atomic<const void*> lastKeptLeaf = nullptr;
    /// The fewest removals between two keys kept for a sweep
    static constexpr uint64_t sweepSpacing = 64;
    /// The most keys kept; newer ones are not kept while it is reached
    static constexpr size_t sweepCapacity = 1024;
    /// The longest key (record form) kept
    static constexpr uint64_t sweepKeyLimit = 256;
    /// The keys swept for each key kept
    static constexpr unsigned sweepsPerKey = 2;

    /// Visibility results (checkVisibility)
    static constexpr uint8_t visible = 0;
    /// Not visible: skip the entry
    static constexpr uint8_t invisible = 1;
    /// Not visible to the snapshot, but present in the newest state of the
    /// index (a concurrent insert or a newer bulk load)
    static constexpr uint8_t insertedConcurrently = 2;
    /// Visible to the snapshot, but marked for removal by a transaction the
    /// reader cannot see yet
    static constexpr uint8_t removedConcurrently = 3;

    /// The kind byte of a version that inserted an entry
    static constexpr uint8_t insertVersion = 0;
    /// The kind byte of a version that marked an entry for removal
    static constexpr uint8_t removeVersion = 1;
    /// The kind byte of a version whose removal was taken back
    static constexpr uint8_t neutralVersion = 2;

    /// Constructor; takes a slot number and an incarnation. The object is
    /// used once attached.
    explicit BTreeIndexPartition(PartitionedIndex& index);
    /// Destructor; the slot is returned by releaseSlot, not here
    ~BTreeIndexPartition() = default;
    BTreeIndexPartition(const BTreeIndexPartition&) = delete;
    BTreeIndexPartition& operator=(const BTreeIndexPartition&) = delete;

    /// Binds the partition to the database under its number; with loadRoot
    /// the root comes from the segment directory (1 when nothing is
    /// registered), otherwise the first descent creates the root leaf
    void attach(Database& database, uint32_t partitionNumber, bool loadRoot);
    /// Returns the slot number to the registry; once, before the object is freed
    void releaseSlot();
    /// A new partition object of the index attached to the database; when
    /// attaching fails the slot is released and the object freed before the
    /// failure continues. What partition factories do.
    static BTreeIndexPartition* create(Database& database, PartitionedIndex& index, uint32_t partitionNumber, bool loadRoot);
    /// Releases the slot of a partition made by create and frees it
    static void destroy(BTreeIndexPartition* partition);
    /// The calling thread's state for this object: the state under the slot
    /// number, reset when it belongs to another incarnation
    PartitionThreadState& threadState();
    /// Does the tree have a root page?
    bool hasRoot() const { return root.load() > 1; }

    /// The visibility of the entry at position of the leaf for the current
    /// transaction; the leaf is latched (shared) by the caller. Entries a
    /// concurrent transaction inserted or removed are reported as such only
    /// when asked for; otherwise as invisible or visible.
    uint8_t checkVisibility(const PageGuard& leaf, uint32_t position, bool reportConcurrentInsert, bool reportConcurrentRemove) const;
    /// Was the newest relevant change of the entry at position made by a
    /// transaction the current one cannot see? The leaf is latched
    /// exclusively by the caller.
    bool hasWriteConflict(const PageGuard& leaf, uint32_t position) const;
    /// The visibility decision for an entry's tid word, its leaf's
    /// bulk-load epoch and the version chain of its tuple id (null when none)
    static uint8_t decideVisibility(uint64_t tidWord, uint64_t leafEpoch, const VersionChain* chain, const TransactionView& reader, bool reportConcurrentInsert, bool reportConcurrentRemove);
    /// The write-conflict decision for the version chain of an entry's tuple id
    static bool decideWriteConflict(const VersionChain* chain, const TransactionView& writer);

    /// The slot numbers handed out and not returned, the next fresh one and
    /// the last incarnation handed out (as instance)
    using SlotRegistryState = PartitionSlotAllocator::State;
    /// A copy of the slot registry, for tests
    static SlotRegistryState inspectSlotRegistry();
    /// The segment of the thread's state table holding slot number b
    static constexpr uint32_t stateSegmentOf(uint32_t b) { return (b < 16) ? 0 : (31 - __builtin_clz(b / 8)); }
    /// The index of slot number b inside its segment
    static constexpr uint32_t stateIndexOf(uint32_t b) { return b - ((uint32_t(1) << stateSegmentOf(b)) / 2); }
    /// The number of segments of the calling thread's state table, for tests
    static uint32_t threadStateSegments();

    //-----------------------------------------------------------------------
    // Tree: descents, splits, node growth, merges, leaf maintenance and the
    // tree check are free functions over a partition (BTreeDescent.hpp,
    // BTreeSplit.hpp, BTreeMerge.hpp, BTreeVerify.hpp). Members they need
    // go here.
    //-----------------------------------------------------------------------

    /// Where the partition's log records go: its keys and index word
    BTreeLogTarget logTarget() const;

    //-----------------------------------------------------------------------
    // Operations: lookups, insert, unique insert and remove, and the
    // run-time functions of generated code (BTreeLookupIterator.hpp holds
    // the iterator). Defined by their own files.
    //-----------------------------------------------------------------------

    /// Inserts the entry of key (tuple form, with its tid word)
    void insert(const std::byte* key);
    /// Inserts the entry, then fails when another entry with the same key
    /// columns exists for the current transaction
    void insertUnique(const std::byte* key);
    /// Marks the entry equal to key for removal; the entry must exist
    void remove(const std::byte* key);
    /// Counts a removal from a leaf; keeps a key of each leaf removals move
    /// on to and sweeps the leaf of the oldest key kept
    void noteRemoval(const std::byte* key, const void* leafFrame);
    /// Inserts without versions and without the epoch scheme (the segment directory)
    void insertUnversioned(const std::byte* key);
    /// Marks the entry equal to key without a version, so that no reader
    /// sees it any more (the segment directory), in a record of the current
    /// transaction that stays pending; returns the leaf, latched, which the
    /// caller releases with the ticket that publishes the record. Raises
    /// XX000 when no live entry holds the key.
    ExclusiveGuard removeUnversioned(const std::byte* key);

    /// Run-time function: prepares a lookup iterator for the index
    static void setupLookup(PartitionedIndex* index, LookupIterator* iterator, uint8_t reportConcurrentInsert, uint8_t reportConcurrentRemove, uint32_t searchAttributes, uint32_t matchAttributes);
    /// Run-time function: positions the iterator on the first matching
    /// entry of a partition (false for a null partition)
    static bool lookup(BTreeIndexPartition* partition, LookupIterator* iterator, const std::byte* key);
    /// Run-time function: moves to the next matching entry
    static bool lookupNext(LookupIterator* iterator);
    /// Run-time function: releases the iterator's leaf
    static void destroyLookup(LookupIterator* iterator);
    /// Run-time function: insert
    static void insertEntry(BTreeIndexPartition* partition, const std::byte* key);
    /// Run-time function: insertUnique
    static void insertUniqueEntry(BTreeIndexPartition* partition, const std::byte* key);
    /// Run-time function: remove
    static void removeEntry(BTreeIndexPartition* partition, const std::byte* key);

    //-----------------------------------------------------------------------
    // Bulk load: the BTreeBulkLoadOperator builds trees through the tree
    // operations above; partition-level helpers it needs go here.
    //-----------------------------------------------------------------------
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
