/*
 * Checks IUSet, a set of IU pointers ordered by id and kept in a copy-on-write search tree, both
 * through its public operations and by looking into its nodes. The fixture creates 400 IUs whose
 * ids equal their positions, so tests can name elements by number. Small tests pin down exact
 * splits, sharing and redistribution. The larger ones replay long operation sequences against a
 * std::set and walk the tree with checkNode, while earlier copies must keep their contents.
 */
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/plan/IU.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <set>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace iusettest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using Node = IUSet::Node;
//---------------------------------------------------------------------------
/// IUs with the ids 0 to n-1
class IUSetTest : public testing::Test {
    protected:
    // Owns the IUs. The tree nodes hold only pointers to them, so a set must not be read after the
    // fixture is gone.
    std::vector<std::unique_ptr<IU>> ius;

    void SetUp() override {
        // Has to come before the IUs are created: ids must start at 0 again for each test, or
        // iu(id) would return an element with a different id.
        resetIUCounter();
        for (unsigned index = 0; index < 400; ++index) ius.push_back(std::make_unique<IU>(typeword::make(SqlTypeId::Integer), "c"));
    }
    // There is no range check; id must be below 400.
    IU* iu(unsigned id) { return ius[id].get(); }
    IUSet make(std::initializer_list<unsigned> ids) {
        IUSet result;
        for (unsigned id : ids) result.insert(iu(id));
        return result;
    }
    // Lists the ids in iteration order, so comparing the result checks the ordering as well as the
    // contents.
    static std::vector<uint64_t> elements(const IUSet& set) {
        std::vector<uint64_t> result;
        for (IU* element : set) result.push_back(element->id);
        return result;
    }
};
//---------------------------------------------------------------------------
const Node* child(const Node* node, unsigned index) { return reinterpret_cast<const Node*>(node->words[2 * index]); }
//---------------------------------------------------------------------------
/// Checks the search tree invariants below node; returns the number of elements
uint64_t checkNode(const Node* node, bool isRoot, uint64_t low, uint64_t high) {
    // A leaf keeps its elements in words[0] to words[count - 1]. In an inner node count is the
    // number of separators: children sit at the even positions, separators at the odd ones, and
    // there is one child more than separators.
    if (!node->isInner()) {
        // A leaf holds 4 to 8 elements, except that a root leaf may hold fewer because it has no
        // sibling to borrow from or merge with.
        EXPECT_TRUE(isRoot || node->count >= 4) << "leaf underflow";
        EXPECT_LE(node->count, 8u);
        for (unsigned index = 0; index < node->count; ++index) {
            uint64_t id = reinterpret_cast<const IU*>(node->words[index])->id;
            // Same as id >= low, so both bounds are inclusive.
            EXPECT_GT(id + 1, low);
            EXPECT_LE(id, high);
            if (index) {
                // Strictly ascending, which also rules out duplicates.
                EXPECT_LT(reinterpret_cast<const IU*>(node->words[index - 1])->id, id);
            }
        }
        return node->count;
    }
    // One to three separators mean two to four children; this holds for the root as well.
    EXPECT_GE(node->count, 1u);
    EXPECT_LE(node->count, 3u);
    uint64_t total = 0, from = low;
    for (unsigned index = 0; index <= node->count; ++index) {
        // A separator is the inclusive upper bound of the child to its left. With a single
        // separator 3, child 0 covers low to 3 and child 1 covers 4 to high.
        uint64_t to = index < node->count ? node->words[2 * index + 1] : high;
        total += checkNode(child(node, index), false, from, to);
        // For the last child this may wrap around to 0 when high is the largest value, but the
        // loop ends before from is used again.
        from = to + 1;
    }
    return total;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(IUSetTest, NineInsertsSplitTheRootLeaf) {
    IUSet set;
    for (unsigned id = 0; id < 9; ++id) set.insert(iu(id));
    const Node* root = set.getRoot();
    ASSERT_TRUE(root->isInner());
    EXPECT_EQ(root->count, 1u);
    // Ids 0 to 7 fill one leaf and the ninth forces a split into {0..3} and {4..8}. The separator
    // is the largest id on the left.
    EXPECT_EQ(root->words[1], 3u);
    EXPECT_EQ(child(root, 0)->count, 4u);
    EXPECT_EQ(child(root, 1)->count, 5u);
    EXPECT_EQ(elements(set), (std::vector<uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}
//---------------------------------------------------------------------------
TEST_F(IUSetTest, CopyOnWriteSharesUntouchedNodes) {
    IUSet original;
    for (unsigned id = 0; id < 9; ++id) original.insert(iu(id));
    IUSet copy = original;
    // Copying a set only shares the root; nodes are duplicated when one of the copies changes.
    EXPECT_EQ(copy.getRoot(), original.getRoot());
    copy.insert(iu(20));
    EXPECT_EQ(original.size(), 9u);
    EXPECT_FALSE(original.contains(iu(20)));
    EXPECT_TRUE(copy.contains(iu(20)));
    EXPECT_NE(copy.getRoot(), original.getRoot());
    // Id 20 is above the separator 3, so only the root and the right leaf are on the changed path.
    // The left leaf remains shared by both sets.
    EXPECT_EQ(child(copy.getRoot(), 0), child(original.getRoot(), 0));
    EXPECT_NE(child(copy.getRoot(), 1), child(original.getRoot(), 1));

    // Inserting a present element copies nothing
    IUSet again = original;
    again.insert(iu(4));
    EXPECT_EQ(again.getRoot(), original.getRoot());
    EXPECT_EQ(again.size(), 9u);
}
//---------------------------------------------------------------------------
TEST_F(IUSetTest, UnderflowRedistributesWithTheLeftSibling) {
    // Leaves {4..7} and {8..12}; then 0-3 fill the left one
    IUSet set = make({4, 5, 6, 7, 8, 9, 10, 11, 12});
    for (unsigned id : {0, 1, 2, 3}) set.insert(iu(id));
    // Brings the right leaf down to {8..11}, exactly the minimum, while the left one is full.
    set.erase(iu(12));
    ASSERT_EQ(child(set.getRoot(), 0)->count, 8u);
    ASSERT_EQ(child(set.getRoot(), 1)->count, 4u);
    // The right leaf drops to 3 elements. Together with the 8 on the left that makes 11, too many
    // for one leaf, so they are spread as {0..4} and {5..10} and the separator becomes 4.
    set.erase(iu(11));
    EXPECT_EQ(child(set.getRoot(), 0)->count, 5u);
    EXPECT_EQ(child(set.getRoot(), 1)->count, 6u);
    EXPECT_EQ(set.getRoot()->words[1], 4u);
    EXPECT_EQ(elements(set), (std::vector<uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}
//---------------------------------------------------------------------------
TEST_F(IUSetTest, ErasingTheLastElementEmptiesTheSet) {
    IUSet set = make({5});
    // Erasing an absent element must leave the set unchanged.
    set.erase(iu(6));
    EXPECT_EQ(set.size(), 1u);
    set.erase(iu(5));
    EXPECT_TRUE(set.empty());
    // The empty set has no node at all, so code that walks the tree must expect a null root.
    EXPECT_EQ(set.getRoot(), nullptr);
    EXPECT_EQ(set.begin(), set.end());
    set.erase(iu(5));
    EXPECT_FALSE(set.contains(nullptr));
}
//---------------------------------------------------------------------------
TEST_F(IUSetTest, SetAlgebra) {
    IUSet empty;
    // Ten elements need more than one leaf while t fits into one, so the operations below combine
    // trees of different height.
    IUSet s = make({1, 3, 5, 7, 9, 11, 13, 15, 17, 19});
    IUSet t = make({2, 3, 4, 5, 20});
    // A union with the empty set hands back the other tree itself, without copying nodes.
    EXPECT_EQ(empty.unionWith(s).getRoot(), s.getRoot());
    EXPECT_EQ(elements(s.unionWith(t)), (std::vector<uint64_t>{1, 2, 3, 4, 5, 7, 9, 11, 13, 15, 17, 19, 20}));
    EXPECT_EQ(elements(s.intersection(t)), (std::vector<uint64_t>{3, 5}));
    EXPECT_EQ(elements(t.difference(s)), (std::vector<uint64_t>{2, 4, 20}));
    EXPECT_TRUE(s.intersects(t));
    // 2 and 4 lie inside the id range of s but between its elements, so comparing ranges alone
    // would give the wrong answer.
    EXPECT_FALSE(s.intersects(make({2, 4})));
    EXPECT_TRUE(make({3, 5}).isSubsetOf(t));
    EXPECT_FALSE(t.isSubsetOf(make({3, 5})));
    EXPECT_TRUE(empty.isSubsetOf(t));
    EXPECT_TRUE(make({1, 19}).isSubsetOf(s));
    EXPECT_FALSE(make({1, 18}).isSubsetOf(s));
}
//---------------------------------------------------------------------------
TEST_F(IUSetTest, EqualityIgnoresTreeShape) {
    IUSet ascending, descending;
    for (unsigned id = 0; id < 40; ++id) ascending.insert(iu(id));
    // The test happens before the decrement, so id runs from 39 down to 0 without wrapping around
    // inside the body.
    for (unsigned id = 40; id-- > 0;) descending.insert(iu(id));
    EXPECT_TRUE(ascending == descending);
    descending.erase(iu(17));
    EXPECT_FALSE(ascending == descending);
    // Both sets have 40 elements again, so their sizes no longer tell them apart and the elements
    // have to be compared.
    descending.insert(iu(41));
    EXPECT_FALSE(ascending == descending);
    EXPECT_TRUE(make({1, 2}) == make({2, 1}));
}
//---------------------------------------------------------------------------
TEST_F(IUSetTest, RandomOperationsMatchAReferenceSet) {
    // The fixed seed makes a failing step reproducible.
    std::mt19937 random(12345);
    // A copy of the set together with what it contained at that moment. Both are compared after
    // the loop, when the set has long moved on.
    struct Snapshot {
        IUSet set;
        std::set<uint64_t> reference;
    };
    std::vector<Snapshot> snapshots;
    IUSet set;
    std::set<uint64_t> reference;
    for (unsigned step = 0; step < 20000; ++step) {
        // Phases that mostly grow, then mostly shrink, the set
        unsigned id = random() % (step % 4000 < 2000 ? 400 : 120);
        // Growing changes every 2500 steps and the id range every 2000, so the combinations vary:
        // steps 2000 to 2499 grow among 120 ids, 2500 to 3999 shrink among those, and 4000 to 4999
        // shrink across all 400.
        bool grow = (random() % 100) < ((step / 2500) % 2 ? 30u : 70u);
        if (grow) {
            set.insert(iu(id));
            reference.insert(id);
        } else {
            set.erase(iu(id));
            reference.erase(id);
        }
        if (step % 997 == 0) snapshots.push_back({set, reference});
        // The full comparison visits the whole tree, so it runs only on every 101st step.
        if (step % 101 == 0) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            ASSERT_EQ(set.size(), reference.size());
            ASSERT_EQ(elements(set), std::vector<uint64_t>(reference.begin(), reference.end()));
            if (set.getRoot()) {
                ASSERT_EQ(checkNode(set.getRoot(), true, 0, ~0ull), reference.size());
            }
            ASSERT_EQ(set.contains(iu(id)), reference.count(id) == 1);
        }
    }
    for (auto& snapshot : snapshots) {
        EXPECT_EQ(elements(snapshot.set), std::vector<uint64_t>(snapshot.reference.begin(), snapshot.reference.end()));
        // The expected intersection of the snapshot with the final set, computed from the
        // reference sets alone.
        std::set<uint64_t> both;
        for (uint64_t id : snapshot.reference)
            if (reference.count(id)) both.insert(id);
        EXPECT_EQ(elements(snapshot.set.intersection(set)), std::vector<uint64_t>(both.begin(), both.end()));
        // A snapshot is a subset exactly when the intersection loses none of its elements.
        EXPECT_EQ(snapshot.set.isSubsetOf(set), both.size() == snapshot.reference.size());
    }
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
TEST_F(IUSetTest, ErasingFromACopyShrinksTheTreeAndKeepsTheOriginal) {
    struct Case {
        const char* name;
        unsigned step;
    };
    // Erase orders: ascending, descending, and strided through the ids
    const Case cases[] = {{"ascending", 1}, {"descending", 399}, {"stride 7", 7}, {"stride 151", 151}};
    IUSet original;
    for (unsigned id = 0; id < 400; ++id) original.insert(iu(id));
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        IUSet copy = original;
        std::set<uint64_t> reference;
        for (unsigned id = 0; id < 400; ++id) reference.insert(id);
        for (unsigned index = 0; index < 400; ++index) {
            // None of the steps shares a factor with 400, so each id is erased exactly once. Step
            // 399 gives 0, 399, 398 and so on, as 2 * 399 = 798 leaves 398.
            unsigned id = (index * c.step) % 400;
            copy.erase(iu(id));
            reference.erase(id);
            if (copy.getRoot()) {
                // Checked after each erase, so that a broken merge or a tree that fails to lose a
                // level shows up at the step that caused it.
                ASSERT_EQ(checkNode(copy.getRoot(), true, 0, ~0ull), reference.size());
            }
        }
        EXPECT_TRUE(copy.empty());
        EXPECT_EQ(original.size(), 400u);
        // The copy started out sharing all its nodes with the original, so emptying it must not
        // have changed any of them. The next case relies on this too.
        EXPECT_EQ(checkNode(original.getRoot(), true, 0, ~0ull), 400u);
        EXPECT_EQ(elements(original).back(), 399u);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
