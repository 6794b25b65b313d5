/*
 * Runs one set of expectations against the types in NodeSetTypes, going through NodeSetTraits so
 * that a single test body serves them all. Inputs are built with makeNodeSet and results read back
 * with nodeSetMembers, so the comparisons don't depend on how a type stores its bits. The typed
 * tests cover subset enumeration, set algebra and full sets. The plain tests after them look at
 * the raw words of the 64- and 128-bit types and at in-place subtraction on IndexSet. No state
 * passes from one test to another.
 */
#include "cts/optimizer/NodeSet.hpp"
#include "NodeSetTestSupport.hpp"
#include <gtest/gtest.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace nodesettest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
template <typename NodeSet>
class NodeSetWidths : public testing::Test {};
TYPED_TEST_SUITE(NodeSetWidths, NodeSetTypes);
//---------------------------------------------------------------------------
TYPED_TEST(NodeSetWidths, SubsetsComeInIncreasingBitPatternOrder) {
    using Traits = NodeSetTraits<TypeParam>;
    // Members in both words of the 128-bit width exercise the carry
    struct Case {
        vector<uint32_t> set;
        // In the exact order of the callbacks; the set itself counts as a subset, the empty set
        // doesn't.
        vector<vector<uint32_t>> subsets;
    };
    // As bit patterns, the subsets of {1, 3, 4} are 2, 8, 10, 16, 18, 24 and 26. An empty set
    // gives no callback.
    vector<Case> cases = {
        {{1, 3, 4}, {{1}, {3}, {1, 3}, {4}, {1, 4}, {3, 4}, {1, 3, 4}}},
        {{}, {}},
        {{5}, {{5}}},
    };
    // BitSet64 is left out because 64 and 100 lie beyond its single word. The step from {63} to
    // {64} moves from the low word to the high one.
    if (!is_same_v<TypeParam, BitSet64>) cases.push_back({{63, 64, 100}, {{63}, {64}, {63, 64}, {100}, {63, 100}, {64, 100}, {63, 64, 100}}});
    for (auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.set));
        vector<vector<uint32_t>> seen;
        auto set = makeNodeSet<TypeParam>(c.set, 128);
        // The result is true when no callback stopped the run, which includes the empty set, where
        // none is called.
        EXPECT_TRUE(Traits::forEachSubset(set, [&](const TypeParam& subset) {
            seen.push_back(nodeSetMembers(subset));
            return true;
        }));
        EXPECT_EQ(seen, c.subsets);
    }
    // A stopped enumeration says so
    unsigned calls = 0;
    // The callback returns true on call 1 and false on call 2, so the other five of the seven
    // subsets must not be visited.
    EXPECT_FALSE(Traits::forEachSubset(makeNodeSet<TypeParam>({1, 3, 4}, 128), [&](const TypeParam&) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2u);
}
//---------------------------------------------------------------------------
TYPED_TEST(NodeSetWidths, OperationsAgreeOnEveryWidth) {
    using Traits = NodeSetTraits<TypeParam>;
    // The largest width that fits the single word of BitSet64, so nodes may go up to 63.
    uint32_t width = 64;
    auto a = makeNodeSet<TypeParam>({1, 2, 5, 7}, width), b = makeNodeSet<TypeParam>({2, 7, 9}, width), c = makeNodeSet<TypeParam>({40}, width);
    EXPECT_EQ(nodeSetMembers(Traits::unionOf(a, b)), (vector<uint32_t>{1, 2, 5, 7, 9}));
    EXPECT_EQ(nodeSetMembers(Traits::differenceOf(a, b)), (vector<uint32_t>{1, 5}));
    EXPECT_TRUE(Traits::intersects(a, b));
    EXPECT_FALSE(Traits::intersects(a, c));
    // Node 40 is only in the third argument, so looking at the second alone would miss it.
    EXPECT_TRUE(Traits::intersectsUnion(c, a, makeNodeSet<TypeParam>({40, 41}, width)));
    EXPECT_FALSE(Traits::intersectsUnion(c, a, b));
    EXPECT_TRUE(Traits::isSubset(makeNodeSet<TypeParam>({2, 7}, width), b));
    EXPECT_FALSE(Traits::isSubset(a, b));
    EXPECT_TRUE(Traits::isSubset(Traits::empty(width), b));
    // The nodes are inserted in descending order here: equality must not depend on insertion
    // order.
    EXPECT_TRUE(Traits::equals(Traits::unionOf(a, b), makeNodeSet<TypeParam>({9, 7, 5, 2, 1}, width)));
    EXPECT_EQ(Traits::lowest(a), 1u);
    EXPECT_EQ(Traits::highest(a), 7u);
    EXPECT_EQ(Traits::count(a), 4u);
    EXPECT_TRUE(Traits::contains(a, 5));
    EXPECT_FALSE(Traits::contains(a, 6));
    EXPECT_TRUE(Traits::isEmpty(Traits::empty(width)));
    EXPECT_EQ(nodeSetMembers(Traits::single(63, width)), (vector<uint32_t>{63}));
    vector<uint32_t> descending;
    Traits::forEachDescending(a, [&](uint32_t node) { descending.push_back(node); });
    EXPECT_EQ(descending, (vector<uint32_t>{7, 5, 2, 1}));
    // unionWith changes its first argument, so it works on a copy; the hash check below still
    // needs a as it was.
    auto grown = a;
    Traits::unionWith(grown, c);
    EXPECT_EQ(nodeSetMembers(grown), (vector<uint32_t>{1, 2, 5, 7, 40}));
    // Equal sets must hash alike however they were built, or lookups in a hash table would miss
    // them.
    EXPECT_EQ(Traits::hash(Traits::unionOf(a, b)), Traits::hash(makeNodeSet<TypeParam>({1, 2, 5, 7, 9}, width)));
}
//---------------------------------------------------------------------------
TYPED_TEST(NodeSetWidths, TheSetOfAllRelations) {
    using Traits = NodeSetTraits<TypeParam>;
    // 64 is the edge case: shifting a 64-bit word by 64 is undefined, so a mask of (1 << n) - 1
    // can't produce the full word.
    for (uint32_t n : {0u, 1u, 5u, 63u, 64u}) {
        SCOPED_TRACE(n);
        vector<uint32_t> expected;
        for (uint32_t node = 0; node < n; ++node) expected.push_back(node);
        EXPECT_EQ(nodeSetMembers(Traits::full(n, 64)), expected);
    }
}
//---------------------------------------------------------------------------
TEST(NodeSet, WordWidthsFillAndHashByTheirWords) {
    EXPECT_EQ(NodeSetTraits<BitSet64>::full(64, 64).word, ~uint64_t(0));
    // A count above 64 gives the full word as well.
    EXPECT_EQ(NodeSetTraits<BitSet64>::full(70, 70).word, ~uint64_t(0));
    auto hundred = NodeSetTraits<BitSet128>::full(100, 100);
    EXPECT_EQ(hundred.low, ~uint64_t(0));
    // 100 nodes fill the 64 bits of the low word and leave 36 for the high one.
    EXPECT_EQ(hundred.high, (uint64_t(1) << 36) - 1);
    auto all = NodeSetTraits<BitSet128>::full(128, 128);
    EXPECT_EQ(all.low & all.high, ~uint64_t(0));
    EXPECT_EQ(NodeSetTraits<BitSet128>::full(3, 128).high, 0u);
    BitSet128 both;
    both.low = 1;
    both.high = 1;
    // Pins the exact value, so a change to how the two words are mixed shows up here.
    EXPECT_EQ(NodeSetTraits<BitSet128>::hash(both), 10006u);
    BitSet64 word;
    word.word = 0x1234;
    EXPECT_EQ(NodeSetTraits<BitSet64>::hash(word), 0x1234u);
}
//---------------------------------------------------------------------------
TEST(NodeSet, IndexSetDifferenceInPlace) {
    uint32_t a[] = {1, 2, 5, 7}, b[] = {2, 7, 9};
    auto set = IndexSet::fromIndices(a, 4);
    // 2 and 7 go; 9 is not a member and has no effect.
    set.subtract(IndexSet::fromIndices(b, 3));
    EXPECT_EQ(nodeSetMembers(set), (vector<uint32_t>{1, 5}));
    set.subtract(IndexSet());
    EXPECT_EQ(nodeSetMembers(set), (vector<uint32_t>{1, 5}));
    // Target and argument are the same object, so subtract must cope with reading the storage it
    // is changing.
    set.subtract(set);
    EXPECT_TRUE(set.empty());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
