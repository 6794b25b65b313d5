/*
 * Predicts how many rows a grouping produces and attaches a column estimate to its output IUs.
 * estimateCardinality obtains the input's row count and hands it to computeEstimates, which
 * settles the group count first because the key and aggregate estimates are bounded by it or
 * divide by it. With a single key, the skewness from the table statistics also shapes the
 * estimated group sizes. The results live in the cardinality and in the IUs' estimate pointers, so
 * later calls return the stored cardinality.
 */
#include "cts/algebra/estimation/DerivedEstimates.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/estimation/GroupCountEstimation.hpp"
#include "cts/algebra/estimation/SkewNormalEstimate.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/storage/TableSample.hpp"
#include <algorithm>
#include <cmath>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A copy of estimate whose distinct count is at most groups
std::shared_ptr<ColumnEstimate> limitToGroups(const std::shared_ptr<ColumnEstimate>& estimate, double groups)
// The smaller count
{
    // Booleans and constants come back as the same shared object, not a copy, so the result must
    // not be modified in place.
    return ColumnEstimate::withDistinctCount(estimate, std::min(groups, estimate->distinctCount()));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
double GroupBy::estimateCardinality(OptimizerOptions& context)
// From the input's cardinality, 1 without input; computed once
{
    // A negative cardinality means that nothing has been computed yet.
    if (getCardinality() >= 0) return getCardinality();
    double inputCardinality = input ? input->estimateCardinalityGuarded(context) : 1.0;
    computeEstimates(context, inputCardinality);
    return getCardinality();
}
//---------------------------------------------------------------------------
void GroupBy::computeEstimates(OptimizerOptions& context, double inputCardinality)
// The groups of all keys together (grouping sets do not multiply them), then every output IU
{
    std::vector<std::shared_ptr<ColumnEstimate>> estimates;
    estimates.reserve(keys.size());
    // Stays parallel to keys: estimates[index] belongs to keys[index] below.
    for (auto& key : keys) estimates.push_back(values[key.arg]->getEstimateGuarded(nullptr));
    double groups = estimateGroupCount(context, estimates.data(), static_cast<uint32_t>(estimates.size()), this);
    // The lower bound is applied last and wins: 5000 estimated groups over 1000 rows become 900,
    // while a single row gives 0.9 and is raised to 1. estimateAggregates divides by this number.
    groups = std::max(1.0, std::min(groups, 0.9 * inputCardinality));
    setCardinality(groups);
    for (size_t index = 0; index < keys.size(); ++index) keys[index].iu->estimate = limitToGroups(estimates[index], groups);
    double shape = (keys.size() == 1) ? singleKeySkewness(context, *estimates[0]) : 0;
    estimateAggregates(context, aggregates.data(), aggregates.size(), values.data(), values.size(), groups, inputCardinality, shape);
    // One distinct number per grouping set; an empty list still counts as one.
    if (groupingIU) groupingIU->estimate = makeDistinctEstimate(std::max<double>(1, groupingSets.size()));
}
//---------------------------------------------------------------------------
double GroupBy::singleKeySkewness(OptimizerOptions& /*context*/, const ColumnEstimate& estimate)
// The table's current statistics, read atomically since the catalog may
// replace them; 0 without a table column or a statistics record for it
{
    if (!estimate.source || !estimate.scanColumn || !estimate.source->table) return 0;
    // The local shared pointer keeps this record alive while it is read, even if the catalog swaps
    // in another.
    std::shared_ptr<TableSample> statistics = estimate.source->table->statistics.load();
    uint32_t column = estimate.scanColumn->attribute;
    if (!statistics || column >= statistics->columnStatistics.size()) return 0;
    return statistics->columnStatistics[column].skewness;
}
//---------------------------------------------------------------------------
void GroupBy::estimateAggregates(OptimizerOptions& /*context*/, const Aggregate* aggregates, uint64_t count, const ExpressionPtr* values, uint64_t valueCount, double groups, double inputCardinality, double shape)
// The size of a group is binomial over groups equally likely groups,
// approximated as skew-normal; one group makes it a point mass
{
    double mean = inputCardinality / groups;
    // 900 rows in 100 groups give a mean of 9 and a deviation of sqrt(9 * 0.99), about 2.98.
    double deviation = std::sqrt(std::max(0.0, mean * (1 - 1 / groups)));
    std::shared_ptr<ColumnEstimate> groupSize = std::make_shared<SkewNormalEstimate>(mean, deviation, shape, -1);
    for (uint64_t index = 0; index < count; ++index) {
        const Aggregate& aggregate = aggregates[index];
        std::shared_ptr<ColumnEstimate> argument, result;
        // An aggregate without an argument leaves argument null, so only the cases that take one
        // may dereference it.
        if (aggregateFunctionArity(aggregate.op) >= 1) {
            if (aggregate.arg >= valueCount) {
                aggregate.iu->estimate = makeDistinctEstimate(groups);
                continue;
            }
            argument = values[aggregate.arg]->getEstimateGuarded(nullptr);
        }
        switch (aggregate.op) {
            case AggregateFunction::CountStar:
            case AggregateFunction::Count: result = makeSkewNormalEstimate(mean, deviation, shape, -1); break;
            case AggregateFunction::Any: result = limitToGroups(argument, groups); break;
            case AggregateFunction::Avg:
                // The average shares the argument's distribution object; other kinds leave result
                // empty for the fallback below.
                if (argument->kind() == ColumnEstimate::Kind::SkewNormal) result = argument;
                break;
            case AggregateFunction::Max:
                result = estimateGroupMaximum(*argument, *groupSize);
                // An extreme is one value per group, so the group count still bounds its distinct
                // values.
                if (!result) result = limitToGroups(argument, groups);
                break;
            case AggregateFunction::Min:
                result = estimateGroupMinimum(*argument, *groupSize);
                if (!result) result = limitToGroups(argument, groups);
                break;
            case AggregateFunction::Sum: result = multiplyEstimates(*argument, *groupSize); break;
            default: break;
        }
        // Without a better estimate, each group is assumed to have its own value.
        aggregate.iu->estimate = result ? std::move(result) : makeDistinctEstimate(groups);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
