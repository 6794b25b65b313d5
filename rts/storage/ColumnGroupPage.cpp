#include "rts/storage/ColumnGroupPage.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/buffer/PageMemory.hpp"
#include "rts/buffer/PageReference.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/storage/RelationLayout.hpp"
#include <algorithm>
#include <bit>
#include <numeric>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
static_assert(sizeof(ColumnGroupPage::Header) == ColumnGroupPage::headerSize);
static_assert(std::endian::native == std::endian::little);
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of this file's messages
constexpr const char columnGroupPageSource[] = "rts/storage/ColumnGroupPage";
//---------------------------------------------------------------------------
/// The data area of a page
std::byte* columnGroupData(void* page)
// Behind the header
{
    return static_cast<std::byte*>(page) + ColumnGroupPage::headerSize;
}
//---------------------------------------------------------------------------
/// The data area of a page
const std::byte* columnGroupData(const void* page)
// Behind the header
{
    return static_cast<const std::byte*>(page) + ColumnGroupPage::headerSize;
}
//---------------------------------------------------------------------------
/// The tuple-id word of a slot of an idMode 1 page
uint64_t columnGroupWord(const void* page, uint32_t slot)
// Unaligned read
{
    uint64_t word;
    PageMemory::copy(&word, columnGroupData(page) + uint64_t(slot) * 8, 8);
    return word;
}
//---------------------------------------------------------------------------
/// Moves bit i + n of a deletion bitmap to bit i and clears the bits from remaining to remaining + n
void shiftColumnGroupBitmap(void* page, uint32_t n, uint32_t remaining)
// Bit by bit in ascending order, so every source bit is read before it is overwritten
{
    auto bitmap = columnGroupData(page);
    for (uint32_t slot = 0; slot < remaining + n; ++slot) {
        bool deleted = slot < remaining && ((std::to_integer<unsigned>(bitmap[(slot + n) / 8]) >> ((slot + n) % 8)) & 1);
        auto mask = std::byte(1u << (slot % 8));
        bitmap[slot / 8] = deleted ? (bitmap[slot / 8] | mask) : (bitmap[slot / 8] & ~mask);
    }
}
//---------------------------------------------------------------------------
/// The heap bytes of the long strings of a leaf's live tuples
uint64_t columnGroupLiveStringBytes(const ColumnGroupPage::Geometry& geometry, void* page)
// Slot by slot over the live runs
{
    uint64_t bytes = 0;
    if (geometry.stringColumns.empty()) return 0;
    for (auto run : ColumnGroupPage::liveRuns(page, 0, -1))
        for (uint32_t slot = run.begin; slot < run.end; ++slot)
            for (auto column : geometry.stringColumns) {
                uint32_t length;
                PageMemory::copy(&length, ColumnGroupPage::element(page, geometry.widths, column, slot), 4);
                if (length > 12) bytes += length;
            }
    return bytes;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
ColumnGroupPage::Header& ColumnGroupPage::header(void* page)
// At byte 0
{
    return *static_cast<Header*>(page);
}
//---------------------------------------------------------------------------
const ColumnGroupPage::Header& ColumnGroupPage::header(const void* page)
// At byte 0
{
    return *static_cast<const Header*>(page);
}
//---------------------------------------------------------------------------
uint32_t ColumnGroupPage::freshCapacity(uint64_t pageSize, uint64_t tupleBytes, uint32_t idMode)
// Each implicit-id tuple costs its bytes and one bitmap bit; 264 bits are the header and one byte of rounding
{
    if (idMode) return static_cast<uint32_t>((pageSize - headerSize) / (tupleBytes + 8));
    return static_cast<uint32_t>((pageSize * 8 - 264) / (tupleBytes * 8 + 1));
}
//---------------------------------------------------------------------------
uint64_t ColumnGroupPage::idAreaSize(uint32_t capacity, uint32_t idMode)
// A word per slot or a bit per slot
{
    return idMode ? uint64_t(capacity) * 8 : (uint64_t(capacity) + 7) / 8;
}
//---------------------------------------------------------------------------
void ColumnGroupPage::layOut(void* page, uint64_t pageSize, uint64_t tupleSize, uint64_t stringBytes)
// Header of an empty idMode 0 leaf, the bitmap cleared
{
    auto& h = header(page);
    h.level = 0;
    h.idMode = 0;
    h.count = 0;
    h.capacity = freshCapacity(pageSize, tupleSize + stringBytes, 0);
    h.heapStart = static_cast<uint32_t>(pageSize - headerSize);
    h.deletedCount = 0;
    PageMemory::fill(columnGroupData(page), 0, idAreaSize(h.capacity, 0));
}
//---------------------------------------------------------------------------
bool ColumnGroupPage::isDeleted(const void* page, uint32_t slot)
// The bitmap bit or bit 63 of the word
{
    if (header(page).idMode) return columnGroupWord(page, slot) & deletedBit;
    return (std::to_integer<unsigned>(columnGroupData(page)[slot / 8]) >> (slot % 8)) & 1;
}
//---------------------------------------------------------------------------
void ColumnGroupPage::markDeleted(void* page, uint32_t slot)
// Sets the mark once
{
    if (isDeleted(page, slot)) return;
    auto& h = header(page);
    if (h.idMode) {
        uint64_t word = columnGroupWord(page, slot) | deletedBit;
        PageMemory::copy(columnGroupData(page) + uint64_t(slot) * 8, &word, 8);
    } else {
        columnGroupData(page)[slot / 8] |= std::byte(1u << (slot % 8));
    }
    ++h.deletedCount;
}
//---------------------------------------------------------------------------
void ColumnGroupPage::unmarkDeleted(void* page, uint32_t slot)
// Clears the mark once
{
    if (!isDeleted(page, slot)) return;
    auto& h = header(page);
    if (h.idMode) {
        uint64_t word = columnGroupWord(page, slot) & ~deletedBit;
        PageMemory::copy(columnGroupData(page) + uint64_t(slot) * 8, &word, 8);
    } else {
        columnGroupData(page)[slot / 8] &= ~std::byte(1u << (slot % 8));
    }
    --h.deletedCount;
}
//---------------------------------------------------------------------------
int64_t ColumnGroupPage::slotOfTid(const void* page, uint64_t tid, uint64_t baseTid)
// Implicit ids by subtraction, explicit ones by binary search (they ascend)
{
    auto& h = header(page);
    if (!h.idMode) return (tid >= baseTid && tid - baseTid < h.count) ? int64_t(tid - baseTid) : -1;
    uint32_t low = 0, high = h.count;
    while (low < high) {
        uint32_t middle = (low + high) / 2;
        if ((columnGroupWord(page, middle) & ~deletedBit) < tid) low = middle + 1;
        else high = middle;
    }
    return (low < h.count && (columnGroupWord(page, low) & ~deletedBit) == tid) ? int64_t(low) : -1;
}
//---------------------------------------------------------------------------
uint64_t ColumnGroupPage::tupleId(const void* page, uint32_t slot, uint64_t baseTid)
// Implicit or stored
{
    if (header(page).idMode) return columnGroupWord(page, slot) & ~deletedBit;
    return baseTid + slot;
}
//---------------------------------------------------------------------------
std::byte* ColumnGroupPage::element(void* page, std::span<const uint32_t> widths, uint32_t column, uint32_t slot)
// data + H + C * offset + slot * width
{
    auto& h = header(page);
    uint64_t offset = 0;
    for (uint32_t index = 0; index < column; ++index) offset += widths[index];
    return columnGroupData(page) + idAreaSize(h.capacity, h.idMode) + uint64_t(h.capacity) * offset + uint64_t(slot) * widths[column];
}
//---------------------------------------------------------------------------
std::vector<ColumnGroupPage::Run> ColumnGroupPage::liveRuns(const void* page, uint32_t from, int64_t to)
// Scans the marks, skipping whole bytes of the bitmap where possible
{
    auto& h = header(page);
    uint32_t end = (to < 0 || to > h.count) ? h.count : static_cast<uint32_t>(to);
    std::vector<Run> runs;
    if (from >= end) return runs;
    if (!h.deletedCount) {
        runs.push_back({from, end});
        return runs;
    }
    auto bitmap = columnGroupData(page);
    uint32_t slot = from;
    while (slot < end) {
        // Skip deleted slots
        while (slot < end) {
            if (!h.idMode && !(slot % 8) && bitmap[slot / 8] == std::byte(0xFF)) {
                slot += 8;
                continue;
            }
            if (!isDeleted(page, slot)) break;
            ++slot;
        }
        if (slot >= end) break;
        uint32_t begin = slot;
        while (slot < end) {
            if (!h.idMode && !(slot % 8) && bitmap[slot / 8] == std::byte(0)) {
                slot += 8;
                continue;
            }
            if (isDeleted(page, slot)) break;
            ++slot;
        }
        runs.push_back({begin, slot < end ? slot : end});
    }
    return runs;
}
//---------------------------------------------------------------------------
void ColumnGroupPage::dropLeadingTuples(void* page, std::span<const uint32_t> widths, uint32_t n)
// Shifts the bitmap by n bits (or the id words by n words) and every column down by n elements; drops the deleted marks of the removed slots from deletedCount
{
    auto& h = header(page);
    if (n >= h.count) {
        PageMemory::fill(columnGroupData(page), 0, idAreaSize(h.capacity, h.idMode));
        h.count = 0;
        h.deletedCount = 0;
        return;
    }
    if (!n) return;
    uint32_t droppedDeleted = 0;
    for (uint32_t slot = 0; slot < n; ++slot) droppedDeleted += isDeleted(page, slot);
    uint32_t remaining = h.count - n;
    if (h.idMode) {
        auto words = columnGroupData(page);
        PageMemory::move(words, words + uint64_t(n) * 8, uint64_t(remaining) * 8);
    } else {
        shiftColumnGroupBitmap(page, n, remaining);
    }
    for (uint32_t column = 0; column < widths.size(); ++column) {
        auto target = element(page, widths, column, 0);
        PageMemory::move(target, target + uint64_t(n) * widths[column], uint64_t(remaining) * widths[column]);
    }
    h.count = remaining;
    h.deletedCount -= droppedDeleted;
}
//---------------------------------------------------------------------------
void ColumnGroupPage::reorganise(void* page, uint64_t pageSize, std::span<const uint32_t> widths, std::span<const uint32_t> stringColumns, uint32_t newCapacity, uint32_t newIdMode, uint64_t baseTid)
// Moves the live long strings to the end of the page, then writes the live slots of a copy of the fixed area back run by run
{
    auto& h = header(page);
    uint64_t tupleSize = std::accumulate(widths.begin(), widths.end(), uint64_t(0));
    uint32_t idMode = std::max<uint32_t>(h.idMode, newIdMode);
    auto data = columnGroupData(page);
    if (!h.capacity) {
        h.idMode = idMode;
        h.capacity = newCapacity ? newCapacity : freshCapacity(pageSize, tupleSize, idMode);
        h.heapStart = static_cast<uint32_t>(pageSize - headerSize);
        PageMemory::fill(data, 0, idAreaSize(h.capacity, idMode));
        return;
    }
    uint32_t capacity = newCapacity ? newCapacity : ((idMode && !h.idMode) ? static_cast<uint32_t>(h.heapStart / (tupleSize + 8)) : h.capacity);
    if (!h.deletedCount && capacity == h.capacity && idMode == h.idMode) return;
    auto runs = liveRuns(page, 0, -1);
    // The long strings of the live slots, highest heap offset first, to be packed against the page end
    struct HeapString {
        uint64_t offset;
        uint32_t length;
        std::byte* element;
    };
    std::vector<HeapString> strings;
    uint64_t heapStart = h.heapStart;
    if (h.deletedCount) {
        for (auto column : stringColumns)
            for (auto& run : runs)
                for (uint32_t slot = run.begin; slot < run.end; ++slot) {
                    auto target = element(page, widths, column, slot);
                    uint32_t length;
                    PageMemory::copy(&length, target, 4);
                    if (length <= 12) continue;
                    uint64_t offset;
                    PageMemory::copy(&offset, target + 8, 8);
                    strings.push_back({offset, length, target});
                }
        heapStart = pageSize - headerSize;
        for (auto& string : strings) heapStart -= string.length;
    }
    uint64_t oldIdArea = idAreaSize(h.capacity, h.idMode), newIdArea = idAreaSize(capacity, idMode);
    // A fixed area reaching into the heap would overwrite strings of live tuples
    if (capacity < h.count - h.deletedCount || newIdArea + uint64_t(capacity) * tupleSize > heapStart) throw RuntimeException(sqlstate::InternalError, sourceMessage(columnGroupPageSource, "page capacity exceeds the free space"));
    if (h.deletedCount) {
        std::sort(strings.begin(), strings.end(), [](auto& a, auto& b) { return a.offset > b.offset; });
        uint64_t position = pageSize - headerSize;
        for (auto& string : strings) {
            position -= string.length;
            PageMemory::move(data + position, data + string.offset, string.length);
            PageMemory::copy(string.element + 8, &position, 8);
        }
        h.heapStart = static_cast<uint32_t>(heapStart);
    }
    std::vector<std::byte> old(data, data + oldIdArea + uint64_t(h.capacity) * tupleSize);
    PageMemory::fill(data, 0, newIdArea);
    if (idMode) {
        uint32_t target = 0;
        for (auto& run : runs)
            for (uint32_t slot = run.begin; slot < run.end; ++slot, ++target) {
                uint64_t tid = baseTid + slot;
                if (h.idMode) PageMemory::copy(&tid, old.data() + uint64_t(slot) * 8, 8);
                PageMemory::copy(data + uint64_t(target) * 8, &tid, 8);
            }
    }
    uint64_t offset = 0;
    for (auto width : widths) {
        auto source = old.data() + oldIdArea + uint64_t(h.capacity) * offset;
        auto target = data + newIdArea + uint64_t(capacity) * offset;
        for (auto& run : runs) {
            PageMemory::move(target, source + uint64_t(run.begin) * width, uint64_t(run.end - run.begin) * width);
            target += uint64_t(run.end - run.begin) * width;
        }
        offset += width;
    }
    h.count -= h.deletedCount;
    h.deletedCount = 0;
    h.capacity = capacity;
    h.idMode = idMode;
}
//---------------------------------------------------------------------------
bool ColumnGroupPage::compactsWithIds(const void* page, uint64_t pageSize, uint64_t tupleSize)
// Reorganise spreads the space below the current heap over tuples with
// their ids, so the live ones must fit there
{
    auto& h = header(page);
    uint64_t live = h.count - h.deletedCount;
    uint64_t heap = pageSize - headerSize - h.heapStart;
    return live * (tupleSize + 8) + heap <= pageSize - headerSize;
}
//---------------------------------------------------------------------------
bool ColumnGroupPage::makeRoom(void* page, uint64_t pageSize, std::span<const uint32_t> widths, std::span<const uint32_t> stringColumns, uint64_t stringBytes)
// Free space between the fixed area and the heap, else a capacity that spreads the page's space over tuples of the average size so far
{
    auto& h = header(page);
    int64_t tupleSize = std::accumulate(widths.begin(), widths.end(), int64_t(0));
    int64_t fixedEnd = int64_t(h.capacity) * tupleSize + int64_t(idAreaSize(h.capacity, h.idMode));
    if (int64_t(h.heapStart) - fixedEnd >= int64_t(stringBytes) && h.count < h.capacity) return true;
    if (h.heapStart > 65536) return false;
    // Compacting an implicit-id page would renumber the slots behind a deleted one
    if (h.deletedCount && !h.idMode) return false;
    int64_t slots = int64_t(h.count) + 1;
    int64_t idBytes = h.idMode ? slots * 8 : (slots + 7) / 8;
    int64_t need = int64_t(stringBytes) + int64_t(pageSize) + tupleSize * slots + idBytes - int64_t(h.heapStart) - headerSize;
    if (int64_t(pageSize) - headerSize < need) return false;
    reorganise(page, pageSize, widths, stringColumns, static_cast<uint32_t>((int64_t(pageSize) - need - headerSize) / (need / slots + 1) + slots), 0, 0);
    return fitsInPlace(page, tupleSize, stringBytes);
}
//---------------------------------------------------------------------------
ColumnGroupPage::Geometry ColumnGroupPage::Geometry::of(const RelationLayout& layout)
// The columns sorted by tuple offset; a gap becomes a filler column so that
// every column starts at capacity x its tuple offset
{
    Geometry geometry;
    geometry.layout = &layout;
    struct Placed {
        uint32_t offset, width;
        bool string;
    };
    std::vector<Placed> placed;
    layout.forEachCopyEntry([&](const RelationLayout::CopyEntry& entry) { placed.push_back({entry.tupleOffset, RelationLayout::kindWidth(entry.kind), RelationLayout::isStringKind(entry.kind)}); });
    if (layout.nullBytes) placed.push_back({layout.nullOffset, layout.nullBytes, false});
    std::sort(placed.begin(), placed.end(), [](auto& a, auto& b) { return a.offset < b.offset; });
    uint64_t end = 0;
    for (auto& column : placed) {
        if (column.offset < end) throw RuntimeException(sqlstate::InternalError, sourceMessage(columnGroupPageSource, "overlapping columns in a page layout"));
        if (column.offset > end) geometry.widths.push_back(static_cast<uint32_t>(column.offset - end));
        if (column.string) geometry.stringColumns.push_back(static_cast<uint32_t>(geometry.widths.size()));
        geometry.widths.push_back(column.width);
        end = uint64_t(column.offset) + column.width;
    }
    if (end > layout.tupleSize) throw RuntimeException(sqlstate::InternalError, sourceMessage(columnGroupPageSource, "columns beyond the tuple size in a page layout"));
    if (end < layout.tupleSize) geometry.widths.push_back(static_cast<uint32_t>(layout.tupleSize - end));
    geometry.tupleSize = layout.tupleSize;
    return geometry;
}
//---------------------------------------------------------------------------
bool ColumnGroupPage::fitsInPlace(const void* page, uint64_t tupleSize, uint64_t stringBytes)
// A free slot and heap room above the fixed area
{
    auto& h = header(page);
    uint64_t fixedEnd = uint64_t(h.capacity) * tupleSize + idAreaSize(h.capacity, h.idMode);
    return h.count < h.capacity && h.heapStart >= fixedEnd && h.heapStart - fixedEnd >= stringBytes;
}
//---------------------------------------------------------------------------
ColumnGroupPage::Inserted ColumnGroupPage::insertIntoPage(const Geometry& geometry, void* page, uint64_t pageSize, const void* tuple, uint64_t baseTid)
// Runs the copy program into slot count: the column at tuple offset o starts
// at H + C x o; long strings go to the heap as {first 8 bytes, heap offset}
{
    const RelationLayout& layout = *geometry.layout;
    uint64_t stringBytes = layout.longStringBytes(tuple);
    auto& h = header(page);
    if (!h.capacity) layOut(page, pageSize, geometry.tupleSize, stringBytes);
    if (!makeRoom(page, pageSize, geometry.widths, geometry.stringColumns, stringBytes)) return {0, 0};
    uint32_t slot = h.count;
    auto data = columnGroupData(page);
    auto columns = data + idAreaSize(h.capacity, h.idMode);
    auto source = static_cast<const std::byte*>(tuple);
    layout.forEachCopyEntry([&](const RelationLayout::CopyEntry& entry) {
        uint32_t width = RelationLayout::kindWidth(entry.kind);
        std::byte* target = columns + uint64_t(h.capacity) * entry.tupleOffset + uint64_t(slot) * width;
        if (layout.isNullEntry(tuple, entry)) {
            PageMemory::fill(target, 0, width);
            return;
        }
        if (RelationLayout::isStringKind(entry.kind)) {
            RuntimeString value;
            PageMemory::copy(&value, source + entry.tupleOffset, sizeof(value));
            if (!value.isInline()) {
                h.heapStart -= value.length();
                PageMemory::copy(data + h.heapStart, value.data(), value.length());
                uint64_t offset = h.heapStart;
                PageMemory::copy(target, &value, 8);
                PageMemory::copy(target + 8, &offset, 8);
                return;
            }
        }
        PageMemory::copy(target, source + entry.tupleOffset, width);
    });
    if (layout.nullBytes) PageMemory::copy(columns + uint64_t(h.capacity) * layout.nullOffset + uint64_t(slot) * layout.nullBytes, source + layout.nullOffset, layout.nullBytes);
    uint64_t tid;
    if (h.idMode) {
        tid = slot ? (columnGroupWord(page, slot - 1) & ~deletedBit) + 1 : baseTid;
        PageMemory::copy(data + uint64_t(slot) * 8, &tid, 8);
    } else {
        data[slot / 8] &= ~std::byte(1u << (slot % 8));
        tid = baseTid + slot;
    }
    h.count = slot + 1;
    return {tid, h.count};
}
//---------------------------------------------------------------------------
ColumnGroupPage::RebalanceStatus ColumnGroupPage::rebalance(const Geometry& geometry, void* left, uint64_t leftPageSize, void* right, uint64_t rightPageSize, uint32_t indexInParent, void* parent, uint64_t leftBaseTid, uint64_t baseTid, uint64_t& separator)
// Leaves: left is laid out with explicit ids, then takes right's live
// tuples from the front; inner pages: a merge when all entries fit, else
// half of the children move
{
    auto& l = header(left);
    auto& r = header(right);
    auto* parentPage = static_cast<std::byte*>(parent);
    auto key = [](std::byte* page, uint32_t index) -> std::byte* { return page + innerKeyOffset + 16 * uint64_t(index); };
    auto child = [](std::byte* page, uint32_t index) -> PageReference& { return *reinterpret_cast<PageReference*>(page + innerChildOffset + 16 * uint64_t(index)); };
    // Removes right's entry (child indexInParent with the key before it)
    // from the parent; right's reference goes behind the last child, where
    // the caller frees the page
    auto removeRight = [&] {
        uint32_t keys = header(parent).idMode;
        PageReference emptied;
        emptied.moveFrom(child(parentPage, indexInParent));
        for (uint32_t index = indexInParent; index < keys; ++index) {
            child(parentPage, index).moveFrom(child(parentPage, index + 1));
            PageMemory::copy(key(parentPage, index - 1), key(parentPage, index), 8);
        }
        child(parentPage, keys).moveFrom(emptied);
        header(parent).idMode = keys - 1;
    };
    if (l.level) {
        if (2 * l.idMode >= innerEntryLimit - 1) return RebalanceStatus::Unchanged;
        auto* leftPage = static_cast<std::byte*>(left);
        auto* rightPage = static_cast<std::byte*>(right);
        uint32_t leftKeys = l.idMode, rightKeys = r.idMode;
        uint32_t children = leftKeys + rightKeys + 2;
        if (children <= innerEntryLimit) {
            // The parent's separator, then all of right
            PageMemory::copy(key(leftPage, leftKeys), key(parentPage, indexInParent - 1), 8);
            for (uint32_t index = 0; index <= rightKeys; ++index) {
                child(leftPage, leftKeys + 1 + index).moveFrom(child(rightPage, index));
                if (index < rightKeys) PageMemory::copy(key(leftPage, leftKeys + 1 + index), key(rightPage, index), 8);
            }
            l.idMode = leftKeys + rightKeys + 1;
            r.idMode = 0;
            removeRight();
            return RebalanceStatus::Merged;
        }
        if (leftKeys + 1 >= children / 2) return RebalanceStatus::Unchanged;
        uint32_t moved = children / 2 - leftKeys - 1;
        PageMemory::copy(key(leftPage, leftKeys), key(parentPage, indexInParent - 1), 8);
        for (uint32_t index = 0; index < moved; ++index) {
            child(leftPage, leftKeys + 1 + index).moveFrom(child(rightPage, index));
            if (index + 1 < moved) PageMemory::copy(key(leftPage, leftKeys + 1 + index), key(rightPage, index), 8);
        }
        PageMemory::copy(&separator, key(rightPage, moved - 1), 8);
        for (uint32_t index = 0; index + moved <= rightKeys; ++index) {
            child(rightPage, index).moveFrom(child(rightPage, index + moved));
            if (index + moved < rightKeys) PageMemory::copy(key(rightPage, index), key(rightPage, index + moved), 8);
        }
        l.idMode = leftKeys + moved;
        r.idMode = rightKeys - moved;
        return RebalanceStatus::Moved;
    }
    uint64_t tupleSize = geometry.tupleSize;
    uint32_t leftLive = l.count - l.deletedCount, rightLive = r.count - r.deletedCount;
    if (l.capacity < 2 * leftLive) return RebalanceStatus::Unchanged;
    // Heap bytes in use bound the strings that survive a compaction
    uint64_t leftHeap = leftPageSize - headerSize - l.heapStart, usable = leftPageSize - headerSize;
    if (uint64_t(leftLive) * (tupleSize + 8) + leftHeap > usable) return RebalanceStatus::Unchanged;
    // Left's space is spread at the average size of the live tuples of
    // both pages, so that a merged page can take later merges as well; its
    // own live tuples and their strings always fit
    uint64_t leftStrings = columnGroupLiveStringBytes(geometry, left);
    uint64_t both = uint64_t(leftLive) + rightLive;
    uint64_t average = tupleSize + 8 + (both ? (leftStrings + columnGroupLiveStringBytes(geometry, right) + both - 1) / both : 0);
    uint64_t capacity = std::max<uint64_t>(usable / average, leftLive);
    // The heap is compacted only when tuples are deleted
    uint64_t heapAfter = l.deletedCount ? leftStrings : leftHeap;
    capacity = std::max<uint64_t>(std::min<uint64_t>(capacity, (usable - heapAfter) / (tupleSize + 8)), 1);
    reorganise(left, leftPageSize, geometry.widths, geometry.stringColumns, static_cast<uint32_t>(std::min<uint64_t>(capacity, UINT32_MAX)), 1, leftBaseTid);
    // Right's live tuples from the front while left has room, at most half of right's capacity
    uint32_t limit = std::max<uint32_t>(r.capacity / 2, 1), moved = 0, consumed = 0;
    bool stopped = false;
    auto* leftData = static_cast<std::byte*>(left) + headerSize;
    auto* rightData = static_cast<std::byte*>(right) + headerSize;
    for (auto run : liveRuns(right, 0, -1)) {
        for (uint32_t slot = run.begin; slot < run.end; ++slot) {
            uint64_t strings = 0;
            for (auto column : geometry.stringColumns) {
                uint32_t length;
                PageMemory::copy(&length, element(right, geometry.widths, column, slot), 4);
                if (length > 12) strings += length;
            }
            if (moved >= limit || !fitsInPlace(left, tupleSize, strings)) {
                stopped = true;
                break;
            }
            uint32_t target = l.count;
            for (uint32_t column = 0; column < geometry.widths.size(); ++column) PageMemory::copy(element(left, geometry.widths, column, target), element(right, geometry.widths, column, slot), geometry.widths[column]);
            for (auto column : geometry.stringColumns) {
                std::byte* stored = element(left, geometry.widths, column, target);
                uint32_t length;
                PageMemory::copy(&length, stored, 4);
                if (length <= 12) continue;
                uint64_t offset;
                PageMemory::copy(&offset, stored + 8, 8);
                l.heapStart -= length;
                PageMemory::copy(leftData + l.heapStart, rightData + offset, length);
                offset = l.heapStart;
                PageMemory::copy(stored + 8, &offset, 8);
            }
            uint64_t tid = tupleId(right, slot, baseTid);
            PageMemory::copy(leftData + uint64_t(target) * 8, &tid, 8);
            l.count = target + 1;
            ++moved;
            consumed = slot + 1;
        }
        if (stopped) break;
    }
    // A right page without live tuples goes even when nothing moved
    if (!moved && rightLive) return RebalanceStatus::Unchanged;
    bool emptied = moved == rightLive;
    if (emptied) {
        dropLeadingTuples(right, geometry.widths, r.count);
        r.capacity = 0;
        removeRight();
        return RebalanceStatus::Merged;
    }
    uint32_t idMode = r.idMode;
    dropLeadingTuples(right, geometry.widths, consumed);
    uint64_t newBase = idMode ? 0 : baseTid + consumed;
    // Implicit ids stay valid from the new base, deleted slots included
    if (r.deletedCount && compactsWithIds(right, rightPageSize, tupleSize)) reorganise(right, rightPageSize, geometry.widths, geometry.stringColumns, 0, 1, newBase);
    separator = tupleId(right, 0, newBase);
    return RebalanceStatus::Moved;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
