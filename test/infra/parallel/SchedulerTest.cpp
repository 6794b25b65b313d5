/*
 * Checks the parsing of the settings `parallel` and `scheduler`, the worker ids of threads, and
 * the life of the process-wide scheduler. Storing a setting leaves a running scheduler as it is;
 * the replacement happens when the next group is scheduled, so the tests follow a change with
 * runTrivialGroup() or a group of their own. The service tests share global settings and one
 * scheduler, hence the fixture shuts it down around each test. Notifiers hold a task at a known
 * point while its scheduler is replaced.
 */
#include "infra/parallel/Scheduler.hpp"
#include "ParallelTestSupport.hpp"
#include "infra/osdep/LargeStack.hpp"
#include "infra/parallel/FifoScheduler.hpp"
#include "infra/util/RuntimeException.hpp"
#include "infra/util/Setting.hpp"
#include <gtest/gtest.h>
#include <sched.h>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace schedulertest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The CPU count of the calling thread's affinity mask
uint32_t affinityCpuCount() {
    // Pid 0 stands for the calling thread. A thread pinned to 2 of 8 CPUs counts 2; if the call
    // fails, the zeroed set counts 0.
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
    return static_cast<uint32_t>(CPU_COUNT(&set));
}
//---------------------------------------------------------------------------
/// Runs one trivial group and waits for it
void runTrivialGroup() {
    // Group and task are locals, so the wait must come before the return. Scheduling the group
    // also starts a scheduler if there is none, or applies a changed setting.
    RecordingGroup group;
    FunctionTask task([] {});
    group.addTask(task);
    scheduleTaskGroup(group);
    group.wait();
}
//---------------------------------------------------------------------------
TEST(SchedulerSettingsTest, Parallel) {
    struct Case {
        const char* text;
        bool parses;
        uint32_t value;
    };
    // `off` means one worker, while 0 stays 0 and is resolved later by defaultParallelism().
    // Another case, a prefix or a trailing blank is refused.
    Case cases[] = {{"off", true, 1}, {"0", true, 0}, {"12", true, 12}, {"Off", false, 0}, {"of", false, 0}, {"off ", false, 0}, {"", false, 0}, {"-1", false, 0},
                     // More workers than any machine serves are refused
                     {"1024", true, 1024}, {"1025", false, 0}, {"100000", false, 0}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        // No case yields 5, so finding it afterwards shows that a refused text such as "1025" left
        // the old value in place.
        parallelSetting.set("5");
        EXPECT_EQ(parallelSetting.set(c.text), c.parses);
        EXPECT_EQ(parallelSetting.get(), c.parses ? c.value : 5u);
    }
    parallelSetting.reset();
    EXPECT_EQ(parallelSetting.get(), 0u);
    EXPECT_EQ(describeSetting(parallelSetting), "The preferred degree of parallelism (unsigned)");
}
//---------------------------------------------------------------------------
TEST(SchedulerSettingsTest, SchedulerKindByNameOrFirstCharacter) {
    struct Case {
        const char* text;
        bool parses;
        SchedulerKind kind;
    };
    // Fair has the character 'e' because 'f' belongs to Fifo, so full names must be matched first:
    // "fair" gives Fair, but "fast" is no name and gives Fifo through its 'f'.
    Case cases[] = {
        {"default", true, SchedulerKind::Default}, {"stride", true, SchedulerKind::Stride}, {"e", true, SchedulerKind::Fair}, {"fifo", true, SchedulerKind::Fifo},
        // A name in any case selects its kind; other texts go by their first character, case-sensitively
        {"fair", true, SchedulerKind::Fair}, {"FIFO", true, SchedulerKind::Fifo}, {"fast", true, SchedulerKind::Fifo}, {"Fast", false, SchedulerKind::Default},
        {"x", false, SchedulerKind::Default}, {"", false, SchedulerKind::Default},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        schedulerSetting.set("d");
        EXPECT_EQ(schedulerSetting.set(c.text), c.parses);
        EXPECT_EQ(schedulerSetting.get(), c.parses ? c.kind : SchedulerKind::Default);
    }
    schedulerSetting.reset();
    // The kind called Default is not what a reset yields; that is Stride.
    EXPECT_EQ(schedulerSetting.get(), SchedulerKind::Stride);
    EXPECT_EQ(schedulerSetting.valueText(), "s");
    EXPECT_EQ(describeSetting(schedulerSetting), "Which scheduling mode should be employed (Default:'d', Stride:'s', Fair:'e', Fifo:'f')");
}
//---------------------------------------------------------------------------
TEST(SchedulerSettingsTest, DefaultParallelism) {
    struct Case {
        const char* text;
        uint32_t expected;
    };
    Case cases[] = {{"off", 1}, {"7", 7}, {"0", affinityCpuCount()}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        ScopedSetting parallel("parallel", c.text);
        EXPECT_EQ(defaultParallelism(), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(WorkerIdentityTest, RegisterOneThreadAtATime) {
    thread first([] {
        EXPECT_EQ(currentWorkerId(), -1);
        registerWorkerThread();
        EXPECT_EQ(currentWorkerId(), 0);
        // Neither this thread nor another may register as well
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Attempt 0 repeats the call on the registered thread and attempt 1 makes it on a new
            // one: the limit holds for the process, not per thread. A refused call must leave id 0
            // in place.
            auto registerAgain = [] {
                try {
                    registerWorkerThread();
                    ADD_FAILURE() << "registered twice";
                } catch (const RuntimeException& error) {
                    EXPECT_STREQ(error.what(), "Cannot register more than one additional thread as worker.");
                    EXPECT_EQ(error.sqlState(), "XX003");
                }
            };
            if (attempt == 0) {
                registerAgain();
            } else {
                thread other(registerAgain);
                other.join();
            }
        }
        EXPECT_EQ(currentWorkerId(), 0);
        unregisterWorkerThread();
        EXPECT_EQ(currentWorkerId(), -1);
        registerWorkerThread();
        EXPECT_EQ(currentWorkerId(), 0);
        unregisterWorkerThread();
    });
    first.join();
}
//---------------------------------------------------------------------------
TEST(WorkerIdentityTest, WorkerScopeRestoresIdentity) {
    thread probe([] {
        {
            WorkerThreadScope scope(4);
            EXPECT_EQ(currentWorkerId(), 4);
            // Workers can switch to large stacks in deep recursion
            EXPECT_NE(getStackLimit(), 0u);
            // Nothing here clears the current task by hand; the end of the scope has to do it, as
            // the null check after the block expects. The task is declared after the scope and
            // dies first, so the scope must not follow the pointer while ending.
            FunctionTask task([] {});
            setCurrentTask(&task);
            EXPECT_EQ(currentTask(), &task);
        }
        EXPECT_EQ(currentWorkerId(), -1);
        EXPECT_EQ(currentTask(), nullptr);
    });
    probe.join();
}
//---------------------------------------------------------------------------
/// The process-wide scheduler under Fifo with two workers
class SchedulerServiceTest : public ::testing::Test {
    protected:
    /// The kind
    optional<ScopedSetting> kind;
    /// The worker count
    optional<ScopedSetting> parallel;

    void SetUp() override {
        // A scheduler left by an earlier test would keep its own worker count until the next
        // group, and workerCount() would report that instead of 2.
        shutdownScheduler();
        kind.emplace("scheduler", "fifo");
        parallel.emplace("parallel", "2");
    }
    void TearDown() override {
        // The scheduler goes first, then the settings in reverse order of their creation.
        shutdownScheduler();
        parallel.reset();
        kind.reset();
    }
};
//---------------------------------------------------------------------------
TEST_F(SchedulerServiceTest, InstanceAndShutdown) {
    // No scheduler runs yet, so this 2 comes from the setting; instance() then starts one with the
    // same count.
    EXPECT_EQ(workerCount(), 2u);
    EXPECT_EQ(Scheduler::instance().getWorkerCount(), 2u);
    EXPECT_EQ(&Scheduler::instance(), &Scheduler::instance());
    shutdownScheduler();
    shutdownScheduler();
    // Without a scheduler the count follows the setting
    parallelSetting.set("3");
    EXPECT_EQ(workerCount(), 3u);
    runTrivialGroup();
    EXPECT_EQ(workerCount(), 3u);
}
//---------------------------------------------------------------------------
TEST_F(SchedulerServiceTest, ChangeTakesEffectAtTheNextGroup) {
    runTrivialGroup();
    EXPECT_EQ(workerCount(), 2u);
    parallelSetting.set("3");
    // The running scheduler still has two workers, and those count, not the stored 3.
    EXPECT_EQ(workerCount(), 2u);
    runTrivialGroup();
    EXPECT_EQ(workerCount(), 3u);
    // Every change of the value restarts, also one stored without a parse
    // and a reset to the default (0: the affinity mask's CPUs)
    uint32_t four = 4;
    parallelSetting.assign(&four, true);
    runTrivialGroup();
    EXPECT_EQ(workerCount(), 4u);
    parallelSetting.reset();
    runTrivialGroup();
    EXPECT_EQ(workerCount(), defaultParallelism());
    // A reset of `scheduler` brings the default kind back
    EXPECT_NE(dynamic_cast<FifoScheduler*>(&Scheduler::instance()), nullptr);
    schedulerSetting.reset();
    runTrivialGroup();
    // The cast yields null for an object of another type, so the scheduler is no longer Fifo.
    EXPECT_EQ(dynamic_cast<FifoScheduler*>(&Scheduler::instance()), nullptr);
}
//---------------------------------------------------------------------------
TEST_F(SchedulerServiceTest, RestartEndsQueuedGroups) {
    // A long group occupies the old scheduler; the groups queued behind it
    // must still end after the scheduler was replaced
    constexpr int queued = 5;
    EventNotifier release;
    EventNotifier longStarted;
    RecordingGroup longGroup;
    // The waiter is built together with the lambda, before `release` can be notified. The task
    // reports that it runs and then blocks its worker.
    FunctionTask longTask([&longStarted, waiter = EventWaiter(release)] {
        longStarted.notify();
        waiter.wait();
    });
    longGroup.addTask(longTask);
    scheduleTaskGroup(longGroup);
    // Without this wait the restart below could come before the old scheduler has begun the long
    // task.
    EventWaiter(longStarted).wait();

    SingleTaskGroups batch(queued);
    for (auto& group : batch.groups) scheduleTaskGroup(*group);

    // The restart publishes the new scheduler at once: a new group ends
    // while the old scheduler still runs the long group
    parallelSetting.set("3");
    runTrivialGroup();
    EXPECT_EQ(workerCount(), 3u);
    EXPECT_FALSE(longGroup.hasEnded());
    // Only one of the two old workers is blocked, yet under Fifo the five groups stay behind the
    // long one, so none may have ended.
    EXPECT_FALSE(batch.anyEnded());

    // The release must follow the checks above. The waits then keep the local groups and tasks
    // alive until the old scheduler is done with them.
    release.notify();
    longGroup.wait();
    batch.expectAllDone();
}
//---------------------------------------------------------------------------
TEST_F(SchedulerServiceTest, WorkerCountIsThatOfTheWorkersScheduler) {
    // A task started on the old scheduler after a replacement was published
    // sizes per-worker state by workerCount(): it must count the workers
    // that can run its work, not those of the replacement
    struct Case {
        const char* before;
        const char* after;
    };
    // Both directions matter: with 4 -> 1, a count of 1 would make per-worker state too small for
    // ids up to 4; with 1 -> 3, the task would count workers its scheduler does not have.
    Case cases[] = {{"4", "1"}, {"1", "3"}};
    for (auto& c : cases) {
        SCOPED_TRACE(string(c.before) + " -> " + c.after);
        parallelSetting.set(c.before);
        runTrivialGroup();
        EventNotifier release;
        EventNotifier started;
        atomic<uint32_t> seen{0};
        // -2 is neither a worker id nor the -1 of a thread without one, so a missing write stands
        // out.
        atomic<int32_t> workerId{-2};
        RecordingGroup longGroup;
        FunctionTask longTask([&, waiter = EventWaiter(release)] {
            started.notify();
            waiter.wait();
            seen = workerCount();
            workerId = currentWorkerId();
        });
        longGroup.addTask(longTask);
        scheduleTaskGroup(longGroup);
        EventWaiter(started).wait();
        parallelSetting.set(c.after);
        runTrivialGroup();
        // This thread is no worker, so it already sees the replacement's count while the task is
        // still blocked in the old scheduler.
        EXPECT_EQ(to_string(workerCount()), c.after);
        release.notify();
        longGroup.wait();
        EXPECT_EQ(to_string(seen.load()), c.before);
        // Scheduler workers have ids from 1 up to their count, since 0 belongs to a thread
        // registered by registerWorkerThread().
        EXPECT_GE(workerId.load(), 1);
        EXPECT_LE(workerId.load(), static_cast<int32_t>(seen.load()));
    }
}
//---------------------------------------------------------------------------
TEST_F(SchedulerServiceTest, WorkerTriggersRestartFromATask) {
    constexpr int rounds = 6;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + to_string(round));
        RecordingGroup inner;
        FunctionTask innerTask([] {});
        inner.addTask(innerTask);
        atomic<int32_t> workerId{-2};
        RecordingGroup outer;
        FunctionTask outerTask([&inner, &workerId, round] {
            workerId = currentWorkerId();
            // The fixture starts with 2; even rounds store 3 and odd rounds 2, so the value
            // changes in every round and the nested call has a restart to do.
            parallelSetting.set(round % 2 ? "2" : "3");
            // The restart happens here, on a worker of the old scheduler
            scheduleTaskGroup(inner);
        });
        outer.addTask(outerTask);
        scheduleTaskGroup(outer);
        // The outer task schedules the inner group without waiting for it, so either group may end
        // first and both need a wait.
        outer.wait();
        inner.wait();
        EXPECT_GE(workerId.load(), 1);
        EXPECT_EQ(innerTask.bodyRuns.load(), 1);
    }
}
//---------------------------------------------------------------------------
TEST_F(SchedulerServiceTest, SchedulingDuringRestartsStress) {
    // Threads keep scheduling while another one keeps changing `parallel`;
    // every group ends, whichever scheduler took it
    constexpr int schedulingThreads = 3, groupsPerThread = 40, restarts = 25;
    struct Work {
        RecordingGroup group;
        UnitsTask units{20};
        FunctionTask single{[] {}};
    };
    vector<unique_ptr<Work>> work;
    for (int index = 0; index < schedulingThreads * groupsPerThread; ++index) {
        // Allocating each item on its own keeps the addresses of its group and tasks fixed while
        // the vector grows.
        work.push_back(make_unique<Work>());
        work.back()->group.addTask(work.back()->single);
        work.back()->group.addTask(work.back()->units);
    }
    vector<thread> threads;
    for (int index = 0; index < schedulingThreads; ++index) {
        threads.emplace_back([&work, index] {
            // Each thread has its own block of 40 groups, so no group is scheduled twice: thread 2
            // takes 80 to 119.
            for (int group = 0; group < groupsPerThread; ++group) scheduleTaskGroup(work[index * groupsPerThread + group]->group);
        });
    }
    threads.emplace_back([] {
        for (int restart = 0; restart < restarts; ++restart) {
            // Round 0 stores 1 against the fixture's 2, and the rounds then alternate, so each one
            // changes the value.
            parallelSetting.set(restart % 2 ? "2" : "1");
            runTrivialGroup();
        }
    });
    // After the joins every group has been scheduled, so the waits below have something that can
    // end.
    for (auto& t : threads) t.join();
    for (auto& item : work) {
        item->group.wait();
        // Exact counts, because a group caught in a restart must neither lose work nor run it
        // twice.
        EXPECT_EQ(item->group.doneCalls.load(), 1);
        EXPECT_EQ(item->units.unitsRun.load(), 20);
        EXPECT_EQ(item->single.bodyRuns.load(), 1);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
