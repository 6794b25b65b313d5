#pragma once
//---------------------------------------------------------------------------
#include "rts/operator/SystemTables.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// pg_settings: the fixed session parameters in their table order, then one
/// "debug."-prefixed row per process-wide setting. Only name, setting and
/// short_desc hold values; the session-dependent parameters are added by
/// the semantic analysis from the session's state.
class PgSettingsTable final : public SystemTable {
    public:
    /// The number of columns
    static constexpr unsigned columnCount = 16;

    /// Constructor; registers the table (number 1, listed in "pg_catalog")
    PgSettingsTable();
    /// Destructor
    ~PgSettingsTable() override;

    /// The rows of the fixed session parameters and the settings
    uint64_t produceRows(SystemTableScanOperator::Reader& reader, uint64_t unused) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
