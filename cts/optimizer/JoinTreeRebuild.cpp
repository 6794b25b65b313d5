#include "cts/algebra/plan/ChainedHashIndex.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/estimation/EstimationContext.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/expressions/PredicateConjunctions.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/optimizer/QueryGraph.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/UnionFind.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <tsl/hopscotch_map.h>
#include <tsl/hopscotch_set.h>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
// QueryGraph::buildJoinTree: turns a plan of join enumeration back into
// joins and selects. Operands of equalities are numbered by structural
// equality; every sub-tree knows which numbers are equal in its rows
// (union-find) and which of those classes are also free of NULLs (strict),
// so that a join predicate implied by the equalities below is dropped.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path in messages
constexpr const char* joinTreeRebuildSource = "cts/optimizer/JoinTreeRebuild.cpp";
/// The factor within which two input sizes count as comparable
constexpr double comparableSizeFactor = 1.1;
/// The size up to which two inputs always count as comparable
constexpr double smallInputSize = 10;
//---------------------------------------------------------------------------
/// The comparison when the expression compares for equality (code 0 or 2)
/// without collation and in a type that keeps the values of both sides
/// apart, so that equalities are transitive, else null
ComparisonExpression* asEquiComparison(Expression* expression)
// Null-safe equality included
{
    if (expression->getKind() != ExpressionKind::Compare) return nullptr;
    auto* comparison = static_cast<ComparisonExpression*>(expression);
    if (comparison->getMode() != ComparisonMode::Equal && comparison->getMode() != ComparisonMode::Is) return nullptr;
    if (comparison->getCollation() != Collation{}) return nullptr;
    TypeWord leftType = comparison->getLeft()->getType(), rightType = comparison->getRight()->getType();
    TypeWord keyType = commonKeyType(leftType, rightType, comparison->getMode() == ComparisonMode::Is);
    if (!keyTypeKeepsValuesApart(leftType, keyType) || !keyTypeKeepsValuesApart(rightType, keyType)) return nullptr;
    return comparison;
}
//---------------------------------------------------------------------------
/// Appends the conjuncts of a predicate: a stack of pending entries, an "and" pushes its arguments in order
void appendRebuildConjuncts(Expression* predicate, std::vector<Expression*>& conjuncts)
// The last pending entry is taken first
{
    std::vector<Expression*> pending{predicate};
    while (!pending.empty()) {
        Expression* expression = pending.back();
        pending.pop_back();
        if (expression->getKind() == ExpressionKind::Nary && static_cast<NaryExpression*>(expression)->getOperation() == operation::And) {
            for (auto& argument : static_cast<NaryExpression*>(expression)->getArguments()) pending.push_back(argument.get());
        } else {
            conjuncts.push_back(expression);
        }
    }
}
//---------------------------------------------------------------------------
/// Fails with an internal error
[[noreturn]] void failRebuild(const char* message)
// XX000
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(joinTreeRebuildSource, message));
}
//---------------------------------------------------------------------------
/// Is the join type one whose output rows satisfy its predicate on both sides?
bool keepsPredicateEquivalences(JoinType type)
// The output rows of the other types include rows the predicate did not match
{
    switch (type) {
        case JoinType::Inner:
        case JoinType::LeftSemi:
        case JoinType::RightSemi:
        case JoinType::LeftSingleInner:
        case JoinType::RightSingleInner: return true;
        default: return false;
    }
}
//---------------------------------------------------------------------------
/// Does the join of the type pass its left side's columns NULL-extended?
bool padsLeftSide(JoinType type)
// Left rows without partner are padded by right and full outer joins and the right single join
{
    return type == JoinType::RightOuter || type == JoinType::FullOuter || type == JoinType::RightSingle;
}
//---------------------------------------------------------------------------
/// Does the join of the type pass its right side's columns NULL-extended?
bool padsRightSide(JoinType type)
// The mirror of padsLeftSide
{
    return type == JoinType::LeftOuter || type == JoinType::FullOuter || type == JoinType::LeftSingle;
}
//---------------------------------------------------------------------------
/// The rebuilt tree of one plan entry with what is known about its rows
struct SubtreeResult {
    /// The operator tree
    OperatorPtr op;
    /// The classes of operands known to be equal in the rows
    UnionFind equivalences{0};
    /// By class representative: are its members equal and not NULL?
    std::vector<char> strict;
    /// The number of joins in the tree
    uint32_t joinCount = 0;
};
//---------------------------------------------------------------------------
/// Unites the classes a and b of an equality with comparison code mode
void uniteClasses(UnionFind& equivalences, std::vector<char>& strict, uint32_t a, uint32_t b, bool strictResult)
// The strict mark follows the new representative
{
    strict[a] = 0;
    strict[b] = 0;
    uint32_t representative = equivalences.unite(a, b);
    strict[representative] = strictResult;
}
//---------------------------------------------------------------------------
/// The state of one rebuild
template <typename NodeSet>
class JoinTreeBuildState {
    public:
    /// The graph
    QueryGraph<NodeSet>& graph;
    /// The filters not yet applied
    std::vector<uint32_t> remainingFilters;
    /// The edges not yet applied
    std::vector<uint32_t> remainingEdges;
    /// The class number of every operand of an equality, by identity
    tsl::hopscotch_map<const Expression*, uint32_t> classes;
    /// The number of classes
    uint32_t classCount = 0;
    /// Copy instead of consuming the graph?
    bool copy;
    /// The graph's IUs -> their copies (copy mode)
    IUMapping mapping;

