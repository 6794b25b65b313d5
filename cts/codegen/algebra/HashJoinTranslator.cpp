/*
 * Emits the code of a hash join as two pipelines. The build side's tuples go into one collector
 * per worker, afterPipeline sizes the shared table and links the collectors in, and the probe
 * pipeline then looks up its tuples and passes candidates to the common match code. Join types
 * that output build tuples again get a further scan over the table once probing is done, which
 * reads the marker byte kept with each entry. Mark joins with a nullable marker also track NULLs,
 * through two global flags or through nullable residuals, as nullMode records.
 */
#include "cts/codegen/algebra/HashJoinTranslator.hpp"
#include "cts/algebra/ComparisonExpression.hpp"
#include "cts/algebra/ConstExpression.hpp"
#include "cts/algebra/EarlyProbe.hpp"
#include "cts/algebra/Expression.hpp"
#include "cts/algebra/FunctionalDependencies.hpp"
#include "cts/algebra/IU.hpp"
#include "cts/algebra/Join.hpp"
#include "cts/algebra/JoinCondition.hpp"
#include "cts/codegen/algebra/CompilationContext.hpp"
#include "cts/codegen/algebra/ConsumerContext.hpp"
#include "cts/codegen/algebra/TupleLayout.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/Value.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using T = JoinType;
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
    // A nullable key type means that NULL compares like a value, so such a key yields no unknown.
    // With a key type without NULL, one nullable side is enough: for a = b with only b nullable, a
    // NULL in b makes the result unknown.
    return !typeword::isNullable(key.keyType) && (typeword::isNullable(key.left->getType()) || typeword::isNullable(key.right->getType()));
}
//---------------------------------------------------------------------------
/// The null mode of the join, after moving a nullable last key of several
/// into the residuals (a NULL in it then only concerns the candidates with
/// equal other keys, as the residual's NULL result records)
HashJoinTranslator::NullMode chooseNullMode(Join& join, JoinKeys& keys)
{
    // May change keys, so it has to run before translators are created for keys and residuals and
    // before the table's keys are listed. Joins without a marker that can be NULL need no tracking
    // and leave keys as they are.
    IU* marker = join.getMarker();
    if (!isMarkJoin(join.getType()) || !marker || !typeword::isNullable(marker->type)) return HashJoinTranslator::NullMode::None;
    if (!keys.keys.empty() && isNullSensitive(keys.keys.back())) {
        // A single key cannot be moved away, as nothing would be left to hash on, so its NULLs are
        // tracked by flags for the whole input.
        if (keys.keys.size() == 1) return HashJoinTranslator::NullMode::Flags;
        // With keys a and b, where b is null-sensitive, only a stays in the table and b's
        // comparison becomes a residual. A nullable comparison then makes the loop below choose
        // Residuals.
        keys.residuals.push_back(keys.keys.back().source);
        keys.keys.pop_back();
    }
    for (Expression* residual : keys.residuals)
        if (typeword::isNullable(residual->getType())) return HashJoinTranslator::NullMode::Residuals;
    return HashJoinTranslator::NullMode::None;
}
//---------------------------------------------------------------------------
/// The marker byte type
IRType byteType()
{
    return IRType(IRTypeKind::Int8);
}
//---------------------------------------------------------------------------
/// Loads a byte
IRUInt8 loadByte(IRPtr pointer)
{
    return IRUInt8(pointer.codegen, pointer.load(byteType()));
}
//---------------------------------------------------------------------------
/// Stores 1 into a flag that reads 0, and only then. Every worker of the
/// pipeline raises the same flag, so both accesses are atomic; the flag is
/// read in later pipelines only.
void raiseFlag(CodeGen& codegen, IRPtr flag, IRBool condition)
{
    // Two workers may both read 0 and both store 1, which does no harm as they write the same
    // value. Once the flag is up, later tuples only read it, which spares the workers from
    // contending for the cache line.
    IRUInt8 current(flag.codegen, flag.atomicLoad(byteType()));
    codegen.ifThen(condition.andIfPresent(current == IRUInt8(codegen, 0)), [f = &flag]() { f->atomicStore(byteType(), IRUInt8(*f->codegen, 1)); });
}
//---------------------------------------------------------------------------
/// A mark value: TRUE when isTrue, NULL when isNull (and not isTrue)
SQLValue markValue(CodeGen& codegen, const IU& marker, IRBool isTrue, IRBool isNull)
{
    // TRUE wins over NULL: with isTrue and isNull both set, the value is TRUE and its null
    // indicator is false. With neither set, the mark is FALSE.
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
    // Splits the condition into equi-keys, which are hashed, and residuals, which are checked for
    // each candidate.
    join->splitCondition(*keys, false);
    nullMode = chooseNullMode(*join, *keys);

    // In this body the plain name pipeline is the argument, while this->pipeline is the member set
    // up through addTranslator's result. The same goes for requiredIUs, whose argument has been
    // moved from, so the members have to be used.
    createInputTranslators(context, *join, buildPipeline, *this->pipeline, this->requiredIUs, buildIUs, probeIUs);

    IUSet payloadNeeded(this->requiredIUs);
    for (auto& key : keys->keys) {
        // The left side of a key is computed while building and the right side while probing, so
        // each is registered with the pipeline that evaluates it.
        context.createExpressionTranslator(key.left, &buildPipeline);
        context.createExpressionTranslator(key.right, this->pipeline);
    }
    for (Expression* residual : keys->residuals) {
        // Residuals run in the probe pipeline, where the build tuple exists only as a table entry.
        // The columns they read must therefore be in the payload even if no operator above needs
        // them.
        context.createExpressionTranslator(residual, this->pipeline);
        residual->collectIUs(payloadNeeded);
    }

    createMagicTranslator(*join, context, buildPipeline, magicPipeline);

    if (nullMode == NullMode::Flags) {
        nonEmptyFlagOffset = context.allocateState(1, 1);
        nullKeyFlagOffset = context.allocateState(1, 1);
        // Both bytes are set to 0 here, because raiseFlag only ever moves a flag from 0 to 1.
        this->pipeline->addCallback([this]() {
            CodeGen& codegen = *this->context->codegen;
            flagPointer(nonEmptyFlagOffset).store(byteType(), IRUInt8(codegen, 0));
            flagPointer(nullKeyFlagOffset).store(byteType(), IRUInt8(codegen, 0));
        });
    }
    // Makes the build pipeline an input of the probe pipeline, since a lookup needs the finished
    // table.
    this->pipeline->addInputPipeline(&buildPipeline, nullptr);

    // Without equi-keys every build tuple is a candidate: one constant key
    if (keys->keys.empty()) {
        // Build and probe tuples all carry the key 0, so each probe meets every build tuple and
        // the residuals alone decide. The key is added after chooseNullMode and after the loop
        // over the keys, so it never turns into a residual, which its null source would not allow,
        // and its translator is created by hand.
        TypeWord keyType = typeword::make(SqlTypeId::Integer, 0, 0, false);
        constantKey = std::make_unique<ConstExpression>(Value::makeInt32(keyType, 0));
        keys->keys.push_back({constantKey.get(), constantKey.get(), keyType, Collation{}, nullptr});
        context.createExpressionTranslator(constantKey.get(), this->pipeline);
    }

    // The table: keys in their compare types unless the build tuples are output again
    std::vector<HashTableHolder::Key> tableKeys;
    IUSet keyIUs;
    for (auto& key : keys->keys) {
        tableKeys.push_back({key.left, key.keyType, key.collation});
        // Only plain column references are collected. For keys (id, f(x)) just id is tested: if id
        // alone is a key of the build input, the pair is unique too, so leaving out f(x) can lose
        // the optimisation but not make a wrong claim.
        if (key.left->getKind() == ExpressionKind::IURef) key.left->collectIUs(keyIUs);
    }
    const FunctionalDependencies* dependencies = join->getInput(0)->getFunctionalDependenciesGuarded();
    buildKeysMayRepeat = !(dependencies && !keyIUs.empty() && dependencies->isKey(keyIUs));
    HashTableHolder::Setup setup;
    setup.extraPayloadSize = needsBuildMarker(type) ? 1 : 0;
    // Build tuples that are output again stay in the table; those with a NULL key
    // outside the probed part, so that no probe key can meet them
    if (needsBuildScan(type)) setup.mode = HashTableHolder::Mode::KeepNullKeys;
    setup.deduplicate = true;
    // Duplicates are ruled out only if the dependencies prove the build key unique and the table
    // keeps no entries with NULL keys. Missing dependencies or an empty column set count as
    // repeating.
    setup.duplicates = buildKeysMayRepeat || setup.mode != HashTableHolder::Mode::Plain;
    // The payload is limited to build columns, as payloadNeeded also holds columns that come from
    // the probe side.
    hashTable.setup(tableKeys.data(), static_cast<uint32_t>(tableKeys.size()), payloadNeeded.intersection(buildIUs), setup);

    // The table exists once in the global state, while each worker fills its own collector in
    // local state, so collecting needs no synchronisation between workers.
    tableOffset = context.allocateState(static_cast<uint32_t>(hashTable.getTableSize()), 8);
    collectorOffset = buildPipeline.allocateLocalState(static_cast<uint32_t>(hashTable.getCollectorSize()), 8);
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
    // The constructor accepts nothing but a Join, so the cast holds.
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
    // The condition has to match the one in generateFunctions and the ones where the helper is
    // passed on, or code would refer to a function that was never declared or has no body.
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
}
//---------------------------------------------------------------------------
void HashJoinTranslator::cleanupGlobalState()
{
    hashTable.generateDestroy(context->statePointer(tableOffset));
}
//---------------------------------------------------------------------------
void HashJoinTranslator::initializeLocalState(Pipeline& target)
{
    // The join takes part in two pipelines but has local state in the build pipeline only. Without
    // this test the collector's offset would be applied to the probe pipeline's local state.
    if (&target != &buildPipeline) return;
    hashTable.generateCollectorInit(buildPipeline.localStatePointer(*context, collectorOffset));
    magicInitializeLocalState(join(), *context, target);
}
//---------------------------------------------------------------------------
void HashJoinTranslator::destroyLocalState(Pipeline& target)
{
    if (&target != &buildPipeline) return;
    hashTable.generateCollectorDestroy(buildPipeline.localStatePointer(*context, collectorOffset));
    magicDestroyLocalState(join(), *context, target);
}
//---------------------------------------------------------------------------
void HashJoinTranslator::afterPipeline(Pipeline& target)
// Sizing once, then every worker links its own collector
{
    if (&target == &buildPipeline) {
        IRPtr states(context->codegen, context->globalState().id);
        // Gets the global state and the collector offset, so that it can take all workers'
        // collectors into account before any entry is linked. The insert step below relies on the
        // table being prepared.
        hashTable.generatePrepareForInsertEntries(context->statePointer(tableOffset), states, collectorOffset);
        buildPipeline.addPerObjectStep(*context, this, collectorOffset, "mergeInputCollectors", [this](ConsumerContext&, IRPtr collector) { hashTable.generateInsertEntries(context->statePointer(tableOffset), collector); });
        magicAfterPipeline(join(), *context, target);
    } else if (&target == pipeline && needsBuildScan(join().getType())) {
        // Added after the probe pipeline, because an entry's marker is final only when every probe
        // tuple has been seen.
        addProduceExtraStep();
    }
}
//---------------------------------------------------------------------------
void HashJoinTranslator::finishPlan(Pipeline& target)
{
    if (&target != &buildPipeline) return;
    hashTable.generateReinit(context->statePointer(tableOffset));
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
    // Stays absent when no key can be NULL, and the callers then emit no test at all. With a
    // nullable key a and a key b that cannot be NULL, the result is just a's null indicator. The
    // values must be given in the order of keys.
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

    std::vector<SQLValue> keyValues;
    for (auto& key : keys->keys) keyValues.push_back(consumer.evaluate(key.left));
    IRBool keyNull = keyNullCondition(keyValues.data());

    // The plain mode of the holder drops tuples with a NULL key, so these flags are what tells the
    // probe side that such a tuple existed. An absent keyNull is replaced by a constant false,
    // since it means that no key can be NULL.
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
    // The marker is the extra payload byte reserved in the constructor. Joins without a marker
    // have no such byte, so the callback must return before the store.
    hashTable.collect(consumer, collector, nullptr, [stored](IRPtr payload) {
        if (!stored.marked) return;
        IRUInt8 initial(*stored.codegen, 0);
        // A NULL key starts with 1 instead of 0. The scan compares this byte with the MarkerState
        // values, so the numbers written here have to agree with that enum.
        if (stored.nullAwareMark && stored.keyNull.isPresent()) initial = IRUInt8(stored.keyNull);
        payload.store(byteType(), initial);
    });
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
        // The keys are used throughout the lookup and the emission of the results, so they are
        // evaluated as owned values and freed at the end of this method.
        ownedKeys.push_back(consumer.evaluateOwned(key.right));
        keyValues.push_back(ownedKeys.back().value);
    }
    IRBool keyNull = keyNullCondition(keyValues.data());

    std::unique_ptr<IRVariable> rightMarker;
    if (needsProbeMarker(type)) {
        rightMarker = std::make_unique<IRVariable>(codegen, byteType(), "rightMarker");
        // The build pipeline has finished by now, so a plain load suffices. If it saw a NULL key,
        // the marker starts as 1 rather than 0, as a miss then proves nothing.
        if (nullMode == NullMode::Flags && type == T::RightMark)
            rightMarker->store(loadByte(flagPointer(nullKeyFlagOffset)));
        else
            rightMarker->store(IRUInt8(codegen, 0));
    }
    if (nullMode == NullMode::Flags && type == T::LeftMark) {
        // In this direction the probe side raises the flags, and the scan over the build entries
        // reads them after the pipeline.
        raiseFlag(codegen, flagPointer(nullKeyFlagOffset), keyNull.isPresent() ? keyNull : IRBool(codegen, false));
        raiseFlag(codegen, flagPointer(nonEmptyFlagOffset), IRBool(codegen, true));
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
            // The match code gets one block for moving on to the next candidate and one for ending
            // the lookup.
            emitMatch(translator, candidate, translator.join(), residuals.data(), residuals.size(), &translator.buildIUs, entry.payload, probe.probeMarker, &translator.probeIUs, &translator.requiredIUs, [](ConsumerContext&) {}, probe.joined, entry.nextBlock, entry.doneBlock, probe.markMode);
        }, 1);
    };
    // Only the lookup is skipped for a NULL key. The result code below lies outside the condition,
    // so outer and mark joins still output such a probe tuple.
    if (keyNull.isPresent())
        codegen.ifThen(!keyNull, [body = &lookup]() { (*body)(); });
    else
        lookup();

    if (nullMode == NullMode::Flags && type == T::RightMark) {
        // TRUE on a partner; NULL when the build side had a NULL key, or when
        // the probe key is NULL and the build side is not empty
        IRUInt8 marker = loadByte(probeMarker);
        // For probe key 5, build keys {5, NULL} give TRUE, {7, NULL} give NULL through the null
        // key flag, and {7} give FALSE. A NULL probe key gives NULL against {7}, but FALSE against
        // an empty build side, where both flags are 0.
        IRBool isTrue = marker == IRUInt8(codegen, static_cast<uint8_t>(MarkerState::Matched));
        IRBool isNull = (marker == IRUInt8(codegen, static_cast<uint8_t>(MarkerState::Unknown))).orIfPresent(loadByte(flagPointer(nullKeyFlagOffset)) != IRUInt8(codegen, 0));
        if (keyNull.isPresent()) isNull = isNull.orIfPresent(keyNull.andIfPresent(loadByte(flagPointer(nonEmptyFlagOffset)) != IRUInt8(codegen, 0)));
        ConsumerContext copy(consumer);
        copy.bindIU(join.getMarker(), markValue(codegen, *join.getMarker(), isTrue, isNull));
        copy.consume();
    } else {
        emitProbeTupleResult(consumer, join, probeMarker, &buildIUs, &probeIUs, &requiredIUs, joined, markMode);
    }
    // This has to stay behind all uses of keyValues, which refer to the same values, and both
    // branches above must reach it.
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
            // The job is set up once over the shared table; the morsels it is split into are then
            // visited by the function below.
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
                // Reads the first payload byte, which exists only if needsBuildMarker held in the
                // constructor. Every join type for which needsBuildScan holds must therefore have
                // a marker as well.
                IRUInt8 marker = loadByte(entry.payload);
                const TupleLayout* layout = &translator.hashTable.getLayout();
                SQLValueVector* values = entry.values;
                if (join.getType() == T::LeftMark && translator.nullMode == NullMode::Flags) {
                    // TRUE on a partner; NULL when the probe side is not empty
                    // and the key was NULL or the probe side had a NULL key
                    IRBool isTrue = marker == IRUInt8(codegen, static_cast<uint8_t>(MarkerState::Matched));
                    // For an unmatched build key 5, probe keys {7, NULL} give NULL and {7} give
                    // FALSE. A NULL build key gives NULL against {7}, but FALSE against an empty
                    // probe side, because the non-empty flag is still 0 and masks the unknown
                    // marker.
                    IRBool nonEmpty = loadByte(translator.flagPointer(translator.nonEmptyFlagOffset)) != IRUInt8(codegen, 0);
                    IRBool nullKeySeen = loadByte(translator.flagPointer(translator.nullKeyFlagOffset)) != IRUInt8(codegen, 0);
                    IRBool unknown = (marker == IRUInt8(codegen, static_cast<uint8_t>(MarkerState::Unknown))).orIfPresent(nullKeySeen);
                    layout->bindValues(tuple, *values);
                    tuple.bindIU(join.getMarker(), markValue(codegen, *join.getMarker(), isTrue, nonEmpty.andIfPresent(unknown)));
                    tuple.consume();
                    return;
                }
                struct Bind {
                    const TupleLayout* layout;
                    SQLValueVector* values;
                } bind{layout, values};
                // The build columns are bound through a callback, so the result code decides
                // whether and where their loads are emitted.
                emitBuildEntryResult(tuple, join, marker, &translator.buildIUs, &translator.probeIUs, &translator.requiredIUs, [bind](ConsumerContext& context) { bind.layout->bindValues(context, *bind.values); }, padsWithNulls(join.getType()) ? &translator.joinedFunction : nullptr);
            });
        },
        [](IRPtr) {});
}
//---------------------------------------------------------------------------
void HashJoinTranslator::emitEarlyProbe(ConsumerContext& consumer, EarlyProbe& probe)
// The early probe runs after the table was built
{
    std::vector<SQLValue> values;
    // The expressions must come in the order of the table's keys, as couldContain receives bare
    // values without any mapping.
    for (const ExpressionPtr& expression : probe.getIUs()) values.push_back(consumer.evaluate(expression.get()));
    // The answer only says whether a partner is possible. A tuple that passes may still find no
    // match in the real probe, while one that fails is dropped here.
    IRBool possible = hashTable.couldContain(context->statePointer(tableOffset), values.data());
    context->codegen->ifThen(possible, [&]() {
        ConsumerContext passed(consumer);
        passed.consume();
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
