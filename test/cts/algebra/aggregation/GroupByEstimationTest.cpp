#include "test/cts/algebra/TestOperators.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/estimation/SkewNormalEstimate.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/storage/TableSample.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace groupbyestimationtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
constexpr TypeWord bigintType = typeword::make(SqlTypeId::BigInt);
//---------------------------------------------------------------------------
/// A group by over a scan of three integer columns with given distinct counts
struct EstimatedGrouping {
    TestScan* scan;
    GroupBy* groupBy;
    OperatorPtr root;
    OptimizerOptions context;

    EstimatedGrouping(uint32_t rows, vector<double> distinctCounts) {
        scan = new TestScan(0, static_cast<unsigned>(distinctCounts.size()), rows, integerType);
        for (size_t index = 0; index < distinctCounts.size(); ++index) scan->column(index)->estimate = makeDistinctEstimate(distinctCounts[index]);
        groupBy = new GroupBy(OperatorPtr(scan), GroupingMode::Regular);
        root = OperatorPtr(groupBy);
    }
    /// Groups by column index
    IU* key(size_t index) { return groupBy->findOrAddKey(make_unique<IURefExpression>(scan->column(index)), {}, nullptr, nullptr); }
    /// Adds an aggregate over column index
    IU* aggregate(AggregateFunction op, size_t index) {
        unique_ptr<Expression> args[2] = {make_unique<IURefExpression>(scan->column(index)), nullptr};
        Collation collations[2] = {};
        return groupBy->addAggregate(op, args, collations, integerType, 0, false, nullptr);
    }
    /// The estimated cardinality
    double estimate() { return groupBy->estimateCardinality(context); }
};
//---------------------------------------------------------------------------
TEST(GroupByEstimation, GroupCounts) {
    struct Case {
        const char* name;
        uint32_t rows;
        vector<double> distinct;
        unsigned keys;
        double groups;
    };
    const Case cases[] = {
        {"no keys", 1000, {}, 0, 1},
        {"one key", 1000, {100}, 1, 100},
        {"more distinct values than 0.9 of the input", 5000, {10000}, 1, 4500},
        {"two keys combined with back-off", 100000, {100, 40}, 2, 2000},
        {"capped by the input", 1000, {100, 40}, 2, 900},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EstimatedGrouping g(c.rows, c.distinct);
        for (unsigned index = 0; index < c.keys; ++index) g.key(index);
        EXPECT_DOUBLE_EQ(g.estimate(), c.groups);
        EXPECT_DOUBLE_EQ(g.groupBy->getCardinality(), c.groups);
        // Each key's estimate has at most as many values as there are groups
        for (unsigned index = 0; index < c.keys; ++index) EXPECT_DOUBLE_EQ(g.groupBy->keys[index].iu->estimate->distinctCount(), min(c.groups, c.distinct[index]));
    }
}
//---------------------------------------------------------------------------
TEST(GroupByEstimation, SmallInputsGiveOneGroup) {
    EstimatedGrouping g(10, {100});
    g.key(0);
    g.scan->setCardinality(0.5);
    EXPECT_DOUBLE_EQ(g.estimate(), 1);
    // Without input one group
    GroupBy inputless(OperatorPtr(), GroupingMode::Regular);
    OptimizerOptions context;
    EXPECT_DOUBLE_EQ(inputless.estimateCardinality(context), 1);
}
//---------------------------------------------------------------------------
TEST(GroupByEstimation, GroupingSetsDoNotMultiplyGroups) {
    EstimatedGrouping plain(100000, {100, 40});
    plain.key(0);
    plain.key(1);
    EstimatedGrouping sets(100000, {100, 40});
    sets.key(0);
    sets.key(1);
    sets.groupBy->keys[0].grouping = 1;
    sets.groupBy->keys[1].grouping = 2;
    sets.groupBy->setGroupingSets({3, 1, 0});
    EXPECT_DOUBLE_EQ(sets.estimate(), plain.estimate());
    EXPECT_DOUBLE_EQ(sets.groupBy->groupingIU->estimate->distinctCount(), 3);
    // A single grouping set still counts one
    EstimatedGrouping one(100, {10});
    one.key(0);
    one.groupBy->setGroupingSets({});
    one.estimate();
    EXPECT_DOUBLE_EQ(one.groupBy->groupingIU->estimate->distinctCount(), 1);
}
//---------------------------------------------------------------------------
TEST(GroupByEstimation, AggregateEstimates) {
    // 50 groups over 10000 rows; the aggregated column has 20 or 500 distinct values
    struct Case {
        const char* name;
        AggregateFunction op;
        size_t column;
        double distinct;
    };
    const Case cases[] = {
        {"any with few values keeps them", AggregateFunction::Any, 1, 20},
        {"any with many values is limited by the groups", AggregateFunction::Any, 2, 50},
        {"max falls back to any", AggregateFunction::Max, 2, 50},
        {"min falls back to any", AggregateFunction::Min, 1, 20},
        {"avg of a distinct-count estimate", AggregateFunction::Avg, 1, 50},
        {"sum without distributions", AggregateFunction::Sum, 1, 50},
        {"bitor", AggregateFunction::BitOr, 1, 50},
        {"stddevsamp", AggregateFunction::StddevSamp, 1, 50},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EstimatedGrouping g(10000, {50, 20, 500});
        g.key(0);
        IU* result = g.aggregate(c.op, c.column);
        EXPECT_DOUBLE_EQ(g.estimate(), 50);
        ASSERT_TRUE(result->estimate);
        EXPECT_DOUBLE_EQ(result->estimate->distinctCount(), c.distinct);
    }
}
//---------------------------------------------------------------------------
TEST(GroupByEstimation, OneGroupCountsAPointMass) {
    // count(*) without keys: every row in the single group, so the count is
    // exactly the input's rows and comparisons with it are decided
    EstimatedGrouping g(300, {50});
    IU* count = g.groupBy->addAggregate(AggregateFunction::CountStar, nullptr, nullptr, bigintType, 0, false, nullptr);
    EXPECT_DOUBLE_EQ(g.estimate(), 1);
    ASSERT_TRUE(count->estimate);
    ASSERT_EQ(count->estimate->kind(), ColumnEstimate::Kind::SkewNormal);
    auto bound = [](int64_t value) { return makeConstantEstimate(Value::makeInt64(bigintType, value)); };
    EXPECT_EQ(count->estimate->lessOrEqualSelectivity(*bound(299)), 0);
    EXPECT_EQ(count->estimate->lessOrEqualSelectivity(*bound(300)), 1);
    EXPECT_EQ(count->estimate->equalitySelectivity(*bound(300)), 1);
    EXPECT_EQ(count->estimate->rangeSelectivity(*bound(100), *bound(400)), 1);
    EXPECT_DOUBLE_EQ(count->estimate->distinctCount(), 1);
}
//---------------------------------------------------------------------------
TEST(GroupByEstimation, AggregatesOfDistributions) {
    // 50 groups of 200 rows over a column distributed with location 10 and scale 2
    EstimatedGrouping g(10000, {50, 20});
    g.scan->column(1)->estimate = make_shared<SkewNormalEstimate>(10, 2, 0, 20);
    g.key(0);
    IU *maximum = g.aggregate(AggregateFunction::Max, 1), *minimum = g.aggregate(AggregateFunction::Min, 1), *sum = g.aggregate(AggregateFunction::Sum, 1);
    EXPECT_DOUBLE_EQ(g.estimate(), 50);
    for (IU* iu : {maximum, minimum, sum}) ASSERT_EQ(iu->estimate->kind(), ColumnEstimate::Kind::SkewNormal);
    auto& high = static_cast<SkewNormalEstimate&>(*maximum->estimate);
    auto& low = static_cast<SkewNormalEstimate&>(*minimum->estimate);
    EXPECT_GT(high.location, 10 + 2 * 2);
    EXPECT_NEAR(high.location - 10, 10 - low.location, 1e-9);
    EXPECT_NEAR(static_cast<SkewNormalEstimate&>(*sum->estimate).location, 10 * 200, 1e-9);
}
//---------------------------------------------------------------------------
TEST(GroupByEstimation, SingleKeySkewnessFromTheTableStatistics) {
    CatalogContinuousView table(2, 1, "t");
    auto sample = make_shared<TableSample>();
    sample->columnStatistics = {{50, 10, 2, 0.7}};
    table.statistics.store(sample);
    auto source = make_shared<EstimateSource>();
    source->table = &table;
    auto column = [&](uint32_t attribute) {
        auto estimate = makeDistinctEstimate(source, 50);
        estimate->scanColumn = make_shared<ScanColumnInfo>(ScanColumnInfo{attribute, 10000, 10000});
        return estimate;
    };
    OptimizerOptions context;
    EXPECT_EQ(GroupBy::singleKeySkewness(context, *column(0)), 0.7);
    EXPECT_EQ(GroupBy::singleKeySkewness(context, *column(1)), 0) << "beyond the statistics";
    EXPECT_EQ(GroupBy::singleKeySkewness(context, *makeDistinctEstimate(source, 50)), 0) << "no table column";
    EXPECT_EQ(GroupBy::singleKeySkewness(context, *makeDistinctEstimate(50)), 0);

    // The group sizes of a grouping by that column take the shape
    EstimatedGrouping g(10000, {50});
    g.scan->column(0)->estimate = column(0);
    g.key(0);
    IU* count = g.groupBy->addAggregate(AggregateFunction::CountStar, nullptr, nullptr, bigintType, 0, false, nullptr);
    EXPECT_DOUBLE_EQ(g.estimate(), 50);
    ASSERT_EQ(count->estimate->kind(), ColumnEstimate::Kind::SkewNormal);
    EXPECT_EQ(static_cast<SkewNormalEstimate&>(*count->estimate).shape, 0.7);
    EXPECT_DOUBLE_EQ(static_cast<SkewNormalEstimate&>(*count->estimate).location, 200);
}
//---------------------------------------------------------------------------
TEST(GroupByEstimation, EstimatesAreCachedUntilInvalidated) {
    EstimatedGrouping g(10000, {50, 20});
    g.key(0);
    EXPECT_DOUBLE_EQ(g.estimate(), 50);
    g.scan->column(0)->estimate = makeDistinctEstimate(70);
    g.groupBy->values[0]->resetEstimate();
    EXPECT_DOUBLE_EQ(g.estimate(), 50);
    g.groupBy->invalidateEstimates();
    EXPECT_DOUBLE_EQ(g.estimate(), 70);
    EXPECT_DOUBLE_EQ(g.groupBy->keys[0].iu->estimate->distinctCount(), 70);
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
