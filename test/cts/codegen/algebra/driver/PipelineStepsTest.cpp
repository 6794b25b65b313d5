#include "test/cts/codegen/algebra/PipelineTestSupport.hpp"
#include "cts/codegen/algebra/driver/HelperFunction.hpp"
#include "cts/codegen/algebra/driver/MorselObserver.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "cts/ir/IRFunction.hpp"
#include "cts/ir/IRProgram.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <mutex>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace pipelinestepstest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::pipelinetestsupport;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A sink that also counts its tuples per thread in the local state and,
/// through a helper function, in the global state; after the pipeline it
/// sums the thread counts, and the cleanup step notes both totals and the
/// source's merged tuple counter
class CountingSink : public SumSink {
    public:
    /// Local-state offset of the thread's count
    uint32_t localCount = 0;
    /// Global-state offset of the summed thread counts
    uint32_t summedCount = 0;
    /// Global-state offset of the helper's count
    uint32_t helperCount = 0;
    /// The helper function adding to helperCount
    HelperFunction helper;

    using SumSink::SumSink;

    void declareFunctions() override {
        // A second declaration replaces the first, which stays an empty function
        createHelperFunction(helper, *context, "countTuple");
        createHelperFunction(helper, *context, "countTuple");
    }
    void generateFunctions() override {
        StepFunctionScope scope(*context, helper);
        context->statePointer(helperCount).atomicAdd(IRType(IRTypeKind::Int64), IRUInt64(*context->codegen, 1));
        context->codegen->returnValue(IRBool(*context->codegen, true));
    }
    void initializeLocalState(Pipeline& target) override { target.localStatePointer(*context, localCount).store(IRType(IRTypeKind::Int64), IRUInt64(*context->codegen, 0)); }
    void consume(ConsumerContext& consumer) override {
        SumSink::consume(consumer);
        IRPtr count = pipeline->localStatePointer(*context, localCount);
        count.store(IRType(IRTypeKind::Int64), IRUInt64(context->codegen, count.load(IRType(IRTypeKind::Int64))) + 1);
        helper.call(*context);
    }
    void afterPipeline(Pipeline& target) override {
        Pipeline::forEachThreadState(*context, [this, &target]() {
            IRType i64(IRTypeKind::Int64);
            IRPtr total = context->statePointer(summedCount);
            total.store(i64, IRUInt64(context->codegen, total.load(i64)) + IRUInt64(context->codegen, target.localStatePointer(*context, localCount).load(i64)));
        });
    }
    void cleanupGlobalState() override {
        CodeGen& codegen = *context->codegen;
        for (uint32_t offset : {summedCount, helperCount, source->globalCounterOffset}) callWithLog(codegen, noteValueDescriptor, log, {context->statePointer(offset).load(IRType(IRTypeKind::Int64))});
    }
};
//---------------------------------------------------------------------------
/// A sink whose thread state holds a marker that its initialisation sets;
/// the preempt hook notes the marker it finds
class MarkingSink : public SumSink {
    public:
    /// Local-state offset of the marker
    uint32_t marker = 0;
    /// The value of an initialised marker
    static constexpr uint64_t initialised = 7;

    using SumSink::SumSink;

