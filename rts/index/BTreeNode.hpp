#pragma once
//---------------------------------------------------------------------------
#include "rts/buffer/PageMemory.hpp"
#include "rts/buffer/PageOwner.hpp"
#include <cstddef>
#include <cstdint>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct KeyDescription;
class PageReference;
//---------------------------------------------------------------------------
/// The header that leaves and inner nodes share (bytes 0-39 of a node page);
/// optimistic descents read its fields while a writer changes them
struct BTreeNodeHeader {
    /// The LSN of the last logged change; kept by the buffer manager and the log
    PageField<uint64_t> pageLsn;
    /// 0 for a leaf, else the height above the leaves
    PageField<uint32_t> level;
    /// The number of leading key attributes all keys between the fences
    /// share; slots store attributes prefixLength and on
    PageField<uint32_t> prefixLength;
    /// F: the bytes of one fence, roundup8(keySize)
    PageField<uint32_t> fenceSize;
    /// E: the bytes of the stored part of a key from attribute prefixLength on
    PageField<uint32_t> slotKeySize;
    /// Leaf: entries (removed ones included); inner: separators (children - 1)
    PageField<uint32_t> count;
    /// The lowest page offset of the string heap; the page size while empty
    PageField<uint32_t> heapStart;
    /// The out-of-line string bytes referenced by live slots and fences
    PageField<uint32_t> heapUsed;
    /// Leaf: the entries with the marked bit; inner: unused
    PageField<uint32_t> markedCount;
};
static_assert(sizeof(BTreeNodeHeader) == 40 && offsetof(BTreeNodeHeader, count) == 24);
//---------------------------------------------------------------------------
/// The header of a leaf (bytes 0-71)
struct BTreeLeafHeader {
    /// The common part
    BTreeNodeHeader node;
    /// The entries with the removed bit
    PageField<uint32_t> removedCount;
    /// Zero
    PageField<uint32_t> reserved0;
    /// The bulk-load epoch that the epoch bits of the entries refer to; all
    /// ones when no entry carries them
    PageField<uint64_t> bulkLoadEpoch;
    /// Plain inserts since the leaf was formatted or compacted
    PageField<uint32_t> insertCount;
    /// Those of them right behind the previous insert
    PageField<uint32_t> sequentialInsertCount;
    /// The slot position of the most recent plain insert
    PageField<uint32_t> lastInsertPosition;
    /// Zero
    PageField<uint32_t> reserved1;
};
static_assert(sizeof(BTreeLeafHeader) == 72);
//---------------------------------------------------------------------------
/// A tid word inside a page or key. Key attributes are packed, so it may lie
/// at any byte; it is read and written bytewise, never as a 64-bit object.
class BTreeTidWord {
    /// Its first byte
    std::byte* address;

    public:
    /// Constructor
    explicit BTreeTidWord(std::byte* address) : address(address) {}
    /// Its first byte
    std::byte* data() const { return address; }
    /// The value
    operator uint64_t() const { return PageMemory::load<uint64_t>(address); }
    /// Stores a value
    BTreeTidWord& operator=(uint64_t value) {
        PageMemory::store(address, value);
        return *this;
    }
    /// Stores the value of another tid word
    BTreeTidWord& operator=(const BTreeTidWord& other) { return *this = static_cast<uint64_t>(other); }
    /// Sets bits
    BTreeTidWord& operator|=(uint64_t bits) { return *this = static_cast<uint64_t>(*this) | bits; }
    /// Keeps bits
    BTreeTidWord& operator&=(uint64_t bits) { return *this = static_cast<uint64_t>(*this) & bits; }
};
//---------------------------------------------------------------------------
/// The byte layout of B-tree node pages and its space accounting. A node is
/// a leaf (level 0: lower fence, entries, upper fence, free space, string
/// heap) or an inner node (lower fence, child 0, then separator and child
/// pairs, upper fence, free space, string heap). Fences are full keys in
/// node form; slots hold the key attributes from prefixLength on with the
/// null bytes. Out-of-line strings of a node's keys lie in its heap at the
/// top of the page and are referenced by their offset from the page start.
/// None of these operations latches or logs.
class BTreeNode {
    public:
    /// The bytes of the leaf header; the leaf's lower fence follows
    static constexpr uint32_t leafHeaderSize = 72;
    /// The bytes of the inner header; the inner lower fence follows
    static constexpr uint32_t innerHeaderSize = 40;
    /// The bytes of a child reference
    static constexpr uint32_t childSize = 8;
    /// The tid word bits of the tuple id
    static constexpr uint64_t tidMask = 0x0fffffffffffffffull;
    /// The tid word flag of a dead entry; on a fence: infinite
    static constexpr uint64_t removedFlag = uint64_t(1) << 63;
    /// The tid word flag of an entry whose visibility depends on versions
    static constexpr uint64_t markedFlag = uint64_t(1) << 62;
    /// The tid word flag of an entry inserted under the leaf's bulk-load epoch
    static constexpr uint64_t insertedInEpochFlag = uint64_t(1) << 61;
    /// The tid word flag of an entry removed under the leaf's bulk-load epoch
    static constexpr uint64_t removedInEpochFlag = uint64_t(1) << 60;
    /// The tid word of an infinite fence
    static constexpr uint64_t infiniteTid = removedFlag;
    /// The bulk-load epoch of a leaf whose entries carry no epoch bits
    static constexpr uint64_t noEpoch = ~uint64_t(0);

