#include "rts/statement/StatementRuntime.hpp"
#include "cts/semana/FormatAnalyzePlan.hpp"
#include "rts/runtime/AnalyzePlanRuntime.hpp"
#include "rts/statement/StatementAnalysis.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void installStatementRuntime()
// The drawing of the boxes renders analysed plans; the analyses of the
// statements this layer defines
{
    AnalyzePlanRuntime::setRenderer(&formatAnalyzePlan);
    registerStatementAnalyses();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
