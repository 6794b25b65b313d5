#include "cts/algebra/joins/InnerJoinRegion.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/rewrites/NullabilityWorklist.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/expressions/PredicateConjunctions.hpp"
#include "cts/algebra/joins/RelationCollectors.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "infra/util/UnionFind.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <algorithm>
#include <optional>
#include <tsl/hopscotch_set.h>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The phase the rewrite belongs to
constexpr OptimizerPhase innerJoinRegionPhase = OptimizerPhase::PushDownPredicates;
/// The smallest and the largest class of equated IUs that gains implied equalities
constexpr size_t smallestImpliedClass = 3, largestImpliedClass = 5;
//---------------------------------------------------------------------------
/// A conjunct of the region with the relations it references
struct RegionConjunct {
    /// The predicate, without parent
    ExpressionPtr predicate;
    /// The relation numbers, ascending; shrinks while the rebuild merges relations
    std::vector<uint32_t> relations;
};
//---------------------------------------------------------------------------
/// The working state of one normalisation
struct RegionState {
    /// The optimizer context
    OptimizerOptions& context;
    /// The conjuncts
    std::vector<RegionConjunct> conjuncts;
    /// The relations by number, released from their parents
    std::vector<OperatorPtr> relations;
    /// The number of each relation operator
    RelationIndexMap relationNumbers;

