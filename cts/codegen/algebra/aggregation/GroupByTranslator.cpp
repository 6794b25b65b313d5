/*
 * Emits a hash group by in two phases. consume collects groups in a Preaggregation per worker,
 * mergeAggregationFragments combines them in a shared AggregationTarget, and produceGroups scans
 * the result. An entry's payload is the key row followed, at stateOffset(), by the aggregate
 * states. After the input pipeline, afterPipeline merges, folds the DISTINCT tuples into the
 * merged groups and then derives the further grouping sets in a loop of plan steps that reuses the
 * same preaggregations. Groups that must exist without input are created explicitly, and again
 * before a repeated run.
 */
#include "cts/codegen/algebra/aggregation/GroupByTranslator.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/codegen/algebra/aggregation/AggregateResults.hpp"
#include "cts/codegen/algebra/aggregation/AggregationLogic.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/aggregation/PreaggregationCode.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/codegen/types/ValuePacking.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/operator/AggregationTarget.hpp"
#include "rts/operator/GroupingSetsTarget.hpp"
#include "rts/operator/Preaggregation.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char* groupByTranslatorSource = "cts/codegen/algebra/aggregation/GroupByTranslator";
//---------------------------------------------------------------------------
/// The header of the grouping-sets block, then one target per set
constexpr uint32_t groupingSetsHeaderSize = sizeof(GroupingSetsTarget);
// setupGlobalState copies these records as raw bytes into the global data for the run time, so
// their size is part of that interface.
static_assert(sizeof(GroupingSetOrder) == 16);
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
GroupByTranslator::GroupByTranslator(CompilationContext& context, GroupBy* op, Pipeline* parent, Pipeline* givenInput)
    : ParallelTranslator(context, op, parent->addSource(this, Pipeline::useParallelInput(op))), inputPipeline(givenInput)
