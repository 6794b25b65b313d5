/*
 * Rewrites a sink in a fixed order, first the subtree below it and then its own expressions, with
 * one scoped equivalence carrying the substitutions from the first step to the second.
 */
#include "cts/algebra/BarrierRewrite.hpp"
#include "cts/algebra/Expression.hpp"
#include "cts/algebra/IUEquivalence.hpp"
#include "cts/algebra/Operator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void rewriteIUsBelowBarrier(Operator& sink, OperatorPtr& input, IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned)
// The copy lives on this frame only
{
    if (equivalence.tryReplace(self, pinned)) return;
    // Without an input the sink's own expressions also stay as they are.
    if (!input) return;
    IUEquivalence copy(equivalence);
    // Must precede the remapping below, which applies the substitutions this call leaves in the
    // copy.
    Operator::rewriteIUsGuarded(copy, input, pinned);
    std::vector<ExpressionPtr*> expressions;
    sink.collectExpressions(expressions);
    SubstitutionMapper mapper(copy);
    for (auto* expression : expressions) (*expression)->remapIUsGuarded(mapper);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
