/*
 * Runs one join-order search over the parts collected in a QueryGraphBuilder and returns the
 * reordered operator tree. optimizeQueryGraph picks the node-set type, runJoinOrdering creates a
 * graph of that type for a single run, and its optimize builds the graph, dispatches the search
 * and rebuilds the winner. build moves relations, predicates and markers out of the builder, but
 * the builder's producer map, keys and marker placeholders stay behind, so the builder has to
 * outlive the run. With a store present, exact counts replace estimates, for single relations in
 * build and for larger plan entries through the refiner.
 */
#include "cts/optimizer/QueryGraph.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/estimation/EstimationContext.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/scans/TableScan.hpp"
#include "cts/optimizer/CardinalityOracle.hpp"
#include "cts/optimizer/ExactCardinalityStore.hpp"
#include "cts/optimizer/JoinOrderAlgorithm.hpp"
#include "cts/optimizer/QueryGraphBuilder.hpp"
#include "infra/util/OutputStream.hpp"
#include "rts/database/CatalogObjects.hpp"
#include <algorithm>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
TypedSetting<bool> dumpQueryGraphSetting("dumpqg", "Dump the query graph for debugging", false);
TypedSetting<bool> heuristicJoinOrderingSetting("heuristicjoinordering", "Use an advanced heuristic to order the left and right side of joins", true);
TypedSetting<bool> traceCardinalityOracleSetting("tracecardinalityoracle", "Trace cardinality oracle", false);
//---------------------------------------------------------------------------
template <typename NodeSet>
QueryGraph<NodeSet>::QueryGraph()
// Constructor
{
}
//---------------------------------------------------------------------------
template <typename NodeSet>
QueryGraph<NodeSet>::~QueryGraph()
// Predicates and markers before the relations whose IUs they reference
{
    // Filters go before edges because an edge owns its marker IU. The explicit clears keep this
    // order even if the members are declared in another order.
    filters.clear();
    edges.clear();
    relations.clear();
}
//---------------------------------------------------------------------------
template <typename NodeSet>
void QueryGraph<NodeSet>::build(QueryGraphBuilder& builder, JoinOrderInput<NodeSet>& input)
// Relations, then edges in key order, then filters in map order
{
    options = &builder.options;
    store = input.store;
    // Only the owning pointers move. The operators keep their addresses, so the builder's
    // relationsByProducer map still resolves them when edgeSelectivity runs below.
    relations = std::move(builder.relations);
    // A moved-from vector has an unspecified size; clearing it makes the builder definitely empty.
    builder.relations.clear();
    width = static_cast<uint32_t>(relations.size());
    bool dump = dumpQueryGraphSetting.get();
    auto& out = OStreamOutputStream::standardError();

    for (uint32_t relation = 0; relation < width; ++relation) {
        double cardinality = relations[relation]->estimateCardinalityGuarded(*options);
        if (store) {
            // The key stands for the set holding just this relation, so a count is found under the
            // set and not under the operator.
            uint64_t key = nodeSetStoreKey(NodeSetTraits<NodeSet>::single(relation, width));
            int64_t stored = store->lookup(key);
            // A negative result means that the store has no count; zero is a valid count for an
            // empty relation.
            if (stored >= 0) {
                cardinality = static_cast<double>(stored);
            } else if (store->shouldCompute()) {
                int64_t count = CardinalityOracle(*options).countCopy([&] {
                    // The count runs on a copy with its own IU mapping, because the relation
                    // itself must stay in the graph for the final tree.
                    IUMapping mapping;
                    return OperatorPtr(copyOperatorTree(relations[relation].get(), mapping).release());
                });
                // The converted value is both stored and used here, so a later lookup of this key
                // agrees with this run.
                uint64_t recorded = CardinalityOracle::recordedCount(count);
                store->store(key, recorded);
                cardinality = static_cast<double>(recorded);
            }
        }
        input.cardinalities.push_back(cardinality);
        // cardinalities and singleRows grow in step with the relation numbers: entry 3 of each
        // describes relation 3.
        input.singleRows.push_back(relations[relation]->producesSingleTupleGuarded(false));
        if (dump) {
            out.writeText("input ");
            out.writeUInt32(relation);
            out.writeChar(' ');
            out.writeDouble(cardinality);
            // A table scan also shows its base cardinality, so a line such as "input 2 15 100 t"
            // reveals that 15 of 100 rows of t are expected.
            if (auto* scan = dynamic_cast<TableScan*>(relations[relation].get())) {
                out.writeChar(' ');
                out.writeDouble(scan->baseCardinality());
                out.writeChar(' ');
                out.write(scan->getTable()->name);
            }
            out.newline();
        }
    }

    for (auto& [key, data] : builder.edges) {
        // This has to precede the move below, since it dereferences the predicate that data still
        // owns.
        JoinSelectivity selectivity = edgeSelectivity(builder, key, data);
        QueryGraphEdge<NodeSet> edge;
        // The cast assigns only the inherited part; the two node sets are converted separately
        // from the key.
        static_cast<QueryGraphEdgeData&>(edge) = std::move(data);
        edge.left = convertNodeSet<NodeSet>(key.first, width);
        edge.right = convertNodeSet<NodeSet>(key.second, width);
        if (dump) {
            out.writeText("join ");
            writeNodeSet(out, edge.left);
            out.writeChar(' ');
            writeNodeSet(out, edge.right);
            out.writeChar(' ');
            out.writeDouble(selectivity.selectivity);
            out.newline();
        }
        // Input and graph receive their edges in the same iteration, so equal positions name the
        // same edge while this loop runs.
        input.edges.push_back({edge.left, edge.right, selectivity, false});
        edges.push_back(std::move(edge));
    }

    auto* context = getEstimationContext(*options);
    for (auto entry = builder.filters.begin(); entry != builder.filters.end(); ++entry) {
        QueryGraphFilter<NodeSet> filter;
        filter.set = convertNodeSet<NodeSet>(entry->first, width);
        filter.predicate = std::move(entry.value());
        auto estimate = filter.predicate->getEstimateGuarded(context);
        // Without an estimate the filter counts as selectivity 1.0, which leaves the cardinality
        // unreduced.
        input.filters.push_back({filter.set, estimate ? estimate->truthSelectivity() : 1.0});
        filters.push_back(std::move(filter));
    }
    // Comes last because connectedness can only be judged once the edges and filters are in the
    // input.
    input.makeConnected();
}
//---------------------------------------------------------------------------
template <typename NodeSet>
OperatorPtr QueryGraph<NodeSet>::optimize(QueryGraphBuilder& builder)
// No exact cardinalities for trees with magic inputs
{
    ExactCardinalityStore* exact = builder.hasMagicJoin ? nullptr : builder.options.cardinalityProvider;
    JoinOrderInput<NodeSet> input(exact);
    // Must happen before build, which already queries the store for the single relations.
    if (exact) exact->prepare();
    build(builder, input);
    // Declared outside the branch because the context keeps only a pointer to it, which must stay
    // valid during the search.
    CardinalityRefiner refiner;
    JoinOrderContext<NodeSet> context;
    if (exact) {
        // The callback refers back to this graph and may rebuild partial plans from it, so
        // relations and predicates must stay in place until the search is over.
        refiner = PlanCardinalityCallback<NodeSet>{*this, *exact};
        context.refiner = &refiner;
    }
    JoinTree* plan = dispatchJoinOrder(context, input);
    // Passing false consumes the graph: its relations and predicates move into the result, so this
    // can happen only once and only after the last refinement.
    return buildJoinTree(*plan, false);
}
//---------------------------------------------------------------------------
template <typename NodeSet>
NodeSet QueryGraph<NodeSet>::relationsOfPlan(const JoinTree& plan) const
// The leaves of the plan
{
    // Needs the width set by build, as dynamic node sets are sized by it.
    NodeSet result = NodeSetTraits<NodeSet>::empty(width);
    // An explicit stack replaces recursion, so a deep, linear plan cannot exhaust the call stack.
    // For ((0 1) 2) it visits 2, then 1, then 0, and returns {0, 1, 2}.
    std::vector<const JoinTree*> pending{&plan};
    while (!pending.empty()) {
        const JoinTree* entry = pending.back();
        pending.pop_back();
        if (entry->isRelation()) {
            NodeSetTraits<NodeSet>::insert(result, entry->relationNumber());
        } else {
            pending.push_back(entry->left);
            pending.push_back(entry->right);
        }
    }
    return result;
}
//---------------------------------------------------------------------------
template <typename NodeSet>
OperatorPtr runJoinOrdering(QueryGraphBuilder& builder)
// The graph lives for the run; the rebuilt tree owns what the graph took over
{
    return QueryGraph<NodeSet>().optimize(builder);
}
//---------------------------------------------------------------------------
template QueryGraph<BitSet64>::QueryGraph();
// The template bodies live in this source file, so each node-set type needs its six instantiations
// here. A further type also needs a branch in optimizeQueryGraph. buildJoinTree is absent because
// it is not defined here.
template QueryGraph<BitSet64>::~QueryGraph();
template void QueryGraph<BitSet64>::build(QueryGraphBuilder& builder, JoinOrderInput<BitSet64>& input);
template OperatorPtr QueryGraph<BitSet64>::optimize(QueryGraphBuilder& builder);
template OperatorPtr runJoinOrdering<BitSet64>(QueryGraphBuilder& builder);
template BitSet64 QueryGraph<BitSet64>::relationsOfPlan(const JoinTree& plan) const;
template QueryGraph<BitSet128>::QueryGraph();
template QueryGraph<BitSet128>::~QueryGraph();
template void QueryGraph<BitSet128>::build(QueryGraphBuilder& builder, JoinOrderInput<BitSet128>& input);
template OperatorPtr QueryGraph<BitSet128>::optimize(QueryGraphBuilder& builder);
template OperatorPtr runJoinOrdering<BitSet128>(QueryGraphBuilder& builder);
template BitSet128 QueryGraph<BitSet128>::relationsOfPlan(const JoinTree& plan) const;
template QueryGraph<DynamicBitSet>::QueryGraph();
template QueryGraph<DynamicBitSet>::~QueryGraph();
template void QueryGraph<DynamicBitSet>::build(QueryGraphBuilder& builder, JoinOrderInput<DynamicBitSet>& input);
template OperatorPtr QueryGraph<DynamicBitSet>::optimize(QueryGraphBuilder& builder);
template OperatorPtr runJoinOrdering<DynamicBitSet>(QueryGraphBuilder& builder);
template DynamicBitSet QueryGraph<DynamicBitSet>::relationsOfPlan(const JoinTree& plan) const;
template QueryGraph<IndexSet>::QueryGraph();
template QueryGraph<IndexSet>::~QueryGraph();
template void QueryGraph<IndexSet>::build(QueryGraphBuilder& builder, JoinOrderInput<IndexSet>& input);
template OperatorPtr QueryGraph<IndexSet>::optimize(QueryGraphBuilder& builder);
template OperatorPtr runJoinOrdering<IndexSet>(QueryGraphBuilder& builder);
template IndexSet QueryGraph<IndexSet>::relationsOfPlan(const JoinTree& plan) const;
//---------------------------------------------------------------------------
OperatorPtr optimizeQueryGraph(QueryGraphBuilder& builder, uint32_t minimumWidth)
// One word up to 64 relations, two up to 128, a word array up to 1024, a number list beyond
{
    // Read before build empties the relations. minimumWidth affects only the choice of type: 10
    // relations with a minimum of 100 use BitSet128, yet the graph's width is still 10. The bounds
    // are inclusive, so 64 stays with BitSet64 and 65 does not.
    auto width = std::max(minimumWidth, static_cast<uint32_t>(builder.relations.size()));
    if (width <= 64) return runJoinOrdering<BitSet64>(builder);
    if (width <= 128) return runJoinOrdering<BitSet128>(builder);
    if (width <= 1024) return runJoinOrdering<DynamicBitSet>(builder);
    return runJoinOrdering<IndexSet>(builder);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
