#pragma once
//---------------------------------------------------------------------------
#include <atomic>
#include <cstdint>
#include <memory>
#include <variant>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class RuntimeException;
class TaskBase;
class TaskGate;
class TaskGroup;
class Transaction;
//---------------------------------------------------------------------------
/// The answer of TaskBase::pickWork
enum class PickResult : uint8_t {
    /// A work unit was picked: run it
    Picked = 0,
    /// Nothing to do for now, but more may come
    Yield = 1,
    /// Nothing left for this worker
    NothingLeft = 2
};
//---------------------------------------------------------------------------
/// How a slice measures its work
enum class SliceMode : uint8_t {
    /// With a time budget
    Timed = 0,
    /// Without a budget
    Untimed = 1
};
//---------------------------------------------------------------------------
/// Where a slice stands
enum class SliceState : uint8_t {
    /// Nothing picked yet
    Unpicked = 0,
    /// A work unit was picked: run it
    Picked = 1,
    /// The unit ran
    Ran = 2,
    /// The task yields for now
    Yield = 3,
    /// Nothing left
    NothingLeft = 4
};
//---------------------------------------------------------------------------
/// The time budget of a timed slice
struct SliceBudget {
    /// Elapsed microseconds of the last run
    uint32_t elapsedMicros = 0;
    /// The slice length in microseconds
    uint32_t sliceMicros = 0;
    /// Remaining microseconds of the slice, never below 0
    uint32_t remainingMicros = 0;
    /// Free for the task's own use; 0 at the start of the slice
    uint8_t taskFlag = 0;
};
//---------------------------------------------------------------------------
/// The record a worker passes to TaskBase::pickWork and TaskBase::run
struct WorkSlice {
    /// Index of the worker within its scheduler (0 for inline runs)
    uint32_t worker = 0;
    /// Number of workers of the scheduler (1 for untimed slices)
    uint32_t workers = 1;
    /// The budget; meaningful only when budgetPresent
    SliceBudget budget;
    /// Whether the slice is timed and has a budget
    uint8_t budgetPresent = 0;
    /// Timed or untimed
    SliceMode mode = SliceMode::Untimed;
    /// 1 for the first work unit of a sequence a worker starts on the task
    uint8_t first = 0;
    /// Where the slice stands
    SliceState state = SliceState::Unpicked;

    /// A timed slice with its budget
    static WorkSlice timed(uint32_t worker, uint32_t workers, bool first, uint32_t sliceMicros);
    /// An untimed slice
    static WorkSlice untimed(uint32_t worker, bool first);
};
//---------------------------------------------------------------------------
/// The scheduler node of a task in the default scheduler's entry list
struct DefaultSchedulerEntry {
    /// The task
    TaskBase* task = nullptr;
    /// The next entry of the list
    DefaultSchedulerEntry* next = nullptr;
    /// The previous entry of the list
    DefaultSchedulerEntry* previous = nullptr;
    /// Free for the scheduler's use
    uint32_t tag = 0;
};
//---------------------------------------------------------------------------
/// The scheduler node of a task in a stride scheduler's slot
struct StrideSchedulerEntry {
    /// The task
    TaskBase* task = nullptr;
    /// Workers that still have to leave the exhausted task
    std::atomic<int32_t> workersToLeave{0};
    /// Set by the worker that first found the task exhausted
    std::atomic<uint8_t> exhaustedClaimed{0};
};
//---------------------------------------------------------------------------
/// The storage that the scheduler running a task keeps in it; the index is
/// the kind: 0 none, 1 the default scheduler's entry, 2 the stride
/// scheduler's entry
using SchedulerNode = std::variant<std::monostate, DefaultSchedulerEntry, StrideSchedulerEntry>;
//---------------------------------------------------------------------------
/// One unit of schedulable work, which several workers may work on at the
/// same time: it hands out work units through pickWork and performs one
/// through run. Schedulers call these only inside the task's transaction
/// context (through pickInContext, runInContext and leaveInContext).
/// Tasks are owned by whoever created them; groups and schedulers only link
/// them. A task stays alive until its group has unlinked it, which happens
/// after its finish or abort returned.
class TaskBase {
    friend class TaskGroup;

