#include "cts/optimizer/JoinOrderDPhyp.hpp"
#include "test/cts/optimizer/JoinOrderTestSupport.hpp"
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
using namespace talvo::joinordertest;
//---------------------------------------------------------------------------
namespace {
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
Outcome runDPhyp(const TestGraph& spec, uint64_t limit = 1000000) {
    auto graph = makeGraph<NodeSet>(spec.cardinalities, spec.edges);
    JoinOrderContext<NodeSet> context;
    Outcome outcome;
    outcome.subgraphs = countConnectedSubgraphs(context, *graph, limit);
    JoinTree* tree = joinOrderDPhyp(context, *graph);
    if (!tree) return outcome;
    outcome.tree = treeText(tree);
    SCOPED_TRACE(outcome.tree);
    checkValidTree(tree, graph->relationCount());
    checkConnectedJoins(tree, *graph);
    outcome.cost = tree->cost;
    return outcome;
}
//---------------------------------------------------------------------------
/// A star: centre 0 and the leaves 1 .. leaves
TestGraph star(uint32_t leaves) {
    return {vector<double>(leaves + 1, 100), shapeEdges(GraphShape::Star, leaves + 1, [] { return 0.01; })};
}
//---------------------------------------------------------------------------
TEST(JoinOrderDPhyp, ChainOffersEveryPairOnceInOrder) {
    TestGraph chain{{10, 20, 30}, {{{0}, {1}, 0.1}, {{1}, {2}, 0.1}}};
    auto graph = makeGraph<BitSet64>(chain.cardinalities, chain.edges);
    JoinOrderContext<BitSet64> context;
    EXPECT_EQ(countConnectedSubgraphs(context, *graph, 100), 6u);
    EXPECT_EQ(countConnectedSubgraphs(context, *graph, 4), 4u);
    // A refiner that never declares a count final sees the new sets in order; the last
    // pair's union is known, so its pending left input {0 1} is asked again
    vector<uint64_t> keys;
    CardinalityRefiner refiner = [&](JoinTree&, uint64_t key) {
        keys.push_back(key);
        return false;
    };
    context.refiner = &refiner;
    ASSERT_TRUE(joinOrderDPhyp(context, *graph));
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
        TestGraph spec = star(c.leaves);
        auto graph = makeGraph<BitSet64>(spec.cardinalities, spec.edges);
        JoinOrderContext<BitSet64> context;
        EXPECT_EQ(countConnectedSubgraphs(context, *graph, 10001), c.count);
        EXPECT_EQ(context.plans.size(), 0u);
    }
}
//---------------------------------------------------------------------------
TEST(JoinOrderDPhyp, SmallGraphs) {
    // No relation: no tree; one relation: its base tree
    EXPECT_EQ(runDPhyp<BitSet64>(TestGraph{}).tree, "");
    auto one = runDPhyp<IndexSet>(TestGraph{{42}, {}});
    EXPECT_EQ(one.tree, "0");
    EXPECT_EQ(one.cost, 0);
    // The small relations join first; a hyperedge waits for both of its sides
    auto chain = runDPhyp<BitSet64>(TestGraph{{1000, 10, 10}, {{{0}, {1}, 0.01}, {{1}, {2}, 0.01}}});
    EXPECT_EQ(chain.tree, "(0 (1 2))");
    EXPECT_EQ(chain.cost, 1 + 10);
    auto hyper = runDPhyp<DynamicBitSet>(TestGraph{{10, 10, 10}, {{{0}, {1}, 0.5}, {{0, 1}, {2}, 0.1}}});
    EXPECT_EQ(hyper.tree, "((0 1) 2)");
}
//---------------------------------------------------------------------------
TEST(JoinOrderDPhyp, SingleRowRelationJoinsWhereItFiltersMost) {
    // 0 joins 1 down to 30 rows and the one row of 2 (a scalar subquery's
    // comparison) down to 50; all three give 15. Charged like a join, the
    // comparison would wait for the smaller join (30 + 15 < 50 + 15); as a
    // filter it costs nothing and goes first, shrinking the join with 1
    struct Case {
        bool singleRow;
        const char* tree;
        double cost;
    };
    for (auto c : {Case{false, "((0 1) 2)", 30 + 15}, Case{true, "((0 2) 1)", 15}}) {
        SCOPED_TRACE(c.singleRow);
        auto graph = makeGraph<BitSet64>({100, 1000, 1}, {{{0}, {1}, 0.0003}, {{0}, {2}, 0.5}});
        if (c.singleRow) graph->singleRows = {false, false, true};
        JoinOrderContext<BitSet64> context;
        JoinTree* tree = joinOrderDPhyp(context, *graph);
        EXPECT_EQ(treeText(tree), c.tree);
        if (!tree) continue;
        EXPECT_DOUBLE_EQ(tree->cost, c.cost);
        checkValidTree(tree, 3);
    }
}
//---------------------------------------------------------------------------
/// The cheapest cost over all bushy trees whose joins the graph connects, by subsets
double exhaustiveCost(const TestGraph& spec) {
    auto graph = makeGraph<BitSet64>(spec.cardinalities, spec.edges);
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
            if (!graph->joinCardinality(a, b, out, cardinality[left], cardinality[right])) continue;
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
    const GraphShape shapes[] = {GraphShape::Chain, GraphShape::Star, GraphShape::Cycle, GraphShape::Clique};
    const char* shapeNames[] = {"chain", "star", "cycle", "clique"};
    for (unsigned round = 0; round < 40; ++round) {
        uint32_t n = 2 + random() % 7;
        TestGraph spec;
        for (uint32_t relation = 0; relation < n; ++relation) spec.cardinalities.push_back(1 + random() % 10000);
        auto selectivity = [&] { return 1.0 / (1 + random() % 1000); };
        spec.edges = shapeEdges(shapes[round % 4], n, selectivity);
        // Now and then a hyperedge
        if (n > 3 && round % 3 == 0) spec.edges.push_back({{0, 1}, {n - 1, n - 2}, selectivity()});
        SCOPED_TRACE(string(shapeNames[round % 4]) + " of " + to_string(n) + ", round " + to_string(round));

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
