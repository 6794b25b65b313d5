#include "rts/transaction/SchemaLatch.hpp"
#include "rts/transaction/SchemaLock.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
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
// The hold is tried under the wait mutex: a release that the try misses
// takes the mutex afterwards and finds the wake
{
    if (transaction.getSchemaLock().mode() != SchemaLock::None) return GatePass::Passed;
    std::unique_lock lock(waitMutex);
    if (SchemaLock shared = SchemaLock::tryShared(*this); shared.mode() == SchemaLock::Shared) {
        lock.unlock();
        transaction.takeSchemaLock(std::move(shared));
        return GatePass::Passed;
    }
    // The wake disarms itself only: it is alive while it runs
    GateWake* armed = wake.get();
    wake->disarm = [this, armed] {
        std::lock_guard inner(waitMutex);
        auto found = std::find_if(waiters.begin(), waiters.end(), [armed](const auto& waiter) { return waiter.get() == armed; });
        if (found != waiters.end()) waiters.erase(found);
    };
    if (!transaction.armCancelWake(wake)) {
        wake->disarm = nullptr;
        return GatePass::Canceled;
    }
    waiters.push_back(wake);
    return GatePass::Armed;
}
//---------------------------------------------------------------------------
void SchemaLatch::wakeWaiters()
// Fired outside the mutex: a wake disarms under it
{
    std::vector<std::shared_ptr<GateWake>> woken;
    {
        std::lock_guard lock(waitMutex);
        woken.swap(waiters);
    }
    for (auto& wake : woken) wake->fire();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
