#include "cts/algebra/estimation/SkewNormalEstimate.hpp"
#include "infra/util/Setting.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/runtime/types/TypePromotions.hpp"
#include "rts/storage/TableSample.hpp"
#include <boost/math/distributions/skew_normal.hpp>
#include <algorithm>
#include <cmath>
#include <exception>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The answer of a distribution question, or the fixed default when the
/// question cannot be answered (invalid parameters, overflow, a constant
/// without a double value): estimation never fails a query
template <typename F>
double skewNormalOrDefault(double fallback, F&& question)
// Any failure inside the distribution or the conversion gives the default
{
    try {
        double result = question();
        return std::isnan(result) ? fallback : result;
    } catch (const std::exception&) {
        return fallback;
    }
}
//---------------------------------------------------------------------------
/// The constant of a constant estimate converted to a non-nullable double;
/// a NULL or a value without a double form raises
double skewNormalConstant(const ColumnEstimate& constant)
// Through the cast of generated code
{
    return static_cast<const ConstantEstimate&>(constant).value.castTo(typeword::make(SqlTypeId::Double)).getDouble();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
double SkewNormalEstimate::distinctCount() const
// Four scales cover nearly all values
{
    return (distinctValues >= 0) ? distinctValues : std::max(1.0, 4 * scale);
}
//---------------------------------------------------------------------------
double SkewNormalEstimate::cdf(double x) const
// A scale of 0 is a point mass; everything else goes to the library, whose
// default policy raises on invalid parameters
{
    if (scale == 0 && std::isfinite(location) && std::isfinite(shape) && !std::isnan(x)) return (x >= location) ? 1.0 : 0.0;
    boost::math::skew_normal_distribution<double> distribution(location, scale, shape);
    return boost::math::cdf(distribution, x);
}
//---------------------------------------------------------------------------
SkewNormalEstimate SkewNormalEstimate::difference(const SkewNormalEstimate& a, const SkewNormalEstimate& b)
// Locations subtract, scales add in quadrature, both third-moment terms add
{
    double s = std::sqrt(a.scale * a.scale + b.scale * b.scale);
    double shape = (s > 0.001) ? (a.shape * a.scale * a.scale * a.scale + b.shape * b.scale * b.scale * b.scale) / (s * s * s) : 0.0;
    return SkewNormalEstimate(a.location - b.location, s, shape, -1);
}
//---------------------------------------------------------------------------
double SkewNormalEstimate::probabilityAtMost(const SkewNormalEstimate& other) const
// this - other <= 0
{
    return difference(*this, other).cdf(0);
}
//---------------------------------------------------------------------------
double SkewNormalEstimate::rangeProbability(const ColumnEstimate& lower, const ColumnEstimate& upper) const
// The two bounds as independent events
{
    auto lowerView = asSkewNormal(lower), upperView = asSkewNormal(upper);
    double a = lowerView ? lowerView->probabilityAtMost(*this) : 0.5;
    double b = upperView ? probabilityAtMost(*upperView) : 0.5;
    return a * b;
}
//---------------------------------------------------------------------------
double SkewNormalEstimate::equalitySelectivity(const ColumnEstimate& other) const
// A known distinct count decides; else the probability mass within 0.5 of the other value
{
    switch (other.kind()) {
        case Kind::Constant:
            if (distinctValues >= 0) return equalitySelectivityFromDistinctCounts(distinctValues, 1);
            return skewNormalOrDefault(0.1, [&] {
                double c = skewNormalConstant(other);
                return cdf(c + 0.5) - cdf(c - 0.5);
            });
        case Kind::SkewNormal: {
            auto& y = static_cast<const SkewNormalEstimate&>(other);
            if (distinctValues >= 0) return equalitySelectivityFromDistinctCounts(distinctValues, y.distinctCount());
            return skewNormalOrDefault(0.1, [&] {
                SkewNormalEstimate d = difference(y, *this);
                return d.cdf(0.5) - d.cdf(-0.5);
            });
        }
        default: return other.equalitySelectivity(*this);
    }
}
//---------------------------------------------------------------------------
double SkewNormalEstimate::lessOrEqualSelectivity(const ColumnEstimate& other) const
// The distribution at the constant, or of the difference at 0; 0.5 against a column without distribution
{
    return skewNormalOrDefault(0.5, [&] {
        switch (other.kind()) {
            case Kind::Constant: return cdf(skewNormalConstant(other));
            case Kind::SkewNormal: return probabilityAtMost(static_cast<const SkewNormalEstimate&>(other));
            default: {
                auto view = asSkewNormal(other);
                return view ? probabilityAtMost(*view) : 0.5;
            }
        }
    });
}
//---------------------------------------------------------------------------
double SkewNormalEstimate::rangeSelectivity(const ColumnEstimate& lower, const ColumnEstimate& upper) const
// The range probability, 0.3 when it cannot be computed
{
    return skewNormalOrDefault(0.3, [&] { return rangeProbability(lower, upper); });
}
//---------------------------------------------------------------------------
std::optional<SkewNormalEstimate> asSkewNormal(const ColumnEstimate& estimate)
// Constants are point masses; scanned numeric columns take their table's
// current statistics, read atomically since the catalog may replace them
{
    switch (estimate.kind()) {
        case ColumnEstimate::Kind::Constant: {
            auto& value = static_cast<const ConstantEstimate&>(estimate).value;
            if (value.isNull || !isPromotableToDouble(value.type)) return std::nullopt;
            try {
                return SkewNormalEstimate(skewNormalConstant(estimate), 0, 0, 1);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }
        case ColumnEstimate::Kind::SkewNormal: {
            auto& distribution = static_cast<const SkewNormalEstimate&>(estimate);
            return SkewNormalEstimate(distribution.location, distribution.scale, distribution.shape, distribution.distinctCount());
        }
        default: break;
    }
    if (!estimate.source || !estimate.scanColumn || !estimate.source->table) return std::nullopt;
    auto& table = *estimate.source->table;
    uint32_t column = estimate.scanColumn->attribute;
    if (column >= table.columns.size() || !isPromotableToDouble(table.columns[column].type)) return std::nullopt;
    std::shared_ptr<TableSample> statistics = table.statistics.load();
    if (!statistics || column >= statistics->columnStatistics.size()) return std::nullopt;
    auto& record = statistics->columnStatistics[column];
    return SkewNormalEstimate(record.mean, record.standardDeviation, record.skewness, record.distinctCount);
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> makeSkewNormalEstimate(double location, double scale, double shape, double count)
// The setting forces estimates of distinct counts only
{
    if (disableSkewNormalSetting.get()) return (count > 0) ? makeDistinctEstimate(count) : makeUnknownEstimate();
    return std::make_shared<SkewNormalEstimate>(location, scale, shape, count);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
