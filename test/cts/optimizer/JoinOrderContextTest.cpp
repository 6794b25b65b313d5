#include "cts/optimizer/JoinOrderContext.hpp"
#include "test/cts/optimizer/JoinOrderTestSupport.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace joinordercontexttest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::joinordertest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
template <typename NodeSet>
class JoinOrderContextWidths : public testing::Test {
    protected:
    using Traits = NodeSetTraits<NodeSet>;
    /// A chain 0-1-2 of cardinalities 10, 20, 30, selectivities 0.1 and 0.5
    std::unique_ptr<JoinOrderInput<NodeSet>> graph = makeGraph<NodeSet>({10, 20, 30}, {{{0}, {1}, 0.1}, {{1}, {2}, 0.5}}, false);
    /// The context
    JoinOrderContext<NodeSet> context;

    /// A set of the graph
    NodeSet set(const vector<uint32_t>& nodes) { return makeNodeSet<NodeSet>(nodes, 3); }
    /// Offers left ⋈ right with their table entries
    JoinTree* offer(const vector<uint32_t>& left, const vector<uint32_t>& right) {
        context.left = set(left);
        context.leftTree = context.plans.find(context.left);
        return context.emitPair(set(right), context.plans.find(set(right)));
    }
};
TYPED_TEST_SUITE(JoinOrderContextWidths, NodeSetTypes);
//---------------------------------------------------------------------------
TYPED_TEST(JoinOrderContextWidths, ResetSeedsTheBaseRelations) {
    this->context.reset(*this->graph);
    EXPECT_EQ(this->context.plans.size(), 3u);
    for (uint32_t relation = 0; relation < 3; ++relation) {
        JoinTree* tree = this->context.plans.find(this->set({relation}));
        ASSERT_TRUE(tree);
        EXPECT_TRUE(tree->isRelation());
        EXPECT_EQ(tree->relationNumber(), relation);
        EXPECT_EQ(tree->cardinality, this->graph->cardinalities[relation]);
        EXPECT_EQ(tree->cost, 0);
    }
    // An empty graph leaves an empty table
    JoinOrderInput<TypeParam> empty(nullptr);
    this->context.reset(empty);
    EXPECT_EQ(this->context.plans.size(), 0u);
    EXPECT_FALSE(this->context.plans.find(NodeSetTraits<TypeParam>::full(0, 0)));
}
//---------------------------------------------------------------------------
TYPED_TEST(JoinOrderContextWidths, EmitPairKeepsTheStrictlyCheapestTree) {
    this->context.reset(*this->graph);
    // Not connected: nothing inserted
    EXPECT_FALSE(this->offer({0}, {2}));
    EXPECT_EQ(this->context.plans.size(), 3u);
    JoinTree* lower = this->offer({0}, {1});
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->cardinality, 10 * 20 * 0.1);
    EXPECT_EQ(lower->cost, 20);
    // The same pair again: equal cost, unchanged; so is the mirrored pair
    EXPECT_FALSE(this->offer({0}, {1}));
    EXPECT_FALSE(this->offer({1}, {0}));
    EXPECT_EQ(lower->left->relationNumber(), 0u);
    EXPECT_EQ(this->context.plans.size(), 4u);
    // {0 1} ⋈ {2}: 20 * 30 * 0.5 = 300 rows, cost 320
    JoinTree* all = this->offer({0, 1}, {2});
    ASSERT_TRUE(all);
    EXPECT_EQ(all->cardinality, 300);
    EXPECT_EQ(all->cost, 320);
    // {1 2} costs 300 on its own, so {0} ⋈ {1 2} costs 600: not taken
    ASSERT_TRUE(this->offer({1}, {2}));
    EXPECT_FALSE(this->offer({0}, {1, 2}));
    EXPECT_EQ(all->right->relationNumber(), 2u);
    EXPECT_EQ(this->context.plans.size(), 6u);
}
//---------------------------------------------------------------------------
TYPED_TEST(JoinOrderContextWidths, KnownSetsTakeCheaperUnconnectedSplits) {
    this->context.reset(*this->graph);
    // {0 1} first through its edge with an inflated input, then a cheaper split of the same set
    JoinTree expensive = *this->context.plans.find(this->set({1}));
    expensive.cost = 1000;
    this->context.left = this->set({0});
    this->context.leftTree = this->context.plans.find(this->context.left);
    JoinTree* entry = this->context.emitPair(this->set({1}), &expensive);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->cost, 1020);
    EXPECT_EQ(this->offer({1}, {0}), entry);
    EXPECT_EQ(entry->cost, 20);
    EXPECT_EQ(entry->left->relationNumber(), 1u);
}
//---------------------------------------------------------------------------
TYPED_TEST(JoinOrderContextWidths, RefinerPendingTreesAreRefreshedOnce) {
    unsigned calls = 0;
    vector<double> seen;
    CardinalityRefiner refiner = [&](JoinTree& tree, uint64_t) {
        ++calls;
        seen.push_back(tree.cardinality);
        tree.cardinality = 7;
        return calls > 1;
    };
    this->context.refiner = &refiner;
    this->context.reset(*this->graph);
    JoinTree* lower = this->offer({0}, {1});
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->cost, 7);
    EXPECT_EQ(this->context.pending.size(), 1u);
    // A new union is refined once; only the use of the pending tree in an offer of a known union
    // asks again, with the request marker
    this->offer({0, 1}, {2});
    EXPECT_EQ(this->context.pending.size(), 1u);
    this->offer({0, 1}, {2});
    this->offer({0, 1}, {2});
    EXPECT_EQ(seen, (vector<double>{20, 300 * 7.0 / 20, JoinTree::exactCountRequested}));
    EXPECT_TRUE(this->context.pending.empty());
}
//---------------------------------------------------------------------------
TEST(JoinOrderContext, PoolHandsOutBlocksInAddressOrder) {
    JoinOrderContext<BitSet64> context;
    JoinTree* first = context.allocateTree();
    JoinTree* previous = first;
    for (unsigned index = 1; index < 1000; ++index) {
        JoinTree* next = context.allocateTree();
        EXPECT_EQ(next, previous + 1);
        previous = next;
    }
    // A new block, then the last released record first
    JoinTree* further = context.allocateTree();
    EXPECT_TRUE(further < first || further > first + 999);
    context.releaseTree(first + 5);
    context.releaseTree(first + 7);
    EXPECT_EQ(context.allocateTree(), first + 7);
    EXPECT_EQ(context.allocateTree(), first + 5);
    context.releaseAllTrees();
    EXPECT_TRUE(context.allocateTree());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
