/*
 * Converts tuples between a form with string pointers, a self-contained image, a column-wise page
 * slot, and a buffer of slot word plus fixed part. The constructor derives offsets, null bits and
 * a flat copy program; conversions walk that program, size computations walk the attribute list,
 * and update deltas address attributes by index. The forms differ in the second half of a string
 * longer than 12 bytes: an address in a tuple, an offset from the image start in an image, an
 * offset behind the page header in a slot or buffer. Callers provide destinations and page heaps
 * with enough room.
 */
#include "rts/storage/PagedTupleLayout.hpp"
#include "rts/buffer/PageMemory.hpp"
#include "rts/storage/PagedPage.hpp"
#include <algorithm>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The order of the copy-program groups: width x 2 + nullable, strings as width 0
constexpr uint32_t pagedCopyGroupOrder[12] = {5, 11, 0, 6, 1, 7, 2, 8, 3, 9, 4, 10};
/// The mask of a string pointer's address bits
constexpr uint64_t pagedStringPointerMask = 0x3fffffffffffffffull;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
PagedTupleLayout::PagedTupleLayout(const std::vector<std::pair<TypeWord, uint32_t>>& columns)
// Consecutive offsets, null bits in column order, then one group per kind in group order
{
    // Offsets are packed without alignment padding. Kinds 2, 11, 6 get offsets 0, 4, 20; the two
    // nullable columns get null bits 0 and 1, the null byte sits at offset 21, and tupleSize is
    // 22.
    uint32_t offset = 0, nullable = 0;
    for (auto& [type, kind] : columns) {
        Attribute attribute{type, kind, offset, 0};
        if (attribute.isNullable()) attribute.nullBit = nullable++;
        offset += attribute.width();
        attributes.push_back(attribute);
    }
    // The null bytes follow the last column, so a page can treat them as one more column at this
    // offset with nullBytes as its width.
    nullOffset = offset;
    // Rounds up to whole bytes: no nullable column gives 0, one to eight give 1, nine give 2. Zero
    // means there is no null area at all, which the code below tests before touching it.
    nullBytes = (nullable + 7) / 8;
    tupleSize = uint64_t(offset) + nullBytes;
    // The order names each of the 12 kinds once, so every attribute lands in exactly one group.
    // For kinds 2, 11, 6 the program is {11,1, 1,4,4,0}, {6,1, 2,20,20,1}, {2,1, 0,0,0}.
    for (uint32_t kind : pagedCopyGroupOrder) {
        uint32_t count = static_cast<uint32_t>(std::count_if(attributes.begin(), attributes.end(), [kind](const Attribute& a) { return a.kind == kind; }));
        if (!count) continue;
        copyProgram.push_back(kind);
        copyProgram.push_back(count);
        for (uint32_t index = 0; index != attributes.size(); ++index) {
            auto& a = attributes[index];
            if (a.kind != kind) continue;
            copyProgram.insert(copyProgram.end(), {index, a.offset, a.offset});
            // Only nullable kinds have this fourth word, so every walker must step by 4 for kinds
            // from 6 on and by 3 otherwise, or it loses its place in the program.
            if (a.isNullable()) copyProgram.push_back(a.nullBit);
        }
    }
}
//---------------------------------------------------------------------------
void PagedTupleLayout::setNullBit(std::byte* nullArea, uint32_t bit, bool isNull)
// Least significant bit first
{
    // Bit 10 is byte 1 with mask 4. The other bits of the byte are written back as loaded; load
    // and store are two steps, so callers keep other writers of this byte out meanwhile.
    auto mask = static_cast<uint8_t>(1u << (bit % 8));
    std::byte* byte = nullArea + bit / 8;
    auto value = PageMemory::load<uint8_t>(byte);
    PageMemory::store<uint8_t>(byte, isNull ? (value | mask) : (value & static_cast<uint8_t>(~mask)));
}
//---------------------------------------------------------------------------
uint32_t PagedTupleLayout::stringLength(const std::byte* value)
// The first u32
{
    uint32_t length;
    // Copied rather than dereferenced because packed offsets may leave the value unaligned.
    memcpy(&length, value, sizeof(length));
    return length;
}
//---------------------------------------------------------------------------
uint64_t PagedTupleLayout::fixedPartStringBytes(const std::byte* tuple) const
// Long strings that are not NULL
{
    // Reads lengths only, so it works whatever the second half of a string value holds. An image
    // needs 8 + tupleSize + this sum bytes.
    uint64_t bytes = 0;
    for (auto& a : attributes) {
        if (!a.isString()) continue;
        if (a.isNullable() && isNullBitSet(tuple + nullOffset, a.nullBit)) continue;
        uint32_t length = stringLength(tuple + a.offset);
        if (length > inlineStringLength) bytes += length;
    }
    return bytes;
}
//---------------------------------------------------------------------------
void PagedTupleLayout::encodeImage(const std::byte* tuple, std::byte* destination) const
// Group by group; long strings are appended behind the fixed part with image-relative offsets
{
    std::byte* fixed = destination + 8;
    // Offsets count from the image start, slot word included: with tupleSize 22 the first long
    // string lands at 30.
    uint64_t pos = 8 + tupleSize;
    const uint32_t* entry = copyProgram.data();
    const uint32_t* end = entry + copyProgram.size();
    while (entry != end) {
        uint32_t kind = entry[0], count = entry[1];
        entry += 2;
        uint32_t width = kindWidths[kind];
        bool nullable = kind >= 6;
        bool string = (kind == stringKind) || (kind == nullableStringKind);
        for (uint32_t i = 0; i != count; ++i, entry += nullable ? 4 : 3) {
            uint32_t offset = entry[2];
            if (nullable && isNullBitSet(tuple + nullOffset, entry[3])) {
                // A NULL value may hold arbitrary bytes, so it is zeroed instead of having its
                // length or pointer interpreted. The NULL itself is recorded by the null bytes
                // copied at the end.
                memset(fixed + offset, 0, width);
                continue;
            }
            // Length 0 sends every non-string through the plain copy below, together with strings
            // of up to 12 bytes.
            uint32_t length = string ? stringLength(tuple + offset) : 0;
            if (length <= inlineStringLength) {
                memcpy(fixed + offset, tuple + offset, width);
                continue;
            }
            uint64_t pointer;
            memcpy(&pointer, tuple + offset + 8, sizeof(pointer));
            // The two top bits of the pointer word are not part of the address and must be cleared
            // before it is followed.
            memcpy(destination + pos, reinterpret_cast<const std::byte*>(pointer & pagedStringPointerMask), length);
            // The length and the four bytes after it stay; only the pointer half is replaced. Two
            // strings of 20 and 30 bytes starting at 30 get offsets 30 and 50, leaving pos at 80.
            memcpy(fixed + offset, tuple + offset, 8);
            memcpy(fixed + offset + 8, &pos, sizeof(pos));
            pos += length;
        }
    }
    if (nullBytes) memcpy(fixed + nullOffset, tuple + nullOffset, nullBytes);
}
//---------------------------------------------------------------------------
template <class Visit>
void PagedTupleLayout::forEachCopyEntry(Visit visit) const
// Group by group: one kind, one width and one null treatment per inner loop
{
    // With no attributes the program is empty, both pointers are equal and visit is not called.
    const uint32_t* entry = copyProgram.data();
    const uint32_t* end = entry + copyProgram.size();
    while (entry != end) {
        uint32_t kind = entry[0], count = entry[1];
        entry += 2;
        // The visitor gets a pointer to the entry: [1] is the page offset, [2] the tuple offset,
        // and [3] the null bit, which exists only for kinds from 6 on.
        uint32_t stride = kind >= 6 ? 4 : 3;
        for (uint32_t i = 0; i != count; ++i, entry += stride) visit(kind, entry);
    }
}
//---------------------------------------------------------------------------
std::byte* PagedTupleLayout::columnElement(const PagedSlotAddress& slot, uint32_t offset, uint32_t width) const
// The column at 80 + capacity x (offset + 8), then width bytes per slot
{
    // The width must be the one belonging to the offset, since it is the distance between slots:
    // slot 3 of a 16-byte column lies 48 bytes past the column's start. Widening first keeps the
    // product in 64 bits.
    return PagedPage::column(slot.page, offset) + uint64_t(width) * slot.slot;
}
//---------------------------------------------------------------------------
uint64_t PagedTupleLayout::slotStringBytes(const PagedSlotAddress& slot) const
// Long strings that are not NULL, read from the column elements
{
    uint64_t bytes = 0;
    // May stay null: without null bytes no attribute is nullable, so the pointer is not read
    // below.
    const std::byte* nulls = nullBytes ? columnElement(slot, nullOffset, nullBytes) : nullptr;
    for (auto& a : attributes) {
        if (!a.isString()) continue;
        if (a.isNullable() && isNullBitSet(nulls, a.nullBit)) continue;
        uint32_t length = stringLength(columnElement(slot, a.offset, 16));
        if (length > inlineStringLength) bytes += length;
    }
    return bytes;
}
//---------------------------------------------------------------------------
uint64_t PagedTupleLayout::storeHeapString(std::byte* page, const std::byte* bytes, uint32_t length)
// The heap grows downwards; heapUsed counts the bytes
{
    auto& h = PagedPage::leafHeader(page);
    // The caller must have made sure that length bytes are free below heapStart. With heapStart
    // 1500 a 20-byte string occupies 1480 to 1499 and 1480 is returned, counted from the end of
    // the leaf header.
    h.heapStart -= length;
    h.heapUsed += length;
    PageMemory::copy(page + PagedPage::leafHeaderSize + h.heapStart, bytes, length);
    return h.heapStart;
}
//---------------------------------------------------------------------------
template <class StringBytes>
void PagedTupleLayout::storeFixedPart(const std::byte* fixed, const PagedSlotAddress& slot, StringBytes stringBytes) const
// Column by column; long strings go into the target heap
{
    forEachCopyEntry([&](uint32_t kind, const uint32_t* entry) {
        uint32_t width = kindWidths[kind], offset = entry[2];
        std::byte* element = columnElement(slot, entry[1], width);
        const std::byte* value = fixed + offset;
        // Copies all 16 bytes of a string, including a second half that is only meaningful in the
        // source form; for long strings it is overwritten below with the new heap offset.
        PageMemory::copy(element, value, width);
        // Must come before the length test: the bytes of a NULL string need not form a valid
        // length or offset, and it takes no heap space.
        if (kind == nullableStringKind && isNullBitSet(fixed + nullOffset, entry[3])) return;
        if ((kind == stringKind || kind == nullableStringKind) && stringLength(value) > inlineStringLength) {
            // The callback turns the source form's offset into an address, which is how images and
            // other pages share this code.
            uint64_t heapOffset = storeHeapString(slot.page, stringBytes(value), stringLength(value));
            PageMemory::store(element + 8, heapOffset);
        }
    });
    if (nullBytes) PageMemory::copy(columnElement(slot, nullOffset, nullBytes), fixed + nullOffset, nullBytes);
}
//---------------------------------------------------------------------------
void PagedTupleLayout::storeImage(const std::byte* image, const PagedSlotAddress& slot) const
// Slot word, then the fixed part with strings read at their image offsets
{
    // encodeImage leaves the first 8 bytes unset, so the caller must have filled in the slot word
    // before the image gets here.
    PagedPage::setSlotWord(slot.page, slot.slot, PagedPage::loadWord(image));
    storeFixedPart(image + 8, slot, [image](const std::byte* value) { return image + PagedPage::loadWord(value + 8); });
}
//---------------------------------------------------------------------------
void PagedTupleLayout::moveSlot(const PagedSlotAddress& source, const PagedSlotAddress& target) const
// Through a fixed part in the source's page form; strings are read from the source heap
{
    // Holds no string bytes, only their offsets in the source heap, so the source page must stay
    // unchanged until the call ends. The source slot itself is not cleared.
    std::vector<std::byte> fixed(8 + tupleSize);
    copySlotToBuffer(source, fixed.data());
    PagedPage::setSlotWord(target.page, target.slot, PagedPage::loadWord(fixed.data()));
    const std::byte* data = source.page + PagedPage::leafHeaderSize;
    storeFixedPart(fixed.data() + 8, target, [data](const std::byte* value) { return data + PagedPage::loadWord(value + 8); });
}
//---------------------------------------------------------------------------
void PagedTupleLayout::loadImage(const PagedSlotAddress& slot, std::byte* destination) const
// The fixed part, then long strings appended with image-relative offsets
{
    // Also brings in the null bytes, which the visitor below tests in destination rather than on
    // the page.
    copySlotToBuffer(slot, destination);
    uint64_t pos = 8 + tupleSize;
    const std::byte* data = slot.page + PagedPage::leafHeaderSize;
    forEachCopyEntry([&](uint32_t kind, const uint32_t* entry) {
        if (kind != stringKind && kind != nullableStringKind) return;
        if (kind == nullableStringKind && isNullBitSet(destination + 8 + nullOffset, entry[3])) return;
        std::byte* value = destination + 8 + entry[2];
        uint32_t length = stringLength(value);
        if (length <= inlineStringLength) return;
        // The heap offset in the value must be used before the next line replaces it with the
        // image offset. Both this walk and encodeImage follow the copy program, so they append
        // strings in the same order.
        memcpy(destination + pos, data + PagedPage::loadWord(value + 8), length);
        memcpy(value + 8, &pos, sizeof(pos));
        pos += length;
    });
}
//---------------------------------------------------------------------------
void PagedTupleLayout::copySlotToBuffer(const PagedSlotAddress& slot, std::byte* buffer) const
// Slot word and every column element at its tuple offset
{
    uint64_t word = PagedPage::slotWord(slot.page, slot.slot);
    memcpy(buffer, &word, sizeof(word));
    forEachCopyEntry([&](uint32_t kind, const uint32_t* entry) {
        uint32_t width = kindWidths[kind];
        // Long strings keep their heap offset, so the buffer is only usable together with the page
        // it came from.
        memcpy(buffer + 8 + entry[2], columnElement(slot, entry[1], width), width);
    });
    if (nullBytes) memcpy(buffer + 8 + nullOffset, columnElement(slot, nullOffset, nullBytes), nullBytes);
}
//---------------------------------------------------------------------------
uint64_t PagedTupleLayout::descriptorBytes(const std::byte* descriptor)
// n + 3 words
{
    uint32_t n;
    memcpy(&n, descriptor, sizeof(n));
    // The words are the attribute count, valueBytes, deltaNullBytes and one index per attribute:
    // two attributes take 20 bytes. Widening first avoids a 32-bit overflow.
    return (uint64_t(n) + 3) * 4;
}
//---------------------------------------------------------------------------
uint64_t PagedTupleLayout::deltaDataBytes(const std::byte* descriptor)
// valueBytes + deltaNullBytes
{
    uint32_t sizes[2];
    memcpy(sizes, descriptor + 4, sizeof(sizes));
    return uint64_t(sizes[0]) + sizes[1];
}
//---------------------------------------------------------------------------
void PagedTupleLayout::copyDescriptor(const std::byte* descriptor, std::byte* destination)
// Verbatim
{
    memcpy(destination, descriptor, descriptorBytes(descriptor));
}
//---------------------------------------------------------------------------
void PagedTupleLayout::copyDeltaData(const std::byte* descriptor, const std::byte* data, std::byte* destination)
// Verbatim
{
    memcpy(destination, data, deltaDataBytes(descriptor));
}
//---------------------------------------------------------------------------
template <class Visit>
void PagedTupleLayout::forEachDeltaAttribute(const std::byte* descriptor, Visit visit) const
// Descriptor order; values back to back, nullable attributes numbered in that order
{
    uint32_t n;
    memcpy(&n, descriptor, sizeof(n));
    uint32_t nullable = 0;
    // With kinds 2, 11, 6, a descriptor listing attributes 2 and 0 puts their values at 0 and 1.
    // Attribute 2 has delta null bit 0 although its bit in the tuple is 1.
    uint64_t position = 0;
    for (uint32_t i = 0; i != n; ++i) {
        uint32_t index;
        memcpy(&index, descriptor + 12 + 4 * uint64_t(i), sizeof(index));
        // Each index must be below the number of attributes of this layout, so a descriptor only
        // fits the relation it was built for.
        auto& a = attributes[index];
        // Non-nullable attributes get ~0u, which visitors must not use as a bit number.
        visit(a, position, a.isNullable() ? nullable++ : ~0u);
        position += a.width();
    }
}
//---------------------------------------------------------------------------
void PagedTupleLayout::captureBeforeValues(const std::byte* descriptor, const PagedSlotAddress& slot, std::byte* destination) const
// Column elements into the values, null bits into the null-bit area
{
    // The null bits start directly behind valueBytes bytes of values, so that word must equal the
    // summed widths of the listed attributes.
    std::byte* nullArea = destination + descriptorValueBytes(descriptor);
    const std::byte* nulls = nullBytes ? columnElement(slot, nullOffset, nullBytes) : nullptr;
    forEachDeltaAttribute(descriptor, [&](const Attribute& a, uint64_t position, uint32_t k) {
        // A long string is saved as its 16-byte value with the heap offset, not its bytes. Writing
        // it back restores the string only while those heap bytes are still in place.
        memcpy(destination + position, columnElement(slot, a.offset, a.width()), a.width());
        if (a.isNullable()) setNullBit(nullArea, k, isNullBitSet(nulls, a.nullBit));
    });
}
//---------------------------------------------------------------------------
template <class ElementOf>
void PagedTupleLayout::applyDelta(const std::byte* descriptor, const std::byte* data, ElementOf elementOf, std::byte* nulls) const
// Values into the elements, null bits from the null-bit area
{
    const std::byte* nullArea = data + descriptorValueBytes(descriptor);
    forEachDeltaAttribute(descriptor, [&](const Attribute& a, uint64_t position, uint32_t k) {
        // String values are copied verbatim and the heap is left alone, so the second half of a
        // long string must already be a valid offset for the target page.
        PageMemory::copy(elementOf(a), data + position, a.width());
        // Translates from the delta's numbering k to the tuple's nullBit; bits of attributes
        // outside the descriptor keep their value.
        if (a.isNullable()) setNullBit(nulls, a.nullBit, isNullBitSet(nullArea, k));
    });
}
//---------------------------------------------------------------------------
uint32_t PagedTupleLayout::applyDeltaToSlot(const std::byte* descriptor, const PagedSlotAddress& slot, const std::byte* data) const
// Into the column elements of the slot
{
    // Null is fine here for a layout without nullable attributes, as applyDelta touches nulls only
    // for nullable ones.
    std::byte* nulls = nullBytes ? columnElement(slot, nullOffset, nullBytes) : nullptr;
    applyDelta(descriptor, data, [&](const Attribute& a) { return columnElement(slot, a.offset, a.width()); }, nulls);
    uint32_t n;
    memcpy(&n, descriptor, sizeof(n));
    return n;
}
//---------------------------------------------------------------------------
void PagedTupleLayout::applyDeltaToBuffer(const std::byte* descriptor, std::byte* buffer, const std::byte* data) const
// Into the fixed part behind the slot word
{
    // The 8 skips the slot word, which a delta does not change.
    applyDelta(descriptor, data, [&](const Attribute& a) { return buffer + 8 + a.offset; }, buffer + 8 + nullOffset);
}
//---------------------------------------------------------------------------
uint32_t PagedTupleLayout::descriptorValueBytes(const std::byte* descriptor)
// The second word
{
    uint32_t valueBytes;
    memcpy(&valueBytes, descriptor + 4, sizeof(valueBytes));
    return valueBytes;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
