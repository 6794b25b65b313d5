#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/rewrites/SubtreeSharing.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <algorithm>
#include <cstddef>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The set with every IU replaced by its image
IUSet mapSet(const IUSet& set, const IUMapping& mapping)
// IUs without an image stay
{
    IUSet result;
    for (IU* iu : set) {
        IU* image = mapping.find(iu);
        result.insert(image ? image : iu);
    }
    return result;
}
//---------------------------------------------------------------------------
/// The comparison when the expression is an equality (= or IS) that cannot
/// raise and whose one side fixes the other, else null
const ComparisonExpression* asSafeEquality(const Expression& expression)
// Volatile expressions may raise an error when evaluated; under a collation
// a value equals others whose bytes differ ('a' and 'A' case-insensitively)
{
    if (expression.getKind() != ExpressionKind::Compare || expression.isVolatile()) return nullptr;
    auto& comparison = static_cast<const ComparisonExpression&>(expression);
    if (isCollated(&comparison.getCollation())) return nullptr;
    ComparisonMode mode = comparison.getMode();
    return (mode == ComparisonMode::Equal || mode == ComparisonMode::Is) ? &comparison : nullptr;
}
//---------------------------------------------------------------------------
/// Does the equality fix the value of its operand side: do the operand's
/// distinct values stay distinct in the type the two sides are compared in?
bool fixesOperand(const ComparisonExpression& equality, const Expression& side)
// A bigint compared as double is not fixed by the double
{
    bool nullsEqual = equality.getMode() == ComparisonMode::Is;
    return keyTypeKeepsValuesApart(side.getType(), commonKeyType(equality.getLeft()->getType(), equality.getRight()->getType(), nullsEqual));
}
//---------------------------------------------------------------------------
/// The IU of a reference, null for any other expression
IU* referencedIU(const Expression& expression)
// Only IU references
{
    return (expression.getKind() == ExpressionKind::IURef) ? static_cast<const IURefExpression&>(expression).getIU() : nullptr;
}
//---------------------------------------------------------------------------
/// Appends X + c -> Y - c for every entry X -> Y with Y - c not empty: the
/// side's rows appear only where the condition matched, so a NULL-extended
/// row differs from them in c
void appendWeakened(FunctionalDependencies& result, const FunctionalDependencies& source, const IUSet& c)
// The condition's IUs may be NULL-extended
{
    for (auto& dependency : source.dependencies) {
        if (result.dependencies.size() >= FunctionalDependencies::maxDependencies) return;
        IUSet dependents = dependency.dependents.difference(c);
        if (dependents.empty()) continue;
        result.dependencies.push_back({dependency.determinant.unionWith(c), std::move(dependents)});
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
FunctionalDependencies::FunctionalDependencies(const FunctionalDependencies& a, const FunctionalDependencies& b)
    : dependencies(a.dependencies)
// No key; b's entries only as far as the bound allows
{
    size_t room = dependencies.size() < maxDependencies ? maxDependencies - dependencies.size() : 0;
    dependencies.insert(dependencies.end(), b.dependencies.begin(), b.dependencies.begin() + static_cast<ptrdiff_t>(std::min(room, b.dependencies.size())));
}
//---------------------------------------------------------------------------
FunctionalDependencies::FunctionalDependencies(const FunctionalDependencies& dependencies, const IUMapping& mapping)
    : key(mapSet(dependencies.key, mapping)), hasKey(dependencies.hasKey)
// Every set mapped
{
    this->dependencies.reserve(dependencies.dependencies.size());
    for (auto& dependency : dependencies.dependencies) this->dependencies.push_back({mapSet(dependency.determinant, mapping), mapSet(dependency.dependents, mapping)});
}
//---------------------------------------------------------------------------
FunctionalDependencies::~FunctionalDependencies()
// Destructor
{
}
//---------------------------------------------------------------------------
void FunctionalDependencies::closure(IUSet& set) const
// Passes until the set stops growing
{
    for (uint32_t size = ~0u; size != set.size();) {
        size = set.size();
        for (auto& dependency : dependencies)
            if (dependency.determinant.isSubsetOf(set)) set = set.unionWith(dependency.dependents);
    }
}
//---------------------------------------------------------------------------
bool FunctionalDependencies::isKey(const IUSet& set) const
// The closure must contain the key
{
    if (!hasKey) return false;
    IUSet closed = set;
    closure(closed);
    return key.isSubsetOf(closed);
}
//---------------------------------------------------------------------------
void FunctionalDependencies::minimize(IUSet& set) const
// An IU stays out when the closure keeps its size without it
{
    IUSet full = set;
    closure(full);
    IUSet result = set;
    for (IU* iu : set) {
        IUSet candidate = result;
        candidate.erase(iu);
        IUSet closed = candidate;
        closure(closed);
        if (closed.size() == full.size()) result = std::move(candidate);
    }
    set = std::move(result);
}
//---------------------------------------------------------------------------
void FunctionalDependencies::setKey(IUSet set)
// Takes the set over
{
    key = std::move(set);
    hasKey = true;
}
//---------------------------------------------------------------------------
void FunctionalDependencies::clearKey()
// No key
{
    key.clear();
    hasKey = false;
}
//---------------------------------------------------------------------------
void FunctionalDependencies::addKey(IUSet keySet, const IUSet& determined)
// Merged into an entry with an equal determinant
{
    key = keySet;
    hasKey = true;
    for (auto& dependency : dependencies)
        if (dependency.determinant == keySet) {
            dependency.dependents = dependency.dependents.unionWith(determined);
            return;
        }
    dependencies.push_back({std::move(keySet), determined});
}
//---------------------------------------------------------------------------
void FunctionalDependencies::addDependency(const IUSet& determinant, IU* iu)
// Merged into an entry with an equal determinant
{
    for (auto& dependency : dependencies)
        if (dependency.determinant == determinant) {
            dependency.dependents.insert(iu);
            return;
        }
    IUSet dependents;
    dependents.insert(iu);
    dependencies.push_back({determinant, std::move(dependents)});
}
//---------------------------------------------------------------------------
void FunctionalDependencies::addDependency(IU* a, IU* b)
// The single-IU form
{
    IUSet determinant;
    determinant.insert(a);
    addDependency(determinant, b);
}
//---------------------------------------------------------------------------
void FunctionalDependencies::addPredicate(const Expression& predicate)
// Equalities of conjunctions; anything else adds nothing
{
    if (predicate.getKind() == ExpressionKind::Nary) {
        auto& nary = static_cast<const NaryExpression&>(predicate);
        if (nary.getOperation() == operation::And) {
            for (auto& argument : nary.getArguments()) addPredicate(*argument);
            return;
        }
    }
    const ComparisonExpression* equality = asSafeEquality(predicate);
    if (!equality) return;
    auto& comparison = const_cast<ComparisonExpression&>(*equality);
    IU* a = referencedIU(*comparison.getLeft());
    IU* b = referencedIU(*comparison.getRight());
    bool fixesA = a && fixesOperand(comparison, *comparison.getLeft()), fixesB = b && fixesOperand(comparison, *comparison.getRight());
    if (a && b) {
        if (fixesB) addDependency(a, b);
        if (fixesA) addDependency(b, a);
    } else if (fixesA) {
        addDependency(comparison.getRight()->getIUs(), a);
    } else if (fixesB) {
        addDependency(comparison.getLeft()->getIUs(), b);
    }
}
//---------------------------------------------------------------------------
FunctionalDependencies FunctionalDependencies::forInnerJoin(const FunctionalDependencies& left, const FunctionalDependencies& right, const Expression& condition)
// Either side's key survives when it determines the other's
{
    FunctionalDependencies result(left, right);
    result.addPredicate(condition);
    if (left.hasKey && right.hasKey) {
        IUSet closed = left.key;
        result.closure(closed);
        if (right.key.isSubsetOf(closed)) {
            result.setKey(left.key);
        } else {
            closed = right.key;
            result.closure(closed);
            if (left.key.isSubsetOf(closed)) result.setKey(right.key);
        }
    }
    return result;
}
//---------------------------------------------------------------------------
FunctionalDependencies FunctionalDependencies::forOuterJoin(const FunctionalDependencies& preserved, const FunctionalDependencies& other, const Expression& condition, Operator* preservedOperator, Operator* otherOperator, bool full)
// NULL-extended entries are weakened by the condition's IUs
{
    FunctionalDependencies result;
    IUSet conditionIUs = condition.getIUs();
    bool safe = !condition.isVolatile();
    // Both sides keep their unmatched rows: a row of one side that matched
    // nothing may hold NULL in every IU of the condition and of a
    // determinant, like the rows that NULL-extend that side, so no
    // dependency of either side holds above the join
    if (full) return result;
    result.dependencies = preserved.dependencies;
    if (safe) appendWeakened(result, other, conditionIUs);
    if (const ComparisonExpression* equality = asSafeEquality(condition)) {
        auto& comparison = const_cast<ComparisonExpression&>(*equality);
        IU* t = referencedIU(*comparison.getLeft());
        IU* o = referencedIU(*comparison.getRight());
        Operator* join = preservedOperator->getParent();
        auto sideOf = [&](IU* iu) -> Operator* {
            if (!iu->producer || !join) return nullptr;
            return (iu->producer == join) ? join : join->childTowards(iu->producer);
        };
        if (t && o) {
            Operator* tSide = sideOf(t);
            Operator* oSide = sideOf(o);
            if (tSide == preservedOperator && oSide == otherOperator && fixesOperand(comparison, *comparison.getRight()))
                result.addDependency(t, o);
            else if (oSide == preservedOperator && tSide == otherOperator && fixesOperand(comparison, *comparison.getLeft()))
                result.addDependency(o, t);
        }
    }
    if (preserved.hasKey && other.hasKey) {
        IUSet closed = preserved.key;
        result.closure(closed);
        if (other.key.isSubsetOf(closed)) result.setKey(preserved.key);
    }
    return result;
}
//---------------------------------------------------------------------------
FunctionalDependencies FunctionalDependencies::forSingleJoin(const FunctionalDependencies& preserved, const FunctionalDependencies& other, const Expression& condition, Operator* preservedOperator, Operator* otherOperator)
// The preserved key determines every column of the other side
{
    FunctionalDependencies result = forOuterJoin(preserved, other, condition, preservedOperator, otherOperator, false);
    result.key = preserved.key;
    result.hasKey = preserved.hasKey;
    if (preserved.hasKey)
        for (IU* iu : computeAvailableIUs(otherOperator)) result.addDependency(preserved.key, iu);
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
