#pragma once
//---------------------------------------------------------------------------
#include "infra/osdep/SharedMutex.hpp"
#include "infra/parallel/TaskGate.hpp"
#include "rts/transaction/GateWaiters.hpp"
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The database's schema latch: the transaction of every modifying statement
/// holds it shared until its end, a bulk load exclusively. As a gate it
/// lets a transaction take it shared without a thread waiting: a closed
/// gate is an exclusive holder, and the end of the exclusive hold wakes the
/// waiters (SchemaLock). Nobody waits to take it exclusively: a bulk load
/// takes it only when it is free.
class SchemaLatch final : public SharedMutex, public TaskGate {
    /// The transactions waiting for a shared hold
    GateWaiters waiters;

    public:
    /// Constructor; free
    SchemaLatch();
    /// Destructor
    ~SchemaLatch() override;

    /// Takes a shared hold into the transaction's schema lock, or arms the wake
    GatePass passOrArm(Transaction& transaction, const std::shared_ptr<GateWake>& wake) override;
    /// Wakes the waiters; called after an exclusive hold ended or was downgraded
    void wakeWaiters();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
