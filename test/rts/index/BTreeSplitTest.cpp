/*
 * Grows real B-trees by inserting keys until nodes split, grow or move down, then checks that no
 * entry is lost and the order holds. Most tests go through the fixture: it opens an index, its
 * insert takes a key with a tid, and expectSound verifies the whole tree and returns the entry
 * count. Scans and leaf counts then show what a split did in detail. Some tests latch nodes
 * themselves and call the btreesplit functions directly, and they must give up those latches
 * before the tree is walked again. The last one repeats the inserts across a crash.
 */
#include "rts/index/BTreeSplit.hpp"
#include "rts/index/BTreeTreeTestSupport.hpp"
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace btreesplittest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::btreetest;
using talvo::btreetreetest::BTreeTreeTest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Sets the sequential-split setting for a test
class SequentialSplits {
    public:
    /// Constructor
    explicit SequentialSplits(bool on) { EXPECT_TRUE(findSetting("sequentialsplits")->set(on ? "true" : "false")); }
    /// Destructor
    ~SequentialSplits() { findSetting("sequentialsplits")->reset(); }
};
//---------------------------------------------------------------------------
/// The entry count of the leaf a lookup of a value (tid ignored) reaches
uint32_t leafCountOf(BTreeIndexPartition& partition, const TestKeys& keys, int64_t value) {
    auto key = keys.key({value}, 0);
    DescentPath path;
    SharedGuard leaf;
    // The 1 limits the search to the key column, which is why the tid of 0 above has no influence.
    // The leaf stays latched through the guard until the count has been read.
    btreedescent::descendForLookup(partition, path, key.data(), 1, leaf);
    return BTreeTreeNode(leaf, keys.description()).count();
}
//---------------------------------------------------------------------------
/// A string of a length that orders by n
string numberedString(uint64_t n, size_t length) {
    // Adding a million gives seven digits for n below 9000000, so texts sort like their numbers.
    string text = to_string(1000000 + n);
    // The maximum keeps the digits from being cut off: n = 4 with length 5 gives "1000004", with
    // length 10 "1000004xxx".
    text.resize(max(length, text.size()), 'x');
    return text;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(BTreeTreeTest, InsertsInAnyOrderKeepTheTreeSound) {
    struct Case {
        const char* name;
        // A plain function pointer carries no default arguments, so calls through it must pass the
        // flag explicitly.
        unique_ptr<TestKeys> (*keys)(bool);
        uint64_t count;
        int order; // 0 ascending, 1 descending, 2 random
        size_t stringLength;
    };
    const Case cases[] = {
        {"int64 ascending", TestKeys::int64Keys, 20000, 0, 0},
        {"int64 descending", TestKeys::int64Keys, 20000, 1, 0},
        {"int64 random", TestKeys::int64Keys, 20000, 2, 0},
        {"two columns random", TestKeys::twoColumnKeys, 10000, 2, 0},
        {"short strings random", TestKeys::stringKeys, 8000, 2, 10},
        {"long strings ascending", TestKeys::stringKeys, 3000, 0, 300},
        {"long strings random", TestKeys::stringKeys, 3000, 2, 300},
        {"very long strings random", TestKeys::stringKeys, 200, 2, 9000},
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        openIndex(test.keys(false));
        vector<uint64_t> order(test.count);
        for (uint64_t i = 0; i < test.count; ++i) order[i] = i;
        if (test.order == 1) reverse(order.begin(), order.end());
        // The fixed seed makes the random cases repeat the same order in each run.
        if (test.order == 2) shuffle(order.begin(), order.end(), mt19937_64(42));
        auto valuesOf = [&](uint64_t n) -> vector<TestValue> {
            // The first column takes 97 values, so about 103 entries share each one and the second
            // column has to decide the order between them.
            if (testKeys->keyColumns().size() == 2) return {int64_t(n % 97), int64_t(n)};
            if (testKeys->keyColumns()[0].type == TestColumnType::String) return {numberedString(n, test.stringLength)};
            return {int64_t(n)};
        };
        for (uint64_t n : order) insert(valuesOf(n), n + 1);
        EXPECT_EQ(expectSound(), test.count);
        auto entries = btreetreetest::scanTree(*partition, *testKeys);
        ASSERT_EQ(entries.size(), test.count);
        // Strictly less, so an entry that a split left on both sides would fail here as well as
        // one out of order.
        for (size_t i = 1; i < entries.size(); ++i) ASSERT_LT(testKeys->compare(entries[i - 1], entries[i]), 0) << i;
    }
}
//---------------------------------------------------------------------------
TEST_F(BTreeTreeTest, FullRootLeafMovesDownAndKeepsItsPage) {
    insert({int64_t(0)}, 1);
    // Taken while the root is still a leaf, to compare with the page after the tree has gained a
    // level.
    uint64_t rootPage = partition->root.pageId();
    PageReference registered;
    database.segmentRoot(index->segmentId(), 0, registered);
    // The segment's registered root names this page. Since a full root hands its content down to
    // another page and stays in place, the registration remains valid as the tree grows.
    EXPECT_EQ(registered.load(), PageReference::unswizzled(rootPage));
    EXPECT_EQ(latchRoot().getPage()[8], std::byte{0});
    // 5000 entries are more than the 4089 that fit into one leaf, so the root can't remain a leaf.
    for (int64_t n = 1; n < 5000; ++n) insert({n}, uint64_t(n) + 1);
    EXPECT_EQ(partition->root.pageId(), rootPage);
    EXPECT_GE(BTreeTreeNode(latchRoot(), testKeys->description()).level(), 1u);
    EXPECT_EQ(expectSound(), 5000u);
}
//---------------------------------------------------------------------------
TEST_F(BTreeTreeTest, AscendingInsertsSplitBehindTheLastInsert) {
    // 16-byte entries: a 64 KiB leaf holds (65536 - 72 - 32) / 16 = 4089.
    // The root leaf moved down has no insert statistics and splits in the
    // middle (2044 | 2045); the right leaf then fills in ascending order.
    for (bool sequential : {true, false}) {
        SCOPED_TRACE(sequential);
        // Set before the first insert and reset at the end of each round, so the setting doesn't
        // leak into other tests.
        SequentialSplits setting(sequential);
        openIndex(TestKeys::int64Keys());
        // The right leaf starts with 2044 .. 4088 and is full at 6132, so inserting 6133 splits
        // it. The 6300 inserts go past that point but stop before the third leaf fills.
        for (int64_t n = 0; n < 6300; ++n) insert({n}, uint64_t(n) + 1);
        EXPECT_EQ(leafCountOf(*partition, *testKeys, 0), 2044u);
        // With sequential splits, 2044 .. 6131 stay together as 4088 entries, leaving the leaf
        // nearly full. Without them it splits in the middle and keeps 2044 .. 4087, which is 2044
        // entries.
        EXPECT_EQ(leafCountOf(*partition, *testKeys, 2045), sequential ? 4088u : 2044u);
        EXPECT_EQ(expectSound(), 6300u);
    }
}
//---------------------------------------------------------------------------
TEST_F(BTreeTreeTest, LeafWithOneLongStringGrowsInsteadOfSplitting) {
    openIndex(TestKeys::stringKeys());
    // Two strings of 40000 bytes exceed 64 KiB, and a leaf with a single entry has nothing to
    // divide, so room must come from a larger page.
    for (uint64_t n = 0; n < 3; ++n) insert({numberedString(n, 40000)}, n + 1);
    EXPECT_EQ(expectSound(), 3u);
    auto entries = btreetreetest::scanTree(*partition, *testKeys);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(get<string>(entries[2].columns[0]), numberedString(2, 40000));
}
//---------------------------------------------------------------------------
TEST_F(BTreeTreeTest, KeyLargerThanAnyPageIsRefused) {
    openIndex(TestKeys::stringKeys());
    insert({string("small")}, 1);
    // The string has 64 MiB. The insert has to fail with an error instead of trying ever larger
    // pages.
    databasetest::expectRuntimeError([&] { insert({string(64 << 20, 'y')}, 2); }, "54000", "index key too large");
    // The refused insert must leave the tree as it was, with the small key as its one entry.
    EXPECT_EQ(expectSound(), 1u);
}
//---------------------------------------------------------------------------
TEST_F(BTreeTreeTest, SplitPositionsPreferShortSeparators) {
    openIndex(TestKeys::stringKeys());
    // A leaf image with ten entries whose strings are long except entry 5
    for (uint64_t n = 0; n < 10; ++n) insert({numberedString(n, n == 4 ? 5 : 100)}, n + 1);
    // Ten strings of about 100 bytes fit into one leaf, so the root is still the leaf to be split.
    SharedGuard root = latchRoot();
    // mid 5, spread 1: candidates 4 and 5 scored by entries 3 and 4
    EXPECT_EQ(btreesplit::splitPositionLeaf(*partition, root.getPage()), 5u);
}
//---------------------------------------------------------------------------
TEST_F(BTreeTreeTest, ConcurrentInsertsSplitSafely) {
    for (auto makeKeys : {TestKeys::int64Keys, TestKeys::stringKeys}) {
        openIndex(makeKeys(false));
        bool strings = testKeys->keyColumns()[0].type == TestColumnType::String;
        const uint64_t perThread = 4000, threads = 4;
        vector<thread> workers;
        for (uint64_t t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                // Each thread needs its own transaction and descent path; the partition and the
                // key description are what the threads share.
                Transaction transaction(&database);
                TransactionContextScope scope(&transaction);
                transaction.startStatement();
                DescentPath threadPath;
                vector<uint64_t> order(perThread);
                // With four threads, thread 1 inserts 1, 5, 9 and so on. The keys are disjoint, so
                // the total is exact, yet interleaved, so the threads meet in the same leaves and
                // split them under each other.
                for (uint64_t i = 0; i < perThread; ++i) order[i] = i * threads + t;
                shuffle(order.begin(), order.end(), mt19937_64(t));
                for (uint64_t n : order) {
                    auto key = strings ? testKeys->key({numberedString(n, 40)}, n + 1) : testKeys->key({int64_t(n)}, n + 1);
                    btreetreetest::insertKey(*partition, threadPath, key.data());
                }
                transaction.commitIfActive();
            });
        // All threads must have ended before the tree is verified, as the counts below hold for
        // the finished state.
        for (auto& worker : workers) worker.join();
        EXPECT_EQ(expectSound(), perThread * threads);
        EXPECT_EQ(btreetreetest::scanTree(*partition, *testKeys).size(), perThread * threads);
    }
}
//---------------------------------------------------------------------------
TEST_F(BTreeTreeTest, MovingDownAGrownNodeKeepsItsWholeContent) {
    // Leaves of long strings grow beyond 64 KiB; pushing one down with the
    // minimum node size must still hold all of it
    openIndex(TestKeys::stringKeys());
    // The full root leaf moved down into a 128 KiB leaf that holds both
    for (uint64_t n = 0; n < 2; ++n) insert({numberedString(n, 50000)}, n + 1);
    ASSERT_EQ(expectSound(), 2u);
    {
        SharedGuard root = latchRoot();
        BTreeTreeNode rootView(root, testKeys->description());
        ASSERT_FALSE(rootView.isLeaf());
        ExclusiveGuard leaf;
        // Looks for the leaf that has grown beyond 64 KiB. It stays latched exclusively when
        // found, which ends the loop; any other child is released before the next one is fixed.
        for (uint32_t i = 0; i <= rootView.count() && leaf.isEmpty(); ++i) {
            fixExclusive(rootView.child(i), leaf, &BTreeNodeOwner::instance);
            BTreeTreeNode view(leaf, testKeys->description());
            if (!view.isLeaf() || view.usedBytes() <= 65536) leaf.release();
        }
        // Without this, a tree that never grew a leaf would leave nothing to move down and the
        // test would miss its subject.
        ASSERT_FALSE(leaf.isEmpty());
        // The child's reference lies in the root page, so the root is released only after the leaf
        // is latched.
        root.release();
        // The size asked for is smaller than the content, so the new page must be chosen by what
        // the node really holds.
        btreesplit::moveDown(*partition, leaf, partition->minimumNodeSize);
    }
    EXPECT_EQ(expectSound(), 2u);
    auto entries = btreetreetest::scanTree(*partition, *testKeys);
    ASSERT_EQ(entries.size(), 2u);
    for (uint64_t n = 0; n < 2; ++n) EXPECT_EQ(get<string>(entries[n].columns[0]), numberedString(n, 50000));
}
//---------------------------------------------------------------------------
TEST_F(BTreeTreeTest, PagesThatTakeEntriesOverRiseAboveTheSourceLsn) {
    // LSNs rise per page and per thread, not globally: a page that takes
    // entries over rises above the LSNs their records left on the source,
    // as if a thread far ahead had logged them, so that a rollback still
    // undoes a later change of an entry before its earlier ones
    struct Case {
        const char* name;
        // 100 entries stay in the root leaf, 4090 give two leaves
        int64_t entries;
        void (*move)(BTreeIndexPartition& partition, ExclusiveGuard& parent, ExclusiveGuard& leaf);
    };
    const Case cases[] = {
        {"split, new page takes the right part", 4090, [](BTreeIndexPartition& partition, ExclusiveGuard& parent, ExclusiveGuard& leaf) { btreesplit::splitLeaf(partition, parent, leaf, 1000, partition.minimumNodeSize, true); }},
        {"split, new page takes the left part", 4090, [](BTreeIndexPartition& partition, ExclusiveGuard& parent, ExclusiveGuard& leaf) { btreesplit::splitLeaf(partition, parent, leaf, 1000, partition.minimumNodeSize, false); }},
        {"growth", 4090, [](BTreeIndexPartition& partition, ExclusiveGuard& parent, ExclusiveGuard& leaf) { btreesplit::growLeaf(partition, parent, leaf, 0, 2 * partition.minimumNodeSize); }},
        {"root moved down", 100, [](BTreeIndexPartition& partition, ExclusiveGuard&, ExclusiveGuard& root) { btreesplit::moveDown(partition, root, partition.minimumNodeSize); }},
    };
    uint64_t sourceLsn = 0;
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        openIndex(TestKeys::int64Keys());
        // With 4090 entries the last insert overflows the root leaf, which then splits into 0 ..
        // 2043 and the rest. Child 0 is thus the source with 2044 entries, and a split at 1000
        // divides it into 1000 and 1044.
        for (int64_t n = 0; n < test.entries; ++n) insert({n}, uint64_t(n) + 1);
        // Above every LSN the earlier cases left to the test thread
        sourceLsn += uint64_t(1) << 40;
        {
            ExclusiveGuard parent, leaf;
            fixExclusive(partition->root, parent, &BTreeNodeOwner::instance);
            // In the case with 100 entries the root itself is the source. Its guard moves to leaf
            // and parent stays empty, which suits that case, as its function ignores the parent.
            if (BTreeTreeNode(parent, testKeys->description()).isLeaf()) leaf = std::move(parent);
            else fixExclusive(BTreeTreeNode(parent, testKeys->description()).child(0), leaf, &BTreeNodeOwner::instance);
            ASSERT_TRUE(BTreeTreeNode(leaf, testKeys->description()).isLeaf());
            // Raises the source far above what this thread has logged, so a target page that
            // merely took the thread's next LSN would stay below it and fail the comparison. Each
            // round adds another 1 << 40, because the previous round lifted the thread's own LSNs.
            leaf.setPageLsn(sourceLsn);
            test.move(*partition, parent, leaf);
        }
        // The source leaf held 0 .. 2043, or all 100
        EXPECT_GT(btreetreetest::lowestLeafLsnBelow(*partition, *testKeys, 2044), sourceLsn);
        EXPECT_EQ(expectSound(), uint64_t(test.entries));
    }
}
//---------------------------------------------------------------------------
TEST(BTreeTreeCrash, SplitsAreRedoneAfterACrash) {
    btreetreetest::CrashTestTree tree;
    const uint64_t count = 20000;
    vector<uint64_t> order(count);
    for (uint64_t i = 0; i < count; ++i) order[i] = i;
    shuffle(order.begin(), order.end(), mt19937_64(7));
    tree.runAndCrash(
        [&] {
            // Local to the run, so no position remembered from before the crash is used after
            // reopening.
            DescentPath path;
            for (uint64_t n : order) btreetreetest::insertKey(tree.partition(), path, tree.testKeys->key({int64_t(n)}, n + 1).data());
        },
        [] {}, 0);
    // From here on the tree consists of what recovery restored, and partition() has to be asked
    // again.
    tree.reopen();
    tree.inTransaction([&] {
        auto result = verifyBTree(tree.partition());
        EXPECT_TRUE(result.isSound()) << result.fault;
        EXPECT_EQ(result.liveEntries, count);
        // Full leaves would need at least 5 for 20000 entries of 16 bytes. More than that shows
        // that splits in random order left leaves partly empty and were really part of the
        // recovered work.
        EXPECT_GT(result.leaves, 5u);
        auto entries = btreetreetest::scanTree(tree.partition(), *tree.testKeys);
        ASSERT_EQ(entries.size(), count);
        // The keys are 0 .. count - 1 without gaps, so entry i must hold i; a lost or repeated
        // entry shifts all that follow.
        for (uint64_t i = 0; i < count; ++i) ASSERT_EQ(entries[i].columns[0], TestValue(int64_t(i)));
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
