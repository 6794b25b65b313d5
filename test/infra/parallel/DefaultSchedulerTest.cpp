#include "infra/parallel/DefaultScheduler.hpp"
#include "ParallelTestSupport.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <bit>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <pthread.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace defaultschedulertest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Returns once the condition holds; the condition must come true without
/// help from the calling thread
void spinUntil(const function<bool()>& condition) {
    while (!condition()) this_thread::yield();
}
//---------------------------------------------------------------------------
/// The calling thread's name
string threadName() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}
//---------------------------------------------------------------------------
/// The error a failing unit raises on a worker
RuntimeException unitError(uint32_t worker) {
    return RuntimeException(sqlstate::InternalError, "unit on worker " + to_string(worker) + " failed");
}
//---------------------------------------------------------------------------
/// A task whose picks claim its units, so that every picked unit runs once
/// wherever and whenever it was picked; optionally only the first worker
/// that picks gets units
class ClaimingTask : public TaskBase {
    /// The units not yet claimed
    atomic<int64_t> remaining;
    /// The work of one unit
    function<void(const WorkSlice&)> work;
    /// Whether only the first picking worker gets units
    bool oneWorker;
    /// The worker index that gets units when oneWorker, -1 before the first pick
    atomic<int64_t> owner{-1};

    public:
    /// Units run
    atomic<int64_t> unitsRun{0};
    /// Calls of leaveWorker, finish and abort
    atomic<int> leaveCalls{0}, finishCalls{0}, abortCalls{0};
    /// The thread that called finish; read after the group ended
    thread::id finishingThread;

    /// Constructor
    explicit ClaimingTask(int64_t units, function<void(const WorkSlice&)> work = {}, Transaction* transaction = nullptr, bool oneWorker = false)
        : TaskBase(transaction), remaining(units), work(std::move(work)), oneWorker(oneWorker) {}

    PickResult pickWork(WorkSlice& slice) override {
        if (oneWorker) {
            int64_t expected = -1;
            owner.compare_exchange_strong(expected, slice.worker);
            if (owner.load() != int64_t(slice.worker)) return PickResult::NothingLeft;
        }
        return (remaining.fetch_sub(1) > 0) ? PickResult::Picked : PickResult::NothingLeft;
    }
    void run(WorkSlice& slice) override {
        ++unitsRun;
        if (work) work(slice);
    }
    void leaveWorker(uint32_t) override { ++leaveCalls; }
    void finish() override {
        finishingThread = this_thread::get_id();
        ++finishCalls;
    }
    void abort() override { ++abortCalls; }
    /// No unit is handed out any more
    void endNow() { remaining.store(0); }
};
//---------------------------------------------------------------------------
/// A started default scheduler with a given number of workers, all idle
/// when the constructor returns; stopped at the end
struct StartedScheduler {
    /// The worker count
    ScopedSetting parallel;
    /// The scheduler
    DefaultScheduler scheduler;

    /// Constructor
    explicit StartedScheduler(uint32_t workers) : parallel("parallel", to_string(workers)) {
        scheduler.start();
        spinUntil([this, workers] { return scheduler.idleWorkers() == workers; });
    }
    /// Destructor
    ~StartedScheduler() { scheduler.stop(); }
};
//---------------------------------------------------------------------------
/// A group whose single task blocks until released
struct BlockingGroup {
    /// Releases the task
    EventNotifier release;
    /// Notified when the task's body started
    EventNotifier started;
    /// The group
    RecordingGroup group;
    /// The task
    FunctionTask task;

