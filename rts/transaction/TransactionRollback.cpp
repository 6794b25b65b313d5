#include "rts/transaction/TransactionRollback.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/Transaction.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* sourcePath = "rts/transaction/TransactionRollback";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void rollbackFromLog(Transaction& transaction)
// Nothing logged, nothing to undo
{
    if (transaction.getLastLsn() == noLsn) return;
    throw RuntimeException(sqlstate::InternalError, sourceMessage(sourcePath, "rollback not available"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
