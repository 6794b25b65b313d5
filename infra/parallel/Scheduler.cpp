#include "infra/parallel/Scheduler.hpp"
#include "infra/osdep/LargeStack.hpp"
#include "infra/osdep/ParkingLot.hpp"
#include "infra/osdep/SharedMutex.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/RuntimeException.hpp"
#include "infra/util/Setting.hpp"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <sched.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Serialises creation, restart and shutdown; guards reapers and exitHandlerRegistered
std::mutex schedulerMutex;
/// The running scheduler, or null. Loaded together with taking a user
/// reference under publicationLock (shared); taken out under it (exclusive).
constinit std::atomic<Scheduler*> runningScheduler{nullptr};
/// Makes loading runningScheduler and entering it one step, so that a
/// scheduler taken out of service sees every thread that may still enter it
constinit SharedMutex publicationLock;
/// Set by a parse of `parallel` or `scheduler` while a scheduler exists
constinit std::atomic<bool> restartRequested{false};
/// When a scheduler short of workers last asked for more, in milliseconds of
/// the steady clock; atomic
constinit std::atomic<uint64_t> lastRegrowth{0};
/// The least time between two such requests
constexpr uint64_t regrowthSpacingMs = 1000;
/// Set while a thread is registered as worker 0
constinit std::atomic<bool> workerRegistered{false};
/// Whether shutdownScheduler was registered to run at exit
bool exitHandlerRegistered = false;
/// The calling thread's worker id
thread_local int32_t workerId = -1;
/// The task the calling worker last picked work from
thread_local TaskBase* currentTaskPointer = nullptr;
/// The scheduler whose worker the calling thread is, or into which it is
/// scheduling a group: the plans it starts size their per-worker states for
/// that scheduler's workers, not for a replacement published meanwhile
thread_local const Scheduler* threadScheduler = nullptr;
//---------------------------------------------------------------------------
/// A thread that drains a replaced scheduler and deletes it. It is started
/// before the scheduler is replaced, since a replacement that finds no
/// thread for it must not take place, and waits until it is handed the
/// scheduler.
struct Reaper {
    /// The thread
    Thread thread;
    /// The scheduler to drain; null ends the reaper at once. Written before
    /// handedOver is set.
    Scheduler* target = nullptr;
    /// Set once target is final; waited on by the thread
    std::atomic<bool> handedOver{false};
    /// Set by the thread when it is done
    std::atomic<bool> finished{false};

    /// Hands the reaper its scheduler (or null) and wakes it
    void handOver(Scheduler* scheduler) {
        target = scheduler;
        handedOver.store(true);
        handedOver.notify_all();
    }
};
/// The reapers not yet joined
std::vector<std::unique_ptr<Reaper>> reapers;
//---------------------------------------------------------------------------
/// Asks for a new scheduler before the next group when one exists
void requestRestart()
// Sets the restart flag
{
    if (runningScheduler.load()) restartRequested.store(true);
}
//---------------------------------------------------------------------------
/// The value type of `parallel` and `scheduler`: parses with the given type
/// and asks for a restart after every change of the value, a RESET included
template <typename T>
class RestartingSettingType final : public SettingType<T> {
    /// The value type that parses and formats
    std::unique_ptr<SettingType<T>> valueType;

    public:
    /// Constructor
    explicit RestartingSettingType(std::unique_ptr<SettingType<T>> valueType) : valueType(std::move(valueType)) {}

