#include "infra/parallel/DefaultScheduler.hpp"
#include "infra/osdep/ParkingLot.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "infra/parallel/TaskTransaction.hpp"
#include "infra/util/RuntimeException.hpp"
#include "infra/util/Setting.hpp"
#include <condition_variable>
#include <string>
#include <variant>
#include <sys/prctl.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The place where an idle worker of a DefaultScheduler sleeps and receives
/// work; one per worker, on the worker thread's stack
struct WorkerMailbox {
    /// An entry handed to the worker with the unit picked for it
    struct Slot {
        /// The entry, or null when the slot is empty
        DefaultSchedulerEntry* entry = nullptr;
        /// The slice with the picked unit
        WorkSlice slice;
    };

    /// The scheduler the worker belongs to
    const DefaultScheduler& scheduler;
    /// The next mailbox of the idle stack; guarded by the scheduler mutex
    WorkerMailbox* nextIdle = nullptr;
    /// The entry an offering thread handed over; guarded by mutex
    Slot assigned;
    /// The entry the worker handed itself while offering a task; touched
    /// only by the worker's own thread
    Slot selfAssigned;
    /// The worker index
    const uint32_t worker;
    /// Whether the mailbox is on the idle stack; written under both the
    /// scheduler mutex and mutex
    bool idle = false;
    /// Guards assigned and idle
    std::mutex mutex;
    /// Signalled when the mailbox leaves the idle stack
    std::condition_variable wake;

    /// Constructor
    WorkerMailbox(const DefaultScheduler& scheduler, uint32_t worker) : scheduler(scheduler), worker(worker) {}

    /// Moves the slot's entry and slice out; false when it is empty
    static bool take(Slot& slot, DefaultSchedulerEntry*& entry, WorkSlice& slice)
    // Empties the slot
    {
        if (!slot.entry) return false;
        entry = slot.entry;
        slice = slot.slice;
        slot.entry = nullptr;
        return true;
    }
};
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The calling worker's own mailbox; null in threads that are no workers of
/// a default scheduler
thread_local WorkerMailbox* ownMailbox = nullptr;
//---------------------------------------------------------------------------
/// Picks a unit from the task; an error becomes the group's error and counts
/// as nothing left. True when the slice is to be run.
bool pickUnit(TaskBase& task, WorkSlice& slice)
// Any state but nothing left, yield included, is run
{
    try {
        task.pickInContext(slice);
    } catch (const RuntimeException& error) {
        task.getGroup()->setError(error);
        slice.state = SliceState::NothingLeft;
    }
    return slice.state != SliceState::NothingLeft;
}
//---------------------------------------------------------------------------
/// Runs the picked unit; an error becomes the group's error. False after an error.
bool runUnit(TaskBase& task, WorkSlice& slice)
// Records the error
{
    try {
        task.runInContext(slice);
        return true;
    } catch (const RuntimeException& error) {
        task.getGroup()->setError(error);
        return false;
    }
}
//---------------------------------------------------------------------------
/// The worker stops working on the task; an error becomes the group's error
void leaveTask(TaskBase& task, uint32_t worker)
// Records the error
{
    try {
        task.leaveInContext(worker);
    } catch (const RuntimeException& error) {
        task.getGroup()->setError(error);
    }
}
//---------------------------------------------------------------------------
/// Names the calling thread after the task's transaction when `threadnaming`
/// is on and the transaction has a thread name; the name is not restored
void nameThreadAfter(const TaskBase& task)
// The transaction layer gives the name terminated
{
    if (!threadNamingSetting.get() || !task.transaction) return;
    const TaskTransactionServices* services = getTaskTransactionServices();
    if (!services) return;
    std::string name = services->threadName(*task.transaction);
    if (!name.empty()) prctl(PR_SET_NAME, name.c_str());
}
//---------------------------------------------------------------------------
/// Keeps the calling thread's current task across picks made for other
/// workers or for later, which set it to the picked task
class CurrentTaskKeeper {
    /// The current task to restore
    TaskBase* saved = currentTask();

