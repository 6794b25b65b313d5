#include "cts/codegen/algebra/sort/SortTranslator.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/setops/Iteration.hpp"
#include "cts/algebra/sort/Sort.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/tuples/SQLValueVector.hpp"
#include "cts/codegen/algebra/sort/SortPartitionFunction.hpp"
#include "cts/codegen/algebra/tuples/TransientValueVector.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "cts/ir/IRType.hpp"
#include "infra/util/Setting.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include "rts/operator/SortOperator.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include <cstring>
#include <limits>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
TypedSetting<uint32_t> generatePartitionerSetting("generatepartitioner", "Generate partitioning logic", 1);
TypedSetting<bool> sortInPlaceSetting("sortinplace", "Sort tuples < 64B in place instead of indirectly.", true);
//---------------------------------------------------------------------------
/// The largest tuple sorted in place
constexpr uint32_t maxInPlaceSize = 64;
/// With generatepartitioner 1, the partition function is generated above this input estimate
constexpr double partitionerEstimateThreshold = 1000.0;
/// The bytes of "sortDescriptor" that generated code hands to SortOperator::init
constexpr uint32_t sortDescriptorSize = 37;
static_assert(offsetof(SortOperator::SortDescriptor, perGroupLimit) + 1 == sortDescriptorSize);
/// The sort translator's kind
constexpr int32_t sortTranslatorKind = 2;
//---------------------------------------------------------------------------
/// Does the setting generatepartitioner ask for the partition function at this input estimate?
bool wantsPartitioner(double estimate)
// 0 never, 1 above 1000 estimated rows, anything else always
{
    uint32_t setting = generatePartitionerSetting.get();
    if (setting == 0) return false;
    if (setting == 1) return estimate > partitionerEstimateThreshold;
    return true;
}
//---------------------------------------------------------------------------
/// Does the sort keep only its first offset + limit tuples in a heap per worker?
bool keepsTopK(const Sort& sort)
// Order groups and DISTINCT need every tuple
{
    return sort.limit && sort.orderGroups.empty() && !sort.distinct;
}
//---------------------------------------------------------------------------
/// Lets a recursive UNION ALL that feeds a limit without order, through
/// maps only, stop once its result holds the tuples the limit reads: its
/// fixpoint may be infinite
void boundIteration(Sort& sort)
// The maps keep the tuple count
{
    if (!keepsTopK(sort) || !sort.order.empty()) return;
    Operator* input = sort.getInput(0);
    while (input->getKind() == OperatorKind::Map) input = static_cast<Map*>(input)->getInput(0);
    if (input->getKind() != OperatorKind::Iteration) return;
    auto* iteration = static_cast<Iteration*>(input);
    if (!iteration->isUnionAll()) return;
    uint64_t bound = sort.limit + sort.offset;
    iteration->rowBound = bound < sort.limit ? 0 : bound;
}
//---------------------------------------------------------------------------
/// Loads the keys of a stored tuple (value flag 1)
void loadStoredKeys(const TupleLayoutVariant& layout, IRBytePtr tuple, SQLValueVector& values)
// Either kind of layout
{
    if (layout.isSerialized())
        layout.serialized().loadKeys(values, 1, tuple);
    else
        layout.fixed().loadKeys(values, 1, tuple);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
SortTranslator::SortTranslator(CompilationContext& context, Sort* op, Pipeline* pipeline, IUSet* requiredIUs)
    : ParallelTranslator(context, op, pipeline->addSource(this, Pipeline::useParallelInput(op))), inputPipeline(std::make_unique<Pipeline>(this, 0, nullptr))
// The layout before the required set grows by the keys' IUs; the input's
// translator, the state and then the key expressions' translators
{
    IUSet required;
    if (requiredIUs) required = std::move(*requiredIUs);
    std::vector<TupleLayoutBase::Key> keys;
    for (auto& group : op->orderGroups) keys.push_back({group.get(), group->getType()});
    for (auto& criterion : op->order) keys.push_back({criterion.value.get(), criterion.value->getType()});
    layout.computeLayout(keys.data(), static_cast<uint32_t>(keys.size()), required, true);
    for (auto& criterion : op->order) criterion.value->collectIUs(required);
    for (auto& group : op->orderGroups) group->collectIUs(required);
    boundIteration(*op);
    {
        StateObjectGuard guard(context, inputPipeline.get(), false);
        IUSet inputRequired(required);
        context.createTranslator(op->getInput(0), inputPipeline.get(), std::move(inputRequired));
    }
    pipeline->addInputPipeline(inputPipeline.get(), nullptr);
    sortStateOffset = context.allocateState(sizeof(SortOperator), alignof(SortOperator));
    if (keepsTopK(*op) && op->order.empty()) storedCountOffset = context.allocateState(sizeof(uint64_t), alignof(uint64_t));
    localSortStateOffset = inputPipeline->allocateLocalState(sizeof(SortOperator), alignof(SortOperator));
    for (auto& criterion : op->order) context.createExpressionTranslator(criterion.value.get(), inputPipeline.get());
    for (auto& group : op->orderGroups) context.createExpressionTranslator(group.get(), inputPipeline.get());

    generatePartitioner = wantsPartitioner(op->getInput(0)->getCardinality());
    // The top-k heap holds tuple addresses, which the in-place layout moves
    if (generatePartitioner && !layout.isSerialized() && !keepsTopK(*op)) inPlaceSize = sortInPlaceSize(layout.fixed().getSize());
    // The root pipeline hands its tuples to the client in the order they
    // arrive unless its output numbers the morsels
    Pipeline* root = context.pipelines.empty() ? nullptr : context.pipelines.front();
    singleMorselOutput = this->pipeline == root && !this->pipeline->outputMorselObserver();
}
//---------------------------------------------------------------------------
SortTranslator::~SortTranslator()
// The layout, then the owned pipeline
{
}
//---------------------------------------------------------------------------
int32_t SortTranslator::translatorKind()
// A sort
{
    return sortTranslatorKind;
}
//---------------------------------------------------------------------------
std::vector<SortKeyInfo> SortTranslator::keyInfos() const
// Order groups ascending without collation; the criteria as given, typed by their stored attribute
{
    const Sort& sort = static_cast<const Sort&>(*op);
    const TupleLayoutBase& base = layout.base();
    std::vector<SortKeyInfo> infos;
    auto groups = static_cast<uint32_t>(sort.orderGroups.size());
    for (uint32_t p = 0; p < base.keyPositionCount(); ++p) {
        SortKeyInfo info;
        info.type = base.attributes[base.keyOrder[p]].type;
        if (p >= groups) {
            const SortSpec& criterion = sort.order[p - groups];
            info.descending = criterion.descending;
            info.nullsFirst = criterion.nullsFirst;
            info.collation = criterion.collation;
        }
        infos.push_back(info);
    }
    return infos;
}
//---------------------------------------------------------------------------
void SortTranslator::generateFunctions()
// "compare" over all key positions, "partition" as the setting and the
// estimate decide, the equality tests for DISTINCT and order groups
{
    CodeGen& codegen = *context->codegen;
    const Sort& sort = static_cast<const Sort&>(*op);
    std::vector<SortKeyInfo> infos = keyInfos();
    auto n = static_cast<uint32_t>(infos.size());
    auto groups = static_cast<uint32_t>(sort.orderGroups.size());
    const std::vector<uint32_t>& keyOrder = layout.base().keyOrder;
    SortLoadBothKeys loadBoth = [this](IRBytePtr left, IRBytePtr right, SQLValueVector& leftValues, SQLValueVector& rightValues) {
        loadStoredKeys(layout, left, leftValues);
        loadStoredKeys(layout, right, rightValues);
    };
    SortKeyValue keyValue = [&keyOrder](const SQLValueVector& values, uint32_t p) -> const SQLValue& { return values[keyOrder[p]]; };
    compareFunction = generateCompareFunction(codegen, n, loadBoth, infos.data(), keyValue);
    if (generatePartitioner) {
        SortLoadKeys loadOne = [this](IRBytePtr tuple, SQLValueVector& values) { loadStoredKeys(layout, tuple, values); };
        SQLValueVector pivot, element;
        partitionFunction = generatePartitionFunction(codegen, n, infos.data(), loadOne, keyValue, !sort.duplicateFree, pivot, element, inPlaceSize);
    }
    if (sort.distinct) isDuplicateFunction = generateKeyEqualityFunction(codegen, "isDuplicate", groups + sort.distinct, loadBoth, infos.data(), keyValue);
    if (groups) isSameGroupFunction = generateKeyEqualityFunction(codegen, "isSameGroup", groups, loadBoth, infos.data(), keyValue);
}
//---------------------------------------------------------------------------
uint64_t SortTranslator::deliveredEnd() const
// The sum saturates
{
    const Sort& sort = static_cast<const Sort&>(*op);
    if (!sort.limit) return 0;
    uint64_t end = sort.offset + sort.limit;
    return end < sort.offset ? std::numeric_limits<uint64_t>::max() : end;
}
//---------------------------------------------------------------------------
IRPtr SortTranslator::buildSortDescriptor() const
// The 37 bytes that SortOperator::init reads
{
    const Sort& sort = static_cast<const Sort&>(*op);
    return emitSortDescriptor(*context->codegen, compareFunction, partitionFunction, isDuplicateFunction, isSameGroupFunction, sort.offset, deliveredEnd(), inPlaceSize, !sort.orderGroups.empty());
}
//---------------------------------------------------------------------------
IRPtr SortTranslator::emitSortDescriptor(CodeGen& codegen, uint32_t comparator, uint32_t partitioner, uint32_t equality, uint32_t peer, uint64_t offset, uint64_t end, uint32_t inPlaceSize, bool perGroupLimit)
// The fields at their offsets in SortOperator::SortDescriptor
{
    using Descriptor = SortOperator::SortDescriptor;
    uint8_t bytes[sortDescriptorSize] = {};
    std::memcpy(bytes + offsetof(Descriptor, comparator), &comparator, 4);
    std::memcpy(bytes + offsetof(Descriptor, partitioner), &partitioner, 4);
    std::memcpy(bytes + offsetof(Descriptor, equality), &equality, 4);
    std::memcpy(bytes + offsetof(Descriptor, peer), &peer, 4);
    std::memcpy(bytes + offsetof(Descriptor, offset), &offset, 8);
    std::memcpy(bytes + offsetof(Descriptor, limit), &end, 8);
    std::memcpy(bytes + offsetof(Descriptor, tupleSize), &inPlaceSize, 4);
    bytes[offsetof(Descriptor, perGroupLimit)] = perGroupLimit ? 1 : 0;
    static constexpr char name[] = "sortDescriptor";
    return codegen.globalData(bytes, sizeof(bytes), sizeof(name) - 1, name);
}
//---------------------------------------------------------------------------
void SortTranslator::setupGlobalState()
// init(global operator, global state, "sortDescriptor"), then the count
{
    emitRuntimeCall(*context->codegen, SortOperator::Descriptors::init, {context->statePointer(sortStateOffset).id, context->globalState().id, buildSortDescriptor().id});
    clearStoredCount();
}
//---------------------------------------------------------------------------
void SortTranslator::clearStoredCount()
// Only a plain LIMIT has the count
{
    if (storedCountOffset) context->statePointer(storedCountOffset).store(IRType(IRTypeKind::Int64), IRUInt64(*context->codegen, uint64_t(0)));
}
//---------------------------------------------------------------------------
void SortTranslator::cleanupGlobalState()
// Frees runs, arrays and tuple memory
{
    emitRuntimeCall(*context->codegen, SortOperator::Descriptors::destroy, {context->statePointer(sortStateOffset).id});
}
//---------------------------------------------------------------------------
void SortTranslator::initializeLocalState(Pipeline& target)
// Only the input pipeline has a thread-local operator
{
    if (&target != inputPipeline.get()) return;
    emitRuntimeCall(*context->codegen, SortOperator::Descriptors::init, {inputPipeline->localStatePointer(*context, localSortStateOffset).id, context->globalState().id, buildSortDescriptor().id});
}
//---------------------------------------------------------------------------
void SortTranslator::destroyLocalState(Pipeline& target)
// Only the input pipeline has a thread-local operator
{
    if (&target != inputPipeline.get()) return;
    emitRuntimeCall(*context->codegen, SortOperator::Descriptors::destroy, {inputPipeline->localStatePointer(*context, localSortStateOffset).id});
}
//---------------------------------------------------------------------------
void SortTranslator::afterPipeline(Pipeline& target)
// Local sorts in parallel, the serial donation, the partition-wise merge,
// then the duplicate and order-group passes over the merged order
{
    if (&target != inputPipeline.get()) return;
    const Sort& sort = static_cast<const Sort&>(*op);
    inputPipeline->addPerObjectStep(*context, this, localSortStateOffset, "sortLocal", [this](ConsumerContext&, IRPtr local) {
        emitRuntimeCall(*context->codegen, SortOperator::Descriptors::sortLocal, {local.id});
        if (static_cast<const Sort&>(*op).distinct) emitRuntimeCall(*context->codegen, SortOperator::Descriptors::eliminateDuplicates, {local.id});
    });
    Pipeline::forEachThreadState(*context, [this]() {
        emitRuntimeCall(*context->codegen, SortOperator::Descriptors::donateTupleMemory, {inputPipeline->localStatePointer(*context, localSortStateOffset).id, context->statePointer(sortStateOffset).id});
    });
    CodeGen& codegen = *context->codegen;
    emitRuntimeCall(codegen, SortOperator::Descriptors::prepareSortGlobal, {context->statePointer(sortStateOffset).id});
    inputPipeline->addStep(
        *context, this, "sortGlobal", [this](IRPtr job) { emitRuntimeCall(*context->codegen, SortOperator::Descriptors::setupGlobalSortJob, {job.id, context->statePointer(sortStateOffset).id}); },
        [this](ConsumerContext&, IRPtr morsel) {
            CodeGen& codegen = *context->codegen;
            IRUInt32 partition(&codegen, morsel.load(IRType(IRTypeKind::Int32)));
            emitRuntimeCall(codegen, SortOperator::Descriptors::sortGlobal, {context->statePointer(sortStateOffset).id, partition.id});
        },
        [](IRPtr) {});
    IRPtr global = context->statePointer(sortStateOffset);
    if (sort.distinct) emitRuntimeCall(codegen, SortOperator::Descriptors::eliminateDuplicates, {global.id});
    if (!sort.orderGroups.empty()) emitRuntimeCall(codegen, SortOperator::Descriptors::restrictOrderGroups, {global.id});
    emitRuntimeCall(codegen, SortOperator::Descriptors::finishSortGlobal, {global.id});
}
//---------------------------------------------------------------------------
void SortTranslator::finishPlan(Pipeline& target)
// A re-run of the input pipeline starts from an empty operator
{
    if (&target != inputPipeline.get()) return;
    emitRuntimeCall(*context->codegen, SortOperator::Descriptors::clear, {context->statePointer(sortStateOffset).id});
    clearStoredCount();
}
//---------------------------------------------------------------------------
void SortTranslator::consume(ConsumerContext& consumer)
// Store the tuple; for top-k offer it to the thread's heap. A plain LIMIT
// is reached once all workers together stored offset + limit tuples: the
// delivered rows may be any of the input's, and the merged runs then hold
// them, so no later tuple of any worker is needed. The input pipeline's job
// then stops and the morsel ends; a source that waits for more input (a
// stream) thus ends even when no single worker holds the rows. Once
// reached, no worker stores a tuple any more: a later step of the pipeline
// (the unmatched rows of an outer join) may produce rows that the skipped
// morsels would have ruled out.
{
    CodeGen& codegen = *context->codegen;
    const Sort& sort = static_cast<const Sort&>(*op);
    IRPtr local = inputPipeline->localStatePointer(*context, localSortStateOffset);
    const IRType countType(IRTypeKind::Int64);
    uint64_t end = deliveredEnd();
    uint32_t reached = 0;
    if (storedCountOffset) {
        reached = codegen.createBlock("limitReached");
        uint32_t store = codegen.createBlock("storeTuple");
        IRUInt64 stored(&codegen, context->statePointer(storedCountOffset).atomicLoad(countType));
        codegen.conditionalBranch(stored >= end, reached, store);
        codegen.setInsertBlock(store);
    }
    {
        TransientValueVector values;
        layout.base().prepareValues(consumer, values);
        IRUInt64 size;
        if (layout.isSerialized())
            size = layout.serialized().lazySerializedSize(values);
        else
            size = IRUInt64(codegen, uint64_t(layout.fixed().getSize()));
        IRBytePtr tuple(&codegen, emitRuntimeCall(codegen, SortOperator::Descriptors::storeTuple, {local.id, size.id}).id, 0);
        auto store = [&] {
            if (layout.isSerialized())
                layout.serialized().storeLazyTuple(values, tuple);
            else
                layout.fixed().storeLazyTuple(values, tuple);
        };
        if (!keepsTopK(sort)) {
            store();
            return;
        }
        // Most tuples of a top-k sort are dropped at once: they go in with
        // views of their strings (the values outlive the heap's decision),
        // and only a kept tuple, which never moves, stores copies it owns
        layout.base().evaluateValues(values);
        std::vector<std::pair<uint32_t, uint8_t>> viewed;
        for (uint32_t index = 0; index < values.size(); ++index) {
            SQLValue& value = values[index].value;
            if (!isStringRepresentation(value.type) || value.lifetime == 2) continue;
            viewed.emplace_back(index, value.lifetime);
            value.lifetime = 2;
        }
        store();
        for (auto [index, lifetime] : viewed) values[index].value.lifetime = lifetime;
        IRBool kept(&codegen, emitRuntimeCall(codegen, SortOperator::Descriptors::finishTopKTuple, {local.id}).id);
        if (!viewed.empty()) codegen.ifThenElse(kept, [&store] { store(); }, [] {});
    }
    if (!storedCountOffset) return;
    IRUInt64 before(&codegen, context->statePointer(storedCountOffset).atomicAdd(countType, IRUInt64(codegen, uint64_t(1))));
    uint32_t cont = codegen.createBlock("cont");
    codegen.conditionalBranch(before + uint64_t(1) >= end, reached, cont);
    codegen.setInsertBlock(reached);
    emitRuntimeCall(codegen, ExecutionPlan::Descriptors::stopJob, {context->globalState().id});
    codegen.branch(consumer.scope->exitBlock ? consumer.scope->exitBlock : cont);
    codegen.setInsertBlock(cont);
}
//---------------------------------------------------------------------------
void SortTranslator::setupJob(IRPtr jobArea)
// The delivered positions, as one morsel when the output needs its order
{
    CodeGen& codegen = *context->codegen;
    emitRuntimeCall(codegen, SortOperator::Job::Descriptors::init, {jobArea.id, context->statePointer(sortStateOffset).id, IRBool(codegen, singleMorselOutput).id});
}
//---------------------------------------------------------------------------
void SortTranslator::produceMorsel(ConsumerContext& consumer, IRPtr localState)
// "Tuples" carries "tupleSlot" over [begin, end) of the sorted addresses
{
    CodeGen& codegen = *context->codegen;
    const IRType& morselType = irTypeOfSortOperatorMorsel();
    IRUInt64 begin(&codegen, localState.loadMember(0, morselType));
    IRUInt64 end(&codegen, localState.loadMember(1, morselType));
    IRPtr data = emitGetData(codegen, context->statePointer(sortStateOffset));
    struct TupleLoop {
        SortTranslator* translator;
        ConsumerContext* consumer;
        IRPtr data;
        IRUInt64 end;
        uint32_t values[1];
    } loop{this, &consumer, data, end, {begin.id}};
    CodeGen::CarriedValue carried[] = {{begin.id, "tupleSlot"}};
    uint32_t phis[1];
    codegen.loopWithValues("Tuples", begin != end, 1, carried, loop.values, phis, [loop = &loop](LoopContext&) -> CodeGen::LoopBodyResult {
        SortTranslator& self = *loop->translator;
        CodeGen& codegen = *self.context->codegen;
        IRUInt64 slot(&codegen, loop->values[0]);
        IRBytePtr tuple = loadTuplePointer(loop->data, slot);
        uint8_t flag = self.insideStateObjectScope ? 1 : 2;
        SQLValueVector values;
        if (self.layout.isSerialized())
            self.layout.serialized().loadTuple(values, flag, tuple);
        else
            self.layout.fixed().loadTuple(values, flag, tuple);
        {
            ConsumerContext next(*loop->consumer);
            self.layout.base().bindValues(next, values);
            next.consume();
        }
        IRUInt64 nextSlot = slot + uint64_t(1);
        loop->values[0] = nextSlot.id;
        return {nextSlot != loop->end, 0};
    });
}
//---------------------------------------------------------------------------
uint32_t SortTranslator::sortInPlaceSize(uint32_t size)
// A compile-time decision
{
    return (size <= maxInPlaceSize && sortInPlaceSetting.get()) ? size : 0;
}
//---------------------------------------------------------------------------
IRPtr SortTranslator::emitGetData(CodeGen& codegen, IRPtr sortOperator)
// The array of tuple addresses in sorted order
{
    return IRPtr(&codegen, emitRuntimeCall(codegen, SortOperator::Descriptors::getData, {sortOperator.id}).id);
}
//---------------------------------------------------------------------------
IRBytePtr SortTranslator::loadTuplePointer(IRPtr array, IRUInt64 index)
// Element index of an array of byte pointers
{
    return IRBytePtr(array.codegen, array.loadAtValue(index, IRType(IRTypeKind::Int8, 1)), 0);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
