#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include <gtest/gtest.h>
#include <functional>
#include <random>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::selectiontest {
//---------------------------------------------------------------------------
/// The name of an operation, for messages
inline const char* opName(uint32_t op) {
    static const char* const names[] = {"isNull", "isNotNull", "eq", "ne", "lt", "le", "gt", "ge", "closedRange", "leftOpenRange", "rightOpenRange", "openRange", "outsideRange"};
    return names[op];
}
//---------------------------------------------------------------------------
/// A column with its constants and an oracle: order(p, k) is the three-way
/// order of the value of position p against constant k (0: the single
/// constant, 1: lo, 2: hi), as the type's own comparison decides it
struct SelectionOracleCase {
    /// The table under test
    const SelectionPrimitiveTable* table;
    /// The column
    const void* column;
    /// Its number of positions
    uint32_t rows;
    /// The base of out-of-line strings
    const uint8_t* stringBase = nullptr;
    /// The type word passed through
    TypeWord type = 0;
    /// The collation passed through
    ResolvedCollation collation{};
    /// The single constant
    const void* single = nullptr;
    /// lo followed by hi
    const void* bounds = nullptr;
    /// The oracle
    std::function<int32_t(uint32_t, int)> order = {};
};
//---------------------------------------------------------------------------
/// Does the oracle keep position p for an operation?
inline bool oracleKeeps(const SelectionOracleCase& c, uint32_t op, uint32_t p) {
    if (op < 8) {
        int32_t o = c.order(p, 0);
        switch (op) {
            case 2: return o == 0;
            case 3: return o != 0;
            case 4: return o < 0;
            case 5: return o <= 0;
            case 6: return o > 0;
            default: return o >= 0;
        }
    }
    int32_t low = -c.order(p, 1), high = c.order(p, 2);
    switch (op) {
        case 8: return low <= 0 && high <= 0;
        case 9: return low < 0 && high <= 0;
        case 10: return low <= 0 && high < 0;
        case 11: return low < 0 && high < 0;
        default: return low > 0 || high > 0;
    }
}
//---------------------------------------------------------------------------
/// Checks every comparison entry in both forms against the oracle: range
/// forms over windows of every alignment, list forms over sparse lists and
/// over dense lists given only by their two ends
inline void expectTableMatchesOracle(const SelectionOracleCase& c) {
    std::mt19937 random(42);
    for (uint32_t op = 2; op < 13; ++op) {
        SCOPED_TRACE(opName(op));
        const void* constants = (op < 8) ? c.single : c.bounds;
        std::vector<uint32_t> all;
        for (uint32_t p = 0; p < c.rows; ++p)
            if (oracleKeeps(c, op, p)) all.push_back(p);
        auto expectedIn = [&](uint32_t begin, uint32_t end) {
            std::vector<uint32_t> expected;
            for (uint32_t p : all)
                if (p >= begin && p < end) expected.push_back(p);
            return expected;
        };
        // Range form: windows starting at several offsets, lengths covering every remainder
        for (uint32_t begin : {0u, 1u, 3u, 7u}) {
            for (uint32_t end = begin; end <= c.rows; end += (end - begin < 40) ? 1 : 13) {
                std::vector<uint32_t> out(end - begin + 1, 0xDEADBEEF);
                uint32_t n = c.table->range[op](out.data(), c.column, constants, c.stringBase, c.type, begin, c.collation, end);
                ASSERT_EQ(out[end - begin], 0xDEADBEEF) << "written beyond the range";
                out.resize(n);
                ASSERT_EQ(out, expectedIn(begin, end)) << "range [" << begin << ", " << end << ")";
            }
        }
        // List form, dense: only the two ends are written
        for (uint32_t count : {1u, 2u, 5u, 17u}) {
            if (count + 2 > c.rows) continue;
            std::vector<uint32_t> list(count, 0xFFFFFFF0u);
            list[0] = 2;
            list[count - 1] = 2 + count - 1;
            uint32_t n = c.table->list[op](count, list.data(), c.column, constants, c.stringBase, c.type, c.collation);
            list.resize(n);
            ASSERT_EQ(list, expectedIn(2, 2 + count)) << "dense list of " << count;
        }
        // List form, sparse: random subsets
        for (int round = 0; round < 4; ++round) {
            std::vector<uint32_t> list, expected;
            for (uint32_t p = 0; p < c.rows; ++p)
                if (random() % 3 == 0) list.push_back(p);
            if (list.size() < 2 || list.back() - list.front() + 1 == list.size()) continue;
            for (uint32_t p : list)
                if (oracleKeeps(c, op, p)) expected.push_back(p);
            uint32_t n = c.table->list[op](static_cast<uint32_t>(list.size()), list.data(), c.column, constants, c.stringBase, c.type, c.collation);
            list.resize(n);
            ASSERT_EQ(list, expected) << "sparse list, round " << round;
        }
        // An empty list reads nothing; an empty range keeps nothing
        uint32_t none = 0;
        EXPECT_EQ(c.table->list[op](0, &none, nullptr, nullptr, nullptr, c.type, c.collation), 0u);
        EXPECT_EQ(c.table->range[op](&none, c.column, constants, c.stringBase, c.type, 5, c.collation, 5), 0u);
    }
}
//---------------------------------------------------------------------------
/// Runs one entry in range form over [begin, end) and returns the positions
inline std::vector<uint32_t> selectRange(const SelectionPrimitiveTable& table, SelectionOp op, const void* column, const void* constants, uint32_t begin, uint32_t end, TypeWord type = 0, const uint8_t* stringBase = nullptr, ResolvedCollation collation = {}) {
    std::vector<uint32_t> out(end - begin + 1);
    out.resize(table.range[static_cast<uint32_t>(op)](out.data(), column, constants, stringBase, type, begin, collation, end));
    return out;
}
//---------------------------------------------------------------------------
/// Runs one entry in list form and returns the kept positions
inline std::vector<uint32_t> selectList(const SelectionPrimitiveTable& table, SelectionOp op, std::vector<uint32_t> positions, const void* column, const void* constants, TypeWord type = 0, const uint8_t* stringBase = nullptr, ResolvedCollation collation = {}) {
    positions.resize(table.list[static_cast<uint32_t>(op)](static_cast<uint32_t>(positions.size()), positions.data(), column, constants, stringBase, type, collation));
    return positions;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
namespace talvo::selectiontest {
//---------------------------------------------------------------------------
/// A column of 16-byte string values as blocks store them: up to 12 bytes
/// inline, longer strings as the offset of their bytes in a string area
struct StoredStrings {
    /// The texts
    std::vector<std::string> texts;
    /// The stored values
    std::vector<RuntimeString> column;
    /// The out-of-line bytes
    std::string area;

    /// Constructor; stores the values in order
    explicit StoredStrings(std::vector<std::string> values) : texts(std::move(values)) {
        for (auto& text : texts) {
            RuntimeString value = RuntimeString::create(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Persistent);
            if (!value.isInline()) {
                value.word1 = area.size();
                area += text;
            }
            column.push_back(value);
        }
        // Never empty, so that the base is a valid address
        area.push_back('\0');
    }
    /// The base the offsets are relative to
    const uint8_t* stringBase() const { return reinterpret_cast<const uint8_t*>(area.data()); }
    /// The number of values
    uint32_t rows() const { return static_cast<uint32_t>(column.size()); }
};
//---------------------------------------------------------------------------
/// A persistent RuntimeString over a text that outlives it
inline RuntimeString constantString(const std::string& text) {
    return RuntimeString::create(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Persistent);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
