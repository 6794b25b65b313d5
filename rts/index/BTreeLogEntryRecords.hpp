#pragma once
//---------------------------------------------------------------------------
#include "rts/index/BTreeLogRecord.hpp"
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A record that names one entry of a leaf by its position and carries the
/// entry's full key in record form (types 12, 13, 21, 22). Payload: header,
/// u32 position, key.
class LeafEntryKeyRecord : public BTreeLogRecord {
    public:
    /// The offset of the position in the payload
    static constexpr uint64_t positionOffset = 16;
    /// The offset of the key in the payload
    static constexpr uint64_t keyOffset = 20;

    /// The position of the entry
    uint32_t position = 0;
    /// The key in record form, inside the payload
    const std::byte* key = nullptr;
    /// The length of the key, string bytes included
    uint64_t keyLength = 0;

    protected:
    /// Constructor of a record created for an entry of the leaf: its key
    /// from the page (flags kept)
    LeafEntryKeyRecord(const BTreeLogTarget& target, ExclusiveGuard& leaf, BTreeRecordType type, uint32_t position, LogRecordWriter& writer);
    /// Constructor of a record created for a key in tuple form
    LeafEntryKeyRecord(const BTreeLogTarget& target, ExclusiveGuard& leaf, BTreeRecordType type, uint32_t position, const std::byte* tupleKey, LogRecordWriter& writer);
    /// Constructor of a decoded record
    LeafEntryKeyRecord(const char* payload, uint64_t length, const KeyDescription& keys);
};
//---------------------------------------------------------------------------
/// Marks an entry as removed by a transaction whose version decides its
/// visibility (type 12); undone by UnmarkEntryRecord
class MarkEntryRecord : public LeafEntryKeyRecord {
    public:
    /// Creates the record for the entry at position
    MarkEntryRecord(const BTreeLogTarget& target, ExclusiveGuard& leaf, uint32_t position, LogRecordWriter& writer) : LeafEntryKeyRecord(target, leaf, BTreeRecordType::MarkEntry, position, writer) {}
    /// Decodes a record
    MarkEntryRecord(const char* payload, uint64_t length, const KeyDescription& keys) : LeafEntryKeyRecord(payload, length, keys) {}
    /// Sets the entry's marked flag and clears its removed flag
    void apply(ExclusiveGuard& leaf) const;
};
//---------------------------------------------------------------------------
/// Inserts an entry (type 13); undone by RevokeInsertRecord
class InsertEntryRecord : public LeafEntryKeyRecord {
    public:
    /// Creates the record for a key in tuple form inserted at position
    InsertEntryRecord(const BTreeLogTarget& target, ExclusiveGuard& leaf, uint32_t position, const std::byte* tupleKey, LogRecordWriter& writer) : LeafEntryKeyRecord(target, leaf, BTreeRecordType::InsertEntry, position, tupleKey, writer) {}
    /// Decodes a record
    InsertEntryRecord(const char* payload, uint64_t length, const KeyDescription& keys) : LeafEntryKeyRecord(payload, length, keys) {}
    /// Counts the insert (sequential when right behind the previous one) and
    /// inserts the entry
    void apply(ExclusiveGuard& leaf) const;
};
//---------------------------------------------------------------------------
/// Marks an entry as removed under the leaf's bulk-load epoch (type 21);
/// undone by UnmarkEntryInEpochRecord
class MarkEntryInEpochRecord : public LeafEntryKeyRecord {
    public:
    /// Creates the record for the entry at position
    MarkEntryInEpochRecord(const BTreeLogTarget& target, ExclusiveGuard& leaf, uint32_t position, LogRecordWriter& writer) : LeafEntryKeyRecord(target, leaf, BTreeRecordType::MarkEntryInEpoch, position, writer) {}
    /// Decodes a record
    MarkEntryInEpochRecord(const char* payload, uint64_t length, const KeyDescription& keys) : LeafEntryKeyRecord(payload, length, keys) {}
    /// Sets the marked and removedInEpoch flags, clears removed
    void apply(ExclusiveGuard& leaf) const;
};
//---------------------------------------------------------------------------
/// Inserts an entry under the leaf's bulk-load epoch (type 22); undone by
/// RevokeEpochInsertRecord
class InsertEntryInEpochRecord : public LeafEntryKeyRecord {
    public:
    /// Creates the record for a key in tuple form inserted at position
    InsertEntryInEpochRecord(const BTreeLogTarget& target, ExclusiveGuard& leaf, uint32_t position, const std::byte* tupleKey, LogRecordWriter& writer) : LeafEntryKeyRecord(target, leaf, BTreeRecordType::InsertEntryInEpoch, position, tupleKey, writer) {}
    /// Decodes a record
    InsertEntryInEpochRecord(const char* payload, uint64_t length, const KeyDescription& keys) : LeafEntryKeyRecord(payload, length, keys) {}
    /// Inserts the entry and sets its insertedInEpoch flag
    void apply(ExclusiveGuard& leaf) const;
};
//---------------------------------------------------------------------------
/// A record that names one entry by its position only (types 14, 15, 23,
/// 24: the compensation records). Payload: header, u32 position.
class LeafEntryRecord : public BTreeLogRecord {
    public:
    /// The offset of the position in the payload
    static constexpr uint64_t positionOffset = 16;
    /// The payload length
    static constexpr uint64_t payloadLength = 20;

