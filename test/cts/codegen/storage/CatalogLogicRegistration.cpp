#include "cts/codegen/storage/RelationLogic.hpp"
#include "cts/codegen/udf/BuiltinUDFLanguages.hpp"
//---------------------------------------------------------------------------
namespace cataloglogicregistration {
//---------------------------------------------------------------------------
// The tests open databases and create functions without the server's
// start-up, which installs code generation's catalog logic and languages
[[maybe_unused]] const bool installed = (talvo::installCatalogLogic(), talvo::installBuiltinUDFLanguages(), true);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
