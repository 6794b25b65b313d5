#pragma once
//---------------------------------------------------------------------------
#include "rts/buffer/BufferFrame.hpp"
#include "rts/index/BTreeNode.hpp"
#include <cstddef>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct KeyDescription;
//---------------------------------------------------------------------------
/// A leaf page as lookups, inserts and removals read it: its header fields,
/// fences and entries, and the comparisons of its elements with tuple-form
/// keys. The caller holds a latch on the frame, or validates an optimistic
/// guard before it uses what it read.
class BTreeLeafView {
    /// The keys of the index
    const KeyDescription& keys;
    /// The page
    std::byte* page;
    /// The page's bytes
    uint64_t pageSize;

    public:
    /// Constructor
    BTreeLeafView(const KeyDescription& keys, BufferFrame* frame) : keys(keys), page(frame->page), pageSize(pageid::pageLength(frame->pageId.load(std::memory_order_relaxed))) {}

    /// The start of the page; long strings of its keys are offsets from here
    std::byte* begin() const { return page; }
    /// The end of the page
    std::byte* end() const { return page + pageSize; }
    /// The number of entries, removed ones included
    uint32_t count() const { return BTreeNode::header(page).count; }
    /// The attributes shared by all keys between the fences
    uint32_t prefixLength() const { return BTreeNode::header(page).prefixLength; }
    /// The bulk-load epoch of the entries' epoch flags
    uint64_t bulkLoadEpoch() const { return BTreeNode::leafHeader(page).bulkLoadEpoch; }
    /// The lower fence, a full key
    std::byte* lowerFence() const { return BTreeNode::leafLowerFence(page); }
    /// The upper fence, a full key
    std::byte* upperFence() const { return BTreeNode::leafUpperFence(page); }
    /// Entry i; it holds the attributes from prefixLength on
    std::byte* entry(uint32_t i) const { return BTreeNode::leafEntry(page, i); }
    /// The tid word of entry i, flags included
    uint64_t tidWord(uint32_t i) const;
    /// Is the lower fence minus infinity?
    bool hasInfiniteLowerFence() const { return BTreeNode::isInfiniteFence(keys, lowerFence()); }
    /// Is the upper fence plus infinity?
    bool hasInfiniteUpperFence() const { return BTreeNode::isInfiniteFence(keys, upperFence()); }

    /// A fence against a key on all attributes but the ignored suffix
    int32_t compareFence(const std::byte* fence, uint32_t ignoredSuffix, const std::byte* key) const;
    /// Entry i against a key on the attributes from prefixLength on but the ignored suffix
    int32_t compareEntry(uint32_t i, uint32_t ignoredSuffix, const std::byte* key) const;
    /// Is nothing left to compare in the entries with this ignored suffix?
    bool entriesIncomparable(uint32_t ignoredSuffix) const;
    /// The first entry that does not order before the key
    uint32_t search(const std::byte* key, uint32_t ignoredSuffix) const;
    /// Can the leaf take the key's entry without compaction?
    bool fitsInPlace(const std::byte* key) const;
    /// Can the leaf take the key's entry after compaction?
    bool fitsAfterCompaction(const std::byte* key) const;

    /// The tuple id in the tid word of a tuple-form key
    static uint64_t tupleIdOfKey(const KeyDescription& keys, const std::byte* key);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
