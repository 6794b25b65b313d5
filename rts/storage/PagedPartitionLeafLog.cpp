#include "rts/storage/PagedPartitionLeafLog.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/buffer/PageMemory.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/PagedPage.hpp"
#include "rts/storage/PagedTupleLayout.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/PageVersions.hpp"
#include "rts/transaction/Transaction.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
using namespace pagedlog;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* pagedPartitionLeafLogSource = "rts/storage/PagedPartitionLeafLog";
//---------------------------------------------------------------------------
/// Raises the failure of a leaf record that does not fit its page or payload
[[noreturn]] void raiseLeafRecordInconsistent()
// XX000
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(pagedPartitionLeafLogSource, "database is in an inconsistent state"));
}
//---------------------------------------------------------------------------
/// Is a slot word removed (top bits 10)?
bool leafLogIsRemoved(uint64_t word)
// Bit 63; finalising clears bit 62, so 11 never occurs
{
    return word & PagedPage::removedBit;
}
//---------------------------------------------------------------------------
/// Is a slot word delete-marked and not removed (top bits 01)?
bool leafLogIsMarked(uint64_t word)
// Bits 63 and 62
{
    return (word & (PagedPage::removedBit | PagedPage::markedBit)) == PagedPage::markedBit;
}
//---------------------------------------------------------------------------
/// The bytes one slot of a layout takes in the fixed area
uint64_t leafLogSlotBytes(const PagedTupleLayout& layout)
// Slot word and fixed part
{
    return layout.tupleSize + 8;
}
//---------------------------------------------------------------------------
/// Refuses a rebuilt leaf whose columns for capacity and strings would not fit the page
void leafLogCheckFits(const PagedTupleLayout& layout, uint64_t pageSize, uint64_t capacity, uint64_t stringBytes)
// Fixed area plus heap below the page end
{
    if (capacity * leafLogSlotBytes(layout) + stringBytes > pageSize - PagedPage::leafHeaderSize) raiseLeafRecordInconsistent();
}
//---------------------------------------------------------------------------
/// A copy of a leaf page in the current transaction's memory pool, given
/// back when the copy goes away
class LeafLogPageCopy {
    /// The copy
    std::byte* copy;
    /// Its bytes
    uint64_t size;

    public:
    /// Copies the page
    LeafLogPageCopy(const std::byte* page, uint64_t size) : copy(static_cast<std::byte*>(currentTransaction()->memoryPool.allocate(size))), size(size) { std::memcpy(copy, page, size); }
    /// Destructor; returns the memory
    ~LeafLogPageCopy() { currentTransaction()->memoryPool.deallocate(copy, size); }
    LeafLogPageCopy(const LeafLogPageCopy&) = delete;
    LeafLogPageCopy& operator=(const LeafLogPageCopy&) = delete;

