#include "infra/parallel/StrideScheduler.hpp"
#include "ParallelTestSupport.hpp"
#include "infra/parallel/SchedulingSimulator.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <fstream>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace strideschedulertest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
// Policy arithmetic
//---------------------------------------------------------------------------
/// A policy of worker 0 of one worker, without notice
StridePolicy makePolicy(const StrideParameters& parameters) {
    return StridePolicy(0, 1, nullptr, parameters);
}
//---------------------------------------------------------------------------
TEST(StridePolicyTest, PickSlotTakesTheSmallestPassAndTheLowestSlotOnTies) {
    struct Case {
        const char* name;
        vector<uint32_t> newSlots;
        /// Slot charged after the slots were added, or -1
        int charged;
        /// The microseconds charged
        uint64_t micros;
        uint32_t picked;
        uint64_t pass;
    };
    Case cases[] = {
        {"one slot", {7}, -1, 0, 7, 103},
        {"equal passes, lowest slot wins", {5, 2, 9}, -1, 0, 2, 103},
        {"a charged slot gives way", {2, 5}, 2, 2000, 5, 103},
        {"a slot that yielded at once gives way", {2, 5}, 2, 0, 5, 103},
        {"a slice too short for a whole stride still counts", {2, 5}, 2, 19, 5, 103},
        {"slots in the upper half", {100, 64, 3}, 3, 2000, 64, 103},
        {"only the upper half", {127, 90}, 90, 2000, 127, 103},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        StridePolicy policy = makePolicy({});
        for (uint32_t slot : c.newSlots) policy.addSlot(slot, true);
        if (c.charged >= 0) policy.charge(c.charged, c.micros);
        SlotPick pick = policy.pickSlot();
        EXPECT_EQ(pick.slot, c.picked);
        EXPECT_EQ(pick.pass, c.pass);
    }
}
//---------------------------------------------------------------------------
TEST(StridePolicyTest, NewGroupStartsOneStrideAfterTheGlobalPass) {
    // A lone slot runs ten quanta; a new group then starts at the same pass
    // and wins the tie by its lower index
    StridePolicy policy = makePolicy({});
    policy.addSlot(1, true);
    policy.charge(1, 20000);
    EXPECT_EQ(policy.getPass(1), 103u + 1030u);
    EXPECT_EQ(policy.getGlobalPass(), 1030u);
    policy.addSlot(0, true);
    EXPECT_EQ(policy.getPass(0), 1133u);
    EXPECT_EQ(policy.getTotalTickets(), 20200u);
    EXPECT_EQ(policy.pickSlot().slot, 0u);
}
//---------------------------------------------------------------------------
TEST(StridePolicyTest, ChargeActivateResetAndDeactivate) {
    // One slot under decay 0.5 and threshold 2; every step shows the state
    // after it
    enum Operation { NewGroup, Charge, Deactivate, Activate };
    struct Step {
        const char* name;
        Operation operation;
        uint64_t micros;
        uint32_t tickets;
        int32_t quanta;
        uint64_t pass;
        uint64_t globalPass;
        uint64_t total;
    };
    Step steps[] = {
        {"new group", NewGroup, 0, 10000, 0, 103, 0, 10100},
        {"one quantum", Charge, 2000, 10000, 1, 206, 103, 10100},
        {"a quantum and a remainder", Charge, 3999, 10000, 2, 411, 308, 10100},
        {"the remainder completes a quantum, the pass grows by at least 1", Charge, 1, 10000, 3, 412, 308, 10100},
        {"past the threshold every quantum halves the tickets", Charge, 4000, 2500, 5, 618, 514, 2600},
        {"deactivate", Deactivate, 0, 2500, 5, 618, 514, 0},
        {"deactivate again changes nothing", Deactivate, 0, 2500, 5, 618, 514, 0},
        {"activate keeps the aged tickets", Activate, 0, 2500, 0, 514 + 0x100000 / 2600, 514, 2600},
        {"activate while active keeps the total", Activate, 0, 2500, 0, 514 + 0x100000 / 2600, 514, 2600},
        {"a new group gets fresh tickets", NewGroup, 0, 10000, 0, 617, 514, 10100},
        {"a yield of no time still moves the pass", Charge, 0, 10000, 0, 618, 514, 10100},
        {"the count of quanta saturates", Charge, 2000 * 70000, 0, 65535, 618 + 103 * 70000, 514 + 103 * 70000, 100},
    };
    StridePolicy policy = makePolicy({0.5, 2.0});
    for (auto& step : steps) {
        SCOPED_TRACE(step.name);
        switch (step.operation) {
            case NewGroup: policy.addSlot(4, true); break;
            case Charge: policy.charge(4, step.micros); break;
            case Deactivate: policy.deactivate(4); break;
            case Activate: policy.addSlot(4, false); break;
        }
        EXPECT_EQ(policy.isActive(4), step.operation != Deactivate);
        EXPECT_EQ(policy.getTickets(4), step.tickets);
        EXPECT_EQ(policy.quanta(4), step.quanta);
        EXPECT_EQ(policy.getPass(4), step.pass);
        EXPECT_EQ(policy.getGlobalPass(), step.globalPass);
        EXPECT_EQ(policy.getTotalTickets(), step.total);
    }
}
//---------------------------------------------------------------------------
TEST(StridePolicyTest, FairKeepsTickets) {
    StridePolicy policy = makePolicy({1.0, 0.0});
    policy.addSlot(0, true);
    policy.addSlot(1, true);
    for (int quantum = 0; quantum < 500; ++quantum) policy.charge(policy.pickSlot().slot, 2000);
    EXPECT_EQ(policy.getTickets(0), 10000u);
    EXPECT_EQ(policy.getTickets(1), 10000u);
    EXPECT_EQ(policy.getTotalTickets(), 20200u);
    EXPECT_EQ(policy.quanta(0), 250);
    EXPECT_EQ(policy.quanta(1), 250);
}
//---------------------------------------------------------------------------
TEST(StridePolicyTest, ShortGroupGetsMostOfTheTimeNextToALongOne) {
    // A long group has run 50 quanta alone when a short one arrives; the
    // share of the next 20 quanta that the short one gets
    struct Case {
        const char* name;
        StrideParameters parameters;
        int shortQuanta;
    };
    Case cases[] = {{"stride", {0.95, 10.0}, 17}, {"fair", {1.0, 0.0}, 10}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        StridePolicy policy = makePolicy(c.parameters);
        policy.addSlot(0, true);
        for (int quantum = 0; quantum < 50; ++quantum) policy.charge(0, 2000);
        policy.addSlot(1, true);
        int shortQuanta = 0;
        for (int quantum = 0; quantum < 20; ++quantum) {
            uint32_t slot = policy.pickSlot().slot;
            shortQuanta += slot == 1;
            policy.charge(slot, 2000);
        }
        EXPECT_EQ(shortQuanta, c.shortQuanta);
    }
}
//---------------------------------------------------------------------------
TEST(StridePolicyTest, BasePolicyCountsNoQuanta) {
    struct Counting final : public SchedulingPolicy {
        SlotPick pickSlot() const override { return {0, 0}; }
        void deactivate(uint32_t) override {}
        void activate(uint32_t) override {}
        void resetForNewGroup(uint32_t) override {}
    } policy;
    policy.charge(0, 5000);
    EXPECT_EQ(policy.quanta(0), -1);
}
//---------------------------------------------------------------------------
// Refresh from the worker notice
//---------------------------------------------------------------------------
TEST(StridePolicyTest, RefreshGivesANewGroupFreshTicketsWhateverTheOrderOfPosts) {
    struct Case {
        const char* name;
        vector<bool> posts;
        uint32_t tickets;
    };
    // The slot's group has aged to 5000 tickets before the posts
    Case cases[] = {
        {"next task of the same group", {false}, 5000},
        {"new group", {true}, 10000},
        {"new group, then its next task", {true, false}, 10000},
        {"next task, then a new group", {false, true}, 10000},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerNotice notice;
        StridePolicy policy(0, 1, &notice, {0.5, 0.0});
        notice.postSlot(70, true);
        policy.refresh();
        policy.charge(70, 4000);
        ASSERT_EQ(policy.getTickets(70), 5000u);
        policy.deactivate(70);

        for (bool newGroup : c.posts) notice.postSlot(70, newGroup);
        policy.refresh();
        EXPECT_TRUE(policy.isActive(70));
        EXPECT_EQ(policy.getTickets(70), c.tickets);
        EXPECT_EQ(policy.quanta(70), 0);
        EXPECT_EQ(policy.getTotalTickets(), c.tickets + 100u);
        EXPECT_EQ(notice.newGroupMask[1].load() | notice.reactivateMask[1].load(), 0u);
    }
}
//---------------------------------------------------------------------------
TEST(StridePolicyTest, PostedParametersTakeEffectAtTheNextWakeUp) {
    WorkerNotice notice;
    StridePolicy policy(0, 1, &notice, {});
    notice.postSlot(0, true);
    policy.refresh();
    notice.postParameters({0.5, 3.0});
    // Busy with a slot and nothing new: the parameters wait
    policy.refresh();
    EXPECT_EQ(policy.getParameters(), StrideParameters());
    notice.postSlot(1, true);
    policy.refresh();
    EXPECT_EQ(policy.getParameters(), (StrideParameters{0.5, 3.0}));
    EXPECT_TRUE(policy.isActive(0));
    EXPECT_TRUE(policy.isActive(1));
}
//---------------------------------------------------------------------------
TEST(StridePolicyTest, IdleRefreshWaitsForAPost) {
    WorkerNotice notice;
    StridePolicy policy(0, 1, &notice, {});
    thread poster([&notice] {
        waitForParkedThreads(&notice.wakeGeneration, 1);
        notice.postSlot(3, true);
    });
    policy.refresh();
    poster.join();
    EXPECT_TRUE(policy.isActive(3));
}
//---------------------------------------------------------------------------
TEST(StridePolicyTest, ClaimOfParkedEndsTheSleepWithoutANewPost) {
    // A poster whose post the worker already took may claim parked of the
    // worker's next sleep, and its unpark may come before that sleep
    // begins; the claim alone must end the sleep, else the worker sleeps
    // through every later post: they find parked clear and wake no one
    WorkerNotice notice;
    StridePolicy policy(0, 1, &notice, {});
    notice.announceSlot(3, true);
    policy.refresh();
    policy.deactivate(3);
    atomic<bool> returned{false};
    thread worker([&] {
        policy.refresh();
        returned = true;
    });
    waitForParkedThreads(&notice.wakeGeneration, 1);
    ASSERT_EQ(notice.parked.exchange(0), 1);
    ParkingLot::unpark(&notice.wakeGeneration, true);
    auto deadline = chrono::steady_clock::now() + chrono::seconds(5);
    while (!returned.load() && chrono::steady_clock::now() < deadline) this_thread::yield();
    EXPECT_TRUE(returned.load()) << "the worker slept on after its parked flag was claimed";
    // Releases a worker that slept on
    notice.wake();
    worker.join();
}
//---------------------------------------------------------------------------
TEST(StridePolicyTest, SlotSetAsideComesBackAfterItsPauseOrANotice) {
    WorkerNotice notice;
    StridePolicy policy(0, 1, &notice, {});
    notice.postSlot(3, true);
    notice.postSlot(5, true);
    policy.refresh();
    // With no other slot, the refresh sleeps out the pause and takes the slot back
    policy.setAside(3);
    policy.setAside(5);
    EXPECT_FALSE(policy.hasActiveSlot());
    policy.refresh();
    EXPECT_TRUE(policy.isActive(3));
    EXPECT_TRUE(policy.isActive(5));
    // A reactivation takes it back at once, whatever its pause
    policy.setAside(3);
    EXPECT_FALSE(policy.isActive(3));
    notice.postSlot(3, false);
    policy.refresh();
    EXPECT_TRUE(policy.isActive(3));
}
//---------------------------------------------------------------------------
// The scheduler
//---------------------------------------------------------------------------
/// Groups whose tasks are latched
struct LatchedGroups {
    /// The groups
    vector<unique_ptr<RecordingGroup>> groups;
    /// The tasks, tasksPerGroup per group in the order they run
    vector<unique_ptr<LatchedTask>> tasks;
    /// Tasks per group
    int tasksPerGroup;

