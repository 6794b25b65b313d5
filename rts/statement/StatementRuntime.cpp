#include "rts/statement/StatementRuntime.hpp"
#include "cts/semana/FormatAnalyzePlan.hpp"
#include "rts/runtime/AnalyzePlanRuntime.hpp"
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
