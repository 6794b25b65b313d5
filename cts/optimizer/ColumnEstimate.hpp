#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/Value.hpp"
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Operator;
//---------------------------------------------------------------------------
/// Where the estimates of a scan's columns come from, shared by all of them
struct EstimateSource {
    /// The first word
    uint64_t firstWord = 0;
    /// The scanned table
    const void* table = nullptr;
    /// The scan
    Operator* scan = nullptr;
};
//---------------------------------------------------------------------------
/// The distribution estimate of one column or expression, shared through
/// shared pointers.
///
/// Stand-in until cardinality estimation lands: it knows only the kinds the
/// expressions create (no statistics, distinct count, constant, boolean) and
/// answers with their plain figures; the real estimates replace it behind
/// the same names.
class ColumnEstimate {
    public:
    /// The kinds
    enum class Kind : uint8_t {
        /// No statistics: 100 distinct values assumed
        Unknown = 0,
        /// A distinct count only
        Distinct = 1,
        /// One distinct value, known
        Constant = 5,
        /// A skew-normal distribution (not created by the stand-in)
        SkewNormal = 6,
        /// A boolean with a probability of TRUE
        Boolean = 7
    };

    /// The source record of a scanned column; empty for derived estimates
    std::shared_ptr<EstimateSource> source;
    /// The kind
    Kind kind = Kind::Unknown;
    /// The distinct count
    double distinct = 100.0;
    /// The probability of TRUE (Boolean)
    double trueProbability = 0.5;
    /// The value (Constant)
    std::optional<Value> value;

    /// Constructor; no statistics
    ColumnEstimate() = default;
    /// Constructor
    ColumnEstimate(Kind kind, double distinct) : kind(kind), distinct(distinct) {}
    /// Destructor
    virtual ~ColumnEstimate() = default;

    /// The estimated number of distinct values
    virtual double distinctCount() const { return distinct; }
    /// The selectivity of equality with a value of other
    virtual double equalitySelectivity(const ColumnEstimate& other) const {
        if (kind == Kind::Unknown) return 0.1;
        return 1.0 / std::max({1.0, distinctCount(), other.distinctCount()});
    }
    /// The probability that a value is below one of other
    virtual double lessSelectivity(const ColumnEstimate& /*other*/) const { return 0.5; }
};
//---------------------------------------------------------------------------
/// An estimate without statistics
inline std::shared_ptr<ColumnEstimate> makeUnknownEstimate() { return std::make_shared<ColumnEstimate>(ColumnEstimate::Kind::Unknown, 100.0); }
/// An estimate of a distinct count only
inline std::shared_ptr<ColumnEstimate> makeDistinctEstimate(double distinctCount) { return std::make_shared<ColumnEstimate>(ColumnEstimate::Kind::Distinct, distinctCount); }
/// An estimate of one known value
inline std::shared_ptr<ColumnEstimate> makeConstantEstimate(const Value& value) {
    auto result = std::make_shared<ColumnEstimate>(ColumnEstimate::Kind::Constant, 1.0);
    result->value = value;
    return result;
}
/// An estimate of a boolean with a probability of TRUE
inline std::shared_ptr<ColumnEstimate> makeBooleanEstimate(double trueProbability) {
    auto result = std::make_shared<ColumnEstimate>(ColumnEstimate::Kind::Boolean, 2.0);
    result->trueProbability = trueProbability;
    return result;
}
/// A copy of an estimate with another distinct count; boolean and constant estimates are copied unchanged
inline std::shared_ptr<ColumnEstimate> withDistinctCount(const ColumnEstimate& estimate, double distinctCount) {
    auto result = std::make_shared<ColumnEstimate>(estimate);
    if (estimate.kind != ColumnEstimate::Kind::Boolean && estimate.kind != ColumnEstimate::Kind::Constant) result->distinct = distinctCount;
    return result;
}
/// An estimate of a skew-normal distribution. Stand-in until the estimates
/// with distributions land: as with the setting disableskewnormal, a
/// distinct-count estimate when the count is positive, else one without
/// statistics
inline std::shared_ptr<ColumnEstimate> makeSkewNormalEstimate(double /*mean*/, double /*standardDeviation*/, double /*skewness*/, double distinctCount) {
    return (distinctCount > 0) ? makeDistinctEstimate(distinctCount) : makeUnknownEstimate();
}
/// The fraction of tuples for which a boolean expression with this estimate is TRUE
inline double truthSelectivity(const ColumnEstimate& estimate) {
    if (estimate.kind == ColumnEstimate::Kind::Boolean) return estimate.trueProbability;
    return estimate.equalitySelectivity(*makeConstantEstimate(Value::makeBool(typeword::make(SqlTypeId::Bool), true)));
}
/// The estimate of a product of two independent quantities; null unless both
/// are skew-normal, which the stand-in estimates never are
inline std::shared_ptr<ColumnEstimate> estimateJoinCardinality(const ColumnEstimate& /*a*/, const ColumnEstimate& /*b*/) { return nullptr; }
/// The estimate of a group's maximum; null unless both are skew-normal
inline std::shared_ptr<ColumnEstimate> estimateMaximumOfGroup(const ColumnEstimate& /*value*/, const ColumnEstimate& /*groupSize*/) { return nullptr; }
/// The estimate of a group's minimum; null unless both are skew-normal
inline std::shared_ptr<ColumnEstimate> estimateMinimumOfGroup(const ColumnEstimate& /*value*/, const ColumnEstimate& /*groupSize*/) { return nullptr; }
/// 1 plus the sum over the estimates of (distinct count - 1)
inline double combinedDistinctCount(const std::shared_ptr<ColumnEstimate>* estimates, uint32_t count) {
    double result = 1;
    for (uint32_t index = 0; index < count; ++index) result += estimates[index]->distinctCount() - 1;
    return result;
}
/// The distinct combinations of columns with the given distinct counts: the
/// counts in descending order, the product of count i times 0.5^i; 1 for none
inline double distinctCombinationCount(double* counts, uint32_t count) {
    std::sort(counts, counts + count, [](double a, double b) { return a > b; });
    double result = 1, factor = 1;
    for (uint32_t index = 0; index < count; ++index, factor *= 0.5) result *= counts[index] * factor;
    return result;
}
/// The distinct combinations of several columns: 1 for none, the distinct
/// count of a single one, else distinctCombinationCount. Stand-in: the
/// bound derived from an operator is not applied yet.
inline double estimateTupleDistinctCount(const std::shared_ptr<ColumnEstimate>* estimates, uint32_t count, const Operator* /*op*/) {
    if (count == 0) return 1;
    if (count == 1) return estimates[0]->distinctCount();
    std::vector<double> counts(count);
    for (uint32_t index = 0; index < count; ++index) counts[index] = estimates[index]->distinctCount();
    return distinctCombinationCount(counts.data(), count);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
