/*
 * Checks how restrictions on sample columns are normalized and evaluated. The tests fill a
 * SampleFilterList through add, which takes a filter and a pointer to its bounds, and then either
 * call normalize and inspect the filters and constants that remain, or call evaluate on a ten-row
 * sample built by makeTableSample. Evaluation returns a row count and puts fallback selectivities
 * into a vector owned by the caller. Whether a column and its constants can be evaluated is tested
 * separately, through canEvaluate.
 */
#include "SampleTestSupport.hpp"
#include "cts/algebra/SampleFilter.hpp"
#include <gtest/gtest.h>
#include <optional>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace samplefiltertest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The integer type
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
/// The nullable integer type
constexpr TypeWord nullableInteger = typeword::make(SqlTypeId::Integer, 0, 0, true);
/// A double
Value doubleValue(double value) { return Value::makeDouble(typeword::make(SqlTypeId::Double), value); }
/// A bigint
Value bigintValue(int64_t value) { return Value::makeInt64(typeword::make(SqlTypeId::BigInt), value); }
/// An integer of the column type
Value integerValue(int32_t value) { return Value::makeInt32(integerType, value); }
/// A filter on attribute 0 of a column type
SampleFilter filterOn(RestrictionMode mode, TypeWord columnType) { return SampleFilter{mode, 0, columnType, Collation{}}; }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(SampleFilter, NormalizationConvertsBoundsIntoTheColumnType) {
    using enum RestrictionMode;
    // The expected outcome: no filter (dropped), or a filter of a mode with
    // its integer bounds; "false" stands for the whole list turning false
    struct Case {
        const char* name;
        RestrictionMode mode;
        // Nullability changes the outcome: x <> 2.5 is true for every integer but not for NULL, so
        // it becomes IsNotNull on a nullable column and disappears on one without NULLs.
        TypeWord columnType;
        // May have another type than the column, such as bigint or double. add gets a pointer and
        // no count, so the number of values has to fit the mode: two for a range, one for a
        // comparison, none for IsNotNull.
        vector<Value> bounds;
        optional<RestrictionMode> expectedMode;
        vector<int32_t> expectedBounds;
    };
    // A 32-bit integer ends at 2147483647, so a comparison with 3000000000 is decided without
    // looking at x. A fractional bound moves to the nearest integer that satisfies the comparison
    // and becomes inclusive: x < 2.5 turns into x <= 2, as x < 2 would lose the value 2. The open
    // range from 1.5 to 3.5 likewise becomes the closed range 2 to 3, while the bounds 1 and 3
    // convert exactly and keep their mode.
    const Case cases[] = {
        {"exact bound", Less, integerType, {bigintValue(7)}, Less, {7}},
        {"x < 2.5 rounds down", Less, integerType, {doubleValue(2.5)}, LessOrEqual, {2}},
        {"x <= 2.5 rounds down", LessOrEqual, integerType, {doubleValue(2.5)}, LessOrEqual, {2}},
        {"x > 2.5 rounds up", Greater, integerType, {doubleValue(2.5)}, GreaterOrEqual, {3}},
        {"x >= -2.5 rounds up", GreaterOrEqual, integerType, {doubleValue(-2.5)}, GreaterOrEqual, {-2}},
        {"x < v above the type holds always", Less, integerType, {bigintValue(3000000000)}, nullopt, {}},
        {"x > v above the type holds never", Greater, integerType, {bigintValue(3000000000)}, False, {}},
        {"x > v below the type holds always", Greater, integerType, {bigintValue(-3000000000)}, nullopt, {}},
        {"x < v below the type holds never", Less, integerType, {bigintValue(-3000000000)}, False, {}},
        {"x = 2.5 holds never", Equal, integerType, {doubleValue(2.5)}, False, {}},
        {"x IS 2.5 holds never", Is, integerType, {doubleValue(2.5)}, False, {}},
        {"x <> 2.5 on a nullable column", NotEqual, nullableInteger, {doubleValue(2.5)}, IsNotNull, {}},
        {"x <> 2.5 on a column without NULLs", NotEqual, integerType, {doubleValue(2.5)}, nullopt, {}},
        {"x IS NOT 2.5 holds always", IsNot, nullableInteger, {doubleValue(2.5)}, nullopt, {}},
        {"x = NULL", Equal, nullableInteger, {Value::makeNull(nullableInteger)}, False, {}},
        {"x <> NULL", NotEqual, nullableInteger, {Value::makeNull(nullableInteger)}, False, {}},
        {"x < NULL", Less, nullableInteger, {Value::makeNull(nullableInteger)}, False, {}},
        {"x IS NULL without NULLs", Is, integerType, {Value::makeNull(nullableInteger)}, False, {}},
        {"x IS NOT NULL without NULLs", IsNot, integerType, {Value::makeNull(nullableInteger)}, nullopt, {}},
        {"isnotnull without NULLs", IsNotNull, integerType, {}, nullopt, {}},
        {"isnotnull with NULLs", IsNotNull, nullableInteger, {}, IsNotNull, {}},
        {"range rounded inwards", OpenRange, integerType, {doubleValue(1.5), doubleValue(3.5)}, ClosedRange, {2, 3}},
        {"range keeping its bounds", OpenClosedRange, integerType, {bigintValue(1), bigintValue(3)}, OpenClosedRange, {1, 3}},
        {"range without lower bound", ClosedOpenRange, integerType, {bigintValue(-3000000000), doubleValue(3.5)}, LessOrEqual, {3}},
        {"range without upper bound", ClosedRange, integerType, {doubleValue(1.5), bigintValue(3000000000)}, GreaterOrEqual, {2}},
        {"range over the whole type", ClosedRange, integerType, {bigintValue(-3000000000), bigintValue(3000000000)}, nullopt, {}},
        {"range above the type", ClosedRange, integerType, {bigintValue(3000000000), bigintValue(4000000000)}, False, {}},
        {"range with a NULL bound", ClosedRange, nullableInteger, {integerValue(1), Value::makeNull(nullableInteger)}, False, {}},
    };
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        SampleFilterList filters;
        filters.add(filterOn(entry.mode, entry.columnType), entry.bounds.data());
        filters.normalize();
        if (!entry.expectedMode) {
            EXPECT_TRUE(filters.getFilters().empty());
            continue;
        }
        // ASSERT rather than EXPECT, since the next line indexes element 0; a failure ends the
        // whole test, so the remaining cases do not run.
        ASSERT_EQ(filters.getFilters().size(), 1u);
        EXPECT_EQ(filters.getFilters()[0].mode, *entry.expectedMode);
        ASSERT_EQ(filters.getConstants().size(), entry.expectedBounds.size());
        for (size_t index = 0; index < entry.expectedBounds.size(); ++index) {
            // getInt32 below reads a 32-bit integer, so the type is compared first: the bigint 7
            // of the first case must have become an integer.
            EXPECT_EQ(filters.getConstants()[index].type, entry.columnType);
            EXPECT_EQ(filters.getConstants()[index].getInt32(), entry.expectedBounds[index]);
        }
    }
}
//---------------------------------------------------------------------------
TEST(SampleFilter, FilterThatHoldsNeverMakesTheWholeListFalse) {
    SampleFilterList filters;
    Value five = integerValue(5), half = doubleValue(2.5);
    filters.add(filterOn(RestrictionMode::Less, integerType), &five);
    // The only one of the three filters that no integer can satisfy, placed in the middle so that
    // filters added before and after it both have to vanish.
    filters.add(filterOn(RestrictionMode::Equal, integerType), &half);
    filters.add(filterOn(RestrictionMode::Greater, integerType), &five);
    filters.normalize();
    ASSERT_EQ(filters.getFilters().size(), 1u);
    EXPECT_EQ(filters.getFilters()[0].mode, RestrictionMode::False);
    // The bound 5 of the two other filters must go along with them.
    EXPECT_TRUE(filters.getConstants().empty());
}
//---------------------------------------------------------------------------
TEST(SampleFilter, EvaluationCountsTheRowsLeftByTheLastFilter) {
    // Ten rows: x = 0 .. 9, NULL in rows 8 and 9
    vector<TypeWord> types{integerType, nullableInteger};
    vector<vector<Value>> rows;
    for (int32_t row = 0; row < 10; ++row) rows.push_back({integerValue(row), row >= 8 ? Value::makeNull(nullableInteger) : Value::makeInt32(nullableInteger, row)});
    // Ten rows stand for a table of 1000. The fallback selectivity expected at the end is divided
    // by the 10, not by the 1000.
    TableSample sample = makeTableSample(types, rows, 1000);
    RowLayout layout;
    // Must list the same types in the same order as makeTableSample got, because the cells were
    // written at offsets computed from them.
    layout.setTypes(types.data(), 2);

    SampleFilterList filters;
    Value bounds[] = {integerValue(2), integerValue(7)};
    filters.add(SampleFilter{RestrictionMode::ClosedRange, 0, integerType, Collation{}}, bounds);
    filters.add(SampleFilter{RestrictionMode::IsNotNull, 1, nullableInteger, Collation{}}, nullptr);
    vector<double> selectivities;
    // Both ends of the closed range count, giving rows 2 to 7; their second column is not NULL, so
    // the other filter removes none of the six.
    EXPECT_EQ(filters.evaluate(sample, layout, selectivities), 6u);
    EXPECT_TRUE(selectivities.empty());

    // A filter that keeps no row adds ln 2 / n; the last one starts from all rows again
    SampleFilterList missing;
    Value large = integerValue(100), none = Value::makeNull(nullableInteger);
    missing.add(SampleFilter{RestrictionMode::Greater, 0, integerType, Collation{}}, &large);
    missing.add(SampleFilter{RestrictionMode::Is, 1, nullableInteger, Collation{}}, &none);
    // Rows 8 and 9 hold NULL in the second column. Continuing from the empty result of x > 100
    // would give 0 instead.
    EXPECT_EQ(missing.evaluate(sample, layout, selectivities), 2u);
    ASSERT_EQ(selectivities.size(), 1u);
    EXPECT_DOUBLE_EQ(selectivities[0], 0.6931471805599453 / 10);
}
//---------------------------------------------------------------------------
TEST(SampleFilter, OnlyComparableColumnsAreEvaluated) {
    Value one = integerValue(1);
    EXPECT_TRUE(SampleFilterList::canEvaluate(integerType, Collation{}, &one, 1));
    Value text = Value::makeText(typeword::make(SqlTypeId::Text), "a");
    EXPECT_FALSE(SampleFilterList::canEvaluate(integerType, Collation{}, &text, 1)) << "no constant order between integer and text";
    // Column and constant are both text in this check, so the type mismatch of the previous one is
    // ruled out and the collation decides.
    Collation german{};
    german[0] = 2 << 4;
    german[1] = 'd';
    german[2] = 'e';
    EXPECT_FALSE(SampleFilterList::canEvaluate(typeword::make(SqlTypeId::Text), german, &text, 1)) << "a collation the constant comparison refuses";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
