/*
 * Checks that join ordering by random tries yields valid, repeatable plans in different node set
 * widths, and still yields one when no tries are allowed. The shared helpers build a graph, pass
 * it with a JoinOrderContext to joinOrderQuickPick and examine the returned tree by its text, its
 * costs and the relations it covers. The graph must be connected beforehand; otherwise an internal
 * error is expected.
 */
#include "cts/optimizer/JoinOrderQuickPick.hpp"
#include "cts/optimizer/JoinOrderContext.hpp"
#include "test/cts/optimizer/JoinOrderTestSupport.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace joinorderquickpicktest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::joinordertest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
template <typename NodeSet>
class QuickPickWidths : public testing::Test {};
TYPED_TEST_SUITE(QuickPickWidths, NodeSetTypes);
//---------------------------------------------------------------------------
TYPED_TEST(QuickPickWidths, JoinsAlongTheEdges) {
    struct Case {
        const char* name;
        vector<double> cardinalities;
        vector<TestEdge> edges;
        uint32_t tries;
        const char* tree;
    };
    // The exact trees hold despite random tries because, wherever tries matter, the edges leave
    // one possible plan. The text keeps left and right apart, so swapped inputs fail too.
    const Case cases[] = {
        {"one relation", {5}, {}, 100, "0"},
        {"one relation, no tries", {5}, {}, 0, "0"},
        {"the edge's left side is the left input", {10, 20}, {{{1}, {0}, 0.5}}, 100, "(1 0)"},
        // The cross product of the pairs ({2, 3} on the left) waits until both pairs are joined
        {"pending cross product", {10, 10, 10, 10}, {{{0}, {1}, 0.1}, {{2}, {3}, 0.1}}, 100, "((2 3) (0 1))"},
        // Without tries no plan joins all relations: greedy ordering steps in
        {"no tries", {10, 20, 30}, {{{0}, {1}, 0.5}, {{1}, {2}, 0.5}}, 0, "((0 1) 2)"},
        // The hyperedge waits for 0 and 1 to be joined
        {"hyperedge", {10, 10, 10}, {{{0, 1}, {2}, 0.001}, {{0}, {1}, 0.5}}, 100, "((0 1) 2)"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto graph = makeGraph<TypeParam>(c.cardinalities, c.edges);
        JoinOrderContext<TypeParam> context;
        JoinTree* tree = joinOrderQuickPick(context, *graph, c.tries);
        EXPECT_EQ(treeText(tree), c.tree);
        checkValidTree(tree, static_cast<uint32_t>(c.cardinalities.size()));
    }
}
//---------------------------------------------------------------------------
TYPED_TEST(QuickPickWidths, RepeatsItsPlanAndKeepsTheCheapest) {
    // The fixed seed makes the graph repeatable. Both helpers draw from this one generator, so
    // exchanging the next two calls would give a different graph.
    std::mt19937 random(5);
    auto cardinalities = randomCardinalities(8, random);
    auto edges = randomEdges(GraphShape::Clique, 8, true, random);
    auto graph = makeGraph<TypeParam>(cardinalities, edges);
    JoinOrderContext<TypeParam> context;
    JoinTree* first = joinOrderQuickPick(context, *graph, 1);
    // Copied before the next run on the same context, so the comparison does not depend on the
    // earlier tree staying unchanged.
    double oneTry = first->cost;
    JoinTree* tree = joinOrderQuickPick(context, *graph, 50);
    string text = treeText(tree);
    double cost = tree->cost;
    // The first try is the same in every call; later tries only improve on it
    EXPECT_LE(cost, oneTry);
    tree = joinOrderQuickPick(context, *graph, 50);
    EXPECT_EQ(treeText(tree), text);
    EXPECT_EQ(tree->cost, cost);
}
//---------------------------------------------------------------------------
TYPED_TEST(QuickPickWidths, UnconnectedGraphIsAnInternalError) {
    // The default chain of three has the edge 0-1 but lacks 1-2, so no sequence of joins reaches
    // relation 2.
    expectUnconnectedGraphError<TypeParam>([](auto& context, auto& graph) { return joinOrderQuickPick(context, graph, 10); });
}
//---------------------------------------------------------------------------
TEST(QuickPick, ValidOnRandomGraphs) {
    // Passing false skips comparing each recorded cost with its inputs. The tree must still cover
    // each relation once, agree in all four widths and cost no less than DPhyp's plan, within a
    // small tolerance.
    checkOnRandomGraphs([](auto& context, auto& graph) { return joinOrderQuickPick(context, graph, 100); }, false);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