    /// The copy
    std::byte* get() const { return copy; }
};
//---------------------------------------------------------------------------
/// Resets a leaf header for a rebuild: no slots, an empty heap, sparse,
/// columns laid out for capacity; the range, nextTid, epoch and markedCount stay
void leafLogResetForRebuild(std::byte* page, uint64_t pageSize, uint32_t capacity)
// Field by field
{
    auto& h = PagedPage::leafHeader(page);
    h.count = 0;
    h.heapUsed = 0;
    h.dense = 0;
    h.capacity = capacity;
    h.heapStart = static_cast<uint32_t>(pageSize - PagedPage::leafHeaderSize);
    h.removedCount = 0;
}
//---------------------------------------------------------------------------
/// Moves the slots of a copy that are not removed behind the slots of a
/// rebuilt leaf; counts the marked ones when countMarked is set
void leafLogMoveKeptSlots(const PagedTupleLayout& layout, const std::byte* copy, std::byte* page, uint64_t pageSize, bool countMarked)
// Slot order; the copy keeps its own capacity, so its columns are read in place
{
    auto& h = PagedPage::leafHeader(page);
    uint32_t oldCount = PagedPage::leafHeader(copy).count;
    for (uint32_t j = 0; j < oldCount; ++j) {
        uint64_t word = PagedPage::slotWord(copy, j);
        if (leafLogIsRemoved(word)) continue;
        layout.moveSlot({const_cast<std::byte*>(copy), pageSize, j}, {page, pageSize, h.count});
        if (countMarked && leafLogIsMarked(word)) h.markedCount += 1;
        h.count += 1;
    }
}
//---------------------------------------------------------------------------
/// The slots of a leaf that are not removed and their string bytes
struct LeafLogKeptSlots {
    /// The number of slots
    uint32_t count = 0;
    /// Their out-of-line string bytes
    uint64_t stringBytes = 0;
};
//---------------------------------------------------------------------------
/// Counts the slots of a leaf that are not removed with their string bytes
LeafLogKeptSlots leafLogKeptSlotsOf(const PagedTupleLayout& layout, std::byte* page, uint64_t pageSize)
// From the slot words and the columns
{
    LeafLogKeptSlots kept;
    uint32_t count = PagedPage::leafHeader(page).count;
    for (uint32_t j = 0; j < count; ++j) {
        if (leafLogIsRemoved(PagedPage::slotWord(page, j))) continue;
        kept.count += 1;
        kept.stringBytes += layout.slotStringBytes({page, pageSize, j});
    }
    return kept;
}
//---------------------------------------------------------------------------
/// One column of a leaf: its row offset (tuple offset + 8) and element width
struct LeafLogColumn {
    /// The tuple offset + 8
    uint64_t rowOffset;
    /// The element width
    uint64_t width;
};
//---------------------------------------------------------------------------
/// Moves one column of k elements from its place for capacity from to its place for capacity to
void leafLogMoveColumn(std::byte* area, const LeafLogColumn& column, uint64_t from, uint64_t to, uint64_t k)
// Overlap-safe
{
    uint64_t bytes = column.width * k;
    if (bytes) PageMemory::move(area + to * column.rowOffset, area + from * column.rowOffset, bytes);
}
//---------------------------------------------------------------------------
/// Applies a record of a type decoded from a payload
template <typename Record>
void leafLogApply(const char* payload, uint64_t length, const PagedTupleLayout& layout, ExclusiveGuard& guard)
// Decode, then apply
{
    Record record(payload, length, layout);
    record.apply(guard);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void PagedPartitionLeafLog::redo(const char* payload, uint64_t length, const PagedTupleLayout& layout, ExclusiveGuard& guard)
// By the record type; the framework sends only the types of this family
{
    using enum PagedPartitionRecordType;
    if (length < PagedPartitionLogRecord::headerLength) raiseLeafRecordInconsistent();
    switch (static_cast<PagedPartitionRecordType>(PagedPartitionLogRecord::typeOf(payload))) {
        case LeafCompact: return leafLogApply<LeafCompactRecord>(payload, length, layout, guard);
        case LeafFormat: return leafLogApply<LeafFormatRecord>(payload, length, layout, guard);
        case LeafFormatFirst: return leafLogApply<LeafFormatFirstRecord>(payload, length, layout, guard);
        case LeafSetCapacity: return leafLogApply<LeafSetCapacityRecord>(payload, length, layout, guard);
        case LeafMerge: return leafLogApply<LeafMergeRecord>(payload, length, layout, guard);
        case LeafClearEpoch: return leafLogApply<LeafClearEpochRecord>(payload, length, layout, guard);
        case PageImage: return leafLogApply<PageImageRecord>(payload, length, layout, guard);
        case LeafRestride: return leafLogApply<LeafRestrideRecord>(payload, length, layout, guard);
        case LeafSetHighTid: return leafLogApply<LeafSetHighTidRecord>(payload, length, layout, guard);
        case LeafSetEpoch: return leafLogApply<LeafSetEpochRecord>(payload, length, layout, guard);
        case LeafFinalizeDeletes: return leafLogApply<LeafFinalizeDeletesRecord>(payload, length, layout, guard);
        default: raiseLeafRecordInconsistent();
    }
}
//---------------------------------------------------------------------------
void LeafFormatFirstRecord::apply(ExclusiveGuard& leaf) const
// The page format's empty leaf from tuple id 0
{
    PagedPage::formatLeaf(leaf.getPage(), pagedPageSize(leaf), 0, PagedPage::infiniteTid, true);
}
//---------------------------------------------------------------------------
void LeafFormatRecord::apply(ExclusiveGuard& leaf) const
// The page format's empty leaf from the lowTid
{
    PagedPage::formatLeaf(leaf.getPage(), pagedPageSize(leaf), value, PagedPage::infiniteTid, true);
}
//---------------------------------------------------------------------------
void LeafSetHighTidRecord::apply(ExclusiveGuard& leaf) const
// One header field
{
    PagedPage::leafHeader(leaf.getPage()).node.highTid = value;
}
//---------------------------------------------------------------------------
void LeafSetCapacityRecord::apply(ExclusiveGuard& leaf) const
// Only an empty leaf: nothing moves
{
    std::byte* page = leaf.getPage();
    auto& h = PagedPage::leafHeader(page);
    if (h.count) raiseLeafRecordInconsistent();
    leafLogCheckFits(*layout, pagedPageSize(leaf), value, pagedPageSize(leaf) - PagedPage::leafHeaderSize - h.heapStart);
    h.capacity = value;
}
//---------------------------------------------------------------------------
void LeafRestrideRecord::apply(ExclusiveGuard& leaf) const
// Growing moves the columns from the last to the first (the null bytes lie
// last), shrinking from the first to the last, so that no column is
// overwritten before it has moved; the slot words stay
{
    std::byte* page = leaf.getPage();
    auto& h = PagedPage::leafHeader(page);
    uint64_t a = value, b = h.capacity, k = h.count;
    if (a < k || a * leafLogSlotBytes(*layout) > h.heapStart) raiseLeafRecordInconsistent();
    std::byte* area = page + PagedPage::leafHeaderSize;
    const auto& attributes = layout->attributes;
    LeafLogColumn nulls{layout->nullOffset + 8, layout->nullBytes};
    auto attributeColumn = [&](size_t i) { return LeafLogColumn{attributes[i].offset + 8, attributes[i].width()}; };
    if (b < a) {
        leafLogMoveColumn(area, nulls, b, a, k);
        for (size_t i = attributes.size(); i-- > 0;) leafLogMoveColumn(area, attributeColumn(i), b, a, k);
    } else {
        for (size_t i = 0; i < attributes.size(); ++i) leafLogMoveColumn(area, attributeColumn(i), b, a, k);
        leafLogMoveColumn(area, nulls, b, a, k);
    }
    h.capacity = value;
}
//---------------------------------------------------------------------------
void LeafSetEpochRecord::apply(ExclusiveGuard& leaf) const
// One header field
{
    PagedPage::leafHeader(leaf.getPage()).bulkLoadEpoch = static_cast<int64_t>(value);
}
//---------------------------------------------------------------------------
void LeafClearEpochRecord::apply(ExclusiveGuard& leaf) const
// Every slot word below count
{
    std::byte* page = leaf.getPage();
    auto& h = PagedPage::leafHeader(page);
    constexpr uint64_t epochBits = PagedPage::insertedInEpochBit | PagedPage::removedInEpochBit;
    for (uint32_t j = 0; j < h.count; ++j) PagedPage::setSlotWord(page, j, PagedPage::slotWord(page, j) & ~epochBits);
    h.bulkLoadEpoch = -1;
}
//---------------------------------------------------------------------------
void LeafCompactRecord::apply(ExclusiveGuard& leaf) const
// From a pool copy of the page; heapUsed counts exactly the strings of the
// slots that are not removed, which is what the rebuilt heap holds
{
    std::byte* page = leaf.getPage();
    uint64_t pageSize = pagedPageSize(leaf);
    auto& h = PagedPage::leafHeader(page);
    if (h.removedCount > h.count) raiseLeafRecordInconsistent();
    uint32_t capacity = h.count - h.removedCount;
    leafLogCheckFits(*layout, pageSize, capacity, h.heapUsed);
    LeafLogPageCopy copy(page, pageSize);
    leafLogResetForRebuild(page, pageSize, capacity);
    leafLogMoveKeptSlots(*layout, copy.get(), page, pageSize, false);
    if (h.count != capacity) raiseLeafRecordInconsistent();
}
//---------------------------------------------------------------------------
LeafFinalizeDeletesRecord::LeafFinalizeDeletesRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& leaf, const std::vector<uint32_t>& slotIndices, LogRecordWriter& writer)
    : PagedPartitionLogRecord(target, leaf, PagedPartitionRecordType::LeafFinalizeDeletes, slotsOffset + 4 * uint64_t(slotIndices.size()), writer), slotCount(static_cast<uint32_t>(slotIndices.size())), slots(written + slotsOffset)
