#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/index/IndexKeyFunctions.hpp"
#include "cts/codegen/index/PartitionedIndexLogic.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/index/BTreeNode.hpp"
#include "rts/index/KeyDescription.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// A column of a test index: its type and order, and the collation name ("" for none)
struct IndexTestColumn {
    /// The column type
    TypeWord type;
    /// Ascending order?
    bool ascending = true;
    /// NULL first?
    bool nullsFirst = false;
    /// The collation name
    const char* collation = "";
};
//---------------------------------------------------------------------------
/// One value of a test key. Integers of every width, numerics, dates and
/// timestamps live in integer (bignumerics in wide), doubles in real, strings in text.
struct IndexTestValue {
    /// Is it NULL?
    bool null = false;
    /// An integer value
    int64_t integer = 0;
    /// A 128-bit value
    __int128 wide = 0;
    /// A double
    double real = 0;
    /// A string
    std::string text;
};
//---------------------------------------------------------------------------
/// A test key: one value per index column, then the tid word
struct IndexTestKey {
    /// The column values
    std::vector<IndexTestValue> values;
    /// The tid word, flag bits included
    uint64_t tid = 0;
};
//---------------------------------------------------------------------------
/// A table with one column per test column and an index over all of them in order
struct IndexTestCatalog {
    /// The table
    CatalogTable table;
    /// The index
    CatalogIndex index;

