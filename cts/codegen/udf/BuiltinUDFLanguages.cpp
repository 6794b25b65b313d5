#include "cts/codegen/udf/BuiltinUDFLanguages.hpp"
#include "cts/codegen/udf/RuzirEdiduv.hpp"
#include "cts/codegen/udf/SQLUDFLogic.hpp"
#include "rts/database/UDFLanguages.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Makes a handler of a language class
template <typename Handler>
std::unique_ptr<UDFLogic> makeUDFLogic()
// A new stateless object
{
    return std::make_unique<Handler>();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void installBuiltinUDFLanguages()
// Once per process, so that a second call neither duplicates the languages
// nor moves them behind languages registered meanwhile
{
    static const bool installed = (registerUDFLanguage("sql", &makeUDFLogic<SQLUDFLogic>), registerUDFLanguage("ruzirediduv", &makeUDFLogic<RuzirEdiduvUDFLogic>), true);
    (void)installed;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
