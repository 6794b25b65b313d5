/*
 * Turns a window operator into generated code that stores its input as rows, sorts them per order
 * group, fills one result slot per operation and passes the rows on. consume writes rows into
 * thread-local sort operators, afterPipeline emits the sorts and one parallel step per operation,
 * and produceMorsel scans the finished rows for the parent. Partitions, peers and frames are all
 * half-open ranges of positions in the sorted pointer array. The methods run while code is
 * generated; the IR values they pass around exist only at run time. generateFunctions must precede
 * the state setup, whose descriptors hold the function numbers.
 */
#include "cts/codegen/algebra/WindowTranslator.hpp"
#include "cts/algebra/Aggregate.hpp"
#include "cts/algebra/IU.hpp"
#include "cts/algebra/IURefExpression.hpp"
#include "cts/algebra/IUSet.hpp"
#include "cts/algebra/Window.hpp"
#include "cts/algebra/WindowFunction.hpp"
#include "cts/codegen/algebra/AggregateResults.hpp"
#include "cts/codegen/algebra/AggregationLogic.hpp"
#include "cts/codegen/algebra/CompilationContext.hpp"
#include "cts/codegen/algebra/ConsumerContext.hpp"
#include "cts/codegen/algebra/SQLValueVector.hpp"
#include "cts/codegen/algebra/SortKeyComparison.hpp"
#include "cts/codegen/algebra/SortPartitionFunction.hpp"
#include "cts/codegen/algebra/SortTranslator.hpp"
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
#include <array>
#include <cstring>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The context of the messages of this unit
constexpr const char* windowTranslatorSource = "cts/codegen/algebra/WindowTranslator";
/// The bytes of the "sortDescriptor" record
constexpr uint32_t sortDescriptorSize = 37;
/// SortOperator::Morsel
constexpr int32_t morselBegin = 0;
// Both constants are member indexes for loadMember, not byte offsets. The end is exclusive: a
// morsel with begin 100 and end 200 covers the positions 100 to 199.
constexpr int32_t morselEnd = 1;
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
/// The providers of every readable IU of one row, bound into a consumer context
class RowBinding {
    /// The providers, fixed in place while the context may call them
    std::vector<std::unique_ptr<RowAttributeProvider>> providers;

