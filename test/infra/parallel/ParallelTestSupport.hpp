#pragma once
//---------------------------------------------------------------------------
#include "infra/osdep/ParkingLot.hpp"
#include "infra/parallel/Event.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "infra/util/RuntimeException.hpp"
#include "infra/util/Setting.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
// Shared parts of the tests of the waiting primitives and the scheduler kinds.
// A kind joins the shared task-group tests by instantiating the suite with its
// `scheduler` text:
//   INSTANTIATE_TEST_SUITE_P(Stride, ScheduledTaskGroupTest, ::testing::Values("stride"));
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// Returns once at least count threads are parked on the address
inline void waitForParkedThreads(const void* address, uint32_t count) {
    while (ParkingLot::waiterCount(address) < count) std::this_thread::yield();
}
//---------------------------------------------------------------------------
/// A group that records how it ended and lets a thread wait for the end
class RecordingGroup : public TaskGroup {
    /// Set when the group ended
    EventNotifier ended;
    /// The waiter of ended
    EventWaiter endedWaiter{ended};

    public:
    /// Calls of done
    std::atomic<int> doneCalls{0};
    /// Calls of onError
    std::atomic<int> errorCalls{0};
    /// The error given to onError; written before ended is notified
    std::optional<RuntimeException> reported;
    /// The thread that ended the group; written before ended is notified
    std::thread::id endingThread;

    void done() override {
        endingThread = std::this_thread::get_id();
        ++doneCalls;
        ended.notify();
    }
    void onError(const RuntimeException& error) override {
        endingThread = std::this_thread::get_id();
        reported.emplace(error);
        ++errorCalls;
        ended.notify();
    }
    /// Returns once the group ended
    void wait() const { endedWaiter.wait(); }
    /// Whether the group ended
    bool hasEnded() const { return endedWaiter.isNotified(); }
};
//---------------------------------------------------------------------------
/// An ordered log that tasks on several threads append to
class EventLog {
    /// Guards entries
    mutable std::mutex mutex;
    /// The entries in the order they were appended
    std::vector<std::string> entries;

    public:
    /// Appends an entry
    void add(std::string entry) {
        std::lock_guard lock(mutex);
        entries.push_back(std::move(entry));
    }
    /// The entries so far
    std::vector<std::string> get() const {
        std::lock_guard lock(mutex);
        return entries;
    }
    /// The position of an entry, or -1
    int indexOf(const std::string& entry) const {
        std::lock_guard lock(mutex);
        for (size_t index = 0; index < entries.size(); ++index)
            if (entries[index] == entry) return static_cast<int>(index);
        return -1;
    }
};
//---------------------------------------------------------------------------
/// A single-run task with a function as body that counts its ends
class FunctionTask : public Task {
    /// The body
    std::function<void()> function;

    public:
    /// Runs of the body
    std::atomic<int> bodyRuns{0};
    /// Calls of finish
    std::atomic<int> finishCalls{0};
    /// Calls of abort
    std::atomic<int> abortCalls{0};

    /// Constructor
    explicit FunctionTask(std::function<void()> function, Transaction* transaction = nullptr) : Task(transaction), function(std::move(function)) {}

    void body() override {
        ++bodyRuns;
        function();
    }
    void finish() override { ++finishCalls; }
    void abort() override { ++abortCalls; }
};
//---------------------------------------------------------------------------
/// A task that yields until released, then runs once; counts its picks. It
/// stands for a statement that waits for its client to read its output.
class LatchedTask : public TaskBase {
    /// Set when the single run was handed out
    std::atomic<bool> claimed{false};

    public:
    /// Set to let the task run
    std::atomic<bool> released{false};
    /// Calls of pickWork
    std::atomic<int> picks{0};
    /// Runs
    std::atomic<int> runs{0};
    /// Calls of finish
    std::atomic<int> finishCalls{0};

    LatchedTask() : TaskBase(nullptr) {}

