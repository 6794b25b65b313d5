#include "cts/codegen/algebra/joins/GroupJoinTranslator.hpp"
#include "cts/algebra/joins/GroupJoin.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/codegen/algebra/aggregation/AggregateResults.hpp"
#include "cts/codegen/algebra/aggregation/AggregationLogic.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/joins/GroupJoinRules.hpp"
#include "cts/codegen/algebra/tuples/HashTableHolder.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/aggregation/PreaggregationCode.hpp"
#include "cts/codegen/algebra/tuples/SQLValueVector.hpp"
#include "cts/codegen/algebra/tuples/TupleLayout.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/operator/AggregationTarget.hpp"
#include "rts/operator/Preaggregation.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* groupJoinTranslatorSource = "cts/codegen/algebra/joins/GroupJoinTranslator";
//---------------------------------------------------------------------------
/// The type of the owner word
IRType ownerType() { return IRType(IRTypeKind::Int32); }
/// The type of a stored entry address
IRType addressType() { return IRType(IRTypeKind::Int8, 1); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
GroupJoinTranslator::GroupJoinTranslator(CompilationContext& context, GroupJoin* op, Pipeline* pipeline)
    : ParallelTranslator(context, op, pipeline->addSource(this, Pipeline::useParallelInput(op)))
// The left side is hashed first, then the right side probes it; the parent scans the table
{
    leftPipeline = std::make_unique<Pipeline>(this, 0, nullptr);
    rightPipeline = std::make_unique<Pipeline>(this, 0, nullptr);
    leftTable = std::make_unique<HashTableHolder>();
    IUSet leftIUs, rightIUs;
    for (auto& value : op->valuesLeft) value->collectIUs(leftIUs);
    for (auto& value : op->valuesRight) value->collectIUs(rightIUs);
    // Every entry stores the left values, which flow on from the table's scan
    IUSet payloadIUs(leftIUs);
    {
        StateObjectGuard leftGuard(context, leftPipeline.get(), false);
        StateObjectGuard rightGuard(context, rightPipeline.get(), false);
        context.createTranslator(op->getInput(0), leftPipeline.get(), std::move(leftIUs));
        context.createTranslator(op->getInput(1), rightPipeline.get(), std::move(rightIUs));
    }
    this->pipeline->addInputPipeline(leftPipeline.get(), nullptr);
    this->pipeline->addInputPipeline(rightPipeline.get(), leftPipeline.get());
    for (auto& value : op->valuesLeft) context.createExpressionTranslator(value.get(), leftPipeline.get());
    for (auto& value : op->valuesRight) context.createExpressionTranslator(value.get(), rightPipeline.get());
    // The count of matches weighs the duplicate-sensitive left aggregates in the output pipeline
    if (op->countStar) context.createExpressionTranslator(op->countStar.get(), this->pipeline);
    rules = std::make_unique<GroupJoinRules>(*op);

    // Every left tuple is its own entry (duplicates probed all); a left
    // tuple whose key can match nothing goes to an extra slot, which only
    // the scan sees, so that an outer group join still outputs it
    leftStatesAt = 8;
    rightStatesAt = leftStatesAt + Preaggregation::paddedEntrySize(rules->leftAggregation->getStateSize());
    std::vector<HashTableHolder::Key> keys;
    for (size_t index = 0; index < op->keyLeft.size(); ++index) keys.push_back({op->valuesLeft[op->keyLeft[index].arg].get(), op->compareTypes[index], op->keyLeft[index].collate});
    HashTableHolder::Setup setup;
    setup.extraPayloadSize = rightStatesAt + Preaggregation::paddedEntrySize(rules->rightAggregation->getStateSize());
    setup.mode = HashTableHolder::Mode::KeepNullKeys;
    // A left value that is a key is stored once
    setup.deduplicate = true;
    setup.duplicates = true;
    leftTable->setup(keys.data(), static_cast<uint32_t>(keys.size()), payloadIUs, setup);

    targetOffset = context.allocateState(sizeof(AggregationTarget), alignof(AggregationTarget));
    preaggregationOffset = rightPipeline->allocateLocalState(sizeof(Preaggregation), alignof(Preaggregation));
    tableOffset = context.allocateState(static_cast<uint32_t>(leftTable->getTableSize()), 8);
    collectorOffset = leftPipeline->allocateLocalState(static_cast<uint32_t>(leftTable->getCollectorSize()), 8);
    rules->rightAggregation->createDistinctFragments(context, *rightPipeline, op->valuesRight.data(), static_cast<uint32_t>(op->valuesRight.size()));
    workerOffset = rightPipeline->allocateLocalState(4, 4);
}
//---------------------------------------------------------------------------
GroupJoinTranslator::~GroupJoinTranslator()
// The members go in reverse order
{
}
//---------------------------------------------------------------------------
GroupJoin& GroupJoinTranslator::groupJoin() const
// The translated operator
{
    return static_cast<GroupJoin&>(*op);
}
//---------------------------------------------------------------------------
IRPtr GroupJoinTranslator::table() const
// In the global state
{
    return context->statePointer(tableOffset);
}
//---------------------------------------------------------------------------
IRPtr GroupJoinTranslator::target() const
// In the global state
{
    return context->statePointer(targetOffset);
}
//---------------------------------------------------------------------------
uint64_t GroupJoinTranslator::partialSize() const
// The left entry's address, then the right states; 8-byte multiples
{
    return Preaggregation::paddedEntrySize(8 + rules->rightAggregation->getStateSize());
}
//---------------------------------------------------------------------------
void GroupJoinTranslator::setupGlobalState()
// The table, the target of the partial states, the distinct targets
{
    leftTable->generateInit(table());
    emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::init, {target().id, IRUInt64(*context->codegen, partialSize()).id});
    rules->rightAggregation->setupDistinctGlobalState();
}
//---------------------------------------------------------------------------
void GroupJoinTranslator::cleanupGlobalState()
// In the order of the set-up
{
    leftTable->generateDestroy(table());
    emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::destroy, {target().id});
    rules->rightAggregation->cleanupDistinctGlobalState();
}
//---------------------------------------------------------------------------
std::string GroupJoinTranslator::displayName()
// The operator's name
{
    return "groupjoin";
}
//---------------------------------------------------------------------------
void GroupJoinTranslator::initializeLocalState(Pipeline& target)
// The worker number is kept one above the scheduler's id, so that no worker
// (not even a thread outside the scheduler, id 0) writes the unclaimed 0
{
    CodeGen& codegen = *context->codegen;
    if (&target == leftPipeline.get()) {
        leftTable->generateCollectorInit(target.localStatePointer(*context, collectorOffset));
    } else if (&target == rightPipeline.get()) {
        emitRuntimeCall(codegen, Preaggregation::Descriptors::init, {target.localStatePointer(*context, preaggregationOffset).id, IRUInt64(codegen, partialSize()).id});
        rules->rightAggregation->initializeDistinctLocalState();
        IRUInt32 id(&codegen, emitRuntimeCall(codegen, RuntimeFunctions::Descriptors::getThreadId, {}).id);
        target.localStatePointer(*context, workerOffset).store(ownerType(), id + IRUInt32(codegen, 1u));
    }
}
//---------------------------------------------------------------------------
void GroupJoinTranslator::destroyLocalState(Pipeline& target)
// What the initialisation set up
{
    if (&target == leftPipeline.get()) {
        leftTable->generateCollectorDestroy(target.localStatePointer(*context, collectorOffset));
    } else if (&target == rightPipeline.get()) {
        emitRuntimeCall(*context->codegen, Preaggregation::Descriptors::destroy, {target.localStatePointer(*context, preaggregationOffset).id});
        rules->rightAggregation->destroyDistinctLocalState();
    }
}
//---------------------------------------------------------------------------
void GroupJoinTranslator::afterPipeline(Pipeline& target)
// Left: the table is sized and every worker links its entries. Right: the
// partial states are merged into their entries, then the DISTINCT aggregates
{
    CodeGen& codegen = *context->codegen;
    if (&target == leftPipeline.get()) {
        leftTable->generatePrepareForInsertEntries(table(), IRPtr(&codegen, context->globalState().id), collectorOffset);
        target.addPerObjectStep(*context, this, collectorOffset, "insertEntries", [this](ConsumerContext&, IRPtr collector) { leftTable->generateInsertEntries(table(), collector); });
        return;
    }
    if (&target != rightPipeline.get()) return;
    emitRuntimeCall(codegen, AggregationTarget::Descriptors::exchangeTables, {this->target().id, context->globalState().id, IRUInt64(codegen, uint64_t(preaggregationOffset)).id});
    target.addStep(
        *context, this, "mergeFragmentsIntoLhs", [this](IRPtr job) { emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::setupAggregateJob, {this->target().id, job.id}); },
        [this](ConsumerContext&, IRPtr morsel) {
            scanFragmentChunks(*context->codegen, morsel, 16 + partialSize(), [this](IRPtr header) {
                IRPtr data = GroupJoinRules::bytesBehind(header, 16);
                IRPtr payload(data.codegen, data.load(addressType()));
                if (!groupJoin().aggregatesRight.empty()) rules->rightAggregation->mergeStates(GroupJoinRules::rowAt(payload, rightStatesAt), GroupJoinRules::rowAt(data, 8));
            });
        },
        [](IRPtr) {});
    // DISTINCT tuples fold into the first entry with their keys
    rules->rightAggregation->finishDistinct([this](const SQLValue* keys, uint32_t, uint32_t notFound, const IRUInt64*) {
        CodeGen& codegen = *context->codegen;
        IRVariable found = IRVariable::temp(codegen, addressType());
        found.store(IRPtr(codegen));
        leftTable->lookup(table(), keys, defaultCancellationCheck(*context), [this, &found](const HashTableHolder::Entry& entry) {
            found.store(GroupJoinRules::bytesBehind(entry.payload, rightStatesAt));
        }, 1);
        IRPtr states(&codegen, found.load());
        codegen.branchIf(states.isNull(), notFound);
        return GroupJoinRules::rowAt(states, 0);
    });
}
//---------------------------------------------------------------------------
void GroupJoinTranslator::finishPlan(Pipeline& target)
// When the left side runs again, everything starts afresh
{
    if (&target != leftPipeline.get()) return;
    leftTable->generateReinit(table());
    emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::clear, {this->target().id});
    rules->rightAggregation->clearDistinctTargets();
}
//---------------------------------------------------------------------------
void GroupJoinTranslator::produce(std::vector<Pipeline*>&, std::vector<Pipeline*>&, std::vector<uint32_t>&, bool*)
// Its output only flows from its own scan
{
    throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(groupJoinTranslatorSource, "not implemented yet"));
}
//---------------------------------------------------------------------------
void GroupJoinTranslator::consume(ConsumerContext& consumer)
// The pipeline tells the sides apart
{
    Pipeline* source = consumer.scope->pipeline;
    if (source == leftPipeline.get())
        consumeLeft(consumer);
    else if (source == rightPipeline.get())
        consumeRight(consumer);
}
//---------------------------------------------------------------------------
void GroupJoinTranslator::consumeLeft(ConsumerContext& consumer)
// The entry starts unclaimed, with its left states from the tuple and empty right states
{
    GroupJoin& join = groupJoin();
    leftTable->collect(consumer, leftPipeline->localStatePointer(*context, collectorOffset), nullptr, [this, &join, &consumer](IRPtr payload) {
        CodeGen& codegen = *payload.codegen;
        payload.store(ownerType(), IRUInt32(codegen, 0u));
        if (!join.aggregatesLeft.empty()) {
            ConsumerContext tuple(consumer);
            std::vector<TransientValue> owned;
            std::vector<SQLValue> values;
            owned.reserve(join.valuesLeft.size());
            for (auto& value : join.valuesLeft) {
                owned.push_back(tuple.evaluateOwned(value.get()));
                values.push_back(owned.back().value);
            }
            rules->leftAggregation->initializeStatesFromInput(GroupJoinRules::rowAt(payload, leftStatesAt), values.data(), static_cast<uint32_t>(values.size()));
        }
        if (!join.aggregatesRight.empty()) rules->rightAggregation->initializeEmptyStates(GroupJoinRules::rowAt(payload, rightStatesAt));
    });
}
//---------------------------------------------------------------------------
void GroupJoinTranslator::consumeRight(ConsumerContext& consumer)
// Every entry with equal keys gets the tuple: its owner updates in place;
// a worker that cannot claim it preaggregates under the entry's address
{
    GroupJoin& join = groupJoin();
    std::vector<TransientValue> ownedKeys;
    std::vector<SQLValue> keys;
    ownedKeys.reserve(join.keyRight.size());
    for (auto& key : join.keyRight) {
        ownedKeys.push_back(consumer.evaluateOwned(join.valuesRight[key.arg].get()));
        keys.push_back(ownedKeys.back().value);
    }
    leftTable->lookup(table(), keys.data(), defaultCancellationCheck(*context), [this, &consumer, &keys](const HashTableHolder::Entry& entry) { aggregateIntoEntry(consumer, keys, entry); }, 1);
}
//---------------------------------------------------------------------------
void GroupJoinTranslator::aggregateIntoEntry(ConsumerContext& consumer, const std::vector<SQLValue>& keys, const HashTableHolder::Entry& entry)
// The owner word is claimed once; afterwards only read
{
    CodeGen& codegen = *context->codegen;
    GroupJoin& join = groupJoin();
    ConsumerContext tuple(consumer);
    std::vector<TransientValue> owned;
    std::vector<SQLValue> values;
    owned.reserve(join.valuesRight.size());
    for (auto& value : join.valuesRight) {
        owned.push_back(tuple.evaluateOwned(value.get()));
        values.push_back(owned.back().value);
    }
    auto count = static_cast<uint32_t>(values.size());
    IRPtr payload = entry.payload;
    IRUInt32 owner(&codegen, payload.atomicLoad(ownerType()));
    IRUInt32 me(&codegen, rightPipeline->localStatePointer(*context, workerOffset).load(ownerType()));
    IRVariable mine = IRVariable::temp(codegen, ownerType());
    mine.store(IRUInt32(owner == me));
    // Set when this tuple claimed the entry: it is the entry's first match
    IRVariable first = IRVariable::temp(codegen, ownerType());
    first.store(IRUInt32(codegen, 0u));
    auto claim = [&]() {
        uint32_t previous = 0;
        IRBool claimed(&codegen, payload.atomicCompareExchange(ownerType(), IRUInt32(codegen, 0u), me, previous));
        mine.store(IRUInt32(claimed));
        first.store(IRUInt32(claimed));
    };
    codegen.ifThen(owner == IRUInt32(codegen, 0u), [body = &claim]() { (*body)(); });
    IRBool isMine = IRUInt32(&codegen, mine.load()) != IRUInt32(codegen, 0u);
    // The first match initialises the empty right states from its tuple, as
    // a group's first tuple does: an aggregate that keeps its initial value
    // ("any") would otherwise keep the empty state's NULL
    auto updateInPlace = [&]() {
        if (join.aggregatesRight.empty()) return;
        IRBytePtr states = GroupJoinRules::rowAt(payload, rightStatesAt);
        IRBool isFirst = IRUInt32(&codegen, first.load()) != IRUInt32(codegen, 0u);
        auto initialize = [&]() { rules->rightAggregation->initializeStatesFromInput(states, values.data(), count); };
        auto update = [&]() { rules->rightAggregation->updateStates(states, values.data(), count); };
        codegen.ifThenElse(isFirst, [body = &initialize]() { (*body)(); }, [body = &update]() { (*body)(); });
    };
    auto preaggregate = [&]() {
            IRBool failure;
            IRUInt64 hash = leftTable->hashKeys(keys.data(), failure);
            insertIntoPreaggregation(
                codegen, rightPipeline->localStatePointer(*context, preaggregationOffset), hash,
                [&](IRPtr partial) {
                    partial.store(addressType(), payload);
                    rules->rightAggregation->initializeStatesFromInput(GroupJoinRules::rowAt(partial, 8), values.data(), count);
                },
                [&](IRPtr partial, uint32_t mismatch) {
                    IRPtr stored(&codegen, partial.load(addressType()));
                    codegen.branchIf(stored != payload, mismatch);
                    rules->rightAggregation->updateStates(GroupJoinRules::rowAt(partial, 8), values.data(), count);
                });
    };
    codegen.ifThenElse(isMine, [body = &updateInPlace]() { (*body)(); }, [body = &preaggregate]() { (*body)(); });
    rules->rightAggregation->consumeDistinct(values.data(), count);
}
//---------------------------------------------------------------------------
void GroupJoinTranslator::setupJob(IRPtr jobArea)
// A scan over all entries, extra slots included
{
    leftTable->generateScanJobInit(table(), jobArea, IRUInt64());
}
//---------------------------------------------------------------------------
void GroupJoinTranslator::produceMorsel(ConsumerContext& consumer, IRPtr localState)
// One output tuple per entry with the left values it stores; an unclaimed
// entry is an unmatched left tuple
{
    leftTable->scanMorsel(localState, [this, &consumer](const HashTableHolder::Entry& entry) {
        CodeGen& codegen = *context->codegen;
        GroupJoin& join = groupJoin();
        bool inner = rules->isInner();
        IRPtr payload = entry.payload;
        IRBool unmatched = IRUInt32(&codegen, payload.load(ownerType())) == IRUInt32(codegen, 0u);
        if (inner) codegen.branchIf(unmatched, entry.nextBlock);
        ConsumerContext tuple(consumer);
        leftTable->getLayout().bindValues(tuple, *entry.values);
        SQLValueVector storedKeys = leftTable->getLayout().keyValues(*entry.values);
        std::vector<SQLValue> keys(storedKeys.begin(), storedKeys.end());
        rules->bindLeftKeys(tuple, keys);
        rules->bindRightKeys(tuple, keys, inner ? IRBool() : unmatched);
        if (!join.aggregatesRight.empty()) {
            std::vector<SQLValue> results;
            computeAggregateResults(*rules->rightAggregation, GroupJoinRules::rowAt(payload, rightStatesAt), results);
            rules->bindRightAggregates(tuple, results);
        }
        rules->bindLeftAggregates(tuple, GroupJoinRules::rowAt(payload, leftStatesAt));
        tuple.consume();
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
