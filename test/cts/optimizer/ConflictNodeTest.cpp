#include "cts/optimizer/ConflictNode.hpp"
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <vector>
#include <malloc.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace conflictnodetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A set of relation numbers
IndexSet relationSet(initializer_list<uint32_t> members) {
    vector<uint32_t> list(members);
    return IndexSet::fromIndices(list.data(), static_cast<uint32_t>(list.size()));
}
/// A relation
unique_ptr<ConflictNode> leaf(uint32_t relation) {
    auto node = make_unique<ConflictNode>();
    node->relations = node->ses = relationSet({relation});
    node->innerOnly = true;
    return node;
}
/// A join whose predicate references ses, its tes computed
unique_ptr<ConflictNode> join(JoinType type, unique_ptr<ConflictNode> left, unique_ptr<ConflictNode> right, initializer_list<uint32_t> ses, bool nullRejecting = true) {
    auto node = make_unique<ConflictNode>();
    node->relations = IndexSet::unionOf(left->relations, right->relations);
    node->innerOnly = left->innerOnly && right->innerOnly && type == JoinType::Inner;
    node->left = std::move(left);
    node->right = std::move(right);
    node->joinType = type;
    node->ses = relationSet(ses);
    node->nullRejecting = nullRejecting;
    node->computeTES();
    return node;
}
/// An inner join whose right input depends on its left one: its ses is every relation below
unique_ptr<ConflictNode> dependentJoin(unique_ptr<ConflictNode> left, unique_ptr<ConflictNode> right) {
    auto node = make_unique<ConflictNode>();
    node->relations = node->ses = IndexSet::unionOf(left->relations, right->relations);
    node->left = std::move(left);
    node->right = std::move(right);
    node->dependent = true;
    node->nullRejecting = true;
    node->computeTES();
    return node;
}
//---------------------------------------------------------------------------
TEST(ConflictNode, TesWidensWhereAPropertyFails) {
    using enum JoinType;
    struct Case {
        const char* name;
        unique_ptr<ConflictNode> tree;
        IndexSet expected;
    };
    Case cases[] = {
        {"inner joins keep their ses", join(Inner, join(Inner, leaf(0), leaf(1), {0, 1}), leaf(2), {1, 2}), relationSet({1, 2})},
        {"(0 leftouter 1) inner 2: no associativity, 0 joins", join(Inner, join(LeftOuter, leaf(0), leaf(1), {0, 1}), leaf(2), {1, 2}), relationSet({0, 1, 2})},
        {"(0 leftouter 1) inner 2 on 0: left asscom", join(Inner, join(LeftOuter, leaf(0), leaf(1), {0, 1}), leaf(2), {0, 2}), relationSet({0, 2})},
        {"0 inner (1 leftouter 2): no right asscom, 1 joins", join(Inner, leaf(0), join(LeftOuter, leaf(1), leaf(2), {1, 2}), {0, 2}), relationSet({0, 1, 2})},
        {"0 inner (1 leftouter 2) on 0 and 1", join(Inner, leaf(0), join(LeftOuter, leaf(1), leaf(2), {1, 2}), {0, 1}), relationSet({0, 1})},
        {"(0 leftouter 1) leftouter 2 on 1, null-rejecting", join(LeftOuter, join(LeftOuter, leaf(0), leaf(1), {0, 1}), leaf(2), {1, 2}), relationSet({1, 2})},
        {"(0 leftouter 1) leftouter 2 on 1, not null-rejecting", join(LeftOuter, join(LeftOuter, leaf(0), leaf(1), {0, 1}), leaf(2), {1, 2}, false), relationSet({0, 1, 2})},
        {"(0 leftsemi 1) leftanti 2 on 0: left asscom", join(LeftAnti, join(LeftSemi, leaf(0), leaf(1), {0, 1}), leaf(2), {0, 2}), relationSet({0, 2})},
        {"(0 fullouter 1) inner 2 on 0", join(Inner, join(FullOuter, leaf(0), leaf(1), {0, 1}), leaf(2), {0, 2}), relationSet({0, 1, 2})},
        {"a single-inner join below takes both its inputs", join(Inner, leaf(3), join(Inner, join(LeftSingleInner, leaf(0), leaf(1), {0, 1}), leaf(2), {1, 2}), {2, 3}), relationSet({0, 1, 2, 3})},
        {"(0 dependent 1) inner 2 on 1: the dependent input stays with 0", join(Inner, dependentJoin(leaf(0), leaf(1)), leaf(2), {1, 2}), relationSet({0, 1, 2})},
        {"(0 dependent 1) inner 2 on 0: left asscom", join(Inner, dependentJoin(leaf(0), leaf(1)), leaf(2), {0, 2}), relationSet({0, 2})},
        {"(0 dependent (1 inner 2)) inner 3 on 2", join(Inner, dependentJoin(leaf(0), join(Inner, leaf(1), leaf(2), {1, 2})), leaf(3), {2, 3}), relationSet({0, 2, 3})},
        {"0 inner (1 dependent 2) on 2: the dependent input stays with 1", join(Inner, leaf(0), dependentJoin(leaf(1), leaf(2)), {0, 2}), relationSet({0, 1, 2})},
        {"0 inner (1 dependent 2) on 1: associativity", join(Inner, leaf(0), dependentJoin(leaf(1), leaf(2)), {0, 1}), relationSet({0, 1})},
        {"(0 dependent 1) fullouter 2 on 0", join(FullOuter, dependentJoin(leaf(0), leaf(1)), leaf(2), {0, 2}), relationSet({0, 1, 2})},
        {"a single-inner join above takes every join below", join(LeftSingleInner, join(Inner, leaf(0), join(LeftSemi, leaf(1), leaf(2), {1, 2}), {0, 1}), leaf(3), {0, 3}), relationSet({0, 1, 2, 3})},
    };
    for (auto& c : cases) EXPECT_EQ(c.tree->tes, c.expected) << c.name;
}
//---------------------------------------------------------------------------
TEST(ConflictNode, SelectsArePassedThroughAndTesIsKept) {
    // A select (left child only) over (0 leftouter 1) below an inner join with 2 on 1
    auto select = make_unique<ConflictNode>();
    select->left = join(JoinType::LeftOuter, leaf(0), leaf(1), {0, 1});
    select->relations = select->left->relations;
    select->ses = relationSet({1});
    select->computeTES();
    EXPECT_EQ(select->tes, relationSet({0, 1})) << "a filter on the null-supplied side stays above the outer join";
    auto upper = join(JoinType::Inner, std::move(select), leaf(2), {1, 2});
    EXPECT_EQ(upper->tes, relationSet({0, 1, 2})) << "the walk continues below the select";
    // A computed tes is not computed again
    upper->ses = relationSet({2});
    upper->tes = relationSet({1, 2});
    upper->computeTES();
    EXPECT_EQ(upper->tes, relationSet({1, 2}));
}
//---------------------------------------------------------------------------
TEST(ConflictNode, DeepTreesAreFreedWithoutRecursion) {
    // A left-deep chain far deeper than a thread's stack allows recursive
    // destruction; every node must go back to the allocator. The heap in use
    // is read from the allocator of this thread's arena; a sanitizer build
    // replaces that allocator, and its leak check stands in.
    constexpr uint32_t relations = 1000000;
    size_t before = mallinfo2().uordblks;
    auto root = leaf(0);
    for (uint32_t relation = 1; relation < relations; ++relation) {
        auto node = make_unique<ConflictNode>();
        node->left = std::move(root);
        node->right = leaf(relation);
        root = std::move(node);
    }
    size_t built = mallinfo2().uordblks;
    root.reset();
    size_t after = mallinfo2().uordblks;
    size_t nodeBytes = size_t(2 * relations - 1) * sizeof(ConflictNode);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return;
#endif
    ASSERT_GE(built, before + nodeBytes) << "the allocator does not report the heap in use";
    // Whatever the allocator keeps for reuse stays far below the tree
    EXPECT_LT(after, before + nodeBytes / 100) << "built " << built - before << " bytes, freed " << built - after;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
