/*
 * Applies a READ ONLY or READ WRITE choice either to the session's default, through the settings
 * reference, or to the running transaction found through currentTransaction. The result count is
 * zero on both paths.
 */
#include "rts/statement/SetTransactionStatement.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include "rts/transaction/Transaction.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
/// The source path of the messages raised here
constexpr const char setTransactionStatementSource[] = "rts/statement/SetTransactionStatement";
}
//---------------------------------------------------------------------------
SetTransactionStatement::SetTransactionStatement(std::optional<bool> readOnly, bool sessionDefault, SessionSettings& settings)
    : settings(settings), readOnly(readOnly), sessionDefault(sessionDefault)
// Constructor
{
}
//---------------------------------------------------------------------------
uint64_t SetTransactionStatement::execute(ResultAcceptor& /*acceptor*/)
// Isolation levels have nothing to change
{
    // Tests whether a mode was given, not its value: READ WRITE holds false and still goes on.
    if (!readOnly) return 0;
    // Comes before the transaction lookup, so a session default can be stored without a current
    // transaction, and a running one is not touched here.
    if (sessionDefault) {
        settings.defaultTransactionReadOnly = *readOnly;
        return 0;
    }
    Transaction* transaction = currentTransaction();
    if (!transaction) throw RuntimeException(sqlstate::InternalError, sourceMessage(setTransactionStatementSource, "SET TRANSACTION without a transaction"));
    transaction->setBlockReadOnly(*readOnly);
    return 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
