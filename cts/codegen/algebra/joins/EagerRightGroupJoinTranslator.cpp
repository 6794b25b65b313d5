#include "cts/codegen/algebra/joins/EagerRightGroupJoinTranslator.hpp"
#include "cts/algebra/joins/GroupJoin.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/codegen/algebra/aggregation/AggregateResults.hpp"
#include "cts/codegen/algebra/aggregation/AggregationLogic.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/joins/GroupJoinRules.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/aggregation/PreaggregationCode.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/operator/AggregationTarget.hpp"
#include "rts/operator/Preaggregation.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/SQLValue.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* eagerRightGroupJoinSource = "cts/codegen/algebra/joins/EagerRightGroupJoinTranslator";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
EagerRightGroupJoinTranslator::EagerRightGroupJoinTranslator(CompilationContext& context, GroupJoin* op, Pipeline* pipeline)
    : OperatorTranslator(context, op, &pipeline->addTranslator(this, Pipeline::useParallelInput(op)))
// The whole right side is aggregated before the parent pipeline starts
{
    rightPipeline = std::make_unique<Pipeline>(this, 0, nullptr);
    IUSet leftIUs, rightIUs;
    for (auto& value : op->valuesLeft) value->collectIUs(leftIUs);
    for (auto& value : op->valuesRight) value->collectIUs(rightIUs);
    {
        StateObjectGuard guard(context, rightPipeline.get(), false);
        context.createTranslator(op->getInput(1), rightPipeline.get(), std::move(rightIUs));
        context.createTranslator(op->getInput(0), this->pipeline, std::move(leftIUs));
    }
    this->pipeline->addInputPipeline(rightPipeline.get(), nullptr);
    for (auto& value : op->valuesRight) context.createExpressionTranslator(value.get(), rightPipeline.get());
    for (auto& value : op->valuesLeft) context.createExpressionTranslator(value.get(), this->pipeline);
    // The count of matches weighs the duplicate-sensitive left aggregates in the output pipeline
    if (op->countStar) context.createExpressionTranslator(op->countStar.get(), this->pipeline);
    rules = std::make_unique<GroupJoinRules>(*op);
    rightKeyLayout.setTypes(op->compareTypes.data(), static_cast<uint32_t>(op->compareTypes.size()));
    targetOffset = context.allocateState(sizeof(AggregationTarget), alignof(AggregationTarget));
    preaggregationOffset = rightPipeline->allocateLocalState(sizeof(Preaggregation), alignof(Preaggregation));
    if (!op->aggregatesLeft.empty()) leftStatesOffset = this->pipeline->allocateLocalState(rules->leftAggregation->getStateSize(), 8);
    rules->rightAggregation->createDistinctFragments(context, *rightPipeline, op->valuesRight.data(), static_cast<uint32_t>(op->valuesRight.size()));
}
//---------------------------------------------------------------------------
EagerRightGroupJoinTranslator::~EagerRightGroupJoinTranslator()
// The members go in reverse order
{
}
//---------------------------------------------------------------------------
GroupJoin& EagerRightGroupJoinTranslator::groupJoin() const
// The translated operator
{
    return static_cast<GroupJoin&>(*op);
}
//---------------------------------------------------------------------------
uint64_t EagerRightGroupJoinTranslator::payloadSize() const
// Padded to 8 bytes: the run-time keeps entry headers aligned
{
    uint64_t size = uint64_t(rightKeyLayout.getTotalSize()) + rules->rightAggregation->getStateSize();
    return (size + 7) & ~uint64_t(7);
}
//---------------------------------------------------------------------------
IRPtr EagerRightGroupJoinTranslator::target() const
// In the global state
{
    return context->statePointer(targetOffset);
}
//---------------------------------------------------------------------------
void EagerRightGroupJoinTranslator::setupGlobalState()
// The target, then the distinct targets
{
    emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::init, {target().id, IRUInt64(*context->codegen, payloadSize()).id});
    rules->rightAggregation->setupDistinctGlobalState();
}
//---------------------------------------------------------------------------
void EagerRightGroupJoinTranslator::cleanupGlobalState()
// The target, then the distinct targets
{
    emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::destroy, {target().id});
    rules->rightAggregation->cleanupDistinctGlobalState();
}
//---------------------------------------------------------------------------
std::string EagerRightGroupJoinTranslator::displayName()
// The operator's name
{
    return "groupjoin";
}
//---------------------------------------------------------------------------
void EagerRightGroupJoinTranslator::initializeLocalState(Pipeline& target)
// Only the right pipeline keeps state to set up
{
    if (&target != rightPipeline.get()) return;
    CodeGen& codegen = *context->codegen;
    emitRuntimeCall(codegen, Preaggregation::Descriptors::init, {target.localStatePointer(*context, preaggregationOffset).id, IRUInt64(codegen, payloadSize()).id});
    rules->rightAggregation->initializeDistinctLocalState();
}
//---------------------------------------------------------------------------
void EagerRightGroupJoinTranslator::destroyLocalState(Pipeline& target)
// Only the right pipeline keeps state
{
    if (&target != rightPipeline.get()) return;
    emitRuntimeCall(*context->codegen, Preaggregation::Descriptors::destroy, {target.localStatePointer(*context, preaggregationOffset).id});
    rules->rightAggregation->destroyDistinctLocalState();
}
//---------------------------------------------------------------------------
std::vector<SQLValue> EagerRightGroupJoinTranslator::loadKeys(IRPtr payload, uint8_t flag) const
// The key row starts the payload
{
    std::vector<SQLValue> keys;
    rightKeyLayout.loadRow(keys, flag, IRBytePtr(payload.codegen, payload.id, 0));
    return keys;
}
//---------------------------------------------------------------------------
void EagerRightGroupJoinTranslator::afterPipeline(Pipeline& target)
// Hand-over of the workers' partitions, the parallel merge, then the DISTINCT aggregates
{
    if (&target != rightPipeline.get()) return;
    CodeGen& codegen = *context->codegen;
    emitRuntimeCall(codegen, AggregationTarget::Descriptors::exchangeTables, {this->target().id, context->globalState().id, IRUInt64(codegen, uint64_t(preaggregationOffset)).id});
    uint64_t keySize = rightKeyLayout.getTotalSize();
    uint64_t stride = 16 + payloadSize();
    target.addStep(
        *context, this, "mergeAggregationFragments", [this](IRPtr job) { emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::setupAggregateJob, {this->target().id, job.id}); },
        [this, keySize, stride](ConsumerContext&, IRPtr morsel) {
            mergeFragmentChunks(
                *context->codegen, morsel, stride, true,
                [this, keySize](IRPtr existing, IRPtr added, uint32_t mismatch) {
                    IRPtr a = GroupJoinRules::bytesBehind(existing, 16), b = GroupJoinRules::bytesBehind(added, 16);
                    if (keySize) rules->compareKeys(loadKeys(a, 1), loadKeys(b, 1), mismatch);
                    rules->rightAggregation->mergeStates(GroupJoinRules::rowAt(a, keySize), GroupJoinRules::rowAt(b, keySize));
                },
                false);
        },
        [](IRPtr) {});
    rules->rightAggregation->finishDistinct([this, keySize](const SQLValue* keys, uint32_t count, uint32_t notFound, const IRUInt64*) {
        CodeGen& codegen = *context->codegen;
        IRBool failure;
        std::vector<SQLValue> keyValues = rules->castKeyValues(std::vector<SQLValue>(keys, keys + count), failure);
        if (failure.isPresent()) codegen.branchIf(failure, notFound);
        IRUInt64 hash = rules->hashKeys(codegen, keyValues);
        IRPtr payload = lookupAggregationTarget(codegen, this->target(), hash, notFound, [this, &keyValues](IRPtr candidate, uint32_t mismatch) { rules->compareKeys(keyValues, loadKeys(candidate, 1), mismatch); });
        return GroupJoinRules::rowAt(payload, keySize);
    });
}
//---------------------------------------------------------------------------
void EagerRightGroupJoinTranslator::finishPlan(Pipeline& target)
// Empties the groups when the right side runs again
{
    if (&target != rightPipeline.get()) return;
    emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::clear, {this->target().id});
    rules->rightAggregation->clearDistinctTargets();
}
//---------------------------------------------------------------------------
void EagerRightGroupJoinTranslator::produce(std::vector<Pipeline*>&, std::vector<Pipeline*>&, std::vector<uint32_t>&, bool*)
// Its output only flows through consume
{
    throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(eagerRightGroupJoinSource, "not implemented yet"));
}
//---------------------------------------------------------------------------
void EagerRightGroupJoinTranslator::consume(ConsumerContext& consumer)
// The pipeline tells the sides apart
{
    if (consumer.scope->pipeline == rightPipeline.get())
        consumeRight(consumer);
    else
        consumeLeft(consumer);
}
//---------------------------------------------------------------------------
void EagerRightGroupJoinTranslator::consumeRight(ConsumerContext& consumer)
// A tuple whose key can match nothing is not aggregated
{
    CodeGen& codegen = *context->codegen;
    GroupJoin& join = groupJoin();
    std::vector<TransientValue> owned;
    std::vector<SQLValue> values;
    owned.reserve(join.valuesRight.size());
    for (auto& value : join.valuesRight) {
        owned.push_back(consumer.evaluateOwned(value.get()));
        values.push_back(owned.back().value);
    }
    IRBool failure;
    std::vector<SQLValue> keys = rules->castKeys(join.keyRight, values, failure);
    auto aggregate = [&]() {
        uint64_t keySize = rightKeyLayout.getTotalSize();
        IRUInt64 hash = rules->hashKeys(codegen, keys);
        auto count = static_cast<uint32_t>(values.size());
        insertIntoPreaggregation(
            codegen, rightPipeline->localStatePointer(*context, preaggregationOffset), hash,
            [&](IRPtr payload) {
                rightKeyLayout.storeRow(keys.data(), IRBytePtr(payload.codegen, payload.id, 0));
                rules->rightAggregation->initializeStatesFromInput(GroupJoinRules::rowAt(payload, keySize), values.data(), count);
            },
            [&](IRPtr payload, uint32_t mismatch) {
                rules->compareKeys(keys, loadKeys(payload, 1), mismatch);
                rules->rightAggregation->updateStates(GroupJoinRules::rowAt(payload, keySize), values.data(), count);
            });
        rules->rightAggregation->consumeDistinct(values.data(), count);
    };
    if (failure.isPresent())
        codegen.ifThen(!failure, [body = &aggregate]() { (*body)(); });
    else
        aggregate();
}
//---------------------------------------------------------------------------
void EagerRightGroupJoinTranslator::consumeLeft(ConsumerContext& consumer)
// The found and the empty group meet in "computeLeft"; code after the group
// join continues in "groupJoinContinue", after an output tuple and after a
// miss of an inner group join
{
    CodeGen& codegen = *context->codegen;
    GroupJoin& join = groupJoin();
    bool inner = rules->isInner();
    std::vector<SQLValue> leftKeys;
    for (auto& key : join.keyLeft) leftKeys.push_back(consumer.evaluate(join.valuesLeft[key.arg].get()));

    uint32_t emptyRight = inner ? 0 : codegen.createBlock("emptyRight");
    uint32_t computeLeft = codegen.createBlock("computeLeft");
    uint32_t continueBlock = codegen.createBlock("groupJoinContinue");
    uint32_t miss = inner ? continueBlock : emptyRight;

    // The found group
    IRBool failure;
    std::vector<SQLValue> probeKeys = rules->castKeyValues(leftKeys, failure);
    if (failure.isPresent()) codegen.branchIf(failure, miss);
    uint64_t keySize = rightKeyLayout.getTotalSize();
    IRUInt64 hash = rules->hashKeys(codegen, probeKeys);
    IRPtr payload = lookupAggregationTarget(codegen, target(), hash, miss, [&](IRPtr candidate, uint32_t mismatch) { rules->compareKeys(probeKeys, loadKeys(candidate, 1), mismatch); });
    std::vector<SQLValue> rightKeys = loadKeys(payload, insideStateObjectScope ? 1 : 2);
    std::vector<SQLValue> rightResults;
    computeAggregateResults(*rules->rightAggregation, GroupJoinRules::rowAt(payload, keySize), rightResults);
    for (size_t index = 0; index < rightKeys.size(); ++index) rightKeys[index] = castValue(rightKeys[index], typeword::withNullable(join.keyRight[index].iu->type, !inner || typeword::isNullable(join.compareTypes[index])), 0);
    for (size_t index = 0; index < rightResults.size(); ++index) rightResults[index] = castValue(rightResults[index], typeword::withNullable(join.aggregatesRight[index].iu->type, !inner || typeword::isNullable(join.aggregatesRight[index].iu->type)), 0);
    uint32_t foundBlock = codegen.currentBlock();
    codegen.branch(computeLeft);

    // The empty group of an outer group join
    if (!inner) {
        codegen.setInsertBlock(emptyRight);
        std::vector<SQLValue> emptyResults;
        computeEmptyAggregateResults(*rules->rightAggregation, codegen, emptyResults);
        uint32_t emptyBlockEnd;
        std::vector<SQLValue> nullKeys;
        for (size_t index = 0; index < rightKeys.size(); ++index) nullKeys.push_back(sqlConstant(codegen, Value::makeNull(rightKeys[index].type)));
        for (size_t index = 0; index < emptyResults.size(); ++index) emptyResults[index] = castValue(emptyResults[index], rightResults[index].type, 0);
        emptyBlockEnd = codegen.currentBlock();
        codegen.branch(computeLeft);
        codegen.setInsertBlock(computeLeft);
        auto merge = [&](SQLValue& found, const SQLValue& empty) {
            NullablePhiEntry entries[] = {{foundBlock, found}, {emptyBlockEnd, empty}};
            found = phiNullable(codegen, entries, 2);
        };
        for (size_t index = 0; index < rightKeys.size(); ++index) merge(rightKeys[index], nullKeys[index]);
        for (size_t index = 0; index < rightResults.size(); ++index) merge(rightResults[index], emptyResults[index]);
    } else {
        codegen.setInsertBlock(computeLeft);
    }

    {
        // The tuple's strings are freed before the paths meet again
        ConsumerContext tuple(consumer);
        rules->bindRightKeys(tuple, rightKeys, IRBool());
        rules->bindRightAggregates(tuple, rightResults);
        rules->bindLeftKeys(tuple, leftKeys);
        if (!join.aggregatesLeft.empty()) {
            std::vector<SQLValue> leftValues;
            for (auto& value : join.valuesLeft) leftValues.push_back(tuple.evaluate(value.get()));
            IRPtr states = pipeline->localStatePointer(*context, leftStatesOffset);
            IRBytePtr row(states.codegen, states.id, 0);
            rules->leftAggregation->initializeStatesFromInput(row, leftValues.data(), static_cast<uint32_t>(leftValues.size()));
            rules->bindLeftAggregates(tuple, row);
        }
        tuple.consume();
    }
    if (!codegen.isTerminated()) codegen.branch(continueBlock);
    codegen.setInsertBlock(continueBlock);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
