#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/optimizer/JoinOrderInput.hpp"
#include "cts/optimizer/NodeSet.hpp"
#include "cts/optimizer/QueryGraphBuilder.hpp"
#include "infra/util/Setting.hpp"
#include <cstdint>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ExactCardinalityStore;
struct OptimizerOptions;
//---------------------------------------------------------------------------
/// Write the query graph to standard error while it is built?
extern TypedSetting<bool> dumpQueryGraphSetting;
/// Orient rebuilt joins of comparable inputs by their join counts first?
extern TypedSetting<bool> heuristicJoinOrderingSetting;
/// Trace the exact counts of the cardinality oracle on standard error?
extern TypedSetting<bool> traceCardinalityOracleSetting;
//---------------------------------------------------------------------------
/// A hyperedge: a join predicate between two sets of relations, with the
/// members the builder collected for it
template <typename NodeSet>
struct QueryGraphEdge : QueryGraphEdgeData {
    /// The relations one input of the join must cover
    NodeSet left;
    /// The relations the other input of the join must cover
    NodeSet right;
};
//---------------------------------------------------------------------------
/// A predicate over a set of relations that belongs to no join
template <typename NodeSet>
struct QueryGraphFilter {
    /// The relations the predicate references
    NodeSet set;
    /// The predicate, without parent; moved out by the final rebuild
    ExpressionPtr predicate;
};
//---------------------------------------------------------------------------
/// The query hypergraph of one join tree in one node-set representation:
/// the relations (operator subtrees, numbered), the hyperedges and the
/// filters. Built from a QueryGraphBuilder, handed to join enumeration as a
/// JoinOrderInput, and rebuilt into a tree of joins and selects from the
/// chosen plan (buildJoinTree, JoinTreeRebuild.cpp).
template <typename NodeSet>
class QueryGraph {
    public:
    /// The relations by number; a slot is emptied when the rebuild takes the relation
    std::vector<OperatorPtr> relations;
    /// The hyperedges in the builder's key order
    std::vector<QueryGraphEdge<NodeSet>> edges;
    /// The filters in the builder's iteration order
    std::vector<QueryGraphFilter<NodeSet>> filters;
    /// The options of the optimisation; not owned
    OptimizerOptions* options = nullptr;
    /// The source of exact counts, null when none; not owned
    ExactCardinalityStore* store = nullptr;
    /// The number of relations, the width of the dynamic node sets
    uint32_t width = 0;

    /// Constructor
    QueryGraph();
    /// Destructor; deletes what the graph still holds
    ~QueryGraph();
    QueryGraph(const QueryGraph&) = delete;
    QueryGraph& operator=(const QueryGraph&) = delete;

    /// Takes the builder's contents over and fills the input of join
    /// enumeration: cardinalities (exact ones from the store when present),
    /// edges with their selectivities, filters with theirs. Dumps the graph
    /// when dumpqg is on.
    void build(QueryGraphBuilder& builder, JoinOrderInput<NodeSet>& input);
    /// One complete join-order run: build, order by the chosen algorithm,
    /// rebuild
    OperatorPtr optimize(QueryGraphBuilder& builder);
    /// The operator tree of a plan. Without copy the graph is consumed (its
    /// relations and predicates move into the tree); with copy they are
    /// copied and the graph stays as it is.
    OperatorPtr buildJoinTree(const JoinTree& plan, bool copy);
    /// The relations of a plan entry
    NodeSet relationsOfPlan(const JoinTree& plan) const;
};
//---------------------------------------------------------------------------
/// Makes the cardinality of a plan entry exact through the graph's store,
/// counting the rebuilt plan with the cardinality oracle when the store
/// lacks the count and asks for it (CardinalityOracle.cpp)
template <typename NodeSet>
struct PlanCardinalityCallback {
    /// The graph
    QueryGraph<NodeSet>& graph;
    /// The store; not null
    ExactCardinalityStore& store;

    /// Makes entry's cardinality exact; false only after a failed count
    bool operator()(JoinTree& entry, uint64_t key) const;
};
//---------------------------------------------------------------------------
/// The join-ordering driver of one node-set width: builds the query graph
/// from the builder (taking its contents over), orders it and returns the
/// rebuilt operator tree.
template <typename NodeSet>
OperatorPtr runJoinOrdering(QueryGraphBuilder& builder);
/// Runs the driver of the node-set representation for max(minimumWidth,
/// relation count) relations: one word up to 64 relations, two up to 128,
/// a word array up to 1024, a number list beyond; returns the rebuilt tree
OperatorPtr optimizeQueryGraph(QueryGraphBuilder& builder, uint32_t minimumWidth);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
