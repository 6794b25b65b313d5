#pragma once
//---------------------------------------------------------------------------
#include "rts/buffer/PageMemory.hpp"
#include "rts/buffer/PageOwner.hpp"
#include <cstddef>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class PageReference;
struct PagedTupleLayout;
//---------------------------------------------------------------------------
/// The header that leaves and inner pages of a paged partition share (bytes
/// 0-31). Header fields, inner keys and slot words are read by optimistic
/// descents while a writer changes them: they are accessed through PageMemory.
struct PagedNodeHeader {
    /// The LSN of the last logged change; kept by the buffer manager and the log
    PageField<uint64_t> pageLsn;
    /// 0 for a leaf, else the height above the leaves
    PageField<uint32_t> level;
    /// Not read or written by the format
    PageField<uint32_t> reserved0;
    /// The smallest tuple id covered (inclusive)
    PageField<uint64_t> lowTid;
    /// The first tuple id no longer covered; all ones at the right edge
    PageField<uint64_t> highTid;
};
static_assert(sizeof(PagedNodeHeader) == 32);
//---------------------------------------------------------------------------
/// The header of a leaf (bytes 0-79), followed by the slot area
struct PagedLeafHeader {
    /// The common part
    PagedNodeHeader node;
    /// 1 when slot i holds tuple id lowTid + i for every slot
    PageField<uint8_t> dense;
    /// Not read or written by the format
    uint8_t reserved1[3];
    /// Slots in use, marked and removed ones included
    PageField<uint32_t> count;
    /// The slot positions the column arrays are laid out for
    PageField<uint32_t> capacity;
    /// The lowest byte of the string heap relative to byte 80; pageSize - 80 while empty
    PageField<uint32_t> heapStart;
    /// Out-of-line string bytes of the slots that are not removed
    PageField<uint32_t> heapUsed;
    /// Slots with the marked bit
    PageField<uint32_t> markedCount;
    /// Slots with the removed bit
    PageField<uint32_t> removedCount;
    /// Not read or written by the format
    PageField<uint32_t> reserved2;
    /// The tuple id of the next appended tuple
    PageField<uint64_t> nextTid;
    /// The bulk-load epoch the epoch bits of the slots refer to; -1 when none carries them
    PageField<int64_t> bulkLoadEpoch;
};
static_assert(sizeof(PagedLeafHeader) == 80);
//---------------------------------------------------------------------------
/// The header of an inner page (bytes 0-39), followed by children and keys
struct PagedInnerHeader {
    /// The common part
    PagedNodeHeader node;
    /// The separator keys; the page has count + 1 children
    PageField<uint32_t> count;
    /// Not read or written by the format
    PageField<uint32_t> reserved1;
};
static_assert(sizeof(PagedInnerHeader) == 40);
//---------------------------------------------------------------------------
/// The page format of a paged partition: leaves hold tuples column by column
/// behind an array of slot words, inner pages route tuple ids to children.
/// All functions are pure functions of a page image.
class PagedPage {
    public:
    /// The size of a leaf header; the data area starts here
    static constexpr uint32_t leafHeaderSize = 80;
    /// The high tid of the right edge of the tree
    static constexpr uint64_t infiniteTid = ~uint64_t(0);
    /// The mask of the tid field of a slot word
    static constexpr uint64_t tidMask = (uint64_t(1) << 60) - 1;
    /// Slot word bit: delete-marked under the page's bulk-load epoch
    static constexpr uint64_t removedInEpochBit = uint64_t(1) << 60;
    /// Slot word bit: inserted under the page's bulk-load epoch
    static constexpr uint64_t insertedInEpochBit = uint64_t(1) << 61;
    /// Slot word bit: the tuple is delete-marked
    static constexpr uint64_t markedBit = uint64_t(1) << 62;
    /// Slot word bit: the slot is garbage
    static constexpr uint64_t removedBit = uint64_t(1) << 63;
    /// The most keys of an inner page, whatever its size class
    static constexpr uint32_t maxInnerKeys = (65536 - 48) / 16;

    /// The page size of a size class
    static constexpr uint64_t pageSizeOfClass(unsigned sizeClass) { return uint64_t(65536) << sizeClass; }

    /// The common header
    static PagedNodeHeader& header(std::byte* page) { return *reinterpret_cast<PagedNodeHeader*>(page); }
    /// The common header
    static const PagedNodeHeader& header(const std::byte* page) { return *reinterpret_cast<const PagedNodeHeader*>(page); }
    /// The leaf header
    static PagedLeafHeader& leafHeader(std::byte* page) { return *reinterpret_cast<PagedLeafHeader*>(page); }
    /// The leaf header
    static const PagedLeafHeader& leafHeader(const std::byte* page) { return *reinterpret_cast<const PagedLeafHeader*>(page); }
    /// The inner header
    static PagedInnerHeader& innerHeader(std::byte* page) { return *reinterpret_cast<PagedInnerHeader*>(page); }
    /// The inner header
    static const PagedInnerHeader& innerHeader(const std::byte* page) { return *reinterpret_cast<const PagedInnerHeader*>(page); }
    /// Is the page a leaf?
    static bool isLeaf(const std::byte* page) { return header(page).level == 0; }

