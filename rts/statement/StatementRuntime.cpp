#include "rts/statement/StatementRuntime.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "cts/codegen/udf/BuiltinUDFLanguages.hpp"
#include "cts/semana/FormatAnalyzePlan.hpp"
#include "rts/runtime/AnalyzePlanRuntime.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void installStatementRuntime()
// The drawing of the boxes renders analysed plans; code generation makes
// the logic objects of the catalog and the handlers of the function languages
{
    AnalyzePlanRuntime::setRenderer(&formatAnalyzePlan);
    installCatalogLogic();
    installBuiltinUDFLanguages();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