    bool parse(T& target, std::string_view text) const override { return valueType->parse(target, text); }
    void changed() const override { requestRestart(); }
    std::string typeName() const override { return valueType->typeName(); }
    std::string format(const T& value) const override { return valueType->format(value); }
};
//---------------------------------------------------------------------------
/// Parses `parallel`: the exact text "off" means 1, other texts are
/// unsigned integers up to maxParallelism
bool parseParallel(uint32_t& target, std::string_view text)
// Checks for "off", else parses digits
{
    if (text == "off") {
        target = 1;
        return true;
    }
    uint32_t count = 0;
    if (!parseUnsignedSetting(count, text) || count > maxParallelism) return false;
    target = count;
    return true;
}
//---------------------------------------------------------------------------
/// The value type of `parallel`
std::unique_ptr<SettingType<uint32_t>> makeParallelType()
// Wraps the custom parse
{
    return std::make_unique<RestartingSettingType<uint32_t>>(std::make_unique<CallbackSettingType<uint32_t>>(parseParallel));
}
//---------------------------------------------------------------------------
/// The value type of `scheduler`
std::unique_ptr<SettingType<SchedulerKind>> makeSchedulerKindType()
// Wraps the enumeration
{
    return std::make_unique<RestartingSettingType<SchedulerKind>>(makeEnumSettingType<SchedulerKind>({{'d', "Default", SchedulerKind::Default}, {'s', "Stride", SchedulerKind::Stride}, {'e', "Fair", SchedulerKind::Fair}, {'f', "Fifo", SchedulerKind::Fifo}}));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TypedSetting<uint32_t> parallelSetting("parallel", "The preferred degree of parallelism", 0, makeParallelType());
TypedSetting<SchedulerKind> schedulerSetting("scheduler", "Which scheduling mode should be employed", SchedulerKind::Stride, makeSchedulerKindType());
//---------------------------------------------------------------------------
namespace {
/// The workers of the running scheduler; changed under schedulerMutex
CounterSetting runningWorkers("workers", "The workers of the running scheduler (debugging)", false);
/// The schedulers started; counted under schedulerMutex
CounterSetting schedulerStarts("schedulerstarts", "Counts the schedulers started (debugging)", true);
}
//---------------------------------------------------------------------------
/// The service's access to a scheduler's user count
struct SchedulerAccess {
    /// The retired flag of the user word
    static constexpr uint64_t retiredBit = uint64_t(1) << 63;

    /// The running scheduler with one user reference taken, or null
    static Scheduler* acquire()
    // Loads and enters under the shared publication lock
    {
        publicationLock.lockShared();
        Scheduler* scheduler = runningScheduler.load();
        if (scheduler) scheduler->users.fetch_add(1);
        publicationLock.unlockShared();
        return scheduler;
    }
    /// Drops a user reference; the last user of a retired scheduler wakes its reaper
    static void release(Scheduler& scheduler)
    // Decrements; the address is only a key afterwards, the scheduler may be gone
    {
        std::atomic<uint64_t>* users = &scheduler.users;
        if (users->fetch_sub(1) == (retiredBit | 1)) ParkingLot::unpark(users, true);
    }
    /// Takes the running scheduler out of service; the caller holds schedulerMutex
    static Scheduler* withdraw()
    // Exchanges the pointer with null and marks the scheduler retired
    {
        publicationLock.lock();
        Scheduler* scheduler = runningScheduler.exchange(nullptr);
        if (scheduler) scheduler->users.fetch_or(retiredBit);
        publicationLock.unlock();
        if (scheduler) runningWorkers.add(-static_cast<int64_t>(scheduler->getWorkerCount()));
        return scheduler;
    }
    /// Puts a started scheduler into service; none runs, the caller holds schedulerMutex
    static void publish(std::unique_ptr<Scheduler> scheduler)
    // The count first: a reader that finds the scheduler finds its workers counted
    {
        runningWorkers.add(scheduler->getWorkerCount());
        runningScheduler.store(scheduler.release());
    }
    /// Waits until no thread is inside a retired scheduler; none can enter it any more
    static void awaitLastUser(Scheduler& scheduler)
    // Parks on the user word until its count is 0
    {
        std::atomic<uint64_t>& users = scheduler.users;
        ParkingLot::spinThenPark(&users, [&users] { return (users.load() & ~retiredBit) == 0; });
    }
};
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A user reference to a scheduler for a scope
class SchedulerUse {
    /// The scheduler
    Scheduler& scheduler;
    /// The calling thread's scheduler before this scope
    const Scheduler* outer;

    public:
    /// Constructor; takes over a reference taken by SchedulerAccess::acquire
    /// and makes the scheduler the calling thread's for the scope
    explicit SchedulerUse(Scheduler& scheduler) : scheduler(scheduler), outer(threadScheduler) { threadScheduler = &scheduler; }
    /// Destructor; drops the reference
    ~SchedulerUse() {
        threadScheduler = outer;
        SchedulerAccess::release(scheduler);
    }
    SchedulerUse(const SchedulerUse&) = delete;
    SchedulerUse& operator=(const SchedulerUse&) = delete;
};
//---------------------------------------------------------------------------
/// Creates and starts the scheduler chosen by `scheduler`, warning of a
/// shortage of workers when asked to; raises 53000 when it gets no worker.
/// The caller holds schedulerMutex.
std::unique_ptr<Scheduler> startScheduler(bool reportShortage = true)
// Registers the exit handler with the first scheduler
{
    std::unique_ptr<Scheduler> scheduler = makeScheduler(schedulerSetting.get());
    scheduler->reportShortage = reportShortage;
    scheduler->start();
    schedulerStarts.add(1);
    if (!exitHandlerRegistered) {
        std::atexit(shutdownScheduler);
        exitHandlerRegistered = true;
    }
    return scheduler;
}
//---------------------------------------------------------------------------
/// Creates, starts and publishes a scheduler unless one runs; the caller
/// holds schedulerMutex
void createScheduler()
// Publishes only a started scheduler
{
    if (runningScheduler.load()) return;
    SchedulerAccess::publish(startScheduler());
}
//---------------------------------------------------------------------------
/// Joins the reapers that are done; the caller holds schedulerMutex
void joinFinishedReapers()
// Keeps the unfinished ones
{
    std::erase_if(reapers, [](std::unique_ptr<Reaper>& reaper) {
        if (!reaper->finished.load()) return false;
        reaper->thread.join();
        return true;
    });
}
//---------------------------------------------------------------------------
/// Starts a reaper thread that waits for the scheduler it is handed, then
/// for that scheduler's last user, drains it and deletes it. Never done on
/// the calling thread, which may be one of the scheduler's workers. Raises
/// 53000 when the thread cannot be started.
std::unique_ptr<Reaper> startReaper()
// The thread waits for the hand-over
{
    auto reaper = std::make_unique<Reaper>();
    Reaper* self = reaper.get();
    reaper->thread = Thread([self] {
        self->handedOver.wait(false);
        if (Scheduler* scheduler = self->target) {
            SchedulerAccess::awaitLastUser(*scheduler);
            scheduler->drainAndStop();
            delete scheduler;
        }
        self->finished.store(true);
    });
    return reaper;
}
//---------------------------------------------------------------------------
/// Replaces the running scheduler when a restart was requested, or, when
/// regrow is set, by one with more workers if the running one is short of
/// them and the system now gives more. Without the threads for the new
/// scheduler and the old one's reaper the running scheduler stays, and a
/// restart request with it.
void restartScheduler(bool regrow = false)
// The new scheduler is published before the old one is drained, so new
// groups go to it at once
{
    std::lock_guard lock(schedulerMutex);
    Scheduler* running = runningScheduler.load();
    if (regrow ? !(running && running->isShortOfWorkers()) : !restartRequested.exchange(false)) return;
    joinFinishedReapers();
    std::unique_ptr<Reaper> reaper;
    std::unique_ptr<Scheduler> fresh;
    auto giveUp = [&] {
        if (reaper) {
            reaper->handOver(nullptr);
            reaper->thread.join();
        }
    };
    try {
        reaper = startReaper();
        fresh = startScheduler(!regrow);
    } catch (const RuntimeException&) {
        giveUp();
        if (!regrow) restartRequested.store(true);
        return;
    }
    // No more workers than before: the running scheduler stays
    if (regrow && fresh->getWorkerCount() <= running->getWorkerCount()) {
        fresh->stop();
        giveUp();
        return;
    }
    Scheduler* old = SchedulerAccess::withdraw();
    SchedulerAccess::publish(std::move(fresh));
    reaper->handOver(old);
    reapers.push_back(std::move(reaper));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
Scheduler::Scheduler()
// Constructor
{
}
//---------------------------------------------------------------------------
void Scheduler::startWorkers(const std::function<void()>& prepare)
// The threads wait until the count is final and the kind is prepared for it
{
    enum : uint8_t { waiting = 0, running = 1, ending = 2 };
    uint32_t wanted = std::max<uint32_t>(numWorkers, 1);
    wantedWorkers = wanted;
    workerRelease.store(waiting);
    workerThreads.reserve(wanted);
    std::optional<RuntimeException> shortage;
    for (uint32_t worker = 0; worker < wanted; ++worker) {
        try {
            workerThreads.emplace_back([this, worker] {
                workerRelease.wait(waiting);
                if (workerRelease.load() != running) return;
                WorkerThreadScope scope(static_cast<int32_t>(worker) + 1, this);
                workerLoop(worker);
            });
        } catch (const RuntimeException& error) {
            shortage.emplace(error);
            break;
        }
    }
    numWorkers = static_cast<uint32_t>(workerThreads.size());
    try {
        if (!numWorkers) throw *shortage;
        if (prepare) prepare();
    } catch (...) {
        workerRelease.store(ending);
        workerRelease.notify_all();
        for (auto& thread : workerThreads) thread.join();
        workerThreads.clear();
        throw;
    }
    if (shortage && reportShortage) std::fprintf(stderr, "warning: the scheduler runs with %u of %u workers: %s\n", numWorkers, wanted, shortage->what());
    workerRelease.store(running);
    workerRelease.notify_all();
}
//---------------------------------------------------------------------------
Scheduler::~Scheduler()
// Destructor
{
}
//---------------------------------------------------------------------------
Scheduler& Scheduler::instance()
// Creates the scheduler under the scheduler mutex when absent
{
    if (Scheduler* scheduler = runningScheduler.load()) return *scheduler;
    std::lock_guard lock(schedulerMutex);
    createScheduler();
    return *runningScheduler.load();
}
//---------------------------------------------------------------------------
void scheduleTaskGroup(TaskGroup& group)
// Restarts when asked to, creates when absent, then schedules while holding
// a user reference
{
    if (restartRequested.load()) restartScheduler();
    Scheduler* scheduler = SchedulerAccess::acquire();
    // Short of workers: at most once a second, a later group asks the system again
    if (scheduler && scheduler->isShortOfWorkers()) {
        uint64_t now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch() / std::chrono::milliseconds(1));
        uint64_t last = lastRegrowth.load(std::memory_order_relaxed);
        if (now >= last + regrowthSpacingMs && lastRegrowth.compare_exchange_strong(last, now)) {
            SchedulerAccess::release(*scheduler);
            restartScheduler(true);
            scheduler = SchedulerAccess::acquire();
        }
    }
    while (!scheduler) {
        try {
            std::lock_guard lock(schedulerMutex);
            createScheduler();
        } catch (const RuntimeException& error) {
            // Not one worker: this group fails, the next one tries again
            group.setError(error);
            group.finishGroup();
            return;
        }
        scheduler = SchedulerAccess::acquire();
    }
    SchedulerUse use(*scheduler);
    scheduler->schedule(group);
}
//---------------------------------------------------------------------------
void shutdownScheduler()
// Takes the scheduler out, waits for its users, stops and deletes it; then
// joins the reapers of replaced schedulers
{
    Scheduler* scheduler;
    std::vector<std::unique_ptr<Reaper>> pending;
    {
        std::lock_guard lock(schedulerMutex);
        scheduler = SchedulerAccess::withdraw();
        pending.swap(reapers);
    }
    if (scheduler) {
        SchedulerAccess::awaitLastUser(*scheduler);
        scheduler->stop();
        delete scheduler;
    }
    for (auto& reaper : pending) reaper->thread.join();
}
//---------------------------------------------------------------------------
uint32_t workerCount()
// The calling thread's scheduler is alive while the thread works in it;
// otherwise reads the running scheduler under the shared publication lock
{
    if (threadScheduler) return threadScheduler->getWorkerCount();
    publicationLock.lockShared();
    Scheduler* scheduler = runningScheduler.load();
    uint32_t count = scheduler ? scheduler->getWorkerCount() : 0;
    publicationLock.unlockShared();
    return scheduler ? count : defaultParallelism();
}
//---------------------------------------------------------------------------
uint32_t defaultParallelism()
// The affinity count is computed once, on first need
{
    if (uint32_t parallel = parallelSetting.get()) return parallel;
    static std::once_flag once;
    static uint32_t affinityCount;
    std::call_once(once, [] {
        unsigned processors = std::thread::hardware_concurrency();
        affinityCount = processors;
        if (cpu_set_t* set = CPU_ALLOC(processors)) {
            size_t size = CPU_ALLOC_SIZE(processors);
            CPU_ZERO_S(size, set);
            if (pthread_getaffinity_np(pthread_self(), size, set) == 0) affinityCount = static_cast<uint32_t>(CPU_COUNT_S(size, set));
            CPU_FREE(set);
        }
    });
    return affinityCount;
}
//---------------------------------------------------------------------------
void registerWorkerThread()
// Sets the flag by atomic exchange; a second registration is an error
{
    if (!workerRegistered.load() && !workerRegistered.exchange(true)) {
        workerId = 0;
        return;
    }
    throw RuntimeException(sqlstate::IndexCorrupted, sourceMessage("infra/parallel/Scheduler", "Cannot register more than one additional thread as worker."));
}
//---------------------------------------------------------------------------
void unregisterWorkerThread()
// Resets the worker id and clears the flag
{
    workerId = -1;
    workerRegistered.store(false);
}
//---------------------------------------------------------------------------
int32_t currentWorkerId()
// Reads the thread-local id
{
    return workerId;
}
//---------------------------------------------------------------------------
void setCurrentTask(TaskBase* task)
// Writes the thread-local pointer
{
    currentTaskPointer = task;
}
//---------------------------------------------------------------------------
TaskBase* currentTask()
// Reads the thread-local pointer
{
    return currentTaskPointer;
}
//---------------------------------------------------------------------------
WorkerThreadScope::WorkerThreadScope(int32_t id, const Scheduler* scheduler)
// Records the thread's stack limit for the deep-recursion support first
{
    initStackLimit();
    workerId = id;
    threadScheduler = scheduler;
}
//---------------------------------------------------------------------------
WorkerThreadScope::~WorkerThreadScope()
// Destructor
{
    workerId = -1;
    currentTaskPointer = nullptr;
    threadScheduler = nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
