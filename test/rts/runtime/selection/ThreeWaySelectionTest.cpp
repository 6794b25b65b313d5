/*
 * Checks the tables for doubles, intervals and bit strings, whose order is more than a comparison
 * of raw numbers or bytes. The tests share one pattern: confirm which table the type leads to,
 * fill a column with random or chosen values, describe it in a SelectionOracleCase whose order
 * calls the type's own comparison, and run expectTableMatchesOracle. Most then add a few results
 * written out by hand. The random generators have fixed seeds, so a failure repeats with the same
 * values.
 */
#include "SelectionTestSupport.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/selection/ThreeWaySelection.hpp"
#include "rts/runtime/types/BitRuntime.hpp"
#include "rts/runtime/types/IntervalRuntime.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <random>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace threewayselectiontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::selectiontest;
using S = SelectionOp;
//---------------------------------------------------------------------------
const double nan = numeric_limits<double>::quiet_NaN(), infinity = numeric_limits<double>::infinity();
//---------------------------------------------------------------------------
TEST(ThreeWaySelectionTest, DoublesAgreeWithTheSqlComparison) {
    TypeWord type = typeword::make(SqlTypeId::Double);
    ASSERT_EQ(&selectionPrimitivesForType(type), &selectiontables::doubles);
    // NaN appears twice and zero with both signs, so equality has to work on values whose bits or
    // built-in comparison would mislead it.
    vector<double> values = {nan, -0.0, 0.0, 1.0, -1.0, infinity, -infinity, 0.5, 1e300, -1e-300, nan, 2.0};
    mt19937 random(9);
    // Draws quarters from -1 to 1: 0 gives -1, 4 gives 0 and 8 gives 1. With nine possible values
    // many rows tie with the constants, which separates lt from le.
    for (int p = 0; p < 40; ++p) values.push_back(static_cast<double>(static_cast<int>(random() % 9)) / 4 - 1);
    const double singles[] = {1.0, nan, -0.0, infinity};
    // Pairs are matched to singles by index, so both arrays must grow together. The second has NaN
    // as its upper end, the third is inverted, and a closed range over the fourth keeps just the
    // NaN rows.
    const double boundPairs[][2] = {{-0.0, 0.0}, {-1.0, nan}, {1.0, -1.0}, {nan, nan}};
    for (size_t k = 0; k < size(singles); ++k) {
        SCOPED_TRACE(k);
        SelectionOracleCase oracle{&selectiontables::doubles, values.data(), static_cast<uint32_t>(values.size())};
        oracle.single = &singles[k];
        oracle.bounds = boundPairs[k];
        // The oracle's 1 and 2 for lo and hi become indices 0 and 1 of the pair.
        oracle.order = [&](uint32_t p, int which) { return Value::compare(Value::makeDouble(type, values[p]), Value::makeDouble(type, which == 0 ? singles[k] : boundPairs[k][which - 1]), nullptr, false); };
        expectTableMatchesOracle(oracle);
    }
    // NaN is equal to NaN and above every number
    vector<double> few = {nan, 2.0, -infinity};
    double one = 1.0, zeros[2] = {-0.0, 0.0};
    EXPECT_EQ(selectRange(selectiontables::doubles, S::eq, few.data(), &nan, 0, 3), vector<uint32_t>{0});
    EXPECT_EQ(selectRange(selectiontables::doubles, S::gt, few.data(), &one, 0, 3), (vector<uint32_t>{0, 1}));
    // NaN as the constant: the finite value and negative infinity are both below it, while the NaN
    // row is equal and stays out.
    EXPECT_EQ(selectRange(selectiontables::doubles, S::lt, few.data(), &nan, 0, 3), (vector<uint32_t>{1, 2}));
    vector<double> signedZeros = {0.0, -0.0, 1e-300};
    // Both zeros lie in the range from -0.0 to 0.0 because they compare equal; 1e-300 is just
    // above and is dropped.
    EXPECT_EQ(selectRange(selectiontables::doubles, S::closedRange, signedZeros.data(), zeros, 0, 3), (vector<uint32_t>{0, 1}));
}
//---------------------------------------------------------------------------
TEST(ThreeWaySelectionTest, IntervalsAgreeWithTheIntervalComparison) {
    ASSERT_EQ(&selectionPrimitivesForType(typeword::make(SqlTypeId::Interval)), &selectiontables::interval);
    mt19937 random(4);
    vector<IntervalValue> values;
    // The casts to signed types come before the subtraction, since the generator returns unsigned
    // numbers and could not go below zero. The small ranges make equal intervals likely.
    for (int p = 0; p < 60; ++p) values.push_back(IntervalValue{static_cast<int64_t>(random() % 5) - 2, static_cast<int32_t>(random() % 3) - 1, static_cast<int32_t>(random() % 3) - 1});
    // This row and the next hold fields at the limits of their types, where arithmetic inside a
    // comparison would overflow first. They bring the column to the 62 rows used below.
    values.push_back({INT64_MIN, 0, 0});
    values.push_back({0, INT32_MAX, INT32_MIN});
    IntervalValue c{1, 0, 0};
    IntervalValue bounds[2] = {{0, -1, 0}, {-2, 1, 0}};
    SelectionOracleCase oracle{&selectiontables::interval, values.data(), static_cast<uint32_t>(values.size())};
    oracle.single = &c;
    oracle.bounds = bounds;
    oracle.order = [&](uint32_t p, int which) { return IntervalRuntime::compareInterval(values[p], which == 0 ? c : bounds[which - 1]); };
    expectTableMatchesOracle(oracle);
    // Inverted bounds: closed keeps nothing, outside everything
    IntervalValue inverted[2] = {{0, 0, 1}, {0, 0, -1}};
    EXPECT_EQ(selectRange(selectiontables::interval, S::closedRange, values.data(), inverted, 0, 62), vector<uint32_t>{});
    // With lo above hi, a value that is not below lo is at least lo and therefore above hi, so
    // each of the 62 rows passes one of the two tests.
    EXPECT_EQ(selectRange(selectiontables::interval, S::outsideRange, values.data(), inverted, 0, 62).size(), 62u);
}
//---------------------------------------------------------------------------
TEST(ThreeWaySelectionTest, BitStringsAgreeWithTheBitComparison) {
    // bit(20): three data bytes per value; the declared length is passed for every value
    TypeWord bit20 = typeword::make(SqlTypeId::Bit, 20);
    ASSERT_EQ(&selectionPrimitivesForType(bit20), &selectiontables::bit);
    mt19937 random(2);
    vector<string> texts;
    // Twenty bits are 8 + 8 + 4, so the last byte uses its low four bits only. The first byte
    // stays within 0 to 3, which spreads the values below, between and above the bounds.
    for (int p = 0; p < 50; ++p) texts.push_back(string{static_cast<char>(random() % 4), static_cast<char>(random()), static_cast<char>(random() & 0x0F)});
    StoredStrings column(texts);
    // Taking row 3 as the constant guarantees that eq has a match. The explicit length 3 keeps the
    // zero bytes of lo, where a plain literal would stop.
    string c = texts[3], lo = string("\x01\x00\x00", 3), hi = string("\x02\xFF\x0F", 3);
    RuntimeString single = constantString(c), bounds[2] = {constantString(lo), constantString(hi)};
    SelectionOracleCase oracle{&selectiontables::bit, column.column.data(), column.rows(), column.stringBase(), bit20};
    oracle.single = &single;
    oracle.bounds = bounds;
    // The oracle gets the declared length 20 for both sides, as the selection gets it through the
    // type word.
    oracle.order = [&](uint32_t p, int which) { return BitRuntime::compare(constantString(texts[p]), which == 0 ? single : bounds[which - 1], 20, 20); };
    expectTableMatchesOracle(oracle);
}
//---------------------------------------------------------------------------
TEST(ThreeWaySelectionTest, VaryingBitStringsOrderByCountFirst) {
    TypeWord varying = typeword::make(SqlTypeId::BitVar);
    ASSERT_EQ(&selectionPrimitivesForType(varying), &selectiontables::bitVarying);
    // The count, then the bits; long values (over 12 bytes) live in the string area
    auto bits = [](uint32_t count, string data) { return string(reinterpret_cast<const char*>(&count), 4) + data; };
    // A count of 100 needs 13 data bytes, 17 with the count, so those two values go out of line.
    // They differ in their last byte only, 0x55 against 0x56.
    vector<string> texts = {bits(3, "\x07"), bits(5, "\x00"), bits(5, "\x01"), bits(3, "\x00"), bits(100, string(13, '\x55')), bits(100, string(12, '\x55') + "\x56"), bits(0, "")};
    StoredStrings column(texts);
    // The constant and both bounds equal rows of the column, at positions 1, 0 and 4, so open and
    // closed ends give different results.
    string c = bits(5, "\x00"), lo = bits(3, "\x07"), hi = bits(100, string(13, '\x55'));
    RuntimeString single = constantString(c), bounds[2] = {constantString(lo), constantString(hi)};
    SelectionOracleCase oracle{&selectiontables::bitVarying, column.column.data(), column.rows(), column.stringBase(), varying};
    oracle.single = &single;
    oracle.bounds = bounds;
    // This type declares no length, so -1 stands where the bit(20) test passes 20.
    oracle.order = [&](uint32_t p, int which) { return BitRuntime::compare(constantString(texts[p]), which == 0 ? single : bounds[which - 1], -1, -1); };
    expectTableMatchesOracle(oracle);
    // Three bits order before five whatever the bits
    EXPECT_EQ(selectRange(selectiontables::bitVarying, S::lt, column.column.data(), &single, 0, column.rows(), varying, column.stringBase()), (vector<uint32_t>{0, 3, 6}));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