    LatchedGroups(int count, int tasksPerGroup) : tasksPerGroup(tasksPerGroup) {
        for (int index = 0; index < count; ++index) {
            groups.push_back(make_unique<RecordingGroup>());
            for (int task = 0; task < tasksPerGroup; ++task) tasks.push_back(make_unique<LatchedTask>());
            for (int task = tasksPerGroup - 1; task >= 0; --task) groups.back()->addTask(*tasks[index * tasksPerGroup + task]);
        }
    }
    /// The first task of a group
    LatchedTask& firstTask(int group) { return *tasks[group * tasksPerGroup]; }
    /// Releases every task
    void releaseAll() {
        for (auto& task : tasks) task->released = true;
    }
    /// Waits for every group; each task ran and was finished once
    void expectAllDone() {
        for (auto& group : groups) group->wait();
        for (size_t index = 0; index < groups.size(); ++index) {
            SCOPED_TRACE("group " + to_string(index));
            EXPECT_EQ(groups[index]->doneCalls.load(), 1);
            for (int task = 0; task < tasksPerGroup; ++task) {
                EXPECT_EQ(tasks[index * tasksPerGroup + task]->runs.load(), 1);
                EXPECT_EQ(tasks[index * tasksPerGroup + task]->finishCalls.load(), 1);
            }
        }
    }
};
//---------------------------------------------------------------------------
/// Spins until the task was picked at least once
void waitForPick(const LatchedTask& task) {
    while (task.picks.load() == 0) this_thread::yield();
}
//---------------------------------------------------------------------------
TEST(StrideSchedulerTest, FactoryMapsStrideAndFair) {
    struct Case {
        SchedulerKind kind;
        StrideParameters parameters;
        bool fixed;
    };
    Case cases[] = {{SchedulerKind::Stride, {0.95, 10.0}, false}, {SchedulerKind::Fair, {1.0, 0.0}, true}};
    for (auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        unique_ptr<Scheduler> scheduler = makeScheduler(c.kind);
        auto* stride = dynamic_cast<StrideScheduler*>(scheduler.get());
        ASSERT_NE(stride, nullptr);
        EXPECT_EQ(stride->getParameters(), c.parameters);
        EXPECT_EQ(stride->hasFixedParameters(), c.fixed);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(stride) % 64, 0u);
    }
}
//---------------------------------------------------------------------------
TEST(StrideSchedulerTest, OverflowGroupTakesTheFirstFreedSlot) {
    // 300 groups wait on latches: 128 take the slots, the rest queue. The
    // group released first frees its slot for the 129th group only.
    constexpr int groupCount = 300;
    ScopedSetting parallel("parallel", "4");
    LatchedGroups batch(groupCount, 1);
    StrideScheduler scheduler(0.95, 10.0, false);
    scheduler.start();
    for (auto& group : batch.groups) scheduler.schedule(*group);
    EXPECT_EQ(scheduler.getOccupiedSlots(), 128u);
    EXPECT_EQ(scheduler.getOverflowCount(), size_t(groupCount - 128));

    batch.firstTask(57).released = true;
    batch.groups[57]->wait();
    waitForPick(batch.firstTask(128));
    EXPECT_EQ(scheduler.getOverflowCount(), size_t(groupCount - 129));
    EXPECT_EQ(batch.firstTask(129).picks.load(), 0);
    EXPECT_EQ(scheduler.getOccupiedSlots(), 128u);

    batch.releaseAll();
    batch.expectAllDone();
    // A slot is freed after its group ended; the workers are done with it
    // once joined
    scheduler.stop();
    EXPECT_EQ(scheduler.getOccupiedSlots(), 0u);
    EXPECT_EQ(scheduler.getOverflowCount(), 0u);
}
//---------------------------------------------------------------------------
TEST(StrideSchedulerTest, YieldingGroupDoesNotStarveOthers) {
    // The first group yields until the second one has run
    ScopedSetting parallel("parallel", "2");
    LatchedGroups waiting(1, 1);
    RecordingGroup other;
    FunctionTask otherTask([&waiting] { waiting.releaseAll(); });
    other.addTask(otherTask);
    StrideScheduler scheduler(1.0, 0.0, true);
    scheduler.start();
    scheduler.schedule(*waiting.groups[0]);
    waitForPick(waiting.firstTask(0));
    scheduler.schedule(other);
    other.wait();
    waiting.expectAllDone();
    scheduler.stop();
}
//---------------------------------------------------------------------------
TEST(StrideSchedulerTest, OneGroupEmploysEveryWorker) {
    // Four units that only complete when all four run at once
    constexpr uint32_t workers = 4;
    ScopedSetting parallel("parallel", to_string(workers));
    latch together(workers);
    atomic<uint32_t> workersSeen{0};
    UnitsTask task(workers, [&](int64_t) {
        workersSeen |= 1u << currentWorkerId();
        together.arrive_and_wait();
    });
    RecordingGroup group;
    group.addTask(task);
    StrideScheduler scheduler(0.95, 10.0, false);
    scheduler.start();
    scheduler.schedule(group);
    group.wait();
    scheduler.stop();
    EXPECT_EQ(workersSeen.load(), 0b11110u);
    EXPECT_EQ(task.finishCalls.load(), 1);
}
//---------------------------------------------------------------------------
/// What the kernel tells of a thread of this process
struct ThreadStatus {
    /// The scheduling state letter ('S' sleeping, 'R' running, ...)
    char state = '?';
    /// The times it gave up the processor to wait
    uint64_t voluntarySwitches = 0;
};
//---------------------------------------------------------------------------
/// Reads a thread's status from /proc
ThreadStatus readThreadStatus(pid_t thread) {
    ThreadStatus status;
    std::ifstream file("/proc/self/task/" + to_string(thread) + "/status");
    for (string line; getline(file, line);) {
        if (line.starts_with("State:")) status.state = line.size() > 7 ? line[7] : '?';
        if (line.starts_with("voluntary_ctxt_switches:")) status.voluntarySwitches = stoull(line.substr(24));
    }
    return status;
}
//---------------------------------------------------------------------------
/// Waits until every thread sleeps; returns their voluntary switches in all
uint64_t awaitAllAsleep(const vector<pid_t>& threads) {
    while (true) {
        uint64_t switches = 0;
        bool asleep = true;
        for (pid_t thread : threads) {
            ThreadStatus status = readThreadStatus(thread);
            asleep &= status.state == 'S';
            switches += status.voluntarySwitches;
        }
        if (asleep) return switches;
        this_thread::yield();
    }
}
//---------------------------------------------------------------------------
TEST(StrideSchedulerTest, SingleRunGroupWakesOneSleepingWorker) {
    // Eight idle workers; each single-run group scheduled from outside costs
    // the one worker that runs it a wake-up, the others sleep on
    constexpr uint32_t workers = 8;
    constexpr int rounds = 30;
    ScopedSetting parallel("parallel", to_string(workers));
    StrideScheduler scheduler(0.95, 10.0, false);
    scheduler.start();
    // Every worker takes one unit and tells its thread id
    vector<pid_t> threads(workers);
    latch together(workers);
    UnitsTask everyone(workers, [&](int64_t) {
        threads[currentWorkerId() - 1] = gettid();
        together.arrive_and_wait();
    });
    RecordingGroup first;
    first.addTask(everyone);
    scheduler.schedule(first);
    first.wait();

    uint64_t sleeps = 0;
    for (int round = 0; round < rounds; ++round) {
        uint64_t before = awaitAllAsleep(threads);
        RecordingGroup group;
        FunctionTask task([] {});
        group.addTask(task);
        scheduler.schedule(group);
        group.wait();
        sleeps += awaitAllAsleep(threads) - before;
        EXPECT_EQ(task.bodyRuns.load(), 1);
    }
    scheduler.stop();
    // One sleep per round, with room for a rare wait on a mutex
    EXPECT_LE(sleeps, uint64_t(2 * rounds));
}
//---------------------------------------------------------------------------
/// A task without work that checks that it is finished once, when no
/// worker is in a slice on it any more, and never picked afterwards
class EmptyTask : public TaskBase {
    public:
    /// Workers in a slice on the task: picks that start a slice minus leaves
    atomic<int> inside{0};
    /// Calls of finish
    atomic<int> finishCalls{0};
    /// Faults seen
    atomic<int> faults{0};

