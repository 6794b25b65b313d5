#include "cts/codegen/algebra/PipelineOrdering.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* pipelineOrderingSource = "cts/codegen/algebra/PipelineOrdering";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void generatePipelines(CompilationContext& /*context*/, Pipeline& /*pipeline*/)
// Pipeline generation is not built yet: this is the one place that refuses it
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(pipelineOrderingSource, "not implemented yet"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
