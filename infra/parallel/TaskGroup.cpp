#include "infra/parallel/TaskGroup.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "infra/parallel/TaskGate.hpp"
#include "infra/parallel/TaskTransaction.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/RuntimeException.hpp"
#include <algorithm>
#include <chrono>
#include <mutex>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* taskGroupSource = "infra/parallel/TaskGroup";
/// Serialises TaskGroup::setError of all groups
std::mutex errorMutex;
/// The groups that wait at gates or whose resumption has not ended yet
std::atomic<uint64_t> waitingGroups{0};
/// Whether the calling thread runs the body of a task that retries at gates
thread_local bool inRetryingBody = false;
//---------------------------------------------------------------------------
/// Whether the transaction exists and is canceled
bool isCanceled(const Transaction* transaction)
// A transaction exists only once its layer has registered the services
{
    if (!transaction) return false;
    const TaskTransactionServices* services = getTaskTransactionServices();
    return services && services->isCanceled(*transaction);
}
//---------------------------------------------------------------------------
/// Waits while the current work has to pause; the task's leaveWorker is
/// called before the wait
void passPauseGate(TaskBase& task, uint32_t worker)
// Only a registered gate ever pauses
{
    if (WorkerPauseGate gate = getWorkerPauseGate()) gate(task, worker);
}
//---------------------------------------------------------------------------
/// The retry of a task's work after a closed gate
class GateRetryTask final : public Task {
    /// The task whose body runs
    Task& original;

    protected:
    /// The original: retries of retries run its body too
    Task& retriedTask() override { return original; }

    public:
    /// Constructor; takes the transaction, the flags and the gate of the task
    /// that met the gate
    GateRetryTask(Task& original, const TaskBase& failed, TaskGate* gate) : Task(original.transaction), original(original) {
        copyFlags(failed);
        this->gate = gate;
        retriesAtGates = 1;
    }
    /// Runs the original's body
    void body() override { original.body(); }
};
//---------------------------------------------------------------------------
/// Schedules a group that a gate let go: from a task of its own, so that the
/// group's inline tasks run on a worker, never on the thread that fires the
/// wake (a committing statement, a connection's I/O thread). Deletes itself,
/// and only then stops counting as a waiting group, so that nobody who waits
/// for the count to drop shuts the scheduler down under it.
class GroupResumption final : public TaskGroup {
    /// The task that schedules the group
    class ResumeTask final : public Task {
        /// The group
        TaskGroup& target;

        public:
        /// Constructor; runs on a worker, not inline at its scheduling
        explicit ResumeTask(TaskGroup& target) : Task(nullptr), target(target) {}
        void body() override { scheduleTaskGroup(target); }
    };
    /// The task
    ResumeTask task;

