#include "rts/transaction/SystemTransaction.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
#include <cassert>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The current transaction, which a system transaction needs
Transaction& requireCurrentTransaction()
// Asserted
{
    Transaction* transaction = currentTransaction();
    assert(transaction);
    return *transaction;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
SystemTransaction::SystemTransaction(bool openPending)
    : inner(requireCurrentTransaction().getDatabase(), requireCurrentTransaction().getSession(), true)
// Registers as a block in the thread's own list and becomes current
{
    inner.systemTransaction = this;
    if (auto* log = inner.getLog()) logBuffer = log->threadBuffer();
    inner.start(TransactionState::Block);
    enterTransactionContext(savedContext, &inner);
    if (openPending) logged();
}
//---------------------------------------------------------------------------
SystemTransaction::~SystemTransaction()
// The inner transaction unregisters itself when it was not committed
{
    leaveTransactionContext(savedContext);
}
//---------------------------------------------------------------------------
void SystemTransaction::logged()
// Discards the thread's pending bytes and opens the area at the ring head
{
    if (logBuffer.buffer) logBuffer.buffer->openPending();
    pendingOpened = true;
}
//---------------------------------------------------------------------------
uint64_t SystemTransaction::commit()
// The commit record's finish publishes the pending area with the records
// before it
{
    uint64_t ticket = 0;
    uint64_t lastLsn = inner.gatherLastLsn();
    if (lastLsn != noLsn) {
        LogRecordWriter writer(logBuffer, LogRecordKind::Commit, inner.getTransactionId(), 0, nullptr, 0);
        writer.assignLsnAtLeast(lastLsn + 1);
        ticket = writer.finish();
    }
    inner.unregister();
    inner.reset(TransactionState::Idle);
    return ticket;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
