#pragma once
//---------------------------------------------------------------------------
#include "rts/database/CatalogObjects.hpp"
#include "rts/statement/CatalogModification.hpp"
#include "rts/statement/CatalogStatement.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The catalog change of VACUUM and ANALYZE: nothing changes, the statement
/// is only logged and the catalog written
class VacuumModification : public CatalogModification {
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

    uint16_t logKind() const override;
    void apply(SchemaAccess::Exclusive::Guard& access) override;
    void revert(SchemaAccess::Exclusive::Guard& access) override;
    void visitJson(const JSONSerializer& serializer) override;
};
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
    /// None: its statistics change no data, so read-only transactions may run it
    std::string_view writeCommandName() const override { return {}; }
    void prepareExecution(ResultAcceptor& acceptor) override;
    uint64_t execute(ResultAcceptor& acceptor) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
