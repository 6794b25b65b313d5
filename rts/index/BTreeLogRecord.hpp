#pragma once
//---------------------------------------------------------------------------
#include "rts/storage/PageLogRecord.hpp"
#include <cstddef>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ExclusiveGuard;
class LogRecordWriter;
struct KeyDescription;
struct LogRecordHeader;
//---------------------------------------------------------------------------
/// The types of the B-tree's log records (kind 12). Numbers and payloads are
/// persistent: a log written by one run is replayed by the next.
enum class BTreeRecordType : uint32_t {
    /// The root becomes an inner node with one child
    NewRoot = 0,
    /// A split inner node keeps one part
    TruncateInner = 1,
    /// A separator and a new child enter a parent
    InsertSeparator = 2,
    /// A child reference names a moved node's new page
    SetChild = 3,
    /// A separator and its right child leave a parent
    RemoveSeparator = 4,
    /// A new inner node from (a part of) another
    InnerImage = 5,
    /// The left inner node takes its right sibling's content
    MergeInner = 6,
    /// The first root leaf of a partition
    FormatLeaf = 7,
    /// A bulk-loaded leaf with a lower fence
    FormatFencedLeaf = 8,
    /// A split leaf keeps one part
    TruncateLeaf = 9,
    /// A new leaf from (a part of) another
    LeafImage = 10,
    /// The left leaf takes its right sibling's live entries
    MergeLeaf = 11,
    /// An entry is marked by a versioned removal; undoable
    MarkEntry = 12,
    /// An entry is inserted; undoable
    InsertEntry = 13,
    /// Compensation of MarkEntry
    UnmarkEntry = 14,
    /// Compensation of InsertEntry
    RevokeInsert = 15,
    /// A leaf drops its removed entries
    CompactLeaf = 16,
    /// A bulk-loaded leaf gets its upper fence
    SetUpperFence = 17,
    /// Marked entries no version needs become removed
    FinalizeRemovals = 18,
    /// A leaf's bulk-load epoch is set
    SetBulkLoadEpoch = 19,
    /// A leaf's epoch flags are cleared
    ClearEpochFlags = 20,
    /// An entry is marked under the epoch; undoable
    MarkEntryInEpoch = 21,
    /// An entry is inserted under the epoch; undoable
    InsertEntryInEpoch = 22,
    /// Compensation of MarkEntryInEpoch
    UnmarkEntryInEpoch = 23,
    /// Compensation of InsertEntryInEpoch
    RevokeEpochInsert = 24,
    /// The directory anchor names the segment directory's root
    SetDirectoryRoot = 25
};
/// The number of record types; redo ignores types from here on
inline constexpr uint32_t btreeRecordTypeCount = 26;
//---------------------------------------------------------------------------
/// Where a record is logged: the index's keys and the word naming the index
/// and the partition in every payload. A partition hands this to the record
/// constructors.
struct BTreeLogTarget {
    /// The keys of the index
    const KeyDescription* keys = nullptr;
    /// Partition number << 22 | index number (PartitionObjectWord)
    uint32_t indexWord = 0;

    /// The index number of the segment directory
    static constexpr uint32_t directoryIndex = PartitionObjectWord::numberMask;
    /// The word of an index number and a partition number
    static constexpr uint32_t makeIndexWord(uint32_t indexNumber, uint32_t partition) { return PartitionObjectWord::make(indexNumber, partition); }
    /// The index number of the word
    uint32_t indexNumber() const { return PartitionObjectWord::numberOf(indexWord); }
    /// The partition number of the word
    uint32_t partitionNumber() const { return PartitionObjectWord::partitionOf(indexWord); }
};
//---------------------------------------------------------------------------
/// What every B-tree log record shares: the page log record's header, whose
/// object word is the index word, and the keys of its index (see
/// PageLogRecord for how records are created, decoded and applied).
class BTreeLogRecord : public PageLogRecord<BTreeRecordType> {
    public:
    /// The keys of the index
    const KeyDescription* keys = nullptr;

    protected:
    /// Constructor of a record being created: reserves the whole payload of
    /// the given length in the writer and writes its header. The page id is
    /// that of the guarded frame.
    BTreeLogRecord(const BTreeLogTarget& target, ExclusiveGuard& guard, BTreeRecordType type, uint64_t payloadLength, LogRecordWriter& writer);
    /// Constructor of a record being created whose length the derived
    /// constructor computes; it calls beginPayload once
    BTreeLogRecord(const BTreeLogTarget& target, ExclusiveGuard& guard, BTreeRecordType type);
    /// Constructor of a decoded record; raises XX000 when the payload is
    /// shorter than minimumLength
    BTreeLogRecord(const char* payload, uint64_t length, uint64_t minimumLength, const KeyDescription& keys);
    /// Destructor
    ~BTreeLogRecord() = default;

    public:
    /// Replays a record of kind 12 on the page held by the guard; types
    /// without a meaning are ignored
    static void redo(const char* payload, uint64_t length, ExclusiveGuard& guard, const LogRecordHeader& header);
    /// Undoes an entry record of the current transaction, which is rolling
    /// back, with a compensation record; other types raise XX000
    static void undo(const char* payload, uint64_t length, const LogRecordHeader& header);
    /// Registers redo and undo as the handlers of kind 12 (see LogRecordHandlers)
    static void registerHandlers();
    /// Undoes an entry record on the leaf that holds its key, latched
    /// exclusively at position (the lower bound of the key): writes and
    /// applies the compensation record and releases the leaf logged
    static void undoOnLeaf(const BTreeLogTarget& target, ExclusiveGuard& leaf, uint32_t position, const char* payload, uint64_t length, const LogRecordHeader& header);

    /// The index word of a payload
    static uint32_t indexWordOf(const char* payload) { return wordOf(payload); }
    /// The keys of the index a payload names: the segment directory's for
    /// its index number, the detached keys for theirs, otherwise the
    /// catalog index's
    static const KeyDescription& lookupKeys(uint32_t indexWord);
    /// Installs the keys of a tree that has no catalog entry (as tests keep
    /// one), so that its records decode by its index number; null removes
    /// them. One such tree at a time; not the directory's number.
    static void setDetachedKeys(uint32_t indexNumber, const KeyDescription* keys);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
