/*
 * Checks the 32-bit selection tables, signed and unsigned, against an order given as a callback,
 * then pins down exact results for small columns. The oracle tests mix extremes, the constants
 * themselves and seeded random values. The later tests cover the nibble lookup table, sparse
 * position lists, lists given only by their ends, and inverted bounds.
 */
#include "SelectionTestSupport.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/selection/Int32Selection.hpp"
#include "rts/runtime/selection/SelectionVectors.hpp"
#include <gtest/gtest.h>
#include <random>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace int32selectiontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::selectiontest;
using S = SelectionOp;
//---------------------------------------------------------------------------
TEST(Int32SelectionTest, IntegerAgreesWithTheSqlComparison) {
    TypeWord integer = typeword::make(SqlTypeId::Integer);
    mt19937 random(11);
    int32_t c = -17, lo = -40, hi = 1 << 30;
    vector<int32_t> values = {INT32_MIN, INT32_MAX, 0, -1, 1, c, lo, hi};
    // Odd rows span the whole type, while even rows fall in -40 to 9, so they crowd the lower
    // bound and can hit the constant -17.
    for (int p = 0; p < 90; ++p) values.push_back((p % 2) ? static_cast<int32_t>(random()) : lo + static_cast<int32_t>(random() % 50));
    int32_t bounds[2] = {lo, hi};
    SelectionOracleCase oracle{&selectionPrimitivesForType(integer), values.data(), static_cast<uint32_t>(values.size())};
    oracle.single = &c;
    oracle.bounds = bounds;
    oracle.order = [&](uint32_t p, int k) { return Value::compare(Value::makeInt32(integer, values[p]), Value::makeInt32(integer, k == 0 ? c : bounds[k - 1]), nullptr, false); };
    expectTableMatchesOracle(oracle);
}
//---------------------------------------------------------------------------
TEST(Int32SelectionTest, DatesAndCharactersCompareUnsigned) {
    // Comparing addresses proves that both types share this one table, so the oracle below can use
    // it directly.
    for (SqlTypeId id : {SqlTypeId::Date, SqlTypeId::Char1}) EXPECT_EQ(&selectionPrimitivesForType(typeword::make(id)), &selectiontables::unsigned32);
    mt19937 random(5);
    // The constants straddle the sign bit. Read as signed, lo would be INT32_MAX and hi would be
    // -1, so the range would be inverted and come out empty.
    uint32_t c = 1u << 31, lo = (1u << 31) - 1, hi = ~0u;
    vector<uint32_t> values = {0, 1, c, lo, hi, hi - 1};
    for (int p = 0; p < 70; ++p) values.push_back(static_cast<uint32_t>(random()) ^ ((p % 2) ? 0x80000000u : 0));
    uint32_t bounds[2] = {lo, hi};
    SelectionOracleCase oracle{&selectiontables::unsigned32, values.data(), static_cast<uint32_t>(values.size())};
    oracle.single = &c;
    oracle.bounds = bounds;
    oracle.order = [&](uint32_t p, int k) {
        uint32_t other = k == 0 ? c : bounds[k - 1];
        // Subtracting the two comparison results gives -1, 0 or 1; subtracting the values would
        // wrap, as in 0 - hi = 1.
        return (values[p] > other) - (values[p] < other);
    };
    expectTableMatchesOracle(oracle);
}
//---------------------------------------------------------------------------
TEST(Int32SelectionTest, NibblePositionTable) {
    using selection::nibblePositionTable;
    // Here the top byte is the plain count of set bits, unlike the 15-minus-count form of
    // bitPositionTable. Mask 5 gives count 2 with positions 0 and 2.
    EXPECT_EQ(nibblePositionTable[0], 0u);
    EXPECT_EQ(nibblePositionTable[5], (uint64_t(2) << 56) | (uint64_t(2) << 8));
    EXPECT_EQ(nibblePositionTable[15], (uint64_t(4) << 56) | 0x03020100u);
}
//---------------------------------------------------------------------------
TEST(Int32SelectionTest, ListsAndSteps) {
    vector<int32_t> values = {0, 0, 0, 5, 0, 0, 0, 5, 5, -1};
    int32_t five = 5, zero = 0;
    // Three entries spanning 3 to 8 are not dense, so each listed position is looked up by itself.
    EXPECT_EQ(selectList(selectiontables::signed32, S::eq, {3, 7, 8}, values.data(), &five), (vector<uint32_t>{3, 7, 8}));
    // Position 0 also holds a value below 5 but is not listed, so it must not appear.
    EXPECT_EQ(selectList(selectiontables::signed32, S::lt, {3, 7, 9}, values.data(), &five), (vector<uint32_t>{9}));
    // A list given by its two ends is the range, whatever lies between
    vector<uint32_t> dense = {2, 999, 999, 999, 999, 7};
    // Six entries from 2 to 7 are dense, as 7 - 2 + 1 = 6. The 999s lie beyond the ten values, so
    // using them as positions would read out of bounds.
    EXPECT_EQ(selectList(selectiontables::signed32, S::gt, dense, values.data(), &zero), selectRange(selectiontables::signed32, S::gt, values.data(), &zero, 2, 8));
    // The only match is the last of ten positions, which steps of four or eight leave over for the
    // remainder.
    EXPECT_EQ(selectRange(selectiontables::signed32, S::lt, values.data(), &zero, 0, 10), vector<uint32_t>{9});
    int32_t inverted[2] = {5, 0};
    EXPECT_EQ(selectRange(selectiontables::signed32, S::closedRange, values.data(), inverted, 0, 10), vector<uint32_t>{});
    // Each value is below 5 or above 0, so all ten positions stay.
    EXPECT_EQ(selectRange(selectiontables::signed32, S::outsideRange, values.data(), inverted, 0, 10).size(), 10u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
