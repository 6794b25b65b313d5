#include "cts/codegen/algebra/joins/HashJoinTranslator.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/joins/EarlyProbe.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/joins/JoinCondition.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/aggregation/PreaggregationCode.hpp"
#include "cts/codegen/algebra/tuples/TupleLayout.hpp"
#include "cts/codegen/algebra/tuples/SQLValueVector.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/ValuePacking.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/operator/AggregationTarget.hpp"
#include "rts/operator/ChainingHashTable.hpp"
#include "rts/operator/HashTableSizing.hpp"
#include "rts/operator/Preaggregation.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <algorithm>
#include <cmath>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using T = JoinType;
/// The most string attributes of a stored tuple whose strings share copies
constexpr uint32_t maxSharedStringAttributes = 8;
/// How many times the build tuples the estimated probe tuples must number
/// for a large table to get a Bloom filter
constexpr double filterProbeShare = 4;
/// How many times the probes their pipeline's source tuples must number for
/// a table whose probes mostly find no partner to get a Bloom filter
constexpr double sparseProbeShare = 4;
/// The directory sizes (log2 of the slots) at which such a table gets the
/// filter: from 2 MB of directory, well beyond the L2 cache, to 512 KB of
/// filter, still within it (a filter beyond it misses the cache as well)
constexpr unsigned sparseFilterMinLog2 = 18, sparseFilterMaxLog2 = 19;
/// The estimated bytes of entries and directory from which the scan below a
/// probe side prefetches the probes' lines, and the least estimated share of
/// probes that find a partner. Measured: a batch's prefetch pass costs about
/// as much as a probe that finds its slot empty in a cached directory or
/// filter, and saves one or two misses beyond the cache per probe that walks
/// a chain
constexpr double prefetchProbeBytes = 4 << 20, prefetchProbeMatchShare = 0.15;
/// The largest estimated share of the probes finding a partner for which the
/// scan below a probe side tests the table over a batch ahead, and the
/// largest directory and filter (log2 of the slots) of a table whose test is
/// cheap. Measured: a test of a directory of 128 KB pays, one of 512 KB costs
/// more than it saves where it shares the L2 cache with the scanned columns;
/// a filter has a word per eight slots. Near the smallest directory with a
/// filter, the estimate cannot tell whether the table gets one: a test of an
/// absent filter passes every tuple, so no test is chosen there.
constexpr double batchProbeFilterShare = 0.5;
constexpr unsigned cheapDirectoryMaxLog2 = 14, cheapFilterMaxLog2 = 20;
/// The bytes of an entry's header in the chaining table
constexpr double entryHeaderBytes = 16;
//---------------------------------------------------------------------------
/// The estimated tuples of the probe pipeline's source below an operator:
/// down through selections, maps, early probes and the probe sides of joins
double pipelineSourceCardinality(Operator* op)
{
    while (true) {
        OperatorKind kind = op->getKind();
        Operator* below = nullptr;
        if (kind == OperatorKind::Join) below = op->getInput(1);
        else if (kind == OperatorKind::Select || kind == OperatorKind::Map || kind == OperatorKind::EarlyProbe) below = op->getInput(0);
        if (!below) return op->getCardinality();
        op = below;
    }
}
//---------------------------------------------------------------------------
/// Should a large table of the join get a Bloom filter? When many more
/// probes than build tuples come; in an inner join also when the probes
/// that find no partner (at least the probes beyond the join's output)
/// outnumber the build tuples, the probes are sparse in their pipeline
/// (between two of them the loop does enough other work that their
/// directory misses do not overlap) and the filter fits the cache
bool wantsFilter(Join* join)
{
    double build = join->getInput(0)->getCardinality(), probes = join->getInput(1)->getCardinality();
    if (probes >= filterProbeShare * build) return true;
    if (join->getType() != T::Inner || probes - std::min(join->getCardinality(), probes) < build) return false;
    unsigned log2 = hashTableCapacityLog2(static_cast<uint64_t>(std::clamp(build, 0.0, 1e18)));
    if (log2 < sparseFilterMinLog2 || log2 > sparseFilterMaxLog2) return false;
    return probes * sparseProbeShare <= pipelineSourceCardinality(join->getInput(1));
}
//---------------------------------------------------------------------------
/// Is the join type a mark join?
bool isMarkJoin(JoinType type)
{
    return type == T::LeftMark || type == T::RightMark;
}
//---------------------------------------------------------------------------
/// Can an equi-key make a mark unknown: a comparison that is not null-equal with a nullable side?
bool isNullSensitive(const JoinKeys::Key& key)
{
    return !typeword::isNullable(key.keyType) && (typeword::isNullable(key.left->getType()) || typeword::isNullable(key.right->getType()));
}
//---------------------------------------------------------------------------
/// The null mode of the join. A "leftmark" join whose last of several keys is
/// nullable aggregates the other keys of the inner (probe) side. A
/// "rightmark" join moves that key into the residuals instead: its inner side
/// is the build side, whose tuples with a NULL key are not stored, so groups
/// of the other keys could not learn of them; as a residual, a NULL in the
/// key concerns exactly the candidates with equal other keys.
HashJoinTranslator::NullMode chooseNullMode(Join& join, JoinKeys& keys)
{
    IU* marker = join.getMarker();
    if (!isMarkJoin(join.getType()) || !marker || !typeword::isNullable(marker->type)) return HashJoinTranslator::NullMode::None;
    if (!keys.keys.empty() && isNullSensitive(keys.keys.back())) {
        if (keys.keys.size() == 1) return HashJoinTranslator::NullMode::Flags;
        if (join.getType() == T::LeftMark) return HashJoinTranslator::NullMode::Aggregation;
        keys.residuals.push_back(keys.keys.back().source);
        keys.keys.pop_back();
    }
    for (Expression* residual : keys.residuals)
        if (typeword::isNullable(residual->getType())) return HashJoinTranslator::NullMode::Residuals;
    return HashJoinTranslator::NullMode::None;
}
//---------------------------------------------------------------------------
/// The marker byte type
IRType markerFlagType()
{
    return IRType(IRTypeKind::Int8);
}
//---------------------------------------------------------------------------
/// Loads a byte
IRUInt8 loadByte(IRPtr pointer)
{
    return IRUInt8(pointer.codegen, pointer.load(markerFlagType()));
}
//---------------------------------------------------------------------------
/// Stores 1 into a flag that reads 0, and only then. Every worker of the
/// pipeline raises the same flag, so both accesses are atomic; the flag is
/// read in later pipelines only.
void raiseFlag(CodeGen& codegen, IRPtr flag, IRBool condition)
{
    IRUInt8 current(flag.codegen, flag.atomicLoad(markerFlagType()));
    codegen.ifThen(condition.andIfPresent(current == IRUInt8(codegen, 0)), [f = &flag]() { f->atomicStore(markerFlagType(), IRUInt8(*f->codegen, 1)); });
}
//---------------------------------------------------------------------------
/// A mark value: TRUE when isTrue, NULL when isNull (and not isTrue)
SQLValue trueOrNullMark(CodeGen& codegen, const IU& marker, IRBool isTrue, IRBool isNull)
{
    return SQLValue{&codegen, isTrue.id, (!isTrue).andIfPresent(isNull).id, marker.type, 0};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
HashJoinTranslator::HashJoinTranslator(CompilationContext& context, Join* join, Pipeline* pipeline, IUSet* requiredIUs)
    : JoinTranslator(context, *join, pipeline->addTranslator(this, Pipeline::useParallelInput(join)), requiredIUs ? std::move(*requiredIUs) : IUSet()), buildPipeline(this, 0, nullptr), keys(std::make_unique<JoinKeys>())
// The build side's translators in the build pipeline, the probe side's in the parent's
{
    JoinType type = join->getType();
    join->splitCondition(*keys, false);
    nullMode = chooseNullMode(*join, *keys);

    createInputTranslators(context, *join, buildPipeline, *this->pipeline, this->requiredIUs, buildIUs, probeIUs);

    IUSet payloadNeeded(this->requiredIUs);
    for (auto& key : keys->keys) {
        context.createExpressionTranslator(key.left, &buildPipeline);
        context.createExpressionTranslator(key.right, this->pipeline);
    }
    for (Expression* residual : keys->residuals) {
        context.createExpressionTranslator(residual, this->pipeline);
        residual->collectIUs(payloadNeeded);
    }

    createMagicTranslator(*join, context, buildPipeline, magicPipeline);

    if (nullMode == NullMode::Flags) {
        nonEmptyFlagOffset = context.allocateState(1, 1);
        nullKeyFlagOffset = context.allocateState(1, 1);
        this->pipeline->addCallback([this]() {
            CodeGen& codegen = *this->context->codegen;
            flagPointer(nonEmptyFlagOffset).store(markerFlagType(), IRUInt8(codegen, 0));
            flagPointer(nullKeyFlagOffset).store(markerFlagType(), IRUInt8(codegen, 0));
        });
    }
    if (nullMode == NullMode::Aggregation) {
        std::vector<TypeWord> otherTypes;
        for (size_t index = 0; index + 1 < keys->keys.size(); ++index) otherTypes.push_back(keys->keys[index].keyType);
        nullKeyRow.setTypes(otherTypes.data(), static_cast<uint32_t>(otherTypes.size()));
        nullTableOffset = context.allocateState(sizeof(AggregationTarget), alignof(AggregationTarget));
        nullPreaggregationOffset = buildPipeline.allocateLocalState(sizeof(Preaggregation), alignof(Preaggregation));
        this->pipeline->addCallback([this]() { emitRuntimeCall(*this->context->codegen, AggregationTarget::Descriptors::clear, {this->context->statePointer(nullTableOffset).id}); });
    }
    this->pipeline->addInputPipeline(&buildPipeline, nullptr);

    // Without equi-keys every build tuple is a candidate: one constant key
    if (keys->keys.empty()) {
        TypeWord keyType = typeword::make(SqlTypeId::Integer, 0, 0, false);
        constantKey = std::make_unique<ConstExpression>(Value::makeInt32(keyType, 0));
        keys->keys.push_back({constantKey.get(), constantKey.get(), keyType, Collation{}, nullptr});
        context.createExpressionTranslator(constantKey.get(), this->pipeline);
    }

    // The table: keys in their compare types unless the build tuples are output again
    // A key that compares distinct values as equal (a collated one, a bigint
    // compared as double) matches build tuples that differ: it makes none unique
    std::vector<HashTableHolder::Key> tableKeys;
    IUSet keyIUs;
    for (auto& key : keys->keys) {
        tableKeys.push_back({key.left, key.keyType, key.collation});
        if (key.left->getKind() == ExpressionKind::IURef && !isCollated(&key.collation) && keyTypeKeepsValuesApart(key.left->getType(), key.keyType)) key.left->collectIUs(keyIUs);
    }
    const FunctionalDependencies* dependencies = join->getInput(0)->getFunctionalDependenciesGuarded();
    buildKeysMayRepeat = !(dependencies && !keyIUs.empty() && dependencies->isKey(keyIUs));
    HashTableHolder::Setup setup;
    setup.extraPayloadSize = needsBuildMarker(type) ? 1 : 0;
    // Build tuples that are output again stay in the table; those with a NULL key
    // outside the probed part, so that no probe key can meet them
    if (needsBuildScan(type)) setup.mode = HashTableHolder::Mode::KeepNullKeys;
    setup.deduplicate = true;
    setup.duplicates = buildKeysMayRepeat || setup.mode != HashTableHolder::Mode::Plain;
    // A filter pays for its build when it spares enough directory misses
    setup.filterProbes = wantsFilter(join);
    hashTable.setup(tableKeys.data(), static_cast<uint32_t>(tableKeys.size()), payloadNeeded.intersection(buildIUs), setup);

    tableOffset = context.allocateState(static_cast<uint32_t>(hashTable.getTableSize()), 8);
    collectorOffset = buildPipeline.allocateLocalState(static_cast<uint32_t>(hashTable.getCollectorSize()), 8);
    // Equal strings of the build side share copies, so that the probes read
    // few distinct string addresses; not for very wide tuples
    sharedStringCount = hashTable.getLayout().stringAttributeCount();
    if (sharedStringCount > maxSharedStringAttributes) sharedStringCount = 0;
    if (sharedStringCount) sharedStringsOffset = buildPipeline.allocateLocalState(sharedStringCount * static_cast<uint32_t>(sizeof(SharedStringCache)), 8);
    if (padsWithNulls(type)) this->pipeline->addRequiredIUs(this->requiredIUs);
}
//---------------------------------------------------------------------------
HashJoinTranslator::~HashJoinTranslator()
// The members go in reverse order
{
}
//---------------------------------------------------------------------------
Join& HashJoinTranslator::join() const
{
    return static_cast<Join&>(*op);
}
//---------------------------------------------------------------------------
int32_t HashJoinTranslator::translatorKind()
{
    return 1;
}
//---------------------------------------------------------------------------
void HashJoinTranslator::declareFunctions()
{
    if (padsWithNulls(join().getType())) createHelperFunction(joinedFunction, *context, "joined");
}
//---------------------------------------------------------------------------
void HashJoinTranslator::generateFunctions()
{
    if (padsWithNulls(join().getType())) generateJoinedFunction(*this, joinedFunction, requiredIUs);
}
//---------------------------------------------------------------------------
void HashJoinTranslator::setupGlobalState()
{
    hashTable.generateInit(context->statePointer(tableOffset));
    if (nullMode == NullMode::Aggregation) emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::init, {context->statePointer(nullTableOffset).id, IRUInt64(*context->codegen, nullKeyEntrySize()).id});
}
//---------------------------------------------------------------------------
void HashJoinTranslator::cleanupGlobalState()
{
    hashTable.generateDestroy(context->statePointer(tableOffset));
    if (nullMode == NullMode::Aggregation) emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::destroy, {context->statePointer(nullTableOffset).id});
}
//---------------------------------------------------------------------------
void HashJoinTranslator::initializeLocalState(Pipeline& target)
{
    if (&target != &buildPipeline) return;
    hashTable.generateCollectorInit(buildPipeline.localStatePointer(*context, collectorOffset));
    if (sharedStringCount) emitRuntimeCall(*context->codegen, TextRuntime::Descriptors::initSharedStrings, {buildPipeline.localStatePointer(*context, sharedStringsOffset).id, IRUInt64(*context->codegen, uint64_t(sharedStringCount)).id});
    magicInitializeLocalState(join(), *context, target);
    if (nullMode == NullMode::Aggregation) emitRuntimeCall(*context->codegen, Preaggregation::Descriptors::init, {buildPipeline.localStatePointer(*context, nullPreaggregationOffset).id, IRUInt64(*context->codegen, nullKeyEntrySize()).id});
}
//---------------------------------------------------------------------------
void HashJoinTranslator::destroyLocalState(Pipeline& target)
{
    if (&target != &buildPipeline) return;
    hashTable.generateCollectorDestroy(buildPipeline.localStatePointer(*context, collectorOffset));
    magicDestroyLocalState(join(), *context, target);
    if (nullMode == NullMode::Aggregation) emitRuntimeCall(*context->codegen, Preaggregation::Descriptors::destroy, {buildPipeline.localStatePointer(*context, nullPreaggregationOffset).id});
}
//---------------------------------------------------------------------------
void HashJoinTranslator::afterPipeline(Pipeline& target)
// Sizing once, then every worker links its own collector
{
    if (&target == &buildPipeline) {
        IRPtr states(context->codegen, context->globalState().id);
        hashTable.generatePrepareForInsertEntries(context->statePointer(tableOffset), states, collectorOffset);
        buildPipeline.addPerObjectStep(*context, this, collectorOffset, "mergeInputCollectors", [this](ConsumerContext&, IRPtr collector) { hashTable.generateInsertEntries(context->statePointer(tableOffset), collector); });
        magicAfterPipeline(join(), *context, target);
        if (nullMode == NullMode::Aggregation) addNullAggregationStep();
    } else if (&target == pipeline && needsBuildScan(join().getType())) {
        addProduceExtraStep();
    }
}
//---------------------------------------------------------------------------
void HashJoinTranslator::finishPlan(Pipeline& target)
{
    if (&target != &buildPipeline) return;
    hashTable.generateReinit(context->statePointer(tableOffset));
    if (nullMode == NullMode::Aggregation) emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::clear, {context->statePointer(nullTableOffset).id});
    magicFinishPlan(join(), *context);
}
//---------------------------------------------------------------------------
IRPtr HashJoinTranslator::flagPointer(uint32_t offset) const
{
    return context->statePointer(offset);
}
//---------------------------------------------------------------------------
IRBool HashJoinTranslator::keyNullCondition(const SQLValue* values) const
{
    IRBool result;
    for (size_t index = 0; index < keys->keys.size(); ++index)
        if (!typeword::isNullable(keys->keys[index].keyType) && values[index].isNull != SQLValue::noValue) result = result.orIfPresent(IRBool(context->codegen, values[index].isNull));
    return result;
}
//---------------------------------------------------------------------------
void HashJoinTranslator::consume(ConsumerContext& consumer)
{
    if (consumer.scope->pipeline == &buildPipeline)
        consumeBuild(consumer);
    else
        consumeProbe(consumer);
}
//---------------------------------------------------------------------------
void HashJoinTranslator::consumeBuild(ConsumerContext& consumer)
// A tuple with a NULL key is stored only when build tuples are output again; it never matches,
// as probes with a NULL key skip the lookup
{
    CodeGen& codegen = *context->codegen;
    JoinType type = join().getType();
    magicConsume(join(), consumer);

    // Owned, so that a computed string key is freed once the tuple is stored
    std::vector<TransientValue> ownedKeys;
    std::vector<SQLValue> keyValues;
    ownedKeys.reserve(keys->keys.size());
    for (auto& key : keys->keys) {
        ownedKeys.push_back(consumer.evaluateOwned(key.left));
        keyValues.push_back(ownedKeys.back().value);
    }
    IRBool keyNull = keyNullCondition(keyValues.data());

    if (nullMode == NullMode::Flags && type == T::RightMark) {
        raiseFlag(codegen, flagPointer(nullKeyFlagOffset), keyNull.isPresent() ? keyNull : IRBool(codegen, false));
        raiseFlag(codegen, flagPointer(nonEmptyFlagOffset), IRBool(codegen, true));
    }

    IRPtr collector = buildPipeline.localStatePointer(*context, collectorOffset);
    bool marked = needsBuildMarker(type);
    bool nullAwareMark = type == T::LeftMark && nullMode != NullMode::None;
    // The holder drops tuples with a NULL key of a key type without NULL in its plain mode
    struct Stored {
        CodeGen* codegen;
        bool marked;
        bool nullAwareMark;
        IRBool keyNull;
    } stored{&codegen, marked, nullAwareMark, keyNull};
    hashTable.collect(consumer, collector, nullptr, [stored](IRPtr payload) {
        if (!stored.marked) return;
        IRUInt8 initial(*stored.codegen, 0);
        if (stored.nullAwareMark && stored.keyNull.isPresent()) initial = IRUInt8(stored.keyNull);
        payload.store(markerFlagType(), initial);
    }, nullptr, sharedStringCount ? buildPipeline.localStatePointer(*context, sharedStringsOffset) : IRPtr());
    if (nullMode == NullMode::Aggregation) insertNullKey(keyValues.data());
}
//---------------------------------------------------------------------------
void HashJoinTranslator::consumeProbe(ConsumerContext& consumer)
// NULL probe keys find nothing; the candidates go through the common match code
{
    CodeGen& codegen = *context->codegen;
    Join& join = this->join();
    JoinType type = join.getType();

    std::vector<TransientValue> ownedKeys;
    std::vector<SQLValue> keyValues;
    for (auto& key : keys->keys) {
        ownedKeys.push_back(consumer.evaluateOwned(key.right));
        keyValues.push_back(ownedKeys.back().value);
    }
    IRBool keyNull = keyNullCondition(keyValues.data());

    std::unique_ptr<IRVariable> rightMarker;
    if (needsProbeMarker(type)) {
        rightMarker = std::make_unique<IRVariable>(codegen, markerFlagType(), "rightMarker");
        if (nullMode == NullMode::Flags && type == T::RightMark)
            rightMarker->store(loadByte(flagPointer(nullKeyFlagOffset)));
        else
            rightMarker->store(IRUInt8(codegen, 0));
    }
    if (nullMode == NullMode::Flags && type == T::LeftMark) {
        raiseFlag(codegen, flagPointer(nullKeyFlagOffset), keyNull.isPresent() ? keyNull : IRBool(codegen, false));
        raiseFlag(codegen, flagPointer(nonEmptyFlagOffset), IRBool(codegen, true));
    }
    if (nullMode == NullMode::Aggregation) {
        // The group of the other keys learns of this inner tuple: 1, or 2 when its last key is NULL
        IRUInt8 raised = keyNull.isPresent() ? IRUInt8(keyNull) + uint8_t(1) : IRUInt8(codegen, 1);
        nullLookup(keyValues.data(), [&codegen, raised](IRPtr flag) {
            struct Raise {
                IRPtr flag;
                IRUInt8 raised;
            } raise{flag, raised};
            // Other workers raise the flag meanwhile: the test reads it atomically too
            IRUInt8 current(&codegen, flag.atomicLoad(markerFlagType()));
            codegen.ifThen(current < raised, [r = &raise]() { r->flag.atomicMax(markerFlagType(), r->raised); });
        });
    }

    IRPtr probeMarker = rightMarker ? rightMarker->pointer() : IRPtr();
    uint32_t markMode = static_cast<uint32_t>(nullMode);
    const HelperFunction* joined = padsWithNulls(type) ? &joinedFunction : nullptr;
    auto lookup = [&]() {
        struct Probe {
            HashJoinTranslator* translator;
            ConsumerContext* consumer;
            IRPtr probeMarker;
            const HelperFunction* joined;
            uint32_t markMode;
        } probe{this, &consumer, probeMarker, joined, markMode};
        hashTable.lookup(context->statePointer(tableOffset), keyValues.data(), defaultCancellationCheck(*context), [p = &probe](const HashTableHolder::Entry& entry) {
            const Probe& probe = *p;
            HashJoinTranslator& translator = *probe.translator;
            // The residuals read the build tuple's values: bound before the match
            ConsumerContext candidate(*probe.consumer);
            translator.hashTable.getLayout().bindValues(candidate, *entry.values);
            auto& residuals = translator.keys->residuals;
            emitMatch(translator, candidate, translator.join(), residuals.data(), residuals.size(), &translator.buildIUs, entry.payload, probe.probeMarker, &translator.probeIUs, &translator.requiredIUs, [](ConsumerContext&) {}, probe.joined, entry.nextBlock, entry.doneBlock, probe.markMode);
        }, 1);
    };
    if (keyNull.isPresent())
        codegen.ifThen(!keyNull, [body = &lookup]() { (*body)(); });
    else
        lookup();

    if (nullMode == NullMode::Flags && type == T::RightMark) {
        // TRUE on a partner; NULL when the build side had a NULL key, or when
        // the probe key is NULL and the build side is not empty
        IRUInt8 marker = loadByte(probeMarker);
        IRBool isTrue = marker == IRUInt8(codegen, static_cast<uint8_t>(MarkerState::Matched));
        IRBool isNull = (marker == IRUInt8(codegen, static_cast<uint8_t>(MarkerState::Unknown))).orIfPresent(loadByte(flagPointer(nullKeyFlagOffset)) != IRUInt8(codegen, 0));
        if (keyNull.isPresent()) isNull = isNull.orIfPresent(keyNull.andIfPresent(loadByte(flagPointer(nonEmptyFlagOffset)) != IRUInt8(codegen, 0)));
        ConsumerContext copy(consumer);
        copy.bindIU(join.getMarker(), trueOrNullMark(codegen, *join.getMarker(), isTrue, isNull));
        copy.consume();
    } else {
        emitProbeTupleResult(consumer, join, probeMarker, &buildIUs, &probeIUs, &requiredIUs, joined, markMode);
    }
    for (TransientValue& key : ownedKeys) key.free();
}
//---------------------------------------------------------------------------
void HashJoinTranslator::addProduceExtraStep()
// A parallel scan over every stored entry, extra slots included
{
    struct Extra {
        HashJoinTranslator* translator;
    } extra{this};
    pipeline->addStep(
        *context, this, "produceExtra", [extra](IRPtr job) {
            HashJoinTranslator& translator = *extra.translator;
            translator.hashTable.generateScanJobInit(translator.context->statePointer(translator.tableOffset), job, IRUInt64());
        },
        [extra](ConsumerContext& consumer, IRPtr morsel) {
            HashJoinTranslator& translator = *extra.translator;
            struct Visit {
                HashJoinTranslator* translator;
                ConsumerContext* consumer;
            } visit{&translator, &consumer};
            translator.hashTable.scanMorsel(morsel, [visit](const HashTableHolder::Entry& entry) {
                HashJoinTranslator& translator = *visit.translator;
                CodeGen& codegen = *translator.context->codegen;
                Join& join = translator.join();
                ConsumerContext tuple(*visit.consumer);
                IRUInt8 marker = loadByte(entry.payload);
                const TupleLayout* layout = &translator.hashTable.getLayout();
                SQLValueVector* values = entry.values;
                if (join.getType() == T::LeftMark && translator.nullMode == NullMode::Flags) {
                    // TRUE on a partner; NULL when the probe side is not empty
                    // and the key was NULL or the probe side had a NULL key
                    IRBool isTrue = marker == IRUInt8(codegen, static_cast<uint8_t>(MarkerState::Matched));
                    IRBool nonEmpty = loadByte(translator.flagPointer(translator.nonEmptyFlagOffset)) != IRUInt8(codegen, 0);
                    IRBool nullKeySeen = loadByte(translator.flagPointer(translator.nullKeyFlagOffset)) != IRUInt8(codegen, 0);
                    IRBool unknown = (marker == IRUInt8(codegen, static_cast<uint8_t>(MarkerState::Unknown))).orIfPresent(nullKeySeen);
                    layout->bindValues(tuple, *values);
                    tuple.bindIU(join.getMarker(), trueOrNullMark(codegen, *join.getMarker(), isTrue, nonEmpty.andIfPresent(unknown)));
                    tuple.consume();
                    return;
                }
                if (join.getType() == T::LeftMark && translator.nullMode == NullMode::Aggregation) {
                    // TRUE on a partner; NULL when an inner tuple has the other keys
                    // and this key is NULL, or the inner tuple's key is NULL
                    IRBool isTrue = marker == IRUInt8(codegen, static_cast<uint8_t>(MarkerState::Matched));
                    IRVariable groupFlag(codegen, markerFlagType(), "nullKeyFlag");
                    groupFlag.store(IRUInt8(codegen, 0));
                    struct Search {
                        HashJoinTranslator* translator;
                        const TupleLayout* layout;
                        SQLValueVector* values;
                        IRVariable* groupFlag;
                    } search{&translator, layout, values, &groupFlag};
                    codegen.ifThen(!isTrue, [s = &search]() {
                        SQLValueVector keyValues = s->layout->keyValues(*s->values);
                        s->translator->nullLookup(keyValues.data(), [s](IRPtr flag) { s->groupFlag->store(loadByte(flag)); });
                    });
                    IRUInt8 seen(&codegen, groupFlag.load());
                    IRBool nullKey = marker == IRUInt8(codegen, static_cast<uint8_t>(MarkerState::Unknown));
                    IRBool unmatched = marker == IRUInt8(codegen, static_cast<uint8_t>(MarkerState::Unmatched));
                    IRBool isNull = (seen > IRUInt8(codegen, 0)).andIfPresent(nullKey.orIfPresent(unmatched.andIfPresent(seen > IRUInt8(codegen, 1))));
                    layout->bindValues(tuple, *values);
                    tuple.bindIU(join.getMarker(), trueOrNullMark(codegen, *join.getMarker(), isTrue, isNull));
                    tuple.consume();
                    return;
                }
                struct Bind {
                    const TupleLayout* layout;
                    SQLValueVector* values;
                } bind{layout, values};
                emitBuildEntryResult(tuple, join, marker, &translator.buildIUs, &translator.probeIUs, &translator.requiredIUs, [bind](ConsumerContext& context) { bind.layout->bindValues(context, *bind.values); }, padsWithNulls(join.getType()) ? &translator.joinedFunction : nullptr);
            });
        },
        [](IRPtr) {});
}
//---------------------------------------------------------------------------
uint64_t HashJoinTranslator::nullKeyEntrySize() const
// Entries of a chunk lie back to back: the headers stay aligned only when every entry is
{
    return (uint64_t(nullKeyRow.getTotalSize()) + 1 + 7) & ~uint64_t(7);
}
//---------------------------------------------------------------------------
std::vector<SQLValue> HashJoinTranslator::nullKeyValues(const SQLValue* values, IRBool& failure) const
// A value that its key type cannot represent equals no inner value
{
    std::vector<SQLValue> otherKeys;
    for (size_t index = 0; index + 1 < keys->keys.size(); ++index) {
        TypeWord keyType = keys->keys[index].keyType;
        if (values[index].type == keyType) {
            otherKeys.push_back(values[index]);
            continue;
        }
        IRBool failed;
        otherKeys.push_back(castValueChecked(values[index], keyType, failed));
        failure = failure.orIfPresent(failed);
    }
    return otherKeys;
}
//---------------------------------------------------------------------------
IRUInt64 HashJoinTranslator::nullKeyHash(const std::vector<SQLValue>& otherKeys) const
// Hashed under the keys' collations, as compared
{
    std::vector<PackedValue> packed;
    for (size_t index = 0; index < otherKeys.size(); ++index) packed.push_back({otherKeys[index], keys->keys[index].collation});
    return IRUInt64(context->codegen, generateValuePacking(*context->codegen, packed.data(), static_cast<uint32_t>(packed.size()), true).id);
}
//---------------------------------------------------------------------------
void HashJoinTranslator::compareNullKey(IRPtr payload, const std::vector<SQLValue>& otherKeys, uint32_t mismatch) const
// Key by key under the keys' collations
{
    std::vector<SQLValue> stored;
    nullKeyRow.loadRow(stored, 1, IRBytePtr(payload.codegen, payload.id, 0));
    std::vector<Collation> collations;
    for (size_t index = 0; index < otherKeys.size(); ++index) collations.push_back(keys->keys[index].collation);
    combineConditions(otherKeys.data(), stored.data(), collations.data(), static_cast<uint32_t>(otherKeys.size()), mismatch);
}
//---------------------------------------------------------------------------
void HashJoinTranslator::insertNullKey(const SQLValue* values) const
// The build (outer) side only makes the groups exist, with flag 0
{
    CodeGen& codegen = *context->codegen;
    IRBool failure;
    std::vector<SQLValue> otherKeys = nullKeyValues(values, failure);
    auto emit = [this, &codegen, &otherKeys]() {
        IRPtr preaggregation = buildPipeline.localStatePointer(*context, nullPreaggregationOffset);
        insertIntoPreaggregation(
            codegen, preaggregation, nullKeyHash(otherKeys),
            [this, &otherKeys](IRPtr payload) {
                IRBytePtr row(payload.codegen, payload.id, 0);
                nullKeyRow.storeRow(otherKeys.data(), row);
                RowLayout::addressAt(row, nullKeyRow.getTotalSize()).store(markerFlagType(), IRUInt8(*payload.codegen, 0));
            },
            [this, &otherKeys](IRPtr payload, uint32_t mismatch) { compareNullKey(payload, otherKeys, mismatch); });
    };
    if (!failure.isPresent())
        emit();
    else
        codegen.ifThen(!failure, [body = &emit]() { (*body)(); });
}
//---------------------------------------------------------------------------
void HashJoinTranslator::addNullAggregationStep()
// The workers' groups are handed over, then merged fragment by fragment; equal groups keep the larger flag
{
    CodeGen& codegen = *context->codegen;
    IRPtr target = context->statePointer(nullTableOffset);
    emitRuntimeCall(codegen, AggregationTarget::Descriptors::exchangeTables, {target.id, context->globalState().id, IRUInt64(codegen, uint64_t(nullPreaggregationOffset)).id});
    buildPipeline.addStep(
        *context, this, "aggregateNulls", [this](IRPtr job) { emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::setupAggregateJob, {context->statePointer(nullTableOffset).id, job.id}); },
        [this](ConsumerContext&, IRPtr morsel) {
            mergeFragmentChunks(
                *context->codegen, morsel, nullKeyEntrySize() + 16, true,
                [this](IRPtr existing, IRPtr added, uint32_t mismatch) {
                    CodeGen& codegen = *context->codegen;
                    std::vector<SQLValue> otherKeys;
                    IRBytePtr existingRow(&codegen, entryPayload(existing).id, 0), addedRow(&codegen, entryPayload(added).id, 0);
                    nullKeyRow.loadRow(otherKeys, 1, addedRow);
                    compareNullKey(entryPayload(existing), otherKeys, mismatch);
                    IRPtr kept = RowLayout::addressAt(existingRow, nullKeyRow.getTotalSize());
                    IRUInt8 addedFlag = loadByte(RowLayout::addressAt(addedRow, nullKeyRow.getTotalSize()));
                    struct Keep {
                        IRPtr kept;
                        IRUInt8 addedFlag;
                    } keep{kept, addedFlag};
                    codegen.ifThen(loadByte(kept) < addedFlag, [k = &keep]() { k->kept.store(markerFlagType(), k->addedFlag); });
                },
                false);
        },
        [](IRPtr) {});
}
//---------------------------------------------------------------------------
void HashJoinTranslator::nullLookup(const SQLValue* values, const std::function<void(IRPtr flag)>& onFound) const
// Other keys that their key types cannot represent have no group
{
    CodeGen& codegen = *context->codegen;
    uint32_t done = codegen.createBlock("nullLookupDone");
    IRBool failure;
    std::vector<SQLValue> otherKeys = nullKeyValues(values, failure);
    if (failure.isPresent()) codegen.branchIf(failure, done);
    IRPtr payload = lookupAggregationTarget(codegen, context->statePointer(nullTableOffset), nullKeyHash(otherKeys), done, [this, &otherKeys](IRPtr candidate, uint32_t mismatch) { compareNullKey(candidate, otherKeys, mismatch); });
    onFound(RowLayout::addressAt(IRBytePtr(&codegen, payload.id, 0), nullKeyRow.getTotalSize()));
    codegen.branch(done);
    codegen.setInsertBlock(done);
}
//---------------------------------------------------------------------------
void HashJoinTranslator::emitEarlyProbe(ConsumerContext& consumer, EarlyProbe& probe)
// The early probe runs after the table was built
{
    IRBool possible = earlyProbeCondition(consumer, probe, false);
    context->codegen->ifThen(possible, [&]() {
        ConsumerContext passed(consumer);
        passed.consume();
    });
}
//---------------------------------------------------------------------------
std::vector<const IU*> HashJoinTranslator::probeKeyIUs() const
// Only keys that the scan binds itself, so that their hash raises nothing
{
    std::vector<const IU*> result;
    for (auto& key : keys->keys) {
        if (key.right->getKind() != ExpressionKind::IURef) return {};
        result.push_back(static_cast<const IURefExpression*>(key.right)->getIU());
    }
    return result;
}
//---------------------------------------------------------------------------
std::vector<SQLValue> HashJoinTranslator::probeKeyValues(ConsumerContext& tuple) const
// In key order
{
    std::vector<SQLValue> values;
    for (auto& key : keys->keys) values.push_back(tuple.evaluate(key.right));
    return values;
}
//---------------------------------------------------------------------------
IRBool HashJoinTranslator::earlyProbeCondition(ConsumerContext& consumer, EarlyProbe& probe, bool ahead)
// The keys in the probe's order
{
    std::vector<SQLValue> values;
    for (const ExpressionPtr& expression : probe.getIUs()) values.push_back(consumer.evaluate(expression.get()));
    IRPtr table = context->statePointer(tableOffset);
    return ahead ? hashTable.couldContainAhead(table, values.data(), expectsFilter()) : hashTable.couldContain(table, values.data());
}
//---------------------------------------------------------------------------
unsigned HashJoinTranslator::estimatedCapacityLog2() const
// As the build would size the directory
{
    return hashTableCapacityLog2(static_cast<uint64_t>(std::clamp(join().getInput(0)->getCardinality(), 0.0, 1e18)));
}
//---------------------------------------------------------------------------
bool HashJoinTranslator::expectsFilter() const
// A large directory of a table that wants one, beyond the doubtful size
{
    return wantsFilter(&join()) && estimatedCapacityLog2() > ChainingHashTable::filterMinCapacityLog2;
}
//---------------------------------------------------------------------------
bool HashJoinTranslator::cheapProbeTest() const
// A table with a filter tests it first
{
    unsigned log2 = estimatedCapacityLog2();
    return log2 <= cheapDirectoryMaxLog2 || (expectsFilter() && log2 <= cheapFilterMaxLog2);
}
//---------------------------------------------------------------------------
bool HashJoinTranslator::prefetchesEarlyProbes() const
// The directory alone decides, a test loads no entry; a filter, checked
// first, keeps most tests off the directory
{
    if (!hashTable.getLogic().prefetchesProbes() || expectsFilter()) return false;
    return 8 * std::ldexp(1.0, static_cast<int>(estimatedCapacityLog2())) >= prefetchProbeBytes;
}
//---------------------------------------------------------------------------
IRUInt64 HashJoinTranslator::earlyProbeHash(ConsumerContext& consumer, EarlyProbe& probe)
// A key that does not convert hashes anyhow: its test fails
{
    std::vector<SQLValue> values;
    for (const ExpressionPtr& expression : probe.getIUs()) values.push_back(consumer.evaluate(expression.get()));
    IRBool failure;
    return hashTable.hashKeys(values.data(), failure);
}
//---------------------------------------------------------------------------
void HashJoinTranslator::emitEarlyProbePrefetch(IRPtr hashes, IRUInt64 count)
// Only the words the tests load: most tuples that pass are dropped above
{
    hashTable.getLogic().generatePrefetchProbes(context->statePointer(tableOffset), hashes, count, true);
}
//---------------------------------------------------------------------------
std::vector<const IU*> HashJoinTranslator::filteredProbeKeys(const ConsumerContext& consumer, double& share) const
// Only an inner join drops the probe tuples without partner
{
    Join& join = this->join();
    if (consumer.scope->pipeline == &buildPipeline || keys->keys.empty() || join.getType() != T::Inner || !cheapProbeTest()) return {};
    double probes = join.getInput(1)->getCardinality();
    share = probes > 0 ? std::clamp(join.getCardinality() / probes, 0.0, 1.0) : 1.0;
    if (!(share <= batchProbeFilterShare)) return {};
    return probeKeyIUs();
}
//---------------------------------------------------------------------------
IRBool HashJoinTranslator::probeFilter(ConsumerContext& tuple)
// The table's test without branches
{
    std::vector<SQLValue> values = probeKeyValues(tuple);
    return hashTable.couldContainAhead(context->statePointer(tableOffset), values.data(), expectsFilter());
}
//---------------------------------------------------------------------------
std::vector<const IU*> HashJoinTranslator::prefetchedProbeKeys(const ConsumerContext& consumer) const
// Estimated entries and directory beyond the caches
{
    Join& join = this->join();
    if (consumer.scope->pipeline == &buildPipeline || keys->keys.empty() || !hashTable.getLogic().prefetchesProbes()) return {};
    // An outer join's output tells nothing of how many probes find a partner
    if (join.getType() != T::Inner) return {};
    double build = std::clamp(join.getInput(0)->getCardinality(), 0.0, 1e18), probes = join.getInput(1)->getCardinality();
    double directory = 8 * std::ldexp(1.0, static_cast<int>(hashTableCapacityLog2(static_cast<uint64_t>(build))));
    if (build * (entryHeaderBytes + static_cast<double>(hashTable.getEntrySize())) + directory < prefetchProbeBytes) return {};
    if (!(join.getCardinality() >= prefetchProbeMatchShare * probes)) return {};
    return probeKeyIUs();
}
//---------------------------------------------------------------------------
IRUInt64 HashJoinTranslator::probeHash(ConsumerContext& tuple)
// A key that does not convert hashes anyhow: its probe finds nothing
{
    std::vector<SQLValue> values = probeKeyValues(tuple);
    IRBool failure;
    return hashTable.hashKeys(values.data(), failure);
}
//---------------------------------------------------------------------------
void HashJoinTranslator::emitProbePrefetch(IRPtr hashes, IRUInt64 count)
// The table of the global state
{
    hashTable.getLogic().generatePrefetchProbes(context->statePointer(tableOffset), hashes, count);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
