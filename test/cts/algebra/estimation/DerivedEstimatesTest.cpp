/*
 * Checks the numbers that result when column distributions are added, subtracted, multiplied or
 * reduced to the maximum or minimum of a group. The builders take two estimates and return a
 * shared pointer that is null when no distribution can be derived, so a test asserts the pointer
 * first and then reads location, scale and shape through asDistribution. The moments of a maximum
 * are also checked directly, against closed formulas. One test changes a setting that outlives it
 * and has to put it back itself.
 */
#include "cts/algebra/estimation/DerivedEstimates.hpp"
#include "cts/algebra/estimation/SkewNormalEstimate.hpp"
#include "infra/util/Setting.hpp"
#include <cmath>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace derivedestimatestest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The skew-normal estimate a builder returned
const SkewNormalEstimate& asDistribution(const shared_ptr<ColumnEstimate>& estimate) {
    // The kind is checked first because static_cast verifies nothing itself. The pointer must not
    // be null, and the returned reference is valid only while the caller's shared_ptr keeps the
    // estimate alive.
    EXPECT_EQ(estimate->kind(), ColumnEstimate::Kind::SkewNormal);
    return static_cast<const SkewNormalEstimate&>(*estimate);
}
//---------------------------------------------------------------------------
TEST(DerivedEstimates, Arithmetic) {
    using Builder = shared_ptr<ColumnEstimate> (*)(const ColumnEstimate&, const ColumnEstimate&);
    struct Case {
        const char* name;
        Builder build;
        SkewNormalEstimate a, b;
        double location, scale, shape;
    };
    // Scales combine as squares: 3 and 4 give sqrt(9 + 16) = 5. In the skewed sum the shapes 1 and
    // -1 are weighted by the cubed scales, (27 - 64) / 125 = -0.296. The shape of the last product
    // is (14 * 36 - 900 + 432) / 14^1.5 = 36 / 14^1.5, about 0.69.
    const Case cases[] = {
        {"sum", addEstimates, {10, 3, 0, 5}, {4, 4, 0, 5}, 14, 5, 0},
        {"difference", subtractEstimates, {10, 3, 0, 5}, {4, 4, 0, 5}, 6, 5, 0},
        {"skewed sum", addEstimates, {0, 3, 1, -1}, {0, 4, -1, -1}, 0, 5, (27.0 - 64.0) / 125},
        {"skewed difference adds both terms", subtractEstimates, {0, 3, 1, -1}, {0, 4, -1, -1}, 0, 5, (27.0 - 64.0) / 125},
        {"product of point masses", multiplyEstimates, {2, 0, 0, 1}, {3, 0, 0, 1}, 6, 0, 0},
        // g1 = 5, g2 = 10, l = 6, v = 50 - 36 = 14
        {"product", multiplyEstimates, {2, 1, 0, -1}, {3, 1, 0, -1}, 6, sqrt(14.0), ((-16 + 30) * (-54 + 90) - 3 * 6 * 5 * 10 + 2 * 216) / pow(14.0, 1.5)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = c.build(c.a, c.b);
        // Leaves the test on null, before asDistribution would dereference it.
        ASSERT_TRUE(result);
        auto& d = asDistribution(result);
        EXPECT_NEAR(d.location, c.location, 1e-12);
        EXPECT_NEAR(d.scale, c.scale, 1e-12);
        EXPECT_NEAR(d.shape, c.shape, 1e-12);
        // The result has no distinct count and no source, whatever the operands were built with.
        EXPECT_EQ(d.distinctValues, -1);
        EXPECT_FALSE(d.source);
    }
}
//---------------------------------------------------------------------------
TEST(DerivedEstimates, OperandsWithoutDistributionGiveNone) {
    SkewNormalEstimate x(1, 1, 0, -1);
    // The text reads as a number but still yields no distribution, unlike the integer constant
    // further down.
    auto text = makeConstantEstimate(Value::makeText(typeword::make(SqlTypeId::Text), "5"));
    // This estimate holds a count of distinct values but no location or scale to compute with. It
    // is tried as left and as right operand, since either one is enough to make the result null.
    auto column = makeDistinctEstimate(10);
    EXPECT_FALSE(addEstimates(x, *text));
    EXPECT_FALSE(subtractEstimates(*column, x));
    EXPECT_FALSE(multiplyEstimates(x, *column));
    EXPECT_FALSE(estimateGroupMaximum(*column, x));
    EXPECT_FALSE(estimateGroupMinimum(x, *column));
    // A constant operand is a point mass
    auto shifted = addEstimates(x, *makeConstantEstimate(Value::makeInt32(typeword::make(SqlTypeId::Integer), 4)));
    ASSERT_TRUE(shifted);
    // 1 + 4 = 5, and the constant adds no spread: sqrt(1 + 0) = 1.
    EXPECT_DOUBLE_EQ(asDistribution(shifted).location, 5);
    EXPECT_DOUBLE_EQ(asDistribution(shifted).scale, 1);
}
//---------------------------------------------------------------------------
TEST(DerivedEstimates, DerivedEstimatesIgnoreTheSetting) {
    EXPECT_TRUE(disableSkewNormalSetting.set("true"));
    auto result = addEstimates(SkewNormalEstimate(1, 1, 0, -1), SkewNormalEstimate(1, 1, 0, -1));
    // Reset before the first ASSERT, which leaves the test when it fails and would keep the
    // setting switched on for later tests.
    disableSkewNormalSetting.reset();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind(), ColumnEstimate::Kind::SkewNormal);
}
//---------------------------------------------------------------------------
TEST(DerivedEstimates, MaximumMoments) {
    // One draw: the distribution's own moments
    auto single = maximumMoments(1, 5, 2, 0);
    EXPECT_NEAR(single.mean, 5, 1e-12);
    EXPECT_NEAR(single.standardDeviation, 2, 1e-12);
    EXPECT_NEAR(single.skewness, 0, 1e-12);
    // Mean of the standard skew-normal distribution with shape 3: delta is about 0.949 and b about
    // 0.757, which makes the standard deviation about 0.653.
    double delta = 3 / sqrt(10.0), b = delta * sqrt(2 / M_PI);
    // A count of 0.5 gives the moments of a single draw.
    auto skewed = maximumMoments(0.5, 0, 1, 3);
    EXPECT_NEAR(skewed.mean, b, 1e-12);
    EXPECT_NEAR(skewed.standardDeviation, sqrt(1 - b * b), 1e-12);
    EXPECT_NEAR(skewed.skewness, (4 - M_PI) / 2 * pow(b, 3) / pow(1 - b * b, 1.5), 1e-9);
    // 100 draws of the standard normal distribution: mu = the 0.99 quantile,
    // beta = the 1 - 1/(100 e) quantile minus mu
    double mu = 2.3263478740408408, beta = 2.680210444966887 - mu;
    auto many = maximumMoments(100, 0, 1, 0);
    // A Gumbel distribution has the standard deviation beta * pi / sqrt(6), here scaled by 0.9:
    // beta is about 0.354, the deviation about 0.408 and the expected mean about 2.498.
    double deviation = 0.9 * beta * M_PI / sqrt(6.0);
    EXPECT_NEAR(many.standardDeviation, deviation, 1e-6);
    EXPECT_NEAR(many.mean, mu + 0.42 * deviation, 1e-6);
    // Compared exactly because the skewness is a constant here, not a computed value.
    EXPECT_EQ(many.skewness, 0.42);
    // A negative scale throws here, while the group estimates return null for it.
    EXPECT_ANY_THROW(maximumMoments(10, 0, -1, 0));
}
//---------------------------------------------------------------------------
TEST(DerivedEstimates, GroupExtremes) {
    SkewNormalEstimate values(10, 2, 0, 40);
    // Groups of mean size 1: the column's own distribution
    auto one = estimateGroupMaximum(values, SkewNormalEstimate(1, 0.5, 0, -1));
    ASSERT_TRUE(one);
    // The mean group size of 1 decides the result; the spread of 0.5 around it changes nothing.
    EXPECT_NEAR(asDistribution(one).location, 10, 1e-12);
    EXPECT_NEAR(asDistribution(one).scale, 2, 1e-12);
    EXPECT_NEAR(asDistribution(one).shape, 0, 1e-12);
    EXPECT_EQ(asDistribution(one).distinctValues, -1);
    EXPECT_FALSE(estimateGroupMaximum(values, SkewNormalEstimate(0, 0, 0, -1))) << "empty groups";
    // The minimum of a symmetric distribution mirrors the maximum about its location
    SkewNormalEstimate groups(50, 3, 0, -1);
    auto maximum = estimateGroupMaximum(values, groups), minimum = estimateGroupMinimum(values, groups);
    ASSERT_TRUE(maximum && minimum);
    EXPECT_GT(asDistribution(maximum).location, 10);
    EXPECT_NEAR(asDistribution(maximum).location - 10, 10 - asDistribution(minimum).location, 1e-9);
    EXPECT_NEAR(asDistribution(maximum).scale, asDistribution(minimum).scale, 1e-9);
    // Mirroring turns the sign of the skewness: maxima have their long tail above, minima below.
    EXPECT_EQ(asDistribution(maximum).shape, 0.42);
    EXPECT_EQ(asDistribution(minimum).shape, -0.42);
}
//---------------------------------------------------------------------------
TEST(DerivedEstimates, ExtremesOfPointMassesAndBadDistributions) {
    // A column of one value keeps it in every group
    auto constant = estimateGroupMaximum(SkewNormalEstimate(7, 0, 0, 1), SkewNormalEstimate(20, 0, 0, -1));
    ASSERT_TRUE(constant);
    // Exact comparison: with scale 0 there is no spread to extrapolate from, so 20 draws still
    // give 7.
    EXPECT_EQ(asDistribution(constant).location, 7);
    EXPECT_EQ(asDistribution(constant).scale, 0);
    // Parameters the distribution rejects give none instead of an error
    EXPECT_FALSE(estimateGroupMaximum(SkewNormalEstimate(7, -1, 0, -1), SkewNormalEstimate(20, 0, 0, -1)));
    EXPECT_FALSE(estimateGroupMinimum(SkewNormalEstimate(NAN, 1, 0, -1), SkewNormalEstimate(20, 0, 0, -1)));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
