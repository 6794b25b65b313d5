#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/Scheduler.hpp"
#include <atomic>
#include <cstdint>
#include <mutex>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct DefaultSchedulerEntry;
struct WorkSlice;
struct WorkerMailbox;
//---------------------------------------------------------------------------
/// The fair-share scheduler: shares the workers between all tasks that still
/// hand out work, so that with W workers and n such tasks every task has
/// between floor(W / n) and ceil(W / n) of them. Idle workers sleep in their
/// own mailbox and are handed work directly by the thread that offers a
/// task; busy workers move to another task when theirs has more than its
/// share. Work units are untimed. With `threadnaming` on, the workers take
/// the thread name of their task's transaction.
///
/// A task's entry (its scheduler node) is listed from its offer until a
/// worker finds it has nothing left; the task stays current in its group
/// until the last active worker has left it, which finishes it and moves the
/// group on outside every lock, so that done and onError may schedule groups.
class DefaultScheduler final : public Scheduler {
    /// What a rebalance decided
    enum class Rebalance : uint8_t {
        /// The worker stays on its task
        Stayed,
        /// The worker moved to another task
        Moved,
        /// The worker left its task, which has nothing left for it
        Left
    };

    /// The scheduler mutex: guards the entry list and the links of the
    /// entries, the idle stack, and the decisions on the active workers of
    /// listed tasks. Taken before a mailbox mutex.
    std::mutex mutex;
    /// The last entry of the list; guarded by mutex
    DefaultSchedulerEntry* tail = nullptr;
    /// The first entry of the list; guarded by mutex
    DefaultSchedulerEntry* head = nullptr;
    /// The top of the stack of idle workers' mailboxes; guarded by mutex
    WorkerMailbox* idleTop = nullptr;
    /// Set by stop under mutex; read without it by the loops
    std::atomic<bool> stopping{false};
    /// The length of the entry list; changed under mutex, read without it
    std::atomic<uint64_t> entryCount{0};
    /// Set under mutex when an entry is listed, cleared under it by a
    /// balance check that finds no entry below its lower share; read without
    /// it by the workers, which then check the shares under mutex
    std::atomic<bool> balanceCheckDue{false};
    /// Groups handed to schedule that have not ended yet; atomic, waited on
    /// through the parking lot by drainAndStop
    std::atomic<uint64_t> pendingGroups{0};
    /// Set by drainAndStop before it waits for pendingGroups to reach 0
    std::atomic<bool> draining{false};

    /// The loop of worker i
    void workerLoop(uint32_t worker) override;
    /// Takes the worker's next entry with its picked slice from its mailbox
    /// or the list, sleeping while there is none; false when the worker has
    /// to look at the stop flag again
    bool nextEntry(WorkerMailbox& mailbox, DefaultSchedulerEntry*& entry, WorkSlice& slice);
    /// Runs units of the entry's task (rebalancing on the way) until there
    /// is nothing left for the worker or the scheduler stops, then leaves
    void runEntry(uint32_t worker, DefaultSchedulerEntry* entry, WorkSlice& slice);
    /// Moves the worker to another task when its task has more than its
    /// share, and picks the next unit
    Rebalance rebalance(uint32_t worker, DefaultSchedulerEntry*& entry, WorkSlice& slice);
    /// Hands the task's first units to the calling worker's mailbox and to
    /// the idle workers and lists its entry; false when the task had nothing
    /// to hand out
    bool offer(TaskBase& task);
    /// Runs the task on the calling thread as worker 0
    void runInline(TaskBase& task);
    /// A worker stops working on the entry's task; the last one moves its
    /// group on
    void leave(DefaultSchedulerEntry& entry);
    /// Moves the group on from the given current task (inline runs, offer),
    /// or, when task is null, first ends the group's current task; ends the
    /// group when no task is left. Once stopping, groups are abandoned.
    void runGroup(TaskGroup& group, TaskBase* task, bool onSchedule);
    /// Ends the group through TaskGroup::finishGroup and counts it ended
    void endGroup(TaskGroup& group);
    /// Makes the group's next task current once its gate admits it; null
    /// when the group ended or waits at the gate, which then owns it
    TaskBase* takeAdmitted(TaskGroup& group);
    /// Counts a group gone: ended, or let go while it waits at a gate (its
    /// wake schedules it again)
    void countGroupGone();
    /// The fair-share entry: the first listed one below the lower share,
    /// else the first below the upper share, else null; the caller holds mutex
    DefaultSchedulerEntry* findFairShare() const;
    /// Should a worker of the task leave it: the task holds more than its
    /// upper share, or more than its lower share while an entry listed since
    /// the last balance check may be below its own
    bool overShare(const TaskBase& task) const;
    /// Appends the entry to the list; the caller holds mutex
    void append(DefaultSchedulerEntry& entry);
    /// Removes the entry from the list; the caller holds mutex
    void unlink(DefaultSchedulerEntry& entry);

    public:
    /// Constructor
    DefaultScheduler();
    /// Destructor; the workers must have been stopped
    ~DefaultScheduler() override;

    void start() override;
    /// Stops the workers: idle ones are woken, busy ones leave their task
    /// after the unit in hand; groups still running are abandoned
    void stop() override;
    void schedule(TaskGroup& group) override;
    void drainAndStop() override;

    /// The number of workers sleeping in the idle stack
    uint32_t idleWorkers();
    /// The number of listed entries
    uint64_t listedEntries() const { return entryCount.load(); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
