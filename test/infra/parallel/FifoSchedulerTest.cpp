#include "infra/parallel/FifoScheduler.hpp"
#include "ParallelTestSupport.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace fifoschedulertest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A group whose single task blocks until released
struct BlockingGroup {
    /// Releases the task
    EventNotifier release;
    /// Notified when the task started
    EventNotifier started;
    /// The group
    RecordingGroup group;
    /// The task
    FunctionTask task;

    explicit BlockingGroup(EventLog& log)
        : task([this, &log, waiter = EventWaiter(release)] {
              started.notify();
              waiter.wait();
              log.add("long end");
          }) {
        group.addTask(task);
    }
};
//---------------------------------------------------------------------------
/// Whether the group ends within the time; a stuck scheduler fails the test instead of hanging it
bool endsWithin(const RecordingGroup& group, chrono::seconds limit) {
    auto deadline = chrono::steady_clock::now() + limit;
    while (!group.hasEnded() && chrono::steady_clock::now() < deadline) this_thread::sleep_for(chrono::milliseconds(1));
    return group.hasEnded();
}
//---------------------------------------------------------------------------
TEST(FifoSchedulerTest, WaitingGroupDoesNotHoldUpTheGroupsBehindIt) {
    // The oldest group yields until a group behind it has run; with one
    // worker as with several, that group runs meanwhile and releases it
    for (const char* workers : {"1", "3"}) {
        ScopedSetting parallel("parallel", workers);
        LatchedTask latched;
        RecordingGroup waiting, behind;
        waiting.addTask(latched);
        FunctionTask behindTask([&latched] { latched.released = true; });
        behind.addTask(behindTask);

        FifoScheduler scheduler;
        scheduler.start();
        scheduler.schedule(waiting);
        while (!latched.picks.load()) this_thread::yield();
        scheduler.schedule(behind);
        bool ran = endsWithin(behind, chrono::seconds(10));
        EXPECT_TRUE(ran) << workers << " workers";
        latched.released = true;
        behind.wait();
        waiting.wait();
        scheduler.stop();
        EXPECT_EQ(waiting.doneCalls.load(), 1) << workers << " workers";
        EXPECT_EQ(latched.finishCalls.load(), 1) << workers << " workers";
    }
}
//---------------------------------------------------------------------------
TEST(FifoSchedulerTest, GroupBehindLongGroupStartsAfterIt) {
    ScopedSetting parallel("parallel", "4");
    EventLog log;
    BlockingGroup longGroup(log);
    RecordingGroup shortGroup;
    UnitsTask shortTask(8, [&log](int64_t) { log.add("short"); });
    shortGroup.addTask(shortTask);

    FifoScheduler scheduler;
    scheduler.start();
    scheduler.schedule(longGroup.group);
    EventWaiter(longGroup.started).wait();
    scheduler.schedule(shortGroup);
    // Three workers are idle, yet the short group waits for the long one
    EXPECT_FALSE(shortGroup.hasEnded());
    longGroup.release.notify();
    longGroup.group.wait();
    shortGroup.wait();
    scheduler.stop();

    EXPECT_EQ(log.indexOf("long end"), 0);
    EXPECT_EQ(shortTask.unitsRun.load(), 8);
    EXPECT_EQ(log.get().size(), 9u);
}
//---------------------------------------------------------------------------
TEST(FifoSchedulerTest, DrainAndStopEndsQueuedGroups) {
    ScopedSetting parallel("parallel", "2");
    constexpr int queued = 6;
    EventLog log;
    BlockingGroup longGroup(log);
    SingleTaskGroups batch(queued);

    FifoScheduler scheduler;
    scheduler.start();
    scheduler.schedule(longGroup.group);
    for (auto& group : batch.groups) scheduler.schedule(*group);
    thread drainer([&scheduler] { scheduler.drainAndStop(); });
    longGroup.release.notify();
    drainer.join();
    // Every group has ended by the time the workers are joined
    EXPECT_TRUE(longGroup.group.hasEnded());
    for (auto& group : batch.groups) EXPECT_TRUE(group->hasEnded());
    batch.expectAllDone();
}
//---------------------------------------------------------------------------
TEST(FifoSchedulerTest, GroupKeepsTheFrontAcrossItsTasks) {
    // Two groups of two multi-unit tasks each: the second group's tasks run
    // only after both tasks of the first
    ScopedSetting parallel("parallel", "3");
    EventLog log;
    RecordingGroup first, second;
    UnitsTask firstA(20, [&log](int64_t) { log.add("first"); }), firstB(20, [&log](int64_t) { log.add("first"); });
    UnitsTask secondA(20, [&log](int64_t) { log.add("second"); }), secondB(20, [&log](int64_t) { log.add("second"); });
    first.addTask(firstA);
    first.addTask(firstB);
    second.addTask(secondA);
    second.addTask(secondB);

    FifoScheduler scheduler;
    scheduler.start();
    scheduler.schedule(first);
    scheduler.schedule(second);
    first.wait();
    second.wait();
    scheduler.stop();

    auto entries = log.get();
    ASSERT_EQ(entries.size(), 80u);
    for (size_t index = 0; index < entries.size(); ++index) EXPECT_EQ(entries[index], index < 40 ? "first" : "second") << index;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