    /// Constructor; the body calls before first
    explicit BlockingGroup(function<void()> before = {})
        : task([this, before = std::move(before), waiter = EventWaiter(release)] {
              if (before) before();
              started.notify();
              waiter.wait();
          }) {
        group.addTask(task);
    }
    /// Waits until the body runs
    void waitStarted() const { EventWaiter(started).wait(); }
};
//---------------------------------------------------------------------------
TEST(DefaultSchedulerTest, WorkerSchedulesIntoItsOwnMailbox) {
    // A worker that schedules a task picks its first unit for itself and
    // runs it after the task in hand; a single-run task stays with it alone,
    // a multi-unit one also goes to the idle workers and into the list
    struct Case {
        const char* name;
        bool singleRun;
        uint32_t idleAfter;
        uint64_t listedAfter;
        int32_t activeAfter;
    };
    Case cases[] = {{"single-run task", true, 3, 0, 1}, {"multi-unit task", false, 0, 1, 4}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartedScheduler started(4);
        DefaultScheduler& scheduler = started.scheduler;

        EventNotifier release;
        EventLog log;
        // Written by the outer body before it schedules the inner group
        thread::id outerThread;
        atomic<bool> ranOnOuterThread{false};
        auto unitWork = [&] {
            if (this_thread::get_id() == outerThread) ranOnOuterThread = true;
            log.add("inner");
        };
        RecordingGroup inner;
        FunctionTask singleRun(unitWork);
        ClaimingTask units(20, [&unitWork, waiter = EventWaiter(release)](const WorkSlice&) {
            waiter.wait();
            unitWork();
        });
        TaskBase& innerTask = c.singleRun ? static_cast<TaskBase&>(singleRun) : units;
        inner.addTask(innerTask);

        uint32_t idleAfter = 0;
        uint64_t listedAfter = 0;
        int32_t activeAfter = 0;
        bool currentKept = false;
        RecordingGroup outer;
        FunctionTask outerTask([&] {
            outerThread = this_thread::get_id();
            scheduler.schedule(inner);
            idleAfter = scheduler.idleWorkers();
            listedAfter = scheduler.listedEntries();
            activeAfter = innerTask.activeWorkers.load();
            currentKept = currentTask() == &outerTask;
            log.add("outer end");
            release.notify();
        });
        outer.addTask(outerTask);
        scheduler.schedule(outer);
        outer.wait();
        inner.wait();

        EXPECT_EQ(idleAfter, c.idleAfter);
        EXPECT_EQ(listedAfter, c.listedAfter);
        EXPECT_EQ(activeAfter, c.activeAfter);
        EXPECT_TRUE(innerTask.started.load());
        EXPECT_TRUE(currentKept);
        EXPECT_TRUE(ranOnOuterThread.load());
        EXPECT_EQ(inner.doneCalls.load(), 1);
        if (c.singleRun) {
            // Not run inside schedule, but by the same worker afterwards
            EXPECT_EQ(log.get(), (vector<string>{"outer end", "inner"}));
            EXPECT_EQ(inner.endingThread, outerThread);
        } else {
            EXPECT_EQ(units.unitsRun.load(), 20);
        }
    }
}
//---------------------------------------------------------------------------
TEST(DefaultSchedulerTest, TaskWithoutWorkIsFinishedAtOnce) {
    // The group moves on to its next task, whoever met the empty task first
    enum class From { IdleWorkers, Worker, BusyWorkers };
    struct Case {
        const char* name;
        From from;
    };
    Case cases[] = {{"offered by a client thread to idle workers", From::IdleWorkers}, {"offered by a worker", From::Worker}, {"listed while every worker is busy", From::BusyWorkers}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartedScheduler started(2);
        DefaultScheduler& scheduler = started.scheduler;

        RecordingGroup group;
        FunctionTask next([] {});
        ClaimingTask empty(0);
        group.addTask(next);
        group.addTask(empty);

        thread::id schedulingThread = this_thread::get_id();
        int finishedInsideSchedule = -1;
        if (c.from == From::IdleWorkers) {
            scheduler.schedule(group);
            finishedInsideSchedule = empty.finishCalls.load();
        } else if (c.from == From::Worker) {
            RecordingGroup outer;
            FunctionTask outerTask([&] {
                schedulingThread = this_thread::get_id();
                scheduler.schedule(group);
                finishedInsideSchedule = empty.finishCalls.load();
            });
            outer.addTask(outerTask);
            scheduler.schedule(outer);
            outer.wait();
        } else {
            BlockingGroup first, second;
            scheduler.schedule(first.group);
            scheduler.schedule(second.group);
            first.waitStarted();
            second.waitStarted();
            scheduler.schedule(group);
            // Nobody picked from the task yet: it waits in the list
            EXPECT_EQ(scheduler.listedEntries(), 1u);
            EXPECT_EQ(empty.finishCalls.load(), 0);
            first.release.notify();
            second.release.notify();
            first.group.wait();
            second.group.wait();
        }
        group.wait();
        EXPECT_EQ(empty.finishCalls.load(), 1);
        EXPECT_EQ(empty.unitsRun.load(), 0);
        EXPECT_TRUE(empty.started.load());
        EXPECT_EQ(next.bodyRuns.load(), 1);
        EXPECT_EQ(group.doneCalls.load(), 1);
        if (c.from != From::BusyWorkers) {
            EXPECT_EQ(finishedInsideSchedule, 1);
            EXPECT_EQ(empty.finishingThread, schedulingThread);
        }
        EXPECT_EQ(scheduler.listedEntries(), 0u);
    }
}
//---------------------------------------------------------------------------
TEST(DefaultSchedulerTest, TwoBusyTasksSettleAtAnEvenShare) {
    // Eight workers start on one task; once a second one is listed, four of
    // them move over and stay. Observed after the shares settled: every
    // worker runs units of one task only, four workers each.
    constexpr uint32_t workers = 8;
    constexpr int windowUnits = 100;
    constexpr int64_t unitCap = 2000000;
    struct Probe {
        ClaimingTask* tasks[2] = {};
        atomic<bool> ended{false}, settled{false};
        atomic<uint8_t> tasksOfWorker[workers] = {};
        atomic<int> unitsOfWorker[workers] = {};
        atomic<uint32_t> workersDone{0};
        atomic<int64_t> units{0};
        EventNotifier complete;

        void end() {
            if (ended.exchange(true)) return;
            tasks[0]->endNow();
            tasks[1]->endNow();
            complete.notify();
        }
        void unit(const WorkSlice& slice, uint8_t bit) {
            // Lets every worker have the processor in turn
            this_thread::yield();
            if (ended.load()) return;
            if (++units > unitCap) return end();
            if (!settled.load()) {
                if (tasks[0]->activeWorkers.load() != 4 || tasks[1]->activeWorkers.load() != 4) return;
                settled = true;
            }
            tasksOfWorker[slice.worker] |= bit;
            if (++unitsOfWorker[slice.worker] == windowUnits && ++workersDone == workers) end();
        }
    };
    Probe probe;
    EventWaiter completed(probe.complete);
    constexpr int64_t plenty = int64_t(1) << 60;
    ClaimingTask a(plenty, [&probe](const WorkSlice& slice) { probe.unit(slice, 1); });
    ClaimingTask b(plenty, [&probe](const WorkSlice& slice) { probe.unit(slice, 2); });
    probe.tasks[0] = &a;
    probe.tasks[1] = &b;
    RecordingGroup groupA, groupB;
    groupA.addTask(a);
    groupB.addTask(b);

    StartedScheduler started(workers);
    started.scheduler.schedule(groupA);
    started.scheduler.schedule(groupB);
    completed.wait();
    groupA.wait();
    groupB.wait();

    ASSERT_EQ(probe.workersDone.load(), workers) << "the shares did not settle within " << unitCap << " units";
    uint32_t onTask[3] = {};
    for (uint32_t worker = 0; worker < workers; ++worker) {
        uint8_t mask = probe.tasksOfWorker[worker].load();
        EXPECT_EQ(popcount(mask), 1) << "worker " << worker;
        ++onTask[mask & 3];
    }
    EXPECT_EQ(onTask[1], 4u);
    EXPECT_EQ(onTask[2], 4u);
    EXPECT_EQ(a.finishCalls.load(), 1);
    EXPECT_EQ(b.finishCalls.load(), 1);
}
//---------------------------------------------------------------------------
TEST(DefaultSchedulerTest, TaskListedBelowItsLowerShareGetsAWorker) {
    // Five workers on three busy tasks hold the shares 2, 2 and 1, so none
    // is above the upper share once a fourth task is listed (lower 1, upper
    // 2); one worker must still move to it, or it waits until the busy tasks
    // end. They end after a cap of units, so the test ends either way.
    constexpr uint32_t workers = 5;
    constexpr int64_t unitCap = 2000000;
    constexpr int64_t plenty = int64_t(1) << 60;
    atomic<bool> ended{false};
    atomic<int64_t> units{0};
    vector<unique_ptr<ClaimingTask>> busy;
    auto endBusy = [&] {
        if (ended.exchange(true)) return;
        for (auto& task : busy) task->endNow();
    };
    for (int index = 0; index < 3; ++index)
        busy.push_back(make_unique<ClaimingTask>(plenty, [&](const WorkSlice&) {
            this_thread::yield();
            if (++units > unitCap) endBusy();
        }));
    RecordingGroup busyGroups[3];
    for (int index = 0; index < 3; ++index) busyGroups[index].addTask(*busy[index]);

    StartedScheduler started(workers);
    for (auto& group : busyGroups) started.scheduler.schedule(group);
    spinUntil([&] {
        uint64_t total = 0, most = 0;
        for (auto& task : busy) {
            uint64_t active = task->activeWorkers.load();
            total += active;
            most = max(most, active);
        }
        return ended.load() || (total == workers && most == 2);
    });
    ASSERT_FALSE(ended.load()) << "the busy tasks did not settle within " << unitCap << " units";

    atomic<bool> ranWhileBusy{false};
    ClaimingTask late(20, [&](const WorkSlice&) {
        if (!ended.load()) ranWhileBusy = true;
    });
    RecordingGroup lateGroup;
    lateGroup.addTask(late);
    started.scheduler.schedule(lateGroup);
    lateGroup.wait();
    endBusy();
    for (auto& group : busyGroups) group.wait();

    EXPECT_TRUE(ranWhileBusy.load()) << "the late task ran only after the busy tasks ended";
    EXPECT_EQ(late.unitsRun.load(), 20);
    EXPECT_EQ(late.finishCalls.load(), 1);
}
//---------------------------------------------------------------------------
TEST(DefaultSchedulerTest, StopWakesEveryIdleWorker) {
    ScopedSetting parallel("parallel", "6");
    DefaultScheduler scheduler;
    scheduler.start();
    EXPECT_EQ(scheduler.getWorkerCount(), 6u);
    spinUntil([&scheduler] { return scheduler.idleWorkers() == 6; });
    // Returns only when every worker has ended
    scheduler.stop();
    EXPECT_EQ(scheduler.idleWorkers(), 0u);
}
//---------------------------------------------------------------------------
TEST(DefaultSchedulerTest, StopLetsBusyWorkersLeaveAfterTheUnitInHand) {
    // One worker runs the first of many units, the other one is idle; after
    // the stop the busy worker leaves without picking again, and the group
    // is abandoned: its task is neither finished nor aborted
    StartedScheduler started(2);
    DefaultScheduler& scheduler = started.scheduler;
    EventNotifier release, unitStarted;
    ClaimingTask task(
        100,
        [&unitStarted, waiter = EventWaiter(release)](const WorkSlice&) {
            unitStarted.notify();
            waiter.wait();
        },
        nullptr, true);
    RecordingGroup group;
    group.addTask(task);
    scheduler.schedule(group);
    EventWaiter(unitStarted).wait();
    EXPECT_EQ(scheduler.idleWorkers(), 1u);

    thread stopper([&scheduler] { scheduler.stop(); });
    // The idle stack is emptied together with setting the stop flag
    spinUntil([&scheduler] { return scheduler.idleWorkers() == 0; });
    release.notify();
    stopper.join();

    EXPECT_EQ(task.unitsRun.load(), 1);
    EXPECT_EQ(task.leaveCalls.load(), 1);
    EXPECT_EQ(task.finishCalls.load(), 0);
    EXPECT_EQ(task.abortCalls.load(), 0);
    EXPECT_FALSE(group.hasEnded());
}
//---------------------------------------------------------------------------
TEST(DefaultSchedulerTest, ThreadNaming) {
    // The workers inherit the name of the thread that starts them
    const string original = threadName();
    pthread_setname_np(pthread_self(), "naming-base");
    struct Case {
        const char* name;
        const char* naming;
        const char* firstName;
        const char* secondName;
        const char* expectedSchedulingThread;
        const char* expectedUnits;
        const char* expectedSecond;
    };
    Case cases[] = {
        {"off", "off", "abc", "xyz", "naming-base", "naming-base", "naming-base"},
        {"on", "on", "abc", "xyz", "abc", "abc", "xyz"},
        {"on with an empty name", "on", "", "xyz", "naming-base", "naming-base", "xyz"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedSetting naming("threadnaming", c.naming);
        StartedScheduler started(3);
        Transaction first(nullptr), second(nullptr);
        first.setName(c.firstName);
        second.setName(c.secondName);

        // Runs on the scheduling thread, then units on the workers, then a
        // single-run task inline on the worker that ended the units
        EventLog names;
        FunctionTask onSchedulingThread([] {}, &first);
        onSchedulingThread.alwaysInline = 1;
        ClaimingTask units(
            60, [&names](const WorkSlice&) { names.add(threadName()); }, &first);
        string secondSeen;
        FunctionTask inlineOnWorker([&secondSeen] { secondSeen = threadName(); }, &second);
        RecordingGroup group;
        group.addTask(inlineOnWorker);
        group.addTask(units);
        group.addTask(onSchedulingThread);

        started.scheduler.schedule(group);
        EXPECT_EQ(threadName(), c.expectedSchedulingThread);
        group.wait();
        EXPECT_EQ(group.doneCalls.load(), 1);
        auto seen = names.get();
        ASSERT_EQ(seen.size(), 60u);
        for (auto& name : seen) EXPECT_EQ(name, c.expectedUnits);
        EXPECT_EQ(secondSeen, c.expectedSecond);
        pthread_setname_np(pthread_self(), "naming-base");
    }
    pthread_setname_np(pthread_self(), original.c_str());
}
//---------------------------------------------------------------------------
TEST(DefaultSchedulerTest, TaskOfAnotherSchedulerGoesToItsWorkers) {
    // A worker of one scheduler that schedules on another one is no worker
    // of that one: the task goes to the other scheduler's idle workers
    StartedScheduler one(1), other(2);
    RecordingGroup inner;
    atomic<bool> sameThread{true};
    thread::id outerThread;
    FunctionTask innerTask([&] { sameThread = this_thread::get_id() == outerThread; });
    inner.addTask(innerTask);
    RecordingGroup outer;
    FunctionTask outerTask([&] {
        outerThread = this_thread::get_id();
        other.scheduler.schedule(inner);
    });
    outer.addTask(outerTask);
    one.scheduler.schedule(outer);
    outer.wait();
    inner.wait();
    EXPECT_FALSE(sameThread.load());
    EXPECT_EQ(innerTask.bodyRuns.load(), 1);
}
//---------------------------------------------------------------------------
/// A group that schedules its follower, if any, when it ends
class ChainGroup : public RecordingGroup {
    public:
    /// The scheduler of the follower
    Scheduler* scheduler = nullptr;
    /// The group to schedule at the end, or null
    TaskGroup* follower = nullptr;

    void done() override {
        if (follower) scheduler->schedule(*follower);
        RecordingGroup::done();
    }
    void onError(const RuntimeException& error) override {
        if (follower) scheduler->schedule(*follower);
        RecordingGroup::onError(error);
    }
};
//---------------------------------------------------------------------------
/// Groups of every shape the scheduler meets, with what each must show at its end
class GroupMix {
    public:
    /// The shapes
    enum class Shape { Mixed, Failing, Chained, ScheduledByTask };

    private:
    /// One group with its tasks
    struct Item {
        Shape shape;
        ChainGroup group;
        vector<unique_ptr<ClaimingTask>> units;
        vector<unique_ptr<FunctionTask>> singles;
        // The group the task of a ScheduledByTask item schedules
        unique_ptr<GroupMix> nested;
    };
    /// The groups
    vector<unique_ptr<Item>> items;
    /// Units run by all claiming tasks of the mix that do not fail
    atomic<int64_t> unitsRun{0};
    /// Units the mix expects to run
    int64_t unitsExpected = 0;

    public:
    /// Constructor; count groups, shapes in turn; chained groups are
    /// scheduled by their predecessor's end. With scheduleFromTasks, some
    /// tasks schedule groups of their own on the scheduler.
    GroupMix(int count, Scheduler* scheduler, bool scheduleFromTasks) {
        static constexpr int64_t unitCounts[] = {0, 1, 37, 200};
        for (int index = 0; index < count; ++index) {
            auto item = make_unique<Item>();
            item->shape = static_cast<Shape>(index % (scheduleFromTasks ? 4 : 3));
            item->group.scheduler = scheduler;
            switch (item->shape) {
                case Shape::Mixed:
                case Shape::Chained:
                    for (int64_t units : unitCounts) {
                        item->units.push_back(make_unique<ClaimingTask>(units, [this](const WorkSlice&) { ++unitsRun; }));
                        unitsExpected += units;
                    }
                    item->singles.push_back(make_unique<FunctionTask>([] {}));
                    item->singles.push_back(make_unique<FunctionTask>([] {}));
                    item->singles.back()->alwaysInline = 1;
                    break;
                case Shape::Failing:
                    item->singles.push_back(make_unique<FunctionTask>([] {}));
                    item->units.push_back(make_unique<ClaimingTask>(300, [](const WorkSlice& slice) { throw unitError(slice.worker); }));
                    break;
                case Shape::ScheduledByTask: {
                    item->nested = make_unique<GroupMix>(3, scheduler, false);
                    GroupMix* nested = item->nested.get();
                    item->singles.push_back(make_unique<FunctionTask>([nested, scheduler] { nested->scheduleAll(*scheduler); }));
                    break;
                }
            }
            for (auto& task : item->singles) item->group.addTask(*task);
            for (auto& task : item->units) item->group.addTask(*task);
            if (item->shape == Shape::Chained && !items.empty()) items.back()->group.follower = &item->group;
            items.push_back(std::move(item));
        }
    }
    /// Whether the group is scheduled by another group's end
    bool isFollower(size_t index) const { return index > 0 && items[index - 1]->group.follower == &items[index]->group; }
    /// Schedules the groups from first to last that are no followers
    void scheduleRange(Scheduler& scheduler, size_t begin, size_t end) {
        for (size_t index = begin; index < end; ++index)
            if (!isFollower(index)) scheduler.schedule(items[index]->group);
    }
    /// Schedules every group that is no follower
    void scheduleAll(Scheduler& scheduler) { scheduleRange(scheduler, 0, items.size()); }
    /// The number of groups
    size_t size() const { return items.size(); }
    /// Whether every group, nested ones included, has ended
    bool allEnded() const {
        for (auto& item : items)
            if (!item->group.hasEnded() || (item->nested && !item->nested->allEnded())) return false;
        return true;
    }
    /// Waits for every group and checks how it ended
    void expectAllEnded() {
        for (size_t index = 0; index < items.size(); ++index) {
            SCOPED_TRACE("group " + to_string(index));
            Item& item = *items[index];
            item.group.wait();
            if (item.shape == Shape::Failing) {
                ASSERT_EQ(item.group.errorCalls.load(), 1);
                EXPECT_EQ(item.group.doneCalls.load(), 0);
                EXPECT_STREQ(item.group.reported->what(), item.group.error()->what());
                EXPECT_EQ(item.units[0]->abortCalls.load(), 1);
                EXPECT_EQ(item.singles[0]->bodyRuns.load(), 0);
                continue;
            }
            EXPECT_EQ(item.group.doneCalls.load(), 1);
            EXPECT_EQ(item.group.errorCalls.load(), 0);
            for (auto& task : item.units) EXPECT_EQ(task->finishCalls.load(), 1);
            for (auto& task : item.singles) EXPECT_EQ(task->bodyRuns.load(), 1);
            if (item.nested) item.nested->expectAllEnded();
        }
        EXPECT_EQ(unitsRun.load(), unitsExpected);
    }
};
//---------------------------------------------------------------------------
TEST(DefaultSchedulerStressTest, ManyGroupsFromSeveralThreads) {
    // Mixed, failing, chained and nested groups from four threads; the ends
    // of chained groups and the tasks of nested ones schedule from workers
    constexpr int schedulingThreads = 4, groupsPerThread = 48;
    StartedScheduler started(4);
    GroupMix mix(schedulingThreads * groupsPerThread, &started.scheduler, true);
    vector<thread> threads;
    for (int index = 0; index < schedulingThreads; ++index) {
        threads.emplace_back([&mix, &started, index] { mix.scheduleRange(started.scheduler, index * groupsPerThread, (index + 1) * groupsPerThread); });
    }
    for (auto& t : threads) t.join();
    mix.expectAllEnded();
    EXPECT_EQ(started.scheduler.listedEntries(), 0u);
}
//---------------------------------------------------------------------------
TEST(DefaultSchedulerStressTest, DrainAndStopEndsEveryGroup) {
    // Groups are queued behind a blocked worker; a group the blocked task
    // scheduled waits in that worker's mailbox. The drain ends all of them.
    constexpr int rounds = 8;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + to_string(round));
        ScopedSetting parallel("parallel", "3");
        DefaultScheduler scheduler;
        scheduler.start();
        GroupMix mix(30, &scheduler, false);
        RecordingGroup selfAssigned;
        FunctionTask selfAssignedTask([] {});
        selfAssigned.addTask(selfAssignedTask);
        BlockingGroup blocking([&scheduler, &selfAssigned] { scheduler.schedule(selfAssigned); });
        scheduler.schedule(blocking.group);
        blocking.waitStarted();
        mix.scheduleAll(scheduler);

        thread drainer([&scheduler] { scheduler.drainAndStop(); });
        blocking.release.notify();
        drainer.join();
        // Every group has ended by the time the workers are joined
        ASSERT_TRUE(blocking.group.hasEnded());
        ASSERT_TRUE(selfAssigned.hasEnded());
        ASSERT_TRUE(mix.allEnded());
        EXPECT_EQ(selfAssignedTask.bodyRuns.load(), 1);
        mix.expectAllEnded();
        EXPECT_EQ(scheduler.idleWorkers(), 0u);
    }
}
//---------------------------------------------------------------------------
/// The process-wide scheduler under Default, shut down after the test
class DefaultSchedulerServiceTest : public ::testing::Test {
    protected:
    /// The kind
    optional<ScopedSetting> kind;
    /// The worker count
    optional<ScopedSetting> parallel;

