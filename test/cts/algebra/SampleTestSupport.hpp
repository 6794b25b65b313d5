/*
 * Builds a TableSample in memory from rows of Values, so that tests know exactly which rows a
 * sample holds. The buffer starts with a header, followed by one block per column with room for
 * the rounded row count, then the null bytes row by row, and finally the characters of long
 * strings. Each row must have at least as many values as there are types.
 */
#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/storage/TableSample.hpp"
#include <cstring>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// The statistics of a relation of tableRows rows whose sample holds the
/// given rows of columns of the given types, laid out as the storage lays
/// them out (one Value per column; NULL values set the null bit)
inline TableSample makeTableSample(const std::vector<TypeWord>& types, const std::vector<std::vector<Value>>& rows, uint64_t tableRows) {
    RowLayout layout;
    layout.setTypes(types.data(), static_cast<uint32_t>(types.size()));
    TableSample sample;
    sample.cardinality = tableRows;
    uint32_t rowCount = static_cast<uint32_t>(rows.size());
    sample.resetBuffer(rowCount, layout.getTotalSize());
    uint64_t rounded = TableSample::roundedRows(rowCount);
    for (uint32_t row = 0; row < rowCount; ++row) {
        for (uint32_t column = 0; column < types.size(); ++column) {
            const Value& value = rows[row][column];
            auto& entry = layout.getEntries()[column];
            if (value.isNull) {
                // The null bytes start behind all column blocks. A null bit of 10, for example,
                // sets bit 2 (mask 4) in byte 1 of the row's null bytes.
                sample.buffer[TableSample::headerSize + rounded * layout.getDataSize() + row * layout.getNullByteCount() + entry.nullBit / 8] |= static_cast<uint8_t>(1u << (entry.nullBit % 8));
                continue;
            }
            uint8_t physicalClass = logicForType(types[column]).physicalClass();
            uint32_t width = physicalClassSizes[physicalClass];
            // Kept as an offset, not a pointer, because appending a long string below can
            // reallocate the buffer before the cell is written.
            uint64_t cell = TableSample::headerSize + rounded * entry.offset + row * width;
            if (physicalClass != static_cast<uint8_t>(PhysicalClass::String)) {
                std::memcpy(sample.buffer.data() + cell, value.payload, width);
                continue;
            }
            RuntimeString string = RuntimeString::create(value.text.data(), static_cast<uint32_t>(value.text.size()), 0);
            if (!string.isInline()) {
                // Long strings lie behind the columns, addressed by their offset
                string.word1 = sample.buffer.size();
                // Appended only after word1 took the old buffer size, which is where these
                // characters begin.
                sample.buffer.insert(sample.buffer.end(), value.text.begin(), value.text.end());
            }
            std::memcpy(sample.buffer.data() + cell, &string, sizeof(string));
        }
    }
    return sample;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
