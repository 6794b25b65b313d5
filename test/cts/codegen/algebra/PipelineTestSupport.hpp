#pragma once
//---------------------------------------------------------------------------
#include "TranslatorTestSupport.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/backend/CompilationMode.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/CompilePlan.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/ModuleCompilation.hpp"
#include "cts/codegen/algebra/driver/ParallelTranslator.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRFunction.hpp"
#include "cts/ir/IRProgram.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "infra/parallel/JobBase.hpp"
#include "infra/parallel/ParallelTestSupport.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include "rts/execution/PlanExecution.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
// Test translators for pipelines: a source producing the numbers 0 to n-1
// as morsels of a job, a sink summing them through a run-time function, and
// the compilation and run of such a plan on the VM
//---------------------------------------------------------------------------
namespace talvo::pipelinetestsupport {
//---------------------------------------------------------------------------
/// A job of count morsels numbered from 0, each written as a u64
class NumberJob final : public JobBase {
    /// The next number
    std::atomic<uint64_t> next{0};
    /// The number of morsels
    uint64_t count;

    public:
    /// Constructor
    explicit NumberJob(uint64_t count) : count(count) {}

    bool isSingleMorsel() override { return next.load() + 1 >= count; }
    PickResult pickStaticMorsel(uint32_t, void* destination) override {
        uint64_t number = next.fetch_add(1);
        if (number >= count) return PickResult::NothingLeft;
        std::memcpy(destination, &number, sizeof(number));
        return PickResult::Picked;
    }
    JobProgress progress() override { return {count, 0.0}; }
};
//---------------------------------------------------------------------------
/// What the generated code reports
struct RunLog {
    /// The sum of the consumed numbers
    std::atomic<uint64_t> sum{0};
    /// The consumed tuples
    std::atomic<uint64_t> tuples{0};
    /// Jobs constructed and destroyed
    std::atomic<uint32_t> jobs{0}, destroyedJobs{0};
    /// Values noted by the serial code
    std::vector<uint64_t> noted;
};
/// Constructs a number job in the job area
inline void initNumberJob(RunLog* log, uint8_t* area, uint64_t count) {
    ++log->jobs;
    new (area) NumberJob(count);
}
/// Destroys the job in the job area
inline void destroyNumberJob(RunLog* log, uint8_t* area) {
    ++log->destroyedJobs;
    reinterpret_cast<JobBase*>(area)->~JobBase();
}
/// Adds a consumed number
inline void addConsumed(RunLog* log, uint64_t value) {
    log->sum += value;
    ++log->tuples;
}
/// Notes a value of serial code
inline void noteValue(RunLog* log, uint64_t value) { log->noted.push_back(value); }
inline const RuntimeFunctionDescriptor initNumberJobDescriptor = RuntimeFunctionDescriptor::describe("initNumberJob", &initNumberJob, 0);
inline const RuntimeFunctionDescriptor destroyNumberJobDescriptor = RuntimeFunctionDescriptor::describe("destroyNumberJob", &destroyNumberJob, 0);
inline const RuntimeFunctionDescriptor addConsumedDescriptor = RuntimeFunctionDescriptor::describe("addConsumed", &addConsumed, 0);
inline const RuntimeFunctionDescriptor noteValueDescriptor = RuntimeFunctionDescriptor::describe("noteValue", &noteValue, 0);
//---------------------------------------------------------------------------
/// Emits a call of a test function with the log and further arguments
inline uint32_t callWithLog(CodeGen& codegen, const RuntimeFunctionDescriptor& descriptor, RunLog* log, std::initializer_list<uint32_t> more) {
    std::vector<uint32_t> arguments{IRPtr(codegen, log).id};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return codegen.callRuntime(descriptor, arguments.data(), static_cast<uint32_t>(arguments.size()));
}
//---------------------------------------------------------------------------
/// A source producing the numbers 0 to count-1, one per morsel; the current
/// number is the IR value `current` while the consumers run
class NumberSource : public ParallelTranslator {
    public:
    /// The log
    RunLog* log;
    /// The number of morsels
    uint64_t count;
    /// The number of the current morsel
    IRValue current;
    /// The name in the pipeline's step name
    std::string name;
    /// Code generation events, shared with the tests
    std::vector<std::string>* events;

    /// Constructor; joins the pipeline as its source with the mode
    NumberSource(CompilationContext& context, Operator* op, Pipeline& pipeline, uint8_t mode, RunLog* log, uint64_t count, std::string name = "numbers", std::vector<std::string>* events = nullptr)
        : ParallelTranslator(context, op, pipeline.addSource(this, mode)), log(log), count(count), name(std::move(name)), events(events) {}

    std::string displayName() override { return name; }
    void setupJob(IRPtr jobArea) override { callWithLog(*context->codegen, initNumberJobDescriptor, log, {jobArea.id, IRUInt64(*context->codegen, count).id}); }
    void destroyJob(IRPtr jobArea) override { callWithLog(*context->codegen, destroyNumberJobDescriptor, log, {jobArea.id}); }
    void produceMorsel(ConsumerContext& consumer, IRPtr localState) override {
        current = IRValue(context->codegen, localState.load(IRType(IRTypeKind::Int64)));
        consumer.consume();
    }
    void generateMorselLoop(Pipeline& target) override {
        if (events) events->push_back("generate " + name);
        ParallelTranslator::generateMorselLoop(target);
    }
};
//---------------------------------------------------------------------------
/// The plan's output: adds every consumed number to the log
class SumSink : public OutputTranslator {
    public:
    /// The log
    RunLog* log;
    /// The source whose number is consumed
    NumberSource* source = nullptr;

    /// Constructor
    SumSink(CompilationContext& context, Pipeline* pipeline, RunLog* log) : OutputTranslator(context, pipeline), log(log) {}