// n, then the indices
{
    storeField(written + countOffset, slotCount);
    if (slotCount) std::memcpy(written + slotsOffset, slotIndices.data(), 4 * uint64_t(slotCount));
}
//---------------------------------------------------------------------------
LeafFinalizeDeletesRecord::LeafFinalizeDeletesRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout)
    : PagedPartitionLogRecord(payload, length, slotsOffset, layout), slotCount(loadField<uint32_t>(payload + countOffset)), slots(reinterpret_cast<const std::byte*>(payload + slotsOffset))
// The indices must lie inside the payload
{
    if ((length - slotsOffset) / 4 < slotCount) raiseLeafRecordInconsistent();
}
//---------------------------------------------------------------------------
void LeafFinalizeDeletesRecord::apply(ExclusiveGuard& leaf) const
// Removed with the epoch bits kept; the strings leave heapUsed while the
// slot's columns still hold them
{
    std::byte* page = leaf.getPage();
    uint64_t pageSize = pagedPageSize(leaf);
    auto& h = PagedPage::leafHeader(page);
    for (uint32_t i = 0; i < slotCount; ++i) {
        uint32_t j = loadField<uint32_t>(slots + 4 * uint64_t(i));
        if (j >= h.count) raiseLeafRecordInconsistent();
        PagedPage::setSlotWord(page, j, (PagedPage::slotWord(page, j) & ~(PagedPage::removedBit | PagedPage::markedBit)) | PagedPage::removedBit);
        h.heapUsed -= static_cast<uint32_t>(layout->slotStringBytes({page, pageSize, j}));
    }
    h.markedCount -= slotCount;
    h.removedCount += slotCount;
}
//---------------------------------------------------------------------------
std::vector<uint32_t> LeafFinalizeDeletesRecord::collectFinalizableSlots(const ExclusiveGuard& leaf)
// Marked slots whose tuple id no running transaction keeps a version of
{
    const std::byte* page = leaf.getPage();
    const auto& h = PagedPage::leafHeader(page);
    PageVersions* versions = leaf.getVersions();
    std::vector<uint32_t> result;
    result.reserve(h.markedCount);
    for (uint32_t j = 0; j < h.count; ++j) {
        uint64_t word = PagedPage::slotWord(page, j);
        if (!leafLogIsMarked(word)) continue;
        if (versions && versions->find(word & PagedPage::tidMask)) continue;
        result.push_back(j);
    }
    return result;
}
//---------------------------------------------------------------------------
LeafMergeRecord::LeafMergeRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& left, const ExclusiveGuard& right, LogRecordWriter& writer)
    : PagedPartitionLogRecord(target, left, PagedPartitionRecordType::LeafMerge)
