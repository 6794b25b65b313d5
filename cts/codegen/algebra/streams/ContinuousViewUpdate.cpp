/*
 * Compiles the incremental update of a continuous view into an execution plan, a set of generated
 * step functions that name their successor by returning its number. The compile function builds
 * the translators on a root pipeline, has the steps generated, compiles the module and copies the
 * step numbers into the plan. The generator first lets the output translator sort the pipelines
 * into those above the streams and those fed by one, then emits the per-tuple functions, the
 * locked update chain, the reset and the cleanup. A stream's position in the source list ties its
 * registration, tuple function and queue step together, so that order must stay the same
 * throughout.
 */
#include "cts/codegen/algebra/streams/ContinuousViewUpdate.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/CompilePlan.hpp"
#include "cts/codegen/algebra/driver/ModuleCompilation.hpp"
#include "cts/codegen/algebra/driver/OutputTranslator.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/driver/ResultAcceptor.hpp"
#include "cts/codegen/algebra/streams/StreamSourceTranslator.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include <chrono>
#include <unordered_set>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char* continuousViewUpdateSource = "cts/codegen/algebra/streams/ContinuousViewUpdate";
//---------------------------------------------------------------------------
/// Emits a call of a plan-running function on the step's state and a step number
void emitStepRun(CompilationContext& context, const RuntimeFunctionDescriptor& function, uint32_t step)
// (state, step)
{
    CodeGen& codegen = *context.codegen;
    // The step number is fixed at generation time and goes into the code as a constant; the step
    // itself may be filled before or after this call is emitted.
    const uint32_t arguments[] = {context.globalState().id, IRUInt32(codegen, step).id};
    codegen.callRuntime(function, arguments, 2);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
ContinuousViewUpdateTarget::~ContinuousViewUpdateTarget()
// Destructor
{
}
//---------------------------------------------------------------------------
ContinuousViewSteps generateContinuousViewUpdate(CompilationContext& context, OutputTranslator& output, ContinuousViewUpdateTarget& target, std::vector<uint64_t>& result, std::vector<uint32_t>& streamInitSteps, std::unordered_set<uint32_t>& finishSteps)
// The pipelines without a stream from "planStep"; per stream an
// "updatefunc"; "upperPipeline" finishes each stream's local work, resets
// its local states on every slot, then runs the pipelines above the streams
{
    CodeGen& codegen = *context.codegen;
    ContinuousViewSteps steps;
    steps.initStep = context.generateInitStep();
    // Each pipeline registered so far takes the next free slot: with a count of 2 and three
    // pipelines, they get 2, 3 and 4 and the count ends at 5.
    for (Pipeline* pipeline : context.pipelines) pipeline->localStateSlot = static_cast<uint32_t>(context.pipelineCount++);

    uint32_t main = context.addPlanStep();
    context.beginPlanStep(main, "planStep");
    std::vector<Pipeline*> upperPipelines, streamPipelines;
    bool dependsOnStream = false;
    output.produce(upperPipelines, streamPipelines, streamInitSteps, &dependsOnStream);
    IRPtr viewState(codegen, target.viewState());
    std::vector<StreamSourceTranslator*> sources;
    for (Pipeline* pipeline : streamPipelines) {
        // The source sits at the back of a pipeline's translators and the output end at the front,
        // so the last entry must be the stream source.
        auto* source = pipeline->translators.empty() ? nullptr : dynamic_cast<StreamSourceTranslator*>(pipeline->translators.back());
        if (!source) throw RuntimeException(sqlstate::InternalError, sourceMessage(continuousViewUpdateSource, "stream pipeline without a stream source"));
        // The size before the push is the stream's number: the first registers as 0, the second as
        // 1, matching the index used in the loops below.
        source->emitStreamRegistration(static_cast<uint32_t>(sources.size()), viewState);
        sources.push_back(source);
    }
    context.emitReturn(0);

    // No step function is ever begun for the first step
    steps.firstStep = context.addPlanStep();
    std::vector<uint32_t> finishUpdates;
    for (uint32_t stream = 0; stream < sources.size(); ++stream) {
        // Ends the previous step function before the next one is created; the assignment alone
        // would destroy the old one only after the new one exists.
        context.currentStep.reset();
        IRValue tuple;
        context.currentStep = context.createStepFunction("updatefunc", &tuple);
        // Only the number is reserved here, because the tuple function returns it; the body
        // follows in the update chain below.
        uint32_t finish = context.addPlanStep();
        sources[stream]->generateTupleUpdate(stream, IRPtr(&codegen, tuple.id), viewState);
        context.emitReturn(finish);
        uint32_t functionId = context.currentStep->builder->getFunctionIndex();
        context.stepFunctionIds.push_back(functionId);
        // The cast comes before the shift, as shifting a 32-bit value by 32 is undefined.
        // Identifier 5 with function id 3 gives 3 * 4294967296 + 5 = 12884901893; the halves stay
        // separable only while the identifier fits in 32 bits.
        result.push_back(sources[stream]->streamIdentifier() | (static_cast<uint64_t>(functionId) << 32));
        finishSteps.insert(finish);
        finishUpdates.push_back(finish);
    }

    steps.updateStep = context.addPlanStep();
    context.beginPlanStep(steps.updateStep, "upperPipeline");
    // Everything from here to the unlock belongs to one chain of steps under the lock. With two
    // streams it runs upperPipeline, then finishUpdate, finishLocalWork and upperPipelineLaunch
    // for the first stream, then the same three for the second.
    target.emitLock(codegen);
    for (uint32_t stream = 0; stream < sources.size(); ++stream) {
        uint32_t finish = finishUpdates[stream];
        // Closes the step before it: upperPipeline for the first stream, the preceding stream's
        // launch step for later ones.
        context.emitReturn(finish);
        context.beginPlanStep(finish, "finishUpdate");
        // No step returns this number; the queue step runs only through the runtime call in
        // finishLocalWork.
        uint32_t queue = context.addPlanStep();
        uint32_t local = context.addPlanStep();
        context.emitReturn(local);
        context.beginPlanStep(queue, "queueProcessing");
        sources[stream]->generateQueueProcessing(stream, viewState);
        // The queued tuples go into a local state first: the translators'
        // end of pipeline merges the local states, which the reset clears
        context.beginPlanStep(local, "finishLocalWork");
        emitStepRun(context, ExecutionPlan::Descriptors::runStepForOneState, queue);
        // Must stay between the queue run and the reset: earlier it would miss the queued tuples,
        // later it would find the local states already cleared.
        streamPipelines[stream]->afterTranslators(context);
        uint32_t reset = context.addPlanStep();
        uint32_t launch = context.addPlanStep();
        context.emitReturn(launch);
        context.beginPlanStep(reset, "stateReset");
        streamPipelines[stream]->resetLocalStates(context);
        context.beginPlanStep(launch, "upperPipelineLaunch");
        // Runs the reset over every state, whereas the queue step above ran for one only, since
        // tuples may have left local results in any of them.
        emitStepRun(context, ExecutionPlan::Descriptors::runStepForEachState, reset);
    }
    // Continues in the last stream's launch step, or directly in upperPipeline when the view has
    // no stream, so all streams are merged before these pipelines read them.
    for (Pipeline* pipeline : upperPipelines) pipeline->generate(context);
    target.emitUnlock(codegen);

    steps.resetStep = context.addPlanStep();
    context.emitReturn(steps.resetStep);
    context.beginPlanStep(steps.resetStep, "resetGlobal");
    // Each translator resets what it built from that pipeline: the breakers
    // that consume an upper pipeline and the joins built from one. What the
    // streams' pipelines built (their aggregates, the joins built from them)
    // and what the tables gave once stays. Joins whose own pipeline is the
    // upper one keep their state.
    for (Pipeline* pipeline : upperPipelines)
        for (OperatorTranslator* translator : pipeline->translators) {
            if (!translator) continue;
            // A join built from upper pipeline A but belonging to upper pipeline B is reset while
            // visiting A and skipped while visiting B. Translators without an operator are never
            // skipped.
            if (translator->op && translator->op->getKind() == OperatorKind::Join && translator->pipeline == pipeline) continue;
            translator->finishPlan(*pipeline);
        }
    context.emitReturn(0);
    steps.cleanupStep = context.generateCleanupStep();
    // Closes the cleanup function, so no step is left open when the module is compiled.
    context.currentStep.reset();
    return steps;
}
//---------------------------------------------------------------------------
std::unique_ptr<ExecutionPlan> compileContinuousViewUpdate(std::vector<uint64_t>& result, ResultAcceptor& acceptor, Operator* root, Expression* const* outputs, uint32_t outputCount, ContinuousViewUpdateTarget& target, std::vector<uint32_t>& streamInitSteps, std::unordered_set<uint32_t>& finishSteps, const volatile uint8_t* canceled, CompilationMode mode)
// As compilePlan, around the steps of the update; the objects go in the
// order output translator, root pipeline, context, code generator
{
    auto start = std::chrono::steady_clock::now();
    // Resolved once up front, so that the code generator and the module compilation work with the
    // same mode.
    mode = resolveCompilationMode(mode);
    ResolvedSessionSettings callerRights;
    std::unique_ptr<CodeGen> codegen = createPlanCodeGen(mode);
    auto context = std::make_unique<CompilationContext>(*codegen, &acceptor, false);
    context->stepsRunOnOneThread = true;
    giveSessionRights(*context, callerRights);
    OptimizerOptions options;
    root->estimateCardinalityGuarded(options);
    auto rootPipeline = std::make_unique<Pipeline>(nullptr, 1, nullptr);
    context->pipelines.push_back(rootPipeline.get());
    std::unique_ptr<OutputTranslator> output = target.createOutputTranslator(*context, rootPipeline.get(), outputs, outputCount);
    output->inputOperator = root;
    // The output end takes the front slot before the operators' translators are created on the
    // same pipeline.
    rootPipeline->translators.front() = output.get();
    IUSet requiredIUs;
    // Only what the outputs reference is requested from the plan; outputs made of constants alone
    // leave the set empty.
    for (uint32_t index = 0; index < outputCount; ++index) outputs[index]->collectIUs(requiredIUs);
    context->createTranslator(root, rootPipeline.get(), std::move(requiredIUs));
    context->translators.push_back(output.get());
    ContinuousViewSteps steps = generateContinuousViewUpdate(*context, *output, target, result, streamInitSteps, finishSteps);
    // Taken before the module is compiled, so it covers translator creation and step generation
    // but not the backend's work.
    double irSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::unique_ptr<ExecutionPlan> plan;
    compileModule(plan, *codegen, *context, canceled, mode, irSeconds);
    fillPlanStateSizes(*plan, *context);
    plan->workAreaCount = static_cast<uint32_t>(context->pipelines.size());
    plan->initStateStep = steps.initStep;
    plan->destroyStateStep = steps.cleanupStep;
    plan->firstStep = steps.firstStep;
    plan->updateStep = steps.updateStep;
    plan->resetStep = steps.resetStep;
    // The acceptor's seed wins when it has one; the random seed is drawn in either case, because
    // the argument is evaluated first.
    plan->seed = acceptor.planSeed().value_or(codegen->randomSeed());
    // The reverse of the order of creation, which is also the order in which unwinding destroys
    // them if an exception leaves earlier; the code generator goes last, at the end of the
    // function.
    output.reset();
    rootPipeline.reset();
    context.reset();
    return plan;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
