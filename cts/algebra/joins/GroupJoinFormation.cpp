#include "cts/algebra/joins/GroupJoinFormation.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/joins/GroupJoin.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/joins/JoinCondition.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/expressions/SearchedCaseExpression.hpp"
#include "cts/algebra/expressions/ExpressionChildren.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/algebra/rewrites/SubtreeSharing.hpp"
#include <algorithm>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The type of the count(*) that a group join adds
constexpr TypeWord groupJoinCountType = typeword::make(SqlTypeId::BigInt);
//---------------------------------------------------------------------------
/// The IU of a plain reference, else null
IU* formationReferencedIU(const Expression& expression)
// References only
{
    return (expression.getKind() == ExpressionKind::IURef) ? static_cast<const IURefExpression&>(expression).getIU() : nullptr;
}
//---------------------------------------------------------------------------
/// A new IU of an expression's type, named after the IU it reads (else nameless)
std::unique_ptr<IU> makeIUFor(const Expression& expression)
// The name of a plain reference's IU
{
    IU* read = formationReferencedIU(expression);
    return std::make_unique<IU>(expression.getType(), read ? read->name : std::string());
}
//---------------------------------------------------------------------------
/// Does an early probe refer to the join? Its hash table must stay
bool isProbedEarly(const Operator& join)
// Scans the references to the join
{
    for (const OperatorRef* reference = join.firstReference(); reference; reference = Operator::nextReference(reference))
        if (reference->getOwner() && reference->getOwner()->getKind() == OperatorKind::EarlyProbe) return true;
    return false;
}
//---------------------------------------------------------------------------
/// Do the IUs of the plain references among the left (or right) sides of
/// the equi-keys form a key of input, as the keys compare them? A key that
/// compares distinct values as equal (a collated one, a bigint compared as
/// double) makes no rows unique
bool referencesFormKey(Operator& input, const JoinKeys& keys, bool leftSides)
// By the input's functional dependencies
{
    IUSet ius;
    for (auto& key : keys.keys) {
        Expression& side = leftSides ? *key.left : *key.right;
        if (isCollated(&key.collation) || !keyTypeKeepsValuesApart(side.getType(), key.keyType)) continue;
        if (IU* iu = formationReferencedIU(side)) ius.insert(iu);
    }
    const FunctionalDependencies* dependencies = input.getFunctionalDependenciesGuarded();
    return dependencies && dependencies->isKey(ius);
}
//---------------------------------------------------------------------------
/// The comparison type of an equi-key oriented with first on the group join's left side
TypeWord keyCompareType(const JoinKeys::Key& key, const Expression& first, const Expression& second)
// NULLs compare equal for "is"
{
    bool nullsEqual = key.source && key.source->getMode() == ComparisonMode::Is;
    return commonKeyType(first.getType(), second.getType(), nullsEqual);
}
//---------------------------------------------------------------------------
/// Copies expressions over a grouping's output into expressions over its
/// input: each group key IU becomes a copy of the key's value
class GroupKeyValueReplacer : public IURefReplacer {
    /// The value of each key IU
    tsl::hopscotch_map<IU*, const Expression*> keyValues;

