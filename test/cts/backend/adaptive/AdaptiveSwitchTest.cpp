#include "cts/backend/adaptive/AdaptiveBackend.hpp"
#include "AdaptiveTestSupport.hpp"
#include "infra/parallel/WaitTestSupport.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include "rts/execution/PlanExecution.hpp"
#include "rts/statement/QueryRunnerTestSupport.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
// Switching tiers while other threads run the code being replaced
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace adaptiveswitchtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::adaptivetest;
using namespace talvo::queryrunnertestsupport;
//---------------------------------------------------------------------------
TEST(AdaptiveSwitch, CallersRunOnWhileTheStepUpgrades) {
    // Three threads call the step through one shared handle, as the workers
    // of a plan step do; this thread decides the upgrade, whose compile
    // waits until every caller has made calls meanwhile
    constexpr uint32_t callers = 3;
    constexpr uint64_t callsPerPhase = 200, callLimit = 50'000'000;
    StepProgram program = buildStepProgram();
    UpgradeScript script;
    AdaptiveBackend backend;
    AdaptiveHooks hooks = scriptedHooks(script);
    hooks.forceUpgrade = true;
    backend.setHooks(std::move(hooks));
    backend.compileOne(std::shared_ptr<IRProgram>(program.program), program.step);
    FunctionHandle shared;
    backend.lookup(CallSignature::PlanStep, program.step, shared);

    std::atomic<bool> done{false};
    std::atomic<uint64_t> calls[callers] = {}, wrong{0};
    std::vector<std::thread> threads;
    for (uint32_t caller = 0; caller < callers; ++caller) {
        threads.emplace_back([&, caller] {
            for (uint64_t i = 0; i < callLimit && !done.load(); ++i) {
                uint64_t a = 100 + i % 64, b = i * callers + caller;
                void* entry = std::atomic_ref<void*>(shared.entry).load();
                uint32_t result = reinterpret_cast<CallSignatureType<CallSignature::PlanStep>::type>(entry)(&shared, a, b);
                if (result != StepProgram::expected(a, b)) ++wrong;
                ++calls[caller];
            }
        });
    }
    auto everyCallerPassed = [&](const std::vector<uint64_t>& marks) {
        for (uint32_t caller = 0; caller < callers; ++caller)
            if (calls[caller].load() < marks[caller] + callsPerPhase) return false;
        return true;
    };
    auto marks = [&] {
        std::vector<uint64_t> result;
        for (auto& count : calls) result.push_back(count.load());
        return result;
    };
    bool ranDuringCompile = false;
    script.beforeCompile = [&] {
        std::vector<uint64_t> start = marks();
        ranDuringCompile = test::eventually([&] { return everyCallerPassed(start); });
    };

    ExecutionPlan plan;
    PlanExecution run(plan, 1);
    EXPECT_TRUE(backend.beginStep(&shared));
    backend.reportProgress(run, 0, 0.1);
    backend.reportProgress(run, 0, 0.2);
    std::vector<uint64_t> afterUpgrade = marks();
    auto* record = static_cast<AdaptiveFunctionRecord*>(shared.context);
    bool patched = test::eventually([&] { return std::atomic_ref<void*>(shared.entry).load() == record->tiers[AdaptiveFunctionRecord::OptimizedTier].entry; });
    bool ranAfterUpgrade = test::eventually([&] { return everyCallerPassed(afterUpgrade); });
    backend.endStep(true);
    done = true;
    for (auto& thread : threads) thread.join();

    EXPECT_EQ(backend.upgradeCount(), 1u);
    EXPECT_TRUE(ranDuringCompile) << "the callers stopped while the step compiled";
    EXPECT_TRUE(patched) << "no caller reached the optimised code";
    EXPECT_TRUE(ranAfterUpgrade);
    EXPECT_EQ(wrong.load(), 0u);
    EXPECT_EQ(backend.currentTier(program.step), AdaptiveFunctionRecord::OptimizedTier);
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A table scanned by four workers in a query whose plan runs adaptively
class AdaptiveQueryTest : public RunnerTest {
    protected:
    /// The rows of the table
    static constexpr int64_t rowCount = 300'000;
    /// The query: one long parallel scan step
    static constexpr const char* query = "SELECT count(*), sum(a), sum(length(repeat(a::text, 40))) FROM t WHERE a % 5 <> 2";

    void SetUp() override {
        RunnerTest::SetUp();
        runner.query("CREATE TABLE t (a bigint)");
        runner.query("INSERT INTO t SELECT g FROM generate_series(1, " + std::to_string(rowCount) + ") g");
        runner.parallelism = 4;
    }

    /// The query's answer
    static std::vector<Texts> expected() {
        int64_t count = 0, sum = 0, length = 0;
        for (int64_t a = 1; a <= rowCount; ++a) {
            if (a % 5 == 2) continue;
            ++count;
            sum += a;
            length += 40 * static_cast<int64_t>(std::to_string(a).size());
        }
        return {{std::to_string(count), std::to_string(sum), std::to_string(length)}};
    }

    /// What one adaptive run of the query did
    struct Outcome {
        /// The rows
        std::vector<Texts> rows;
        /// Upgrades of the plan's backend
        uint32_t upgrades = 0;
        /// Was a step handle of the plan patched to optimised code?
        bool patched = false;
        /// Per step its tier and whether its handle still leads through the trampoline
        std::string steps;
        /// The SQLSTATE of the run's error; empty: none
        std::string error;
        /// Could a step at tier 1 be begun after the run?
        bool watchable = false;
    };

    /// Runs the query with the hooks on the plan's backend
    Outcome runWith(AdaptiveHooks hooks, const char* text = query) {
        Outcome outcome;
        AnalyzedStatement analyzed = runner.analyze(text);
        auto& statement = static_cast<QueryStatement&>(*analyzed.statement);
        TextResultAcceptor acceptor(CompilationMode::Adaptive);
        {
            TransactionContextScope scope(&transaction);
            statement.compile(acceptor);
        }
        ExecutionPlan* plan = statement.plan.get();
        auto* backend = plan ? dynamic_cast<AdaptiveBackend*>(plan->backend.get()) : nullptr;
        if (!backend) {
            ADD_FAILURE() << "the plan does not run adaptively";
            return outcome;
        }
        backend->setHooks(std::move(hooks));
        try {
            runner.execute(statement, acceptor);
        } catch (const RuntimeException& e) {
            outcome.error = e.sqlState();
        }
        if (statement.plan.get() != plan) {
            ADD_FAILURE() << "the plan was compiled again";
            return outcome;
        }
        outcome.upgrades = backend->upgradeCount();
        for (const FunctionHandle& step : plan->steps) {
            auto* record = static_cast<AdaptiveFunctionRecord*>(step.context);
            if (record && step.entry && step.entry == record->tiers[AdaptiveFunctionRecord::OptimizedTier].entry) outcome.patched = true;
            if (record) outcome.steps += std::to_string(record->currentTier) + (step.entry == AdaptiveBackend::trampolineOf(CallSignature::PlanStep) ? "t " : "p ");
        }
        // Whether the run gave the watch up: a step at tier 1 can be begun
        for (FunctionHandle& step : plan->steps) {
            auto* record = static_cast<AdaptiveFunctionRecord*>(step.context);
            if (!record || record->currentTier != AdaptiveFunctionRecord::MachineCodeTier) continue;
            outcome.watchable = backend->beginStep(&step);
            backend->endStep(outcome.watchable);
            break;
        }
        for (const TextRow& row : acceptor.takeRows()) {
            Texts cells;
            for (const TextCell& cell : row) cells.push_back(cell ? *cell : "NULL");
            outcome.rows.push_back(std::move(cells));
        }
        return outcome;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(AdaptiveQueryTest, ScanUpgradedMidRunGivesTheSameAnswer) {
    EXPECT_EQ(rows(query), expected()) << "unswitched";
    UpgradeScript script;
    AdaptiveHooks hooks = scriptedHooks(script);
    hooks.forceUpgrade = true;
    Outcome outcome = runWith(std::move(hooks));
    EXPECT_EQ(outcome.rows, expected());
    EXPECT_GE(outcome.upgrades, 1u);
    EXPECT_TRUE(outcome.patched) << "the plan never called the optimised step: " << outcome.steps;
}
//---------------------------------------------------------------------------
TEST_F(AdaptiveQueryTest, FailedOrAbandonedUpgradeLeavesTheMachineCodeRunning) {
    using Action = UpgradeScript::Action;
    for (Action action : {Action::Fail, Action::Throw, Action::WaitForStop}) {
        SCOPED_TRACE(static_cast<int>(action));
        UpgradeScript script;
        script.action = action;
        AdaptiveHooks hooks = scriptedHooks(script);
        hooks.forceUpgrade = true;
        Outcome outcome = runWith(std::move(hooks));
        EXPECT_EQ(outcome.rows, expected());
        EXPECT_GE(script.compiles.load(), 1u);
        EXPECT_EQ(outcome.upgrades, 0u);
        EXPECT_FALSE(outcome.patched);
        EXPECT_TRUE(outcome.watchable);
        // The other workers ran the step to its end on the machine code while
        // the upgrade waited, and the end of the morsels stopped it
        if (action == Action::WaitForStop) EXPECT_TRUE(script.stopSeen.load());
    }
}
//---------------------------------------------------------------------------
TEST_F(AdaptiveQueryTest, StepThatFailsGivesTheWatchUp) {
    // The first reporting worker owns the step when a later morsel fails;
    // the failed run must end the watch as a finished step does
    UpgradeScript script;
    script.action = UpgradeScript::Action::Fail;
    AdaptiveHooks hooks = scriptedHooks(script);
    hooks.forceUpgrade = true;
    Outcome outcome = runWith(std::move(hooks), "SELECT sum(1 / (a - 250000)) FROM t");
    EXPECT_EQ(outcome.error, "22012");
    EXPECT_GE(script.compiles.load(), 1u) << "no worker reported before the error";
    EXPECT_TRUE(outcome.watchable) << "the failed step still holds the watch";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
