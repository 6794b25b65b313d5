#include "cts/algebra/joins/JoinCondition.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/estimation/JoinSelectivityEstimation.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/plan/ShiftedIU.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <cmath>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The "between" predicate an expression is, or null
NaryExpression* asBandBetween(Expression* expression)
// An n-ary expression of operation "between" over value, lower and upper bound
{
    if (expression->getKind() != ExpressionKind::Nary) return nullptr;
    auto* nary = static_cast<NaryExpression*>(expression);
    return (nary->getOperation() == operation::Between && nary->getArguments().size() == 3) ? nary : nullptr;
}
//---------------------------------------------------------------------------
/// The input of join that produces every IU of the set; null when there is
/// none, when the set is empty or when an IU comes from the join itself or from outside it
Operator* joinInputProducing(Join& join, const IUSet& ius)
// Each producer is located below the join directly
{
    Operator* result = nullptr;
    for (IU* iu : ius) {
        Operator* producer = iu->producer;
        if (!producer || producer == &join || join.lowestCommonAncestor(producer) != &join) return nullptr;
        Operator* input = join.childTowards(producer);
        if (result && input != result) return nullptr;
        result = input;
    }
    return (result == join.getLeft() || result == join.getRight()) ? result : nullptr;
}
//---------------------------------------------------------------------------
/// Turns value BETWEEN lo(y) AND hi(y) into y BETWEEN value shifted back by hi AND value shifted back by lo
void turnBandAround(BandCondition& band)
// The three argument slots are replaced in place
{
    auto& between = static_cast<NaryExpression&>(*band.predicate);
    auto& arguments = between.getArguments();
    // The bounds were recognised as shifts of the bound IU, so isolating it succeeds
    std::unique_ptr<Expression> value = arguments[0].release();
    std::unique_ptr<Expression> valueCopy = value->cloneGuarded(nullptr);
    std::unique_ptr<Expression> lowerBound = arguments[1].release();
    std::unique_ptr<Expression> upperBound = arguments[2].release();
    std::unique_ptr<Expression> lower = isolateIU(valueCopy, upperBound, band.boundIU);
    std::unique_ptr<Expression> upper = isolateIU(value, lowerBound, band.boundIU);
    arguments[0].assign(&between, std::make_unique<IURefExpression>(band.boundIU));
    arguments[1].assign(&between, std::move(lower));
    arguments[2].assign(&between, std::move(upper));
    between.invalidate();
    between.updateType();
    band.valueOnLeft = !band.valueOnLeft;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void JoinKeys::add(Join& join, Expression* expression, bool resolveThroughRoots)
// Conjunctions recurse; an equality between the two inputs is a key; everything else is a residual
{
    if (expression->getKind() == ExpressionKind::Nary && static_cast<NaryExpression*>(expression)->getOperation() == operation::And) {
        for (auto& argument : static_cast<NaryExpression*>(expression)->getArguments()) callStackGuarded([&] { add(join, argument.get(), resolveThroughRoots); });
        return;
    }
    if (expression->getKind() == ExpressionKind::Compare) {
        auto* comparison = static_cast<ComparisonExpression*>(expression);
        if (comparison->getMode() == ComparisonMode::Equal || comparison->getMode() == ComparisonMode::Is) {
            Expression* first = comparison->getLeft().get();
            Expression* second = comparison->getRight().get();
            TypeWord keyType = commonKeyType(first->getType(), second->getType(), comparison->getMode() == ComparisonMode::Is);
            uint32_t firstSide = join.getExpressionSides(*first, resolveThroughRoots);
            uint32_t secondSide = join.getExpressionSides(*second, resolveThroughRoots);
            if (firstSide == BinaryOperator::LeftSide && secondSide == BinaryOperator::RightSide) {
                keys.push_back({first, second, keyType, comparison->getCollation(), comparison});
                return;
            }
            if (firstSide == BinaryOperator::RightSide && secondSide == BinaryOperator::LeftSide) {
                keys.push_back({second, first, keyType, comparison->getCollation(), comparison});
                return;
            }
        }
    }
    residuals.push_back(expression);
}
//---------------------------------------------------------------------------
void Join::splitCondition(JoinKeys& keys, bool resolveThroughRoots)
// A mark join keeps at most one key that NULL operands could make unknown, as its last key
{
    keys.keys.clear();
    keys.residuals.clear();
    keys.add(*this, condition.get(), resolveThroughRoots);
    if (type != JoinType::LeftMark && type != JoinType::RightMark) return;

    std::vector<JoinKeys::Key> sensitive, others;
    sensitive.reserve(keys.keys.size());
    others.reserve(keys.keys.size());
    for (auto& key : keys.keys) {
        bool nullOperand = typeword::isNullable(key.left->getType()) || typeword::isNullable(key.right->getType());
        (!typeword::isNullable(key.keyType) && nullOperand ? sensitive : others).push_back(key);
    }
    keys.keys = std::move(others);
    if (sensitive.size() >= 2 || !keys.residuals.empty()) {
        for (auto& key : sensitive) keys.residuals.push_back(key.source);
    } else if (!sensitive.empty()) {
        keys.keys.push_back(sensitive.front());
    }
}
//---------------------------------------------------------------------------
JoinSelectivity Join::computeKeySelectivity(OptimizerOptions& context, bool withResiduals, double leftCardinality, double rightCardinality)
// Splits the condition and estimates it
{
    JoinKeys keys;
    splitCondition(keys, false);
    if (!withResiduals) keys.residuals.clear();
    return estimateJoinSelectivity(context, keys, type, leftCardinality, rightCardinality);
}
//---------------------------------------------------------------------------
JoinSelectivity Join::computeSelectivity(OptimizerOptions& context)
// The left input is estimated first
{
    double leftCardinality = left->estimateCardinalityGuarded(context);
    double rightCardinality = right->estimateCardinalityGuarded(context);
    return computeKeySelectivity(context, true, leftCardinality, rightCardinality);
}
//---------------------------------------------------------------------------
std::vector<BandCondition> Join::findBandConditions(OptimizerOptions& context, JoinKeys& keys, bool skipCostTest)
// Collects the candidates per orientation, takes the better list, orients it and tests the cost
{
    std::vector<BandCondition> none;
    if (marker && (type == JoinType::LeftMark || type == JoinType::RightMark) && typeword::isNullable(marker->type)) return none;
    if (keys.residuals.empty()) return none;

    // Candidates: value from one input, both bounds from the other
    std::vector<BandCondition> valueLeft, valueRight;
    for (Expression* residual : keys.residuals) {
        NaryExpression* between = asBandBetween(residual);
        if (!between) continue;
        auto& arguments = between->getArguments();
        IUSet lowerIUs = arguments[1]->getIUs(), upperIUs = arguments[2]->getIUs();
        Operator* valueInput = joinInputProducing(*this, arguments[0]->getIUs());
        Operator* boundInput = joinInputProducing(*this, lowerIUs.unionWith(upperIUs));
        if (!valueInput || !boundInput || valueInput == boundInput) continue;
        BandCondition band{valueInput == left.get(), residual, false, nullptr};
        if (lowerIUs.size() == 1 && upperIUs.size() == 1) {
            IUSet common = lowerIUs.intersection(upperIUs);
            if (common.size() == 1) {
                IU* bound = *common.begin();
                // Turned around, the value is shifted instead: that must not overflow
                if (isShiftedIU(*arguments[2], bound) && isShiftedIU(*arguments[1], bound) && isShiftMovableOnto(*arguments[1], arguments[0]->getType()) &&
                    isShiftMovableOnto(*arguments[2], arguments[0]->getType())) {
                    band.invertible = true;
                    band.boundIU = bound;
                }
            }
        }
        if (band.valueOnLeft || band.invertible) valueLeft.push_back(band);
        if (!band.valueOnLeft || band.invertible) valueRight.push_back(band);
    }
    if (valueLeft.empty() && valueRight.empty()) return none;

    // Orientation: the longer list, on a tie the value on the smaller side
    double leftCardinality = left->estimateCardinalityGuarded(context);
    double rightCardinality = right->estimateCardinalityGuarded(context);
    bool onLeft = sidesFixed || valueRight.size() < valueLeft.size() || (valueRight.size() == valueLeft.size() && leftCardinality <= rightCardinality);
    std::vector<BandCondition>& chosen = onLeft ? valueLeft : valueRight;
    for (auto& band : chosen)
        if (band.valueOnLeft != onLeft) turnBandAround(band);

    // The chosen predicates lead the residuals, in their order
    size_t placed = 0;
    for (size_t index = 0; index < keys.residuals.size() && placed < chosen.size(); ++index)
        if (keys.residuals[index] == chosen[placed].predicate) std::swap(keys.residuals[index], keys.residuals[placed++]);

    // A band join pays off only against a large enough product
    if (!skipCostTest && !context.unconditionalBandJoins) {
        std::vector<Expression*> comparisons;
        comparisons.reserve(keys.keys.size());
        for (auto& key : keys.keys) comparisons.push_back(key.source);
        bool keyEquality = false;
        double selectivity = estimateConjunctionSelectivity(context, comparisons.data(), static_cast<uint32_t>(comparisons.size()), keyEquality);
        double sorted = onLeft ? leftCardinality : rightCardinality;
        double other = onLeft ? rightCardinality : leftCardinality;
        double factor = std::log2(sorted + 1);
        if (keyEquality || leftCardinality < 50 || rightCardinality < 50 || factor * sorted + factor * other + 150000 > leftCardinality * rightCardinality * selectivity + leftCardinality + rightCardinality) return none;
    }
    return std::move(chosen);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
