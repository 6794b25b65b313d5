#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include <optional>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A numeric column or computed value whose values follow the skew-normal
/// distribution with a location, scale and shape. A scale of 0 is a point
/// mass at the location (a constant, a group size of one group).
class SkewNormalEstimate : public ColumnEstimate {
    public:
    /// The location
    double location;
    /// The scale
    double scale;
    /// The shape parameter
    double shape;
    /// The distinct values; -1 when unknown
    double distinctValues;

    /// Constructor; does not consult disableskewnormal (makeSkewNormalEstimate does)
    SkewNormalEstimate(double location, double scale, double shape, double distinctValues) : location(location), scale(scale), shape(shape), distinctValues(distinctValues) {}

    /// The kind
    Kind kind() const override { return Kind::SkewNormal; }
    /// The distinct values when known, else four scales but at least 1
    double distinctCount() const override;
    /// From the distinct counts when known, else from the distribution
    double equalitySelectivity(const ColumnEstimate& other) const override;
    /// From the distributions of both sides
    double lessOrEqualSelectivity(const ColumnEstimate& other) const override;
    /// From the distributions of the bounds
    double rangeSelectivity(const ColumnEstimate& lower, const ColumnEstimate& upper) const override;

    /// The cumulative distribution function at x; 0 or 1 for an infinite x.
    /// Invalid parameters raise the distribution library's errors.
    double cdf(double x) const;
    /// P(this <= other): the distribution of this - other at 0
    double probabilityAtMost(const SkewNormalEstimate& other) const;
    /// P(lower <= this) * P(this <= upper), 0.5 for a bound without distribution
    double rangeProbability(const ColumnEstimate& lower, const ColumnEstimate& upper) const;
    /// The distribution of a - b, with unknown distinct count
    static SkewNormalEstimate difference(const SkewNormalEstimate& a, const SkewNormalEstimate& b);
};
//---------------------------------------------------------------------------
/// The skew-normal view of an estimate: a non-null numeric constant as a
/// point mass, a skew-normal estimate with its distinct count, a scanned
/// numeric column from its table's statistics; none otherwise
std::optional<SkewNormalEstimate> asSkewNormal(const ColumnEstimate& estimate);
/// A skew-normal estimate; with disableskewnormal on a distinct-count
/// estimate when count is positive, else an unknown one
std::shared_ptr<ColumnEstimate> makeSkewNormalEstimate(double location, double scale, double shape, double count);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
