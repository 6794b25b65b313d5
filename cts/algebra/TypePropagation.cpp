/*
 * Offers propagation to callers that hold no NullabilityWorklist: a local one is passed to the
 * overload that takes a worklist, starting at the changed expression's parent rather than at the
 * expression itself.
 */
#include "cts/algebra/Expression.hpp"
#include "cts/algebra/NullabilityWorklist.hpp"
#include "cts/algebra/TypePropagation.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void propagateTypeChange(Expression& changed)
// A worklist of its own, drained when it ends
{
    NullabilityWorklist worklist;
    propagateTypeChange(worklist, changed.getParent());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
