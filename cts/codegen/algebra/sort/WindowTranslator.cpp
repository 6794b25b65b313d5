/*
 * Generates code for window functions in three phases. While the input pipeline runs, consume
 * copies each row's values into a sort operator local to the worker and leaves the result slots
 * open. After the input, afterPipeline takes the order groups one by one: it sorts the rows on
 * partition and order keys, then runs a parallel step per operation that writes the results into
 * the sorted rows. Last, produceMorsel hands the finished rows to the parent in the order of the
 * last sort. The order of the attributes and of the compare functions ties the phases together, as
 * both are found by counting partitions, groups and operations.
 */
#include "cts/codegen/algebra/sort/WindowTranslator.hpp"
#include "cts/codegen/algebra/sort/WindowCodeSupport.hpp"
#include "cts/algebra/aggregation/Aggregate.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/sort/Window.hpp"
#include "cts/algebra/sort/WindowFunction.hpp"
#include "cts/codegen/algebra/aggregation/AggregateResults.hpp"
#include "cts/codegen/algebra/aggregation/AggregationLogic.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/tuples/SQLValueVector.hpp"
#include "cts/codegen/algebra/sort/SortKeyComparison.hpp"
#include "cts/codegen/algebra/sort/SortPartitionFunction.hpp"
#include "cts/codegen/algebra/sort/SortTranslator.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/ir/CarriedLoop.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/operator/SortOperator.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include "rts/runtime/Value.hpp"
#include <algorithm>
#include <cstring>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace windowcode {
//---------------------------------------------------------------------------
/// Loads one attribute of a materialised row when its IU is first asked for
class RowAttributeProvider final : public IUProvider {
    /// The row layout
    const RowLayout* layout;
    /// The row
    IRBytePtr row;
    /// The attribute
    uint32_t attribute;

