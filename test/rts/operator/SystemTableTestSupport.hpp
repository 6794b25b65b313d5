#pragma once
//---------------------------------------------------------------------------
#include "rts/operator/SystemTableScanOperator.hpp"
#include "rts/operator/SystemTables.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::systemtabletest {
//---------------------------------------------------------------------------
/// A reader filled by Reader::init and destroyed at the end
struct ReaderStorage {
    alignas(8) uint8_t area[sizeof(SystemTableScanOperator::Reader)];

    /// Constructor; fills the reader with the rows of a table
    explicit ReaderStorage(uint32_t table) { SystemTableScanOperator::Reader::init(&reader(), 0, table); }
    ~ReaderStorage() { SystemTableScanOperator::Reader::destroy(&reader()); }
    ReaderStorage(const ReaderStorage&) = delete;
    ReaderStorage& operator=(const ReaderStorage&) = delete;
    /// The reader
    SystemTableScanOperator::Reader& reader() { return *reinterpret_cast<SystemTableScanOperator::Reader*>(area); }
};
//---------------------------------------------------------------------------
/// A little-endian value at an unaligned position, advancing it
template <typename T>
T readValue(const uint8_t*& position) {
    T value;
    std::memcpy(&value, position, sizeof(T));
    position += sizeof(T);
    return value;
}
//---------------------------------------------------------------------------
/// Decodes row i of a reader as generated code would, column by column
/// from the table's description; each value as text: "NULL", numbers in
/// decimal, bools "t"/"f", char1 as its character, a text array as "{}"
/// when empty or "{n bytes}". Checks that the row ends where the next
/// begins (or at the buffer end for the last row).
inline std::vector<std::string> decodeRow(SystemTableScanOperator::Reader& reader, SystemTable& table, uint64_t row) {
    const uint8_t* data = reader.buffer.data();
    auto offsetOf = [&](uint64_t i) {
        const uint8_t* slot = data + 8 + i * 8;
        return readValue<uint64_t>(slot);
    };
    const uint8_t* position = data + offsetOf(row);
    std::vector<std::string> values;
    for (auto& column : table.getTableObject().columns) {
        bool isNull = false;
        if (typeword::isNullable(column.type)) isNull = readValue<uint8_t>(position) == 1;
        std::ostringstream text;
        if (typeword::isArray(column.type)) {
            uint32_t length = readValue<uint32_t>(position);
            position += length;
            if (length)
                text << '{' << length << " bytes}";
            else
                text << "{}";
        } else {
            switch (static_cast<SqlTypeId>(typeword::id(column.type))) {
                case SqlTypeId::Bool: text << (readValue<uint8_t>(position) ? "t" : "f"); break;
                case SqlTypeId::SmallInt: text << readValue<int16_t>(position); break;
                case SqlTypeId::Integer: text << readValue<int32_t>(position); break;
                case SqlTypeId::Double: text << readValue<double>(position); break;
                case SqlTypeId::Char1: text << static_cast<char>(readValue<uint32_t>(position)); break;
                case SqlTypeId::Text: {
                    uint32_t length = readValue<uint32_t>(position);
                    text << std::string(reinterpret_cast<const char*>(position), length);
                    position += length;
                    break;
                }
                default: ADD_FAILURE() << "unexpected column type of " << column.name;
            }
        }
        values.push_back(isNull ? "NULL" : text.str());
        if (isNull) EXPECT_TRUE(text.str() == "" || text.str() == "0") << column.name << " holds a value behind its null byte";
    }
    const uint8_t* end = row + 1 < reader.rowCount ? data + offsetOf(row + 1) : data + reader.buffer.size();
    EXPECT_EQ(position, end) << "row " << row << " has another length than its columns";
    return values;
}
//---------------------------------------------------------------------------
/// The header value of a reader
inline uint64_t headerOf(const SystemTableScanOperator::Reader& reader) {
    uint64_t header;
    std::memcpy(&header, reader.buffer.data(), sizeof(header));
    return header;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
