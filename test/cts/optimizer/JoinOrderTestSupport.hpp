#pragma once
//---------------------------------------------------------------------------
#include "cts/optimizer/JoinOrderContext.hpp"
#include "cts/optimizer/JoinOrderDPhyp.hpp"
#include "cts/optimizer/JoinOrderInput.hpp"
#include "cts/optimizer/JoinTree.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "test/cts/optimizer/NodeSetTestSupport.hpp"
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::joinordertest {
//---------------------------------------------------------------------------
using test::NodeSetTypes;
//---------------------------------------------------------------------------
/// An edge of a test graph
struct TestEdge {
    /// The left side's relations
    std::vector<uint32_t> left;
    /// The right side's relations
    std::vector<uint32_t> right;
    /// The selectivity
    double selectivity;
};
/// A graph independent of the width
struct TestGraph {
    /// The relations' cardinalities
    std::vector<double> cardinalities;
    /// The edges
    std::vector<TestEdge> edges;
};
//---------------------------------------------------------------------------
using test::makeNodeSet;
using test::nodeSetText;
//---------------------------------------------------------------------------
/// A graph of inner-join edges with adjacency lists; connected by cross
/// products when connect is set
template <typename NodeSet>
std::unique_ptr<JoinOrderInput<NodeSet>> makeGraph(const std::vector<double>& cardinalities, const std::vector<TestEdge>& edges, bool connect = true) {
    auto graph = std::make_unique<JoinOrderInput<NodeSet>>(nullptr);
    auto n = static_cast<uint32_t>(cardinalities.size());
    graph->cardinalities = cardinalities;
    for (auto& edge : edges) {
        JoinSelectivity selectivity;
        selectivity.selectivity = edge.selectivity;
        graph->edges.push_back({makeNodeSet<NodeSet>(edge.left, n), makeNodeSet<NodeSet>(edge.right, n), selectivity, false});
    }
    if (connect)
        graph->makeConnected();
    else
        graph->buildAdjacency();
    return graph;
}
//---------------------------------------------------------------------------
/// The shape of a tree: the relation number of a base relation, "(left right)" for a join
inline std::string treeText(const JoinTree* tree) {
    if (!tree) return "null";
    if (tree->isRelation()) return std::to_string(tree->relationNumber());
    return "(" + treeText(tree->left) + " " + treeText(tree->right) + ")";
}
//---------------------------------------------------------------------------
/// Checks that a tree joins the relations 0 .. n-1 each exactly once and,
/// with costs, that every join's cost is its joinCost and that base
/// relations cost 0; the relations found are
/// counted in seen
inline void checkTreeNode(const JoinTree* tree, std::vector<uint32_t>& seen, bool costs) {
    ASSERT_NE(tree, nullptr);
    if (tree->isRelation()) {
        ASSERT_LT(tree->relationNumber(), seen.size());
        ++seen[tree->relationNumber()];
        if (costs) {
            EXPECT_EQ(tree->cost, 0.0);
        }
        return;
    }
    checkTreeNode(tree->left, seen, costs);
    checkTreeNode(tree->right, seen, costs);
    EXPECT_GE(tree->cardinality, 0.0);
    if (!costs) return;
    EXPECT_DOUBLE_EQ(tree->cost, JoinTree::joinCost(*tree->left, *tree->right, tree->cardinality));
}
/// Checks that a tree is a valid plan of all n relations, with consistent costs when costs is set
inline void checkValidTree(const JoinTree* tree, uint32_t n, bool costs = true) {
    std::vector<uint32_t> seen(n);
    checkTreeNode(tree, seen, costs);
    for (uint32_t relation = 0; relation < n; ++relation) EXPECT_EQ(seen[relation], 1u) << "relation " << relation;
}
/// Checks that every join of a valid tree joins disjoint sides that an edge
/// of the graph connects; returns the tree's relations
template <typename NodeSet>
NodeSet checkConnectedJoins(const JoinTree* tree, const JoinOrderInput<NodeSet>& graph) {
    using Traits = NodeSetTraits<NodeSet>;
    if (tree->isRelation()) return Traits::single(tree->relationNumber(), graph.relationCount());
    NodeSet left = checkConnectedJoins(tree->left, graph), right = checkConnectedJoins(tree->right, graph);
    EXPECT_FALSE(Traits::intersects(left, right));
    bool connected = false;
    for (auto& edge : graph.edges) connected |= edge.connects(left, right);
    EXPECT_TRUE(connected) << nodeSetText(left) << " with " << nodeSetText(right);
    return Traits::unionOf(left, right);
}
//---------------------------------------------------------------------------
/// The kinds of random graphs
enum class GraphShape { Chain, Star, Cycle, Clique };
//---------------------------------------------------------------------------
/// The edges of a shape over n relations (a star's centre is 0), each with
/// the next selectivity drawn
template <typename Selectivity>
std::vector<TestEdge> shapeEdges(GraphShape shape, uint32_t n, Selectivity&& selectivity) {
    std::vector<TestEdge> edges;
    switch (shape) {
        case GraphShape::Chain:
            for (uint32_t i = 1; i < n; ++i) edges.push_back({{i - 1}, {i}, selectivity()});
            break;
        case GraphShape::Star:
            for (uint32_t i = 1; i < n; ++i) edges.push_back({{0}, {i}, selectivity()});
            break;
        case GraphShape::Cycle:
            for (uint32_t i = 1; i < n; ++i) edges.push_back({{i - 1}, {i}, selectivity()});
            if (n > 2) edges.push_back({{n - 1}, {0}, selectivity()});
            break;
        case GraphShape::Clique:
            for (uint32_t i = 0; i < n; ++i)
                for (uint32_t j = i + 1; j < n; ++j) edges.push_back({{i}, {j}, selectivity()});
            break;
    }
    return edges;
}
/// A random graph of a shape over n relations, with some hyperedges among
/// the edges when hyperedges is set
inline std::vector<TestEdge> randomEdges(GraphShape shape, uint32_t n, bool hyperedges, std::mt19937& random) {
    std::uniform_real_distribution<double> selectivity(0.001, 0.9);
    auto edges = shapeEdges(shape, n, [&] { return selectivity(random); });
    if (hyperedges && n >= 4) {
        std::uniform_int_distribution<uint32_t> relation(0, n - 1);
        for (uint32_t k = 0; k < 2; ++k) {
            uint32_t a = relation(random), b = relation(random), c = relation(random);
            if (a == b || a == c || b == c) continue;
            edges.push_back({{std::min(a, b), std::max(a, b)}, {c}, selectivity(random)});
        }
    }
    return edges;
}
/// Random cardinalities between 1 and 100000
inline std::vector<double> randomCardinalities(uint32_t n, std::mt19937& random) {
    std::uniform_int_distribution<int> cardinality(1, 100000);
    std::vector<double> result;
    for (uint32_t i = 0; i < n; ++i) result.push_back(cardinality(random));
    return result;
}
//---------------------------------------------------------------------------
/// A graph with the plan an algorithm should find for it
struct PlanCase {
    /// What the case shows
    const char* name;
    /// The relations' cardinalities
    std::vector<double> cardinalities;
    /// The edges
    std::vector<TestEdge> edges;
    /// The plan's shape
    const char* tree;
    /// The plan's cost
    double cost;
};
/// Runs an algorithm on each case in one width: the plan has the case's
/// shape and cost and is valid
template <typename NodeSet, typename Algorithm>
void checkPlanCases(Algorithm algorithm, const std::vector<PlanCase>& cases) {
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto graph = makeGraph<NodeSet>(c.cardinalities, c.edges);
        JoinOrderContext<NodeSet> context;
        JoinTree* tree = algorithm(context, *graph);
        EXPECT_EQ(treeText(tree), c.tree);
        if (!tree) continue;
        EXPECT_DOUBLE_EQ(tree->cost, c.cost);
        checkValidTree(tree, static_cast<uint32_t>(c.cardinalities.size()));
    }
}
//---------------------------------------------------------------------------
/// Expects an algorithm to raise an internal error on a chain of n
/// relations that lacks its middle link and was not made connected
template <typename NodeSet, typename Algorithm>
void expectUnconnectedGraphError(Algorithm algorithm, uint32_t n = 3) {
    std::vector<TestEdge> edges;
    for (uint32_t i = 1; i < n; ++i)
        if (i != (n + 1) / 2) edges.push_back({{i - 1}, {i}, 0.5});
    auto graph = makeGraph<NodeSet>(std::vector<double>(n, 10), edges, false);
    JoinOrderContext<NodeSet> context;
    try {
        algorithm(context, *graph);
        ADD_FAILURE() << "no error";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "XX000");
    }
}
//---------------------------------------------------------------------------
/// The shape and cost of an algorithm's plan in one width
struct PlanSummary {
    /// The tree's shape
    std::string tree;
    /// Its cost
    double cost;
};
/// Runs an algorithm in one width on a graph and checks the plan's validity
template <typename NodeSet, typename Algorithm>
PlanSummary runInWidth(Algorithm& algorithm, const std::vector<double>& cardinalities, const std::vector<TestEdge>& edges, bool costs = true) {
    auto graph = makeGraph<NodeSet>(cardinalities, edges);
    JoinOrderContext<NodeSet> context;
    JoinTree* tree = algorithm(context, *graph);
    checkValidTree(tree, static_cast<uint32_t>(cardinalities.size()), costs);
    return {treeText(tree), tree ? tree->cost : -1};
}
/// Runs an algorithm on random chains, stars, cycles and cliques of up to
/// 12 relations, with and without hyperedges: the plan is valid, the same in
/// all four widths, and never cheaper than DPhyp's. Without costs the costs
/// in the tree need not add up: algorithms that improve a shared subtree
/// after a larger tree used it, or that keep greedy costs above re-ordered
/// subtrees, record more than the tree's true cost.
template <typename Algorithm>
void checkOnRandomGraphs(Algorithm algorithm, bool costs = true) {
    std::mt19937 random(21);
    auto dphyp = [](auto& context, auto& graph) { return joinOrderDPhyp(context, graph); };
    for (auto shape : {GraphShape::Chain, GraphShape::Star, GraphShape::Cycle, GraphShape::Clique})
        for (bool hyperedges : {false, true})
            for (uint32_t n : {1u, 2u, 3u, 5u, 9u, 12u}) {
                auto cardinalities = randomCardinalities(n, random);
                auto edges = randomEdges(shape, n, hyperedges, random);
                SCOPED_TRACE("shape " + std::to_string(static_cast<int>(shape)) + (hyperedges ? " with hyperedges" : "") + ", " + std::to_string(n) + " relations");
                auto plan = runInWidth<BitSet64>(algorithm, cardinalities, edges, costs);
                for (auto& other : {runInWidth<BitSet128>(algorithm, cardinalities, edges, costs), runInWidth<DynamicBitSet>(algorithm, cardinalities, edges, costs), runInWidth<IndexSet>(algorithm, cardinalities, edges, costs)}) {
                    EXPECT_EQ(other.tree, plan.tree);
                    EXPECT_EQ(other.cost, plan.cost);
                }
                auto best = runInWidth<BitSet64>(dphyp, cardinalities, edges);
                EXPECT_GE(plan.cost, best.cost * (1 - 1e-9)) << plan.tree << " beats " << best.tree;
            }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