    /// x rounded up to a multiple of 8
    static constexpr uint64_t roundUp8(uint64_t x) { return (x + 7) & ~uint64_t(7); }

    /// The common header
    static BTreeNodeHeader& header(std::byte* node) { return *reinterpret_cast<BTreeNodeHeader*>(node); }
    /// The common header
    static const BTreeNodeHeader& header(const std::byte* node) { return *reinterpret_cast<const BTreeNodeHeader*>(node); }
    /// The leaf header
    static BTreeLeafHeader& leafHeader(std::byte* node) { return *reinterpret_cast<BTreeLeafHeader*>(node); }
    /// The leaf header
    static const BTreeLeafHeader& leafHeader(const std::byte* node) { return *reinterpret_cast<const BTreeLeafHeader*>(node); }
    /// Is the node a leaf?
    static bool isLeaf(const std::byte* node) { return header(node).level == 0; }

    /// The bytes of one slot: E for a leaf, E + 8 for an inner node
    static uint32_t slotStride(const std::byte* node) { return header(node).slotKeySize + (isLeaf(node) ? 0 : childSize); }
    /// The lower fence of a leaf
    static std::byte* leafLowerFence(std::byte* node) { return node + leafHeaderSize; }
    /// Entry i of a leaf; entry count is the upper fence
    static std::byte* leafEntry(std::byte* node, uint32_t i) { return node + leafHeaderSize + header(node).fenceSize + uint64_t(i) * header(node).slotKeySize; }
    /// Entry i of a leaf
    static const std::byte* leafEntry(const std::byte* node, uint32_t i) { return leafEntry(const_cast<std::byte*>(node), i); }
    /// The upper fence of a leaf, directly behind the last entry
    static std::byte* leafUpperFence(std::byte* node) { return leafEntry(node, header(node).count); }
    /// The lower fence of an inner node
    static std::byte* innerLowerFence(std::byte* node) { return node + innerHeaderSize; }
    /// Separator i of an inner node
    static std::byte* innerKey(std::byte* node, uint32_t i) { return node + innerHeaderSize + childSize + header(node).fenceSize + uint64_t(i) * (header(node).slotKeySize + childSize); }
    /// Separator i of an inner node
    static const std::byte* innerKey(const std::byte* node, uint32_t i) { return innerKey(const_cast<std::byte*>(node), i); }
    /// Child reference i (0 .. count) of an inner node
    static PageReference& innerChild(std::byte* node, uint32_t i) { return *reinterpret_cast<PageReference*>(node + innerHeaderSize + header(node).fenceSize + uint64_t(i) * (header(node).slotKeySize + childSize)); }
    /// The upper fence of an inner node, directly behind the last child
    static std::byte* innerUpperFence(std::byte* node) { return innerKey(node, header(node).count); }
    /// The lower fence of either kind
    static std::byte* lowerFence(std::byte* node) { return isLeaf(node) ? leafLowerFence(node) : innerLowerFence(node); }
    /// The lower fence of either kind
    static const std::byte* lowerFence(const std::byte* node) { return lowerFence(const_cast<std::byte*>(node)); }
    /// The upper fence of either kind
    static std::byte* upperFence(std::byte* node) { return isLeaf(node) ? leafUpperFence(node) : innerUpperFence(node); }
    /// The upper fence of either kind
    static const std::byte* upperFence(const std::byte* node) { return upperFence(const_cast<std::byte*>(node)); }
    /// Slot i of either kind: a leaf entry or a separator
    static std::byte* slot(std::byte* node, uint32_t i) { return isLeaf(node) ? leafEntry(node, i) : innerKey(node, i); }
    /// Slot i of either kind
    static const std::byte* slot(const std::byte* node, uint32_t i) { return slot(const_cast<std::byte*>(node), i); }
    /// The tid word of a slot of the node
    static BTreeTidWord tidWordOf(const KeyDescription& keys, std::byte* node, std::byte* slot);
    /// The tid word of a slot of the node
    static uint64_t tidWordOf(const KeyDescription& keys, const std::byte* node, const std::byte* slot) { return tidWordOf(keys, const_cast<std::byte*>(node), const_cast<std::byte*>(slot)); }
    /// The tid word of a fence (a full key)
    static BTreeTidWord fenceTidWord(const KeyDescription& keys, std::byte* fence);
    /// The tid word of a fence (a full key)
    static uint64_t fenceTidWord(const KeyDescription& keys, const std::byte* fence) { return fenceTidWord(keys, const_cast<std::byte*>(fence)); }

