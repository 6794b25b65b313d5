#include "infra/parallel/FifoScheduler.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include <chrono>
#include <optional>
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
        queue.push_back({group.takeCurrent(), {}});
        wake = queue.size() == 1;
    }
    if (wake) changed.notify_all();
}
//---------------------------------------------------------------------------
void FifoScheduler::workerLoop(uint32_t worker)
// Joins the current task of the oldest group that is not set aside; the last
// worker to leave a task moves its group on to its next task or ends it
{
    std::unique_lock lock(mutex);
    while (!stopping) {
        if (queue.empty() && draining) break;
        // The oldest entry decides, unless it is set aside: then the next one
        auto now = std::chrono::steady_clock::now();
        auto entry = queue.begin();
        std::optional<std::chrono::steady_clock::time_point> retry;
        for (; entry != queue.end() && entry->task && entry->asideUntil > now; ++entry)
            if (!retry || entry->asideUntil < *retry) retry = entry->asideUntil;
        if (entry == queue.end() || !entry->task) {
            if (retry)
                changed.wait_until(lock, *retry);
            else
                changed.wait(lock);
            continue;
        }
        TaskBase* task = entry->task;
        task->activeWorkers.fetch_add(1);
        lock.unlock();

        bool waiting = false;
        for (bool first = true;; first = false) {
            bool ran = false;
            if (!task->runSlices(sliceMicros, worker, numWorkers, first, &ran)) break;
            // A task that yields before its first unit waits: it is set
            // aside instead of holding up the workers and the groups behind it
            if (!ran) {
                waiting = true;
                break;
            }
        }
        task->leaveInContext(worker);

        lock.lock();
        if (waiting) {
            // Work is left, so the task is not finished, even by its last
            // worker; the workers that wait for the task to end may serve
            // the groups behind it meanwhile
            entry->asideUntil = std::chrono::steady_clock::now() + waitPause;
            task->activeWorkers.fetch_sub(1);
            changed.notify_all();
            continue;
        }
        if (task->activeWorkers.fetch_sub(1) != 1) {
            if (!stopping) changed.wait(lock);
            continue;
        }
        // The last worker on the task: the group keeps its place in the queue
        // while its task is finished and its inline tasks run
        entry->task = nullptr;
        lock.unlock();
        TaskGroup& group = *task->getGroup();
        group.finishCurrentTask();
        InlineEnd end = runInlineTasks(group, false);
        lock.lock();
        if (end == InlineEnd::Queue) {
            *entry = {group.takeCurrent(), {}};
        } else {
            // A group that waits at a gate leaves the queue; its wake queues it again
            queue.erase(entry);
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