    public:
    /// Destructor; restores the current task
    ~CurrentTaskKeeper() { setCurrentTask(saved); }
};
//---------------------------------------------------------------------------
/// The entry of a task, set up afresh: the task, no links
DefaultSchedulerEntry& initEntry(TaskBase& task)
// Makes the scheduler node the default scheduler's entry
{
    DefaultSchedulerEntry& entry = task.schedulerNode.emplace<DefaultSchedulerEntry>();
    entry.task = &task;
    return entry;
}
//---------------------------------------------------------------------------
/// The entry of a task whose entry was set up
DefaultSchedulerEntry& defaultEntryOf(TaskBase& task)
// Reads the scheduler node
{
    return std::get<DefaultSchedulerEntry>(task.schedulerNode);
}
//---------------------------------------------------------------------------
/// The lower and the upper share of W workers among n tasks
struct FairShare {
    /// floor(W / n); 0 when n is 0
    uint64_t lower;
    /// ceil(W / n); 2^31 when n is 0
    uint64_t upper;
};
//---------------------------------------------------------------------------
/// The shares of the workers among the entries
FairShare fairShare(uint32_t workers, uint64_t entries)
// No entry: no lower bound, practically no upper one
{
    if (!entries) return {0, uint64_t(1) << 31};
    return {workers / entries, (workers + entries - 1) / entries};
}
//---------------------------------------------------------------------------
/// The active workers of a task for comparisons with the shares
uint64_t activeOf(const TaskBase& task)
// The count is never negative while a worker looks at it
{
    int32_t active = task.activeWorkers.load();
    return active > 0 ? uint64_t(active) : 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
DefaultScheduler::DefaultScheduler()
// Constructor
{
}
//---------------------------------------------------------------------------
DefaultScheduler::~DefaultScheduler()
// Destructor
{
}
//---------------------------------------------------------------------------
void DefaultScheduler::start()
// Starts defaultParallelism() workers
{
    numWorkers = defaultParallelism();
    startWorkers();
}
//---------------------------------------------------------------------------
void DefaultScheduler::stop()
// Sets the stop flag, wakes every idle worker and joins all of them
{
    {
        std::lock_guard lock(mutex);
        stopping.store(true);
        while (WorkerMailbox* mailbox = idleTop) {
            idleTop = mailbox->nextIdle;
            mailbox->nextIdle = nullptr;
            std::lock_guard wakeLock(mailbox->mutex);
            mailbox->idle = false;
            mailbox->wake.notify_one();
        }
    }
    for (auto& thread : workerThreads) thread.join();
    workerThreads.clear();
}
//---------------------------------------------------------------------------
void DefaultScheduler::drainAndStop()
// Waits until every group handed to the scheduler has ended; no group is
// scheduled any more, so the workers are idle then
{
    draining.store(true);
    ParkingLot::spinThenPark(&pendingGroups, [this] { return pendingGroups.load() == 0; });
    stop();
}
//---------------------------------------------------------------------------
uint32_t DefaultScheduler::idleWorkers()
// Counts the idle stack
{
    std::lock_guard lock(mutex);
    uint32_t count = 0;
    for (WorkerMailbox* mailbox = idleTop; mailbox; mailbox = mailbox->nextIdle) ++count;
    return count;
}
//---------------------------------------------------------------------------
void DefaultScheduler::schedule(TaskGroup& group)
// Runs the group on from its first task
{
    pendingGroups.fetch_add(1);
    if (TaskBase* task = takeAdmitted(group)) runGroup(group, task, true);
}
//---------------------------------------------------------------------------
TaskBase* DefaultScheduler::takeAdmitted(TaskGroup& group)
// The task becomes current only once admitted: a group that waits at a gate
// has no current task, so whichever scheduler its wake reaches starts it
// at its head
{
    TaskBase* task = group.peekNext();
    if (task && !admitTask(group, *task)) {
        countGroupGone();
        return nullptr;
    }
    if (task) task = group.takeCurrent();
    if (!task) endGroup(group);
    return task;
}
//---------------------------------------------------------------------------
void DefaultScheduler::runGroup(TaskGroup& group, TaskBase* task, bool onSchedule)
// On schedule only alwaysInline tasks run here; later also inlineOnWorker
// ones when the calling thread is a worker. A task with nothing to hand out
// at its offer is finished at once.
{
    while (true) {
        if (!task) {
            // Stopping abandons the group: its task may have work left
            if (stopping.load()) return;
            group.finishCurrentTask();
            task = takeAdmitted(group);
            if (!task) return;
        }
        initEntry(*task);
        bool runsHere = task->alwaysInline || (!onSchedule && task->inlineOnWorker && currentWorkerId() > 0);
        if (runsHere) {
            runInline(*task);
        } else if (offer(*task)) {
            return;
        }
        task = nullptr;
        onSchedule = false;
    }
}
//---------------------------------------------------------------------------
void DefaultScheduler::endGroup(TaskGroup& group)
// The group counts as ended also when onError throws on the scheduling thread
{
    struct Ended {
        DefaultScheduler& scheduler;
        ~Ended() { scheduler.countGroupGone(); }
    } ended{*this};
    group.finishGroup();
}
//---------------------------------------------------------------------------
void DefaultScheduler::countGroupGone()
// The drain waits for the count to reach 0
{
    if (pendingGroups.fetch_sub(1) == 1 && draining.load()) ParkingLot::unpark(&pendingGroups, true);
}
//---------------------------------------------------------------------------
bool DefaultScheduler::offer(TaskBase& task)
// A worker of this scheduler first hands itself a unit (a single-run task
// then stays with it); then every idle worker gets a unit picked for it;
// the entry is listed unless a single-run task was handed out
{
    task.started.store(1);
    DefaultSchedulerEntry& entry = defaultEntryOf(task);
    CurrentTaskKeeper keeper;
    bool handed = false;
    WorkerMailbox* own = ownMailbox;
    if (own && &own->scheduler == this && !own->selfAssigned.entry) {
        WorkSlice slice = WorkSlice::untimed(own->worker, true);
        if (!pickUnit(task, slice)) return false;
        task.activeWorkers.fetch_add(1);
        own->selfAssigned = {&entry, slice};
        if (task.inlineOnWorker) return true;
        handed = true;
    }

    std::lock_guard lock(mutex);
    while (WorkerMailbox* mailbox = idleTop) {
        WorkSlice slice = WorkSlice::untimed(mailbox->worker, true);
        if (!pickUnit(task, slice)) return handed;
        idleTop = mailbox->nextIdle;
        mailbox->nextIdle = nullptr;
        task.activeWorkers.fetch_add(1);
        std::lock_guard assignLock(mailbox->mutex);
        mailbox->assigned = {&entry, slice};
        mailbox->idle = false;
        mailbox->wake.notify_one();
        handed = true;
    }
    if (!(task.inlineOnWorker && handed)) append(entry);
    return true;
}
//---------------------------------------------------------------------------
void DefaultScheduler::runInline(TaskBase& task)
// Picks and runs with worker index 0 until nothing is left, an error
// occurs or the scheduler stops
{
    task.activeWorkers.fetch_add(1);
    task.started.store(1);
    WorkSlice slice = WorkSlice::untimed(0, true);
    if (pickUnit(task, slice)) {
        nameThreadAfter(task);
        while (!stopping.load() && runUnit(task, slice)) {
            slice = WorkSlice::untimed(0, false);
            if (!pickUnit(task, slice)) break;
        }
    }
    task.activeWorkers.fetch_sub(1);
}
//---------------------------------------------------------------------------
void DefaultScheduler::leave(DefaultSchedulerEntry& entry)
// Unlinks a listed entry; the last active worker moves the group on
{
    TaskBase& task = *entry.task;
    {
        std::lock_guard lock(mutex);
        if (entry.previous || head == &entry) unlink(entry);
        if (task.activeWorkers.fetch_sub(1) != 1) return;
    }
    runGroup(*task.getGroup(), nullptr, false);
}
//---------------------------------------------------------------------------
void DefaultScheduler::workerLoop(uint32_t worker)
// Runs entries from the mailbox or the list until the stop flag is set
{
    WorkerMailbox mailbox(*this, worker);
    ownMailbox = &mailbox;
    while (!stopping.load()) {
        DefaultSchedulerEntry* entry;
        WorkSlice slice;
        if (nextEntry(mailbox, entry, slice)) runEntry(worker, entry, slice);
    }
    ownMailbox = nullptr;
    // A thread that popped the mailbox may still hold it under the scheduler mutex
    std::lock_guard lock(mutex);
}
//---------------------------------------------------------------------------
bool DefaultScheduler::nextEntry(WorkerMailbox& mailbox, DefaultSchedulerEntry*& entry, WorkSlice& slice)
// An assigned entry comes first, then a self-assigned one, then the
// fair-share search; with nothing found the worker sleeps on the idle stack
{
    {
        std::lock_guard ownLock(mailbox.mutex);
        if (WorkerMailbox::take(mailbox.assigned, entry, slice) || WorkerMailbox::take(mailbox.selfAssigned, entry, slice)) return true;
    }
    std::unique_lock lock(mutex);
    if (stopping.load()) return false;
    std::unique_lock ownLock(mailbox.mutex);
    if (WorkerMailbox::take(mailbox.assigned, entry, slice)) return true;

    while (DefaultSchedulerEntry* found = findFairShare()) {
        TaskBase& task = *found->task;
        slice = WorkSlice::untimed(mailbox.worker, true);
        if (pickUnit(task, slice)) {
            task.activeWorkers.fetch_add(1);
            entry = found;
            return true;
        }
        unlink(*found);
        if (task.activeWorkers.load() == 0) {
            // No worker is on the task, so none would end it when leaving:
            // this one does
            ownLock.unlock();
            lock.unlock();
            runGroup(*task.getGroup(), nullptr, false);
            return false;
        }
    }

    // Registered as idle while holding the own mailbox mutex, so no
    // assignment is lost
    mailbox.nextIdle = idleTop;
    idleTop = &mailbox;
    mailbox.idle = true;
    lock.unlock();
    mailbox.wake.wait(ownLock, [&mailbox] { return !mailbox.idle; });
    return WorkerMailbox::take(mailbox.assigned, entry, slice);
}
//---------------------------------------------------------------------------
void DefaultScheduler::runEntry(uint32_t worker, DefaultSchedulerEntry* entry, WorkSlice& slice)
// Runs the picked unit, then rebalances when the task has more workers than
// its share allows, else picks the next unit. The unit may have been picked by
// another thread or earlier, so the current task is set here.
{
    setCurrentTask(entry->task);
    nameThreadAfter(*entry->task);
    while (!stopping.load()) {
        TaskBase& task = *entry->task;
        if (!runUnit(task, slice)) break;
        if (overShare(task)) {
            Rebalance decision = rebalance(worker, entry, slice);
            if (decision == Rebalance::Left) return;
            if (decision == Rebalance::Moved) nameThreadAfter(*entry->task);
            continue;
        }
        slice = WorkSlice::untimed(worker, false);
        if (!pickUnit(task, slice)) break;
    }
    leaveTask(*entry->task, worker);
    leave(*entry);
}
//---------------------------------------------------------------------------
DefaultScheduler::Rebalance DefaultScheduler::rebalance(uint32_t worker, DefaultSchedulerEntry*& entry, WorkSlice& slice)
// When no entry is below its share (a worker that handed itself a second
// task counts on both), the worker stays on its task
{
    std::unique_lock lock(mutex);
    TaskBase* task = entry->task;
    bool moved = false;
    FairShare share = fairShare(numWorkers, entryCount.load());
    uint64_t active = activeOf(*task);
    DefaultSchedulerEntry* target = nullptr;
    if (active > share.upper) {
        target = findFairShare();
    } else if (active > share.lower) {
        // A task below its lower share gets no worker otherwise: units are
        // untimed, and no task holds more than the upper share
        target = findFairShare();
        if (target && activeOf(*target->task) >= share.lower) target = nullptr;
        if (!target) balanceCheckDue.store(false);
    }
    if (target) {
        leaveTask(*task, worker);
        task->activeWorkers.fetch_sub(1);
        entry = target;
        task = target->task;
        task->activeWorkers.fetch_add(1);
        moved = true;
    }
    slice = WorkSlice::untimed(worker, moved);
    if (pickUnit(*task, slice)) return moved ? Rebalance::Moved : Rebalance::Stayed;
    if (!moved) leaveTask(*task, worker);
    lock.unlock();
    leave(*entry);
    return Rebalance::Left;
}
//---------------------------------------------------------------------------
DefaultSchedulerEntry* DefaultScheduler::findFairShare() const
// One walk: the first entry below the lower share wins, else the first one
// below the upper share
{
    FairShare share = fairShare(numWorkers, entryCount.load());
    DefaultSchedulerEntry* belowUpper = nullptr;
    for (DefaultSchedulerEntry* entry = head; entry; entry = entry->next) {
        uint64_t active = activeOf(*entry->task);
        if (active < share.lower) return entry;
        if (!belowUpper && active < share.upper) belowUpper = entry;
    }
    return belowUpper;
}
//---------------------------------------------------------------------------
bool DefaultScheduler::overShare(const TaskBase& task) const
// The flag is read before the count: a worker that sees the flag of a new
// entry sees the count that includes it
{
    bool checkDue = balanceCheckDue.load();
    FairShare share = fairShare(numWorkers, entryCount.load());
    uint64_t active = activeOf(task);
    return active > share.upper || (checkDue && active > share.lower);
}
//---------------------------------------------------------------------------
void DefaultScheduler::append(DefaultSchedulerEntry& entry)
// Links the entry at the tail
{
    entry.next = nullptr;
    entry.previous = tail;
    if (tail)
        tail->next = &entry;
    else
        head = &entry;
    tail = &entry;
    entryCount.fetch_add(1);
    balanceCheckDue.store(true);
}
//---------------------------------------------------------------------------
void DefaultScheduler::unlink(DefaultSchedulerEntry& entry)
// Unlinks the entry and clears its links
{
    if (entry.previous)
        entry.previous->next = entry.next;
    else
        head = entry.next;
    if (entry.next)
        entry.next->previous = entry.previous;
    else
        tail = entry.previous;
    entry.next = nullptr;
    entry.previous = nullptr;
    entryCount.fetch_sub(1);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
