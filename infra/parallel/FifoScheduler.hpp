#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/Scheduler.hpp"
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The simplest scheduler kind: one group at a time. All workers serve the
/// current task of the oldest group; the next group starts only when the
/// oldest one has no task left. A task that yields before running a unit
/// waits for something outside the scheduler (a client reading its output):
/// it is set aside for a moment, and the groups behind it are served
/// meanwhile in their order, so that it never holds them up.
class FifoScheduler final : public Scheduler {
    /// The length of a work slice in microseconds
    static constexpr uint32_t sliceMicros = 2000;

    /// One queued group
    struct Entry {
        /// The group's current task, or null while that task is being finished
        TaskBase* task;
        /// Until when the task is set aside after it yielded without running a unit
        std::chrono::steady_clock::time_point asideUntil;
    };

    /// Guards queue, stopping, draining and the decisions on the active
    /// worker counts of the queued tasks
    std::mutex mutex;
    /// One entry per queued group, oldest first. A list: a worker keeps its
    /// entry while other entries come and go.
    std::list<Entry> queue;
    /// Signalled when the queue or the flags change
    std::condition_variable changed;
    /// Set by stop: the workers end after the work in hand
    bool stopping = false;
    /// Set by drainAndStop: the workers end once the queue is empty
    bool draining = false;

    /// The loop of worker i
    void workerLoop(uint32_t worker) override;
    /// Sets a flag under the mutex, wakes the workers and joins them
    void endWorkers(bool FifoScheduler::*flag);

    public:
    /// Constructor
    FifoScheduler();
    /// Destructor
    ~FifoScheduler() override;

    void start() override;
    void stop() override;
    void schedule(TaskGroup& group) override;
    void drainAndStop() override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