    void SetUp() override {
        shutdownScheduler();
        kind.emplace("scheduler", "default");
        parallel.emplace("parallel", "2");
    }
    void TearDown() override {
        shutdownScheduler();
        parallel.reset();
        kind.reset();
    }
};
//---------------------------------------------------------------------------
/// Schedules groups on the process-wide scheduler
class ServiceScheduler final : public Scheduler {
    public:
    void start() override {}
    void stop() override {}
    void drainAndStop() override {}
    void schedule(TaskGroup& group) override { scheduleTaskGroup(group); }

    protected:
    void workerLoop(uint32_t) override {}
};
//---------------------------------------------------------------------------
TEST_F(DefaultSchedulerServiceTest, RestartsWhileGroupsChainFromWorkers) {
    // Replaced schedulers are drained while their workers end groups whose
    // followers go to the new scheduler
    constexpr int schedulingThreads = 3, groupsPerThread = 30, restarts = 20;
    ServiceScheduler service;
    GroupMix mix(schedulingThreads * groupsPerThread, &service, true);
    vector<thread> threads;
    for (int index = 0; index < schedulingThreads; ++index) {
        threads.emplace_back([&mix, &service, index] { mix.scheduleRange(service, index * groupsPerThread, (index + 1) * groupsPerThread); });
    }
    threads.emplace_back([] {
        for (int restart = 0; restart < restarts; ++restart) {
            parallelSetting.set(restart % 2 ? "2" : "3");
            RecordingGroup group;
            FunctionTask task([] {});
            group.addTask(task);
            scheduleTaskGroup(group);
            group.wait();
        }
    });
    for (auto& t : threads) t.join();
    mix.expectAllEnded();
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