    public:
    /// Binds every IU of the translator's attribute map to its attribute of the row
    RowBinding(const WindowTranslator& translator, ConsumerContext& consumer, IRBytePtr row) {
        // The consumer context gets raw pointers to these providers, so the binding has to live
        // until the last evaluation or consume call on that context is over.
        providers.reserve(translator.attributeOfIU.size());
        for (auto& [iu, attribute] : translator.attributeOfIU) {
            providers.push_back(std::make_unique<RowAttributeProvider>(translator.tupleLayout, row, attribute));
            consumer.bindIUProvider(const_cast<IU*>(iu), providers.back().get());
        }
    }
};
//---------------------------------------------------------------------------
/// a where the condition holds, else b
IRUInt64 choosePosition(IRBool condition, IRUInt64 a, IRUInt64 b)
{
    // This is a select, not a branch: both operands are computed whatever the condition says. An
    // operand may wrap around as long as it is then discarded, but it must not depend on loading a
    // row that may not exist; chooseValue is there for that case.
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
/// Emits whenTrue and whenFalse under a run-time condition, each yielding a
/// u64, merged in "cont"; a constant condition emits one arm only
template <typename WhenTrue, typename WhenFalse>
IRUInt64 chooseUInt64(CodeGen& codegen, IRBool condition, WhenTrue&& whenTrue, WhenFalse&& whenFalse)
{
    // constantValue gives 0 for a condition known only at run time, 1 for true and another value
    // for false. For a constant no blocks are created, and the callback of the other arm is not
    // called at all.
    if (uint32_t constant = condition.constantValue()) return constant == 1 ? whenTrue() : whenFalse();
    uint32_t thenBlock = codegen.createBlock("then"), elseBlock = codegen.createBlock("else"), cont = codegen.createBlock("cont");
    codegen.conditionalBranch(condition, thenBlock, elseBlock);
    codegen.setInsertBlock(thenBlock);
    IRUInt64 a = whenTrue();
    // An arm may create blocks of its own, so the phi needs the block in which the arm ended, not
    // the one in which it began. Naming thenBlock would give the phi a predecessor that may not
    // branch to cont.
    uint32_t thenEnd = codegen.currentBlock();
    codegen.branch(cont);
    codegen.setInsertBlock(elseBlock);
    IRUInt64 b = whenFalse();
    uint32_t elseEnd = codegen.currentBlock();
    codegen.branch(cont);
    codegen.setInsertBlock(cont);
    return IRUInt64(&codegen, codegen.phi2(thenEnd, a.id, elseEnd, b.id));
}
//---------------------------------------------------------------------------
/// Emits whenTrue and whenFalse under a run-time condition, each yielding an
/// SQL value, merged in "cont"; a constant condition emits one arm only
template <typename WhenTrue, typename WhenFalse>
SQLValue chooseValue(CodeGen& codegen, IRBool condition, WhenTrue&& whenTrue, WhenFalse&& whenFalse)
{
    if (uint32_t constant = condition.constantValue()) return constant == 1 ? whenTrue() : whenFalse();
    uint32_t thenBlock = codegen.createBlock("then"), elseBlock = codegen.createBlock("else"), cont = codegen.createBlock("cont");
    codegen.conditionalBranch(condition, thenBlock, elseBlock);
    codegen.setInsertBlock(thenBlock);
    // Each arm is emitted in its own block, so a row load in whenTrue runs only when the condition
    // holds. valueIn relies on this: for an empty range there is no row to load.
    SQLValue a = whenTrue();
    uint32_t thenEnd = codegen.currentBlock();
    codegen.branch(cont);
    codegen.setInsertBlock(elseBlock);
    SQLValue b = whenFalse();
    uint32_t elseEnd = codegen.currentBlock();
    codegen.branch(cont);
    codegen.setInsertBlock(cont);
    // The merge has to cover the null indicator as well as the value, because valueIn pairs a
    // loaded value with a NULL constant.
    return codegen.mergeNullable(condition.id, thenEnd, elseEnd, a, b);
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
    // The message text is fixed when the code is generated, while the test runs for each row that
    // reaches it. A statement therefore fails only when a row really meets the condition, not when
    // it is compiled.
    codegen.ifThen(condition, [raise = &error]() {
        CodeGen& codegen = *raise->codegen;
        IRData128 string = codegen.stringValue(std::strlen(raise->text), raise->text);
        emitRuntimeCall(codegen, RuntimeFunctions::Descriptors::throwException, {IRUInt32(codegen, static_cast<uint32_t>(raise->sqlState)).id, string.id});
    });
}
//---------------------------------------------------------------------------
/// The null indicator of a value as a condition; the constant false when it cannot be NULL
IRBool isNullValue(CodeGen& codegen, const SQLValue& value)
{
    // noValue marks a value that has no indicator, so it must not be wrapped as if it were the
    // number of an IR value.
    if (value.nullIndicator == SQLValue::noValue) return IRBool(codegen, false);
    return IRBool(&codegen, value.nullIndicator);
}
//---------------------------------------------------------------------------
/// The u64 position value of an SQL integer of any width, sign-extended
IRUInt64 signExtended(const SQLValue& value)
{
    // The null indicator is lost here, so each caller deals with NULL by itself: the frame offsets
    // raise an error first, NthValue replaces its position, and Ntile copies the indicator to its
    // result. The bits are those of a signed number; a caller that cares about the sign wraps them
    // in IRInt64.
    TypeWord type = typeword::make(SqlTypeId::BigInt, 0, 0, typeword::isNullable(value.type));
    SQLValue wide = castValue(value, type, 2);
    return IRUInt64(wide.codegen, wide.value);
}
//---------------------------------------------------------------------------
/// An SQL value of a type from an IR value of its physical class
SQLValue plainValue(CodeGen& codegen, uint32_t id, TypeWord type)
{
    return SQLValue{&codegen, id, SQLValue::noValue, typeword::withNullable(type, false), 0};
}
//---------------------------------------------------------------------------
/// The NULL constant of a type (a zero value of a type that cannot be NULL)
SQLValue nullOf(CodeGen& codegen, TypeWord type)
{
    return sqlConstant(codegen, typeword::isNullable(type) ? Value::makeNull(type) : Value::makePayload(type, 0));
}
//---------------------------------------------------------------------------
/// The sort keys of an order group: the partition keys ascending with NULLs
/// last, then the group's order keys
OrderList sortKeysOf(const WindowPartition& partition, const WindowOrderGroup& group)
{
    // Putting the partition keys first makes every partition one contiguous run of positions,
    // ordered inside by the order keys. The gallops and binary searches for partition ends, peers
    // and RANGE bounds give right answers only on rows sorted this way.
    OrderList keys;
    for (const WindowPartitionKey& key : partition.key) keys.push_back(OrderEntry{key.collate, key.value, false, false});
    keys.insert(keys.end(), group.order.begin(), group.order.end());
    return keys;
}
//---------------------------------------------------------------------------
/// The key descriptions of an order list over the window's values
std::vector<SortKeyInfo> keyInfosOf(const Window& window, const OrderList& keys)
{
    std::vector<SortKeyInfo> infos;
    // key.value indexes the window's values. The constructor stores value i as attribute i of the
    // row, so the same number finds the type here and the attribute in loadKeys.
    for (const OrderEntry& key : keys) infos.push_back(SortKeyInfo{window.values[key.value]->getType(), key.descending, key.nullsFirst, key.collate});
    return infos;
}
//---------------------------------------------------------------------------
/// Loads the attributes of count keys from a row into a vector, cleared first
void loadKeys(const RowLayout& layout, const OrderList& keys, uint32_t count, IRBytePtr row, SQLValueVector& values)
{
    // count may be smaller than the key list: a search for a RANGE target has a single value to
    // compare with, so only the first key is loaded.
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
/// The state of the row loop of one partition
struct WindowTranslator::RowLoop {
    /// The order group's order keys
    const OrderList* order;
    /// The operation
    const WindowOperation* operation;
    /// The sorted row-pointer array
    IRPtr tuples;
    /// The current partition
    IRUInt64 partitionStart;
    // Exclusive. Both ends are those of the whole partition even when a morsel covers only a part
    // of it, since frames and ranks reach beyond the morsel.
    IRUInt64 partitionEnd;
    /// End of the rows already in the aggregate state (aggregates only)
    IRVariable* aggregateRowsEnd = nullptr;
    /// The frame start the aggregate state was built for (aggregates only)
    IRVariable* aggregateFrameStart = nullptr;
    /// The aggregation logic (aggregates only)
    const AggregationLogic* logic = nullptr;
    /// The aggregate state buffer (aggregates only)
    IRPtr state;
    /// The aggregate's argument count
    uint32_t argumentCount = 0;
    /// The result slot
    uint32_t slot = 0;
    /// The loop ends before this position
    IRUInt64 limit;
};
//---------------------------------------------------------------------------
WindowTranslator::WindowTranslator(CompilationContext& context, Window* window, Pipeline* parent, IUSet* requiredIUs)
    : ParallelTranslator(context, window, parent->addSource(this, Pipeline::useParallelInput(window))), inputPipeline(this, 0, nullptr)
// The input's translator first, then the state, the expression translators and the row
{
    // What the operations read besides the values; their own results come from the row
    IUSet required = requiredIUs ? IUSet(*requiredIUs) : IUSet();
    // Gathers the IUs that must be readable from a stored row: those the parent asks for and those
    // used inside the operations' expressions, which are evaluated after the sort, when the
    // input's own IUs are gone.
    for (WindowPartition& partition : window->partitions)
        for (WindowOrderGroup& group : partition.orders)
            for (WindowOperation& operation : group.operations) {
                if (operation.distinct) throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(windowTranslatorSource, "DISTINCT is not implemented for window functions"));
                for (ExpressionPtr* slot : operation.expressionSlots())
                    if (*slot) (*slot)->collectIUs(required);
            }
    // The operations' results are produced here and live in result slots, so the input must not be
    // asked for them. The erasing follows the complete collection, because the parent's set
    // normally contains these very IUs.
    for (WindowPartition& partition : window->partitions)
        for (WindowOrderGroup& group : partition.orders)
            for (WindowOperation& operation : group.operations) required.erase(operation.iu.get());
    // The input must also deliver what the window values are computed from. This goes into a copy:
    // an IU needed only to compute a value is used up in consume and would waste space in the row
    // if it stayed in required.
    IUSet input(required);
    for (auto& value : window->values) value->collectIUs(input);
    if (Operator* source = window->getInput(0)) {
        StateObjectGuard guard(context, &inputPipeline, false);
        context.createTranslator(source, &inputPipeline, std::move(input));
    }
    parent->addInputPipeline(&inputPipeline, nullptr);

    // One global operator belongs to the query and one local operator to each thread of the input
    // pipeline. Rows are collected locally without coordination and handed to the global operator
    // by the steps in afterPipeline.
    sortStateOffset = context.allocateState(sizeof(SortOperator), alignof(SortOperator));
    localSortStateOffset = inputPipeline.allocateLocalState(sizeof(SortOperator), alignof(SortOperator));
    // The two trees live for different spans. This one serves a single aggregate and is built and
    // released inside computeResult; the distinct-count tree serves all operations of an order
    // group.
    segmentTreeStateOffset = context.allocateState(sizeof(SortOperator::SegmentTreeState), alignof(SortOperator::SegmentTreeState));
    distinctTreeStateOffset = context.allocateState(sizeof(SortOperator::SegmentTreeState), alignof(SortOperator::SegmentTreeState));

    // All expressions are bound to the input pipeline, also those of the operations that run after
    // the sort. evaluateOnTuple opens its scope on the same pipeline for this reason.
    for (auto& value : window->values) context.createExpressionTranslator(value.get(), &inputPipeline);
    for (WindowPartition& partition : window->partitions)
        for (WindowOrderGroup& group : partition.orders)
            for (WindowOperation& operation : group.operations)
                for (ExpressionPtr* slot : operation.expressionSlots())
                    if (*slot) context.createExpressionTranslator(slot->get(), &inputPipeline);

    // Values, result slots, passed IUs
    std::vector<TypeWord> types;
    // Window values take the first attributes, so the index of a value is also its attribute
    // number. Sort keys, partition keys and aggregate arguments are used as attribute numbers
    // without translation and depend on this order.
    for (uint32_t index = 0; index < window->values.size(); ++index) {
        Expression* value = window->values[index].get();
        types.push_back(value->getType());
        // A value that is a plain IU reference also serves requests for that IU, which then needs
        // no second attribute. If two values refer to one IU, the later index stays in the map,
        // and both attributes hold the same value.
        if (value->getKind() == ExpressionKind::IURef) attributeOfIU[static_cast<IURefExpression*>(value)->getIU()] = index;
    }
    for (WindowPartition& partition : window->partitions)
        for (WindowOrderGroup& group : partition.orders)
            for (WindowOperation& operation : group.operations) {
                // Result slots follow the values in the order of these nested loops. afterPipeline
                // counts its slots with the same nesting, so a change of order in one place needs
                // the same change in the other. With 3 values and 2 operations the slots are 3 and
                // 4.
                attributeOfIU[operation.iu.get()] = static_cast<uint32_t>(types.size());
                types.push_back(operation.iu->type);
            }
    // Whatever is still required and has no attribute yet is copied through the row. In the
    // example with 3 values and 2 operations, the first passed IU becomes attribute 5.
    for (IU* iu : required) {
        if (attributeOfIU.count(iu)) continue;
        attributeOfIU[iu] = static_cast<uint32_t>(types.size());
        types.push_back(iu->type);
        passedIUs.push_back(iu);
    }
    tupleLayout.setTypes(types.data(), static_cast<uint32_t>(types.size()));
    // The sort operator cannot take in-place rows back from the global
    // operator for a further local sort, so several order groups sort
    // through row pointers
    uint32_t orderGroups = 0;
    // Counted over all partitions: two partitions with one order group each make two sorts, and so
    // give an in-place size of 0. The layout types must be set before this point, because the size
    // comes from the finished layout.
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
    // A position counts entries of the sorted pointer array, not bytes or rows in storage order;
    // the row itself is reached through the pointer found there.
    return SortTranslator::loadTuplePointer(tuples, position);
}
//---------------------------------------------------------------------------
void WindowTranslator::generateFunctions()
// One compare and one partition function per order group, partitions first
{
    CodeGen& codegen = *context->codegen;
    const RowLayout* layout = &tupleLayout;
    for (WindowPartition& partition : window().partitions)
        for (WindowOrderGroup& group : partition.orders) {
            // The two functions have to agree on keys, directions, NULL order and collations, or
            // partitioning and comparing would sort differently. Both are therefore generated from
            // the same key list, descriptions and loader.
            OrderList keys = sortKeysOf(partition, group);
            std::vector<SortKeyInfo> infos = keyInfosOf(window(), keys);
            uint32_t n = static_cast<uint32_t>(keys.size());
            const OrderList* keyList = &keys;
            uint32_t compare = generateCompareFunction(
                codegen, n,
                [layout, keyList, n](IRBytePtr left, IRBytePtr right, SQLValueVector& leftValues, SQLValueVector& rightValues) {
                    loadKeys(*layout, *keyList, n, left, leftValues);
                    loadKeys(*layout, *keyList, n, right, rightValues);
                },
                infos.data(), keyValueAt);
            SQLValueVector pivotValues, elementValues;
            pivotValues.reserve(16);
            elementValues.reserve(16);
            uint32_t partitionFunction = generatePartitionFunction(
                codegen, n, infos.data(), [layout, keyList, n](IRBytePtr tuple, SQLValueVector& values) { loadKeys(*layout, *keyList, n, tuple, values); }, keyValueAt, true, pivotValues, elementValues, inPlaceSize);
            // The place in this vector is the number of the order group. The sort descriptor takes
            // entry 0, and afterPipeline uses entry group when it switches the comparator.
            sortFunctions.emplace_back(compare, partitionFunction);
        }
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The "sortDescriptor" record of the window's sort operators: the first
/// order group's functions, no duplicate or group test, no offset or limit
IRPtr buildWindowSortDescriptor(CodeGen& codegen, const std::vector<WindowTranslator::SortFunctions>& functions, uint32_t inPlaceSize)
{
    // The record starts as zeros, so every field not written below stays zero. With no order group
    // the two function numbers are zero as well. The byte positions are part of the record layout
    // that the sort operator reads and must change together with it.
    std::array<uint8_t, sortDescriptorSize> bytes{};
    uint32_t compare = functions.empty() ? 0 : functions.front().first, partition = functions.empty() ? 0 : functions.front().second;
    std::memcpy(bytes.data() + 0, &compare, 4);
    std::memcpy(bytes.data() + 4, &partition, 4);
    std::memcpy(bytes.data() + 32, &inPlaceSize, 4);
    const char name[] = "sortDescriptor";
    return codegen.globalData(bytes.data(), bytes.size(), sizeof(name) - 1, name);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void WindowTranslator::setupGlobalState()
{
    CodeGen& codegen = *context->codegen;
    // The function numbers are copied into the descriptor at this moment, so generateFunctions has
    // to have filled sortFunctions before.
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
    // The hook can also be called for a pipeline other than the input, such as the parent's. The
    // local offset was allocated in the input pipeline and would point at unrelated memory in
    // another one.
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
    // The operator is cleared rather than destroyed, so that it can take rows again;
    // cleanupGlobalState does the destroying.
    emitRuntimeCall(*context->codegen, SortOperator::Descriptors::clear, {globalSortOperator().id});
}
//---------------------------------------------------------------------------
void WindowTranslator::consume(ConsumerContext& consumer)
// Values, then the passed IUs; the result slots are written later
{
    CodeGen& codegen = *context->codegen;
    IRPtr local = inputPipeline.localStatePointer(*context, localSortStateOffset);
    // The row memory belongs to the thread's local sort operator and has the full layout size,
    // including the result slots. Those slots hold nothing meaningful until evaluateRow stores
    // into them, so no step may read a slot before its operation has run.
    IRPtr row(&codegen, emitRuntimeCall(codegen, SortOperator::Descriptors::storeTuple, {local.id, tupleLayout.sizeConstant(codegen).id}).id);
    IRBytePtr bytes(&codegen, row.id, 0);
    NullByteCache cache(tupleLayout);
    auto& values = window().values;
    // Values are evaluated once per input row, here. Comparators, partition tests and aggregates
    // later read the stored attributes and do not evaluate these expressions again.
    for (uint32_t index = 0; index < values.size(); ++index) tupleLayout.storeAttributeOwning(bytes, index, consumer.evaluate(values[index].get()), cache);
    for (IU* iu : passedIUs) tupleLayout.storeAttributeOwning(bytes, attributeOfIU[iu], consumer.getIU(iu), cache);
}
//---------------------------------------------------------------------------
void WindowTranslator::afterPipeline(Pipeline& pipeline)
// Per order group: the sort, the distinct-count tree, one "computeResult" step per operation
{
    // The steps below are emitted in the order in which they run, and each needs the one before
    // it: sorted local runs, then the global sort, then the distinct-count tree over sorted rows,
    // then the operations. Another order group repeats the sequence on the same rows.
    if (&pipeline != &inputPipeline) return;
    CodeGen& codegen = *context->codegen;
    uint32_t group = 0, slot = static_cast<uint32_t>(window().values.size());
    for (WindowPartition& partition : window().partitions)
        for (WindowOrderGroup& orderGroup : partition.orders) {
            // The operators were initialised with the functions of group 0. For a later group the
            // global operator first gets the new functions, and then every local operator takes up
            // its work again from the global one.
            if (group > 0) {
                emitRuntimeCall(codegen, SortOperator::Descriptors::changeComparator,
                                {globalSortOperator().id, context->globalState().id, IRUInt32(codegen, sortFunctions[group].first).id, IRUInt32(codegen, sortFunctions[group].second).id});
                Pipeline::forEachThreadState(*context, [this]() {
                    emitRuntimeCall(*context->codegen, SortOperator::Descriptors::restartLocalSort, {inputPipeline.localStatePointer(*context, localSortStateOffset).id, globalSortOperator().id});
                });
            }
            inputPipeline.addPerObjectStep(*context, this, localSortStateOffset, "sortLocal", [this](ConsumerContext&, IRPtr local) { emitRuntimeCall(*context->codegen, SortOperator::Descriptors::sortLocal, {local.id}); });
            // Runs once for each thread's state, after all local sorts have finished and before
            // the global sort is prepared.
            Pipeline::forEachThreadState(*context, [this]() {
                emitRuntimeCall(*context->codegen, SortOperator::Descriptors::donateTupleMemory, {inputPipeline.localStatePointer(*context, localSortStateOffset).id, globalSortOperator().id});
            });
            emitRuntimeCall(codegen, SortOperator::Descriptors::prepareSortGlobal, {globalSortOperator().id});
            // The global sort runs in parallel as numbered parts: a morsel of this step is a
            // single 32-bit part number, not a range of positions as in the other steps.
            inputPipeline.addStep(
                *context, this, "sortGlobal", [this](IRPtr job) { emitRuntimeCall(*context->codegen, SortOperator::Descriptors::setupGlobalSortJob, {job.id, globalSortOperator().id}); },
                [this](ConsumerContext&, IRPtr morsel) {
                    CodeGen& codegen = *context->codegen;
                    IRUInt32 part(&codegen, morsel.load(IRType(IRTypeKind::Int32)));
                    emitRuntimeCall(codegen, SortOperator::Descriptors::sortGlobal, {globalSortOperator().id, part.id});
                },
                [](IRPtr) {});
            // The return value tells whether a tree was built, so that the release is emitted only
            // then. The tree has to stay until the last operation of the group, since DenseRank
            // and GROUPS offsets query it.
            bool distinctTree = buildDistinctCountTree(orderGroup);
            // Results go into the rows themselves, so they survive the next sort, which only
            // changes the order in which the rows are reached.
            for (WindowOperation& operation : orderGroup.operations) computeResult(partition, orderGroup, operation, slot++);
            if (distinctTree) emitRuntimeCall(*context->codegen, SortOperator::Descriptors::releaseSegmentTree, {globalSortOperator().id, distinctTreeState().id});
            ++group;
        }
    // Emitted once, after the last group, because each further group sorts again with the same
    // operator.
    emitRuntimeCall(*context->codegen, SortOperator::Descriptors::finishSortGlobal, {globalSortOperator().id});
}
//---------------------------------------------------------------------------
void WindowTranslator::setupJob(IRPtr jobArea)
// Several morsels over the sorted rows
{
    CodeGen& codegen = *context->codegen;
    // The same kind of job as in computeResult: morsels are ranges of positions in the sorted
    // array. Rows thus leave in morsels that follow the order of the last order group.
    emitRuntimeCall(codegen, SortOperator::Job::Descriptors::init, {jobArea.id, globalSortOperator().id, IRBool(codegen, false).id});
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The state of the output loop of one morsel
struct OutputLoop {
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
    // loopCarrying tests the given condition only on entry; after that the body runs and its
    // returned condition decides about another round. The entry test is therefore what keeps an
    // empty morsel from reading a row. Positions rise by exactly one, so comparing with != is
    // enough to stop at the end.
    loopCarrying(codegen, "Tuples", begin != end, {{begin.id, "tupleSlot"}}, allCarriedValuesLive, [&loop](std::vector<uint32_t>& values) {
        WindowTranslator& self = *loop.translator;
        CodeGen& codegen = *self.context->codegen;
        IRUInt64 position(&codegen, values[0]);
        // Each row gets a copy of the consumer context, so the bindings to this row do not change
        // the context of the morsel.
        ConsumerContext tuple(*loop.consumer);
        RowBinding binding(self, tuple, self.rowAt(loop.tuples, position));
        // The parent's code is emitted inside the loop body, where an attribute is loaded only if
        // the parent asks for its IU.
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
    // One result may need several rows, as Lag reads its offset from the current row and its value
    // from another. If both used one scope, an IU loaded for the first row could be taken for the
    // second.
    IUScope scope(*context, &inputPipeline, 0);
    ConsumerContext consumer(scope, this);
    RowBinding binding(*this, consumer, rowAt(tuples, position));
    return consumer.evaluate(expression);
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Null-safe equality of the attributes of two rows over (value index, collation) keys, ANDed
template <typename Keys>
IRBool sameKeys(const RowLayout& layout, CodeGen& codegen, const Keys& keys, IRBytePtr a, IRBytePtr b)
{
    // Without keys all rows count as equal and the result is the constant true. The template takes
    // partition keys as well as order entries, since it uses only value and collate, which both
    // have.
    IRBool result(codegen, true);
    if (keys.empty()) return result;
    // Each row has its own null-byte cache. One cache for both would answer for row b with the
    // null bytes of row a.
    NullByteCache cacheA(layout), cacheB(layout);
    bool first = true;
    for (auto& key : keys) {
        SQLValue x = layout.loadAttribute(a, key.value, cacheA, 1);
        SQLValue y = layout.loadAttribute(b, key.value, cacheB, 1);
        // NULL equals NULL here, unlike with the SQL = operator: rows with a NULL partition key
        // form one partition, and rows with a NULL order key are peers.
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
    // The attributes are read at operation.arg and arg2 directly, which works because window
    // values are the first attributes. With count 0, as for an aggregate without arguments, the
    // list stays empty.
    arguments.clear();
    NullByteCache cache(tupleLayout);
    if (argumentCount >= 1) arguments.push_back(tupleLayout.loadAttribute(row, operation.arg, cache, 1));
    if (argumentCount >= 2) arguments.push_back(tupleLayout.loadAttribute(row, operation.arg2, cache, 1));
}
//---------------------------------------------------------------------------
void WindowTranslator::emitLeafBlock(const AggregationLogic& logic, const WindowOperation& operation, uint32_t argumentCount, IRPtr blockRows, IRBytePtr entry) const
// Initialised from row 0 of the block, updated with rows 1 to 31
{
    // The caller must provide a full block: 32 row pointers are read without any test of the
    // number of rows.
    CodeGen& codegen = *context->codegen;
    std::vector<SQLValue> arguments;
    loadAggregateArguments(operation, argumentCount, rowAt(blockRows, IRUInt64(codegen, 0)), arguments);
    // The entry is built from the first row instead of an empty state, so the loop starts at index
    // 1 and performs 31 updates.
    logic.initializeStatesFromInput(entry, arguments.data(), argumentCount);
    struct Leaf {
        const WindowTranslator* self;
        const AggregationLogic* logic;
        const WindowOperation* operation;
        uint32_t argumentCount;
        IRPtr blockRows;
        IRBytePtr entry;
    } leaf{this, &logic, &operation, argumentCount, blockRows, entry};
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
    std::unique_ptr<AggregationLogic> logic;
    uint32_t argumentCount = 0;
    // A window function leaves logic null. That null later selects the path without aggregate
    // state in emitPartitionRows and skips the release of the segment tree below.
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
            // When both arguments are the same value, only one type is listed and one attribute
            // loaded per row. The argument numbers of the aggregate count within types, not within
            // the window's values: for the values 4 and 7, types holds two entries and arg2 is 1;
            // for 4 and 4, types holds one.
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
        // The tree has to be complete before the step starts, because all morsels of the step read
        // it at the same time. It is released after the step, which frees the shared state for the
        // next aggregate.
        buildSegmentTree(partition, operation, *logic, argumentCount);
    }
    // The callback receives a pointer to this local record, so it can run only until computeResult
    // returns.
    struct Compute {
        WindowTranslator* self;
        const WindowPartition* partition;
        const WindowOrderGroup* group;
        const WindowOperation* operation;
        const AggregationLogic* logic;
        uint32_t slot;
        uint32_t argumentCount;
    } compute{this, &partition, &group, &operation, logic.get(), slot, argumentCount};
    inputPipeline.addStep(
        *context, this, "computeResult",
        [this](IRPtr job) {
            CodeGen& codegen = *context->codegen;
            emitRuntimeCall(codegen, SortOperator::Job::Descriptors::init, {job.id, globalSortOperator().id, IRBool(codegen, false).id});
        },
        [state = &compute](ConsumerContext&, IRPtr morsel) { state->self->emitComputeMorsel(*state->partition, *state->group, *state->operation, state->logic, state->slot, state->argumentCount, morsel); }, [](IRPtr) {});
    if (logic) emitRuntimeCall(*context->codegen, SortOperator::Descriptors::releaseSegmentTree, {globalSortOperator().id, segmentTreeState().id});
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// What the boundary searches of one morsel share
struct BoundarySearch {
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
    // The gallop doubles its step until it leaves the partition or reaches position 0. Suppose the
    // anchor is 10 and the partition starts at 7: candidates 10, 9 and 7 match, with steps 1, 2
    // and 4, and candidate 3 does not. The binary search over [3, 7) probes 5 and 6, rejects both
    // and returns 7. An anchor of 0 skips both loops.
    CodeGen& codegen = *search.tuples.codegen;
    IRUInt64 begin = search.anchor;
    IRUInt64 zero(codegen, 0);
    std::vector<uint32_t> head = loopCarrying(codegen, "Head", zero < begin, {{begin.id, "candidate"}, {begin.id, "lastGood"}, {IRUInt64(codegen, 1).id, "step"}}, allCarriedValuesLive, [&search](std::vector<uint32_t>& values) {
        CodeGen& codegen = *search.tuples.codegen;
        IRUInt64 candidate(&codegen, values[0]), lastGood(&codegen, values[1]), step(&codegen, values[2]);
        IRBool same = search.same(candidate);
        IRBool fits = step < candidate;
        // A matching candidate moves back by step, or to 0 when the step is at least as large as
        // the candidate, which also prevents unsigned wraparound. A candidate that does not match
        // stays, as it becomes the left end of the binary search.
        values[0] = choosePosition(same, choosePosition(fits, candidate - step, IRUInt64(codegen, 0)), candidate).id;
        values[1] = choosePosition(same, candidate, lastGood).id;
        values[2] = (step << uint64_t(1)).id;
        // The loop also stops after moving to 0, before row 0 has been tested. That is allowed,
        // since the binary search includes its left end.
        return same.andIfPresent(fits);
    });
    // The row at right is known to belong to the partition, and everything before left is known
    // not to, or does not exist. The answer therefore lies in [left, right], and the probes never
    // need to touch right.
    IRUInt64 left(&codegen, head[0]), right(&codegen, head[1]);
    std::vector<uint32_t> binary = loopCarrying(codegen, "HeadBinary", left < right, {{left.id, "left"}, {right.id, "right"}}, allCarriedValuesLive, [&search](std::vector<uint32_t>& values) {
        CodeGen& codegen = *search.tuples.codegen;
        IRUInt64 left(&codegen, values[0]), right(&codegen, values[1]);
        IRUInt64 mid = left + ((right - left) >> uint64_t(1));
        IRBool same = search.same(mid);
        // A matching middle row may itself be the first one, so it becomes right and is kept; a
        // row that does not match is skipped with mid + 1.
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
    // The mirror image of partitionHead, limited by the number of rows. With a start of 7, 20 rows
    // and a partition that ends before 12, the candidates 7, 8 and 10 match and 14 does not. The
    // binary search over [10, 14) rejects 12, accepts 11 and returns 12, the first position
    // outside.
    CodeGen& codegen = *search.tuples.codegen;
    IRUInt64 start = search.anchor;
    std::vector<uint32_t> tail = loopCarrying(codegen, "Tail", start < search.n, {{start.id, "candidate"}, {start.id, "lastGood"}, {IRUInt64(codegen, 1).id, "step"}}, allCarriedValuesLive, [&search](std::vector<uint32_t>& values) {
        CodeGen& codegen = *search.tuples.codegen;
        IRUInt64 candidate(&codegen, values[0]), lastGood(&codegen, values[1]), step(&codegen, values[2]);
        IRBool same = search.same(candidate);
        IRUInt64 ahead = candidate + step;
        IRBool fits = ahead < search.n;
        // The candidate may become n, which is no row. The loop then stops, because fits is false,
        // and n is used only as the exclusive right end of the binary search.
        values[0] = choosePosition(same, choosePosition(fits, ahead, search.n), candidate).id;
        values[1] = choosePosition(same, candidate, lastGood).id;
        values[2] = (step << uint64_t(1)).id;
        return same.andIfPresent(fits);
    });
    IRUInt64 left(&codegen, tail[1]), right(&codegen, tail[0]);
    std::vector<uint32_t> binary = loopCarrying(codegen, "TailBinary", left < right, {{left.id, "left"}, {right.id, "right"}}, allCarriedValuesLive, [&search](std::vector<uint32_t>& values) {
        CodeGen& codegen = *search.tuples.codegen;
        IRUInt64 left(&codegen, values[0]), right(&codegen, values[1]);
        IRUInt64 mid = left + ((right - left) >> uint64_t(1));
        IRBool same = search.same(mid);
        // The opposite choice from partitionHead: a matching row moves left past it, because the
        // first row that does not match is wanted.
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
    // The number of all sorted rows, needed because the last partition of a morsel may go on
    // beyond the morsel's end.
    IRUInt64 n(&codegen, emitRuntimeCall(codegen, SortOperator::Descriptors::getSize, {globalSortOperator().id}).id);

    RowLoop loop;
    loop.order = &group.order;
    loop.operation = &operation;
    loop.tuples = tuples;
    loop.logic = logic;
    loop.argumentCount = argumentCount;
    loop.slot = slot;
    // Without partition keys the whole input is one partition, so no row comparisons are needed to
    // find its ends.
    if (partition.key.empty()) {
        loop.partitionStart = IRUInt64(codegen, 0);
        loop.partitionEnd = n;
        emitPartitionRows(loop, begin, end);
        return;
    }
    BoundarySearch search{this, &partition, tuples, n, begin};
    // The first row of a morsel may lie in the middle of a partition. Its true start is needed,
    // since row numbers, ranks and frames are all counted from there.
    IRUInt64 first = partitionHead(search);
    struct Partitions {
        WindowTranslator* self;
        RowLoop* loop;
        BoundarySearch* search;
        IRUInt64 begin;
        IRUInt64 end;
    } partitions{this, &loop, &search, begin, end};
    // The carried value is the start of the next partition, and the first one may lie before the
    // morsel.
    loopCarrying(codegen, "Partitions", begin < end, {{first.id, "partitionStart"}}, allCarriedValuesLive, [&partitions](std::vector<uint32_t>& values) {
        CodeGen& codegen = *partitions.self->context->codegen;
        IRUInt64 partitionStart(&codegen, values[0]);
        // The search compares its probes with the anchor row, so the anchor must move to the new
        // partition before partitionTail is emitted.
        partitions.search->anchor = partitionStart;
        IRUInt64 partitionEnd = partitionTail(*partitions.search);
        partitions.loop->partitionStart = partitionStart;
        partitions.loop->partitionEnd = partitionEnd;
        // Results are computed only for rows inside the morsel, while the loop record keeps the
        // full partition. For a partition [80, 130) and a morsel [100, 200), the rows 100 to 129
        // are handled here, and the rows 80 to 99 belong to an earlier morsel. Each row's slot is
        // thus written by one morsel.
        partitions.self->emitPartitionRows(*partitions.loop, maximum(partitionStart, partitions.begin), minimum(partitionEnd, partitions.end));
        values[0] = partitionEnd.id;
        return partitionEnd < partitions.end;
    });
}
//---------------------------------------------------------------------------
void WindowTranslator::emitPartitionRows(RowLoop& loop, IRUInt64 rangeBegin, IRUInt64 rangeEnd)
// The aggregate's temporaries start over for every partition
{
    CodeGen& codegen = *context->codegen;
    // The optional variables live as long as this call, and the loop record points into them; the
    // pointers mean nothing after the return.
    std::optional<IRVariable> rowsEnd, frameStart, state;
    if (loop.logic) {
        rowsEnd.emplace(codegen, IRType(IRTypeKind::Int64), "aggregateRowsEnd");
        frameStart.emplace(codegen, IRType(IRTypeKind::Int64), "aggregateFrameStart");
        // Whole words, so that the states are aligned
        state.emplace(codegen, IRType::makeArray(IRType(IRTypeKind::Int64), std::max<uint32_t>((loop.logic->getStateSize() + 7) / 8, 1)), "aggregateState");
        // An empty run of aggregated rows at the start of the partition. Its value does not decide
        // the first row, which is rebuilt because of the frame start stored next.
        rowsEnd->store(loop.partitionStart);
        // No frame starts at u64 max, so the first row always initialises the state
        frameStart->store(IRUInt64(codegen, ~uint64_t(0)));
        loop.aggregateRowsEnd = &*rowsEnd;
        loop.aggregateFrameStart = &*frameStart;
        loop.state = state->pointer();
    }
    // The row loop ends at the part of the partition inside the morsel, which can be earlier than
    // partitionEnd.
    loop.limit = rangeEnd;
    struct Rows {
        WindowTranslator* self;
        RowLoop* loop;
    } rows{this, &loop};
    loopCarrying(codegen, "Tuples", rangeBegin < rangeEnd, {{rangeBegin.id, "current"}}, allCarriedValuesLive, [&rows](std::vector<uint32_t>& values) {
        IRUInt64 pos(rows.self->context->codegen, values[0]);
        auto [goOn, next] = rows.self->evaluateRow(*rows.loop, pos);
        values[0] = next.id;
        return goOn;
    });
}
//---------------------------------------------------------------------------
std::pair<IRBool, IRUInt64> WindowTranslator::evaluateRow(RowLoop& loop, IRUInt64 pos)
// The frame, the value, its store into the row's result slot, the advance
{
    // The frame is computed even for functions that read none, because computeFrame also delivers
    // the peer positions that Rank, PercentRank and CumeDist use.
    FrameBounds bounds = computeFrame(*loop.order, *loop.operation, loop.tuples, loop.partitionStart, loop.partitionEnd, pos);
    SQLValue value = loop.operation->window ? evaluateWindowFunction(loop, bounds, pos) : evaluateAggregate(loop, bounds, pos);
    TypeWord slotType = tupleLayout.getTypes()[loop.slot];
    // The functions build their results in a natural type, such as BigInt for RowNumber, while the
    // slot has the type of the operation's IU. The cast must come before the store, which expects
    // the layout's type.
    value = castValue(value, slotType, 0);
    {
        NullByteCache cache(tupleLayout);
        // The result goes through the row pointer into the row itself, so later sorts and the
        // final scan find it there.
        tupleLayout.storeAttributeTransient(rowAt(loop.tuples, pos), loop.slot, value, cache);
    }
    IRUInt64 next = pos + uint64_t(1);
    return {next < loop.limit, next};
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The kinds of window operation that read a frame
bool readsFrame(const WindowOperation& operation)
{
    // Every aggregate reads a frame. Of the window functions only the three listed do; the others
    // work on the partition, the peers or a position relative to the current row.
    if (!operation.window) return true;
    auto kind = static_cast<WindowFunction>(operation.op);
    return kind == WindowFunction::FirstValue || kind == WindowFunction::LastValue || kind == WindowFunction::NthValue;
}
//---------------------------------------------------------------------------
/// The current row's order-key values, loaded on first use
class CurrentKeys {
    /// The translator
    WindowTranslator* translator;
    /// The order keys
    const OrderList* order;
    /// The current row
    IRPtr tuples;
    IRUInt64 pos;
    /// The values once loaded
    std::optional<std::vector<SQLValue>> values;

    public:
    /// Constructor
    CurrentKeys(WindowTranslator& translator, const OrderList& order, IRPtr tuples, IRUInt64 pos) : translator(&translator), order(&order), tuples(tuples), pos(pos) {}
    /// The values
    const std::vector<SQLValue>& get() {
        // Loading once is enough only because computeFrame calls get outside of conditionally
        // emitted code. A first call inside one arm of a branch would leave values that are
        // undefined on the other path.
        if (!values) {
            SQLValueVector loaded;
            loaded.reserve(16);
            loadKeys(translator->tupleLayout, *order, static_cast<uint32_t>(order->size()), translator->rowAt(tuples, pos), loaded);
            values.emplace(loaded.begin(), loaded.end());
        }
        return *values;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
FrameBounds WindowTranslator::computeFrame(const OrderList& order, const WindowOperation& operation, IRPtr tuples, IRUInt64 partitionStart, IRUInt64 partitionEnd, IRUInt64 pos)
// Both bounds, the peer group where needed, then the exclusion
{
    CodeGen& codegen = *context->codegen;
    FrameBounds bounds;
    CurrentKeys currentKeys(*this, order, tuples, pos);
    const FrameSpec& frame = operation.frame;
    bool hasFrame = readsFrame(operation);
    // Peer searches cost several row comparisons per row, so they are emitted only when something
    // needs them: a rank, or an exclusion by peer group. Excluding only the current row needs no
    // peers.
    bool needPeerStart = false, needPeerEnd = false;
    if (!operation.window) {
        needPeerStart = needPeerEnd = frame.exclusion == FrameExclusion::Group || frame.exclusion == FrameExclusion::Ties;
    } else {
        switch (static_cast<WindowFunction>(operation.op)) {
            case WindowFunction::Rank:
            case WindowFunction::PercentRank: needPeerStart = true; break;
            case WindowFunction::CumeDist: needPeerEnd = true; break;
            case WindowFunction::FirstValue:
            case WindowFunction::LastValue:
            case WindowFunction::NthValue: needPeerStart = needPeerEnd = frame.exclusion == FrameExclusion::Group || frame.exclusion == FrameExclusion::Ties; break;
            default: break;
        }
    }

    if (hasFrame) {
        // Offset expressions are evaluated on the current row, whose attributes this binding
        // offers.
        IUScope scope(*context, &inputPipeline, 0);
        ConsumerContext consumer(scope, this);
        RowBinding binding(*this, consumer, rowAt(tuples, pos));
        bool ascending = order.empty() || !order.front().descending;
        // The offset of a preceding or following bound, checked
        auto offsetOf = [&](const FrameBound& bound, bool start) -> SQLValue {
            SQLValue offset = consumer.evaluate(bound.value.get());
            // The test is emitted only for offsets that can be NULL. It precedes each use of the
            // number, which would otherwise be read from a NULL.
            if (offset.nullIndicator != SQLValue::noValue)
                raiseIf(codegen, IRBool(&codegen, offset.nullIndicator), sqlstate::NullValueNotAllowed, start ? "frame starting offset must not be null" : "frame ending offset must not be null");
            // ROWS and GROUPS offsets are counts. The sign must be tested before the ROWS
            // arithmetic, which is unsigned and would take -1 for a huge number of rows.
            if (frame.mode != FrameMode::Range) {
                IRInt64 signedOffset(&codegen, signExtended(offset).id);
                raiseIf(codegen, signedOffset < int64_t(0), sqlstate::InvalidPrecedingOrFollowingSize, start ? "frame starting offset must not be negative" : "frame ending offset must not be negative");
            }
            return offset;
        };
        // The key value a range bound searches for: k - n or k + n in the direction of the order
        auto rangeTarget = [&](const SQLValue& offset, bool towardsStart) -> std::vector<SQLValue> {
            const SQLValue& k = currentKeys.get().front();
            // Moving towards the start means smaller keys in an ascending order and larger keys in
            // a descending one. For key 10 and the bound 3 PRECEDING the target is 7 when
            // ascending and 13 when descending.
            bool subtract = towardsStart == ascending;
            return {subtract ? emitSubtract(k, offset) : emitAdd(k, offset)};
        };
        // Counting in peer groups is left to the distinct-count tree, so an order group that uses
        // GROUPS offsets needs that tree built before this step.
        auto groupBound = [&](const RuntimeFunctionDescriptor& function, IRInt64 delta) {
            return IRUInt64(&codegen, emitRuntimeCall(codegen, function, {distinctTreeState().id, partitionStart.id, partitionEnd.id, pos.id, delta.id}).id);
        };
        auto bound = [&](const FrameBound& b, bool start) -> IRUInt64 {
            switch (b.mode) {
                case BoundMode::Unbounded: return start ? partitionStart : partitionEnd;
                case BoundMode::CurrentRow:
                    // In ROWS mode the current row stands for itself alone, with the end one past
                    // it because ends are exclusive. In the other modes it stands for its whole
                    // peer group.
                    if (frame.mode == FrameMode::Rows) return start ? pos : pos + uint64_t(1);
                    if (start) {
                        // The result is kept in bounds, so a later exclusion by peer group reuses
                        // it instead of searching again.
                        bounds.peerStart = lowerSearch(order, tuples, pos, partitionStart, partitionEnd, order.empty() ? std::vector<SQLValue>() : currentKeys.get(), true);
                        return *bounds.peerStart;
                    }
                    bounds.peerEnd = upperSearch(order, tuples, pos, partitionStart, partitionEnd, order.empty() ? std::vector<SQLValue>() : currentKeys.get(), true);
                    return *bounds.peerEnd;
                case BoundMode::Preceding:
                case BoundMode::Following: {
                    bool preceding = b.mode == BoundMode::Preceding;
                    SQLValue offset = offsetOf(b, start);
                    if (frame.mode == FrameMode::Rows) {
                        IRUInt64 n(&codegen, signExtended(offset).id);
                        // Comparing the distance with n avoids an underflow of pos - n. With the
                        // partition starting at 100 and pos 102, 3 PRECEDING gives 100 for either
                        // bound, which makes an end bound empty. 2 PRECEDING gives 100 as start
                        // and 101 as end.
                        if (preceding) return choosePosition(pos - partitionStart < n, partitionStart, start ? pos - n : pos - n + uint64_t(1));
                        // Written as a distance for the same reason: pos + n could overflow for a
                        // huge n, and that sum is then discarded. With the partition ending at 110
                        // and pos 105, 5 FOLLOWING gives 110, while 4 FOLLOWING gives 109 as start
                        // and 110 as end.
                        return choosePosition(partitionEnd - pos <= n, partitionEnd, start ? pos + n : pos + n + uint64_t(1));
                    }
                    if (frame.mode == FrameMode::Groups) {
                        IRInt64 n(&codegen, signExtended(offset).id);
                        // The tree functions take a signed distance in groups, negative towards
                        // the start of the partition.
                        IRInt64 delta = preceding ? -n : n;
                        return groupBound(start ? SortOperator::SegmentTreeState::Descriptors::lowerGroupBound : SortOperator::SegmentTreeState::Descriptors::upperGroupBound, delta);
                    }
                    // Without an order key there is no value to add to or subtract from, and all
                    // rows are peers, so the bound falls on the edge of the partition.
                    if (order.empty()) return start ? partitionStart : partitionEnd;
                    std::vector<SQLValue> target = rangeTarget(offset, preceding);
                    // A start bound looks for the first row not before the target, an end bound
                    // for the first row after it, so rows equal to the target are inside the frame
                    // at both ends. The target may lie on either side of the current row, hence
                    // peer is false.
                    return start ? lowerSearch(order, tuples, pos, partitionStart, partitionEnd, target, false) : upperSearch(order, tuples, pos, partitionStart, partitionEnd, target, false);
                }
            }
            return start ? partitionStart : partitionEnd;
        };
        IRUInt64 frameStart = bound(frame.start, true);
        IRUInt64 frameEnd = bound(frame.end, false);
        // Two offsets can cross: 3 FOLLOWING to 1 FOLLOWING at pos 10 gives start 13 and end 12.
        // The end is raised to 13, so that every frame satisfies start <= end and end - start
        // cannot wrap. With an unbounded side the bounds cannot cross.
        if (frame.start.mode != BoundMode::Unbounded && frame.end.mode != BoundMode::Unbounded) frameEnd = choosePosition(frameEnd < frameStart, frameStart, frameEnd);
        bounds.frameStart = frameStart;
        bounds.frameEnd = frameEnd;
    }

    // Skipped when a CURRENT ROW bound has already found the same position.
    if (needPeerStart && !bounds.peerStart) bounds.peerStart = lowerSearch(order, tuples, pos, partitionStart, partitionEnd, order.empty() ? std::vector<SQLValue>() : currentKeys.get(), true);
    if (needPeerEnd && !bounds.peerEnd) bounds.peerEnd = upperSearch(order, tuples, pos, partitionStart, partitionEnd, order.empty() ? std::vector<SQLValue>() : currentKeys.get(), true);

    if (hasFrame && frame.exclusion != FrameExclusion::None) {
        // The original bounds are copied first, because the fields are overwritten below and all
        // four results are computed from the old values.
        IRUInt64 s = *bounds.frameStart, e = *bounds.frameEnd;
        // [low, high) is the excluded range: the current row alone, or its peer group for the
        // other exclusions.
        IRUInt64 low = pos, high = pos + uint64_t(1);
        if (frame.exclusion != FrameExclusion::CurrentRow) {
            low = *bounds.peerStart;
            high = *bounds.peerEnd;
        }
        // TIES removes the peers but keeps the current row, which then lies between the two pieces
        // and belongs to neither. This condition tells consumers to add it, if the frame contained
        // it at all.
        if (frame.exclusion == FrameExclusion::Ties) bounds.currentRowInFrame = (s <= pos).andIfPresent(pos < e);
        // The frame splits into a piece before the excluded range and a rest after it. Frame [10,
        // 20) with row 14 excluded gives [10, 14) and [15, 20). A frame that misses the excluded
        // range leaves one piece empty: [16, 20) gives [14, 14) and [16, 20), and [10, 12) gives
        // [10, 12) and [15, 15).
        bounds.frameStart = minimum(s, low);
        bounds.frameEnd = minimum(e, low);
        bounds.restStart = maximum(s, high);
        bounds.restEnd = maximum(e, high);
    }
    return bounds;
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// What a key search emits its probes with
struct KeySearch {
    WindowTranslator* translator;
    const OrderList* order;
    const std::vector<SortKeyInfo>* infos;
    IRPtr tuples;
    IRUInt64 pos;
    IRUInt64 partitionStart;
    IRUInt64 partitionEnd;
    // The target values, in the order of the sort keys. For a peer search they are the current
    // row's own keys, for a RANGE bound the one computed value.
    const SQLValueVector* keys;
    /// The number of key positions compared
    uint32_t count;
    /// Searching for the upper bound?
    bool upper;

    /// The order of the row at a position against the keys: negative when it sorts before them
    IRInt32 compareAt(IRUInt64 position) const {
        CodeGen& codegen = *tuples.codegen;
        SQLValueVector row;
        row.reserve(16);
        // Uses the same descriptions as the sort of the order group, so descending keys, NULL
        // order and collations are already reflected in the sign: negative means earlier in the
        // sorted rows.
        loadKeys(translator->tupleLayout, *order, count, translator->rowAt(tuples, position), row);
        return emitKeyComparison(codegen, infos->data(), keyValueAt, count, row, *keys);
    }
    /// Does the row at a position lie on the current row's side of the target, walking in the direction?
    IRBool passes(IRUInt64 position, bool backward) const {
        IRInt32 c = compareAt(position);
        // The lower bound is the first row with c >= 0, and the upper bound the first with c > 0.
        // The gallop goes on while the probed row shows that the bound has not been passed yet.
        if (!upper) return backward ? c >= int32_t(0) : c < int32_t(0);
        return backward ? c > int32_t(0) : c <= int32_t(0);
    }
    /// The gallop away from pos and the bracket it finds, as {left, right}
    std::pair<IRUInt64, IRUInt64> bracket(bool backward) const {
        CodeGen& codegen = *tuples.codegen;
        // The step doubles until a probe fails or would reach the edge. For pos 10, partition
        // start 0 and peers from 7 on, the steps 1 and 2 pass at rows 9 and 8, and step 4 fails at
        // row 6. The carried step is then 8, and the bracket is [6, 9).
        std::vector<uint32_t> head = loopCarrying(codegen, "Head", IRBool(codegen, true), {{IRUInt64(codegen, 1).id, "step"}}, allCarriedValuesLive, [this, backward](std::vector<uint32_t>& values) {
            CodeGen& codegen = *tuples.codegen;
            IRUInt64 step(&codegen, values[0]);
            // The distance to the outermost row of the partition in this direction. Only smaller
            // steps are probed, so the gallop stays within the partition; the edge row is left to
            // the binary search.
            IRUInt64 limit = backward ? pos - partitionStart : partitionEnd - pos - uint64_t(1);
            IRBool inside = step < limit;
            // The probe loads a row, and that row exists only for a step below the limit. It
            // therefore sits in a block of its own, and the phi supplies false when the block is
            // skipped, which ends the loop.
            uint32_t entry = codegen.currentBlock(), thenBlock = codegen.createBlock("then"), cont = codegen.createBlock("cont");
            codegen.conditionalBranch(inside, thenBlock, cont);
            codegen.setInsertBlock(thenBlock);
            IRBool pass = passes(backward ? pos - step : pos + step, backward);
            uint32_t thenEnd = codegen.currentBlock();
            codegen.branch(cont);
            codegen.setInsertBlock(cont);
            IRBool merged(&codegen, codegen.phi2(entry, IRBool(codegen, false).id, thenEnd, pass.id));
            // Doubled even in the last round. After the loop, half of the carried step is the one
            // that failed and a quarter is the last one that passed, or 0 if the very first
            // failed.
            values[0] = (step << uint64_t(1)).id;
            return merged;
        });
        IRUInt64 s(&codegen, head[0]);
        // The left end is the failed probe, or the start of the partition if the step went too
        // far. The right end is one past the last row that passed, so that this row is still
        // probed.
        if (backward) return {pos - minimum(s >> uint64_t(1), pos - partitionStart), pos - (s >> uint64_t(2)) + uint64_t(1)};
        // The left end is the last row that passed, or pos itself. The right end is one past the
        // failed probe, at most the partition end. For pos 10, partition end 20 and peers up to
        // 13, the carried step is 8, the bracket [12, 15) and the upper bound 14.
        return {pos + (s >> uint64_t(2)), pos + minimum(s >> uint64_t(1), partitionEnd - pos - uint64_t(1)) + uint64_t(1)};
    }
    /// The binary search in [left, right)
    IRUInt64 binary(IRUInt64 left, IRUInt64 right) const {
        CodeGen& codegen = *tuples.codegen;
        std::vector<uint32_t> result = loopCarrying(codegen, "Binary", left < right, {{left.id, "left"}, {right.id, "right"}}, allCarriedValuesLive, [this](std::vector<uint32_t>& values) {
            CodeGen& codegen = *tuples.codegen;
            IRUInt64 left(&codegen, values[0]), right(&codegen, values[1]);
            IRUInt64 mid = left + ((right - left) >> uint64_t(1));
            IRInt32 c = compareAt(mid);
            // Rows equal to the target count as before the upper bound but not as before the lower
            // bound. This is the only difference between the two searches here.
            IRBool before = upper ? c <= int32_t(0) : c < int32_t(0);
            IRUInt64 newLeft = choosePosition(before, mid + uint64_t(1), left), newRight = choosePosition(before, right, mid);
            values[0] = newLeft.id;
            // The range shrinks each round, as mid is less than right and the left end moves past
            // mid. An empty bracket skips the loop and returns its left end.
            values[1] = newRight.id;
            return newLeft < newRight;
        });
        return IRUInt64(&codegen, result[0]);
    }
};
//---------------------------------------------------------------------------
/// A lower or upper search: the direction, the gallop, the binary search
IRUInt64 keySearch(KeySearch& search, bool peer)
{
    CodeGen& codegen = *search.tuples.codegen;
    // In a peer search the target equals the current row, so the lower bound can only be at pos or
    // before it and the upper bound only after it. The direction is a constant, and code for one
    // gallop is emitted.
    IRBool backward(codegen, search.upper ? false : true);
    if (!peer) {
        // For a RANGE target one comparison at the current row decides the direction. Take the
        // keys 1, 3, 5 and 7 with pos 3 and target 5: 7 sorts after 5, so the search goes
        // backward, brackets [1, 3) and finds position 2.
        IRInt32 c = search.compareAt(search.pos);
        backward = search.upper ? c > int32_t(0) : c >= int32_t(0);
    }
    std::pair<IRUInt64, IRUInt64> range;
    // constantValue is 0 for a run-time condition, in which case both gallops are emitted and
    // their brackets merged before the one binary search.
    if (uint32_t constant = backward.constantValue()) {
        range = search.bracket(constant == 1);
    } else {
        uint32_t thenBlock = codegen.createBlock("then"), elseBlock = codegen.createBlock("else"), cont = codegen.createBlock("cont");
        codegen.conditionalBranch(backward, thenBlock, elseBlock);
        codegen.setInsertBlock(thenBlock);
        auto back = search.bracket(true);
        // The gallop creates blocks, so the phi must name the block where it ended rather than
        // thenBlock.
        uint32_t thenEnd = codegen.currentBlock();
        codegen.branch(cont);
        codegen.setInsertBlock(elseBlock);
        auto forward = search.bracket(false);
        uint32_t elseEnd = codegen.currentBlock();
        codegen.branch(cont);
        codegen.setInsertBlock(cont);
        range = {IRUInt64(&codegen, codegen.phi2(thenEnd, back.first.id, elseEnd, forward.first.id)), IRUInt64(&codegen, codegen.phi2(thenEnd, back.second.id, elseEnd, forward.second.id))};
    }
    return search.binary(range.first, range.second);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
IRUInt64 WindowTranslator::lowerSearch(const OrderList& order, IRPtr tuples, IRUInt64 pos, IRUInt64 partitionStart, IRUInt64 partitionEnd, const std::vector<SQLValue>& keys, bool peer)
// Without order keys every row of the partition is a peer
{
    if (order.empty()) return partitionStart;
    std::vector<SortKeyInfo> infos = keyInfosOf(window(), order);
    SQLValueVector values(keys.begin(), keys.end());
    // The smaller size rules: a RANGE target has one value, a peer search one per order key. The
    // record holds pointers to the local vectors and is used only within this call.
    KeySearch search{this, &order, &infos, tuples, pos, partitionStart, partitionEnd, &values, static_cast<uint32_t>(std::min(order.size(), keys.size())), false};
    return keySearch(search, peer);
}
//---------------------------------------------------------------------------
IRUInt64 WindowTranslator::upperSearch(const OrderList& order, IRPtr tuples, IRUInt64 pos, IRUInt64 partitionStart, IRUInt64 partitionEnd, const std::vector<SQLValue>& keys, bool peer)
// Without order keys every row of the partition is a peer
{
    if (order.empty()) return partitionEnd;
    std::vector<SortKeyInfo> infos = keyInfosOf(window(), order);
    SQLValueVector values(keys.begin(), keys.end());
    KeySearch search{this, &order, &infos, tuples, pos, partitionStart, partitionEnd, &values, static_cast<uint32_t>(std::min(order.size(), keys.size())), true};
    return keySearch(search, peer);
}
//---------------------------------------------------------------------------
SQLValue WindowTranslator::evaluateWindowFunction(RowLoop& loop, const FrameBounds& bounds, IRUInt64 pos)
// The table of the window functions
{
    CodeGen& codegen = *context->codegen;
    const WindowOperation& operation = *loop.operation;
    TypeWord resultType = operation.iu->type;
    // The zero-based place within the partition. Positions are global, so all results subtract the
    // partition start; a result based on pos alone would count the rows of earlier partitions.
    IRUInt64 i = pos - loop.partitionStart;
    IRUInt64 count = loop.partitionEnd - loop.partitionStart;
    auto integerResult = [&](IRUInt64 value) { return plainValue(codegen, value.id, typeword::make(SqlTypeId::BigInt)); };
    // The expression is evaluated on the target row, not on the current one, so the target must be
    // a position that exists; the callers test this first.
    auto valueAt = [&](IRUInt64 target) { return castValue(evaluateOnTuple(loop.tuples, target, operation.value.get()), resultType, 0); };
    // The value at s, or at e - 1, of a non-empty range, else NULL
    auto valueIn = [&](IRUInt64 s, IRUInt64 e, bool last) {
        return chooseValue(codegen, s < e, [&]() { return valueAt(last ? e - uint64_t(1) : s); }, [&]() { return nullOf(codegen, resultType); });
    };
    switch (static_cast<WindowFunction>(operation.op)) {
        case WindowFunction::RowNumber: return integerResult(i + uint64_t(1));
        // Peers share the position of their first row, which leaves gaps after ties. With the
        // partition at 100 and peers from 103 to 105, all three rows get rank 4 and the next row
        // gets 7.
        case WindowFunction::Rank: return integerResult(*bounds.peerStart - loop.partitionStart + uint64_t(1));
        case WindowFunction::DenseRank: {
            // Counts the distinct peer groups from the partition start up to and including the
            // current row, so there are no gaps after ties.
            IRUInt64 groups(&codegen, emitRuntimeCall(codegen, SortOperator::SegmentTreeState::Descriptors::groupCountInRange, {distinctTreeState().id, loop.partitionStart.id, (pos + uint64_t(1)).id}).id);
            return integerResult(groups);
        }
        case WindowFunction::PercentRank: {
            IRUInt64 d = count - uint64_t(1);
            // A partition of one row would divide by zero. With the divisor set to 1 the result is
            // 0 / 1 = 0. In a partition of 5 rows, a peer group that starts at the third row gets
            // 2 / 4 = 0.5.
            d = choosePosition(d == uint64_t(0), IRUInt64(codegen, 1), d);
            IRDouble result = IRDouble::fromInt(*bounds.peerStart - loop.partitionStart) / IRDouble::fromInt(d);
            return plainValue(codegen, result.id, typeword::make(SqlTypeId::Double));
        }
        case WindowFunction::CumeDist: {
            // peerEnd is exclusive, so the difference counts all rows up to the last peer. Peers
            // at the second and third of 4 rows both get 3 / 4 = 0.75.
            IRDouble result = IRDouble::fromInt(*bounds.peerEnd - loop.partitionStart) / IRDouble::fromInt(count);
            return plainValue(codegen, result.id, typeword::make(SqlTypeId::Double));
        }
        case WindowFunction::Ntile: {
            SQLValue buckets = evaluateOnTuple(loop.tuples, pos, operation.value.get());
            IRUInt64 n = signExtended(buckets);
            IRUInt64 bucket = choosePosition(n < count, (i * n) / count + uint64_t(1), i + uint64_t(1));
            SQLValue result = plainValue(codegen, IRUInt32(bucket).id, typeword::make(SqlTypeId::Integer));
            // A NULL bucket count gives NULL, not a bucket computed from an undefined value
            if (buckets.nullIndicator != SQLValue::noValue) {
                result.type = typeword::withNullable(result.type, true);
                result.nullIndicator = buckets.nullIndicator;
            }
            return result;
        }
        case WindowFunction::Lag:
        case WindowFunction::Lead: {
            SQLValue offset = evaluateOnTuple(loop.tuples, pos, operation.index.get());
            IRUInt64 off = signExtended(offset);
            // Unsigned arithmetic may wrap and is still caught below. With the partition at 100,
            // pos 102 and offset 5, Lag gives 97, which is before the start; with pos 2 and offset
            // 5 the difference wraps to a huge number, which is past the end.
            IRUInt64 target = static_cast<WindowFunction>(operation.op) == WindowFunction::Lag ? pos - off : pos + off;
            IRBool outside = (target < loop.partitionStart).orIfPresent(target >= loop.partitionEnd).orIfPresent(isNullValue(codegen, offset));
            // Real branches are needed here: the target row may be loaded only if it lies in the
            // partition, and the default expression is evaluated only for a row that needs it.
            return chooseValue(
                codegen, outside, [&]() { return castValue(evaluateOnTuple(loop.tuples, pos, operation.defaultValue.get()), resultType, 0); }, [&]() { return valueAt(target); });
        }
        case WindowFunction::FirstValue:
        case WindowFunction::LastValue: {
            bool last = static_cast<WindowFunction>(operation.op) == WindowFunction::LastValue;
            IRUInt64 s = *bounds.frameStart, e = *bounds.frameEnd;
            if (bounds.restStart) {
                // With an exclusion the frame has two pieces, and the wanted row is in the first
                // or last piece that is not empty.
                IRUInt64 firstStart = *bounds.frameStart, firstEnd = *bounds.frameEnd;
                IRUInt64 restStart = *bounds.restStart, restEnd = *bounds.restEnd;
                if (bounds.currentRowInFrame) {
                    // The current row lies between the two pieces
                    if (last) {
                        // For the last value, the current row comes after every row of the first
                        // piece, so it replaces that piece if it is in the frame. For frame [10,
                        // 16), peers [13, 16) and pos 14 with TIES, the rest is empty and row 14
                        // is the last.
                        firstStart = choosePosition(*bounds.currentRowInFrame, pos, firstStart);
                        firstEnd = choosePosition(*bounds.currentRowInFrame, pos + uint64_t(1), firstEnd);
                    } else {
                        // For the first value, the current row comes before the whole rest and
                        // replaces it. For frame [13, 20), peers [13, 16) and pos 14 with TIES,
                        // the first piece is empty and row 14 is the first.
                        restStart = choosePosition(*bounds.currentRowInFrame, pos, restStart);
                        restEnd = choosePosition(*bounds.currentRowInFrame, pos + uint64_t(1), restEnd);
                    }
                }
                if (last) {
                    IRBool restEmpty = restStart == restEnd;
                    s = choosePosition(restEmpty, firstStart, restStart);
                    e = choosePosition(restEmpty, firstEnd, restEnd);
                } else {
                    IRBool firstEmpty = firstStart == firstEnd;
                    s = choosePosition(firstEmpty, restStart, firstStart);
                    e = choosePosition(firstEmpty, restEnd, firstEnd);
                }
            }
            // If the chosen piece is empty too, the range is empty and valueIn yields NULL.
            return valueIn(s, e, last);
        }
        case WindowFunction::NthValue: {
            SQLValue position = evaluateOnTuple(loop.tuples, pos, operation.index.get());
            IRUInt64 k = signExtended(position) - uint64_t(1);
            // A NULL position is turned into partitionEnd, which is at least the size of any frame
            // in the partition. The range test at the end then fails and the result is NULL.
            if (position.nullIndicator != SQLValue::noValue) k = choosePosition(IRBool(&codegen, position.nullIndicator), loop.partitionEnd, k);
            IRUInt64 s = *bounds.frameStart, e = *bounds.frameEnd;
            if (bounds.restStart) {
                // The pieces are numbered through: k counts from the first piece, and r is the
                // remaining count after it. r wraps when k is smaller than firstSize, but beyond
                // is then false and r is discarded.
                IRUInt64 firstSize = e - s;
                IRBool beyond = k >= firstSize;
                IRUInt64 r = k - firstSize;
                IRUInt64 restStart = *bounds.restStart, restEnd = *bounds.restEnd, restK = r;
                if (bounds.currentRowInFrame) {
                    // The current row is the first row after the first piece
                    IRBool atCurrent = bounds.currentRowInFrame->andIfPresent(r == uint64_t(0));
                    // The current row takes number 0 after the first piece, so the rest starts at
                    // 1. Take frame [10, 20), peers [13, 16) and pos 14 with TIES. The fourth row
                    // has k 3 and r 0 and is row 14; the fifth has r 1, reduced to 0, and is row
                    // 16.
                    IRBool inRest = bounds.currentRowInFrame->andIfPresent(r != uint64_t(0));
                    restStart = choosePosition(atCurrent, pos, restStart);
                    restEnd = choosePosition(atCurrent, pos + uint64_t(1), restEnd);
                    restK = choosePosition(atCurrent, IRUInt64(codegen, 0), choosePosition(inRest, r - uint64_t(1), r));
                }
                s = choosePosition(beyond, restStart, s);
                e = choosePosition(beyond, restEnd, e);
                k = choosePosition(beyond, restK, k);
            }
            // One test covers all cases, as k, s and e now describe the same piece. The row is
            // loaded only if it exists.
            return chooseValue(codegen, k < e - s, [&]() { return valueAt(s + k); }, [&]() { return nullOf(codegen, resultType); });
        }
    }
    throw RuntimeException(sqlstate::InternalError, sourceMessage(windowTranslatorSource, "unknown window function"));
}
//---------------------------------------------------------------------------
SQLValue WindowTranslator::evaluateAggregate(RowLoop& loop, const FrameBounds& bounds, IRUInt64 pos)
// A frame that keeps its start while its end grows adds each row once
{
    CodeGen& codegen = *context->codegen;
    IRBytePtr state(&codegen, loop.state.id, 0);
    FrameBounds segments = bounds;
    // Without an exclusion the frame is a single range and the state of the row before can be
    // continued. With one, the hole moves along with the current row, so the state is built anew
    // for each row.
    if (!bounds.restStart) {
        IRUInt64 frameStart = *bounds.frameStart, frameEnd = *bounds.frameEnd;
        IRUInt64 builtStart(&codegen, loop.aggregateFrameStart->load()), rowsEnd(&codegen, loop.aggregateRowsEnd->load());
        // Continuing is possible only if the state covers a prefix of the new frame: the same
        // start, and no row beyond the new end. Rows are only ever added to the state, never taken
        // out.
        IRBool reuse = (builtStart == frameStart).andIfPresent(rowsEnd <= frameEnd);
        const AggregationLogic* logic = loop.logic;
        IRVariable* aggregateFrameStart = loop.aggregateFrameStart;
        // For a running sum over a partition at 100, the first row finds no matching start, clears
        // the state and adds [100, 101). The second finds start 100 and end 101 and adds only
        // [101, 102). When the frame start moves, the state is cleared and the whole new frame is
        // added.
        IRUInt64 from = chooseUInt64(
            codegen, reuse, [&]() { return rowsEnd; },
            [&]() {
                logic->initializeEmptyStates(state);
                aggregateFrameStart->store(frameStart);
                return frameStart;
            });
        // Stored after rowsEnd was loaded for the reuse test and the continuation point. By the
        // time the next row reads it, aggregateFrame has brought the state up to this end.
        loop.aggregateRowsEnd->store(frameEnd);
        segments.frameStart = from;
    } else {
        loop.logic->initializeEmptyStates(state);
    }
    // segments holds only what is still to be added, which may be an empty range when the frame
    // equals that of the row before, as it does for peers under a RANGE frame ending at the
    // current row.
    return aggregateFrame(segments, *loop.logic, state, loop.tuples, pos, *loop.operation, loop.argumentCount);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
