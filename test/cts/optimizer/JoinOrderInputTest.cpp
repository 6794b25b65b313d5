#include "cts/optimizer/JoinOrderInput.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace joinorderinputtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A set as text, "{0 1}"
template <typename NodeSet>
string text(const NodeSet& set) {
    string result = "{";
    NodeSetTraits<NodeSet>::forEach(set, [&](uint32_t node) {
        if (result.size() > 1) result += ' ';
        result += to_string(node);
    });
    return result + "}";
}
/// A set of a graph of n relations
template <typename NodeSet>
NodeSet makeSet(const vector<uint32_t>& nodes, uint32_t n) {
    NodeSet result = NodeSetTraits<NodeSet>::empty(n);
    for (uint32_t node : nodes) NodeSetTraits<NodeSet>::insert(result, node);
    return result;
}
//---------------------------------------------------------------------------
template <typename NodeSet>
class JoinOrderInputWidths : public testing::Test {};
using NodeSetTypes = testing::Types<BitSet64, BitSet128, DynamicBitSet, IndexSet>;
TYPED_TEST_SUITE(JoinOrderInputWidths, NodeSetTypes);
//---------------------------------------------------------------------------
TYPED_TEST(JoinOrderInputWidths, MakeConnectedAddsCrossProductsFromTheAnchor) {
    struct Case {
        const char* name;
        uint32_t relations;
        vector<pair<vector<uint32_t>, vector<uint32_t>>> edges;
        vector<string> added;
    };
    const Case cases[] = {
        {"no relation", 0, {}, {}},
        {"one relation", 1, {}, {}},
        {"connected", 3, {{{0}, {1}}, {{1}, {2}}}, {}},
        {"no edges", 4, {}, {"{0}x{1}", "{0 1}x{2}", "{0 1 2}x{3}"}},
        {"one edge 2-3", 4, {{{2}, {3}}}, {"{2 3}x{0}", "{0 2 3}x{1}"}},
        {"hyperedge", 3, {{{0, 1}, {2}}}, {"{0}x{1}"}},
        {"two components", 5, {{{3}, {4}}, {{0}, {1}}}, {"{0 1}x{2}", "{0 1 2}x{3 4}"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        JoinOrderInput<TypeParam> input(nullptr);
        input.cardinalities.assign(c.relations, 10);
        for (auto& [left, right] : c.edges) input.edges.push_back({makeSet<TypeParam>(left, c.relations), makeSet<TypeParam>(right, c.relations), {}, false});
        input.makeConnected();
        vector<string> added;
        for (size_t index = c.edges.size(); index < input.edges.size(); ++index) {
            auto& edge = input.edges[index];
            added.push_back(text(edge.left) + "x" + text(edge.right));
            EXPECT_EQ(edge.selectivity.selectivity, 1.0);
            EXPECT_EQ(edge.selectivity.joinType, JoinType::Inner);
        }
        EXPECT_EQ(added, c.added);
        // The lists point into the final edge vector, each edge under the lowest member of each side
        ASSERT_EQ(input.adjacency.size(), c.relations);
        size_t listed = 0;
        for (uint32_t relation = 0; relation < c.relations; ++relation)
            for (auto* edge : input.adjacency[relation]) {
                ++listed;
                EXPECT_GE(edge, input.edges.data());
                EXPECT_LT(edge, input.edges.data() + input.edges.size());
                EXPECT_TRUE(NodeSetTraits<TypeParam>::lowest(edge->left) == relation || NodeSetTraits<TypeParam>::lowest(edge->right) == relation);
            }
        EXPECT_EQ(listed, 2 * input.edges.size());
    }
}
//---------------------------------------------------------------------------
TYPED_TEST(JoinOrderInputWidths, EdgesConnectEitherWayAndKnowWhenSimple) {
    using Edge = typename JoinOrderInput<TypeParam>::Edge;
    uint32_t n = 4;
    auto set = [&](vector<uint32_t> nodes) { return makeSet<TypeParam>(nodes, n); };
    JoinOrderInput<TypeParam> input(nullptr);
    input.cardinalities.assign(n, 1);
    input.edges.push_back(Edge{set({0}), set({1}), {}, false});
    input.edges.push_back(Edge{set({0, 1}), set({2}), {}, true});
    input.buildAdjacency();
    EXPECT_TRUE(input.edges[0].simple);
    EXPECT_FALSE(input.edges[1].simple);
    auto& hyperedge = input.edges[1];
    bool flipped = true;
    EXPECT_TRUE(hyperedge.connects(set({0, 1, 3}), set({2}), &flipped));
    EXPECT_FALSE(flipped);
    EXPECT_TRUE(hyperedge.connects(set({2}), set({0, 1}), &flipped));
    EXPECT_TRUE(flipped);
    EXPECT_FALSE(hyperedge.connects(set({0}), set({1, 2}), &flipped));
    EXPECT_FALSE(flipped);
    EXPECT_TRUE(hyperedge.containedIn(set({0, 1, 2})));
    EXPECT_FALSE(hyperedge.containedIn(set({0, 2, 3})));
    EXPECT_EQ(input.adjacency[0].size(), 2u);
    EXPECT_EQ(input.adjacency[1].size(), 1u);
    EXPECT_EQ(input.adjacency[2].size(), 1u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
