#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/TaskGroup.hpp"
#include <optional>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class TaskGroupFlattener;
//---------------------------------------------------------------------------
/// The proxy of one task of a flattener's source group inside the target
/// group: work goes to the proxied task, the end of the proxy moves the
/// source group on
class FlattenedTask final : public TaskBase {
    /// The flattener the proxy belongs to
    TaskGroupFlattener& flattener;
    /// The proxied task of the source group
    TaskBase& proxied;

    public:
    /// Constructor; takes the proxied task's transaction and flags
    FlattenedTask(TaskGroupFlattener& flattener, TaskBase& proxied);

    void onNothingLeft() override;
    PickResult pickWork(WorkSlice& slice) override;
    void run(WorkSlice& slice) override;
    void afterRun(WorkSlice& slice) override;
    void leaveWorker(uint32_t worker) override;
    void afterWork(uint32_t worker) override;
    /// Finishes the proxied task and puts the proxy of the next one after this
    void finish() override;
    /// Fails the source group with the target's error
    void abort() override;
};
//---------------------------------------------------------------------------
/// Runs the tasks of a source group, one at a time and in their order, as
/// tasks of a target group; the source group still receives the finish or
/// abort of each task and its own done or onError at the end. The flattener
/// must live until the target group has finished the last proxy.
class TaskGroupFlattener {
    friend class FlattenedTask;

    /// The group whose tasks are run
    TaskGroup& source;
    /// The group that runs them; set by add
    TaskGroup* target = nullptr;
    /// The two proxy places: the proxy the target runs and, briefly, its successor
    std::optional<FlattenedTask> places[2];
    /// The number of proxies created
    uint64_t created = 0;

    /// Finishes the source's current task and links the proxy of its next
    /// task after the finishing one, or ends the source group
    void advance();
    /// Records the target's error in the source and ends the source group
    void failSource();

    public:
    /// Constructor
    explicit TaskGroupFlattener(TaskGroup& source);
    TaskGroupFlattener(const TaskGroupFlattener&) = delete;
    TaskGroupFlattener& operator=(const TaskGroupFlattener&) = delete;

    /// Puts the proxy of the source's first task into the target group; an
    /// empty source group is an error
    void add(TaskGroup& target);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