    EmptyTask() : TaskBase(nullptr) {}

    PickResult pickWork(WorkSlice& slice) override {
        if (finishCalls.load()) ++faults;
        if (slice.first) ++inside;
        return PickResult::NothingLeft;
    }
    void run(WorkSlice&) override { ++faults; }
    void leaveWorker(uint32_t) override { --inside; }
    void finish() override {
        if (inside.load() != 0) ++faults;
        ++finishCalls;
    }
};
//---------------------------------------------------------------------------
TEST(StrideSchedulerTest, ExhaustionWithManyWorkers) {
    // Tasks that end at once pass through install, exhaustion and the last
    // worker's leaving on eight workers at the same time
    constexpr int groupCount = 400, tasksPerGroup = 3;
    ScopedSetting parallel("parallel", "8");
    struct Work {
        RecordingGroup group;
        EmptyTask tasks[tasksPerGroup];
    };
    vector<unique_ptr<Work>> work;
    for (int index = 0; index < groupCount; ++index) {
        work.push_back(make_unique<Work>());
        for (auto& task : work.back()->tasks) work.back()->group.addTask(task);
    }
    StrideScheduler scheduler(0.95, 10.0, false);
    scheduler.start();
    for (auto& item : work) scheduler.schedule(item->group);
    for (auto& item : work) {
        item->group.wait();
        EXPECT_EQ(item->group.doneCalls.load(), 1);
        EXPECT_NE(item->group.endingThread, this_thread::get_id());
        for (auto& task : item->tasks) {
            EXPECT_EQ(task.finishCalls.load(), 1);
            EXPECT_EQ(task.faults.load(), 0);
        }
    }
    scheduler.stop();
    EXPECT_EQ(scheduler.getOccupiedSlots(), 0u);
}
//---------------------------------------------------------------------------
TEST(StrideSchedulerTest, DrainEndsGroupsInSlotsAndInTheQueue) {
    // Groups of two latched tasks, more than there are slots; the drain
    // waits for all of them, including the next tasks of the groups
    constexpr int groupCount = 200;
    ScopedSetting parallel("parallel", "3");
    LatchedGroups batch(groupCount, 2);
    StrideScheduler scheduler(0.95, 10.0, false);
    scheduler.start();
    for (auto& group : batch.groups) scheduler.schedule(*group);
    EXPECT_EQ(scheduler.getOverflowCount(), size_t(groupCount - 128));
    thread drainer([&scheduler] { scheduler.drainAndStop(); });
    batch.releaseAll();
    drainer.join();
    for (auto& group : batch.groups) EXPECT_TRUE(group->hasEnded());
    batch.expectAllDone();
}
//---------------------------------------------------------------------------
TEST(StrideSchedulerTest, StopAbandonsGroups) {
    ScopedSetting parallel("parallel", "2");
    LatchedGroups batch(130, 1);
    StrideScheduler scheduler(1.0, 0.0, true);
    scheduler.start();
    for (auto& group : batch.groups) scheduler.schedule(*group);
    waitForPick(batch.firstTask(0));
    scheduler.stop();
    batch.releaseAll();
    for (auto& group : batch.groups) EXPECT_FALSE(group->hasEnded());
    for (auto& task : batch.tasks) EXPECT_EQ(task->finishCalls.load(), 0);
}
//---------------------------------------------------------------------------
/// The process-wide scheduler of a kind with two workers for a scope
struct ProcessScheduler {
    /// The kind
    ScopedSetting kind;
    /// The worker count
    ScopedSetting parallel{"parallel", "2"};

