#include "rts/storage/PagedTupleLayout.hpp"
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
    uint32_t offset = 0, nullable = 0;
    for (auto& [type, kind] : columns) {
        Attribute attribute{type, kind, offset, 0};
        if (attribute.isNullable()) attribute.nullBit = nullable++;
        offset += attribute.width();
        attributes.push_back(attribute);
    }
    nullOffset = offset;
    nullBytes = (nullable + 7) / 8;
    tupleSize = uint64_t(offset) + nullBytes;
    for (uint32_t kind : pagedCopyGroupOrder) {
        uint32_t count = static_cast<uint32_t>(std::count_if(attributes.begin(), attributes.end(), [kind](const Attribute& a) { return a.kind == kind; }));
        if (!count) continue;
        copyProgram.push_back(kind);
        copyProgram.push_back(count);
        for (uint32_t index = 0; index != attributes.size(); ++index) {
            auto& a = attributes[index];
            if (a.kind != kind) continue;
            copyProgram.insert(copyProgram.end(), {index, a.offset, a.offset});
            if (a.isNullable()) copyProgram.push_back(a.nullBit);
        }
    }
}
//---------------------------------------------------------------------------
void PagedTupleLayout::setNullBit(std::byte* nullArea, uint32_t bit, bool isNull)
// Least significant bit first
{
    auto mask = static_cast<std::byte>(1u << (bit % 8));
    if (isNull)
        nullArea[bit / 8] |= mask;
    else
        nullArea[bit / 8] &= ~mask;
}
//---------------------------------------------------------------------------
uint32_t PagedTupleLayout::stringLength(const std::byte* value)
// The first u32
{
    uint32_t length;
    memcpy(&length, value, sizeof(length));
    return length;
}
//---------------------------------------------------------------------------
uint64_t PagedTupleLayout::fixedPartStringBytes(const std::byte* tuple) const
// Long strings that are not NULL
{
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
                memset(fixed + offset, 0, width);
                continue;
            }
            uint32_t length = string ? stringLength(tuple + offset) : 0;
            if (length <= inlineStringLength) {
                memcpy(fixed + offset, tuple + offset, width);
                continue;
            }
            uint64_t pointer;
            memcpy(&pointer, tuple + offset + 8, sizeof(pointer));
            memcpy(destination + pos, reinterpret_cast<const std::byte*>(pointer & pagedStringPointerMask), length);
            memcpy(fixed + offset, tuple + offset, 8);
            memcpy(fixed + offset + 8, &pos, sizeof(pos));
            pos += length;
        }
    }
    if (nullBytes) memcpy(fixed + nullOffset, tuple + nullOffset, nullBytes);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
