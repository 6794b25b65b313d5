#include "rts/database/CatalogLogicFactories.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/ContinuousViewStateBase.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char catalogLogicFactoriesSource[] = "rts/database/CatalogLogicFactories";
/// The installed factories; constant-initialised, so that an installation
/// during static initialisation (the tests') is never overwritten
constinit CatalogLogicFactories installedFactories;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void CatalogLogicFactories::install(const CatalogLogicFactories& factories)
// Replaces what was installed
{
    installedFactories = factories;
}
//---------------------------------------------------------------------------
const CatalogLogicFactories& CatalogLogicFactories::get()
// A database cannot create the logic of its objects without them
{
    if (!installedFactories.createRelationLogic || !installedFactories.createIndexLogic) throw RuntimeException(sqlstate::InternalError, sourceMessage(catalogLogicFactoriesSource, "the factories of the catalog's logic objects are not installed"));
    return installedFactories;
}
//---------------------------------------------------------------------------
std::unique_ptr<ContinuousViewStateBase> CatalogLogicFactories::newContinuousViewState()
// Catalog objects are also built where nothing is installed (catalog tests,
// tools reading a catalog); they get the part that needs no program
{
    if (installedFactories.createContinuousViewState) return installedFactories.createContinuousViewState();
    return std::make_unique<ContinuousViewStateBase>();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
