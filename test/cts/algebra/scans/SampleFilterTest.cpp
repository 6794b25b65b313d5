/*
 * Exercises filters that are evaluated on a table sample to count the qualifying rows. A
 * SampleFilterList is used in a fixed order: canEvaluate tells whether column and constants fit,
 * add appends a filter with its constants, normalize converts the constants into the column type,
 * and evaluate counts the hits. The tests cover these steps one by one, then run all restriction
 * modes against a plain row-by-row comparison that serves as the reference. Normalizing may drop a
 * filter, change its mode or turn the whole list false, so a caller has to look at the list again
 * afterwards.
 */
#include "test/cts/algebra/SampleTestSupport.hpp"
#include "cts/algebra/expressions/LiteralRestriction.hpp"
#include "cts/algebra/scans/SampleFilter.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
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
SampleFilter filterOn(RestrictionMode mode, TypeWord columnType) { return SampleFilter{mode, 0, columnType, ResolvedCollation{}}; }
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
        // Whether the type is nullable decides what becomes of a filter that all values pass: it
        // is dropped on a column without NULLs and turns into IsNotNull on a nullable one.
        TypeWord columnType;
        vector<Value> bounds;
        // Empty when no filter may be left after normalizing.
        optional<RestrictionMode> expectedMode;
        // Plain integers are enough, since the bounds must have arrived in the integer column
        // type.
        vector<int32_t> expectedBounds;
    };
    // Bounds between two integers move to the next integer inside the range and become inclusive:
    // x < 2.5 is x <= 2, x > 2.5 is x >= 3, and the open range from 1.5 to 3.5 is the closed range
    // from 2 to 3. The bound 3000000000 lies above the largest integer, 2147483647, so x < v
    // accepts all integers and x > v accepts none. A range with one such bound on its open side
    // shrinks to a single comparison. A NULL constant makes ordinary comparisons false, while Is
    // and IsNot treat NULL as a value.
    const Case cases[] = {
        {"exact bound", Less, integerType, {bigintValue(7)}, Less, {7}},
        {"x < 2.5 rounds down", Less, integerType, {doubleValue(2.5)}, LessOrEqual, {2}},
        {"x <= 2.5 rounds down", LessOrEqual, integerType, {doubleValue(2.5)}, LessOrEqual, {2}},
        {"x > 2.5 rounds up", Greater, integerType, {doubleValue(2.5)}, GreaterOrEqual, {3}},
        {"x >= -2.5 rounds up", GreaterOrEqual, integerType, {doubleValue(-2.5)}, GreaterOrEqual, {-2}},
        {"x < v above the type holds always", Less, integerType, {bigintValue(3000000000)}, nullopt, {}},
        {"x > v above the type holds never", Greater, integerType, {bigintValue(3000000000)}, False, {}},
        {"x > v below the type holds always", Greater, integerType, {bigintValue(-3000000000)}, nullopt, {}},
        {"x < v above the type rejects only NULL", Less, nullableInteger, {bigintValue(3000000000)}, IsNotNull, {}},
        {"x >= v below the type rejects only NULL", GreaterOrEqual, nullableInteger, {bigintValue(-3000000000)}, IsNotNull, {}},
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
        {"range over the whole type rejects only NULL", OpenRange, nullableInteger, {bigintValue(-3000000000), bigintValue(3000000000)}, IsNotNull, {}},
        {"range above the type", ClosedRange, integerType, {bigintValue(3000000000), bigintValue(4000000000)}, False, {}},
        {"range with a NULL bound", ClosedRange, nullableInteger, {integerValue(1), Value::makeNull(nullableInteger)}, False, {}},
    };
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        SampleFilterList filters;
        // The constants come as a bare pointer without a count, so the array must hold as many as
        // the mode takes; for IsNotNull that is none.
        filters.add(filterOn(entry.mode, entry.columnType), entry.bounds.data());
        filters.normalize();
        if (!entry.expectedMode) {
            EXPECT_TRUE(filters.getFilters().empty());
            // With an empty list there is no mode or constant left to compare.
            continue;
        }
        ASSERT_EQ(filters.getFilters().size(), 1u);
        EXPECT_EQ(filters.getFilters()[0].mode, *entry.expectedMode);
        // Also catches constants left behind by a mode that takes none: False and IsNotNull expect
        // zero here, and a range reduced to one comparison expects one.
        ASSERT_EQ(filters.getConstants().size(), entry.expectedBounds.size());
        for (size_t index = 0; index < entry.expectedBounds.size(); ++index) {
            // The bounds went in as double or bigint in most cases. Their type is checked first,
            // as getInt32 reads the value as an integer.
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
    // No integer equals 2.5, so this filter is false by itself. It stands in the middle, so that
    // filters added before it and after it both have to go.
    filters.add(filterOn(RestrictionMode::Equal, integerType), &half);
    filters.add(filterOn(RestrictionMode::Greater, integerType), &five);
    filters.normalize();
    ASSERT_EQ(filters.getFilters().size(), 1u);
    EXPECT_EQ(filters.getFilters()[0].mode, RestrictionMode::False);
    // The constants of the discarded filters must disappear with them, since False takes none.
    EXPECT_TRUE(filters.getConstants().empty());
}
//---------------------------------------------------------------------------
TEST(SampleFilter, EvaluationCountsTheRowsLeftByTheLastFilter) {
    // Ten rows: x = 0 .. 9, NULL in rows 8 and 9
    vector<TypeWord> types{integerType, nullableInteger};
    vector<vector<Value>> rows;
    // The first column never is NULL and equals the row number; the second repeats it up to row 7.
    for (int32_t row = 0; row < 10; ++row) rows.push_back({integerValue(row), row >= 8 ? Value::makeNull(nullableInteger) : Value::makeInt32(nullableInteger, row)});
    TableSample sample = makeTableSample(types, rows, 1000);
    RowLayout layout;
    // The layout must be set from the same types, in the same order, as the rows of the sample, or
    // the filters would read the wrong bytes.
    layout.setTypes(types.data(), 2);

    SampleFilterList filters;
    Value bounds[] = {integerValue(2), integerValue(7)};
    filters.add(SampleFilter{RestrictionMode::ClosedRange, 0, integerType, ResolvedCollation{}}, bounds);
    // IsNotNull takes no constant, so there is nothing to point at.
    filters.add(SampleFilter{RestrictionMode::IsNotNull, 1, nullableInteger, ResolvedCollation{}}, nullptr);
    vector<double> selectivities;
    // Rows 2 to 7 pass the range, which makes 6, and none of them is NULL in the second column.
    // The list is not normalized here, as the bounds already have the column type.
    EXPECT_EQ(filters.evaluate(sample, layout, selectivities), 6u);
    // Selectivities are reported for filters that keep no row, and both filters kept some.
    EXPECT_TRUE(selectivities.empty());

    // A filter that keeps no row adds ln 2 / n; the last one starts from all rows again
    SampleFilterList missing;
    Value large = integerValue(100), none = Value::makeNull(nullableInteger);
    missing.add(SampleFilter{RestrictionMode::Greater, 0, integerType, ResolvedCollation{}}, &large);
    missing.add(SampleFilter{RestrictionMode::Is, 1, nullableInteger, ResolvedCollation{}}, &none);
    // No row has x > 100, so the first filter leaves nothing and is accounted for by a
    // selectivity. The second then looks at all ten rows and finds the NULLs in rows 8 and 9.
    EXPECT_EQ(missing.evaluate(sample, layout, selectivities), 2u);
    ASSERT_EQ(selectivities.size(), 1u);
    // The divisor is the 10 rows of the sample, not the 1000 passed when it was made: 0.693 / 10
    // is about 0.069.
    EXPECT_DOUBLE_EQ(selectivities[0], 0.6931471805599453 / 10);
}
//---------------------------------------------------------------------------
TEST(SampleFilter, OnlyComparableColumnsAreEvaluated) {
    Value one = integerValue(1);
    EXPECT_TRUE(SampleFilterList::canEvaluate(integerType, Collation{}, &one, 1));
    Value text = Value::makeText(typeword::make(SqlTypeId::Text), "a");
    EXPECT_FALSE(SampleFilterList::canEvaluate(integerType, Collation{}, &text, 1)) << "no conversion between integer and text";
    EXPECT_TRUE(SampleFilterList::canEvaluate(typeword::make(SqlTypeId::Text), parseCollationName("de_DE_CI"), &text, 1)) << "collated text";
    Collation missing{};
    missing[0] = 2 << 4;
    missing[1] = 'x';
    missing[2] = 'x';
    EXPECT_FALSE(SampleFilterList::canEvaluate(typeword::make(SqlTypeId::Text), missing, &text, 1)) << "a locale the table does not hold";
    TypeWord dateType = typeword::make(SqlTypeId::Date);
    Value date = Value::makeInt32(dateType, 10);
    EXPECT_TRUE(SampleFilterList::canEvaluate(dateType, Collation{}, &date, 1));
    Value timestamp = Value::makeInt64(typeword::make(SqlTypeId::Timestamp), 10);
    EXPECT_TRUE(SampleFilterList::canEvaluate(dateType, Collation{}, &timestamp, 1)) << "a timestamp converts into a date";
    // A date and an integer are both made from a 32-bit number here, yet the integer is refused:
    // the type of the constant decides, not its representation.
    EXPECT_FALSE(SampleFilterList::canEvaluate(dateType, Collation{}, &one, 1)) << "an integer does not convert into a date";
    // Columns whose primitives do not read values take NULL tests only
    for (TypeWord type : {typeword::arrayOf(typeword::make(SqlTypeId::Integer, 0, 0, true)), typeword::make(SqlTypeId::Unknown, 0, 0, true), typeword::make(SqlTypeId::Void, 0, 0, true)}) {
        Value same = Value::makeNull(type);
        // Clearing the flag gives a constant that differs from the NULL below in nothing but being
        // non-NULL, so the flag alone explains the different answers.
        same.isNull = 0;
        Value null = Value::makeNull(type);
        EXPECT_FALSE(SampleFilterList::canEvaluate(type, Collation{}, &same, 1)) << sqlTypeSpelling(type);
        EXPECT_TRUE(SampleFilterList::canEvaluate(type, Collation{}, &null, 1)) << sqlTypeSpelling(type);
        // No constants at all is the case of a mode such as IsNotNull, which tests for NULL and
        // reads no value.
        EXPECT_TRUE(SampleFilterList::canEvaluate(type, Collation{}, nullptr, 0)) << sqlTypeSpelling(type);
    }
}
//---------------------------------------------------------------------------
TEST(SampleFilter, TemporalIntervalAndCollatedTextColumnsAreEvaluated) {
    using enum RestrictionMode;
    // Date, interval and text are nullable and have one NULL row each in the sample; time and
    // timestamp have none.
    constexpr TypeWord dateType = typeword::make(SqlTypeId::Date, 0, 0, true);
    constexpr TypeWord timeType = typeword::make(SqlTypeId::Time);
    constexpr TypeWord timestampType = typeword::make(SqlTypeId::Timestamp);
    constexpr TypeWord intervalType = typeword::make(SqlTypeId::Interval, 0, 0, true);
    constexpr TypeWord textType = typeword::make(SqlTypeId::Text, 0, 0, true);
    auto date = [&](int32_t days) { return Value::makeInt32(dateType, days); };
    auto time = [&](int64_t micros) { return Value::makeInt64(timeType, micros); };
    auto timestamp = [&](int64_t micros) { return Value::makeInt64(timestampType, micros); };
    // Months decide before days, and days before microseconds
    auto interval = [&](int64_t micros, int32_t days, int32_t months) { return Value::makePayload(intervalType, static_cast<uint64_t>(micros), static_cast<uint32_t>(days) | (static_cast<uint64_t>(static_cast<uint32_t>(months)) << 32)); };
    auto text = [&](const char* bytes) { return Value::makeText(textType, bytes); };
    vector<TypeWord> types{dateType, timeType, timestampType, intervalType, textType};
    // The interval column has its fields in the order microseconds, days, months. The third text
    // is written as two literals because a hex escape takes in all hex digits that follow, and b
    // and c are such digits. The fifth text is too long to be stored inline.
    vector<vector<Value>> rows = {
        {date(100), time(1000), timestamp(1000000), interval(0, 1, 0), text("abc")},
        {date(200), time(2000), timestamp(2000000), interval(0, 0, 1), text("ABC")},
        {date(300), time(3000), timestamp(3000000), interval(5, 30, 0), text("\xc3\x84" "bc")},
        {Value::makeNull(dateType), time(4000), timestamp(4000000), Value::makeNull(intervalType), text("abd")},
        {date(400), time(5000), timestamp(5000000), interval(-1, 0, 0), text("b, a string longer than twelve bytes")},
        {date(500), time(6000), timestamp(6000000), interval(0, 0, 2), Value::makeNull(textType)},
    };
    TableSample sample = makeTableSample(types, rows, 600);
    RowLayout layout;
    layout.setTypes(types.data(), static_cast<uint32_t>(types.size()));
    Collation caseInsensitive = parseCollationName("de_DE_CI");
    struct Case {
        const char* name;
        // Index into types, which also supplies the column type for the filter.
        uint32_t column;
        RestrictionMode mode;
        vector<Value> bounds;
        // Matters for the text column; the other columns leave it at its default.
        Collation collation;
        uint32_t hits;
    };
    // Hits can be counted from the rows above. Less than one month finds 3 intervals: one day,
    // minus one microsecond, and 30 days with 5 microseconds, whose month field is 0. Text below
    // abd finds abc and ABC bytewise, as the umlaut's first byte 0xC3 sorts behind all ASCII
    // letters; the case-insensitive collation puts the umlaut next to a and finds 3. IsNot keeps
    // the NULL row: of 6 texts 2 equal ABC without regard to case, which leaves 4.
    const Case cases[] = {
        {"date in [200, 400]", 0, ClosedRange, {date(200), date(400)}, {}, 3},
        {"date <> 300 drops NULL", 0, NotEqual, {date(300)}, {}, 4},
        {"date IS DISTINCT FROM 300 keeps NULL", 0, IsNot, {date(300)}, {}, 5},
        {"date IS NULL", 0, Is, {Value::makeNull(dateType)}, {}, 1},
        {"time > 3000", 1, Greater, {time(3000)}, {}, 3},
        {"time in (1000, 3000]", 1, OpenClosedRange, {time(1000), time(3000)}, {}, 2},
        {"timestamp = 4000000", 2, Equal, {timestamp(4000000)}, {}, 1},
        {"timestamp < 2500000", 2, Less, {timestamp(2500000)}, {}, 2},
        {"interval < 1 month, 30 days included", 3, Less, {interval(0, 0, 1)}, {}, 3},
        {"interval >= 1 month", 3, GreaterOrEqual, {interval(0, 0, 1)}, {}, 2},
        {"interval IS NOT NULL", 3, IsNot, {Value::makeNull(intervalType)}, {}, 5},
        {"text = abc bytewise", 4, Equal, {text("abc")}, {}, 1},
        {"text = abc case-insensitive", 4, Equal, {text("abc")}, caseInsensitive, 2},
        {"text < abd bytewise puts the umlaut last", 4, Less, {text("abd")}, {}, 2},
        {"text < abd case-insensitive", 4, Less, {text("abd")}, caseInsensitive, 3},
        {"text >= b reaches the long string", 4, GreaterOrEqual, {text("b")}, caseInsensitive, 1},
        {"text IS DISTINCT FROM abc case-insensitive", 4, IsNot, {text("ABC")}, caseInsensitive, 4},
        {"text = the long string", 4, Equal, {text("B, A STRING LONGER THAN TWELVE BYTES")}, caseInsensitive, 1},
    };
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        TypeWord columnType = types[entry.column];
        // Checked before the filter is added, because evaluating relies on constants that convert
        // into the column type and on a collation that can be resolved.
        ASSERT_TRUE(SampleFilterList::canEvaluate(columnType, entry.collation, entry.bounds.data(), static_cast<unsigned>(entry.bounds.size())));
        SampleFilterList filters;
        // The filter holds the collation in resolved form, while canEvaluate takes it unresolved.
        filters.add(SampleFilter{entry.mode, entry.column, columnType, resolveCollationWord(entry.collation)}, entry.bounds.data());
        filters.normalize();
        // None of these cases may fold away, or the hits below would not come from a comparison
        // with the sample.
        ASSERT_EQ(filters.getFilters().size(), 1u);
        vector<double> selectivities;
        EXPECT_EQ(filters.evaluate(sample, layout, selectivities), entry.hits);
    }
}
//---------------------------------------------------------------------------
TEST(SampleFilter, SampleRowsMatchTheSqlComparison) {
    using enum RestrictionMode;
    constexpr TypeWord textType = typeword::make(SqlTypeId::Text, 0, 0, true);
    auto text = [&](const char* bytes) { return Value::makeText(textType, bytes); };
    Value nullInteger = Value::makeNull(nullableInteger), nullText = Value::makeNull(textType);
    // Strings of 12 bytes and more share prefixes and differ past the inline bytes
    vector<Value> texts = {text(""), text("a"), text("abc"), text("ABC"), text("abd"), text("abcdefghijkl"), text("abcdefghijklm"), text("abcdefghijklmnop1"), text("abcdefghijklmnop2"), text("\xc3\xa9t\xc3\xa9"), nullText, text("abcdefghijklmnop1"), nullText};
    vector<Value> integers;
    for (int32_t value : {-5, 0, 1, 2, 3, 7, 100, numeric_limits<int32_t>::min(), numeric_limits<int32_t>::max(), 2, -1, 42}) integers.push_back(Value::makeInt32(nullableInteger, value));
    // Brings the integers to 13 values, as many as there are texts; the loop below indexes both by
    // the same row. The integer NULL falls in row 4 and the text NULLs in rows 10 and 12, so no
    // row is NULL in both columns.
    integers.insert(integers.begin() + 4, nullInteger);
    vector<TypeWord> types{nullableInteger, textType};
    vector<vector<Value>> rows;
    for (size_t row = 0; row < texts.size(); ++row) rows.push_back({integers[row], texts[row]});
    TableSample sample = makeTableSample(types, rows, 1000);
    RowLayout layout;
    layout.setTypes(types.data(), 2);

    // Constants: values of the rows, values between them, long strings past
    // the rows' bytes, numbers that round or lie beyond the column type, NULL
    vector<vector<Value>> constants = {
        {Value::makeInt32(integerType, -5), Value::makeInt32(integerType, 2), Value::makeInt32(integerType, 100), Value::makeInt32(integerType, numeric_limits<int32_t>::max()), doubleValue(2.5), doubleValue(-4.5), bigintValue(3000000000), bigintValue(-3000000000), nullInteger},
        {text(""), text("abc"), text("abcdefghijklm"), text("abcdefghijklmnop1"), text("abcdefghijklmnop15"), text("abcdefghijklm\x01"), text("b"), text("\xc3\xa9"), nullText},
    };
    // Comparisons yield three outcomes, and 2 is the one that counts as true; false and unknown
    // both fail the test. NULL is handled up front, so that two NULLs are the same and a NULL
    // differs from any value.
    auto is = [](const Value& a, const Value& b) { return (a.isNull || b.isNull) ? (a.isNull && b.isNull) : Value::equals(a, b, nullptr) == 2; };
    // Does the row's value v satisfy the restriction under SQL's three-valued comparison?
    auto satisfies = [&](RestrictionMode mode, const Value& v, const Value* bounds) {
        auto less = [](const Value& a, const Value& b) { return Value::less(a, b, nullptr) == 2; };
        auto lessOrEqual = [](const Value& a, const Value& b) { return Value::lessOrEqual(a, b, nullptr) == 2; };
        // The second bound is read by the four range modes only, so a single constant is enough
        // for the others. Greater and GreaterOrEqual swap the operands and need no comparison of
        // their own.
        switch (mode) {
            case False: return false;
            case IsNotNull: return !v.isNull;
            case Equal: return Value::equals(v, bounds[0], nullptr) == 2;
            case NotEqual: return Value::notEquals(v, bounds[0], nullptr) == 2;
            case Is: return is(v, bounds[0]);
            // The negation also accepts a NULL row against a non-NULL constant, whereas NotEqual
            // above rejects it as unknown.
            case IsNot: return !is(v, bounds[0]);
            case Less: return less(v, bounds[0]);
            case LessOrEqual: return lessOrEqual(v, bounds[0]);
            case Greater: return less(bounds[0], v);
            case GreaterOrEqual: return lessOrEqual(bounds[0], v);
            case ClosedRange: return lessOrEqual(bounds[0], v) && lessOrEqual(v, bounds[1]);
            case OpenClosedRange: return less(bounds[0], v) && lessOrEqual(v, bounds[1]);
            case ClosedOpenRange: return lessOrEqual(bounds[0], v) && less(v, bounds[1]);
            case OpenRange: return less(bounds[0], v) && less(v, bounds[1]);
        }
        // Reached for a mode without a case of its own, which then counts as never satisfied.
        return false;
    };
    for (uint32_t column = 0; column < 2; ++column) {
        // Walks the modes by number, which relies on OpenRange having the highest one. A mode
        // added behind it would go untested.
        for (uint32_t modeNumber = 0; modeNumber <= static_cast<uint32_t>(OpenRange); ++modeNumber) {
            auto mode = static_cast<RestrictionMode>(modeNumber);
            unsigned boundCount = LiteralRestriction::constantCount(mode);
            auto& candidates = constants[column];
            // Each column has 9 constants. A mode without constants runs once, one with a single
            // constant 9 times, and a range 81 times, including pairs whose lower bound lies above
            // the upper one.
            size_t lowerCount = boundCount ? candidates.size() : 1, upperCount = (boundCount == 2) ? candidates.size() : 1;
            for (size_t lower = 0; lower < lowerCount; ++lower) {
                for (size_t upper = 0; upper < upperCount; ++upper) {
                    vector<Value> bounds;
                    if (boundCount) bounds.push_back(candidates[lower]);
                    if (boundCount == 2) bounds.push_back(candidates[upper]);
                    string name = "column " + to_string(column) + " " + restrictionModeName(modeNumber);
                    // The trace names column, mode and constants, since a failure deep in these
                    // loops could not be placed otherwise.
                    for (auto& bound : bounds) name += " " + (bound.isNull ? string("NULL") : bound.toText());
                    SCOPED_TRACE(name);
                    uint32_t expected = 0;
                    // Adds 1 for each row that qualifies. For the integer column and x > 2.5 these
                    // are 3, 7, 100, 42 and the largest integer, so 5; the filter list has to
                    // reach the same count through x >= 3.
                    for (auto& row : rows) expected += satisfies(mode, row[column], bounds.data());
                    ASSERT_TRUE(SampleFilterList::canEvaluate(types[column], Collation{}, bounds.data(), boundCount));
                    SampleFilterList filters;
                    // The default collation goes with the null pointer that the reference
                    // comparison passes, so both sides compare text in the same way.
                    filters.add(SampleFilter{mode, column, types[column], ResolvedCollation{}}, bounds.data());
                    // Has to precede evaluate, because constants such as 2.5 or 3000000000 do not
                    // have the type of the column yet.
                    filters.normalize();
                    vector<double> selectivities;
                    uint32_t hits = filters.evaluate(sample, layout, selectivities);
                    // Without filters every row qualifies; a filter without hits reports the miss instead
                    if (filters.getFilters().empty()) hits = static_cast<uint32_t>(rows.size());
                    EXPECT_EQ(hits, expected);
                    // With a single filter in the list, a miss leaves exactly one selectivity.
                    // This includes filters that became False, for example a comparison with NULL.
                    EXPECT_EQ(selectivities.size(), (expected == 0) ? 1u : 0u);
                }
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST(SampleFilter, LongStringOutsideTheSampleIsAnInternalError) {
    constexpr TypeWord textType = typeword::make(SqlTypeId::Text);
    vector<TypeWord> types{textType};
    // One row with one text of 33 bytes, which is too long to be stored inline, so the row refers
    // to bytes elsewhere in the buffer.
    TableSample sample = makeTableSample(types, {{Value::makeText(textType, "a string longer than twelve bytes")}}, 10);
    RowLayout layout;
    layout.setTypes(types.data(), 1);
    // Point the row's bytes past the buffer's end
    uint64_t beyond = sample.buffer.size() - 5;
    // Overwrites the place where the first row keeps the location of its string, 8 bytes behind
    // the header. Copying bytes avoids any demand on alignment at that address. The length of the
    // string stays as it was.
    std::memcpy(sample.buffer.data() + TableSample::headerSize + 8, &beyond, sizeof(beyond));
    SampleFilterList filters;
    Value bound = Value::makeText(textType, "a");
    filters.add(SampleFilter{RestrictionMode::Greater, 0, textType, ResolvedCollation{}}, &bound);
    vector<double> selectivities;
    try {
        filters.evaluate(sample, layout, selectivities);
        // A normal return would mean that the bad location went unnoticed, so it has to count as a
        // failure.
        ADD_FAILURE() << "no error";
    } catch (const RuntimeException& e) {
        // XX000 is the SQLSTATE for an internal error: a damaged sample is not something a query
        // can cause by its own values.
        EXPECT_EQ(e.sqlState(), "XX000");
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
