/*
 * Emits the code that reduces a stream of tuples to its distinct ones in two phases. While the
 * input runs, insert fills a preaggregation in the worker's local state; afterwards mergeFragments
 * passes these to one target in the global state and adds a parallel step that merges equal
 * tuples. Then setupScanJob and scanMorsel read the survivors back. The phases share the tuple
 * layout, the rounded size and the collations, and both compare tuples through combineConditions,
 * so they agree on what a duplicate is.
 */
#include "cts/codegen/algebra/DistinctFragment.hpp"
#include "cts/codegen/algebra/CompilationContext.hpp"
#include "cts/codegen/algebra/ConsumerContext.hpp"
#include "cts/codegen/algebra/Pipeline.hpp"
#include "cts/codegen/algebra/PreaggregationCode.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/ValuePacking.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/operator/AggregationTarget.hpp"
#include "rts/operator/Preaggregation.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
DistinctFragment::DistinctFragment(CompilationContext& context, Pipeline& pipeline, const TypeWord* types, uint32_t count, const Collation* tupleCollations)
    : context(&context), pipeline(&pipeline), targetOffset(0), preaggregationOffset(0), collations(tupleCollations, tupleCollations + count)
// The state is reserved at once
{
    tupleLayout.setTypes(types, count);
    // Only offsets are kept in the object. target() and preaggregation() turn them into pointers
    // at each use, so no IR value is carried from one emitted function into another.
    targetOffset = context.allocateState(sizeof(AggregationTarget), alignof(AggregationTarget));
    preaggregationOffset = pipeline.allocateLocalState(sizeof(Preaggregation), alignof(Preaggregation));
}
//---------------------------------------------------------------------------
IRPtr DistinctFragment::target() const
// In the global state
{
    return context->statePointer(targetOffset);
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
    // Rounds up to a multiple of 8: a layout of 13 bytes gives (13 + 7) & ~7 = 16, and one of 16
    // bytes stays at 16. Both init calls and the merge step derive their sizes from this value and
    // have to agree, because the same entries pass through all of them.
    return (uint64_t(tupleLayout.getTotalSize()) + 7) & ~uint64_t(7);
}
//---------------------------------------------------------------------------
std::vector<SQLValue> DistinctFragment::loadTuple(IRPtr payload) const
// Strings stay valid as long as the entry
{
    std::vector<SQLValue> values;
    // The row starts at byte 0 of the payload, which is where insert stores it.
    tupleLayout.loadRow(values, 1, IRBytePtr(payload.codegen, payload.id, 0));
    return values;
}
//---------------------------------------------------------------------------
void DistinctFragment::setupGlobalState() const
// An empty target
{
    emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::init, {target().id, IRUInt64(*context->codegen, tupleSize()).id});
}
//---------------------------------------------------------------------------
void DistinctFragment::cleanupGlobalState() const
// Releases directories and entries
{
    emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::destroy, {target().id});
}
//---------------------------------------------------------------------------
void DistinctFragment::clear() const
// Before the input runs again
{
    emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::clear, {target().id});
}
//---------------------------------------------------------------------------
void DistinctFragment::initializeLocalState() const
// An empty preaggregation
{
    // The size has to equal the one given to the target, as the entries collected here are later
    // handed over to it.
    emitRuntimeCall(*context->codegen, Preaggregation::Descriptors::init, {preaggregation().id, IRUInt64(*context->codegen, tupleSize()).id});
}
//---------------------------------------------------------------------------
void DistinctFragment::destroyLocalState() const
// Releases what the worker still owns
{
    emitRuntimeCall(*context->codegen, Preaggregation::Descriptors::destroy, {preaggregation().id});
}
//---------------------------------------------------------------------------
void DistinctFragment::insert(const SQLValue* values, uint32_t count) const
// Hashed and compared under the positions' collations, NULL equal to NULL
{
    CodeGen& codegen = *context->codegen;
    std::vector<PackedValue> packed;
    // The values must come in the order of the layout, and count must not exceed the number of
    // collations passed to the constructor.
    for (uint32_t index = 0; index < count; ++index) packed.push_back({values[index], collations[index]});
    // A tuple without values has nothing to pack and takes the constant hash 0, so all such tuples
    // meet under one hash and count as duplicates of each other.
    IRUInt64 hash = packed.empty() ? IRUInt64(codegen, 0ull) : IRUInt64(&codegen, generateValuePacking(codegen, packed.data(), count, true).id);
    insertIntoPreaggregation(
        codegen, preaggregation(), hash, [this, values](IRPtr payload) { tupleLayout.storeRow(values, IRBytePtr(payload.codegen, payload.id, 0)); },
        [this, values, count](IRPtr payload, uint32_t mismatch) {
            // An equal hash does not prove equal tuples, so the stored values are loaded and
            // compared one by one; mismatch is the block for a tuple that differs.
            std::vector<SQLValue> stored = loadTuple(payload);
            combineConditions(values, stored.data(), collations.data(), count, mismatch);
        });
}
//---------------------------------------------------------------------------
void DistinctFragment::mergeFragments() const
// Equal tuples of different workers collapse; the others are linked in
{
    CodeGen& codegen = *context->codegen;
    // The runtime gets the global state and the local offset to reach the workers'
    // preaggregations. This call has to precede the step below, whose job is set up from the
    // target.
    emitRuntimeCall(codegen, AggregationTarget::Descriptors::exchangeTables, {target().id, context->globalState().id, IRUInt64(codegen, uint64_t(preaggregationOffset)).id});
    pipeline->addStep(
        *context, nullptr, "mergeFragments", [this](IRPtr job) { emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::setupAggregateJob, {target().id, job.id}); },
        [this](ConsumerContext&, IRPtr morsel) {
            mergeFragmentChunks(
                *context->codegen, morsel, tupleSize() + 16, true,
                [this](IRPtr existing, IRPtr added, uint32_t mismatch) {
                    // Here both sides are stored entries, so both are loaded through the layout,
                    // whereas insert compares an entry with values that are not stored yet.
                    std::vector<SQLValue> left = loadTuple(entryPayload(existing)), right = loadTuple(entryPayload(added));
                    combineConditions(left.data(), right.data(), collations.data(), tupleWidth(), mismatch);
                },
                false);
        },
        [](IRPtr) {});
}
//---------------------------------------------------------------------------
void DistinctFragment::setupScanJob(IRPtr job) const
// Runs of directory slots
{
    emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::setupScanJob, {target().id, job.id});
}
//---------------------------------------------------------------------------
void DistinctFragment::scanMorsel(IRPtr morsel, const TupleConsumer& consumer) const
// Every stored tuple of the morsel's slots
{
    scanAggregationTargetMorsel(*context->codegen, morsel, [this, &consumer](IRPtr payload) {
        // The vector lives only for this callback, so the consumer must use the values at once and
        // not keep the pointer.
        std::vector<SQLValue> values = loadTuple(payload);
        consumer(values.data(), static_cast<uint32_t>(values.size()));
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