    public:
    /// Constructor; the keys of the grouping and the values they index
    GroupKeyValueReplacer(const std::vector<GroupByKey>& keys, const std::vector<ExpressionPtr>& values) {
        for (auto& key : keys) keyValues.emplace(key.iu.get(), values[key.arg].get());
    }
    /// Does the expression read group key IUs only?
    bool readsKeysOnly(const Expression& expression) const {
        return expression.forEachIURef([&](IURefExpression& reference) { return keyValues.count(reference.getIU()) != 0; });
    }
    /// A copy of the key's value, or a plain copy of the reference
    std::unique_ptr<Expression> replace(const IURefExpression& reference) override {
        auto found = keyValues.find(reference.getIU());
        return (found != keyValues.end()) ? found->second->cloneGuarded(nullptr) : std::make_unique<IURefExpression>(reference.getIU());
    }
};
//---------------------------------------------------------------------------
/// Can the candidate grouping fuse with the join? Beyond the covered keys,
/// every equi-key's grouping side must read group keys only (a key value
/// over the grouping's input), and the other input must be unique on its
/// sides of the equi-keys, as the group join yields one row per left key
bool isFusible(GroupBy& candidate, Join& join, bool& isLeft)
// The grouping must have an input and no reader besides the join
{
    if (!candidate.getInputOperator() || candidate.firstReference() || !groupKeysCoveredByJoin(candidate, join, isLeft)) return false;
    JoinKeys keys;
    join.splitCondition(keys, false);
    GroupKeyValueReplacer replacer(candidate.keys, candidate.values);
    for (auto& key : keys.keys)
        if (!replacer.readsKeysOnly(*(isLeft ? key.left : key.right))) return false;
    return referencesFormKey(*join.getInput(isLeft ? 1 : 0), keys, !isLeft);
}
//---------------------------------------------------------------------------
/// Are all operators from top down to (excluding) target selects with a strict
/// condition and maps whose values are all NULL over a NULL, each reading a value that
/// is NULL where target yields its row over no input rows (its aggregates)?
/// Then a missing group NULL-extended by an outer join above looks as that row
/// would after these operators; a constant or an outer value does not.
bool passesStrictly(Operator* top, const GroupBy& target, const std::vector<Aggregate>& aggregates)
// Walks down the inputs, then checks the chain from target up
{
    std::vector<Operator*> chain;
    Operator* op = top;
    while (op && op != &target) {
        if (op->getKind() != OperatorKind::Select && op->getKind() != OperatorKind::Map) return false;
        chain.push_back(op);
        op = op->getInput(0);
    }
    if (op != &target) return false;
    IUSet nullOverNoRows;
    for (const Aggregate& aggregate : aggregates) nullOverNoRows.insert(aggregate.iu.get());
    auto readsNullOverNoRows = [&](const Expression& expression) {
        return !expression.forEachIURef([&](IURefExpression& ref) { return !nullOverNoRows.contains(ref.getIU()); });
    };
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if ((*it)->getKind() == OperatorKind::Select) {
            const Expression& condition = *static_cast<Select&>(**it).condition;
            if (!condition.isStrict() || !readsNullOverNoRows(condition)) return false;
        } else {
            for (auto& value : static_cast<Map&>(**it).values) {
                // A value must itself be NULL there: IS NOT NULL is FALSE
                if (!value.expression->isStrictOperand() || !readsNullOverNoRows(*value.expression)) return false;
                nullOverNoRows.insert(value.iu.get());
            }
        }
    }
    return true;
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
/// Do aggregates with these functions yield NULL over no rows, as the NULL-extended row of an outer join does?
bool yieldNullOverNoRows(const std::vector<Aggregate>& aggregates)
// any, bitand, bitor, max, min, sum
{
    return std::all_of(aggregates.begin(), aggregates.end(), [](const Aggregate& aggregate) {
        switch (aggregate.op) {
            case AggregateFunction::Any:
            case AggregateFunction::BitAnd:
            case AggregateFunction::BitOr:
            case AggregateFunction::Max:
            case AggregateFunction::Min:
            case AggregateFunction::Sum: return true;
            default: return false;
        }
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool nullInPaddedRow(const Expression& value)
// COALESCE(x, c) or x IS NULL are not: over the padded row they yield a value
{
    if (value.getKind() == ExpressionKind::SearchedCase) {
        auto& expression = static_cast<const SearchedCaseExpression&>(value);
        auto nullResult = [](const ExpressionPtr& result) { return !result || isNullConstant(result.get()) || nullInPaddedRow(*result); };
        return nullResult(expression.getElse()) && std::all_of(expression.getBranches().begin(), expression.getBranches().end(), [&](const ExpressionPair& branch) { return nullResult(branch.second); });
    }
    return value.isStrictOperand() && !value.forEachIURef([](IURefExpression&) { return false; });
}
//---------------------------------------------------------------------------
bool GroupBy::checkEagerGroupJoin(Join& join, JoinKeys& joinKeys, std::vector<bool>& uniqueValues, std::vector<bool>& uniqueAggregates, std::vector<int32_t>& claims, bool& uniqueLeft)
// The join type allows a unique side, the equi-keys are the group keys, every value and aggregate lies on one side
{
    if (join.getMarker() || join.getMagic() || isProbedEarly(join)) return false;
    bool leftAllowed = join.getType() == JoinType::Inner || join.getType() == JoinType::LeftOuter;
    bool rightAllowed = join.getType() == JoinType::Inner || join.getType() == JoinType::RightOuter;
    join.splitCondition(joinKeys, false);
    if (!joinKeys.residuals.empty() || joinKeys.keys.empty()) return false;

    // Each equi-key claims the first unclaimed group key that one of its sides
    // equals, when the key groups as the equi-key compares: under its
    // collation, and with values that stay distinct in its compare type
    auto matches = [&](const Expression& side, const GroupByKey& key, const JoinKeys::Key& joinKey) {
        if (!sameCollation(key.collate, joinKey.collation) || !keyTypeKeepsValuesApart(side.getType(), joinKey.keyType)) return false;
        return side.getHash() == values[key.arg]->getHash() && values[key.arg]->equalsGuarded(side);
    };
    std::vector<bool> claimed(keys.size());
    claims.assign(joinKeys.keys.size(), -1);
    for (size_t index = 0; index < joinKeys.keys.size(); ++index) {
        auto& joinKey = joinKeys.keys[index];
        bool matchesAny = false;
        for (Expression* side : {joinKey.left, joinKey.right}) {
            for (uint32_t key = 0; key < keys.size() && claims[index] < 0; ++key) {
                if (!matches(*side, keys[key], joinKey)) continue;
                matchesAny = true;
                if (claimed[key]) continue;
                claimed[key] = true;
                claims[index] = static_cast<int32_t>(key);
            }
        }
        // An equi-key that matches only claimed keys repeats one
        if (!matchesAny) return false;
    }
    if (std::find(claimed.begin(), claimed.end(), false) != claimed.end()) return false;

    if (leftAllowed && referencesFormKey(*join.getLeft(), joinKeys, true))
        uniqueLeft = true;
    else if (rightAllowed && referencesFormKey(*join.getRight(), joinKeys, false))
        uniqueLeft = false;
    else
        return false;
    // Under an outer join the unique side is the preserved one, and a group
    // key must be its value: the other side's is NULL in every padded row,
    // and those rows form one group, not one per preserved row
    if (join.getType() != JoinType::Inner)
        for (size_t index = 0; index < joinKeys.keys.size(); ++index) {
            auto& joinKey = joinKeys.keys[index];
            if (claims[index] >= 0 && !matches(uniqueLeft ? *joinKey.left : *joinKey.right, keys[claims[index]], joinKey)) return false;
        }

    uint32_t uniqueSide = uniqueLeft ? BinaryOperator::LeftSide : BinaryOperator::RightSide;
    uniqueValues.assign(values.size(), false);
    for (size_t index = 0; index < values.size(); ++index) {
        uint32_t sides = join.getExpressionSides(*values[index], false);
        if (sides != BinaryOperator::LeftSide && sides != BinaryOperator::RightSide) return false;
        uniqueValues[index] = sides == uniqueSide;
    }
    uniqueAggregates.assign(aggregates.size(), true);
    for (size_t index = 0; index < aggregates.size(); ++index) {
        auto& aggregate = aggregates[index];
        uint32_t arity = aggregateFunctionArity(aggregate.op);
        if (arity >= 1) uniqueAggregates[index] = uniqueValues[aggregate.arg];
        if (arity == 2 && uniqueValues[aggregate.arg2] != uniqueValues[aggregate.arg]) return false;
        // The group join aggregates a preserved row without partner over no
        // rows, the grouping over the one row the join padded: both agree only
        // when the padded row's argument is NULL
        if (join.getType() != JoinType::Inner && arity >= 1 && !uniqueAggregates[index] && !nullInPaddedRow(*values[aggregate.arg]) && (arity == 1 || !nullInPaddedRow(*values[aggregate.arg2]))) return false;
        // The order list moves to the aggregate's side: its values must lie there
        if (aggregate.order)
            for (auto& entry : orders[aggregate.order - 1])
                if (uniqueValues[entry.value] != uniqueAggregates[index]) return false;
    }
    return true;
}
//---------------------------------------------------------------------------
bool GroupBy::tryEagerGroupJoin(OptimizerOptions& context, OperatorPtr& self)
// The unique side becomes the left input; its aggregates are evaluated once per left row, weighted by a count(*) of the matches where that matters
{
    // A grouping that temp scans read keeps materialising its result
    if (!context.groupJoins || !input || input->getKind() != OperatorKind::Join || !groupingSets.empty() || firstReference()) return false;
    auto& join = static_cast<Join&>(*input);
    JoinKeys joinKeys;
    std::vector<bool> uniqueValues, uniqueAggregates;
    std::vector<int32_t> claims;
    bool uniqueLeft = false;
    if (!checkEagerGroupJoin(join, joinKeys, uniqueValues, uniqueAggregates, claims, uniqueLeft)) return false;

    GroupJoinBehavior behavior = (join.getType() == JoinType::Inner) ? GroupJoinBehavior::Inner : GroupJoinBehavior::Outer;
    OperatorPtr uniqueInput(join.getInputSlot(uniqueLeft ? 0 : 1)->release());
    OperatorPtr otherInput(join.getInputSlot(uniqueLeft ? 1 : 0)->release());
    auto* groupJoin = new GroupJoin(std::move(uniqueInput), std::move(otherInput), behavior);
    OperatorPtr replacement(groupJoin);
    ValueInterner leftValues(groupJoin->valuesLeft, groupJoin), rightValues(groupJoin->valuesRight, groupJoin);

    // One key pair per equi-key; a claimed group key's IU goes to the side of its type
    for (size_t index = 0; index < joinKeys.keys.size(); ++index) {
        auto& joinKey = joinKeys.keys[index];
        Expression& first = uniqueLeft ? *joinKey.left : *joinKey.right;
        Expression& second = uniqueLeft ? *joinKey.right : *joinKey.left;
        uint32_t leftArg = leftValues.findOrAdd(first.cloneGuarded(nullptr));
        uint32_t rightArg = rightValues.findOrAdd(second.cloneGuarded(nullptr));
        std::unique_ptr<IU> leftIU, rightIU;
        if (claims[index] >= 0) {
            auto& key = keys[claims[index]];
            if (first.getType() == key.iu->type)
                leftIU = detachIU(key.iu);
            else
                rightIU = detachIU(key.iu);
        }
        if (!leftIU) leftIU = makeIUFor(first);
        if (!rightIU) rightIU = makeIUFor(second);
        groupJoin->addKeyPair(leftArg, std::move(leftIU), rightArg, std::move(rightIU), keyCompareType(joinKey, first, second), joinKey.collation);
    }

    // The values and order lists move to their sides
    std::vector<uint32_t> renumbered(values.size());
    for (size_t index = 0; index < values.size(); ++index) renumbered[index] = (uniqueValues[index] ? leftValues : rightValues).findOrAdd(values[index].release());
    std::vector<uint32_t> leftOrders(orders.size() + 1, 0), rightOrders(orders.size() + 1, 0);
    auto moveOrder = [&](uint32_t order, bool unique) -> uint32_t {
        if (!order) return 0;
        auto& placed = (unique ? leftOrders : rightOrders)[order];
        auto& lists = unique ? groupJoin->ordersLeft : groupJoin->ordersRight;
        if (!placed) {
            OrderList list = orders[order - 1];
            for (auto& entry : list) entry.value = renumbered[entry.value];
            lists.push_back(std::move(list));
            placed = static_cast<uint32_t>(lists.size());
        }
        return placed;
    };

    // Unique-side aggregates: a duplicate-sensitive one is weighted by the
    // number of matches, any other is evaluated once per left row
    bool countNeeded = false;
    for (size_t index = 0; index < aggregates.size(); ++index) {
        Aggregate& aggregate = aggregates[index];
        uint32_t arity = aggregateFunctionArity(aggregate.op);
        if (arity >= 1) aggregate.arg = renumbered[aggregate.arg];
        if (arity == 2) aggregate.arg2 = renumbered[aggregate.arg2];
        aggregate.order = moveOrder(aggregate.order, uniqueAggregates[index]);
        setIUProducer(aggregate.iu, groupJoin);
        if (!uniqueAggregates[index]) {
            groupJoin->aggregatesRight.push_back(std::move(aggregate));
            continue;
        }
        bool sensitive = aggregateFunctionTrait(aggregate.op, AggregateTrait::DuplicateSensitive) && !aggregate.distinct;
        if (!sensitive) aggregate.distinct = false;
        countNeeded |= sensitive;
        groupJoin->aggregatesLeft.push_back(std::move(aggregate));
        groupJoin->duplicateSensitive.push_back(sensitive);
    }
    if (countNeeded && !groupJoin->countStar) {
        auto& count = groupJoin->aggregatesRight.emplace_back();
        attachIU(count.iu, groupJoin, std::make_unique<IU>(groupJoinCountType, "count"));
        groupJoin->countStar.assign(ExpressionParent(static_cast<Operator*>(groupJoin)), std::make_unique<IURefExpression>(count.iu.get()));
    }

    groupJoin->takeOverReferences(&join);
    replaceOperator(self, std::move(replacement));
    Operator::optimizeGuarded(context, OptimizerPhase::ChoosePhysicalForms, self);
    return true;
}
//---------------------------------------------------------------------------
bool GroupBy::unnestStatic(IUEquivalence& equivalence, OperatorPtr& self, IUEquivalence& inputEquivalence)
// The outer bindings come from the domain of the outer IUs; each outer IU pairs its binding with its inner equivalent
{
    if (!keys.empty() || !groupingSets.empty()) return false;
    UnnestingContext* unnesting = equivalence.getContext();
    // A left or full outer dependent join that reaches the grouping through strict
    // operators NULL-extends the missing groups as these aggregates would yield them
    Operator* dependent = unnesting->join;
    if (dependent && dependent->getKind() == OperatorKind::Join) {
        auto& join = static_cast<Join&>(*dependent);
        bool extends = join.getType() == JoinType::LeftOuter || join.getType() == JoinType::FullOuter;
        if (extends && passesStrictly(join.getRight(), *this, aggregates) && yieldNullOverNoRows(aggregates)) return false;
    }

    IUEquivalence outerEquivalence(equivalence);
    OperatorPtr domainScan = outerEquivalence.makeDomainScan();
    auto* groupJoin = new GroupJoin(std::move(domainScan), OperatorPtr(input.release()), GroupJoinBehavior::Static);
    OperatorPtr replacement(groupJoin);
    ExpressionParent parent(static_cast<Operator*>(groupJoin));
    for (auto& value : values) groupJoin->valuesRight.emplace_back(parent, value.release());
    for (auto& aggregate : aggregates) {
        setIUProducer(aggregate.iu, groupJoin);
        groupJoin->aggregatesRight.push_back(std::move(aggregate));
    }
    groupJoin->ordersRight = std::move(orders);
    for (IU* outer : unnesting->requiredIUs) {
        IU* binding = outerEquivalence.substitute(outer);
        IU* inner = inputEquivalence.substitute(outer);
        auto leftArg = static_cast<uint32_t>(groupJoin->valuesLeft.size());
        groupJoin->valuesLeft.emplace_back(parent, std::make_unique<IURefExpression>(binding));
        auto rightArg = static_cast<uint32_t>(groupJoin->valuesRight.size());
        groupJoin->valuesRight.emplace_back(parent, std::make_unique<IURefExpression>(inner));
        groupJoin->addKeyPair(leftArg, std::make_unique<IU>(binding->type, binding->name), rightArg, std::make_unique<IU>(inner->type, inner->name), binding->type, Collation{});
        equivalence.setSubstitution(outer, groupJoin->keyLeft.back().iu.get());
    }
    // Uses of IUs from further out move with the values: an enclosing
    // dependent join still to be resolved finds them on the group join
    groupJoin->takeOverCorrelatedUses(this);
    replaceOperator(self, std::move(replacement));
    return true;
}
//---------------------------------------------------------------------------
bool groupKeysCoveredByJoin(GroupBy& candidate, Join& join, bool& isLeft)
// Every group key IU is read plainly by some equi-key that compares as the key groups
{
    isLeft = join.getLeft() == &candidate;
    if (join.getMarker() || !candidate.groupingSets.empty()) return false;
    JoinKeys keys;
    join.splitCondition(keys, false);
    if (!keys.residuals.empty() || keys.keys.size() < candidate.keys.size()) return false;
    for (auto& key : candidate.keys) {
        bool covered = std::any_of(keys.keys.begin(), keys.keys.end(), [&](const JoinKeys::Key& joinKey) {
            return (formationReferencedIU(*joinKey.left) == key.iu.get() || formationReferencedIU(*joinKey.right) == key.iu.get()) && sameCollation(key.collate, joinKey.collation);
        });
        if (!covered) return false;
    }
    return true;
}
//---------------------------------------------------------------------------
bool tryGroupJoinFusion(OptimizerOptions& context, OperatorPtr& slot)
// The other input becomes the left one, the grouping's input the right one; the other input's IUs used above arrive through "any" aggregates
{
    if (!context.groupJoins || !slot || slot->getKind() != OperatorKind::Join) return false;
    auto& join = static_cast<Join&>(*slot);
    Operator* parent = join.getParent();
    if (join.getMagic() || (parent && parent->getKind() == OperatorKind::GroupBy) || isProbedEarly(join) || join.getType() != JoinType::Inner) return false;
    GroupBy* candidate = nullptr;
    bool isLeft = false;
    for (unsigned side : {0u, 1u}) {
        Operator* input = join.getInput(side);
        if (input && input->getKind() == OperatorKind::GroupBy && isFusible(static_cast<GroupBy&>(*input), join, isLeft)) {
            candidate = static_cast<GroupBy*>(input);
            break;
        }
    }
    if (!candidate) return false;
    GroupBy& grouping = *candidate;
    Operator* other = join.getInput(isLeft ? 1 : 0);

    // The uses above the join of the other input's IUs, before the tree changes
    std::vector<std::pair<IU*, std::vector<IURefExpression*>>> usedAbove;
    for (IU* iu : computeAvailableIUs(other)) {
        std::vector<IURefExpression*> uses;
        for (IURefExpression* use : iu->uses()) {
            Operator* user = use->getOperator();
            if (!user || join.lowestCommonAncestor(user) != &join) uses.push_back(use);
        }
        if (!uses.empty()) usedAbove.emplace_back(iu, std::move(uses));
    }
    JoinKeys joinKeys;
    join.splitCondition(joinKeys, false);

    auto* groupJoin = new GroupJoin(OperatorPtr(join.getInputSlot(isLeft ? 1 : 0)->release()), OperatorPtr(grouping.getInputSlot(0)->release()), GroupJoinBehavior::Inner);
    OperatorPtr replacement(groupJoin);
    ExpressionParent groupJoinParent(static_cast<Operator*>(groupJoin));
    for (auto& value : grouping.values) groupJoin->valuesRight.emplace_back(groupJoinParent, value.release());
    for (auto& key : grouping.keys) {
        setIUProducer(key.iu, groupJoin);
        groupJoin->keyRight.push_back(std::move(key));
    }
    for (auto& aggregate : grouping.aggregates) {
        setIUProducer(aggregate.iu, groupJoin);
        groupJoin->aggregatesRight.push_back(std::move(aggregate));
    }
    groupJoin->ordersRight = std::move(grouping.orders);

    // Each equi-key pairs a group key, or adds a right key over its grouping side's value
    std::vector<bool> paired(groupJoin->keyRight.size());
    groupJoin->keyLeft.resize(groupJoin->keyRight.size());
    groupJoin->compareTypes.resize(groupJoin->keyRight.size());
    GroupKeyValueReplacer replacer(groupJoin->keyRight, groupJoin->valuesRight);
    for (auto& joinKey : joinKeys.keys) {
        Expression& first = isLeft ? *joinKey.right : *joinKey.left;
        Expression& second = isLeft ? *joinKey.left : *joinKey.right;
        size_t position = groupJoin->keyRight.size();
        IU* read = formationReferencedIU(second);
        for (size_t key = 0; key < groupJoin->keyRight.size() && position == groupJoin->keyRight.size(); ++key)
            if (!paired[key] && groupJoin->keyRight[key].iu.get() == read) position = key;
        if (position == groupJoin->keyRight.size()) {
            auto& rightKey = groupJoin->keyRight.emplace_back();
            rightKey.arg = static_cast<uint32_t>(groupJoin->valuesRight.size());
            rightKey.collate = joinKey.collation;
            attachIU(rightKey.iu, groupJoin, makeIUFor(second));
            groupJoin->valuesRight.emplace_back(groupJoinParent, second.cloneGuarded(&replacer));
            groupJoin->keyLeft.emplace_back();
            groupJoin->compareTypes.emplace_back();
            paired.push_back(true);
        }
        paired[position] = true;
        auto& leftKey = groupJoin->keyLeft[position];
        leftKey.arg = static_cast<uint32_t>(groupJoin->valuesLeft.size());
        leftKey.collate = joinKey.collation;
        attachIU(leftKey.iu, groupJoin, makeIUFor(first));
        groupJoin->valuesLeft.emplace_back(groupJoinParent, first.cloneGuarded(nullptr));
        groupJoin->compareTypes[position] = keyCompareType(joinKey, first, second);
    }

    // The other input's IUs used above arrive through "any" aggregates
    for (auto& [iu, uses] : usedAbove) {
        auto& any = groupJoin->aggregatesLeft.emplace_back();
        any.op = AggregateFunction::Any;
        any.arg = static_cast<uint32_t>(groupJoin->valuesLeft.size());
        groupJoin->valuesLeft.emplace_back(groupJoinParent, std::make_unique<IURefExpression>(iu));
        attachIU(any.iu, groupJoin, std::make_unique<IU>(iu->type, iu->name));
        groupJoin->duplicateSensitive.push_back(false);
        for (IURefExpression* use : uses) use->bind(any.iu.get());
    }

    groupJoin->takeOverReferences(&join);
    replaceOperator(slot, std::move(replacement));
    Operator::optimizeGuarded(context, OptimizerPhase::ChoosePhysicalForms, slot);
    return true;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
