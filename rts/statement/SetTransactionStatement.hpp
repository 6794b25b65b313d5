#pragma once
//---------------------------------------------------------------------------
#include "rts/execution/Statement.hpp"
#include <optional>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class SessionSettings;
//---------------------------------------------------------------------------
/// SET TRANSACTION and SET SESSION CHARACTERISTICS AS TRANSACTION: the
/// read-only mode of the current block, or the session's default for the
/// transactions that start afterwards. The system has one isolation level;
/// the analysis accepts the level names that it provides.
class SetTransactionStatement : public Statement {
    public:
    /// The settings of the session that issued the statement (not owned)
    SessionSettings& settings;
    /// READ ONLY or READ WRITE; empty when the modes name neither
    std::optional<bool> readOnly;
    /// SESSION CHARACTERISTICS: the session's default, else the block's mode
    bool sessionDefault;

    /// Constructor
    SetTransactionStatement(std::optional<bool> readOnly, bool sessionDefault, SessionSettings& settings);

    uint32_t getKind() const override { return statementkind::Set; }
    uint32_t getCategory() const override { return 2; }
    /// Changes the mode; outside a block SET TRANSACTION changes nothing, as
    /// the transaction ends with it. Raises 25001 for READ WRITE in a
    /// read-only block after a query.
    uint64_t execute(ResultAcceptor& acceptor) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
