#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/codegen/algebra/driver/AnalyzePlanTranslator.hpp"
#include "cts/codegen/algebra/expressions/ExpressionTranslator.hpp"
#include "cts/codegen/algebra/driver/OutputTranslator.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/driver/PipelineOrdering.hpp"
#include "cts/codegen/algebra/driver/TranslatorFactory.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "cts/ir/IRFunction.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/osdep/LargeStack.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* compilationContextSource = "cts/codegen/algebra/driver/CompilationContext";
/// Offset of the run's random-generator state in the header
constexpr uint32_t randomStateOffset = 72;
/// Offset of the job area in the header
constexpr uint32_t jobAreaOffset = 80;
/// Offset of the job-active flag in the header
constexpr uint32_t jobActiveOffset = 208;
/// Offset of the job-stopped flag in the header
constexpr uint32_t jobStoppedOffset = 209;
//---------------------------------------------------------------------------
/// The natural alignment of a size: 16 above 15 bytes, 8 above 7, 4 above 3, 2 for 2 and 3, else 1
uint32_t naturalStateAlignment(uint32_t size)
// By size classes
{
    if (size > 15) return 16;
    if (size > 7) return 8;
    if (size > 3) return 4;
    if (size < 2) return 1;
    return 2;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t reserveStateBytes(uint32_t& used, uint32_t size, uint32_t alignment)
// Rounds up in 64 bits, so that an overflow is seen before it wraps
{
    if (!alignment) alignment = naturalStateAlignment(size);
    uint64_t offset = (static_cast<uint64_t>(used) + alignment - 1) & ~static_cast<uint64_t>(alignment - 1);
    if (offset + size > UINT32_MAX) {
        used = static_cast<uint32_t>(std::min<uint64_t>(offset, UINT32_MAX));
        throw RuntimeException(sqlstate::InternalError, sourceMessage(compilationContextSource, "state size exceeded"));
    }
    used = static_cast<uint32_t>(offset + size);
    return static_cast<uint32_t>(offset);
}
//---------------------------------------------------------------------------
CompilationContext::StepFunction::~StepFunction()
// The builder ends its function
{
}
//---------------------------------------------------------------------------
CompilationContext::CompilationContext(CodeGen& codegen, ResultAcceptor* acceptor, bool exclusiveFlag)
    : codegen(&codegen), acceptor(acceptor), exclusiveFlag(exclusiveFlag)
// The random state lives in the header of the current step's global state
{
    translatorsByOperator.max_load_factor(0.9f);
    translatorsUnderConstruction.max_load_factor(0.9f);
    expressionTranslators.max_load_factor(0.9f);
    codegen.setRandomStateSource([this]() { return statePointer(randomStateOffset); });
}
//---------------------------------------------------------------------------
CompilationContext::~CompilationContext()
// In the documented order: steps first, then expression translators, then operator translators
{
    stateObjects.clear();
    currentStep.reset();
    stepFunctionIds.clear();
    pipelines.clear();
    expressionTranslators.clear();
    translatorsUnderConstruction.clear();
    translatorsByOperator.clear();
    translators.clear();
}
//---------------------------------------------------------------------------
OperatorTranslator& CompilationContext::createTranslator(Operator* op, Pipeline* parent, IUSet&& requiredIUs)
// Repeats itself on a fresh stack when the stack runs low
{
    if (isStackLow()) return callWithLargeStack([&]() -> OperatorTranslator& { return createTranslator(op, parent, std::move(requiredIUs)); });
    OperatorTranslator* result = storeTranslator(op, makeOperatorTranslator(*this, op, parent, std::move(requiredIUs)));
    translatorsUnderConstruction.erase(op);
    return *result;
}
//---------------------------------------------------------------------------
void CompilationContext::produce(Operator* op, std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream)
// Forwards the arguments unchanged
{
    auto iter = translatorsByOperator.find(op);
    if (iter == translatorsByOperator.end()) throw RuntimeException(sqlstate::InternalError, sourceMessage(compilationContextSource, "should be unreachable"));
    iter->second->produce(deferred, streamPipelines, streamInitSteps, dependsOnStream);
}
//---------------------------------------------------------------------------
void CompilationContext::registerTranslator(Operator* op, std::unique_ptr<OperatorTranslator> translator)
// Replaces a stored one; the construction map stays
{
    storeTranslator(op, std::move(translator));
}
//---------------------------------------------------------------------------
OperatorTranslator* CompilationContext::storeTranslator(Operator* op, std::unique_ptr<OperatorTranslator> translator)
// A replaced translator leaves the list too, so that no step calls it after its destruction
{
    OperatorTranslator* result = translator.get();
    std::unique_ptr<OperatorTranslator>& slot = translatorsByOperator[op];
    if (slot) std::erase(translators, slot.get());
    slot = std::move(translator);
    translators.push_back(result);
    return result;
}
//---------------------------------------------------------------------------
OperatorTranslator* CompilationContext::findTranslator(const Operator* op) const
// Translators under construction first
{
    if (auto iter = translatorsUnderConstruction.find(op); iter != translatorsUnderConstruction.end()) return iter->second;
    if (auto iter = translatorsByOperator.find(op); iter != translatorsByOperator.end()) return iter->second.get();
    return nullptr;
}
//---------------------------------------------------------------------------
ExpressionTranslator* CompilationContext::createExpressionTranslator(Expression* expression, Pipeline* pipeline)
// Replaces a stored one and lists the new one with the pipeline
{
    // Translators create their arguments' translators: deep trees recurse
    std::unique_ptr<ExpressionTranslator> translator = callStackGuarded([&] { return makeExpressionTranslator(*this, expression, pipeline); });
    ExpressionTranslator* result = translator.get();
    if (!result) return nullptr;
    std::unique_ptr<ExpressionTranslator>& slot = expressionTranslators[expression];
    if (slot) {
        // The replaced translator leaves every pipeline's list before it is destroyed
        for (Pipeline* listed : pipelines) std::erase(listed->expressionTranslators, slot.get());
        if (pipeline) std::erase(pipeline->expressionTranslators, slot.get());
    }
    slot = std::move(translator);
    if (pipeline) pipeline->expressionTranslators.push_back(result);
    return result;
}
//---------------------------------------------------------------------------
uint32_t CompilationContext::allocateState(uint32_t size, uint32_t alignment)
// Behind everything reserved so far
{
    return reserveStateBytes(globalStateSize, size, alignment);
}
//---------------------------------------------------------------------------
void CompilationContext::registerStateObject(Pipeline* pipeline)
// One byte at alignment 1
{
    pipeline->producedFlagOffset = allocateState(1, 1);
    stateObjects.push_back(pipeline);
}
//---------------------------------------------------------------------------
std::pair<Pipeline* const*, uint64_t> CompilationContext::findStateObject(const Pipeline* pipeline) const
// The first match from the bottom
{
    for (uint64_t index = 0; index < stateObjects.size(); ++index)
        if (stateObjects[index] == pipeline) return {stateObjects.data() + index, stateObjects.size() - index};
    return {nullptr, 0};
}
//---------------------------------------------------------------------------
IRPtr CompilationContext::statePointer(uint32_t offset)
// The "state" parameter plus the offset
{
    IRPtr state(codegen, globalState().id);
    return state.elementAtUnsigned(IRUInt32(*codegen, offset), IRType(IRTypeKind::Int8));
}
//---------------------------------------------------------------------------
IRPtr CompilationContext::stateHeaderField80()
// The job area
{
    return statePointer(jobAreaOffset);
}
//---------------------------------------------------------------------------
IRPtr CompilationContext::stateHeaderField208()
// The job-active flag
{
    return statePointer(jobActiveOffset);
}
//---------------------------------------------------------------------------
void CompilationContext::storeJobActive(uint8_t active)
// Serial code: no worker picks meanwhile
{
    stateHeaderField208().store(IRType(IRTypeKind::Int8), IRUInt8(*codegen, active));
    jobStoppedFlag().store(IRType(IRTypeKind::Int8), IRUInt8(*codegen, 0));
}
//---------------------------------------------------------------------------
IRPtr CompilationContext::jobStoppedFlag()
// Beside the job-active flag
{
    return statePointer(jobStoppedOffset);
}
//---------------------------------------------------------------------------
IRValue CompilationContext::globalState() const
// Of the current step
{
    return currentStep ? currentStep->state : IRValue();
}
//---------------------------------------------------------------------------
IRValue CompilationContext::localState() const
// Of the current step
{
    return currentStep ? currentStep->localState : IRValue();
}
//---------------------------------------------------------------------------
IRValue CompilationContext::swapGlobalState(IRValue value)
// In the current step's record
{
    return std::exchange(currentStep->state, value);
}
//---------------------------------------------------------------------------
IRValue CompilationContext::swapLocalState(IRValue value)
// In the current step's record
{
    return std::exchange(currentStep->localState, value);
}
//---------------------------------------------------------------------------
IRPtr CompilationContext::cancellationFlag()
// Cached in the function's builder when computed in its entry block, where it
// dominates every later use; elsewhere it is computed where it is needed
{
    FunctionBuilder* builder = codegen->getFunctionBuilder();
    IRValue& cached = builder->cancellationCheckValue();
    if (cached.isPresent()) return IRPtr(codegen, cached.id);
    IRPtr header(codegen, globalState().id);
    IRPtr transaction(codegen, header.loadMember(0, irTypeOfGlobalStateHeader()));
    IRPtr flag = transaction.memberAt(TransactionMembers::canceled, irTypeOfTransaction());
    if (codegen->currentBlock() == codegen->getProgram().function(builder->getFunctionIndex()).firstBlock) cached = flag;
    return flag;
}
//---------------------------------------------------------------------------
uint32_t CompilationContext::addPlanStep()
// A reserved slot
{
    stepFunctionIds.push_back(0);
    return static_cast<uint32_t>(stepFunctionIds.size() - 1);
}
//---------------------------------------------------------------------------
std::unique_ptr<CompilationContext::StepFunction> CompilationContext::createStepFunction(std::string_view name, IRValue* tuple)
// (trampoline, state, localState[, tuple]) -> i32, entered from the run time
{
    auto step = std::make_unique<StepFunction>();
    step->name = name.empty() ? std::string("planStep") : std::string(name);
    IRType bytePointer(IRTypeKind::Int8, 1);
    FunctionBuilder::Parameter parameters[] = {{"state", bytePointer, &step->state}, {"localState", bytePointer, &step->localState}, {"tuple", bytePointer, tuple}};
    step->builder = std::make_unique<FunctionBuilder>(*codegen, FunctionName(step->name, 1), IRType(IRTypeKind::Int32), parameters, tuple ? 3 : 2, FunctionKind::Trampoline);
    return step;
}
//---------------------------------------------------------------------------
void CompilationContext::beginPlanStep(uint32_t index, std::string_view name)
// The ended step falls through to the new one
{
    emitReturn(index);
    currentStep.reset();
    currentStep = createStepFunction(name);
    stepFunctionIds[index] = currentStep->builder->getFunctionIndex();
}
//---------------------------------------------------------------------------
void CompilationContext::emitReturn(uint32_t value)
// Only into an open block
{
    if (currentStep && !codegen->isTerminated()) codegen->returnValue(IRUInt32(*codegen, value));
}
//---------------------------------------------------------------------------
void CompilationContext::returnByCondition(IRBool condition, uint32_t whenTrue, uint32_t whenFalse)
// One select
{
    if (!currentStep || codegen->isTerminated()) return;
    uint32_t result = condition.select(IRUInt32(*codegen, whenTrue).id, IRUInt32(*codegen, whenFalse).id);
    codegen->returnValue(IRValue(codegen, result));
}
//---------------------------------------------------------------------------
uint32_t CompilationContext::generateInitStep()
// Declarations, then definitions, then the set-up of the global state
{
    if (analyzePlan) analyzePlan->startClockOffset = allocateState(16, 16);
    for (Pipeline* pipeline : pipelines) pipeline->prepareState(*this);
    uint32_t index = addPlanStep();
    beginPlanStep(index, "init");
    for (OperatorTranslator* translator : translators) translator->declareFunctions();
    for (auto& entry : expressionTranslators) entry.second->declareFunctions();
    for (OperatorTranslator* translator : translators) translator->generateFunctions();
    for (auto& entry : expressionTranslators) entry.second->generateFunctions();
    if (analyzePlan) statePointer(analyzePlan->startClockOffset).store(IRType(IRTypeKind::Data128), codegen->recordClock());
    for (OperatorTranslator* translator : translators) translator->setupGlobalState();
    for (auto& entry : expressionTranslators) entry.second->setupGlobalState();
    for (Pipeline* pipeline : pipelines) pipeline->setupGlobalState(*this);
    return index;
}
//---------------------------------------------------------------------------
uint32_t CompilationContext::generateCleanupStep()
// Ends the run
{
    uint32_t index = addPlanStep();
    beginPlanStep(index, "cleanup");
    for (OperatorTranslator* translator : translators) translator->cleanupGlobalState();
    for (auto& entry : expressionTranslators) entry.second->cleanupGlobalState();
    for (Pipeline* pipeline : pipelines) pipeline->cleanupGlobalState(*this);
    emitReturn(0);
    return index;
}
//---------------------------------------------------------------------------
CompilationContext::PlanSteps CompilationContext::generatePlan(QueryStatement& /*statement*/, OutputTranslator& output)
// init falls through to the first main step; the main sequence ends with 0
{
    PlanSteps steps;
    steps.initStep = generateInitStep();
    if (output.registersRootPipeline())
        if (OperatorTranslator* root = findTranslator(output.inputOperator)) root->finishPlan(*root->pipeline);
    for (Pipeline* pipeline : pipelines) pipeline->localStateSlot = static_cast<uint32_t>(pipelineCount++);
    steps.firstStep = addPlanStep();
    beginPlanStep(steps.firstStep, {});
    generatePipelines(*this, *output.pipeline);
    emitReturn(0);
    steps.cleanupStep = generateCleanupStep();
    currentStep.reset();
    return steps;
}
//---------------------------------------------------------------------------
StateObjectGuard::StateObjectGuard(CompilationContext& context, Pipeline* pipeline, bool counted)
    : context(&context), counted(counted)
// Registers only while some counted guard is open
{
    if (counted) ++context.stateObjectDepth;
    if (context.stateObjectDepth != 0) {
        context.registerStateObject(pipeline);
        registered = true;
    }
}
//---------------------------------------------------------------------------
void StateObjectGuard::release()
// Once
{
    if (registered) context->stateObjects.pop_back();
    if (counted) --context->stateObjectDepth;
    registered = counted = false;
}
//---------------------------------------------------------------------------
StateObjectBatch::StateObjectBatch(CompilationContext& context, const std::vector<Pipeline*>& pipelines)
    : context(&context)
// All in list order, or none
{
    if (context.stateObjectDepth == 0) return;
    for (Pipeline* pipeline : pipelines) {
        context.registerStateObject(pipeline);
        ++count;
    }
}
//---------------------------------------------------------------------------
void StateObjectBatch::release()
// Once
{
    context->stateObjects.resize(context->stateObjects.size() - count);
    count = 0;
}
//---------------------------------------------------------------------------
PlanStepScope::PlanStepScope(CompilationContext& context, uint32_t index, std::string_view name)
    : context(&context), saved(std::move(context.currentStep))
// The nested builder becomes current over the set-aside one
{
    context.currentStep = context.createStepFunction(name);
    context.stepFunctionIds[index] = context.currentStep->builder->getFunctionIndex();
}
//---------------------------------------------------------------------------
PlanStepScope::~PlanStepScope()
// Ending the nested builder restores the set-aside one
{
    context->currentStep.reset();
    context->currentStep = std::move(saved);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
