#include "rts/transaction/SchemaLatch.hpp"
#include "rts/transaction/SchemaLock.hpp"
#include "rts/transaction/Transaction.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
SchemaLatch::SchemaLatch()
// Free, nobody waiting
{
}
//---------------------------------------------------------------------------
SchemaLatch::~SchemaLatch()
// Destructor
{
}
//---------------------------------------------------------------------------
GatePass SchemaLatch::passOrArm(Transaction& transaction, const std::shared_ptr<GateWake>& wake)
// The hold is tried under the waiters' mutex: a release that the try misses
// takes the mutex afterwards and finds the wake
{
    if (transaction.getSchemaLock().mode() != SchemaLock::None) return GatePass::Passed;
    std::unique_lock lock(waiters.mutex);
    if (SchemaLock shared = SchemaLock::tryShared(*this); shared.mode() == SchemaLock::Shared) {
        lock.unlock();
        transaction.takeSchemaLock(std::move(shared));
        return GatePass::Passed;
    }
    return waiters.arm(transaction, wake);
}
//---------------------------------------------------------------------------
void SchemaLatch::wakeWaiters()
// The waiters' own wake-up
{
    waiters.wakeAll();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
