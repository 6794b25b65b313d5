#pragma once
//---------------------------------------------------------------------------
#include "rts/database/CatalogObjects.hpp"
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// What name resolution knows of a table of the system namespaces, which
/// the catalog does not store: its number, name, namespace and columns.
/// The only subclass is the operator layer's SystemTable, which produces
/// the rows; a description registers itself by name when constructed and
/// unregisters when destroyed.
class SystemTableDescription {
    /// The table's number: the index of its table object id (kind systemtable)
    uint32_t number;
    /// The name; static text
    std::string_view name;
    /// The description name resolution sees: the name and the columns
    CatalogTableObject description;
    /// The namespace that lists the table (see systemtables)
    uint8_t namespaceSelector;

    protected:
    /// Constructor; describes the columns ({name, type word}, in table
    /// order) and registers the table under its name, replacing a table
    /// registered under the same name
    SystemTableDescription(uint32_t number, std::string_view name, uint8_t namespaceSelector, std::initializer_list<std::pair<const char*, TypeWord>> columns);

    public:
    /// Destructor; unregisters the table
    virtual ~SystemTableDescription();
    SystemTableDescription(const SystemTableDescription&) = delete;
    SystemTableDescription& operator=(const SystemTableDescription&) = delete;

    /// The table's number
    uint32_t getNumber() const { return number; }
    /// The name
    std::string_view getName() const { return name; }
    /// The namespace selector
    uint8_t getNamespaceSelector() const { return namespaceSelector; }
    /// The table object that describes the table's columns
    CatalogTableObject& getTableObject() { return description; }
};
//---------------------------------------------------------------------------
/// The process-wide map from exact table names to system tables, created
/// empty on first use and destroyed at exit; changed only while static
/// objects are constructed or destroyed, read afterwards without a lock
class SystemTableRegistry {
    public:
    /// Enters a table under its name; a table registered under the same name is replaced
    static void add(SystemTableDescription& table);
    /// Removes the name
    static void remove(std::string_view name);
    /// The table of a name, or null
    static SystemTableDescription* find(std::string_view name);
    /// The table of a number, or null
    static SystemTableDescription* findByNumber(uint32_t number);
};
//---------------------------------------------------------------------------
/// The selectors of the system namespaces in the registry: the catalog asks
/// namespace n (0 "pg_catalog", 1 "talvo") with selector n XOR 1
namespace systemtables {
/// The selector of the namespace "talvo"
inline constexpr unsigned talvoNamespace = 0;
/// The selector of the namespace "pg_catalog"
inline constexpr unsigned pgCatalogNamespace = 1;
/// The number of pg_class
inline constexpr uint32_t pgClassNumber = 0;
/// The number of pg_settings
inline constexpr uint32_t pgSettingsNumber = 1;
}
/// The description of the system table registered under exactly this name
/// in the namespace of the selector, or null
SystemTableDescription* lookupSystemTableDescription(std::string_view name, unsigned selector);
/// The description of the system table of a number; a number that names no
/// table is an internal failure (callers pass numbers that
/// lookupSystemTableDescription reported)
SystemTableDescription& systemTableDescriptionById(uint32_t index);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
