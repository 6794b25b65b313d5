#include "cts/optimizer/GroupCountEstimation.hpp"
#include "cts/algebra/GroupBy.hpp"
#include "cts/optimizer/ColumnEstimate.hpp"
#include "cts/optimizer/OptimizerOptions.hpp"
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
TEST(GroupCountEstimation, CombinesAndCaps) {
    OptimizerOptions context;
    auto* scan = new TestScan(0, 3, 300, integerType);
    GroupBy groupBy(OperatorPtr(scan), GroupingMode::Regular);
    vector<shared_ptr<ColumnEstimate>> estimates{makeDistinctEstimate(100), makeDistinctEstimate(40), makeDistinctEstimate(7)};
    EXPECT_DOUBLE_EQ(estimateGroupCount(context, estimates.data(), 0, &groupBy), 1);
    EXPECT_DOUBLE_EQ(estimateGroupCount(context, estimates.data() + 1, 1, &groupBy), 40);
    // 100 * 40 * 0.5 * 7 * 0.25; the input is capped only once estimated
    EXPECT_DOUBLE_EQ(estimateGroupCount(context, estimates.data(), 3, &groupBy), 3500);
    scan->estimateCardinality(context);
    EXPECT_DOUBLE_EQ(estimateGroupCount(context, estimates.data(), 3, &groupBy), 300);
    EXPECT_DOUBLE_EQ(estimateGroupCount(context, estimates.data(), 3, nullptr), 3500);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