    PickResult pickWork(WorkSlice&) override {
        ++picks;
        if (!released.load()) return PickResult::Yield;
        return claimed.exchange(true) ? PickResult::NothingLeft : PickResult::Picked;
    }
    void run(WorkSlice&) override { ++runs; }
    void finish() override { ++finishCalls; }
};
//---------------------------------------------------------------------------
/// A task with a number of work units that any number of workers share;
/// each unit calls the given function with the unit's number
class UnitsTask : public TaskBase {
    /// The units not yet handed out
    std::atomic<int64_t> remaining;
    /// The work of one unit
    std::function<void(int64_t)> work;

    public:
    /// Units run
    std::atomic<int64_t> unitsRun{0};
    /// Calls of finish
    std::atomic<int> finishCalls{0};
    /// Calls of abort
    std::atomic<int> abortCalls{0};

    /// Constructor
    UnitsTask(int64_t units, std::function<void(int64_t)> work = {}) : TaskBase(nullptr), remaining(units), work(std::move(work)) {}

    PickResult pickWork(WorkSlice& /*slice*/) override { return (remaining.load() > 0) ? PickResult::Picked : PickResult::NothingLeft; }
    void run(WorkSlice& /*slice*/) override {
        int64_t unit = remaining.fetch_sub(1);
        if (unit <= 0) return;
        ++unitsRun;
        if (work) work(unit);
    }
    void finish() override { ++finishCalls; }
    void abort() override { ++abortCalls; }
};
//---------------------------------------------------------------------------
/// Groups of one single-run task each
struct SingleTaskGroups {
    /// The groups
    std::vector<std::unique_ptr<RecordingGroup>> groups;
    /// The task of each group
    std::vector<std::unique_ptr<FunctionTask>> tasks;

    /// Constructor
    explicit SingleTaskGroups(int count) {
        for (int index = 0; index < count; ++index) {
            groups.push_back(std::make_unique<RecordingGroup>());
            tasks.push_back(std::make_unique<FunctionTask>([] {}));
            groups.back()->addTask(*tasks.back());
        }
    }
    /// Whether any group has ended
    bool anyEnded() const {
        for (auto& group : groups)
            if (group->hasEnded()) return true;
        return false;
    }
    /// Waits for every group; each ran its task once and ended without error
    void expectAllDone() const {
        for (size_t index = 0; index < groups.size(); ++index) {
            SCOPED_TRACE("group " + std::to_string(index));
            groups[index]->wait();
            EXPECT_EQ(groups[index]->doneCalls.load(), 1);
            EXPECT_EQ(tasks[index]->bodyRuns.load(), 1);
            EXPECT_EQ(tasks[index]->finishCalls.load(), 1);
        }
    }
};
//---------------------------------------------------------------------------
/// Sets a setting for a test and resets it at the end
class ScopedSetting {
    /// The setting
    Setting& setting;

    public:
    /// Constructor; the text must parse
    ScopedSetting(std::string_view name, std::string_view text) : setting(*findSetting(name)) { EXPECT_TRUE(setting.set(text)) << name << " = " << text; }
    /// Destructor
    ~ScopedSetting() { setting.reset(); }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;
};
//---------------------------------------------------------------------------
/// A fresh process-wide scheduler of the kind named by the test parameter
/// (a `scheduler` text) with four workers, shut down after the test
class ScheduledTaskGroupTest : public ::testing::TestWithParam<const char*> {
    protected:
    /// The workers of the scheduler under test
    static constexpr uint32_t workers = 4;

    /// The kind under test
    std::optional<ScopedSetting> kind;
    /// The worker count under test
    std::optional<ScopedSetting> parallel;

    void SetUp() override {
        shutdownScheduler();
        kind.emplace("scheduler", GetParam());
        parallel.emplace("parallel", std::to_string(workers));
    }
    void TearDown() override {
        shutdownScheduler();
        parallel.reset();
        kind.reset();
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