    /// Writes an infinite fence: F zero bytes, then the tid word 1 << 63
    static void writeInfiniteFence(const KeyDescription& keys, std::byte* destination);
    /// Is the fence infinite on its side?
    static bool isInfiniteFence(const KeyDescription& keys, const std::byte* fence) { return fenceTidWord(keys, fence) & removedFlag; }
    /// Formats an empty leaf with two infinite fences; level is the caller's
    static void formatLeafNode(const KeyDescription& keys, std::byte* node, uint64_t pageSize);
    /// Formats an empty inner node with two infinite fences and child as
    /// child 0; the caller zeroed the page from offset 8 and set level
    static void formatInnerNode(const KeyDescription& keys, std::byte* node, uint64_t pageSize, PageReference& child);
    /// The prefix length of a node with the given fences: 0 when one is
    /// infinite, else the most leading attributes (below attributeCount) on
    /// which both agree, testing downward and stopping at known, the prefix
    /// the keys are known to share. Each fence is a full node-form key whose
    /// strings are resolved against its base.
    static uint32_t prefixLengthOf(const KeyDescription& keys, const std::byte* lowerBase, const std::byte* lowerEnd, const std::byte* lower, const std::byte* upperBase, const std::byte* upperEnd, const std::byte* upper, uint32_t known);

    /// The bytes of the node's header, slots, fences and live strings
    static uint64_t usedBytes(const std::byte* node);
    /// The contiguous free bytes between the upper fence and the heap
    static uint64_t freeBytes(const std::byte* node);
    /// The space one more slot with stringBytes of out-of-line strings needs
    static uint64_t slotSpace(const std::byte* node, uint64_t stringBytes) { return slotStride(node) + stringBytes; }
    /// Can the node take one more slot without being rebuilt?
    static bool fitsInPlace(const std::byte* node, uint64_t stringBytes) { return freeBytes(node) >= slotSpace(node, stringBytes); }
    /// Can the node take one more slot once it is compacted?
    static bool fitsAfterCompaction(const std::byte* node, uint64_t pageSize, uint64_t stringBytes) { return usedBytes(node) + slotSpace(node, stringBytes) <= pageSize; }
    /// Is the node below 40 % full?
    static bool isUnderfull(const std::byte* node, uint64_t pageSize) { return usedBytes(node) * 10 < pageSize * 4; }
    /// Does a leaf ask for maintenance (many marked or removed entries)?
    static bool needsMaintenance(const std::byte* node);
    /// The size class of a page that holds bytes
    static unsigned sizeClassFor(uint64_t bytes);
    /// The bytes of the smallest node: a leaf header, two fences and two full entries
    static uint64_t minimumNodeSize(const KeyDescription& keys);
};
//---------------------------------------------------------------------------
/// The page kind of B-tree nodes: the buffer manager finds and unswizzles
/// the resident children of inner nodes through it; leaves have none
class BTreeNodeOwner final : public PageOwner {
    public:
    /// The one instance
    static BTreeNodeOwner instance;

    /// Child reference index of an inner node (0 .. count); null for a leaf
    PageReference* childAt(std::byte* page, uint32_t index) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