    void consume(ConsumerContext&) override { callWithLog(*context->codegen, addConsumedDescriptor, log, {source->current.id}); }
};
//---------------------------------------------------------------------------
/// The name of a step's IR function without the program's "_<n>_" prefix
inline std::string stepName(CompilationContext& context, uint32_t step) {
    std::string name = context.codegen->getProgram().function(context.stepFunctionIds[step]).name;
    if (name.size() > 1 && name[0] == '_') name.erase(0, name.find('_', 1) + 1);
    return name;
}
//---------------------------------------------------------------------------
/// Generates the plan of the output and compiles it for the VM the way
/// compilePlan does it; stepNames (may be null) receives the names of the
/// step functions, taken before compiling
inline ExecutionPlan& compilePlanForVM(CodeGen& codegen, CompilationContext& context, OutputTranslator& output, std::unique_ptr<ExecutionPlan>& plan, std::vector<std::string>* stepNames = nullptr) {
    QueryStatement statement;
    CompilationContext::PlanSteps steps = context.generatePlan(statement, output);
    if (stepNames)
        for (uint32_t step = 0; step < context.stepFunctionIds.size(); ++step) stepNames->push_back(stepName(context, step));
    compileModule(plan, codegen, context, nullptr, CompilationMode::Interpreted, 0.0);
    fillPlanStateSizes(*plan, context);
    plan->initStateStep = steps.initStep;
    plan->destroyStateStep = steps.cleanupStep;
    plan->firstStep = steps.firstStep;
    plan->seed = 1;
    plan->singleThreaded = std::all_of(context.pipelines.begin(), context.pipelines.end(), [](Pipeline* pipeline) { return pipeline->executionMode == 0; });
    return *plan;
}
//---------------------------------------------------------------------------
/// A plan of a sum sink over a number source, compiled for the VM the way
/// compilePlan does it (the translators are placed by hand, as the factory
/// has no test entries)
struct NumberPlan {
    /// The log
    RunLog log;
    /// The operator of the source
    Map op;
    /// The code generator
    std::unique_ptr<CodeGen> codegen = std::make_unique<CodeGen>(true);
    /// The context
    std::unique_ptr<CompilationContext> context = std::make_unique<CompilationContext>(*codegen, nullptr, false);
    /// The root pipeline
    std::unique_ptr<Pipeline> root = std::make_unique<Pipeline>(nullptr, 0, nullptr);
    /// The output
    std::unique_ptr<SumSink> sink;
    /// The source
    NumberSource* source = nullptr;
    /// The compiled plan
    std::unique_ptr<ExecutionPlan> plan;
    /// The names of the step functions by step number, taken before compiling
    std::vector<std::string> stepNames;

    /// Constructor; the source's mode and morsel count
    NumberPlan(uint8_t mode, uint64_t count) {
        context->pipelines.push_back(root.get());
        sink = std::make_unique<SumSink>(*context, root.get(), &log);
        sink->inputOperator = &op;
        root->translators.front() = sink.get();
        auto made = std::make_unique<NumberSource>(*context, &op, *root, mode, &log, count);
        source = made.get();
        sink->source = source;
        context->registerTranslator(&op, std::move(made));
        context->translators.push_back(sink.get());
    }
    /// Generates and compiles the plan
    ExecutionPlan& compile() { return compilePlanForVM(*codegen, *context, *sink, plan, &stepNames); }
};
//---------------------------------------------------------------------------
/// The statement memory of a plan run
struct RunMemory {
    /// The most bytes held at once
    uint64_t peak = 0;
    /// The bytes still charged after the run; 0 when it released everything
    uint64_t heldAfter = 0;
};
/// The workers of a run: their number, and optionally the one worker
/// number that runs every task, on the test's thread, so that a test
/// decides which worker picks every morsel
struct RunWorkers {
    /// The number of workers
    uint32_t count;
    /// The worker number that runs everything; none for the scheduler's workers
    std::optional<uint32_t> sole;

    /// Constructor; a plain number runs on the scheduler
    RunWorkers(uint32_t count, std::optional<uint32_t> sole = {}) : count(count), sole(sole) {}
};
/// Runs the group to its end on the calling thread as worker number worker
/// of workers, task after task, the way a scheduler's worker runs them
inline void runGroupAsWorker(TaskGroup& group, uint32_t worker, uint32_t workers) {
    InlineEnd end = runInlineTasks(group, true);
    while (end == InlineEnd::Queue) {
        TaskBase* task = group.takeCurrent();
        if (!task) {
            end = InlineEnd::Ended;
            break;
        }
        while (task->runSlices(1000, worker, workers, true)) {
        }
        task->leaveInContext(worker);
        group.finishCurrentTask();
        end = runInlineTasks(group, false);
    }
    ASSERT_NE(end, InlineEnd::Waiting) << "a gate holds the group";
    group.finishGroup();
}
/// Runs a plan to its end with the given workers; returns the error, if
/// any. The run's memory goes to memory when given.
inline std::optional<RuntimeException> runPlan(ExecutionPlan& plan, RunWorkers workers, RunMemory* memory = nullptr) {
    shutdownScheduler();
    std::optional<RuntimeException> error;
    {
        test::ScopedSetting parallel("parallel", std::to_string(workers.count));
        Transaction transaction(nullptr);
        test::RecordingGroup group;
        PlanExecution run(plan, 1);
        run.start(group, &transaction, 1);
        if (workers.sole)
            runGroupAsWorker(group, *workers.sole, workers.count);
        else
            scheduleTaskGroup(group);
        group.wait();
        error = group.reported;
        if (memory) *memory = {transaction.memoryBudget.getPeak(), transaction.memoryBudget.getUsed()};
    }
    shutdownScheduler();
    return error;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
