#include "rts/execution/PlanExecution.hpp"
#include "infra/parallel/ParallelTestSupport.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "rts/transaction/ExecutionTrace.hpp"
#include "rts/execution/OutputGate.hpp"
#include "rts/execution/PlanTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <string>
#include <vector>
#include <unistd.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace planexecutiontest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::plantest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The workers of the scheduler under test
constexpr uint32_t planWorkers = 16;
//---------------------------------------------------------------------------
/// How a plan run ended
struct RunOutcome {
    /// The group's error, if any
    std::optional<RuntimeException> error;
    /// PlanExecution::result
    std::optional<uint64_t> result;
    /// The worker count of the run's header
    uint32_t threadCount = 0;
};
//---------------------------------------------------------------------------
/// Runs a plan to its end in a group of its own on the process-wide scheduler
RunOutcome runPlan(ExecutionPlan& plan, Transaction& transaction, uint8_t allowParallel = 1)
// Waits for the group's end
{
    test::RecordingGroup group;
    PlanExecution run(plan, 1);
    run.start(group, &transaction, allowParallel);
    scheduleTaskGroup(group);
    group.wait();
    return {group.reported, run.result(), run.getHeader() ? run.getHeader()->threadCount : 0};
}
//---------------------------------------------------------------------------
/// Checks that every local state initialised was destroyed exactly once
void expectStatesDestroyedOnce(StepRecorder& recorder)
// Compares the two maps
{
    for (auto& [slot, count] : recorder.initialized) {
        EXPECT_EQ(count, 1) << "a local state was initialised twice";
        EXPECT_EQ(recorder.destroyed.count(slot) ? recorder.destroyed.at(slot) : 0, 1) << "an initialised local state was not destroyed once";
    }
    EXPECT_EQ(recorder.destroyed.size(), recorder.initialized.size()) << "a local state was destroyed without being initialised";
}
//---------------------------------------------------------------------------
/// A scheduler kind with 16 workers for each test, shut down after it
class PlanExecutionTest : public test::ScheduledTaskGroupTest {
    protected:
    void SetUp() override {
        ScheduledTaskGroupTest::SetUp();
        parallel.emplace("parallel", std::to_string(planWorkers));
    }
};
//---------------------------------------------------------------------------
TEST_P(PlanExecutionTest, RunsEveryMorselAndEveryStateExactlyOnce) {
    // Bounded stress: a parallel step over a counting job and a per-object
    // step over the initialised local states, repeated a few times
    for (uint64_t morsels : {uint64_t(0), uint64_t(1), uint64_t(5000), uint64_t(100000)}) {
        SCOPED_TRACE("morsels " + std::to_string(morsels));
        StepRecorder recorder(morsels);
        recorder.poolBytes = 1 << 20;
        auto plan = buildPipelinePlan(recorder);
        Transaction transaction(nullptr);
        RunOutcome outcome = runPlan(*plan, transaction);

        ASSERT_FALSE(outcome.error) << outcome.error->what();
        EXPECT_EQ(outcome.result, pipeline::resultCount);
        EXPECT_EQ(outcome.threadCount, planWorkers);
        EXPECT_EQ(recorder.events, (std::vector<uint32_t>{InitEvent, FirstEvent, ContinueEvent, FinishEvent, DestroyEvent}));
        EXPECT_EQ(recorder.transactions, (std::set<const Transaction*>{&transaction}));
        for (uint64_t morsel = 0; morsel < morsels; ++morsel)
            if (recorder.visitsOf(morsel) != 1) ADD_FAILURE() << "morsel " << morsel << " ran " << recorder.visitsOf(morsel) << " times";
        EXPECT_EQ(recorder.uninitializedRuns.load(), 0u);
        EXPECT_EQ(recorder.jobsConstructed.load(), 1u);
        EXPECT_EQ(recorder.jobsDestroyed.load(), 1u);
        EXPECT_EQ(recorder.initialized.empty(), morsels == 0);
        expectStatesDestroyedOnce(recorder);
        // Every state initialised before the per-object step went out exactly once
        for (auto& [state, count] : recorder.handedOut) {
            EXPECT_EQ(count, 1) << "a state was handed out twice";
            EXPECT_TRUE(recorder.initialized.count(state)) << "an uninitialised state was handed out";
        }
        for (auto* state : recorder.initializedBeforeHandout) EXPECT_TRUE(recorder.handedOut.count(state)) << "an initialised state was not handed out";
        EXPECT_LT(transaction.memoryPool.getTotal(), recorder.poolBytes) << "the memory pool was not reset";
    }
}
//---------------------------------------------------------------------------
TEST_P(PlanExecutionTest, FailureCleansUpAndReportsTheError) {
    struct Case {
        const char* name;
        FailPoint failAt;
        const char* sqlState;
        std::vector<uint32_t> events;
        uint32_t jobs;
    };
    const Case cases[] = {
        {"init step", InitState, "22012", {InitEvent, DestroyEvent}, 0},
        {"serial step", FirstStep, "22003", {InitEvent, FirstEvent, DestroyEvent}, 1},
        {"local state initialisation", LocalInit, "23502", {InitEvent, FirstEvent, DestroyEvent}, 1},
        {"morsel", Morsel, "22P02", {InitEvent, FirstEvent, DestroyEvent}, 1},
        {"continuation step", Continuation, "21000", {InitEvent, FirstEvent, ContinueEvent, DestroyEvent}, 1},
        {"destroy step", DestroyState, "54000", {InitEvent, FirstEvent, ContinueEvent, FinishEvent, DestroyEvent}, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        StepRecorder recorder(4000);
        recorder.failAt = c.failAt;
        recorder.failCode = packSqlState(c.sqlState);
        recorder.failMorsel = 1234;
        recorder.poolBytes = 1 << 20;
        auto plan = buildPipelinePlan(recorder);
        Transaction transaction(nullptr);
        // Memory taken before the run goes with the pool's reset too
        transaction.memoryPool.allocate(recorder.poolBytes);
        RunOutcome outcome = runPlan(*plan, transaction);

        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->sqlState(), c.sqlState) << outcome.error->what();
        EXPECT_FALSE(outcome.result);
        EXPECT_EQ(recorder.events, c.events);
        EXPECT_EQ(recorder.jobsConstructed.load(), c.jobs);
        EXPECT_EQ(recorder.jobsDestroyed.load(), c.jobs);
        expectStatesDestroyedOnce(recorder);
        EXPECT_LT(transaction.memoryPool.getTotal(), recorder.poolBytes) << "the memory pool was not reset";
    }
}
//---------------------------------------------------------------------------
TEST_P(PlanExecutionTest, RunPastTheMemoryLimitFailsAndReleasesAllItHeld) {
    // Every morsel keeps 64 KiB (a large block of the pool) until the run ends
    struct Case {
        const char* name;
        uint64_t limit;
        const char* sqlState;
    };
    const Case cases[] = {
        {"within the limit", uint64_t(1) << 30, ""},
        {"past the limit", uint64_t(16) << 20, "53200"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        StepRecorder recorder(2000);
        recorder.morselPoolBytes = 65536;
        auto plan = buildPipelinePlan(recorder);
        Transaction transaction(nullptr);
        transaction.memoryBudget.startStatement(c.limit);
        RunOutcome outcome = runPlan(*plan, transaction);

        EXPECT_EQ(outcome.error ? outcome.error->sqlState() : "", c.sqlState);
        expectStatesDestroyedOnce(recorder);
        EXPECT_EQ(recorder.jobsDestroyed.load(), 1u);
        // The peak stays near the limit (a worker's block may round up past
        // it after its charge passed); afterwards nothing is charged or held
        EXPECT_GE(transaction.memoryBudget.getPeak(), *c.sqlState ? c.limit - planWorkers * 70000 : 2000 * 65536);
        EXPECT_LE(transaction.memoryBudget.getPeak(), c.limit + planWorkers * 16384);
        EXPECT_EQ(transaction.memoryBudget.getUsed(), 0u);
        EXPECT_EQ(transaction.memoryPool.getHeld(), 0u);
    }
}
//---------------------------------------------------------------------------
TEST_P(PlanExecutionTest, WithoutParallelismOneThreadRunsEveryMorsel) {
    StepRecorder recorder(3000);
    auto plan = buildPipelinePlan(recorder);
    Transaction transaction(nullptr);
    RunOutcome outcome = runPlan(*plan, transaction, 0);

    ASSERT_FALSE(outcome.error) << outcome.error->what();
    EXPECT_EQ(outcome.result, pipeline::resultCount);
    for (uint64_t morsel = 0; morsel < recorder.morselCount; ++morsel) ASSERT_EQ(recorder.visitsOf(morsel), 1u) << "morsel " << morsel;
    // Every morsel ran on the local state of worker 0
    ASSERT_EQ(recorder.initialized.size(), 1u);
    expectStatesDestroyedOnce(recorder);
    EXPECT_EQ(recorder.handedOut.size(), 1u);
}
//---------------------------------------------------------------------------
/// A backend over compiled steps that records the progress calls of parallel steps
class ObservingBackend final : public Backend {
    /// The backend that compiled the steps
    std::unique_ptr<Backend> compiled;

    protected:
    bool compileFunctions(const std::shared_ptr<IRProgram>& /*program*/, const uint32_t* /*functionIds*/, uint32_t /*count*/) override { return false; }

    public:
    /// The steps whose parallel step began, in order; written by one thread at a time
    std::vector<const FunctionHandle*> begun;
    /// The flags endStep received, in order
    std::vector<bool> ended;
    /// Progress reports and reports outside [0, 1] or of a wrong worker
    std::atomic<uint32_t> reports{0}, badReports{0};
    /// Calls of stopStep
    std::atomic<uint32_t> stops{0};
    /// The run the reports must name
    std::atomic<PlanExecution*> expectedRun{nullptr};

    /// Constructor
    explicit ObservingBackend(std::unique_ptr<Backend> compiled) : compiled(std::move(compiled)) {}

    FunctionHandle& lookup(CallSignature signature, uint32_t functionId, FunctionHandle& handle) override { return compiled->lookup(signature, functionId, handle); }
    bool beginStep(FunctionHandle* step) override {
        begun.push_back(step);
        // The first parallel step is observed, the second is not
        return begun.size() == 1;
    }
    void reportProgress(BackendRun& run, uint32_t worker, double progress) override {
        ++reports;
        if (progress < 0 || progress > 1 || worker >= planWorkers || (expectedRun.load() && &run != expectedRun.load())) ++badReports;
    }
    void stopStep() override { ++stops; }
    void endStep(bool began) override { ended.push_back(began); }
};
//---------------------------------------------------------------------------
TEST_P(PlanExecutionTest, BackendObservesEachParallelStep) {
    StepRecorder recorder(2000);
    auto plan = buildPipelinePlan(recorder);
    auto* backend = new ObservingBackend(std::move(plan->backend));
    plan->backend.reset(backend);
    Transaction transaction(nullptr);
    test::RecordingGroup group;
    {
        PlanExecution run(*plan, 1);
        backend->expectedRun = &run;
        run.start(group, &transaction, 1);
        scheduleTaskGroup(group);
        group.wait();
        ASSERT_FALSE(group.reported) << group.reported->what();
    }
    using namespace pipeline;
    EXPECT_EQ(backend->begun, (std::vector<const FunctionHandle*>{&plan->steps[body], &plan->steps[perObjectBody]}));
    EXPECT_EQ(backend->ended, (std::vector<bool>{true, false}));
    EXPECT_GE(backend->reports.load(), recorder.morselCount);
    EXPECT_EQ(backend->badReports.load(), 0u);
    EXPECT_GE(backend->stops.load(), 1u);
}
//---------------------------------------------------------------------------
/// An output gate that holds back until released and counts the questions
class HeldGate final : public OutputGate {
    public:
    /// Cleared to let the morsels through
    std::atomic<bool> held{true};
    /// Calls of holdsBack
    mutable std::atomic<uint64_t> asked{0};

    bool holdsBack() const override {
        ++asked;
        return held.load();
    }
};
//---------------------------------------------------------------------------
TEST_P(PlanExecutionTest, HeldOutputStopsNewMorselsWithoutSpinning) {
    // The default kind runs untimed slices, which cannot wait and pick on
    if (std::string(GetParam()) == "default") GTEST_SKIP() << "untimed slices are not held back";
    constexpr uint64_t morsels = 5000;
    StepRecorder recorder(morsels);
    auto plan = buildPipelinePlan(recorder);
    Transaction transaction(nullptr);
    test::RecordingGroup group;
    HeldGate gate;
    PlanExecution run(*plan, 1);
    run.setOutputGate(&gate);
    run.start(group, &transaction, 1);
    scheduleTaskGroup(group);
    // Every worker has met the closed gate
    while (gate.asked.load() < planWorkers) std::this_thread::yield();
    // The workers try again now and then, but do not spin on the step
    auto start = std::chrono::steady_clock::now();
    uint64_t askedBefore = gate.asked.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    uint64_t asked = gate.asked.load() - askedBefore;
    double millis = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // At most one question per worker and half millisecond, with room to spare
    EXPECT_LT(static_cast<double>(asked), planWorkers * (millis / 0.5 + 4)) << asked << " questions in " << millis << " ms";
    EXPECT_FALSE(group.hasEnded());
    uint64_t visited = 0;
    for (uint64_t morsel = 0; morsel < morsels; ++morsel) visited += recorder.visitsOf(morsel);
    EXPECT_EQ(visited, 0u);
    // Released, the run completes with every morsel once
    gate.held = false;
    group.wait();
    ASSERT_FALSE(group.reported) << group.reported->what();
    EXPECT_EQ(run.result(), pipeline::resultCount);
    for (uint64_t morsel = 0; morsel < morsels; ++morsel)
        if (recorder.visitsOf(morsel) != 1) ADD_FAILURE() << "morsel " << morsel << " ran " << recorder.visitsOf(morsel) << " times";
    expectStatesDestroyedOnce(recorder);
}
//---------------------------------------------------------------------------
INSTANTIATE_TEST_SUITE_P(Default, PlanExecutionTest, ::testing::Values("default"));
INSTANTIATE_TEST_SUITE_P(Stride, PlanExecutionTest, ::testing::Values("stride"));
INSTANTIATE_TEST_SUITE_P(Fifo, PlanExecutionTest, ::testing::Values("fifo"));
//---------------------------------------------------------------------------
/// The serial events of the small plans below
std::vector<uint32_t>* smallPlanEvents = nullptr;
//---------------------------------------------------------------------------
/// Appends an event of a small plan; only one thread runs serial steps at a time
void noteSmall(uint32_t tag)
// The test reads the events after the run
{
    smallPlanEvents->push_back(tag);
}
const RuntimeFunctionDescriptor noteSmallDescriptor = RuntimeFunctionDescriptor::describe("noteSmall", &noteSmall, 0);
//---------------------------------------------------------------------------
/// The task a step adds to its group
std::optional<test::FunctionTask> addedTask;
/// Whether the added task fails
bool addedTaskFails = false;
//---------------------------------------------------------------------------
/// Adds a task to the group of the calling worker's task, as a nested statement does
void addTaskToGroup()
// The task notes event 99 when it runs, then fails when asked
{
    addedTask.emplace([] {
        smallPlanEvents->push_back(99);
        if (addedTaskFails) throw RuntimeException(sqlstate::UndefinedTable, "added task failed on purpose");
    });
    currentTask()->getGroup()->addTask(*addedTask);
}
const RuntimeFunctionDescriptor addTaskDescriptor = RuntimeFunctionDescriptor::describe("addTaskToGroup", &addTaskToGroup, 0);
//---------------------------------------------------------------------------
/// Plans of a few serial steps that note their number
class SmallPlanTest : public ::testing::Test {
    protected:
    /// The events
    std::vector<uint32_t> events;
    /// The transaction
    Transaction transaction{nullptr};

    void SetUp() override { smallPlanEvents = &events; }
    void TearDown() override {
        smallPlanEvents = nullptr;
        addedTask.reset();
        addedTaskFails = false;
    }

    /// A step that notes its number and continues at next
    static void addNotingStep(PlanBuilder& builder, uint32_t number, int32_t next) {
        builder.addStep(number, [=](PlanBuilder::Step& s) {
            s.call(noteSmallDescriptor, {s.i32(static_cast<int32_t>(number))});
            return s.i32(next);
        });
    }
    /// Completes a plan of init step 1, first step 2 and destroy step 9
    static std::unique_ptr<ExecutionPlan> finishPlan(PlanBuilder& builder) {
        addNotingStep(builder, 1, 0);
        addNotingStep(builder, 9, 0);
        auto plan = builder.finish();
        plan->stateSize = sizeof(GlobalStateHeader);
        plan->localStateSlotSize = 1;
        plan->initStateStep = 1;
        plan->firstStep = 2;
        plan->destroyStateStep = 9;
        return plan;
    }
};
//---------------------------------------------------------------------------
TEST_F(SmallPlanTest, FirstStepEndingThePlanCompletes) {
    PlanBuilder builder;
    addNotingStep(builder, 2, 0);
    auto plan = finishPlan(builder);
    plan->singleThreaded = 1;
    RunOutcome outcome = runPlan(*plan, transaction);
    ASSERT_FALSE(outcome.error) << outcome.error->what();
    EXPECT_EQ(outcome.result, 0u);
    EXPECT_EQ(events, (std::vector<uint32_t>{1, 2, 9}));
    // A single-threaded plan has one slot whatever the scheduler's workers
    EXPECT_EQ(outcome.threadCount, 1u);
}
//---------------------------------------------------------------------------
TEST_F(SmallPlanTest, AddedTaskRunsBeforeThePlanContinues) {
    PlanBuilder builder;
    builder.addStep(2, [](PlanBuilder::Step& s) {
        s.call(noteSmallDescriptor, {s.i32(2)});
        s.call(addTaskDescriptor, {});
        return s.i32(3);
    });
    addNotingStep(builder, 3, 4);
    addNotingStep(builder, 4, 0);
    auto plan = finishPlan(builder);
    RunOutcome outcome = runPlan(*plan, transaction);
    ASSERT_FALSE(outcome.error) << outcome.error->what();
    EXPECT_TRUE(outcome.result);
    // The states are created once: step 1 runs only at the start
    EXPECT_EQ(events, (std::vector<uint32_t>{1, 2, 99, 3, 4, 9}));
    EXPECT_EQ(addedTask->bodyRuns.load(), 1);
}
//---------------------------------------------------------------------------
TEST_F(SmallPlanTest, RunAbandonedByAFailedAddedTaskIsCleanedUp) {
    // The failed task stops the group before the run continues; the run's
    // states are destroyed with it and the memory pool is reset
    PlanBuilder builder;
    builder.addStep(2, [](PlanBuilder::Step& s) {
        s.call(noteSmallDescriptor, {s.i32(2)});
        s.call(addTaskDescriptor, {});
        return s.i32(3);
    });
    addNotingStep(builder, 3, 0);
    auto plan = finishPlan(builder);
    addedTaskFails = true;
    transaction.memoryPool.allocate(1 << 20);
    RunOutcome outcome = runPlan(*plan, transaction);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->sqlState(), "42P01");
    EXPECT_FALSE(outcome.result);
    EXPECT_EQ(events, (std::vector<uint32_t>{1, 2, 99, 9}));
    EXPECT_LT(transaction.memoryPool.getTotal(), uint64_t(1 << 20));
}
//---------------------------------------------------------------------------
TEST_F(SmallPlanTest, TracedRunRecordsStepsMorselsAndNames) {
    test::ScopedSetting steps("tracesteps", "on");
    test::ScopedSetting morsels("tracemorsels", "on");
    StepRecorder recorder(300);
    auto plan = buildPipelinePlan(recorder);
    plan->stepNames.resize(plan->steps.size());
    for (uint32_t step = 1; step < plan->steps.size(); ++step) plan->stepNames[step] = "s" + std::to_string(step);
    // The completed run writes its dump file into the working directory
    auto saved = std::filesystem::current_path();
    auto directory = std::filesystem::temp_directory_path() / ("plantrace" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    std::filesystem::current_path(directory);
    testing::internal::CaptureStderr();
    RunOutcome outcome = runPlan(*plan, transaction);
    std::string diagnostics = testing::internal::GetCapturedStderr();
    std::filesystem::current_path(saved);
    ASSERT_FALSE(outcome.error) << outcome.error->what();
    ASSERT_TRUE(transaction.getExecutionTrace().getDumpNumber());
    std::string file = "dump" + std::to_string(*transaction.getExecutionTrace().getDumpNumber()) + ".trace";
    EXPECT_TRUE(std::filesystem::exists(directory / file));
    std::filesystem::remove_all(directory);
    EXPECT_NE(diagnostics.find("{\"morseltrace\":\"" + file + "\",\"steps\":[{\"id\":" + std::to_string(pipeline::destroyState) + ","), std::string::npos) << diagnostics;
    EXPECT_NE(diagnostics.find("\"name\":\"s6\""), std::string::npos) << diagnostics;

    ExecutionTrace& trace = transaction.getExecutionTrace();
    std::vector<uint32_t> stepOrder;
    for (auto& event : trace.getStepEvents()) {
        stepOrder.push_back(event.step);
        EXPECT_NE(event.end, 0) << "step " << event.step << " did not end";
    }
    using namespace pipeline;
    EXPECT_EQ(stepOrder, (std::vector<uint32_t>{initState, first, body, continuation, perObjectBody, finish, destroyState}));
    // One morsel event per morsel of the parallel body, on the workers' threads;
    // the serial steps on thread 0
    uint64_t bodyEvents = 0, serialEvents = 0;
    for (uint32_t thread = 0; thread < trace.getThreadCount(); ++thread) {
        trace.forEachMorselEvent(thread, [&](const TraceEvent& event) {
            EXPECT_EQ(event.thread(), thread);
            EXPECT_NE(event.end, 0);
            if (event.step == body) ++bodyEvents;
            if (event.step == initState || event.step == first || event.step == continuation || event.step == finish || event.step == destroyState) {
                EXPECT_EQ(thread, 0u);
                ++serialEvents;
            }
        });
    }
    EXPECT_EQ(bodyEvents, recorder.morselCount);
    EXPECT_EQ(serialEvents, 5u);
    EXPECT_EQ(trace.getStepNames().at(body), "s6");
    EXPECT_EQ(trace.getStepNames().count(localInit), 0u) << "only steps with step events are named";
}
//---------------------------------------------------------------------------
TEST_F(SmallPlanTest, TracedRunNamesStepsByItsOwnPlan) {
    // Runs of two plans in one transaction: the second names its steps
    // after its own plan, not after the plan that ran first; a second run of
    // a plan keeps the names
    test::ScopedSetting steps("tracesteps", "on");
    StepRecorder recorder(50);
    auto first = buildPipelinePlan(recorder);
    auto second = buildPipelinePlan(recorder);
    for (auto* plan : {first.get(), second.get()}) {
        plan->stepNames.resize(plan->steps.size());
        for (uint32_t step = 1; step < plan->steps.size(); ++step) plan->stepNames[step] = (plan == first.get() ? "a" : "b") + std::to_string(step);
    }
    ExecutionTrace& trace = transaction.getExecutionTrace();
    struct Case {
        ExecutionPlan* plan;
        const char* name;
    } cases[] = {{first.get(), "a6"}, {second.get(), "b6"}, {second.get(), "b6"}, {first.get(), "a6"}};
    for (auto& c : cases) {
        testing::internal::CaptureStderr();
        RunOutcome outcome = runPlan(*c.plan, transaction);
        std::string diagnostics = testing::internal::GetCapturedStderr();
        ASSERT_FALSE(outcome.error) << outcome.error->what();
        EXPECT_EQ(trace.getStepNames().at(pipeline::body), c.name);
        EXPECT_NE(diagnostics.find(std::string("\"name\":\"") + c.name + "\""), std::string::npos) << diagnostics;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
