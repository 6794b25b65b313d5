/*
 * Checks a TaskGroup from three sides: its task list and states, the calls a single task gets, and
 * whole groups run by schedulers. The first tests drive the steps by hand: takeCurrent(), then
 * pickInContext() and runInContext(), then finishCurrentTask() and finishGroup(), with
 * runInlineTasks() covering the steps before the last. The ScheduledTaskGroupTest cases hand
 * groups to scheduleTaskGroup() instead and run once for each scheduler name given at the end.
 * Results are read from counters in the tasks and groups, and the first error stored in a group
 * decides how it ends.
 */
#include "infra/parallel/TaskGroup.hpp"
#include "ParallelTestSupport.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "infra/util/RuntimeException.hpp"
#include "rts/buffer/Checkpointer.hpp"
#include "rts/database/Database.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace taskgrouptest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The error a failing task raises
RuntimeException testError(const string& message) {
    return RuntimeException(sqlstate::InternalError, message);
}
//---------------------------------------------------------------------------
/// A task that records which operations ran in which transaction context
class ContextProbeTask : public TaskBase {
    public:
    /// The current transaction seen by each operation, in call order
    vector<pair<string, Transaction*>> seen;
    /// Picks left before nothing is left
    int picks = 1;

    explicit ContextProbeTask(Transaction* transaction) : TaskBase(transaction) {}

    PickResult pickWork(WorkSlice&) override {
        // The transaction is read inside the call, so the entry shows the context that the caller
        // had set up by then. The vector has no lock, so a probe is for one thread at a time.
        seen.emplace_back("pickWork", currentTransaction());
        // The count drops on every call: with picks at 1, the first call returns Picked and leaves
        // 0, and the second returns NothingLeft.
        return (picks-- > 0) ? PickResult::Picked : PickResult::NothingLeft;
    }
    void run(WorkSlice&) override { seen.emplace_back("run", currentTransaction()); }
    void onNothingLeft() override { seen.emplace_back("onNothingLeft", currentTransaction()); }
    void afterWork(uint32_t) override { seen.emplace_back("afterWork", currentTransaction()); }
    void leaveWorker(uint32_t) override { seen.emplace_back("leaveWorker", currentTransaction()); }
    void finish() override { seen.emplace_back("finish", currentTransaction()); }
};
//---------------------------------------------------------------------------
/// A group of three tasks whose first one fails
struct FirstOfThreeFails {
    RecordingGroup group;
    FunctionTask third{[] {}}, second{[] {}}, first{[] { throw testError("first failed"); }};

