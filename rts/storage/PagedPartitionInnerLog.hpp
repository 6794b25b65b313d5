#pragma once
//---------------------------------------------------------------------------
#include "rts/buffer/PageReference.hpp"
#include "rts/storage/PagedPartitionFieldRecord.hpp"
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ExclusiveGuard;
struct PagedTupleLayout;
//---------------------------------------------------------------------------
/// The paged partition's inner-node records of kind 14 (types 0 to 6): all
/// redo-only, written in system transactions. Records that install children
/// log their page ids; the created record holds the live references (moved
/// in with PageReference::moveFrom), the decoded one their unswizzled form,
/// and apply moves them into the node.
class PagedPartitionInnerLog {
    public:
    /// Decodes a record of the family (its type at payload offset 12) and
    /// applies it to the page held by the guard
    static void redo(const char* payload, uint64_t length, const PagedTupleLayout& layout, ExclusiveGuard& guard);
};
//---------------------------------------------------------------------------
/// A parent gets a key and a new last child (type 0). Payload: header, u64
/// key, u64 child page id.
class InnerAppendRecord : public PagedPartitionLogRecord {
    public:
    /// The payload length
    static constexpr uint64_t payloadLength = 32;

    /// The separator in front of the new child
    uint64_t key = 0;
    /// The new child
    PageReference child;

    /// Creates the record; the reference moves from childHolder into it
    InnerAppendRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& parent, uint64_t key, PageReference& childHolder, LogRecordWriter& writer);
    /// Decodes a record
    InnerAppendRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout);
    /// Appends key and child behind the last child; raises XX000 on a full node
    void apply(ExclusiveGuard& parent);
};
//---------------------------------------------------------------------------
/// A node gives up its last child; its last key becomes its highTid (type 1)
class InnerDropLastRecord : public PagedPartitionBareRecord<PagedPartitionRecordType::InnerDropLast> {
    public:
    using PagedPartitionBareRecord::PagedPartitionBareRecord;
    /// Drops the last child and key; raises XX000 on a node without keys
    void apply(ExclusiveGuard& node) const;
};
//---------------------------------------------------------------------------
/// The left node takes the keys and children of its right sibling (type
/// 2). Payload: header, u32 n, u64 right highTid, n x {u64 key, u64 child
/// page id}, entry 0 carrying the right node's lowTid and first child.
class InnerMergeRecord : public PagedPartitionLogRecord {
    public:
    /// The offset of n
    static constexpr uint64_t entryCountOffset = 16;
    /// The offset of the right node's highTid
    static constexpr uint64_t highTidOffset = 20;
    /// The offset of the first entry
    static constexpr uint64_t entriesOffset = 28;

    /// The number of entries: the right node's children
    uint32_t entryCount = 0;
    /// The right node's highTid
    uint64_t highTid = 0;
    /// The entries, inside the payload
    const std::byte* entries = nullptr;
    /// The right node's children
    std::unique_ptr<PageReference[]> children;

    /// Creates the record for the left node; the right node's children move into it
    InnerMergeRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& left, ExclusiveGuard& right, LogRecordWriter& writer);
    /// Decodes a record; raises XX000 when the entries run past the payload
    InnerMergeRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout);
    /// Appends the entries and takes the right node's highTid; raises XX000
    /// when the node cannot hold them
    void apply(ExclusiveGuard& left);
};
//---------------------------------------------------------------------------
/// The root becomes an inner node of a level with one child (type 3).
/// Payload: header, u32 level, u64 child page id.
class InnerFormatRootRecord : public PagedPartitionLogRecord {
    public:
    /// The payload length
    static constexpr uint64_t payloadLength = 28;

    /// The new level
    uint32_t level = 0;
    /// The only child
    PageReference child;

    /// Creates the record; the reference moves from childHolder into it
    InnerFormatRootRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& root, uint32_t level, PageReference& childHolder, LogRecordWriter& writer);
    /// Decodes a record
    InnerFormatRootRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout);
    /// Clears the page behind its LSN (but its last 24 bytes) and formats it
    void apply(ExclusiveGuard& root);
};
//---------------------------------------------------------------------------
/// A parent loses child i and one key (type 4)
class InnerRemoveChildRecord : public PagedPartitionFieldRecord<PagedPartitionRecordType::InnerRemoveChild, uint32_t> {
    public:
    using PagedPartitionFieldRecord::PagedPartitionFieldRecord;
    /// Removes child i and the key in front of it (key 0 for child 0);
    /// raises XX000 for a child beyond the last or a node without keys
    void apply(ExclusiveGuard& parent) const;
};
//---------------------------------------------------------------------------
/// A new right sibling holding the last child of a full node (type 5).
/// Payload: header, u32 level, u64 lowTid, u64 child page id.
class InnerFormatSiblingRecord : public PagedPartitionLogRecord {
    public:
    /// The payload length
    static constexpr uint64_t payloadLength = 36;

    /// The level
    uint32_t level = 0;
    /// The new node's lowTid: the full node's last key
    uint64_t lowTid = 0;
    /// The only child
    PageReference child;

    /// Creates the record on the new node; the full node's last child moves into it
    InnerFormatSiblingRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& node, ExclusiveGuard& full, LogRecordWriter& writer);
    /// Decodes a record
    InnerFormatSiblingRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout);
    /// Formats the node with the child, an open highTid and no keys
    void apply(ExclusiveGuard& node);
};
//---------------------------------------------------------------------------
/// A new page takes an inner root's keys and children (type 6). Payload:
/// header, u32 level, u32 k, u64 child 0, k x {u64 key, u64 child}.
class InnerCopyRecord : public PagedPartitionLogRecord {
    public:
    /// The offset of the level
    static constexpr uint64_t levelOffset = 16;
    /// The offset of k
    static constexpr uint64_t keyCountOffset = 20;
    /// The offset of child 0
    static constexpr uint64_t contentOffset = 24;

    /// The level
    uint32_t level = 0;
    /// The number of keys
    uint32_t keyCount = 0;
    /// Child 0, then the pairs, inside the payload
    const std::byte* content = nullptr;
    /// The k + 1 children
    std::unique_ptr<PageReference[]> children;

    /// Creates the record on the new page; the root's children move into it
    InnerCopyRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& page, ExclusiveGuard& root, LogRecordWriter& writer);
    /// Decodes a record; raises XX000 when the keys run past the payload
    InnerCopyRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout);
    /// Formats the page with the keys and children, lowTid 0 and an open highTid
    void apply(ExclusiveGuard& page);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
