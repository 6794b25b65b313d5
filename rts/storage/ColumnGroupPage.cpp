#include "rts/storage/ColumnGroupPage.hpp"
#include <bit>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
static_assert(sizeof(ColumnGroupPage::Header) == ColumnGroupPage::headerSize);
static_assert(std::endian::native == std::endian::little);
//---------------------------------------------------------------------------
namespace {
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
    memcpy(&word, columnGroupData(page) + uint64_t(slot) * 8, 8);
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
    h = Header{h.pageLsn, 0, 0, 0, freshCapacity(pageSize, tupleSize + stringBytes, 0), static_cast<uint32_t>(pageSize - headerSize), 0};
    memset(columnGroupData(page), 0, idAreaSize(h.capacity, 0));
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
        memcpy(columnGroupData(page) + uint64_t(slot) * 8, &word, 8);
    } else {
        columnGroupData(page)[slot / 8] |= std::byte(1u << (slot % 8));
    }
    ++h.deletedCount;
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
        memset(columnGroupData(page), 0, idAreaSize(h.capacity, h.idMode));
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
        memmove(words, words + uint64_t(n) * 8, uint64_t(remaining) * 8);
    } else {
        shiftColumnGroupBitmap(page, n, remaining);
    }
    for (uint32_t column = 0; column < widths.size(); ++column) {
        auto target = element(page, widths, column, 0);
        memmove(target, target + uint64_t(n) * widths[column], uint64_t(remaining) * widths[column]);
    }
    h.count = remaining;
    h.deletedCount -= droppedDeleted;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
