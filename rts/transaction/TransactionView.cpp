#include "rts/transaction/TransactionView.hpp"
#include "rts/transaction/Transaction.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
TransactionView TransactionView::current()
// An inactive transaction has neither snapshot nor epoch: it sees committed
// changes of no one and no bulk load after the first
{
    const Transaction& transaction = *currentTransaction();
    return {transaction.getTransactionId(), transaction.getSnapshot().value_or(0), transaction.getEpoch().value_or(0)};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
