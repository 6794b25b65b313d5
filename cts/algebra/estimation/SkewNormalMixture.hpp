#pragma once
//---------------------------------------------------------------------------
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ColumnEstimate;
class SkewNormalEstimate;
//---------------------------------------------------------------------------
/// The distribution of a column fed by several inputs: the mixture of the
/// inputs' skew-normal distributions, each weighted by its share of the
/// rows, approximated again by a skew-normal distribution with the
/// mixture's first three moments. The distinct counts of the parts add up.
class SkewNormalMixture {
    /// The total weight of the skew-normal parts
    double weight = 0;
    /// The weighted sum of the parts' first raw moments
    double firstMoment = 0;
    /// The weighted sum of the parts' second raw moments
    double secondMoment = 0;
    /// The weighted sum of the parts' third raw moments
    double thirdMoment = 0;
    /// The sum of the parts' distinct counts
    double distinctCount = 0;

    public:
    /// Adds a skew-normal part with its weight and stored distinct count
    void add(double partWeight, const SkewNormalEstimate& part);
    /// Adds a part without distribution: only its distinct count
    void addDistinctCount(double count) { distinctCount += count; }

    /// The total weight of the skew-normal parts
    double getWeight() const { return weight; }
    /// The sum of the distinct counts
    double getDistinctCount() const { return distinctCount; }
    /// The mean; the weight must be positive
    double mean() const;
    /// The variance; the weight must be positive
    double variance() const;
    /// The skewness; 0 when the variance is not positive
    double skewness() const;
    /// The estimate of the mixture (makeSkewNormalEstimate); the weight must be positive
    std::shared_ptr<ColumnEstimate> makeEstimate() const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
