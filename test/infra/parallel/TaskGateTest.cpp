#include "infra/parallel/TaskGate.hpp"
#include "ParallelTestSupport.hpp"
#include "WaitTestSupport.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "infra/util/RuntimeException.hpp"
#include "infra/util/Setting.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace taskgatetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A gate that a test opens and closes; it counts the waits armed at it
class TestGate final : public TaskGate {
    /// Guards open and wakes
    mutex guard;
    /// Does the gate let everyone pass?
    bool open = false;
    /// The armed wakes
    vector<shared_ptr<GateWake>> wakes;

    public:
    /// Passes made
    atomic<int> passes{0};
    /// Waits armed
    atomic<int> armed{0};
    /// When set, passOrArm raises this error instead of arming
    optional<RuntimeException> failure;

    GatePass passOrArm(Transaction& transaction, const shared_ptr<GateWake>& wake) override {
        lock_guard lock(guard);
        if (open) {
            ++passes;
            return GatePass::Passed;
        }
        if (failure) throw *failure;
        GateWake* self = wake.get();
        wake->disarm = [this, self] {
            lock_guard inner(guard);
            erase_if(wakes, [self](const auto& other) { return other.get() == self; });
        };
        if (!transaction.armCancelWake(wake)) {
            wake->disarm = nullptr;
            return GatePass::Canceled;
        }
        wakes.push_back(wake);
        ++armed;
        return GatePass::Armed;
    }
    /// The number of waits armed and not fired
    size_t waiting() {
        lock_guard lock(guard);
        return wakes.size();
    }
    /// Opens the gate (unless told not to) and fires every armed wake
    /// outside the lock
    void openAndWake(bool opening = true) {
        vector<shared_ptr<GateWake>> woken;
        {
            lock_guard lock(guard);
            open = opening;
            woken.swap(wakes);
        }
        for (auto& wake : woken) wake->fire();
    }
};
//---------------------------------------------------------------------------
/// A group of one task that passes the gate in its body, then counts
struct GatedGroup {
    /// The task's transaction
    Transaction transaction{nullptr};
    /// The group
    RecordingGroup group;
    /// Runs after the gate
    atomic<int> passedBodies{0};
    /// The task
    FunctionTask task;

