/*
 * Joins by comparing each right tuple with the stored left tuples one by one, so the condition
 * need not contain an equality. The build pipeline serializes left tuples into thread-local
 * TempOperators, which afterPipeline merges into the global one. consumeProbe then emits two
 * nested loops, over chunks and over their tuples, and emitCandidate tests each pair. Where the
 * join type needs it, a marker byte precedes each stored tuple and a flushLeft step scans the
 * tuples after the probe. consumeBuild, emitCandidate and emitFlushLeft share the row layout, so a
 * change to it must be made in all three.
 */
#include "cts/codegen/algebra/joins/BNLJoinTranslator.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "rts/operator/TempOperator.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include <optional>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The types of the IUs in set order
std::vector<TypeWord> typesOf(const IUSet& ius)
{
    // typesOf, valuesOf and bindInOrder must walk a set in the same order, as a stored row
    // identifies its columns by position only.
    std::vector<TypeWord> types;
    for (IU* iu : ius) types.push_back(iu->type);
    return types;
}
//---------------------------------------------------------------------------
/// The values of the IUs in set order
std::vector<SQLValue> valuesOf(ConsumerContext& consumer, const IUSet& ius)
{
    std::vector<SQLValue> values;
    for (IU* iu : ius) values.push_back(consumer.getIU(iu));
    return values;
}
//---------------------------------------------------------------------------
/// Binds the IUs in set order to the values
void bindInOrder(ConsumerContext& consumer, const IUSet& ius, const std::vector<SQLValue>& values)
{
    uint32_t index = 0;
    for (IU* iu : ius) consumer.bindIU(iu, values[index++]);
}
//---------------------------------------------------------------------------
/// The byte pointer of a pointer value
IRBytePtr bytePointer(IRPtr pointer, int32_t offset)
{
    return IRBytePtr(pointer.codegen, pointer.id, offset);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
BNLJoinTranslator::BNLJoinTranslator(CompilationContext& context, Join* join, Pipeline* parent, IUSet* requiredIUs)
    : JoinTranslator(context, *join, parent->addTranslator(this, 0), requiredIUs ? IUSet(*requiredIUs) : IUSet()), buildPipeline(this, 0, nullptr)
// The left input's translators are created in the build pipeline, the right input's in the parent
{
    Expression* condition = join->getCondition();
    createInputTranslators(context, *join, buildPipeline, *parent, this->requiredIUs, buildIUs, probeIUs);
    IUSet conditionIUs;
    if (condition) condition->collectIUs(conditionIUs);
    // Splits the left columns by use: with the condition l.a < r.x and left columns a and b, a
    // goes to the condition part and b to the payload part, which the probe reads only after a
    // match.
    conditionBuildIUs = conditionIUs.intersection(buildIUs);
    for (IU* iu : buildIUs)
        if (!conditionBuildIUs.contains(iu)) payloadBuildIUs.insert(iu);
    if (condition) context.createExpressionTranslator(condition, parent);

    createMagicTranslator(*join, context, buildPipeline, magicPipeline);
    // The probe in the parent reads the stored tuples, so the build pipeline is registered as its
    // input and has to finish first.
    parent->addInputPipeline(&buildPipeline, nullptr);

    std::vector<TypeWord> types = typesOf(conditionBuildIUs);
    // The row format is fixed here from the types alone. The two IU sets must not change
    // afterwards, or stored bytes would be read as the wrong columns.
    conditionSerializer.build(types.data(), static_cast<uint32_t>(types.size()));
    types = typesOf(payloadBuildIUs);
    payloadSerializer.build(types.data(), static_cast<uint32_t>(types.size()));

    // One operator in the global state holds the merged tuples; the one in the build pipeline's
    // local state lets each thread store its tuples without sharing.
    tempStateOffset = context.allocateState(sizeof(TempOperator), alignof(TempOperator));
    localTempStateOffset = buildPipeline.allocateLocalState(sizeof(TempOperator), alignof(TempOperator));
    if (padsWithNulls(join->getType())) parent->addRequiredIUs(this->requiredIUs);
}
//---------------------------------------------------------------------------
BNLJoinTranslator::~BNLJoinTranslator()
// Members in reverse order, then the base
{
}
//---------------------------------------------------------------------------
Join& BNLJoinTranslator::join() const
{
    return static_cast<Join&>(*op);
}
//---------------------------------------------------------------------------
uint32_t BNLJoinTranslator::markMode() const
// A nullable marker tells NULL from FALSE
{
    JoinType type = join().getType();
    // The mode matters for mark joins only; 0 also covers a mark join whose marker is missing or
    // not nullable.
    if (type != JoinType::LeftMark && type != JoinType::RightMark) return 0;
    IU* marker = join().getMarker();
    return (marker && typeword::isNullable(marker->type)) ? 1 : 0;
}
//---------------------------------------------------------------------------
IRPtr BNLJoinTranslator::globalOperator() const
{
    return context->statePointer(tempStateOffset);
}
//---------------------------------------------------------------------------
void BNLJoinTranslator::declareFunctions()
// "joined" for the padded join types only
{
    if (padsWithNulls(join().getType())) createHelperFunction(joinedFunction, *context, "joined");
}
//---------------------------------------------------------------------------
void BNLJoinTranslator::generateFunctions()
// The consumers above, called with the required IUs in the spill row
{
    if (padsWithNulls(join().getType())) generateJoinedFunction(*this, joinedFunction, requiredIUs);
}
//---------------------------------------------------------------------------
void BNLJoinTranslator::setupGlobalState()
{
    emitRuntimeCall(*context->codegen, TempOperator::Descriptors::init, {globalOperator().id});
}
//---------------------------------------------------------------------------
void BNLJoinTranslator::cleanupGlobalState()
{
    emitRuntimeCall(*context->codegen, TempOperator::Descriptors::destroy, {globalOperator().id});
}
//---------------------------------------------------------------------------
void BNLJoinTranslator::initializeLocalState(Pipeline& pipeline)
// Only the build pipeline has a local operator
{
    // localTempStateOffset was allocated in the build pipeline's local state and means nothing in
    // that of another pipeline.
    if (&pipeline != &buildPipeline) return;
    emitRuntimeCall(*context->codegen, TempOperator::Descriptors::init, {buildPipeline.localStatePointer(*context, localTempStateOffset).id});
    magicInitializeLocalState(join(), *context, pipeline);
}
//---------------------------------------------------------------------------
void BNLJoinTranslator::destroyLocalState(Pipeline& pipeline)
// Only the build pipeline has a local operator
{
    if (&pipeline != &buildPipeline) return;
    emitRuntimeCall(*context->codegen, TempOperator::Descriptors::destroy, {buildPipeline.localStatePointer(*context, localTempStateOffset).id});
    magicDestroyLocalState(join(), *context, pipeline);
}
//---------------------------------------------------------------------------
void BNLJoinTranslator::afterPipeline(Pipeline& pipeline)
// After the build: every thread's tuples into the global operator; after the probe: "flushLeft"
{
    if (&pipeline == &buildPipeline) {
        // Until this step has run for a thread, the global operator lacks that thread's tuples, so
        // a probe that began earlier would miss matches.
        Pipeline::forEachThreadState(*context, [this]() {
            emitRuntimeCall(*context->codegen, TempOperator::Descriptors::mergeInto, {buildPipeline.localStatePointer(*context, localTempStateOffset).id, globalOperator().id});
        });
        magicAfterPipeline(join(), *context, pipeline);
    } else if (&pipeline == this->pipeline && needsBuildScan(join().getType())) {
        // Markers are final only after the last right tuple, so left tuples without a partner
        // cannot be recognised before this step.
        pipeline.addStep(
            *context, this, "flushLeft", [this](IRPtr job) { emitRuntimeCall(*context->codegen, TempOperator::ScanJob::Descriptors::init, {job.id, globalOperator().id}); },
            [this](ConsumerContext& consumer, IRPtr morsel) { emitFlushLeft(consumer, morsel); }, [](IRPtr) {});
    }
}
//---------------------------------------------------------------------------
void BNLJoinTranslator::finishPlan(Pipeline& pipeline)
// Before the build pipeline runs again
{
    if (&pipeline != &buildPipeline) return;
    // Without clearing, the tuples of the previous run would remain and be joined again beside the
    // new ones.
    emitRuntimeCall(*context->codegen, TempOperator::Descriptors::clear, {globalOperator().id});
}
//---------------------------------------------------------------------------
void BNLJoinTranslator::consume(ConsumerContext& consumer)
// By the pipeline the tuple comes from
{
    // The join belongs to both pipelines, so the scope's pipeline tells a left tuple from a right
    // one.
    if (consumer.scope->pipeline == &buildPipeline)
        consumeBuild(consumer);
    else
        consumeProbe(consumer);
}
//---------------------------------------------------------------------------
void BNLJoinTranslator::consumeBuild(ConsumerContext& consumer)
// [marker byte] condition part, payload part; a single unwritten byte when there is nothing to store
{
    CodeGen& codegen = *context->codegen;
    magicConsume(join(), consumer);
    bool marker = needsBuildMarker(join().getType());
    std::vector<SQLValue> conditionValues = valuesOf(consumer, conditionBuildIUs), payloadValues = valuesOf(consumer, payloadBuildIUs);
    IRUInt64 size;
    if (!conditionValues.empty() || !payloadValues.empty() || marker) {
        // The sum must match what is written below. With a marker, a condition part of 12 bytes
        // and a payload part of 8, it is 21.
        size = conditionSerializer.serializedSize(codegen, conditionValues.data());
        if (!payloadValues.empty()) size = size + payloadSerializer.serializedSize(codegen, payloadValues.data());
        if (marker) size = size + IRUInt64(codegen, 1);
    } else {
        // A cross product that needs no left column still depends on the number of left tuples:
        // three of them take three bytes, and the probe visits three addresses. With size zero
        // they would share one address and the walk could not advance.
        size = IRUInt64(codegen, 1);
    }
    IRPtr tuple(&codegen, emitRuntimeCall(codegen, TempOperator::Descriptors::storeTuple, {buildPipeline.localStatePointer(*context, localTempStateOffset).id, size.id}).id);
    int32_t offset = 0;
    if (marker) {
        // A left tuple that finds no partner keeps this initial state until emitFlushLeft reads
        // it.
        tuple.store(IRType(IRTypeKind::Int8), IRUInt8(codegen, static_cast<uint8_t>(MarkerState::Unmatched)));
        offset = 1;
    }
    IRPtr payload = conditionSerializer.serialize(conditionValues.data(), static_cast<uint32_t>(conditionValues.size()), bytePointer(tuple, offset));
    if (!payloadValues.empty()) payloadSerializer.serialize(payloadValues.data(), static_cast<uint32_t>(payloadValues.size()), bytePointer(payload, 0));
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The state of the walk over the chunks of one right tuple
struct ProbeWalk {
    BNLJoinTranslator* translator;
    ConsumerContext* consumer;
    IRPtr probeMarker;
    uint32_t lookupDone;
    // chunkValues and tupleValues point at the carried values of the two loops: a body reads the
    // current pointer from element 0 and writes the next one there before it returns.
    uint32_t* chunkValues;
    uint32_t* tupleValues;
    // End of the current chunk's tuples, set by the chunk loop's body before the tuple loop
    // starts.
    IRPtr end;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void BNLJoinTranslator::consumeProbe(ConsumerContext& consumer)
// Every stored tuple is a candidate; a cancellation check after each chunk
{
    CodeGen& codegen = *context->codegen;
    JoinType type = join().getType();
    std::optional<IRVariable> marker;
    IRPtr probeMarker;
    if (needsProbeMarker(type)) {
        marker.emplace(codegen, IRType(IRTypeKind::Int8), "marker");
        probeMarker = marker->pointer();
        // Reset for each right tuple. The marker is a variable in memory because a match found in
        // one iteration must still be visible after the loops.
        probeMarker.store(IRType(IRTypeKind::Int8), IRUInt8(codegen, static_cast<uint8_t>(MarkerState::Unmatched)));
    }
    IRPtr tuples(&codegen, globalOperator().memberAt(0, irTypeOfTempOperator()).id);
    // Null when nothing was stored; the loops are then passed over and the right tuple goes
    // straight to lookupDone.
    IRPtr first(&codegen, tuples.loadMember(0, irTypeOfTupleMaterializationChunked()));
    uint32_t lookupDone = codegen.createBlock("lookupDone");

    uint32_t chunkValues[1] = {first.id}, chunkPhis[1];
    uint32_t tupleValues[1], tuplePhis[1];
    // Lives in this stack frame and is reached by pointer from the loop bodies, so they must have
    // run before consumeProbe returns.
    ProbeWalk walk{this, &consumer, probeMarker, lookupDone, chunkValues, tupleValues, IRPtr()};
    CodeGen::CarriedValue chunkCarried[] = {{first.id, "chunk"}};
    codegen.loopWithValues("Chunks", first.isNotNull(), 1, chunkCarried, chunkValues, chunkPhis, [walk = &walk](LoopContext&) -> CodeGen::LoopBodyResult {
        BNLJoinTranslator& self = *walk->translator;
        CodeGen& codegen = *self.context->codegen;
        IRPtr chunk(&codegen, walk->chunkValues[0]);
        const IRType& chunkType = irTypeOfTupleMaterializationChunkedChunk();
        // The first tuple lies right behind the chunk header. In a chunk without tuples this
        // address equals the end, and the inner loop is not entered.
        IRPtr start = RowLayout::addressAt(bytePointer(chunk, 0), sizeof(TupleMaterializationChunked::Chunk));
        walk->end = IRPtr(&codegen, chunk.loadMember(2, chunkType));
        walk->tupleValues[0] = start.id;
        uint32_t tuplePhis[1];
        CodeGen::CarriedValue tupleCarried[] = {{start.id, "tuple"}};
        codegen.loopWithValues("Tuples", start != walk->end, 1, tupleCarried, walk->tupleValues, tuplePhis, [walk](LoopContext&) -> CodeGen::LoopBodyResult {
            BNLJoinTranslator& self = *walk->translator;
            CodeGen& codegen = *self.context->codegen;
            IRPtr next = self.emitCandidate(*walk->consumer, IRPtr(&codegen, walk->tupleValues[0]), walk->probeMarker, walk->lookupDone);
            walk->tupleValues[0] = next.id;
            return {next != walk->end, 0};
        });
        // Placed per chunk and not per tuple, which keeps the call out of the inner loop while a
        // long probe can still be interrupted.
        emitRuntimeCall(codegen, RuntimeFunctions::Descriptors::checkForCancellation, {});
        IRPtr next(&codegen, chunk.loadMember(1, chunkType));
        walk->chunkValues[0] = next.id;
        return {next.isNotNull(), 0};
    });
    (void) tuplePhis;
    codegen.branch(lookupDone);
    codegen.setInsertBlock(lookupDone);
    // The candidates have all been dealt with at this point, so the marker now tells whether the
    // right tuple found a partner.
    emitProbeTupleResult(consumer, join(), probeMarker, &buildIUs, &probeIUs, &requiredIUs, &joinedFunction, markMode());
}
//---------------------------------------------------------------------------
IRPtr BNLJoinTranslator::emitCandidate(ConsumerContext& consumer, IRPtr tuple, IRPtr probeMarker, uint32_t lookupDone)
// Only the condition part is loaded; the payload part when the candidate matches
{
    CodeGen& codegen = *context->codegen;
    JoinType type = join().getType();
    bool marker = needsBuildMarker(type);
    int32_t offset = marker ? 1 : 0;
    std::vector<SQLValue> conditionValues;
    IRPtr payloadStart;
    // Must be the same test as in consumeBuild: such a tuple is one byte with nothing to read, so
    // the next one starts one byte further on.
    if (conditionBuildIUs.empty() && payloadBuildIUs.empty() && !marker)
        payloadStart = RowLayout::addressAt(bytePointer(tuple, 0), 1);
    else
        payloadStart = conditionSerializer.deserialize(conditionValues, 1, bytePointer(tuple, offset));
    // Computed before the match test, since the loop needs the next tuple's address on the path
    // without a match too, where the payload is not loaded.
    IRPtr next = payloadSerializer.rowEnd(bytePointer(payloadStart, 0));

    // A copy for each candidate keeps its bindings from reaching the next candidate or the code
    // behind the loops.
    ConsumerContext candidate(consumer);
    bindInOrder(candidate, conditionBuildIUs, conditionValues);
    uint32_t cont = codegen.createBlock("cont");
    Expression* condition = join().getCondition();
    Expression* residuals[1] = {condition};
    const RowSerializer* payload = &payloadSerializer;
    const IUSet* payloadIUs = &payloadBuildIUs;
    IRPtr payloadPointer = payloadStart;
    // Without a condition the residual count is 0, so none is tested. The tuple's own address
    // doubles as the marker's address, as the marker is its first byte.
    emitMatch(*this, candidate, join(), residuals, condition ? 1 : 0, &buildIUs, marker ? tuple : IRPtr(), probeMarker, &probeIUs, &requiredIUs,
              [payload, payloadIUs, payloadPointer](ConsumerContext& matched) {
                  if (payloadIUs->empty()) return;
                  std::vector<SQLValue> values;
                  // Runs in the context of a matched pair, so candidates that fail the condition
                  // do not pay for reading the payload.
                  payload->deserialize(values, 1, bytePointer(payloadPointer, 0));
                  bindInOrder(matched, *payloadIUs, values);
              },
              padsWithNulls(type) ? &joinedFunction : nullptr, cont, lookupDone, markMode());
    codegen.branch(cont);
    // Both outcomes of the match test meet in this block, which gives the tuple loop a single
    // place from which to take its next step.
    codegen.setInsertBlock(cont);
    return next;
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The state of the flush loop of one morsel
struct FlushLoop {
    BNLJoinTranslator* translator;
    ConsumerContext* consumer;
    uint32_t* values;
    IRPtr end;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void BNLJoinTranslator::emitFlushLeft(ConsumerContext& consumer, IRPtr morsel)
// Every stored tuple of the morsel with its marker
{
    CodeGen& codegen = *context->codegen;
    const IRType& morselType = irTypeOfTupleMaterializationChunkedMorsel();
    // The morsel is walked as one contiguous range of tuples, so this loop follows no chunk links,
    // unlike the probe.
    IRPtr begin(&codegen, morsel.loadMember(0, morselType));
    IRPtr end(&codegen, morsel.loadMember(1, morselType));
    uint32_t values[1] = {begin.id}, phis[1];
    FlushLoop loop{this, &consumer, values, end};
    CodeGen::CarriedValue carried[] = {{begin.id, "tuple"}};
    codegen.loopWithValues("Tuples", begin != end, 1, carried, values, phis, [loop = &loop](LoopContext&) -> CodeGen::LoopBodyResult {
        BNLJoinTranslator& self = *loop->translator;
        CodeGen& codegen = *self.context->codegen;
        IRPtr tuple(&codegen, loop->values[0]);
        IRUInt8 marker(&codegen, tuple.load(IRType(IRTypeKind::Int8)));
        // The offset is fixed at 1, so a join type for which needsBuildScan holds must also
        // satisfy needsBuildMarker; otherwise the rows would be read one byte off.
        IRBytePtr data = bytePointer(tuple, 1);
        // The row ends are found without loading the values, so the step to the next tuple does
        // not depend on what emitBuildEntryResult does with this one.
        IRPtr payloadStart = self.conditionSerializer.rowEnd(data);
        IRPtr next = self.payloadSerializer.rowEnd(bytePointer(payloadStart, 0));
        BNLJoinTranslator* translator = &self;
        emitBuildEntryResult(*loop->consumer, self.join(), marker, &self.buildIUs, &self.probeIUs, &self.requiredIUs,
                             [translator, data](ConsumerContext& entry) {
                                 std::vector<SQLValue> conditionValues, payloadValues;
                                 IRPtr payloadStart = translator->conditionSerializer.deserialize(conditionValues, 1, data);
                                 translator->payloadSerializer.deserialize(payloadValues, 1, bytePointer(payloadStart, 0));
                                 bindInOrder(entry, translator->conditionBuildIUs, conditionValues);
                                 bindInOrder(entry, translator->payloadBuildIUs, payloadValues);
                             },
                             padsWithNulls(self.join().getType()) ? &self.joinedFunction : nullptr);
        loop->values[0] = next.id;
        return {next != loop->end, 0};
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
