#include "cts/algebra/Expression.hpp"
#include "cts/algebra/IUTypeRefresh.hpp"
#include "cts/algebra/TypePropagation.hpp"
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