    public:
    /// Constructor
    RowAttributeProvider(const RowLayout& layout, IRBytePtr row, uint32_t attribute) : layout(&layout), row(row), attribute(attribute) {}
    /// The attribute with its null indicator; its own null-byte cache, as
    /// the first request may come from any block
    SQLValue provide(ConsumerContext& /*context*/, IU* /*iu*/) override {
        NullByteCache cache(*layout);
        return layout->loadAttribute(row, attribute, cache, 1);
    }
};
//---------------------------------------------------------------------------
RowBinding::RowBinding(const WindowTranslator& translator, ConsumerContext& consumer, IRBytePtr row)
{
    // Binding loads nothing; each provider just remembers its row and attribute. The consumer gets
    // raw pointers to providers this object owns, so the binding has to live as long as the
    // consumer may still ask for an IU. The providers sit behind unique_ptr, so their addresses
    // would hold even if the vector grew.
    providers.reserve(translator.attributeOfIU.size());
    for (auto& [iu, attribute] : translator.attributeOfIU) {
        providers.push_back(std::make_unique<RowAttributeProvider>(translator.tupleLayout, row, attribute));
        consumer.bindIUProvider(const_cast<IU*>(iu), providers.back().get());
    }
}
//---------------------------------------------------------------------------
RowBinding::~RowBinding()
// The providers
{
}
//---------------------------------------------------------------------------
/// a where the condition holds, else b
IRUInt64 choosePosition(IRBool condition, IRUInt64 a, IRUInt64 b)
{
    // Both operands are computed before the select, as no branch is emitted. Callers may therefore
    // pass an operand that has wrapped around, provided the condition picks the other one in that
    // case.
    return IRUInt64(a.codegen, condition.select(a.id, b.id));
}
//---------------------------------------------------------------------------
/// The smaller of two positions
IRUInt64 minimum(IRUInt64 a, IRUInt64 b)
{
    return choosePosition(a < b, a, b);
}
//---------------------------------------------------------------------------
/// The larger of two positions
IRUInt64 maximum(IRUInt64 a, IRUInt64 b)
{
    return choosePosition(b > a, b, a);
}
//---------------------------------------------------------------------------
/// The u64 position value of an SQL integer of any width, sign-extended
IRUInt64 signExtended(const SQLValue& value)
{
    // The cast keeps the nullable flag of the source type, yet the returned position is the value
    // part alone. A caller with a nullable value has to test for NULL itself.
    TypeWord type = typeword::make(SqlTypeId::BigInt, 0, 0, typeword::isNullable(value.type));
    SQLValue wide = castValue(value, type, 2);
    return IRUInt64(wide.codegen, wide.value);
}
//---------------------------------------------------------------------------
/// Emits the run-time error with a constant message and SQLSTATE when the condition holds
void raiseIf(CodeGen& codegen, IRBool condition, int32_t sqlState, const char* message)
{
    struct Error {
        CodeGen* codegen;
        int32_t sqlState;
        const char* text;
    } error{&codegen, sqlState, sourceMessage(windowTranslatorSource, message)};
    // The lambda captures a single pointer to a struct on this stack frame, so ifThen has to run
    // it before returning. Text, length and SQLSTATE are fixed at generation time; just the
    // condition is tested at run time.
    codegen.ifThen(condition, [raise = &error]() {
        CodeGen& codegen = *raise->codegen;
        IRData128 string = codegen.stringValue(std::strlen(raise->text), raise->text);
        emitRuntimeCall(codegen, RuntimeFunctions::Descriptors::throwException, {IRUInt32(codegen, static_cast<uint32_t>(raise->sqlState)).id, string.id});
    });
}
//---------------------------------------------------------------------------
/// The key descriptions of an order list over the window's values
std::vector<SortKeyInfo> keyInfosOf(const Window& window, const OrderList& keys)
{
    std::vector<SortKeyInfo> infos;
    // The entries follow the order of the keys, so key position p means the same in the infos and
    // in the vectors loadKeys fills. key.value indexes the window's values, which is also the
    // attribute number in the row, since the values come first in the layout.
    for (const OrderEntry& key : keys) infos.push_back(SortKeyInfo{window.values[key.value]->getType(), key.descending, key.nullsFirst, key.collate});
    return infos;
}
//---------------------------------------------------------------------------
/// Loads the attributes of count keys from a row into a vector, cleared first
void loadKeys(const RowLayout& layout, const OrderList& keys, uint32_t count, IRBytePtr row, SQLValueVector& values)
{
    // The vector is reused between calls, and stale values would shift the key positions. The
    // null-byte cache is new for each call because it belongs to one row at one place in the
    // generated code.
    values.clear();
    NullByteCache cache(layout);
    for (uint32_t index = 0; index < count; ++index) values.push_back(layout.loadAttribute(row, keys[index].value, cache, 1));
}
//---------------------------------------------------------------------------
/// The value of key position p
const SQLValue& keyValueAt(const SQLValueVector& values, uint32_t p)
{
    return values[p];
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
/// The helpers of this file, apart from those of other files in a unity batch
namespace windowtranslator {
//---------------------------------------------------------------------------
using namespace windowcode;
/// SortOperator::Morsel
constexpr int32_t morselBegin = 0;
constexpr int32_t morselEnd = 1;
//---------------------------------------------------------------------------
/// The sort keys of an order group: the partition keys ascending with NULLs
/// last, then the group's order keys
OrderList sortKeysOf(const WindowPartition& partition, const WindowOrderGroup& group)
{
    // With the partition keys in front, the rows of a partition end up next to each other, and the
    // boundary searches depend on that. For PARTITION BY a ORDER BY b DESC the list is a ascending
    // with NULLs last, then b descending. The direction chosen for a has no effect on results,
    // just on the order in which partitions appear.
    OrderList keys;
    for (const WindowPartitionKey& key : partition.key) keys.push_back(OrderEntry{key.collate, key.value, false, false});
    keys.insert(keys.end(), group.order.begin(), group.order.end());
    return keys;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
using namespace windowtranslator;
//---------------------------------------------------------------------------
WindowTranslator::WindowTranslator(CompilationContext& context, Window* window, Pipeline* parent, IUSet* requiredIUs)
    : ParallelTranslator(context, window, parent->addSource(this, Pipeline::useParallelInput(window))), inputPipeline(this, 0, nullptr)
// The input's translator first, then the state, the expression translators and the row
{
    // What the operations read besides the values; their own results come from the row
    IUSet required = requiredIUs ? IUSet(*requiredIUs) : IUSet();
    // Gathers the IUs read by the expressions of all operations before any result IU is taken out
    // again. Erasing in the same pass would go wrong if a later expression named the result of an
    // earlier operation: that IU would come back into the set and be requested from the input,
    // which cannot produce it.
    for (WindowPartition& partition : window->partitions)
        for (WindowOrderGroup& group : partition.orders)
            for (WindowOperation& operation : group.operations) {
                // Thrown before the input's translator is created or any state is allocated here.
                if (operation.distinct) throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(windowTranslatorSource, "DISTINCT is not implemented for window functions"));
                for (ExpressionPtr* slot : operation.expressionSlots())
                    if (*slot) (*slot)->collectIUs(required);
            }
    for (WindowPartition& partition : window->partitions)
        for (WindowOrderGroup& group : partition.orders)
            for (WindowOperation& operation : group.operations) required.erase(operation.iu.get());
    // A separate set, because the IUs read by the value expressions are needed just until consume
    // has evaluated them. Adding them to required would copy them into each row as passed IUs.
    IUSet input(required);
    for (auto& value : window->values) value->collectIUs(input);
    if (Operator* source = window->getInput(0)) {
        StateObjectGuard guard(context, &inputPipeline, false);
        context.createTranslator(source, &inputPipeline, std::move(input));
    }
    parent->addInputPipeline(&inputPipeline, nullptr);

    sortStateOffset = context.allocateState(sizeof(SortOperator), alignof(SortOperator));
    // Each worker collects rows in a sort operator of its own, so storing a row needs no
    // coordination. The global operator above and the two segment tree states below exist once and
    // are shared by the workers.
    localSortStateOffset = inputPipeline.allocateLocalState(sizeof(SortOperator), alignof(SortOperator));
    segmentTreeStateOffset = context.allocateState(sizeof(SortOperator::SegmentTreeState), alignof(SortOperator::SegmentTreeState));
    distinctTreeStateOffset = context.allocateState(sizeof(SortOperator::SegmentTreeState), alignof(SortOperator::SegmentTreeState));

    for (auto& value : window->values) context.createExpressionTranslator(value.get(), &inputPipeline);
    for (WindowPartition& partition : window->partitions)
        for (WindowOrderGroup& group : partition.orders)
            for (WindowOperation& operation : group.operations)
                for (ExpressionPtr* slot : operation.expressionSlots())
                    if (*slot) context.createExpressionTranslator(slot->get(), &inputPipeline);

    // Values, result slots, passed IUs
    std::vector<TypeWord> types;
    // The index of a value is its attribute number, which lets key.value, operation.arg and
    // operation.arg2 be used directly as attributes. A value that is a plain IU reference is also
    // registered under that IU, so a parent asking for it reads this attribute and no second copy
    // is stored.
    for (uint32_t index = 0; index < window->values.size(); ++index) {
        Expression* value = window->values[index].get();
        types.push_back(value->getType());
        if (value->getKind() == ExpressionKind::IURef) attributeOfIU[static_cast<IURefExpression*>(value)->getIU()] = index;
    }
    for (WindowPartition& partition : window->partitions)
        for (WindowOrderGroup& group : partition.orders)
            for (WindowOperation& operation : group.operations) {
                // Result slots are numbered in the nesting order of partition, group and
                // operation. afterPipeline recounts them in that order, so both loops have to
                // change together. With 3 values and 2 operations the slots are 3 and 4, and
                // resultEnd is 5.
                attributeOfIU[operation.iu.get()] = static_cast<uint32_t>(types.size());
                types.push_back(operation.iu->type);
            }
    auto resultEnd = static_cast<uint32_t>(types.size());
    // Adds what is still required but has no attribute yet. Take the values a and b+1, one
    // operation, and the required IUs a and c: a is 0, b+1 is 1, the result is 2 and c becomes 3.
    // Just c enters passedIUs, because a was registered with the values.
    for (IU* iu : required) {
        if (attributeOfIU.count(iu)) continue;
        attributeOfIU[iu] = static_cast<uint32_t>(types.size());
        types.push_back(iu->type);
        passedIUs.push_back(iu);
    }
    // The workers computing a result write its null bit into rows whose other
    // attributes (the frames of other workers' rows) are read meanwhile: the
    // result slots keep their null bits in bytes of their own
    tupleLayout.setTypes(types.data(), static_cast<uint32_t>(types.size()), static_cast<uint32_t>(window->values.size()), resultEnd);
    // The sort operator cannot take in-place rows back from the global
    // operator for a further local sort, so several order groups sort
    // through row pointers
    uint32_t orderGroups = 0;
    // Counts over all partitions together: two partitions with one order group each also mean a
    // second sort of the same rows.
    for (WindowPartition& partition : window->partitions) orderGroups += static_cast<uint32_t>(partition.orders.size());
    inPlaceSize = orderGroups > 1 ? 0 : SortTranslator::sortInPlaceSize(tupleLayout.getTotalSize());
}
//---------------------------------------------------------------------------
WindowTranslator::~WindowTranslator()
// Members in reverse order
{
}
//---------------------------------------------------------------------------
Window& WindowTranslator::window() const
{
    return *static_cast<Window*>(op);
}
//---------------------------------------------------------------------------
IRPtr WindowTranslator::globalSortOperator() const
{
    return context->statePointer(sortStateOffset);
}
//---------------------------------------------------------------------------
IRPtr WindowTranslator::segmentTreeState() const
{
    return context->statePointer(segmentTreeStateOffset);
}
//---------------------------------------------------------------------------
IRPtr WindowTranslator::distinctTreeState() const
{
    return context->statePointer(distinctTreeStateOffset);
}
//---------------------------------------------------------------------------
IRBytePtr WindowTranslator::rowAt(IRPtr tuples, IRUInt64 position) const
{
    // A position counts in the sort order of the moment. After the next order group has been
    // sorted, the same position may name another row, so positions must not be kept from one group
    // to the next.
    return SortTranslator::loadTuplePointer(tuples, position);
}
//---------------------------------------------------------------------------
void WindowTranslator::generateFunctions()
// One compare and one partition function per order group, partitions first
{
    CodeGen& codegen = *context->codegen;
    const RowLayout* layout = &tupleLayout;
    // The pairs are appended in the order in which afterPipeline counts its groups, and it finds
    // them again by that index alone.
    for (WindowPartition& partition : window().partitions)
        for (WindowOrderGroup& group : partition.orders) {
            OrderList keys = sortKeysOf(partition, group);
            std::vector<SortKeyInfo> infos = keyInfosOf(window(), keys);
            uint32_t n = static_cast<uint32_t>(keys.size());
            // The lambdas below keep pointers to the key list of this iteration. They may
            // therefore run only while the two generate calls are active, not after the iteration
            // ends.
            const OrderList* keyList = &keys;
            uint32_t compare = generateCompareFunction(
                codegen, n,
                [layout, keyList, n](IRBytePtr left, IRBytePtr right, SQLValueVector& leftValues, SQLValueVector& rightValues) {
                    loadKeys(*layout, *keyList, n, left, leftValues);
                    loadKeys(*layout, *keyList, n, right, rightValues);
                },
                infos.data(), keyValueAt);
            // Scratch vectors for the keys of the pivot and of the compared element, handed in by
            // the caller; loadKeys clears a vector before filling it.
            SQLValueVector pivotValues, elementValues;
            pivotValues.reserve(16);
            elementValues.reserve(16);
            uint32_t partitionFunction = generatePartitionFunction(
                codegen, n, infos.data(), [layout, keyList, n](IRBytePtr tuple, SQLValueVector& values) { loadKeys(*layout, *keyList, n, tuple, values); }, keyValueAt, true, pivotValues, elementValues, inPlaceSize);
            sortFunctions.emplace_back(compare, partitionFunction);
        }
}
//---------------------------------------------------------------------------
namespace windowtranslator {
//---------------------------------------------------------------------------
/// The "sortDescriptor" record of the window's sort operators: the first
/// order group's functions, no duplicate or group test, no offset or limit
IRPtr buildWindowSortDescriptor(CodeGen& codegen, const std::vector<WindowTranslator::SortFunctions>& functions, uint32_t inPlaceSize)
{
    // Without any order group both function ids are 0. The functions of later groups are not part
    // of the descriptor; afterPipeline installs them with changeComparator.
    uint32_t compare = functions.empty() ? 0 : functions.front().first, partition = functions.empty() ? 0 : functions.front().second;
    return SortTranslator::emitSortDescriptor(codegen, compare, partition, 0, 0, 0, 0, inPlaceSize);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void WindowTranslator::setupGlobalState()
{
    CodeGen& codegen = *context->codegen;
    // sortFunctions has to be filled by generateFunctions before this is emitted, otherwise the
    // descriptor would carry function id 0 although order groups exist.
    emitRuntimeCall(codegen, SortOperator::Descriptors::init, {globalSortOperator().id, context->globalState().id, buildWindowSortDescriptor(codegen, sortFunctions, inPlaceSize).id});
}
//---------------------------------------------------------------------------
void WindowTranslator::cleanupGlobalState()
{
    emitRuntimeCall(*context->codegen, SortOperator::Descriptors::destroy, {globalSortOperator().id});
}
//---------------------------------------------------------------------------
void WindowTranslator::initializeLocalState(Pipeline& pipeline)
// Only the input pipeline has a local operator
{
    if (&pipeline != &inputPipeline) return;
    CodeGen& codegen = *context->codegen;
    emitRuntimeCall(codegen, SortOperator::Descriptors::init, {inputPipeline.localStatePointer(*context, localSortStateOffset).id, context->globalState().id, buildWindowSortDescriptor(codegen, sortFunctions, inPlaceSize).id});
}
//---------------------------------------------------------------------------
void WindowTranslator::destroyLocalState(Pipeline& pipeline)
// Only the input pipeline has a local operator
{
    if (&pipeline != &inputPipeline) return;
    emitRuntimeCall(*context->codegen, SortOperator::Descriptors::destroy, {inputPipeline.localStatePointer(*context, localSortStateOffset).id});
}
//---------------------------------------------------------------------------
void WindowTranslator::finishPlan(Pipeline& pipeline)
// Before the input pipeline runs again
{
    if (&pipeline != &inputPipeline) return;
    emitRuntimeCall(*context->codegen, SortOperator::Descriptors::clear, {globalSortOperator().id});
}
//---------------------------------------------------------------------------
void WindowTranslator::consume(ConsumerContext& consumer)
// Values, then the passed IUs; the result slots are written later
{
    CodeGen& codegen = *context->codegen;
    IRPtr local = inputPipeline.localStatePointer(*context, localSortStateOffset);
    // The row gets the full fixed size of the layout at once, including room for the results, so
    // later steps can write them in place without moving the row.
    IRPtr row(&codegen, emitRuntimeCall(codegen, SortOperator::Descriptors::storeTuple, {local.id, tupleLayout.sizeConstant(codegen).id}).id);
    IRBytePtr bytes(&codegen, row.id, 0);
    // One null-byte cache serves both loops, since they fill different attributes of the same row.
    NullByteCache cache(tupleLayout);
    auto& values = window().values;
    for (uint32_t index = 0; index < values.size(); ++index) tupleLayout.storeAttributeOwning(bytes, index, consumer.evaluate(values[index].get()), cache);
    // The constructor has registered each passed IU, and that matters here: operator[] on the map
    // would silently insert attribute 0 for an unknown IU and overwrite the first value.
    for (IU* iu : passedIUs) tupleLayout.storeAttributeOwning(bytes, attributeOfIU[iu], consumer.getIU(iu), cache);
}
//---------------------------------------------------------------------------
void WindowTranslator::afterPipeline(Pipeline& pipeline)
// Per order group: the sort, the distinct-count tree, one "computeResult" step per operation
{
    if (&pipeline != &inputPipeline) return;
    CodeGen& codegen = *context->codegen;
    // group counts across all partitions to match sortFunctions, and slot starts behind the values
    // to match the layout. With 2 values and two groups of 2 and 1 operations, the first group
    // fills slots 2 and 3 and the second fills slot 4.
    uint32_t group = 0, slot = static_cast<uint32_t>(window().values.size());
    for (WindowPartition& partition : window().partitions)
        for (WindowOrderGroup& orderGroup : partition.orders) {
            // The first group uses the functions installed when the operators were initialised.
            // For a later group the global operator gets the new pair first, because the restart
            // of each local operator takes the global one as its argument. The rows stay the same,
            // including results already written; just their order changes.
            if (group > 0) {
                emitRuntimeCall(codegen, SortOperator::Descriptors::changeComparator,
                                {globalSortOperator().id, context->globalState().id, IRUInt32(codegen, sortFunctions[group].first).id, IRUInt32(codegen, sortFunctions[group].second).id});
                Pipeline::forEachThreadState(*context, [this]() {
                    emitRuntimeCall(*context->codegen, SortOperator::Descriptors::restartLocalSort, {inputPipeline.localStatePointer(*context, localSortStateOffset).id, globalSortOperator().id});
                });
            }
            // The workers' rows are sorted separately first, as a parallel step with one unit of
            // work per local operator. The donation below comes after this step, so it deals with
            // operators whose local sort is done.
            inputPipeline.addPerObjectStep(*context, this, localSortStateOffset, "sortLocal", [this](ConsumerContext&, IRPtr local) { emitRuntimeCall(*context->codegen, SortOperator::Descriptors::sortLocal, {local.id}); });
            // Goes through the local operators of all threads, since rows may have been collected
            // by any of them. This precedes prepareSortGlobal, which is given the global operator
            // alone and so depends on what has been handed over by then.
            Pipeline::forEachThreadState(*context, [this]() {
                emitRuntimeCall(*context->codegen, SortOperator::Descriptors::donateTupleMemory, {inputPipeline.localStatePointer(*context, localSortStateOffset).id, globalSortOperator().id});
            });
            emitRuntimeCall(codegen, SortOperator::Descriptors::prepareSortGlobal, {globalSortOperator().id});
            inputPipeline.addStep(
                *context, this, "sortGlobal", [this](IRPtr job) { emitRuntimeCall(*context->codegen, SortOperator::Descriptors::setupGlobalSortJob, {job.id, globalSortOperator().id}); },
                [this](ConsumerContext&, IRPtr morsel) {
                    // In this step the morsel is a single 32-bit part number, unlike the begin and
                    // end positions of the steps set up with SortOperator::Job. The morsel layout
                    // depends on the job, so the two kinds of body cannot be exchanged.
                    CodeGen& codegen = *context->codegen;
                    IRUInt32 part(&codegen, morsel.load(IRType(IRTypeKind::Int32)));
                    emitRuntimeCall(codegen, SortOperator::Descriptors::sortGlobal, {globalSortOperator().id, part.id});
                },
                [](IRPtr) {});
            // The tree refers to positions in this group's order, so it is built after the global
            // sort and cannot serve the next group. It stays alive across all operations of the
            // group, while the segment tree of an aggregate lives for one operation; that is why
            // the two have separate states.
            bool distinctTree = buildDistinctCountTree(orderGroup);
            for (WindowOperation& operation : orderGroup.operations) computeResult(partition, orderGroup, operation, slot++);
            if (distinctTree) emitRuntimeCall(*context->codegen, SortOperator::Descriptors::releaseSegmentTree, {globalSortOperator().id, distinctTreeState().id});
            ++group;
        }
    // Emitted once after the last group, as the earlier groups still need the operator for another
    // sort. The output then follows the order of the last group.
    emitRuntimeCall(*context->codegen, SortOperator::Descriptors::finishSortGlobal, {globalSortOperator().id});
}
//---------------------------------------------------------------------------
void WindowTranslator::setupJob(IRPtr jobArea)
// Several morsels over the sorted rows
{
    CodeGen& codegen = *context->codegen;
    emitRuntimeCall(codegen, SortOperator::Job::Descriptors::init, {jobArea.id, globalSortOperator().id, IRBool(codegen, false).id});
}
//---------------------------------------------------------------------------
namespace windowtranslator {
//---------------------------------------------------------------------------
/// The state of the output loop of one morsel
struct OutputLoop {
    // What stays fixed while the loop runs; the row position is its one carried value. consumer is
    // the context of the whole morsel, from which each row's context is derived.
    WindowTranslator* translator;
    ConsumerContext* consumer;
    IRPtr tuples;
    IRUInt64 end;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void WindowTranslator::produceMorsel(ConsumerContext& consumer, IRPtr localState)
// The loop "Tuples" over the morsel's positions; IUs are loaded when used
{
    CodeGen& codegen = *context->codegen;
    const IRType& morselType = irTypeOfSortOperatorMorsel();
    IRUInt64 begin(&codegen, localState.loadMember(morselBegin, morselType));
    IRUInt64 end(&codegen, localState.loadMember(morselEnd, morselType));
    IRPtr tuples = SortTranslator::emitGetData(codegen, globalSortOperator());
    OutputLoop loop{this, &consumer, tuples, end};
    // Stepping by one from begin and testing for inequality is enough because begin does not
    // exceed end. For the range 10 to 12 rows 10 and 11 are produced, and next equals 12 and stops
    // the loop; an empty range never enters it.
    loopCarrying(codegen, "Tuples", begin != end, {{begin.id, "tupleSlot"}}, allCarriedValuesLive, [&loop](std::vector<uint32_t>& values) {
        WindowTranslator& self = *loop.translator;
        CodeGen& codegen = *self.context->codegen;
        IRUInt64 position(&codegen, values[0]);
        // The row gets a context derived from the morsel's, so its bindings do not leak into the
        // outer one. The binding is declared after the context and stays alive through consume,
        // because the parents ask for IUs during that call and the providers have to exist then.
        ConsumerContext tuple(*loop.consumer);
        RowBinding binding(self, tuple, self.rowAt(loop.tuples, position));
        tuple.consume();
        IRUInt64 next = position + uint64_t(1);
        values[0] = next.id;
        return next != loop.end;
    });
}
//---------------------------------------------------------------------------
SQLValue WindowTranslator::evaluateOnTuple(IRPtr tuples, IRUInt64 position, Expression* expression)
// A scope of its own, so that nothing bound for one row is seen with another
{
    // The expression needs a translator, which the constructor creates for the values and for the
    // expression slots of the operations. The IUs it reads come from the materialised row, which
    // is why the constructor adds them to the required set. evaluate has to finish before the
    // binding goes out of scope.
    IUScope scope(*context, &inputPipeline, 0);
    ConsumerContext consumer(scope, this);
    RowBinding binding(*this, consumer, rowAt(tuples, position));
    return consumer.evaluate(expression);
}
//---------------------------------------------------------------------------
namespace windowtranslator {
//---------------------------------------------------------------------------
/// Null-safe equality of the attributes of two rows over (value index, collation) keys, ANDed
template <typename Keys>
IRBool sameKeys(const RowLayout& layout, CodeGen& codegen, const Keys& keys, IRBytePtr a, IRBytePtr b)
{
    // An empty key list yields constant true: without PARTITION BY all rows share one partition,
    // and without ORDER BY all rows of a partition are peers.
    IRBool result(codegen, true);
    if (keys.empty()) return result;
    NullByteCache cacheA(layout), cacheB(layout);
    bool first = true;
    // Two NULLs count as equal here and NULL differs from any value, so rows with a NULL key form
    // one partition of their own. The comparison uses the key's collation, as the sort does; a
    // different one could split rows that the sort treats as equal. The first result replaces the
    // constant, which avoids a needless AND.
    for (auto& key : keys) {
        SQLValue x = layout.loadAttribute(a, key.value, cacheA, 1);
        SQLValue y = layout.loadAttribute(b, key.value, cacheB, 1);
        IRBool same = conditionValue(emitIsNotDistinctFrom(x, y, &key.collate), false);
        result = first ? same : result.andIfPresent(same);
        first = false;
    }
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
IRBool WindowTranslator::emitSamePartition(const WindowPartition& partition, IRBytePtr a, IRBytePtr b) const
{
    return sameKeys(tupleLayout, *context->codegen, partition.key, a, b);
}
//---------------------------------------------------------------------------
IRBool WindowTranslator::emitSameOrderKeys(const OrderList& order, IRBytePtr a, IRBytePtr b) const
{
    return sameKeys(tupleLayout, *context->codegen, order, a, b);
}
//---------------------------------------------------------------------------
void WindowTranslator::loadAggregateArguments(const WindowOperation& operation, uint32_t argumentCount, IRBytePtr row, std::vector<SQLValue>& arguments) const
// arg, then arg2
{
    // argumentCount can be smaller than the operation's own count, because computeResult lowers it
    // to 1 when both arguments are the same value. The arguments are read from the stored row, not
    // evaluated again.
    arguments.clear();
    NullByteCache cache(tupleLayout);
    if (argumentCount >= 1) arguments.push_back(tupleLayout.loadAttribute(row, operation.arg, cache, 1));
    if (argumentCount >= 2) arguments.push_back(tupleLayout.loadAttribute(row, operation.arg2, cache, 1));
}
//---------------------------------------------------------------------------
void WindowTranslator::emitLeafBlock(const AggregationLogic& logic, const WindowOperation& operation, uint32_t argumentCount, IRPtr blockRows, IRBytePtr entry) const
// Initialised from row 0 of the block, updated with rows 1 to 31
{
    // The block must hold a full 32 rows, as nothing here checks for its end. Starting the state
    // from row 0 avoids the need for a neutral start value, and so the loop must begin at row 1 or
    // row 0 would count twice.
    CodeGen& codegen = *context->codegen;
    std::vector<SQLValue> arguments;
    loadAggregateArguments(operation, argumentCount, rowAt(blockRows, IRUInt64(codegen, 0)), arguments);
    logic.initializeStatesFromInput(entry, arguments.data(), argumentCount);
    struct Leaf {
        const WindowTranslator* self;
        const AggregationLogic* logic;
        const WindowOperation* operation;
        uint32_t argumentCount;
        IRPtr blockRows;
        IRBytePtr entry;
    } leaf{this, &logic, &operation, argumentCount, blockRows, entry};
    // The entry condition is constant true, since row 1 exists in a full block. The last pass
    // handles row 31; next is then 32 and the loop ends.
    loopCarrying(codegen, "Tuples", IRBool(codegen, true), {{IRUInt64(codegen, 1).id, "index"}}, allCarriedValuesLive, [&leaf](std::vector<uint32_t>& values) {
        CodeGen& codegen = *leaf.self->context->codegen;
        IRUInt64 index(&codegen, values[0]);
        std::vector<SQLValue> arguments;
        leaf.self->loadAggregateArguments(*leaf.operation, leaf.argumentCount, leaf.self->rowAt(leaf.blockRows, index), arguments);
        leaf.logic->updateStates(leaf.entry, arguments.data(), leaf.argumentCount);
        IRUInt64 next = index + uint64_t(1);
        values[0] = next.id;
        return next < uint64_t(32);
    });
}
//---------------------------------------------------------------------------
void WindowTranslator::computeResult(const WindowPartition& partition, const WindowOrderGroup& group, const WindowOperation& operation, uint32_t slot)
// An aggregate builds its segment tree before the step and releases it after
{
    // logic stays null for a pure window function. That null is the switch tested further on: it
    // decides whether a segment tree is released here and whether emitPartitionRows creates
    // aggregate temporaries.
    std::unique_ptr<AggregationLogic> logic;
    uint32_t argumentCount = 0;
    if (!operation.window) {
        Aggregate aggregate;
        aggregate.op = static_cast<AggregateFunction>(operation.op);
        aggregate.iu = std::make_unique<IU>(operation.iu->type, std::string());
        aggregate.collate = operation.collate;
        aggregate.collate2 = operation.collate2;
        std::vector<TypeWord> types;
        argumentCount = operation.argumentCount();
        if (argumentCount == 1) {
            types.push_back(window().values[operation.arg]->getType());
        } else if (argumentCount == 2) {
            types.push_back(window().values[operation.arg]->getType());
            // Indexes in the aggregate refer to the compact types list, not to the window's
            // values. With arg 3 and arg2 5, types holds the types of values 3 and 5, and arg2
            // becomes 1. With both at 3, types has a single entry, arg2 keeps its default and a
            // row supplies the value just once.
            if (operation.arg == operation.arg2) {
                argumentCount = 1;
            } else {
                types.push_back(window().values[operation.arg2]->getType());
                aggregate.arg2 = 1;
            }
        } else {
            argumentCount = 0;
        }
        logic = std::make_unique<AggregationLogic>();
        logic->buildWithTypes(nullptr, 0, types.data(), static_cast<uint32_t>(types.size()), true, &aggregate, 1);
        // A replaced string state gives its copy back: each row's result is
        // copied into the row, so nothing borrows a state between updates
        logic->markStatesReadAfterUpdates();
        // Built after the group's sort and before the step below, whose workers read it in
        // parallel. There is one segmentTreeState for all operations, so the tree has to be
        // released before the next aggregate builds its own.
        buildSegmentTree(partition, operation, *logic, argumentCount);
    }
    struct Compute {
        WindowTranslator* self;
        const WindowPartition* partition;
        const WindowOrderGroup* group;
        const WindowOperation* operation;
        const AggregationLogic* logic;
        uint32_t slot;
        uint32_t argumentCount;
    } compute{this, &partition, &group, &operation, logic.get(), slot, argumentCount};
    // The body lambda holds a pointer to compute on this stack frame, so addStep has to run it
    // before returning. The morsels are ranges of sorted positions, set up the same way as for the
    // output job.
    inputPipeline.addStep(
        *context, this, "computeResult",
        [this](IRPtr job) {
            CodeGen& codegen = *context->codegen;
            emitRuntimeCall(codegen, SortOperator::Job::Descriptors::init, {job.id, globalSortOperator().id, IRBool(codegen, false).id});
        },
        [state = &compute](ConsumerContext&, IRPtr morsel) { state->self->emitComputeMorsel(*state->partition, *state->group, *state->operation, state->logic, state->slot, state->argumentCount, morsel); }, [](IRPtr) {});
    // Emitted after the step, when no worker reads the tree any more, and under the same condition
    // under which the tree was built.
    if (logic) emitRuntimeCall(*context->codegen, SortOperator::Descriptors::releaseSegmentTree, {globalSortOperator().id, segmentTreeState().id});
}
//---------------------------------------------------------------------------
namespace windowtranslator {
//---------------------------------------------------------------------------
/// What the boundary searches of one morsel share
struct BoundarySearch {
    // The searches require the rows to be sorted with the partition keys first, so that the rows
    // matching the anchor form one unbroken range. emitComputeMorsel moves the anchor between
    // searches; during a search it stays put.
    WindowTranslator* translator;
    const WindowPartition* partition;
    IRPtr tuples;
    IRUInt64 n;
    /// The row every probe is compared with
    IRUInt64 anchor;
    /// Is the row at a position in the anchor's partition?
    IRBool same(IRUInt64 position) const { return translator->emitSamePartition(*partition, translator->rowAt(tuples, position), translator->rowAt(tuples, anchor)); }
};
//---------------------------------------------------------------------------
/// The first position of the partition of the row at anchor: a gallop back, then a binary search
IRUInt64 partitionHead(BoundarySearch& search)
{
    // Example: anchor 10, partition starting at 4. The gallop probes 10, 9, 7 and 3; row 3
    // differs, which leaves candidate 3 and lastGood 7. The binary search over 3 to 7 probes 5, 4
    // and 3 and returns 4. The cost grows with the logarithm of the distance, not with the
    // partition size.
    CodeGen& codegen = *search.tuples.codegen;
    IRUInt64 begin = search.anchor;
    IRUInt64 zero(codegen, 0);
    std::vector<uint32_t> head = loopCarrying(codegen, "Head", zero < begin, {{begin.id, "candidate"}, {begin.id, "lastGood"}, {IRUInt64(codegen, 1).id, "step"}}, allCarriedValuesLive, [&search](std::vector<uint32_t>& values) {
        CodeGen& codegen = *search.tuples.codegen;
        IRUInt64 candidate(&codegen, values[0]), lastGood(&codegen, values[1]), step(&codegen, values[2]);
        IRBool same = search.same(candidate);
        IRBool fits = step < candidate;
        // The subtraction is emitted even when step exceeds candidate and then wraps, but the
        // select takes 0 in that case. On a mismatch the candidate stays where it is, as the lower
        // bound for the binary search.
        values[0] = choosePosition(same, choosePosition(fits, candidate - step, IRUInt64(codegen, 0)), candidate).id;
        values[1] = choosePosition(same, candidate, lastGood).id;
        values[2] = (step << uint64_t(1)).id;
        // The loop also stops after moving to 0 without probing it. lastGood is still a matching
        // row then, and the binary search tests position 0 itself.
        return same.andIfPresent(fits);
    });
    // From here the head lies between left and right, and right is a position known to match. For
    // anchor 0 both loops are skipped and the result is 0.
    IRUInt64 left(&codegen, head[0]), right(&codegen, head[1]);
    std::vector<uint32_t> binary = loopCarrying(codegen, "HeadBinary", left < right, {{left.id, "left"}, {right.id, "right"}}, allCarriedValuesLive, [&search](std::vector<uint32_t>& values) {
        CodeGen& codegen = *search.tuples.codegen;
        IRUInt64 left(&codegen, values[0]), right(&codegen, values[1]);
        // Halving the distance avoids the overflow that adding both bounds could cause. mid is
        // below right, so the probed position is an existing row.
        IRUInt64 mid = left + ((right - left) >> uint64_t(1));
        IRBool same = search.same(mid);
        // A match means the head is at mid or before it, so mid stays in the range; a mismatch
        // rules mid out and the range starts one behind it. Either way the range shrinks, so the
        // loop ends.
        IRUInt64 newLeft = choosePosition(same, left, mid + uint64_t(1)), newRight = choosePosition(same, mid, right);
        values[0] = newLeft.id;
        values[1] = newRight.id;
        return newLeft < newRight;
    });
    return IRUInt64(&codegen, binary[0]);
}
//---------------------------------------------------------------------------
/// The end of the partition that starts at anchor: a gallop forward, then a binary search
IRUInt64 partitionTail(BoundarySearch& search)
{
    // Mirror image of partitionHead, returning the position after the last matching row. Example:
    // start 4, end 9, 20 rows. The gallop probes 4, 5, 7 and 11, leaving lastGood 7 and candidate
    // 11; the binary search probes 9 and 8 and returns 9.
    CodeGen& codegen = *search.tuples.codegen;
    IRUInt64 start = search.anchor;
    std::vector<uint32_t> tail = loopCarrying(codegen, "Tail", start < search.n, {{start.id, "candidate"}, {start.id, "lastGood"}, {IRUInt64(codegen, 1).id, "step"}}, allCarriedValuesLive, [&search](std::vector<uint32_t>& values) {
        CodeGen& codegen = *search.tuples.codegen;
        IRUInt64 candidate(&codegen, values[0]), lastGood(&codegen, values[1]), step(&codegen, values[2]);
        IRBool same = search.same(candidate);
        IRUInt64 ahead = candidate + step;
        IRBool fits = ahead < search.n;
        // When the next step would reach the end of the rows, the candidate becomes n, which is a
        // bound and not a row. The loop stops at that point, so position n is not probed here.
        values[0] = choosePosition(same, choosePosition(fits, ahead, search.n), candidate).id;
        values[1] = choosePosition(same, candidate, lastGood).id;
        values[2] = (step << uint64_t(1)).id;
        return same.andIfPresent(fits);
    });
    // left is a row known to match and right is the first known mismatch or n. mid stays below
    // right and is therefore an existing row.
    IRUInt64 left(&codegen, tail[1]), right(&codegen, tail[0]);
    std::vector<uint32_t> binary = loopCarrying(codegen, "TailBinary", left < right, {{left.id, "left"}, {right.id, "right"}}, allCarriedValuesLive, [&search](std::vector<uint32_t>& values) {
        CodeGen& codegen = *search.tuples.codegen;
        IRUInt64 left(&codegen, values[0]), right(&codegen, values[1]);
        IRUInt64 mid = left + ((right - left) >> uint64_t(1));
        IRBool same = search.same(mid);
        // A match moves the start past mid, since the end lies behind the matching rows; a
        // mismatch keeps mid as a possible end. As the anchor itself matches, the result is
        // greater than the anchor, which lets the caller's loop over partitions advance.
        IRUInt64 newLeft = choosePosition(same, mid + uint64_t(1), left), newRight = choosePosition(same, right, mid);
        values[0] = newLeft.id;
        values[1] = newRight.id;
        return newLeft < newRight;
    });
    return IRUInt64(&codegen, binary[0]);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void WindowTranslator::emitComputeMorsel(const WindowPartition& partition, const WindowOrderGroup& group, const WindowOperation& operation, const AggregationLogic* logic, uint32_t slot, uint32_t argumentCount, IRPtr morsel)
// Finds the partition of the morsel's first row, then walks the partitions that intersect the morsel
{
    CodeGen& codegen = *context->codegen;
    const IRType& morselType = irTypeOfSortOperatorMorsel();
    IRUInt64 begin(&codegen, morsel.loadMember(morselBegin, morselType));
    IRUInt64 end(&codegen, morsel.loadMember(morselEnd, morselType));
    IRPtr tuples = SortTranslator::emitGetData(codegen, globalSortOperator());
    IRUInt64 n(&codegen, emitRuntimeCall(codegen, SortOperator::Descriptors::getSize, {globalSortOperator().id}).id);

    RowLoop loop;
    loop.order = &group.order;
    loop.operation = &operation;
    loop.tuples = tuples;
    loop.logic = logic;
    loop.argumentCount = argumentCount;
    loop.slot = slot;
    // Without partition keys the whole sorted input is one partition, so both searches are left
    // out and the bounds are known at once. Its end is the total row count and not the end of the
    // morsel, since frames may reach beyond the morsel.
    if (partition.key.empty()) {
        loop.partitionStart = IRUInt64(codegen, 0);
        loop.partitionEnd = n;
        emitPartitionRows(loop, begin, end);
        return;
    }
    // A morsel can begin in the middle of a partition. Ranks and frames count from the partition's
    // real start, so that start is searched backwards, possibly into rows of another morsel, which
    // are just read.
    BoundarySearch search{this, &partition, tuples, n, begin};
    IRUInt64 first = partitionHead(search);
    struct Partitions {
        WindowTranslator* self;
        RowLoop* loop;
        BoundarySearch* search;
        IRUInt64 begin;
        IRUInt64 end;
    } partitions{this, &loop, &search, begin, end};
    // Example: the morsel covers 10 to 20 and the partitions are 4 to 12 and 12 to 25. The first
    // pass computes rows 10 and 11 with bounds 4 and 12, the second rows 12 to 19 with bounds 12
    // and 25, and 25 ends the loop. Clipping affects just the rows computed here, not the
    // partition bounds, so a row is written by the one morsel that contains it.
    loopCarrying(codegen, "Partitions", begin < end, {{first.id, "partitionStart"}}, allCarriedValuesLive, [&partitions](std::vector<uint32_t>& values) {
        CodeGen& codegen = *partitions.self->context->codegen;
        IRUInt64 partitionStart(&codegen, values[0]);
        // partitionTail starts from the anchor and expects it to be the first row of the
        // partition, so the anchor has to move before each call.
        partitions.search->anchor = partitionStart;
        IRUInt64 partitionEnd = partitionTail(*partitions.search);
        partitions.loop->partitionStart = partitionStart;
        partitions.loop->partitionEnd = partitionEnd;
        partitions.self->emitPartitionRows(*partitions.loop, maximum(partitionStart, partitions.begin), minimum(partitionEnd, partitions.end));
        // Partitions lie side by side, so the end of one is the start of the next and the backward
        // search is needed just once per morsel.
        values[0] = partitionEnd.id;
        return partitionEnd < partitions.end;
    });
}
//---------------------------------------------------------------------------
void WindowTranslator::emitPartitionRows(RowLoop& loop, IRUInt64 rangeBegin, IRUInt64 rangeEnd)
// The aggregate's temporaries start over for every partition
{
    CodeGen& codegen = *context->codegen;
    std::optional<IRVariable> rowsEnd, frameStart, state;
    // Just aggregates need these temporaries; for a window function the optionals stay empty. The
    // state array is rounded up to words with a minimum of one: 12 bytes take two words, and a
    // state of 0 bytes still takes one.
    if (loop.logic) {
        rowsEnd.emplace(codegen, IRType(IRTypeKind::Int64), "aggregateRowsEnd");
        frameStart.emplace(codegen, IRType(IRTypeKind::Int64), "aggregateFrameStart");
        // Whole words, so that the states are aligned
        state.emplace(codegen, IRType::makeArray(IRType(IRTypeKind::Int64), std::max<uint32_t>((loop.logic->getStateSize() + 7) / 8, 1)), "aggregateState");
        // No rows of this partition have been aggregated yet. Keeping the end of the previous
        // partition would let its rows flow into the new results.
        rowsEnd->store(loop.partitionStart);
        // No frame starts at u64 max, so the first row always initialises the state
        frameStart->store(IRUInt64(codegen, ~uint64_t(0)));
        // These pointers lead to locals of this function, so they are valid only until it returns.
        // A later call for another partition replaces them before any row is evaluated.
        loop.aggregateRowsEnd = &*rowsEnd;
        loop.aggregateFrameStart = &*frameStart;
        loop.state = state->pointer();
    }
    // The limit is the end of the rows to compute in this call, which the morsel may cut short of
    // partitionEnd.
    loop.limit = rangeEnd;
    struct Rows {
        WindowTranslator* self;
        RowLoop* loop;
    } rows{this, &loop};
    // evaluateRow decides both whether to go on and which position comes next, so the loop itself
    // assumes no step width. The entry test covers the empty range, and so evaluateRow is first
    // called with a position inside it.
    loopCarrying(codegen, "Tuples", rangeBegin < rangeEnd, {{rangeBegin.id, "current"}}, allCarriedValuesLive, [&rows](std::vector<uint32_t>& values) {
        IRUInt64 pos(rows.self->context->codegen, values[0]);
        auto [goOn, next] = rows.self->evaluateRow(*rows.loop, pos);
        values[0] = next.id;
        return goOn;
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
