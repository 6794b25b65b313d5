#include "rts/transaction/TransactionLock.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <mutex>
#include <tsl/hopscotch_map.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char transactionLockSource[] = "rts/transaction/TransactionLock";
//---------------------------------------------------------------------------
/// The waits of transactions for the locks other transactions hold
struct LockWaits {
    /// Guards every lock's holder and waits
    std::mutex mutex;
    /// The holder field of the lock each waiting transaction waits for
    tsl::hopscotch_map<const Transaction*, const std::atomic<Transaction*>*> waiting;
};
//---------------------------------------------------------------------------
/// The process-wide waits
LockWaits& lockWaitsOfProcess()
// Created on first use
{
    static LockWaits waits;
    return waits;
}
//---------------------------------------------------------------------------
/// Would a wait of transaction for the lock that holder holds close a cycle?
bool closesWaitCycle(const LockWaits& waits, const Transaction* transaction, const Transaction* holder)
// Follows the holders' own waits; under the waits' mutex
{
    for (unsigned step = 0; holder && step <= waits.waiting.size(); ++step) {
        if (holder == transaction) return true;
        auto found = waits.waiting.find(holder);
        if (found == waits.waiting.end()) return false;
        holder = found->second->load(std::memory_order_relaxed);
    }
    return false;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TransactionLock::~TransactionLock()
// Destructor
{
}
//---------------------------------------------------------------------------
void TransactionLock::taken(Transaction& transaction)
// Released at the end, whichever way it ends
{
    transaction.addEndAction({&TransactionLock::releaseAtEnd, this});
}
//---------------------------------------------------------------------------
void TransactionLock::releaseAtEnd(void* lock, bool /*committed*/)
// Nothing else to do
{
    static_cast<TransactionLock*>(lock)->release();
}
//---------------------------------------------------------------------------
void TransactionLock::release()
// The wakes fire outside the mutex: firing disarms, which takes it
{
    std::vector<std::shared_ptr<GateWake>> woken;
    {
        std::lock_guard guard(lockWaitsOfProcess().mutex);
        holder.store(nullptr, std::memory_order_release);
        woken.swap(waits);
    }
    for (auto& wake : woken) wake->fire();
}
//---------------------------------------------------------------------------
bool TransactionLock::isWaiting(const Transaction* transaction)
// Its entry in the process-wide waits, under their mutex
{
    auto& processWaits = lockWaitsOfProcess();
    std::lock_guard guard(processWaits.mutex);
    return processWaits.waiting.find(transaction) != processWaits.waiting.end();
}
//---------------------------------------------------------------------------
GatePass TransactionLock::passOrArm(Transaction& transaction, const std::shared_ptr<GateWake>& wake)
// The end actions are registered at once: a failure from there on still
// releases the lock
{
    auto& processWaits = lockWaitsOfProcess();
    std::unique_lock lock(processWaits.mutex);
    Transaction* current = holder.load(std::memory_order_relaxed);
    if (current == &transaction) return GatePass::Passed;
    if (!current) {
        holder.store(&transaction, std::memory_order_release);
        lock.unlock();
        taken(transaction);
        return GatePass::Passed;
    }
    if (closesWaitCycle(processWaits, &transaction, current)) throw RuntimeException(sqlstate::DeadlockDetected, sourceMessage(transactionLockSource, "deadlock detected"));
    // The wake disarms itself only: it is alive while it runs
    GateWake* armed = wake.get();
    Transaction* waiter = &transaction;
    wake->disarm = [this, armed, waiter] {
        auto& processWaits = lockWaitsOfProcess();
        std::lock_guard inner(processWaits.mutex);
        auto found = std::find_if(waits.begin(), waits.end(), [armed](const auto& other) { return other.get() == armed; });
        if (found != waits.end()) waits.erase(found);
        auto waited = processWaits.waiting.find(waiter);
        if (waited != processWaits.waiting.end() && waited->second == &holder) processWaits.waiting.erase(waited);
    };
    if (!transaction.armCancelWake(wake)) {
        wake->disarm = nullptr;
        return GatePass::Canceled;
    }
    processWaits.waiting[&transaction] = &holder;
    waits.push_back(wake);
    return GatePass::Armed;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
