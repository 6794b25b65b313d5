#include "cts/codegen/algebra/aggregation/DistinctFragment.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/codegen/algebra/aggregation/AggregationLogic.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/aggregation/PreaggregationCode.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/ValuePacking.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/operator/AggregationTarget.hpp"
#include "rts/operator/Preaggregation.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
DistinctFragment::DistinctFragment(CompilationContext& context, Pipeline& pipeline, const TypeWord* types, uint32_t count, const Collation* tupleCollations, bool derivedSets, uint32_t partitionKeys)
    : context(&context), pipeline(&pipeline), targetOffset(0), derivedTargetOffset(0), preaggregationOffset(0), collations(tupleCollations, tupleCollations + count),
      partitionKeys(partitionKeys < count ? partitionKeys : 0)
// The state is reserved at once
{
    tupleLayout.setTypes(types, count);
    targetOffset = context.allocateState(sizeof(AggregationTarget), alignof(AggregationTarget));
    if (derivedSets) derivedTargetOffset = context.allocateState(sizeof(AggregationTarget), alignof(AggregationTarget));
    preaggregationOffset = pipeline.allocateLocalState(sizeof(Preaggregation), alignof(Preaggregation));
}
//---------------------------------------------------------------------------
IRPtr DistinctFragment::target(bool derived) const
// In the global state
{
    return context->statePointer(derived ? derivedTargetOffset : targetOffset);
}
//---------------------------------------------------------------------------
IRPtr DistinctFragment::preaggregation() const
// In the pipeline's local state
{
    return pipeline->localStatePointer(*context, preaggregationOffset);
}
//---------------------------------------------------------------------------
uint64_t DistinctFragment::tupleSize() const
// Entries of a chunk lie back to back, so the headers stay aligned only when every payload is
{
    return (uint64_t(tupleLayout.getTotalSize()) + 7) & ~uint64_t(7);
}
//---------------------------------------------------------------------------
std::vector<SQLValue> DistinctFragment::loadTuple(IRPtr payload) const
// Strings stay valid as long as the entry
{
    std::vector<SQLValue> values;
    tupleLayout.loadRow(values, 1, IRBytePtr(payload.codegen, payload.id, 0));
    return values;
}
//---------------------------------------------------------------------------
void DistinctFragment::setupGlobalState() const
// Empty targets
{
    for (bool derived : {false, true})
        if (!derived || derivedTargetOffset) emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::init, {target(derived).id, IRUInt64(*context->codegen, tupleSize()).id});
}
//---------------------------------------------------------------------------
void DistinctFragment::cleanupGlobalState() const
// Releases directories and entries
{
    for (bool derived : {false, true})
        if (!derived || derivedTargetOffset) emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::destroy, {target(derived).id});
}
//---------------------------------------------------------------------------
void DistinctFragment::clear() const
// Before the input runs again
{
    emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::clear, {target().id});
    if (derivedTargetOffset) clearDerived();
}
//---------------------------------------------------------------------------
void DistinctFragment::clearDerived() const
// After a derived set's fold
{
    emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::clear, {target(true).id});
}
//---------------------------------------------------------------------------
void DistinctFragment::initializeLocalState() const
// An empty preaggregation
{
    emitRuntimeCall(*context->codegen, Preaggregation::Descriptors::init, {preaggregation().id, IRUInt64(*context->codegen, tupleSize()).id});
}
//---------------------------------------------------------------------------
void DistinctFragment::destroyLocalState() const
// Releases what the worker still owns
{
    emitRuntimeCall(*context->codegen, Preaggregation::Descriptors::destroy, {preaggregation().id});
}
//---------------------------------------------------------------------------
void DistinctFragment::insert(const SQLValue* values, uint32_t count, const IRUInt64* keyHash) const
// Hashed and compared under the positions' collations, NULL equal to NULL
{
    CodeGen& codegen = *context->codegen;
    std::vector<PackedValue> packed;
    for (uint32_t index = 0; index < count; ++index) packed.push_back({values[index], collations[index]});
    auto packing = [&](uint32_t from, uint32_t to) { return IRUInt64(&codegen, generateValuePacking(codegen, packed.data() + from, to - from, true).id); };
    // With partition keys, their hash fills the partition bits and the
    // arguments' hash is mixed into the others
    if (partitionKeys) insertedKeyHashes |= keyHash ? 1 : 2;
    IRUInt64 hash = packed.empty()   ? IRUInt64(codegen, 0ull)
                    : partitionKeys ? (keyHash ? *keyHash : packing(0, partitionKeys)) ^ argumentBits(values, count)
                                    : packing(0, count);
    insertIntoPreaggregation(
        codegen, preaggregation(), hash, [this, values](IRPtr payload) { tupleLayout.storeRow(values, IRBytePtr(payload.codegen, payload.id, 0)); },
        [this, values, count](IRPtr payload, uint32_t mismatch) {
            std::vector<SQLValue> stored = loadTuple(payload);
            combineConditions(values, stored.data(), collations.data(), count, mismatch);
        });
}
//---------------------------------------------------------------------------
IRUInt64 DistinctFragment::argumentBits(const SQLValue* values, uint32_t count) const
// The arguments' hash under their collations, spread and masked
{
    CodeGen& codegen = *context->codegen;
    std::vector<PackedValue> packed;
    for (uint32_t index = partitionKeys; index < count; ++index) packed.push_back({values[index], collations[index]});
    IRUInt64 arguments(&codegen, generateValuePacking(codegen, packed.data(), static_cast<uint32_t>(packed.size()), true).id);
    return (arguments * 0x9E3779B97F4A7C15ull) & ~uint64_t(Preaggregation::partitionCount - 1);
}
//---------------------------------------------------------------------------
std::unique_ptr<IRUInt64> DistinctFragment::storedKeyHash(IRPtr header, const SQLValue* values, uint32_t count) const
// The hash is the keys' hash xor the argument bits
{
    static_assert(offsetof(Preaggregation::EntryHeader, hash) == 0);
    if (!foldsGroupsAlone()) return nullptr;
    IRUInt64 entryHash(header.codegen, header.load(IRType(IRTypeKind::Int64)));
    return std::make_unique<IRUInt64>(entryHash ^ argumentBits(values, count));
}
//---------------------------------------------------------------------------
void DistinctFragment::mergeFragments(bool derived, const LinkedConsumer& linked) const
// Equal tuples of different workers collapse; the others are linked in and
// handed to linked while the worker has them at hand
{
    CodeGen& codegen = *context->codegen;
    emitRuntimeCall(codegen, AggregationTarget::Descriptors::exchangeTables, {target(derived).id, context->globalState().id, IRUInt64(codegen, uint64_t(preaggregationOffset)).id});
    pipeline->addStep(
        *context, nullptr, "mergeFragments", [this, derived](IRPtr job) { emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::setupAggregateJob, {target(derived).id, job.id}); },
        [this, &linked](ConsumerContext&, IRPtr morsel) {
            EntryVisitGenerator visit = [this, &linked](IRPtr header) {
                std::vector<SQLValue> values = loadTuple(entryPayload(header));
                auto count = static_cast<uint32_t>(values.size());
                std::unique_ptr<IRUInt64> keyHash = storedKeyHash(header, values.data(), count);
                linked(values.data(), count, keyHash.get());
            };
            mergeFragmentChunks(
                *context->codegen, morsel, tupleSize() + 16, true,
                [this](IRPtr existing, IRPtr added, uint32_t mismatch) {
                    std::vector<SQLValue> left = loadTuple(entryPayload(existing)), right = loadTuple(entryPayload(added));
                    combineConditions(left.data(), right.data(), collations.data(), tupleWidth(), mismatch);
                },
                false, &visit);
        },
        [](IRPtr) {});
}
//---------------------------------------------------------------------------
void DistinctFragment::setupScanJob(IRPtr job, bool derived) const
// Runs of directory slots
{
    emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::setupScanJob, {target(derived).id, job.id});
}
//---------------------------------------------------------------------------
void DistinctFragment::deriveTuples(uint32_t keyCount, const KeyTransform& transform) const
// The exchange of the input's tuples left every preaggregation empty
{
    pipeline->addStep(
        *context, nullptr, "deriveDistinct", [this](IRPtr job) { setupScanJob(job); },
        [this, keyCount, &transform](ConsumerContext&, IRPtr morsel) {
            scanMorsel(morsel, [this, keyCount, &transform](const SQLValue* values, uint32_t count) {
                std::vector<SQLValue> tuple = transform(values, keyCount);
                tuple.insert(tuple.end(), values + keyCount, values + count);
                insert(tuple.data(), count);
            });
        },
        [](IRPtr) {});
}
//---------------------------------------------------------------------------
void DistinctFragment::scanMorsel(IRPtr morsel, const TupleConsumer& consumer) const
// Every stored tuple of the morsel's slots
{
    scanAggregationTargetMorsel(*context->codegen, morsel, [this, &consumer](IRPtr payload) {
        std::vector<SQLValue> values = loadTuple(payload);
        consumer(values.data(), static_cast<uint32_t>(values.size()));
    });
}
//---------------------------------------------------------------------------
// The DISTINCT operations of AggregationLogic, which drive the fragments
//---------------------------------------------------------------------------
void AggregationLogic::createDistinctFragments(CompilationContext& context, Pipeline& pipeline, const ExpressionPtr* values, uint32_t /*valueCount*/, bool derivedSets, double estimatedGroups)
// A distinct set's tuple is the grouping keys, then the set's arguments; a
// derived grouping set stores NULL for the keys outside it. With enough
// groups to fill the target's fragments evenly, the keys pick the fragment:
// one worker then folds all tuples of a group, and no lock byte moves
// between the workers' caches. With few groups the whole tuple picks it, so
// that the merge stays spread over the workers.
{
    constexpr double partitionedGroups = 1024;
    uint32_t partitionKeys = (!derivedSets && !context.stepsRunOnOneThread && estimatedGroups >= partitionedGroups) ? static_cast<uint32_t>(groupingKeys.size()) : 0;
    for (auto& set : sets) {
        switch (set.kind) {
            case AggregateSetKind::Plain: distinctFragments.push_back(nullptr); break;
            case AggregateSetKind::Distinct: {
                std::vector<TypeWord> types;
                std::vector<Collation> tupleCollations;
                for (auto* list : {&groupingKeys, &set.arguments})
                    for (auto& argument : *list) {
                        TypeWord type = values[argument.value]->getType();
                        types.push_back((derivedSets && list == &groupingKeys) ? typeword::withNullable(type, true) : type);
                        tupleCollations.push_back(argument.collation);
                    }
                distinctFragments.push_back(std::make_unique<DistinctFragment>(context, pipeline, types.data(), static_cast<uint32_t>(types.size()), tupleCollations.data(), derivedSets, partitionKeys));
                break;
            }
            default: throw RuntimeException(sqlstate::FeatureNotSupported, "order by aggregates not implemented yet");
        }
    }
}
//---------------------------------------------------------------------------
void AggregationLogic::setupDistinctGlobalState() const
// Fragment by fragment
{
    for (auto& fragment : distinctFragments)
        if (fragment) fragment->setupGlobalState();
}
//---------------------------------------------------------------------------
void AggregationLogic::cleanupDistinctGlobalState() const
// Fragment by fragment
{
    for (auto& fragment : distinctFragments)
        if (fragment) fragment->cleanupGlobalState();
}
//---------------------------------------------------------------------------
void AggregationLogic::initializeDistinctLocalState() const
// Fragment by fragment
{
    for (auto& fragment : distinctFragments)
        if (fragment) fragment->initializeLocalState();
}
//---------------------------------------------------------------------------
void AggregationLogic::destroyDistinctLocalState() const
// Fragment by fragment
{
    for (auto& fragment : distinctFragments)
        if (fragment) fragment->destroyLocalState();
}
//---------------------------------------------------------------------------
void AggregationLogic::clearDistinctTargets() const
// Fragment by fragment
{
    for (auto& fragment : distinctFragments)
        if (fragment) fragment->clear();
}
//---------------------------------------------------------------------------
void AggregationLogic::consumeDistinct(const SQLValue* values, uint32_t /*count*/, const IRUInt64* keyHash) const
// The tuple of each distinct set from the operator's values
{
    for (uint32_t index = 0; index < distinctFragments.size(); ++index) {
        if (!distinctFragments[index]) continue;
        std::vector<SQLValue> tuple;
        for (auto* list : {&groupingKeys, &sets[index].arguments})
            for (auto& argument : *list) tuple.push_back(values[argument.value]);
        distinctFragments[index]->insert(tuple.data(), static_cast<uint32_t>(tuple.size()), keyHash);
    }
}
//---------------------------------------------------------------------------
void AggregationLogic::finishDistinct(const AggregateGroupLookup& lookup) const
// Per distinct set the step "mergeFragments", which folds every distinct
// tuple into its group as it links it
{
    for (uint32_t index = 0; index < distinctFragments.size(); ++index) {
        if (!distinctFragments[index]) continue;
        const DistinctFragment* fragment = distinctFragments[index].get();
        fragment->mergeFragments(false, distinctFold(index, lookup));
    }
}
//---------------------------------------------------------------------------
void AggregationLogic::deriveDistinct(const DistinctFragment::KeyTransform& transform, const AggregateGroupLookup& lookup) const
// Per distinct set: the input's distinct tuples with the derived keys,
// duplicates removed again, folded into the derived set's groups. The
// derived sets' groups are made afresh from their parents at every run, so
// their tuples are all folded again.
{
    for (uint32_t index = 0; index < distinctFragments.size(); ++index) {
        const DistinctFragment* fragment = distinctFragments[index].get();
        if (!fragment) continue;
        fragment->deriveTuples(static_cast<uint32_t>(groupingKeys.size()), transform);
        fragment->mergeFragments(true, distinctFold(index, lookup));
        fragment->clearDerived();
    }
}
//---------------------------------------------------------------------------
DistinctFragment::LinkedConsumer AggregationLogic::distinctFold(uint32_t index, const AggregateGroupLookup& lookup) const
// The tuple's arguments update the set's states of its group under the
// group's state lock byte (none where the plan's steps run on one thread or
// the worker folds all tuples of the group); a tuple without a group is
// skipped
{
    const DistinctFragment* fragment = distinctFragments[index].get();
    return [this, index, &lookup, fragment](const SQLValue* tuple, uint32_t, const IRUInt64* keyHash) {
        CodeGen& codegen = *fragment->context->codegen;
        const AggregateSet& set = sets[index];
        uint32_t slots = 0;
        for (auto* list : {&groupingKeys, &set.arguments})
            for (auto& argument : *list) slots = std::max(slots, argument.value + 1);
        std::vector<SQLValue> values(std::max(slots, 1u));
        std::vector<SQLValue> keys;
        for (uint32_t key = 0; key < groupingKeys.size(); ++key) {
            values[groupingKeys[key].value] = tuple[key];
            keys.push_back(tuple[key]);
        }
        for (uint32_t argument = 0; argument < set.arguments.size(); ++argument) values[set.arguments[argument].value] = tuple[groupingKeys.size() + argument];
        uint32_t cont = codegen.createBlock("cont");
        IRBytePtr row = lookup(keys.data(), static_cast<uint32_t>(keys.size()), cont, keyHash);
        IRPtr lock = RowLayout::addressAt(row, stateLayout.getTotalSize());
        bool locking = !fragment->context->stepsRunOnOneThread && !fragment->foldsGroupsAlone();
        if (locking) codegen.acquireSpinlock(lock, 0);
        updateSetStates(index, row, values.data(), static_cast<uint32_t>(values.size()));
        if (locking) codegen.releaseSpinlock(lock, 0);
        codegen.branch(cont);
        codegen.setInsertBlock(cont);
    };
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
