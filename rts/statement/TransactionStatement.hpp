#pragma once
//---------------------------------------------------------------------------
#include "rts/execution/Statement.hpp"
#include <cstdint>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// BEGIN, COMMIT, ROLLBACK and the savepoint commands: transaction control,
/// which runs outside the statement start and abort of other statements
class TransactionStatement : public Statement {
    public:
    /// The operations
    enum Operation : uint32_t {
        Begin = 0,
        Commit = 1,
        Rollback = 2,
        Savepoint = 3,
        RollbackTo = 4,
        Release = 5
    };

    /// The operation
    uint32_t operation;
    /// The savepoint name of the savepoint commands; for BEGIN the mode
    /// letters: "r" when read-only, "w" when read-write is named (else the
    /// session's default holds), followed by "d" when deferrable
    std::string text;
    /// The kind whose tag answered the last execution: a COMMIT that ended
    /// a failed block answers ROLLBACK
    uint32_t answeredKind;
    /// Was the last execution refused with the transaction left as it was?
    bool refusedInPlace = false;

    /// Constructor
    TransactionStatement(uint32_t operation, std::string text);

    bool isTransactionControl() const override { return true; }
    uint32_t getKind() const override;
    uint32_t completionKind() const override { return answeredKind; }
    bool keptTransactionOnFailure() const override { return refusedInPlace; }
    /// Changes the state of the current transaction; savepoints are refused.
    /// BEGIN and SAVEPOINT inside a block are refused with the block left
    /// active (a client pool's stray BEGIN loses nothing); any other failure
    /// inside a block fails it, as that of any statement does, ROLLBACK TO
    /// and RELEASE included: their client meant to undo or keep part of the
    /// block, which a later COMMIT must not commit as it stands.
    uint64_t execute(ResultAcceptor& acceptor) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
