/*
 * Rewrites the input of a dependent join so that it no longer reads the outer IUs, by finding a
 * substitute for each one. Equality predicates feed a union-find, and tryReplace looks there for
 * equivalent IUs produced inside the subtree at hand. Where that fails, a leaf is joined with a
 * scan of the domain, whose columns become the substitutes. Substitutions travel upwards: joins
 * merge those of their two inputs, and a shared producer is rewritten once with its result cached
 * in the context. At the end makeJoinCondition ties the substitutes back to the outer IUs, so it
 * must run after all rewriting.
 */
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/expressions/PredicateConjunctions.hpp"
#include "cts/algebra/expressions/SearchedCaseExpression.hpp"
#include "cts/algebra/setops/Iteration.hpp"
#include "cts/algebra/setops/IterationIncrementScan.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
ExpressionPtr makeIsComparison(IU* left, IU* right)
// Both operands are new references
{
    return ExpressionPtr(nullptr, std::make_unique<ComparisonExpression>(std::make_unique<IURefExpression>(left), std::make_unique<IURefExpression>(right), ComparisonMode::Is));
}
//---------------------------------------------------------------------------
UnnestingContext::UnnestingContext(Operator* join, CorrelatedUsersByRoot* usersByRoot, IUSet requiredIUs)
    : join(join), usersByRoot(usersByRoot), requiredIUs(std::move(requiredIUs))
// Constructor
{
}
//---------------------------------------------------------------------------
UnnestingContext::~UnnestingContext()
// Destructor
{
}
//---------------------------------------------------------------------------
ExpressionPtr UnnestingContext::makeJoinCondition(IUEquivalence& equivalence, OperatorPtr& magic)
// Hands the domain to the join and compares each required IU with its substitute
{
    // Without any domain scan the domain is empty and magic stays untouched. The release also
    // leaves the context without a domain, so a later makeDomainScan would build a second one that
    // the join does not hold.
    if (domain) magic.assign(join, domain.release());
    std::vector<ExpressionPtr> comparisons;
    // "Is" lets a NULL outer value match a NULL substitute, where "=" would drop the row. An IU
    // without a recorded substitute would be compared with itself and restrict nothing.
    for (IU* required : requiredIUs) comparisons.push_back(makeIsComparison(required, equivalence.substitute(required)));
    return makeConjunction(comparisons);
}
//---------------------------------------------------------------------------
IUEquivalence::IUEquivalence(UnnestingContext* context)
    : context(context)
// Constructor
{
}
//---------------------------------------------------------------------------
IUEquivalence::IUEquivalence(const IUEquivalence& other)
    : context(other.context), representatives(other.representatives)
