#include "cts/algebra/estimation/SkewNormalMixture.hpp"
#include "cts/algebra/estimation/SkewNormalEstimate.hpp"
#include <cmath>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void SkewNormalMixture::add(double partWeight, const SkewNormalEstimate& part)
// The raw moments of the part from its mean, deviation and skewness
{
    double mu = part.location, sigma = part.scale, gamma = part.shape;
    weight += partWeight;
    firstMoment += partWeight * mu;
    secondMoment += partWeight * (mu * mu + sigma * sigma);
    thirdMoment += partWeight * (mu * mu * mu + 3 * mu * sigma * sigma + gamma * sigma * sigma * sigma);
    distinctCount += part.distinctValues;
}
//---------------------------------------------------------------------------
double SkewNormalMixture::mean() const
// The weighted first moment
{
    return firstMoment / weight;
}
//---------------------------------------------------------------------------
double SkewNormalMixture::variance() const
// The central second moment
{
    double mu = mean();
    return secondMoment / weight - mu * mu;
}
//---------------------------------------------------------------------------
double SkewNormalMixture::skewness() const
// The central third moment over the variance to the power 1.5
{
    double v = variance();
    if (!(v > 0)) return 0;
    double mu = mean();
    return (thirdMoment / weight - 3 * mu * v - mu * mu * mu) / std::pow(v, 1.5);
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> SkewNormalMixture::makeEstimate() const
// A variance lost to rounding counts as none
{
    double v = variance();
    return makeSkewNormalEstimate(mean(), (v > 0) ? std::sqrt(v) : 0.0, skewness(), distinctCount);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
