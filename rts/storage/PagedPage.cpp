#include "rts/storage/PagedPage.hpp"
#include "rts/buffer/PageReference.hpp"
#include "rts/storage/PagedTupleLayout.hpp"
#include <algorithm>
#include <bit>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
PagedPartitionPageKind PagedPartitionPageKind::instance;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The number of leading elements of an ascending sequence for which below holds
template <class Below>
uint32_t pagedLowerBound(uint32_t count, Below below)
// A branch-light binary search over powers of two
{
    if (!count) return 0;
    uint32_t b = std::bit_floor(count);
    int64_t p = below(count - b) ? int64_t(count - b) : -1;
    while (b > 1) {
        b /= 2;
        if (below(uint32_t(p + b))) p += b;
    }
    return uint32_t(p + 1);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void PagedPage::formatLeaf(std::byte* page, uint64_t pageSize, uint64_t lowTid, uint64_t highTid, bool dense)
// Capacity 0, an empty heap; the page LSN stays untouched
{
    PageMemory::fill(page + 8, 0, leafHeaderSize - 8);
    auto& leaf = leafHeader(page);
    leaf.node.lowTid = lowTid;
    leaf.node.highTid = highTid;
    leaf.dense = dense;
    leaf.heapStart = static_cast<uint32_t>(pageSize - leafHeaderSize);
    leaf.nextTid = lowTid;
    leaf.bulkLoadEpoch = -1;
}
//---------------------------------------------------------------------------
void PagedPage::formatInner(std::byte* page, uint32_t level, uint64_t lowTid, uint64_t highTid, uint64_t firstChild)
// Child 0 only; the page LSN stays untouched
{
    PageMemory::fill(page + 8, 0, sizeof(PagedInnerHeader) - 8);
    auto& inner = innerHeader(page);
    inner.node.level = level;
    inner.node.lowTid = lowTid;
    inner.node.highTid = highTid;
    PageMemory::store(page + sizeof(PagedInnerHeader), firstChild);
}
//---------------------------------------------------------------------------
uint64_t PagedPage::loadWord(const std::byte* address)
// Unaligned
{
    return PageMemory::load<uint64_t>(address);
}
//---------------------------------------------------------------------------
uint64_t PagedPage::slotWord(const std::byte* leaf, uint32_t slot)
// The slot-word column at byte 80
{
    return loadWord(leaf + leafHeaderSize + 8 * uint64_t(slot));
}
//---------------------------------------------------------------------------
void PagedPage::setSlotWord(std::byte* leaf, uint32_t slot, uint64_t word)
// The slot-word column at byte 80
{
    PageMemory::store(leaf + leafHeaderSize + 8 * uint64_t(slot), word);
}
//---------------------------------------------------------------------------
PageReference& PagedPage::innerChild(std::byte* inner, uint32_t index)
// Children and keys alternate from byte 40
{
    return *reinterpret_cast<PageReference*>(inner + 40 + 16 * uint64_t(index));
}
//---------------------------------------------------------------------------
uint64_t PagedPage::innerKey(const std::byte* inner, uint32_t index)
// Behind child index
{
    return loadWord(inner + 48 + 16 * uint64_t(index));
}
//---------------------------------------------------------------------------
void PagedPage::setInnerKey(std::byte* inner, uint32_t index, uint64_t key)
// Behind child index
{
    PageMemory::store(inner + 48 + 16 * uint64_t(index), key);
}
//---------------------------------------------------------------------------
uint32_t PagedPage::slotOfTid(const std::byte* leaf, uint64_t tid)
// Arithmetic on a dense leaf, a lower bound over the tid fields otherwise
{
    auto& h = leafHeader(leaf);
    if (h.dense) {
        if (tid < h.node.lowTid) return 0;
        return static_cast<uint32_t>(std::min<uint64_t>(tid - h.node.lowTid, h.count));
    }
    return pagedLowerBound(h.count, [&](uint32_t i) { return (slotWord(leaf, i) & tidMask) < tid; });
}
//---------------------------------------------------------------------------
uint32_t PagedPage::childIndexOfTid(const std::byte* inner, uint64_t tid)
// An upper bound over the keys
{
    return pagedLowerBound(innerHeader(inner).count, [&](uint32_t i) { return innerKey(inner, i) <= tid; });
}
//---------------------------------------------------------------------------
uint64_t PagedPage::leafUsedBytes(const std::byte* leaf, const PagedTupleLayout& layout)
// Slots that are not removed, their heap bytes and the header
{
    auto& h = leafHeader(leaf);
    return uint64_t(h.count - h.removedCount) * (layout.tupleSize + 8) + h.heapUsed + leafHeaderSize;
}
//---------------------------------------------------------------------------
uint64_t PagedPage::leafMergedBytes(const std::byte* left, const std::byte* right, const PagedTupleLayout& layout)
// Both leaves' used bytes under one header
{
    return leafUsedBytes(left, layout) + leafUsedBytes(right, layout) - leafHeaderSize;
}
//---------------------------------------------------------------------------
bool PagedPage::leafFitsInPlace(const std::byte* leaf, const PagedTupleLayout& layout, uint64_t stringBytes)
// A free slot position and room for the strings between the fixed area and the heap
{
    auto& h = leafHeader(leaf);
    if (h.count == h.capacity) return false;
    uint64_t fixed = uint64_t(h.capacity) * (layout.tupleSize + 8);
    return h.heapStart >= fixed && h.heapStart - fixed >= stringBytes;
}
//---------------------------------------------------------------------------
bool PagedPage::leafFitsAfterRestride(const std::byte* leaf, const PagedTupleLayout& layout, uint64_t /*pageSize*/, uint64_t stringBytes)
// Columns re-laid for count + 1 slots below the heap
{
    if (leafFitsInPlace(leaf, layout, stringBytes)) return true;
    auto& h = leafHeader(leaf);
    return h.heapStart >= stringBytes + (uint64_t(h.count) + 1) * (layout.tupleSize + 8);
}
//---------------------------------------------------------------------------
uint32_t PagedPage::restrideCapacity(const std::byte* leaf, const PagedTupleLayout& layout, uint64_t pageSize, uint64_t stringBytes)
// count + 1 slots, plus the free bytes divided by the average bytes per tuple plus one
{
    auto& h = leafHeader(leaf);
    uint64_t c = uint64_t(h.count) + 1, f = layout.tupleSize + 8;
    uint64_t b = stringBytes + pageSize + c * f - h.heapStart;
    return static_cast<uint32_t>(c + (pageSize - b) / ((b - leafHeaderSize) / c + 1));
}
//---------------------------------------------------------------------------
bool PagedPage::leafNeedsMaintenance(const std::byte* leaf)
// count < 20 marked or count < 2 removed
{
    auto& h = leafHeader(leaf);
    return uint64_t(h.count) < 20 * uint64_t(h.markedCount) || uint64_t(h.count) < 2 * uint64_t(h.removedCount);
}
//---------------------------------------------------------------------------
bool PagedPage::isMergeCandidate(const std::byte* parent, uint32_t indexInParent, const std::byte* node, const PagedTupleLayout& layout, uint64_t pageSize)
// Needs a right sibling; then empty or underfull by kind
{
    if (indexInParent >= innerHeader(parent).count) return false;
    if (isLeaf(node)) return leafHeader(node).count == 0 || leafIsUnderfull(node, layout, pageSize);
    return innerHeader(node).count == 0 || innerIsUnderfull(node, pageSize);
}
//---------------------------------------------------------------------------
PageReference* PagedPartitionPageKind::childAt(std::byte* page, uint32_t index)
// Children 0 .. count of an inner page
{
    if (PagedPage::isLeaf(page) || index > PagedPage::innerHeader(page).count) return nullptr;
    return &PagedPage::innerChild(page, index);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