    /// Constructor; the task retries at gates
    explicit GatedGroup(TestGate& gate) : task([this, &gate] {
                                              transaction.passGate(gate);
                                              ++passedBodies;
                                          },
                                               &transaction) {
        task.retriesAtGates = 1;
        group.addTask(task);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_P(ScheduledTaskGroupTest, GroupsWaitingAtAGateHoldNoWorker) {
    // Three times as many waiting groups as workers: were a wait to hold its
    // worker, the group that opens the gate would never run
    TestGate gate;
    vector<unique_ptr<GatedGroup>> waiting;
    for (uint32_t index = 0; index < 3 * workers; ++index) waiting.push_back(make_unique<GatedGroup>(gate));
    for (auto& entry : waiting) scheduleTaskGroup(entry->group);
    // A body's own pass arms a wake for a moment before its group is
    // counted as waiting, so both numbers are awaited together
    ASSERT_TRUE(eventually([&] { return gate.waiting() == waiting.size() && waitingTaskGroups() == waiting.size(); }))
        << gate.waiting() << " waits armed, " << waitingTaskGroups() << " groups waiting";

    RecordingGroup opener;
    FunctionTask openTask([&gate] { gate.openAndWake(); });
    opener.addTask(openTask);
    scheduleTaskGroup(opener);
    bool opened = eventually([&] { return opener.hasEnded(); });
    if (!opened) gate.openAndWake();
    ASSERT_TRUE(opened) << "the group that opens the gate found no free worker";

    for (auto& entry : waiting) {
        entry->group.wait();
        EXPECT_EQ(entry->group.doneCalls.load(), 1);
        // The body met the closed gate once, then ran again from its retry
        EXPECT_EQ(entry->task.bodyRuns.load(), 2);
        EXPECT_EQ(entry->passedBodies.load(), 1);
        EXPECT_EQ(entry->task.finishCalls.load(), 1);
    }
    // Each group passed at its retry's admission and again in the body
    EXPECT_EQ(gate.passes.load(), 2 * int(waiting.size()));
    EXPECT_TRUE(eventually([] { return waitingTaskGroups() == 0; }));
}
//---------------------------------------------------------------------------
TEST_P(ScheduledTaskGroupTest, AGroupWaitingAtAGateResumesUnderAnotherSchedulerKind) {
    // The kind is changed while the group waits: its wake schedules it on
    // the new scheduler, which must run its retry, not end it unrun
    Setting& kindSetting = *findSetting("scheduler");
    for (const char* resumedUnder : {"fifo", "default", "stride", "e"}) {
        ASSERT_TRUE(kindSetting.set(GetParam()));
        TestGate gate;
        GatedGroup gated(gate);
        scheduleTaskGroup(gated.group);
        ASSERT_TRUE(eventually([&] { return gate.waiting() == 1 && waitingTaskGroups() == 1; })) << resumedUnder;
        ASSERT_TRUE(kindSetting.set(resumedUnder));
        gate.openAndWake();
        gated.group.wait();
        EXPECT_EQ(gated.group.doneCalls.load(), 1) << "resumed under " << resumedUnder;
        EXPECT_EQ(gated.task.bodyRuns.load(), 2) << "resumed under " << resumedUnder;
        EXPECT_EQ(gated.passedBodies.load(), 1) << "resumed under " << resumedUnder;
        EXPECT_TRUE(eventually([] { return waitingTaskGroups() == 0; })) << resumedUnder;
    }
}
//---------------------------------------------------------------------------
TEST_P(ScheduledTaskGroupTest, CancelWakesAGroupWaitingAtAGate) {
    TestGate gate;
    GatedGroup gated(gate);
    scheduleTaskGroup(gated.group);
    ASSERT_TRUE(eventually([&] { return gate.waiting() == 1; }));
    gated.transaction.cancel();
    gated.group.wait();
    ASSERT_EQ(gated.group.errorCalls.load(), 1);
    EXPECT_EQ(gated.group.reported->sqlState(), "57014");
    EXPECT_EQ(gated.passedBodies.load(), 0);
    // The wake disarmed itself: the gate forgot the wait
    EXPECT_EQ(gate.waiting(), 0u);
    EXPECT_TRUE(eventually([] { return waitingTaskGroups() == 0; }));
}
//---------------------------------------------------------------------------
TEST_P(ScheduledTaskGroupTest, AGateThatRaisesFailsTheGroup) {
    // At the first pass, in the body
    TestGate failing;
    failing.failure.emplace(sqlstate::DeadlockDetected, "deadlock detected");
    GatedGroup refused(failing);
    scheduleTaskGroup(refused.group);
    refused.group.wait();
    ASSERT_EQ(refused.group.errorCalls.load(), 1);
    EXPECT_EQ(refused.group.reported->sqlState(), "40P01");
    EXPECT_EQ(refused.passedBodies.load(), 0);

    // At the admission of the retry: woken without opening, the gate raises
    TestGate gate;
    GatedGroup gated(gate);
    scheduleTaskGroup(gated.group);
    ASSERT_TRUE(eventually([&] { return gate.waiting() == 1; }));
    gate.failure.emplace(sqlstate::DeadlockDetected, "deadlock detected");
    gate.openAndWake(false);
    gated.group.wait();
    ASSERT_EQ(gated.group.errorCalls.load(), 1);
    EXPECT_EQ(gated.group.reported->sqlState(), "40P01");
    EXPECT_EQ(gated.task.bodyRuns.load(), 1);
    EXPECT_TRUE(eventually([] { return waitingTaskGroups() == 0; }));
}
//---------------------------------------------------------------------------
TEST(TaskGateTest, OffWorkersAPassWaitsUntilTheGateOpens) {
    TestGate gate;
    Transaction transaction(nullptr);
    atomic<bool> passed{false};
    thread waiter([&] {
        transaction.passGate(gate);
        passed = true;
    });
    ASSERT_TRUE(eventually([&] { return gate.waiting() == 1; }));
    EXPECT_FALSE(passed.load());
    gate.openAndWake();
    waiter.join();
    EXPECT_TRUE(passed.load());
    EXPECT_EQ(gate.passes.load(), 1);
}
//---------------------------------------------------------------------------
TEST(TaskGateTest, OffWorkersACanceledWaitRaises) {
    TestGate gate;
    Transaction transaction(nullptr);
    atomic<bool> canceled{false};
    thread waiter([&] {
        try {
            transaction.passGate(gate);
        } catch (const RuntimeException& error) {
            canceled = error.sqlState() == "57014";
        }
    });
    ASSERT_TRUE(eventually([&] { return gate.waiting() == 1; }));
    transaction.cancel();
    waiter.join();
    EXPECT_TRUE(canceled.load());
    EXPECT_EQ(gate.waiting(), 0u);
    EXPECT_EQ(gate.passes.load(), 0);
}
//---------------------------------------------------------------------------
TEST(TaskGateTest, AWakeActsOnce) {
    int resumed = 0, disarmed = 0;
    GateWake wake([&resumed] { ++resumed; });
    wake.disarm = [&disarmed] { ++disarmed; };
    EXPECT_FALSE(wake.hasFired());
    wake.fire();
    wake.fire();
    EXPECT_TRUE(wake.hasFired());
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(disarmed, 1);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
