/*
 * Emits a set iteration, which repeats its recursive input until a pass finds no new tuple. Both
 * input pipelines end in consume, which fills a preaggregation per thread; afterPipeline moves
 * these into the one shared aggregation target and adds a step that drops duplicates and records
 * the new tuples as the increment. emitLoopTest asks whether that increment is empty, and setupJob
 * and produceMorsel scan the whole target as the result. Every table uses the same payload size
 * and row layout, which the hand-over between them relies on.
 */
#include "cts/codegen/algebra/setops/IterationTranslator.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/setops/Iteration.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/aggregation/PreaggregationCode.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/ValuePacking.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/operator/AggregationTarget.hpp"
#include "rts/operator/Preaggregation.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
IterationTranslator::IterationTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* requiredIUs)
    : IterationTranslatorBase(context, static_cast<Iteration*>(op), *pipeline, requiredIUs)
// The state after the inputs' translators
{
    // The target is shared and lies in the global state, while each input pipeline gets a
    // preaggregation in its own local state. A local offset therefore means something only
    // together with its pipeline.
    targetOffset = context.allocateState(sizeof(AggregationTarget), alignof(AggregationTarget));
    initialLocalOffset = initialPipeline->allocateLocalState(sizeof(Preaggregation), alignof(Preaggregation));
    recursiveLocalOffset = recursivePipeline->allocateLocalState(sizeof(Preaggregation), alignof(Preaggregation));
    // loadRow and the storing in consume both use this layout, so the order of the types here must
    // be the column order of the values.
    std::vector<TypeWord> types = columnTypes();
    layout.setTypes(types.data(), static_cast<uint32_t>(types.size()));
    // The loop test is handed over as a callback that captures this, so the translator must stay
    // at its address until the test has been emitted.
    registerPipelines([this]() { return emitLoopTest(); });
}
//---------------------------------------------------------------------------
IterationTranslator::~IterationTranslator()
// The layout goes first
{
}
//---------------------------------------------------------------------------
std::string IterationTranslator::displayName()
// The operator's name
{
    return "iteration";
}
//---------------------------------------------------------------------------
IRPtr IterationTranslator::target() const
// In the global state
{
    return context->statePointer(targetOffset);
}
//---------------------------------------------------------------------------
uint32_t IterationTranslator::localOffsetOf(const Pipeline& target) const
// The pipeline's own slot
{
    // Every pipeline but the initial one gets the recursive offset, even one that has no slot.
    // Callers therefore check columnsOf first.
    return &target == initialPipeline.get() ? initialLocalOffset : recursiveLocalOffset;
}
//---------------------------------------------------------------------------
std::vector<Collation> IterationTranslator::collations() const
// From the columns
{
    std::vector<Collation> result;
    for (auto& column : iteration().getColumns()) result.push_back(column.collation);
    return result;
}
//---------------------------------------------------------------------------
void IterationTranslator::setupGlobalState()
// Payloads are the row and the inserted-list link
{
    emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::init, {target().id, IRUInt64(*context->codegen, payloadSize()).id});
}
//---------------------------------------------------------------------------
void IterationTranslator::cleanupGlobalState()
// Releases tables and entries
{
    emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::destroy, {target().id});
}
//---------------------------------------------------------------------------
void IterationTranslator::initializeLocalState(Pipeline& pipeline)
// Only for the two input pipelines
{
    // Without this check a pipeline that has no slot would get the recursive offset, and init
    // would write over whatever its local state holds there.
    if (!columnsOf(pipeline)) return;
    CodeGen& codegen = *context->codegen;
    // The payload size must equal the one given to the target in setupGlobalState, because the
    // entries built here are later handed to it.
    emitRuntimeCall(codegen, Preaggregation::Descriptors::init, {pipeline.localStatePointer(*context, localOffsetOf(pipeline)).id, IRUInt64(codegen, payloadSize()).id});
}
//---------------------------------------------------------------------------
void IterationTranslator::destroyLocalState(Pipeline& pipeline)
// Only for the two input pipelines
{
    if (!columnsOf(pipeline)) return;
    emitRuntimeCall(*context->codegen, Preaggregation::Descriptors::destroy, {pipeline.localStatePointer(*context, localOffsetOf(pipeline)).id});
}
//---------------------------------------------------------------------------
void IterationTranslator::afterPipeline(Pipeline& pipeline)
// Hand-over, then the new increment: the old one is forgotten only now, after
// the pass read it. A pass of few rows hands over their bytes, not blocks.
{
    if (!columnsOf(pipeline)) return;
    CodeGen& codegen = *context->codegen;
    // The preaggregation is named by its offset, not by a pointer, since each thread has one at
    // the same place in its own local state.
    emitRuntimeCall(codegen, AggregationTarget::Descriptors::exchangeTablesPacked, {target().id, context->globalState().id, IRUInt64(codegen, uint64_t(localOffsetOf(pipeline))).id});
    // Must come before the step below, which fills the lists again. If old entries stayed, the
    // loop test would keep finding them and the loop would not end.
    emitRuntimeCall(codegen, AggregationTarget::Descriptors::clearInserted, {target().id});
    // If the initial input yields 1 and 2, both are new and form the increment. If the next pass
    // yields 2 and 3, 2 is already in the target and only 3 is left for the pass after it. A pass
    // that yields nothing but known tuples leaves the increment empty and ends the loop.
    pipeline.addStep(
        *context, this, "eliminateDuplicates", [this](IRPtr job) { emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::setupAggregateJob, {target().id, job.id}); },
        [this](ConsumerContext&, IRPtr morsel) {
            mergeFragmentChunks(
                *context->codegen, morsel, entrySize(), true,
                [this](IRPtr existing, IRPtr added, uint32_t different) {
                    // The callback gets whole entries, hence entryPayload. Rows without columns
                    // have nothing to compare and count as equal, so at most one of them is kept.
                    if (rowSize()) emitRowComparison(loadRow(entryPayload(added)), loadRow(entryPayload(existing)), different);
                },
                true);
        },
        [](IRPtr) {});
}
//---------------------------------------------------------------------------
void IterationTranslator::finishPlan(Pipeline& pipeline)
// Only when a nested iteration runs again
{
    // Tuples kept from an earlier run would count as duplicates in the next one and be missing
    // from its increment, which could end the loop too early.
    if (!resetEmptiesResult(pipeline)) return;
    emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::clear, {target().id});
}
//---------------------------------------------------------------------------
std::vector<SQLValue> IterationTranslator::loadRow(IRPtr payload) const
// Strings stay valid as long as the entry
{
    std::vector<SQLValue> values;
    layout.loadRow(values, 1, IRBytePtr(payload.codegen, payload.id, 0));
    return values;
}
//---------------------------------------------------------------------------
void IterationTranslator::emitRowComparison(const std::vector<SQLValue>& left, const std::vector<SQLValue>& right, uint32_t different) const
// Null-safe, under the columns' collations
{
    std::vector<Collation> columnCollations = collations();
    // The length is taken from left alone, so right and the collations must have as many elements
    // in the same column order. Being null-safe, the comparison treats two rows (1, NULL) as the
    // same tuple.
    combineConditions(left.data(), right.data(), columnCollations.data(), static_cast<uint32_t>(left.size()), different);
}
//---------------------------------------------------------------------------
void IterationTranslator::consume(ConsumerContext& consumer)
// Into the thread's preaggregation, which drops a tuple equal to the latest of its slot
{
    // The pipeline the tuple arrives through tells which input it comes from, and so which
    // expressions and which preaggregation apply.
    Pipeline& source = *consumer.scope->pipeline;
    const std::vector<ExpressionPtr>* columns = columnsOf(source);
    if (!columns) return;
    CodeGen& codegen = *context->codegen;
    std::vector<Collation> columnCollations = collations();
    // Lives to the end of the method, because the values may refer to what it holds until the row
    // has been stored.
    std::vector<TransientValue> owned;
    std::vector<SQLValue> values = evaluateColumns(consumer, *columns, owned);
    std::vector<PackedValue> packed;
    // The hash takes the collations too, since tuples that compare equal under them must meet in
    // the same slot to be recognised as duplicates.
    for (uint32_t index = 0; index < values.size(); ++index) packed.push_back({values[index], columnCollations[index]});
    // With no columns there is nothing to hash; the constant sends all such rows to the same
    // place.
    IRUInt64 hash = packed.empty() ? IRUInt64(codegen, 0ull) : IRUInt64(&codegen, generateValuePacking(codegen, packed.data(), static_cast<uint32_t>(packed.size()), true).id);
    // This only thins out duplicates. If 1, 2, 1 arrive in one slot, the second 1 is compared with
    // 2 alone and stored again; the step added in afterPipeline removes it.
    insertIntoPreaggregation(
        codegen, source.localStatePointer(*context, localOffsetOf(source)), hash, [this, &values](IRPtr payload) { layout.storeRow(values.data(), IRBytePtr(payload.codegen, payload.id, 0)); },
        [this, &values](IRPtr payload, uint32_t different) {
            if (rowSize()) emitRowComparison(values, loadRow(payload), different);
        });
}
//---------------------------------------------------------------------------
void IterationTranslator::setupJob(IRPtr jobArea)
// Runs of chain heads of the partitions' tables
{
    // Covers all tuples of the target, whereas the increment scan's job covers just the inserted
    // lists of the same target.
    emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::setupScanJob, {target().id, jobArea.id});
}
//---------------------------------------------------------------------------
void IterationTranslator::produceMorsel(ConsumerContext& consumer, IRPtr localState)
// Every entry of the morsel's chains
{
    scanAggregationTargetMorsel(*context->codegen, localState, [this, &consumer](IRPtr payload) {
        ConsumerContext tuple(consumer);
        bindAndConsume(tuple, loadRow(payload));
    });
}
//---------------------------------------------------------------------------
IRBool IterationTranslator::emitLoopTest()
// Some partition's inserted list is not empty
{
    CodeGen& codegen = *context->codegen;
    IRBool inserted(&codegen, emitRuntimeCall(codegen, AggregationTarget::Descriptors::hasInserted, {target().id}).id);
    // The preparation runs only if another pass follows. The flag is computed before it, so
    // nothing the preparation resets can change the value returned.
    codegen.ifThen(inserted, [this]() { emitPassPreparation(); });
    return inserted;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
