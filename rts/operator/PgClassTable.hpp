#pragma once
//---------------------------------------------------------------------------
#include "rts/operator/SystemTables.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// pg_class: one row per table and stream of the catalog that the current
/// transaction sees, read under the shared catalog latch. Tables created by
/// transactions the reader does not see are left out; tables whose drop
/// the reader does not see yet are listed. Views are not listed.
class PgClassTable final : public SystemTable {
    public:
    /// The number of columns
    static constexpr unsigned columnCount = 33;

    /// Constructor; registers the table (number 0, listed in "pg_catalog")
    PgClassTable();
    /// Destructor
    ~PgClassTable() override;

    /// The rows of the tables and streams the current transaction sees; the
    /// header is the catalog's table slot count
    uint64_t produceRows(SystemTableScanOperator::Reader& reader, uint64_t unused) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
