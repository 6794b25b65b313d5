#include "cts/codegen/algebra/setops/SetOperationTranslator.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/setops/SetOperation.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/aggregation/PreaggregationCode.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/ValuePacking.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/operator/AggregationTarget.hpp"
#include "rts/operator/Preaggregation.hpp"
#include "rts/operator/SetOperationStates.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <cstddef>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char* setOperationTranslatorSource = "cts/codegen/algebra/setops/SetOperationTranslator";
//---------------------------------------------------------------------------
using Operation = SetOperation::Operation;
//---------------------------------------------------------------------------
/// Bytes of the state record of an operation
uint32_t stateSizeOf(Operation operation)
// Union keeps no state
{
    switch (operation) {
        case Operation::IntersectAll: return sizeof(IntersectAll);
        case Operation::Intersect: return sizeof(Intersect);
        case Operation::ExceptAll: return sizeof(ExceptAll);
        case Operation::Except: return sizeof(Except);
        default: return 0;
    }
}
//---------------------------------------------------------------------------
/// A field of the state record of an entry payload
struct StateField {
    /// The payload
    IRPtr payload;
    /// Byte offset of the field in the payload
    int32_t offset;
    /// The field's IR type
    IRTypeKind kind;

    /// Emits the load
    uint32_t load() const { return IRBytePtr(payload.codegen, payload.id, offset).load(0, IRType(kind)); }
    /// Emits the store
    void store(IRValue value) const { IRBytePtr(payload.codegen, payload.id, offset).store(0, IRType(kind), value); }
};
//---------------------------------------------------------------------------
/// The state of a group emitted k times: the loop "duplicates"
struct DuplicatesLoop {
    /// The number of emissions
    IRInt64 count;
    /// Emits one emission
    const std::function<void()>* emit;
    /// The carried loop counter
    uint32_t values[1];
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
SetOperationTranslator::SetOperationTranslator(CompilationContext& context, SetOperation* op, Pipeline* parent, IUSet* /*requiredIUs*/)
    : ParallelTranslator(context, op, parent->addSource(this, Pipeline::useParallelInput(op)))
// Input i (with its "mergeSets") is complete before input i + 1 runs
{
    inputMap.max_load_factor(0.9f);
    auto& arguments = op->getArguments();
    std::vector<Pipeline*> pipelines;
    for (size_t index = 0; index < arguments.size(); ++index) {
        inputPipelines.push_back(std::make_unique<Pipeline>(this, 0, nullptr));
        pipelines.push_back(inputPipelines.back().get());
    }
    {
        StateObjectBatch batch(context, pipelines);
        for (uint32_t index = 0; index < arguments.size(); ++index) {
            const SetOperation::Argument& argument = arguments[index];
            Pipeline* input = pipelines[index];
            IUSet used;
            for (auto& column : argument.columns) column->collectIUs(used);
            context.createTranslator(argument.input.get(), input, std::move(used));
            uint32_t offset = input->allocateLocalState(sizeof(Preaggregation), alignof(Preaggregation));
            inputMap.emplace(input, InputSlot{offset, index});
            for (auto& column : argument.columns) context.createExpressionTranslator(column.get(), input);
        }
    }
    Pipeline* previous = nullptr;
    for (Pipeline* input : pipelines) {
        parent->addInputPipeline(input, previous);
        previous = input;
    }
    stateSize = stateSizeOf(op->getOperation());
    std::vector<TypeWord> types;
    for (auto& column : op->getColumns()) types.push_back(column.iu->type);
    row.setTypes(types.data(), static_cast<uint32_t>(types.size()));
    targetOffset = context.allocateState(sizeof(AggregationTarget), alignof(AggregationTarget));
}
//---------------------------------------------------------------------------
SetOperationTranslator::~SetOperationTranslator()
// The row layout, then the owned pipelines
{
}
//---------------------------------------------------------------------------
SetOperation& SetOperationTranslator::setOperation() const
// The operator
{
    return static_cast<SetOperation&>(*op);
}
//---------------------------------------------------------------------------
std::string SetOperationTranslator::displayName()
// The operator's name
{
    return "setoperation";
}
//---------------------------------------------------------------------------
IRPtr SetOperationTranslator::target() const
// In the global state
{
    return context->statePointer(targetOffset);
}
//---------------------------------------------------------------------------
const SetOperationTranslator::InputSlot& SetOperationTranslator::inputOf(const Pipeline& pipeline) const
// Only the input pipelines have a slot
{
    auto iter = inputMap.find(&pipeline);
    if (iter == inputMap.end()) throw RuntimeException(sqlstate::InternalError, sourceMessage(setOperationTranslatorSource, "Input pipelines for SetOperation not set up properly."));
    return iter->second;
}
//---------------------------------------------------------------------------
uint32_t SetOperationTranslator::stateOffset() const
// The run-time tables keep entries 8-byte aligned, so the state follows the padded row
{
    return static_cast<uint32_t>(Preaggregation::paddedEntrySize(row.getTotalSize()));
}
//---------------------------------------------------------------------------
uint64_t SetOperationTranslator::payloadSize() const
// A multiple of 8, as the run-time tables require
{
    return Preaggregation::paddedEntrySize(uint64_t(stateOffset()) + stateSize);
}
//---------------------------------------------------------------------------
void SetOperationTranslator::setupGlobalState()
// Entries of the row and the state
{
    emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::init, {target().id, IRUInt64(*context->codegen, payloadSize()).id});
}
//---------------------------------------------------------------------------
void SetOperationTranslator::cleanupGlobalState()
// Releases tables and entries
{
    emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::destroy, {target().id});
}
//---------------------------------------------------------------------------
void SetOperationTranslator::initializeLocalState(Pipeline& pipeline)
// Nothing for the parent pipeline
{
    if (&pipeline == this->pipeline) return;
    CodeGen& codegen = *context->codegen;
    emitRuntimeCall(codegen, Preaggregation::Descriptors::init, {pipeline.localStatePointer(*context, inputOf(pipeline).localOffset).id, IRUInt64(codegen, payloadSize()).id});
}
//---------------------------------------------------------------------------
void SetOperationTranslator::destroyLocalState(Pipeline& pipeline)
// Nothing for the parent pipeline
{
    if (&pipeline == this->pipeline) return;
    emitRuntimeCall(*context->codegen, Preaggregation::Descriptors::destroy, {pipeline.localStatePointer(*context, inputOf(pipeline).localOffset).id});
}
//---------------------------------------------------------------------------
void SetOperationTranslator::finishPlan(Pipeline& pipeline)
// Between the passes of a recursive query
{
    if (&pipeline == this->pipeline) return;
    emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::clear, {target().id});
}
//---------------------------------------------------------------------------
std::vector<SQLValue> SetOperationTranslator::loadRow(IRPtr payload, uint8_t flag) const
// The row starts the payload
{
    std::vector<SQLValue> values;
    row.loadRow(values, flag, IRBytePtr(payload.codegen, payload.id, 0));
    return values;
}
//---------------------------------------------------------------------------
void SetOperationTranslator::compareRows(const std::vector<SQLValue>& left, const std::vector<SQLValue>& right, uint32_t different) const
// Null-safe, under the columns' collations
{
    if (left.empty()) return;
    std::vector<Collation> collations;
    for (auto& column : setOperation().getColumns()) collations.push_back(column.collation);
    combineConditions(left.data(), right.data(), collations.data(), static_cast<uint32_t>(left.size()), different);
}
//---------------------------------------------------------------------------
void SetOperationTranslator::initializeState(IRPtr payload, uint32_t index) const
// Counters start at one tuple of this input; flags only mean something for input 0
{
    CodeGen& codegen = *payload.codegen;
    auto offset = static_cast<int32_t>(stateOffset());
    switch (setOperation().getOperation()) {
        case Operation::IntersectAll:
            StateField{payload, offset + int32_t(offsetof(IntersectAll, counts)), IRTypeKind::Int64}.store(IRInt64(codegen, int64_t(1)));
            StateField{payload, offset + int32_t(offsetof(IntersectAll, counts) + 8), IRTypeKind::Int64}.store(IRInt64(codegen, int64_t(0)));
            StateField{payload, offset + int32_t(offsetof(IntersectAll, lastInput)), IRTypeKind::Int32}.store(IRUInt32(codegen, 0u));
            break;
        case Operation::ExceptAll: StateField{payload, offset + int32_t(offsetof(ExceptAll, count)), IRTypeKind::Int64}.store(IRInt64(codegen, int64_t(1))); break;
        case Operation::Intersect:
            if (index == 0) StateField{payload, offset + int32_t(offsetof(Intersect, lastInput)), IRTypeKind::Int32}.store(IRUInt32(codegen, 0u));
            break;
        case Operation::Except:
            if (index == 0) StateField{payload, offset + int32_t(offsetof(Except, keep)), IRTypeKind::Int8}.store(IRUInt8(codegen, uint8_t(1)));
            break;
        default: break;
    }
}
//---------------------------------------------------------------------------
void SetOperationTranslator::countTuple(IRPtr payload) const
// Only the counting operations count within one input
{
    CodeGen& codegen = *payload.codegen;
    auto offset = static_cast<int32_t>(stateOffset());
    Operation operation = setOperation().getOperation();
    if (operation != Operation::IntersectAll && operation != Operation::ExceptAll) return;
    static_assert(offsetof(IntersectAll, counts) == 0 && offsetof(ExceptAll, count) == 0);
    StateField count{payload, offset, IRTypeKind::Int64};
    count.store(IRInt64(&codegen, count.load()) + int64_t(1));
}
//---------------------------------------------------------------------------
void SetOperationTranslator::mergeState(IRPtr existing, IRPtr added, uint32_t index) const
// T is the target's state, F the fragment's; index is the input
{
    CodeGen& codegen = *existing.codegen;
    auto offset = static_cast<int32_t>(stateOffset());
    switch (setOperation().getOperation()) {
        case Operation::ExceptAll: {
            StateField total{existing, offset + int32_t(offsetof(ExceptAll, count)), IRTypeKind::Int64};
            IRInt64 current(&codegen, total.load()), other(&codegen, StateField{added, offset + int32_t(offsetof(ExceptAll, count)), IRTypeKind::Int64}.load());
            total.store(index == 0 ? current + other : current - other);
            break;
        }
        case Operation::Except:
            if (index > 0) StateField{existing, offset + int32_t(offsetof(Except, keep)), IRTypeKind::Int8}.store(IRUInt8(codegen, uint8_t(0)));
            break;
        case Operation::Intersect: {
            if (index == 0) break;
            // A second fragment of the same input finds index and changes nothing
            StateField last{existing, offset + int32_t(offsetof(Intersect, lastInput)), IRTypeKind::Int32};
            IRUInt32 current(&codegen, last.load());
            last.store(IRUInt32(&codegen, (current == index - 1).select(IRUInt32(codegen, index).id, current.id)));
            break;
        }
        case Operation::IntersectAll: {
            StateField first{existing, offset + int32_t(offsetof(IntersectAll, counts)), IRTypeKind::Int64};
            StateField second{existing, offset + int32_t(offsetof(IntersectAll, counts) + 8), IRTypeKind::Int64};
            StateField last{existing, offset + int32_t(offsetof(IntersectAll, lastInput)), IRTypeKind::Int32};
            IRInt64 tuples(&codegen, StateField{added, offset + int32_t(offsetof(IntersectAll, counts)), IRTypeKind::Int64}.load());
            if (index == 0) {
                first.store(IRInt64(&codegen, first.load()) + tuples);
                break;
            }
            if (index == 1) {
                second.store(IRInt64(&codegen, second.load()) + tuples);
                last.store(IRUInt32(codegen, 1u));
                break;
            }
            // Input i counts in slot i % 2; the other slot keeps the minimum over the inputs before
            StateField counter = (index % 2) ? second : first, minimum = (index % 2) ? first : second;
            IRUInt32 lastInput(&codegen, last.load());
            IRInt64 count(&codegen, counter.load()), least(&codegen, minimum.load());
            IRBool same = lastInput == index, previous = lastInput == index - 1;
            IRInt64 smaller(&codegen, (count < least).select(count.id, least.id));
            // A group missing from an input between keeps 0 as its minimum
            IRInt64 carried(&codegen, previous.select(smaller.id, IRInt64(codegen, int64_t(0)).id));
            minimum.store(IRInt64(&codegen, same.select(least.id, carried.id)));
            counter.store(IRInt64(&codegen, same.select((count + tuples).id, tuples.id)));
            last.store(IRUInt32(codegen, index));
            break;
        }
        default: break;
    }
}
//---------------------------------------------------------------------------
void SetOperationTranslator::consume(ConsumerContext& consumer)
// Into the worker's Preaggregation of the running input
{
    const InputSlot& slot = inputOf(*consumer.scope->pipeline);
    CodeGen& codegen = *context->codegen;
    SetOperation& operation = setOperation();
    const SetOperation::Argument& argument = operation.getArguments()[slot.index];
    auto& columns = operation.getColumns();
    std::vector<TransientValue> owned;
    owned.reserve(columns.size());
    std::vector<SQLValue> values;
    std::vector<PackedValue> packed;
    for (uint32_t index = 0; index < columns.size(); ++index) {
        owned.push_back(consumer.evaluateAs(argument.columns[index].get(), columns[index].iu->type, nullptr, nullptr));
        values.push_back(owned.back().value);
        packed.push_back({values.back(), columns[index].collation});
    }
    IRUInt64 hash = packed.empty() ? IRUInt64(codegen, 0ull) : IRUInt64(&codegen, generateValuePacking(codegen, packed.data(), static_cast<uint32_t>(packed.size()), true).id);
    uint32_t index = slot.index;
    insertIntoPreaggregation(
        codegen, consumer.scope->pipeline->localStatePointer(*context, slot.localOffset), hash,
        [&](IRPtr payload) {
            row.storeRow(values.data(), IRBytePtr(payload.codegen, payload.id, 0));
            initializeState(payload, index);
        },
        [&](IRPtr payload, uint32_t different) {
            compareRows(values, loadRow(payload, 1), different);
            countTuple(payload);
        });
}
//---------------------------------------------------------------------------
void SetOperationTranslator::afterPipeline(Pipeline& pipeline)
// The hand-over of the workers' entries, then "mergeSets"
{
    if (&pipeline == this->pipeline) return;
    const InputSlot& slot = inputOf(pipeline);
    CodeGen& codegen = *context->codegen;
    emitRuntimeCall(codegen, AggregationTarget::Descriptors::exchangeTables, {target().id, context->globalState().id, IRUInt64(codegen, uint64_t(slot.localOffset)).id});
    uint32_t index = slot.index;
    // Groups that input 0 did not bring can never be emitted, except by a union
    bool insert = setOperation().getOperation() == Operation::Union || index == 0;
    pipeline.addStep(
        *context, this, "mergeSets", [this](IRPtr job) { emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::setupAggregateJob, {target().id, job.id}); },
        [this, index, insert](ConsumerContext&, IRPtr morsel) {
            mergeFragmentChunks(
                *context->codegen, morsel, payloadSize() + 16, insert,
                [this, index](IRPtr existing, IRPtr added, uint32_t different) {
                    IRPtr left = entryPayload(existing), right = entryPayload(added);
                    compareRows(loadRow(left, 1), loadRow(right, 1), different);
                    mergeState(left, right, index);
                },
                false);
        },
        [](IRPtr) {});
}
//---------------------------------------------------------------------------
void SetOperationTranslator::produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream)
// Only the update of a continuous view produces this way
{
    if (static_cast<const SetOperation&>(*op).getOperation() != SetOperation::Operation::Union && readsStream(op)) throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(setOperationTranslatorSource, "INTERSECT and EXCEPT over a stream are not supported in a continuous view"));
    ParallelTranslator::produce(deferred, streamPipelines, streamInitSteps, dependsOnStream);
}
//---------------------------------------------------------------------------
void SetOperationTranslator::setupJob(IRPtr jobArea)
// Runs of chain heads of the partitions' tables
{
    emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::setupScanJob, {target().id, jobArea.id});
}
//---------------------------------------------------------------------------
void SetOperationTranslator::produceMorsel(ConsumerContext& consumer, IRPtr localState)
// The operator's own IUs
{
    produceGroups(consumer, localState, nullptr);
}
//---------------------------------------------------------------------------
IRInt64 SetOperationTranslator::emitCount(IRPtr payload) const
// Only groups present in every input count for INTERSECT [ALL]
{
    CodeGen& codegen = *payload.codegen;
    auto offset = static_cast<int32_t>(stateOffset());
    auto last = static_cast<uint32_t>(setOperation().getArguments().size() - 1);
    IRInt64 one(codegen, int64_t(1)), zero(codegen, int64_t(0));
    switch (setOperation().getOperation()) {
        case Operation::Intersect: {
            IRUInt32 lastInput(&codegen, StateField{payload, offset + int32_t(offsetof(Intersect, lastInput)), IRTypeKind::Int32}.load());
            return IRInt64(&codegen, (lastInput == last).select(one.id, zero.id));
        }
        case Operation::Except: {
            IRUInt8 keep(&codegen, StateField{payload, offset + int32_t(offsetof(Except, keep)), IRTypeKind::Int8}.load());
            return IRInt64(&codegen, (keep != uint8_t(0)).select(one.id, zero.id));
        }
        case Operation::ExceptAll: return IRInt64(&codegen, StateField{payload, offset + int32_t(offsetof(ExceptAll, count)), IRTypeKind::Int64}.load());
        case Operation::IntersectAll: {
            IRInt64 first(&codegen, StateField{payload, offset + int32_t(offsetof(IntersectAll, counts)), IRTypeKind::Int64}.load());
            if (last == 0) return first;
            IRInt64 second(&codegen, StateField{payload, offset + int32_t(offsetof(IntersectAll, counts) + 8), IRTypeKind::Int64}.load());
            IRUInt32 lastInput(&codegen, StateField{payload, offset + int32_t(offsetof(IntersectAll, lastInput)), IRTypeKind::Int32}.load());
            IRInt64 smaller(&codegen, (first < second).select(first.id, second.id));
            // A group that the last input lacks has no merge for it and would keep the counts of the inputs before
            return IRInt64(&codegen, (lastInput == last).select(smaller.id, zero.id));
        }
        default: return one;
    }
}
//---------------------------------------------------------------------------
void SetOperationTranslator::produceGroups(ConsumerContext& consumer, IRPtr morsel, const IURenames* renames)
// Each group emitted 0, 1 or k times
{
    CodeGen& codegen = *context->codegen;
    uint8_t flag = insideStateObjectScope ? 1 : 2;
    scanAggregationTargetMorsel(codegen, morsel, [&](IRPtr payload) {
        std::vector<SQLValue> values = loadRow(payload, flag);
        std::function<void()> emit = [&]() {
            ConsumerContext tuple(consumer);
            auto& columns = setOperation().getColumns();
            for (uint32_t index = 0; index < columns.size(); ++index) tuple.bindRenamed(renames, columns[index].iu.get(), values[index]);
            tuple.consume();
        };
        if (setOperation().getOperation() == Operation::Union) {
            emit();
            return;
        }
        DuplicatesLoop state{emitCount(payload), &emit, {}};
        const CodeGen::CarriedValue counter[] = {{IRInt64(codegen, int64_t(0)).id, "loopCounter"}};
        uint32_t phis[1];
        codegen.loopWithValues("duplicates", IRInt64(codegen, int64_t(0)) < state.count, 1, counter, state.values, phis, [loop = &state](LoopContext&) {
            IRInt64 current(loop->count.codegen, loop->values[0]);
            (*loop->emit)();
            IRInt64 next = current + int64_t(1);
            loop->values[0] = next.id;
            return CodeGen::LoopBodyResult{next < loop->count, 0};
        });
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
