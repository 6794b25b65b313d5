#pragma once
//---------------------------------------------------------------------------
#include "rts/execution/Statement.hpp"
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// DEALLOCATE name and DEALLOCATE ALL: forgets prepared statements of the session
class DeallocateStatement : public Statement {
    public:
    /// The prepared statement's name; empty for ALL
    std::string name;
    /// DEALLOCATE ALL: every prepared statement and portal
    bool all;

    /// Constructor
    DeallocateStatement(std::string name, bool all);

    uint32_t getKind() const override { return statementkind::Deallocate; }
    bool returnsRows() const override { return false; }
    /// Removes the prepared statement of the name (26000 when there is
    /// none), or with ALL every prepared statement and portal; returns 0
    uint64_t execute(ResultAcceptor& acceptor) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
