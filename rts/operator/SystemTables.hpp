#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CatalogTableObject;
//---------------------------------------------------------------------------
/// A table of the system namespaces, which the catalog does not store: its
/// rows are produced by the run time, its columns described by a table
/// object of its own. Registered once for the process, never destroyed
/// before it ends.
class SystemTable {
    public:
    /// Destructor
    virtual ~SystemTable();

    /// The table's number: the index of its table object id (kind systemtable)
    virtual uint32_t getNumber() const = 0;
    /// The table object that describes the table's columns
    virtual CatalogTableObject& getTableObject() = 0;
};
//---------------------------------------------------------------------------
/// The registry of the system tables. The smallest interface until the
/// system tables of the run-time operators exist: the registry is empty.
namespace systemtables {
/// The selector of the namespace "talvo"
inline constexpr unsigned talvoNamespace = 0;
/// The selector of the namespace "pg_catalog"
inline constexpr unsigned pgCatalogNamespace = 1;
}
/// The system table registered under exactly this name in the namespace of
/// the selector, or null
SystemTable* lookupSystemTable(std::string_view name, unsigned selector);
/// The system table of a number; a number that names no table is an
/// internal failure (callers pass numbers that lookupSystemTable reported)
SystemTable& systemTableById(uint32_t index);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
