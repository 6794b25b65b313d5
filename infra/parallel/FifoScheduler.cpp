#include "infra/parallel/FifoScheduler.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include <chrono>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// How long a worker pauses before it tries a waiting task again
constexpr std::chrono::milliseconds waitPause{1};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
FifoScheduler::FifoScheduler()
// Constructor
{
}
//---------------------------------------------------------------------------
FifoScheduler::~FifoScheduler()
// Destructor
{
}
//---------------------------------------------------------------------------
void FifoScheduler::start()
// Starts defaultParallelism() workers
{
    numWorkers = defaultParallelism();
    startWorkers();
}
//---------------------------------------------------------------------------
void FifoScheduler::endWorkers(bool FifoScheduler::*flag)
// Sets the flag, wakes every worker and joins them
{
    {
        std::lock_guard lock(mutex);
        this->*flag = true;
    }
    changed.notify_all();
    for (auto& thread : workerThreads) thread.join();
    workerThreads.clear();
}
//---------------------------------------------------------------------------
void FifoScheduler::stop()
// The workers end after the work in hand; queued groups stay unfinished
{
    endWorkers(&FifoScheduler::stopping);
}
//---------------------------------------------------------------------------
void FifoScheduler::drainAndStop()
// The workers end once every queued group has ended
{
    endWorkers(&FifoScheduler::draining);
}
//---------------------------------------------------------------------------
void FifoScheduler::schedule(TaskGroup& group)
// Runs the inline tasks here and queues the group at its first other task
{
    switch (runInlineTasks(group, true)) {
        case InlineEnd::Queue: break;
        case InlineEnd::Ended: group.finishGroup(); return;
        case InlineEnd::Waiting: return;
    }
    bool wake;
    {
        std::lock_guard lock(mutex);
        queue.push_back(group.takeCurrent());
        wake = queue.size() == 1;
    }
    if (wake) changed.notify_all();
}
//---------------------------------------------------------------------------
void FifoScheduler::workerLoop(uint32_t worker)
// Joins the front group's current task; the last worker to leave it moves
// the group on to its next task or ends it
{
    std::unique_lock lock(mutex);
    while (!stopping) {
        if (queue.empty() && draining) break;
        if (queue.empty() || !queue.front()) {
            changed.wait(lock);
            continue;
        }
        TaskBase* task = queue.front();
        task->activeWorkers.fetch_add(1);
        lock.unlock();

        for (bool first = true;; first = false) {
            bool ran = false;
            if (!task->runSlices(sliceMicros, worker, numWorkers, first, &ran)) break;
            // A task that yields before its first unit waits: the worker
            // pauses instead of spinning
            if (!ran) {
                lock.lock();
                changed.wait_for(lock, waitPause, [this] { return stopping; });
                lock.unlock();
            }
        }
        task->leaveInContext(worker);

        lock.lock();
        if (task->activeWorkers.fetch_sub(1) != 1) {
            if (!stopping) changed.wait(lock);
            continue;
        }
        // The last worker on the task: the group keeps the front of the queue
        // while its task is finished and its inline tasks run
        queue.front() = nullptr;
        lock.unlock();
        TaskGroup& group = *task->getGroup();
        group.finishCurrentTask();
        InlineEnd end = runInlineTasks(group, false);
        lock.lock();
        if (end == InlineEnd::Queue) {
            queue.front() = group.takeCurrent();
        } else {
            // A group that waits at a gate leaves the queue; its wake queues it again
            queue.pop_front();
        }
        lock.unlock();
        changed.notify_all();
        // Ended outside the mutex, so that done and onError may schedule groups
        if (end == InlineEnd::Ended) group.finishGroup();
        lock.lock();
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
