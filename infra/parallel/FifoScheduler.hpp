#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/Scheduler.hpp"
#include <condition_variable>
#include <deque>
#include <mutex>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The simplest scheduler kind: one group at a time. All workers serve the
/// current task of the oldest group; the next group starts only when the
/// oldest one has no task left.
class FifoScheduler final : public Scheduler {
    /// The length of a work slice in microseconds
    static constexpr uint32_t sliceMicros = 2000;

    /// Guards queue, stopping, draining and the decisions on the active
    /// worker counts of the queued tasks
    std::mutex mutex;
    /// One entry per queued group: its current task, or null while that task
    /// is being finished
    std::deque<TaskBase*> queue;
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
