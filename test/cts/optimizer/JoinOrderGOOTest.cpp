#include "cts/optimizer/JoinOrderGOO.hpp"
#include "cts/optimizer/JoinOrderContext.hpp"
#include "test/cts/optimizer/JoinOrderTestSupport.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace joinordergootest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::joinordertest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
template <typename NodeSet>
class GreedyOperatorOrderingWidths : public testing::Test {};
TYPED_TEST_SUITE(GreedyOperatorOrderingWidths, NodeSetTypes);
//---------------------------------------------------------------------------
TYPED_TEST(GreedyOperatorOrderingWidths, JoinsTheSmallestResultFirst) {
    checkPlanCases<TypeParam>([](auto& context, auto& graph) { return joinOrderGOO(context, graph); }, {
        {"edge orients the join", {10, 20}, {{{1}, {0}, 0.5}}, "(1 0)", 100},
        {"tie goes to the first edge", {10, 10, 10}, {{{0}, {1}, 0.1}, {{1}, {2}, 0.1}}, "((0 1) 2)", 10 + 10},
        {"tie, other edge first", {10, 10, 10}, {{{1}, {2}, 0.1}, {{0}, {1}, 0.1}}, "(0 (1 2))", 10 + 10},
        {"smallest result wins", {100, 10, 1000}, {{{0}, {1}, 0.5}, {{1}, {2}, 0.01}}, "(0 (1 2))", 100 + 5000},
        {"zero estimate wins", {0, 10, 1000}, {{{1}, {2}, 0.0001}, {{0}, {1}, 0.5}}, "((0 1) 2)", 0 + 0},
        // The hyperedge cannot join {0} with {2} before 0 and 1 are joined
        {"hyperedge waits", {10, 10, 10}, {{{0, 1}, {2}, 0.0001}, {{0}, {1}, 0.9}}, "((0 1) 2)", 90 + 0.09},
        // A candidate inside the joined component is dropped; the last one moves to its place and is
        // examined first, so it wins the tie against the edge 1-2
        {"dropped candidate", {10, 10, 10, 10}, {{{0}, {1}, 0.01}, {{2}, {3}, 0.5}, {{1}, {2}, 0.5}, {{0}, {3}, 0.5}}, "(((0 1) 3) 2)", 1 + 5 + 25},
    });
}
//---------------------------------------------------------------------------
TYPED_TEST(GreedyOperatorOrderingWidths, SmallGraphs) {
    JoinOrderContext<TypeParam> context;
    auto empty = makeGraph<TypeParam>({}, {});
    EXPECT_EQ(joinOrderGOO(context, *empty), nullptr);

    auto single = makeGraph<TypeParam>({42}, {});
    JoinTree* tree = joinOrderGOO(context, *single);
    EXPECT_EQ(tree, context.plans.find(makeNodeSet<TypeParam>({0}, 1)));
    EXPECT_EQ(tree->cardinality, 42);

    // The cross product that completes the graph is an edge like any other
    auto crossProduct = makeGraph<TypeParam>({3, 4}, {});
    tree = joinOrderGOO(context, *crossProduct);
    EXPECT_EQ(treeText(tree), "(0 1)");
    EXPECT_EQ(tree->cardinality, 12);
}
//---------------------------------------------------------------------------
TYPED_TEST(GreedyOperatorOrderingWidths, UnconnectedGraphIsAnInternalError) {
    expectUnconnectedGraphError<TypeParam>([](auto& context, auto& graph) { return joinOrderGOO(context, graph); });
}
//---------------------------------------------------------------------------
TEST(GreedyOperatorOrdering, ValidOnRandomGraphs) {
    checkOnRandomGraphs([](auto& context, auto& graph) { return joinOrderGOO(context, graph); });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
