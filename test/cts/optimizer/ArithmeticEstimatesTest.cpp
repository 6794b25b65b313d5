#include "cts/optimizer/ArithmeticEstimates.hpp"
#include "cts/codegen/types/BinaryFunction.hpp"
#include "cts/algebra/ColumnEstimate.hpp"
#include "cts/algebra/SkewNormalEstimate.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "test/rts/runtime/ValueTestSupport.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace arithmeticestimatestest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::valuetest;
//---------------------------------------------------------------------------
TEST(ArithmeticEstimatesTest, SumsAndDifferencesOfDistributions)
// Locations add or subtract, scales add in quadrature; without both distributions nothing
{
    shared_ptr<ColumnEstimate> a = make_shared<SkewNormalEstimate>(10, 3, 0, 50), b = make_shared<SkewNormalEstimate>(4, 4, 0, 20);
    auto sum = asSkewNormal(*estimateSum(a, b));
    ASSERT_TRUE(sum);
    EXPECT_DOUBLE_EQ(sum->location, 14);
    EXPECT_DOUBLE_EQ(sum->scale, 5);
    auto difference = asSkewNormal(*estimateDifference(a, b));
    ASSERT_TRUE(difference);
    EXPECT_DOUBLE_EQ(difference->location, 6);
    EXPECT_DOUBLE_EQ(difference->scale, 5);
    EXPECT_EQ(estimateSum(a, makeDistinctEstimate(7)), nullptr);
    EXPECT_EQ(estimateDifference(nullptr, b), nullptr);
    EXPECT_EQ(estimateProduct(a, b), nullptr);
}
//---------------------------------------------------------------------------
TEST(ArithmeticEstimatesTest, ArithmeticFunctionsEstimateFromDistributions)
// add and sub of every number type; the others, and operands without distributions, combine distinct counts
{
    shared_ptr<ColumnEstimate> a = make_shared<SkewNormalEstimate>(10, 3, 0, 50), b = make_shared<SkewNormalEstimate>(4, 4, 0, 20);
    for (TypeWord type : {integerType, bigIntType, doubleType, numeric122, bigNumeric383}) {
        SCOPED_TRACE(sqlTypeSpelling(type));
        auto sum = asSkewNormal(*findBinaryFunction(operation::Add, type, type)->buildEstimate(a, b));
        ASSERT_TRUE(sum);
        EXPECT_DOUBLE_EQ(sum->location, 14);
        auto difference = asSkewNormal(*findBinaryFunction(operation::Sub, type, type)->buildEstimate(a, b));
        ASSERT_TRUE(difference);
        EXPECT_DOUBLE_EQ(difference->location, 6);
        EXPECT_DOUBLE_EQ(findBinaryFunction(operation::Mul, type, type)->buildEstimate(a, b)->distinctCount(), 69);
        EXPECT_DOUBLE_EQ(findBinaryFunction(operation::Add, type, type)->buildEstimate(makeDistinctEstimate(5), b)->distinctCount(), 24);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