// The input's translator exists before the logic reserves the DISTINCT state in its pipeline
{
    // A pipeline passed in stays the caller's; otherwise one is created here and lives as long as
    // this translator.
    if (!inputPipeline) {
        ownedInputPipeline = std::make_unique<Pipeline>(this, 0, nullptr);
        inputPipeline = ownedInputPipeline.get();
    }
    // The input has to deliver just the IUs that the value expressions read, because the keys
    // refer to these values by index.
    IUSet used;
    for (auto& value : op->values) value->collectIUs(used);
    // A group by may have no input operator. The guard covers only the creation of the input's
    // translator.
    if (Operator* input = op->getInput(0)) {
        StateObjectGuard guard(context, inputPipeline, false);
        context.createTranslator(input, inputPipeline, std::move(used));
    }
    parent->addInputPipeline(inputPipeline, nullptr);
    // The values are evaluated in consume, which is code of the input pipeline, so their
    // translators belong there and not to the parent.
    for (auto& value : op->values) context.createExpressionTranslator(value.get(), inputPipeline);
    std::vector<AggregateArgument> keys;
    for (auto& key : op->keys) keys.push_back({key.arg, key.collate});
    logic = std::make_unique<AggregationLogic>();
    std::vector<TypeWord> valueTypes;
    for (auto& value : op->values) valueTypes.push_back(value->getType());
    // A static aggregation and a grand total have a group even over no rows, so the logic must be
    // able to represent states that saw no input. ~0u means that there is no grand total set.
    bool groupsMayBeEmpty = op->groupingMode == GroupingMode::Static || grandTotalSet() != ~0u;
    logic->buildWithTypes(keys.data(), static_cast<uint32_t>(keys.size()), valueTypes.data(), static_cast<uint32_t>(valueTypes.size()), groupsMayBeEmpty, op->aggregates.data(), static_cast<uint32_t>(op->aggregates.size()));
    logic->markStatesReadAfterUpdates();
    std::vector<TypeWord> keyTypes;
    // The types are those of the output columns, which can differ from the types of the values.
    // That is why consume and findGroupState cast before they hash, compare or store a key.
    for (auto& key : op->keys) keyTypes.push_back(key.iu->type);
    keyLayout.setTypes(keyTypes.data(), static_cast<uint32_t>(keyTypes.size()));
    // This only reserves space. The objects are initialised by the code from setupGlobalState and
    // initializeLocalState.
    targetOffset = context.allocateState(sizeof(AggregationTarget), alignof(AggregationTarget));
    preaggregationOffset = inputPipeline->allocateLocalState(sizeof(Preaggregation), alignof(Preaggregation));
    // The size follows the computed order and not the operator's list, since the order can hold an
    // added union set. Three records reserve the header and four targets; the target of set i
    // starts at the header size plus i times the target size.
    if (!op->groupingSets.empty()) groupingSetsOffset = context.allocateState(static_cast<uint32_t>(groupingSetsHeaderSize + (setOrder().first.size() + 1) * sizeof(AggregationTarget)), 8);
    logic->createDistinctFragments(context, *inputPipeline, op->values.data(), static_cast<uint32_t>(op->values.size()), !op->groupingSets.empty(), op->getCardinality());
}
//---------------------------------------------------------------------------
GroupByTranslator::~GroupByTranslator()
// The layout, the logic, then the owned pipeline
{
}
//---------------------------------------------------------------------------
GroupBy& GroupByTranslator::groupBy() const
// The operator
{
    return static_cast<GroupBy&>(*op);
}
//---------------------------------------------------------------------------
uint32_t GroupByTranslator::stateOffset() const
// The state row's 8-byte words stay aligned
{
    // Inserts, merges, lookups and scans all reach the states through this offset, so it may
    // depend only on the key layout, which is fixed after the constructor.
    return static_cast<uint32_t>(Preaggregation::paddedEntrySize(keyLayout.getTotalSize()));
}
//---------------------------------------------------------------------------
uint64_t GroupByTranslator::entrySize() const
// The run-time refuses payloads that would misalign the next header
{
    // The preaggregations and the targets are both initialised with this size, and they must agree
    // because entries pass from one to the other. The sum is formed in 64 bits before padding.
    return Preaggregation::paddedEntrySize(uint64_t(stateOffset()) + logic->getStateSize());
}
//---------------------------------------------------------------------------
std::string GroupByTranslator::displayName()
// The operator's name
{
    return "groupby";
}
//---------------------------------------------------------------------------
IRPtr GroupByTranslator::target() const
// In the global state
{
    return context->statePointer(targetOffset);
}
//---------------------------------------------------------------------------
IRPtr GroupByTranslator::groupingSetsTarget() const
// In the global state
{
    // The offset is reserved only when the operator has grouping sets, so callers check for them
    // first.
    return context->statePointer(groupingSetsOffset);
}
//---------------------------------------------------------------------------
std::pair<std::vector<GroupingSetOrder>, bool> GroupByTranslator::setOrder() const
// Of the operator's sets
{
    // Computed anew on each call. The constructor, the setup and grandTotalSet rely on getting the
    // same order, which holds because the result depends on the masks alone.
    return computeSetOrder(groupBy().groupingSets);
}
//---------------------------------------------------------------------------
uint32_t GroupByTranslator::grandTotalSet() const
// Of the operator's set order
{
    // The result is a position in the sorted order and not in the operator's list of sets.
    auto order = setOrder();
    return findGrandTotalSet(groupBy(), order.first, order.second);
}
//---------------------------------------------------------------------------
uint32_t GroupByTranslator::findGrandTotalSet(const GroupBy& op, const std::vector<GroupingSetOrder>& order, bool unionAdded)
// The empty set yields its row also over an empty input, unless a key is grouped in every set
{
    if (op.groupingSets.empty() || op.groupingMode == GroupingMode::Static) return ~0u;
    // A key whose grouping is 0 belongs to all sets. Even the empty mask then groups by that key,
    // and no input means no group.
    for (auto& key : op.keys)
        if (!key.grouping) return ~0u;
    // An added union is record 0 and was not asked for, so it cannot be the grand total. For the
    // masks 1, 2 and 0 the union 3 is added, the order is 3, 1, 2, 0, and the result is 3.
    for (uint32_t index = unionAdded ? 1 : 0; index < order.size(); ++index)
        if (!order[index].mask) return index;
    return ~0u;
}
//---------------------------------------------------------------------------
IRUInt64 GroupByTranslator::hashKeys(const std::vector<SQLValue>& keys) const
// No keys: every tuple in the one group
{
    CodeGen& codegen = *context->codegen;
    // The constant matches the explicit group of a static aggregation, which is also hashed here,
    // so input tuples and that group meet in the merge.
    if (keys.empty()) return IRUInt64(codegen, 0ull);
    std::vector<PackedValue> packed;
    // The collations are those of compareKeys. Keys that compare equal must hash equally, or one
    // group would end up in two entries. The keys have to be cast to the column types already.
    for (uint32_t index = 0; index < keys.size(); ++index) packed.push_back({keys[index], groupBy().keys[index].collate});
    return IRUInt64(&codegen, generateValuePacking(codegen, packed.data(), static_cast<uint32_t>(packed.size()), true).id);
}
//---------------------------------------------------------------------------
std::vector<SQLValue> GroupByTranslator::loadKeys(IRPtr payload, uint8_t flag) const
// The key row starts the payload
{
    std::vector<SQLValue> keys;
    keyLayout.loadRow(keys, flag, IRBytePtr(payload.codegen, payload.id, 0));
    return keys;
}
//---------------------------------------------------------------------------
void GroupByTranslator::compareKeys(const std::vector<SQLValue>& left, const std::vector<SQLValue>& right, uint32_t mismatch) const
// Null-safe, under the keys' collations
{
    std::vector<Collation> collations;
    for (auto& key : groupBy().keys) collations.push_back(key.collate);
    // Control goes on behind this call only when all keys are equal; otherwise it jumps to
    // mismatch. Code emitted next may therefore treat the two entries as one group.
    combineConditions(left.data(), right.data(), collations.data(), static_cast<uint32_t>(left.size()), mismatch);
}
//---------------------------------------------------------------------------
IRUInt64 GroupByTranslator::emitGroupInsert(const std::vector<SQLValue>& keys, const std::function<void(IRBytePtr)>& initialize, const std::function<void(IRBytePtr)>& update)
// A new entry stores the keys; a cached entry with equal keys is updated in place
{
    CodeGen& codegen = *context->codegen;
    uint32_t offset = stateOffset();
    // The keys must have the column types here, as they are hashed, stored in the key row and
    // compared with stored keys without another cast.
    IRUInt64 hash = hashKeys(keys);
    insertIntoPreaggregation(
        codegen, inputPipeline->localStatePointer(*context, preaggregationOffset), hash,
        [&](IRPtr payload) {
            // A new entry needs both its key row and its states written, since later tuples
            // compare against the one and update the other.
            keyLayout.storeRow(keys.data(), IRBytePtr(&codegen, payload.id, 0));
            initialize(IRBytePtr(&codegen, payload.id, static_cast<int32_t>(offset)));
        },
        [&](IRPtr payload, uint32_t mismatch) {
            // An equal hash does not prove equal keys, so the comparison has to precede the
            // update. After a mismatch the group gets a new entry, and one worker can thus hold
            // several entries of a group until the merge combines them.
            compareKeys(keys, loadKeys(payload, 1), mismatch);
            update(IRBytePtr(&codegen, payload.id, static_cast<int32_t>(offset)));
        });
    // Returned so that consume can reuse it for the DISTINCT tuples instead of hashing the keys
    // again.
    return hash;
}
//---------------------------------------------------------------------------
void GroupByTranslator::emitExplicitGroup(IRPtr groupTarget)
// Keys NULL (none in static mode), states as over no rows
{
    CodeGen& codegen = *context->codegen;
    std::vector<SQLValue> keys;
    for (auto& key : groupBy().keys) keys.push_back(nullValue(codegen, key.iu->type));
    // The group is entered under the same hash that its keys would get from input, so tuples of
    // that group join it instead of forming a second one. The call returns the payload, and the
    // two stores below fill in its keys and states.
    IRPtr payload(&codegen, emitRuntimeCall(codegen, AggregationTarget::Descriptors::createExplicitGroup, {groupTarget.id, hashKeys(keys).id}).id);
    keyLayout.storeRow(keys.data(), IRBytePtr(&codegen, payload.id, 0));
    logic->initializeEmptyStates(IRBytePtr(&codegen, payload.id, static_cast<int32_t>(stateOffset())));
}
//---------------------------------------------------------------------------
void GroupByTranslator::setupGlobalState()
// Targets, set order, DISTINCT targets, then the groups that exist without input
{
    CodeGen& codegen = *context->codegen;
    // The plain target comes first because the grouping sets are initialised with a pointer to it.
    emitRuntimeCall(codegen, AggregationTarget::Descriptors::init, {target().id, IRUInt64(codegen, entrySize()).id});
    if (!groupBy().groupingSets.empty()) {
        auto [order, unionAdded] = setOrder();
        // The order is known at compile time and is embedded as constant data, one record per set,
        // including an added union.
        IRPtr records = codegen.globalData(order.data(), order.size() * sizeof(GroupingSetOrder), 8, "setOrder");
        emitRuntimeCall(codegen, GroupingSetsTarget::Descriptors::init,
                        {groupingSetsTarget().id, target().id, IRUInt32(codegen, static_cast<uint32_t>(order.size())).id, records.id, IRBool(codegen, unionAdded).id});
    }
    logic->setupDistinctGlobalState();
    // Position 0 means that the grand total lives in the plain target, as with a single empty set.
    // A grand total at a later position gets its group in aggregateGroupingSets.
    if (groupBy().groupingMode == GroupingMode::Static || grandTotalSet() == 0) emitExplicitGroup(target());
}
//---------------------------------------------------------------------------
void GroupByTranslator::cleanupGlobalState()
// Targets, then the DISTINCT targets
{
    CodeGen& codegen = *context->codegen;
    emitRuntimeCall(codegen, AggregationTarget::Descriptors::destroy, {target().id});
    // The block exists only with grouping sets, as in the setup.
    if (!groupBy().groupingSets.empty()) emitRuntimeCall(codegen, GroupingSetsTarget::Descriptors::destroy, {groupingSetsTarget().id});
    logic->cleanupDistinctGlobalState();
}
//---------------------------------------------------------------------------
void GroupByTranslator::initializeLocalState(Pipeline& pipeline)
// Only for the input pipeline
{
    // The hook can be called for other pipelines, but the preaggregation was reserved in the local
    // state of the input pipeline alone.
    if (&pipeline != inputPipeline) return;
    double estimate = groupBy().getCardinality();
    // An estimate of 0.3 becomes 1 group, and one above maxCacheSize becomes maxCacheSize + 1,
    // which still tells the run time that the groups exceed the largest cache. Comparing as double
    // first keeps a huge estimate from being converted to an integer that cannot hold it.
    uint64_t expectedGroups = estimate <= double(Preaggregation::maxCacheSize) ? static_cast<uint64_t>(std::max(estimate, 1.0)) : Preaggregation::maxCacheSize + 1;
    emitRuntimeCall(*context->codegen, Preaggregation::Descriptors::initForGroups, {inputPipeline->localStatePointer(*context, preaggregationOffset).id, IRUInt64(*context->codegen, entrySize()).id, IRUInt64(*context->codegen, expectedGroups).id});
    logic->initializeDistinctLocalState();
}
//---------------------------------------------------------------------------
void GroupByTranslator::destroyLocalState(Pipeline& pipeline)
// Only for the input pipeline
{
    if (&pipeline != inputPipeline) return;
    // The counterpart of initializeLocalState, under the same pipeline test, so that just what was
    // initialised is destroyed.
    emitRuntimeCall(*context->codegen, Preaggregation::Descriptors::destroy, {inputPipeline->localStatePointer(*context, preaggregationOffset).id});
    logic->destroyDistinctLocalState();
}
//---------------------------------------------------------------------------
void GroupByTranslator::consume(ConsumerContext& consumer)
// Keys cast to their columns' types, hashed under their collations
{
    GroupBy& op = groupBy();
    std::vector<TransientValue> owned;
    // owned has to stay alive to the end of this method, because the keys, the states and the
    // DISTINCT insert all use the evaluated values.
    std::vector<SQLValue> values = GroupByTranslator::evaluateValues(consumer, op, owned);
    std::vector<SQLValue> keys;
    // After the cast the key can be a different IR value than the one in values, which the
    // aggregates still receive uncast.
    for (auto& key : op.keys) keys.push_back(castValue(values[key.arg], key.iu->type, 0));
    auto count = static_cast<uint32_t>(values.size());
    IRUInt64 hash = emitGroupInsert(
        keys, [&](IRBytePtr row) { logic->initializeStatesFromInput(row, values.data(), count); }, [&](IRBytePtr row) { logic->updateStates(row, values.data(), count); });
    // Keys that needed no cast hash as the distinct tuples' keys do
    bool uncast = true;
    // A key counts as uncast if the cast handed back the same value, null flag and type. The
    // DISTINCT tuples are built from the uncast values, so the group's hash fits them only if this
    // holds for all keys.
    for (uint32_t index = 0; index < keys.size(); ++index) {
        const SQLValue& value = values[op.keys[index].arg];
        uncast = uncast && keys[index].value == value.value && keys[index].isNull == value.isNull && keys[index].type == value.type;
    }
    // One cast key is enough to pass null, as is an aggregation without keys.
    logic->consumeDistinct(values.data(), count, (uncast && !keys.empty()) ? &hash : nullptr);
}
//---------------------------------------------------------------------------
void GroupByTranslator::mergeAggregationFragments(IRPtr mergeTarget)
// Every worker's partitions go to the fragments of the same number; one morsel per fragment
{
    CodeGen& codegen = *context->codegen;
    // The run time finds each worker's preaggregation through the global state and this local
    // offset. The hand-over is emitted before the step, so the chunks are in the target when the
    // merge job is set up.
    emitRuntimeCall(codegen, AggregationTarget::Descriptors::exchangeTables, {mergeTarget.id, context->globalState().id, IRUInt64(codegen, uint64_t(preaggregationOffset)).id});
    inputPipeline->addStep(
        *context, this, "mergeAggregationFragments", [this, mergeTarget](IRPtr job) { emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::setupAggregateJob, {mergeTarget.id, job.id}); },
        [this](ConsumerContext&, IRPtr morsel) {
            CodeGen& codegen = *context->codegen;
            uint32_t offset = stateOffset();
            mergeFragmentChunks(
                codegen, morsel, entrySize() + 16, true,
                [this, offset](IRPtr existing, IRPtr added, uint32_t mismatch) {
                    CodeGen& codegen = *context->codegen;
                    IRPtr left = entryPayload(existing), right = entryPayload(added);
                    // A payload without key bytes has nothing to compare: all entries belong to
                    // the one group and are merged unconditionally.
                    if (keyLayout.getTotalSize()) compareKeys(loadKeys(left, 1), loadKeys(right, 1), mismatch);
                    // The added entry's states go into the existing entry, which stays as the
                    // group; the added one is only read.
                    logic->mergeStates(IRBytePtr(&codegen, left.id, static_cast<int32_t>(offset)), IRBytePtr(&codegen, right.id, static_cast<int32_t>(offset)));
                },
                false);
        },
        [](IRPtr) {});
}
//---------------------------------------------------------------------------
void GroupByTranslator::afterPipeline(Pipeline& pipeline)
// Merge, DISTINCT fold, then the further grouping sets
{
    // Steps may be added once only, after the pipeline that fills the preaggregations.
    if (&pipeline != inputPipeline) return;
    // The order is fixed: the DISTINCT fold looks up groups in the merged target and would miss
    // those still held by workers, and the further sets are derived from groups that must already
    // be merged.
    mergeAggregationFragments(target());
    logic->finishDistinct([this](const SQLValue* keys, uint32_t count, uint32_t notFound, const IRUInt64* hash) { return findGroupState(target(), keys, count, notFound, hash); });
    if (!groupBy().groupingSets.empty()) aggregateGroupingSets();
}
//---------------------------------------------------------------------------
IRBytePtr GroupByTranslator::findGroupState(IRPtr groupTarget, const SQLValue* keys, uint32_t count, uint32_t notFound, const IRUInt64* hash) const
// Keys cast to their columns' types, as the groups were hashed; the hash of
// consume's keys where given
{
    CodeGen& codegen = *context->codegen;
    std::vector<SQLValue> searched;
    // A lookup with uncast keys could hash differently from the stored group and miss it.
    for (uint32_t index = 0; index < count; ++index) searched.push_back(castValue(keys[index], groupBy().keys[index].iu->type, 0));
    // A given hash replaces the hashing but not the comparison. If no entry matches, control jumps
    // to notFound, so the code after this may rely on a valid payload.
    IRPtr payload = lookupAggregationTarget(codegen, groupTarget, hash ? *hash : hashKeys(searched), notFound, [this, &searched](IRPtr candidate, uint32_t mismatch) { compareKeys(searched, loadKeys(candidate, 1), mismatch); });
    return IRBytePtr(&codegen, payload.id, static_cast<int32_t>(stateOffset()));
}
//---------------------------------------------------------------------------
IRUInt64 GroupByTranslator::currentSetMask() const
// setInfos[currentSet].context of the grouping-sets target
{
    CodeGen& codegen = *context->codegen;
    IRPtr sets = groupingSetsTarget();
    // The set is read when the query runs and not when the code is generated, because the same
    // code is executed for one set after another.
    IRUInt32 current(&codegen, sets.elementAt(static_cast<int32_t>(offsetof(GroupingSetsTarget, currentSet)), IRType(IRTypeKind::Int8)).load(IRType(IRTypeKind::Int32)));
    IRPtr infos(&codegen, sets.elementAt(static_cast<int32_t>(offsetof(GroupingSetsTarget, setInfos)), IRType(IRTypeKind::Int8)).load(IRType(IRTypeKind::Int8, 1)));
    static_assert(sizeof(GroupingSetsTarget::SetInfo) == 16 && offsetof(GroupingSetsTarget::SetInfo, context) == 0);
    // The index counts 8-byte words and a SetInfo has two of them, the mask being the first. Set 3
    // is read at word 6, which is byte 48. The assertion above holds this arithmetic to the
    // struct.
    return IRUInt64(&codegen, infos.loadAtValue(IRUInt64(current) * 2ull, IRType(IRTypeKind::Int64)));
}
//---------------------------------------------------------------------------
void GroupByTranslator::aggregateGroupingSets()
// "nextGroup" resets the preaggregations, "aggregateGroupingSets" derives the
// current set from its parent's groups, the merge fills the set's target;
// repeated while sets are left, then "groupsDoneStep"
{
    CodeGen& codegen = *context->codegen;
    // Both steps are numbered in advance because the branches below refer to them before their
    // code is emitted.
    uint32_t next = context->addPlanStep(), done = context->addPlanStep();
    IRBool more(&codegen, emitRuntimeCall(codegen, GroupingSetsTarget::Descriptors::prepareGroupingSets, {groupingSetsTarget().id}).id);
    uint32_t grandTotal = grandTotalSet();
    // Position 0 is left out because setupGlobalState and finishPlan create that group in the
    // plain target. Here the group is made ahead of the loop, so the groups derived from input are
    // merged into it.
    if (grandTotal != ~0u && grandTotal > 0) {
        IRPtr setTarget = groupingSetsTarget().elementAtValue(IRUInt64(codegen, uint64_t(groupingSetsHeaderSize) + uint64_t(grandTotal) * sizeof(AggregationTarget)), IRType(IRTypeKind::Int8));
        emitExplicitGroup(setTarget);
    }
    // If no set is left to derive, the whole loop is skipped.
    context->returnByCondition(more, next, done);
    context->beginPlanStep(next, "nextGroup");
    // The preaggregations of all workers are reused for one set after another. Without the reset,
    // entries of the set before would mix with those of the next.
    Pipeline::forEachThreadState(*context, [this]() { emitRuntimeCall(*context->codegen, Preaggregation::Descriptors::reset, {inputPipeline->localStatePointer(*context, preaggregationOffset).id}); });
    inputPipeline->addStep(
        *context, this, "aggregateGroupingSets", [this](IRPtr job) { emitRuntimeCall(*context->codegen, GroupingSetsTarget::Descriptors::setupGroupingSetJob, {groupingSetsTarget().id, job.id}); },
        [this](ConsumerContext&, IRPtr morsel) {
            CodeGen& codegen = *context->codegen;
            uint32_t offset = stateOffset();
            // The morsel lists groups of the parent set, while its context holds the mask of the
            // set being built.
            IRUInt64 mask(&codegen, morsel.elementAtValue(IRUInt64(codegen, uint64_t(offsetof(AggregationTarget::ScanMorsel, context))), IRType(IRTypeKind::Int8)).load(IRType(IRTypeKind::Int64)));
            scanAggregationTargetMorsel(codegen, morsel, [this, mask, offset](IRPtr parent) {
                CodeGen& codegen = *context->codegen;
                // Keys outside the set become NULL and the groups are hashed anew. Parent groups
                // (1, 2) and (1, 3) both turn into (1, NULL) for a set of the first key, and so
                // fall together.
                std::vector<SQLValue> keys = nullKeysOutsideSet(mask, loadKeys(parent, insideStateObjectScope ? 1 : 2), groupBy().keys);
                IRBytePtr parentRow(&codegen, parent.id, static_cast<int32_t>(offset));
                // The input here is aggregate states and not rows: the first parent group of a new
                // group supplies its states, and further ones are merged in.
                emitGroupInsert(
                    keys, [&](IRBytePtr row) { logic->initializeStatesFromState(row, parentRow); }, [&](IRBytePtr row) { logic->mergeStates(row, parentRow); });
            });
        },
        [](IRPtr) {});
    // The target is fetched at run time, so each round of the loop fills the target of its own
    // set.
    mergeAggregationFragments(IRPtr(&codegen, emitRuntimeCall(codegen, GroupingSetsTarget::Descriptors::getGroupingSetTarget, {groupingSetsTarget().id}).id));
    // The tuples are derived again and not taken from the parent's states, because tuples that
    // differ only in a dropped key must count once. The keys are made nullable first, as some of
    // them are replaced by NULL.
    if (logic->hasDistinctSets())
        logic->deriveDistinct([this](const SQLValue* keys, uint32_t count) { return nullKeysOutsideSet(currentSetMask(), nullableKeys(keys, count), groupBy().keys); },
                              [this](const SQLValue* keys, uint32_t count, uint32_t notFound, const IRUInt64*) {
                                  // The hash on offer is ignored and findGroupState hashes the
                                  // keys itself.
                                  IRPtr setTarget(context->codegen, emitRuntimeCall(*context->codegen, GroupingSetsTarget::Descriptors::getGroupingSetTarget, {groupingSetsTarget().id}).id);
                                  return findGroupState(setTarget, keys, count, notFound);
                              });
    // This has to stay behind deriveDistinct, which still reads the mask and the target of the
    // current set.
    IRBool again(&codegen, emitRuntimeCall(codegen, GroupingSetsTarget::Descriptors::continueGroupingSets, {groupingSetsTarget().id}).id);
    // Jumps back to nextGroup while the run time reports another set, and leaves the loop
    // otherwise.
    context->returnByCondition(again, next, done);
    context->beginPlanStep(done, "groupsDoneStep");
}
//---------------------------------------------------------------------------
void GroupByTranslator::finishPlan(Pipeline& pipeline)
// Before the plan part runs again: empty targets, and the groups that exist without input
{
    // With an input, only its pipeline triggers the emptying, so it is not emitted again for
    // others. Without an input there is no such pipeline to wait for.
    if (groupBy().getInput(0) && &pipeline != inputPipeline) return;
    CodeGen& codegen = *context->codegen;
    emitRuntimeCall(codegen, AggregationTarget::Descriptors::clear, {target().id});
    if (!groupBy().groupingSets.empty()) emitRuntimeCall(codegen, GroupingSetsTarget::Descriptors::clear, {groupingSetsTarget().id});
    logic->clearDistinctTargets();
    // Clearing also removes the explicit group, so it is created again under the condition of
    // setupGlobalState. A grand total at a later position is renewed by aggregateGroupingSets on
    // the next run.
    if (groupBy().groupingMode == GroupingMode::Static || grandTotalSet() == 0) emitExplicitGroup(target());
}
//---------------------------------------------------------------------------
void GroupByTranslator::setupJob(IRPtr jobArea)
// All sets with grouping sets, else the target
{
    CodeGen& codegen = *context->codegen;
    // Both jobs hand out AggregationTarget::ScanMorsel, so produceGroups needs no second variant
    // for grouping sets.
    if (groupBy().groupingSets.empty())
        emitRuntimeCall(codegen, AggregationTarget::Descriptors::setupScanJob, {target().id, jobArea.id});
    else
        emitRuntimeCall(codegen, GroupingSetsTarget::Descriptors::setupScanJob, {groupingSetsTarget().id, jobArea.id});
}
//---------------------------------------------------------------------------
void GroupByTranslator::produceMorsel(ConsumerContext& consumer, IRPtr localState)
// The group by's own IUs
{
    produceGroups(consumer, localState, nullptr);
}
//---------------------------------------------------------------------------
void GroupByTranslator::produceGroups(ConsumerContext& consumer, IRPtr morsel, const IURenames* renames)
// Keys, results and the set's mask bound per group
{
    CodeGen& codegen = *context->codegen;
    GroupBy& op = groupBy();
    // Loaded once ahead of the loop, since all groups of a morsel belong to the same set.
    IRUInt64 mask(&codegen, morsel.elementAtValue(IRUInt64(codegen, uint64_t(offsetof(AggregationTarget::ScanMorsel, context))), IRType(IRTypeKind::Int8)).load(IRType(IRTypeKind::Int64)));
    uint8_t flag = insideStateObjectScope ? 1 : 2;
    scanAggregationTargetMorsel(codegen, morsel, [&](IRPtr payload) {
        std::vector<SQLValue> keys = loadKeys(payload, flag);
        std::vector<SQLValue> results;
        // The results come in the order of op.aggregates, which the binding by index below depends
        // on.
        computeAggregateResults(*logic, IRBytePtr(&codegen, payload.id, static_cast<int32_t>(stateOffset())), results);
        // A copy per group keeps these bindings out of the consumer that was passed in.
        ConsumerContext tuple(consumer);
        // Without renames an IU is bound as itself; a temp scan passes its map and gets its own
        // IUs bound instead.
        auto bind = [&](IU* iu, const SQLValue& value) { tuple.bindRenamed(renames, iu, value); };
        if (op.groupingIU) bind(op.groupingIU.get(), SQLValue{&codegen, mask.id, SQLValue::noValue, op.groupingIU->type, 0});
        for (uint32_t index = 0; index < op.keys.size(); ++index) bind(op.keys[index].iu.get(), keys[index]);
        for (uint32_t index = 0; index < op.aggregates.size(); ++index) bind(op.aggregates[index].iu.get(), results[index]);
        // Called inside the scan loop, so the code of the operators above is emitted into the loop
        // body and runs once per group.
        tuple.consume();
    });
}
//---------------------------------------------------------------------------
std::pair<std::vector<GroupingSetOrder>, bool> GroupByTranslator::computeSetOrder(const std::vector<uint64_t>& masks)
// Finer sets first; each set's parent is the latest earlier set containing it
{
    std::vector<GroupingSetOrder> order;
    uint64_t all = 0;
    for (uint64_t mask : masks) all |= mask;
    // The union is needed as a root from which all sets can be derived. Masks 1 and 2 give the
    // union 3, which is not among them and is added; masks 3 and 1 already contain it. An empty
    // list yields the single record 0, so the order is not empty even for an operator without
    // grouping sets.
    bool unionAdded = std::find(masks.begin(), masks.end(), all) == masks.end();
    for (uint64_t mask : masks) order.push_back({mask, 0});
    if (unionAdded) order.push_back({all, 0});
    // A set that contains another has at least as many bits, so it sorts ahead of it or is equal
    // to it. The union therefore lands at index 0. Ties are broken by the mask: 1, 3, 2 becomes 3,
    // 1, 2.
    std::stable_sort(order.begin(), order.end(), [](const GroupingSetOrder& a, const GroupingSetOrder& b) {
        int bitsA = std::popcount(a.mask), bitsB = std::popcount(b.mask);
        return bitsA != bitsB ? bitsA > bitsB : a.mask < b.mask;
    });
    // Per record and bit: the highest record index at or below it whose mask has the bit
    std::vector<std::array<uint64_t, 64>> highest(order.size());
    // Record 0 holds every bit in use, so 0 is the right entry for those bits, and the other bits
    // are not looked up.
    highest[0].fill(0);
    for (uint64_t index = 1; index < order.size(); ++index) {
        uint64_t mask = order[index].mask;
        // The search starts at the nearest record, which has the fewest bits and so tends to have
        // the fewest groups to read. Of two equal masks, the second gets the first as its parent.
        uint64_t parent = index - 1;
        // Ends at record 0 at the latest, as that contains all masks. Hence parent is at least 1
        // inside the loop and parent - 1 does not wrap around.
        while ((order[parent].mask & mask) != mask) {
            uint64_t candidate = parent - 1, missing = mask & ~order[parent].mask;
            // A parent needs all missing bits, so the search can jump to the lowest of their
            // latest positions. In the order 7, 1, 2, 4 the mask 4 starts at record 2, finds bit 2
            // last seen in record 0, and goes there without testing record 1.
            for (unsigned bit = 0; bit < 64; ++bit)
                if (missing & (uint64_t(1) << bit)) candidate = std::min(candidate, highest[parent][bit]);
            parent = candidate;
        }
        order[index].parent = parent;
        // Bits that this mask lacks keep the position known so far; its own bits now point to this
        // record.
        highest[index] = highest[index - 1];
        for (unsigned bit = 0; bit < 64; ++bit)
            if (mask & (uint64_t(1) << bit)) highest[index][bit] = index;
    }
    return {std::move(order), unionAdded};
}
//---------------------------------------------------------------------------
std::vector<SQLValue> GroupByTranslator::evaluateValues(ConsumerContext& consumer, const GroupBy& op, std::vector<TransientValue>& owned)
// In value order
{
    owned.reserve(owned.size() + op.values.size());
    std::vector<SQLValue> values;
    for (auto& value : op.values) {
        // The returned values are taken from these owners, so the caller must keep owned for as
        // long as it uses them.
        owned.push_back(consumer.evaluateOwned(value.get()));
        values.push_back(owned.back().value);
    }
    return values;
}
//---------------------------------------------------------------------------
std::vector<SQLValue> GroupByTranslator::nullableKeys(const SQLValue* keys, uint32_t count)
// Relabelled; the values stay
{
    std::vector<SQLValue> result;
    // A key from a not-null column cannot stand for NULL under its own type, which
    // nullKeysOutsideSet needs for the keys that it drops.
    for (uint32_t index = 0; index < count; ++index) result.push_back(castValue(keys[index], typeword::withNullable(keys[index].type, true), 0));
    return result;
}
//---------------------------------------------------------------------------
std::vector<SQLValue> GroupByTranslator::nullKeysOutsideSet(IRUInt64 mask, const std::vector<SQLValue>& keys, const std::vector<GroupByKey>& entries)
// Keys in every set (bit 0) stay
{
    std::vector<SQLValue> result;
    for (uint32_t index = 0; index < keys.size(); ++index) {
        // entries must run parallel to keys, as the bit of a key is taken from the entry at the
        // same index.
        uint64_t bit = entries[index].grouping;
        if (!bit) {
            result.push_back(keys[index]);
            continue;
        }
        CodeGen& codegen = *mask.codegen;
        // The choice is made by the generated code, because the mask is a run-time value and one
        // piece of code serves all sets. With key bits 1, 2 and 4 and the mask 5, the second key
        // becomes NULL and the others stay.
        result.push_back(SQLValue::select(codegen, (mask & bit) != 0ull, keys[index], nullValue(codegen, keys[index].type)));
    }
    return result;
}
//---------------------------------------------------------------------------
std::unique_ptr<OperatorTranslator> makeGroupByTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* /*requiredIUs*/)
// Creates its own input pipeline
{
    // The null input pipeline makes the constructor create and own one.
    return std::make_unique<GroupByTranslator>(context, static_cast<GroupBy*>(op), pipeline, nullptr);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