    /// Constructor; numbers the operands of the equalities of filters, then edges
    JoinTreeBuildState(QueryGraph<NodeSet>& graph, bool copy);

    /// Builds the sub-tree of a plan entry; adds its relations to covered
    void buildSubtree(const JoinTree& plan, SubtreeResult& result, NodeSet& covered);
    /// The class of an operand numbered by the constructor
    uint32_t classOf(const Expression* operand) const { return classes.at(operand); }
    /// A conjunct of the graph for the new tree: a remapped copy in copy mode, else moved out of its slot
    ExpressionPtr take(Expression* conjunct);

    private:
    /// Builds a single relation
    void buildRelation(const JoinTree& plan, SubtreeResult& result, NodeSet& covered);
    /// Builds a join of two sub-plans
    void buildJoin(const JoinTree& plan, SubtreeResult& result, NodeSet& covered);
    /// The predicate of an edge or filter, held until the rebuild is done with it (normal mode only)
    Expression* holdPredicate(ExpressionPtr& predicate, std::vector<ExpressionPtr>& held);
    /// Estimates op and fixes its cardinality to the plan's (only with a store)
    void applyPlanCardinality(Operator* op, const JoinTree& plan);
};
//---------------------------------------------------------------------------
/// Collects the conjuncts of one join condition and marks those implied by
/// the equalities known below (and those collected before them)
template <typename NodeSet>
class ConditionCollector {
    /// The rebuild
    JoinTreeBuildState<NodeSet>& state;
    /// The working classes
    UnionFind& equivalences;
    /// The working strict marks
    std::vector<char>& strict;

    public:
    /// The conjuncts of the condition
    std::vector<ExpressionPtr> output;
    /// The conjuncts of output implied by the others
    tsl::hopscotch_set<const Expression*> redundant;

    /// Constructor
    ConditionCollector(JoinTreeBuildState<NodeSet>& state, UnionFind& equivalences, std::vector<char>& strict) : state(state), equivalences(equivalences), strict(strict) {}

