#include "cts/optimizer/GroupCountEstimation.hpp"
#include "cts/algebra/GroupBy.hpp"
#include "cts/optimizer/ColumnEstimate.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
double estimateGroupCount(OptimizerOptions& /*context*/, const std::shared_ptr<ColumnEstimate>* estimates, uint32_t count, Operator* op)
// The combined distinct counts, capped by the estimated input (the join's left input for a magic grouping)
{
    double result = estimateTupleDistinctCount(estimates, count, op);
    Operator* input = op ? op->getInput(0) : nullptr;
    if (!input) input = magicJoinLeftInput(op);
    if (input && input->getCardinality() >= 0) result = std::min(result, input->getCardinality());
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