// The right leaf's slots that are not removed as images, flags kept
{
    std::byte* rightPage = right.getPage();
    uint64_t rightSize = pagedPageSize(right);
    const auto& r = PagedPage::leafHeader(rightPage);
    const auto& l = PagedPage::leafHeader(left.getPage());
    LeafLogKeptSlots kept = leafLogKeptSlotsOf(*layout, rightPage, rightSize);
    imageCount = kept.count;
    capacity = (l.count - l.removedCount) + imageCount;
    highTid = r.node.highTid;
    nextTid = r.nextTid;
    bulkLoadEpoch = r.bulkLoadEpoch;
    beginPayload(writer, imagesOffset + uint64_t(imageCount) * leafLogSlotBytes(*layout) + kept.stringBytes);
    storeField(written + imageCountOffset, imageCount);
    storeField(written + capacityOffset, capacity);
    storeField(written + highTidOffset, highTid);
    storeField(written + nextTidOffset, nextTid);
    storeField(written + epochOffset, bulkLoadEpoch);
    images = written + imagesOffset;
    std::byte* cursor = written + imagesOffset;
    for (uint32_t j = 0; j < r.count; ++j) {
        if (leafLogIsRemoved(PagedPage::slotWord(rightPage, j))) continue;
        layout->loadImage({rightPage, rightSize, j}, cursor);
        cursor += leafLogSlotBytes(*layout) + layout->imageStringBytes(cursor);
    }
}
//---------------------------------------------------------------------------
LeafMergeRecord::LeafMergeRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout)
    : PagedPartitionLogRecord(payload, length, imagesOffset, layout), imageCount(loadField<uint32_t>(payload + imageCountOffset)), capacity(loadField<uint32_t>(payload + capacityOffset)), highTid(loadField<uint64_t>(payload + highTidOffset)), nextTid(loadField<uint64_t>(payload + nextTidOffset)), bulkLoadEpoch(loadField<int64_t>(payload + epochOffset)), images(reinterpret_cast<const std::byte*>(payload + imagesOffset))
