#pragma once
//---------------------------------------------------------------------------
#include "infra/util/UnalignedLoad.hpp"
#include "rts/storage/PageLogRecord.hpp"
#include <cstddef>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ExclusiveGuard;
class LogRecordWriter;
class PartitionedRelation;
class RelationPagedPartition;
struct LogRecordHeader;
struct PagedTupleLayout;
//---------------------------------------------------------------------------
/// The payload field access of the paged partition's records
namespace pagedlog {
using talvo::loadField;
using talvo::storeField;
}
//---------------------------------------------------------------------------
/// The types of the paged partition's log records (kind 14). Numbers and
/// payloads are persistent: a log written by one run is replayed by the next.
enum class PagedPartitionRecordType : uint32_t {
    /// A parent inner node gets a new last child
    InnerAppend = 0,
    /// An inner node gives up its last child
    InnerDropLast = 1,
    /// The left inner node takes its right sibling's children
    InnerMerge = 2,
    /// The root becomes an inner node with one child
    InnerFormatRoot = 3,
    /// A parent inner node loses a child
    InnerRemoveChild = 4,
    /// A new right inner node of a split
    InnerFormatSibling = 5,
    /// A new page takes an inner root's content
    InnerCopy = 6,
    /// A tuple is deleted under the bulk-load epoch; undoable
    TupleMarkInEpoch = 7,
    /// A tuple is inserted under the bulk-load epoch; undoable
    TupleInsertInEpoch = 8,
    /// A leaf drops its removed slots
    LeafCompact = 9,
    /// A new leaf appended after the last
    LeafFormat = 10,
    /// The first leaf of a partition
    LeafFormatFirst = 11,
    /// A batch of tuples fills a leaf; undoable
    TupleBatchInsert = 12,
    /// A fresh leaf gets its capacity
    LeafSetCapacity = 13,
    /// The left leaf takes its right sibling's tuples
    LeafMerge = 14,
    /// A leaf's epoch flags are cleared
    LeafClearEpoch = 15,
    /// Compensation of TupleMarkInEpoch
    TupleUnmarkInEpoch = 16,
    /// Compensation of TupleInsertInEpoch
    TupleRevokeEpochInsert = 17,
    /// Compensation of TupleBatchInsert
    TupleRevokeBatch = 18,
    /// Compensation of TupleMark
    TupleUnmark = 19,
    /// Compensation of TupleInsert
    TupleRevokeInsert = 20,
    /// Compensation of TupleUpdate
    TupleRestoreValues = 21,
    /// A tuple is deleted; undoable
    TupleMark = 22,
    /// A tuple is inserted; undoable
    TupleInsert = 23,
    /// A tuple is updated in place; undoable
    TupleUpdate = 24,
    /// A new page takes a leaf root's content
    PageImage = 25,
    /// A non-empty leaf changes its capacity
    LeafRestride = 26,
    /// A leaf that stops being the last gets its high tid
    LeafSetHighTid = 27,
    /// A leaf's bulk-load epoch is set
    LeafSetEpoch = 28,
    /// Marked slots no version needs become removed
    LeafFinalizeDeletes = 29
};
/// The number of record types; redo ignores types from here on
inline constexpr uint32_t pagedPartitionRecordTypeCount = 30;
//---------------------------------------------------------------------------
/// Where a record is logged: the relation's tuple layout and the word naming
/// the table and the partition in every payload
struct PagedPartitionLogTarget {
    /// The tuple layout of the relation
    const PagedTupleLayout* layout = nullptr;
    /// Partition number << 22 | table number (PartitionObjectWord)
    uint32_t relationWord = 0;

    /// The mask of the table number in a relation word
    static constexpr uint32_t tableMask = PartitionObjectWord::numberMask;
    /// The word of a table number and a partition number
    static constexpr uint32_t makeRelationWord(uint32_t tableNumber, uint32_t partition) { return PartitionObjectWord::make(tableNumber, partition); }
    /// The table number of the word
    uint32_t tableNumber() const { return PartitionObjectWord::numberOf(relationWord); }
    /// The partition number of the word
    uint32_t partitionNumber() const { return PartitionObjectWord::partitionOf(relationWord); }
};
//---------------------------------------------------------------------------
/// What every paged-partition log record shares: the page log record's
/// header, whose object word is the relation word, and the tuple layout of
/// its relation (see PageLogRecord for how records are created, decoded and
/// applied; images and deltas point into the payload).
class PagedPartitionLogRecord : public PageLogRecord<PagedPartitionRecordType> {
    public:
    /// The tuple layout of the relation
    const PagedTupleLayout* layout = nullptr;

    protected:
    /// Constructor of a record being created: reserves the whole payload of
    /// the given length in the writer and writes its header. The page id is
    /// that of the guarded frame.
    PagedPartitionLogRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& guard, PagedPartitionRecordType type, uint64_t payloadLength, LogRecordWriter& writer);
    /// Constructor of a record object built from the operation's arguments
    /// without writing anything; a creating derived constructor computes
    /// its length and calls beginPayload once
    PagedPartitionLogRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& guard, PagedPartitionRecordType type);
    /// Constructor of a decoded record; raises XX000 when the payload is
    /// shorter than minimumLength or than the header
    PagedPartitionLogRecord(const char* payload, uint64_t length, uint64_t minimumLength, const PagedTupleLayout& layout);
    /// Destructor
    ~PagedPartitionLogRecord() = default;

    public:
    /// The log target of the record
    PagedPartitionLogTarget target() const { return {layout, word}; }

    /// Replays a record of kind 14 on the page held by the guard; types 30
    /// and above are ignored
    static void redo(const char* payload, uint64_t length, ExclusiveGuard& guard, const LogRecordHeader& header);
    /// Undoes a tuple record (types 7, 8, 12, 22, 23, 24) of the current
    /// transaction, which is rolling back, with a compensation record; other
    /// types raise XX000 "cannot undo redo-only action"
    static void undo(const char* payload, uint64_t length, const LogRecordHeader& header);
    /// Registers redo and undo as the handlers of kind 14 (see LogRecordHandlers)
    static void registerHandlers();

    /// The relation word of a payload of at least headerLength bytes
    static uint32_t relationWordOf(const char* payload) { return wordOf(payload); }
    /// Is the type one of the six undoable tuple records?
    static bool isUndoable(uint32_t type);
    /// The compensation type of an undoable type; raises XX000 "cannot undo
    /// redo-only action" for every other type
    static PagedPartitionRecordType compensationOf(uint32_t type);
    /// The tuple id an undoable record changed (its first for a batch);
    /// raises XX000 when the payload is too short to hold it
    static uint64_t undoneTupleId(const char* payload, uint64_t length);
    /// The tuple layout of the table a relation word names: the detached
    /// relation's when installed for its number, otherwise that of the
    /// catalog table's storage, read under a shared hold of the catalog that
    /// ends before the record is applied. Raises XX000 when the catalog has
    /// no paged table with that number.
    static const PagedTupleLayout& lookupLayout(uint32_t relationWord);
    /// The partitioned relation of the table a relation word names (the
    /// detached one or the database's storage object); raises XX000 when
    /// there is none
    static PartitionedRelation& lookupRelation(uint32_t relationWord);
    /// Installs the layout and the relation of a table that has no catalog
    /// entry (as tests keep one), so that its records decode and undo by its
    /// table number; a null layout removes them. One such table at a time.
    static void setDetachedRelation(uint32_t tableNumber, const PagedTupleLayout* layout, PartitionedRelation* relation);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
