#include "cts/semana/ExpandedView.hpp"
#include "cts/semana/WithScope.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
ExpandedView::~ExpandedView()
// The Temp must not die while a temp scan in the plan reads it
{
    settleMaterialization(temp);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