    /// The position of the entry
    uint32_t position = 0;

    /// Creates a record of the type for the entry at position
    LeafEntryRecord(const BTreeLogTarget& target, ExclusiveGuard& leaf, BTreeRecordType type, uint32_t position, LogRecordWriter& writer);
    /// Decodes a record
    LeafEntryRecord(const char* payload, uint64_t length, const KeyDescription& keys);
    /// The effect of its type: unmark (14), revoke an insert (15), unmark
    /// under the epoch (23), revoke an insert under the epoch (24)
    void apply(ExclusiveGuard& leaf) const;
};
//---------------------------------------------------------------------------
/// Compacts a leaf (type 16): removed entries are dropped, the heap is rebuilt
class CompactLeafRecord : public BTreeLogRecord {
    public:
    /// Creates the record
    CompactLeafRecord(const BTreeLogTarget& target, ExclusiveGuard& leaf, LogRecordWriter& writer);
    /// Decodes a record
    CompactLeafRecord(const char* payload, uint64_t length, const KeyDescription& keys);
    /// Compacts the leaf
    void apply(ExclusiveGuard& leaf) const;
};
//---------------------------------------------------------------------------
/// The marked entries of a leaf that no version chain or open bulk-load
/// epoch needs any more
class RemovableEntries {
    /// The positions in ascending order
    std::vector<uint32_t> positions;

    public:
    /// Collects the marked (not removed) entries of the leaf whose tuple has
    /// no version chain in the frame's versions; all marked entries when the
    /// frame has none
    RemovableEntries(const KeyDescription& keys, const ExclusiveGuard& leaf);
    /// Is the list empty?
    bool isEmpty() const { return positions.empty(); }
    /// The positions
    const std::vector<uint32_t>& getPositions() const { return positions; }
};
//---------------------------------------------------------------------------
/// Turns marked entries into removed ones (type 18). Payload: header, u32
/// k, k u32 positions.
class FinalizeRemovalsRecord : public BTreeLogRecord {
    public:
    /// The offset of the count in the payload
    static constexpr uint64_t countOffset = 16;
    /// The offset of the positions in the payload
    static constexpr uint64_t positionsOffset = 20;

    /// The number of positions
    uint32_t positionCount = 0;
    /// The positions, inside the payload (unaligned)
    const std::byte* positions = nullptr;

    /// Creates the record for the collected entries
    FinalizeRemovalsRecord(const BTreeLogTarget& target, ExclusiveGuard& leaf, const RemovableEntries& entries, LogRecordWriter& writer);
    /// Decodes a record
    FinalizeRemovalsRecord(const char* payload, uint64_t length, const KeyDescription& keys);
    /// Sets the removed flag of each listed entry and fixes the counters
    void apply(ExclusiveGuard& leaf) const;
};
//---------------------------------------------------------------------------
/// Sets the leaf's bulk-load epoch (type 19). Payload: header, u64 epoch.
class SetBulkLoadEpochRecord : public BTreeLogRecord {
    public:
    /// The offset of the epoch in the payload
    static constexpr uint64_t epochOffset = 16;
    /// The payload length
    static constexpr uint64_t payloadLength = 24;

    /// The epoch
    uint64_t epoch = 0;

    /// Creates the record
    SetBulkLoadEpochRecord(const BTreeLogTarget& target, ExclusiveGuard& leaf, uint64_t epoch, LogRecordWriter& writer);
    /// Decodes a record
    SetBulkLoadEpochRecord(const char* payload, uint64_t length, const KeyDescription& keys);
    /// Sets the epoch
    void apply(ExclusiveGuard& leaf) const;
};
//---------------------------------------------------------------------------
/// Clears the epoch flags of every entry and the leaf's epoch (type 20)
class ClearEpochFlagsRecord : public BTreeLogRecord {
    public:
    /// Creates the record
    ClearEpochFlagsRecord(const BTreeLogTarget& target, ExclusiveGuard& leaf, LogRecordWriter& writer);
    /// Decodes a record
    ClearEpochFlagsRecord(const char* payload, uint64_t length, const KeyDescription& keys);
    /// Clears bits 61 and 60 of every entry; the epoch becomes none
    void apply(ExclusiveGuard& leaf) const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
