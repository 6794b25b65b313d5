/*
 * Checks the bushy planner joinOrderDPSize and the left-deep planner joinOrderDPSizeLinear against
 * worked trees and costs, then on long chains and random graphs. The support helpers build a
 * graph, a planner fills the plan table of a JoinOrderContext and returns the root of its tree.
 * Comparing that root with the table's entry for the full set tells a dynamic programming result
 * from the greedy fallback, whose joins never enter the table.
 */
#include "cts/optimizer/JoinOrderDPSize.hpp"
#include "cts/optimizer/JoinOrderContext.hpp"
#include "test/cts/optimizer/JoinOrderTestSupport.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace joinorderdpsizetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::joinordertest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
template <typename NodeSet>
class DPSizeWidths : public testing::Test {};
// Instantiates the typed tests once per set type in NodeSetTypes, so one expected tree has to hold
// in every width.
TYPED_TEST_SUITE(DPSizeWidths, NodeSetTypes);
//---------------------------------------------------------------------------
TYPED_TEST(DPSizeWidths, BushyAndLeftDeepPlans) {
    struct Case {
        const char* name;
        vector<double> cardinalities;
        vector<TestEdge> edges;
        // Trees print as (left right), so the text also pins which input is on the left.
        const char* bushy;
        const char* linear;
        // A cost sums the estimated rows of all joins, and base relations are free: 10 and 20 rows
        // at selectivity 0.5 cost 100.
        double bushyCost;
        double linearCost;
    };
    // In the second chain, 0 with (1 2) costs 50 + 50 = 100; 2 with (0 1) costs 10 + 50 = 60 and
    // replaces it. In the last row the two pairs give 1 + 1 + 0.5 = 2.5, while the left-deep plan
    // passes through a 5-row join: 1 + 5 + 0.5 = 6.5.
    const Case cases[] = {
        {"one relation", {7}, {}, "0", "0", 0, 0},
        {"both orders cost the same: the first offer stays", {10, 20}, {{{0}, {1}, 0.5}}, "(0 1)", "(0 1)", 100, 100},
        {"chain tie: first offer", {10, 10, 10}, {{{0}, {1}, 0.1}, {{1}, {2}, 0.1}}, "(0 (1 2))", "((0 1) 2)", 20, 20},
        {"chain: a strictly cheaper later offer", {100, 10, 10}, {{{0}, {1}, 0.01}, {{1}, {2}, 0.5}}, "(2 (0 1))", "((0 1) 2)", 60, 60},
        {"bushy beats left-deep", {10, 10, 10, 10}, {{{0}, {1}, 0.01}, {{1}, {2}, 0.5}, {{2}, {3}, 0.01}}, "((0 1) (2 3))", "(((0 1) 2) 3)", 2.5, 6.5},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto n = static_cast<uint32_t>(c.cardinalities.size());
        auto graph = makeGraph<TypeParam>(c.cardinalities, c.edges);
        JoinOrderContext<TypeParam> context;
        JoinTree* tree = joinOrderDPSize(context, *graph);
        EXPECT_EQ(tree, context.plans.find(NodeSetTraits<TypeParam>::full(n, n)));
        EXPECT_EQ(treeText(tree), c.bushy);
        EXPECT_DOUBLE_EQ(tree->cost, c.bushyCost);
        // Runs on the same context, so it must not see the bushy entries: a kept full-set entry of
        // cost 2.5 would not give way to the left-deep 6.5.
        tree = joinOrderDPSizeLinear(context, *graph);
        EXPECT_EQ(tree, context.plans.find(NodeSetTraits<TypeParam>::full(n, n)));
        EXPECT_EQ(treeText(tree), c.linear);
        EXPECT_DOUBLE_EQ(tree->cost, c.linearCost);
    }
}
//---------------------------------------------------------------------------
TYPED_TEST(DPSizeWidths, LinearFallsBackToGreedyOrdering) {
    // Two joined pairs linked only by the cross product of the pairs: no
    // left-deep plan joins all four
    auto graph = makeGraph<TypeParam>({10, 10, 10, 10}, {{{0}, {1}, 0.1}, {{2}, {3}, 0.1}});
    // Two edges were given; the third is the cross product that connects the components. It needs
    // both pairs complete, so {0, 1} cannot take in 2 or 3 alone.
    ASSERT_EQ(graph->edges.size(), 3u);
    JoinOrderContext<TypeParam> context;
    JoinTree* tree = joinOrderDPSize(context, *graph);
    EXPECT_EQ(treeText(tree), "((0 1) (2 3))");
    // Greedy ordering follows the cross product, whose left side is {2, 3}
    tree = joinOrderDPSizeLinear(context, *graph);
    EXPECT_EQ(treeText(tree), "((2 3) (0 1))");
    // Greedy ordering reset the table and entered none of its joins
    EXPECT_EQ(context.plans.find(NodeSetTraits<TypeParam>::full(4, 4)), nullptr);
}
//---------------------------------------------------------------------------
TYPED_TEST(DPSizeWidths, UnconnectedGraphIsAnInternalError) {
    // Without a plan of all relations both fall back to greedy ordering, which cannot join the components
    expectUnconnectedGraphError<TypeParam>([](auto& context, auto& graph) { return joinOrderDPSize(context, graph); });
    expectUnconnectedGraphError<TypeParam>([](auto& context, auto& graph) { return joinOrderDPSizeLinear(context, graph); });
}
//---------------------------------------------------------------------------
TEST(DPSize, FullSetAtTheWidthLimits) {
    // 64 relations fill the one-word set; 100 span both words of the two-word set
    auto chain = [](uint32_t n) {
        vector<TestEdge> edges;
        // Starting at 1 keeps the unsigned i - 1 from wrapping. Joining 10 with 10 rows at 0.1
        // leaves about 10 rows, so the estimates stay level however long the chain is.
        for (uint32_t i = 1; i < n; ++i) edges.push_back({{i - 1}, {i}, 0.1});
        return edges;
    };
    {
        auto graph = makeGraph<BitSet64>(vector<double>(64, 10), chain(64));
        JoinOrderContext<BitSet64> context;
        checkValidTree(joinOrderDPSizeLinear(context, *graph), 64);
        checkValidTree(joinOrderDPSize(context, *graph), 64);
    }
    {
        // Relations 64 to 99 need the second word. The connected sets of a chain are its
        // contiguous stretches, here 100 * 101 / 2 = 5050, so the table stays small despite the
        // width.
        auto graph = makeGraph<BitSet128>(vector<double>(100, 10), chain(100));
        JoinOrderContext<BitSet128> context;
        JoinTree* tree = joinOrderDPSizeLinear(context, *graph);
        checkValidTree(tree, 100);
        EXPECT_EQ(tree, context.plans.find(NodeSetTraits<BitSet128>::full(100, 100)));
    }
}
//---------------------------------------------------------------------------
TEST(DPSize, ValidOnRandomGraphs) {
    checkOnRandomGraphs([](auto& context, auto& graph) { return joinOrderDPSize(context, graph); });
    checkOnRandomGraphs([](auto& context, auto& graph) { return joinOrderDPSizeLinear(context, graph); });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
