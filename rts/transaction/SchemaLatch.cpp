#include "rts/transaction/SchemaLatch.hpp"
#include "rts/transaction/SchemaLock.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <mutex>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The context of a build request's end action
struct RequestEnd {
    /// The latch
    SchemaLatch* latch;
    /// The requesting transaction
    Transaction* transaction;
};
//---------------------------------------------------------------------------
}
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
// The hold is tried and counted under the waiters' mutex: a release that
// the try misses takes the mutex afterwards and finds the wake, and a build
// request queued afterwards sees the count
{
    if (transaction.getSchemaLock().mode() != SchemaLock::None) return GatePass::Passed;
    std::unique_lock lock(waiters.mutex);
    if (buildRequests.empty())
        if (SchemaLock shared = SchemaLock::tryTransactionShared(*this); shared.mode() == SchemaLock::Shared) {
            lock.unlock();
            transaction.takeSchemaLock(std::move(shared));
            return GatePass::Passed;
        }
    return waiters.arm(transaction, wake);
}
//---------------------------------------------------------------------------
GatePass SchemaLatch::BuildGate::passOrArm(Transaction& transaction, const std::shared_ptr<GateWake>& wake)
// The request is queued under the waiters' mutex. Whether it is the oldest,
// the hold and the wake are decided under the build waiters' mutex, which
// every end of a request or of a counted hold takes before it wakes them;
// the queue is read there under the waiters' mutex (nested in this order
// only): read before, it could miss an older request's end and arm a wake
// that nobody fires.
{
    if (transaction.getSchemaLock().mode() != SchemaLock::None) return GatePass::Passed;
    bool queued = false;
    {
        std::lock_guard lock(latch.waiters.mutex);
        auto& requests = latch.buildRequests;
        if (std::find(requests.begin(), requests.end(), &transaction) == requests.end()) {
            requests.push_back(&transaction);
            latch.buildRequestCount.store(static_cast<uint32_t>(requests.size()));
            queued = true;
        }
    }
    if (queued) {
        // The writers waiting behind the request take snapshots that must see the build
        transaction.runEndActionsWhenVisible();
        transaction.addEndAction({&SchemaLatch::dropRequestAtEnd, new RequestEnd{&latch, &transaction}});
    }
    std::unique_lock lock(latch.buildWaiters.mutex);
    bool first = false;
    {
        std::lock_guard requestsLock(latch.waiters.mutex);
        first = latch.buildRequests.front() == &transaction;
    }
    if (first && !latch.transactionHolds.load())
        if (SchemaLock shared = SchemaLock::tryTransactionShared(latch); shared.mode() == SchemaLock::Shared) {
            lock.unlock();
            transaction.takeSchemaLock(std::move(shared), true);
            return GatePass::Passed;
        }
    return latch.buildWaiters.arm(transaction, wake);
}
//---------------------------------------------------------------------------
bool SchemaLatch::requestBuildAlone(Transaction& transaction)
// Under the waiters' mutex, where the gate takes shared holds
{
    {
        std::lock_guard lock(waiters.mutex);
        uint64_t own = transaction.getSchemaLock().isCounted() ? 1 : 0;
        if (!buildRequests.empty() || transactionHolds.load() != own) return false;
        buildRequests.push_back(&transaction);
        buildRequestCount.store(1);
    }
    transaction.runEndActionsWhenVisible();
    transaction.addEndAction({&SchemaLatch::dropRequestAtEnd, new RequestEnd{this, &transaction}});
    return true;
}
//---------------------------------------------------------------------------
bool SchemaLatch::holdsBuildRequest(Transaction& transaction)
// Under the waiters' mutex
{
    std::lock_guard lock(waiters.mutex);
    return std::find(buildRequests.begin(), buildRequests.end(), &transaction) != buildRequests.end();
}
//---------------------------------------------------------------------------
void SchemaLatch::dropRequestAtEnd(void* context, bool /*committed*/)
// The context is owned here; the count advances before the writers waiting
// behind the request are woken
{
    std::unique_ptr<RequestEnd> end(static_cast<RequestEnd*>(context));
    end->latch->buildsEnded.fetch_add(1);
    end->latch->dropRequest(end->transaction);
}
//---------------------------------------------------------------------------
void SchemaLatch::dropRequest(Transaction* transaction)
// The next request is the oldest now; without requests the shared waiters
// may pass again
{
    bool last = false;
    {
        std::lock_guard lock(waiters.mutex);
        auto found = std::find(buildRequests.begin(), buildRequests.end(), transaction);
        if (found == buildRequests.end()) return;
        buildRequests.erase(found);
        buildRequestCount.store(static_cast<uint32_t>(buildRequests.size()));
        last = buildRequests.empty();
    }
    buildWaiters.wakeAll();
    if (last) waiters.wakeAll();
}
//---------------------------------------------------------------------------
void SchemaLatch::wakeWaiters()
// The waiters' own wake-up, and the requests', which wait for the
// exclusive holder as well
{
    waiters.wakeAll();
    if (buildRequestCount.load()) buildWaiters.wakeAll();
}
//---------------------------------------------------------------------------
void SchemaLatch::transactionHoldEnded()
// Only the build requests wait for shared holders
{
    transactionHolds.fetch_sub(1);
    if (buildRequestCount.load()) buildWaiters.wakeAll();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