// Copy constructor; substitutions start empty
{
}
//---------------------------------------------------------------------------
IUEquivalence::~IUEquivalence()
// Destructor
{
}
//---------------------------------------------------------------------------
IUEquivalence IUEquivalence::withoutClasses() const
// Shares only the context
{
    // With no class known, tryReplace fails for any required IU until new equalities are added, so
    // the leaves below fall back to domain scans.
    return IUEquivalence(context);
}
//---------------------------------------------------------------------------
void IUEquivalence::adoptSubstitutions(const IUEquivalence& other)
// In required-IU order
{
    // A required IU that other has no entry for is recorded as its own substitute, which
    // overwrites an earlier entry here.
    for (IU* required : context->requiredIUs) setSubstitution(required, other.substitute(required));
}
//---------------------------------------------------------------------------
IU* IUEquivalence::findRepresentative(IU* iu, bool insert)
// Follows the parents to the root, then points the path at it
{
    auto iter = representatives.find(iu);
    if (iter == representatives.end()) {
        if (!insert) return nullptr;
        representatives.emplace(iu, nullptr);
        return iu;
    }
    // A null parent marks the root, so a class of one IU ends here.
    if (!iter->second) return iu;
    IU* root = iter->second;
    // Every parent is itself a key, since addPredicateEqualities inserts both sides before linking
    // them; the unchecked find relies on that.
    for (IU* parent; (parent = representatives.find(root)->second);) root = parent;
    // Path compression: with a->b and b->c, a lookup of a finds root c and leaves a->c and b->c.
    // The old parent must be read before the entry is overwritten, or the walk would lose the rest
    // of the path.
    for (IU* current = iu; current != root;) {
        auto entry = representatives.find(current);
        current = entry->second;
        entry.value() = root;
    }
    return root;
}
//---------------------------------------------------------------------------
IU* IUEquivalence::substitute(IU* iu) const
// The recorded substitute or the IU
{
    auto iter = substitutions.find(iu);
    // Falling back to the IU itself lets IUSubstitutionMapper run over whole expressions: IUs that
    // are not being replaced map to themselves.
    return (iter == substitutions.end()) ? iu : iter->second;
}
//---------------------------------------------------------------------------
void IUEquivalence::setSubstitution(IU* iu, IU* replacement)
// Records or overwrites
{
    substitutions[iu] = replacement;
}
//---------------------------------------------------------------------------
void IUEquivalence::addPredicateEqualities(const Expression* predicate)
// Walks the conjuncts; each plain IU equality of identical values hangs the left class under the right one
{
    if (!predicate) return;
    if (predicate->getKind() == ExpressionKind::Nary) {
        auto& nary = static_cast<const NaryExpression&>(*predicate);
        // Only AND is descended into. An equality below an OR need not hold for every row that
        // passes the predicate, so it must not unite classes.
        if (nary.getOperation() == operation::And) {
            for (auto& argument : nary.getArguments()) callStackGuarded([&] { addPredicateEqualities(argument.get()); });
            return;
        }
    }
    if (predicate->getKind() != ExpressionKind::Compare) return;
    auto& comparison = const_cast<ComparisonExpression&>(static_cast<const ComparisonExpression&>(*predicate));
    if (comparison.getMode() != ComparisonMode::Equal && comparison.getMode() != ComparisonMode::Is) return;
    Expression* left = comparison.getLeft().get();
    Expression* right = comparison.getRight().get();
    if (!left || !right || left->getKind() != ExpressionKind::IURef || right->getKind() != ExpressionKind::IURef) return;
    // Setting the nullable bit on both sides makes type words such as 12 and 13 compare equal,
    // while any other difference rejects the pair. Equal values must also be identical, because a
    // substitute delivers its own value in place of the original.
    if ((left->getType() | typeword::nullableBit) != (right->getType() | typeword::nullableBit) || !comparison.equalMeansIdentical()) return;
    IU* leftIU = static_cast<IURefExpression*>(left)->getIU();
    IU* rightIU = static_cast<IURefExpression*>(right)->getIU();
    if (!leftIU || !rightIU) return;
    IU* a = findRepresentative(leftIU, true);
    IU* b = findRepresentative(rightIU, true);
    // Linking a root to itself would make the root walk in findRepresentative loop forever, hence
    // the check for an already united class.
    if (a != b) representatives[a] = b;
}
//---------------------------------------------------------------------------
bool IUEquivalence::tryReplace(OperatorPtr& slot, std::vector<Operator*>& pinned)
// Replaces the required IUs by equivalent IUs of the subtree when all have one
{
    Operator* op = slot.get();
    // The list must be sorted by pointer for the binary search, and erasing keeps it so. Even when
    // op was the last entry the answer is false, so op itself still gets rewritten; only calls
    // after it see an empty list and may use equivalences.
    if (!pinned.empty()) {
        auto iter = std::lower_bound(pinned.begin(), pinned.end(), op);
        if (iter != pinned.end() && *iter == op) pinned.erase(iter);
        return false;
    }
    const IUSet& required = context->requiredIUs;
    // An IU that no equality mentioned has no equivalent, which rules the subtree out before the
    // costlier search. With no required IUs, this and the later loops pass and the result is true.
    for (IU* iu : required)
        if (!representatives.count(iu)) return false;
    if (readsRewrittenIncrement(op)) return false;

    // A candidate of the subtree per class; a later one overwrites an earlier one
    tsl::hopscotch_map<IU*, IU*> candidates;
    std::vector<IU*> keys;
    keys.reserve(representatives.size());
    for (auto& entry : representatives) keys.push_back(entry.first);
    // The loop runs over copied keys because findRepresentative changes entries of the map through
    // path compression.
    for (IU* candidate : keys) {
        // Another required IU is no substitute, as it has to be replaced itself.
        if (required.contains(candidate) || !candidate->producer) continue;
        // The common ancestor is op exactly when the producer lies in op's subtree, op included.
        if (op->lowestCommonAncestor(candidate->producer) != op) continue;
        candidates[findRepresentative(candidate, false)] = candidate;
    }
    std::vector<IU*> chosen;
    // All choices are collected before any is recorded, so a failure for the second of two IUs
    // leaves no substitution for the first.
    for (IU* iu : required) {
        auto iter = candidates.find(findRepresentative(iu, false));
        if (iter == candidates.end()) return false;
        chosen.push_back(iter->second);
    }
    auto next = chosen.begin();
    for (IU* iu : required) setSubstitution(iu, *next++);
    return true;
}
//---------------------------------------------------------------------------
bool IUEquivalence::readsRewrittenIncrement(Operator* subtree) const
// A walk over the input slots on an explicit stack
{
    auto& iterations = context->rewrittenIterations;
    if (iterations.empty() || !subtree) return false;
    std::vector<Operator*> stack{subtree};
    while (!stack.empty()) {
        Operator* op = stack.back();
        stack.pop_back();
        if (op->getKind() == OperatorKind::IterationIncrementScan) {
            Operator* iteration = static_cast<IterationIncrementScan*>(op)->getIteration();
            if (std::find(iterations.begin(), iterations.end(), iteration) != iterations.end()) return true;
            // An increment scan ends the descent whether or not its iteration matches; its own
            // inputs are not visited.
            continue;
        }
        for (unsigned index = 0;; ++index) {
            OperatorPtr* input = op->getInputSlot(index);
            // A null slot pointer marks the end of the inputs, while a slot that exists but is
            // empty is merely skipped.
            if (!input) break;
            if (*input) stack.push_back(input->get());
        }
    }
    return false;
}
//---------------------------------------------------------------------------
OperatorPtr IUEquivalence::makeDomainScan()
// Groups the required IUs once; every call scans the one domain
{
    if (!context->domain) {
        auto domain = std::make_unique<GroupBy>(OperatorPtr(), GroupingMode::Regular);
        // Keys are added in required-IU order, and the loop below pairs scan columns with required
        // IUs purely by position. Changing either order would silently swap substitutes.
        for (IU* iu : context->requiredIUs) domain->findOrAddKey(std::make_unique<IURefExpression>(iu), Collation{}, nullptr, nullptr);
        context->domain = OperatorPtr(domain.release());
    }
    std::unique_ptr<TempScan> scan = static_cast<GroupBy&>(*context->domain).makeTempScan();
    auto column = scan->getOutput().begin();
    // Each scan has output IUs of its own, so the substitutes now refer to the newest scan and
    // replace those of an earlier call on this equivalence.
    for (IU* iu : context->requiredIUs) setSubstitution(iu, (column++)->iu.get());
    return OperatorPtr(scan.release());
}
//---------------------------------------------------------------------------
void IUEquivalence::rewriteLeaf(OperatorPtr& slot, std::vector<Operator*>& pinned)
// The join takes the leaf's place under its parent
{
    if (tryReplace(slot, pinned)) return;
    OperatorPtr domainScan = makeDomainScan();
    // TRUE pairs every domain row with every leaf row: 3 outer bindings and 100 leaf rows give 300
    // rows, one copy of the leaf per binding.
    ExpressionPtr condition(nullptr, makeBoolConstant(true));
    // The parent has to be read while the slot still holds the leaf; after the release there is no
    // operator left to ask.
    Operator* parent = slot->getParent();
    OperatorPtr leaf(slot.release());
    auto join = std::make_unique<Join>(std::move(domainScan), std::move(leaf), std::move(condition), JoinType::Inner, false);
    slot.assign(parent, join.release());
}
//---------------------------------------------------------------------------
void IUEquivalence::rewriteSharedProducer(OperatorPtr& producerSlot)
// Rewrites the producer with a copy the first time and applies the cached pairs
{
    Operator* producer = producerSlot.get();
    auto results = context->sharedResults.find(producer);
    if (results == context->sharedResults.end()) {
        // The copy starts without substitutions, so what the cache receives stems from the
        // producer's own rewrite and not from entries already recorded here.
        IUEquivalence copy(*this);
        // The list leaves the map: nested rewrites may insert into it
        std::vector<Operator*> pinned;
        if (context->usersByRoot) pinned = std::move((*context->usersByRoot)[producer]);
        Operator::rewriteIUsGuarded(copy, producerSlot, pinned);
        // The rewrite may put another operator into the slot, so the result is stored under the
        // new one. The next consumer looks up what the slot holds then and finds it.
        auto& pairs = context->sharedResults[producerSlot.get()];
        pairs.reserve(context->requiredIUs.size());
        for (IU* iu : context->requiredIUs) pairs.emplace_back(iu, copy.substitute(iu));
        results = context->sharedResults.find(producerSlot.get());
    }
    for (auto& [iu, replacement] : results->second) setSubstitution(iu, replacement);
}
//---------------------------------------------------------------------------
void IUEquivalence::mergeJoinSides(OperatorPtr& joinSlot, IUEquivalence& leftSide, IUEquivalence& rightSide)
// The side the join outputs provides the substitutes, the preserved one where
// only one is (the other side's are NULL in padded rows); the other side must agree with it
{
    auto& join = static_cast<Join&>(*joinSlot);
    // An inner join takes the left side, as does a left outer or full outer join. The right side
    // is taken when the left IUs are not output, or when both are output and only the right is
    // preserved.
    bool fromLeft = join.producesLeftIUs() && !(join.producesRightIUs() && join.preservesRight() && !join.preservesLeft());
    IUEquivalence& primary = fromLeft ? leftSide : rightSide;
    IUEquivalence& other = fromLeft ? rightSide : leftSide;
    std::vector<ExpressionPtr> comparisons;
    for (IU* required : context->requiredIUs) {
        setSubstitution(required, primary.substitute(required));
        // The sides were rewritten separately, so without this comparison a left row of one outer
        // binding could join a right row of another.
        comparisons.push_back(makeIsComparison(primary.substitute(required), other.substitute(required)));
    }
    join.addCondition(makeConjunction(comparisons));
    if (join.getType() != JoinType::FullOuter) return;

    // A row carries the left side's substitutes when its left part is present, else the right side's
    IU* marker = join.provideMarker("joinmarker", typeword::make(SqlTypeId::Bool));
    std::vector<ComputedIU> values;
    // The substitutes are read from the two sides again, as this equivalence already holds the
    // primary ones. The join condition keeps using the sides' IUs, since the map's new IUs exist
    // only above the join.
    for (IU* required : context->requiredIUs) {
        std::vector<ExpressionPair> branches(1);
        branches[0].first = ExpressionPtr(nullptr, std::make_unique<IURefExpression>(marker));
        branches[0].second = ExpressionPtr(nullptr, std::make_unique<IURefExpression>(leftSide.substitute(required)));
        auto choice = std::make_unique<SearchedCaseExpression>(std::move(branches), std::make_unique<IURefExpression>(rightSide.substitute(required)));
        auto& value = values.emplace_back(nullptr, std::make_unique<IU>(required->type, required->name), std::move(choice));
        // The pointer stays valid when the vector grows, because the IU lives on the heap and only
        // its owner moves.
        setSubstitution(required, value.iu.get());
    }
    // Without required IUs no map is needed, and joinSlot keeps the join.
    if (values.empty()) return;
    Operator* parent = join.getParent();
    OperatorPtr joined(joinSlot.release());
    auto map = std::make_unique<Map>(std::move(joined), std::move(values));
    // From here on joinSlot holds the map, so a caller must not treat its content as a Join after
    // a full outer merge.
    joinSlot.assign(parent, map.release());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
