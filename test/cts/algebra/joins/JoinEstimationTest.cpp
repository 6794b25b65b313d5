#include "test/cts/algebra/JoinTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include <cmath>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace joinestimationtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
//---------------------------------------------------------------------------
/// A join of a left scan (l) and a right scan (r) on l = r; the columns
/// share min(leftDistinct, rightDistinct) values, so that the selectivity is
/// that over leftDistinct x rightDistinct
struct EstimatedJoin {
    TestScan* leftScan;
    TestScan* rightScan;
    OperatorPtr root;

    EstimatedJoin(JoinType type, double leftRows, double rightRows, double distinct) : EstimatedJoin(type, leftRows, rightRows, distinct, distinct) {}
    EstimatedJoin(JoinType type, double leftRows, double rightRows, double leftDistinct, double rightDistinct) {
        leftScan = new TestScan(1, {{"l", integerType}}, leftRows);
        rightScan = new TestScan(2, {{"r", integerType}}, rightRows);
        leftScan->column("l")->estimate = makeDistinctEstimate(leftDistinct);
        rightScan->column("r")->estimate = makeDistinctEstimate(rightDistinct);
        root = OperatorPtr(makeJoin(leftScan, rightScan, compareIUs(leftScan->column("l"), rightScan->column("r")), type));
    }
    Join& join() const { return static_cast<Join&>(*root); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(JoinEstimation, PairwiseByType) {
    // 10 left and 1000 right rows, both columns of the same 100 values,
    // selectivity 0.01: 100 pairs, every left and every right row finds a
    // partner; never below 1
    struct Case {
        JoinType type;
        double expected;
    };
    const Case cases[] = {
        {JoinType::Inner, 100},
        {JoinType::LeftOuter, 100},
        {JoinType::RightOuter, 1000},
        {JoinType::FullOuter, 1000},
        {JoinType::LeftSemi, 10},
        {JoinType::RightSemi, 1000},
        {JoinType::LeftAnti, 1},
        {JoinType::RightAnti, 1},
        {JoinType::LeftMark, 10},
        {JoinType::RightMark, 1000},
        {JoinType::LeftSingle, 10},
        {JoinType::RightSingle, 1000},
        {JoinType::LeftSingleInner, 10},
        {JoinType::RightSingleInner, 1000},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(joinTypeName(static_cast<uint32_t>(c.type)));
        EstimatedJoin plan(c.type, 10, 1000, 100);
        OptimizerOptions options;
        EXPECT_DOUBLE_EQ(plan.join().estimateCardinality(options), c.expected);
        EXPECT_DOUBLE_EQ(plan.join().getCardinality(), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(JoinEstimation, OuterJoinsKeepTheirPreservedSides) {
    // Hardly any pair matches: the preserved rows remain. The left column
    // has a millionth of its values on the right, the right column all of
    // its values on the left: a full outer join keeps the left rows.
    struct Case {
        JoinType type;
        double leftRows, rightRows, expected;
    };
    const Case cases[] = {{JoinType::LeftOuter, 500, 20, 500}, {JoinType::RightOuter, 20, 500, 500}, {JoinType::FullOuter, 500, 20, 500}, {JoinType::FullOuter, 20, 500, 500}};
    for (auto& c : cases) {
        SCOPED_TRACE(joinTypeName(static_cast<uint32_t>(c.type)));
        EstimatedJoin plan(c.type, c.leftRows, c.rightRows, 1e9, 1e3);
        OptimizerOptions options;
        EXPECT_NEAR(plan.join().estimateCardinality(options), c.expected, 1e-3);
    }
}
//---------------------------------------------------------------------------
TEST(JoinEstimation, CrossProducts) {
    for (double rows : {0.0, 3.0}) {
        SCOPED_TRACE(rows);
        EstimatedJoin plan(JoinType::Inner, rows, 7, 10);
        plan.join().getConditionSlot().assign(&plan.join(), makeBoolConstant(true));
        OptimizerOptions options;
        EXPECT_DOUBLE_EQ(plan.join().estimateCardinality(options), max(1.0, rows * 7));
    }
}
//---------------------------------------------------------------------------
TEST(JoinEstimation, MagicInputGroupsTheLeftInput) {
    // The magic grouping of l has no input: it is estimated from the left input's rows
    EstimatedJoin plan(JoinType::Inner, 1000, 10, 100);
    auto* magic = new GroupBy(OperatorPtr(), GroupingMode::Regular);
    magic->findOrAddKey(make_unique<IURefExpression>(plan.leftScan->column("l")), Collation{}, nullptr, nullptr);
    plan.join().getMagicSlot().link(&plan.join(), magic);
    OptimizerOptions options;
    plan.join().estimateCardinality(options);
    EXPECT_DOUBLE_EQ(magic->getCardinality(), 100) << "min(distinct l, 0.9 x left rows)";
}
//---------------------------------------------------------------------------
TEST(JoinEstimation, StoredUntilInvalidated) {
    EstimatedJoin plan(JoinType::Inner, 10, 1000, 100);
    OptimizerOptions options;
    EXPECT_DOUBLE_EQ(plan.join().estimateCardinality(options), 100);
    plan.rightScan->rows = 2000;
    plan.rightScan->invalidateEstimates();
    EXPECT_DOUBLE_EQ(plan.join().estimateCardinality(options), 200);
    plan.rightScan->rows = 3000;
    plan.rightScan->setCardinality(3000);
    EXPECT_DOUBLE_EQ(plan.join().estimateCardinality(options), 200) << "the stored value stays";
}
//---------------------------------------------------------------------------
TEST(JoinEstimation, OnlyAConjunctionEstimatesTheRegion) {
    // A join of (a join b on a.x = b.x) and c. The lower join's estimate is
    // fixed at 5000 (its relations give 100 x 100 x 0.1 = 1000): the pairwise
    // estimate reads it, the region estimate works from the relations
    struct Case {
        const char* name;
        bool conjunction;
        double expected;
    };
    const Case cases[] = {
        // 5000 x 100 x 0.1
        {"one equality", false, 50000},
        // a.x = b.x, b.x = c.x, a.x = c.x: the last edge is internal and skipped: 1000 x 100 x 0.1
        {"a conjunction", true, 10000},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestScan *a = new TestScan(1, {{"x", integerType}}), *b = new TestScan(2, {{"x", integerType}}), *cc = new TestScan(3, {{"x", integerType}});
        for (TestScan* scan : {a, b, cc}) scan->column("x")->estimate = makeDistinctEstimate(10);
        Join* lower = makeJoin(a, b, compareIUs(a->column("x"), b->column("x")), JoinType::Inner);
        auto condition = c.conjunction ? makeAll(expressionList(compareIUs(b->column("x"), cc->column("x")), compareIUs(a->column("x"), cc->column("x")))) : compareIUs(b->column("x"), cc->column("x"));
        OperatorPtr root(makeJoin(lower, cc, std::move(condition), JoinType::Inner));
        lower->setCardinality(5000);
        OptimizerOptions options;
        EXPECT_DOUBLE_EQ(root->estimateCardinality(options), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(JoinEstimation, MarkerLearnsTheShareOfMatchingTuples) {
    // 10 left and 1000 right rows; a marker is TRUE with the probability that
    // a tuple of the output side finds a partner on the other: the other
    // side's rows times the semi selectivity, at most 1. Of 2000 distinct
    // values on one side, the 100 of the other side are found.
    struct Case {
        JoinType type;
        double leftDistinct, rightDistinct;
        double probability;
    };
    const Case cases[] = {
        {JoinType::LeftMark, 2000, 100, 0.05},
        {JoinType::LeftMark, 100, 100, 1},
        {JoinType::RightMark, 100, 2000, 0.05},
        {JoinType::RightMark, 2000, 100, 1},
        {JoinType::FullOuter, 2000, 100, 0.05},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(joinTypeName(static_cast<uint32_t>(c.type)));
        EstimatedJoin plan(c.type, 10, 1000, c.leftDistinct, c.rightDistinct);
        IU* marker = plan.join().provideMarker("joinmarker", typeword::make(SqlTypeId::Bool));
        OptimizerOptions options;
        plan.join().estimateCardinality(options);
        ASSERT_TRUE(marker->estimate);
        EXPECT_EQ(marker->estimate->kind(), ColumnEstimate::Kind::Boolean);
        EXPECT_DOUBLE_EQ(marker->estimate->truthSelectivity(), c.probability);
    }
    // Other types leave the estimates of IUs alone
    EstimatedJoin semi(JoinType::LeftSemi, 10, 1000, 100);
    auto before = semi.leftScan->column("l")->estimate;
    OptimizerOptions options;
    semi.join().estimateCardinality(options);
    EXPECT_EQ(semi.leftScan->column("l")->estimate, before);
    EXPECT_FALSE(semi.join().getMarker());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
