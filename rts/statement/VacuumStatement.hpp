#pragma once
//---------------------------------------------------------------------------
#include "rts/database/CatalogObjects.hpp"
#include "rts/statement/CatalogStatement.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// VACUUM and ANALYZE of one table or of all tables, with its options
class VacuumStatement : public CatalogStatement {
    public:
    /// The table; table 0 when hasTable is clear
    TableObjectId table;
    /// Was a table named?
    bool hasTable = false;
    /// FULL
    bool full = false;
    /// FREEZE
    bool freeze = false;
    /// VERBOSE
    bool verbose = false;
    /// ANALYZE
    bool analyze = false;

    /// Constructor
    VacuumStatement(TableObjectId table, bool hasTable, bool full, bool freeze, bool verbose, bool analyze);

    uint32_t getKind() const override { return statementkind::Vacuum; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
