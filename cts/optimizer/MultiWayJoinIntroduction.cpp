#include "cts/optimizer/MultiWayJoinIntroduction.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/joins/JoinCondition.hpp"
#include "cts/algebra/joins/MultiWayJoin.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/PredicateConjunctions.hpp"
#include "cts/optimizer/MultiWayJoinBuilder.hpp"
#include "infra/util/Setting.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// When groups of inner joins become multi-way joins
enum class MultiWayStrategy : uint8_t {
    /// Never
    Disabled = 0,
    /// Every qualifying group, even a single join
    Eager = 1,
    /// Groups with a nested join whose output grows beyond both inputs
    Heuristic = 2
};
//---------------------------------------------------------------------------
/// The setting multiway
TypedSetting<MultiWayStrategy> multiWaySetting("multiway", "the strategy for introducing multi-way joins", MultiWayStrategy::Heuristic, makeEnumSettingType<MultiWayStrategy>({{'d', "disabled", MultiWayStrategy::Disabled}, {'e', "eager", MultiWayStrategy::Eager}, {'h', "heuristic", MultiWayStrategy::Heuristic}}));
/// How much a nested join's output must exceed both inputs to count as growing
constexpr double multiWayGrowth = 0.000001;
//---------------------------------------------------------------------------
/// Can the multi-way join use the key as an equality of a class? Only when
/// the key type keeps the values of both sides apart; otherwise the key is
/// left to the residuals
bool keyJoinsClasses(const JoinKeys::Key& key)
// The rule the multi-way join builder applies
{
    return keyTypeKeepsValuesApart(key.left->getType(), key.keyType) && keyTypeKeepsValuesApart(key.right->getType(), key.keyType);
}
//---------------------------------------------------------------------------
/// Does the join qualify for a group: an inner equi-join without magic
/// input, marker or fixed sides, whose keys compare without collation and
/// which has no residuals unless it is the top? Keys the multi-way join
/// leaves to its residuals count as residuals, and the top needs one key it
/// can use: without one, the join's inputs would meet as a cross product
bool qualifiesForGroup(Join& join, bool top)
// The condition is split as the join's own analysis does
{
    if (join.getType() != JoinType::Inner || join.getMagic() || join.getMarker() || join.hasFixedSides()) return false;
    JoinKeys keys;
    join.splitCondition(keys, false);
    if (keys.keys.empty() || (!top && !keys.residuals.empty())) return false;
    if (std::any_of(keys.keys.begin(), keys.keys.end(), [](const JoinKeys::Key& key) { return key.collation != Collation{}; })) return false;
    return top ? std::any_of(keys.keys.begin(), keys.keys.end(), keyJoinsClasses) : std::all_of(keys.keys.begin(), keys.keys.end(), keyJoinsClasses);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool collectJoinGroup(OptimizerOptions& context, Operator* op, std::vector<OperatorPtr>& inputs, std::vector<ExpressionPtr>& predicates, bool top)
// Both inputs are collected first; without an absorbed input the heuristic
// decides from the estimates, before anything is detached
{
    if (!op || op->getKind() != OperatorKind::Join) return false;
    auto& join = static_cast<Join&>(*op);
    if (!qualifiesForGroup(join, top)) return false;

    std::vector<OperatorPtr> leftInputs, rightInputs;
    std::vector<ExpressionPtr> leftPredicates, rightPredicates;
    bool leftAbsorbed = callStackGuarded([&] { return collectJoinGroup(context, join.getLeft(), leftInputs, leftPredicates, false); });
    bool rightAbsorbed = callStackGuarded([&] { return collectJoinGroup(context, join.getRight(), rightInputs, rightPredicates, false); });
    if (multiWaySetting.get() == MultiWayStrategy::Heuristic && !leftAbsorbed && !rightAbsorbed) {
        double own = join.estimateCardinalityGuarded(context);
        double right = join.getRight()->estimateCardinalityGuarded(context);
        double left = join.getLeft()->estimateCardinalityGuarded(context);
        if (std::max(left, right) + multiWayGrowth > own || top) return false;
    }

    auto take = [&](bool absorbed, std::vector<OperatorPtr>& collected, unsigned side) {
        if (!absorbed) {
            inputs.emplace_back(join.getInputSlot(side)->release());
            return;
        }
        for (auto& input : collected) inputs.push_back(std::move(input));
    };
    take(leftAbsorbed, leftInputs, 0);
    take(rightAbsorbed, rightInputs, 1);
    for (auto* list : {&leftPredicates, &rightPredicates})
        for (auto& predicate : *list) predicates.push_back(std::move(predicate));
    predicates.emplace_back(nullptr, join.getConditionSlot().release());
    return true;
}
//---------------------------------------------------------------------------
void introduceMultiWayJoins(OptimizerOptions& context, OperatorPtr& slot)
// The group below the top join becomes one multi-way join with the top's estimate
{
    if (multiWaySetting.get() == MultiWayStrategy::Disabled) return;
    if (!slot || slot->getKind() != OperatorKind::Join) return;
    Operator* parent = slot->getParent();
    double cardinality = slot->estimateCardinalityGuarded(context);
    std::vector<OperatorPtr> inputs;
    std::vector<ExpressionPtr> predicates;
    if (!collectJoinGroup(context, slot.get(), inputs, predicates, true)) return;
    ExpressionPtr condition = makeConjunction(predicates);
    MultiWayJoinBuilder builder(context, std::move(inputs), std::move(condition));
    builder.orderEquivalenceClasses();
    auto* join = static_cast<MultiWayJoin*>(builder.createOperator().release());
    slot.assign(parent, join);
    join->setFixedCardinality(cardinality);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