    explicit ProcessScheduler(const char* kindText) : kind("scheduler", kindText) { shutdownScheduler(); }
    ~ProcessScheduler() { shutdownScheduler(); }
};
//---------------------------------------------------------------------------
TEST(StrideServiceTest, RestartDrainsGroupsQueuedInTheOldScheduler) {
    ProcessScheduler running("stride");
    // The old scheduler holds groups in slots and in its overflow queue when
    // `scheduler` changes; they end after the new one has taken over
    constexpr int groupCount = 140;
    LatchedGroups batch(groupCount, 2);
    for (auto& group : batch.groups) scheduleTaskGroup(*group);
    auto* old = dynamic_cast<StrideScheduler*>(&Scheduler::instance());
    EXPECT_TRUE(old && old->getOverflowCount() == size_t(groupCount - 128));

    schedulerSetting.set("e");
    RecordingGroup probe;
    FunctionTask probeTask([] {});
    probe.addTask(probeTask);
    scheduleTaskGroup(probe);
    probe.wait();
    auto* fair = dynamic_cast<StrideScheduler*>(&Scheduler::instance());
    EXPECT_TRUE(fair && fair->hasFixedParameters());
    EXPECT_FALSE(batch.groups[0]->hasEnded());

    batch.releaseAll();
    batch.expectAllDone();
}
//---------------------------------------------------------------------------
TEST(StrideServiceTest, ShutdownWithQueuedGroupsReturns) {
    ProcessScheduler running("stride");
    // At shutdown the groups in hand are abandoned; shutdown itself returns
    LatchedGroups batch(3, 1);
    for (auto& group : batch.groups) scheduleTaskGroup(*group);
    waitForPick(batch.firstTask(0));
    shutdownScheduler();
    for (auto& group : batch.groups) EXPECT_FALSE(group->hasEnded());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
