#pragma once
//---------------------------------------------------------------------------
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
    /// Partition number << 22 | index number
    uint32_t indexWord = 0;

    /// The index number of the segment directory
    static constexpr uint32_t directoryIndex = 0x3fffff;
    /// The word of an index number and a partition number
    static constexpr uint32_t makeIndexWord(uint32_t indexNumber, uint32_t partition) { return partition << 22 | (indexNumber & directoryIndex); }
    /// The index number of the word
    uint32_t indexNumber() const { return indexWord & directoryIndex; }
    /// The partition number of the word
    uint32_t partitionNumber() const { return indexWord >> 22; }
};
//---------------------------------------------------------------------------
/// What every B-tree log record shares: the 16-byte payload header {u64 page
/// id, u32 index word, u32 record type} and the keys of its index. Integers
/// are little-endian and unaligned in payloads.
///
/// Each record type has a class of its own with two constructors: one that
/// creates the record (fills the object, reserves the whole payload in the
/// writer and writes it; keys point into the payload, so the record can be
/// applied at once) and one that decodes a payload found in the log; apply
/// is the record's effect on the page held exclusively. A change is made by
/// creating its record, applying it and logging the page change
/// (logPageChange or releaseLogged), so that normal
/// operation and recovery run the same code.
class BTreeLogRecord {
    public:
    /// The length of the payload header
    static constexpr uint64_t headerLength = 16;
    /// The offset of the index word in a payload
    static constexpr uint64_t indexWordOffset = 8;
    /// The offset of the record type in a payload
    static constexpr uint64_t typeOffset = 12;

    /// The page the record changes
    uint64_t pageId = 0;
    /// Partition number << 22 | index number
    uint32_t indexWord = 0;
    /// The record type
    BTreeRecordType recordType = BTreeRecordType::NewRoot;
    /// The keys of the index
    const KeyDescription* keys = nullptr;
    /// The payload length
    uint64_t length = 0;

    protected:
    /// The payload being written by a creating constructor; null when decoded
    std::byte* written = nullptr;

    /// Constructor of a record being created: reserves the whole payload of
    /// the given length in the writer and writes its header. The page id is
    /// that of the guarded frame.
    BTreeLogRecord(const BTreeLogTarget& target, ExclusiveGuard& guard, BTreeRecordType type, uint64_t payloadLength, LogRecordWriter& writer);
    /// Constructor of a record being created whose length the derived
    /// constructor computes; it calls beginPayload once
    BTreeLogRecord(const BTreeLogTarget& target, ExclusiveGuard& guard, BTreeRecordType type);
    /// Reserves the whole payload in the writer and writes its header
    void beginPayload(LogRecordWriter& writer, uint64_t payloadLength);
    /// Constructor of a decoded record; raises XX000 when the payload is
    /// shorter than minimumLength
    BTreeLogRecord(const char* payload, uint64_t length, uint64_t minimumLength, const KeyDescription& keys);
    /// Destructor
    ~BTreeLogRecord() = default;

    public:
    BTreeLogRecord(const BTreeLogRecord&) = delete;
    BTreeLogRecord& operator=(const BTreeLogRecord&) = delete;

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

    /// The record type of a payload
    static uint32_t typeOf(const char* payload);
    /// The index word of a payload
    static uint32_t indexWordOf(const char* payload);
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
