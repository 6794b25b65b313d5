#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/rewrites/NullabilityWorklist.hpp"
#include "cts/algebra/rewrites/TypePropagation.hpp"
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
