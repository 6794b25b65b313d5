#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CatalogRelationLogic;
class ContinuousViewStateBase;
class IndexLogic;
struct TableObjectId;
enum class IndexMethod : uint32_t;
enum class StorageKind : uint32_t;
//---------------------------------------------------------------------------
/// The factories of the logic objects the catalog owns, which code
/// generation implements. The database creates the logic of every table,
/// continuous view and index through them when it opens (recovery) and when
/// a table is created, so they are installed before a database is opened or
/// created: the server at start-up, the tests by a registration of their own.
struct CatalogLogicFactories {
    /// The logic of a storage kind for a table object; raises 0A000 for a kind without a format
    std::unique_ptr<CatalogRelationLogic> (*createRelationLogic)(StorageKind storageKind, TableObjectId id) = nullptr;
    /// The logic of a catalog index of a method, not yet prepared
    std::unique_ptr<IndexLogic> (*createIndexLogic)(IndexMethod method, uint32_t indexNumber) = nullptr;
    /// An empty run-time state of a continuous view (no program, no hook,
    /// not active), given to every catalog continuous view
    std::unique_ptr<ContinuousViewStateBase> (*createContinuousViewState)() = nullptr;

    /// Installs the factories; called before any database is opened, not
    /// while one is open. Installing again replaces them; empty factories
    /// uninstall them.
    static void install(const CatalogLogicFactories& factories);
    /// The installed factories; raises XX000 when none are installed
    static const CatalogLogicFactories& get();
    /// An empty continuous-view state from the installed factory; without
    /// one (a catalog used without code generation) the catalog-side part
    static std::unique_ptr<ContinuousViewStateBase> newContinuousViewState();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
