#include "cts/optimizer/JoinOrderIKKBZ.hpp"
#include "cts/optimizer/JoinOrderContext.hpp"
#include "test/cts/optimizer/JoinOrderTestSupport.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace joinorderikkbztest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::joinordertest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
template <typename NodeSet>
class IKKBZWidths : public testing::Test {};
TYPED_TEST_SUITE(IKKBZWidths, NodeSetTypes);
//---------------------------------------------------------------------------
TYPED_TEST(IKKBZWidths, OrdersOfOneRoot) {
    struct Case {
        const char* name;
        vector<double> cardinalities;
        vector<TestEdge> edges;
        vector<uint32_t> order;
    };
    const Case cases[] = {
        // Satellites by ascending selectivity times cardinality (10, 0.1, 3),
        // not by selectivity, the spanning tree's order
        {"star by rank", {1, 100000, 10, 10}, {{{0}, {1}, 0.0001}, {{0}, {2}, 0.01}, {{0}, {3}, 0.3}}, {0, 2, 3, 1}},
        // 2 has a lower rank than 1 and merges into it; the pair goes before 3
        {"merged child", {1, 100, 100, 10}, {{{0}, {1}, 0.1}, {{1}, {2}, 0.001}, {{0}, {3}, 0.5}}, {0, 1, 2, 3}},
        // Without a fork the path keeps its order whatever the ranks
        {"path", {1, 100, 100}, {{{0}, {1}, 0.1}, {{1}, {2}, 0.001}}, {0, 1, 2}},
        // 3 hangs below 1, the last of the hyperedge's near side {1, 2}; it is
        // held back although its rank is the lowest and follows 4
        {"held back", {10, 10, 10, 10, 10}, {{{0}, {1}, 0.5}, {{0}, {2}, 0.1}, {{1, 2}, {3}, 0.001}, {{0}, {4}, 0.95}}, {0, 2, 1, 4, 3}},
        // 4 requires {0, 1, 2} and 5 requires {0, 1, 2, 3, 4}; both are held
        // back, and 4 goes first although it was held back later
        {"held back in requirement order", {3, 1, 8, 4, 4, 9}, {{{5}, {0, 1, 2, 3, 4}, 0.189}, {{0}, {1}, 0.01}, {{0}, {2}, 1}, {{0}, {3}, 1}, {{0, 1, 2}, {4}, 0.192}}, {0, 1, 3, 2, 4, 5}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto graph = makeGraph<TypeParam>(c.cardinalities, c.edges);
        ASSERT_EQ(graph->edges.size(), c.edges.size());
        JoinOrderContext<TypeParam> context;
        context.reset(*graph);
        IKKBZOrdering<TypeParam> ordering(context, *graph);
        auto tree = ordering.buildPrecedenceTree(0);
        ordering.linearize(*tree, NodeSetTraits<TypeParam>::empty(graph->relationCount()));
        EXPECT_EQ(IKKBZOrdering<TypeParam>::chainRelations(*tree), c.order);
    }
}
//---------------------------------------------------------------------------
TYPED_TEST(IKKBZWidths, CheapestLeftDeepPlan) {
    checkPlanCases<TypeParam>([](auto& context, auto& graph) { return joinOrderIKKBZ(context, graph); }, {
        {"one relation", {5}, {}, "0", 0},
        {"two relations: root 0 wins the tie", {10, 20}, {{{0}, {1}, 0.5}}, "(0 1)", 100},
        // Root 0 costs 1 + 2 + 100, as root 2 does; root 1 costs 50 + 50 + 100
        {"star", {1, 100, 1000, 10}, {{{0}, {1}, 0.5}, {{0}, {2}, 0.001}, {{0}, {3}, 0.2}}, "(((0 2) 3) 1)", 103},
        // The far side {1, 2} of the hyperedge is one compound item, planned from 1
        {"compound item", {10, 100, 10}, {{{0}, {1, 2}, 0.01}, {{1}, {2}, 0.1}}, "(0 (1 2))", 110},
    });
    JoinOrderContext<TypeParam> context;
    auto empty = makeGraph<TypeParam>({}, {});
    EXPECT_EQ(joinOrderIKKBZ(context, *empty), nullptr);
    auto single = makeGraph<TypeParam>({5}, {});
    JoinTree* tree = joinOrderIKKBZ(context, *single);
    EXPECT_EQ(tree, context.plans.find(NodeSetTraits<TypeParam>::single(0, 1)));
}
//---------------------------------------------------------------------------
TYPED_TEST(IKKBZWidths, UnconnectedGraphIsAnInternalError) {
    expectUnconnectedGraphError<TypeParam>([](auto& context, auto& graph) { return joinOrderIKKBZ(context, graph); });
}
//---------------------------------------------------------------------------
TEST(IKKBZ, ValidOnRandomGraphs) {
    checkOnRandomGraphs([](auto& context, auto& graph) { return joinOrderIKKBZ(context, graph); });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
