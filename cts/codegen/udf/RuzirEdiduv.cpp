#include "cts/codegen/udf/RuzirEdiduv.hpp"
#include "cts/codegen/algebra/expressions/UDFCallLogic.hpp"
#include "cts/semana/UDFTableFunction.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* ruzirEdiduvSource = "cts/codegen/udf/RuzirEdiduv";
//---------------------------------------------------------------------------
/// Raises a 0A000 error of the language
[[noreturn]] void ruzirEdiduvRefusal(const char* message)
// FeatureNotSupported with the source's message
{
    throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(ruzirEdiduvSource, message));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void RuzirEdiduvUDFLogic::validate(const FunctionProperties& definition) const
// The options before the parameters; a definition that passes is refused all the same
{
    if (definition.hasOption(FunctionOption::Window)) ruzirEdiduvRefusal("Talvo script does not support WINDOW functions");
    if (definition.hasOption(FunctionOption::Table)) ruzirEdiduvRefusal("Talvo script does not support table functions");
    for (auto& parameter : definition.parameters) {
        if (!parameter.isInput()) ruzirEdiduvRefusal("Talvo script only supports IN parameters");
        if (!parameter.type.isScalar()) ruzirEdiduvRefusal("Talvo script does not support table parameters");
    }
    ruzirEdiduvRefusal("Talvo script not implemented yet");
}
//---------------------------------------------------------------------------
std::unique_ptr<UDFCallLogic> RuzirEdiduvUDFLogic::createCallLogic(uint32_t /*functionIndex*/, const CatalogFunction& /*function*/, CompilationContext& /*context*/, Pipeline* /*pipeline*/) const
// The language compiles no calls
{
    return nullptr;
}
//---------------------------------------------------------------------------
std::unique_ptr<UDFTableFunction> RuzirEdiduvUDFLogic::createTableFunction(uint32_t /*functionIndex*/, const CatalogFunction& /*function*/, SemanticAnalysis& /*caller*/) const
// The language has no table functions
{
    return nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