    FirstOfThreeFails() {
        // Added from last to first, as addTask() puts each task at the head. The failing task must
        // be there to fail before the others start.
        for (auto* task : {&third, &second, &first}) group.addTask(*task);
    }
    /// The failed task was aborted; the others were neither run nor ended
    void expectOnlyFirstTouched() const {
        EXPECT_EQ(first.abortCalls.load(), 1);
        EXPECT_EQ(first.finishCalls.load(), 0);
        for (auto* task : {&second, &third}) {
            EXPECT_EQ(task->bodyRuns.load(), 0);
            EXPECT_EQ(task->finishCalls.load(), 0);
            EXPECT_EQ(task->abortCalls.load(), 0);
        }
    }
};
//---------------------------------------------------------------------------
TEST(TaskGroupTest, ListOperations) {
    RecordingGroup group;
    // An empty group answers with null instead of raising an error.
    EXPECT_EQ(group.takeCurrent(), nullptr);
    EXPECT_EQ(group.peekNext(), nullptr);

    FunctionTask a([] {}), b([] {});
    group.addTask(a);
    group.addTask(b);
    EXPECT_EQ(a.getGroup(), &group);
    // The task added last is the head
    EXPECT_EQ(group.peekNext(), &b);
    // peekNext() only looked at the head; takeCurrent() also makes it the current task.
    EXPECT_EQ(group.takeCurrent(), &b);
    EXPECT_EQ(group.getCurrent(), &b);
    // While the head is current, the next task is its successor
    EXPECT_EQ(group.peekNext(), &a);
    // Finishing calls the task's finish(), unlinks it and clears the current task. The next task
    // is not taken by itself.
    group.finishCurrentTask();
    EXPECT_EQ(b.finishCalls.load(), 1);
    EXPECT_EQ(b.getNext(), nullptr);
    EXPECT_EQ(group.getCurrent(), nullptr);
    EXPECT_EQ(group.peekNext(), &a);

    // insertAfter puts a task right behind another
    FunctionTask c([] {});
    // Here a waits at the head and is not current. The new task gets its group from a, without a
    // call of addTask().
    a.insertAfter(c);
    EXPECT_EQ(c.getGroup(), &group);
    EXPECT_EQ(a.getNext(), &c);
    EXPECT_EQ(group.takeCurrent(), &a);
    group.finishCurrentTask();
    EXPECT_EQ(group.takeCurrent(), &c);
    group.finishCurrentTask();
    EXPECT_EQ(group.takeCurrent(), nullptr);

    // Running out of tasks is not the end of the group; finishGroup() is the step that ends it and
    // calls done().
    group.finishGroup();
    EXPECT_EQ(group.getState(), TaskGroup::State::Finished);
    EXPECT_EQ(group.doneCalls.load(), 1);
}
//---------------------------------------------------------------------------
TEST(TaskGroupTest, InlineRunsInReverseOrderOfAdding) {
    EventLog log;
    RecordingGroup group;
    FunctionTask a([&log] { log.add("A"); }), b([&log] { log.add("B"); }), c([&log] { log.add("C"); });
    for (auto* task : {&a, &b, &c}) group.addTask(*task);
    EXPECT_EQ(runInlineTasks(group, false), InlineEnd::Ended);
    EXPECT_EQ(log.get(), (vector<string>{"C", "B", "A"}));
    for (auto* task : {&a, &b, &c}) EXPECT_EQ(task->finishCalls.load(), 1);
}
//---------------------------------------------------------------------------
TEST(TaskGroupTest, RunInlineTasksDecidesByFlags) {
    struct Case {
        const char* name;
        // The second argument of runInlineTasks(): true for the scheduling thread, false for a
        // worker.
        bool onSchedule;
        uint8_t alwaysInline;
        uint8_t inlineOnWorker;
        bool runsInline;
    };
    // alwaysInline decides in both places, while inlineOnWorker counts only when onSchedule is
    // false. With alwaysInline 0 and inlineOnWorker 1, the task is left for the queue on schedule
    // but runs at once on a worker.
    Case cases[] = {
        {"always inline on schedule", true, 1, 0, true},
        {"always inline on a worker", false, 1, 0, true},
        {"inline on worker, on schedule", true, 0, 1, false},
        {"inline on worker, on a worker", false, 0, 1, true},
        {"neither on schedule", true, 0, 0, false},
        {"neither on a worker", false, 0, 0, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingGroup group;
        FunctionTask last([] {}), first([] {});
        first.alwaysInline = c.alwaysInline;
        first.inlineOnWorker = c.inlineOnWorker;
        // The second task has to stop the inline run. Otherwise the worker cases that run the
        // first task would go on to Ended instead of Queue.
        last.inlineOnWorker = 0;
        group.addTask(last);
        group.addTask(first);
        EXPECT_EQ(runInlineTasks(group, c.onSchedule), InlineEnd::Queue);
        EXPECT_EQ(first.bodyRuns.load(), c.runsInline ? 1 : 0);
        // The task to queue is left at the head, not taken
        EXPECT_EQ(group.peekNext(), c.runsInline ? static_cast<TaskBase*>(&last) : &first);
        EXPECT_EQ(group.getCurrent(), nullptr);
        EXPECT_EQ(last.bodyRuns.load(), 0);
    }
}
//---------------------------------------------------------------------------
TEST(TaskGroupTest, FailedTaskLeavesTheRestUntouched) {
    FirstOfThreeFails failing;
    auto& group = failing.group;
    // Ended does not mean that all tasks ran: after the failure, the two tasks behind it are given
    // up.
    EXPECT_EQ(runInlineTasks(group, false), InlineEnd::Ended);
    EXPECT_TRUE(group.isFailed());
    failing.expectOnlyFirstTouched();
    // A failed group has nothing to take
    EXPECT_EQ(group.takeCurrent(), nullptr);
    EXPECT_EQ(group.peekNext(), nullptr);

    group.finishGroup();
    EXPECT_EQ(group.getState(), TaskGroup::State::FinishedWithFailure);
    // The reported error is dereferenced next, so a missing onError() call must stop the test
    // here.
    ASSERT_EQ(group.errorCalls.load(), 1);
    EXPECT_STREQ(group.reported->what(), "first failed");
    EXPECT_EQ(group.doneCalls.load(), 0);
}
//---------------------------------------------------------------------------
TEST(TaskGroupTest, FirstErrorWinsAndCancelsTheTransaction) {
    Transaction transaction(nullptr);
    RecordingGroup group;
    // setError() is given no transaction; the group reaches this one through its task.
    FunctionTask task([] {}, &transaction);
    group.addTask(task);
    group.takeCurrent();

    group.setError(testError("first"));
    // Code and text both differ from the first error. Had this one won, sqlState() would give
    // 22012 instead of XX000.
    group.setError(RuntimeException(sqlstate::DivisionByZero, "second"));
    // Failed is the state while the group is still open; finishGroup() turns it into
    // FinishedWithFailure.
    EXPECT_EQ(group.getState(), TaskGroup::State::Failed);
    ASSERT_NE(group.error(), nullptr);
    EXPECT_STREQ(group.error()->what(), "first");
    EXPECT_EQ(transaction.canceled.load(), 1);

    group.finishCurrentTask();
    group.finishGroup();
    ASSERT_EQ(group.errorCalls.load(), 1);
    EXPECT_STREQ(group.reported->what(), "first");
    EXPECT_EQ(group.reported->sqlState(), "XX000");
}
//---------------------------------------------------------------------------
TEST(TaskGroupTest, CanceledTransactionFailsTheGroup) {
    Transaction transaction(nullptr);
    transaction.canceled = 1;
    RecordingGroup group;
    FunctionTask task([] {}, &transaction);
    group.addTask(task);

    EXPECT_EQ(runInlineTasks(group, false), InlineEnd::Ended);
    EXPECT_EQ(task.bodyRuns.load(), 0);
    // The task the group had reached is aborted, unlike tasks behind a failed one, which get no
    // call at all.
    EXPECT_EQ(task.abortCalls.load(), 1);
    group.finishGroup();
    ASSERT_EQ(group.errorCalls.load(), 1);
    EXPECT_STREQ(group.reported->what(), "canceled");
    EXPECT_EQ(group.reported->getCode(), sqlstate::QueryCanceled);
}
//---------------------------------------------------------------------------
TEST(TaskGroupTest, ErrorInFinishFailsTheGroup) {
    class FailingFinish : public FunctionTask {
        public:
        using FunctionTask::FunctionTask;
        // The body has succeeded by now and the error comes only when the task is closed, which
        // must still keep the later task from starting.
        void finish() override { throw testError("finish failed"); }
    };
    RecordingGroup group;
    FunctionTask later([] {});
    FailingFinish task([] {});
    group.addTask(later);
    group.addTask(task);
    EXPECT_EQ(runInlineTasks(group, false), InlineEnd::Ended);
    EXPECT_EQ(later.bodyRuns.load(), 0);
    group.finishGroup();
    ASSERT_EQ(group.errorCalls.load(), 1);
    EXPECT_STREQ(group.reported->what(), "finish failed");
}
//---------------------------------------------------------------------------
TEST(TaskGroupTest, DefaultOnErrorThrows) {
    // The plain base class is needed here, because RecordingGroup overrides onError() and records
    // the error instead of throwing it.
    TaskGroup group;
    group.setError(testError("thrown"));
    try {
        group.finishGroup();
        ADD_FAILURE() << "no exception";
    } catch (const RuntimeException& error) {
        EXPECT_STREQ(error.what(), "thrown");
    }
    // The final state is set even though the exception left finishGroup().
    EXPECT_EQ(group.getState(), TaskGroup::State::FinishedWithFailure);
}
//---------------------------------------------------------------------------
TEST(TaskGroupTest, OperationsRunInTheTaskContext) {
    // Two transactions keep the contexts apart: outer belongs to the test thread, own to the task.
    // An entry with outer would mean that an operation ran without entering the task's context.
    Transaction outer(nullptr), own(nullptr);
    TransactionContextScope outerScope(&outer);
    RecordingGroup group;
    ContextProbeTask task(&own);
    group.addTask(task);
    group.takeCurrent();

    WorkSlice slice = WorkSlice::untimed(0, true);
    task.pickInContext(slice);
    EXPECT_EQ(slice.state, SliceState::Picked);
    // The current task stays set after pickInContext() has returned, unlike the current
    // transaction, which is put back.
    EXPECT_EQ(currentTask(), &task);
    task.runInContext(slice);
    EXPECT_EQ(slice.state, SliceState::Ran);
    // The probe had one pick, so this call gets NothingLeft and adds onNothingLeft to the record.
    // In the same way, runInContext() added afterWork behind run.
    task.pickInContext(slice);
    EXPECT_EQ(slice.state, SliceState::NothingLeft);
    task.leaveInContext(0);
    // finish() is reached through the group, yet it must see the task's own transaction too.
    group.finishCurrentTask();

    vector<string> expected = {"pickWork", "run", "afterWork", "pickWork", "onNothingLeft", "leaveWorker", "finish"};
    // The loop indexes both vectors, so a difference in length has to stop the test first.
    ASSERT_EQ(task.seen.size(), expected.size());
    for (size_t index = 0; index < expected.size(); ++index) {
        SCOPED_TRACE(expected[index]);
        EXPECT_EQ(task.seen[index].first, expected[index]);
        EXPECT_EQ(task.seen[index].second, &own);
    }
    // Every call left the context again
    EXPECT_EQ(currentTransaction(), &outer);
    // Cleared because the local task is about to be destroyed and the thread must not keep a
    // pointer to it.
    setCurrentTask(nullptr);
}
//---------------------------------------------------------------------------
TEST(TaskGroupTest, ErrorLeavesTheContext) {
    Transaction own(nullptr);
    RecordingGroup group;
    FunctionTask task([] { throw testError("run failed"); }, &own);
    group.addTask(task);
    group.takeCurrent();
    WorkSlice slice = WorkSlice::untimed(0, true);
    task.pickInContext(slice);
    // runInContext() lets the error through to its caller, whereas runSlices() catches it and
    // stores it in the group.
    EXPECT_THROW(task.runInContext(slice), RuntimeException);
    // No outer scope was set up in this test, so leaving the context by exception must give back
    // null.
    EXPECT_EQ(currentTransaction(), nullptr);
    setCurrentTask(nullptr);
}
//---------------------------------------------------------------------------
TEST(TaskGroupTest, SliceInitialisation) {
    // Worker 3 of 8, its first slice, with 2000 microseconds. Nothing is used yet, so elapsed
    // starts at 0 and remaining at the full 2000.
    WorkSlice timed = WorkSlice::timed(3, 8, true, 2000);
    EXPECT_EQ(timed.worker, 3u);
    EXPECT_EQ(timed.workers, 8u);
    EXPECT_EQ(timed.budget.elapsedMicros, 0u);
    EXPECT_EQ(timed.budget.sliceMicros, 2000u);
    EXPECT_EQ(timed.budget.remainingMicros, 2000u);
    EXPECT_EQ(timed.budget.taskFlag, 0u);
    EXPECT_EQ(timed.budgetPresent, 1u);
    EXPECT_EQ(timed.mode, SliceMode::Timed);
    EXPECT_EQ(timed.first, 1u);
    EXPECT_EQ(timed.state, SliceState::Unpicked);

    // An untimed slice is given no number of workers and reports 1; budgetPresent is 0, so its
    // budget fields are not checked.
    WorkSlice untimed = WorkSlice::untimed(5, false);
    EXPECT_EQ(untimed.worker, 5u);
    EXPECT_EQ(untimed.workers, 1u);
    EXPECT_EQ(untimed.budgetPresent, 0u);
    EXPECT_EQ(untimed.mode, SliceMode::Untimed);
    EXPECT_EQ(untimed.first, 0u);
    EXPECT_EQ(untimed.state, SliceState::Unpicked);
}
//---------------------------------------------------------------------------
TEST(TaskGroupTest, TimedRunChargesTheBudget) {
    // The run takes at least minimumMicros on the steady clock
    constexpr uint32_t minimumMicros = 5;
    struct BusyTask : public Task {
        int afterRuns = 0;
        uint32_t remainingSeen = 0;
        BusyTask() : Task(nullptr) {}
        void body() override {
            auto start = chrono::steady_clock::now();
            // Spins for 6 microseconds, one more than is checked below, which leaves room for
            // rounding down to whole microseconds.
            while (chrono::steady_clock::now() - start < chrono::microseconds(minimumMicros + 1)) {
            }
        }
        void afterRun(WorkSlice& slice) override {
            ++afterRuns;
            // Copied during the call, to show later that the budget was charged before afterRun()
            // and not after it.
            remainingSeen = slice.budget.remainingMicros;
        }
    };
    struct Case {
        const char* name;
        uint32_t sliceMicros;
        bool exhausted;
    };
    // A run of at least 5 microseconds against a budget of 1 would wrap around in a plain unsigned
    // subtraction; the remaining time must be 0 instead. With 1,000,000,000 microseconds, about
    // 1000 seconds, the remaining time is the slice minus the elapsed time.
    Case cases[] = {{"run longer than the budget stops at 0", 1, true}, {"budget left over", 1'000'000'000, false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingGroup group;
        BusyTask task;
        group.addTask(task);
        group.takeCurrent();
        WorkSlice slice = WorkSlice::timed(0, 1, true, c.sliceMicros);
        task.pickInContext(slice);
        task.runInContext(slice);
        EXPECT_GE(slice.budget.elapsedMicros, minimumMicros);
        if (c.exhausted)
            EXPECT_EQ(slice.budget.remainingMicros, 0u);
        else
            EXPECT_EQ(slice.budget.remainingMicros, c.sliceMicros - slice.budget.elapsedMicros);
        EXPECT_EQ(task.afterRuns, 1);
        EXPECT_EQ(task.remainingSeen, slice.budget.remainingMicros);
        // The slice started with first set; one pick and run clear it.
        EXPECT_EQ(slice.first, 0u);
        EXPECT_EQ(slice.state, SliceState::Ran);
    }
    setCurrentTask(nullptr);
}
//---------------------------------------------------------------------------
TEST(TaskGroupTest, RunSlicesRecordsErrorsAndReportsYield) {
    struct YieldingTask : public TaskBase {
        int yields;
        int runs = 0;
        explicit YieldingTask(int yields) : TaskBase(nullptr), yields(yields) {}
        // With yields at 1, the first pick yields and every later one returns Picked. This task
        // never reports NothingLeft itself, so the second runSlices() can end only because the
        // group has failed.
        PickResult pickWork(WorkSlice&) override { return (yields-- > 0) ? PickResult::Yield : PickResult::Picked; }
        void run(WorkSlice&) override {
            ++runs;
            throw testError("unit failed");
        }
    };
    RecordingGroup group;
    YieldingTask task(1);
    group.addTask(task);
    group.takeCurrent();
    // A yield ends the slices with work left, here before any unit ran
    bool ran = true;
    EXPECT_TRUE(task.runSlices(2000, 0, 1, true, &ran));
    EXPECT_EQ(task.runs, 0);
    // The flag was set to true before the call, so false must have been written by runSlices().
    EXPECT_FALSE(ran);
    // The failing unit fails the group, whose next pick finds nothing left
    EXPECT_FALSE(task.runSlices(2000, 0, 1, false, &ran));
    EXPECT_EQ(task.runs, 1);
    // A unit that threw still counts as run.
    EXPECT_TRUE(ran);
    ASSERT_NE(group.error(), nullptr);
    EXPECT_STREQ(group.error()->what(), "unit failed");
    setCurrentTask(nullptr);
}
//---------------------------------------------------------------------------
TEST(TaskGroupTest, SingleRunIsHandedOutOnce) {
    constexpr int rounds = 200;
    for (int round = 0; round < rounds; ++round) {
        FunctionTask task([] {});
        atomic<int> ready{0};
        atomic<int> picked{0};
        auto pick = [&] {
            // Both threads count themselves in and spin until the count is 2, so that their picks
            // fall as close together as possible. One round proves little about a race, hence the
            // many rounds.
            ++ready;
            while (ready.load() < 2) {
            }
            WorkSlice slice = WorkSlice::untimed(0, true);
            if (task.pickWork(slice) == PickResult::Picked) ++picked;
        };
        thread other(pick);
        // The calling thread is the second picker; without it the other one would spin forever.
        pick();
        other.join();
        ASSERT_EQ(picked.load(), 1) << "round " << round;
    }
}
//---------------------------------------------------------------------------
TEST(TaskGroupTest, PauseGateStopsRunsUntilReleased) {
    // The task finds the gate along this chain: its transaction points to the database, which
    // points to the checkpointer. Built in this order, each object outlives the one that points to
    // it.
    Checkpointer checkpointer;
    Database database(&checkpointer);
    Transaction transaction(&database);
    struct GatedTask : public FunctionTask {
        // Atomic, because the test thread polls it while the worker thread counts.
        atomic<int> leaves{0};
        using FunctionTask::FunctionTask;
        void leaveWorker(uint32_t) override { ++leaves; }
    };
    RecordingGroup group;
    GatedTask task([] {}, &transaction);
    group.addTask(task);
    group.takeCurrent();

    // A limit of 0 closes the gate, and 1000 opens it again below. It has to be closed before the
    // worker starts, or the body could run at once.
    checkpointer.setPauseLimit(0);
    ASSERT_TRUE(checkpointer.asksWorkersToPause());
    thread worker([&task] {
        WorkSlice slice = WorkSlice::untimed(0, true);
        task.pickInContext(slice);
        task.runInContext(slice);
    });
    // The worker leaves the task before it waits at the gate
    while (task.leaves.load() == 0) this_thread::yield();
    // The worker has left the task but the gate is still closed, so the body cannot have run yet.
    EXPECT_EQ(task.bodyRuns.load(), 0);
    checkpointer.setPauseLimit(1000);
    worker.join();
    EXPECT_EQ(task.bodyRuns.load(), 1);
    // The one leave happened at the gate; the run after the release adds no second one.
    EXPECT_EQ(task.leaves.load(), 1);
}
//---------------------------------------------------------------------------
TEST(TaskGroupTest, RequireNonWorkerThread) {
    struct Case {
        const char* name;
        // The expected id: -1 for a thread that is no worker, 0 for one registered by hand, and n
        // + 1 for worker n of a scheduler, so worker 7 has id 8.
        int32_t workerId;
        bool raises;
    };
    Case cases[] = {{"not a worker", -1, false}, {"the registered thread", 0, false}, {"worker 0 of a scheduler", 1, true}, {"worker 7 of a scheduler", 8, true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The id belongs to the thread, so a new thread for each case keeps one case from
        // affecting the next.
        thread probe([&c] {
            // Filled only for ids above 0; its destructor ends the scope when the thread function
            // returns.
            optional<WorkerThreadScope> scope;
            if (c.workerId == 0) registerWorkerThread();
            if (c.workerId > 0) scope.emplace(c.workerId);
            EXPECT_EQ(currentWorkerId(), c.workerId);
            try {
                requireNonWorkerThread();
                EXPECT_FALSE(c.raises);
            } catch (const RuntimeException& error) {
                EXPECT_TRUE(c.raises);
                EXPECT_STREQ(error.what(), "synchronous execute not permitted on worker threads");
                EXPECT_EQ(error.sqlState(), "XX000");
            }
            // A registration by hand has no scope object to undo it, so it is taken back here.
            if (c.workerId == 0) unregisterWorkerThread();
        });
        probe.join();
    }
}
//---------------------------------------------------------------------------
// Groups run by the process-wide scheduler of each kind
//---------------------------------------------------------------------------
TEST_P(ScheduledTaskGroupTest, TasksRunInReverseOrderOfAdding) {
    EventLog log;
    RecordingGroup group;
    FunctionTask a([&log] { log.add("A"); }), b([&log] { log.add("B"); }), c([&log] { log.add("C"); });
    for (auto* task : {&a, &b, &c}) group.addTask(*task);
    scheduleTaskGroup(group);
    group.wait();
    // Several workers are available, yet the bodies must run one after the other, in the same
    // order as inline and under every scheduler kind.
    EXPECT_EQ(log.get(), (vector<string>{"C", "B", "A"}));
    EXPECT_EQ(group.doneCalls.load(), 1);
    for (auto* task : {&a, &b, &c}) EXPECT_EQ(task->finishCalls.load(), 1);
}
//---------------------------------------------------------------------------
TEST_P(ScheduledTaskGroupTest, InlineGroupsEndInsideSchedule) {
    struct Case {
        const char* name;
        int tasks;
    };
    Case cases[] = {{"no task", 0}, {"one always-inline task", 1}, {"three always-inline tasks", 3}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingGroup group;
        vector<unique_ptr<FunctionTask>> tasks;
        for (int index = 0; index < c.tasks; ++index) {
            tasks.push_back(make_unique<FunctionTask>([] {}));
            // With this flag, scheduleTaskGroup() runs the task itself instead of queueing it for
            // a worker.
            tasks.back()->alwaysInline = 1;
            group.addTask(*tasks.back());
        }
        scheduleTaskGroup(group);
        // There is no wait() before this check: the group must have ended when scheduleTaskGroup()
        // returns, even with 0 tasks.
        EXPECT_TRUE(group.hasEnded());
        EXPECT_EQ(group.doneCalls.load(), 1);
        // The end was reported on the calling thread, so no worker took part in it.
        EXPECT_EQ(group.endingThread, this_thread::get_id());
        for (auto& task : tasks) EXPECT_EQ(task->bodyRuns.load(), 1);
    }
}
//---------------------------------------------------------------------------
TEST_P(ScheduledTaskGroupTest, FailedGroupSkipsRemainingTasks) {
    FirstOfThreeFails failing;
    scheduleTaskGroup(failing.group);
    failing.group.wait();
    ASSERT_EQ(failing.group.errorCalls.load(), 1);
    EXPECT_STREQ(failing.group.reported->what(), "first failed");
    failing.expectOnlyFirstTouched();
}
//---------------------------------------------------------------------------
TEST_P(ScheduledTaskGroupTest, SingleRunTaskRunsOnceAmongWorkers) {
    SingleTaskGroups batch(50);
    // All groups are scheduled before the first is checked, so that workers can compete for
    // several at once.
    for (auto& group : batch.groups) scheduleTaskGroup(*group);
    batch.expectAllDone();
}
//---------------------------------------------------------------------------
TEST_P(ScheduledTaskGroupTest, CanceledTransactionEndsWithCanceled) {
    Transaction transaction(nullptr);
    transaction.canceled = 1;
    RecordingGroup group;
    FunctionTask task([] {}, &transaction);
    group.addTask(task);
    scheduleTaskGroup(group);
    group.wait();
    EXPECT_EQ(task.bodyRuns.load(), 0);
    ASSERT_EQ(group.errorCalls.load(), 1);
    EXPECT_STREQ(group.reported->what(), "canceled");
    // 57014 is the SQLSTATE for a canceled query, the same code that the inline test compares as
    // QueryCanceled.
    EXPECT_EQ(group.reported->sqlState(), "57014");
}
//---------------------------------------------------------------------------
TEST_P(ScheduledTaskGroupTest, TasksRunOnWorkersInTheirContext) {
    Transaction transaction(nullptr);
    // Starts at -2, since -1 already means a thread that is no worker. A body that never ran would
    // thus be told apart from one that ran outside the workers.
    atomic<int32_t> workerId{-2};
    atomic<bool> rightContext{false}, refused{false};
    RecordingGroup group;
    FunctionTask task(
        [&] {
            workerId = currentWorkerId();
            rightContext = currentTransaction() == &transaction && currentTask() != nullptr;
            // The refusal is caught inside the body, as an error that left it would fail the
            // group.
            try {
                requireNonWorkerThread();
            } catch (const RuntimeException&) {
                refused = true;
            }
        },
        &transaction);
    group.addTask(task);
    scheduleTaskGroup(group);
    group.wait();
    // Scheduler workers count from 1, because 0 is the id of a thread registered by hand. The
    // range is therefore 1 to workers, both included.
    EXPECT_GE(workerId.load(), 1);
    EXPECT_LE(workerId.load(), int32_t(workers));
    EXPECT_TRUE(rightContext.load());
    EXPECT_TRUE(refused.load());
    EXPECT_EQ(workerCount(), workers);
}
//---------------------------------------------------------------------------
TEST_P(ScheduledTaskGroupTest, DoneMaySchedule) {
    struct ChainGroup : public RecordingGroup {
        RecordingGroup* follower = nullptr;
        void done() override {
            // Scheduled before the base class records this group's end, so the follower is already
            // scheduled when the test gets from group.wait() to follower.wait().
            scheduleTaskGroup(*follower);
            RecordingGroup::done();
        }
    };
    RecordingGroup follower;
    FunctionTask followerTask([] {});
    follower.addTask(followerTask);
    ChainGroup group;
    group.follower = &follower;
    FunctionTask task([] {});
    group.addTask(task);
    scheduleTaskGroup(group);
    group.wait();
    follower.wait();
    EXPECT_EQ(followerTask.bodyRuns.load(), 1);
}
//---------------------------------------------------------------------------
TEST_P(ScheduledTaskGroupTest, ErrorsFromSeveralWorkersFirstWins) {
    // Every unit fails, on all workers at once; the group reports one error
    constexpr int rounds = 20;
    for (int round = 0; round < rounds; ++round) {
        RecordingGroup group;
        FunctionTask later([] {});
        // Which unit fails first depends on timing, so the message can differ from round to round.
        UnitsTask failing(1000, [](int64_t unit) { throw testError("unit " + to_string(unit)); });
        group.addTask(later);
        // Added last and therefore run first; the other task waits behind it and must not start
        // after the failure.
        group.addTask(failing);
        scheduleTaskGroup(group);
        group.wait();
        ASSERT_EQ(group.errorCalls.load(), 1);
        EXPECT_EQ(group.doneCalls.load(), 0);
        ASSERT_NE(group.error(), nullptr);
        // The winner is not known in advance, so the reported text is compared with the stored
        // error and not with a fixed string.
        EXPECT_STREQ(group.reported->what(), group.error()->what());
        // Several workers may fail in the same task, but it is closed just once, by an abort and
        // not by a finish.
        EXPECT_EQ(failing.abortCalls.load(), 1);
        EXPECT_EQ(failing.finishCalls.load(), 0);
        EXPECT_EQ(later.bodyRuns.load(), 0);
    }
}
//---------------------------------------------------------------------------
TEST_P(ScheduledTaskGroupTest, ManyGroupsFromSeveralThreads) {
    // This gives 3 * 30 = 90 groups. Each has 4 tasks of 100 units, so the last check expects 90 *
    // 400 = 36,000 units.
    constexpr int schedulingThreads = 3, groupsPerThread = 30, unitTasks = 4, singleTasks = 3;
    constexpr int64_t units = 100;
    struct Work {
        RecordingGroup group;
        vector<unique_ptr<UnitsTask>> unitTasks;
        vector<unique_ptr<FunctionTask>> singleTasks;
    };
    // Declared before the work items, so it still exists while the tasks that count into it are
    // destroyed.
    atomic<int64_t> unitsRun{0};
    vector<unique_ptr<Work>> work;
    for (int index = 0; index < schedulingThreads * groupsPerThread; ++index) {
        auto item = make_unique<Work>();
        for (int task = 0; task < unitTasks; ++task) {
            item->unitTasks.push_back(make_unique<UnitsTask>(units, [&unitsRun](int64_t) { ++unitsRun; }));
            item->group.addTask(*item->unitTasks.back());
        }
        // Added after the unit tasks, so these single-run tasks stand at the head and run before
        // them.
        for (int task = 0; task < singleTasks; ++task) {
            item->singleTasks.push_back(make_unique<FunctionTask>([] {}));
            item->group.addTask(*item->singleTasks.back());
        }
        work.push_back(std::move(item));
    }
    vector<thread> threads;
    for (int index = 0; index < schedulingThreads; ++index) {
        // The index is captured by value, because the loop changes it while the threads already
        // run.
        threads.emplace_back([&work, index] {
            // Each thread has its own range, for example groups 30 to 59 for index 1. The ranges
            // do not overlap, so each group is scheduled exactly once.
            for (int group = 0; group < groupsPerThread; ++group) scheduleTaskGroup(work[index * groupsPerThread + group]->group);
        });
    }
    // After the joins every group has been scheduled, so each wait() below has an end to wait for.
    for (auto& t : threads) t.join();
    for (auto& item : work) {
        item->group.wait();
        EXPECT_EQ(item->group.doneCalls.load(), 1);
        for (auto& task : item->unitTasks) {
            EXPECT_EQ(task->unitsRun.load(), units);
            EXPECT_EQ(task->finishCalls.load(), 1);
        }
        for (auto& task : item->singleTasks) EXPECT_EQ(task->bodyRuns.load(), 1);
    }
    EXPECT_EQ(unitsRun.load(), int64_t(schedulingThreads) * groupsPerThread * unitTasks * units);
}
//---------------------------------------------------------------------------
INSTANTIATE_TEST_SUITE_P(Fifo, ScheduledTaskGroupTest, ::testing::Values("fifo"));
INSTANTIATE_TEST_SUITE_P(Default, ScheduledTaskGroupTest, ::testing::Values("default"));
INSTANTIATE_TEST_SUITE_P(Stride, ScheduledTaskGroupTest, ::testing::Values("stride"));
INSTANTIATE_TEST_SUITE_P(Fair, ScheduledTaskGroupTest, ::testing::Values("e"));
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
