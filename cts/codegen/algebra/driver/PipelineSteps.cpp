#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/MorselObserver.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/OperatorTranslator.hpp"
#include "cts/codegen/algebra/driver/ParallelTranslator.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "cts/ir/IRFunction.hpp"
#include "cts/ir/IRProgram.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include "rts/execution/JobDescriptors.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include <string>
//---------------------------------------------------------------------------
// The plan steps of a pipeline: local-state set-up and tear-down, the
// parallel morsel step or the serial morsel loop, the translator hooks around
// them, the extra job-driven and per-object steps, and the loop over the
// thread states of the current local-state slot.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* pipelineStepsSource = "cts/codegen/algebra/driver/PipelineSteps";
/// Bytes of the run time's LocalStateHeader in front of the thread states
constexpr uint32_t pipelineStepsLocalHeaderSize = 64;
/// Member index of currentLocalState in the IR type of the GlobalStateHeader (gaps count as members)
constexpr int32_t currentLocalStateMember = 2;
/// Member index of threadCount in the IR type of the GlobalStateHeader
constexpr int32_t threadCountMember = 4;
/// Member index of localStateSize (the stride between thread states) in the IR type of the LocalStateHeader
constexpr int32_t localStateSizeMember = 0;
//---------------------------------------------------------------------------
/// Emits a call of a run-time function of the execution plan with the global state first
void callPlanFunction(CompilationContext& context, const RuntimeFunctionDescriptor& descriptor, std::initializer_list<uint32_t> steps)
// The step numbers as u32 constants
{
    std::vector<uint32_t> arguments{context.globalState().id};
    for (uint32_t step : steps) arguments.push_back(IRUInt32(*context.codegen, step).id);
    context.codegen->callRuntime(descriptor, arguments.data(), static_cast<uint32_t>(arguments.size()));
}
//---------------------------------------------------------------------------
/// Appends the pipeline's function variables to the current step function
void addFunctionVariables(CompilationContext& context, const Pipeline& pipeline)
// Into the IR function's list
{
    IRFunction& function = context.codegen->getProgram().function(context.codegen->currentFunction());
    for (uint32_t variable : pipeline.functionVariables) function.variables.push_back(variable);
}
//---------------------------------------------------------------------------
/// Runs a step body in a scope of its own that ends in a "stepDone" block
void runStepBody(CompilationContext& context, Pipeline& pipeline, OperatorTranslator* translator, Pipeline::StepBody& body, IRPtr localState)
// The code after the body continues in "stepDone"
{
    CodeGen& codegen = *context.codegen;
    uint32_t stepDone = codegen.createBlock("stepDone");
    {
        IUScope scope(context, &pipeline, stepDone);
        ConsumerContext consumer(scope, translator);
        body(consumer, localState);
    }
    codegen.branch(stepDone);
    codegen.setInsertBlock(stepDone);
}
//---------------------------------------------------------------------------
/// The state of a serial loop over a job's morsels
struct SerialMorselLoop {
    /// The context
    CompilationContext* context;
    /// The pipeline
    Pipeline* pipeline;
    /// The translator holding the consumer context
    OperatorTranslator* translator;
    /// The body of one morsel
    Pipeline::StepBody* body;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void emitSerialMorselLoop(CompilationContext& context, Pipeline& pipeline, OperatorTranslator* translator, Pipeline::StepBody body)
// "morsels": pick for worker 0 into the local state until the job has
// nothing left or is stopped
{
    SerialMorselLoop state{&context, &pipeline, translator, &body};
    context.codegen->loop("morsels", [loop = &state](LoopContext& loopContext) {
        CompilationContext& context = *loop->context;
        CodeGen& codegen = *context.codegen;
        IRUInt8 stopped(&codegen, context.jobStoppedFlag().load(IRType(IRTypeKind::Int8)));
        codegen.branchIf(stopped != 0, loopContext.doneBlock());
        IRPtr local(context.codegen, context.localState().id);
        uint32_t arguments[] = {context.stateHeaderField80().id, IRUInt32(codegen, 0).id, local.id};
        IRUInt8 picked(&codegen, codegen.callRuntime(JobBase::Descriptors::dispatchPickStaticMorsel, arguments, 3));
        codegen.branchIf(picked != 0, loopContext.doneBlock());
        IUScope scope(context, loop->pipeline, loopContext.headBlock());
        ConsumerContext consumer(scope, loop->translator);
        (*loop->body)(consumer, local);
    });
}
//---------------------------------------------------------------------------
void Pipeline::generate(CompilationContext& context)
// Hooks, local states, then the parallel step or the serial loop of the source
{
    // Only a source that hands out morsels can drive a pipeline
    auto* source = dynamic_cast<ParallelTranslator*>(translators.back());
    if (!source) throw RuntimeException(sqlstate::InternalError, sourceMessage(pipelineStepsSource, "should be unreachable"));
    // A morsel-driven output learns it before any of its code exists; its
    // morsels are numbered from 0 in the order the job hands them out
    MorselObserver* observer = (effectiveMode() == 1) ? outputMorselObserver() : nullptr;
    uint32_t morselNumber = 0;
    if (observer) {
        observer->prepare();
        morselNumber = allocateLocalState(8, 8);
    }
    morselObserver = observer;
    morselNumberOffset = morselNumber;
    beginTranslators(context);
    if (!root) generateLocalStateSteps(context);
    if (effectiveMode() == 1) {
        source->setupJob(context.stateHeaderField80());
        context.storeJobActive(1);
        uint32_t finish = context.addPlanStep();
        uint32_t morsel = context.addPlanStep();
        // A morsel-driven output has the picks numbered into the local state
        if (observer) callPlanFunction(context, ExecutionPlan::Descriptors::numberMorsels, {morselNumber});
        callPlanFunction(context, ExecutionPlan::Descriptors::setupParallelStep, {finish});
        context.emitReturn(morsel);
        context.beginPlanStep(morsel, name());
        addFunctionVariables(context, *this);
        if (observer) observer->startMorsel(IRUInt64(context.codegen, localStatePointer(context, morselNumber).load(IRType(IRTypeKind::Int64))));
        StepBody body = [source](ConsumerContext& consumer, IRPtr local) { source->produceMorsel(consumer, local); };
        runStepBody(context, *this, nullptr, body, IRPtr(context.codegen, context.localState().id));
        if (observer) observer->finishMorsel();
        context.beginPlanStep(finish, "finishParallelWork");
        if (observer) callPlanFunction(context, ExecutionPlan::Descriptors::numberMorsels, {0});
        source->destroyJob(context.stateHeaderField80());
        context.storeJobActive(0);
    } else {
        addFunctionVariables(context, *this);
        source->generateMorselLoop(*this);
    }
    afterTranslators(context);
    if (!root) finishLocalState(context);
}
//---------------------------------------------------------------------------
void Pipeline::generateLocalStateSteps(CompilationContext& context)
// Parallel: init, destroy and preempt steps, the preempt walk only for an
// initialised state; serial: a destroy step and thread 0's state initialised inline
{
    CodeGen& codegen = *context.codegen;
    if (executionMode == 1) {
        uint32_t init = context.addPlanStep();
        uint32_t destroy = context.addPlanStep();
        uint32_t preempt = context.addPlanStep();
        callPlanFunction(context, ExecutionPlan::Descriptors::setupParallelWork, {init, destroy, preempt, localStateSlot});
        struct Walk {
            uint32_t step;
            const char* name;
            void (Pipeline::*walk)(CompilationContext&);
        };
        const Walk walks[] = {{init, "initializeLocalState", &Pipeline::initializeLocalStates}, {destroy, "destroyLocalState", &Pipeline::destroyLocalStates}, {preempt, "preemptLocalState", &Pipeline::preemptLocalStates}};
        for (const Walk& walk : walks) {
            PlanStepScope scope(context, walk.step, walk.name);
            if (walk.step == preempt) {
                // The run time preempts a leaving worker whatever its slot's
                // flag; a state never initialised holds bytes of earlier runs.
                // A per-object job may hand the state to another worker at
                // the same time, exchanging the flag: the load is atomic.
                IRPtr slot(context.codegen, context.localState().id);
                IRUInt8 flag(&codegen, slot.elementAt(-1, IRType(IRTypeKind::Int8)).atomicLoad(IRType(IRTypeKind::Int8)));
                uint32_t visit = codegen.createBlock("then");
                uint32_t done = codegen.createBlock("cont");
                codegen.conditionalBranch(flag != 0, visit, done);
                codegen.setInsertBlock(visit);
                (this->*walk.walk)(context);
                if (!codegen.isTerminated()) codegen.branch(done);
                codegen.setInsertBlock(done);
            } else {
                (this->*walk.walk)(context);
            }
            context.emitReturn(0);
        }
        return;
    }
    uint32_t destroy = context.addPlanStep();
    callPlanFunction(context, ExecutionPlan::Descriptors::setupSerialWork, {destroy, localStateSlot});
    {
        PlanStepScope scope(context, destroy, "destroyLocalState");
        destroyLocalStates(context);
        context.emitReturn(0);
    }
    IRPtr header(context.codegen, context.globalState().id);
    IRPtr states(context.codegen, header.loadMember(currentLocalStateMember, irTypeOfGlobalStateHeader()));
    IRPtr first = states.elementAtUnsigned(IRUInt32(codegen, pipelineStepsLocalHeaderSize), IRType(IRTypeKind::Int8));
    context.swapLocalState(first);
    initializeLocalStates(context);
    first.elementAt(-1, IRType(IRTypeKind::Int8)).store(IRType(IRTypeKind::Int8), IRUInt8(codegen, 1));
}
//---------------------------------------------------------------------------
void Pipeline::finishLocalState(CompilationContext& context)
// Serial work destroys thread 0's state itself; parallel work lets the run time destroy them all
{
    if (executionMode == 1) {
        callPlanFunction(context, ExecutionPlan::Descriptors::cleanupParallelWork, {});
        return;
    }
    destroyLocalStates(context);
    callPlanFunction(context, ExecutionPlan::Descriptors::finishSerialWork, {});
}
//---------------------------------------------------------------------------
void Pipeline::beginTranslators(CompilationContext& context)
// The start clock, then finishPipeline from the source up
{
    if (startClockOffset) context.statePointer(startClockOffset).store(IRType(IRTypeKind::Data128), context.codegen->recordClock());
    for (auto iter = translators.rbegin(); iter != translators.rend(); ++iter)
        if (*iter) (*iter)->finishPipeline(*this);
}
//---------------------------------------------------------------------------
void Pipeline::afterTranslators(CompilationContext& context)
// afterPipeline from the source up, the tuple counters summed over the thread states, the end clock
{
    std::vector<OperatorTranslator*> counted;
    for (auto iter = translators.rbegin(); iter != translators.rend(); ++iter) {
        if (!*iter) continue;
        (*iter)->afterPipeline(*this);
        if ((*iter)->pipeline == this && (*iter)->globalCounterOffset) counted.insert(counted.begin(), *iter);
    }
    if (!counted.empty()) {
        struct CounterMerge {
            CompilationContext* context;
            Pipeline* pipeline;
            std::vector<OperatorTranslator*>* counted;
        } merge{&context, this, &counted};
        forEachThreadState(context, [merge = &merge]() {
            CompilationContext& context = *merge->context;
            IRType i64(IRTypeKind::Int64);
            for (OperatorTranslator* translator : *merge->counted) {
                IRPtr total = context.statePointer(translator->globalCounterOffset);
                IRUInt64 sum = IRUInt64(context.codegen, total.load(i64)) + IRUInt64(context.codegen, merge->pipeline->localStatePointer(context, translator->localCounterOffset).load(i64));
                total.store(i64, sum);
            }
        });
    }
    if (endClockOffset) context.statePointer(endClockOffset).store(IRType(IRTypeKind::Data128), context.codegen->recordClock());
}
//---------------------------------------------------------------------------
void Pipeline::generateExtraParallelStep(CompilationContext& context, OperatorTranslator* translator, std::string_view stepName, StepBody body)
// Named after the pipeline; the finish step follows
{
    uint32_t step = context.addPlanStep();
    uint32_t finish = context.addPlanStep();
    // Rows of a step after the main one reach a morsel-driven output in
    // morsels numbered on from the main step's, so that none is lost
    if (morselObserver) callPlanFunction(context, ExecutionPlan::Descriptors::resumeMorselNumbers, {morselNumberOffset});
    callPlanFunction(context, ExecutionPlan::Descriptors::setupParallelStep, {finish});
    context.emitReturn(step);
    std::string fullName = name() + "_" + (stepName.empty() ? std::string("extra") : std::string(stepName));
    context.beginPlanStep(step, fullName);
    if (morselObserver) morselObserver->startMorsel(IRUInt64(context.codegen, localStatePointer(context, morselNumberOffset).load(IRType(IRTypeKind::Int64))));
    runStepBody(context, *this, translator, body, IRPtr(context.codegen, context.localState().id));
    if (morselObserver) morselObserver->finishMorsel();
    context.beginPlanStep(finish, fullName + "_finish");
    if (morselObserver) callPlanFunction(context, ExecutionPlan::Descriptors::numberMorsels, {0});
}
//---------------------------------------------------------------------------
void Pipeline::addStep(CompilationContext& context, OperatorTranslator* translator, std::string_view stepName, JobCode setupJob, StepBody body, JobCode destroyJob)
// Job set-up, the work in the pipeline's mode, job tear-down (in the finish step when parallel)
{
    setupJob(context.stateHeaderField80());
    context.storeJobActive(1);
    if (effectiveMode() == 1)
        generateExtraParallelStep(context, translator, stepName, body);
    else
        emitSerialMorselLoop(context, *this, translator, body);
    destroyJob(context.stateHeaderField80());
    context.storeJobActive(0);
}
//---------------------------------------------------------------------------
void Pipeline::addPerObjectStep(CompilationContext& context, OperatorTranslator* translator, uint32_t offset, std::string_view stepName, StepBody body)
// Parallel: the per-object job hands out the thread states; serial: a loop over them
{
    if (effectiveMode() == 1) {
        callPlanFunction(context, ExecutionPlan::Descriptors::preparePerObjectWork, {offset});
        struct PerObject {
            StepBody* body;
        };
        PerObject perObject{&body};
        generateExtraParallelStep(context, translator, stepName, [perObject](ConsumerContext& consumer, IRPtr local) {
            CodeGen& codegen = *local.codegen;
            IRPtr object(&codegen, local.load(IRType(IRTypeKind::Int8, 1)));
            (*perObject.body)(consumer, object);
        });
        callPlanFunction(context, ExecutionPlan::Descriptors::finishPerObjectWork, {});
        return;
    }
    struct PerState {
        CompilationContext* context;
        Pipeline* pipeline;
        OperatorTranslator* translator;
        uint32_t offset;
        StepBody* body;
    } perState{&context, this, translator, offset, &body};
    forEachThreadState(context, [state = &perState]() {
        CompilationContext& context = *state->context;
        runStepBody(context, *state->pipeline, state->translator, *state->body, state->pipeline->localStatePointer(context, state->offset));
    });
}
//---------------------------------------------------------------------------
IRUInt32 Pipeline::threadCount(CompilationContext& context)
// Set when the run's states are created
{
    IRPtr header(context.codegen, context.globalState().id);
    return IRUInt32(context.codegen, header.loadMember(threadCountMember, irTypeOfGlobalStateHeader()));
}
//---------------------------------------------------------------------------
void Pipeline::forEachThreadState(CompilationContext& context, StateBody body)
// "States" carries "Thread" from 0 while below threadCount; uninitialised states are skipped
{
    CodeGen& codegen = *context.codegen;
    IRPtr header(context.codegen, context.globalState().id);
    IRPtr states(context.codegen, header.loadMember(currentLocalStateMember, irTypeOfGlobalStateHeader()));
    IRUInt32 count = threadCount(context);
    IRUInt64 stride(context.codegen, states.loadMember(localStateSizeMember, irTypeOfLocalStateHeader()));
    IRPtr first = states.elementAtUnsigned(IRUInt32(codegen, pipelineStepsLocalHeaderSize), IRType(IRTypeKind::Int8));
    struct ThreadLoop {
        CompilationContext* context;
        StateBody* body;
        IRPtr first;
        IRUInt64 stride;
        IRUInt32 count;
        uint32_t* values;
    };
    CodeGen::CarriedValue carried[] = {{IRUInt32(codegen, 0).id, "Thread"}};
    uint32_t values[1], phis[1];
    ThreadLoop loop{&context, &body, first, stride, count, values};
    codegen.loopWithValues("States", IRUInt32(codegen, 0) < count, 1, carried, values, phis, [loop = &loop](LoopContext&) -> CodeGen::LoopBodyResult {
        CompilationContext& context = *loop->context;
        CodeGen& codegen = *context.codegen;
        IRUInt32 thread(&codegen, loop->values[0]);
        IRPtr state = loop->first.elementAtValue(IRUInt64(thread) * loop->stride, IRType(IRTypeKind::Int8));
        IRUInt8 flag(&codegen, state.elementAt(-1, IRType(IRTypeKind::Int8)).load(IRType(IRTypeKind::Int8)));
        uint32_t visit = codegen.createBlock("then");
        uint32_t next = codegen.createBlock("cont");
        codegen.conditionalBranch(flag != 0, visit, next);
        codegen.setInsertBlock(visit);
        IRValue saved = context.swapLocalState(state);
        (*loop->body)();
        context.swapLocalState(saved);
        codegen.branch(next);
        codegen.setInsertBlock(next);
        IRUInt32 following = thread + 1;
        loop->values[0] = following.id;
        return {following < loop->count, 0};
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
