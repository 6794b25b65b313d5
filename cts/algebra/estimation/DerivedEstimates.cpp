#include "cts/algebra/estimation/DerivedEstimates.hpp"
#include "cts/algebra/estimation/SkewNormalEstimate.hpp"
#include <boost/math/constants/constants.hpp>
#include <boost/math/distributions/extreme_value.hpp>
#include <boost/math/distributions/skew_normal.hpp>
#include <cmath>
#include <exception>
#include <optional>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A derived skew-normal estimate with unknown distinct count
std::shared_ptr<ColumnEstimate> derivedEstimate(double location, double scale, double shape)
// Constructed directly: the setting does not apply
{
    return std::make_shared<SkewNormalEstimate>(location, scale, shape, -1);
}
//---------------------------------------------------------------------------
/// The estimate of a sum or difference: sign is 1 or -1 for the second operand
std::shared_ptr<ColumnEstimate> derivedSumEstimate(const ColumnEstimate& a, const ColumnEstimate& b, double sign)
// Locations add, scales add in quadrature, the third-moment terms add
{
    auto x = asSkewNormal(a), y = asSkewNormal(b);
    if (!x || !y) return nullptr;
    double s = std::sqrt(x->scale * x->scale + y->scale * y->scale);
    double shape = (s > 0.001) ? (x->shape * std::pow(x->scale, 3) + y->shape * std::pow(y->scale, 3)) / std::pow(s, 3) : 0.0;
    return derivedEstimate(x->location + sign * y->location, s, shape);
}
//---------------------------------------------------------------------------
/// The estimate of the maximum of values over groups, mirrored about 0 for the minimum
std::shared_ptr<ColumnEstimate> derivedExtremeEstimate(const ColumnEstimate& values, const ColumnEstimate& groupSize, double mirror)
// A point mass stays where it is; a distribution that cannot be evaluated gives none
{
    auto x = asSkewNormal(values), g = asSkewNormal(groupSize);
    if (!x || !g || g->location == 0) return nullptr;
    if (x->scale == 0 && std::isfinite(x->location)) return derivedEstimate(x->location, 0, 0);
    try {
        boost::math::skew_normal_distribution<double> check(x->location, x->scale, x->shape);
        (void)check;
        DistributionMoments moments = maximumMoments(g->location, mirror * x->location, x->scale, mirror * x->shape);
        if (!std::isfinite(moments.mean) || !std::isfinite(moments.standardDeviation)) return nullptr;
        return derivedEstimate(mirror * moments.mean, moments.standardDeviation, mirror * moments.skewness);
    } catch (const std::exception&) {
        return nullptr;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> addEstimates(const ColumnEstimate& a, const ColumnEstimate& b)
// The sum of the locations
{
    return derivedSumEstimate(a, b, 1);
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> subtractEstimates(const ColumnEstimate& a, const ColumnEstimate& b)
// The difference of the locations; scale and shape as for the sum
{
    return derivedSumEstimate(a, b, -1);
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> multiplyEstimates(const ColumnEstimate& a, const ColumnEstimate& b)
// The moments of the product of independent variables from the operands' raw moments
{
    auto x = asSkewNormal(a), y = asSkewNormal(b);
    if (!x || !y) return nullptr;
    double c1 = x->location, d1 = x->scale, t1 = x->shape;
    double c2 = y->location, d2 = y->scale, t2 = y->shape;
    double g1 = d1 * d1 + c1 * c1, g2 = d2 * d2 + c2 * c2, l = c1 * c2;
    double v = g1 * g2 - l * l;
    double o = (v < 0) ? 0.0 : std::sqrt(v);
    double m1 = t1 * d1 * d1 * d1 - 2 * c1 * c1 * c1 + 3 * c1 * g1;
    double m2 = t2 * d2 * d2 * d2 - 2 * c2 * c2 * c2 + 3 * c2 * g2;
    double shape = (o > 0.001) ? (m1 * m2 - 3 * l * g1 * g2 + 2 * l * l * l) / (o * o * o) : 0.0;
    return derivedEstimate(l, o, shape);
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> estimateGroupMaximum(const ColumnEstimate& values, const ColumnEstimate& groupSize)
// The maximum of as many draws as a group has rows on average
{
    return derivedExtremeEstimate(values, groupSize, 1);
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> estimateGroupMinimum(const ColumnEstimate& values, const ColumnEstimate& groupSize)
// The maximum of the mirrored distribution, mirrored back
{
    return derivedExtremeEstimate(values, groupSize, -1);
}
//---------------------------------------------------------------------------
DistributionMoments maximumMoments(double n, double location, double scale, double shape)
// Gumbel parameters from two quantiles of the distribution
{
    using namespace boost::math;
    skew_normal_distribution<double> distribution(location, scale, shape);
    if (n <= 1) return {skewness(distribution), standard_deviation(distribution), mean(distribution)};
    double mu = quantile(distribution, 1 - 1 / n);
    double beta = quantile(distribution, 1 - 1 / (constants::e<double>() * n)) - mu;
    extreme_value_distribution<double> check(mu, beta);
    (void)check;
    double deviation = 0.9 * beta * constants::pi<double>() / std::sqrt(6.0);
    return {0.42, deviation, mu + 0.42 * deviation};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