    public:
    /// The transaction whose context the work runs in; not owned, may be null
    Transaction* transaction;
    /// Set by the default scheduler when it first offers or runs the task
    std::atomic<uint8_t> started{0};
    /// A scheduler worker that reaches the task in its group runs it itself;
    /// such a task is work for one worker (a single run, a single morsel), so
    /// schedulers wake no more than one sleeping worker for it
    uint8_t inlineOnWorker = 0;
    /// The thread that reaches the task in its group always runs it itself
    uint8_t alwaysInline = 0;
    /// The gate the task waits at before it starts, or null; cleared once
    /// passed (admitTask)
    TaskGate* gate = nullptr;
    /// The error the gate raised at the admission (a deadlock), raised by
    /// every pick, so that the task ends as a failed one; set before the
    /// task is handed to the workers, never changed afterwards
    std::unique_ptr<RuntimeException> gateFailure;
    /// Storage of the scheduler that runs the task
    SchedulerNode schedulerNode;
    /// Workers currently working on the task; maintained by the schedulers
    std::atomic<int32_t> activeWorkers{0};

    private:
    /// The group the task belongs to; not owned
    TaskGroup* group = nullptr;
    /// The following task of the group's list (toward its end)
    TaskBase* next = nullptr;
    /// The preceding task of the group's list (toward its head)
    TaskBase* previous = nullptr;

    public:
    /// Constructor
    explicit TaskBase(Transaction* transaction);
    /// Destructor
    virtual ~TaskBase();
    TaskBase(const TaskBase&) = delete;
    TaskBase& operator=(const TaskBase&) = delete;

    /// Called when a pick found nothing left
    virtual void onNothingLeft();
    /// Picks a work unit for the slice's worker
    virtual PickResult pickWork(WorkSlice& slice) = 0;
    /// Performs the picked unit
    virtual void run(WorkSlice& slice) = 0;
    /// Called after a timed run with the budget updated
    virtual void afterRun(WorkSlice& slice);
    /// Called when a worker stops working on the task for now
    virtual void leaveWorker(uint32_t worker);
    /// Called after every run of a worker
    virtual void afterWork(uint32_t worker);
    /// Called once when the task ended in a group that has not failed
    virtual void finish();
    /// Called once when the task ended in a failed group
    virtual void abort();

    /// The group, or null
    TaskGroup* getGroup() const { return group; }
    /// The following task of the group's list
    TaskBase* getNext() const { return next; }
    /// Links the task into this task's group right after this task, so that
    /// it runs next after this one
    void insertAfter(TaskBase& task);
    /// Copies the transaction, the three flags and the gate of another task
    void copyFlags(const TaskBase& task);

    /// Sets the current task and picks inside the transaction context; a
    /// failed group or a canceled transaction gives nothing left
    void pickInContext(WorkSlice& slice);
    /// Runs the picked unit inside the transaction context, waiting first
    /// while the registered pause gate holds workers (a checkpoint)
    void runInContext(WorkSlice& slice);
    /// Calls leaveWorker inside the transaction context
    void leaveInContext(uint32_t worker);
    /// Picks and runs timed units until the task yields or has nothing left;
    /// errors become the group's error. True when the task yields with work
    /// left. ranUnit, when given, tells whether a unit ran: a task that yields
    /// before its first unit waits for something outside the scheduler
    bool runSlices(uint32_t sliceMicros, uint32_t worker, uint32_t workers, bool first, bool* ranUnit = nullptr);
};
//---------------------------------------------------------------------------
/// The single-run task: exactly one worker runs its body once. A body that
/// raises TaskGateWait ends the task without effect on the group: a retry
/// task that runs the same body again is linked right behind it, held back
/// by the gate.
class Task : public TaskBase {
    /// 0 until the single run is handed out; changed by atomic exchange
    std::atomic<uint8_t> claimed{0};
    /// The retry after a closed gate, once needed; its own retry is its own
    std::unique_ptr<Task> retry;

