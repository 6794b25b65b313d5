/*
 * Starts a local type refresh at the parent of the changed expression, whose own type must already
 * be set because the refresh does not begin with it.
 */
#include "cts/optimizer/TypePropagation.hpp"
#include "cts/algebra/Expression.hpp"
#include "cts/optimizer/IUTypeRefresh.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void propagateTypeChange(Expression& changed)
// A refresh of its own, drained when it ends
{
    IUTypeRefresh refresh;
    refresh.propagate(changed.getParent());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
