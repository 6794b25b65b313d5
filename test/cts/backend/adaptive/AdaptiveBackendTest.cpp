#include "cts/backend/adaptive/AdaptiveBackend.hpp"
#include "AdaptiveTestSupport.hpp"
#include "cts/backend/BackendCorpus.hpp"
#include "../llvm/HeldCodeGeneration.hpp"
#include "cts/ir/IRFunction.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include "rts/execution/PlanExecution.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <memory>
#include <optional>
#include <thread>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace adaptivebackendtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::adaptivetest;
using talvo::backendtest::BackendCorpusTest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The adaptive backend without hooks
std::unique_ptr<Backend> makeAdaptiveBackend() {
    return std::make_unique<AdaptiveBackend>();
}
//---------------------------------------------------------------------------
/// Milliseconds as clock nanoseconds
constexpr int64_t ms(double value) {
    return static_cast<int64_t>(value * 1e6);
}
//---------------------------------------------------------------------------
/// The step program compiled adaptively, with a test clock, a fixed
/// compile-time estimate and scripted upgrades
class AdaptiveBackendTest : public ::testing::Test {
    protected:
    /// The program
    StepProgram program = buildStepProgram();
    /// The upgrades' script
    UpgradeScript script;
    /// The backend
    AdaptiveBackend backend;
    /// The time the backend sees, in nanoseconds
    /// (steps begin 10 ms before the first reports, past the warm-up)
    std::atomic<int64_t> now{ms(990)};
    /// The optimised compile time the backend assumes, in milliseconds
    double estimate = 50;
    /// The handle of the step, as the plan's step table holds it
    FunctionHandle step;
    /// A plan and a run to report for
    ExecutionPlan plan;
    PlanExecution run{plan, 1};

    void SetUp() override {
        script.adaptive = &backend;
        AdaptiveHooks hooks = scriptedHooks(script);
        hooks.clock = [this] { return now.load(); };
        hooks.estimate = [this](const IRProgram&, const std::vector<uint32_t>&) { return estimate; };
        backend.setHooks(std::move(hooks));
        std::vector<uint32_t> ids{program.step};
        program.program->collectCalledFunctions(ids, true, false);
        backend.compile(std::shared_ptr<IRProgram>(program.program), ids.data(), static_cast<uint32_t>(ids.size()));
        backend.lookup(CallSignature::PlanStep, program.step, step);
    }

