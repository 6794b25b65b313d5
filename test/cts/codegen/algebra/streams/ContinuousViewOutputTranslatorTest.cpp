#include "cts/codegen/algebra/streams/ContinuousViewOutputTranslator.hpp"
#include "test/cts/codegen/algebra/PlanRunTestSupport.hpp"
#include "test/cts/codegen/algebra/WriteLogicTestSupport.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "rts/operator/ContinuousViewState.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace continuousviewoutputtranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::writelogictestsupport;
using planruntestsupport::integerConstant;
using planruntestsupport::reference;
using tabletestsupport::Cell;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The version the view state holds while the plans run
constexpr uint32_t currentVersion = 7;
//---------------------------------------------------------------------------
/// What an output expression of a case is: a column of the input or a constant
struct OutputOf {
    /// The input column; -1 for the constant
    int32_t column;
    /// The constant
    int32_t constant = 0;
};
//---------------------------------------------------------------------------
/// The output translator of a view over an inline table of two integer
/// columns, writing through a recording insert logic, compiled for the VM
struct ViewOutputPlan {
    /// The relation, its recording logic and the database
    RecordingTable table;
    /// The view's state
    ContinuousViewState state;
    /// The input's IUs
    std::vector<IU*> ius;
    /// The input
    std::unique_ptr<InlineTable> input;
    /// The output expressions
    std::vector<std::unique_ptr<Expression>> outputs;
    /// The code generator
    std::unique_ptr<CodeGen> codegen = std::make_unique<CodeGen>(true);
    /// The context
    std::unique_ptr<CompilationContext> context;
    /// The root pipeline
    std::unique_ptr<Pipeline> root = std::make_unique<Pipeline>(nullptr, 0, nullptr);
    /// The translator under test
    std::unique_ptr<ContinuousViewOutputTranslator> output;
    /// The compiled plan
    std::unique_ptr<ExecutionPlan> plan;

    /// Constructor; the input rows, the outputs and the insert logic's state sizes
    ViewOutputPlan(const std::vector<std::pair<Cell, Cell>>& rows, const std::vector<OutputOf>& outputOf, StateSizes sizes) : table({}, sizes) {
        state.version = currentVersion;
        std::vector<std::vector<std::unique_ptr<Expression>>> values;
        for (auto& [first, second] : rows) {
            values.emplace_back();
            for (Cell cell : {first, second}) values.back().push_back(integerConstant(cell ? planruntestsupport::Cell(static_cast<int32_t>(*cell)) : planruntestsupport::Cell()));
        }
        input = planruntestsupport::makeInlineTable(2, std::move(values), ius);
        std::vector<Expression*> expressions;
        IUSet required;
        for (const OutputOf& out : outputOf) {
            outputs.push_back(out.column < 0 ? integerConstant(out.constant) : reference(ius[out.column]));
            outputs.back()->collectIUs(required);
            expressions.push_back(outputs.back().get());
        }
        context = std::make_unique<CompilationContext>(*codegen, nullptr, false);
        context->pipelines.push_back(root.get());
        output = std::make_unique<ContinuousViewOutputTranslator>(*context, root.get(), expressions.data(), static_cast<uint32_t>(expressions.size()), &state, *table.logic);
        output->inputOperator = input.get();
        root->translators.front() = output.get();
        context->createTranslator(input.get(), root.get(), std::move(required));
        context->translators.push_back(output.get());
    }
    /// Compiles and runs the plan on one worker; the rows the insert logic received, in order
    std::vector<std::vector<Cell>> run() {
        auto error = pipelinetestsupport::runPlan(pipelinetestsupport::compilePlanForVM(*codegen, *context, *output, plan), 1);
        EXPECT_FALSE(error.has_value()) << (error ? error->what() : "");
        std::vector<std::vector<Cell>> inserted;
        for (auto& [count, position, column, value] : table.log.assignments) {
            if (position == 0) inserted.emplace_back();
            EXPECT_EQ(position, static_cast<int64_t>(inserted.back().size()));
            EXPECT_EQ(count, table.log.assignments.size() / table.log.tuples.size()) << "every row has as many values";
            inserted.back().push_back(value);
        }
        EXPECT_EQ(inserted.size(), table.log.tuples.size());
        return inserted;
    }
};
//---------------------------------------------------------------------------
/// What a probe saw of the view state: could an inserter take the shared
/// lock, and were new entries flagged
using StateProbe = std::pair<bool, bool>;
/// Probes the state as an inserter would
void probeViewState(std::vector<StateProbe>* probes, ContinuousViewState* state) {
    bool shared = ContinuousViewState::tryLockShared(state);
    if (shared) ContinuousViewState::unlockShared(state);
    probes->emplace_back(shared, state->newEntries.load());
}
/// The descriptor of probeViewState
const RuntimeFunctionDescriptor probeViewStateDescriptor = RuntimeFunctionDescriptor::describe("probeViewState", &probeViewState, 0);
//---------------------------------------------------------------------------
/// An output whose set-up runs the target's lock and unlock with a probe
/// after each
class LockingOutput : public OutputTranslator {
    /// The target under test
    ContinuousViewTarget* target;
    /// The state the probes look at
    ContinuousViewState* state;
    /// The probes' results
    std::vector<StateProbe>* probes;

    /// Emits a probe
    void emitProbe() {
        CodeGen& codegen = *context->codegen;
        const uint32_t arguments[] = {IRPtr(codegen, probes).id, IRPtr(codegen, state).id};
        codegen.callRuntime(probeViewStateDescriptor, arguments, 2);
    }