    /// Formats an empty leaf covering [lowTid, highTid)
    static void formatLeaf(std::byte* page, uint64_t pageSize, uint64_t lowTid, uint64_t highTid, bool dense);
    /// Formats an inner page of a level with one child and no keys
    static void formatInner(std::byte* page, uint32_t level, uint64_t lowTid, uint64_t highTid, uint64_t firstChild);

    /// Reads a u64 at any byte of a page or image
    static uint64_t loadWord(const std::byte* address);
    /// The slot word of slot i
    static uint64_t slotWord(const std::byte* leaf, uint32_t slot);
    /// Stores the slot word of slot i
    static void setSlotWord(std::byte* leaf, uint32_t slot, uint64_t word);
    /// The first byte of the column of an attribute at tuple offset o (the null bytes at nullOffset)
    static std::byte* column(std::byte* leaf, uint32_t offset) { return leaf + leafHeaderSize + uint64_t(leafHeader(leaf).capacity) * (offset + 8); }
    /// The first byte of a column
    static const std::byte* column(const std::byte* leaf, uint32_t offset) { return column(const_cast<std::byte*>(leaf), offset); }

    /// The reference to child i of an inner page
    static PageReference& innerChild(std::byte* inner, uint32_t index);
    /// Separator key i of an inner page
    static uint64_t innerKey(const std::byte* inner, uint32_t index);
    /// Stores separator key i of an inner page
    static void setInnerKey(std::byte* inner, uint32_t index, uint64_t key);

    /// The slot position of a tuple id, or where it would be
    static uint32_t slotOfTid(const std::byte* leaf, uint64_t tid);
    /// The index of the child whose range contains a tuple id
    static uint32_t childIndexOfTid(const std::byte* inner, uint64_t tid);

    /// The bytes a leaf's tuples need
    static uint64_t leafUsedBytes(const std::byte* leaf, const PagedTupleLayout& layout);
    /// The bytes the merge of two leaves would need
    static uint64_t leafMergedBytes(const std::byte* left, const std::byte* right, const PagedTupleLayout& layout);
    /// The bytes an inner page uses
    static uint64_t innerUsedBytes(const std::byte* inner) { return 16 * (uint64_t(innerHeader(inner).count) + 3); }
    /// The bytes the merge of two inner pages would need
    static uint64_t innerMergedBytes(const std::byte* left, const std::byte* right) { return 16 * (uint64_t(innerHeader(left).count) + innerHeader(right).count + 1 + 3); }

    /// Does a tuple with stringBytes fit without moving the columns?
    static bool leafFitsInPlace(const std::byte* leaf, const PagedTupleLayout& layout, uint64_t stringBytes);
    /// Does a tuple with stringBytes fit once the columns are laid out for one more slot?
    static bool leafFitsAfterRestride(const std::byte* leaf, const PagedTupleLayout& layout, uint64_t pageSize, uint64_t stringBytes);
    /// The capacity for a restride that makes room for one more tuple; requires leafFitsAfterRestride
    static uint32_t restrideCapacity(const std::byte* leaf, const PagedTupleLayout& layout, uint64_t pageSize, uint64_t stringBytes);

    /// Is a leaf under 40 percent full?
    static bool leafIsUnderfull(const std::byte* leaf, const PagedTupleLayout& layout, uint64_t pageSize) { return leafUsedBytes(leaf, layout) * 10 < pageSize * 4; }
    /// Is an inner page under 40 percent full?
    static bool innerIsUnderfull(const std::byte* inner, uint64_t pageSize) { return innerUsedBytes(inner) * 10 < pageSize * 4; }
    /// Are more than 5 percent of the slots marked or more than half removed?
    static bool leafNeedsMaintenance(const std::byte* leaf);
    /// Should a node be merged with its right sibling?
    static bool isMergeCandidate(const std::byte* parent, uint32_t indexInParent, const std::byte* node, const PagedTupleLayout& layout, uint64_t pageSize);
};
//---------------------------------------------------------------------------
/// The page kind of paged-partition pages: the buffer manager finds and
/// unswizzles the resident children of inner pages through it
class PagedPartitionPageKind final : public PageOwner {
    public:
    /// The one instance
    static PagedPartitionPageKind instance;

    /// Child reference index of an inner page (0 .. count); null for a leaf
    PageReference* childAt(std::byte* page, uint32_t index) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
