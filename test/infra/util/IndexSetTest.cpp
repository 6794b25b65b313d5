/*
 * Checks IndexSet, a set of 32-bit indices that is iterated in ascending order without duplicates.
 * The helpers makeSet and membersOf convert from and to plain vectors, so each result can be
 * compared with a written list. Tables cover union, difference, subset and intersection on chosen
 * edge cases, and a randomized test then compares the same operations with the results that
 * ReferenceSets provides. Where a test calls unionWith, it does so after the other checks on that
 * set, because the call changes its operand.
 */
#include "infra/util/IndexSet.hpp"
#include "infra/util/ReferenceSets.hpp"
#include <gtest/gtest.h>
#include <random>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace indexsettest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using Members = std::vector<uint32_t>;
//---------------------------------------------------------------------------
IndexSet makeSet(const Members& members) { return IndexSet::fromIndices(members.data(), static_cast<uint32_t>(members.size())); }
//---------------------------------------------------------------------------
Members membersOf(const IndexSet& set) { return Members(set.begin(), set.end()); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(IndexSet, ConstructionAndInsert) {
    // The input is unsorted and holds 5 twice. Construction has to sort it and drop the duplicate,
    // giving 1, 3, 5.
    IndexSet set = makeSet({5, 1, 5, 3});
    EXPECT_EQ(membersOf(set), (Members{1, 3, 5}));
    // Inserting a member that is already there changes nothing.
    set.insert(3);
    EXPECT_EQ(membersOf(set), (Members{1, 3, 5}));
    // The three inserts hit a gap in the middle, the front and the end of the sorted members.
    set.insert(4);
    set.insert(0);
    set.insert(9);
    EXPECT_EQ(membersOf(set), (Members{0, 1, 3, 4, 5, 9}));
    EXPECT_TRUE(set.contains(4));
    // Two ways to miss: 2 lies in a gap between members, and 10 lies beyond the largest one.
    EXPECT_FALSE(set.contains(2));
    EXPECT_FALSE(set.contains(10));

    EXPECT_TRUE(IndexSet().empty());
    // The argument of full is a count, not the largest member: 0 gives the empty set and 4 gives 0
    // to 3.
    EXPECT_TRUE(IndexSet::full(0).empty());
    EXPECT_EQ(membersOf(IndexSet::full(4)), (Members{0, 1, 2, 3}));
}
//---------------------------------------------------------------------------
TEST(IndexSet, Hash) {
    // With no member no step runs, so the empty set's hash is the plain start value.
    EXPECT_EQ(IndexSet().hash(), 0xcbf29ce484222325ull);
    // The multiplication precedes the xor, one step per member
    EXPECT_EQ(makeSet({3, 1}).hash(), 0x08328707b4eb6e39ull);
    EXPECT_NE(makeSet({1, 3}).hash(), makeSet({1, 2}).hash());
}
//---------------------------------------------------------------------------
TEST(IndexSet, SetAlgebra) {
    struct Case {
        const char* name;
        Members a, b;
        // The difference is a without b and depends on the order: {1, 3} and {2, 3} leave {1}, and
        // the 2 is not part of it.
        Members united, difference;
    };
    const Case cases[] = {
        {"overlap", {1, 3}, {2, 3}, {1, 2, 3}, {1}},
        {"empty first", {}, {2, 3}, {2, 3}, {}},
        {"empty second", {4}, {}, {4}, {4}},
        {"interleaved", {0, 4, 8}, {1, 4, 9, 10}, {0, 1, 4, 8, 9, 10}, {0, 8}},
        {"equal", {7, 8}, {7, 8}, {7, 8}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sets are used by several calls, so unionOf and differenceOf must leave their
        // operands as they are.
        IndexSet a = makeSet(c.a), b = makeSet(c.b);
        EXPECT_EQ(membersOf(IndexSet::unionOf(a, b)), c.united);
        EXPECT_EQ(membersOf(IndexSet::differenceOf(a, b)), c.difference);
        a.unionWith(b);
        EXPECT_EQ(membersOf(a), c.united);
    }
    IndexSet set = makeSet({2, 6});
    // The argument is the very set being changed, so the union must not lose or double members
    // while it reads from itself.
    set.unionWith(set);
    EXPECT_EQ(membersOf(set), (Members{2, 6}));
}
//---------------------------------------------------------------------------
TEST(IndexSet, SubsetAndIntersectionTests) {
    struct Case {
        const char* name;
        Members a, b, c;
        // The union here is b with c. A set can be a subset of it without being a subset of
        // either: {1, 4, 7} finds 1 and 7 in b and 4 in c.
        bool subsetOfB, subsetOfUnion, intersectsB, intersectsUnion;
    };
    // The empty set is a subset of everything but intersects nothing. Members may lie past the end
    // of the other set, as 20 does against {1, 2, 3}, and either operand may be the larger one.
    const Case cases[] = {
        {"empty intersects nothing", {}, {1, 2}, {3}, true, true, false, false},
        {"more members than the other", {1, 2, 3}, {1, 2}, {3}, false, true, true, true},
        {"subset with gaps", {2, 9}, {1, 2, 5, 9, 11}, {}, true, true, true, true},
        {"split over the union", {1, 4, 7}, {1, 7}, {4}, false, true, true, true},
        {"missing from both", {1, 4, 7}, {1, 7}, {5}, false, false, true, true},
        {"larger first operand", {0, 3, 5, 8, 13}, {8}, {}, false, false, true, true},
        {"beyond the other's end", {20}, {1, 2, 3}, {4}, false, false, false, false},
        {"only c meets", {6}, {5}, {6}, false, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IndexSet a = makeSet(c.a), b = makeSet(c.b), cs = makeSet(c.c);
        EXPECT_EQ(a.isSubsetOf(b), c.subsetOfB);
        EXPECT_EQ(a.isSubsetOfUnion(b, cs), c.subsetOfUnion);
        EXPECT_EQ(a.intersects(b), c.intersectsB);
        // Intersection is symmetric, so the swapped call must agree. It also runs each row with
        // the sizes of the operands exchanged.
        EXPECT_EQ(b.intersects(a), c.intersectsB);
        EXPECT_EQ(a.intersectsUnion(b, cs), c.intersectsUnion);
    }
}
//---------------------------------------------------------------------------
TEST(IndexSet, AgreesWithReferenceSets) {
    // The fixed seed gives the same sequence of sets in every run, so a failing round number can
    // be looked at again.
    std::mt19937 random(7);
    for (int round = 0; round < 1000; ++round) {
        SCOPED_TRACE(round);
        test::ReferenceSets r(random, 40, 15);
        IndexSet a = makeSet(r.a), b = makeSet(r.b), c = makeSet(r.c);
        EXPECT_EQ(a.isSubsetOf(b), r.subsetOfB);
        EXPECT_EQ(a.isSubsetOfUnion(b, c), r.subsetOfUnion);
        EXPECT_EQ(a.intersects(b), r.intersectsB);
        // A set meets a union exactly when it meets at least one of its parts, so the two separate
        // flags give the expected value.
        EXPECT_EQ(a.intersectsUnion(b, c), r.intersectsB || r.intersectsC);
        EXPECT_EQ(membersOf(IndexSet::unionOf(a, b)), r.united);
        EXPECT_EQ(membersOf(IndexSet::differenceOf(a, b)), r.difference);
        // Has to stay last in the round, as the checks above need the original members of a.
        a.unionWith(b);
        EXPECT_EQ(membersOf(a), r.united);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
