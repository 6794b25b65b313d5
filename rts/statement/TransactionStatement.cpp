#include "rts/statement/TransactionStatement.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/transaction/Transaction.hpp"
#include <array>
#include <optional>
#include <string_view>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
/// The source path of the messages raised here
constexpr const char transactionStatementSource[] = "rts/statement/TransactionStatement";
//---------------------------------------------------------------------------
/// The read-only mode that BEGIN's letters name, if any
std::optional<bool> beginReadOnly(std::string_view letters)
// "r" or "w" lead when present
{
    if (letters.starts_with('r')) return true;
    if (letters.starts_with('w')) return false;
    return std::nullopt;
}
//---------------------------------------------------------------------------
/// Takes back what SET changed in the block that ended without committing
void restoreBlockStartSettings(Session* session)
// A new generation: what was resolved for the block's search path is stale
{
    if (!session || !session->blockStartSettings) return;
    uint64_t generation = session->settings.generation + 1;
    session->settings = std::move(*session->blockStartSettings);
    session->settings.generation = generation;
    session->blockStartSettings.reset();
}
}
//---------------------------------------------------------------------------
TransactionStatement::TransactionStatement(uint32_t operation, std::string text)
    : operation(operation), text(std::move(text)), answeredKind(getKind())
// Constructor
{
}
//---------------------------------------------------------------------------
uint32_t TransactionStatement::getKind() const
// The command tag of each operation
{
    static constexpr std::array<uint32_t, 6> kinds = {statementkind::Begin, statementkind::Commit, statementkind::Rollback, statementkind::Savepoint, statementkind::RollbackTo, statementkind::Release};
    return kinds.at(operation);
}
//---------------------------------------------------------------------------
uint64_t TransactionStatement::execute(ResultAcceptor& /*acceptor*/)
// The transaction's state machine does the work; it raises in the states
// that refuse the operation
{
    Transaction* transaction = currentTransaction();
    if (!transaction) throw RuntimeException(sqlstate::InternalError, sourceMessage(transactionStatementSource, "transaction control without a transaction"));
    answeredKind = getKind();
    // Refusals in an active block that leave it as it was; in a failed
    // block every refusal leaves it failed
    refusedInPlace = (operation == Begin || operation == Savepoint) && transaction->getState() == TransactionState::Block;
    try {
        if (operation >= Savepoint) throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(transactionStatementSource, "savepoints not implemented yet"));
        Session* session = transaction->getSession();
        switch (operation) {
            case Begin: {
                std::optional<SessionSettings> settings;
                if (session) settings = session->settings;
                transaction->beginBlock(beginReadOnly(text));
                if (session) session->blockStartSettings = std::move(settings);
                break;
            }
            case Commit:
                if (transaction->commitBlock()) {
                    if (session) session->blockStartSettings.reset();
                } else {
                    answeredKind = statementkind::Rollback;
                    restoreBlockStartSettings(session);
                }
                break;
            case Rollback:
                transaction->rollbackBlock();
                restoreBlockStartSettings(session);
                break;
        }
    } catch (const RuntimeException&) {
        if (!refusedInPlace) StatementExecution::abortOutsideBracket(*transaction);
        // A COMMIT that failed has ended the block without it
        if (operation == Commit && transaction->getState() == TransactionState::Idle) restoreBlockStartSettings(transaction->getSession());
        throw;
    }
    refusedInPlace = false;
    return 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
