#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/TaskGate.hpp"
#include "infra/parallel/Thread.hpp"
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A call that may take long (compiling a plan), run in a transaction's
/// context on an OS thread of its own outside the scheduler's workers, at a
/// priority priorityStep below its starter's, and the gate that
/// opens once it has returned. A task body starts it and raises TaskGateWait
/// with it, giving its worker up to shorter work meanwhile; its retry calls
/// finish. The wait is not cut short by a cancellation or a failure of the
/// group: the call must notice the cancellation itself, after which the
/// gate opens.
class OffWorkerCall final : public TaskGate {
    /// Guards finished and wake
    std::mutex mutex;
    /// Has the call returned?
    bool finished = false;
    /// The wake of the task that waits, armed while the call runs
    std::shared_ptr<GateWake> wake;
    /// What the call raised; written by its thread before finished is set
    std::exception_ptr failure;
    /// The thread; joined by finish or the destructor
    Thread thread;

    public:
    /// How much higher than its starter's the call's thread's nice value is
    static constexpr int priorityStep = 5;
    /// Constructor; starts the call in the transaction's context (none when null)
    OffWorkerCall(Transaction* transaction, std::function<void()> call);
    /// Destructor; waits for the call
    ~OffWorkerCall() override;

    /// Passes once the call has returned, else arms the wake
    GatePass passOrArm(Transaction& transaction, const std::shared_ptr<GateWake>& wake) override;
    /// The call runs in the waiter's transaction until it returns
    bool outlastsCancellation() const override { return true; }
    /// Waits for the call to return, raising nothing
    void wait();
    /// Waits for the call and raises what it raised; again on every call
    void finish();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
