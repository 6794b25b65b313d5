#include "cts/optimizer/JoinSelectivityEstimation.hpp"
#include "cts/algebra/ComparisonExpression.hpp"
#include "cts/algebra/IU.hpp"
#include "cts/algebra/IURefExpression.hpp"
#include "cts/algebra/JoinCondition.hpp"
#include "cts/optimizer/ColumnEstimate.hpp"
#include "cts/optimizer/OptimizerOptions.hpp"
#include <gtest/gtest.h>
#include <memory>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace joinselectivityestimationtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
//---------------------------------------------------------------------------
TEST(JoinSelectivityEstimation, NoPredicateSelectsEverything) {
    OptimizerOptions options;
    JoinKeys keys;
    JoinSelectivity selectivity = estimateJoinSelectivity(options, keys, JoinType::LeftAnti, 10, 20);
    EXPECT_EQ(selectivity.selectivity, 1.0);
    EXPECT_EQ(selectivity.leftSemiSelectivity, 1.0);
    EXPECT_EQ(selectivity.rightSemiSelectivity, 1.0);
    EXPECT_EQ(selectivity.joinType, JoinType::LeftAnti);
    EXPECT_EQ(selectivity.priority, 0);
    bool priority = true;
    EXPECT_EQ(estimateKeySelectivity(options, nullptr, 0, priority), 1.0);
    EXPECT_FALSE(priority);
}
//---------------------------------------------------------------------------
TEST(JoinSelectivityEstimation, KeysSelectByTheLargerDistinctCount) {
    IU a(integerType, "a"), b(integerType, "b");
    a.estimate = makeDistinctEstimate(10);
    b.estimate = makeDistinctEstimate(50);
    ComparisonExpression equality(make_unique<IURefExpression>(&a), make_unique<IURefExpression>(&b), ComparisonMode::Equal);
    OptimizerOptions options;
    JoinKeys keys;
    keys.keys.push_back({equality.getLeft().get(), equality.getRight().get(), integerType, {}, &equality});
    JoinSelectivity selectivity = estimateJoinSelectivity(options, keys, JoinType::Inner, 10, 50);
    EXPECT_DOUBLE_EQ(selectivity.selectivity, 1.0 / 50);
    EXPECT_DOUBLE_EQ(selectivity.outputCardinality(10, 50), 10);
    Expression* predicates[] = {&equality};
    bool priority = true;
    EXPECT_DOUBLE_EQ(estimateKeySelectivity(options, predicates, 1, priority), 1.0 / 50);
    EXPECT_FALSE(priority);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
