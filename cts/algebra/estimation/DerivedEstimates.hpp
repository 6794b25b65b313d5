#pragma once
//---------------------------------------------------------------------------
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ColumnEstimate;
//---------------------------------------------------------------------------
// Estimates of computed values as skew-normal distributions whose first
// three moments follow from those of the operands. Each builder returns
// null when an operand has no skew-normal view or the distribution cannot
// be computed; the callers then fall back to their own rules. The results
// have unknown distinct counts and no source; disableskewnormal does not
// apply to them.
//---------------------------------------------------------------------------
/// The first three moments of a distribution: skewness, standard deviation and mean
struct DistributionMoments {
    /// The skewness
    double skewness;
    /// The standard deviation
    double standardDeviation;
    /// The mean
    double mean;
};
//---------------------------------------------------------------------------
/// The estimate of a + b
std::shared_ptr<ColumnEstimate> addEstimates(const ColumnEstimate& a, const ColumnEstimate& b);
/// The estimate of a - b
std::shared_ptr<ColumnEstimate> subtractEstimates(const ColumnEstimate& a, const ColumnEstimate& b);
/// The estimate of a * b for independent a and b
std::shared_ptr<ColumnEstimate> multiplyEstimates(const ColumnEstimate& a, const ColumnEstimate& b);
/// The estimate of the maximum of values over a group whose mean size is the location of groupSize
std::shared_ptr<ColumnEstimate> estimateGroupMaximum(const ColumnEstimate& values, const ColumnEstimate& groupSize);
/// The estimate of the minimum of values over a group whose mean size is the location of groupSize
std::shared_ptr<ColumnEstimate> estimateGroupMinimum(const ColumnEstimate& values, const ColumnEstimate& groupSize);
/// The moments of the maximum of n draws from the skew-normal distribution
/// with these parameters: the distribution's own for n <= 1, else those of
/// an extreme-value distribution fitted at its 1 - 1/n quantile. Invalid
/// parameters raise the distribution library's errors.
DistributionMoments maximumMoments(double n, double location, double scale, double shape);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
