/*
 * Checks joinOrderGOODP, which gives DPhyp's plan on small graphs and re-orders parts of a greedy
 * tree on larger ones, with its ikkbz flag off and on. A reference planner runs first on the same
 * context, the values needed are read from its tree, and joinOrderGOODP is then compared with
 * them. On the larger graphs that means a valid tree and an unchanged root cardinality.
 */
#include "cts/optimizer/JoinOrderGOODP.hpp"
#include "cts/optimizer/JoinOrderDPhyp.hpp"
#include "cts/optimizer/JoinOrderGOO.hpp"
#include "cts/optimizer/JoinOrderContext.hpp"
#include "test/cts/optimizer/JoinOrderTestSupport.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace joinordergoodptest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::joinordertest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
template <typename NodeSet>
class GOODPWidths : public testing::Test {};
TYPED_TEST_SUITE(GOODPWidths, NodeSetTypes);
//---------------------------------------------------------------------------
TYPED_TEST(GOODPWidths, SmallGraphsGoToDPhyp) {
    std::mt19937 random(8);
    for (auto shape : {GraphShape::Chain, GraphShape::Clique}) {
        // Drawn outside the ikkbz loop, so both settings are held against the same DPhyp plan.
        auto graph = makeGraph<TypeParam>(randomCardinalities(10, random), randomEdges(shape, 10, true, random));
        JoinOrderContext<TypeParam> context;
        JoinTree* best = joinOrderDPhyp(context, *graph);
        // Text and cost are copied before the context is used again, because a later run may
        // rebuild the table and reuse the trees; best is not read after this.
        string text = treeText(best);
        double cost = best->cost;
        for (bool ikkbz : {false, true}) {
            JoinTree* tree = joinOrderGOODP(context, *graph, ikkbz);
            EXPECT_EQ(treeText(tree), text);
            EXPECT_EQ(tree->cost, cost);
        }
    }
}
//---------------------------------------------------------------------------
TYPED_TEST(GOODPWidths, ImprovesTheGreedyTree) {
    // The fixed seed gives every set type the same number sequence. Graphs are drawn inside the
    // innermost loop, so the two ikkbz settings see different graphs, and a new shape or size
    // changes those drawn after it.
    std::mt19937 random(9);
    for (auto shape : {GraphShape::Chain, GraphShape::Star, GraphShape::Cycle, GraphShape::Clique})
        for (uint32_t n : {11u, 25u, 40u})
            for (bool ikkbz : {false, true}) {
                SCOPED_TRACE(to_string(static_cast<int>(shape)) + " " + to_string(n) + (ikkbz ? " ikkbz" : ""));
                auto graph = makeGraph<TypeParam>(randomCardinalities(n, random), randomEdges(shape, n, true, random));
                JoinOrderContext<TypeParam> context;
                // Exact comparison below works only because this value is taken over: the same
                // factors multiplied in another join order can round differently.
                double greedy = joinOrderGOO(context, *graph)->cardinality;
                JoinTree* tree = joinOrderGOODP(context, *graph, ikkbz);
                // Costs above a re-ordered subtree keep their greedy values
                checkValidTree(tree, n, false);
                // The re-ordered root takes back the greedy root's cardinality
                EXPECT_EQ(tree->cardinality, greedy);
            }
}
//---------------------------------------------------------------------------
TYPED_TEST(GOODPWidths, UnconnectedGraphIsAnInternalError) {
    for (bool ikkbz : {false, true}) {
        expectUnconnectedGraphError<TypeParam>([&](auto& context, auto& graph) { return joinOrderGOODP(context, graph, ikkbz); }, 12);
        expectUnconnectedGraphError<TypeParam>([&](auto& context, auto& graph) { return joinOrderGOODP(context, graph, ikkbz); }, 5);
    }
}
//---------------------------------------------------------------------------
TEST(GOODP, ValidOnRandomGraphs) {
    // As in the larger typed test, the last argument is false, since costs in these trees need not
    // add up from their subtrees.
    checkOnRandomGraphs([](auto& context, auto& graph) { return joinOrderGOODP(context, graph, false); }, false);
    checkOnRandomGraphs([](auto& context, auto& graph) { return joinOrderGOODP(context, graph, true); }, false);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
