/*
 * Checks that a source group added to a target through a TaskGroupFlattener runs and ends as part
 * of the target. The tests fill the source with tasks, call add(), and then run the target, inline
 * on the test's own thread or, in the last test, through a scheduler. A shared EventLog shows the
 * order of task bodies and group ends, while counters in the tasks and groups show how they were
 * closed.
 */
#include "infra/parallel/TaskGroupFlattener.hpp"
#include "ParallelTestSupport.hpp"
#include "infra/util/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace taskgroupflattenertest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A group that logs its end under a name
class LoggingGroup : public RecordingGroup {
    /// The name
    string name;
    /// The log
    EventLog& log;

    public:
    // The parameter hides the member of the same name, so std::move takes from the parameter. The
    // log is held by reference and must outlive the group.
    LoggingGroup(string name, EventLog& log) : name(std::move(name)), log(log) {}
    void done() override {
        // Logged before the base class records the end, so whoever sees the end there also finds
        // the entry.
        log.add(name + " done");
        RecordingGroup::done();
    }
    void onError(const RuntimeException& error) override {
        log.add(name + " error");
        RecordingGroup::onError(error);
    }
};
//---------------------------------------------------------------------------
/// Runs a group to its end on the calling thread, as a worker would
void runToEnd(TaskGroup& group) {
    // Passing false selects the inlining rules of a worker. Ended means that no task was left for
    // a queue; the group still needs finishGroup() to report done or error.
    EXPECT_EQ(runInlineTasks(group, false), InlineEnd::Ended);
    group.finishGroup();
}
//---------------------------------------------------------------------------
TEST(TaskGroupFlattenerTest, SourceRunsInOrderInsideTarget) {
    EventLog log;
    LoggingGroup source("source", log), target("target", log);
    FunctionTask a([&log] { log.add("A"); }), b([&log] { log.add("B"); }), c([&log] { log.add("C"); });
    // addTask() puts a task at the head, so adding c, b, a gives the run order A, B, C.
    for (auto* task : {&c, &b, &a}) source.addTask(*task);

    TaskGroupFlattener flattener(source);
    flattener.add(target);
    // Only the proxy of the first task is in the target, with its flags
    ASSERT_NE(target.peekNext(), nullptr);
    EXPECT_EQ(target.peekNext()->inlineOnWorker, 1);
    // The source has three tasks, yet the target holds one entry for now; b and c are reached
    // during the run.
    EXPECT_EQ(target.peekNext()->getNext(), nullptr);

    runToEnd(target);
    EXPECT_EQ(log.get(), (vector<string>{"A", "B", "C", "source done", "target done"}));
    for (auto* task : {&a, &b, &c}) EXPECT_EQ(task->finishCalls.load(), 1);
}
//---------------------------------------------------------------------------
TEST(TaskGroupFlattenerTest, FailureReachesTheSource) {
    EventLog log;
    LoggingGroup source("source", log), target("target", log);
    FunctionTask a([&log] { log.add("A"); }), c([&log] { log.add("C"); });
    FunctionTask b([] { throw RuntimeException(sqlstate::DivisionByZero, "second failed"); });
    for (auto* task : {&c, &b, &a}) source.addTask(*task);

    TaskGroupFlattener flattener(source);
    flattener.add(target);
    runToEnd(target);

    // B throws without logging, C is not started, and the error is reported to the source before
    // the target.
    EXPECT_EQ(log.get(), (vector<string>{"A", "source error", "target error"}));
    EXPECT_EQ(a.finishCalls.load(), 1);
    EXPECT_EQ(b.abortCalls.load(), 1);
    EXPECT_EQ(b.finishCalls.load(), 0);
    EXPECT_EQ(c.bodyRuns.load() + c.finishCalls.load() + c.abortCalls.load(), 0);
    ASSERT_EQ(source.errorCalls.load(), 1);
    EXPECT_STREQ(source.reported->what(), "second failed");
    EXPECT_EQ(source.reported->sqlState(), "22012");
    EXPECT_STREQ(target.reported->what(), "second failed");
}
//---------------------------------------------------------------------------
TEST(TaskGroupFlattenerTest, EmptySourceIsRefused) {
    RecordingGroup source, target;
    TaskGroupFlattener flattener(source);
    try {
        flattener.add(target);
        ADD_FAILURE() << "no error";
    } catch (const RuntimeException& error) {
        EXPECT_STREQ(error.what(), "may not flatten empty task group");
        EXPECT_EQ(error.sqlState(), "XX000");
    }
    // The refused add() must leave no proxy behind.
    EXPECT_EQ(target.peekNext(), nullptr);
}
//---------------------------------------------------------------------------
TEST(TaskGroupFlattenerTest, ChainOfFlatteners) {
    // The middle group holds proxies, which are proxied again
    EventLog log;
    LoggingGroup source("source", log), middle("middle", log), target("target", log);
    FunctionTask a([&log] { log.add("A"); }), b([&log] { log.add("B"); });
    source.addTask(b);
    source.addTask(a);
    TaskGroupFlattener inner(source), outer(middle);
    // The middle group has to be filled first: outer.add() on a still empty middle would throw, as
    // the test above shows.
    inner.add(middle);
    outer.add(target);
    runToEnd(target);
    EXPECT_EQ(log.get(), (vector<string>{"A", "B", "source done", "middle done", "target done"}));
}
//---------------------------------------------------------------------------
TEST_P(ScheduledTaskGroupTest, FlattenedSourceRunsInTarget) {
    // Multi-unit tasks are worked on by several workers through the proxies
    constexpr int tasks = 3;
    constexpr int64_t units = 200;
    EventLog log;
    LoggingGroup source("source", log), target("target", log);
    // The group links the task objects themselves, so unique_ptr keeps their addresses fixed while
    // the vector grows.
    vector<unique_ptr<UnitsTask>> sourceTasks;
    for (int index = 0; index < tasks; ++index) {
        sourceTasks.push_back(make_unique<UnitsTask>(units));
        source.addTask(*sourceTasks.back());
    }
    TaskGroupFlattener flattener(source);
    flattener.add(target);
    scheduleTaskGroup(target);
    target.wait();
    // The unit tasks do not log, so the two group ends are the only entries, the source first.
    EXPECT_EQ(log.get(), (vector<string>{"source done", "target done"}));
    for (auto& task : sourceTasks) {
        EXPECT_EQ(task->unitsRun.load(), units);
        EXPECT_EQ(task->finishCalls.load(), 1);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
