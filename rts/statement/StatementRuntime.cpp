#include "rts/statement/StatementRuntime.hpp"
#include "rts/runtime/AnalyzePlanRuntime.hpp"
#include "rts/statement/FormatAnalyzePlan.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void installStatementRuntime()
// The drawing of the boxes renders analysed plans
{
    AnalyzePlanRuntime::setRenderer(&formatAnalyzePlan);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
