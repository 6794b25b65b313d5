#include "test/cts/algebra/StatisticsTestSupport.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/estimation/GroupCountEstimation.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "infra/util/Setting.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace groupcountestimationtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
//---------------------------------------------------------------------------
/// A select with a fixed cardinality over input
Select* filtered(Operator* input, double rows) {
    auto* select = new Select(OperatorPtr(input), makeBoolConstant(true));
    select->setCardinality(rows);
    return select;
}
/// A test scan that references the root of another tree, as the scan of a
/// materialised intermediate result does
struct ReferencingScan : TestScan {
    OperatorRef reference{this};
    ReferencingScan(Operator* root, double rows) : TestScan(0, 1, rows, integerType) {
        reference.set(root);
        setCardinality(rows);
    }
};
/// Sets samplegroupbyestimates for its lifetime
struct SampleGroupByScope {
    explicit SampleGroupByScope(const char* value) { EXPECT_TRUE(sampleGroupByEstimatesSetting.set(value)); }
    ~SampleGroupByScope() { sampleGroupByEstimatesSetting.reset(); }
};
//---------------------------------------------------------------------------
TEST(GroupCountEstimation, DistinctCountsAlone) {
    OptimizerOptions context;
    auto* scan = new TestScan(0, 3, 300, integerType);
    GroupBy groupBy(OperatorPtr(scan), GroupingMode::Regular);
    scan->setCardinality(300);
    vector<shared_ptr<ColumnEstimate>> estimates{makeDistinctEstimate(100), makeDistinctEstimate(40), makeDistinctEstimate(7)};
    EXPECT_DOUBLE_EQ(estimateGroupCount(context, estimates.data(), 0, &groupBy), 1);
    EXPECT_DOUBLE_EQ(estimateGroupCount(context, estimates.data() + 1, 1, &groupBy), 40);
    // 100 * 40 * 0.5 * 7 * 0.25; without a scan in their sources nothing bounds the columns
    EXPECT_DOUBLE_EQ(estimateGroupCount(context, estimates.data(), 3, &groupBy), 3500);
    EXPECT_DOUBLE_EQ(estimateDistinctCombinations(estimates.data(), 3, nullptr), 3500);
}
//---------------------------------------------------------------------------
TEST(GroupCountEstimation, TheRowsOnThePathBoundTheCounts) {
    // scan (1000 rows) -> select (20 rows) -> group by
    OptimizerOptions context;
    auto* scan = new TestScan(0, 2, 1000, integerType);
    scan->setCardinality(1000);
    GroupBy groupBy(OperatorPtr(filtered(scan, 20)), GroupingMode::Regular);
    auto source = make_shared<EstimateSource>();
    source->scan = scan;
    vector<shared_ptr<ColumnEstimate>> estimates{makeDistinctEstimate(source, 50), makeDistinctEstimate(source, 10)};
    EXPECT_DOUBLE_EQ(rowBoundOnPath(&groupBy, scan), 20);
    EXPECT_DOUBLE_EQ(rowBoundOnPath(scan, scan), 1000);
    EXPECT_DOUBLE_EQ(estimateGroupCount(context, estimates.data(), 1, &groupBy), 20);
    EXPECT_DOUBLE_EQ(estimateGroupCount(context, estimates.data(), 1, nullptr), 50);
    // Without provenance the damped product, each count bounded: 20 * 10 * 0.5
    EXPECT_DOUBLE_EQ(estimateGroupCount(context, estimates.data(), 2, &groupBy), 100);
}
//---------------------------------------------------------------------------
TEST(GroupCountEstimation, PathsThroughMaterialisedResults) {
    // Tree 1: scan (100) -> select (70); tree 2: a scan of tree 1 (90) ->
    // select (20); tree 3: a scan of tree 2 (80) -> select (60) -> group by
    auto* scan = new TestScan(0, 1, 100, integerType);
    scan->setCardinality(100);
    OperatorPtr first(filtered(scan, 70));
    auto* middle = new ReferencingScan(first.get(), 90);
    OperatorPtr second(filtered(middle, 20));
    auto* last = new ReferencingScan(second.get(), 80);
    Select* top = filtered(last, 60);
    GroupBy groupBy(OperatorPtr(top), GroupingMode::Regular);
    EXPECT_DOUBLE_EQ(rowBoundOnPath(&groupBy, scan), 20);
    top->setCardinality(10);
    EXPECT_DOUBLE_EQ(rowBoundOnPath(&groupBy, scan), 10);
    // An operator the scan's rows do not reach: the scan's own rows
    GroupBy unrelated(OperatorPtr(new TestScan(1, 1, 5, integerType)), GroupingMode::Regular);
    EXPECT_DOUBLE_EQ(rowBoundOnPath(&unrelated, scan), 100);
}
//---------------------------------------------------------------------------
TEST(GroupCountEstimation, AMagicGroupingAsksForTheJoinsFirstInput) {
    // join (5 rows) of select (20 rows) over scan (1000 rows) with a test
    // scan; the join's magic grouping sees the rows of the join's left input
    auto* scan = new TestScan(0, 1, 1000, integerType);
    scan->setCardinality(1000);
    auto* join = new Join(OperatorPtr(filtered(scan, 20)), OperatorPtr(new TestScan(1, 1, 10, integerType)), ExpressionPtr(nullptr, makeBoolConstant(true)), JoinType::Inner, false);
    OperatorPtr root(join);
    join->setCardinality(5);
    auto* magic = new GroupBy(OperatorPtr(), GroupingMode::Regular);
    join->getMagicSlot().link(join, magic);
    EXPECT_DOUBLE_EQ(rowBoundOnPath(magic, scan), 20);
    EXPECT_DOUBLE_EQ(rowBoundOnPath(join, scan), 5);
}
//---------------------------------------------------------------------------
TEST(GroupCountEstimation, AKeyMakesEveryScannedRowAGroup) {
    OptimizerOptions context;
    auto source = make_shared<EstimateSource>();
    source->tableRows = 1000;
    auto key = makeKeyEstimate(source), other = makeDistinctEstimate(source, 10);
    key->scanColumn = make_shared<ScanColumnInfo>(ScanColumnInfo{0, 1000, 300});
    other->scanColumn = make_shared<ScanColumnInfo>(ScanColumnInfo{1, 1000, 300});
    vector<shared_ptr<ColumnEstimate>> estimates{other, key};
    EXPECT_DOUBLE_EQ(estimateGroupCount(context, estimates.data(), 2, nullptr), 300);
    SampleGroupByScope scope("false");
    EXPECT_DOUBLE_EQ(estimateGroupCount(context, estimates.data(), 2, nullptr), 300 * 10 * 0.5) << "the damped product";
}
//---------------------------------------------------------------------------
/// A relation of 100000 rows whose sample of eight rows holds the columns
/// a (four pairs), b (two halves) and c (alternating values)
class GroupCountSampleTest : public StatisticsTest {
    protected:
    void SetUp() override {
        StatisticsTest::SetUp();
        TableSample& sample = publish(first, 100000);
        sample.columnStatistics = {{4, 0, 0, 0}, {2, 0, 0, 0}, {2, 0, 0, 0}};
        const vector<vector<uint64_t>> values = {{1, 1, 2, 2, 3, 3, 4, 4}, {1, 1, 1, 1, 2, 2, 2, 2}, {1, 2, 1, 2, 1, 2, 1, 2}};
        sample.dictionary.reset(8, 3);
        for (uint32_t column = 0; column < 3; ++column) sample.dictionary.encodeColumn(column, values[column].data());
    }
};
//---------------------------------------------------------------------------
TEST_F(GroupCountSampleTest, ColumnsOfOneTableAreGroupedOnItsSample) {
    auto source = sourceOf(first, 100000);
    vector<shared_ptr<ColumnEstimate>> estimates{column(source, 0, 4, 100000), column(source, 1, 2, 100000), column(source, 2, 2, 100000)};
    // a and b: the four groups of the sample; the product of the counts would give 4
    EXPECT_DOUBLE_EQ(estimateGroupCount(context, estimates.data(), 2, nullptr), 4);
    // b and c: four groups, while the damped product gives 2 * 2 * 0.5
    EXPECT_DOUBLE_EQ(estimateGroupCount(context, estimates.data() + 1, 2, nullptr), 4);
    {
        SampleGroupByScope scope("false");
        EXPECT_DOUBLE_EQ(estimateGroupCount(context, estimates.data() + 1, 2, nullptr), 2);
    }
    // Columns of different sources: the damped product
    vector<shared_ptr<ColumnEstimate>> mixed{estimates[1], column(sourceOf(first, 100000), 2, 2, 100000)};
    EXPECT_DOUBLE_EQ(estimateGroupCount(context, mixed.data(), 2, nullptr), 2);
}
//---------------------------------------------------------------------------
TEST_F(GroupCountSampleTest, TheScanBoundsTheSampledCount) {
    // The scan's attribute estimates give the column counts; the path bound applies
    auto* scan = new TestScan(0, 3, 100000, integerType);
    scan->setCardinality(100000);
    GroupBy groupBy(OperatorPtr(filtered(scan, 3)), GroupingMode::Regular);
    auto source = sourceOf(first, 100000, scan);
    vector<shared_ptr<ColumnEstimate>> estimates{column(source, 1, 2, 100000), column(source, 2, 2, 100000)};
    EXPECT_DOUBLE_EQ(estimateGroupCount(context, estimates.data(), 2, nullptr), 4);
    EXPECT_DOUBLE_EQ(estimateGroupCount(context, estimates.data(), 2, &groupBy), 3);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
