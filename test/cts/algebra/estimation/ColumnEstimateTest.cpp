/*
 * Checks the numbers that column estimates give for distinct counts, equality, ordering, ranges,
 * truth and values shared between two columns. Most tests walk a table of cases, with the expected
 * value written as the formula that leads to it, so a failing row shows which rule changed. The
 * estimates come from factories or are built directly, and scanned() adds the row counts that cap
 * them. The first tests need no storage, while those on the fixture publish table statistics first
 * and so reach the paths that look up a distribution or a sketch. The skew-normal setting is
 * shared state, changed only through a scope object that resets it.
 */
#include "test/cts/algebra/StatisticsTestSupport.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/estimation/SkewNormalEstimate.hpp"
#include "infra/util/DistinctCount.hpp"
#include "infra/util/Setting.hpp"
#include "rts/storage/TableSample.hpp"
#include "test/infra/util/SettingTestSupport.hpp"
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace columnestimatetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
constexpr TypeWord doubleType = typeword::make(SqlTypeId::Double);
constexpr TypeWord textType = typeword::make(SqlTypeId::Text);
constexpr TypeWord dateType = typeword::make(SqlTypeId::Date);
constexpr TypeWord boolType = typeword::make(SqlTypeId::Bool);
using Estimate = shared_ptr<ColumnEstimate>;
//---------------------------------------------------------------------------
/// A constant integer
Estimate integerConstant(int32_t value) {
    return makeConstantEstimate(Value::makeInt32(integerType, value));
}
/// A constant boolean
Estimate boolConstant(bool value) {
    return makeConstantEstimate(Value::makeBool(boolType, value));
}
/// A NULL integer constant
Estimate nullConstant() {
    return makeConstantEstimate(Value::makeNull(typeword::withNullable(integerType, true)));
}
/// The standard normal distribution with unknown distinct count
Estimate standardNormal() {
    // The count of -1 means that none is known, and the estimate then derives one as four times
    // the scale, here 4.
    return make_shared<SkewNormalEstimate>(0, 1, 0, -1);
}
/// A source of a table of rows rows
shared_ptr<EstimateSource> tableSource(double rows) {
    auto source = make_shared<EstimateSource>();
    source->tableRows = rows;
    return source;
}
/// An estimate with a scan column: the table's rows and the scan's rows
Estimate scanned(Estimate estimate, double tableRows, double scanRows, uint32_t attribute = 0) {
    // This writes into the estimate passed in and returns the same pointer, so callers hand over a
    // fresh estimate or one they mean to change. Swapping the two row counts would still compile,
    // but would turn the cap into the table size.
    estimate->scanColumn = make_shared<ScanColumnInfo>(ScanColumnInfo{attribute, tableRows, scanRows});
    return estimate;
}
/// Sets disableskewnormal for its lifetime
struct DisableSkewNormalScope {
    // The setting outlives a single test, so the destructor resets it even when an ASSERT leaves
    // the test early. Otherwise later tests would see skew-normal estimates disabled.
    explicit DisableSkewNormalScope(const char* value) { EXPECT_TRUE(disableSkewNormalSetting.set(value)); }
    ~DisableSkewNormalScope() { disableSkewNormalSetting.reset(); }
};
/// The standard normal distribution function
double phi(double x) {
    // Uses the identity phi(x) = erfc(-x / sqrt(2)) / 2, so phi(0) is 0.5 and phi(1) about 0.841.
    // Expected values built from it are independent of the cdf of SkewNormalEstimate.
    return 0.5 * erfc(-x / sqrt(2.0));
}
//---------------------------------------------------------------------------
TEST(ColumnEstimate, SettingsAreRegistered) {
    expectRegisteredSettings({
        {"disableskewnormal", "Force 1/2 estimates of computed columns", "off"},
        {"samplegroupbyestimates", "Sample groupby estimates", "on"},
    });
}
//---------------------------------------------------------------------------
TEST(ColumnEstimate, DistinctCountsPerKind) {
    struct Case {
        const char* name;
        // A factory instead of a finished estimate, so that construction happens in the loop,
        // under the trace that names the case.
        function<Estimate()> make;
        ColumnEstimate::Kind kind;
        double distinct;
        // The count before the scan's restrictions. It differs from the first count only for keys
        // and key parts: a key of 500 rows with 20 scanned has 20 and 500. A plain distinct count
        // of 40 with 25 scanned rows reports 25 for both.
        double unrestricted;
    };
    // The skew-normal rows show the derived count: a scale of 3 gives 4 * 3 = 12, and a scale of
    // 0.1 would give 0.4 but is raised to 1. A given count such as 7 is taken as it is. The key
    // part has 50 values of its own, which the scan's 20 rows cut to 20.
    const Case cases[] = {
        {"unknown", makeUnknownEstimate, ColumnEstimate::Kind::Unknown, 100, 100},
        {"distinct", [] { return makeDistinctEstimate(40); }, ColumnEstimate::Kind::Distinct, 40, 40},
        {"distinct capped by the scan", [] { return scanned(makeDistinctEstimate(40), 1000, 25); }, ColumnEstimate::Kind::Distinct, 25, 25},
        {"boolean", [] { return makeBooleanEstimate(0.3); }, ColumnEstimate::Kind::Boolean, 2, 2},
        {"key", [] { return makeKeyEstimate(tableSource(500)); }, ColumnEstimate::Kind::Key, 500, 500},
        {"key behind restrictions", [] { return scanned(makeKeyEstimate(tableSource(500)), 500, 20); }, ColumnEstimate::Kind::Key, 20, 500},
        {"key part behind restrictions", [] { return scanned(makeKeyPartEstimate(tableSource(500), 2, 1, 50), 500, 20); }, ColumnEstimate::Kind::KeyPart, 20, 50},
        {"constant", [] { return integerConstant(3); }, ColumnEstimate::Kind::Constant, 1, 1},
        {"skew-normal with count", [] { return make_shared<SkewNormalEstimate>(0, 3, 0, 7); }, ColumnEstimate::Kind::SkewNormal, 7, 7},
        {"skew-normal without count", [] { return make_shared<SkewNormalEstimate>(0, 3, 0, -1); }, ColumnEstimate::Kind::SkewNormal, 12, 12},
        {"narrow skew-normal", [] { return make_shared<SkewNormalEstimate>(0, 0.1, 0, -1); }, ColumnEstimate::Kind::SkewNormal, 1, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto estimate = c.make();
        EXPECT_EQ(estimate->kind(), c.kind);
        EXPECT_DOUBLE_EQ(estimate->distinctCount(), c.distinct);
        EXPECT_DOUBLE_EQ(estimate->unrestrictedDistinctCount(), c.unrestricted);
    }
}
//---------------------------------------------------------------------------
TEST(ColumnEstimate, SkewNormalFactoryObeysTheSetting) {
    // Runs before the scope below is opened, since it relies on the setting having its default.
    auto enabled = makeSkewNormalEstimate(0, 1, 0, -1);
    EXPECT_EQ(enabled->kind(), ColumnEstimate::Kind::SkewNormal);
    EXPECT_DOUBLE_EQ(enabled->distinctCount(), 4);
    DisableSkewNormalScope scope("true");
    // With the setting on, the factory drops the distribution and keeps only the count. A count of
    // -1 leaves nothing to keep, hence Unknown, while 5 survives as a Distinct estimate. Building
    // SkewNormalEstimate directly does not go through this switch, which the other tests use.
    EXPECT_EQ(makeSkewNormalEstimate(0, 1, 0, -1)->kind(), ColumnEstimate::Kind::Unknown);
    auto counted = makeSkewNormalEstimate(0, 1, 0, 5);
    EXPECT_EQ(counted->kind(), ColumnEstimate::Kind::Distinct);
    EXPECT_DOUBLE_EQ(counted->distinctCount(), 5);
}
//---------------------------------------------------------------------------
TEST(ColumnEstimate, EqualitySelectivity) {
    // The table's 1000 rows and the scan's 200 differ on purpose, so that the result tells which
    // of the two was used.
    auto key = [] { return scanned(makeKeyEstimate(tableSource(1000)), 1000, 200); };
    struct Case {
        const char* name;
        // The left side is the one asked, and order matters: distinct against key gives 1/200 from
        // the key's capped rows, but key against distinct gives 1/1000 from the table's rows.
        Estimate left, right;
        double expected;
    };
    // Two plain counts give one over the larger. With 5000 against 20000 this is further divided
    // by log10(5000) - 2, about 1.7, giving roughly 1/33979. For 500 the same term would be about
    // 0.7 and raise the result, so 1/20000 stays. Booleans are equal when both are false or both
    // true: 0.28 + 0.18 = 0.46. A distribution has no mass at a single point, so equality means
    // lying within 0.5 of the value; for two standard normals the difference has scale sqrt(2),
    // hence 0.5 / sqrt(2). A scale of 0 is a point mass that hits or misses.
    const Case cases[] = {
        {"unknown against a constant", makeUnknownEstimate(), integerConstant(1), 0.1},
        {"unknown against unknown", makeUnknownEstimate(), makeUnknownEstimate(), 0.1},
        {"unknown against 40 values", makeUnknownEstimate(), makeDistinctEstimate(40), 1.0 / 40},
        {"40 values against unknown", makeDistinctEstimate(40), makeUnknownEstimate(), 1.0 / 40},
        {"5000 against 20000 values", makeDistinctEstimate(5000), makeDistinctEstimate(20000), 1 / (20000 * (log10(5000.0) - 2))},
        {"500 against 20000 values", makeDistinctEstimate(500), makeDistinctEstimate(20000), 1.0 / 20000},
        {"half a value against 10", makeDistinctEstimate(0.5), makeDistinctEstimate(10), 1.0 / 10},
        {"a constant uses the uncapped count", scanned(makeDistinctEstimate(40), 1000, 10), integerConstant(1), 1.0 / 40},
        {"capped counts against each other", scanned(makeDistinctEstimate(40), 1000, 10), makeDistinctEstimate(8), 1.0 / 10},
        {"distinct against a key: the key's capped rows", makeDistinctEstimate(10), key(), 1.0 / 200},
        {"key against distinct: the table's rows", key(), makeDistinctEstimate(10), 1.0 / 1000},
        {"key against key", key(), scanned(makeKeyEstimate(tableSource(5000)), 5000, 3000), 1.0 / 3000},
        {"booleans", makeBooleanEstimate(0.3), makeBooleanEstimate(0.6), 0.7 * 0.4 + 0.3 * 0.6},
        {"boolean against TRUE", makeBooleanEstimate(0.3), boolConstant(true), 0.3},
        {"boolean against FALSE", makeBooleanEstimate(0.3), boolConstant(false), 0.7},
        {"boolean against unknown", makeBooleanEstimate(0.3), makeUnknownEstimate(), 0.5},
        {"boolean against 10 values", makeBooleanEstimate(0.3), makeDistinctEstimate(10), 0.1},
        {"distinct against boolean asks the boolean", makeDistinctEstimate(10), makeBooleanEstimate(0.3), 0.1},
        {"equal constants", integerConstant(5), integerConstant(5), 1},
        {"different constants", integerConstant(5), integerConstant(6), 0},
        {"a NULL constant", integerConstant(5), nullConstant(), 0},
        {"constant against a column asks the column", integerConstant(5), makeDistinctEstimate(20), 1.0 / 20},
        {"skew-normal with count against a constant", make_shared<SkewNormalEstimate>(0, 1, 0, 50), integerConstant(0), 1.0 / 50},
        {"skew-normal against a constant: mass within 0.5", standardNormal(), integerConstant(0), phi(0.5) - phi(-0.5)},
        {"skew-normal against skew-normal: the difference within 0.5", standardNormal(), standardNormal(), phi(0.5 / sqrt(2.0)) - phi(-0.5 / sqrt(2.0))},
        {"skew-normal with count against skew-normal", make_shared<SkewNormalEstimate>(0, 1, 0, 5000), make_shared<SkewNormalEstimate>(0, 1, 0, 20000), 1 / (20000 * (log10(5000.0) - 2))},
        {"skew-normal against unknown asks unknown", standardNormal(), makeUnknownEstimate(), 1.0 / 4},
        {"point mass against its own value", make_shared<SkewNormalEstimate>(5, 0, 0, -1), integerConstant(5), 1},
        {"point mass against another value", make_shared<SkewNormalEstimate>(5, 0, 0, -1), integerConstant(7), 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tolerance is absolute. The smallest expected value other than 0 is about 2.9e-5, so
        // even that one is checked to some seven digits.
        EXPECT_NEAR(c.left->equalitySelectivity(*c.right), c.expected, 1e-12);
    }
    // The rows above use phi on the expected side, so this compares the helper itself with a
    // literal number.
    EXPECT_NEAR(phi(0.5) - phi(-0.5), 0.383, 0.001);
}
//---------------------------------------------------------------------------
TEST(ColumnEstimate, NullSafeEquality) {
    // Here two NULLs count as equal and give 1, whereas the plain equality above gives 0 as soon
    // as one side is a NULL constant.
    EXPECT_EQ(nullConstant()->nullSafeEqualitySelectivity(*nullConstant()), 1);
    EXPECT_EQ(nullConstant()->nullSafeEqualitySelectivity(*integerConstant(5)), 0);
    EXPECT_EQ(integerConstant(5)->nullSafeEqualitySelectivity(*nullConstant()), 0);
    EXPECT_EQ(integerConstant(5)->nullSafeEqualitySelectivity(*integerConstant(5)), 1);
    // A column without a known share of NULLs treats NULL like one more of its 20 values.
    EXPECT_DOUBLE_EQ(makeDistinctEstimate(20)->nullSafeEqualitySelectivity(*nullConstant()), 1.0 / 20);
}
//---------------------------------------------------------------------------
TEST(ColumnEstimate, LessOrEqualSelectivity) {
    struct Case {
        const char* name;
        Estimate left, right;
        double expected;
    };
    // For booleans the comparison holds when the right side is true, or when both are false: 0.6 +
    // 0.7 * 0.4 = 0.88. Two distributions are compared through their difference: locations 0 and 5
    // give -5, scales 3 and 4 give sqrt(9 + 16) = 5, and the chance of a difference of at most 0
    // is phi(5 / 5) = phi(1). A constant on the left takes the other tail, 1 - phi(1), about
    // 0.159. If one side has no distribution the answer is 0.5, and a point mass exactly at the
    // bound counts as within it.
    const Case cases[] = {
        {"booleans", makeBooleanEstimate(0.3), makeBooleanEstimate(0.6), 0.7 * 0.4 + 0.6},
        {"boolean at most TRUE", makeBooleanEstimate(0.3), boolConstant(true), 1},
        {"boolean at most FALSE", makeBooleanEstimate(0.3), boolConstant(false), 0.7},
        {"constants in order", integerConstant(3), integerConstant(5), 1},
        {"constants out of order", integerConstant(5), integerConstant(3), 0},
        {"NULL constant", integerConstant(5), nullConstant(), 0},
        {"constant against a boolean asks its equality", boolConstant(true), makeBooleanEstimate(0.3), 0.3},
        {"column without distribution", makeDistinctEstimate(10), integerConstant(3), 0.5},
        {"constant against a column without distribution", integerConstant(3), makeDistinctEstimate(10), 0.5},
        {"skew-normal at its location", standardNormal(), integerConstant(0), 0.5},
        {"skew-normal one scale above", standardNormal(), integerConstant(1), phi(1)},
        {"constant below a skew-normal", integerConstant(1), standardNormal(), 1 - phi(1)},
        {"two skew-normals", make_shared<SkewNormalEstimate>(0, 3, 0, -1), make_shared<SkewNormalEstimate>(5, 4, 0, -1), phi(1)},
        {"skew-normal against a column without distribution", standardNormal(), makeDistinctEstimate(10), 0.5},
        {"point mass at the bound", make_shared<SkewNormalEstimate>(5, 0, 0, -1), integerConstant(5), 1},
        {"point mass above the bound", make_shared<SkewNormalEstimate>(5, 0, 0, -1), integerConstant(4), 0},
        {"two point masses", make_shared<SkewNormalEstimate>(5, 0, 0, -1), make_shared<SkewNormalEstimate>(4, 0, 0, -1), 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.left->lessOrEqualSelectivity(*c.right), c.expected, 1e-12);
    }
}
//---------------------------------------------------------------------------
TEST(ColumnEstimate, FailedDistributionsGiveTheDefaults) {
    // Invalid parameters and constants without a double value never fail a query
    // (a range squares the scale away, and bounds without a view count 0.5 each)
    struct Case {
        const char* name;
        // The value serves as right side, as left side and as both bounds of the range, so one row
        // covers all the ways a distribution can fail.
        Estimate column, value;
        // The expected range differs by the place of the failure. With scale -1 the difference to
        // 1 has location -1 and scale sqrt(1 + 0) = 1, which is valid again and gives phi(-1) *
        // phi(1), about 0.13. An infinite location or NaN shape ends in the default of 0.3. NULL
        // and text offer no view at all, so both bounds count 0.5 and the product is 0.25.
        double range;
    };
    const Case cases[] = {
        {"negative scale", make_shared<SkewNormalEstimate>(0, -1, 0, -1), integerConstant(1), phi(-1) * phi(1)},
        {"infinite location", make_shared<SkewNormalEstimate>(INFINITY, 1, 0, -1), integerConstant(1), 0.3},
        {"NaN shape", make_shared<SkewNormalEstimate>(0, 1, NAN, -1), integerConstant(1), 0.3},
        {"NULL constant", standardNormal(), nullConstant(), 0.25},
        {"text constant", standardNormal(), makeConstantEstimate(Value::makeText(textType, "abc")), 0.25},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The defaults are 0.1 for equality and 0.5 for an ordering, the same numbers that an
        // unknown column gives. A NaN passed on from here would spoil whatever is computed from
        // the selectivity.
        EXPECT_DOUBLE_EQ(c.column->equalitySelectivity(*c.value), 0.1);
        EXPECT_DOUBLE_EQ(c.column->lessOrEqualSelectivity(*c.value), 0.5);
        EXPECT_NEAR(c.column->rangeSelectivity(*c.value, *c.value), c.range, 1e-12);
        EXPECT_DOUBLE_EQ(c.value->lessOrEqualSelectivity(*c.column), 0.5);
    }
}
//---------------------------------------------------------------------------
TEST(ColumnEstimate, RangeSelectivity) {
    auto ints = [](int32_t a) { return makeConstantEstimate(Value::makeInt32(integerType, a)); };
    // Dates are made from 32-bit integers like ints, but carry their own type. The type alone
    // makes the reversed interval below behave differently.
    auto dates = [](int32_t a) { return makeConstantEstimate(Value::makeInt32(dateType, a)); };
    auto texts = [](const char* a) { return makeConstantEstimate(Value::makeText(textType, a)); };
    auto bigints = [](int64_t a) { return makeConstantEstimate(Value::makeInt64(typeword::make(SqlTypeId::BigInt), a)); };
    struct Case {
        const char* name;
        Estimate column, lower, upper;
        double expected;
    };
    // The width counts both ends: 10 to 19 holds 19 - 10 + 1 = 10 values, and 10 of 1000 distinct
    // values give 0.01. Reversed integers are recognised as empty, but for reversed dates the
    // width of -8 wraps to a huge number and the default of 0.3 applies. The interval from 1 to
    // 500 would cover half the values and gives 0.3 too. With a distribution the two bounds are
    // multiplied as if independent: -1 to 1 gives phi(1) * phi(1), about 0.708, and not the exact
    // mass of about 0.683.
    const Case cases[] = {
        {"int32 interval of 10 values", makeDistinctEstimate(1000), ints(10), ints(19), 0.01},
        {"empty int32 interval", makeDistinctEstimate(1000), ints(19), ints(10), 0},
        {"int64 interval of 10 values", makeDistinctEstimate(1000), bigints(10), bigints(19), 0.01},
        {"date interval of 10 values", makeDistinctEstimate(1000), dates(10), dates(19), 0.01},
        {"reversed dates wrap around", makeDistinctEstimate(1000), dates(19), dates(10), 0.3},
        {"texts have no width", makeDistinctEstimate(1000), texts("a"), texts("b"), 0.3},
        {"a wide interval", makeDistinctEstimate(1000), ints(1), ints(500), 0.3},
        {"bounds of different types", makeDistinctEstimate(1000), ints(10), dates(19), 0.3},
        {"a bound that is not constant", makeDistinctEstimate(1000), ints(10), makeDistinctEstimate(5), 0.3},
        {"skew-normal within one scale", standardNormal(), ints(-1), ints(1), phi(1) * phi(1)},
        {"skew-normal with an unknown bound", standardNormal(), makeUnknownEstimate(), ints(0), 0.25},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.column->rangeSelectivity(*c.lower, *c.upper), c.expected, 1e-12);
    }
}
//---------------------------------------------------------------------------
TEST(ColumnEstimate, TruthSelectivity) {
    EXPECT_DOUBLE_EQ(makeBooleanEstimate(0.3)->truthSelectivity(), 0.3);
    // Without knowledge a condition is a coin toss at 0.5, while a column of 10 values counts TRUE
    // as one of them and gives 0.1.
    EXPECT_DOUBLE_EQ(makeUnknownEstimate()->truthSelectivity(), 0.5);
    EXPECT_DOUBLE_EQ(boolConstant(true)->truthSelectivity(), 1);
    EXPECT_DOUBLE_EQ(boolConstant(false)->truthSelectivity(), 0);
    EXPECT_DOUBLE_EQ(makeDistinctEstimate(10)->truthSelectivity(), 0.1);
}
//---------------------------------------------------------------------------
TEST(ColumnEstimate, WithDistinctCountKeepsKindAndProvenance) {
    // Kept in a variable so that the checks below can compare the pointer and show that the source
    // is shared with the new estimate.
    auto source = tableSource(1000);
    auto boolean = makeBooleanEstimate(0.3);
    // Booleans and constants have a fixed number of values, so the very same object comes back.
    // Callers may therefore hold an alias of their input and must not assume a copy.
    EXPECT_EQ(ColumnEstimate::withDistinctCount(boolean, 5), boolean);
    auto constant = integerConstant(1);
    EXPECT_EQ(ColumnEstimate::withDistinctCount(constant, 5), constant);

    // The scan's 500 rows lie above both counts, so no cap hides the change from 40 to 10.
    auto distinct = scanned(makeDistinctEstimate(source, 40), 1000, 500);
    auto fewer = ColumnEstimate::withDistinctCount(distinct, 10);
    EXPECT_EQ(fewer->kind(), ColumnEstimate::Kind::Distinct);
    EXPECT_DOUBLE_EQ(fewer->distinctCount(), 10);
    EXPECT_EQ(fewer->source, source);
    // Compares pointers: the scan column is shared, not rebuilt. Losing it would cut the estimate
    // off from the table's statistics.
    EXPECT_EQ(fewer->scanColumn, distinct->scanColumn);

    // An unknown estimate turns into a distinct one, as it is the plain kind that carries a count.
    EXPECT_EQ(ColumnEstimate::withDistinctCount(makeUnknownEstimate(), 10)->kind(), ColumnEstimate::Kind::Distinct);
    auto key = ColumnEstimate::withDistinctCount(makeKeyEstimate(source), 10);
    EXPECT_EQ(key->kind(), ColumnEstimate::Kind::Key);
    EXPECT_DOUBLE_EQ(key->distinctCount(), 10);
    // Equality with a constant still uses the 1000 rows of the table, because the new count
    // describes what is left of the key and not how selective a single value is.
    EXPECT_DOUBLE_EQ(key->equalitySelectivity(*integerConstant(1)), 1.0 / 1000) << "the table's rows stay";
    auto part = ColumnEstimate::withDistinctCount(makeKeyPartEstimate(source, 3, 2, 50), 10);
    // Has to stop the test on failure, since the casts below are valid only for this kind.
    ASSERT_EQ(part->kind(), ColumnEstimate::Kind::KeyPart);
    EXPECT_EQ(static_cast<KeyPartEstimate&>(*part).keySize, 3u);
    EXPECT_EQ(static_cast<KeyPartEstimate&>(*part).keyPosition, 2u);
    EXPECT_DOUBLE_EQ(part->distinctCount(), 10);

    auto skew = ColumnEstimate::withDistinctCount(make_shared<SkewNormalEstimate>(1, 2, 3, -1), 10);
    ASSERT_EQ(skew->kind(), ColumnEstimate::Kind::SkewNormal);
    EXPECT_DOUBLE_EQ(static_cast<SkewNormalEstimate&>(*skew).location, 1);
    EXPECT_DOUBLE_EQ(skew->distinctCount(), 10);
    // The setting applies here as well: the estimate itself is built directly and is skew-normal,
    // but the one derived from it becomes a plain count.
    DisableSkewNormalScope scope("true");
    EXPECT_EQ(ColumnEstimate::withDistinctCount(make_shared<SkewNormalEstimate>(1, 2, 3, -1), 10)->kind(), ColumnEstimate::Kind::Distinct);
}
//---------------------------------------------------------------------------
TEST(ColumnEstimate, SkewNormalViews) {
    EXPECT_FALSE(asSkewNormal(*nullConstant()));
    // The text is not parsed as a number, even though it reads like one.
    EXPECT_FALSE(asSkewNormal(*makeConstantEstimate(Value::makeText(textType, "5"))));
    EXPECT_FALSE(asSkewNormal(*makeDistinctEstimate(10)));
    // Row counts and a scan column are present here, but without a table there are no statistics
    // to take a distribution from.
    EXPECT_FALSE(asSkewNormal(*scanned(makeDistinctEstimate(tableSource(10), 10), 10, 10))) << "a source without table";
    // A constant is seen as a point mass: its value as location, scale and shape 0, and one
    // distinct value. This lets comparisons treat constants and distributions by the same formula.
    auto constant = asSkewNormal(*integerConstant(7));
    ASSERT_TRUE(constant);
    EXPECT_EQ(constant->location, 7);
    EXPECT_EQ(constant->scale, 0);
    EXPECT_EQ(constant->shape, 0);
    EXPECT_EQ(constant->distinctValues, 1);
    auto skew = asSkewNormal(SkewNormalEstimate(1, 2, 0.5, -1));
    ASSERT_TRUE(skew);
    // The view fills in the count that was given as -1: four times the scale of 2.
    EXPECT_EQ(skew->distinctValues, 8);
    EXPECT_EQ(skew->shape, 0.5);
}
//---------------------------------------------------------------------------
TEST(ColumnEstimate, SkewNormalDifference) {
    // Locations subtract, 10 - 4 = 6, and scales combine as the root of their squares, sqrt(9 +
    // 16) = 5. The count of the result is -1, as the counts of the inputs say nothing about how
    // many differences exist.
    auto d = SkewNormalEstimate::difference(SkewNormalEstimate(10, 3, 1, 5), SkewNormalEstimate(4, 4, -1, 5));
    EXPECT_DOUBLE_EQ(d.location, 6);
    EXPECT_DOUBLE_EQ(d.scale, 5);
    EXPECT_DOUBLE_EQ(d.shape, (27.0 - 64.0) / 125.0);
    EXPECT_EQ(d.distinctValues, -1);
    // The combined scale is 0.0001, whose cube of 1e-12 is too small to divide by, so the shape of
    // 5 is dropped and becomes 0.
    EXPECT_EQ(SkewNormalEstimate::difference(SkewNormalEstimate(1, 0.0001, 5, 5), SkewNormalEstimate(0, 0, 0, 1)).shape, 0) << "scales of almost 0";
    // Infinite arguments must give the exact limits 1 and 0 and no NaN.
    EXPECT_DOUBLE_EQ(SkewNormalEstimate(0, 1, 0, -1).cdf(INFINITY), 1);
    EXPECT_DOUBLE_EQ(SkewNormalEstimate(0, 1, 0, -1).cdf(-INFINITY), 0);
    // A positive shape moves mass to the right
    EXPECT_LT(SkewNormalEstimate(0, 1, 2, -1).cdf(0), 0.5);
}
//---------------------------------------------------------------------------
TEST(ColumnEstimate, KeysShareAllValuesOfTheOtherColumn) {
    OptimizerOptions context;
    // The scan keeps 10 of 1000 keys, a share of 0.01. The other column has 50 values capped to 20
    // by its scan, so 20 * 0.01 = 0.2 is expected, in whichever order the two are asked. The
    // unrestricted key has a share of 1 and leaves all 20.
    auto key = scanned(makeKeyEstimate(tableSource(1000)), 1000, 10);
    auto other = scanned(makeDistinctEstimate(50), 5000, 20);
    auto wholeKey = scanned(makeKeyEstimate(tableSource(1000)), 1000, 1000);
    EXPECT_DOUBLE_EQ(wholeKey->commonDistinctCount(context, *other), 20) << "the other's unrestricted count";
    // The scan keeps 10 of the 1000 keys, so as many of the other's values find one
    EXPECT_DOUBLE_EQ(key->commonDistinctCount(context, *other), 0.2) << "the kept share of the other's values";
    EXPECT_DOUBLE_EQ(other->commonDistinctCount(context, *key), 0.2) << "asks the key";
    auto bigKey = scanned(makeKeyEstimate(tableSource(3000)), 3000, 10);
    // Between two keys the smaller table's 1000 rows are expected, and the 10 rows that both scans
    // keep do not enter.
    EXPECT_DOUBLE_EQ(key->commonDistinctCount(context, *bigKey), 1000);
    // With no key and no statistics, the smaller count is the answer, as if its values all
    // occurred on the other side.
    EXPECT_DOUBLE_EQ(makeDistinctEstimate(30)->commonDistinctCount(context, *makeDistinctEstimate(70)), 30);
}
//---------------------------------------------------------------------------
/// Two relations with the columns a (integer), d (double) and t (text)
/// whose statistics' sketches hold registers of 1 and 3
class ColumnEstimateStatisticsTest : public test::StatisticsTest {
    protected:
    void SetUp() override {
        // Comes first because prepare() builds on what the base class provides.
        StatisticsTest::SetUp();
        prepare(first, 1);
        prepare(second, 3);
    }
    /// Columns and statistics whose sketches hold registers of a value
    void prepare(CatalogContinuousView& view, uint8_t registers) {
        // The order of the columns fixes their attribute numbers: 0 is a, 1 is d and 2 is t. The
        // statistics and sketches below are matched to them by position.
        view.columns = {{"a", integerType, {}, ""}, {"d", doubleType, {}, ""}, {"t", textType, {}, ""}};
        TableSample& sample = publish(view, 1000);
        // Behind the first number, the distinct count, come location, scale and shape, as the
        // views in the tests below read them.
        sample.columnStatistics = {{40, 10, 2, 0.5}, {70, 3.5, 1, 0}, {25, 0, 0, 0}};
        TableSample::Sketch sketch;
        sketch.fill(registers);
        // All columns of a relation get the same sketch, so when two columns yield different
        // results below, their types must be the reason.
        sample.sketches = {sketch, sketch, sketch};
    }
    /// A distinct-count estimate of a column of a relation
    Estimate column(CatalogContinuousView& view, uint32_t attribute, double distinct) { return StatisticsTest::column(sourceOf(view, 1000), attribute, distinct, 1000); }
};
//---------------------------------------------------------------------------
TEST_F(ColumnEstimateStatisticsTest, ScannedNumericColumnsHaveADistribution) {
    // The estimate itself is a plain distinct count. Its location, scale and shape are looked up
    // in the statistics of the table, through the source and the attribute of the scan column.
    auto view = asSkewNormal(*column(first, 0, 40));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->location, 10);
    EXPECT_EQ(view->scale, 2);
    EXPECT_EQ(view->shape, 0.5);
    EXPECT_EQ(view->distinctValues, 40);
    // The text column has an entry in the statistics, so its type is what rules out a view.
    EXPECT_FALSE(asSkewNormal(*column(first, 2, 25))) << "text";
    EXPECT_FALSE(asSkewNormal(*column(first, 5, 25))) << "beyond the columns";
    auto noScanColumn = column(first, 0, 40);
    // Without the scan column nothing tells which attribute to look up, although the source is
    // still there.
    noScanColumn->scanColumn.reset();
    EXPECT_FALSE(asSkewNormal(*noScanColumn));
    // Changes the published statistics in place, so it must follow the checks that need all three
    // entries. Attribute 1 remains a valid column but has no entry any more.
    first.statistics.load()->columnStatistics.resize(1);
    EXPECT_FALSE(asSkewNormal(*column(first, 1, 70))) << "beyond the statistics";
    first.statistics.store(nullptr);
    EXPECT_FALSE(asSkewNormal(*column(first, 0, 40))) << "no statistics";
}
//---------------------------------------------------------------------------
TEST_F(ColumnEstimateStatisticsTest, ComparisonsUseTheTablesDistribution) {
    // d: location 3.5, scale 1, shape 0
    auto d = column(first, 1, 70);
    // The bound lies (4 - 3.5) / 1 = 0.5 scales above the location, which gives about 0.691. The
    // next line asks for the other side and expects the complement.
    EXPECT_NEAR(d->lessOrEqualSelectivity(*integerConstant(4)), phi(0.5), 1e-12);
    EXPECT_NEAR(integerConstant(4)->lessOrEqualSelectivity(*d), 1 - phi(0.5), 1e-12);
    // Both bounds are half a scale away, so the product is 0.691 * 0.691, about 0.478.
    EXPECT_NEAR(d->rangeSelectivity(*integerConstant(3), *integerConstant(4)), phi(0.5) * phi(0.5), 1e-12);
}
//---------------------------------------------------------------------------
TEST_F(ColumnEstimateStatisticsTest, SharedValuesFromTheSketches) {
    // Filled like the sketches from SetUp, so the expected value comes from the same estimator.
    // The test thus checks when the sketches are used, not how good the estimator is.
    uint8_t lower[64], upper[64];
    fill(begin(lower), end(lower), 1);
    fill(begin(upper), end(upper), 3);
    double intersection = estimateDistinctIntersection(lower, upper);
    // The smaller count below is 1000. If the intersection reached it, a result from the sketches
    // could not be told from the fallback to the smaller count.
    ASSERT_LT(intersection, 1000);
    EXPECT_DOUBLE_EQ(column(first, 0, 1000)->commonDistinctCount(context, *column(second, 0, 5000)), intersection);
    // Column a is an integer and d a double, so their sketches are not compared and the smaller
    // count, 1000, is the answer.
    EXPECT_DOUBLE_EQ(column(first, 0, 1000)->commonDistinctCount(context, *column(second, 1, 5000)), 1000) << "types differ";
    // The counts still cap the sketches' answer: a column with one value cannot share more than
    // one.
    EXPECT_DOUBLE_EQ(column(first, 0, 1)->commonDistinctCount(context, *column(second, 0, 5000)), 1) << "the counts are smaller";
    // Comes last because the statistics are gone for the rest of the test. One side without them
    // is enough for the fallback.
    second.statistics.store(nullptr);
    EXPECT_DOUBLE_EQ(column(first, 0, 1000)->commonDistinctCount(context, *column(second, 0, 5000)), 1000) << "no statistics";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
