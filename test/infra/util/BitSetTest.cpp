/*
 * Checks the fixed-width sets, the growing DynamicBitSet and the SubsetIterator against words
 * worked out by hand and, for random input, against reference sets. Member i lives in word i / 64
 * at bit i % 64, so 70 is bit 6 of word 1, or 0x40. Most tests run a table of cases built with
 * makeSet and compare either the raw words or the members listed by iteration. The difference
 * matters: trailing empty words leave the members alone, yet equality, order, hash and the subset
 * tests depend on the word count.
 */
#include "infra/util/BitSet.hpp"
#include "infra/util/ReferenceSets.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace bitsettest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using Members = std::vector<uint32_t>;
using Words = std::vector<uint64_t>;
//---------------------------------------------------------------------------
/// A set of the given members in at least wordCount words
DynamicBitSet makeSet(const Members& members, uint32_t wordCount = 0) {
    // fromIndices creates just enough words for the largest member, and resizeWords only ever
    // adds. So makeSet({2}, 4) goes from one word to four, while the default of 0 leaves the count
    // as it is.
    DynamicBitSet result = DynamicBitSet::fromIndices(members.data(), static_cast<uint32_t>(members.size()));
    result.resizeWords(wordCount);
    return result;
}
//---------------------------------------------------------------------------
Members forwardMembers(const DynamicBitSet& set) {
    Members result;
    // Iterates with the explicit iterator interface; the range-based loop is checked separately in
    // IterationBothWays.
    for (auto it = set.begin(); !it.atEnd(); it.next()) result.push_back(*it);
    return result;
}
//---------------------------------------------------------------------------
Members backwardMembers(const DynamicBitSet& set) {
    Members result;
    // Starts at the largest member and walks down. atEnd also reports running off the low end, so
    // both directions share one end test.
    for (auto it = set.last(); !it.atEnd(); it.previous()) result.push_back(*it);
    return result;
}
//---------------------------------------------------------------------------
Words wordsOf(const DynamicBitSet& set) { return Words(set.data(), set.data() + set.wordCount()); }
//---------------------------------------------------------------------------
Words wordsOf(const SubsetIterator& it) { return Words(it.data(), it.data() + it.wordCount()); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(BitSet, FixedWidthSetsFromIndices) {
    // Expected words for the same indices in both widths. Index 127 becomes bit 63 of word64 and
    // bit 63 of high128. An index past the width keeps only its position within a word: 130 % 64 =
    // 2 gives 0x4 in word64, and in the 128-bit set it lands in the high word, not the low one as
    // 130 % 128 would suggest.
    struct Case {
        const char* name;
        Members indices;
        uint64_t word64, low128, high128;
    };
    const Case cases[] = {
        {"empty", {}, 0, 0, 0},
        {"bounds", {0, 63}, 0x8000000000000001ull, 0x8000000000000001ull, 0},
        {"high word", {64, 127, 1}, 0x8000000000000003ull, 0x2, 0x8000000000000001ull},
        {"duplicates", {7, 7}, 0x80, 0x80, 0},
        {"beyond the width wraps", {130}, 0x4, 0, 0x4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto count = static_cast<uint32_t>(c.indices.size());
        EXPECT_EQ(BitSet64(c.indices.data(), count).word, c.word64);
        // Built from the same array and count, so a difference between the two widths comes from
        // the sets and not from the input.
        BitSet128 set(c.indices.data(), count);
        EXPECT_EQ(set.low, c.low128);
        EXPECT_EQ(set.high, c.high128);
    }
}
//---------------------------------------------------------------------------
TEST(DynamicBitSet, WordsOfConstruction) {
    // Deliberately not sorted: the word count has to follow the largest index, not the last one.
    // 130 needs word 2 (bit 2, 0x4) and 5 sets 0x20 in word 0, with an empty word between them.
    const uint32_t sparse[] = {130, 5};
    // The sizes lie around the word boundary: 64 bits fit one word and 65 need two. A full set of
    // 65 has just bit 0 in its second word, as bits beyond the requested size must stay zero;
    // otherwise count and iteration would report members that were never asked for.
    struct Case {
        const char* name;
        DynamicBitSet set;
        Words words;
    };
    const Case cases[] = {
        {"sized 0", DynamicBitSet(0), {}},
        {"sized 1", DynamicBitSet(1), {0}},
        {"sized 64", DynamicBitSet(64), {0}},
        {"sized 65", DynamicBitSet(65), {0, 0}},
        {"full 0", DynamicBitSet::full(0), {}},
        {"full 1", DynamicBitSet::full(1), {1}},
        {"full 64", DynamicBitSet::full(64), {~0ull}},
        {"full 65", DynamicBitSet::full(65), {~0ull, 1}},
        {"from no indices", DynamicBitSet::fromIndices(sparse, 0), {}},
        {"from 130, 5", DynamicBitSet::fromIndices(sparse, 2), {0x20, 0, 0x4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wordsOf(c.set), c.words);
    }
}
//---------------------------------------------------------------------------
TEST(DynamicBitSet, GrowsButNeverShrinks) {
    DynamicBitSet set = makeSet({3}, 3);
    // A request below the current count changes nothing, so all three words remain.
    set.resizeWords(1);
    EXPECT_EQ(wordsOf(set), (Words{0x8, 0, 0}));
    // 200 / 64 = 3 and 200 % 64 = 8, so the insert itself has to add a fourth word and set 0x100
    // in it.
    set.insert(200);
    EXPECT_EQ(wordsOf(set), (Words{0x8, 0, 0, 0x100}));
    // Adds members 0 and 1 without clearing others: 0x8 | 0x3 = 0xB, and 200 stays in the last
    // word.
    set.fillTo(2);
    EXPECT_EQ(wordsOf(set), (Words{0xB, 0, 0, 0x100}));
    // 320 bits are exactly five words, so this one both grows the set and fills its last word
    // completely.
    set.fillTo(320);
    EXPECT_EQ(wordsOf(set), (Words{~0ull, ~0ull, ~0ull, ~0ull, ~0ull}));
    EXPECT_EQ(set.count(), 320u);
}
//---------------------------------------------------------------------------
TEST(DynamicBitSet, IterationBothWays) {
    struct Case {
        const char* name;
        DynamicBitSet set;
        Members members;
    };
    Members allOfWordOne;
    // Members 64 to 127 make word 1 all ones, so iteration has to step through bit 63 and on into
    // an empty word without shifting by a full 64 bits or stopping early.
    for (uint32_t i = 64; i < 128; ++i) allOfWordOne.push_back(i);
    const Case cases[] = {
        {"no words", DynamicBitSet(), {}},
        {"empty words", DynamicBitSet(300), {}},
        {"0 and 64", makeSet({0, 64}), {0, 64}},
        {"word boundaries", makeSet({63, 64, 127, 128}), {63, 64, 127, 128}},
        {"gap of empty words", makeSet({1, 300}), {1, 300}},
        {"trailing empty words", makeSet({2}, 4), {2}},
        {"a full word", makeSet(allOfWordOne, 3), allOfWordOne},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.set.count(), c.members.size());
        EXPECT_EQ(forwardMembers(c.set), c.members);
        // The expected list is reversed, so one table serves both directions.
        EXPECT_EQ(backwardMembers(c.set), Members(c.members.rbegin(), c.members.rend()));
        Members ranged;
        for (uint32_t member : c.set) ranged.push_back(member);
        EXPECT_EQ(ranged, c.members);
        std::set<uint32_t> expected(c.members.begin(), c.members.end());
        // The largest sets here have five words, 320 bits, so the probes up to 399 also ask for
        // indices beyond the last word, which must simply be absent.
        for (uint32_t i = 0; i < 400; ++i) EXPECT_EQ(c.set.contains(i), expected.count(i) == 1) << i;
    }
}
//---------------------------------------------------------------------------
TEST(DynamicBitSet, EqualityOrderAndHashIncludeTheWordCount) {
    DynamicBitSet oneWord = makeSet({5});
    // Same member as oneWord plus an empty second word. Code that uses these sets as keys must
    // therefore keep their word counts uniform, or equal memberships count as different keys.
    DynamicBitSet twoWords = makeSet({5}, 2);
    EXPECT_FALSE(oneWord.equals(twoWords));
    EXPECT_NE(oneWord.hash(), twoWords.hash());
    EXPECT_TRUE(oneWord.less(twoWords));
    EXPECT_FALSE(twoWords.less(oneWord));
    EXPECT_TRUE(oneWord == makeSet({5}));
    EXPECT_EQ(oneWord.hash(), makeSet({5}).hash());

    // The multiplication precedes the xor
    EXPECT_EQ(DynamicBitSet().hash(), 0xcbf29ce484222325ull);
    // Word 0 of {5} is 0x20. With the multiplication first, the word is xored in last and stays
    // visible in the low byte: the product ends in 0xdf, and 0xdf ^ 0x20 = 0xff. The fixed value
    // pins the hash function itself, not just its consistency.
    EXPECT_EQ(oneWord.hash(), 0xaf63bd4c8601b7ffull);

    // aLess and bLess are the expected results of both directions. Both false means the sets are
    // equivalent in this order; both true never occurs, as sorting needs a strict order.
    struct Case {
        const char* name;
        DynamicBitSet a, b;
        bool aLess, bLess;
    };
    const Case cases[] = {
        {"no words", DynamicBitSet(), DynamicBitSet(), false, false},
        {"no words before empty words", DynamicBitSet(), DynamicBitSet(1), true, false},
        {"equal", makeSet({1, 70}), makeSet({1, 70}), false, false},
        // Memory order: the lowest byte of word 0 decides first, so {8} (bytes 00 01 ..) precedes {0} (01 00 ..)
        {"bytes, not word values", makeSet({8}), makeSet({0}), true, false},
        {"word 0 before word 1", makeSet({1, 64}), makeSet({0, 65}), false, true},
        {"fewer words first", makeSet({63, 64}), makeSet({0}, 3), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a.less(c.b), c.aLess);
        EXPECT_EQ(c.b.less(c.a), c.bLess);
    }
}
//---------------------------------------------------------------------------
TEST(DynamicBitSet, SubsetAndIntersectionTests) {
    // The word count takes part in the subset tests but not in the intersection tests. {1} stored
    // in two words is not a subset of {1} stored in one, although the members agree. For a union
    // the longer of the two sets counts: {1, 70} needs two words, which {70} supplies even though
    // {1} has only one. A set without words is a subset of everything and intersects nothing.
    struct Case {
        const char* name;
        DynamicBitSet a, b, c;
        bool subsetOfB, subsetOfUnion, intersectsB, intersectsUnion;
    };
    const Case cases[] = {
        {"other has fewer words", makeSet({1}, 2), makeSet({1}), makeSet({}), false, false, true, true},
        {"other has more words", makeSet({1}), makeSet({1, 70}), makeSet({}), true, true, true, true},
        {"both unions shorter", makeSet({1, 70}), makeSet({1}), makeSet({3}), false, false, true, true},
        {"union covers", makeSet({1, 70}), makeSet({1}), makeSet({70}), false, true, true, true},
        {"union misses one", makeSet({1, 3, 70}), makeSet({1}), makeSet({70}), false, false, true, true},
        {"disjoint", makeSet({2, 66}), makeSet({1, 65}), makeSet({130}), false, false, false, false},
        {"only c meets", makeSet({2, 66}), makeSet({1}), makeSet({66}), false, false, false, true},
        {"empty set", DynamicBitSet(), makeSet({4}), DynamicBitSet(), true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a.isSubsetOf(c.b), c.subsetOfB);
        EXPECT_EQ(c.a.isSubsetOfUnion(c.b, c.c), c.subsetOfUnion);
        EXPECT_EQ(c.a.intersects(c.b), c.intersectsB);
        EXPECT_EQ(c.a.intersectsUnion(c.b, c.c), c.intersectsUnion);
    }
}
//---------------------------------------------------------------------------
TEST(DynamicBitSet, SetAlgebraWordCounts) {
    // A union takes the longer word count, while difference and intersection keep that of the
    // first operand. With a = {1} and b = {0, 1, 65}, the union is {0x3, 0x2}, but the difference
    // is the single word 0 and the intersection the single word 0x2. Emptied words are kept, not
    // trimmed.
    struct Case {
        const char* name;
        DynamicBitSet a, b;
        Words unionWords, differenceWords, intersectionWords;
    };
    const Case cases[] = {
        {"second shorter", makeSet({0, 1, 65}), makeSet({1}), {0x3, 0x2}, {0x1, 0x2}, {0x2, 0}},
        {"second longer", makeSet({1}), makeSet({0, 1, 65}), {0x3, 0x2}, {0}, {0x2}},
        {"both without words", DynamicBitSet(), DynamicBitSet(), {}, {}, {}},
        {"disjoint", makeSet({64}), makeSet({0}), {0x1, 0x1}, {0, 0x1}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wordsOf(DynamicBitSet::unionOf(c.a, c.b)), c.unionWords);
        EXPECT_EQ(wordsOf(DynamicBitSet::differenceOf(c.a, c.b)), c.differenceWords);
        EXPECT_EQ(wordsOf(DynamicBitSet::intersectionOf(c.a, c.b)), c.intersectionWords);
        DynamicBitSet inPlace(c.a);
        inPlace.unionWith(c.b);
        EXPECT_EQ(wordsOf(inPlace), c.unionWords);
        // Restores a before the next operation, including its word count, which the union may have
        // enlarged.
        inPlace = c.a;
        inPlace.subtract(c.b);
        EXPECT_EQ(wordsOf(inPlace), c.differenceWords);
        inPlace = c.a;
        inPlace.intersectWith(c.b);
        EXPECT_EQ(wordsOf(inPlace), c.intersectionWords);
    }
}
//---------------------------------------------------------------------------
TEST(DynamicBitSet, AgreesWithReferenceSets) {
    // A fixed seed repeats the same 500 rounds in each run, so the round number in a failure
    // message is enough to reproduce it.
    std::mt19937 random(42);
    for (int round = 0; round < 500; ++round) {
        SCOPED_TRACE(round);
        test::ReferenceSets r(random, 300, 11);
        DynamicBitSet a = makeSet(r.a), b = makeSet(r.b), c = makeSet(r.c);
        // Membership decides once the word counts permit it
        EXPECT_EQ(a.isSubsetOf(b), b.wordCount() >= a.wordCount() && r.subsetOfB);
        // The longer of b and c has to reach a's word count; std::max mirrors the rule from
        // SubsetAndIntersectionTests.
        EXPECT_EQ(a.isSubsetOfUnion(b, c), std::max(b.wordCount(), c.wordCount()) >= a.wordCount() && r.subsetOfUnion);
        EXPECT_EQ(a.intersects(b), r.intersectsB);
        EXPECT_EQ(a.intersectsUnion(b, c), r.intersectsB || r.intersectsC);
        // Compares members and not words, because the reference results know nothing of trailing
        // empty words.
        EXPECT_EQ(forwardMembers(DynamicBitSet::unionOf(a, b)), r.united);
        EXPECT_EQ(forwardMembers(DynamicBitSet::differenceOf(a, b)), r.difference);
        EXPECT_EQ(forwardMembers(DynamicBitSet::intersectionOf(a, b)), r.intersection);
    }
}
//---------------------------------------------------------------------------
TEST(DynamicBitSet, CopyMoveAndSwap) {
    DynamicBitSet source = makeSet({1, 100});
    DynamicBitSet copy(source);
    // Changes only the copy; the source must still list 1 and 100, which shows that the two don't
    // share their words.
    copy.insert(2);
    EXPECT_EQ(forwardMembers(source), (Members{1, 100}));
    EXPECT_EQ(forwardMembers(copy), (Members{1, 2, 100}));

    // Assignment takes exactly the source's word count, also to a longer target
    DynamicBitSet target = makeSet({500});
    // 500 needs eight words and the source has two, so assignment does shrink the target, unlike
    // resizeWords.
    target = source;
    EXPECT_EQ(wordsOf(target), wordsOf(source));
    const DynamicBitSet& alias = target;
    // Self-assignment through a reference. An implementation that dropped its old words before
    // reading the source would lose the contents here.
    target = alias;
    EXPECT_EQ(wordsOf(target), wordsOf(source));

    DynamicBitSet moved(std::move(copy));
    // A moved-from set is expected to be empty with no words, not merely in some valid state. The
    // same holds below after move assignment.
    EXPECT_EQ(copy.wordCount(), 0u);
    EXPECT_EQ(forwardMembers(moved), (Members{1, 2, 100}));
    target = std::move(moved);
    EXPECT_EQ(moved.wordCount(), 0u);
    EXPECT_EQ(forwardMembers(target), (Members{1, 2, 100}));

    DynamicBitSet other = makeSet({7});
    // The sets have one and two words, so the swap has to exchange the sizes along with the
    // contents.
    target.swap(other);
    EXPECT_EQ(forwardMembers(target), (Members{7}));
    EXPECT_EQ(forwardMembers(other), (Members{1, 2, 100}));
}
//---------------------------------------------------------------------------
TEST(SubsetIterator, EnumeratesInIncreasingBinaryOrder) {
    // The expected subsets leave out the empty one and end with the full set. For {1, 3} the order
    // is that of the binary numbers 01, 10, 11, with the smallest member as the lowest digit. A
    // set without members yields nothing, whether or not it has words.
    struct Case {
        const char* name;
        DynamicBitSet set;
        std::vector<Members> subsets;
    };
    const Case cases[] = {
        {"no words", DynamicBitSet(), {}},
        {"empty words", DynamicBitSet(130), {}},
        {"1 and 3", makeSet({1, 3}), {{1}, {3}, {1, 3}}},
        {"0, 2 and 64", makeSet({0, 2, 64}), {{0}, {2}, {0, 2}, {64}, {0, 64}, {2, 64}, {0, 2, 64}}},
        {"empty middle word", makeSet({0, 128}), {{0}, {128}, {0, 128}}},
        {"smallest member in a later word", makeSet({70, 200}, 5), {{70}, {200}, {70, 200}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Members> subsets;
        for (SubsetIterator it(c.set); !it.finished(); it.next()) {
            DynamicBitSet subset = it.current();
            // Ends the test if the iterator fails to finish; the largest case has just 7 subsets.
            ASSERT_LT(subsets.size(), 100u);
            // The significant words end with a non-zero word
            ASSERT_GT(it.wordCount(), 0u);
            // The iterator's word count follows the current subset, not the set: for {70, 200} in
            // five words, {70} takes two words and {200} four.
            EXPECT_NE(it.data()[it.wordCount() - 1], 0u);
            // current() carries exactly these significant words. Two equal subsets from sets of
            // different lengths thus have equal word counts and can compare as equal.
            EXPECT_EQ(wordsOf(subset), wordsOf(it));
            subsets.push_back(forwardMembers(subset));
        }
        EXPECT_EQ(subsets, c.subsets);
    }
}
//---------------------------------------------------------------------------
TEST(SubsetIterator, CountsThroughTheMembersAsBinaryDigits) {
    // The j-th subset holds the members whose rank is a one bit of j
    Members members = {0, 5, 63, 64, 100, 127, 128, 191, 255, 256};
    DynamicBitSet set = makeSet(members);
    // Starts at 1 because the empty subset, which would be number 0, is never produced.
    uint32_t j = 1;
    for (SubsetIterator it(set); !it.finished(); it.next(), ++j) {
        // For j = 5, binary 101, ranks 0 and 2 are chosen, so the expected subset is {0, 63}. The
        // members lie on both sides of several word boundaries, so the step from one subset to the
        // next has to carry across words.
        Members expected;
        for (uint32_t rank = 0; rank < members.size(); ++rank)
            if ((j >> rank) & 1) expected.push_back(members[rank]);
        ASSERT_EQ(forwardMembers(it.current()), expected) << j;
        ASSERT_TRUE(it.current().isSubsetOf(set));
    }
    // Ten members have 1023 non-empty subsets, and j moves once past the last one, to 1024. This
    // catches an iterator that stops too early, which the loop alone would not notice.
    EXPECT_EQ(j, 1u << members.size());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
