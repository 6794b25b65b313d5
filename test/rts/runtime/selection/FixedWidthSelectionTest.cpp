/*
 * Checks selection primitive tables for 8-, 16-, 64- and 128-bit values, bools and the uniform
 * table. The broad tests build a column, one single constant and a pair of bounds, state the
 * expected order as a callback, and hand all of it to expectTableMatchesOracle; the order comes
 * either from plain machine comparison or from Value::compare. The narrower tests spell out exact
 * positions through selectRange and selectList. Ranges there are half-open, so 3 to 20 means the
 * 17 positions 3 to 19.
 */
#include "SelectionTestSupport.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/selection/FixedWidthSelection.hpp"
#include "rts/runtime/selection/SelectionVectors.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <limits>
#include <random>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace fixedwidthselectiontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::selectiontest;
using S = SelectionOp;
//---------------------------------------------------------------------------
/// A column of random values of T with the extremes and duplicates of the constants mixed in
template <typename T>
vector<T> gridOf(T c, T lo, T hi, uint32_t rows) {
    // The fixed seed yields the same column on each run, so a failure can be repeated.
    mt19937_64 random(7);
    vector<T> values;
    // For an unsigned T, min equals T(0) and T(-1) equals max, so the list then holds repeats.
    T specials[] = {numeric_limits<T>::min(), numeric_limits<T>::max(), T(0), T(1), T(-1), c, lo, hi};
    for (uint32_t p = 0; p < rows; ++p) {
        // Every third row walks through the eight specials: 100 rows give 34 picks, four full
        // rounds and two more. The next row stays within lo to lo + 4, for example -100 to -96, to
        // crowd the lower bound, and the last one spans the whole type.
        if (p % 3 == 0)
            values.push_back(specials[(p / 3) % size(specials)]);
        else if (p % 3 == 1)
            values.push_back(static_cast<T>(lo + static_cast<T>(random() % 5)));
        else
            values.push_back(static_cast<T>(random()));
    }
    return values;
}
//---------------------------------------------------------------------------
/// Checks a table of machine values T against an order
template <typename T>
void checkMachineTable(const SelectionPrimitiveTable& table, T c, T lo, T hi, function<int32_t(T, T)> order) {
    vector<T> values = gridOf<T>(c, lo, hi, 100);
    T bounds[2] = {lo, hi};
    // The oracle is given pointers to the values, c and bounds, and its callback captures them by
    // reference, so they must all outlive the check.
    SelectionOracleCase oracle{&table, values.data(), static_cast<uint32_t>(values.size())};
    oracle.single = &c;
    oracle.bounds = bounds;
    // k selects what position p is compared with: 0 is the single constant, 1 the lower bound, 2
    // the upper bound.
    oracle.order = [&](uint32_t p, int k) { return order(values[p], k == 0 ? c : (k == 1 ? lo : hi)); };
    expectTableMatchesOracle(oracle);
}
//---------------------------------------------------------------------------
/// The machine order
template <typename T>
int32_t machineOrder(T a, T b) {
    // Yields -1, 0 or 1 without subtracting the operands, which would wrap for wide unsigned
    // types: 5 against 1 << 63 gives 0 - 1 = -1.
    return (a > b) - (a < b);
}
//---------------------------------------------------------------------------
TEST(FixedWidthSelectionTest, TablesWithoutTypesAgreeWithMachineOrder) {
    checkMachineTable<int8_t>(selectiontables::signed8, -3, -100, 5, machineOrder<int8_t>);
    // The unsigned constants here and below have their top bit set, so a signed comparison would
    // order them wrongly: 200 would read as -56 and fall below the lower bound 100.
    checkMachineTable<uint8_t>(selectiontables::unsigned8, 200, 100, 250, machineOrder<uint8_t>);
    checkMachineTable<uint16_t>(selectiontables::unsigned16, 40000, 1, 50000, machineOrder<uint16_t>);
    checkMachineTable<uint64_t>(selectiontables::unsigned64, uint64_t(1) << 63, 5, ~uint64_t(0) - 3, machineOrder<uint64_t>);
}
//---------------------------------------------------------------------------
TEST(FixedWidthSelectionTest, TablesAgreeWithTheSqlComparisonOfTheirTypes) {
    // smallint, bigint, numeric and bignumeric through the comparison of
    // their literal values
    auto sqlOrder = [](TypeWord type, auto make) {
        // Captures by value because type and make are parameters of a call that has returned by
        // the time the comparison runs.
        return [type, make](auto a, auto b) { return Value::compare(make(type, a), make(type, b), nullptr, false); };
    };
    TypeWord smallint = typeword::make(SqlTypeId::SmallInt), bigint = typeword::make(SqlTypeId::BigInt), numeric = typeword::make(SqlTypeId::Numeric, 18, 2), bignumeric = typeword::make(SqlTypeId::BigNumeric, 38, 4);
    {
        SCOPED_TRACE("smallint");
        checkMachineTable<int16_t>(selectionPrimitivesForType(smallint), -7, -300, 300, sqlOrder(smallint, [](TypeWord t, int16_t v) { return Value::makeInt16(t, v); }));
    }
    {
        SCOPED_TRACE("bigint");
        checkMachineTable<int64_t>(selectionPrimitivesForType(bigint), int64_t(1) << 40, -1000, int64_t(1) << 62, sqlOrder(bigint, [](TypeWord t, int64_t v) { return Value::makeInt64(t, v); }));
    }
    {
        SCOPED_TRACE("numeric");
        // Uses the same 64-bit machine values as bigint, but the table lookup and the literals
        // both go through the numeric type.
        checkMachineTable<int64_t>(selectionPrimitivesForType(numeric), 250, -99, 12345, sqlOrder(numeric, [](TypeWord t, int64_t v) { return Value::makeInt64(t, v); }));
    }
    {
        SCOPED_TRACE("bignumeric");
        using int128 = __int128;
        // The constant's low half is zero and the upper bound's is 7, so both halves matter when
        // values share a high half with them.
        int128 c = int128(3) << 64, lo = -(int128(1) << 100), hi = (int128(5) << 64) | 7;
        mt19937_64 random(3);
        vector<int128> values;
        // Includes both sides of the carry between the halves: from 2^64 - 1 to 2^64 the low half
        // drops from all ones to zero although the value grows. Comparing low halves first would
        // reverse the two.
        for (int128 v : {int128(0), int128(-1), c, lo, hi, int128(~uint64_t(0)), int128(1) << 64, (int128(1) << 64) - 1}) values.push_back(v);
        // The high half is drawn from -5 to 5, so it often ties with that of the constant (3) or
        // the upper bound (5) and the random low half has to decide.
        for (int p = 0; p < 60; ++p) values.push_back((int128(static_cast<int64_t>(random() % 11) - 5) << 64) | random());
        int128 bounds[2] = {lo, hi};
        SelectionOracleCase oracle{&selectionPrimitivesForType(bignumeric), values.data(), static_cast<uint32_t>(values.size())};
        oracle.single = &c;
        oracle.bounds = bounds;
        oracle.order = [&](uint32_t p, int k) { return Value::compare(Value::makeInt128(bignumeric, values[p]), Value::makeInt128(bignumeric, k == 0 ? c : (k == 1 ? lo : hi)), nullptr, false); };
        expectTableMatchesOracle(oracle);
    }
    {
        SCOPED_TRACE("bool");
        TypeWord boolean = typeword::make(SqlTypeId::Bool);
        vector<uint8_t> values = {0, 1, 1, 0, 0, 0, 1, 1, 1, 0, 1};
        for (uint8_t c : {0, 1}) {
            // The second pair is inverted, so together with both constants the oracle also covers
            // ranges whose lower bound exceeds the upper one.
            uint8_t bounds[2][2] = {{0, 1}, {1, 0}};
            for (auto& bound : bounds) {
                SelectionOracleCase oracle{&selectionPrimitivesForType(boolean), values.data(), static_cast<uint32_t>(values.size())};
                oracle.single = &c;
                oracle.bounds = bound;
                oracle.order = [&](uint32_t p, int k) { return Value::compare(Value::makeBool(boolean, values[p]), Value::makeBool(boolean, k == 0 ? c : bound[k - 1]), nullptr, false); };
                expectTableMatchesOracle(oracle);
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST(FixedWidthSelectionTest, PositionTables) {
    using selection::bitPositionTable;
    using selection::foldedBitPositionTable;
    // The top byte is 15 minus the number of set bits, and the low bytes list the set positions in
    // ascending order. Mask 5 has bits 0 and 2 set, so the top byte is 13 and the bytes below hold
    // 0 and 2.
    EXPECT_EQ(bitPositionTable[0], uint64_t(15) << 56);
    EXPECT_EQ(bitPositionTable[5], (uint64_t(13) << 56) | (uint64_t(2) << 8));
    EXPECT_EQ(bitPositionTable[128], (uint64_t(14) << 56) | 7);
    // With all eight bits set the top byte is also the last position, 7, which still equals 15 -
    // 8, so the count can be read the same way for a full mask.
    EXPECT_EQ(bitPositionTable[255], 0x0706050403020100u);
    // Folded: bit 1 is lane 0, bit 0 lane 4
    EXPECT_EQ(foldedBitPositionTable[0x02], uint64_t(14) << 56);
    EXPECT_EQ(foldedBitPositionTable[0x01], (uint64_t(14) << 56) | 4);
    // Lanes 0 and 4 are both set and must come out in ascending lane order, although lane 4 has
    // the lower bit.
    EXPECT_EQ(foldedBitPositionTable[0x03], (uint64_t(13) << 56) | (uint64_t(4) << 8));
    EXPECT_EQ(foldedBitPositionTable[0xFF], 0x0706050403020100u);
}
//---------------------------------------------------------------------------
TEST(FixedWidthSelectionTest, NarrowOrdersAndVectorSteps) {
    uint8_t bytes[] = {0x7F, 0x80, 0xFF, 0x00};
    uint8_t c = 0x80;
    // The same bytes under both orders: unsigned, 0x7F and 0x00 lie below 0x80. Signed, 0x80 is
    // -128, so all the others exceed it.
    EXPECT_EQ(selectRange(selectiontables::unsigned8, S::lt, bytes, &c, 0, 4), (vector<uint32_t>{0, 3}));
    EXPECT_EQ(selectRange(selectiontables::signed8, S::gt, bytes, &c, 0, 4), (vector<uint32_t>{0, 2, 3}));
    // 17 positions: one vector step and one single value; all lanes or none qualifying
    vector<int8_t> same(40, 9);
    // The column goes on matching nine before position 3 and after position 19, so a step that
    // overruns either end would show up as extra positions.
    int8_t nine = 9, ten = 10;
    vector<uint32_t> all(17);
    for (uint32_t p = 0; p < 17; ++p) all[p] = p + 3;
    EXPECT_EQ(selectRange(selectiontables::signed8, S::eq, same.data(), &nine, 3, 20), all);
    EXPECT_EQ(selectRange(selectiontables::signed8, S::eq, same.data(), &ten, 3, 20), vector<uint32_t>{});
    vector<int16_t> wide(40, -5);
    int16_t minusFive = -5;
    EXPECT_EQ(selectRange(selectiontables::signed16, S::le, wide.data(), &minusFive, 3, 20), all);
}
//---------------------------------------------------------------------------
TEST(FixedWidthSelectionTest, SignednessOfWideValues) {
    uint64_t values[] = {uint64_t(1) << 63, 5};
    uint64_t c = 5;
    // 1 << 63 is above 5 as unsigned but the most negative value as signed, so position 0
    // qualifies for gt in one table and lt in the other.
    EXPECT_EQ(selectRange(selectiontables::unsigned64, S::gt, values, &c, 0, 2), vector<uint32_t>{0});
    EXPECT_EQ(selectRange(selectiontables::signed64, S::lt, values, &c, 0, 2), vector<uint32_t>{0});
    // 128-bit: low half first; the low half is unsigned, the high half signed
    uint64_t wide[][2] = {{~uint64_t(0), 0}, {0, 0}, {~uint64_t(0), ~uint64_t(0)}};
    // The three rows are 2^64 - 1, 0 and -1. Reading the low half as signed would turn the first
    // negative; reading the high half as unsigned would turn the last positive.
    uint64_t zero[2] = {0, 0};
    EXPECT_EQ(selectRange(selectiontables::signed128, S::gt, wide, zero, 0, 3), vector<uint32_t>{0});
    EXPECT_EQ(selectRange(selectiontables::signed128, S::lt, wide, zero, 0, 3), vector<uint32_t>{2});
}
//---------------------------------------------------------------------------
TEST(FixedWidthSelectionTest, DegenerateRanges) {
    vector<int64_t> values = {1, 2, 3, 4, 5, 6};
    int64_t inverted[2] = {5, 2}, same[2] = {3, 3};
    int64_t three = 3;
    // No value is both at least 5 and at most 2, while each one is below 5 or above 2, so the
    // complement keeps everything.
    EXPECT_EQ(selectRange(selectiontables::signed64, S::closedRange, values.data(), inverted, 0, 6), vector<uint32_t>{});
    EXPECT_EQ(selectRange(selectiontables::signed64, S::outsideRange, values.data(), inverted, 0, 6), (vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(selectRange(selectiontables::signed64, S::closedRange, values.data(), same, 0, 6), selectRange(selectiontables::signed64, S::eq, values.data(), &three, 0, 6));
    // With equal bounds, one open side is enough to exclude the value 3 itself, leaving nothing.
    for (S op : {S::leftOpenRange, S::rightOpenRange, S::openRange}) EXPECT_EQ(selectRange(selectiontables::signed64, op, values.data(), same, 0, 6), vector<uint32_t>{});
}
//---------------------------------------------------------------------------
TEST(FixedWidthSelectionTest, UniformTableReadsNoValues) {
    const auto& table = selectionPrimitivesForType(typeword::arrayOf(typeword::make(SqlTypeId::Integer)));
    EXPECT_EQ(&table, &selectiontables::uniform);
    vector<uint32_t> tenToNineteen;
    for (uint32_t p = 10; p < 20; ++p) tenToNineteen.push_back(p);
    // The null pointers stand for values and constant, so the table must decide from the operator
    // alone. It acts as if all values were equal: eq and closedRange keep everything, lt and
    // outsideRange nothing.
    EXPECT_EQ(selectRange(table, S::eq, nullptr, nullptr, 10, 20), tenToNineteen);
    EXPECT_EQ(selectRange(table, S::lt, nullptr, nullptr, 10, 20), vector<uint32_t>{});
    // A dense list given by its ends comes back fully written
    vector<uint32_t> list = {4, 0, 0, 0, 8};
    // Five entries from 4 to 8 make the list dense, since 8 - 4 + 1 = 5; the zeros between are
    // placeholders that must be replaced by 5, 6 and 7.
    EXPECT_EQ(selectList(table, S::closedRange, list, nullptr, nullptr), (vector<uint32_t>{4, 5, 6, 7, 8}));
    EXPECT_EQ(selectList(table, S::outsideRange, list, nullptr, nullptr), vector<uint32_t>{});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