// Every image's fixed part and strings must lie inside the payload
{
    uint64_t position = imagesOffset, slotBytes = leafLogSlotBytes(layout);
    for (uint32_t i = 0; i < imageCount; ++i) {
        if (length - position < slotBytes) raiseLeafRecordInconsistent();
        uint64_t strings = layout.imageStringBytes(reinterpret_cast<const std::byte*>(payload + position));
        if (length - position - slotBytes < strings) raiseLeafRecordInconsistent();
        position += slotBytes + strings;
    }
}
//---------------------------------------------------------------------------
void LeafMergeRecord::apply(ExclusiveGuard& left) const
// From a pool copy of the page: the left leaf's slots that are not
// removed, then the images; lowTid stays
{
    std::byte* page = left.getPage();
    uint64_t pageSize = pagedPageSize(left);
    auto& h = PagedPage::leafHeader(page);
    if (h.removedCount > h.count || capacity < uint64_t(h.count - h.removedCount) + imageCount) raiseLeafRecordInconsistent();
    uint64_t slotBytes = leafLogSlotBytes(*layout), imageStrings = 0;
    const std::byte* cursor = images;
    for (uint32_t i = 0; i < imageCount; ++i) {
        uint64_t strings = layout->imageStringBytes(cursor);
        imageStrings += strings;
        cursor += slotBytes + strings;
    }
    leafLogCheckFits(*layout, pageSize, capacity, h.heapUsed + imageStrings);
    LeafLogPageCopy copy(page, pageSize);
    leafLogResetForRebuild(page, pageSize, capacity);
    h.node.highTid = highTid;
    h.nextTid = nextTid;
    h.bulkLoadEpoch = bulkLoadEpoch;
    h.markedCount = 0;
    leafLogMoveKeptSlots(*layout, copy.get(), page, pageSize, true);
    cursor = images;
    for (uint32_t i = 0; i < imageCount; ++i) {
        layout->storeImage(cursor, {page, pageSize, h.count});
        if (leafLogIsMarked(PagedPage::loadWord(cursor))) h.markedCount += 1;
        h.count += 1;
        cursor += slotBytes + layout->imageStringBytes(cursor);
    }
}
//---------------------------------------------------------------------------
PageImageRecord::PageImageRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& page, const ExclusiveGuard& source, LogRecordWriter& writer)
    : PagedPartitionLogRecord(target, page, PagedPartitionRecordType::PageImage, pagedPageSize(source) + 8, writer), image(written + imageOffset)
// The source's bytes behind its LSN
{
    std::memcpy(written + imageOffset, source.getPage() + 8, pagedPageSize(source) - 8);
}
//---------------------------------------------------------------------------
PageImageRecord::PageImageRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout)
    : PagedPartitionLogRecord(payload, length, imageOffset, layout), image(reinterpret_cast<const std::byte*>(payload + imageOffset))
// The image is the rest of the payload
{
}
//---------------------------------------------------------------------------
void PageImageRecord::apply(ExclusiveGuard& page) const
// Behind the page LSN
{
    uint64_t bytes = length - imageOffset;
    if (bytes > pagedPageSize(page) - 8) raiseLeafRecordInconsistent();
    PageMemory::copy(page.getPage() + 8, image, bytes);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