    /// Adds one conjunct of the graph
    void add(Expression* conjunct);
};
//---------------------------------------------------------------------------
template <typename NodeSet>
void ConditionCollector<NodeSet>::add(Expression* conjunct)
// Equalities update the classes: implied ones are marked, null-safe ones leave classes not strict
{
    auto* comparison = asEquiComparison(conjunct);
    output.push_back(state.take(conjunct));
    if (!comparison) return;
    uint32_t a = equivalences.find(state.classOf(comparison->getLeft().get()));
    uint32_t b = equivalences.find(state.classOf(comparison->getRight().get()));
    bool plainEquality = comparison->getMode() == ComparisonMode::Equal;
    if (a == b && (!plainEquality || strict[a])) {
        redundant.insert(output.back().get());
        return;
    }
    uniteClasses(equivalences, strict, a, b, plainEquality || strict[a] || strict[b]);
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinTreeBuildState<NodeSet>::JoinTreeBuildState(QueryGraph<NodeSet>& graph, bool copy)
    : graph(graph), copy(copy)
// Structurally equal operands share a number, found through a hash index
{
    for (uint32_t index = 0; index < graph.filters.size(); ++index) remainingFilters.push_back(index);
    for (uint32_t index = 0; index < graph.edges.size(); ++index) remainingEdges.push_back(index);

    ChainedHashIndex<uint32_t> index;
    std::vector<const Expression*> numbered;
    auto number = [&](const Expression* operand) {
        uint64_t hash = operand->getHash();
        for (auto entry = index.find(hash); entry; entry.next()) {
            const Expression* candidate = numbered[entry.value()];
            if (candidate->equalsGuarded(*operand)) {
                // Copied first: inserting may move the entries
                uint32_t shared = classes.at(candidate);
                classes.try_emplace(operand, shared);
                return;
            }
        }
        classes.try_emplace(operand, classCount);
        index.insert(hash, static_cast<uint32_t>(numbered.size()));
        numbered.push_back(operand);
        ++classCount;
    };
    std::vector<Expression*> conjuncts;
    for (auto& filter : graph.filters) appendRebuildConjuncts(filter.predicate.get(), conjuncts);
    for (auto& edge : graph.edges) appendRebuildConjuncts(edge.predicate.get(), conjuncts);
    for (Expression* conjunct : conjuncts) {
        if (auto* comparison = asEquiComparison(conjunct)) {
            number(comparison->getLeft().get());
            number(comparison->getRight().get());
        }
    }
}
//---------------------------------------------------------------------------
template <typename NodeSet>
ExpressionPtr JoinTreeBuildState<NodeSet>::take(Expression* conjunct)
// The owner slot of a held conjunct is its parent's argument or the held predicate itself
{
    if (copy) return ExpressionPtr(nullptr, conjunct->cloneGuarded(&mapping));
    return ExpressionPtr(nullptr, conjunct->getOwnerSlot()->release());
}
//---------------------------------------------------------------------------
template <typename NodeSet>
Expression* JoinTreeBuildState<NodeSet>::holdPredicate(ExpressionPtr& predicate, std::vector<ExpressionPtr>& held)
// The graph keeps it in copy mode
{
    if (copy) return predicate.get();
    held.push_back(std::move(predicate));
    return held.back().get();
}
//---------------------------------------------------------------------------
template <typename NodeSet>
void JoinTreeBuildState<NodeSet>::applyPlanCardinality(Operator* op, const JoinTree& plan)
// The plan's count is exact or an estimate over exact counts
{
    if (!graph.store) return;
    op->estimateCardinalityGuarded(*graph.options);
    op->setCardinality(plan.cardinality);
}
//---------------------------------------------------------------------------
template <typename NodeSet>
void JoinTreeBuildState<NodeSet>::buildSubtree(const JoinTree& plan, SubtreeResult& result, NodeSet& covered)
// Deep plans continue on a fresh stack
{
    callStackGuarded([&] {
        if (plan.isRelation())
            buildRelation(plan, result, covered);
        else
            buildJoin(plan, result, covered);
    });
}
//---------------------------------------------------------------------------
template <typename NodeSet>
void JoinTreeBuildState<NodeSet>::buildRelation(const JoinTree& plan, SubtreeResult& result, NodeSet& covered)
// The relation, with the filters over it in a select above
{
    uint32_t relation = plan.relationNumber();
    if (copy)
        result.op = OperatorPtr(copyOperatorTree(graph.relations[relation].get(), mapping).release());
    else
        result.op = std::move(graph.relations[relation]);
    result.equivalences = UnionFind(classCount);
    result.strict.assign(classCount, 0);
    NodeSetTraits<NodeSet>::insert(covered, relation);

    std::vector<ExpressionPtr> held, predicates;
    for (size_t position = 0; position < remainingFilters.size();) {
        auto& filter = graph.filters[remainingFilters[position]];
        if (!NodeSetTraits<NodeSet>::isSubset(filter.set, covered)) {
            ++position;
            continue;
        }
        if (auto* comparison = asEquiComparison(filter.predicate.get())) {
            uint32_t a = result.equivalences.find(classOf(comparison->getLeft().get()));
            uint32_t b = result.equivalences.find(classOf(comparison->getRight().get()));
            uniteClasses(result.equivalences, result.strict, a, b, comparison->getMode() == ComparisonMode::Equal || result.strict[a] || result.strict[b]);
        }
        predicates.push_back(take(holdPredicate(filter.predicate, held)));
        remainingFilters[position] = remainingFilters.back();
        remainingFilters.pop_back();
    }
    if (!predicates.empty()) result.op = OperatorPtr(new Select(std::move(result.op), makeConjunction(predicates).release()));
    applyPlanCardinality(result.op.get(), plan);
}
//---------------------------------------------------------------------------
template <typename NodeSet>
void JoinTreeBuildState<NodeSet>::buildJoin(const JoinTree& plan, SubtreeResult& result, NodeSet& covered)
// The edges between the two sides make the condition; what the join covers otherwise lands in it or above it
{
    SubtreeResult left, right;
    NodeSet leftSet = NodeSetTraits<NodeSet>::empty(graph.width), rightSet = NodeSetTraits<NodeSet>::empty(graph.width);
    buildSubtree(*plan.left, left, leftSet);
    buildSubtree(*plan.right, right, rightSet);

    // The classes of both sides; the working copies take this join's predicates
    UnionFind merged = UnionFind::combine(left.equivalences, right.equivalences);
    std::vector<char> mergedStrict(classCount, 0);
    for (uint32_t member = 0; member < classCount; ++member)
        if (left.strict[member] || right.strict[member]) mergedStrict[merged.find(member)] = 1;
    UnionFind working = merged;
    std::vector<char> workingStrict = mergedStrict;

    // The edges between the sides
    JoinType type = JoinType::Inner;
    std::unique_ptr<IU> marker;
    OperatorPtr magic;
    bool orientationFree = true, flipped = false;
    std::vector<ExpressionPtr> held;
    /// A conjunct of this join's edges
    struct PendingConjunct {
        /// The conjunct, in the graph or held
        Expression* expression;
        /// Is it an equality over a key column?
        bool key;
    };
    std::vector<PendingConjunct> conjuncts;
    std::vector<Expression*> found;
    for (size_t position = 0; position < remainingEdges.size();) {
        auto& edge = graph.edges[remainingEdges[position]];
        bool normal = NodeSetTraits<NodeSet>::isSubset(edge.left, leftSet) && NodeSetTraits<NodeSet>::isSubset(edge.right, rightSet);
        bool mirrored = !normal && NodeSetTraits<NodeSet>::isSubset(edge.left, rightSet) && NodeSetTraits<NodeSet>::isSubset(edge.right, leftSet);
        if (!normal && !mirrored) {
            ++position;
            continue;
        }
        if (edge.type != JoinType::Inner) {
            if (type != JoinType::Inner) failRebuild("conflicting join types");
            type = mirrored ? mirrorJoinType(edge.type) : edge.type;
        }
        if (edge.marker || edge.magic) {
            if (marker || magic) failRebuild("conflicting join types");
            if (edge.marker) {
                if (copy) {
                    marker = std::make_unique<IU>(edge.marker->type, edge.marker->name);
                    mapping.set(edge.marker.get(), marker.get());
                } else {
                    marker = std::move(edge.marker);
                }
            }
            magic = std::move(edge.magic);
            orientationFree = false;
            flipped = mirrored;
        }
        found.clear();
        appendRebuildConjuncts(holdPredicate(edge.predicate, held), found);
        for (Expression* conjunct : found) {
            bool key = false;
            if (auto* comparison = asEquiComparison(conjunct)) {
                auto* context = getEstimationContext(*graph.options);
                auto isKey = [&](Expression* operand) {
                    auto estimate = operand->getEstimateGuarded(context);
                    return estimate && estimate->kind() == ColumnEstimate::Kind::Key;
                };
                key = isKey(comparison->getLeft().get()) || isKey(comparison->getRight().get());
            }
            conjuncts.push_back({conjunct, key});
        }
        remainingEdges[position] = remainingEdges.back();
        remainingEdges.pop_back();
    }

    // Key equalities first: a two-ended swap partition
    if (!conjuncts.empty()) {
        size_t front = 0, back = conjuncts.size() - 1;
        while (true) {
            while (front < back && conjuncts[front].key) ++front;
            while (front < back && !conjuncts[back].key) --back;
            if (front >= back) break;
            std::swap(conjuncts[front], conjuncts[back]);
            ++front;
            --back;
        }
    }
    ConditionCollector<NodeSet> collector(*this, working, workingStrict);
    for (auto& conjunct : conjuncts) collector.add(conjunct.expression);

    // Edges and filters the join covers without separating them
    NodeSet both = leftSet;
    NodeSetTraits<NodeSet>::unionWith(both, rightSet);
    std::vector<Expression*> extra;
    for (size_t position = 0; position < remainingEdges.size();) {
        auto& edge = graph.edges[remainingEdges[position]];
        if (!NodeSetTraits<NodeSet>::isSubset(edge.left, both) || !NodeSetTraits<NodeSet>::isSubset(edge.right, both)) {
            ++position;
            continue;
        }
        if (edge.type != JoinType::Inner || edge.magic) failRebuild("redundant non-inner join");
        extra.push_back(holdPredicate(edge.predicate, held));
        remainingEdges[position] = remainingEdges.back();
        remainingEdges.pop_back();
    }
    for (size_t position = 0; position < remainingFilters.size();) {
        auto& filter = graph.filters[remainingFilters[position]];
        if (!NodeSetTraits<NodeSet>::isSubset(filter.set, both)) {
            ++position;
            continue;
        }
        extra.push_back(holdPredicate(filter.predicate, held));
        remainingFilters[position] = remainingFilters.back();
        remainingFilters.pop_back();
    }
    if (type == JoinType::Inner) {
        for (Expression* predicate : extra) {
            found.clear();
            appendRebuildConjuncts(predicate, found);
            for (Expression* conjunct : found) collector.add(conjunct);
        }
        extra.clear();
    }

    // Orientation by size
    double u = plan.left->cardinality, v = plan.right->cardinality;
    bool swap;
    if (!orientationFree) {
        swap = flipped;
    } else if (u > comparableSizeFactor * v && (u > smallInputSize || v > smallInputSize)) {
        swap = true;
    } else if (v <= comparableSizeFactor * u || (u <= smallInputSize && v <= smallInputSize)) {
        if (!heuristicJoinOrderingSetting.get())
            swap = u > v;
        else
            swap = (left.joinCount > right.joinCount) || (left.joinCount == right.joinCount && u > v);
    } else {
        swap = false;
    }

    // The join
    ExpressionPtr condition = makeConjunction(collector.output);
    Join* join;
    if (!swap)
        join = new Join(std::move(left.op), std::move(right.op), std::move(condition), type, false);
    else
        join = new Join(std::move(right.op), std::move(left.op), std::move(condition), mirrorJoinType(type), false);
    OperatorPtr joinTree(join);
    if (marker) join->assignMarker(std::move(marker));
    if (magic) join->getMagicSlot().link(join, magic.release());
    join->estimateCardinalityGuarded(*graph.options);
    Expression* built = join->getCondition();
    // A mark join reads its condition in parts: a comparison NULL in the key
    // makes the marker NULL, the same comparison as a filter drops the row,
    // so a repeated comparison is not implied there
    bool markJoin = type == JoinType::LeftMark || type == JoinType::RightMark;
    if (!markJoin && !collector.redundant.empty() && built->getKind() == ExpressionKind::Nary && static_cast<NaryExpression*>(built)->getOperation() == operation::And) {
        std::vector<ExpressionPtr> kept;
        for (auto& argument : static_cast<NaryExpression*>(built)->getArguments())
            if (!collector.redundant.count(argument.get())) kept.push_back(ExpressionPtr(nullptr, argument.release()));
        join->getConditionSlot().assign(join, makeConjunction(kept).release());
    }

    result.op = std::move(joinTree);
    if (keepsPredicateEquivalences(type)) {
        result.equivalences = std::move(working);
        result.strict = std::move(workingStrict);
    } else {
        // A side the join pads with NULLs keeps none of its equalities above
        // the join: its padded rows satisfy no equality, and a class may also
        // hold operands of the other side (equal constants share a number)
        bool leftPadded = padsLeftSide(type), rightPadded = padsRightSide(type);
        if (leftPadded && rightPadded) {
            result.equivalences = UnionFind(classCount);
            result.strict.assign(classCount, 0);
        } else if (rightPadded) {
            result.equivalences = std::move(left.equivalences);
            result.strict = std::move(left.strict);
        } else if (leftPadded) {
            result.equivalences = std::move(right.equivalences);
            result.strict = std::move(right.strict);
        } else {
            result.equivalences = std::move(merged);
            result.strict = std::move(mergedStrict);
        }
    }
    result.joinCount = left.joinCount + right.joinCount + 1;
    NodeSetTraits<NodeSet>::unionWith(covered, both);

    if (!extra.empty()) {
        std::vector<ExpressionPtr> predicates;
        for (Expression* predicate : extra) predicates.push_back(take(predicate));
        result.op = OperatorPtr(new Select(std::move(result.op), makeConjunction(predicates).release()));
    }
    applyPlanCardinality(result.op.get(), plan);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
template <typename NodeSet>
OperatorPtr QueryGraph<NodeSet>::buildJoinTree(const JoinTree& plan, bool copy)
// One state per rebuild; the root covers every relation
{
    JoinTreeBuildState<NodeSet> state(*this, copy);
    SubtreeResult result;
    NodeSet covered = NodeSetTraits<NodeSet>::empty(width);
    state.buildSubtree(plan, result, covered);
    return std::move(result.op);
}
//---------------------------------------------------------------------------
template OperatorPtr QueryGraph<BitSet64>::buildJoinTree(const JoinTree& plan, bool copy);
template OperatorPtr QueryGraph<BitSet128>::buildJoinTree(const JoinTree& plan, bool copy);
template OperatorPtr QueryGraph<DynamicBitSet>::buildJoinTree(const JoinTree& plan, bool copy);
template OperatorPtr QueryGraph<IndexSet>::buildJoinTree(const JoinTree& plan, bool copy);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