    /// The program compiled by another backend with the fixture's clock and
    /// estimate, workers workers, the script's upgrades and gains learnt in
    /// memory (null: the script's own); handle leads to the step
    std::unique_ptr<AdaptiveBackend> compileAgain(UpgradeScript& upgrades, uint32_t workers, FunctionHandle& handle, std::shared_ptr<StepGainMemory> memory = nullptr) {
        auto adaptive = std::make_unique<AdaptiveBackend>();
        upgrades.adaptive = adaptive.get();
        AdaptiveHooks hooks = scriptedHooks(upgrades);
        hooks.clock = [this] { return now.load(); };
        hooks.estimate = [this](const IRProgram&, const std::vector<uint32_t>&) { return estimate; };
        hooks.workers = workers;
        if (memory) hooks.gains = std::move(memory);
        adaptive->setHooks(std::move(hooks));
        std::vector<uint32_t> ids{program.step};
        program.program->collectCalledFunctions(ids, true, false);
        adaptive->compile(std::shared_ptr<IRProgram>(program.program), ids.data(), static_cast<uint32_t>(ids.size()));
        adaptive->lookup(CallSignature::PlanStep, program.step, handle);
        return adaptive;
    }
    /// A memory that learnt the one-worker step's shape: the gain (none: no
    /// gain measured), then the machine-code times in turn
    std::shared_ptr<StepGainMemory> rememberedShape(std::optional<double> gain, std::initializer_list<double> machineTimes) {
        auto memory = std::make_shared<StepGainMemory>();
        if (gain) memory->learn(shapeOfStep(), *gain, *gain);
        for (double time : machineTimes) memory->learnMachineTime(shapeOfStep(), time, AdaptiveBackend::optimizedSpeedup);
        return memory;
    }
    /// The shape of the step on one worker
    uint64_t shapeOfStep() {
        std::vector<uint32_t> ids{program.step};
        program.program->collectCalledFunctions(ids, true, false);
        return AdaptiveBackend::stepShape(*program.program, ids, 1);
    }
    /// Compiles again on one worker with the memory, begins the step and
    /// reports 0.1 at 1000 ms, 10 ms in
    std::unique_ptr<AdaptiveBackend> firstReport(UpgradeScript& upgrades, FunctionHandle& handle, std::shared_ptr<StepGainMemory> memory) {
        auto compiled = compileAgain(upgrades, 1, handle, std::move(memory));
        now = ms(990);
        EXPECT_TRUE(compiled->beginStep(&handle));
        now = ms(1000);
        compiled->reportProgress(run, 0, 0.1);
        return compiled;
    }
    /// Calls the step through a handle
    static uint32_t call(FunctionHandle& handle, uint64_t a, uint64_t b) { return reinterpret_cast<CallSignatureType<CallSignature::PlanStep>::type>(handle.entry)(&handle, a, b); }
    /// The record of a handle
    static AdaptiveFunctionRecord& recordOf(const FunctionHandle& handle) { return *static_cast<AdaptiveFunctionRecord*>(handle.context); }
    /// Reports progress at a time
    void report(double atMillis, double progress, uint32_t worker = 0) {
        now = ms(atMillis);
        backend.reportProgress(run, worker, progress);
    }
    /// Begins the step, reports a baseline and then a progress that the rule
    /// upgrades on (the worked decision)
    void beginAndUpgrade() {
        ASSERT_TRUE(backend.beginStep(&step));
        report(1000, 0.1);
        report(1100, 0.2);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
INSTANTIATE_TEST_SUITE_P(Adaptive, BackendCorpusTest, ::testing::ValuesIn(talvo::backendtest::corpusParameters(makeAdaptiveBackend)), talvo::backendtest::corpusParameterName);
//---------------------------------------------------------------------------
TEST(AdaptiveDecision, PredictsTheRemainingTimeAgainstTheCompile) {
    struct Case {
        const char* name;
        double progress, startProgress, elapsed;
        uint32_t threads;
        double estimate;
        double remaining, after, optimizedTotal;
        bool upgrade;
    };
    // The optimised code runs the rest at optimizedSpeedup times the speed;
    // the compile is charged at compileRisk times its estimate
    constexpr double g = AdaptiveBackend::optimizedSpeedup;
    constexpr double k = AdaptiveBackend::compileRisk;
    const Case cases[] = {
        // 0.001 per ms: 800 ms remain; 762.5 after a 50 ms compile by one of four workers
        {"worked", 0.2, 0.1, 100, 4, 50 / k, 800, 762.5, 50 + 762.5 / g, true},
        {"compile longer than the rest", 0.2, 0.1, 100, 4, 900 / k, 800, 125, 900 + 125 / g, false},
        // Estimated at 300 ms it would pay (659 ms), charged at 600 it does not
        {"pays only if the compile keeps to its estimate", 0.2, 0.1, 100, 4, 300, 800, 350, 600 + 350 / g, false},
        // One worker: nobody continues during the compile
        {"one worker", 0.2, 0.1, 100, 1, 50, 800, 800, 50 * k + 800 / g, true},
        // One worker: 800 ms against 500 at the optimised speed pay a compile
        // charged below 300 ms, not one estimated below 300 ms
        {"one worker: pays by more than the charged compile", 0.2, 0.1, 100, 1, 299 / k, 800, 800, 299 + 800 / g, true},
        {"one worker: pays by less than the charged compile", 0.2, 0.1, 100, 1, 301 / k, 800, 800, 301 + 800 / g, false},
        {"one worker: pays by less than compileRisk times the estimate", 0.2, 0.1, 100, 1, 250, 800, 800, 250 * k + 800 / g, false},
        {"two workers: charged at compileRisk times the estimate", 0.2, 0.1, 100, 2, 250, 800, 800 - 250 * k / 2, 250 * k + (800 - 250 * k / 2) / g, false},
        // The compile plus what remains after it at the optimised speed
        {"little left", 0.9, 0.8, 100, 4, 50 / k, 100, 62.5, 50 + 62.5 / g, true},
        {"the gain does not repay the compile", 0.9, 0.8, 100, 4, 75 / k, 100, 43.75, 75 + 43.75 / g, false},
        {"one worker: the gain does not repay the compile", 0.9, 0.8, 100, 1, 40, 100, 100, 40 * k + 100 / g, false},
        {"almost done", 0.99, 0.98, 100, 4, 9 / k, 100, 93.25, 9 + 93.25 / g, true},
        {"no progress", 0.1, 0.1, 100, 4, 5 / k, 0, 0, 5, false},
        {"going back", 0.1, 0.2, 100, 4, 5 / k, 0, 0, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdaptiveBackend::Decision decision = AdaptiveBackend::decide(c.progress, c.startProgress, c.elapsed, c.threads, c.estimate);
        EXPECT_NEAR(decision.remaining, c.remaining, 1e-6);
        EXPECT_NEAR(decision.after, c.after, 1e-6);
        EXPECT_NEAR(decision.optimizedTotal, c.optimizedTotal, 1e-6);
        EXPECT_EQ(decision.upgrade, c.upgrade);
    }
}
//---------------------------------------------------------------------------
TEST(CompileTimeCalibration, LearnsHowMuchLongerCompilesTake) {
    // Each step: a compile estimated and measured in milliseconds, then the
    // factor and what an estimate of 2 ms becomes
    struct Step {
        const char* name;
        double estimated, measured;
        double factor, appliedToTwo;
    };
    const Step steps[] = {
        {"five times the estimate: halfway there", 10, 50, 3, 6},
        {"as estimated: halfway back", 10, 10, 2, 4},
        {"faster than estimated: halfway down", 10, 5, 1.25, 2.5},
        {"no estimate teaches nothing", 0, 50, 1.25, 2.5},
        {"negative estimate teaches nothing", -1, 50, 1.25, 2.5},
        {"far slower: the ratio is capped", 10, 1e6, (1.25 + CompileTimeCalibration::maxFactor) / 2, 2 * (1.25 + CompileTimeCalibration::maxFactor) / 2},
        {"never above the cap", 1, 1e9, CompileTimeCalibration::maxFactor - (CompileTimeCalibration::maxFactor - 1.25) / 4, 2 * (CompileTimeCalibration::maxFactor - (CompileTimeCalibration::maxFactor - 1.25) / 4)},
    };
    CompileTimeCalibration calibration;
    EXPECT_EQ(calibration.current(), 1.0);
    EXPECT_EQ(calibration.apply(2), 2.0);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        calibration.learn(step.estimated, step.measured);
        EXPECT_NEAR(calibration.current(), step.factor, 2e-3);
        EXPECT_NEAR(calibration.apply(2), step.appliedToTwo, 4e-3);
    }
    // Fast compiles bring it down to the floor, never below
    for (int index = 0; index < 20; ++index) calibration.learn(10, 0.01);
    EXPECT_EQ(calibration.current(), CompileTimeCalibration::minFactor);
}
//---------------------------------------------------------------------------
TEST(CompileTimeCalibration, CompileGivenUpOnlyLengthensTheEstimate) {
    // A stopped compile took at least its measured time: shorter than the
    // factor teaches nothing, longer teaches as a finished one would
    struct Case {
        const char* name;
        double start, estimated, measured, factor;
    };
    const Case cases[] = {
        {"stopped early", 1.0, 10, 2, 1.0},
        {"stopped at the factor", 0.5, 10, 5, 0.5},
        {"stopped after more than the factor", 1.0, 10, 30, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompileTimeCalibration calibration(c.start);
        calibration.learn(c.estimated, c.measured, false);
        EXPECT_NEAR(calibration.current(), c.factor, 2e-3);
    }
}
//---------------------------------------------------------------------------
TEST_F(AdaptiveBackendTest, LookupLeadsThroughTheTrampolineOfItsSignature) {
    ASSERT_NE(step.entry, nullptr);
    EXPECT_EQ(step.entry, AdaptiveBackend::trampolineOf(CallSignature::PlanStep));
    AdaptiveFunctionRecord& record = recordOf(step);
    void* machineCode = record.tiers[AdaptiveFunctionRecord::MachineCodeTier].entry;
    ASSERT_NE(machineCode, nullptr);
    EXPECT_EQ(record.currentTier, AdaptiveFunctionRecord::MachineCodeTier);
    EXPECT_EQ(record.signature, static_cast<uint8_t>(CallSignature::PlanStep));
    EXPECT_EQ(call(step, 100, 7), StepProgram::expected(100, 7));

    // Another signature of the same shape is recorded; the machine code stays
    FunctionHandle comparator;
    backend.lookup(CallSignature::Comparator, program.step, comparator);
    EXPECT_EQ(comparator.context, &record);
    EXPECT_EQ(record.signature, static_cast<uint8_t>(CallSignature::Comparator));
    EXPECT_EQ(record.tiers[AdaptiveFunctionRecord::MachineCodeTier].entry, machineCode);
    EXPECT_EQ(call(comparator, 10, 1), StepProgram::expected(10, 1));

    // No trampoline beyond the twelve signatures, but the record
    for (unsigned signature : {12u, 200u}) {
        FunctionHandle invalid{reinterpret_cast<void*>(1), nullptr};
        backend.lookup(static_cast<CallSignature>(signature), program.step, invalid);
        EXPECT_EQ(invalid.entry, nullptr) << signature;
        EXPECT_EQ(invalid.context, &record) << signature;
    }
    // Ids without machine code
    for (uint32_t id : {program.program->functionCount(), 0xFFFFFFFFu}) {
        FunctionHandle missing{reinterpret_cast<void*>(1), reinterpret_cast<void*>(1)};
        backend.lookup(CallSignature::PlanStep, id, missing);
        EXPECT_EQ(missing.entry, nullptr) << id;
        EXPECT_EQ(missing.context, nullptr) << id;
    }
}
//---------------------------------------------------------------------------
TEST(AdaptiveBackend, FunctionWithoutTheExportedFlagIsCallableAfterItsLookup) {
    // Its record gets no tier at the compile; the lookup must give it one
    StepProgram program = buildStepProgram();
    program.program->function(program.step).entry = 0;
    AdaptiveBackend backend;
    backend.compileOne(std::shared_ptr<IRProgram>(program.program), program.step);
    EXPECT_EQ(backend.currentTier(program.step), AdaptiveFunctionRecord::NoTier);
    auto step = backend.lookupTyped<CallSignature::PlanStep>(program.step);
    ASSERT_TRUE(step);
    EXPECT_EQ(backend.currentTier(program.step), AdaptiveFunctionRecord::MachineCodeTier);
    EXPECT_EQ(step(uint64_t(20), uint64_t(3)), StepProgram::expected(20, 3));
}
//---------------------------------------------------------------------------
TEST_F(AdaptiveBackendTest, FirstReportSetsTheBaselineAndLaterOnesWaitAMillisecond) {
    ASSERT_TRUE(backend.beginStep(&step));
    // A first report long after beginStep only sets the baseline
    report(2000, 0.1);
    EXPECT_EQ(script.compiles.load(), 0u);
    // A steep rate, but less than 1 ms after the baseline
    report(2000.9, 0.9);
    EXPECT_EQ(script.compiles.load(), 0u);
    report(2100, 0.2);
    EXPECT_EQ(script.compiles.load(), 1u);
    EXPECT_EQ(backend.upgradeCount(), 1u);
    // The step's function and the one it calls
    std::vector<uint32_t> ids = script.ids;
    std::sort(ids.begin(), ids.end());
    std::vector<uint32_t> expected{program.step, program.twice};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(backend.currentTier(program.step), AdaptiveFunctionRecord::OptimizedTier);
    EXPECT_EQ(backend.currentTier(program.twice), AdaptiveFunctionRecord::OptimizedTier);
}
//---------------------------------------------------------------------------
TEST_F(AdaptiveBackendTest, RateOfAParallelStepIsMeasuredOverAShareOfTheCompile) {
    // 50 ms estimated: with several workers no decision before 12.5 ms,
    // however steep the rate; one worker decides after a millisecond
    struct Case {
        uint32_t workers;
        double firstDecision;
    };
    for (Case c : {Case{1, 1005}, Case{4, 1013}}) {
        SCOPED_TRACE(c.workers);
        UpgradeScript upgrades;
        FunctionHandle handle;
        auto compiled = compileAgain(upgrades, c.workers, handle);
        AdaptiveBackend& adaptive = *compiled;
        ASSERT_TRUE(adaptive.beginStep(&handle));
        double progress = 0.1;
        for (double at : {1000.0, 1005.0, 1012.0, 1013.0}) {
            now = ms(at);
            adaptive.reportProgress(run, 0, progress);
            EXPECT_EQ(upgrades.compiles.load(), at >= c.firstDecision ? 1u : 0u) << at;
            progress += 0.005;
        }
        adaptive.endStep(true);
    }
}
//---------------------------------------------------------------------------
TEST_F(AdaptiveBackendTest, LaterCompilesOfAStepDecideByTheGainItsUpgradeShowed) {
    // A first compile upgrades by the assumed gain g (0.001 per ms on machine
    // code, 50 ms charged, one worker) and measures the optimised code's
    // rate; the gain moves halfway to the measured one, and later compiles of
    // the same program decide by it 10 ms after a baseline at 0.8 (and, once
    // two runs showed how long the step runs, at their first report)
    constexpr double g = AdaptiveBackend::optimizedSpeedup;
    struct Case {
        const char* name;
        double optimizedRate;
        double learnt;
        std::vector<bool> laterUpgrades;
    };
    const Case cases[] = {
        // Gain 1, learnt (g + 1) / 2 = 1.3: 190 ms left do not pay at 1.3
        // (196 ms), at g they would (169 ms); the third refusal goes ahead to
        // measure again
        {"no gain", 0.001, (g + 1) / 2, {false, false, true}},
        // Gain 3, learnt 2.3: 190 ms left pay (133 ms)
        {"three times as fast", 0.003, (g + 3) / 2, {true, true, true}},
    };
    estimate = 50 / AdaptiveBackend::compileRisk;
    std::vector<uint32_t> ids{program.step};
    program.program->collectCalledFunctions(ids, true, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto memory = std::make_shared<StepGainMemory>();
        for (uint32_t compileNumber = 1; compileNumber <= 1 + c.laterUpgrades.size(); ++compileNumber) {
            SCOPED_TRACE(compileNumber);
            UpgradeScript upgrades;
            FunctionHandle handle;
            auto compiled = compileAgain(upgrades, 1, handle, memory);
            AdaptiveBackend& adaptive = *compiled;
            now = ms(990);
            ASSERT_TRUE(adaptive.beginStep(&handle));
            if (compileNumber == 1) {
                now = ms(1000);
                adaptive.reportProgress(run, 0, 0.1);
                now = ms(1100);
                adaptive.reportProgress(run, 0, 0.2);
                ASSERT_EQ(upgrades.compiles.load(), 1u);
                // The optimised code's rate over 100 ms
                now = ms(1150);
                adaptive.reportProgress(run, 0, 0.21);
                now = ms(1250);
                adaptive.reportProgress(run, 0, 0.21 + c.optimizedRate * 100);
                adaptive.endStep(true);
                std::optional<double> learnt = memory->find(AdaptiveBackend::stepShape(*program.program, ids, 1));
                ASSERT_TRUE(learnt.has_value());
                EXPECT_NEAR(*learnt, c.learnt, 1e-6);
                // Learnt for one worker only
                EXPECT_FALSE(memory->find(AdaptiveBackend::stepShape(*program.program, ids, 8)).has_value());
            } else {
                now = ms(1000);
                adaptive.reportProgress(run, 0, 0.8);
                now = ms(1010);
                adaptive.reportProgress(run, 0, 0.81);
                // Later reports of the same step count no second refusal
                // (and, under half a millisecond after it, teach no gain)
                now = ms(1010.4);
                adaptive.reportProgress(run, 0, 0.8104);
                EXPECT_EQ(upgrades.compiles.load(), c.laterUpgrades[compileNumber - 2] ? 1u : 0u);
                adaptive.endStep(true);
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(AdaptiveBackendTest, KnownMachineCodeTimeOfTheShapeUpgradesAtTheFirstReport) {
    // Steps of the shape ran on machine code ten times as long (the first
    // run, reading the data in), then the given milliseconds (50 ms
    // charged, one worker, a measured gain of 1.6): at the first report,
    // at 0.1, the shorter pays from 134 ms on, so 200 ms upgrade at once and
    // 100 ms wait for the rate, as does a step whose gain was never measured
    struct Case {
        double machineTime;
        bool gainMeasured;
        bool upgradesAtOnce;
    };
    estimate = 50 / AdaptiveBackend::compileRisk;
    for (Case c : {Case{200, true, true}, Case{100, true, false}, Case{200, false, false}}) {
        SCOPED_TRACE(c.machineTime);
        SCOPED_TRACE(c.gainMeasured);
        std::optional<double> gain;
        if (c.gainMeasured) gain = AdaptiveBackend::optimizedSpeedup;
        UpgradeScript upgrades;
        FunctionHandle handle;
        auto compiled = firstReport(upgrades, handle, rememberedShape(gain, {10 * c.machineTime, c.machineTime}));
        EXPECT_EQ(upgrades.compiles.load(), c.upgradesAtOnce ? 1u : 0u);
        compiled->endStep(true);
    }
}
//---------------------------------------------------------------------------
TEST_F(AdaptiveBackendTest, UpgradeForTheKnownTimeLearnsTheTimeFromTheOptimisedRate) {
    // Known: 400 ms on machine code. Upgraded at the first report, the
    // optimised code runs 0.008 per ms: at the assumed gain the machine code
    // would have taken 200 ms, which is learnt; the gain stays. At 0.002
    // per ms, against the 400 ms a gain of 0.8, below the learnt 3.2: the
    // gain moves halfway to it and the known time stays, where 3.2 / 0.002
    // would have made it 1600 ms and upgraded the next run again
    struct Case {
        double gain, laterProgress, machineTime, learntGain;
    };
    uint64_t shape = shapeOfStep();
    for (Case c : {Case{AdaptiveBackend::optimizedSpeedup, 0.6, 200, AdaptiveBackend::optimizedSpeedup}, Case{3.2, 0.3, 400, 2.0}}) {
        SCOPED_TRACE(c.gain);
        auto memory = rememberedShape(c.gain, {400, 400});
        UpgradeScript upgrades;
        FunctionHandle handle;
        auto compiled = firstReport(upgrades, handle, memory);
        ASSERT_EQ(upgrades.compiles.load(), 1u);
        now = ms(1050);
        compiled->reportProgress(run, 0, 0.2);
        now = ms(1100);
        compiled->reportProgress(run, 0, c.laterProgress);
        compiled->endStep(true);
        std::optional<double> machineTime = memory->findMachineTime(shape);
        ASSERT_TRUE(machineTime.has_value());
        EXPECT_NEAR(*machineTime, c.machineTime, 1e-6);
        EXPECT_NEAR(memory->find(shape).value_or(0), c.learntGain, 1e-9);
    }
}
//---------------------------------------------------------------------------
TEST_F(AdaptiveBackendTest, StepOnMachineCodeTeachesItsTimeToItsShape) {
    // Steps of 30 and then 20 ms without an upgrade (the gain measured
    // before): known after the second, the shorter; steps that the deciding
    // worker never reported for teach nothing
    std::vector<uint32_t> ids{program.step};
    program.program->collectCalledFunctions(ids, true, false);
    uint64_t shape = AdaptiveBackend::stepShape(*program.program, ids, 1);
    for (bool reported : {true, false}) {
        SCOPED_TRACE(reported);
        auto memory = std::make_shared<StepGainMemory>();
        memory->learn(shape, AdaptiveBackend::optimizedSpeedup, AdaptiveBackend::optimizedSpeedup);
        for (double duration : {30.0, 20.0}) {
            UpgradeScript upgrades;
            FunctionHandle handle;
            auto compiled = compileAgain(upgrades, 1, handle, memory);
            now = ms(990);
            ASSERT_TRUE(compiled->beginStep(&handle));
            if (reported) {
                now = ms(1000);
                compiled->reportProgress(run, 0, 0.5);
            }
            now = ms(990 + duration);
            compiled->endStep(true);
            EXPECT_EQ(upgrades.compiles.load(), 0u);
            EXPECT_EQ(memory->findMachineTime(shape).has_value(), reported && duration == 20.0);
        }
        if (reported) {
            EXPECT_NEAR(memory->findMachineTime(shape).value_or(0), 20, 1e-6);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(AdaptiveBackendTest, BaselineInTheWarmUpIsTakenAgainAfterIt) {
    // The machine code's first 1.5 ms run slow: a baseline at 0.5 ms is
    // replaced at 2 ms, so that the rate is measured from there (a decision
    // at 3 ms, not at 1.5 ms; one worker)
    UpgradeScript upgrades;
    FunctionHandle handle;
    auto compiled = compileAgain(upgrades, 1, handle);
    auto reportAt = [&](double atMillis, double progress) {
        now = ms(atMillis);
        compiled->reportProgress(run, 0, progress);
    };
    now = ms(1000);
    ASSERT_TRUE(compiled->beginStep(&handle));
    reportAt(1000.5, 0.001);
    reportAt(1002, 0.002);
    EXPECT_EQ(upgrades.compiles.load(), 0u) << "decided on the warm-up's rate";
    reportAt(1002.9, 0.0029);
    EXPECT_EQ(upgrades.compiles.load(), 0u);
    reportAt(1003, 0.003);
    EXPECT_EQ(upgrades.compiles.load(), 1u);
    compiled->endStep(true);
}
//---------------------------------------------------------------------------
TEST(StepGainMemory, MovesHalfwayFromTheAssumedGainTowardsEachPlausibleMeasurement) {
    StepGainMemory memory;
    EXPECT_FALSE(memory.find(7).has_value());
    memory.learn(7, 1.2, 1.6);
    EXPECT_DOUBLE_EQ(*memory.find(7), 1.4);
    memory.learn(7, 2.0, 1.6);
    EXPECT_DOUBLE_EQ(*memory.find(7), 1.7);
    // Gains beyond the bounds, or of a step that made no progress, teach nothing
    for (double outside : {StepGainMemory::maxGain * 1.01, 48.0, StepGainMemory::minGain * 0.99, 0.0}) {
        SCOPED_TRACE(outside);
        memory.learn(8, outside, 1.6);
        EXPECT_FALSE(memory.find(8).has_value());
        memory.learn(7, outside, 1.6);
        EXPECT_DOUBLE_EQ(*memory.find(7), 1.7);
    }
    // The bounds themselves are taken
    memory.learn(9, StepGainMemory::maxGain, 1.6);
    EXPECT_DOUBLE_EQ(*memory.find(9), (1.6 + StepGainMemory::maxGain) / 2);
}
//---------------------------------------------------------------------------
TEST(StepGainMemory, EveryFewRefusalsMeasureAgain) {
    StepGainMemory memory;
    constexpr uint32_t n = StepGainMemory::remeasureEvery;
    // A shape without a gain has nothing to measure again
    EXPECT_FALSE(memory.remeasure(7));
    memory.learn(7, 1.0, 1.6);
    // The n-th refusal measures again, then the 2n-th after it, the 4n-th...
    auto refusalsUntilRemeasure = [&memory] {
        uint32_t count = 1;
        while (!memory.remeasure(7) && count < 1000) ++count;
        return count;
    };
    EXPECT_EQ(refusalsUntilRemeasure(), n);
    EXPECT_EQ(refusalsUntilRemeasure(), 2 * n);
    // A measurement starts the count again; one still below the assumed gain
    // keeps the longer interval, one at the assumed gain or above returns to n
    memory.remeasure(7);
    memory.learn(7, 1.0, 1.6);
    EXPECT_EQ(refusalsUntilRemeasure(), 4 * n);
    memory.learn(7, 2.0, 1.6);
    memory.learn(7, 1.0, 1.6);
    EXPECT_EQ(refusalsUntilRemeasure(), n);
    // The interval stops growing
    for (int measurement = 0; measurement < 10; ++measurement) refusalsUntilRemeasure();
    EXPECT_EQ(refusalsUntilRemeasure(), StepGainMemory::remeasureAtMost);
}
//---------------------------------------------------------------------------
TEST_F(AdaptiveBackendTest, UpgradeAtBeginRunsTheStepOnOptimisedCodeFromItsStart) {
    AdaptiveHooks hooks = scriptedHooks(script);
    hooks.upgradeAtBegin = true;
    backend.setHooks(std::move(hooks));
    ASSERT_TRUE(backend.beginStep(&step));
    // Before any report: the step and the function it calls
    EXPECT_EQ(script.compiles.load(), 1u);
    EXPECT_EQ(backend.currentTier(program.step), AdaptiveFunctionRecord::OptimizedTier);
    EXPECT_EQ(backend.currentTier(program.twice), AdaptiveFunctionRecord::OptimizedTier);
    EXPECT_EQ(call(step, 40, 2), StepProgram::expected(40, 2));
    // Its reports change nothing more
    report(1000, 0.1);
    report(1100, 0.2);
    backend.endStep(true);
    EXPECT_EQ(script.compiles.load(), 1u);
    EXPECT_EQ(backend.upgradeCount(), 1u);
}
//---------------------------------------------------------------------------
TEST_F(AdaptiveBackendTest, CompileLongerThanTheRestChangesNothing) {
    estimate = 900;
    ASSERT_TRUE(backend.beginStep(&step));
    report(1000, 0.1);
    report(1100, 0.2);
    report(1200, 0.3);
    EXPECT_EQ(script.compiles.load(), 0u);
    EXPECT_EQ(backend.currentTier(program.step), AdaptiveFunctionRecord::MachineCodeTier);
}
//---------------------------------------------------------------------------
TEST_F(AdaptiveBackendTest, UpgradePatchesEachCallersHandleAtItsFirstCall) {
    FunctionHandle other = step;
    EXPECT_EQ(call(step, 50, 1), StepProgram::expected(50, 1));
    beginAndUpgrade();
    backend.endStep(true);
    AdaptiveFunctionRecord& record = recordOf(step);
    ASSERT_EQ(record.currentTier, AdaptiveFunctionRecord::OptimizedTier);
    void* optimized = record.tiers[AdaptiveFunctionRecord::OptimizedTier].entry;
    ASSERT_NE(optimized, nullptr);
    EXPECT_NE(optimized, record.tiers[AdaptiveFunctionRecord::MachineCodeTier].entry);
    EXPECT_EQ(step.entry, AdaptiveBackend::trampolineOf(CallSignature::PlanStep));

    EXPECT_EQ(call(step, 1000, 5), StepProgram::expected(1000, 5));
    EXPECT_EQ(step.entry, optimized) << "the first call patches the handle";
    EXPECT_EQ(step.context, &record);
    EXPECT_EQ(call(step, 3, 4), StepProgram::expected(3, 4));
    // Another caller's handle is patched by its own first call only
    EXPECT_EQ(other.entry, AdaptiveBackend::trampolineOf(CallSignature::PlanStep));
    EXPECT_EQ(call(other, 7, 8), StepProgram::expected(7, 8));
    EXPECT_EQ(other.entry, optimized);
    // A new lookup leads through the trampoline again, to the same code
    FunctionHandle fresh;
    backend.lookup(CallSignature::PlanStep, program.step, fresh);
    EXPECT_EQ(fresh.entry, AdaptiveBackend::trampolineOf(CallSignature::PlanStep));
    EXPECT_EQ(call(fresh, 9, 9), StepProgram::expected(9, 9));
}
//---------------------------------------------------------------------------
TEST_F(AdaptiveBackendTest, StepAtTheOptimisedTierIsNotWatched) {
    beginAndUpgrade();
    backend.endStep(true);
    ASSERT_EQ(backend.currentTier(program.step), AdaptiveFunctionRecord::OptimizedTier);
    AdaptiveHooks hooks = scriptedHooks(script);
    hooks.forceUpgrade = true;
    backend.setHooks(std::move(hooks));
    EXPECT_FALSE(backend.beginStep(&step));
    report(1000, 0.1);
    report(1100, 0.2);
    backend.endStep(false);
    EXPECT_EQ(script.compiles.load(), 1u);
    // Nor are handles of other backends
    FunctionHandle foreign{step.entry, nullptr};
    EXPECT_FALSE(backend.beginStep(&foreign));
    int unrelated = 0;
    foreign.context = &unrelated;
    EXPECT_FALSE(backend.beginStep(&foreign));
    EXPECT_FALSE(backend.beginStep(nullptr));
}
//---------------------------------------------------------------------------
TEST_F(AdaptiveBackendTest, OnlyTheOwningWorkerDecides) {
    ASSERT_TRUE(backend.beginStep(&step));
    // The first reporter (this thread) owns the step until endStep
    report(1000, 0.1, 0);
    std::thread([&] {
        report(1000, 0.1, 1);
        report(1100, 0.2, 1);
        report(1200, 0.3, 1);
    }).join();
    EXPECT_EQ(script.compiles.load(), 0u) << "a worker that does not own the step decided";
    report(1100, 0.2, 0);
    EXPECT_EQ(script.compiles.load(), 1u);
    backend.endStep(true);
}
//---------------------------------------------------------------------------
TEST_F(AdaptiveBackendTest, EndStepGivesTheDecidingWorkersOwnershipUp) {
    estimate = 900;
    ASSERT_TRUE(backend.beginStep(&step));
    report(1000, 0.1);
    bool began = true;
    std::thread([&] { began = backend.beginStep(&step); }).join();
    EXPECT_FALSE(began) << "the deciding worker owns the step";
    backend.endStep(true);
    std::thread([&] {
        began = backend.beginStep(&step);
        if (began) backend.endStep(true);
    }).join();
    EXPECT_TRUE(began);
}
//---------------------------------------------------------------------------
TEST_F(AdaptiveBackendTest, StoppedStepIsNotUpgraded) {
    ASSERT_TRUE(backend.beginStep(&step));
    report(1000, 0.1);
    backend.stopStep();
    report(1100, 0.2);
    report(1200, 0.3);
    EXPECT_EQ(script.compiles.load(), 0u);
    backend.endStep(true);
    // The next step is watched afresh
    beginAndUpgrade();
    EXPECT_EQ(script.compiles.load(), 1u);
    EXPECT_EQ(backend.currentTier(program.step), AdaptiveFunctionRecord::OptimizedTier);
}
//---------------------------------------------------------------------------
TEST_F(AdaptiveBackendTest, FailedUpgradeKeepsTheMachineCodeRunning) {
    using Action = UpgradeScript::Action;
    for (Action action : {Action::Fail, Action::Throw, Action::StopThenFail}) {
        SCOPED_TRACE(static_cast<int>(action));
        script.action = action;
        script.compiles = 0;
        FunctionHandle caller = step;
        beginAndUpgrade();
        EXPECT_EQ(script.compiles.load(), 1u);
        EXPECT_EQ(backend.upgradeCount(), 0u);
        EXPECT_EQ(backend.currentTier(program.step), AdaptiveFunctionRecord::MachineCodeTier);
        EXPECT_EQ(call(caller, 100, 2), StepProgram::expected(100, 2));
        EXPECT_EQ(caller.entry, AdaptiveBackend::trampolineOf(CallSignature::PlanStep));
        // Not tried again in the same step
        report(1200, 0.3);
        report(1300, 0.4);
        EXPECT_EQ(script.compiles.load(), 1u);
        // Ends when it began: the next step decides by the rule, not by
        // the time this one ran
        now = ms(990);
        backend.endStep(true);
    }
    // A later step may try again
    script.action = Action::Compile;
    beginAndUpgrade();
    EXPECT_EQ(backend.upgradeCount(), 1u);
    EXPECT_EQ(call(step, 100, 2), StepProgram::expected(100, 2));
    EXPECT_EQ(step.entry, recordOf(step).tiers[AdaptiveFunctionRecord::OptimizedTier].entry);
}
//---------------------------------------------------------------------------
TEST_F(AdaptiveBackendTest, StepRunAgainUpgradesOnceItsMachineCodeTookAsLongAsTheCompile) {
    // Runs of 30 ms each, too short for the rule (50 ms estimated): a step
    // whose runs summed 50 ms of machine code upgrades at its next first
    // report, and the end of its morsels does not stop that compile
    script.action = UpgradeScript::Action::StopThenFail;
    double at = 1000;
    for (uint32_t runNumber = 1; runNumber <= 3; ++runNumber) {
        SCOPED_TRACE(runNumber);
        now = ms(at);
        ASSERT_TRUE(backend.beginStep(&step));
        report(at + 1, 0.1);
        EXPECT_EQ(script.compiles.load(), runNumber == 3 ? 1u : 0u);
        report(at + 29, 0.99);
        now = ms(at + 30);
        backend.endStep(true);
        at += 1000;
    }
    EXPECT_EQ(backend.upgradeCount(), 1u);
    EXPECT_EQ(backend.currentTier(program.step), AdaptiveFunctionRecord::OptimizedTier);
    EXPECT_EQ(call(step, 100, 2), StepProgram::expected(100, 2));
    // At the optimised tier the step is no longer watched
    EXPECT_FALSE(backend.beginStep(&step));
}
//---------------------------------------------------------------------------
TEST_F(AdaptiveBackendTest, StepOfAFailedHotUpgradeTriesAgainInALaterRun) {
    // The earlier run's time makes the next run's first report compile; a
    // failure leaves the machine code, and the run after tries again
    now = ms(1000);
    ASSERT_TRUE(backend.beginStep(&step));
    now = ms(1100);
    backend.endStep(true);
    script.action = UpgradeScript::Action::Fail;
    ASSERT_TRUE(backend.beginStep(&step));
    report(1101, 0.1);
    report(1200, 0.2);
    EXPECT_EQ(script.compiles.load(), 1u);
    EXPECT_EQ(backend.currentTier(program.step), AdaptiveFunctionRecord::MachineCodeTier);
    backend.endStep(true);
    script.action = UpgradeScript::Action::Compile;
    ASSERT_TRUE(backend.beginStep(&step));
    report(1201, 0.1);
    EXPECT_EQ(script.compiles.load(), 2u);
    EXPECT_EQ(backend.currentTier(program.step), AdaptiveFunctionRecord::OptimizedTier);
    backend.endStep(true);
}
//---------------------------------------------------------------------------
TEST(AdaptiveBackend, UpgradesWithOptimisedLLVMCode) {
    // The default upgrade tier: an optimising LLVMBackend
    StepProgram program = buildStepProgram();
    AdaptiveBackend backend;
    AdaptiveHooks hooks;
    hooks.forceUpgrade = true;
    backend.setHooks(std::move(hooks));
    backend.compileOne(std::shared_ptr<IRProgram>(program.program), program.step);
    FunctionHandle step;
    backend.lookup(CallSignature::PlanStep, program.step, step);
    ExecutionPlan plan;
    PlanExecution run(plan, 1);
    ASSERT_TRUE(backend.beginStep(&step));
    backend.reportProgress(run, 0, 0.1);
    backend.endStep(true);
    ASSERT_EQ(backend.upgradeCount(), 1u);
    EXPECT_EQ(backend.currentTier(program.step), AdaptiveFunctionRecord::OptimizedTier);
    auto* record = static_cast<AdaptiveFunctionRecord*>(step.context);
    for (uint64_t a : {0u, 1u, 1000u, 65536u}) {
        uint32_t result = reinterpret_cast<CallSignatureType<CallSignature::PlanStep>::type>(step.entry)(&step, a, a + 3);
        EXPECT_EQ(result, StepProgram::expected(a, a + 3)) << a;
        EXPECT_EQ(step.entry, record->tiers[AdaptiveFunctionRecord::OptimizedTier].entry);
    }
}
//---------------------------------------------------------------------------
TEST(AdaptiveBackend, DestroyedWhileItsStoppedUpgradeStillGeneratesCode) {
    // A statement ends (the session goes) while the LLVM upgrade of its
    // step generates code: the step stops, the worker returns at once on
    // the machine code, and the backend with its state is freed while the
    // abandoned generation still runs; the generation must not touch it
    StepProgram program = buildStepProgram();
    auto backend = std::make_unique<AdaptiveBackend>();
    AdaptiveHooks hooks;
    hooks.forceUpgrade = true;
    backend->setHooks(std::move(hooks));
    backend->compileOne(std::shared_ptr<IRProgram>(program.program), program.step);
    FunctionHandle step;
    backend->lookup(CallSignature::PlanStep, program.step, step);
    ExecutionPlan plan;
    PlanExecution run(plan, 1);
    {
        llvmtest::HeldCodeGeneration hold;
        std::thread worker([&] {
            ASSERT_TRUE(backend->beginStep(&step));
            backend->reportProgress(run, 0, 0.1);
            backend->endStep(true);
        });
        hold.waitForEntry();
        backend->stopStep();
        worker.join();
        EXPECT_EQ(backend->upgradeCount(), 0u);
        EXPECT_EQ(backend->currentTier(program.step), AdaptiveFunctionRecord::MachineCodeTier);
        EXPECT_EQ(reinterpret_cast<CallSignatureType<CallSignature::PlanStep>::type>(step.entry)(&step, 10, 1), StepProgram::expected(10, 1));
        backend.reset();
        // The hold's end lets the generation finish and waits for it
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
