#include "cts/algebra/setops/SetOperation.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/estimation/GroupCountEstimation.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "cts/algebra/estimation/SkewNormalEstimate.hpp"
#include "cts/algebra/estimation/SkewNormalMixture.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
#include <iterator>
#include <numeric>
#include <tsl/hopscotch_map.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path in messages
constexpr const char setOperationSource[] = "cts/algebra/setops/SetOperation.cpp";
/// The plan names of the operations, by code
constexpr const char* setOperationNames[] = {"unionall", "union", "intersectall", "intersect", "exceptall", "except"};
static_assert(std::size(setOperationNames) == SetOperation::operationCount);
/// Plan reading creates set operations through this factory
const OperatorFactoryRegistration setOperationRegistration(OperatorKind::SetOperation, [](PlanReader& reader) -> std::unique_ptr<Operator> { return std::make_unique<SetOperation>(reader); });
//---------------------------------------------------------------------------
/// The nested operations a set operation absorbs, by operation code
struct FlatteningRule {
    /// One accepted nested operation
    SetOperation::Operation a;
    /// The other accepted nested operation
    SetOperation::Operation b;
    /// Is only the first argument examined?
    bool firstOnly;
};
using SetOp = SetOperation::Operation;
/// The rules by operation code
constexpr FlatteningRule flatteningRules[] = {
    {SetOp::UnionAll, SetOp::UnionAll, false},
    {SetOp::UnionAll, SetOp::Union, false},
    {SetOp::IntersectAll, SetOp::IntersectAll, false},
    {SetOp::IntersectAll, SetOp::Intersect, false},
    {SetOp::ExceptAll, SetOp::ExceptAll, true},
    {SetOp::Except, SetOp::Except, true},
};
static_assert(std::size(flatteningRules) == SetOperation::operationCount);
//---------------------------------------------------------------------------
/// The operation without its duplicate removal: the union, intersect or except family
SetOp baseOperation(SetOp operation)
// Clears the lowest bit of the code
{
    return static_cast<SetOp>(static_cast<uint8_t>(operation) & ~1u);
}
//---------------------------------------------------------------------------
/// The except rule: the first value minus the largest other one, but half the
/// first value when the largest other exceeds a tenth of it
double estimateDifference(const std::vector<double>& values)
// The largest of the others is at least 0
{
    double first = values[0];
    double largest = 0;
    for (size_t index = 1; index < values.size(); ++index) largest = std::max(largest, values[index]);
    return (largest > first / 10) ? first * 0.5 : first - largest;
}
//---------------------------------------------------------------------------
/// Combines per-argument figures by the operation's family: unions add,
/// intersections take the minimum, differences follow the except rule
double combineByOperation(SetOp operation, const std::vector<double>& values)
// One of the three families
{
    switch (baseOperation(operation)) {
        case SetOp::UnionAll: return std::accumulate(values.begin(), values.end(), 0.0);
        case SetOp::IntersectAll: return *std::min_element(values.begin(), values.end());
        default: return estimateDifference(values);
    }
}
//---------------------------------------------------------------------------
/// The classes of column estimates for the output estimate: 0 with a
/// distribution of another kind, 1 skew-normal, 2 without information
unsigned estimateClass(const ColumnEstimate& estimate)
// By kind
{
    if (estimate.kind() == ColumnEstimate::Kind::Unknown) return 2;
    return (estimate.kind() == ColumnEstimate::Kind::SkewNormal) ? 1 : 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const char* SetOperation::operationName(uint32_t operation)
// Null past the last operation
{
    return (operation < operationCount) ? setOperationNames[operation] : nullptr;
}
//---------------------------------------------------------------------------
SetOperation::SetOperation(std::vector<Argument> arguments, std::vector<OutputColumn> columns, Operation operation)
    : arguments(std::move(arguments)), columns(std::move(columns)), operation(operation)
// Links the inputs, adopts the expressions and produces the output IUs
{
    for (auto& argument : this->arguments) adoptArgument(argument);
    for (auto& column : this->columns) setIUProducer(column.iu, this);
}
//---------------------------------------------------------------------------
SetOperation::SetOperation(PlanReader& /*reader*/)
// Constructor; filled by deserialize
{
}
//---------------------------------------------------------------------------
SetOperation::~SetOperation()
// The members die in reverse order: the output columns, then the arguments
{
}
//---------------------------------------------------------------------------
void SetOperation::adoptArgument(Argument& argument)
// Input and expressions
{
    argument.input.setParent(this);
    for (auto& column : argument.columns) column.setParent(ExpressionParent(static_cast<Operator*>(this)));
}
//---------------------------------------------------------------------------
void SetOperation::visitFields(const PlanSerializer& serializer)
// "arguments", "columns", "operation"
{
    auto* self = static_cast<Operator*>(this);
    serializer.recordList("arguments", arguments, false, [self](Argument& argument, const PlanSerializer& element) {
        element.detachedOperator("input", argument.input, false);
        element.expressionList("columns", argument.columns, ExpressionParent(self), false);
    });
    if (serializer.isReading())
        for (auto& argument : arguments) adoptArgument(argument);
    visitOutputColumns(serializer, columns, this);
    serializer.member("operation", &operation, readJsonEnum<Operation, &operationName>, writeJsonEnum<Operation, &operationName>);
}
//---------------------------------------------------------------------------
void SetOperation::flattenArguments(Operation a, Operation b, bool firstOnly)
// A qualifying argument takes over the nested operation's first argument and
// is examined again; the nested operation's other arguments go to the end
{
    bool changed = false;
    for (size_t position = 0; position < arguments.size() && (!firstOnly || position < 1);) {
        Operator* input = arguments[position].input.get();
        bool qualifies = input && input->getKind() == OperatorKind::SetOperation;
        auto* nested = qualifies ? static_cast<SetOperation*>(input) : nullptr;
        if (qualifies) qualifies = (nested->operation == a || nested->operation == b) && nested->columns.size() == arguments[position].columns.size();
        for (size_t index = 0; qualifies && index < columns.size(); ++index) {
            Expression* expression = arguments[position].columns[index].get();
            IU* nestedIU = nested->columns[index].iu.get();
            qualifies = expression->getKind() == ExpressionKind::IURef && static_cast<IURefExpression*>(expression)->getIU() == nestedIU && typeword::withNullable(nestedIU->type, false) == typeword::withNullable(columns[index].iu->type, false) && sameColumnCollation(nested->columns[index].collation, columns[index].collation);
        }
        if (!qualifies) {
            if (firstOnly) break;
            ++position;
            continue;
        }

        for (size_t index = 1; index < nested->arguments.size(); ++index) {
            arguments.push_back(std::move(nested->arguments[index]));
            adoptArgument(arguments.back());
        }
        if (nested->arguments.empty()) {
            ++position;
            continue;
        }
        changed = true;
        Argument& target = arguments[position];
        Argument& first = nested->arguments[0];
        target.columns = std::move(first.columns);
        for (auto& column : target.columns) column.setParent(ExpressionParent(static_cast<Operator*>(this)));
        // Destroys the nested operation, which held nothing else any more
        target.input.assign(this, first.input.release());
    }
    if (changed) invalidateEstimates();
}
//---------------------------------------------------------------------------
void SetOperation::sortArgumentsByEstimate(OptimizerOptions& context)
// Estimates once per argument, then reorders stably
{
    std::vector<double> estimates;
    estimates.reserve(arguments.size());
    for (auto& argument : arguments) estimates.push_back(argument.input->estimateCardinalityGuarded(context));
    std::vector<size_t> order(arguments.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return estimates[x] < estimates[y]; });
    std::vector<Argument> sorted;
    sorted.reserve(arguments.size());
    for (size_t index : order) sorted.push_back(std::move(arguments[index]));
    arguments = std::move(sorted);
}
//---------------------------------------------------------------------------
void SetOperation::dropUnusedColumns()
// Compacts the columns and every argument's expressions alike
{
    size_t kept = 0;
    for (size_t index = 0; index < columns.size(); ++index) {
        if (!columns[index].iu->firstUse()) continue;
        if (kept != index) {
            columns[kept] = std::move(columns[index]);
            for (auto& argument : arguments) argument.columns[kept] = std::move(argument.columns[index]);
        }
        ++kept;
    }
    columns.resize(kept);
    for (auto& argument : arguments) argument.columns.resize(kept);
}
//---------------------------------------------------------------------------
void SetOperation::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// Same operation and shape, equal columns, then per argument equal inputs and expressions
{
    result.reset();
    if (other.getKind() != getKind()) return;
    auto& otherOp = static_cast<const SetOperation&>(other);
    if (otherOp.arguments.size() != arguments.size() || otherOp.columns.size() != columns.size() || otherOp.operation != operation) return;
    IUMapping mapping;
    if (!mapOutputColumns(columns, otherOp.columns, mapping)) return;
    for (size_t index = 0; index < arguments.size(); ++index) {
        auto& mine = arguments[index];
        auto& theirs = otherOp.arguments[index];
        if (mine.columns.size() != theirs.columns.size()) return;
        std::optional<IUMapping> inputMapping;
        equalsGuarded(inputMapping, mine.input.get(), theirs.input.get(), state);
        if (!inputMapping) return;
        for (size_t column = 0; column < mine.columns.size(); ++column)
            if (!mine.columns[column]->equalsWithMappingGuarded(*theirs.columns[column], *inputMapping)) return;
        if (!mapping.merge(*inputMapping)) return;
    }
    finishEquals(result, state, this, &other, std::move(mapping));
}
//---------------------------------------------------------------------------
bool SetOperation::producesSingleTuple(bool exactlyOne)
// Unions never; intersections when one input yields at most one row;
// differences as their first input
{
    if (exactlyOne) return false;
    switch (baseOperation(operation)) {
        case Operation::UnionAll: return false;
        case Operation::IntersectAll:
            for (auto& argument : arguments)
                if (argument.input->producesSingleTupleGuarded(false)) return true;
            return false;
        default: return arguments.empty() || arguments[0].input->producesSingleTupleGuarded(false);
    }
}
//---------------------------------------------------------------------------
const FunctionalDependencies* SetOperation::getFunctionalDependencies()
// None known; an empty record, cached
{
    if (!getCachedFunctionalDependencies()) cacheFunctionalDependencies(std::make_unique<FunctionalDependencies>());
    return getCachedFunctionalDependencies();
}
//---------------------------------------------------------------------------
double SetOperation::estimateCardinality(OptimizerOptions& context)
// Combines the arguments' row counts (or distinct row counts when duplicates
// are removed, counted as a GROUP BY over the columns counts its groups) and
// derives every output column's estimate from the estimates of the argument
// expressions feeding it
{
    if (getCardinality() >= 0) return getCardinality();
    if (arguments.empty()) {
        setCardinality(0);
        return getCardinality();
    }

    // One pass over the arguments: rows, column estimates and distinct rows
    size_t columnCount = columns.size();
    std::vector<double> rows, distinctRows;
    std::vector<std::shared_ptr<ColumnEstimate>> estimates;
    estimates.reserve(arguments.size() * columnCount);
    for (auto& argument : arguments) {
        double count = argument.input->estimateCardinalityGuarded(context);
        size_t first = estimates.size();
        for (auto& column : argument.columns) {
            auto estimate = column->getEstimateGuarded(nullptr);
            estimates.push_back(estimate ? std::move(estimate) : makeUnknownEstimate());
        }
        double groups = estimateGroupCount(context, estimates.data() + first, static_cast<uint32_t>(columnCount), argument.input.get());
        rows.push_back(count);
        distinctRows.push_back(std::max(1.0, std::min(groups, 0.9 * count)));
    }
    bool distinct = static_cast<uint8_t>(operation) & 1;
    setCardinality(combineByOperation(operation, distinct ? distinctRows : rows));

    std::vector<double> distinctCounts(arguments.size());
    for (size_t column = 0; column < columnCount; ++column) {
        unsigned lowestClass = 2;
        for (size_t argument = 0; argument < arguments.size(); ++argument) lowestClass = std::min(lowestClass, estimateClass(*estimates[argument * columnCount + column]));
        std::shared_ptr<ColumnEstimate> result;
        if (lowestClass == 2) {
            result = makeUnknownEstimate();
        } else if (lowestClass == 1 && baseOperation(operation) == Operation::UnionAll) {
            // Mix the skew-normal distributions, weighted by each argument's share of the rows
            const std::vector<double>& weights = distinct ? distinctRows : rows;
            SkewNormalMixture mixture;
            for (size_t argument = 0; argument < arguments.size(); ++argument) {
                auto& estimate = *estimates[argument * columnCount + column];
                if (estimate.kind() == ColumnEstimate::Kind::SkewNormal)
                    mixture.add(weights[argument], static_cast<const SkewNormalEstimate&>(estimate));
                else
                    mixture.addDistinctCount(estimate.distinctCount());
            }
            if (mixture.getWeight() > 0) result = mixture.makeEstimate();
        }
        if (!result) {
            // Without a mixture (or with weight 0): combine the distinct counts like the rows
            for (size_t argument = 0; argument < arguments.size(); ++argument) distinctCounts[argument] = estimates[argument * columnCount + column]->distinctCount();
            result = makeDistinctEstimate(combineByOperation(operation, distinctCounts));
        }
        columns[column].iu->estimate = std::move(result);
    }
    return getCardinality();
}
//---------------------------------------------------------------------------
void SetOperation::optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& /*self*/)
// Flattens, orders intersections, drops unused union all columns, then
// optimises the arguments
{
    auto& rule = flatteningRules[static_cast<uint8_t>(operation)];
    flattenArguments(rule.a, rule.b, rule.firstOnly);
    if (baseOperation(operation) == Operation::IntersectAll) sortArgumentsByEstimate(context);
    if (phase == OptimizerPhase::Simplify && operation == Operation::UnionAll) dropUnusedColumns();
    for (auto& argument : arguments) {
        optimizeGuarded(context, phase, argument.input);
        for (auto& column : argument.columns) column->simplifyGuarded(&context, phase, this, column, 0);
    }
    restoreOutputColumnNullability(columns);
}
//---------------------------------------------------------------------------
void SetOperation::rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned)
// Each argument is rewritten under its own copy of the equivalence; every
// outer IU then becomes a new output column fed by each argument's substitute
{
    if (equivalence.tryReplace(self, pinned)) return;

    // Hand each pinned operator to the argument below which it lies
    tsl::hopscotch_map<Operator*, size_t> argumentOf;
    for (size_t index = 0; index < arguments.size(); ++index) argumentOf.emplace(arguments[index].input.get(), index);
    std::vector<std::vector<Operator*>> pinnedOf(arguments.size());
    for (Operator* op : pinned) {
        auto iter = argumentOf.find(childTowards(op));
        if (iter == argumentOf.end()) throw RuntimeException(sqlstate::InternalError, sourceMessage(setOperationSource, "pinned operator outside the set operation"));
        pinnedOf[iter->second].push_back(op);
    }
    pinned.clear();

    std::vector<IUEquivalence> copies;
    copies.reserve(arguments.size());
    for (size_t index = 0; index < arguments.size(); ++index) {
        auto& copy = copies.emplace_back(equivalence);
        rewriteIUsGuarded(copy, arguments[index].input, pinnedOf[index]);
        IUSubstitutionMapper mapper(copy);
        for (auto& column : arguments[index].columns) column->remapIUsGuarded(mapper);
    }

    for (IU* outer : equivalence.getContext()->requiredIUs) {
        auto& column = columns.emplace_back(this, std::make_unique<IU>(outer->type, std::string()), Collation{});
        equivalence.setSubstitution(outer, column.iu.get());
        for (size_t index = 0; index < arguments.size(); ++index) arguments[index].columns.emplace_back(ExpressionParent(static_cast<Operator*>(this)), std::make_unique<IURefExpression>(copies[index].substitute(outer)));
    }
}
//---------------------------------------------------------------------------
OperatorKind SetOperation::getKind() const
// Set operation
{
    return OperatorKind::SetOperation;
}
//---------------------------------------------------------------------------
OperatorPtr* SetOperation::getInputSlot(unsigned index)
// The arguments' inputs in argument order
{
    return (index < arguments.size()) ? &arguments[index].input : nullptr;
}
//---------------------------------------------------------------------------
int SetOperation::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed)
// The output IUs; the inputs' IUs do not pass
{
    collectOutputColumnIUs(columns, ius, onlyUsed);
    return 0;
}
//---------------------------------------------------------------------------
void SetOperation::collectExpressions(std::vector<ExpressionPtr*>& expressions)
// Argument by argument, column by column
{
    for (auto& argument : arguments)
        for (auto& column : argument.columns) expressions.push_back(&column);
}
//---------------------------------------------------------------------------
void SetOperation::propagateBarrier()
// Every argument's input is guarded by this operator
{
    for (auto& argument : arguments)
        if (argument.input) argument.input->setBarrier(this);
}
//---------------------------------------------------------------------------
uint32_t SetOperation::modificationLevel()
// Whatever the arguments contain
{
    return 0;
}
//---------------------------------------------------------------------------
void SetOperation::deserialize(PlanReader& reader, const JSONValue& object)
// Runs the field list
{
    PlanSerializer serializer(reader, object);
    visitFields(serializer);
}
//---------------------------------------------------------------------------
void SetOperation::serialize(PlanWriter& writer)
// The header and the field list
{
    PlanObjectScope scope(writer, *this);
    visitFields(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
