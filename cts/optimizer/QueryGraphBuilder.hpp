#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/joins/JoinType.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/estimation/Selectivities.hpp"
#include "infra/util/IndexSet.hpp"
#include <cstdint>
#include <map>
#include <memory>
#include <tsl/hopscotch_map.h>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class MarkerPlaceholder;
struct OptimizerOptions;
//---------------------------------------------------------------------------
/// The members of one hyperedge while the builder collects it
struct QueryGraphEdgeData {
    /// The join type, stated for the orientation left to right
    JoinType type = JoinType::Inner;
    /// The conjunction of the merged predicates, without parent
    ExpressionPtr predicate;
    /// The marker column of a mark join, or null
    std::unique_ptr<IU> marker;
    /// The magic input of a join, or empty
    OperatorPtr magic;
    /// The largest estimated cardinality of the merged joins' left inputs
    double leftCardinality = 0;
    /// The largest estimated cardinality of the merged joins' right inputs
    double rightCardinality = 0;
};
//---------------------------------------------------------------------------
/// Orders node sets as ascending sequences, a proper prefix first
struct IndexSetOrder {
    /// Is a before b?
    bool operator()(const IndexSet& a, const IndexSet& b) const;
};
/// The key of a hyperedge: left set, right set
using QueryGraphEdgeKey = std::pair<IndexSet, IndexSet>;
/// Orders hyperedge keys by the left set, then the right set
struct QueryGraphEdgeKeyOrder {
    /// Is a before b?
    bool operator()(const QueryGraphEdgeKey& a, const QueryGraphEdgeKey& b) const;
};
/// The hash of a node set
struct IndexSetHash {
    /// The hash
    size_t operator()(const IndexSet& set) const { return set.hash(); }
};
//---------------------------------------------------------------------------
/// The relations, hyperedges and filters that the walk over a join tree
/// collects for join ordering, keyed by their node sets (all IndexSet).
/// QueryGraph takes the contents over in the representation chosen by the
/// number of relations.
class QueryGraphBuilder {
    public:
    /// The edge map type
    using EdgeMap = std::map<QueryGraphEdgeKey, QueryGraphEdgeData, QueryGraphEdgeKeyOrder>;
    /// The filter map type
    using FilterMap = tsl::hopscotch_map<IndexSet, ExpressionPtr, IndexSetHash>;

    /// The options of the optimisation; not owned
    OptimizerOptions& options;
    /// The root of every relation -> its number; the marker placeholder of a
    /// mark join -> every relation that join requires
    std::multimap<Operator*, uint32_t> relationsByProducer;
    /// The hyperedges, in the order the graph numbers them
    EdgeMap edges;
    /// The filters; iteration order is the order the graph numbers them
    FilterMap filters;
    /// The relations by number
    std::vector<OperatorPtr> relations;
    /// The producers of the mark joins' markers, owned here while IUs point at them
    std::vector<std::unique_ptr<MarkerPlaceholder>> markerProducers;
    /// Does a join of the tree have a magic input? Then no exact cardinalities are used.
    bool hasMagicJoin = false;

    /// Constructor
    explicit QueryGraphBuilder(OptimizerOptions& options);
    /// Destructor
    ~QueryGraphBuilder();
    QueryGraphBuilder(const QueryGraphBuilder&) = delete;
    QueryGraphBuilder& operator=(const QueryGraphBuilder&) = delete;

    /// Registers a relation cut from its parent; returns its number
    uint32_t addRelation(OperatorPtr relation);
    /// A new placeholder producer of a mark join's marker that resolves to
    /// the given relations
    Operator* addMarkerPlaceholder(const IndexSet& requiredRelations);
    /// Adds a hyperedge or merges it into the one of the same key (or the
    /// mirrored key, when no magic input is passed). Takes the predicate,
    /// the marker when stored, and the magic input. Two non-inner types, two
    /// markers, or a magic input on either side of a merge are "conflicting
    /// join types".
    void addJoinEdge(IndexSet left, IndexSet right, JoinType type, ExpressionPtr predicate, std::unique_ptr<IU> marker, double leftCardinality, double rightCardinality, OperatorPtr magic);
    /// Adds a filter or conjoins the predicate to the one of the same set
    void addFilter(IndexSet set, ExpressionPtr predicate);
};
//---------------------------------------------------------------------------
/// The relations whose IUs the expression references
IndexSet relationsOf(QueryGraphBuilder& builder, const Expression& expression);
/// The selectivity of one hyperedge of the builder
JoinSelectivity edgeSelectivity(QueryGraphBuilder& builder, const QueryGraphEdgeKey& key, QueryGraphEdgeData& edge);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
