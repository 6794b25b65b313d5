/*
 * Keeps the wakes of waiting transactions in one list that a wake leaves either through its own
 * disarm callback or when wakeAll takes the whole list; arm expects the caller to hold the mutex,
 * the other paths lock it themselves.
 */
#include "rts/transaction/GateWaiters.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
GateWaiters::GateWaiters()
// Nobody waits
{
}
//---------------------------------------------------------------------------
GateWaiters::~GateWaiters()
// Destructor
{
}
//---------------------------------------------------------------------------
GatePass GateWaiters::arm(Transaction& transaction, const std::shared_ptr<GateWake>& wake)
// The wake disarms itself only: it is alive while it runs
{
    GateWake* armed = wake.get();
    // Captures the raw pointer, since a shared one stored inside the wake would keep it alive
    // forever.
    wake->disarm = [this, armed] {
        std::lock_guard inner(mutex);
        auto found = std::find_if(wakes.begin(), wakes.end(), [armed](const auto& waiter) { return waiter.get() == armed; });
        // Finds nothing once wakeAll has swapped the list out.
        if (found != wakes.end()) wakes.erase(found);
    };
    // A disarm on another thread blocks on the mutex the caller holds, so it cannot run before the
    // push below.
    if (!transaction.armCancelWake(wake)) {
        wake->disarm = nullptr;
        return GatePass::Canceled;
    }
    wakes.push_back(wake);
    return GatePass::Armed;
}
//---------------------------------------------------------------------------
void GateWaiters::wakeAll()
// Fired outside the mutex: a wake disarms under it
{
    std::vector<std::shared_ptr<GateWake>> woken;
    {
        std::lock_guard lock(mutex);
        // Wakes armed from here on wait for the next wakeAll.
        woken.swap(wakes);
    }
    for (auto& wake : woken) wake->fire();
}
//---------------------------------------------------------------------------
size_t GateWaiters::waiting()
// A snapshot
{
    std::lock_guard lock(mutex);
    return wakes.size();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
