#include "cts/codegen/algebra/joins/BandJoinTranslator.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/joins/JoinCondition.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/tuples/SQLValueVector.hpp"
#include "cts/codegen/algebra/sort/SortKeyComparison.hpp"
#include "cts/codegen/algebra/sort/SortPartitionFunction.hpp"
#include "cts/codegen/algebra/sort/SortTranslator.hpp"
#include "cts/codegen/algebra/tuples/TransientValueVector.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/operator/SortOperator.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <cstddef>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char* bandJoinSource = "cts/codegen/algebra/joins/BandJoinTranslator";
//---------------------------------------------------------------------------
/// The marker byte type
IRType markerByteType()
{
    return IRType(IRTypeKind::Int8);
}
//---------------------------------------------------------------------------
/// The byte pointer offset bytes behind a pointer
IRBytePtr storedBytesAt(IRPtr pointer, int32_t offset)
{
    return IRBytePtr(pointer.codegen, pointer.id, offset);
}
//---------------------------------------------------------------------------
/// Element index of the sorted array of tuple pointers
IRPtr sortedTupleAt(IRPtr data, IRUInt64 index)
{
    IRBytePtr tuple = SortTranslator::loadTuplePointer(data, index);
    return IRPtr(tuple.codegen, tuple.id);
}
//---------------------------------------------------------------------------
/// The band predicate the optimizer placed first among the residuals: a
/// "between" whose tested value comes from the left input and whose bounds
/// come from the right input; a bound may also be free of both inputs (a
/// constant), as long as the other one reads the right input
NaryExpression* leadingBandPredicate(Join& join, const JoinKeys& keys)
{
    auto invalid = []() { return RuntimeException(sqlstate::InternalError, sourceMessage(bandJoinSource, "band join without a band predicate")); };
    // The search never meets the pairs whose comparison is NULL, so it cannot tell a NULL mark from FALSE
    IU* marker = join.getMarker();
    bool markJoin = join.getType() == JoinType::LeftMark || join.getType() == JoinType::RightMark;
    if (markJoin && marker && typeword::isNullable(marker->type)) throw RuntimeException(sqlstate::InternalError, sourceMessage(bandJoinSource, "band join with a nullable marker"));
    if (keys.residuals.empty() || keys.residuals.front()->getKind() != ExpressionKind::Nary) throw invalid();
    auto* between = static_cast<NaryExpression*>(keys.residuals.front());
    if (between->getOperation() != operation::Between || between->getArguments().size() != 3) throw invalid();
    auto& arguments = between->getArguments();
    if (join.getExpressionSides(*arguments[0], false) != BinaryOperator::LeftSide) throw invalid();
    uint32_t boundSides = 0;
    for (size_t bound = 1; bound < 3; ++bound) {
        uint32_t sides = join.getExpressionSides(*arguments[bound], false);
        if (sides & ~BinaryOperator::RightSide) throw invalid();
        boundSides |= sides;
    }
    if (boundSides != BinaryOperator::RightSide) throw invalid();
    return between;
}
//---------------------------------------------------------------------------
/// Loads the key part of a stored tuple of either layout kind; returns the pointer behind it
IRBytePtr loadStoredKeyPart(const TupleLayoutVariant& layout, SQLValueVector& values, uint8_t flag, IRBytePtr pointer)
{
    return std::visit([&](const auto& held) { return held.loadKeys(values, flag, pointer); }, layout.layout);
}
//---------------------------------------------------------------------------
/// Loads the whole stored tuple of either layout kind
void loadStoredTuple(const TupleLayoutVariant& layout, SQLValueVector& values, uint8_t flag, IRBytePtr pointer)
{
    std::visit([&](const auto& held) { held.loadTuple(values, flag, pointer); }, layout.layout);
}
//---------------------------------------------------------------------------
/// The loaded values of key position p: the layout's attribute for p
const SQLValue& storedKeyAt(const TupleLayoutVariant& layout, const SQLValueVector& values, uint32_t p)
{
    return values[layout.base().keyOrder[p]];
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
BandJoinTranslator::BandJoinTranslator(CompilationContext& context, Join* join, Pipeline* parent, IUSet* requiredIUs)
    : JoinTranslator(context, *join, parent->addTranslator(this, 1), requiredIUs ? IUSet(*requiredIUs) : IUSet()), buildPipeline(this, 1, nullptr), keys(std::make_unique<JoinKeys>())
// The left input's translators are created in the build pipeline, the right input's in the parent
{
    Expression* condition = join->getCondition();
    join->splitCondition(*keys, false);
    join->findBandConditions(context.optimizerOptions, *keys, true);
    bandPredicate = leadingBandPredicate(*join, *keys);

    createInputTranslators(context, *join, buildPipeline, *parent, this->requiredIUs, buildIUs, probeIUs);
    context.createExpressionTranslator(condition, parent);

    createMagicTranslator(*join, context, buildPipeline, magicPipeline);
    parent->addInputPipeline(&buildPipeline, nullptr);

    // Sorted by the equi-keys' left values, then by the tested value
    std::vector<TupleLayoutBase::Key> sortKeys;
    for (auto& key : keys->keys) sortKeys.push_back({key.left, key.left->getType()});
    Expression* value = bandPredicate->getArguments()[0].get();
    sortKeys.push_back({value, value->getType()});
    layout.computeLayout(sortKeys.data(), static_cast<uint32_t>(sortKeys.size()), buildIUs, true);

    sortStateOffset = context.allocateState(sizeof(SortOperator), alignof(SortOperator));
    localSortStateOffset = buildPipeline.allocateLocalState(sizeof(SortOperator), alignof(SortOperator));
    if (padsWithNulls(join->getType())) parent->addRequiredIUs(this->requiredIUs);
}
//---------------------------------------------------------------------------
BandJoinTranslator::~BandJoinTranslator()
// Members in reverse order, then the base
{
}
//---------------------------------------------------------------------------
Join& BandJoinTranslator::join() const
{
    return static_cast<Join&>(*op);
}
//---------------------------------------------------------------------------
bool BandJoinTranslator::hasMarker() const
{
    return needsBuildMarker(join().getType());
}
//---------------------------------------------------------------------------
uint8_t BandJoinTranslator::bindingFlag() const
{
    return static_cast<uint8_t>(2 - insideStateObjectScope);
}
//---------------------------------------------------------------------------
uint32_t BandJoinTranslator::keyPositionCount() const
{
    return static_cast<uint32_t>(keys->keys.size() + 1);
}
//---------------------------------------------------------------------------
bool BandJoinTranslator::nullKeyMatches(uint32_t p) const
// Only an IS NOT DISTINCT FROM key has a nullable key type
{
    return p < keys->keys.size() && typeword::isNullable(keys->keys[p].keyType);
}
//---------------------------------------------------------------------------
SortKeyInfo BandJoinTranslator::keyInfo(uint32_t p) const
// Ascending, NULL above every value; each equi-key orders under the collation it is compared with
{
    SortKeyInfo info;
    if (p < keys->keys.size()) {
        info.type = keys->keys[p].left->getType();
        info.collation = keys->keys[p].collation;
    } else {
        info.type = bandPredicate->getArguments()[0]->getType();
        info.collation = bandPredicate->getCollation();
    }
    return info;
}
//---------------------------------------------------------------------------
IRPtr BandJoinTranslator::globalOperator() const
{
    return context->statePointer(sortStateOffset);
}
//---------------------------------------------------------------------------
IRPtr BandJoinTranslator::localOperator() const
{
    return buildPipeline.localStatePointer(*context, localSortStateOffset);
}
//---------------------------------------------------------------------------
IRPtr BandJoinTranslator::sortDescriptor() const
// Comparator and partitioner; no duplicate or group test, no offset or limit, sorted indirectly
{
    return SortTranslator::emitSortDescriptor(*context->codegen, compareFunction, partitionFunction);
}
//---------------------------------------------------------------------------
SQLValueVector BandJoinTranslator::loadStoredKeys(IRPtr tuple, uint8_t flag) const
// Behind the marker byte when there is one
{
    SQLValueVector loaded;
    loadStoredKeyPart(layout, loaded, flag, storedBytesAt(tuple, hasMarker() ? 1 : 0));
    SQLValueVector result;
    for (uint32_t p = 0; p < keyPositionCount(); ++p) result.push_back(storedKeyAt(layout, loaded, p));
    return result;
}
//---------------------------------------------------------------------------
void BandJoinTranslator::bindStoredTuple(ConsumerContext& consumer, IRPtr tuple) const
// Behind the marker byte when there is one
{
    SQLValueVector values;
    loadStoredTuple(layout, values, bindingFlag(), storedBytesAt(tuple, hasMarker() ? 1 : 0));
    layout.base().bindValues(consumer, values);
}
//---------------------------------------------------------------------------
void BandJoinTranslator::declareFunctions()
// "joined" for the padded join types only
{
    if (padsWithNulls(join().getType())) createHelperFunction(joinedFunction, *context, "joined");
}
//---------------------------------------------------------------------------
void BandJoinTranslator::generateFunctions()
// "joined", then "compare" and "partition" over the key part of the stored tuples
{
    if (padsWithNulls(join().getType())) generateJoinedFunction(*this, joinedFunction, requiredIUs);

    CodeGen& codegen = *context->codegen;
    uint32_t count = keyPositionCount();
    std::vector<SortKeyInfo> infos;
    for (uint32_t p = 0; p < count; ++p) infos.push_back(keyInfo(p));
    const TupleLayoutVariant* held = &layout;
    int32_t skip = hasMarker() ? 1 : 0;
    SortLoadKeys loadKeys = [held, skip](IRBytePtr tuple, SQLValueVector& values) { loadStoredKeyPart(*held, values, 1, IRBytePtr(tuple.codegen, tuple.id, tuple.offset + skip)); };
    SortLoadBothKeys loadBoth = [loadKeys](IRBytePtr left, IRBytePtr right, SQLValueVector& leftValues, SQLValueVector& rightValues) {
        loadKeys(left, leftValues);
        loadKeys(right, rightValues);
    };
    SortKeyValue keyValue = [held](const SQLValueVector& values, uint32_t p) -> const SQLValue& { return storedKeyAt(*held, values, p); };
    compareFunction = generateCompareFunction(codegen, count, loadBoth, infos.data(), keyValue);
    SQLValueVector pivotValues, elementValues;
    partitionFunction = generatePartitionFunction(codegen, count, infos.data(), loadKeys, keyValue, true, pivotValues, elementValues, 0);
}
//---------------------------------------------------------------------------
void BandJoinTranslator::setupGlobalState()
{
    emitRuntimeCall(*context->codegen, SortOperator::Descriptors::init, {globalOperator().id, context->globalState().id, sortDescriptor().id});
}
//---------------------------------------------------------------------------
void BandJoinTranslator::cleanupGlobalState()
{
    emitRuntimeCall(*context->codegen, SortOperator::Descriptors::destroy, {globalOperator().id});
}
//---------------------------------------------------------------------------
void BandJoinTranslator::initializeLocalState(Pipeline& pipeline)
// Only the build pipeline has a local operator
{
    if (&pipeline != &buildPipeline) return;
    emitRuntimeCall(*context->codegen, SortOperator::Descriptors::init, {localOperator().id, context->globalState().id, sortDescriptor().id});
    magicInitializeLocalState(join(), *context, pipeline);
}
//---------------------------------------------------------------------------
void BandJoinTranslator::destroyLocalState(Pipeline& pipeline)
// Only the build pipeline has a local operator
{
    if (&pipeline != &buildPipeline) return;
    emitRuntimeCall(*context->codegen, SortOperator::Descriptors::destroy, {localOperator().id});
    magicDestroyLocalState(join(), *context, pipeline);
}
//---------------------------------------------------------------------------
void BandJoinTranslator::afterPipeline(Pipeline& pipeline)
// After the build: sort per thread, hand everything to the global operator and
// merge the runs; after the probe: "flushLeft"
{
    CodeGen& codegen = *context->codegen;
    if (&pipeline == &buildPipeline) {
        buildPipeline.addPerObjectStep(*context, this, localSortStateOffset, "sortLocal", [this](ConsumerContext&, IRPtr local) { emitRuntimeCall(*context->codegen, SortOperator::Descriptors::sortLocal, {local.id}); });
        Pipeline::forEachThreadState(*context, [this]() { emitRuntimeCall(*context->codegen, SortOperator::Descriptors::donateTupleMemory, {localOperator().id, globalOperator().id}); });
        emitRuntimeCall(codegen, SortOperator::Descriptors::prepareSortGlobal, {globalOperator().id});
        buildPipeline.addStep(
            *context, this, "sortGlobal", [this](IRPtr job) { emitRuntimeCall(*context->codegen, SortOperator::Descriptors::setupGlobalSortJob, {job.id, globalOperator().id}); },
            [this](ConsumerContext&, IRPtr morsel) {
                IRUInt32 partition(context->codegen, morsel.load(IRType(IRTypeKind::Int32)));
                emitRuntimeCall(*context->codegen, SortOperator::Descriptors::sortGlobal, {globalOperator().id, partition.id});
            },
            [](IRPtr) {});
        emitRuntimeCall(codegen, SortOperator::Descriptors::finishSortGlobal, {globalOperator().id});
        magicAfterPipeline(join(), *context, pipeline);
    } else if (&pipeline == this->pipeline && needsBuildScan(join().getType())) {
        pipeline.addStep(
            *context, this, "flushLeft", [this](IRPtr job) { emitRuntimeCall(*context->codegen, SortOperator::Job::Descriptors::init, {job.id, globalOperator().id, IRBool(*context->codegen, false).id}); },
            [this](ConsumerContext& consumer, IRPtr morsel) { emitFlushLeft(consumer, morsel); }, [](IRPtr) {});
    }
}
//---------------------------------------------------------------------------
void BandJoinTranslator::finishPlan(Pipeline& pipeline)
// Before the build pipeline runs again
{
    if (&pipeline != &buildPipeline) return;
    emitRuntimeCall(*context->codegen, SortOperator::Descriptors::clear, {globalOperator().id});
    magicFinishPlan(join(), *context);
}
//---------------------------------------------------------------------------
void BandJoinTranslator::consume(ConsumerContext& consumer)
// By the pipeline the tuple comes from
{
    if (consumer.scope->pipeline == &buildPipeline)
        consumeBuild(consumer);
    else
        consumeProbe(consumer);
}
//---------------------------------------------------------------------------
void BandJoinTranslator::consumeBuild(ConsumerContext& consumer)
// [marker byte] tuple. Without a marker, a tuple with a NULL sort key can
// never match and is not stored (a NULL of an IS NOT DISTINCT FROM key can)
{
    CodeGen& codegen = *context->codegen;
    magicConsume(join(), consumer);
    bool marker = hasMarker();
    const TupleLayoutBase& base = layout.base();
    // Every value is evaluated before the NULL test, so that what it owns is freed on both paths
    TransientValueVector values;
    base.prepareValues(consumer, values);
    base.evaluateTuple(consumer, values);

    uint32_t skipBlock = 0;
    if (!marker) {
        IRBool anyNull;
        for (uint32_t p = 0; p < keyPositionCount(); ++p) {
            const SQLValue& value = base.valueAt(values, p);
            if (!nullKeyMatches(p) && value.isNull != SQLValue::noValue) anyNull = anyNull.orIfPresent(IRBool(&codegen, value.isNull));
        }
        if (anyNull.isPresent()) {
            skipBlock = codegen.createBlock("skipBuildTuple");
            codegen.branchIf(anyNull, skipBlock);
        }
    }

    IRUInt64 size = layout.isSerialized() ? layout.serialized().serializedSize(values) : IRUInt64(codegen, static_cast<uint64_t>(layout.fixed().getSize()));
    if (marker) size = size + IRUInt64(codegen, uint64_t(1));
    IRPtr tuple(&codegen, emitRuntimeCall(codegen, SortOperator::Descriptors::storeTuple, {localOperator().id, size.id}).id);
    if (marker) tuple.store(markerByteType(), IRUInt8(codegen, static_cast<uint8_t>(MarkerState::Unmatched)));
    IRBytePtr target = storedBytesAt(tuple, marker ? 1 : 0);
    if (layout.isSerialized())
        layout.serialized().storeTuple(values, target);
    else
        layout.fixed().storeTuple(values, target);

    if (skipBlock) {
        codegen.branch(skipBlock);
        codegen.setInsertBlock(skipBlock);
    }
}
//---------------------------------------------------------------------------
/// The state of the search and the scan of one right tuple
struct BandJoinTranslator::Probe {
    BandJoinTranslator* translator;
    ConsumerContext* consumer;
    /// The comparison of each key position
    std::vector<SortKeyInfo> infos;
    /// The probe keys ending in lo, for the search
    SQLValueVector low;
    /// The probe keys ending in hi, for the scan
    SQLValueVector high;
    /// "rightMarker", when the join type has one
    IRPtr probeMarker;
    /// The sorted tuple pointers and their number
    IRPtr data;
    IRUInt64 count;
    /// The block that ends the scan
    uint32_t skipBlock;
    /// The loop-carried values of the current loop
    uint32_t values[2];
    /// The candidate of the scan's current iteration
    IRPtr candidate;
    /// The query's cancellation flag, read on every step of the scan
    IRPtr cancelled;
};
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Key position p of a vector in key-position order
const SQLValue& probeKeyAt(const SQLValueVector& values, uint32_t p)
{
    return values[p];
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void BandJoinTranslator::consumeProbe(ConsumerContext& consumer)
// A right tuple with a NULL bound or equi-key searches nothing and counts as without partner
{
    CodeGen& codegen = *context->codegen;
    JoinType type = join().getType();
    std::unique_ptr<IRVariable> rightMarker;
    Probe probe{this, &consumer, {}, {}, {}, IRPtr(), IRPtr(), IRUInt64(), 0, {}, IRPtr(), IRPtr()};
    if (needsProbeMarker(type)) {
        rightMarker = std::make_unique<IRVariable>(codegen, markerByteType(), "rightMarker");
        rightMarker->store(IRUInt8(codegen, static_cast<uint8_t>(MarkerState::Unmatched)));
        probe.probeMarker = rightMarker->pointer();
    }

    auto& arguments = bandPredicate->getArguments();
    TransientValue low = consumer.evaluateOwned(arguments[1].get());
    TransientValue high = consumer.evaluateOwned(arguments[2].get());
    std::vector<TransientValue> equiValues;
    for (auto& key : keys->keys) equiValues.push_back(consumer.evaluateOwned(key.right));

    IRBool anyNull;
    auto addNull = [&](const SQLValue& value) {
        if (value.isNull != SQLValue::noValue) anyNull = anyNull.orIfPresent(IRBool(&codegen, value.isNull));
    };
    for (uint32_t p = 0; p < equiValues.size(); ++p) {
        probe.low.push_back(equiValues[p].value);
        probe.high.push_back(equiValues[p].value);
        if (!nullKeyMatches(p)) addNull(equiValues[p].value);
    }
    probe.low.push_back(low.value);
    probe.high.push_back(high.value);
    addNull(low.value);
    addNull(high.value);
    for (uint32_t p = 0; p < keyPositionCount(); ++p) probe.infos.push_back(keyInfo(p));

    auto lookup = [this, &probe]() {
        CodeGen& codegen = *context->codegen;
        IRPtr global = globalOperator();
        probe.count = IRUInt64(&codegen, emitRuntimeCall(codegen, SortOperator::Descriptors::getSize, {global.id}).id);
        probe.data = SortTranslator::emitGetData(codegen, global);
        IRUInt64 first = emitSearch(probe);
        probe.skipBlock = codegen.createBlock("skip");
        emitScan(probe, first);
        codegen.branch(probe.skipBlock);
        codegen.setInsertBlock(probe.skipBlock);
    };
    if (anyNull.isPresent())
        codegen.ifThen(!anyNull, [l = &lookup]() { (*l)(); });
    else
        lookup();

    emitProbeTupleResult(consumer, join(), probe.probeMarker, &buildIUs, &probeIUs, &requiredIUs, padsWithNulls(type) ? &joinedFunction : nullptr, 0);
}
//---------------------------------------------------------------------------
IRUInt64 BandJoinTranslator::emitSearch(Probe& probe)
// Lower bound by bisection, with selects instead of branches
{
    CodeGen& codegen = *context->codegen;
    IRUInt64 zero(codegen, uint64_t(0));
    probe.values[0] = zero.id;
    probe.values[1] = probe.count.id;
    uint32_t phis[2];
    const CodeGen::CarriedValue carried[] = {{zero.id, "IntervalLeft"}, {probe.count.id, "IntervalRight"}};
    codegen.loopWithValues("BinarySearch", zero < probe.count, 2, carried, probe.values, phis, [p = &probe](LoopContext&) -> CodeGen::LoopBodyResult {
        Probe& probe = *p;
        BandJoinTranslator& self = *probe.translator;
        CodeGen& codegen = *self.context->codegen;
        IRUInt64 left(&codegen, probe.values[0]), right(&codegen, probe.values[1]);
        IRUInt64 middle = left + ((right - left) >> uint64_t(1));
        SQLValueVector stored = self.loadStoredKeys(sortedTupleAt(probe.data, middle), 1);
        // Does (probe keys, lo) sort at or before the stored keys?
        IRBool notBelow = emitKeyComparison(codegen, probe.infos.data(), probeKeyAt, self.keyPositionCount(), probe.low, stored) <= 0;
        IRUInt64 nextLeft(&codegen, notBelow.select(left.id, (middle + uint64_t(1)).id));
        IRUInt64 nextRight(&codegen, notBelow.select(middle.id, right.id));
        probe.values[0] = nextLeft.id;
        probe.values[1] = nextRight.id;
        return {nextLeft < nextRight, 1};
    });
    return IRUInt64(&codegen, probe.values[0]);
}
//---------------------------------------------------------------------------
void BandJoinTranslator::emitScan(Probe& probe, IRUInt64 first)
// Forward while the stored keys are not above (probe keys, hi). A wide band
// can hold every stored tuple, so each step asks whether the query was
// cancelled, as the hash join's chain walk does
{
    CodeGen& codegen = *context->codegen;
    probe.cancelled = context->cancellationFlag();
    probe.values[0] = first.id;
    uint32_t phis[1];
    const CodeGen::CarriedValue carried[] = {{first.id, "currentLeft"}};
    codegen.loopWithValues("matchRight", first < probe.count, 1, carried, probe.values, phis, [p = &probe](LoopContext&) -> CodeGen::LoopBodyResult {
        Probe& probe = *p;
        BandJoinTranslator& self = *probe.translator;
        CodeGen& codegen = *self.context->codegen;
        IRUInt64 current(&codegen, probe.values[0]);
        probe.candidate = sortedTupleAt(probe.data, current);
        SQLValueVector stored = self.loadStoredKeys(probe.candidate, self.bindingFlag());
        IRBool inBand = emitKeyComparison(codegen, probe.infos.data(), probeKeyAt, self.keyPositionCount(), stored, probe.high) <= 0;
        codegen.ifThen(inBand, [p]() { p->translator->emitCandidate(*p->consumer, p->candidate, p->probeMarker, p->skipBlock); });
        IRUInt8 cancelled(&codegen, probe.cancelled.atomicLoad(IRType(IRTypeKind::Int8)));
        codegen.branchIf(cancelled != IRUInt8(codegen, 0), codegen.getFunctionBuilder()->cancellationBlock());
        IRUInt64 next = current + uint64_t(1);
        probe.values[0] = next.id;
        return {(next < probe.count).andIfPresent(inBand), 0};
    });
}
//---------------------------------------------------------------------------
void BandJoinTranslator::emitCandidate(ConsumerContext& consumer, IRPtr tuple, IRPtr probeMarker, uint32_t skipBlock)
// The whole tuple is bound; the common code checks the complete condition and acts by join type
{
    CodeGen& codegen = *context->codegen;
    JoinType type = join().getType();
    ConsumerContext candidate(consumer);
    bindStoredTuple(candidate, tuple);
    uint32_t cont = codegen.createBlock("cont");
    Expression* residuals[1] = {join().getCondition()};
    emitMatch(*this, candidate, join(), residuals, 1, &buildIUs, hasMarker() ? tuple : IRPtr(), probeMarker, &probeIUs, &requiredIUs, [](ConsumerContext&) {}, padsWithNulls(type) ? &joinedFunction : nullptr, cont, skipBlock, 0);
    codegen.branch(cont);
    codegen.setInsertBlock(cont);
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The state of the flush loop of one morsel
struct BandFlushLoop {
    BandJoinTranslator* translator;
    ConsumerContext* consumer;
    IRPtr data;
    IRUInt64 end;
    uint32_t values[1];
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void BandJoinTranslator::emitFlushLeft(ConsumerContext& consumer, IRPtr morsel)
// Every stored tuple of the morsel's positions with its marker
{
    CodeGen& codegen = *context->codegen;
    const IRType& morselType = irTypeOfSortOperatorMorsel();
    IRUInt64 begin(&codegen, morsel.loadMember(0, morselType));
    IRUInt64 end(&codegen, morsel.loadMember(1, morselType));
    IRPtr data = SortTranslator::emitGetData(codegen, globalOperator());
    BandFlushLoop loop{this, &consumer, data, end, {begin.id}};
    uint32_t phis[1];
    const CodeGen::CarriedValue carried[] = {{begin.id, "tupleSlot"}};
    codegen.loopWithValues("Tuples", begin != end, 1, carried, loop.values, phis, [l = &loop](LoopContext&) -> CodeGen::LoopBodyResult {
        BandFlushLoop& loop = *l;
        BandJoinTranslator& self = *loop.translator;
        CodeGen& codegen = *self.context->codegen;
        IRUInt64 slot(&codegen, loop.values[0]);
        IRPtr tuple = sortedTupleAt(loop.data, slot);
        IRUInt8 marker(&codegen, tuple.load(markerByteType()));
        const BandJoinTranslator* translator = &self;
        emitBuildEntryResult(*loop.consumer, self.join(), marker, &self.buildIUs, &self.probeIUs, &self.requiredIUs, [translator, tuple](ConsumerContext& entry) { translator->bindStoredTuple(entry, tuple); },
                             padsWithNulls(self.join().getType()) ? &self.joinedFunction : nullptr);
        IRUInt64 next = slot + uint64_t(1);
        loop.values[0] = next.id;
        return {next != loop.end, 0};
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
