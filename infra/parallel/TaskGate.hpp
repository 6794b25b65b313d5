#pragma once
//---------------------------------------------------------------------------
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Transaction;
//---------------------------------------------------------------------------
/// What TaskGate::passOrArm found
enum class GatePass : uint8_t {
    /// The transaction passed and holds what the gate guards
    Passed = 0,
    /// The gate is closed for now: the wake was armed
    Armed = 1,
    /// The transaction is canceled: nothing was taken, nothing armed
    Canceled = 2
};
//---------------------------------------------------------------------------
/// The one-shot wake-up of one wait at a gate. The gate (when it may let the
/// waiter pass) and the waiting transaction's cancellation both fire it; only
/// the first call acts: it lets the gate forget the wait, then resumes the
/// waiter. Shared by the gate's and the transaction's records of the wait.
class GateWake {
    /// 0 until fired; changed by atomic exchange
    std::atomic<uint8_t> fired{0};
    /// Continues the waiter
    std::function<void()> resume;

    public:
    /// Removes the gate's record of the wait; set by the gate as it arms the
    /// wake, before the wake is published; called without the gate's locks
    std::function<void()> disarm;

    /// Constructor
    explicit GateWake(std::function<void()> resume);
    GateWake(const GateWake&) = delete;
    GateWake& operator=(const GateWake&) = delete;

    /// Disarms and resumes on the first call; later calls do nothing
    void fire();
    /// Was the wake fired?
    bool hasFired() const { return fired.load() != 0; }
};
//---------------------------------------------------------------------------
/// Something the work of a transaction may have to wait for that only the
/// end of another transaction gives, such as a lock held until a commit. A
/// wait at a gate holds no thread: a task that meets a closed gate on a
/// scheduler worker gives its worker up, and its group goes on when the
/// gate fires the wake (see TaskGateWait). Every such wait of a statement
/// goes through a gate, never through a blocking wait on a worker: the
/// workers it would hold may be the ones the holder needs to finish.
class TaskGate {
    public:
    /// Destructor
    virtual ~TaskGate();
    /// Lets the transaction pass, taking what the gate guards for it
    /// (passing again while it holds it succeeds at once); or, when the gate
    /// is closed, arms the wake, to be fired once passing may succeed, and
    /// registers it with the transaction's cancellation. Never waits. Raises
    /// when the wait could never end (a deadlock, 40P01).
    virtual GatePass passOrArm(Transaction& transaction, const std::shared_ptr<GateWake>& wake) = 0;
    /// The work a transaction that passed does behind the gate before it
    /// goes on, such as bringing what the gate guards up to date; false
    /// when the gate closed again before that work could start, so that the
    /// transaction has to pass it again. Nothing by default.
    virtual bool afterPass(Transaction& transaction);
    /// Must a failed or canceled transaction still wait until the gate lets
    /// it pass? For a gate whose holder uses the waiter's state until it
    /// opens; the holder must notice the cancellation itself. No by default.
    virtual bool outlastsCancellation() const;
};
//---------------------------------------------------------------------------
/// Raised by the work of a Task that met a closed gate on a scheduler
/// worker. Task::run catches it and queues a retry of the task's work right
/// behind the task, held back by the gate, so the work must be safe to run
/// again from its start: nothing it did before the gate may be repeated.
struct TaskGateWait {
    /// The closed gate
    TaskGate* gate;
};
//---------------------------------------------------------------------------
/// Does a closed gate met by the calling thread raise TaskGateWait? Only
/// inside the body of a Task that retries at gates, on a scheduler worker;
/// elsewhere the wait blocks the thread, which holds no worker then.
bool gateWaitRaises();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
