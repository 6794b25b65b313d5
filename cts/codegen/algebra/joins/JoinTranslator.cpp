/*
 * Emits the output and match-tracking code of a join, chosen by join type. For a candidate pair,
 * emitMatch checks the residuals, updates one-byte markers and emits the pair where the type asks
 * for it; emitProbeTupleResult and emitBuildEntryResult later read those markers to finish probe
 * tuples and build entries. Padded join types produce output in several places, so they fill the
 * spill row and call one helper, whose body generateJoinedFunction fills with the consumers' code.
 * The other functions split the needed IUs between the inputs and forward calls to the magic group
 * by's translator, which createMagicTranslator registers.
 */
#include "cts/codegen/algebra/joins/JoinTranslator.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/aggregation/GroupByTranslator.hpp"
#include "cts/codegen/algebra/driver/HelperFunction.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* joinTranslatorSource = "cts/codegen/algebra/joins/JoinTranslator";
//---------------------------------------------------------------------------
/// The bit of a join type in a type set
constexpr uint32_t bitOf(JoinType type) { return 1u << static_cast<unsigned>(type); }
//---------------------------------------------------------------------------
/// A set of join types
constexpr uint32_t typeSet(std::initializer_list<JoinType> types)
{
    // A type with enum value 3 contributes 1 << 3 = 8, so a set is the OR of such bits. Values of
    // 32 and above would not fit the shift, which bounds how far JoinType can grow.
    uint32_t result = 0;
    for (JoinType type : types) result |= bitOf(type);
    return result;
}
//---------------------------------------------------------------------------
using T = JoinType;
/// The join types whose build entries carry a marker
constexpr uint32_t buildMarkerTypes = typeSet({T::LeftOuter, T::FullOuter, T::LeftSemi, T::LeftAnti, T::LeftMark, T::LeftSingle, T::LeftSingleInner});
/// The join types whose probe tuples carry a marker
constexpr uint32_t probeMarkerTypes = typeSet({T::LeftOuter, T::RightOuter, T::FullOuter, T::RightAnti, T::RightMark, T::LeftSingle, T::RightSingle, T::RightSingleInner});
/// The join types that scan the build entries after probing
constexpr uint32_t buildScanTypes = typeSet({T::LeftOuter, T::FullOuter, T::LeftAnti, T::LeftMark, T::LeftSingle});
/// The join types that pad with NULLs
constexpr uint32_t paddingTypes = typeSet({T::LeftOuter, T::RightOuter, T::FullOuter, T::LeftSingle, T::RightSingle});
//---------------------------------------------------------------------------
/// The marker byte type
IRType markerType()
{
    return IRType(IRTypeKind::Int8);
}
//---------------------------------------------------------------------------
/// Loads a marker byte
IRUInt8 loadMarker(CodeGen& codegen, IRPtr marker)
{
    // A plain load is enough for a probe tuple's marker, which belongs to the worker handling that
    // tuple; build entries go through loadBuildMarker instead.
    return IRUInt8(&codegen, marker.load(markerType()));
}
//---------------------------------------------------------------------------
/// Stores a marker state
void storeMarker(CodeGen& codegen, IRPtr marker, MarkerState state)
{
    marker.store(markerType(), IRUInt8(codegen, static_cast<uint8_t>(state)));
}
//---------------------------------------------------------------------------
/// Loads the marker of a build entry while probing: the probes of every
/// worker may change it at the same time, so its accesses are atomic
IRUInt8 loadBuildMarker(CodeGen& codegen, IRPtr marker)
{
    return IRUInt8(&codegen, marker.atomicLoad(markerType()));
}
//---------------------------------------------------------------------------
/// Stores a marker state into a build entry while probing
void storeBuildMarker(CodeGen& codegen, IRPtr marker, MarkerState state)
{
    // Atomic by itself, but not together with an earlier load: a caller that tests first and then
    // stores must tolerate another worker's write in between.
    marker.atomicStore(markerType(), IRUInt8(codegen, static_cast<uint8_t>(state)));
}
//---------------------------------------------------------------------------
/// A marker state as a constant
IRUInt8 markerConstant(CodeGen& codegen, MarkerState state)
{
    return IRUInt8(codegen, static_cast<uint8_t>(state));
}
//---------------------------------------------------------------------------
/// The bool value of a marker IU: truth, with NULL when isNull is present and the type nullable
SQLValue markValue(CodeGen& codegen, const IU& marker, IRBool truth, IRBool isNull)
{
    // Without a usable NULL flag, Unknown reads as FALSE: truth is computed as "marker is
    // Matched", so state 1 gives truth = false, and only isNull can turn that into NULL.
    SQLValue result{&codegen, truth.id, SQLValue::noValue, marker.type, 0};
    if (isNull.isPresent() && typeword::isNullable(marker.type)) result.isNull = isNull.id;
    return result;
}
//---------------------------------------------------------------------------
/// Binds a full outer join's marker IU, when it has one that the consumers read, and spills it
void bindFullOuterMarker(ConsumerContext& consumer, Join& join, bool leftPresent, const IUSet* requiredIUs)
{
    // leftPresent is true for matched pairs and for unmatched build entries, and false for
    // unmatched probe tuples. The marker is produced by the join itself, so createInputTranslators
    // puts it on neither side and the spills of the left and right IUs do not cover it; it has to
    // be spilled here before "joined" is called.
    IU* marker = join.getMarker();
    if (!marker || !requiredIUs->contains(marker)) return;
    CodeGen& codegen = *consumer.getContext().codegen;
    consumer.bindIU(marker, markValue(codegen, *marker, IRBool(codegen, leftPresent), IRBool()));
    IUSet markerSet(&marker, 1);
    consumer.spillIUs(markerSet);
}
//---------------------------------------------------------------------------
/// Calls "joined" with the values of both sides spilled from a copy of the context
void emitViaJoined(ConsumerContext& consumer, const IUSet* leftIUs, const IUSet* rightIUs, const IUSet* requiredIUs, const HelperFunction* joined)
{
    // Only IUs that the consumers require are written, since "joined" binds exactly that set from
    // the spill row. The spills are made on the copy, not on the caller's context.
    ConsumerContext copy(consumer);
    copy.spillIUs(leftIUs->intersection(*requiredIUs));
    copy.spillIUs(rightIUs->intersection(*requiredIUs));
    joined->call(copy.getContext());
}
//---------------------------------------------------------------------------
/// Emits code of a body that captures more than the conditional's inline storage holds
template <class F>
void ifThen(CodeGen& codegen, IRBool condition, const F& body)
{
    // Just the address of the body is captured, which keeps the callback one pointer wide. The
    // body is usually a temporary lambda of the caller, so it has to be run before codegen.ifThen
    // returns and must not be kept for later.
    codegen.ifThen(condition, [body = &body]() { (*body)(); });
}
//---------------------------------------------------------------------------
/// The same with an else branch
template <class F, class G>
void ifThenElse(CodeGen& codegen, IRBool condition, const F& thenBody, const G& elseBody)
{
    codegen.ifThenElse(condition, [body = &thenBody]() { (*body)(); }, [body = &elseBody]() { (*body)(); });
}
//---------------------------------------------------------------------------
/// Emits the single-join violation
void emitSingleViolation(CodeGen& codegen)
{
    emitRuntimeCall(codegen, RuntimeFunctions::Descriptors::throwSingleJoinViolation, {});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
JoinTranslator::JoinTranslator(CompilationContext& context, Join& join, Pipeline& pipeline, IUSet&& requiredIUs)
    : OperatorTranslator(context, &join, &pipeline), requiredIUs(std::move(requiredIUs))
// No magic pipeline until the derived constructor asks for one
{
}
//---------------------------------------------------------------------------
JoinTranslator::~JoinTranslator()
// The magic pipeline first, as declared after the IUs
{
    magicPipeline.reset();
}
//---------------------------------------------------------------------------
void JoinTranslator::produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream)
// The build side first; its flag is ignored
{
    auto& join = static_cast<Join&>(*op);
    bool ignored = false;
    context->produce(join.getInput(0), deferred, streamPipelines, streamInitSteps, &ignored);
    context->produce(join.getInput(1), deferred, streamPipelines, streamInitSteps, dependsOnStream);
}
//---------------------------------------------------------------------------
bool JoinTranslator::needsBuildMarker(JoinType type)
{
    // LeftSemi and LeftSingleInner are in this set although nothing is scanned for them
    // afterwards: they need the byte to notice, across all probes, that an entry has already found
    // a partner.
    return buildMarkerTypes & bitOf(type);
}
//---------------------------------------------------------------------------
bool JoinTranslator::needsProbeMarker(JoinType type)
{
    // RightSemi needs no marker because its first match is output at once and ends the probe
    // tuple. RightAnti also stops at the first match, but its output is decided after the
    // candidates, so the match has to be remembered.
    return probeMarkerTypes & bitOf(type);
}
//---------------------------------------------------------------------------
bool JoinTranslator::needsBuildScan(JoinType type)
{
    // Every type in this set also carries a build marker, which is what the scan reads. The set
    // has to agree with the cases of emitBuildEntryResult, as a type missing there would be
    // scanned without any output.
    return buildScanTypes & bitOf(type);
}
//---------------------------------------------------------------------------
bool JoinTranslator::padsWithNulls(JoinType type)
{
    // The two inner variants of the single joins are left out: they drop unmatched tuples instead
    // of padding them, so they can consume directly without the helper.
    return paddingTypes & bitOf(type);
}
//---------------------------------------------------------------------------
void JoinTranslator::createInputTranslators(CompilationContext& context, Join& join, Pipeline& buildPipeline, Pipeline& probePipeline, const IUSet& required, IUSet& buildIUs, IUSet& probeIUs)
// Each IU goes to the input on the way to its producer
{
    Operator* left = join.getInput(0);
    Operator* right = join.getInput(1);
    // Works on a copy, so the IUs collected below for the condition and the magic grouping do not
    // enter the caller's set of required IUs.
    IUSet needed(required);
    if (Expression* condition = join.getCondition()) condition->collectIUs(needed);
    // The magic grouping reads the build side too, also where the condition
    // that equated its keys with the probe side has folded away
    if (Operator* magic = join.getMagic(); magic && magic->getKind() == OperatorKind::GroupBy)
        for (auto& value : static_cast<GroupBy*>(magic)->values) value->collectIUs(needed);
    for (IU* iu : needed) {
        // IUs without a producer cannot be assigned to an input, and those the join produces
        // itself, such as its marker, must not be requested from one.
        if (!iu->producer || iu->producer == &join) continue;
        // An IU produced outside the join belongs to neither input
        if (join.lowestCommonAncestor(iu->producer) != &join) continue;
        // The join is the lowest common ancestor here, so the producer lies below it and the child
        // on that path tells which input must deliver the IU.
        Operator* side = join.childTowards(iu->producer);
        if (side == left)
            buildIUs.insert(iu);
        else if (side == right)
            probeIUs.insert(iu);
    }
    // The guard covers the creation of the left translators in any case. It is still held while
    // the right ones are created only if build entries carry markers, as the probes then write
    // into the build side's state; otherwise it is released in between, so the order of these four
    // statements matters.
    StateObjectGuard guard(context, &buildPipeline, false);
    context.createTranslator(left, &buildPipeline, IUSet(buildIUs));
    if (!needsBuildMarker(join.getType())) guard.release();
    context.createTranslator(right, &probePipeline, IUSet(probeIUs));
}
//---------------------------------------------------------------------------
void JoinTranslator::createMagicTranslator(Join& join, CompilationContext& context, Pipeline& parent, std::unique_ptr<Pipeline>& magicPipeline)
// The group by is a source of a pipeline of its own, but aggregates in the
// parent pipeline, fed through magicConsume: its local state, setup and merge
// belong to the pipeline that runs its input
{
    Operator* magic = join.getMagic();
    if (!magic) return;
    // createInputTranslators merely skips a magic operator of another kind; this is the place that
    // rejects it, before the cast to GroupBy below.
    if (magic->getKind() != OperatorKind::GroupBy) throw RuntimeException(sqlstate::InternalError, sourceMessage(joinTranslatorSource, "the magic input must be a group by"));
    // The caller's unique_ptr owns the pipeline while the translator gets a raw pointer to it, so
    // the pipeline has to stay alive as long as that translator uses it.
    magicPipeline = std::make_unique<Pipeline>(nullptr, parent.executionMode, nullptr);
    context.registerTranslator(magic, std::make_unique<GroupByTranslator>(context, static_cast<GroupBy*>(magic), magicPipeline.get(), &parent));
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The translator of the join's magic operator; null without one
OperatorTranslator* magicTranslatorOf(Join& join, CompilationContext& context)
{
    // The lookup goes by operator, so it depends on the registration in createMagicTranslator. A
    // null result turns each of the forwarding functions below into a no-op, which lets callers
    // use them without first asking whether the join has a magic operator.
    Operator* magic = join.getMagic();
    return magic ? context.findTranslator(magic) : nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void JoinTranslator::magicInitializeLocalState(Join& join, CompilationContext& context, Pipeline& pipeline)
{
    if (OperatorTranslator* magic = magicTranslatorOf(join, context)) magic->initializeLocalState(pipeline);
}
//---------------------------------------------------------------------------
void JoinTranslator::magicDestroyLocalState(Join& join, CompilationContext& context, Pipeline& pipeline)
{
    if (OperatorTranslator* magic = magicTranslatorOf(join, context)) magic->destroyLocalState(pipeline);
}
//---------------------------------------------------------------------------
void JoinTranslator::magicAfterPipeline(Join& join, CompilationContext& context, Pipeline& pipeline)
{
    if (OperatorTranslator* magic = magicTranslatorOf(join, context)) magic->afterPipeline(pipeline);
}
//---------------------------------------------------------------------------
void JoinTranslator::magicFinishPlan(Join& join, CompilationContext& context)
{
    // Unlike the other forwards, this one passes the pipeline stored in the magic translator
    // itself and not one chosen by the caller.
    if (OperatorTranslator* magic = magicTranslatorOf(join, context)) magic->finishPlan(*magic->pipeline);
}
//---------------------------------------------------------------------------
void JoinTranslator::magicConsume(Join& join, ConsumerContext& consumer)
{
    if (OperatorTranslator* magic = magicTranslatorOf(join, consumer.getContext())) magic->consume(consumer);
}
//---------------------------------------------------------------------------
void JoinTranslator::nullPadIUs(ConsumerContext& consumer, Join& join, const IUSet& side, const IUSet& required)
{
    // For a left outer join with side {a, b} and required {b, c}, only b is set to NULL. For types
    // that do not pad, no code is emitted.
    if (padsWithNulls(join.getType())) consumer.spillNulls(side.intersection(required));
}
//---------------------------------------------------------------------------
void JoinTranslator::emitMatch(JoinTranslator& translator, ConsumerContext& consumer, Join& join, Expression* const* residuals, uint64_t residualCount, const IUSet* leftIUs, IRPtr buildMarker, IRPtr probeMarker, const IUSet* rightIUs, const IUSet* requiredIUs, BindBuildValues bindBuildValues, const HelperFunction* joined, uint32_t continueBlock, uint32_t doneBlock, uint32_t markMode)
// Residuals, then the action of the join type (see the table in the README)
{
    CodeGen& codegen = *consumer.getContext().codegen;
    JoinType type = join.getType();
    // The target for a candidate whose residuals do not hold. With repeating build keys another
    // entry may still match, so probing goes on; with unique keys the probe tuple is finished.
    uint32_t failBlock = translator.buildKeysMayRepeat ? continueBlock : doneBlock;

    // Residual predicates
    if (markMode != 1) {
        // The order is changed on a copy, leaving the caller's array alone. The checks are a
        // short-circuit AND: the first one that fails branches away, and the later ones are not
        // evaluated for that candidate.
        std::vector<Expression*> checks(residuals, residuals + residualCount);
        consumer.orderByErrorRisk(checks);
        for (Expression* check : checks) codegen.branchIfNot(consumer.evaluateCondition(check), failBlock);
    } else {
        // Three-valued AND: true when every residual is true, NULL when none is false and one is NULL
        IRBool allTrue(codegen, true), anyFalse(codegen, false);
        // Known while generating code, not at run time: if no residual has a NULL indicator, the
        // code that records Unknown is not emitted at all.
        bool canBeNull = false;
        // Evaluates all residuals without branching in between. Stopping at a NULL would be wrong,
        // because a later FALSE still makes the whole conjunction FALSE.
        for (uint64_t index = 0; index < residualCount; ++index) {
            SQLValue value = consumer.evaluate(residuals[index]);
            allTrue = allTrue.andIfPresent(conditionValue(value, false));
            if (value.isNull != SQLValue::noValue) {
                canBeNull = true;
                // NULL is counted as true here, so that after the negation only a real FALSE sets
                // anyFalse. In allTrue above it is counted as false, so a NULL sets neither of the
                // two.
                anyFalse = anyFalse.orIfPresent(!conditionValue(value, true));
            } else {
                anyFalse = anyFalse.orIfPresent(!IRBool(&codegen, value.value));
            }
        }
        // Only the mark joins can show NULL in their result. For the others a NULL conjunction is
        // the same as a failed one, which the branch on allTrue handles.
        if (canBeNull && (type == T::LeftMark || type == T::RightMark)) {
            // Residuals TRUE and NULL give allTrue = false and anyFalse = false, hence NULL.
            // Residuals NULL and FALSE give anyFalse = true, hence FALSE, and the marker stays as
            // it is.
            IRBool isNull = (!allTrue).andIfPresent(!anyFalse);
            IRPtr marker = (type == T::LeftMark) ? buildMarker : probeMarker;
            IRUInt8 state = (type == T::LeftMark) ? loadBuildMarker(codegen, marker) : loadMarker(codegen, marker);
            // The test avoids a write when the state is already Unknown or Matched. For a build
            // entry it is not sufficient alone: another worker may store Matched after the load,
            // and the atomic maximum then keeps max(2, 1) = 2 where a store would lower it to 1.
            // The probe marker has no such competitor, so a plain store will do.
            ifThen(codegen, isNull.andIfPresent(state == markerConstant(codegen, MarkerState::Unmatched)), [&]() {
                if (type == T::LeftMark)
                    marker.atomicMax(markerType(), markerConstant(codegen, MarkerState::Unknown));
                else
                    storeMarker(codegen, marker, MarkerState::Unknown);
            });
        }
        // Must come after the Unknown state has been recorded, since a NULL conjunction leaves
        // through this branch just like a FALSE one.
        codegen.branchIfNot(allTrue, failBlock);
    }

    // Two workers may both see Unmatched and both store Matched, which is harmless because they
    // write the same value. The load spares entries that are already matched a write to shared
    // memory. An entry in state Unknown would stay Unknown, so this fits only where that state
    // does not occur.
    auto setIfUnmatched = [&](IRPtr marker) {
        ifThen(codegen, loadBuildMarker(codegen, marker) == markerConstant(codegen, MarkerState::Unmatched), [&]() { storeBuildMarker(codegen, marker, MarkerState::Matched); });
    };
    // The exchange returns the old state and sets Matched in a single step, so of several workers
    // that reach the same entry exactly one sees Unmatched. It overwrites the marker whatever its
    // state was.
    auto exchangeWasUnmatched = [&](IRPtr marker) {
        return IRUInt8(&codegen, marker.atomicExchange(markerType(), markerConstant(codegen, MarkerState::Matched))) == markerConstant(codegen, MarkerState::Unmatched);
    };
    auto probeUnmatched = [&]() { return loadMarker(codegen, probeMarker) == markerConstant(codegen, MarkerState::Unmatched); };

    // Types that output during probing bind the build values first, as the consumers or the spill
    // read them. Types that only record a match leave the build values unbound.
    switch (type) {
        case T::Inner:
            bindBuildValues(consumer);
            consumer.consume();
            break;
        case T::LeftOuter:
            // The pair is output right away; the marker only keeps the later scan from emitting
            // this entry again with NULLs.
            setIfUnmatched(buildMarker);
            bindBuildValues(consumer);
            emitViaJoined(consumer, leftIUs, rightIUs, requiredIUs, joined);
            break;
        case T::RightOuter:
            // Stored without a test: repeated matches of the same probe tuple write the same
            // value, and no other worker uses this marker.
            storeMarker(codegen, probeMarker, MarkerState::Matched);
            bindBuildValues(consumer);
            emitViaJoined(consumer, leftIUs, rightIUs, requiredIUs, joined);
            break;
        case T::FullOuter: {
            // Both sides are preserved, so both markers are set: one suppresses the padded row of
            // the build entry, the other that of the probe tuple.
            setIfUnmatched(buildMarker);
            storeMarker(codegen, probeMarker, MarkerState::Matched);
            bindBuildValues(consumer);
            ConsumerContext copy(consumer);
            bindFullOuterMarker(copy, join, true, requiredIUs);
            emitViaJoined(copy, leftIUs, rightIUs, requiredIUs, joined);
            break;
        }
        case T::LeftSemi:
            // The outer load is a cheap filter that saves the exchange for entries already
            // matched; the exchange decides. If two workers both load 0, the first exchange
            // returns 0 and emits the entry, the second returns 2 and emits nothing.
            ifThen(codegen, loadBuildMarker(codegen, buildMarker) == markerConstant(codegen, MarkerState::Unmatched), [&]() {
                ifThen(codegen, exchangeWasUnmatched(buildMarker), [&]() {
                    bindBuildValues(consumer);
                    ConsumerContext copy(consumer);
                    copy.consume();
                });
            });
            break;
        // One partner is enough, so the branch to doneBlock keeps further candidates from emitting
        // the probe tuple again. The branch ends the current block; the fresh "cont" block gives
        // the code emitted afterwards an open insert point, although nothing here jumps to it.
        case T::RightSemi: {
            bindBuildValues(consumer);
            ConsumerContext copy(consumer);
            copy.consume();
            codegen.branch(doneBlock);
            codegen.setInsertBlock(codegen.createBlock("cont"));
            break;
        }
        // No output here: a match only disqualifies the entry, and the scan emits those that
        // stayed Unmatched.
        case T::LeftAnti: setIfUnmatched(buildMarker); break;
        case T::RightAnti:
            // The match rules the probe tuple out, and further candidates cannot change that. The
            // marker must be stored before the jump, because emitProbeTupleResult reads it to
            // decide on the output.
            storeMarker(codegen, probeMarker, MarkerState::Matched);
            codegen.branch(doneBlock);
            codegen.setInsertBlock(codegen.createBlock("cont"));
            break;
        case T::LeftMark:
            // With three-valued marks the entry may be at Unknown, which setIfUnmatched would not
            // raise. The comparison with Matched covers states 0 and 1, and the maximum works
            // whatever another worker writes meanwhile. Without them only 0 and 2 occur, so the
            // simpler update is enough.
            if (markMode == 1)
                ifThen(codegen, loadBuildMarker(codegen, buildMarker) < markerConstant(codegen, MarkerState::Matched), [&]() { buildMarker.atomicMax(markerType(), markerConstant(codegen, MarkerState::Matched)); });
            else
                setIfUnmatched(buildMarker);
            break;
        case T::RightMark:
            // The same rise from 0 or 1 to 2 as for the left mark, but with plain accesses since
            // the marker belongs to the probe tuple.
            if (markMode == 1)
                ifThen(codegen, loadMarker(codegen, probeMarker) < markerConstant(codegen, MarkerState::Matched), [&]() { storeMarker(codegen, probeMarker, MarkerState::Matched); });
            else
                storeMarker(codegen, probeMarker, MarkerState::Matched);
            break;
        case T::LeftSingle:
        case T::LeftSingleInner:
            bindBuildValues(consumer);
            // The first partner gets old state 0 and emits the pair; a second one, from whichever
            // worker, gets 2 and raises the violation. A separate load and store would let two
            // workers both pass as the first.
            ifThenElse(codegen, 
                exchangeWasUnmatched(buildMarker), [&]() {
                    // LeftSingle shares the helper with the padded rows of the later scan.
                    // LeftSingleInner has no such rows and consumes in place.
                    if (type == T::LeftSingle)
                        emitViaJoined(consumer, leftIUs, rightIUs, requiredIUs, joined);
                    else {
                        ConsumerContext copy(consumer);
                        copy.consume();
                    } }, [&]() { emitSingleViolation(codegen); });
            break;
        case T::RightSingle:
        case T::RightSingleInner:
            bindBuildValues(consumer);
            // Load and store may be separate steps here, as a probe tuple's candidates are not
            // handled by several workers. The store has to be part of the first branch, so that
            // the next matching candidate finds Matched and raises the violation.
            ifThenElse(codegen, 
                probeUnmatched(), [&]() {
                    storeMarker(codegen, probeMarker, MarkerState::Matched);
                    if (type == T::RightSingle)
                        emitViaJoined(consumer, leftIUs, rightIUs, requiredIUs, joined);
                    else {
                        ConsumerContext copy(consumer);
                        copy.consume();
                    } }, [&]() { emitSingleViolation(codegen); });
            break;
    }
    // Keys that are unique on the build side leave no further partner in the chain
    if (!translator.buildKeysMayRepeat && type != T::RightSemi && type != T::RightAnti) {
        codegen.branch(doneBlock);
        codegen.setInsertBlock(codegen.createBlock("cont"));
    }
}
//---------------------------------------------------------------------------
void JoinTranslator::emitBuildEntryResult(ConsumerContext& consumer, Join& join, IRUInt8 buildMarkerValue, const IUSet* leftIUs, const IUSet* rightIUs, const IUSet* requiredIUs, BindBuildValues bindBuildValues, const HelperFunction* joined)
// Unmatched entries of the preserved build side; every entry of a leftmark join
{
    CodeGen& codegen = *consumer.getContext().codegen;
    JoinType type = join.getType();
    // The caller passes the loaded value, not the address, so all comparisons in this function see
    // the same state.
    IRBool unmatched = buildMarkerValue == markerConstant(codegen, MarkerState::Unmatched);
    switch (type) {
        case T::LeftOuter:
        case T::FullOuter:
        case T::LeftSingle:
            // Matched entries are skipped because emitMatch has already output their pairs during
            // probing.
            ifThen(codegen, unmatched, [&]() {
                ConsumerContext copy(consumer);
                // True although no partner exists: the marker tells whether the left side is
                // present, and the row stems from a build entry.
                if (type == T::FullOuter) bindFullOuterMarker(copy, join, true, requiredIUs);
                bindBuildValues(copy);
                // Together the NULLs for the right side and the values for the left side fill the
                // spill row for "joined", which cannot tell this padded row from a matched pair.
                copy.spillNulls(rightIUs->intersection(*requiredIUs));
                copy.spillIUs(leftIUs->intersection(*requiredIUs));
                joined->call(copy.getContext());
            });
            break;
        case T::LeftAnti:
            // An anti join outputs build values only, so no padding is needed and the consumers'
            // code is emitted in place.
            ifThen(codegen, unmatched, [&]() {
                ConsumerContext copy(consumer);
                bindBuildValues(copy);
                copy.consume();
            });
            break;
        case T::LeftMark: {
            ConsumerContext copy(consumer);
            IU* marker = join.getMarker();
            // State 2 becomes TRUE, state 1 NULL if the marker's type is nullable, and state 0
            // FALSE. The marker IU is dereferenced without a test, so a join of this type must
            // have one.
            copy.bindIU(marker, markValue(codegen, *marker, buildMarkerValue == markerConstant(codegen, MarkerState::Matched), buildMarkerValue == markerConstant(codegen, MarkerState::Unknown)));
            bindBuildValues(copy);
            copy.consume();
            break;
        }
        default: break;
    }
}
//---------------------------------------------------------------------------
void JoinTranslator::emitProbeTupleResult(ConsumerContext& consumer, Join& join, IRPtr probeMarker, const IUSet* leftIUs, const IUSet* rightIUs, const IUSet* requiredIUs, const HelperFunction* joined, uint32_t markMode)
// Unmatched probe tuples of the preserved probe side; every probe tuple of a rightmark join
{
    CodeGen& codegen = *consumer.getContext().codegen;
    JoinType type = join.getType();
    switch (type) {
        case T::RightOuter:
        case T::FullOuter:
        case T::RightSingle:
            // Runs after the tuple's candidates, when the marker is final. Matched tuples have
            // already been output through the same helper.
            ifThen(codegen, loadMarker(codegen, probeMarker) == markerConstant(codegen, MarkerState::Unmatched), [&]() {
                ConsumerContext copy(consumer);
                // False, because the row has no build entry; this is the one case in which the
                // marker of a full outer join is false.
                if (type == T::FullOuter) bindFullOuterMarker(copy, join, false, requiredIUs);
                copy.spillNulls(leftIUs->intersection(*requiredIUs));
                copy.spillIUs(rightIUs->intersection(*requiredIUs));
                joined->call(copy.getContext());
            });
            break;
        case T::RightAnti:
            ifThen(codegen, loadMarker(codegen, probeMarker) == markerConstant(codegen, MarkerState::Unmatched), [&]() {
                ConsumerContext copy(consumer);
                copy.consume();
            });
            break;
        case T::RightMark: {
            IRUInt8 marker = loadMarker(codegen, probeMarker);
            ConsumerContext copy(consumer);
            IU* markerIU = join.getMarker();
            // Unknown is stored only when markMode is 1. Otherwise the flag stays absent and
            // markValue yields a plain TRUE or FALSE.
            IRBool isNull = (markMode == 1) ? (marker == markerConstant(codegen, MarkerState::Unknown)) : IRBool();
            copy.bindIU(markerIU, markValue(codegen, *markerIU, marker == markerConstant(codegen, MarkerState::Matched), isNull));
            copy.consume();
            break;
        }
        // Types such as Inner and RightSemi have produced all their output in emitMatch, so
        // nothing remains for the probe tuple.
        default: break;
    }
}
//---------------------------------------------------------------------------
void JoinTranslator::generateJoinedFunction(OperatorTranslator& translator, const HelperFunction& joined, const IUSet& requiredIUs)
// The consumers' code, once; returns true unless it ended terminated
{
    CompilationContext& context = *translator.context;
    CodeGen& codegen = *context.codegen;
    StepFunctionScope function(context, joined);
    uint32_t done = codegen.createBlock("joinedDone");
    {
        // The done block is handed to the scope as well as used by the final branch. The inner
        // braces end the scope before code is emitted into that block.
        IUScope scope(context, translator.pipeline, done);
        ConsumerContext consumer(scope, &translator);
        // Reads the values that the callers spilled, so each path that calls "joined" must first
        // have written every required IU, as a value or as NULL.
        consumer.bindRequiredIUs(requiredIUs);
        consumer.consume();
        codegen.branch(done);
    }
    codegen.setInsertBlock(done);
    // The return is added only if the block is still open, since a block must not get a second
    // terminator.
    if (!codegen.isTerminated()) codegen.returnValue(IRBool(codegen, true));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
