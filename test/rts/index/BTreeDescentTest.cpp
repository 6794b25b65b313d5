/*
 * Checks the ways down from the root of a B-tree partition to a leaf, and the path of guards and
 * positions that a descent leaves behind. The path is first tested alone as a stack; the other
 * tests fill a tree through the fixture and then look at what a descent or a scan finds. A lookup
 * descent fills a path which the step to the next leaf then continues from, so both calls must
 * share one path object. The leaf reached is checked by searching it for the key.
 */
#include "rts/index/BTreeDescent.hpp"
#include "rts/index/BTreeTreeTestSupport.hpp"
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace btreedescenttest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::btreetest;
using talvo::btreetreetest::BTreeTreeTest;
//---------------------------------------------------------------------------
TEST(DescentPath, GrowsBeyondItsInlineRoomAndReturnsToIt) {
    DescentPath path;
    OptimisticGuard guard;
    for (uint32_t i = 0; i < 10; ++i) path.push(guard, i);
    EXPECT_EQ(path.size(), 10u);
    // The test runs before the decrement, so the body sees 9 down to 0 and the unsigned counter
    // never indexes below zero.
    for (uint32_t i = 10; i-- > 0;) {
        uint32_t position;
        path.pop(guard, position);
        EXPECT_EQ(position, i);
    }
    EXPECT_TRUE(path.isEmpty());
    // One level is left on the path here, so clear() has to drop it without a pop.
    path.push(guard, 7);
    path.clear();
    EXPECT_TRUE(path.isEmpty());
}
//---------------------------------------------------------------------------
TEST_F(BTreeTreeTest, FirstInsertCreatesAndRegistersTheRootLeaf) {
    EXPECT_FALSE(partition->hasRoot());
    EXPECT_TRUE(btreetreetest::scanTree(*partition, *testKeys).empty());
    insert({int64_t(5)}, 1);
    ASSERT_TRUE(partition->hasRoot());
    PageReference registered;
    database.segmentRoot(index->segmentId(), 0, registered);
    // The directory entry is compared with the unswizzled form of the page id, not with the raw
    // value of partition->root.
    EXPECT_EQ(registered.load(), PageReference::unswizzled(partition->root.pageId()));
    SharedGuard root = latchRoot();
    BTreeTreeNode leaf(root, testKeys->description());
    EXPECT_TRUE(leaf.isLeaf());
    EXPECT_EQ(leaf.getPageSize(), 65536u);
    EXPECT_EQ(leaf.count(), 1u);
}
//---------------------------------------------------------------------------
TEST_F(BTreeTreeTest, LookupsReachTheLeftmostLeafThatCanHoldTheKey) {
    // Many entries per value: equal values span leaves
    openIndex(TestKeys::twoColumnKeys());
    // Value v gets the 10000 entries n = v, v + 3, v + 6 and so on, with n as second column. Its
    // first entry is therefore (v, v), which the checks below rely on.
    for (uint64_t n = 0; n < 30000; ++n) insert({int64_t(n % 3), int64_t(n)}, n + 1);
    EXPECT_EQ(expectSound(), 30000u);
    for (int64_t value : {0, 1, 2}) {
        SCOPED_TRACE(value);
        // Ignoring the second column and the tid word
        auto key = testKeys->key({value, TestValue()}, 0);
        DescentPath lookupPath;
        SharedGuard leaf;
        btreedescent::descendForLookup(*partition, lookupPath, key.data(), 2, leaf);
        BTreeTreeNode view(leaf, testKeys->description());
        uint32_t position = BTreeSearch::searchLeafTuple(testKeys->description(), view.getPage(), view.getPageSize(), key.data(), 2);
        vector<std::byte> copy;
        if (position == view.count()) {
            // The leaf ends right before the first match: it starts the next leaf
            copy.assign(view.getPage(), view.getPage() + view.getPageSize());
            // Once the leaf is released its page may no longer be read, so the fence is kept as an
            // offset and applied to the copy. The copy must be taken before the release.
            uint64_t fence = view.upperFence() - view.getPage();
            leaf.release();
            btreedescent::descendForNext(*partition, lookupPath, copy.data(), copy.data() + copy.size(), copy.data() + fence, 0, leaf);
            // The guard now holds another page; the old view still describes the leaf that was
            // released.
            view = BTreeTreeNode(leaf, testKeys->description());
            position = BTreeSearch::searchLeafTuple(testKeys->description(), view.getPage(), view.getPageSize(), key.data(), 2);
            EXPECT_EQ(position, 0u);
        }
        ASSERT_LT(position, view.count());
        auto first = testKeys->decodeSlot(view.getPage(), position);
        EXPECT_EQ(first.columns[0], TestValue(value));
        EXPECT_EQ(first.columns[1], TestValue(value));
        // 30000 entries cannot fit one 64 KiB leaf, so a descent passes at least one inner node
        // and records it.
        EXPECT_FALSE(lookupPath.isEmpty());
    }
}
//---------------------------------------------------------------------------
TEST_F(BTreeTreeTest, RememberedPathServesNearbyKeysAndFallsBackForFarOnes) {
    for (int64_t n = 0; n < 20000; n += 2) insert({n}, uint64_t(n) + 1);
    // Keys near the last one resume below the root; far keys go up first
    for (int64_t n : {int64_t(19999), int64_t(1), int64_t(10001), int64_t(3)}) insert({n}, uint64_t(n) + 1);
    // The loop inserts the 10000 even numbers from 0 to 19998, and the four odd keys come on top.
    EXPECT_EQ(expectSound(), 10004u);
    auto entries = btreetreetest::scanTree(*partition, *testKeys);
    ASSERT_EQ(entries.size(), 10004u);
    EXPECT_EQ(entries[1].columns[0], TestValue(int64_t(1)));
    EXPECT_EQ(entries.back().columns[0], TestValue(int64_t(19999)));
}
//---------------------------------------------------------------------------
TEST_F(BTreeTreeTest, RedoDescentFindsTheLeafOfARecordKey) {
    openIndex(TestKeys::stringKeys());
    // The number at the end makes the values distinct, while the leading letter spreads
    // neighbouring n over the key range. For n = 1234 this gives 22 times 'm' followed by 101234.
    auto valueOf = [](uint64_t n) { return string(20 + n % 7, char('a' + n % 26)) + to_string(100000 + n); };
    for (uint64_t n = 0; n < 3000; ++n) insert({valueOf(n)}, n + 1);
    for (uint64_t n : {uint64_t(0), uint64_t(1234), uint64_t(2999)}) {
        SCOPED_TRACE(n);
        auto key = testKeys->key({valueOf(n)}, n + 1);
        // The redo descent gets its key in record form, whereas the search in the leaf below uses
        // the tuple form of the same key.
        auto record = encodeRecord(testKeys->description(), key.data(), 0);
        DescentPath redoPath;
        ExclusiveGuard leaf;
        btreedescent::descendForRedo(*partition, redoPath, reinterpret_cast<const std::byte*>(record.data()), 0, 0, leaf);
        BTreeTreeNode view(leaf, testKeys->description());
        uint32_t position = BTreeSearch::searchLeafTuple(testKeys->description(), view.getPage(), view.getPageSize(), key.data(), 0);
        ASSERT_LT(position, view.count());
        // The key includes the tid word n + 1 given at the insert, so the entry must match
        // completely and not just in its string.
        EXPECT_EQ(testKeys->decodeSlot(view.getPage(), position), testKeys->decodeTuple(key.data()));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
