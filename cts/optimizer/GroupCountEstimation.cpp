/*
 * Estimates how many groups a grouping yields by multiplying the columns' distinct counts with
 * growing damping, then capping the product at the input's estimated rows, which distinct
 * combinations cannot outnumber.
 */
#include "cts/optimizer/GroupCountEstimation.hpp"
#include "cts/algebra/GroupBy.hpp"
#include "cts/optimizer/ColumnEstimate.hpp"
#include "cts/optimizer/Selectivities.hpp"
#include <algorithm>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
double estimateDistinctCombinations(const std::shared_ptr<ColumnEstimate>* estimates, uint32_t count, const Operator* /*op*/)
// The damped product of the distinct counts
{
    if (count == 0) return 1;
    if (count == 1) return estimates[0]->distinctCount();
    // The counts go into a scratch vector because distinctCombinationCount sorts its array in
    // place; 10 and 100 become 100 * (10 * 0.5) = 500.
    std::vector<double> counts(count);
    for (uint32_t index = 0; index < count; ++index) counts[index] = estimates[index]->distinctCount();
    return distinctCombinationCount(counts.data(), count);
}
//---------------------------------------------------------------------------
double estimateGroupCount(OptimizerOptions& /*context*/, const std::shared_ptr<ColumnEstimate>* estimates, uint32_t count, Operator* op)
// The combined distinct counts, capped by the estimated input (the join's left input for a magic grouping)
{
    double result = estimateDistinctCombinations(estimates, count, op);
    Operator* input = op ? op->getInput(0) : nullptr;
    if (!input) input = magicJoinLeftInput(op);
    // A negative cardinality sets no cap. 500 combinations over 300 input rows give 300; over 0
    // rows they give 0, as does a grouping without columns.
    if (input && input->getCardinality() >= 0) result = std::min(result, input->getCardinality());
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
