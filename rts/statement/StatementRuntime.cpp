#include "rts/statement/StatementRuntime.hpp"
#include "cts/codegen/types/TypeLogicServices.hpp"
#include "cts/semana/FormatAnalyzePlan.hpp"
#include "rts/runtime/AnalyzePlanRuntime.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void installStatementRuntime()
// The drawing of the boxes renders analysed plans; values reach the type logic of code generation
{
    AnalyzePlanRuntime::setRenderer(&formatAnalyzePlan);
    installTypeLogics();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
