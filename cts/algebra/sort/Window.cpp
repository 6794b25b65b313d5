#include "cts/algebra/sort/Window.hpp"
#include "cts/algebra/aggregation/Aggregate.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OperatorPattern.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "cts/algebra/plan/ValueInterning.hpp"
#include "cts/algebra/sort/WindowFunction.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Plan reading creates windows through this factory
const OperatorFactoryRegistration windowRegistration(OperatorKind::Window, [](PlanReader&) -> std::unique_ptr<Operator> { return std::make_unique<Window>(); });
//---------------------------------------------------------------------------
/// Removes an element by moving the last one into its place
template <typename T>
void removeWindowElement(std::vector<T>& list, size_t position)
// Nothing is shifted
{
    if (position + 1 != list.size()) list[position] = std::move(list.back());
    list.pop_back();
}
//---------------------------------------------------------------------------
/// Are both slots empty, or do both hold expressions equal under mapping?
bool equalOptionalExpressions(const ExpressionPtr& mine, const ExpressionPtr& theirs, IUMapper& mapping)
// Presence first
{
    if (!mine || !theirs) return !mine && !theirs;
    return mine->equalsWithMappingGuarded(*theirs, mapping);
}
//---------------------------------------------------------------------------
/// Do two operations compute the same under mapping (their IUs aside from the type)?
bool equalWindowOperations(const WindowOperation& mine, const WindowOperation& theirs, IUMapper& mapping)
// Frame, function fields, result type, then the operands
{
    if (!mine.frame.equals(theirs.frame)) return false;
    if (mine.op != theirs.op || mine.arg != theirs.arg || mine.arg2 != theirs.arg2 || !sameCollation(mine.collate, theirs.collate) || !sameCollation(mine.collate2, theirs.collate2) || mine.distinct != theirs.distinct || mine.window != theirs.window) return false;
    if (!mine.iu != !theirs.iu || (mine.iu && mine.iu->type != theirs.iu->type)) return false;
    return equalOptionalExpressions(mine.value, theirs.value, mapping) && equalOptionalExpressions(mine.index, theirs.index, mapping) && equalOptionalExpressions(mine.defaultValue, theirs.defaultValue, mapping);
}
//---------------------------------------------------------------------------
/// Do two partitions have the same keys and the same shape of order groups?
bool equalWindowPartitionShapes(const WindowPartition& mine, const WindowPartition& theirs)
// Keys, then per order group the order and the number of operations
{
    if (mine.key != theirs.key || mine.orders.size() != theirs.orders.size()) return false;
    for (size_t group = 0; group < mine.orders.size(); ++group) {
        auto &a = mine.orders[group], &b = theirs.orders[group];
        if (a.order != b.order || a.operations.size() != b.operations.size()) return false;
    }
    return true;
}
//---------------------------------------------------------------------------
/// The members of one partition key
void visitWindowPartitionKey(const PlanSerializer& serializer, WindowPartitionKey& key)
// An absent collation reads as none
{
    if (serializer.isReading()) key.collate = Collation{};
    serializer.member("value", &key.value, readJsonUInt32, writeJsonUInt32);
    serializer.member("collate", &key.collate, readJsonCollation, writeJsonCollation, JSONSerializer::Optional);
}
//---------------------------------------------------------------------------
/// The members of one order group
void visitWindowOrderGroup(const PlanSerializer& serializer, WindowOrderGroup& group, Window* owner)
// "order", "operations"
{
    serializer.recordList("order", group.order, false, [](OrderEntry& entry, const PlanSerializer& element) { entry.visit(element); });
    serializer.recordList("operations", group.operations, false, [owner](WindowOperation& operation, const PlanSerializer& element) { operation.visit(element, owner); });
}
//---------------------------------------------------------------------------
/// The members of one partition
void visitWindowPartition(const PlanSerializer& serializer, WindowPartition& partition, Window* owner)
// "key", "orders"
{
    serializer.recordList("key", partition.key, false, [](WindowPartitionKey& key, const PlanSerializer& element) { visitWindowPartitionKey(element, key); });
    serializer.recordList("orders", partition.orders, false, [owner](WindowOrderGroup& group, const PlanSerializer& element) { visitWindowOrderGroup(element, group, owner); });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t WindowOperation::argumentCount() const
// By the window function table or the aggregate's arity
{
    return window ? windowFunctionArgumentCount(static_cast<WindowFunction>(op)) : aggregateFunctionArity(static_cast<AggregateFunction>(op));
}
//---------------------------------------------------------------------------
void WindowOperation::setOwner(Operator* owner)
// The IU and every expression slot
{
    setIUProducer(iu, owner);
    for (ExpressionPtr* slot : expressionSlots()) slot->setParent(owner);
}
//---------------------------------------------------------------------------
void WindowOperation::visit(const PlanSerializer& serializer, Operator* owner)
// An absent function part reads as all zero
{
    serializer.record("frame", false, [&](const PlanSerializer& frameObject) { frame.visit(frameObject, owner); });
    if (serializer.isReading()) {
        op = 0;
        arg = arg2 = 0;
        collate = collate2 = Collation{};
        iu.reset();
        value.reset();
        index.reset();
        defaultValue.reset();
        distinct = window = false;
    }
    serializer.record("op", true, [&](const PlanSerializer& function) { visitFunction(function, owner); });
}
//---------------------------------------------------------------------------
void WindowOperation::visitFunction(const PlanSerializer& serializer, Operator* owner)
// "window" before "op" picks the name table; the arguments the function takes
{
    visitFlag(serializer, "window", window);
    if (window) {
        auto function = static_cast<WindowFunction>(op);
        serializer.member("op", &function, readJsonEnum<WindowFunction, windowFunctionName>, writeJsonEnum<WindowFunction, windowFunctionName>);
        op = static_cast<uint32_t>(function);
    } else {
        auto function = static_cast<AggregateFunction>(op);
        serializer.member("op", &function, readJsonEnum<AggregateFunction, aggregateFunctionName>, writeJsonEnum<AggregateFunction, aggregateFunctionName>);
        op = static_cast<uint32_t>(function);
    }
    visitFunctionArguments(serializer, argumentCount(), arg, arg2, collate, collate2);
    serializer.iu("iu", owner, iu, false);
    serializer.expression("value", value, owner, true);
    serializer.expression("index", index, owner, true);
    serializer.expression("default", defaultValue, owner, true);
    visitFlag(serializer, "distinct", distinct);
}
//---------------------------------------------------------------------------
Window::Window(OperatorPtr input, std::vector<ExpressionPtr> values, std::vector<WindowPartition> partitions)
    : UnaryOperator(std::move(input)), values(std::move(values)), partitions(std::move(partitions))
// Predicates stay above: the window sees every row of a partition
{
    adoptMembers();
    markBarrier();
}
//---------------------------------------------------------------------------
Window::Window()
// Filled by deserialize
{
    markBarrier();
}
//---------------------------------------------------------------------------
Window::~Window()
// Members in reverse order, then the input
{
}
//---------------------------------------------------------------------------
void Window::adoptMembers()
// Values, then the partitions with everything inside
{
    for (auto& value : values) value.setParent(this);
    for (auto& partition : partitions) {
        partition.owner = this;
        for (auto& group : partition.orders) {
            group.owner = this;
            for (auto& operation : group.operations) operation.setOwner(this);
        }
    }
}
//---------------------------------------------------------------------------
void Window::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// Equal inputs; values under the inputs' mapping; same partition shapes; then the operations pairwise, each pair of IUs joining the mapping
{
    result.reset();
    if (other.getKind() != OperatorKind::Window) return;
    auto& window = static_cast<const Window&>(other);
    if (window.values.size() != values.size() || window.partitions.size() != partitions.size()) return;
    std::optional<IUMapping> mapping = compareOperatorInputs(*this, window, state);
    if (!mapping) return;
    for (size_t index = 0; index < values.size(); ++index)
        if (!values[index]->equalsWithMappingGuarded(*window.values[index], *mapping)) return;
    for (size_t partition = 0; partition < partitions.size(); ++partition)
        if (!equalWindowPartitionShapes(partitions[partition], window.partitions[partition])) return;
    for (size_t partition = 0; partition < partitions.size(); ++partition) {
        for (size_t group = 0; group < partitions[partition].orders.size(); ++group) {
            auto& mine = partitions[partition].orders[group].operations;
            auto& theirs = window.partitions[partition].orders[group].operations;
            for (size_t operation = 0; operation < mine.size(); ++operation) {
                if (!equalWindowOperations(mine[operation], theirs[operation], *mapping)) return;
                if (mine[operation].iu) mapping->add(theirs[operation].iu.get(), mine[operation].iu.get());
            }
        }
    }
    finishEquals(result, state, this, &other, std::move(mapping));
}
//---------------------------------------------------------------------------
bool Window::producesSingleTuple(bool exactlyOne)
// Every input row passes
{
    return input && input->producesSingleTupleGuarded(exactlyOne);
}
//---------------------------------------------------------------------------
const FunctionalDependencies* Window::getFunctionalDependencies()
// The input's: rows and input IUs pass unchanged
{
    return cacheInputDependencies(*this);
}
//---------------------------------------------------------------------------
double Window::estimateCardinality(OptimizerOptions& context)
// The input's estimate; the operation IUs get none
{
    if (getCardinality() >= 0) return getCardinality();
    setCardinality(input ? input->estimateCardinalityGuarded(context) : 0.0);
    return getCardinality();
}
//---------------------------------------------------------------------------
void Window::dropUnusedOperations(OptimizerOptions& context, OptimizerPhase phase)
// Removal moves the last element into the freed place, which is then looked at again
{
    for (size_t partition = 0; partition < partitions.size();) {
        auto& groups = partitions[partition].orders;
        for (size_t group = 0; group < groups.size();) {
            auto& operations = groups[group].operations;
            for (size_t position = 0; position < operations.size();) {
                auto& operation = operations[position];
                if (!operation.iu || !operation.iu->firstUse()) {
                    removeWindowElement(operations, position);
                    continue;
                }
                for (ExpressionPtr* slot : operation.expressionSlots())
                    if (*slot) (*slot)->simplifyGuarded(&context, phase, this, *slot, 0);
                ++position;
            }
            if (operations.empty())
                removeWindowElement(groups, group);
            else
                ++group;
        }
        if (groups.empty())
            removeWindowElement(partitions, partition);
        else
            ++partition;
    }
}
//---------------------------------------------------------------------------
void Window::optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& self)
// The same in every phase: the input, unused operations, the values; without operations the input takes the window's place
{
    if (input) optimizeGuarded(context, phase, input);
    dropUnusedOperations(context, phase);
    if (partitions.empty()) {
        if (input) replaceByInput(self);
        return;
    }
    for (auto& value : values) value->simplifyGuarded(&context, phase, this, value, 0);
    for (auto& partition : partitions)
        for (auto& group : partition.orders)
            for (auto& operation : group.operations) operation.iu->restoreNullability();
}
//---------------------------------------------------------------------------
void Window::rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned)
// The input is rewritten under an equivalence without the classes learned above: the window computes over rows
// that a filter above drops. Each outer IU's substitute then partitions every partition further and passes through
{
    if (equivalence.tryReplace(self, pinned)) return;
    IUEquivalence inputEquivalence = equivalence.withoutClasses();
    if (input) rewriteIUsGuarded(inputEquivalence, input, pinned);
    IUSubstitutionMapper mapper(inputEquivalence);
    for (auto& value : values) value->remapIUsGuarded(mapper);
    for (auto& partition : partitions)
        for (auto& group : partition.orders)
            for (auto& operation : group.operations)
                for (ExpressionPtr* slot : operation.expressionSlots())
                    if (*slot) (*slot)->remapIUsGuarded(mapper);
    for (IU* outer : equivalence.getContext()->requiredIUs) {
        IU* substitute = inputEquivalence.substitute(outer);
        WindowPartitionKey key{internValue(values, static_cast<Operator*>(this), std::make_unique<IURefExpression>(substitute), nullptr), Collation{}};
        for (auto& partition : partitions)
            if (std::find(partition.key.begin(), partition.key.end(), key) == partition.key.end()) partition.key.push_back(key);
        equivalence.setSubstitution(outer, substitute);
    }
}
//---------------------------------------------------------------------------
OperatorKind Window::getKind() const
// Window
{
    return OperatorKind::Window;
}
//---------------------------------------------------------------------------
int Window::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed)
// The operation IUs partition by partition, order group by order group; the input's pass through
{
    for (auto& partition : partitions)
        for (auto& group : partition.orders)
            for (auto& operation : group.operations)
                if (operation.iu && (!onlyUsed || operation.iu->firstUse())) ius.push_back(&operation.iu);
    return 1;
}
//---------------------------------------------------------------------------
void Window::collectExpressions(std::vector<ExpressionPtr*>& expressions)
// The values, then the operations' own slots (an argument such as lead's
// may read an outer IU directly), so that walks over a plan's IU references
// see every reference of the window
{
    for (auto& value : values) expressions.push_back(&value);
    for (auto& partition : partitions)
        for (auto& group : partition.orders)
            for (auto& operation : group.operations)
                for (ExpressionPtr* slot : operation.expressionSlots())
                    if (*slot) expressions.push_back(slot);
}
//---------------------------------------------------------------------------
void Window::visitFields(const PlanSerializer& serializer)
// "input" when there is one, "values", "partitions"; reading then restores the links
{
    serializer.input("input", this, input, true);
    serializer.expressionList("values", values, this, false);
    serializer.recordList("partitions", partitions, false, [this](WindowPartition& partition, const PlanSerializer& element) { visitWindowPartition(element, partition, this); });
    if (serializer.isReading()) adoptMembers();
}
//---------------------------------------------------------------------------
void Window::deserialize(PlanReader& reader, const JSONValue& object)
// Reads the fields
{
    visitFields(PlanSerializer(reader, object));
}
//---------------------------------------------------------------------------
void Window::serialize(PlanWriter& writer)
// Writes the header and the fields
{
    PlanObjectScope scope(writer, *this);
    visitFields(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
