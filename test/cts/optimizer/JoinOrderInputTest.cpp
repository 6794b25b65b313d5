/*
 * Checks how a join graph is connected, indexed by relation and turned into cardinality estimates,
 * for the node set widths in NodeSetTypes. A test fills in cardinalities and edges by hand and
 * then calls makeConnected, which may append cross products, or buildAdjacency, which keeps the
 * edges as given; the adjacency lists are ready only after one of these calls. EstimateGraph
 * shares that setup for four relations of fixed size, so expected values can be written as
 * products of sizes and selectivities.
 */
#include "cts/optimizer/JoinOrderInput.hpp"
#include "NodeSetTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace joinorderinputtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
template <typename NodeSet>
class JoinOrderInputWidths : public testing::Test {};
TYPED_TEST_SUITE(JoinOrderInputWidths, NodeSetTypes);
//---------------------------------------------------------------------------
TYPED_TEST(JoinOrderInputWidths, MakeConnectedAddsCrossProductsFromTheAnchor) {
    struct Case {
        const char* name;
        uint32_t relations;
        vector<pair<vector<uint32_t>, vector<uint32_t>>> edges;
        vector<string> added;
    };
    // In the hyperedge case {0}x{1} is enough: once 0 and 1 are together, the given edge {0 1}-{2}
    // reaches 2. With one edge 2-3 the growing set starts at {2 3}, not at relation 0, and takes
    // in one component per cross product.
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
        for (auto& [left, right] : c.edges) input.edges.push_back({makeNodeSet<TypeParam>(left, c.relations), makeNodeSet<TypeParam>(right, c.relations), {}, false});
        input.makeConnected();
        vector<string> added;
        for (size_t index = c.edges.size(); index < input.edges.size(); ++index) {
            auto& edge = input.edges[index];
            added.push_back(nodeSetText(edge.left) + "x" + nodeSetText(edge.right));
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
                // The lists hold raw pointers, which a growing edge vector invalidates; lists
                // built before the last cross product was appended could point outside this range.
                EXPECT_GE(edge, input.edges.data());
                EXPECT_LT(edge, input.edges.data() + input.edges.size());
                EXPECT_TRUE(NodeSetTraits<TypeParam>::lowest(edge->left) == relation || NodeSetTraits<TypeParam>::lowest(edge->right) == relation);
            }
        // The sides of an edge are disjoint, so their lowest members differ and the edge stands in
        // two lists: three cross products give six entries.
        EXPECT_EQ(listed, 2 * input.edges.size());
    }
}
//---------------------------------------------------------------------------
TYPED_TEST(JoinOrderInputWidths, EdgesConnectEitherWayAndKnowWhenSimple) {
    using Edge = typename JoinOrderInput<TypeParam>::Edge;
    uint32_t n = 4;
    auto set = [&](vector<uint32_t> nodes) { return makeNodeSet<TypeParam>(nodes, n); };
    JoinOrderInput<TypeParam> input(nullptr);
    input.cardinalities.assign(n, 1);
    // Both simple flags start out wrong, so the checks below hold only if buildAdjacency derives
    // them from the sides: one relation on each side is simple, {0 1} against {2} is not.
    input.edges.push_back(Edge{set({0}), set({1}), {}, false});
    input.edges.push_back(Edge{set({0, 1}), set({2}), {}, true});
    input.buildAdjacency();
    EXPECT_TRUE(input.edges[0].simple);
    EXPECT_FALSE(input.edges[1].simple);
    auto& hyperedge = input.edges[1];
    // Starts as true so that the false expected after an unflipped match proves that connects
    // writes it.
    bool flipped = true;
    EXPECT_TRUE(hyperedge.connects(set({0, 1, 3}), set({2}), &flipped));
    EXPECT_FALSE(flipped);
    EXPECT_TRUE(hyperedge.connects(set({2}), set({0, 1}), &flipped));
    EXPECT_TRUE(flipped);
    // The edge's side {0 1} is split between the two sets, so neither orientation matches. The
    // flag is still true from the call before, so connects must reset it even when it finds no
    // match.
    EXPECT_FALSE(hyperedge.connects(set({0}), set({1, 2}), &flipped));
    EXPECT_FALSE(flipped);
    EXPECT_TRUE(hyperedge.containedIn(set({0, 1, 2})));
    EXPECT_FALSE(hyperedge.containedIn(set({0, 2, 3})));
    // Relation 0 is the lowest member of a side of both edges. The hyperedge is not listed under
    // 1, so a lookup by relation 1 alone misses it.
    EXPECT_EQ(input.adjacency[0].size(), 2u);
    EXPECT_EQ(input.adjacency[1].size(), 1u);
    EXPECT_EQ(input.adjacency[2].size(), 1u);
}
//---------------------------------------------------------------------------
/// A graph of four relations with cardinalities 10, 20, 30, 40
template <typename NodeSet>
struct EstimateGraph {
    /// The graph
    JoinOrderInput<NodeSet> input{nullptr};

