#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/plan/ComputedIU.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/estimation/EstimationContext.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/joins/GroupJoin.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/joins/JoinCondition.hpp"
#include "cts/algebra/estimation/JoinSelectivityEstimation.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/expressions/PredicateConjunctions.hpp"
#include "cts/algebra/expressions/SearchedCaseExpression.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Does the result of a left aggregate with this function depend on how
/// often its row repeats, so that a cleared DISTINCT must come back when the
/// row is repeated by a join?
bool repeatsChangeAggregate(AggregateFunction op)
// The duplicate-sensitive functions
{
    return aggregateFunctionTrait(op, AggregateTrait::DuplicateSensitive);
}
//---------------------------------------------------------------------------
/// Shifts the value indices of an aggregate by offset
void shiftAggregateArguments(Aggregate& aggregate, uint32_t offset)
// As many as the function's arity
{
    uint32_t arity = aggregateFunctionArity(aggregate.op);
    if (arity >= 1) aggregate.arg += offset;
    if (arity == 2) aggregate.arg2 += offset;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const JoinSelectivity& GroupJoin::joinSelectivity(OptimizerOptions& context)
// One equi-key per key pair, estimated once between the estimated inputs
{
    if (cachedJoinSelectivity) return *cachedJoinSelectivity;
    JoinKeys keys;
    keys.keys.reserve(keyLeft.size());
    for (size_t pair = 0; pair < keyLeft.size(); ++pair) keys.keys.push_back({valuesLeft[keyLeft[pair].arg].get(), valuesRight[keyRight[pair].arg].get(), compareTypes[pair], keyLeft[pair].collate, nullptr});
    double leftCardinality = left->estimateCardinalityGuarded(context);
    double rightCardinality = right->estimateCardinalityGuarded(context);
    JoinType type = (behavior == GroupJoinBehavior::Inner) ? JoinType::Inner : JoinType::LeftOuter;
    cachedJoinSelectivity = estimateJoinSelectivity(context, keys, type, leftCardinality, rightCardinality);
    return *cachedJoinSelectivity;
}
//---------------------------------------------------------------------------
double GroupJoin::estimateCardinality(OptimizerOptions& context)
// The matching left rows (every left row unless inner), then the estimates of the keys and aggregates
{
    if (getCardinality() >= 0) return getCardinality();
    double leftCardinality = left->estimateCardinalityGuarded(context);
    double rightCardinality = right->estimateCardinalityGuarded(context);
    double cardinality = leftCardinality;
    if (behavior == GroupJoinBehavior::Inner) cardinality = std::min(std::max(1.0, leftCardinality * rightCardinality * joinSelectivity(context).leftSemiFactor), leftCardinality);
    setCardinality(cardinality);

    EstimationContext* estimation = getEstimationContext(context);
    for (auto& key : keyLeft) {
        auto estimate = valuesLeft[key.arg]->getEstimateGuarded(estimation);
        key.iu->estimate = ColumnEstimate::withDistinctCount(estimate, std::min(cardinality, estimate->distinctCount()));
    }
    for (auto& key : keyRight) key.iu->estimate = valuesRight[key.arg]->getEstimateGuarded(estimation);
    double leftShape = 0, rightShape = 0;
    if (keyLeft.size() == 1 && keyRight.size() == 1) {
        leftShape = GroupBy::singleKeySkewness(context, *valuesLeft[keyLeft[0].arg]->getEstimateGuarded(estimation));
        rightShape = GroupBy::singleKeySkewness(context, *valuesRight[keyRight[0].arg]->getEstimateGuarded(estimation));
    }
    GroupBy::estimateAggregates(context, aggregatesLeft.data(), aggregatesLeft.size(), valuesLeft.data(), valuesLeft.size(), cardinality, cardinality, leftShape);
    GroupBy::estimateAggregates(context, aggregatesRight.data(), aggregatesRight.size(), valuesRight.data(), valuesRight.size(), cardinality, rightCardinality, rightShape);
    return getCardinality();
}
//---------------------------------------------------------------------------
void GroupJoin::optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& self)
// Inputs, values, the produced IUs' nullability; ChoosePhysicalForms picks the method and may expand
{
    optimizeGuarded(context, phase, left);
    optimizeGuarded(context, phase, right);
    for (auto& value : valuesLeft) value->simplifyGuarded(&context, phase, this, value, 0);
    for (auto& value : valuesRight) value->simplifyGuarded(&context, phase, this, value, 0);
    for (auto* keys : {&keyLeft, &keyRight})
        for (auto& key : *keys) key.iu->restoreNullability();
    for (auto* aggregates : {&aggregatesLeft, &aggregatesRight})
        for (auto& aggregate : *aggregates) aggregate.iu->restoreNullability();
    if (phase != OptimizerPhase::ChoosePhysicalForms) return;
    bool expand = groupJoinMethod == GroupJoinMethod::JoinAndGroup || (groupJoinMethod == GroupJoinMethod::Auto && chooseMethod(context));
    if (!expand && groupJoinMethodRunnable && !groupJoinMethodRunnable(groupJoinMethod)) expand = true;
    // The hybrid method folds DISTINCT right values once per key, not once
    // per left tuple: it needs left keys that are a key of the left input
    if (!expand && groupJoinMethod != GroupJoinMethod::EagerRight && std::any_of(aggregatesRight.begin(), aggregatesRight.end(), [](const Aggregate& aggregate) { return aggregate.distinct; })) {
        const FunctionalDependencies* dependencies = getFunctionalDependencies();
        if (!dependencies || !dependencies->hasKey) expand = true;
    }
    if (expand) expandIntoJoinAndGroup(context, self);
}
//---------------------------------------------------------------------------
bool GroupJoin::chooseMethod(OptimizerOptions& context)
// Hybrid wins ties against both others, join and group against eager right
{
    const JoinSelectivity& selectivity = joinSelectivity(context);
    double leftCardinality = left->estimateCardinalityGuarded(context);
    double rightCardinality = right->estimateCardinalityGuarded(context);
    double product = leftCardinality * rightCardinality;
    double joined = (behavior == GroupJoinBehavior::Inner) ? product * selectivity.leftSemiFactor : leftCardinality;
    double matchingRight = product * selectivity.rightSemiFactor;
    double hybrid = 2 * leftCardinality + 3 * matchingRight;
    double joinAndGroup = leftCardinality + joined + 3.3 * matchingRight;
    double eagerRight = joined + rightCardinality;
    if (hybrid <= joinAndGroup)
        groupJoinMethod = (hybrid <= eagerRight) ? GroupJoinMethod::Hybrid : GroupJoinMethod::EagerRight;
    else if (joinAndGroup > eagerRight)
        groupJoinMethod = GroupJoinMethod::EagerRight;
    else
        groupJoinMethod = GroupJoinMethod::JoinAndGroup;
    return groupJoinMethod == GroupJoinMethod::JoinAndGroup;
}
//---------------------------------------------------------------------------
void GroupJoin::expandIntoJoinAndGroup(OptimizerOptions& context, OperatorPtr& self)
// The grouping takes the slot
{
    expandIntoJoin(context, self);
    optimizeGuarded(context, OptimizerPhase::ChoosePhysicalForms, *self->getInputSlot(0));
}
//---------------------------------------------------------------------------
Join* GroupJoin::expandIntoJoin(OptimizerOptions& context, OperatorPtr& self)
// The join compares the key pairs as the equi-join the group join replaced ("is" or "="); the grouping groups by the left keys and computes the aggregates of both sides
{
    double cardinality = estimateCardinality(context);
    double leftCardinality = left->estimateCardinalityGuarded(context);
    double rightCardinality = right->estimateCardinalityGuarded(context);
    auto leftCount = static_cast<uint32_t>(valuesLeft.size());

    std::vector<ExpressionPtr> comparisons;
    comparisons.reserve(keyLeft.size());
    for (size_t pair = 0; pair < keyLeft.size(); ++pair) {
        // A pair whose compare type is not nullable came from "=": a NULL key matches nothing
        Expression& leftValue = *valuesLeft[keyLeft[pair].arg];
        Expression& rightValue = *valuesRight[keyRight[pair].arg];
        bool nullable = typeword::isNullable(leftValue.getType()) || typeword::isNullable(rightValue.getType());
        ComparisonMode mode = (!nullable || typeword::isNullable(compareTypes[pair])) ? ComparisonMode::Is : ComparisonMode::Equal;
        comparisons.emplace_back(nullptr, std::make_unique<ComparisonExpression>(leftValue.cloneGuarded(nullptr), rightValue.cloneGuarded(nullptr), mode));
    }
    ExpressionPtr condition = makeConjunction(comparisons);

    // count(*) of the right side counts a right value that is never NULL in
    // a matching row: a NOT NULL one, else a TRUE marker computed by a map.
    // An outer join pads left rows without partner with NULL in right IUs
    // whose types say they are never NULL, and values over them (or over no
    // IU) would read those as values: there the marker tells the padded
    // rows, in which such a value reads NULL. So does any value that is not
    // NULL over a padded row (a FILTER's CASE WHEN x IS NULL THEN 1 END)
    bool inner = behavior == GroupJoinBehavior::Inner;
    OperatorPtr leftInput(left.release()), rightInput(right.release());
    bool countsRows = std::any_of(aggregatesRight.begin(), aggregatesRight.end(), [](const Aggregate& aggregate) { return aggregate.op == AggregateFunction::CountStar; });
    auto rightValueCount = static_cast<uint32_t>(valuesRight.size());
    uint32_t counted = 0;
    while (counted < rightValueCount && typeword::isNullable(valuesRight[counted]->getType())) ++counted;
    if ((countsRows && counted == rightValueCount) || !inner) {
        auto marker = std::make_unique<IU>(typeword::make(SqlTypeId::Bool), std::string());
        IU* markerIU = marker.get();
        std::vector<ComputedIU> columns;
        columns.emplace_back(nullptr, std::move(marker), makeBoolConstant(true));
        rightInput = OperatorPtr(new Map(std::move(rightInput), std::move(columns)));
        // NULL in the rows the outer join adds
        markerIU->forceNullable();
        valuesRight.emplace_back(ExpressionParent(static_cast<Operator*>(this)), std::make_unique<IURefExpression>(markerIU));
        if (!inner) {
            counted = rightValueCount;
            for (uint32_t index = 0; index < rightValueCount; ++index) {
                TypeWord type = valuesRight[index]->getType();
                bool readsNullable = valuesRight[index]->forEachIURef([](IURefExpression& reference) { return typeword::isNullable(reference.getType()); });
                if (typeword::isNullable(type) && readsNullable && nullInPaddedRow(*valuesRight[index])) continue;
                std::vector<ExpressionPair> branches;
                branches.push_back({ExpressionPtr(nullptr, std::make_unique<UnaryExpression>(operation::IsNull, std::make_unique<IURefExpression>(markerIU))), ExpressionPtr(nullptr, makeNullConstant(typeword::withNullable(type, true)))});
                std::unique_ptr<Expression> value(valuesRight[index].release());
                valuesRight[index].assign(ExpressionParent(static_cast<Operator*>(this)), std::make_unique<SearchedCaseExpression>(std::move(branches), std::move(value)));
            }
        }
    }

    bool swapped = leftCardinality > rightCardinality;
    JoinType type = inner ? JoinType::Inner : (swapped ? JoinType::RightOuter : JoinType::LeftOuter);
    auto* join = swapped ? new Join(std::move(rightInput), std::move(leftInput), std::move(condition), type, false) : new Join(std::move(leftInput), std::move(rightInput), std::move(condition), type, false);
    auto* groupBy = new GroupBy(OperatorPtr(join), GroupingMode::Regular);
    groupBy->setCardinality(cardinality);

    // The values of both sides in one list: right indices move up by leftCount
    ExpressionParent groupByParent(static_cast<Operator*>(groupBy));
    for (auto* values : {&valuesLeft, &valuesRight})
        for (auto& value : *values) groupBy->values.emplace_back(groupByParent, value.release());
    for (auto& key : keyLeft) {
        setIUProducer(key.iu, groupBy);
        groupBy->keys.push_back(std::move(key));
    }
    auto leftOrders = static_cast<uint32_t>(ordersLeft.size());
    groupBy->orders = std::move(ordersLeft);
    for (auto& list : ordersRight) {
        for (auto& entry : list) entry.value += leftCount;
        groupBy->orders.push_back(std::move(list));
    }

    // Left aggregates see their row once per match; one whose DISTINCT the
    // group join made unnecessary (evaluated once per left row) gets it back
    for (size_t index = 0; index < aggregatesLeft.size(); ++index) {
        Aggregate& aggregate = aggregatesLeft[index];
        bool oncePerRow = index < duplicateSensitive.size() && !duplicateSensitive[index];
        if (oncePerRow && repeatsChangeAggregate(aggregate.op)) aggregate.distinct = true;
        setIUProducer(aggregate.iu, groupBy);
        groupBy->aggregates.push_back(std::move(aggregate));
    }
    for (auto& aggregate : aggregatesRight) {
        if (aggregate.op == AggregateFunction::CountStar) {
            aggregate.op = AggregateFunction::Count;
            aggregate.arg = counted;
        }
        shiftAggregateArguments(aggregate, leftCount);
        if (aggregate.order) aggregate.order += leftOrders;
        setIUProducer(aggregate.iu, groupBy);
        groupBy->aggregates.push_back(std::move(aggregate));
    }
    for (auto& key : keyRight) {
        auto& any = groupBy->aggregates.emplace_back();
        any.op = AggregateFunction::Any;
        any.arg = key.arg + leftCount;
        attachIU(any.iu, groupBy, std::move(key.iu));
    }

    replaceOperator(self, OperatorPtr(groupBy));
    groupBy->pruneUnreferenced();
    join->estimateCardinalityGuarded(context);
    return join;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
