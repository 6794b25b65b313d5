#pragma once
//---------------------------------------------------------------------------
#include "rts/database/SystemTableRegistry.hpp"
#include "rts/operator/SystemTableScanOperator.hpp"
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A table of the system namespaces whose rows the run time produces when a
/// scan starts; one static object per table, registered by name (through
/// its description) while the process starts and unregistered when it ends.
/// Every registered description is a SystemTable.
class SystemTable : public SystemTableDescription {
    protected:
    /// Constructor; describes the columns ({name, type word}, in table
    /// order) and registers the table under its name, replacing a table
    /// registered under the same name
    SystemTable(uint32_t number, std::string_view name, uint8_t namespaceSelector, std::initializer_list<std::pair<const char*, TypeWord>> columns) : SystemTableDescription(number, name, namespaceSelector, columns) {}

    public:
    /// Writes the header and all rows into the reader's buffer (the row
    /// format of SystemTableScanOperator); returns the number of rows. The
    /// second argument is unused.
    virtual uint64_t produceRows(SystemTableScanOperator::Reader& reader, uint64_t unused) = 0;
};
//---------------------------------------------------------------------------
/// The system table registered under exactly this name in the namespace of
/// the selector, or null
SystemTable* lookupSystemTable(std::string_view name, unsigned selector);
/// The system table of a number; a number that names no table is an
/// internal failure (callers pass numbers that lookupSystemTable reported)
SystemTable& systemTableById(uint32_t index);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
