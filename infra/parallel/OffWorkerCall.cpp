#include "infra/parallel/OffWorkerCall.hpp"
#include "infra/osdep/LargeStack.hpp"
#include "infra/parallel/TaskTransaction.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
OffWorkerCall::OffWorkerCall(Transaction* transaction, std::function<void()> call)
// The wake is fired outside the mutex, as the call's thread's last use of
// this object: the waiter's retry may destroy it at once
{
    thread = Thread::own([this, transaction, call = std::move(call)] {
        initStackLimit();
        // On busy cores the workers' short statements get the larger share,
        // also against the compiler the C backend starts from here
        lowerThreadPriority(priorityStep);
        try {
            TaskContextScope context(transaction);
            call();
        } catch (...) {
            failure = std::current_exception();
        }
        std::shared_ptr<GateWake> waiting;
        {
            std::lock_guard lock(mutex);
            finished = true;
            waiting = std::move(wake);
        }
        if (waiting) waiting->fire();
    });
}
//---------------------------------------------------------------------------
OffWorkerCall::~OffWorkerCall()
// Joined
{
    thread.join();
}
//---------------------------------------------------------------------------
GatePass OffWorkerCall::passOrArm(Transaction& /*transaction*/, const std::shared_ptr<GateWake>& armed)
// One waiter at a time
{
    std::lock_guard lock(mutex);
    if (finished) return GatePass::Passed;
    wake = armed;
    return GatePass::Armed;
}
//---------------------------------------------------------------------------
void OffWorkerCall::wait()
// Joining an already joined thread does nothing
{
    thread.join();
}
//---------------------------------------------------------------------------
void OffWorkerCall::finish()
// Joining waits at most for the thread's return after it fired the wake,
// unless a cancellation let the waiter go before the call returned
{
    thread.join();
    if (failure) std::rethrow_exception(failure);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