    protected:
    /// The task whose body a retry runs: this one
    virtual Task& retriedTask();

    public:
    /// 1 when the body may run again after it raised TaskGateWait: only then
    /// does a closed gate in the body give the worker up (gateWaitRaises)
    uint8_t retriesAtGates = 0;

    /// Constructor
    explicit Task(Transaction* transaction);
    /// Destructor
    ~Task() override;

    PickResult pickWork(WorkSlice& slice) override;
    void run(WorkSlice& slice) override;

    /// The work; may run again after a TaskGateWait it raised
    virtual void body() = 0;
};
//---------------------------------------------------------------------------
/// Tasks that run one after another, in the order of their list; the first
/// error of any task fails the group. Users derive from it and override done
/// and onError, one of which reports the group's end. The group may be
/// destroyed by them.
class TaskGroup {
    friend class TaskBase;

    public:
    /// The life states
    enum class State : uint8_t {
        /// Tasks run
        Running = 0,
        /// An error was recorded
        Failed = 1,
        /// Ended without error
        Finished = 2,
        /// Ended with an error
        FinishedWithFailure = 3
    };

    private:
    /// The first error; written once under the process-wide error mutex
    /// before the state becomes Failed, never changed afterwards
    std::unique_ptr<RuntimeException> recordedError;
    /// The first task of the list
    TaskBase* head = nullptr;
    /// The task that is being worked on
    TaskBase* current = nullptr;
    /// The state; Failed is set under the error mutex
    std::atomic<State> state{State::Running};

    public:
    /// Constructor; no tasks, no error
    TaskGroup();
    /// Called when the group ended without error
    virtual void done();
    /// Called with the first error when the group ended with one; throws it
    /// by default, so groups run on workers override it
    virtual void onError(const RuntimeException& error);
    /// Destructor
    virtual ~TaskGroup();
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    /// Puts the task at the head of the list: tasks added later run earlier
    void addTask(TaskBase& task);
    /// Makes the head task current and returns it; null when the group
    /// failed or has no task
    TaskBase* takeCurrent();
    /// The task that would be taken next; null when the group failed
    TaskBase* peekNext() const;
    /// Ends the current task (finish, or abort in a failed group) and
    /// unlinks it; a canceled transaction becomes the error "canceled"
    void finishCurrentTask();
    /// Ends the group through done or onError; the group may be gone after it
    void finishGroup();
    /// Records the first error, fails the group and cancels the current
    /// task's transaction; later errors are dropped
    void setError(const RuntimeException& error);
    /// Whether an error was recorded
    bool isFailed() const;
    /// The first error, or null
    const RuntimeException* error() const;
    /// The state
    State getState() const { return state.load(); }
    /// The current task, or null
    TaskBase* getCurrent() const { return current; }
};
//---------------------------------------------------------------------------
/// How runInlineTasks leaves a group
enum class InlineEnd : uint8_t {
    /// The group's next task is to be queued (group.takeCurrent)
    Queue = 0,
    /// The group has no task left: the caller ends it (finishGroup)
    Ended = 1,
    /// The group's next task waits at a gate, which owns the group until it
    /// schedules it again: the caller lets go of it and touches it no more
    Waiting = 2
};
//---------------------------------------------------------------------------
/// Runs the group's tasks here as long as they are to run inline (only
/// alwaysInline ones when onSchedule, also inlineOnWorker ones otherwise),
/// each once admitted (admitTask)
InlineEnd runInlineTasks(TaskGroup& group, bool onSchedule);
/// Lets the group's next task start unless a closed gate holds it back: then
/// the gate's wake schedules the group again (on a worker, never inline on
/// the waking thread), and false tells the caller to let go of the group. The
/// error of a gate that raises is raised by the task's picks.
bool admitTask(TaskGroup& group, TaskBase& task);
/// The number of groups that wait at gates, counting each until the task
/// that schedules it again has ended
uint64_t waitingTaskGroups();
/// Raises an error on a scheduler worker, which must not block waiting for
/// task groups
void requireNonWorkerThread();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
