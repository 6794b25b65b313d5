#include "rts/execution/SuppliedStatePlanExecution.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "infra/parallel/ParallelTestSupport.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "rts/execution/PlanTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace suppliedstateplanexecutiontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::plantest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// What the steps of the looping plan saw: per step run, the step and the
/// current area
struct AreaRecorder {
    /// (step, current area) in run order
    vector<pair<uint32_t, const uint8_t*>> seen;
    /// Runs of the looping step so far
    uint32_t loops = 0;
};
//---------------------------------------------------------------------------
/// Notes the step and the run's current area
void noteArea(AreaRecorder* recorder, uint8_t* state, uint32_t step)
// The area from the header, as generated code addresses it
{
    recorder->seen.emplace_back(step, reinterpret_cast<GlobalStateHeader*>(state)->currentArea);
}
//---------------------------------------------------------------------------
/// The step after the looping step: back to step 2 once, then on to step 4
/// (a u64: the VM calls (pointer) -> i64)
uint64_t leaveLoop(AreaRecorder* recorder)
// Counts the runs
{
    return ++recorder->loops == 1 ? 2 : 4;
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor noteAreaDescriptor = RuntimeFunctionDescriptor::describe("noteArea", &noteArea, 0);
const RuntimeFunctionDescriptor leaveLoopDescriptor = RuntimeFunctionDescriptor::describe("leaveLoop", &leaveLoop, 0);
//---------------------------------------------------------------------------
/// The steps of the looping plan: 1, 2, 3, 2, 3, 4, then step 4 returns
/// lastNext; step 5 is the cleanup step. Every step notes its area.
constexpr uint32_t cleanupStep = 5;
//---------------------------------------------------------------------------
/// Builds the looping plan
unique_ptr<ExecutionPlan> buildLoopingPlan(AreaRecorder& recorder, uint32_t lastNext)
// Step 1 is also the update step, where a supplied-state run starts
{
    PlanBuilder builder;
    auto step = [&](uint32_t number, auto next) {
        builder.addStep(number, [&recorder, number, next](PlanBuilder::Step& s) {
            s.call(noteAreaDescriptor, {s.address(&recorder), s.state.id, s.i32(static_cast<int32_t>(number))});
            return next(s);
        });
    };
    auto constant = [](uint32_t next) { return [next](PlanBuilder::Step& s) { return s.i32(static_cast<int32_t>(next)); }; };
    step(1, constant(2));
    step(2, constant(3));
    step(3, [&recorder](PlanBuilder::Step& s) { return IRUInt32(IRUInt64(&s.codegen, s.call(leaveLoopDescriptor, {s.address(&recorder)}))).id; });
    step(4, constant(lastNext));
    step(cleanupStep, constant(0));
    auto plan = builder.finish();
    plan->stateSize = sizeof(GlobalStateHeader);
    plan->localStateSlotSize = 1;
    plan->firstStep = 1;
    plan->updateStep = 1;
    plan->destroyStateStep = cleanupStep;
    return plan;
}
//---------------------------------------------------------------------------
/// Three local-state areas of one 64-byte slot each, as a caller keeps them
struct SuppliedAreas {
    /// The storage
    RunStorage storage = RunStorage(3 * 2);
    /// The areas in order
    vector<uint8_t*> areas;

    SuppliedAreas() {
        for (uint32_t index = 0; index < 3; ++index) {
            uint8_t* area = storage[2 * index].bytes;
            reinterpret_cast<LocalStateHeader*>(area)->slotSize = 64;
            areas.push_back(area);
        }
    }
};
//---------------------------------------------------------------------------
/// A switching case: the listed steps and the area index each step run sees
struct SwitchCase {
    const char* name;
    unordered_set<uint32_t> steps;
    /// Per step run in the order 1, 2, 3, 2, 3, 4
    vector<uint32_t> areaIndices;
    /// The index of the next area at the end
    uint32_t next;
};
/// The cases of both run forms
const SwitchCase switchCases[] = {
    {"no listed step is reached", {9}, {0, 0, 0, 0, 0, 0}, 0},
    {"a listed step reached twice takes two states", {2}, {0, 0, 0, 1, 1, 1}, 2},
    {"two listed steps", {1, 3}, {0, 0, 1, 1, 2, 2}, 3},
};
/// The steps of the looping plan in run order
const vector<uint32_t> loopOrder = {1, 2, 3, 2, 3, 4};
//---------------------------------------------------------------------------
/// The expected (step, area) list of a case
vector<pair<uint32_t, const uint8_t*>> expectedSeen(const SwitchCase& c, const SuppliedAreas& supplied)
// Zips the run order with the case's area indices
{
    vector<pair<uint32_t, const uint8_t*>> result;
    for (size_t index = 0; index < loopOrder.size(); ++index) result.emplace_back(loopOrder[index], supplied.areas[c.areaIndices[index]]);
    return result;
}
//---------------------------------------------------------------------------
/// A prepared run state of a plan with one slot per area
struct PreparedRun {
    /// The storage
    RunStorage storage;
    /// Its header
    GlobalStateHeader* header;

    PreparedRun(ExecutionPlan& plan, Transaction* transaction, uint32_t threadCount = 1) : header(plan.prepareRunState(transaction, storage, threadCount, 0)) {}
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(RunPlanSteps, SwitchesSuppliedStatesAtTheListedSteps) {
    for (auto& c : switchCases) {
        SCOPED_TRACE(c.name);
        AreaRecorder recorder;
        auto plan = buildLoopingPlan(recorder, cleanupStep);
        Transaction transaction(nullptr);
        PreparedRun run(*plan, &transaction);
        SuppliedAreas supplied;
        const vector<uint32_t> captureSteps = {3};
        vector<uint8_t*> captured;
        PlanStepsRun options{&supplied.areas, &c.steps, &captureSteps, &captured};

        // The run stops before the cleanup step, which it leaves to the caller
        EXPECT_EQ(runPlanSteps(run.header, &transaction, 1, options), cleanupStep);
        EXPECT_EQ(recorder.seen, expectedSeen(c, supplied));
        // Captured after each run of step 3
        EXPECT_EQ(captured, (vector<uint8_t*>{supplied.areas[c.areaIndices[2]], supplied.areas[c.areaIndices[4]]}));
    }
}
//---------------------------------------------------------------------------
TEST(RunPlanSteps, StopsAtAZeroStepAndRaisesWhenTheStatesRunOut) {
    AreaRecorder recorder;
    auto plan = buildLoopingPlan(recorder, 0);
    Transaction transaction(nullptr);
    PreparedRun run(*plan, &transaction);
    // Without supplied states the run keeps the header's area
    EXPECT_EQ(runPlanSteps(run.header, &transaction, 1), 0u);
    EXPECT_EQ(recorder.seen.size(), loopOrder.size());

    // Step 2 is reached twice, but only one state is supplied
    recorder = {};
    SuppliedAreas supplied;
    vector<uint8_t*> oneArea = {supplied.areas[0]};
    unordered_set<uint32_t> steps = {2};
    PlanStepsRun options{&oneArea, &steps};
    try {
        runPlanSteps(run.header, &transaction, 1, options);
        ADD_FAILURE() << "no error";
    } catch (const RuntimeException& error) {
        EXPECT_EQ(error.sqlState(), "XX000");
    }
    EXPECT_EQ(recorder.seen.size(), 3u);
}
//---------------------------------------------------------------------------
TEST(RunPlanSteps, RunsParallelStepsToCompletionOnTheCallingThread) {
    struct Case {
        const char* name;
        FailPoint failAt;
        vector<uint32_t> events;
    };
    const Case cases[] = {
        {"completes", NoFailure, {InitEvent, FirstEvent, ContinueEvent, FinishEvent}},
        {"a morsel fails", Morsel, {InitEvent, FirstEvent}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr uint64_t morsels = 2000;
        StepRecorder recorder(morsels);
        recorder.failAt = c.failAt;
        recorder.failCode = sqlstate::DivisionByZero;
        recorder.failMorsel = 1500;
        auto plan = buildPipelinePlan(recorder);
        Transaction transaction(nullptr);
        PreparedRun run(*plan, &transaction, 4);
        {
            TransactionContextScope scope(&transaction);
            ExecutionPlan::runInitStep(run.header);
        }
        if (c.failAt == NoFailure) {
            EXPECT_EQ(runPlanSteps(run.header, &transaction, plan->firstStep), 0u);
            for (uint64_t morsel = 0; morsel < morsels; ++morsel)
                if (recorder.visitsOf(morsel) != 1) ADD_FAILURE() << "morsel " << morsel << " ran " << recorder.visitsOf(morsel) << " times";
            // Only the calling thread's slot worked, and the per-object step handed it out
            EXPECT_EQ(recorder.initialized.size(), 1u);
            EXPECT_EQ(recorder.handedOut.size(), 1u);
            EXPECT_EQ(run.header->resultCount, pipeline::resultCount);
        } else {
            EXPECT_THROW(runPlanSteps(run.header, &transaction, plan->firstStep), RuntimeException);
            EXPECT_EQ(run.header->jobConstructed, 0);
        }
        EXPECT_EQ(recorder.events, c.events);
        EXPECT_EQ(recorder.uninitializedRuns.load(), 0u);
        EXPECT_EQ(recorder.jobsConstructed.load(), 1u);
        EXPECT_EQ(recorder.jobsDestroyed.load(), 1u);
        EXPECT_EQ(recorder.transactions, (set<const Transaction*>{&transaction}));
    }
}
//---------------------------------------------------------------------------
/// The scheduler's default kind, for the run on the scheduler
class SuppliedStatePlanExecutionTest : public test::ScheduledTaskGroupTest {};
//---------------------------------------------------------------------------
TEST_P(SuppliedStatePlanExecutionTest, RunsOnTheCallersStatesAndLeavesThem) {
    for (auto& c : switchCases) {
        SCOPED_TRACE(c.name);
        AreaRecorder recorder;
        auto plan = buildLoopingPlan(recorder, 0);
        Transaction viewTransaction(nullptr), caller(nullptr);
        PreparedRun state(*plan, &viewTransaction);
        SuppliedAreas supplied;
        // Memory of the kept states lives in the view's transaction and stays
        constexpr uint64_t keptBytes = 1 << 20;
        viewTransaction.memoryPool.allocate(keptBytes);

        test::RecordingGroup group;
        SuppliedStatePlanExecution execution(*plan, 0, state.header, &supplied.areas, &c.steps);
        execution.start(group, &caller, 1);
        scheduleTaskGroup(group);
        group.wait();

        ASSERT_FALSE(group.reported) << group.reported->what();
        EXPECT_TRUE(execution.result());
        // The run starts at the update step and never runs the cleanup step
        EXPECT_EQ(recorder.seen, expectedSeen(c, supplied));
        EXPECT_EQ(execution.nextState(), c.next);
        EXPECT_GE(viewTransaction.memoryPool.getHeld(), keptBytes) << "the kept states' memory was reset";
    }
}
//---------------------------------------------------------------------------
INSTANTIATE_TEST_SUITE_P(Default, SuppliedStatePlanExecutionTest, ::testing::Values("default"));
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