    public:
    /// Constructor
    explicit GroupResumption(TaskGroup& target) : task(target) { addTask(task); }
    void done() override { end(); }
    void onError(const RuntimeException& /*error*/) override { end(); }
    /// Deletes the resumption, then uncounts it
    void end() {
        delete this;
        waitingGroups.fetch_sub(1);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
WorkSlice WorkSlice::timed(uint32_t worker, uint32_t workers, bool first, uint32_t sliceMicros)
// Elapsed 0, remaining the whole slice, nothing picked
{
    WorkSlice slice;
    slice.worker = worker;
    slice.workers = workers;
    slice.budget.sliceMicros = sliceMicros;
    slice.budget.remainingMicros = sliceMicros;
    slice.budgetPresent = 1;
    slice.mode = SliceMode::Timed;
    slice.first = first;
    return slice;
}
//---------------------------------------------------------------------------
WorkSlice WorkSlice::untimed(uint32_t worker, bool first)
// One worker, no budget, nothing picked
{
    WorkSlice slice;
    slice.worker = worker;
    slice.first = first;
    return slice;
}
//---------------------------------------------------------------------------
TaskBase::TaskBase(Transaction* transaction)
    : transaction(transaction)
// Constructor
{
}
//---------------------------------------------------------------------------
TaskBase::~TaskBase()
// Destructor
{
}
//---------------------------------------------------------------------------
void TaskBase::onNothingLeft()
// Nothing by default
{
}
//---------------------------------------------------------------------------
void TaskBase::afterRun(WorkSlice& /*slice*/)
// Nothing by default
{
}
//---------------------------------------------------------------------------
void TaskBase::leaveWorker(uint32_t /*worker*/)
// Nothing by default
{
}
//---------------------------------------------------------------------------
void TaskBase::afterWork(uint32_t /*worker*/)
// Nothing by default
{
}
//---------------------------------------------------------------------------
void TaskBase::finish()
// Nothing by default
{
}
//---------------------------------------------------------------------------
void TaskBase::abort()
// Nothing by default
{
}
//---------------------------------------------------------------------------
void TaskBase::insertAfter(TaskBase& task)
// Links the task between this one and its successor
{
    task.group = group;
    task.previous = this;
    task.next = next;
    if (next) next->previous = &task;
    next = &task;
}
//---------------------------------------------------------------------------
void TaskBase::copyFlags(const TaskBase& task)
// Copies the transaction, the three flags and the gate
{
    transaction = task.transaction;
    started.store(task.started.load());
    inlineOnWorker = task.inlineOnWorker;
    alwaysInline = task.alwaysInline;
    gate = task.gate;
}
//---------------------------------------------------------------------------
void TaskBase::pickInContext(WorkSlice& slice)
// A failed group or a canceled transaction has nothing left
{
    setCurrentTask(this);
    TaskContextScope context(transaction);
    if ((group && group->isFailed()) || isCanceled(transaction)) {
        slice.state = SliceState::NothingLeft;
    } else if (gateFailure) {
        // Every pick raises it until the group has failed: several workers may pick at once
        throw *gateFailure;
    } else {
        switch (pickWork(slice)) {
            case PickResult::Picked: slice.state = SliceState::Picked; break;
            case PickResult::Yield: slice.state = SliceState::Yield; break;
            default: slice.state = SliceState::NothingLeft; break;
        }
    }
    if (slice.state == SliceState::NothingLeft) onNothingLeft();
}
//---------------------------------------------------------------------------
void TaskBase::runInContext(WorkSlice& slice)
// Passes the pause gate, runs (timing a timed slice) and reports afterWork
{
    TaskContextScope context(transaction);
    passPauseGate(*this, slice.worker);
    if (slice.mode == SliceMode::Timed) {
        auto start = std::chrono::steady_clock::now();
        run(slice);
        auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        auto micros = static_cast<uint32_t>(std::min<int64_t>(elapsed, UINT32_MAX));
        slice.budget.elapsedMicros = micros;
        slice.budget.remainingMicros = (slice.budget.remainingMicros > micros) ? slice.budget.remainingMicros - micros : 0;
        afterRun(slice);
        slice.first = 0;
    } else if (slice.mode == SliceMode::Untimed) {
        run(slice);
    }
    afterWork(slice.worker);
    slice.state = SliceState::Ran;
}
//---------------------------------------------------------------------------
void TaskBase::leaveInContext(uint32_t worker)
// Calls leaveWorker inside the transaction context
{
    TaskContextScope context(transaction);
    leaveWorker(worker);
}
//---------------------------------------------------------------------------
bool TaskBase::runSlices(uint32_t sliceMicros, uint32_t worker, uint32_t workers, bool first, bool* ranUnit)
// Picks and runs until a pick yields or finds nothing left; an error fails
// the group, whose next pick then finds nothing left
{
    WorkSlice slice = WorkSlice::timed(worker, workers, first, sliceMicros);
    if (ranUnit) *ranUnit = false;
    while (true) {
        try {
            pickInContext(slice);
            if (slice.state == SliceState::Yield) return true;
            if (slice.state == SliceState::NothingLeft) return false;
            if (ranUnit) *ranUnit = true;
            runInContext(slice);
        } catch (const RuntimeException& error) {
            group->setError(error);
        }
    }
}
//---------------------------------------------------------------------------
Task::Task(Transaction* transaction)
    : TaskBase(transaction)
// Constructor
{
    inlineOnWorker = 1;
}
//---------------------------------------------------------------------------
Task::~Task()
// The retry goes with the task
{
}
//---------------------------------------------------------------------------
Task& Task::retriedTask()
// This task
{
    return *this;
}
//---------------------------------------------------------------------------
PickResult Task::pickWork(WorkSlice& /*slice*/)
// Hands out the single run once
{
    return claimed.exchange(1) ? PickResult::NothingLeft : PickResult::Picked;
}
//---------------------------------------------------------------------------
void Task::run(WorkSlice& /*slice*/)
// Runs the body; a closed gate links the retry behind this task, which then
// ends as if its body had returned
{
    struct BodyScope {
        bool saved = inRetryingBody;
        explicit BodyScope(bool retrying) { inRetryingBody = retrying; }
        ~BodyScope() { inRetryingBody = saved; }
    } scope(retriesAtGates);
    try {
        body();
    } catch (const TaskGateWait& wait) {
        retry = std::make_unique<GateRetryTask>(retriedTask(), *this, wait.gate);
        insertAfter(*retry);
    }
}
//---------------------------------------------------------------------------
TaskGroup::TaskGroup()
// Constructor
{
}
//---------------------------------------------------------------------------
void TaskGroup::done()
// Nothing by default
{
}
//---------------------------------------------------------------------------
void TaskGroup::onError(const RuntimeException& error)
// Throws the error by default
{
    throw error;
}
//---------------------------------------------------------------------------
TaskGroup::~TaskGroup()
// Destructor
{
}
//---------------------------------------------------------------------------
void TaskGroup::addTask(TaskBase& task)
// Links the task in front of the head
{
    task.group = this;
    task.previous = nullptr;
    task.next = head;
    if (head) head->previous = &task;
    head = &task;
}
//---------------------------------------------------------------------------
TaskBase* TaskGroup::takeCurrent()
// The head becomes current
{
    if (isFailed() || !head) return nullptr;
    current = head;
    return current;
}
//---------------------------------------------------------------------------
TaskBase* TaskGroup::peekNext() const
// The head, or its successor while the head is current
{
    if (isFailed()) return nullptr;
    return (head && head == current) ? head->next : head;
}
//---------------------------------------------------------------------------
void TaskGroup::finishCurrentTask()
// Turns a canceled transaction into the group error, ends the task inside
// its transaction context and unlinks it
{
    TaskBase& task = *current;
    if (isCanceled(task.transaction)) setError(getTaskTransactionServices()->cancelError(*task.transaction));

    TaskContextScope context(task.transaction);
    try {
        if (isFailed())
            task.abort();
        else
            task.finish();
    } catch (const RuntimeException& error) {
        setError(error);
    }
    if (task.previous)
        task.previous->next = task.next;
    else
        head = task.next;
    if (task.next) task.next->previous = task.previous;
    task.next = nullptr;
    task.previous = nullptr;
    current = nullptr;
}
//---------------------------------------------------------------------------
void TaskGroup::finishGroup()
// Reports the end; nothing of the group is touched afterwards
{
    if (isFailed()) {
        state.store(State::FinishedWithFailure);
        RuntimeException error = *recordedError;
        onError(error);
    } else {
        state.store(State::Finished);
        done();
    }
}
//---------------------------------------------------------------------------
void TaskGroup::setError(const RuntimeException& error)
// The first error wins; it also cancels the current task's transaction,
// outside the mutex, as the cancellation may wake a wait at a gate
{
    Transaction* transaction = nullptr;
    {
        std::lock_guard lock(errorMutex);
        if (recordedError) return;
        recordedError = std::make_unique<RuntimeException>(error);
        state.store(State::Failed);
        if (current) transaction = current->transaction;
    }
    const TaskTransactionServices* services = getTaskTransactionServices();
    if (transaction && services) services->cancel(*transaction);
}
//---------------------------------------------------------------------------
bool TaskGroup::isFailed() const
// Failed or finished with failure
{
    State now = state.load();
    return now == State::Failed || now == State::FinishedWithFailure;
}
//---------------------------------------------------------------------------
const RuntimeException* TaskGroup::error() const
// The error is never changed once the state shows it
{
    return isFailed() ? recordedError.get() : nullptr;
}
//---------------------------------------------------------------------------
InlineEnd runInlineTasks(TaskGroup& group, bool onSchedule)
// Takes every task that is to run inline and runs it to its end here
{
    while (true) {
        TaskBase* task = group.peekNext();
        if (!task) return InlineEnd::Ended;
        if (!admitTask(group, *task)) return InlineEnd::Waiting;
        bool runsInline = task->alwaysInline || (!onSchedule && task->inlineOnWorker);
        if (!runsInline) return InlineEnd::Queue;

        group.takeCurrent();
        WorkSlice slice = WorkSlice::untimed(0, true);
        while (true) {
            try {
                task->pickInContext(slice);
                if (slice.state == SliceState::NothingLeft) break;
                task->runInContext(slice);
            } catch (const RuntimeException& error) {
                group.setError(error);
            }
            slice.first = 0;
        }
        group.finishCurrentTask();
    }
}
//---------------------------------------------------------------------------
bool admitTask(TaskGroup& group, TaskBase& task)
// The count of waiting groups is raised before the wake is armed: the wake
// may fire, and lower it, before passOrArm has returned
{
    TaskGate* gate = task.gate;
    if (!gate) return true;
    if (!task.transaction || ((group.isFailed() || isCanceled(task.transaction)) && !gate->outlastsCancellation())) {
        task.gate = nullptr;
        return true;
    }
    auto wake = std::make_shared<GateWake>([&group] {
        scheduleTaskGroup(*new GroupResumption(group));
    });
    waitingGroups.fetch_add(1);
    GatePass result = GatePass::Passed;
    try {
        TaskContextScope context(task.transaction);
        result = gate->passOrArm(*task.transaction, wake);
    } catch (const RuntimeException& error) {
        task.gateFailure = std::make_unique<RuntimeException>(error);
    }
    if (result == GatePass::Armed) return false;
    waitingGroups.fetch_sub(1);
    task.gate = nullptr;
    return true;
}
//---------------------------------------------------------------------------
bool gateWaitRaises()
// Worker ids start at 1
{
    return inRetryingBody && currentWorkerId() > 0;
}
//---------------------------------------------------------------------------
uint64_t waitingTaskGroups()
// Reads the counter
{
    return waitingGroups.load();
}
//---------------------------------------------------------------------------
void requireNonWorkerThread()
// Workers have ids above 0; the registered thread (0) passes
{
    if (currentWorkerId() > 0) throw RuntimeException(sqlstate::InternalError, sourceMessage(taskGroupSource, "synchronous execute not permitted on worker threads"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
