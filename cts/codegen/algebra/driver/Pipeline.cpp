#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/codegen/algebra/driver/AnalyzePlanTranslator.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/expressions/ExpressionTranslator.hpp"
#include "cts/codegen/algebra/driver/OperatorTranslator.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* pipelineSource = "cts/codegen/algebra/driver/Pipeline";
//---------------------------------------------------------------------------
/// Merges a joining mode into a pipeline's mode: the joining mode when it
/// is not lower, else parallel
uint8_t mergeExecutionMode(uint8_t current, uint8_t joining)
// With the two modes in use: parallel once any member asks for it
{
    return (current <= joining) ? joining : 1;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
Pipeline::Pipeline(OperatorTranslator* owner, uint8_t mode, Pipeline* parent)
    : executionMode(mode)
// A nested pipeline shares its root's state and mode and joins its root's list
{
    requiredIUs.max_load_factor(0.9f);
    translators.push_back(owner);
    if (parent) {
        root = parent->root ? parent->root : parent;
        localStateSize = 0;
        root->executionMode = mergeExecutionMode(root->executionMode, mode);
        previousNested = root->lastNested;
        if (previousNested)
            previousNested->nextNested = this;
        else
            root->firstNested = this;
        root->lastNested = this;
    }
    if (owner) owner->context->pipelines.push_back(this);
}
//---------------------------------------------------------------------------
Pipeline::~Pipeline()
// Both directions of the nesting links are cleared
{
    if (root) {
        (previousNested ? previousNested->nextNested : root->firstNested) = nextNested;
        (nextNested ? nextNested->previousNested : root->lastNested) = previousNested;
    }
    for (Pipeline* nested = firstNested; nested;) {
        Pipeline* next = nested->nextNested;
        nested->root = nested->previousNested = nested->nextNested = nullptr;
        nested = next;
    }
    firstNested = lastNested = nullptr;
}
//---------------------------------------------------------------------------
uint32_t Pipeline::allocateLocalState(uint32_t size, uint32_t alignment)
// In the root's bytes, by the rule of the global state
{
    Pipeline* owner = root ? root : this;
    try {
        return reserveStateBytes(owner->localStateSize, size, alignment);
    } catch (const RuntimeException&) {
        throw RuntimeException(sqlstate::InternalError, sourceMessage(pipelineSource, "state size exceeded"));
    }
}
//---------------------------------------------------------------------------
Pipeline& Pipeline::addTranslator(OperatorTranslator* translator, uint8_t mode)
// The root follows a nested pipeline's mode
{
    translators.push_back(translator);
    executionMode = mergeExecutionMode(executionMode, mode);
    if (root) root->executionMode = mergeExecutionMode(root->executionMode, mode);
    return *this;
}
//---------------------------------------------------------------------------
Pipeline& Pipeline::addSource(OperatorTranslator* translator, uint8_t mode)
// Then marked
{
    addTranslator(translator, mode);
    hasSource = 1;
    return *this;
}
//---------------------------------------------------------------------------
void Pipeline::addEvent(PipelineEventKind kind, Pipeline* target, Pipeline* predecessor)
// Without code
{
    PipelineEvent& event = events.emplace_back();
    event.kind = kind;
    event.target = target;
    event.predecessor = predecessor;
}
//---------------------------------------------------------------------------
void Pipeline::addInputPipeline(Pipeline* input, Pipeline* predecessor)
// Kind Input
{
    addEvent(PipelineEventKind::Input, input, predecessor);
}
//---------------------------------------------------------------------------
void Pipeline::addSharedInputPipeline(Pipeline* target)
// Kind SharedInput
{
    addEvent(PipelineEventKind::SharedInput, target, nullptr);
}
//---------------------------------------------------------------------------
void Pipeline::addRepeatedInputPipeline(Pipeline* target, Pipeline* predecessor, PipelineCondition repeatCondition)
// Kind RepeatedInput with its loop test
{
    addEvent(PipelineEventKind::RepeatedInput, target, predecessor);
    events.back().condition = repeatCondition;
}
//---------------------------------------------------------------------------
void Pipeline::addSubPipeline(Pipeline* nested, Pipeline* predecessor)
// Kind SubPipeline
{
    addEvent(PipelineEventKind::SubPipeline, nested, predecessor);
}
//---------------------------------------------------------------------------
void Pipeline::addRunAfter(Pipeline* other)
// Kind RunAfter
{
    addEvent(PipelineEventKind::RunAfter, other, nullptr);
}
//---------------------------------------------------------------------------
void Pipeline::addCallback(PipelineCallback callback)
// Kind Callback with its code
{
    addEvent(PipelineEventKind::Callback, nullptr, nullptr);
    events.back().callback = callback;
}
//---------------------------------------------------------------------------
void Pipeline::addExclusivePrepare(PipelineCallback callback)
// Kind ExclusivePrepare with its code
{
    addEvent(PipelineEventKind::ExclusivePrepare, nullptr, nullptr);
    events.back().callback = callback;
}
//---------------------------------------------------------------------------
void Pipeline::setCondition(PipelineCondition newCondition)
// Replaces the previous one
{
    condition = newCondition;
}
//---------------------------------------------------------------------------
void Pipeline::setLoopCondition(PipelineCondition newCondition)
// Replaces the previous one and repeats
{
    condition = newCondition;
    repeatWhileTrue = 1;
}
//---------------------------------------------------------------------------
void Pipeline::addRequiredIUs(const IUSet& ius)
// Indexes in insertion order; present IUs keep theirs
{
    for (IU* iu : ius)
        if (!requiredIUs.contains(iu)) requiredIUs.emplace(iu, static_cast<uint32_t>(requiredIUs.size()));
}
//---------------------------------------------------------------------------
uint8_t Pipeline::useParallelInput(const Operator* op)
// An unknown estimate (-1) counts as at most one tuple
{
    if (op->getCardinality() > 1.0) return 1;
    return const_cast<Operator*>(op)->producesSingleTuple(false) ? 0 : 1;
}
//---------------------------------------------------------------------------
void Pipeline::prepareState(CompilationContext& context)
// The row by attribute index (then address), allocated last; clocks only for counted sources
{
    if (!requiredIUs.empty()) {
        std::vector<std::pair<uint32_t, const IU*>> attributes;
        attributes.reserve(requiredIUs.size());
        for (auto& [iu, index] : requiredIUs) attributes.emplace_back(index, iu);
        std::sort(attributes.begin(), attributes.end(), [](auto& a, auto& b) { return (a.first != b.first) ? (a.first < b.first) : std::less<const IU*>()(a.second, b.second); });
        std::vector<TypeWord> types;
        types.reserve(attributes.size());
        for (auto& attribute : attributes) types.push_back(attribute.second->type);
        row.setTypes(types.data(), static_cast<uint32_t>(types.size()));
        rowOffset = allocateLocalState(row.getTotalSize(), 0);
    }
    OperatorTranslator* source = translators.back();
    if (context.analyzePlan && source && context.analyzePlan->counterIndexes.contains(source->op)) {
        startClockOffset = context.allocateState(16, 16);
        endClockOffset = context.allocateState(16, 16);
    }
}
//---------------------------------------------------------------------------
void Pipeline::setupGlobalState(CompilationContext& /*context*/)
// A pipeline keeps no global state of its own
{
}
//---------------------------------------------------------------------------
void Pipeline::cleanupGlobalState(CompilationContext& /*context*/)
// A pipeline keeps no global state of its own
{
}
//---------------------------------------------------------------------------
std::string Pipeline::name() const
// A separator only after a non-empty prefix
{
    std::string result;
    for (OperatorTranslator* translator : translators) {
        if (!translator) continue;
        std::string part = translator->displayName();
        if (!result.empty() && !part.empty()) result += '_';
        result += part;
    }
    return result;
}
//---------------------------------------------------------------------------
void Pipeline::walkLocalStates(CompilationContext& context, LocalStateHook hook)
// This pipeline, then its nested ones in creation order; translators before expressions
{
    for (Pipeline* visited = this; visited; visited = (visited == this) ? firstNested : visited->nextNested) {
        for (OperatorTranslator* translator : visited->translators) {
            if (!translator) continue;
            switch (hook) {
                case LocalStateHook::Initialize:
                    translator->initializeLocalState(*visited);
                    if (translator->pipeline == visited && translator->globalCounterOffset)
                        visited->localStatePointer(context, translator->localCounterOffset).store(IRType(IRTypeKind::Int64), IRUInt64(*context.codegen, 0));
                    break;
                case LocalStateHook::Preempt: translator->preemptLocalState(*visited); break;
                case LocalStateHook::Destroy: translator->destroyLocalState(*visited); break;
            }
        }
        for (ExpressionTranslator* translator : visited->expressionTranslators) {
            switch (hook) {
                case LocalStateHook::Initialize: translator->initializeLocalState(*visited); break;
                case LocalStateHook::Preempt: translator->preemptLocalState(*visited); break;
                case LocalStateHook::Destroy: translator->destroyLocalState(*visited); break;
            }
        }
    }
}
//---------------------------------------------------------------------------
void Pipeline::initializeLocalStates(CompilationContext& context)
// The initialise walk, which also zeroes the tuple counters
{
    walkLocalStates(context, LocalStateHook::Initialize);
}
//---------------------------------------------------------------------------
void Pipeline::preemptLocalStates(CompilationContext& context)
// The preempt walk
{
    walkLocalStates(context, LocalStateHook::Preempt);
}
//---------------------------------------------------------------------------
void Pipeline::destroyLocalStates(CompilationContext& context)
// The destroy walk
{
    walkLocalStates(context, LocalStateHook::Destroy);
}
//---------------------------------------------------------------------------
void Pipeline::resetLocalStates(CompilationContext& context)
// Preempt, destroy, initialise
{
    preemptLocalStates(context);
    destroyLocalStates(context);
    initializeLocalStates(context);
}
//---------------------------------------------------------------------------
void Pipeline::resetProduced(CompilationContext& context)
// The translators' finishPlan hooks, under the produced flag when there is one
{
    auto resetHooks = [this]() {
        for (OperatorTranslator* translator : translators)
            if (translator) translator->finishPlan(*this);
    };
    if (!producedFlagOffset) {
        resetHooks();
        return;
    }
    CodeGen& codegen = *context.codegen;
    IRPtr flag = context.statePointer(producedFlagOffset);
    IRUInt8 produced(&codegen, flag.load(IRType(IRTypeKind::Int8)));
    uint32_t resetBlock = codegen.createBlock("then");
    uint32_t contBlock = codegen.createBlock("cont");
    codegen.conditionalBranch(produced != 0, resetBlock, contBlock);
    codegen.setInsertBlock(resetBlock);
    context.statePointer(producedFlagOffset).store(IRType(IRTypeKind::Int8), IRUInt8(codegen, 0));
    resetHooks();
    codegen.branch(contBlock);
    codegen.setInsertBlock(contBlock);
}
//---------------------------------------------------------------------------
IRPtr Pipeline::localStatePointer(CompilationContext& context, uint32_t offset) const
// The offset as a zero-extended u32 constant
{
    IRPtr local(context.codegen, context.localState().id);
    return local.elementAtUnsigned(IRUInt32(*context.codegen, offset), IRType(IRTypeKind::Int8));
}
//---------------------------------------------------------------------------
SQLValue Pipeline::loadRequiredIU(CompilationContext& context, const IU* iu) const
// Through the row layout with a null-byte cache of its own; the row's
// strings are views of bound values, which no reader frees
{
    auto iter = requiredIUs.find(iu);
    if (iter == requiredIUs.end()) throw RuntimeException(sqlstate::InternalError, sourceMessage(pipelineSource, "should be unreachable"));
    IRBytePtr rowPointer(context.codegen, localStatePointer(context, rowOffset).id, 0);
    NullByteCache cache(row);
    return row.loadAttribute(rowPointer, iter->second, cache, 1);
}
//---------------------------------------------------------------------------
MorselObserver* Pipeline::outputMorselObserver() const
// From the consumer down to the source
{
    for (OperatorTranslator* translator : translators)
        if (translator)
            if (MorselObserver* observer = translator->morselOutput()) return observer;
    return nullptr;
}
//---------------------------------------------------------------------------
uint8_t Pipeline::effectiveMode() const
// Nested pipelines run in their root's mode
{
    return root ? root->executionMode : executionMode;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
