/*
 * Gathers the pieces of a join tree: numbered relations, join edges keyed by a pair of relation
 * sets, and filters keyed by one set, conjoining predicates that arrive under the same key.
 * addRelation and addMarkerPlaceholder fill relationsByProducer, through which relationsOf turns
 * the IU references of an expression into relation numbers; a producer must therefore be
 * registered before expressions over it are resolved. edgeSelectivity builds on that lookup to
 * split an edge's predicate into join keys and residuals for the estimator. Both lookups depend on
 * the map and on operator addresses, not on the relations vector.
 */
#include "cts/optimizer/QueryGraphBuilder.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/joins/JoinCondition.hpp"
#include "cts/algebra/estimation/JoinSelectivityEstimation.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/expressions/PredicateConjunctions.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path in messages
constexpr const char* queryGraphBuilderSource = "cts/optimizer/QueryGraphBuilder.cpp";
//---------------------------------------------------------------------------
/// Fails with "conflicting join types"
[[noreturn]] void failConflictingJoinTypes()
// Internal error
{
    // Also raised when two markers meet on one edge or a magic input would be merged, not just for
    // two join types.
    throw RuntimeException(sqlstate::InternalError, sourceMessage(queryGraphBuilderSource, "conflicting join types"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
/// The producer of a mark join's marker while the join tree is taken apart:
/// a free-standing leaf that the relation map resolves to the relations the
/// mark join requires. Never placed in a plan, never optimised or written.
class MarkerPlaceholder final : public Operator {
    public:
    // An empty result means "not equal", so a placeholder matches no operator, not even another
    // placeholder.
    void equals(std::optional<IUMapping>& result, const Operator& /*other*/, TreeComparisonState& /*state*/) const override { result.reset(); }
    bool producesSingleTuple(bool /*exactlyOne*/) override { return false; }
    const FunctionalDependencies* getFunctionalDependencies() override { return nullptr; }
    double estimateCardinality(OptimizerOptions& /*context*/) override { return 1; }
    void optimize(OptimizerOptions& /*context*/, OptimizerPhase /*phase*/, OperatorPtr& /*self*/) override {}
    void rewriteIUs(IUEquivalence& /*equivalence*/, OperatorPtr& /*self*/, std::vector<Operator*>& /*pinned*/) override {}
    // A leaf kind; nothing dispatches on the kind of a placeholder
    OperatorKind getKind() const override { return OperatorKind::InlineTable; }
    // Shape and input slot agree that this is a leaf: a walk over the inputs stops at index 0.
    OperatorShape getShape() const override { return OperatorShape::Scan; }
    OperatorPtr* getInputSlot(unsigned /*index*/) override { return nullptr; }
    int collectProducedIUs(std::vector<std::unique_ptr<IU>*>& /*ius*/, bool /*onlyUsed*/) override { return 0; }
    void collectExpressions(std::vector<ExpressionPtr*>& /*expressions*/) override {}
    void propagateBarrier() override {}
    void deserialize(PlanReader& /*reader*/, const JSONValue& /*object*/) override { throw RuntimeException(sqlstate::InternalError, sourceMessage(queryGraphBuilderSource, "a marker placeholder has no plan form")); }
    void serialize(PlanWriter& /*writer*/) override { throw RuntimeException(sqlstate::InternalError, sourceMessage(queryGraphBuilderSource, "a marker placeholder has no plan form")); }
};
//---------------------------------------------------------------------------
bool IndexSetOrder::operator()(const IndexSet& a, const IndexSet& b) const
// Element by element
{
    // The first difference decides and a prefix sorts first: {1, 2} comes before {1, 3}, and {1}
    // before {1, 2}.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}
//---------------------------------------------------------------------------
bool QueryGraphEdgeKeyOrder::operator()(const QueryGraphEdgeKey& a, const QueryGraphEdgeKey& b) const
// Left set first
{
    // ({0}, {2}) sorts before ({1}, {0}) on the left set alone; the right set matters only for
    // equal left sets. The order is directional, so ({0}, {1}) and ({1}, {0}) are different keys,
    // which is why addJoinEdge looks up both.
    IndexSetOrder less;
    if (less(a.first, b.first)) return true;
    if (less(b.first, a.first)) return false;
    return less(a.second, b.second);
}
//---------------------------------------------------------------------------
QueryGraphBuilder::QueryGraphBuilder(OptimizerOptions& options)
    : options(options)
// Constructor
{
    // Affects when the hash table grows, and with it possibly the iteration order in which
    // QueryGraph::build numbers the filters.
    filters.max_load_factor(0.9f);
}
//---------------------------------------------------------------------------
QueryGraphBuilder::~QueryGraphBuilder()
// Markers still in edges point at placeholders: the edges go first
{
    edges.clear();
    filters.clear();
    relations.clear();
    markerProducers.clear();
}
//---------------------------------------------------------------------------
uint32_t QueryGraphBuilder::addRelation(OperatorPtr relation)
// The next number
{
    // The number is the position in relations, so it must be taken before the push.
    auto number = static_cast<uint32_t>(relations.size());
    // The raw pointer has to be read before the move empties relation. It must be the root of its
    // tree, because relationsOf looks producers up by their root.
    relationsByProducer.emplace(relation.get(), number);
    relations.push_back(std::move(relation));
    return number;
}
//---------------------------------------------------------------------------
Operator* QueryGraphBuilder::addMarkerPlaceholder(const IndexSet& requiredRelations)
// One relation-map entry per required relation
{
    markerProducers.push_back(std::make_unique<MarkerPlaceholder>());
    // The vector holds owning pointers, so this address stays valid when later placeholders make
    // the vector grow.
    Operator* placeholder = markerProducers.back().get();
    // A mark join that requires {0, 3} gets two entries, and a reference to its marker then
    // resolves to both relations. With an empty set there is no entry and the marker resolves to
    // nothing.
    for (uint32_t relation : requiredRelations) relationsByProducer.emplace(placeholder, relation);
    return placeholder;
}
//---------------------------------------------------------------------------
void QueryGraphBuilder::addJoinEdge(IndexSet left, IndexSet right, JoinType type, ExpressionPtr predicate, std::unique_ptr<IU> marker, double leftCardinality, double rightCardinality, OperatorPtr magic)
// The direct key, else (without magic input) the mirrored key with the type mirrored and the cardinalities exchanged
{
    // The lookups take copies of the sets, as both are needed again for the mirrored key and for
    // the insertion.
    auto entry = edges.find({left, right});
    if (entry == edges.end() && !magic) {
        entry = edges.find({right, left});
        if (entry != edges.end()) {
            // The stored edge keeps its direction and the new one is turned to fit: cardinalities
            // 10 and 500 given for ({1}, {0}) become 500 and 10 on ({0}, {1}).
            type = mirrorJoinType(type);
            std::swap(leftCardinality, rightCardinality);
        }
    }
    if (entry == edges.end()) {
        QueryGraphEdgeData data;
        data.type = type;
        data.predicate = std::move(predicate);
        // The predicate now belongs to the edge and not to an operator, so it must not keep a link
        // to its former parent.
        data.predicate.setParent(nullptr);
        data.marker = std::move(marker);
        data.magic = std::move(magic);
        data.leftCardinality = leftCardinality;
        data.rightCardinality = rightCardinality;
        edges.emplace(QueryGraphEdgeKey{std::move(left), std::move(right)}, std::move(data));
        return;
    }

    auto& data = entry->second;
    // Inner gives way to another type whichever arrives first, but a second non-inner type is
    // refused even if it equals the stored one.
    if (type != JoinType::Inner) {
        if (data.type != JoinType::Inner) failConflictingJoinTypes();
        data.type = type;
    }
    // A magic input belongs to exactly one join: edges with one never merge
    if (magic || data.magic) failConflictingJoinTypes();
    // An edge has room for a single marker; replacing it would delete an IU that predicates may
    // still reference.
    if (marker) {
        if (data.marker) failConflictingJoinTypes();
        data.marker = std::move(marker);
    }
    // The stored predicate comes first, so conjuncts keep their order of arrival.
    data.predicate = makeAnd(data.predicate, predicate);
    data.predicate.setParent(nullptr);
    // Each side keeps the larger value: 100 and 20 merged with 80 and 50 give 100 and 50. This
    // relies on the exchange above having aligned the sides.
    data.leftCardinality = std::max(data.leftCardinality, leftCardinality);
    data.rightCardinality = std::max(data.rightCardinality, rightCardinality);
}
//---------------------------------------------------------------------------
void QueryGraphBuilder::addFilter(IndexSet set, ExpressionPtr predicate)
// Conjoined to the filter of the same set, in arrival order
{
    auto entry = filters.find(set);
    if (entry == filters.end()) {
        predicate.setParent(nullptr);
        filters.emplace(std::move(set), std::move(predicate));
        return;
    }
    // Built in a separate variable because makeAnd still reads the stored predicate that the
    // result then replaces.
    ExpressionPtr combined = makeAnd(entry.value(), predicate);
    combined.setParent(nullptr);
    entry.value() = std::move(combined);
}
//---------------------------------------------------------------------------
IndexSet relationsOf(QueryGraphBuilder& builder, const Expression& expression)
// The root of each referenced IU's producer, looked up in the relation map
{
    IndexSet result;
    expression.forEachIURef([&](IURefExpression& ref) {
        IU* iu = ref.getIU();
        // An IU without a producer adds no relation; returning true lets the walk go on to the
        // remaining references.
        if (!iu || !iu->producer) return true;
        // The map knows only roots, so an IU produced deep inside relation 2 is found by climbing
        // to that relation's top operator. A marker's placeholder is its own root and can yield
        // several numbers.
        auto [begin, end] = builder.relationsByProducer.equal_range(iu->producer->findRoot());
        for (auto entry = begin; entry != end; ++entry) result.insert(entry->second);
        return true;
    });
    return result;
}
//---------------------------------------------------------------------------
JoinSelectivity edgeSelectivity(QueryGraphBuilder& builder, const QueryGraphEdgeKey& key, QueryGraphEdgeData& edge)
// Equalities between the two sides are keys, everything else residuals
{
    JoinKeys keys;
    std::vector<Expression*> conjuncts;
    Expression* predicate = edge.predicate.get();
    // Only the top level is split: a conjunction nested inside an argument stays one conjunct. The
    // predicate must not be null.
    if (predicate->getKind() == ExpressionKind::Nary && static_cast<NaryExpression*>(predicate)->getOperation() == operation::And) {
        for (auto& argument : static_cast<NaryExpression*>(predicate)->getArguments()) conjuncts.push_back(argument.get());
    } else {
        conjuncts.push_back(predicate);
    }
    for (Expression* conjunct : conjuncts) {
        if (conjunct->getKind() == ExpressionKind::Compare) {
            auto* comparison = static_cast<ComparisonExpression*>(conjunct);
            if (comparison->getMode() == ComparisonMode::Equal || comparison->getMode() == ComparisonMode::Is) {
                Expression* first = comparison->getLeft().get();
                Expression* second = comparison->getRight().get();
                IndexSet firstRelations = relationsOf(builder, *first), secondRelations = relationsOf(builder, *second);
                // The empty set is a subset of every set, so without this test a comparison with a
                // constant, such as a = 5, would pass as a join key.
                if (!firstRelations.empty() && !secondRelations.empty()) {
                    TypeWord keyType = commonKeyType(first->getType(), second->getType(), comparison->getMode() == ComparisonMode::Is);
                    // With the key ({0, 1}, {2}), t0.a = t2.b lands here. An expression that mixes
                    // both sides, such as t0.a + t2.c = t2.b, fits neither test and becomes a
                    // residual.
                    if (firstRelations.isSubsetOf(key.first) && secondRelations.isSubsetOf(key.second)) {
                        keys.keys.push_back({first, second, keyType, comparison->getCollation(), comparison});
                        continue;
                    }
                    if (firstRelations.isSubsetOf(key.second) && secondRelations.isSubsetOf(key.first)) {
                        // Written the other way round, t2.b = t0.a is stored exchanged, so the
                        // first expression of a key belongs to the left set.
                        keys.keys.push_back({second, first, keyType, comparison->getCollation(), comparison});
                        continue;
                    }
                }
            }
        }
        keys.residuals.push_back(conjunct);
    }
    // The keys and residuals are bare pointers into the edge's predicate, which must stay
    // unchanged until this call returns. The cardinalities follow the direction of the edge's key.
    return estimateJoinSelectivity(builder.options, keys, edge.type, edge.leftCardinality, edge.rightCardinality);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
