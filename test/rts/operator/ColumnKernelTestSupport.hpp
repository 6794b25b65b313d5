#pragma once
//---------------------------------------------------------------------------
#include "rts/operator/ColumnKernel.hpp"
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::kerneltestsupport {
//---------------------------------------------------------------------------
/// How the rows of a test column mark NULL
struct NullLayout {
    /// Does the column have indicators at all?
    bool present = false;
    /// The distance between the indicator bytes of consecutive rows
    int32_t stride = 1;
    /// The bit number of row 0's indicator
    uint32_t bit = 0;
};
/// The layouts worth covering: none, dense bytes, a wide stride with a
/// bit beyond the first byte, and a negative stride
inline const NullLayout nullLayouts[] = {{false, 1, 0}, {true, 1, 5}, {true, 3, 10}, {true, -2, 7}};
//---------------------------------------------------------------------------
/// A column chunk over owned values and null indicators
struct TestColumn {
    /// The values at their physical width
    std::vector<uint8_t> values;
    /// The indicator bytes
    std::vector<uint8_t> nulls;
    /// The chunk over both
    ColumnChunk chunk{};
};
//---------------------------------------------------------------------------
/// A chunk of the rows (width bytes each) with row i NULL when isNull[i]
inline TestColumn makeColumn(const void* rows, uint32_t count, unsigned width, const std::vector<bool>& isNull, NullLayout layout, uint64_t stringBase = 0) {
    TestColumn column;
    column.values.resize(static_cast<size_t>(count) * width + 1);
    if (count) std::memcpy(column.values.data(), rows, static_cast<size_t>(count) * width);
    column.chunk.values = column.values.data();
    column.chunk.stringBase = stringBase;
    column.chunk.count = count;
    if (layout.present) {
        size_t span = static_cast<size_t>(count + 1) * static_cast<size_t>(layout.stride < 0 ? -layout.stride : layout.stride) + (layout.bit >> 3) + 1;
        column.nulls.assign(span, 0);
        // With a negative stride row 0 lies at the end
        size_t base = layout.stride < 0 ? static_cast<size_t>(count) * static_cast<size_t>(-layout.stride) : 0;
        for (uint32_t row = 0; row < count; ++row) {
            uint8_t& byte = column.nulls[base + (layout.bit >> 3) + static_cast<int64_t>(row) * layout.stride];
            // Other bits of the byte are set to show they are not read
            byte = static_cast<uint8_t>(~(1u << (layout.bit & 7)));
            if (row < isNull.size() && isNull[row]) byte |= static_cast<uint8_t>(1u << (layout.bit & 7));
        }
        column.chunk.nulls = column.nulls.data() + base;
        column.chunk.nullStride = layout.stride;
        column.chunk.nullBit = layout.bit;
    }
    return column;
}
//---------------------------------------------------------------------------
/// The reference dictionary of the rows: the non-NULL ones sorted by the
/// three-way order, one of each run that equal calls the same; hasNull
/// tells whether a row was NULL
template <class T, class Order, class Equal>
std::vector<T> referenceDictionary(const std::vector<T>& rows, const std::vector<bool>& isNull, NullLayout layout, Order&& order, Equal&& equal, bool& hasNull) {
    std::vector<T> reference;
    hasNull = false;
    for (size_t row = 0; row < rows.size(); ++row) {
        if (layout.present && isNull[row])
            hasNull = true;
        else
            reference.push_back(rows[row]);
    }
    std::stable_sort(reference.begin(), reference.end(), [&](const T& a, const T& b) { return order(a, b) < 0; });
    reference.erase(std::unique(reference.begin(), reference.end(), equal), reference.end());
    return reference;
}
//---------------------------------------------------------------------------
/// A DictionaryBlock of fixed-width entries
inline std::vector<uint8_t> fixedBlock(const void* entries, uint32_t count, unsigned width) {
    std::vector<uint8_t> block(4 + static_cast<size_t>(count) * width);
    std::memcpy(block.data(), &count, 4);
    if (count) std::memcpy(block.data() + 4, entries, static_cast<size_t>(count) * width);
    return block;
}
/// A DictionaryBlock of string entries with 4- or 8-byte offsets
inline std::vector<uint8_t> stringBlock(const std::vector<std::string>& entries, bool wideOffsets) {
    uint32_t count = static_cast<uint32_t>(entries.size());
    unsigned width = wideOffsets ? 8 : 4;
    std::vector<uint8_t> block(4 + static_cast<size_t>(width) * (count + 1));
    std::memcpy(block.data(), &count, 4);
    uint64_t offset = 0;
    for (uint32_t i = 0; i <= count; ++i) {
        std::memcpy(block.data() + 4 + static_cast<size_t>(i) * width, &offset, width);
        if (i < count) offset += entries[i].size();
    }
    for (auto& entry : entries) block.insert(block.end(), entry.begin(), entry.end());
    return block;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