    /// Constructor
    IndexTestCatalog(const std::vector<IndexTestColumn>& columns, bool unique) {
        for (uint32_t i = 0; i < columns.size(); ++i) {
            Collation collate = parseCollationName(columns[i].collation);
            table.columns.push_back(TableColumn{"c" + std::to_string(i), columns[i].type, collate, ""});
            index.columns.push_back(IndexColumn{i, columns[i].ascending, columns[i].nullsFirst, collate});
        }
        index.unique = unique;
    }
};
//---------------------------------------------------------------------------
/// The reference order of the test values of one column, ascending with NULL as the largest
inline int compareIndexTestValues(const IndexTestColumn& column, const IndexTestValue& a, const IndexTestValue& b) {
    auto sign = [](auto x, auto y) { return (x < y) ? -1 : ((y < x) ? 1 : 0); };
    switch (static_cast<SqlTypeId>(typeword::id(column.type))) {
        case SqlTypeId::BigNumeric:
        case SqlTypeId::Interval: return sign(a.wide, b.wide);
        case SqlTypeId::Double:
            if (std::isnan(a.real)) return std::isnan(b.real) ? 0 : 1;
            if (std::isnan(b.real)) return -1;
            return sign(a.real, b.real);
        case SqlTypeId::Text: {
            std::string l = a.text, r = b.text;
            if (*column.collation) {
                // Case-insensitive collations of letters and digits: the lower-case byte order
                for (auto& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            return sign(l, r);
        }
        default: return sign(a.integer, b.integer);
    }
}
//---------------------------------------------------------------------------
/// The reference index order of two keys from attribute start on,
/// ignoring the last ignoredSuffix attributes as the generated functions do
inline int compareIndexTestKeys(const std::vector<IndexTestColumn>& columns, const IndexTestKey& a, const IndexTestKey& b, uint32_t start, uint32_t ignoredSuffix) {
    uint32_t count = static_cast<uint32_t>(columns.size()) + 1;
    int result = 0;
    for (uint32_t i = start; i < count; ++i) {
        if (i + 1 == count) {
            uint64_t mask = 0x0fffffffffffffffull;
            result = ((a.tid & mask) < (b.tid & mask)) ? -1 : ((a.tid & mask) > (b.tid & mask));
        } else {
            const IndexTestColumn& column = columns[i];
            const IndexTestValue &l = a.values[i], &r = b.values[i];
            if (l.null || r.null)
                result = (l.null && r.null) ? 0 : ((l.null == column.nullsFirst) ? -1 : 1);
            else
                result = column.ascending ? compareIndexTestValues(column, l, r) : -compareIndexTestValues(column, l, r);
        }
        if (result || ignoredSuffix >= count - 1 - i) return result;
    }
    return result;
}
//---------------------------------------------------------------------------
/// The key description of a prepared logic, writable: the function handles
/// are called through it, as the B-tree calls them
inline KeyDescription& callableKeys(const PartitionedIndexLogic& logic) { return const_cast<KeyDescription&>(logic.keyDescription()); }
//---------------------------------------------------------------------------
/// The sign of a comparison result
inline int indexTestSign(int32_t value) { return (value > 0) - (value < 0); }
//---------------------------------------------------------------------------
/// Materialised keys in the layout of a key description. Long strings
/// point at bytes owned by the builder.
class IndexTestKeys {
    /// The description
    const KeyDescription& description;
    /// The string bytes
    std::deque<std::string> strings;

    public:
    /// Constructor
    explicit IndexTestKeys(const KeyDescription& description) : description(description) {}

    /// The key as a materialised key, in words
    std::vector<uint64_t> materialise(const std::vector<IndexTestColumn>& columns, const IndexTestKey& key) {
        std::vector<uint64_t> words((description.keySize + 7) / 8 + 1, 0);
        auto* bytes = reinterpret_cast<uint8_t*>(words.data());
        for (uint32_t i = 0; i < description.attributeCount; ++i) {
            const KeyAttribute& attribute = description.attributes[i];
            uint8_t* slot = bytes + attribute.offset;
            if (i + 1 == description.attributeCount) {
                std::memcpy(slot, &key.tid, 8);
                continue;
            }
            const IndexTestValue& value = key.values[i];
            if (value.null) {
                bytes[description.fixedSize + attribute.nullBit / 8] |= uint8_t(1u << (attribute.nullBit % 8));
                continue;
            }
            uint32_t kind = attribute.kind % 6;
            if (kind == 5) {
                const std::string& text = strings.emplace_back(value.text);
                RuntimeString s = RuntimeString::create(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Persistent);
                std::memcpy(slot, &s, 16);
            } else if (typeword::id(columns[i].type) == static_cast<uint8_t>(SqlTypeId::Double)) {
                std::memcpy(slot, &value.real, 8);
            } else if (kind == 4) {
                std::memcpy(slot, &value.wide, 16);
            } else {
                std::memcpy(slot, &value.integer, size_t(1) << kind);
            }
        }
        return words;
    }
    /// The keys as materialised keys
    std::vector<std::vector<uint64_t>> materialiseAll(const std::vector<IndexTestColumn>& columns, const std::vector<IndexTestKey>& keys) {
        std::vector<std::vector<uint64_t>> result;
        for (auto& key : keys) result.push_back(materialise(columns, key));
        return result;
    }
};
//---------------------------------------------------------------------------
/// A leaf page image in the node format the leaf search reads: the entry
/// count at byte 24, the entries behind the 72-byte header and a full-size
/// key slot, long strings as offsets from the page start into a string area
/// that grows down from the page end
class IndexTestPage {
    /// The page bytes
    std::vector<uint64_t> words;
    /// The description
    const KeyDescription& description;
    /// The start attribute
    uint32_t start;
    /// The begin of the string area
    uint32_t stringsBegin;

    public:
    /// The page size
    static constexpr uint32_t pageSize = 65536;

    /// Constructor, empty
    IndexTestPage(const KeyDescription& description, uint32_t start) : words(pageSize / 8, 0), description(description), start(start), stringsBegin(pageSize) {}

    /// The page start
    uint8_t* data() { return reinterpret_cast<uint8_t*>(words.data()); }
    /// The end of the page, the end of its string area
    uint8_t* end() { return data() + pageSize; }
    /// The number of entries
    uint32_t count() { return BTreeNode::header(reinterpret_cast<const std::byte*>(data())).count; }
    /// The entry at a position
    uint8_t* entry(uint32_t position) { return data() + BTreeNode::leafHeaderSize + description.fullStride() + position * description.entryStride(start); }
    /// Appends the stored part of a materialised key, moving its long strings into the string area
    void append(const std::vector<uint64_t>& key) {
        uint32_t position = count();
        uint8_t* target = entry(position);
        auto* source = reinterpret_cast<const uint8_t*>(key.data());
        uint32_t from = description.attributes[start].offset;
        std::memcpy(target, source + from, description.keySize - from);
        for (uint32_t i = start; i < description.attributeCount; ++i) {
            if (description.attributes[i].kind % 6 != 5) continue;
            RuntimeString s;
            std::memcpy(&s, source + description.attributes[i].offset, 16);
            if (s.isInline()) continue;
            stringsBegin -= s.length();
            std::memcpy(data() + stringsBegin, s.data(), s.length());
            uint64_t offset = stringsBegin;
            std::memcpy(target + description.attributes[i].offset - from + 8, &offset, 8);
            // Bytes at the original address would hide a missing relocation
        }
        BTreeNode::header(reinterpret_cast<std::byte*>(data())).count = position + 1;
    }
};
//---------------------------------------------------------------------------
/// Test values of a column type: few distinct values so that keys repeat, the extremes of each width included
inline std::vector<IndexTestValue> indexTestDomain(TypeWord type) {
    std::vector<IndexTestValue> domain;
    auto integer = [&](int64_t v) { domain.push_back(IndexTestValue{false, v, 0, 0, {}}); };
    switch (static_cast<SqlTypeId>(typeword::id(type))) {
        case SqlTypeId::Bool: integer(0), integer(1); break;
        case SqlTypeId::SmallInt:
            for (int64_t v : {-32768, -2, 0, 1, 7, 32767}) integer(v);
            break;
        case SqlTypeId::Integer:
            for (int64_t v : {int64_t(INT32_MIN), int64_t(-70000), int64_t(-1), int64_t(0), int64_t(3), int64_t(65536), int64_t(INT32_MAX)}) integer(v);
            break;
        case SqlTypeId::Date:
            for (int64_t v : {0, 1721426, 2440588, 2440589, 2488069}) integer(v);
            break;
        case SqlTypeId::Timestamp:
        case SqlTypeId::TimestampTZ:
            for (int64_t v : {int64_t(0), int64_t(210866803200000000), int64_t(210866803200000001), int64_t(211813488000000000)}) integer(v);
            break;
        case SqlTypeId::BigNumeric:
        case SqlTypeId::Interval:
            for (__int128 v : {-(__int128(1) << 100), __int128(-5), __int128(0), __int128(1) << 64, (__int128(1) << 64) - 1, __int128(1) << 100}) domain.push_back(IndexTestValue{false, 0, v, 0, {}});
            break;
        case SqlTypeId::Double:
            for (double v : {-HUGE_VAL, -1.5, -0.0, 0.0, 1e-300, 2.5, HUGE_VAL, std::nan("")}) domain.push_back(IndexTestValue{false, 0, 0, v, {}});
            break;
        case SqlTypeId::Text:
            for (const char* v : {"", "a", "B", "ab", "Ab", "abcdefghijkl", "ABCDEFGHIJKL", "abcdefghijklm", "abcdefghijklmn", "abcdefghijkz", "b2", "zzzzzzzzzzzzzzzzzzzzzzzzzzzzz", "Zzzzzzzzzzzzzzzzzzzzzzzzzzzzy"}) domain.push_back(IndexTestValue{false, 0, 0, 0, v});
            break;
        default:
            for (int64_t v : {INT64_MIN, int64_t(-4000000000), int64_t(-1), int64_t(0), int64_t(2), int64_t(4000000000), INT64_MAX}) integer(v);
            break;
    }
    if (typeword::isNullable(type)) domain.push_back(IndexTestValue{true, 0, 0, 0, {}});
    return domain;
}
//---------------------------------------------------------------------------
/// Pseudo-random keys over the domains of the columns, tids from a few values with random flag bits
inline std::vector<IndexTestKey> makeIndexTestKeys(const std::vector<IndexTestColumn>& columns, uint32_t count, uint64_t seed) {
    std::vector<std::vector<IndexTestValue>> domains;
    for (auto& column : columns) domains.push_back(indexTestDomain(column.type));
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    std::vector<IndexTestKey> keys(count);
    for (auto& key : keys) {
        for (auto& domain : domains) key.values.push_back(domain[next() % domain.size()]);
        key.tid = (next() % 4) | ((next() % 16) << 60);
        if (next() % 5 == 0) key.tid |= uint64_t(1) << 59;
    }
    return keys;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
