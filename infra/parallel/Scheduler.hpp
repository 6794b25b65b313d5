#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/Thread.hpp"
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class TaskBase;
class TaskGroup;
template <typename T>
class TypedSetting;
//---------------------------------------------------------------------------
/// The scheduler kinds of the setting `scheduler`
enum class SchedulerKind : uint8_t {
    /// The fair-share scheduler with per-worker mailboxes (key 'd')
    Default = 0,
    /// Stride scheduling with adaptive aging (key 's')
    Stride = 1,
    /// Stride scheduling with fixed, even shares (key 'e')
    Fair = 2,
    /// One group at a time, oldest first (key 'f')
    Fifo = 3
};
//---------------------------------------------------------------------------
/// The setting `parallel`: the preferred number of workers, 0 meaning every
/// CPU of the process affinity mask; the text "off" means 1. A count above
/// maxParallelism is refused.
extern TypedSetting<uint32_t> parallelSetting;
/// The largest worker count `parallel` takes: more workers serve no
/// machine's CPUs and would only use up the system's threads
inline constexpr uint32_t maxParallelism = 1024;
/// The setting `scheduler`: the scheduler kind
extern TypedSetting<SchedulerKind> schedulerSetting;
//---------------------------------------------------------------------------
/// A process-wide scheduler: owns the worker threads and runs the task
/// groups handed to it. Each kind derives from it and is created by
/// makeScheduler. Its number of workers and its worker threads live here.
class Scheduler {
    friend struct SchedulerAccess;

    /// The threads inside schedule (low bits) and the retired flag (top
    /// bit): a scheduler that was taken out of service is destroyed only
    /// when no thread is inside it any more. Changed by atomic operations.
    std::atomic<uint64_t> users{0};
    /// What the started worker threads do: wait (0), run their loops (1) or
    /// end at once (2). Set by startWorkers; atomic, waited on by the workers.
    std::atomic<uint8_t> workerRelease{0};

    protected:
    /// The number of workers
    uint32_t numWorkers = 0;
    /// The number of workers asked for; more than numWorkers when the
    /// system gave fewer threads
    uint32_t wantedWorkers = 0;
    /// The worker threads
    std::vector<Thread> workerThreads;

    /// Starts up to numWorkers threads and lowers numWorkers to the count
    /// the system gave; then prepare sets up the kind's per-worker state
    /// for that count, and only then worker i runs workerLoop(i) inside a
    /// WorkerThreadScope. Raises 53000 when not one thread could be started;
    /// then, and when prepare raises, the threads started have ended again.
    void startWorkers(const std::function<void()>& prepare = {});
    /// The loop of one worker thread
    virtual void workerLoop(uint32_t worker) = 0;

    public:
    /// Constructor
    Scheduler();
    /// Destructor; the workers must have been stopped
    virtual ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    /// Creates the workers: defaultParallelism of them, fewer when the
    /// system gives fewer threads, and raises 53000 when it gives none
    virtual void start() = 0;
    /// Stops the workers and joins them: they finish the work in hand, and
    /// queued groups are abandoned (their groups never end). For process exit.
    virtual void stop() = 0;
    /// Runs a group: inline tasks on the calling thread, the rest on the
    /// workers; the group ends through TaskGroup::finishGroup
    virtual void schedule(TaskGroup& group) = 0;
    /// Lets the workers finish every group that is queued or running, each
    /// ending through TaskGroup::finishGroup, then stops and joins them. No
    /// group is scheduled on the scheduler once this has begun. Never called
    /// on one of the scheduler's own workers.
    virtual void drainAndStop() = 0;

    /// Does start warn on standard error when the system gives fewer
    /// workers than asked for? Set before start.
    bool reportShortage = true;

    /// The number of workers
    uint32_t getWorkerCount() const { return numWorkers; }
    /// Did the system give fewer workers than were asked for?
    bool isShortOfWorkers() const { return numWorkers < wantedWorkers; }

    /// The running scheduler, created when absent (53000 when it gets no
    /// worker); valid until the next restart or shutdown
    static Scheduler& instance();
};
//---------------------------------------------------------------------------
/// Creates a scheduler of a kind, not yet started. The one place that maps
/// the kinds to their classes.
std::unique_ptr<Scheduler> makeScheduler(SchedulerKind kind);
//---------------------------------------------------------------------------
/// Runs the group on the process-wide scheduler, creating it first or, after
/// a change of `parallel` or `scheduler`, replacing it. Returns once the
/// group was queued; it may have ended already, on this thread: also when no
/// scheduler could be created, the group then failing with that error
/// (53000). A replacement that cannot be created leaves the running
/// scheduler in service, and a later group tries again; so does a scheduler
/// that got fewer workers than it asked for, at most once a second, until
/// it has them all.
void scheduleTaskGroup(TaskGroup& group);
/// Stops and destroys the running scheduler, if any, and waits for the
/// schedulers replaced before to be drained. Runs at process exit as well;
/// never called on a worker.
void shutdownScheduler();
/// The number of workers of the calling thread's scheduler (the one whose
/// worker it is, or into which it schedules a group), else of the running
/// scheduler, else defaultParallelism(). A plan sizes its per-worker states
/// by it, so a replacement published while the plan starts on a worker of
/// the old scheduler does not shrink them below that scheduler's workers.
uint32_t workerCount();
/// `parallel` when it is not 0, else the CPU count of the affinity mask
uint32_t defaultParallelism();
//---------------------------------------------------------------------------
/// Lets the calling thread count as worker 0 (a thread outside the scheduler
/// that runs task work itself); one such thread at a time
void registerWorkerThread();
/// Ends the registration of the calling thread
void unregisterWorkerThread();
/// The calling thread's worker id: -1 outside workers, 0 in the registered
/// thread, i + 1 in worker i of a scheduler
int32_t currentWorkerId();
/// Sets the task the calling worker last picked work from
void setCurrentTask(TaskBase* task);
/// The task the calling worker last picked work from, or null
TaskBase* currentTask();
//---------------------------------------------------------------------------
/// Marks the calling thread as a scheduler's worker for a scope: records its
/// stack limit, sets its worker id and, at the end, restores id -1 and no
/// current task (pooled threads serve other purposes afterwards). Every
/// worker of every kind starts with one.
class WorkerThreadScope {
    public:
    /// Constructor; id is the worker index + 1, scheduler the one whose
    /// worker the thread is (null for a thread outside every scheduler)
    explicit WorkerThreadScope(int32_t id, const Scheduler* scheduler = nullptr);
    /// Destructor
    ~WorkerThreadScope();
    WorkerThreadScope(const WorkerThreadScope&) = delete;
    WorkerThreadScope& operator=(const WorkerThreadScope&) = delete;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
