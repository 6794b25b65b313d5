#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/TaskGate.hpp"
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Transaction;
//---------------------------------------------------------------------------
/// The armed wakes of the transactions waiting at one gate. The gate checks
/// whether a transaction may pass and arms its wake under the same mutex,
/// so that an opening that the check misses takes the mutex afterwards and
/// finds the wake.
class GateWaiters {
    /// The armed wakes; guarded by mutex
    std::vector<std::shared_ptr<GateWake>> wakes;

    public:
    /// Guards the wakes and the state the gate checks before it arms one
    std::mutex mutex;

    /// Constructor; nobody waits
    GateWaiters();
    /// Destructor
    ~GateWaiters();
    GateWaiters(const GateWaiters&) = delete;
    GateWaiters& operator=(const GateWaiters&) = delete;

    /// Arms the wake of a transaction that may not pass: registers it with
    /// the transaction's cancellation and lists it; Canceled, with nothing
    /// armed, when the transaction is canceled already. Under mutex.
    GatePass arm(Transaction& transaction, const std::shared_ptr<GateWake>& wake);
    /// Fires every listed wake; called after the gate opened, without mutex
    void wakeAll();
    /// The number of armed wakes; takes mutex
    size_t waiting();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
