/*
 * Builds real B-tree partitions, thins out their leaves and checks that compaction, finalising of
 * marked entries and merging of leaves happen where they should and lose nothing. Most tests do no
 * maintenance themselves: they insert and remove through the fixture, and a following scan
 * triggers the work as a side effect, so the scan has to come before the checks. Two helpers plant
 * states that ordinary inserts and removals do not give, by latching one leaf and logging a record
 * on it. One test calls the merge directly, and the last cuts the log after the merges and
 * recovers.
 */
#include "rts/index/BTreeMerge.hpp"
#include "rts/index/BTreeLogEntryRecords.hpp"
#include "rts/index/BTreeTreeTestSupport.hpp"
#include "rts/transaction/SystemTransaction.hpp"
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace btreemergetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::btreetest;
using talvo::btreetreetest::BTreeTreeTest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// An epoch no transaction sees yet
constexpr uint64_t futureEpoch = uint64_t(1) << 40;
//---------------------------------------------------------------------------
/// The leaf holding a key, latched exclusively, without preparation
ExclusiveGuard latchLeafOf(BTreeIndexPartition& partition, const TestKeys& keys, int64_t value) {
    // Descends with shared latches and takes the exclusive one only on the leaf itself. The result
    // also holds for a tree whose root is a leaf, so callers need not know whether a merge has
    // shrunk the tree.
    auto key = keys.key({value}, 0);
    ExclusiveGuard leaf;
    SharedGuard node;
    fixShared(partition.root, node, &BTreeNodeOwner::instance);
    if (BTreeTreeNode(node, keys.description()).isLeaf()) {
        // The shared latch on the root must go before the exclusive one is requested, or the
        // thread would wait for itself. The root's level is not read again afterwards, so this
        // relies on no other thread splitting the root in between.
        node.release();
        fixExclusive(partition.root, leaf, &BTreeNodeOwner::instance);
        return leaf;
    }
    while (true) {
        BTreeTreeNode view(node, keys.description());
        PageReference& child = view.child(BTreeSearch::innerUpperBoundTuple(keys.description(), view.getPage(), view.getPageSize(), key.data(), 1));
        // Children of a level 1 node are leaves, so this is the last step at which the latch mode
        // can still be chosen.
        if (view.level() == 1) {
            fixExclusive(child, leaf, &BTreeNodeOwner::instance);
            return leaf;
        }
        fixShared(child, node, &BTreeNodeOwner::instance);
    }
}
//---------------------------------------------------------------------------
/// Applies a record to a latched leaf in a system transaction
template <typename Record, typename... Args>
void applyToLeaf(BTreeIndexPartition& partition, ExclusiveGuard& leaf, Args... args) {
    // The caller keeps the leaf latched throughout. The change is logged first, and what the
    // commit returns goes to the guard to mark the page modified, so the commit cannot be moved
    // ahead of the change.
    SystemTransaction system;
    btreeLoggedChange<Record>(partition.logTarget(), leaf, args...);
    leaf.markModified(system.commit());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(BTreeTreeTest, RemovalsCompactAndMergeLeaves) {
    const int64_t count = 20000;
    for (int64_t n = 0; n < count; ++n) insert({n}, uint64_t(n) + 1);
    uint64_t leavesBefore = verifyBTree(*partition).leaves;
    // One key in 50 survives, 20000 / 50 = 400 in total. Entry i of a scan must then be key i *
    // 50, for example entry 3 is key 150. The second argument repeats the tid of the insert, n +
    // 1, as the tid is part of the key.
    for (int64_t n = 0; n < count; ++n)
        if (n % 50) remove({n}, uint64_t(n) + 1);
    // Lookups merge what the removals left underfull
    for (int round = 0; round < 3; ++round) {
        auto entries = btreetreetest::scanTree(*partition, *testKeys);
        ASSERT_EQ(entries.size(), uint64_t(count / 50));
        for (size_t i = 0; i < entries.size(); ++i) ASSERT_EQ(entries[i].columns[0], TestValue(int64_t(i * 50)));
    }
    auto result = verifyBTree(*partition);
    EXPECT_TRUE(result.isSound()) << result.fault;
    EXPECT_EQ(result.liveEntries, uint64_t(count / 50));
    EXPECT_LT(result.leaves, leavesBefore);
}
//---------------------------------------------------------------------------
TEST_F(BTreeTreeTest, LeafIsCompactedWhenMostEntriesAreRemoved) {
    struct Case {
        int removed;
        bool compacted;
    };
    // Both cases stay within a single root leaf. A removed entry keeps its slot until compaction,
    // which is due once more than half the slots are removed: 2 * 40 = 80 does not exceed 100, but
    // 2 * 60 = 120 does.
    for (auto test : {Case{40, false}, Case{60, true}}) {
        SCOPED_TRACE(test.removed);
        openIndex(TestKeys::int64Keys());
        for (int64_t n = 0; n < 100; ++n) insert({n}, uint64_t(n) + 1);
        for (int64_t n = 0; n < test.removed; ++n) remove({n}, uint64_t(n) + 1);
        auto entries = btreetreetest::scanTree(*partition, *testKeys);
        EXPECT_EQ(entries.size(), uint64_t(100 - test.removed));
        SharedGuard root = latchRoot();
        BTreeTreeNode leaf(root, testKeys->description());
        // Only a drop below 100 is demanded, not exactly 40 slots, so the test leaves open at
        // which removal the leaf was compacted and how many removed slots gathered after that.
        if (test.compacted) EXPECT_LT(leaf.count(), 100u);
        else EXPECT_EQ(leaf.count(), 100u);
        EXPECT_LE(2 * leaf.removedCount(), leaf.count());
    }
}
//---------------------------------------------------------------------------
TEST_F(BTreeTreeTest, MarkedEntriesWithoutVersionsAreFinalised) {
    struct Case {
        int marked;
        bool finalised;
    };
    // The limit lies at one marked entry in twenty: 5 of 100 is exactly 5 % and stays, 6 of 100
    // exceeds it.
    for (auto test : {Case{5, false}, Case{6, true}}) {
        SCOPED_TRACE(test.marked);
        openIndex(TestKeys::int64Keys());
        for (int64_t n = 0; n < 100; ++n) insert({n}, uint64_t(n) + 1);
        {
            // The block ends the exclusive latch before the scan below, which has to latch the
            // same leaf. Slots 0, 10, 20 and so on up to 50 are marked directly through log
            // records, so no transaction leaves versions behind for them.
            ExclusiveGuard leaf;
            fixExclusive(partition->root, leaf, &BTreeNodeOwner::instance);
            for (int i = 0; i < test.marked; ++i) applyToLeaf<MarkEntryRecord>(*partition, leaf, uint32_t(i * 10));
        }
        btreetreetest::scanTree(*partition, *testKeys);
        SharedGuard root = latchRoot();
        BTreeTreeNode leaf(root, testKeys->description());
        // Finalising takes the marked entries out of the leaf altogether: 100 - 6 = 94 slots
        // remain and the marked count returns to zero.
        EXPECT_EQ(leaf.count(), test.finalised ? 100u - test.marked : 100u);
        EXPECT_EQ(leaf.markedCount(), test.finalised ? 0u : uint32_t(test.marked));
    }
}
//---------------------------------------------------------------------------
TEST_F(BTreeTreeTest, LeafMergeKeepsTheBulkLoadEpochOfTheLeftEntries) {
    struct Case {
        const char* name;
        uint64_t leftEpoch;
        uint64_t rightEpoch;
        bool merged;
    };
    const Case cases[] = {
        {"left epoch, right none", futureEpoch, ~uint64_t(0), true},
        {"equal epochs", futureEpoch, futureEpoch, true},
        {"different epochs", futureEpoch, futureEpoch + 1, false},
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        openIndex(TestKeys::int64Keys());
        // Two leaves: 4089 entries and the rest
        for (int64_t n = 0; n < 4200; ++n) insert({n}, uint64_t(n) + 1);
        ASSERT_EQ(verifyBTree(*partition).leaves, 2u);
        for (auto [value, epoch] : {pair{int64_t(0), test.leftEpoch}, pair{int64_t(4100), test.rightEpoch}}) {
            // All bits set stands for a leaf without an epoch, which is how a fresh leaf is
            // formatted, so there is nothing to log.
            if (epoch == ~uint64_t(0)) continue;
            ExclusiveGuard leaf = latchLeafOf(*partition, *testKeys, value);
            applyToLeaf<SetBulkLoadEpochRecord>(*partition, leaf, epoch);
            // The entries count as inserted under the epoch
            BTreeTreeNode view(leaf, testKeys->description());
            for (uint32_t i = 0; i < view.count(); ++i) {
                // The tid word is a handle onto the bytes in the page, so the assignment below
                // changes the entry in place. Only the epoch is logged, the flags are not.
                BTreeTidWord tid = BTreeNode::tidWordOf(testKeys->description(), view.getPage(), view.slot(i));
                tid = uint64_t(tid) | BTreeNode::insertedInEpochFlag;
            }
        }
        // Leave a few entries in each leaf
        for (int64_t n = 0; n < 4200; ++n)
            if (n % 100) remove({n}, uint64_t(n) + 1);
        btreetreetest::scanTree(*partition, *testKeys);
        btreetreetest::scanTree(*partition, *testKeys);
        auto result = verifyBTree(*partition);
        EXPECT_TRUE(result.isSound()) << result.fault;
        EXPECT_EQ(result.leaves, test.merged ? 1u : 2u);
        if (!test.merged) continue;
        ExclusiveGuard leaf = latchLeafOf(*partition, *testKeys, 0);
        BTreeTreeNode view(leaf, testKeys->description());
        EXPECT_EQ(view.bulkLoadEpoch(), test.leftEpoch);
        ASSERT_GT(view.count(), 0u);
        // Slot 0 is key 0 from the left leaf. Its flag refers to the epoch in the leaf header, so
        // flag and epoch must both come through the merge.
        EXPECT_TRUE(view.slotTid(0) & BTreeNode::insertedInEpochFlag);
    }
}
//---------------------------------------------------------------------------
TEST_F(BTreeTreeTest, LastLeafOfItsParentIsNotMerged) {
    for (int64_t n = 0; n < 4200; ++n) insert({n}, uint64_t(n) + 1);
    // Empty the right leaf: it has no right neighbour
    for (int64_t n = 4089; n < 4200; ++n) remove({n}, uint64_t(n) + 1);
    btreetreetest::scanTree(*partition, *testKeys);
    auto result = verifyBTree(*partition);
    EXPECT_TRUE(result.isSound()) << result.fault;
    EXPECT_EQ(result.leaves, 2u);
    EXPECT_EQ(result.liveEntries, 4089u);
}
//---------------------------------------------------------------------------
TEST_F(BTreeTreeTest, MergedLeafRisesAboveTheRightLeafLsn) {
    // The left leaf takes the right one's entries over and rises above the
    // LSNs their records left there, as if a thread far ahead had logged them
    constexpr uint64_t rightLsn = uint64_t(1) << 40;
    // Two leaves: 4089 entries and the rest; a few left in the first
    for (int64_t n = 0; n < 4200; ++n) insert({n}, uint64_t(n) + 1);
    for (int64_t n = 0; n < 4089; ++n)
        if (n % 100) remove({n}, uint64_t(n) + 1);
    ASSERT_EQ(verifyBTree(*partition).leaves, 2u);
    // The guard is a temporary, so the latch is gone at the end of this statement and cannot block
    // the merge.
    latchLeafOf(*partition, *testKeys, 4100).setPageLsn(rightLsn);
    OptimisticGuard parent, left, right;
    // The parent is fixed first because both children are reached through references inside its
    // page. No scan runs before this point, as it could merge the leaves before the direct call
    // does.
    fixOptimistic(partition->root, parent, &BTreeNodeOwner::instance);
    BTreeTreeNode parentView(parent, testKeys->description());
    ASSERT_TRUE(parent.tryFixChild(parentView.child(0), left));
    ASSERT_TRUE(parent.tryFixChild(parentView.child(1), right));
    ASSERT_TRUE(btreemerge::mergeLeaf(*partition, 0, parent, left, right));
    EXPECT_EQ(verifyBTree(*partition).leaves, 1u);
    EXPECT_GT(btreetreetest::lowestLeafLsnBelow(*partition, *testKeys, 4200), rightLsn);
    // The left leaf gives keys 0, 100 and so on to 4000, which is 41, and the right one all 111 of
    // its entries.
    EXPECT_EQ(expectSound(), uint64_t(41 + 111));
}
//---------------------------------------------------------------------------
TEST(BTreeTreeCrash, MergesCutAtAnyPointRecover) {
    // The merges and compactions of lookups run in system transactions that
    // do not wait for durability: a crash keeps any prefix of their records
    const int64_t count = 12000;
    // The values run from losing every record of the second step to a limit far beyond the log's
    // length, which cuts nothing.
    for (uint64_t keptBytes : {uint64_t(0), uint64_t(700), uint64_t(5000), uint64_t(40000), uint64_t(300000), ~uint64_t(0) >> 1}) {
        SCOPED_TRACE(keptBytes);
        btreetreetest::CrashTestTree tree;
        tree.runAndCrash(
            [&] {
                // This first step must survive every cut, as the checks after reopening expect its
                // 12000 / 40 = 300 entries each time. Only the merges of the second step may be
                // lost in part.
                DescentPath path;
                for (int64_t n = 0; n < count; ++n) btreetreetest::insertKey(tree.partition(), path, tree.testKeys->key({n}, uint64_t(n) + 1).data());
                for (int64_t n = 0; n < count; ++n)
                    if (n % 40) btreetreetest::removeKey(tree.partition(), path, tree.testKeys->key({n}, uint64_t(n) + 1).data());
            },
            [&] {
                uint64_t leavesBefore = verifyBTree(tree.partition()).leaves;
                for (int round = 0; round < 3; ++round) btreetreetest::scanTree(tree.partition(), *tree.testKeys);
                EXPECT_LT(verifyBTree(tree.partition()).leaves, leavesBefore);
            },
            keptBytes);
        tree.reopen();
        tree.inTransaction([&] {
            // The tree is verified before the scan because the scan may merge leaves itself and so
            // hide the state that recovery left.
            auto result = verifyBTree(tree.partition());
            EXPECT_TRUE(result.isSound()) << result.fault;
            EXPECT_EQ(result.liveEntries, uint64_t(count / 40));
            auto entries = btreetreetest::scanTree(tree.partition(), *tree.testKeys);
            ASSERT_EQ(entries.size(), uint64_t(count / 40));
            for (size_t i = 0; i < entries.size(); ++i) ASSERT_EQ(entries[i].columns[0], TestValue(int64_t(i * 40)));
        });
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
