#include "cts/optimizer/JoinOrderDPhyp.hpp"
#include "NodeSetTestSupport.hpp"
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace joinorderdphyptest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A graph description independent of the width: relation cardinalities and edges
struct GraphSpec {
    /// One edge
    struct EdgeSpec {
        /// The left side
        vector<uint32_t> left;
        /// The right side
        vector<uint32_t> right;
        /// The selectivity
        double selectivity;
    };
    /// The relation cardinalities
    vector<double> cardinalities;
    /// The edges
    vector<EdgeSpec> edges;
};
//---------------------------------------------------------------------------
/// The graph of a description in one width, connected
template <typename NodeSet>
void makeGraph(const GraphSpec& spec, JoinOrderInput<NodeSet>& graph) {
    auto n = static_cast<uint32_t>(spec.cardinalities.size());
    auto set = [&](const vector<uint32_t>& nodes) { return makeNodeSet<NodeSet>(nodes, n); };
    graph.cardinalities = spec.cardinalities;
    for (auto& edge : spec.edges) {
        JoinSelectivity selectivity;
        selectivity.selectivity = edge.selectivity;
        graph.edges.push_back({set(edge.left), set(edge.right), selectivity, false});
    }
    graph.makeConnected();
}
//---------------------------------------------------------------------------
/// A tree as text, "(0 (1 2))"; collects the relations
string describe(const JoinTree* tree, vector<uint32_t>& relations) {
    if (tree->isRelation()) {
        relations.push_back(tree->relationNumber());
        return to_string(tree->relationNumber());
    }
    string left = describe(tree->left, relations);
    return "(" + left + " " + describe(tree->right, relations) + ")";
}
//---------------------------------------------------------------------------
/// Checks that every join of a tree joins sides an edge connects and that
/// its cost is the sum of its joins; returns the tree's relations
template <typename NodeSet>
NodeSet checkTree(const JoinTree* tree, const JoinOrderInput<NodeSet>& graph) {
    using Traits = NodeSetTraits<NodeSet>;
    if (tree->isRelation()) {
        EXPECT_EQ(tree->cost, 0);
        return Traits::single(tree->relationNumber(), graph.relationCount());
    }
    NodeSet left = checkTree(tree->left, graph), right = checkTree(tree->right, graph);
    EXPECT_FALSE(Traits::intersects(left, right));
    bool connected = false;
    for (auto& edge : graph.edges) connected |= edge.connects(left, right);
    EXPECT_TRUE(connected) << nodeSetText(left) << " with " << nodeSetText(right);
    EXPECT_DOUBLE_EQ(tree->cost, tree->left->cost + tree->right->cost + tree->cardinality);
    return Traits::unionOf(left, right);
}
//---------------------------------------------------------------------------
/// The result of DPhyp in one width
struct Outcome {
    /// The tree as text, empty without a tree
    string tree;
    /// Its cost
    double cost = 0;
    /// The counted connected subgraphs
    uint64_t subgraphs = 0;
};
//---------------------------------------------------------------------------
/// Runs DPhyp over a description in one width
template <typename NodeSet>
Outcome runDPhyp(const GraphSpec& spec, uint64_t limit = 1000000) {
    JoinOrderInput<NodeSet> graph(nullptr);
    makeGraph(spec, graph);
    JoinOrderContext<NodeSet> context;
    Outcome outcome;
    outcome.subgraphs = countConnectedSubgraphs(context, graph, limit);
    JoinTree* tree = joinOrderDPhyp(context, graph);
    if (!tree) return outcome;
    vector<uint32_t> relations;
    outcome.tree = describe(tree, relations);
    sort(relations.begin(), relations.end());
    vector<uint32_t> all(spec.cardinalities.size());
    for (uint32_t relation = 0; relation < all.size(); ++relation) all[relation] = relation;
    EXPECT_EQ(relations, all) << outcome.tree;
    checkTree(tree, graph);
    outcome.cost = tree->cost;
    return outcome;
}
//---------------------------------------------------------------------------
/// A star: centre 0 and the leaves 1 .. leaves
GraphSpec star(uint32_t leaves) {
    GraphSpec spec;
    spec.cardinalities.assign(leaves + 1, 100);
    for (uint32_t leaf = 1; leaf <= leaves; ++leaf) spec.edges.push_back({{0}, {leaf}, 0.01});
    return spec;
}
//---------------------------------------------------------------------------
TEST(JoinOrderDPhyp, ChainOffersEveryPairOnceInOrder) {
    GraphSpec chain{{10, 20, 30}, {{{0}, {1}, 0.1}, {{1}, {2}, 0.1}}};
    JoinOrderInput<BitSet64> graph(nullptr);
    makeGraph(chain, graph);
    JoinOrderContext<BitSet64> context;
    EXPECT_EQ(countConnectedSubgraphs(context, graph, 100), 6u);
    EXPECT_EQ(countConnectedSubgraphs(context, graph, 4), 4u);
    // A refiner that never declares a count final sees the new sets in order; the last
    // pair's union is known, so its pending left input {0 1} is asked again
    vector<uint64_t> keys;
    PlanCardinalityFunction refiner = [&](JoinTree&, uint64_t key) {
        keys.push_back(key);
        return false;
    };
    context.refiner = &refiner;
    ASSERT_TRUE(joinOrderDPhyp(context, graph));
    EXPECT_EQ(keys, (vector<uint64_t>{0b110, 0b011, 0b111, 0b011}));
    EXPECT_EQ(context.plans.size(), 6u);
}
//---------------------------------------------------------------------------
TEST(JoinOrderDPhyp, StarCountsStopAtTheLimit) {
    struct Case {
        uint32_t leaves;
        uint64_t count;
    };
    for (auto c : {Case{3, 11}, Case{13, 8205}, Case{14, 10001}}) {
        SCOPED_TRACE(c.leaves);
        GraphSpec spec = star(c.leaves);
        JoinOrderInput<BitSet64> graph(nullptr);
        makeGraph(spec, graph);
        JoinOrderContext<BitSet64> context;
        EXPECT_EQ(countConnectedSubgraphs(context, graph, 10001), c.count);
        EXPECT_EQ(context.plans.size(), 0u);
    }
}
//---------------------------------------------------------------------------
TEST(JoinOrderDPhyp, SmallGraphs) {
    // No relation: no tree; one relation: its base tree
    EXPECT_EQ(runDPhyp<BitSet64>(GraphSpec{}).tree, "");
    auto one = runDPhyp<IndexSet>(GraphSpec{{42}, {}});
    EXPECT_EQ(one.tree, "0");
    EXPECT_EQ(one.cost, 0);
    // The small relations join first; a hyperedge waits for both of its sides
    auto chain = runDPhyp<BitSet64>(GraphSpec{{1000, 10, 10}, {{{0}, {1}, 0.01}, {{1}, {2}, 0.01}}});
    EXPECT_EQ(chain.tree, "(0 (1 2))");
    EXPECT_EQ(chain.cost, 1 + 10);
    auto hyper = runDPhyp<DynamicBitSet>(GraphSpec{{10, 10, 10}, {{{0}, {1}, 0.5}, {{0, 1}, {2}, 0.1}}});
    EXPECT_EQ(hyper.tree, "((0 1) 2)");
}
//---------------------------------------------------------------------------
/// The cheapest cost over all bushy trees whose joins the graph connects, by subsets
double exhaustiveCost(const GraphSpec& spec) {
    JoinOrderInput<BitSet64> graph(nullptr);
    makeGraph(spec, graph);
    auto n = static_cast<uint32_t>(spec.cardinalities.size());
    vector<double> cost(size_t(1) << n, -1), cardinality(size_t(1) << n, 0);
    for (uint32_t relation = 0; relation < n; ++relation) {
        cost[size_t(1) << relation] = 0;
        cardinality[size_t(1) << relation] = spec.cardinalities[relation];
    }
    for (uint64_t set = 1; set < cost.size(); ++set) {
        if (popcount(set) < 2) continue;
        for (uint64_t left = (set - 1) & set; left; left = (left - 1) & set) {
            uint64_t right = set & ~left;
            if (cost[left] < 0 || cost[right] < 0) continue;
            BitSet64 a, b;
            a.word = left;
            b.word = right;
            double out;
            if (!graph.joinCardinality(a, b, out, cardinality[left], cardinality[right])) continue;
            if (cost[set] < 0) cardinality[set] = out;
            double c = cost[left] + cost[right] + cardinality[set];
            if (cost[set] < 0 || c < cost[set]) cost[set] = c;
        }
    }
    return cost.back();
}
//---------------------------------------------------------------------------
TEST(JoinOrderDPhyp, RandomGraphsGiveOneOptimalPlanInEveryWidth) {
    mt19937 random(21);
    const char* shapes[] = {"chain", "star", "cycle", "clique"};
    for (unsigned round = 0; round < 40; ++round) {
        const char* shape = shapes[round % 4];
        uint32_t n = 2 + random() % 7;
        GraphSpec spec;
        for (uint32_t relation = 0; relation < n; ++relation) spec.cardinalities.push_back(1 + random() % 10000);
        auto selectivity = [&] { return 1.0 / (1 + random() % 1000); };
        for (uint32_t relation = 1; relation < n; ++relation) {
            if (shape == shapes[0] || shape == shapes[2]) spec.edges.push_back({{relation - 1}, {relation}, selectivity()});
            if (shape == shapes[1]) spec.edges.push_back({{0}, {relation}, selectivity()});
            if (shape == shapes[3])
                for (uint32_t other = 0; other < relation; ++other) spec.edges.push_back({{other}, {relation}, selectivity()});
        }
        if (shape == shapes[2] && n > 2) spec.edges.push_back({{n - 1}, {0}, selectivity()});
        // Now and then a hyperedge
        if (n > 3 && round % 3 == 0) spec.edges.push_back({{0, 1}, {n - 1, n - 2}, selectivity()});
        SCOPED_TRACE(string(shape) + " of " + to_string(n) + ", round " + to_string(round));

        auto narrow = runDPhyp<BitSet64>(spec);
        ASSERT_FALSE(narrow.tree.empty());
        for (auto& wide : {runDPhyp<BitSet128>(spec), runDPhyp<DynamicBitSet>(spec), runDPhyp<IndexSet>(spec)}) {
            EXPECT_EQ(wide.tree, narrow.tree);
            EXPECT_EQ(wide.cost, narrow.cost);
            EXPECT_EQ(wide.subgraphs, narrow.subgraphs);
        }
        EXPECT_LE(narrow.cost, exhaustiveCost(spec) * (1 + 1e-9));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
