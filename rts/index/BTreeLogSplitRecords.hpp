#pragma once
//---------------------------------------------------------------------------
#include "rts/buffer/PageReference.hpp"
#include "rts/index/BTreeLogRecord.hpp"
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Which part of a node an image copies
enum class NodeImagePart : uint8_t {
    /// All keys (a leaf's live entries) and children, the node's fences
    Whole,
    /// An inner node: children 0 .. s, keys 0 .. s-1, upper fence key s; a
    /// leaf: live entries 0 .. s-1, upper fence entry s without flags
    Left,
    /// An inner node: children s+1 .. c, keys s+1 .. c-1, lower fence key s;
    /// a leaf: live entries s .. c-1, lower fence entry s without flags
    Right
};
//---------------------------------------------------------------------------
/// A new inner node filled from (a part of) another (type 5). Payload:
/// header, u32 level, u32 prefix length p, u32 count c, lower fence (full
/// key), c + 1 times {u64 child page id, for i < c key i stored at p},
/// upper fence.
class InnerImageRecord : public BTreeLogRecord {
    public:
    /// The level of the new node
    uint32_t level = 0;
    /// Its prefix length
    uint32_t prefixLength = 0;
    /// Its number of separator keys
    uint32_t count = 0;
    /// The lower fence, then children and keys, then the upper fence, inside the payload
    const std::byte* content = nullptr;
    /// The end of the content
    const std::byte* contentEnd = nullptr;
    /// The count + 1 child references to install
    std::unique_ptr<PageReference[]> children;

    /// Creates the image of a part of the source node on the target page;
    /// the copied child references move out of the source into the record
    InnerImageRecord(const BTreeLogTarget& target, ExclusiveGuard& page, ExclusiveGuard& source, NodeImagePart part, uint32_t splitPosition, LogRecordWriter& writer);
    /// Decodes a record
    InnerImageRecord(const char* payload, uint64_t length, const KeyDescription& keys);
    /// Formats the page as the imaged node; the children move into it
    void apply(ExclusiveGuard& page);
};
//---------------------------------------------------------------------------
/// A new leaf filled from (a part of) another's live entries (type 10).
/// Payload: header, u32 prefix length p, u64 bulk-load epoch, u32 count c,
/// lower fence, c entries stored at p (flags kept), upper fence.
class LeafImageRecord : public BTreeLogRecord {
    public:
    /// Its prefix length
    uint32_t prefixLength = 0;
    /// Its bulk-load epoch
    uint64_t bulkLoadEpoch = 0;
    /// Its number of entries
    uint32_t count = 0;
    /// The lower fence, the entries, the upper fence, inside the payload
    const std::byte* content = nullptr;
    /// The end of the content
    const std::byte* contentEnd = nullptr;

    /// Creates the image of a part of the source leaf on the target page
    LeafImageRecord(const BTreeLogTarget& target, ExclusiveGuard& page, const ExclusiveGuard& source, NodeImagePart part, uint32_t splitPosition, LogRecordWriter& writer);
    /// Decodes a record
    LeafImageRecord(const char* payload, uint64_t length, const KeyDescription& keys);
    /// Formats the page as the imaged leaf
    void apply(ExclusiveGuard& page) const;
};
//---------------------------------------------------------------------------
/// The node that was split keeps one part (types 1 and 9). Payload: header,
/// u8 keepLeft, u32 split position.
class TruncateNodeRecord : public BTreeLogRecord {
    public:
    /// The payload length
    static constexpr uint64_t payloadLength = 21;

    /// Does the node keep its left part?
    bool keepLeft = false;
    /// The split position
    uint32_t splitPosition = 0;

    /// Creates the record: TruncateInner or TruncateLeaf
    TruncateNodeRecord(const BTreeLogTarget& target, ExclusiveGuard& node, BTreeRecordType type, uint32_t splitPosition, bool keepLeft, LogRecordWriter& writer);
    /// Decodes a record
    TruncateNodeRecord(const char* payload, uint64_t length, const KeyDescription& keys);
    /// Rebuilds the node with the kept part and its new fences
    void apply(ExclusiveGuard& node);
};
//---------------------------------------------------------------------------
/// A separator and a new child enter a parent (type 2). Payload: header, u8
/// childRight, u32 position, u64 child page id, the separator stored at the
/// parent's prefix length.
class InsertSeparatorRecord : public BTreeLogRecord {
    public:
    /// The offset of the separator in the payload
    static constexpr uint64_t keyOffset = 29;

    /// Does the new child go right of the separator?
    bool childRight = false;
    /// The position of the separator among the parent's keys
    uint32_t position = 0;
    /// The separator in record form, inside the payload
    const std::byte* key = nullptr;
    /// The child reference to install
    PageReference child;

    /// Creates the record for a separator in tuple form; the child
    /// reference moves from childHolder into the record
    InsertSeparatorRecord(const BTreeLogTarget& target, ExclusiveGuard& parent, uint32_t position, PageReference& childHolder, const std::byte* tupleKey, bool childRight, LogRecordWriter& writer);
    /// Creates the record for a separator that is a fence (a full key in
    /// node form) of the node page fencePage
    InsertSeparatorRecord(const BTreeLogTarget& target, ExclusiveGuard& parent, uint32_t position, PageReference& childHolder, const std::byte* fencePage, const std::byte* fence, bool childRight, LogRecordWriter& writer);
    /// Decodes a record
    InsertSeparatorRecord(const char* payload, uint64_t length, const KeyDescription& keys);
    /// Inserts the separator and the child
    void apply(ExclusiveGuard& parent);
};
//---------------------------------------------------------------------------
/// A child reference of a parent names a node's new page (type 3). Payload:
/// header, u32 child position, u64 page id.
class SetChildRecord : public BTreeLogRecord {
    public:
    /// The payload length
    static constexpr uint64_t payloadLength = 28;

    /// The child position
    uint32_t childPosition = 0;
    /// The child reference to install
    PageReference child;

    /// Creates the record; the reference moves from childHolder into it
    SetChildRecord(const BTreeLogTarget& target, ExclusiveGuard& parent, uint32_t childPosition, PageReference& childHolder, LogRecordWriter& writer);
    /// Decodes a record
    SetChildRecord(const char* payload, uint64_t length, const KeyDescription& keys);
    /// Replaces the child reference
    void apply(ExclusiveGuard& parent);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