    /// Constructor
    EstimateGraph() { input.cardinalities = {10, 20, 30, 40}; }
    /// A set of the graph
    NodeSet set(const vector<uint32_t>& nodes) const { return makeNodeSet<NodeSet>(nodes, 4); }
    /// Adds an edge
    void edge(const vector<uint32_t>& left, const vector<uint32_t>& right, double selectivity, JoinType type = JoinType::Inner) {
        JoinSelectivity estimate;
        estimate.selectivity = selectivity;
        estimate.leftSemiFactor = selectivity;
        estimate.rightSemiFactor = selectivity;
        estimate.joinType = type;
        // Leaves the adjacency lists as they were, so makeConnected or buildAdjacency must run
        // after the last edge and before an estimate.
        input.edges.push_back({set(left), set(right), estimate, false});
    }
    /// Adds a filter
    void filter(const vector<uint32_t>& nodes, double selectivity) { input.filters.push_back({set(nodes), selectivity}); }
    /// The join estimate of a with b, and whether they are connected
    pair<double, bool> join(const vector<uint32_t>& a, const vector<uint32_t>& b, double cardA, double cardB) {
        double out = -1;
        bool connected = input.joinCardinality(set(a), set(b), out, cardA, cardB);
        return {out, connected};
    }
};
//---------------------------------------------------------------------------
TYPED_TEST(JoinOrderInputWidths, JoinCardinalityUsesTheOneConnectingEdge) {
    EstimateGraph<TypeParam> g;
    g.edge({0}, {1}, 0.1);
    g.input.makeConnected();
    // One inner edge: the product times its selectivity; the given input cardinalities count
    EXPECT_EQ(g.join({0}, {1}, 100, 200), make_pair(100 * 200 * 0.1, true));
    EXPECT_EQ(g.join({1}, {0}, 100, 200), make_pair(100 * 200 * 0.1, true));
    // No edge between the sets: the cross product (cross-product edges of makeConnected aside)
    EstimateGraph<TypeParam> loose;
    loose.input.buildAdjacency();
    EXPECT_EQ(loose.join({0}, {2}, 10, 30), make_pair(300.0, false));
}
//---------------------------------------------------------------------------
TYPED_TEST(JoinOrderInputWidths, JoinCardinalityFlipsOuterEdges) {
    EstimateGraph<TypeParam> g;
    // With 10 and 20 rows the edge yields only 10 * 20 * 0.001 = 0.2 matches, so the expected 10
    // comes from keeping the left input. With 2000 rows for {1} the 20 matches exceed those 10
    // rows.
    g.edge({0}, {1}, 0.001, JoinType::LeftOuter);
    g.input.buildAdjacency();
    // Left outer keeps at least the left input: with {0} (10 rows) as the edge's left side
    EXPECT_EQ(g.join({1}, {0}, 20, 10).first, 10);
    EXPECT_EQ(g.join({0}, {1}, 10, 20).first, 10);
    // Flipped, {0}'s 10 rows are the left input: 20 matches; unflipped 2000 rows would survive
    EXPECT_EQ(g.join({1}, {0}, 2000, 10).first, 20);
}
//---------------------------------------------------------------------------
TYPED_TEST(JoinOrderInputWidths, SeveralConnectingEdgesRecomputeTheUnion) {
    EstimateGraph<TypeParam> g;
    g.edge({0}, {1}, 0.5);
    g.edge({0}, {2}, 0.1);
    g.edge({1}, {2}, 0.2);
    g.input.makeConnected();
    double whole = g.input.estimateCardinality(g.set({0, 1, 2}));
    // Ascending selectivity: 0-2 (0.1) and 1-2 (0.2) connect all three; 0-1 falls inside one component
    EXPECT_DOUBLE_EQ(whole, 10 * 30 * 0.1 * 20 * 0.2);
    // Two edges connect {0 1} with {2}, so the passed sizes of 1 do not count and the union is
    // estimated from the base relations: 10 * 30 * 0.1 = 30, then 30 * 20 * 0.2 = 120.
    EXPECT_DOUBLE_EQ(g.join({0, 1}, {2}, 1, 1).first, whole);
    EXPECT_TRUE(g.join({0, 1}, {2}, 1, 1).second);
}
//---------------------------------------------------------------------------
TYPED_TEST(JoinOrderInputWidths, FiltersCountOnceWhenTheirRelationsMeet) {
    EstimateGraph<TypeParam> g;
    g.edge({0}, {1}, 0.5);
    g.edge({1}, {2}, 0.5);
    g.edge({2}, {3}, 0.5);
    g.filter({0, 1, 2}, 0.1);
    g.filter({3}, 0.25);
    g.input.makeConnected();
    EXPECT_DOUBLE_EQ(g.join({0, 1}, {2}, 100, 30).first, 100 * 30 * 0.5 * 0.1);
    // Each filter already lies within one input, whose given size is taken to include it; applying
    // it again would count it twice. The result stays 100 * 40 * 0.5 = 2000.
    EXPECT_DOUBLE_EQ(g.join({0, 1, 2}, {3}, 100, 40).first, 100 * 40 * 0.5);
    EXPECT_DOUBLE_EQ(g.join({0}, {1}, 10, 20).first, 10 * 20 * 0.5);
    EXPECT_DOUBLE_EQ(g.input.estimateCardinality(g.set({3})), 40 * 0.25);
    EXPECT_DOUBLE_EQ(g.input.estimateCardinality(g.set({0, 1, 2})), 10 * 20 * 0.5 * 30 * 0.5 * 0.1);
}
//---------------------------------------------------------------------------
TYPED_TEST(JoinOrderInputWidths, HyperedgesWaitForTheirSides) {
    EstimateGraph<TypeParam> g;
    g.edge({0}, {1}, 0.5);
    g.edge({0, 1}, {2}, 0.1);
    g.input.makeConnected();
    // The hyperedge has the lowest selectivity but cannot apply before 0 and 1 are joined: 10 * 20
    // * 0.5 = 100, then 100 * 30 * 0.1 = 300.
    EXPECT_DOUBLE_EQ(g.input.estimateCardinality(g.set({0, 1, 2})), 10 * 20 * 0.5 * 30 * 0.1);
    EXPECT_DOUBLE_EQ(g.join({0, 1}, {2}, 100, 30).first, 100 * 30 * 0.1);
    // An edge listed under the smaller side, inside the union, connecting neither side: the full estimate
    EstimateGraph<TypeParam> h;
    h.edge({0}, {1}, 0.5);
    h.edge({1, 2}, {0}, 0.1);
    h.edge({0}, {2}, 0.2);
    h.input.makeConnected();
    // The side {1 2} of the hyperedge is split between the inputs. The connecting edge 0-1 alone
    // would give 1 * 1 * 0.5; the full estimate takes 0-2 first, 10 * 30 * 0.2 = 60, then 0-1, 60
    // * 20 * 0.5 = 600.
    auto joined = h.join({1}, {0, 2}, 1, 1);
    EXPECT_DOUBLE_EQ(joined.first, 10 * 30 * 0.2 * 20 * 0.5);
    EXPECT_TRUE(joined.second);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
