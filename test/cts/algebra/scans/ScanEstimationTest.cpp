/*
 * Checks the row estimate a scan makes from a table sample, and the column estimates it uses where
 * the sample gives no answer. A test builds a scan of the columns a, b and t, adds restrictions by
 * column position (0, 1, 2) or residuals, and passes the sample with the matching column types to
 * estimateFromSample. With 100 sample rows for 10000 table rows, the hits can be counted by hand
 * from makeStatistics. Tests of compiled residuals install fakeCompiler through CompilerScope and
 * set the global fakeEvaluation beforehand, since the compiler returns whatever it holds at that
 * moment.
 */
#include "test/cts/algebra/SampleTestSupport.hpp"
#include "test/cts/algebra/ScanTestSupport.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/expressions/ParamExpression.hpp"
#include "cts/algebra/estimation/SampleEvaluation.hpp"
#include "cts/algebra/estimation/Selectivities.hpp"
#include "test/infra/util/SettingTestSupport.hpp"
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace scanestimationtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The nullable integer type
constexpr TypeWord nullableInteger = typeword::make(SqlTypeId::Integer, 0, 0, true);
/// The nullable text type
constexpr TypeWord nullableText = typeword::make(SqlTypeId::Text, 0, 0, true);
/// The rows of the sampled table
constexpr uint64_t tableRows = 10000;
/// The selectivity of a filter no sample row of 100 satisfies
constexpr double missSelectivity = 0.6931471805599453 / 100;
/// A text longer than a string value holds inline
const string longText = "a text longer than twelve bytes";
//---------------------------------------------------------------------------
/// The column types of the sampled table: a (nullable integer), b (integer), t (nullable text)
vector<TypeWord> sampledTypes() { return {nullableInteger, scanIntegerType, nullableText}; }
/// 100 sample rows r: a = r mod 10 but NULL for 9, b = r, t = "v" + (r mod 4) but the long text for 3
TableSample makeStatistics(uint64_t rows = tableRows) {
    // The remainders give each value of a from 0 to 8 ten rows, NULL ten rows, and each of the
    // four texts 25 rows, so a test's expected count follows by arithmetic. Changing the row count
    // or a modulus shifts the expected numbers in the tests below.
    vector<vector<Value>> sampleRows;
    for (int32_t row = 0; row < 100; ++row) {
        Value a = (row % 10 == 9) ? Value::makeNull(nullableInteger) : Value::makeInt32(nullableInteger, row % 10);
        // The long text is the only one that does not fit inline, so restrictions on t meet both
        // kinds of string. It starts with 'a' and thus sorts before v0.
        Value t = Value::makeText(nullableText, (row % 4 == 3) ? longText : "v" + to_string(row % 4));
        sampleRows.push_back({a, Value::makeInt32(scanIntegerType, row), t});
    }
    // Only the stated table size depends on the parameter; the sample keeps its 100 rows even for
    // makeStatistics(10), where the table is smaller than its sample.
    return makeTableSample(sampledTypes(), sampleRows, rows);
}
/// A scan of the sampled table's columns
unique_ptr<EstimatedScan> makeSampledScan() { return make_unique<EstimatedScan>(scanColumns({{"a", nullableInteger}, {"b", scanIntegerType}, {"t", nullableText}})); }
/// A constant of a type and value
unique_ptr<Expression> constant(Value value) { return make_unique<ConstExpression>(std::move(value)); }
/// A double constant
unique_ptr<Expression> doubleConstant(double value) { return constant(Value::makeDouble(typeword::make(SqlTypeId::Double), value)); }
/// A bigint constant
unique_ptr<Expression> bigintConstant(int64_t value) { return constant(Value::makeInt64(typeword::make(SqlTypeId::BigInt), value)); }
/// A text constant
unique_ptr<Expression> textConstant(const string& value) { return constant(Value::makeText(scanTextType, value)); }
/// A NULL integer constant
unique_ptr<Expression> nullConstant() { return makeNullConstant(nullableInteger); }
//---------------------------------------------------------------------------
/// An estimate whose selectivities raise the error of a distribution given invalid parameters
class FailingEstimate : public ColumnEstimate {
    public:
    double equalitySelectivity(const ColumnEstimate& /*other*/) const override { throw domain_error("scale must be positive"); }
    // Kind and distinct count answer normally, so a caller takes this for a usable estimate and
    // meets the error only when it asks for a selectivity.
    Kind kind() const override { return Kind::Distinct; }
    double distinctCount() const override { return 10; }
    double lessOrEqualSelectivity(const ColumnEstimate& /*other*/) const override { throw domain_error("scale must be positive"); }
    double rangeSelectivity(const ColumnEstimate& /*lower*/, const ColumnEstimate& /*upper*/) const override { throw domain_error("scale must be positive"); }
};
//---------------------------------------------------------------------------
/// Installs a sample evaluation compiler for the lifetime of the object
class CompilerScope {
    public:
    /// Constructor
    explicit CompilerScope(SampleEvaluationCompiler compiler) { setSampleEvaluationCompiler(compiler); }
    /// Destructor; no compiler afterwards
    ~CompilerScope() { setSampleEvaluationCompiler(nullptr); }
};
/// The result the fake compiler returns
optional<SampleEvaluation> fakeEvaluation;
/// The number of calls of the fake compiler
unsigned fakeCompilerCalls = 0;
/// A compiler returning fakeEvaluation
optional<SampleEvaluation> fakeCompiler(const Scan& /*scan*/, const TypeWord* /*types*/, uint64_t /*count*/, const TableSample& /*statistics*/) {
    // Counted before the result is looked at, so a call that returns no evaluation counts too.
    // Tests compare the counter with an earlier reading, as nothing sets it back.
    ++fakeCompilerCalls;
    // A copy goes out and the global keeps its value, so a later estimate gets the same evaluation
    // until a test assigns or resets it.
    return fakeEvaluation;
}
/// The set of the sample rows from first to last - 1
DynamicBitSet rowRange(uint32_t first, uint32_t last) {
    DynamicBitSet result(100);
    // The upper end is exclusive: rowRange(20, 30) holds the 10 rows 20 to 29, and equal ends give
    // an empty set. last must not exceed 100, the size of the set.
    for (uint32_t row = first; row < last; ++row) result.insert(row);
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ScanEstimation, RestrictionsEvaluatedOnTheSample) {
    // 100 sample rows of 10000 table rows; each hit stands for 100 table rows
    struct Case {
        const char* name;
        function<void(Scan&)> restrict;
        double expected;
    };
    // Counted on the sample: b < 2.5 keeps rows 0, 1 and 2, hence 300, and the open range (10, 20)
    // keeps the nine rows 11 to 19, hence 900. a <> 3 drops ten rows with 3 and ten with NULL,
    // leaving 8000, while IS DISTINCT FROM also keeps the NULLs and gives 9000. t < 'v2' keeps v0,
    // v1 and the long text, 75 rows. Bigint bounds outside the integer range turn into a condition
    // that holds for no row or for every row, and must not be cut down to 32 bits.
    const Case cases[] = {
        {"a = 3 holds for 10 rows", [](Scan& scan) { scan.appendRestriction(0, RestrictionMode::Equal, intConstant(3), nullptr); }, 1000},
        {"b < 2.5 becomes b <= 2", [](Scan& scan) { scan.appendRestriction(1, RestrictionMode::Less, doubleConstant(2.5), nullptr); }, 300},
        {"b > 2.5 becomes b >= 3", [](Scan& scan) { scan.appendRestriction(1, RestrictionMode::Greater, doubleConstant(2.5), nullptr); }, 9700},
        {"b in [2.5, 4.5] becomes [3, 4]", [](Scan& scan) { scan.appendRestriction(1, RestrictionMode::ClosedRange, doubleConstant(2.5), doubleConstant(4.5)); }, 200},
        {"b in (10, 20)", [](Scan& scan) { scan.appendRestriction(1, RestrictionMode::OpenRange, intConstant(10), intConstant(20)); }, 900},
        {"b = NULL holds for no value", [](Scan& scan) { scan.appendRestriction(1, RestrictionMode::Equal, nullConstant(), nullptr); }, tableRows * missSelectivity},
        {"b IS NULL on a column without NULLs", [](Scan& scan) { scan.appendRestriction(1, RestrictionMode::Is, nullConstant(), nullptr); }, tableRows * missSelectivity},
        {"b IS NOT NULL on a column without NULLs", [](Scan& scan) { scan.appendRestriction(1, RestrictionMode::IsNotNull, nullptr, nullptr); }, tableRows},
        {"b > v above the integers", [](Scan& scan) { scan.appendRestriction(1, RestrictionMode::Greater, bigintConstant(3000000000), nullptr); }, tableRows * missSelectivity},
        {"b > v below the integers", [](Scan& scan) { scan.appendRestriction(1, RestrictionMode::Greater, bigintConstant(-3000000000), nullptr); }, tableRows},
        {"a IS NULL", [](Scan& scan) { scan.appendRestriction(0, RestrictionMode::Is, nullConstant(), nullptr); }, 1000},
        {"a IS NOT NULL", [](Scan& scan) { scan.appendRestriction(0, RestrictionMode::IsNotNull, nullptr, nullptr); }, 9000},
        {"a <> 3 without NULLs", [](Scan& scan) { scan.appendRestriction(0, RestrictionMode::NotEqual, intConstant(3), nullptr); }, 8000},
        {"a IS DISTINCT FROM 3 with NULLs", [](Scan& scan) { scan.appendRestriction(0, RestrictionMode::IsNot, intConstant(3), nullptr); }, 9000},
        {"a <> 2.5 keeps the values that are not NULL", [](Scan& scan) { scan.appendRestriction(0, RestrictionMode::NotEqual, doubleConstant(2.5), nullptr); }, 9000},
        {"t = 'v1'", [](Scan& scan) { scan.appendRestriction(2, RestrictionMode::Equal, textConstant("v1"), nullptr); }, 2500},
        {"t = the long text", [](Scan& scan) { scan.appendRestriction(2, RestrictionMode::Equal, textConstant(longText), nullptr); }, 2500},
        {"t < 'v2'", [](Scan& scan) { scan.appendRestriction(2, RestrictionMode::Less, textConstant("v2"), nullptr); }, 7500},
    };
    TableSample statistics = makeStatistics();
    auto types = sampledTypes();
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        OptimizerOptions context;
        auto scan = makeSampledScan();
        entry.restrict(*scan);
        EXPECT_NEAR(scan->estimateFromSample(context, types.data(), types.size(), statistics), entry.expected, 1e-6);
    }
}
//---------------------------------------------------------------------------
TEST(ScanEstimation, FilterThatKeepsNoRowRestartsFromAllRows) {
    OptimizerOptions context;
    auto scan = makeSampledScan();
    // b = 1000 holds for no sample row; a = 3 then sees all 100 rows again (10
    // hits), and b < 50 keeps 5 of those
    scan->appendRestriction(1, RestrictionMode::Equal, intConstant(1000), nullptr);
    // Sees rows 3, 13, ..., 93 only because the empty result of the first filter is dropped;
    // continuing with no rows would leave nothing for this and the next filter to measure.
    scan->appendRestriction(0, RestrictionMode::Equal, intConstant(3), nullptr);
    scan->appendRestriction(1, RestrictionMode::Less, intConstant(50), nullptr);
    TableSample statistics = makeStatistics();
    auto types = sampledTypes();
    // The miss gives 10000 * 0.00693 = 69.3 rows. The 5 hits after the restart do not count in
    // full: 0.05 moves halfway towards 1, to 0.525, so about 36.4 rows are expected and not 3.5.
    double expected = tableRows * missSelectivity * (0.5 + 0.05 * 0.5);
    EXPECT_NEAR(scan->estimateFromSample(context, types.data(), types.size(), statistics), expected, 1e-9);
}
//---------------------------------------------------------------------------
TEST(ScanEstimation, BoundsWithoutConstantValueUseTheEstimates) {
    OptimizerOptions context;
    auto scan = makeSampledScan();
    attributeIU(*scan, 0)->estimate = makeDistinctEstimate(20);
    // a = $1 is estimated, b < 50 is evaluated on the sample (1/2)
    auto parameter = make_unique<ParamExpression>(1, nullableInteger);
    // Has to be read here, since the next statement moves the parameter into the scan and leaves
    // the pointer null.
    double estimated = attributeIU(*scan, 0)->estimate->equalitySelectivity(*parameter->getEstimateGuarded(nullptr));
    scan->appendRestriction(0, RestrictionMode::Equal, std::move(parameter), nullptr);
    scan->appendRestriction(1, RestrictionMode::Less, intConstant(50), nullptr);
    TableSample statistics = makeStatistics();
    auto types = sampledTypes();
    vector<double> selectivities{estimated, 0.5};
    // The expectation uses the library's own combination, so the test fixes which selectivities go
    // in and not how they are combined.
    EXPECT_NEAR(scan->estimateFromSample(context, types.data(), types.size(), statistics), tableRows * combineConjunctiveSelectivities(selectivities, 0.5), 1e-9);
}
//---------------------------------------------------------------------------
TEST(ScanEstimation, SampleEstimateLimits) {
    OptimizerOptions context;
    auto types = sampledTypes();
    {
        SCOPED_TRACE("never below one row");
        auto scan = makeSampledScan();
        scan->appendRestriction(1, RestrictionMode::False, nullptr, nullptr);
        // Ten table rows make the lower limit matter: 10 * missSelectivity is only about 0.07
        // rows.
        TableSample statistics = makeStatistics(10);
        EXPECT_DOUBLE_EQ(scan->estimateFromSample(context, types.data(), types.size(), statistics), 1.0);
    }
    {
        SCOPED_TRACE("an empty sample uses the estimates");
        // The twin gets the same estimate and restriction and is never estimated from a sample, so
        // its restrictionSelectivity supplies the expected value without touching the scan under
        // test.
        auto scan = makeSampledScan(), twin = makeSampledScan();
        for (auto* target : {scan.get(), twin.get()}) {
            attributeIU(*target, 0)->estimate = makeDistinctEstimate(20);
            target->appendRestriction(0, RestrictionMode::Equal, intConstant(3), nullptr);
        }
        TableSample statistics = makeTableSample(types, {}, tableRows);
        EXPECT_DOUBLE_EQ(scan->estimateFromSample(context, types.data(), types.size(), statistics), tableRows * twin->restrictionSelectivity(context, tableRows));
    }
    {
        SCOPED_TRACE("a sample buffer too small for its rows uses the estimates");
        auto scan = makeSampledScan(), twin = makeSampledScan();
        for (auto* target : {scan.get(), twin.get()}) {
            attributeIU(*target, 0)->estimate = makeDistinctEstimate(20);
            target->appendRestriction(0, RestrictionMode::Equal, intConstant(3), nullptr);
        }
        TableSample statistics = makeStatistics();
        // Shortens the buffer alone; the rest of the sample still describes 100 rows, so reading
        // them all would run past its end.
        statistics.buffer.resize(100);
        EXPECT_DOUBLE_EQ(scan->estimateFromSample(context, types.data(), types.size(), statistics), tableRows * twin->restrictionSelectivity(context, tableRows));
    }
}
//---------------------------------------------------------------------------
TEST(ScanEstimation, SampleEstimateRecordsOriginsAndResiduals) {
    OptimizerOptions context;
    auto scan = makeSampledScan();
    auto source = make_shared<EstimateSource>();
    attributeIU(*scan, 1)->estimate = makeDistinctEstimate(source, 100);
    attributeIU(*scan, 2)->estimate = makeDistinctEstimate(4);
    scan->appendRestriction(1, RestrictionMode::Less, intConstant(50), nullptr);
    scan->addResidual(make_unique<ComparisonExpression>(make_unique<IURefExpression>(attributeIU(*scan, 2)), textConstant("v1"), ComparisonMode::Equal));
    TableSample statistics = makeStatistics();
    auto types = sampledTypes();
    // Without a compiler the residual counts with its estimate
    double cardinality = scan->estimateFromSample(context, types.data(), types.size(), statistics);
    // The restriction counts with its 50 of 100 rows. The residual's value comes from the residual
    // itself, so no number for the estimate of t = 'v1' is written down here.
    vector<double> selectivities{0.5, scan->getResiduals()[0]->getEstimateGuarded(nullptr)->truthSelectivity()};
    EXPECT_NEAR(cardinality, tableRows * combineConjunctiveSelectivities(selectivities, 0.5), 1e-9);
    auto& origin = attributeIU(*scan, 1)->estimate->scanColumn;
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->attribute, 1u);
    EXPECT_DOUBLE_EQ(origin->tableRows, tableRows);
    // 50 of 100 sample rows scale to 5000. The residual on t enters the cardinality above but not
    // this number.
    EXPECT_DOUBLE_EQ(origin->scanRows, 5000) << "the rows the sample's filters keep";
}
//---------------------------------------------------------------------------
TEST(ScanEstimation, CompiledEvaluationOfResiduals) {
    auto types = sampledTypes();
    TableSample statistics = makeStatistics();
    // Restriction first, then the two residuals: the row sets of fakeEvaluation are listed in this
    // order. The fake compiler ignores the predicates, so the sets need not match what they say.
    auto build = [](EstimatedScan& scan) {
        scan.appendRestriction(1, RestrictionMode::Less, intConstant(50), nullptr);
        scan.addResidual(make_unique<ComparisonExpression>(make_unique<IURefExpression>(attributeIU(scan, 0)), make_unique<IURefExpression>(attributeIU(scan, 1)), ComparisonMode::Less));
        scan.addResidual(make_unique<ComparisonExpression>(make_unique<IURefExpression>(attributeIU(scan, 0)), make_unique<IURefExpression>(attributeIU(scan, 1)), ComparisonMode::Greater));
    };
    // Covers all blocks of the test; the destructor uninstalls the compiler on any exit, also
    // after a failed assertion, so other tests run without one.
    CompilerScope scope(&fakeCompiler);
    {
        SCOPED_TRACE("rows satisfy all predicates");
        OptimizerOptions context;
        EstimatedScan scan(scanColumns({{"a", nullableInteger}, {"b", scanIntegerType}, {"t", nullableText}}));
        build(scan);
        // Rows 20 to 29 are in all three sets, which is the 10 given as the second member. 10 of
        // 100 rows scale to 1000 table rows.
        fakeEvaluation = SampleEvaluation{{rowRange(0, 50), rowRange(0, 40), rowRange(20, 30)}, 10};
        EXPECT_DOUBLE_EQ(scan.estimateFromSample(context, types.data(), types.size(), statistics), 1000);
        auto& residuals = scan.getResiduals();
        // Each residual is given its own share of the whole sample, 40 of 100 and 10 of 100, and
        // not its share of the rows the predicates before it left.
        EXPECT_DOUBLE_EQ(residuals[0]->getCachedEstimate()->truthSelectivity(), 0.4);
        EXPECT_DOUBLE_EQ(residuals[1]->getCachedEstimate()->truthSelectivity(), 0.1);
    }
    {
        SCOPED_TRACE("no row satisfies all predicates");
        OptimizerOptions context;
        EstimatedScan scan(scanColumns({{"a", nullableInteger}, {"b", scanIntegerType}, {"t", nullableText}}));
        build(scan);
        // The restriction keeps 0-49, the first residual 60-79: the walk
        // restarts with the second residual, 60-69
        fakeEvaluation = SampleEvaluation{{rowRange(0, 50), rowRange(60, 80), rowRange(60, 70)}, 0};
        // Rows 60 to 69 are 0.1 of the sample, which counts as 0.5 + 0.1 * 0.5 = 0.55; times the
        // 69.3 rows of the miss this is about 38.1.
        EXPECT_NEAR(scan.estimateFromSample(context, types.data(), types.size(), statistics), tableRows * missSelectivity * (0.5 + 0.1 * 0.5), 1e-9);
        // The residual that emptied the walk still gets its measured share, 20 of 100 rows, and
        // not the miss selectivity.
        EXPECT_DOUBLE_EQ(scan.getResiduals()[0]->getCachedEstimate()->truthSelectivity(), 0.2);
    }
    {
        SCOPED_TRACE("switched off by compilesampleresiduals");
        OptimizerOptions context;
        EstimatedScan scan(scanColumns({{"a", nullableInteger}, {"b", scanIntegerType}, {"t", nullableText}}));
        build(scan);
        // The setting outlives the scan and the context, so it has to go back to its default
        // below.
        ASSERT_TRUE(compileSampleResidualsSetting.set("off"));
        unsigned calls = fakeCompilerCalls;
        scan.estimateFromSample(context, types.data(), types.size(), statistics);
        // Reset before the expectation; the next block needs the default, and SampleSettings
        // checks it.
        compileSampleResidualsSetting.reset();
        EXPECT_EQ(fakeCompilerCalls, calls);
    }
    {
        SCOPED_TRACE("an unavailable compiler falls back to the filters");
        OptimizerOptions context;
        EstimatedScan scan(scanColumns({{"a", nullableInteger}, {"b", scanIntegerType}, {"t", nullableText}}));
        build(scan);
        // An empty optional stands for a compiler that could not produce an evaluation.
        fakeEvaluation.reset();
        double cardinality = scan.estimateFromSample(context, types.data(), types.size(), statistics);
        vector<double> selectivities{0.5};
        for (auto& residual : scan.getResiduals()) selectivities.push_back(residual->getEstimateGuarded(nullptr)->truthSelectivity());
        EXPECT_DOUBLE_EQ(cardinality, tableRows * combineConjunctiveSelectivities(selectivities, 0.5));
    }
}
//---------------------------------------------------------------------------
TEST(ScanEstimation, FailingEstimatesGiveDefaultSelectivities) {
    struct Case {
        const char* name;
        RestrictionMode mode;
        unsigned bounds;
        double expected;
    };
    // Each kind of restriction has a fixed default: 0.1 for equality, its complement 0.9 for
    // inequality, 0.5 for a one-sided comparison and 0.3 for a range.
    const Case cases[] = {
        {"equality", RestrictionMode::Equal, 1, 0.1},
        {"inequality", RestrictionMode::NotEqual, 1, 0.9},
        {"comparison", RestrictionMode::GreaterOrEqual, 1, 0.5},
        {"range", RestrictionMode::ClosedRange, 2, 0.3},
    };
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        OptimizerOptions context;
        EstimatedScan scan(scanColumns({{"a", scanIntegerType}}));
        attributeIU(scan, 0)->estimate = make_shared<FailingEstimate>();
        // A constant's estimate fails too when it is compared from the other side
        auto value = intConstant(1);
        // Must happen before the move into the scan. With both sides failing, swapping column and
        // constant does not find a usable estimate either.
        value->setEstimate(make_shared<FailingEstimate>());
        scan.appendRestriction(0, entry.mode, std::move(value), entry.bounds == 2 ? intConstant(2) : nullptr);
        // Reaching the comparison at all means the domain_error was caught on the way.
        EXPECT_DOUBLE_EQ(scan.restrictionSelectivity(context, 1000), entry.expected);
    }
}
//---------------------------------------------------------------------------
TEST(ScanEstimation, SampleSettings)
// The two sample-estimation settings and their defaults
{
    expectRegisteredSettings({
        {"usesamplecorrection", "Use low cardinality correction in sampling", "off"},
        {"compilesampleresiduals", "Compile code to estimate residuals", "on"},
    });
    EXPECT_FALSE(useSampleCorrectionSetting.get());
    EXPECT_TRUE(compileSampleResidualsSetting.get());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