    void initializeLocalState(Pipeline& target) override { target.localStatePointer(*context, marker).store(IRType(IRTypeKind::Int64), IRUInt64(*context->codegen, initialised)); }
    void preemptLocalState(Pipeline& target) override { callWithLog(*context->codegen, noteValueDescriptor, log, {target.localStatePointer(*context, marker).load(IRType(IRTypeKind::Int64))}); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(PipelineSteps, SerialAndParallelPipelinesConsumeEveryMorselOnce) {
    struct Case {
        uint8_t mode;
        uint32_t workers;
        uint64_t count;
    };
    const Case cases[] = {{0, 1, 0}, {0, 4, 1}, {0, 4, 100}, {1, 1, 0}, {1, 1, 1}, {1, 4, 100}, {1, 4, 1000}};
    for (const Case& c : cases) {
        std::string name = "mode " + std::to_string(c.mode) + ", " + std::to_string(c.workers) + " workers, " + std::to_string(c.count) + " morsels";
        NumberPlan plan(c.mode, c.count);
        auto error = runPlan(plan.compile(), c.workers);
        ASSERT_FALSE(error) << name << ": " << error->what();
        EXPECT_EQ(plan.log.tuples.load(), c.count) << name;
        EXPECT_EQ(plan.log.sum.load(), c.count ? c.count * (c.count - 1) / 2 : 0) << name;
        EXPECT_EQ(plan.log.jobs.load(), 1u) << name;
        EXPECT_EQ(plan.log.destroyedJobs.load(), 1u) << name;
        EXPECT_EQ(plan.plan->singleThreaded, c.mode == 0) << name;
    }
}
//---------------------------------------------------------------------------
TEST(PipelineSteps, ParallelPipelinesReserveTheirStepsInOrderAndNameThem) {
    NumberPlan plan(1, 3);
    plan.compile();
    // init 0, first 1, then init/destroy/preempt local state, finish, and the morsel
    // step named by the display names of the output (its empty map) and the source
    std::vector<std::string> names;
    names.assign(plan.stepNames.begin() + 2, plan.stepNames.begin() + 7);
    EXPECT_EQ(names, (std::vector<std::string>{"initializeLocalState", "destroyLocalState", "preemptLocalState", "finishParallelWork", "map_numbers"}));
}
//---------------------------------------------------------------------------
TEST(PipelineSteps, SerialPipelinesAddOnlyTheirDestroyStep) {
    NumberPlan plan(0, 3);
    plan.compile();
    EXPECT_EQ(plan.stepNames, (std::vector<std::string>{"init", "planStep", "destroyLocalState", "cleanup"})) << "a serial pipeline runs in the step that was current";
}
//---------------------------------------------------------------------------
TEST(PipelineSteps, ThreadStatesTupleCountersAndHelperFunctionsAddUp) {
    for (uint8_t mode : {0, 1}) {
        NumberPlan plan(mode, 200);
        // Replace the plain sink by the counting one
        auto sink = std::make_unique<CountingSink>(*plan.context, plan.root.get(), &plan.log);
        sink->inputOperator = &plan.op;
        sink->source = plan.source;
        plan.root->translators.front() = sink.get();
        std::replace(plan.context->translators.begin(), plan.context->translators.end(), static_cast<OperatorTranslator*>(plan.sink.get()), static_cast<OperatorTranslator*>(sink.get()));
        sink->localCount = plan.root->allocateLocalState(8, 0);
        sink->summedCount = plan.context->allocateState(8, 0);
        sink->helperCount = plan.context->allocateState(8, 0);
        plan.source->globalCounterOffset = plan.context->allocateState(8, 0);
        plan.source->localCounterOffset = plan.root->allocateLocalState(8, 0);
        plan.sink = std::move(sink);
        auto error = runPlan(plan.compile(), 4);
        ASSERT_FALSE(error) << error->what();
        EXPECT_EQ(plan.log.noted, (std::vector<uint64_t>{200, 200, 200})) << "mode " << int(mode);
        EXPECT_EQ(plan.log.tuples.load(), 200u) << "mode " << int(mode);
    }
}
//---------------------------------------------------------------------------
TEST(PipelineSteps, PreemptingPassesOverAWorkerThatNeverInitialisedItsState) {
    // A worker leaving without a morsel is preempted on a slot that still
    // holds bytes of an earlier run; only an initialised state is preempted
    NumberPlan plan(1, 3);
    auto sink = std::make_unique<MarkingSink>(*plan.context, plan.root.get(), &plan.log);
    sink->inputOperator = &plan.op;
    sink->source = plan.source;
    plan.root->translators.front() = sink.get();
    std::replace(plan.context->translators.begin(), plan.context->translators.end(), static_cast<OperatorTranslator*>(plan.sink.get()), static_cast<OperatorTranslator*>(sink.get()));
    uint32_t marker = sink->marker = plan.root->allocateLocalState(8, 0);
    plan.sink = std::move(sink);
    ExecutionPlan& compiled = plan.compile();
    Transaction transaction(nullptr);
    RunStorage storage;
    GlobalStateHeader* header = compiled.createRunState(&transaction, storage, 2, 1);
    while (!header->continuationStep) header->currentStep = ExecutionPlan::runTracedStep(header, header->currentStep, ExecutionPlan::workerSlot(header, 0));
    const uint64_t stale = 0x5a5a5a5a5a5a5a5a;
    std::memcpy(ExecutionPlan::workerSlot(header, 1) + marker, &stale, sizeof(stale));
    ExecutionPlan::preemptLocalState(header, 1);
    EXPECT_TRUE(plan.log.noted.empty()) << "the state of worker 1 was never initialised";
    WorkSlice slice = WorkSlice::untimed(0, true);
    while (ExecutionPlan::pickMorsel(header, header->job(), slice) == PickResult::Picked) {
        ExecutionPlan::runMorsel(header, slice);
        slice.first = 0;
    }
    ExecutionPlan::preemptLocalState(header, 0);
    ExecutionPlan::preemptLocalState(header, 1);
    EXPECT_EQ(plan.log.noted, (std::vector<uint64_t>{MarkingSink::initialised}));
    EXPECT_EQ(plan.log.tuples.load(), 3u);
    // The serial rest of the plan ends the parallel work and the job
    header->currentStep = header->continuationStep;
    header->continuationStep = 0;
    for (uint32_t step = header->currentStep; step;) step = ExecutionPlan::runTracedStep(header, step, ExecutionPlan::workerSlot(header, 0));
    ExecutionPlan::runTracedStep(header, compiled.destroyStateStep, nullptr);
    EXPECT_EQ(plan.log.destroyedJobs.load(), 1u);
}
//---------------------------------------------------------------------------
TEST(PipelineSteps, CreatingAHelperFunctionAgainReplacesTheDeclaration) {
    CodeGen codegen;
    CompilationContext context(codegen, nullptr, false);
    HelperFunction helper;
    createHelperFunction(helper, context, "first");
    uint32_t first = helper.declaration->getFunctionIndex();
    createHelperFunction(helper, context, "second");
    EXPECT_NE(helper.declaration->getFunctionIndex(), first);
    EXPECT_EQ(helper.name, "second");
    EXPECT_EQ(helper.declaration->getParameters().size(), 2u);
}
//---------------------------------------------------------------------------
/// A source whose pipeline adds an extra job-driven step and a per-object step
class ExtraStepsSource : public NumberSource {
    public:
    using NumberSource::NumberSource;
    /// The step name of addStep
    std::string stepName;
    /// Offset handed to addPerObjectStep
    uint32_t objectOffset = 0;

    void afterPipeline(Pipeline& target) override {
        auto setup = [this](IRPtr area) { callWithLog(*context->codegen, initNumberJobDescriptor, log, {area.id, IRUInt64(*context->codegen, 10).id}); };
        auto teardown = [this](IRPtr area) { callWithLog(*context->codegen, destroyNumberJobDescriptor, log, {area.id}); };
        target.addStep(*context, this, stepName, setup, [this](ConsumerContext&, IRPtr local) { callWithLog(*context->codegen, addConsumedDescriptor, log, {local.load(IRType(IRTypeKind::Int64))}); }, teardown);
        target.addPerObjectStep(*context, this, objectOffset, "perObject", [this](ConsumerContext&, IRPtr object) {
            // Every initialised state was cleared to 0 at this offset by the init walk
            callWithLog(*context->codegen, addConsumedDescriptor, log, {object.load(IRType(IRTypeKind::Int64))});
        });
    }
    void initializeLocalState(Pipeline& target) override { target.localStatePointer(*context, objectOffset).store(IRType(IRTypeKind::Int64), IRUInt64(*context->codegen, 0)); }
};
//---------------------------------------------------------------------------
TEST(PipelineSteps, ExtraStepsRunTheirJobAndVisitEveryInitialisedState) {
    struct Case {
        uint8_t mode;
        const char* stepName;
        const char* expectedName;
    };
    const Case cases[] = {{0, "", nullptr}, {1, "", "map_numbers_extra"}, {1, "sortLocal", "map_numbers_sortLocal"}};
    for (const Case& c : cases) {
        NumberPlan plan(c.mode, 5);
        auto source = std::make_unique<ExtraStepsSource>(*plan.context, &plan.op, *plan.root, c.mode, &plan.log, 5);
        plan.root->translators.pop_back();
        plan.root->translators.pop_back();
        plan.root->translators.push_back(source.get());
        source->stepName = c.stepName;
        source->objectOffset = plan.root->allocateLocalState(8, 0);
        plan.sink->source = source.get();
        plan.source = source.get();
        plan.context->registerTranslator(&plan.op, std::move(source));
        std::erase(plan.context->translators, static_cast<OperatorTranslator*>(plan.sink.get()));
        plan.context->translators.push_back(plan.sink.get());
        auto error = runPlan(plan.compile(), 4);
        ASSERT_FALSE(error) << error->what();
        // 0..4 from the pipeline, 0..9 from the extra step, zeros from the per-object visits
        EXPECT_EQ(plan.log.sum.load(), 10u + 45u) << c.stepName;
        EXPECT_GE(plan.log.tuples.load(), 5u + 10u + 1u) << c.stepName;
        EXPECT_EQ(plan.log.jobs.load(), 2u) << c.stepName;
        EXPECT_EQ(plan.log.destroyedJobs.load(), 2u) << c.stepName;
        if (c.mode == 0) EXPECT_EQ(plan.log.tuples.load(), 5u + 10u + 1u) << "a serial pipeline has thread 0's state only";
        if (!c.expectedName) continue;
        const std::vector<std::string>& names = plan.stepNames;
        EXPECT_NE(std::find(names.begin(), names.end(), c.expectedName), names.end()) << c.stepName;
        EXPECT_NE(std::find(names.begin(), names.end(), std::string(c.expectedName) + "_finish"), names.end()) << c.stepName;
        EXPECT_NE(std::find(names.begin(), names.end(), "map_numbers_perObject"), names.end()) << c.stepName;
    }
}
//---------------------------------------------------------------------------
/// The morsels whose start and end the observed output's code reported
struct MorselLog {
    /// Guards started
    std::mutex mutex;
    /// The started morsel numbers
    std::vector<uint64_t> started;
    /// The finished morsels
    std::atomic<uint64_t> finished{0};
    /// Morsels whose number is not their place in the job's order; guarded by mutex
    uint64_t misnumbered = 0;
};
/// Notes the start of a morsel; its number must be the picked number, as the job hands them out in order
void noteMorselStart(MorselLog* log, uint64_t morsel, uint64_t picked) {
    std::lock_guard lock(log->mutex);
    log->started.push_back(morsel);
    if (morsel != picked) ++log->misnumbered;
}
/// Notes the end of a morsel
void noteMorselFinish(MorselLog* log) { ++log->finished; }
const RuntimeFunctionDescriptor noteMorselStartDescriptor = RuntimeFunctionDescriptor::describe("noteMorselStart", &noteMorselStart, 0);
const RuntimeFunctionDescriptor noteMorselFinishDescriptor = RuntimeFunctionDescriptor::describe("noteMorselFinish", &noteMorselFinish, 0);
//---------------------------------------------------------------------------
/// A sum sink with a morsel observer that reports every morsel
class ObservedSink : public SumSink, public MorselObserver {
    public:
    /// The reported morsels
    MorselLog* morsels;
    /// Calls of prepare
    int prepared = 0;

    /// Constructor
    ObservedSink(CompilationContext& context, Pipeline* pipeline, RunLog* log, MorselLog* morsels) : SumSink(context, pipeline, log), morsels(morsels) {}

    MorselObserver* morselOutput() override { return this; }
    void prepare() override { ++prepared; }
    void startMorsel(IRUInt64 morsel) override {
        CodeGen& codegen = *context->codegen;
        IRValue picked(&codegen, IRPtr(&codegen, context->localState().id).load(IRType(IRTypeKind::Int64)));
        const uint32_t arguments[] = {IRPtr(codegen, morsels).id, morsel.id, picked.id};
        codegen.callRuntime(noteMorselStartDescriptor, arguments, 3);
    }
    void finishMorsel() override {
        const uint32_t arguments[] = {IRPtr(*context->codegen, morsels).id};
        context->codegen->callRuntime(noteMorselFinishDescriptor, arguments, 1);
    }
};
//---------------------------------------------------------------------------
/// A plan whose root pipeline ends in an observed sink; the source comes later
struct ObservedPlan {
    /// The run log
    RunLog log;
    /// The reported morsels
    MorselLog morsels;
    /// The operator of source and sink
    Map op;
    /// The code generator
    std::unique_ptr<CodeGen> codegen = std::make_unique<CodeGen>(true);
    /// The compilation context
    std::unique_ptr<CompilationContext> context = std::make_unique<CompilationContext>(*codegen, nullptr, false);
    /// The root pipeline
    std::unique_ptr<Pipeline> root = std::make_unique<Pipeline>(nullptr, 0, nullptr);
    /// The observed output
    std::unique_ptr<ObservedSink> sink;
    /// The compiled plan
    std::unique_ptr<ExecutionPlan> plan;

    /// Constructor
    ObservedPlan() {
        context->pipelines.push_back(root.get());
        sink = std::make_unique<ObservedSink>(*context, root.get(), &log, &morsels);
        sink->inputOperator = &op;
        root->translators.front() = sink.get();
    }
    /// Adds the pipeline's source of count morsels in the mode
    template <class Source>
    Source& addSource(uint8_t mode, uint64_t count) {
        auto source = std::make_unique<Source>(*context, &op, *root, mode, &log, count);
        Source& added = *source;
        sink->source = source.get();
        context->registerTranslator(&op, std::move(source));
        context->translators.push_back(sink.get());
        return added;
    }
    /// Compiles the plan for the VM
    decltype(auto) compile() { return compilePlanForVM(*codegen, *context, *sink, plan); }
};
//---------------------------------------------------------------------------
TEST(PipelineSteps, MorselDrivenOutputIsPreparedAndSeesEveryMorselNumberedInPickOrder) {
    for (uint8_t mode : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(mode));
        ObservedPlan observed;
        observed.addSource<NumberSource>(mode, 40);
        RunLog& log = observed.log;
        MorselLog& morsels = observed.morsels;
        ObservedSink* sink = observed.sink.get();
        std::unique_ptr<ExecutionPlan>& plan = observed.plan;
        auto error = runPlan(observed.compile(), 4);
        ASSERT_FALSE(error) << error->what();
        EXPECT_EQ(log.sum.load(), 40u * 39 / 2);
        EXPECT_EQ(sink->prepared, mode);
        std::sort(morsels.started.begin(), morsels.started.end());
        std::vector<uint64_t> expected;
        if (mode)
            for (uint64_t morsel = 0; morsel < 40; ++morsel) expected.push_back(morsel);
        EXPECT_EQ(morsels.started, expected);
        EXPECT_EQ(morsels.finished.load(), mode ? 40u : 0u);
        EXPECT_EQ(morsels.misnumbered, 0u);
        // Morsels restart at 0 on the next run of the same plan
        morsels.started.clear();
        morsels.finished = 0;
        ASSERT_FALSE(runPlan(*plan, 8));
        std::sort(morsels.started.begin(), morsels.started.end());
        EXPECT_EQ(morsels.started, expected);
        EXPECT_EQ(morsels.misnumbered, 0u);
    }
}
//---------------------------------------------------------------------------
/// A source whose pipeline produces further tuples in an extra step after
/// the main one, as a join emits its unmatched build tuples
class ProducingExtraSource : public NumberSource {
    public:
    /// The tuples of the extra step
    uint64_t extraCount = 0;

