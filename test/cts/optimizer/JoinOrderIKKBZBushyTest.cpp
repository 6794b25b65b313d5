#include "cts/optimizer/JoinOrderIKKBZBushy.hpp"
#include "cts/optimizer/JoinOrderIKKBZ.hpp"
#include "cts/optimizer/JoinOrderContext.hpp"
#include "test/cts/optimizer/JoinOrderTestSupport.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace joinorderikkbzbushytest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::joinordertest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
template <typename NodeSet>
class IKKBZBushyWidths : public testing::Test {};
TYPED_TEST_SUITE(IKKBZBushyWidths, NodeSetTypes);
//---------------------------------------------------------------------------
TYPED_TEST(IKKBZBushyWidths, PlansTheStretchesOfTheOrders) {
    checkPlanCases<TypeParam>([](auto& context, auto& graph) { return joinOrderIKKBZBushy(context, graph); }, {
        {"one relation", {5}, {}, "0", 0},
        {"two relations: root 0 wins the tie", {10, 20}, {{{1}, {0}, 0.5}}, "(0 1)", 100},
        // The chain's order 0 1 2 3 split in the middle: 1 + 1 + 0.5, where
        // the best left-deep plan costs 1 + 5 + 0.5
        {"bushy stretch", {10, 10, 10, 10}, {{{0}, {1}, 0.01}, {{1}, {2}, 0.5}, {{2}, {3}, 0.01}}, "((0 1) (2 3))", 2.5},
        // Root 1 orders 1 0 2: the stretch {0, 2} has no edge and no plan, and
        // the order's plan only ties with root 0's
        {"unjoinable stretch", {1000, 1, 1000}, {{{0}, {1}, 0.1}, {{1}, {2}, 0.2}}, "((0 1) 2)", 100 + 20000},
        // The relations of the compound item take consecutive positions
        {"compound item", {10, 100, 10}, {{{0}, {1, 2}, 0.01}, {{1}, {2}, 0.1}}, "(0 (1 2))", 110},
    });
    JoinOrderContext<TypeParam> context;
    auto empty = makeGraph<TypeParam>({}, {});
    EXPECT_EQ(joinOrderIKKBZBushy(context, *empty), nullptr);
    // One relation gives a new base-relation tree, not the plan table's
    auto single = makeGraph<TypeParam>({5}, {});
    JoinTree* tree = joinOrderIKKBZBushy(context, *single);
    EXPECT_NE(tree, context.plans.find(NodeSetTraits<TypeParam>::single(0, 1)));
    EXPECT_EQ(tree->cardinality, 5);
    EXPECT_EQ(treeText(tree), "0");
}
//---------------------------------------------------------------------------
TYPED_TEST(IKKBZBushyWidths, UnconnectedGraphIsAnInternalError) {
    expectUnconnectedGraphError<TypeParam>([](auto& context, auto& graph) { return joinOrderIKKBZBushy(context, graph); });
}
//---------------------------------------------------------------------------
TEST(IKKBZBushy, ValidOnRandomGraphs) {
    checkOnRandomGraphs([](auto& context, auto& graph) { return joinOrderIKKBZBushy(context, graph); });
}
//---------------------------------------------------------------------------
TEST(IKKBZBushy, NeverWorseThanTheLeftDeepOrders) {
    std::mt19937 random(3);
    for (auto shape : {GraphShape::Chain, GraphShape::Star, GraphShape::Cycle, GraphShape::Clique}) {
        auto graph = makeGraph<BitSet64>(randomCardinalities(12, random), randomEdges(shape, 12, true, random));
        JoinOrderContext<BitSet64> context;
        double linear = joinOrderIKKBZ(context, *graph)->cost;
        EXPECT_LE(joinOrderIKKBZBushy(context, *graph)->cost, linear * (1 + 1e-9));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