    public:
    /// Constructor
    LockingOutput(CompilationContext& context, Pipeline* pipeline, ContinuousViewTarget& target, ContinuousViewState& state, std::vector<StateProbe>& probes) : OutputTranslator(context, pipeline), target(&target), state(&state), probes(&probes) {}

    void setupGlobalState() override {
        target->emitLock(*context->codegen);
        emitProbe();
        target->emitUnlock(*context->codegen);
        emitProbe();
    }
    void consume(ConsumerContext&) override {}
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ContinuousViewOutputTranslator, TheVersionFollowsTheLastOutputOnceWhenAnOutputReadsTheInput) {
    const std::vector<std::pair<Cell, Cell>> rows = {{1, 2}, {3, Cell()}};
    const Cell version = currentVersion;
    struct Case {
        const char* name;
        std::vector<OutputOf> outputs;
        std::vector<std::vector<Cell>> expected;
    };
    const Case cases[] = {
        {"columns and a constant", {{0}, {1}, {-1, 5}}, {{1, 2, 5, version}, {3, Cell(), 5, version}}},
        {"constant first", {{-1, 5}, {1}}, {{5, 2, version}, {5, Cell(), version}}},
        {"one column", {{0}}, {{1, version}, {3, version}}},
        {"constants only", {{-1, 5}, {-1, 6}}, {{5, 6}, {5, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewOutputPlan plan(rows, c.outputs, StateSizes{});
        EXPECT_EQ(plan.output->appendVersion, c.outputs.size() + 1 == c.expected[0].size());
        EXPECT_EQ(plan.run(), c.expected);
        EXPECT_EQ(plan.table.logic->requests, std::vector<std::string>{"insert"});
    }
}
//---------------------------------------------------------------------------
TEST(ContinuousViewOutputTranslator, InsertStatesAreReservedOnlyWhenTheLogicNeedsThem) {
    // A missing state gets no slot, no step and the null pointer per tuple
    const StateSizes cases[] = {{0, 0}, {16, 0}, {0, 16}, {16, 16}};
    for (const StateSizes& sizes : cases) {
        SCOPED_TRACE(std::to_string(sizes.global) + "/" + std::to_string(sizes.local));
        ViewOutputPlan plan({{1, 2}, {3, 4}}, {{0}}, sizes);
        ContinuousViewOutputTranslator& output = *plan.output;
        EXPECT_EQ(output.globalStateSize, sizes.global);
        EXPECT_EQ(output.localStateSize, sizes.local);
        EXPECT_EQ(output.globalStateOffset != 0, sizes.global != 0);
        EXPECT_EQ(output.localStateOffset != 0, sizes.local != 0);
        ASSERT_EQ(plan.run().size(), 2u);
        WriteLog& log = plan.table.log;
        for (auto& [count, global, local] : log.tuples) {
            EXPECT_EQ(global, sizes.global != 0);
            EXPECT_EQ(local, sizes.local != 0);
        }
        EXPECT_EQ(log.count(SetupStep), sizes.global ? 1u : 0u);
        EXPECT_EQ(log.count(CleanupStep), sizes.global ? 1u : 0u);
        EXPECT_EQ(log.count(InitializeStep) != 0, sizes.local != 0);
        EXPECT_EQ(log.count(InitializeStep), log.count(DestroyStep));
        // The set-up receives the view's relation
        std::vector<const void*> relations;
        if (sizes.global) relations.push_back(plan.table.database.database.lookupStorage(tabletestsupport::TableDatabase::idOf(plan.table.slot).value));
        EXPECT_EQ(log.relations, relations);
    }
}
//---------------------------------------------------------------------------
TEST(ContinuousViewOutputTranslator, TheTargetLocksTheStateThenClearsNewEntries) {
    RecordingTable table({}, StateSizes{});
    ContinuousViewState state;
    state.newEntries = true;
    ContinuousViewTarget target(state, *table.logic);
    EXPECT_EQ(target.viewState(), &state);
    std::vector<StateProbe> probes;
    CodeGen codegen(true);
    CompilationContext context(codegen, nullptr, false);
    Pipeline root(nullptr, 0, nullptr);
    context.pipelines.push_back(&root);
    // The target's output translator writes into the view's relation
    auto created = target.createOutputTranslator(context, &root, nullptr, 0);
    auto* viewOutput = dynamic_cast<ContinuousViewOutputTranslator*>(created.get());
    ASSERT_NE(viewOutput, nullptr);
    EXPECT_EQ(viewOutput->state, &state);
    EXPECT_EQ(viewOutput->relationLogic, table.logic);
    created.reset();

    std::vector<IU*> ius;
    auto input = planruntestsupport::makeConstantColumn({}, ius);
    LockingOutput output(context, &root, target, state, probes);
    output.inputOperator = input.get();
    root.translators.front() = &output;
    context.createTranslator(input.get(), &root, IUSet());
    context.translators.push_back(&output);
    std::unique_ptr<ExecutionPlan> plan;
    auto error = pipelinetestsupport::runPlan(pipelinetestsupport::compilePlanForVM(codegen, context, output, plan), 1);
    ASSERT_FALSE(error.has_value()) << error->what();
    // Locked: inserters queue and the flag is clear already, so that a
    // tuple queued from then on sets it for the next read; unlocked: still clear
    EXPECT_EQ(probes, (std::vector<StateProbe>{{false, false}, {true, false}}));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
