#include "cts/optimizer/ArithmeticEstimates.hpp"
#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/plan/ComputedIU.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "test/cts/algebra/ScanTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include "cts/codegen/types/BinaryFunction.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/estimation/SkewNormalEstimate.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "test/rts/runtime/ValueTestSupport.hpp"
#include "infra/util/Setting.hpp"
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
TEST(ArithmeticEstimatesTest, MissingOperandsOrDistributionsGiveNone)
// The callers fall back to their own estimates
{
    shared_ptr<ColumnEstimate> a = make_shared<SkewNormalEstimate>(10, 3, 0, 50);
    EXPECT_EQ(estimateSum(a, makeDistinctEstimate(7)), nullptr);
    EXPECT_EQ(estimateDifference(nullptr, a), nullptr);
    EXPECT_EQ(estimateProduct(a, nullptr), nullptr);
}
//---------------------------------------------------------------------------
TEST(ArithmeticEstimatesTest, ArithmeticFunctionsEstimateFromDistributions)
// add, sub and mul of every number type derive the moments of their result;
// the others, and operands without distributions, combine distinct counts
{
    struct Case {
        const char* name;
        uint32_t operation;
        SkewNormalEstimate a, b;
        double location, scale, shape;
    };
    const Case cases[] = {
        {"sum", operation::Add, {10, 3, 0, 50}, {4, 4, 0, 20}, 14, 5, 0},
        {"difference", operation::Sub, {10, 3, 0, 50}, {4, 4, 0, 20}, 6, 5, 0},
        // the third-moment terms add, for the difference as well
        {"skewed sum", operation::Add, {0, 3, 1, 50}, {0, 4, -1, 20}, 0, 5, (27.0 - 64.0) / 125},
        {"skewed difference", operation::Sub, {0, 3, 1, 50}, {0, 4, -1, 20}, 0, 5, (27.0 - 64.0) / 125},
        // second moments 109 and 32, mean 40, variance 109 * 32 - 1600; third moments 1270 and 256
        {"product", operation::Mul, {10, 3, 0, 50}, {4, 4, 0, 20}, 40, sqrt(1888.0), (1270.0 * 256 - 3 * 40 * 109 * 32 + 2 * 64000) / pow(1888.0, 1.5)},
    };
    for (TypeWord type : {integerType, bigIntType, doubleType, numeric122, bigNumeric383}) {
        SCOPED_TRACE(sqlTypeSpelling(type));
        for (auto& c : cases) {
            SCOPED_TRACE(c.name);
            auto result = findBinaryFunction(c.operation, type, type)->buildEstimate(make_shared<SkewNormalEstimate>(c.a), make_shared<SkewNormalEstimate>(c.b));
            ASSERT_EQ(result->kind(), ColumnEstimate::Kind::SkewNormal);
            auto& distribution = static_cast<const SkewNormalEstimate&>(*result);
            EXPECT_NEAR(distribution.location, c.location, 1e-9);
            EXPECT_NEAR(distribution.scale, c.scale, 1e-9);
            EXPECT_NEAR(distribution.shape, c.shape, 1e-9);
            EXPECT_EQ(distribution.distinctValues, -1);
        }
        shared_ptr<ColumnEstimate> b = make_shared<SkewNormalEstimate>(4, 4, 0, 20);
        EXPECT_DOUBLE_EQ(findBinaryFunction(operation::Div, type, type)->buildEstimate(make_shared<SkewNormalEstimate>(10, 3, 0, 50), b)->distinctCount(), 69);
        EXPECT_DOUBLE_EQ(findBinaryFunction(operation::Add, type, type)->buildEstimate(makeDistinctEstimate(5), b)->distinctCount(), 24);
    }
}
//---------------------------------------------------------------------------
TEST(ArithmeticEstimatesTest, IntegerRemaindersByAConstantAreBounded)
// x % c takes at most 2|c| - 1 values, and no more than x; other divisors
// keep the combined distinct counts
{
    shared_ptr<ColumnEstimate> many = make_shared<SkewNormalEstimate>(0, 1e8, 0, 4e8), few = makeDistinctEstimate(20);
    struct Case {
        shared_ptr<ColumnEstimate> dividend;
        int32_t divisor;
        double distinct;
    };
    for (const Case& c : {Case{many, 1000, 1999}, Case{many, -7, 13}, Case{few, 1000, 20}, Case{many, 1, 1}}) {
        auto function = findBinaryFunction(operation::Rem, integerType, integerType);
        auto result = function->buildEstimate(c.dividend, makeConstantEstimate(Value::makeInt32(integerType, c.divisor)));
        EXPECT_DOUBLE_EQ(result->distinctCount(), c.distinct) << c.divisor;
    }
    auto function = findBinaryFunction(operation::Rem, bigIntType, bigIntType);
    EXPECT_GT(function->buildEstimate(many, makeConstantEstimate(Value::makeNull(bigIntType)))->distinctCount(), 1e6);
    EXPECT_GT(function->buildEstimate(many, few)->distinctCount(), 1e6);
}
//---------------------------------------------------------------------------
TEST(ArithmeticEstimatesTest, DerivedEstimatesIgnoreTheSetting)
// disableskewnormal keeps scans from building distributions, not sums from combining them
{
    ASSERT_TRUE(disableSkewNormalSetting.set("true"));
    auto sum = findBinaryFunction(operation::Add, integerType, integerType)->buildEstimate(make_shared<SkewNormalEstimate>(1, 1, 0, -1), make_shared<SkewNormalEstimate>(2, 1, 0, -1));
    disableSkewNormalSetting.reset();
    ASSERT_EQ(sum->kind(), ColumnEstimate::Kind::SkewNormal);
    EXPECT_DOUBLE_EQ(static_cast<const SkewNormalEstimate&>(*sum).location, 3);
}
//---------------------------------------------------------------------------
TEST(ArithmeticEstimatesTest, FiltersOverComputedValuesUseTheirDerivedEstimates)
// select(cond, map(s = x + y, t = x - y, p = x * y, scan of 1000 rows)): x
// takes 0, 1, 4, ..., 81 and y = 100 - x, each value 100 times (mean 28.5
// and 71.5, standard deviation 26.852, skewness +0.674 and -0.674). In the
// sum and the difference the third-moment terms cancel, so both are normal
// with scale 37.975; the product has location 2037.75, scale 2189.0 and
// shape 1.131
{
    const double deviation = sqrt(721.05), skewness = 0.6735701055423585;
    auto estimatedRows = [&](uint32_t computed, ComparisonMode mode, int32_t bound, bool orDifference) {
        auto* scan = new talvo::test::TestScan(1, 2, 1000, integerType);
        scan->column(0)->estimate = make_shared<SkewNormalEstimate>(28.5, deviation, skewness, 10);
        scan->column(1)->estimate = make_shared<SkewNormalEstimate>(71.5, deviation, -skewness, 10);
        std::vector<ComputedIU> values;
        const uint32_t operations[] = {operation::Add, operation::Sub, operation::Mul};
        for (uint32_t operation : operations) values.emplace_back(nullptr, make_unique<IU>(integerType, ""), make_unique<BinaryExpression>(operation, talvo::test::ref(scan->column(0)), talvo::test::ref(scan->column(1))));
        IU* s = values[computed].iu.get();
        IU* t = values[1].iu.get();
        auto* map = new Map(OperatorPtr(scan), std::move(values));
        unique_ptr<Expression> condition = talvo::test::compareIU(s, mode, bound);
        if (orDifference) {
            std::vector<ExpressionPtr> disjuncts;
            disjuncts.emplace_back(nullptr, std::move(condition));
            disjuncts.emplace_back(nullptr, talvo::test::compareIU(t, ComparisonMode::LessOrEqual, -50));
            condition = make_unique<NaryExpression>(operation::Or, std::move(disjuncts));
        }
        Select select(OperatorPtr(map), std::move(condition));
        OptimizerOptions options;
        return select.estimateCardinality(options);
    };
    // P(s <= 90) = 0.396, P(x - y <= -50) = 0.427, P(x * y <= 1000) = 0.086
    EXPECT_NEAR(estimatedRows(0, ComparisonMode::LessOrEqual, 90, false), 396.1, 0.1);
    EXPECT_NEAR(estimatedRows(1, ComparisonMode::LessOrEqual, -50, false), 426.9, 0.1);
    EXPECT_NEAR(estimatedRows(2, ComparisonMode::LessOrEqual, 1000, false), 85.6, 0.1);
    // The disjunction with back-off: 1 - 0.573 * (0.5 + 0.5 * 0.604)
    EXPECT_NEAR(estimatedRows(0, ComparisonMode::LessOrEqual, 90, true), 540.4, 0.1);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