    using NumberSource::NumberSource;

    void afterPipeline(Pipeline& target) override {
        auto setup = [this](IRPtr area) { callWithLog(*context->codegen, initNumberJobDescriptor, log, {area.id, IRUInt64(*context->codegen, extraCount).id}); };
        auto teardown = [this](IRPtr area) { callWithLog(*context->codegen, destroyNumberJobDescriptor, log, {area.id}); };
        target.addStep(*context, this, "produceExtra", setup, [this](ConsumerContext& consumer, IRPtr local) {
            current = IRValue(context->codegen, local.load(IRType(IRTypeKind::Int64)));
            consumer.consume();
        }, teardown);
    }
};
//---------------------------------------------------------------------------
TEST(PipelineSteps, TuplesOfAnExtraStepReachAMorselDrivenOutputInMorselsAfterTheMainOnes) {
    for (uint8_t mode : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(mode));
        ObservedPlan observed;
        observed.addSource<ProducingExtraSource>(mode, 40).extraCount = 25;
        RunLog& log = observed.log;
        MorselLog& morsels = observed.morsels;
        std::unique_ptr<ExecutionPlan>& plan = observed.plan;
        auto error = runPlan(observed.compile(), 4);
        ASSERT_FALSE(error) << error->what();
        for (uint32_t threads : {4u, 8u}) {
            SCOPED_TRACE(threads);
            if (threads == 8) {
                morsels.started.clear();
                morsels.finished = 0;
                log.sum = 0;
                ASSERT_FALSE(runPlan(*plan, threads));
            }
            EXPECT_EQ(log.sum.load(), 40u * 39 / 2 + 25u * 24 / 2);
            // Every tuple is inside a morsel: 0..39 from the main step, 40..64 from the extra one
            std::sort(morsels.started.begin(), morsels.started.end());
            std::vector<uint64_t> expected;
            if (mode)
                for (uint64_t morsel = 0; morsel < 65; ++morsel) expected.push_back(morsel);
            EXPECT_EQ(morsels.started, expected);
            EXPECT_EQ(morsels.finished.load(), mode ? 65u : 0u);
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
