#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/joins/JoinRegionEstimation.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/estimation/Selectivities.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
double Join::estimateCardinality(OptimizerOptions& context)
// A conjunctive condition is estimated over the whole region below the
// join, any other pairwise; a marker learns how likely a partner is
{
    if (getCardinality() >= 0) return getCardinality();

    // The magic input groups the bindings of the left input, which is
    // estimated first; the group by has no input of its own to estimate
    // from, so the left input's cardinality is its input cardinality
    if (magic && (left->getCardinality() < 0 || magic->getCardinality() < 0)) {
        double leftCardinality = left->estimateCardinalityGuarded(context);
        if (magic->getKind() == OperatorKind::GroupBy)
            static_cast<GroupBy&>(*magic).computeEstimates(context, leftCardinality);
        else
            magic->estimateCardinalityGuarded(context);
    }

    double result;
    if (condition->getKind() == ExpressionKind::Nary && static_cast<NaryExpression&>(*condition).getOperation() == operation::And) {
        result = estimateJoinRegion(context, *this);
    } else {
        JoinSelectivity selectivity = computeSelectivity(context);
        double leftCardinality = left->estimateCardinalityGuarded(context);
        double rightCardinality = right->estimateCardinalityGuarded(context);
        result = std::max(1.0, selectivity.outputCardinality(leftCardinality, rightCardinality));
    }
    setCardinality(result);

    // The probability that the marker is TRUE: the share of tuples of the other input that find a partner
    Operator* other = nullptr;
    bool rightMatches = false;
    if (type == JoinType::LeftMark || (type == JoinType::FullOuter && marker)) {
        other = right.get();
    } else if (type == JoinType::RightMark) {
        other = left.get();
        rightMatches = true;
    }
    if (other && marker) {
        JoinSelectivity selectivity = computeSelectivity(context);
        double share = rightMatches ? selectivity.rightSemiFactor : selectivity.leftSemiFactor;
        marker->estimate = makeBooleanEstimate(std::min(1.0, other->estimateCardinalityGuarded(context) * share));
    }
    return getCardinality();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
