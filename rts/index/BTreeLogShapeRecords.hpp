#pragma once
//---------------------------------------------------------------------------
#include "rts/buffer/PageReference.hpp"
#include "rts/index/BTreeLogRecord.hpp"
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The root becomes an inner node with one child, one level higher (type
/// 0); its page id stays. Payload: header, u32 level, u64 child page id.
class NewRootRecord : public BTreeLogRecord {
    public:
    /// The payload length
    static constexpr uint64_t payloadLength = 28;

    /// The new level
    uint32_t level = 0;
    /// The only child
    PageReference child;

    /// Creates the record; the reference moves from childHolder into it
    NewRootRecord(const BTreeLogTarget& target, ExclusiveGuard& root, uint32_t level, PageReference& childHolder, LogRecordWriter& writer);
    /// Decodes a record
    NewRootRecord(const char* payload, uint64_t length, const KeyDescription& keys);
    /// Formats the root as an inner node with the child
    void apply(ExclusiveGuard& root);
};
//---------------------------------------------------------------------------
/// A separator and the child right of it leave a parent (type 4). Payload:
/// header, u32 child position i >= 1.
class RemoveSeparatorRecord : public BTreeLogRecord {
    public:
    /// The payload length
    static constexpr uint64_t payloadLength = 20;

    /// The child position
    uint32_t childPosition = 0;

    /// Creates the record
    RemoveSeparatorRecord(const BTreeLogTarget& target, ExclusiveGuard& parent, uint32_t childPosition, LogRecordWriter& writer);
    /// Decodes a record
    RemoveSeparatorRecord(const char* payload, uint64_t length, const KeyDescription& keys);
    /// Clears child i and removes separator i-1 with it
    void apply(ExclusiveGuard& parent) const;
};
//---------------------------------------------------------------------------
/// The left of two inner siblings takes the right one's content (type 6).
/// Payload: header, u32 prefix length p, u32 count k of the right node's
/// keys, the separator between them stored at p, k + 1 times {u64 child
/// page id, for j < k key j stored at p}, the right node's upper fence.
class MergeInnerRecord : public BTreeLogRecord {
    public:
    /// The prefix length of the merged node
    uint32_t prefixLength = 0;
    /// The number of keys of the right node
    uint32_t rightCount = 0;
    /// The separator, then children and keys, then the upper fence, inside the payload
    const std::byte* content = nullptr;
    /// The end of the content
    const std::byte* contentEnd = nullptr;
    /// The k + 1 child references of the right node
    std::unique_ptr<PageReference[]> children;

    /// Creates the record for the left node; the right node's child
    /// references move into the record
    MergeInnerRecord(const BTreeLogTarget& target, ExclusiveGuard& left, ExclusiveGuard& right, LogRecordWriter& writer);
    /// Decodes a record
    MergeInnerRecord(const char* payload, uint64_t length, const KeyDescription& keys);
    /// Rebuilds the left node with both contents
    void apply(ExclusiveGuard& left);
};
//---------------------------------------------------------------------------
/// The first root of a partition: an empty leaf with infinite fences (type 7)
class FormatLeafRecord : public BTreeLogRecord {
    public:
    /// Creates the record
    FormatLeafRecord(const BTreeLogTarget& target, ExclusiveGuard& leaf, LogRecordWriter& writer);
    /// Decodes a record
    FormatLeafRecord(const char* payload, uint64_t length, const KeyDescription& keys);
    /// Formats the page as an empty leaf
    void apply(ExclusiveGuard& leaf) const;
};
//---------------------------------------------------------------------------
/// A new empty leaf of a bulk load with a real lower fence (type 8).
/// Payload: header, the lower fence (full key), 32 reserved bytes (zero).
class FormatFencedLeafRecord : public BTreeLogRecord {
    public:
    /// The number of reserved bytes behind the fence
    static constexpr uint64_t reservedLength = 32;

    /// The lower fence in record form, inside the payload
    const std::byte* fence = nullptr;

    /// Creates the record for a lower fence in tuple form
    FormatFencedLeafRecord(const BTreeLogTarget& target, ExclusiveGuard& leaf, const std::byte* tupleKey, LogRecordWriter& writer);
    /// Decodes a record
    FormatFencedLeafRecord(const char* payload, uint64_t length, const KeyDescription& keys);
    /// Formats the page as an empty leaf with the fence and an infinite upper fence
    void apply(ExclusiveGuard& leaf) const;
};
//---------------------------------------------------------------------------
/// The right of two leaves merges into the left one (type 11). Payload:
/// header, u32 prefix length p, u64 right bulk-load epoch, u32 count k of
/// the right leaf's live entries, k entries stored at p, the right leaf's
/// upper fence.
class MergeLeafRecord : public BTreeLogRecord {
    public:
    /// The prefix length of the merged leaf
    uint32_t prefixLength = 0;
    /// The bulk-load epoch of the right leaf
    uint64_t bulkLoadEpoch = 0;
    /// The number of entries carried over
    uint32_t rightCount = 0;
    /// The entries, then the upper fence, inside the payload
    const std::byte* content = nullptr;
    /// The end of the content
    const std::byte* contentEnd = nullptr;

    /// Creates the record for the left leaf
    MergeLeafRecord(const BTreeLogTarget& target, ExclusiveGuard& left, const ExclusiveGuard& right, LogRecordWriter& writer);
    /// Decodes a record
    MergeLeafRecord(const char* payload, uint64_t length, const KeyDescription& keys);
    /// Rebuilds the left leaf: its live entries, then the right ones
    void apply(ExclusiveGuard& left) const;
};
//---------------------------------------------------------------------------
/// A bulk-loaded leaf gets its upper fence (type 17). Payload: header, the
/// fence (full key).
class SetUpperFenceRecord : public BTreeLogRecord {
    public:
    /// The fence in record form, inside the payload
    const std::byte* fence = nullptr;

    /// Creates the record for a fence in tuple form
    SetUpperFenceRecord(const BTreeLogTarget& target, ExclusiveGuard& leaf, const std::byte* tupleKey, LogRecordWriter& writer);
    /// Decodes a record
    SetUpperFenceRecord(const char* payload, uint64_t length, const KeyDescription& keys);
    /// Writes the fence behind the entries and derives the prefix length
    void apply(ExclusiveGuard& leaf) const;
};
//---------------------------------------------------------------------------
/// The database's directory anchor names the segment directory's root
/// (type 25). Payload: header, u64 page id.
class SetDirectoryRootRecord : public BTreeLogRecord {
    public:
    /// The payload length
    static constexpr uint64_t payloadLength = 24;
    /// The offset of the root's page id in the anchor page
    static constexpr uint64_t anchorRootOffset = 8;

    /// The root's page id
    uint64_t rootPageId = 0;

    /// Creates the record on the anchor page
    SetDirectoryRootRecord(const BTreeLogTarget& target, ExclusiveGuard& anchor, uint64_t rootPageId, LogRecordWriter& writer);
    /// Decodes a record
    SetDirectoryRootRecord(const char* payload, uint64_t length, const KeyDescription& keys);
    /// Stores the page id in the anchor page
    void apply(ExclusiveGuard& anchor) const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