    /// Simplifies a condition of a dissolved operator (if any) and appends its conjuncts
    void takeConjuncts(Operator* owner, ExpressionPtr* condition);
    /// Dissolves the operators of the region below root into conjuncts and relations
    void collect(OperatorPtr root);
    /// Computes the relation list of every conjunct
    void findConjunctRelations();
    /// Turns the conjuncts over at most one relation into filters on it
    void placeSingleRelationConjuncts();
    /// Adds the equalities implied by small classes of equated IUs
    void addImpliedEqualities();
    /// Optimises every relation in PushDownPredicates, in place of slot under parent
    void optimizeRelations(OperatorPtr& slot, Operator* parent);
    /// Joins the relations along the conjunct list into one tree
    OperatorPtr rebuild();
};
//---------------------------------------------------------------------------
/// The join as a member of a region, or null: an inner join without magic input and fixed sides
Join* asRegionJoin(Operator* op)
// Any other operator ends the region
{
    if (op->getKind() != OperatorKind::Join) return nullptr;
    auto* join = static_cast<Join*>(op);
    return (join->getType() == JoinType::Inner && !join->getMagic() && !join->hasFixedSides()) ? join : nullptr;
}
//---------------------------------------------------------------------------
/// The IUs of an equality between two plain IU references without collation, or nulls
std::pair<IU*, IU*> regionPlainEquality(Expression* predicate)
// Comparison code 0 only, in a type that keeps the values of both sides
// apart: a bigint compared as double equals two bigints that differ
{
    if (predicate->getKind() != ExpressionKind::Compare) return {};
    auto* comparison = static_cast<ComparisonExpression*>(predicate);
    if (comparison->getMode() != ComparisonMode::Equal || comparison->getCollation() != Collation{}) return {};
    Expression* left = comparison->getLeft().get();
    Expression* right = comparison->getRight().get();
    if (left->getKind() != ExpressionKind::IURef || right->getKind() != ExpressionKind::IURef) return {};
    TypeWord keyType = commonKeyType(left->getType(), right->getType(), false);
    if (!keyTypeKeepsValuesApart(left->getType(), keyType) || !keyTypeKeepsValuesApart(right->getType(), keyType)) return {};
    return {static_cast<IURefExpression*>(left)->getIU(), static_cast<IURefExpression*>(right)->getIU()};
}
//---------------------------------------------------------------------------
/// The key of an unordered pair of numbers
uint64_t regionPairKey(uint32_t a, uint32_t b)
// The smaller number in the high word
{
    return (uint64_t(std::min(a, b)) << 32) | std::max(a, b);
}
//---------------------------------------------------------------------------
void RegionState::takeConjuncts(Operator* owner, ExpressionPtr* condition)
// Simplified as a predicate first
{
    if (!condition || !*condition) return;
    (*condition)->simplifyGuarded(&context, innerJoinRegionPhase, owner, *condition, 2);
    for (auto& conjunct : splitConjunction(ExpressionPtr(nullptr, condition->release()))) conjuncts.push_back({std::move(conjunct), {}});
}
//---------------------------------------------------------------------------
void RegionState::collect(OperatorPtr root)
// A stack of released operators; a dissolved join pushes its right, then its left input
{
    std::vector<OperatorPtr> stack;
    stack.push_back(std::move(root));
    while (!stack.empty()) {
        OperatorPtr top = std::move(stack.back());
        stack.pop_back();
        Operator* bottom = top.get();
        while (bottom->getKind() == OperatorKind::Select && bottom->getInput(0)) bottom = bottom->getInput(0);
        Join* join = asRegionJoin(bottom);
        if (!join) {
            relationNumbers[top.get()] = static_cast<uint32_t>(relations.size());
            relations.push_back(std::move(top));
            continue;
        }
        for (Operator* current = top.get(); current != join; current = current->getInput(0)) takeConjuncts(current, &static_cast<Select*>(current)->condition);
        takeConjuncts(join, &join->getConditionSlot());
        OperatorPtr right(join->getInputSlot(1)->release());
        OperatorPtr left(join->getInputSlot(0)->release());
        stack.push_back(std::move(right));
        stack.push_back(std::move(left));
    }
}
//---------------------------------------------------------------------------
void RegionState::findConjunctRelations()
// Sorted and without duplicates
{
    for (auto& conjunct : conjuncts) {
        RelationListCollector::Capture capture{&conjunct.relations, &relationNumbers};
        conjunct.predicate->forEachIURef(RelationListCollector{&capture});
        std::sort(conjunct.relations.begin(), conjunct.relations.end());
        conjunct.relations.erase(std::unique(conjunct.relations.begin(), conjunct.relations.end()), conjunct.relations.end());
    }
}
//---------------------------------------------------------------------------
void RegionState::placeSingleRelationConjuncts()
// A conjunct without relation filters relation 0, unless it is volatile: that
// one is drawn per row of the whole region and joins all relations; the last
// conjunct fills a gap and is examined next
{
    for (size_t index = 0; index < conjuncts.size();) {
        auto& list = conjuncts[index].relations;
        if (list.empty() && relations.size() > 1 && conjuncts[index].predicate->isVolatile())
            for (uint32_t number = 0; number < relations.size(); ++number) list.push_back(number);
        if (list.size() > 1) {
            ++index;
            continue;
        }
        uint32_t number = conjuncts[index].relations.empty() ? 0 : conjuncts[index].relations.front();
        Operator* previous = relations[number].get();
        OperatorPtr select(new Select(std::move(relations[number]), conjuncts[index].predicate.release()));
        relationNumbers.erase(previous);
        relationNumbers[select.get()] = number;
        relations[number] = std::move(select);
        if (index + 1 < conjuncts.size()) conjuncts[index] = std::move(conjuncts.back());
        conjuncts.pop_back();
    }
}
//---------------------------------------------------------------------------
void RegionState::addImpliedEqualities()
// Classes of 3 to 5 equated IUs gain the missing equalities between different relations
{
    tsl::hopscotch_map<IU*, uint32_t> iuNumbers;
    std::vector<IU*> ius;
    std::vector<std::pair<uint32_t, uint32_t>> equalities;
    tsl::hopscotch_set<uint64_t> knownPairs;
    auto numberOf = [&](IU* iu) {
        auto [entry, inserted] = iuNumbers.try_emplace(iu, static_cast<uint32_t>(ius.size()));
        if (inserted) ius.push_back(iu);
        return entry->second;
    };
    for (auto& conjunct : conjuncts) {
        auto [a, b] = regionPlainEquality(conjunct.predicate.get());
        if (!a || !b) continue;
        uint32_t first = numberOf(a), second = numberOf(b);
        equalities.emplace_back(first, second);
        knownPairs.insert(regionPairKey(first, second));
    }
    if (ius.empty()) return;

    UnionFind classes(static_cast<uint32_t>(ius.size()));
    for (auto [a, b] : equalities) classes.unite(a, b);
    std::vector<std::vector<uint32_t>> members(ius.size());
    for (uint32_t index = 0; index < ius.size(); ++index) members[classes.find(index)].push_back(index);

    auto relationOf = [&](IU* iu) -> std::optional<uint32_t> {
        if (!iu->producer) return std::nullopt;
        auto found = relationNumbers.find(iu->producer->findRoot());
        if (found == relationNumbers.end()) return std::nullopt;
        return found->second;
    };
    for (auto& group : members) {
        if (group.size() < smallestImpliedClass || group.size() > largestImpliedClass) continue;
        for (size_t i = 0; i < group.size(); ++i) {
            for (size_t j = i + 1; j < group.size(); ++j) {
                if (knownPairs.count(regionPairKey(group[i], group[j]))) continue;
                IU* a = ius[group[i]];
                IU* b = ius[group[j]];
                std::optional<uint32_t> relationA = relationOf(a), relationB = relationOf(b);
                if (!relationA || !relationB || *relationA == *relationB) continue;
                auto equality = std::make_unique<ComparisonExpression>(std::make_unique<IURefExpression>(a), std::make_unique<IURefExpression>(b), ComparisonMode::Equal);
                conjuncts.push_back({ExpressionPtr(nullptr, std::move(equality)), {std::min(*relationA, *relationB), std::max(*relationA, *relationB)}});
                knownPairs.insert(regionPairKey(group[i], group[j]));
            }
        }
    }
}
//---------------------------------------------------------------------------
void RegionState::optimizeRelations(OperatorPtr& slot, Operator* parent)
// Each relation stands in the region's place while it is optimised, and may
// replace itself there; the others wait outside the plan meanwhile
{
    DetachedTreesGuard detached(relations);
    for (auto& relation : relations) {
        slot.assign(parent, relation.release());
        Operator::optimizeGuarded(context, innerJoinRegionPhase, slot);
        relation = OperatorPtr(slot.release());
    }
}
//---------------------------------------------------------------------------
OperatorPtr RegionState::rebuild()
// Each step joins the two components of the first conjunct that spans exactly two, else makes a cross product
{
    auto count = static_cast<uint32_t>(relations.size());
    UnionFind components(count);
    uint32_t builtLast = 0;
    for (uint32_t remaining = count; remaining > 1; --remaining) {
        // The first conjunct over exactly two components; numbers of a component seen before are dropped
        size_t found = conjuncts.size();
        uint32_t a = 0, b = 0;
        for (size_t index = 0; index < conjuncts.size() && found == conjuncts.size(); ++index) {
            auto& list = conjuncts[index].relations;
            uint32_t seen[2];
            unsigned seenCount = 0;
            bool spansMore = false;
            for (size_t position = 0; position < list.size();) {
                uint32_t component = components.find(list[position]);
                if ((seenCount > 0 && seen[0] == component) || (seenCount > 1 && seen[1] == component)) {
                    list[position] = list.back();
                    list.pop_back();
                } else if (seenCount == 2) {
                    spansMore = true;
                    break;
                } else {
                    seen[seenCount++] = component;
                    ++position;
                }
            }
            if (!spansMore && seenCount == 2) {
                found = index;
                a = seen[0];
                b = seen[1];
            }
        }
        size_t start = 0;
        if (found < conjuncts.size()) {
            start = found;
        } else {
            a = components.find(builtLast);
            for (uint32_t number = 0; number < count; ++number)
                if (relations[number] && components.find(number) != a) {
                    b = components.find(number);
                    break;
                }
        }

        // Every conjunct now inside the united component becomes part of the new join's condition
        uint32_t root = components.unite(a, b);
        std::vector<ExpressionPtr> predicates;
        for (size_t index = start; index < conjuncts.size();) {
            auto& list = conjuncts[index].relations;
            if (!std::all_of(list.begin(), list.end(), [&](uint32_t number) { return components.find(number) == root; })) {
                ++index;
                continue;
            }
            predicates.push_back(std::move(conjuncts[index].predicate));
            if (index + 1 < conjuncts.size()) conjuncts[index] = std::move(conjuncts.back());
            conjuncts.pop_back();
        }
        OperatorPtr leftTree = std::move(relations[a]), rightTree = std::move(relations[b]);
        relations[root] = OperatorPtr(new Join(std::move(leftTree), std::move(rightTree), makeConjunction(predicates), JoinType::Inner, false));
        builtLast = root;
    }
    return std::move(relations[components.find(0)]);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void normaliseInnerJoinRegion(OptimizerOptions& context, OperatorPtr& slot)
// Collect, place single-relation conjuncts, imply equalities, optimise the relations, rebuild
{
    Operator* parent = slot->getParent();
    RegionState state{context, {}, {}, {}};
    state.collect(OperatorPtr(slot.release()));
    state.findConjunctRelations();
    state.placeSingleRelationConjuncts();
    state.addImpliedEqualities();
    state.optimizeRelations(slot, parent);
    slot.assign(parent, state.rebuild().release());
    if (parent) parent->invalidateEstimates();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
