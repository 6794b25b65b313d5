/*
 * Checks which tuple ids B-tree lookups return, and how the iterators and leaf latches behave
 * during and after them. The tests open an index over test keys, insert entries and compare the
 * ids found with ids worked out independently. A lookup runs from setup through lookup and
 * lookupNext to its destruction, either inside a helper that collects the ids or by hand where a
 * test needs the accessors or a leaf that stays latched. The released leaf remains remembered in
 * the thread's state, which some tests rely on. The last test uses a tree fixture instead, as it
 * has to reach single nodes.
 */
#include "rts/index/BTreeLookupIterator.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/index/BTreeDescent.hpp"
#include "rts/index/BTreeOperationsTestSupport.hpp"
#include "rts/index/BTreeTestSupport.hpp"
#include "rts/index/BTreeTreeTestSupport.hpp"
#include "rts/index/BTreeVerify.hpp"
#include "rts/transaction/SystemTransaction.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace btreelookupiteratortest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::btreeoperationstest;
using namespace talvo::btreetest;
using talvo::btreetreetest::BTreeTreeTest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// An index over test keys
class BTreeLookupIteratorTest : public BTreeOperationsTest {
    protected:
    /// The test keys
    unique_ptr<TestKeys> testKeys;

    /// Opens an index over keys with a number of partition slots
    void open(unique_ptr<TestKeys> keys, uint32_t slots = 1) {
        // The index is opened with the description of the keys the fixture holds, so the member is
        // set first; the parameter is empty after the move.
        testKeys = std::move(keys);
        openIndex(testKeys->description(), slots);
    }
    /// Inserts a key into a partition
    void insert(const vector<TestValue>& values, uint64_t tupleId, uint32_t partitionNumber = 0) { partition(partitionNumber).insert(testKeys->key(values, tupleId).data()); }
    /// The tuple ids a lookup returns
    vector<uint64_t> find(const vector<TestValue>& values, uint32_t searchAttributes, uint32_t matchAttributes) {
        // A key needs a value for each column, so missing ones are filled with 0. Callers keep
        // searchAttributes within the values they pass, so the filler does not take part in the
        // comparison.
        vector<TestValue> padded = values;
        padded.resize(testKeys->keyColumns().size(), TestValue(int64_t(0)));
        return lookupAll(*index, &partition(), testKeys->key(padded, 0).data(), searchAttributes, matchAttributes).tupleIds;
    }
    /// A sequence of tuple ids
    static vector<uint64_t> range(uint64_t from, uint64_t to) {
        // The upper end is exclusive: range(2, 5) gives 2, 3 and 4.
        vector<uint64_t> result;
        for (uint64_t i = from; i < to; ++i) result.push_back(i);
        return result;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(BTreeLookupIteratorTest, NullPartitionAndEmptyTreeFindNothing) {
    open(TestKeys::int64Keys(), 1024);
    auto key = testKeys->key({int64_t(1)}, 0);
    // This lookup comes before partition(5) is called below, so it gets whatever lookupPartition
    // returns for a slot the test has not used yet.
    EXPECT_TRUE(lookupAll(*index, PartitionedIndex::lookupPartition(index.get(), 5), key.data(), 1, 1).tupleIds.empty());
    // A lookup does not create the root of a partition without a tree
    EXPECT_TRUE(lookupAll(*index, &partition(5), key.data(), 1, 1).tupleIds.empty());
    EXPECT_FALSE(partition(5).hasRoot());
}
//---------------------------------------------------------------------------
TEST_F(BTreeLookupIteratorTest, EqualEntriesContinueAcrossLeaves) {
    open(TestKeys::int64Keys());
    // Far more entries of value 5 than one leaf holds, between 4 and 6
    constexpr uint64_t count = 9000;
    // The tuple ids follow the key order: 1 for value 4, 2 to 9001 for value 5 and 9002 for value
    // 6. Expected results can thus be written as plain ranges.
    insert({int64_t(4)}, 1);
    for (uint64_t tid = 2; tid < count + 2; ++tid) insert({int64_t(5)}, tid);
    insert({int64_t(6)}, count + 2);
    nextStatement();
    struct Case {
        const char* name;
        int64_t value;
        // The first number says how many leading attributes position the lookup, the second how
        // many an entry must share with the key to be returned. With 1 and 0 the scan starts at
        // the value and runs to the end of the index; with 0 and 0 it returns everything.
        uint32_t searchAttributes, matchAttributes;
        vector<uint64_t> expected;
    };
    // The ranges are half-open, so count + 3 includes tuple id 9002, the entry of value 6, while
    // count + 2 stops at the last entry of value 5.
    vector<uint64_t> all = range(1, count + 3), fives = range(2, count + 2), fromFive = range(2, count + 3);
    const Case cases[] = {
        {"below", 4, 1, 1, {1}},
        {"across leaves", 5, 1, 1, fives},
        {"last", 6, 1, 1, {count + 2}},
        {"behind every entry", 7, 1, 1, {}},
        {"before every entry", 3, 1, 1, {}},
        {"range scan from 5", 5, 1, 0, fromFive},
        {"whole index", 0, 0, 0, all},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find({c.value}, c.searchAttributes, c.matchAttributes), c.expected);
    }
    // With all attributes a single entry, also from the remembered leaf
    auto key = testKeys->key({int64_t(5)}, 4000);
    // The tuple id counts as the attribute after the key columns, so two attributes name exactly
    // one of the 9000 equal values.
    EXPECT_EQ(lookupAll(*index, &partition(), key.data(), 2, 2).tupleIds, (vector<uint64_t>{4000}));
    // The next lookup can only start from a remembered leaf if this one left it behind. It asks
    // for 4001, the direct neighbour of 4000 in key order.
    EXPECT_FALSE(partition().threadState().leaf.isEmpty());
    key = testKeys->key({int64_t(5)}, 4001);
    EXPECT_EQ(lookupAll(*index, &partition(), key.data(), 2, 2).tupleIds, (vector<uint64_t>{4001}));
}
//---------------------------------------------------------------------------
TEST_F(BTreeLookupIteratorTest, LeadingColumnsMatchInTupleIdOrder) {
    open(TestKeys::twoColumnKeys());
    // (1, NULL) sorts behind every (1, b); NULLs compare equal
    for (uint64_t tid = 1; tid <= 300; ++tid) {
        // Tuple 17 gets (1, 3), as 17 % 7 is 3, and tuple 9 gets (1, NULL), as it is divisible by
        // 3.
        TestValue second = tid % 3 == 0 ? TestValue() : TestValue(int64_t(tid % 7));
        insert({int64_t(tid % 2), second}, tid);
    }
    nextStatement();
    vector<uint64_t> odd, oddThree, oddNull;
    // Odd tuple ids are those with 1 in the first column. Collecting them in ascending order gives
    // the order expected among entries with equal columns.
    for (uint64_t tid = 1; tid <= 300; tid += 2) {
        odd.push_back(tid);
        if (tid % 3 && tid % 7 == 3) oddThree.push_back(tid);
        if (tid % 3 == 0) oddNull.push_back(tid);
    }
    // The sort must be stable: ids with the same second value have to stay in ascending order, as
    // the index has them.
    auto byColumns = [](vector<uint64_t> tids, auto second) {
        stable_sort(tids.begin(), tids.end(), [&](uint64_t a, uint64_t b) { return second(a) < second(b); });
        return tids;
    };
    // Only the first column is searched, so the NULL in the key plays no part. The values of tid %
    // 7 end at 6, so 100 puts the NULL entries last.
    EXPECT_EQ(find({int64_t(1), TestValue()}, 1, 1), byColumns(odd, [](uint64_t tid) { return tid % 3 == 0 ? 100 : tid % 7; }));
    EXPECT_EQ(find({int64_t(1), int64_t(3)}, 2, 2), oddThree);
    // With two attributes the NULL is compared as well and finds the entries that hold NULL.
    EXPECT_EQ(find({int64_t(1), TestValue()}, 2, 2), oddNull);
    EXPECT_TRUE(find({int64_t(2), int64_t(3)}, 2, 2).empty());
}
//---------------------------------------------------------------------------
TEST_F(BTreeLookupIteratorTest, AccessorsReadTheCurrentEntry) {
    open(TestKeys::stringKeys(), 1024);
    const string longText = "a string longer than twelve bytes";
    // Both entries go into partition 3, so that the global tuple id below has a partition part
    // other than 0.
    insert({TestValue(longText)}, 5, 3);
    insert({TestValue(string("short"))}, 6, 3);
    nextStatement();
    auto key = testKeys->key({TestValue(longText)}, 0);
    BTreeIndexPartition::LookupIterator iterator;
    BTreeIndexPartition::setupLookup(index.get(), &iterator, 0, 0, 1, 1);
    ASSERT_TRUE(BTreeIndexPartition::lookup(&partition(3), &iterator, key.data()));
    // The partition number sits above bit 54 and the tuple id below it. The 1024 slots need ten
    // bits, which fill the 64-bit word.
    EXPECT_EQ(BTreeIndexPartition::LookupIterator::accessGlobalTid(&iterator), (uint64_t(3) << 54) + 5);
    EXPECT_EQ(BTreeIndexPartition::LookupIterator::accessVisibility(&iterator), 0);
    std::byte* begin = BTreeIndexPartition::LookupIterator::accessStringsBegin(&iterator);
    std::byte* end = BTreeIndexPartition::LookupIterator::accessStringsEnd(&iterator);
    // The string range spans 64 KB, and the attribute's offset counts from its beginning.
    EXPECT_EQ(end - begin, 65536);
    const std::byte* attribute = BTreeIndexPartition::LookupIterator::accessAttribute(&iterator, 0);
    uint32_t length;
    uint64_t offset;
    // The attribute holds its length in the first four bytes and, for this string of 33
    // characters, an offset at byte 8. Copying with memcpy makes no demand on the alignment of the
    // attribute.
    memcpy(&length, attribute, 4);
    memcpy(&offset, attribute + 8, 8);
    // These two checks have to stop the test on failure, as the string below is read with this
    // length and offset.
    ASSERT_EQ(length, longText.size());
    ASSERT_LE(offset + length, 65536u);
    EXPECT_EQ(string(reinterpret_cast<const char*>(begin + offset), length), longText);
    // The other entry, "short", differs in the searched attribute, so the lookup ends after one
    // match.
    EXPECT_FALSE(BTreeIndexPartition::lookupNext(&iterator));
    BTreeIndexPartition::destroyLookup(&iterator);
    // The released leaf is the thread's remembered one
    EXPECT_FALSE(partition(3).threadState().leaf.isEmpty());
    EXPECT_TRUE(iterator.leaf.isEmpty());
}
//---------------------------------------------------------------------------
TEST_F(BTreeLookupIteratorTest, RemovedEntriesAreSkipped) {
    open(TestKeys::int64Keys());
    insert({int64_t(5)}, 1);
    insert({int64_t(5)}, 3);
    nextStatement();
    // A rolled-back insert leaves a removed entry between the two
    insert({int64_t(5)}, 2);
    // The statement sees its own insert, which shows that the entry was really there before the
    // rollback.
    EXPECT_EQ(find({int64_t(5)}, 1, 1), (vector<uint64_t>{1, 2, 3}));
    transaction->abortStatement();
    // The rollback ends the statement, so another one is started for the second lookup.
    transaction->startStatement();
    EXPECT_EQ(find({int64_t(5)}, 1, 1), (vector<uint64_t>{1, 3}));
}
//---------------------------------------------------------------------------
TEST_F(BTreeLookupIteratorTest, MarkedEntriesOfALeafWithoutVersionsAreSkipped) {
    open(TestKeys::int64Keys());
    for (uint64_t tid = 1; tid <= 3; ++tid) insert({int64_t(5)}, tid);
    nextStatement();
    // The remove only marks the entry; its slot stays in the leaf, together with version
    // information for it.
    partition().remove(testKeys->key({int64_t(5)}, 2).data());
    nextStatement();
    // Once nobody needs the versions any more, the marked entry alone says it is gone
    ExclusiveGuard leaf;
    // The guard is copied so that the thread's remembered leaf stays in place while the copy is
    // upgraded.
    OptimisticGuard remembered;
    remembered.copyFrom(partition().threadState().leaf);
    ASSERT_TRUE(remembered.tryUpgradeToExclusive(leaf));
    // Without versions at this point the test would not show that the lookup manages once they are
    // gone.
    ASSERT_NE(leaf.getVersions(), nullptr);
    leaf.destroyVersions();
    // The lookup needs this leaf itself, so the exclusive latch must be given up first.
    leaf.release();
    EXPECT_EQ(find({int64_t(5)}, 1, 1), (vector<uint64_t>{1, 3}));
}
//---------------------------------------------------------------------------
TEST_F(BTreeLookupIteratorTest, AnInsertGivesUpTheLatchesItKeepsWhileALookupHoldsItsLeaf) {
    // A lookup keeps its leaf latched shared and waits for a page that the
    // inserting thread keeps latched between calls (a full-page insert's
    // leaf); the insert spun for ever at the lookup's leaf
    open(TestKeys::int64Keys(), 2);
    insert({int64_t(1)}, 1, 0);
    insert({int64_t(1)}, 2, 1);
    nextStatement();
    auto key = testKeys->key({int64_t(1)}, 0);
    DescentPath keptPath;
    ExclusiveGuard kept;
    // This descends as for an insert of tuple 3 but adds no entry; what counts is that the leaf of
    // partition 1 stays latched exclusively in kept.
    btreedescent::descendForInsert(partition(1), keptPath, testKeys->key({int64_t(1)}, 3).data(), 0, kept);
    // Registers how to give the latch up: the callback releases the guard passed to it. The guard
    // must therefore outlive the insert below.
    keptlatches::keep([](void* guard) { static_cast<ExclusiveGuard*>(guard)->release(); }, &kept);

    std::atomic<bool> holding{false}, done{false};
    std::vector<uint64_t> found;
    std::thread lookup([&] {
        OtherTransaction other(database);
        other.run([&] {
            // The iterators live in raw, suitably aligned memory: setupLookup prepares them and
            // destroyLookup ends them, so no constructor or destructor runs here by itself.
            alignas(BTreeIndexPartition::LookupIterator) std::byte first[sizeof(BTreeIndexPartition::LookupIterator)], second[sizeof(BTreeIndexPartition::LookupIterator)];
            auto* held = reinterpret_cast<BTreeIndexPartition::LookupIterator*>(first);
            auto* waiting = reinterpret_cast<BTreeIndexPartition::LookupIterator*>(second);
            BTreeIndexPartition::setupLookup(index.get(), held, false, false, 1, 1);
            BTreeIndexPartition::setupLookup(index.get(), waiting, false, false, 1, 1);
            // The iterator is not advanced or destroyed after its first match, so the leaf of
            // partition 0 stays latched shared.
            if (BTreeIndexPartition::lookup(&partition(0), held, key.data())) found.push_back(BTreeIndexPartition::LookupIterator::accessGlobalTid(held));
            // Set only once the leaf is held, so that the insert of the main thread is sure to
            // meet the latch.
            holding = true;
            // This waits for the leaf in kept until the main thread lets go of it.
            for (bool more = BTreeIndexPartition::lookup(&partition(1), waiting, key.data()); more; more = BTreeIndexPartition::lookupNext(waiting)) found.push_back(BTreeIndexPartition::LookupIterator::accessGlobalTid(waiting));
            BTreeIndexPartition::destroyLookup(waiting);
            BTreeIndexPartition::destroyLookup(held);
        });
    });
    std::thread watchdog([&] {
        // 600 waits of 100 ms give the threads about a minute.
        for (int waited = 0; waited < 600 && !done; ++waited) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (done) return;
        std::fprintf(stderr, "the insert and the lookup wait for each other\n");
        // Threads that wait for each other cannot be joined, so the process ends at once without
        // any cleanup.
        std::_Exit(1);
    });
    while (!holding) std::this_thread::yield();
    // The insert needs the leaf that the lookup holds. It has to release kept first; then the
    // lookup can finish partition 1, destroy both iterators and free the leaf of partition 0.
    insert({int64_t(1)}, 4, 0);
    lookup.join();
    // Set after the join, so the watchdog covers the end of the lookup thread as well as the
    // insert.
    done = true;
    watchdog.join();
    EXPECT_TRUE(kept.isEmpty());
    // One entry comes from each partition. Tuple 4 cannot appear, as the iterator on partition 0
    // is never advanced.
    EXPECT_EQ(found.size(), 2u);
    nextStatement();
    EXPECT_EQ(lookupAll(*index, &partition(0), key.data(), 1, 1).tupleIds, (vector<uint64_t>{1, 4}));
}
//---------------------------------------------------------------------------
TEST_F(BTreeTreeTest, MatchesGoOnBehindAnEmptyLeaf) {
    // Long distinct strings behind one value keep the nodes small but never
    // underfull, so no lookup merges them: three levels from 1500 entries
    openIndex(make_unique<TestKeys>(vector<TestColumn>{{TestColumnType::Int64}, {TestColumnType::String}}));
    // 100000 + tid has six digits for all 1500 entries, so the strings sort like the tuple ids and
    // the scan order is simply ascending.
    auto text = [](uint64_t tid) { return TestValue(to_string(100000 + tid) + string(3000, 'k')); };
    constexpr uint64_t count = 1500;
    for (uint64_t tid = 1; tid <= count; ++tid) insert({int64_t(5), text(tid)}, tid);
    // Empty the last leaf of the root's first child: a last child is never
    // offered for a merge, and leaves of value 5 follow it
    vector<uint64_t> emptied;
    {
        // The block ends before the removals, so that its shared latches are gone when they need
        // the leaf.
        SharedGuard root = latchRoot();
        ASSERT_GE(BTreeTreeNode(root, testKeys->description()).level(), 2u);
        SharedGuard inner;
        fixShared(BTreeTreeNode(root, testKeys->description()).child(0), inner, &BTreeNodeOwner::instance);
        BTreeTreeNode innerView(inner, testKeys->description());
        ASSERT_EQ(innerView.level(), 1u);
        SharedGuard last;
        // An inner node with count separators has count + 1 children, so index count is the last
        // one.
        fixShared(innerView.child(innerView.count()), last, &BTreeNodeOwner::instance);
        BTreeTreeNode leafView(last, testKeys->description());
        // The tid word can carry flags, so the mask leaves just the tuple id.
        for (uint32_t i = 0; i < leafView.count(); ++i) emptied.push_back(leafView.slotTid(i) & BTreeNode::tidMask);
    }
    ASSERT_FALSE(emptied.empty());
    for (uint64_t tid : emptied) remove({int64_t(5), text(tid)}, tid);
    {
        // Maintenance drops the removed entries
        SharedGuard root = latchRoot();
        SharedGuard inner;
        // The same way down as before, now with an exclusive latch on the leaf, because compacting
        // changes the page.
        fixShared(BTreeTreeNode(root, testKeys->description()).child(0), inner, &BTreeNodeOwner::instance);
        BTreeTreeNode innerView(inner, testKeys->description());
        ExclusiveGuard last;
        fixExclusive(innerView.child(innerView.count()), last, &BTreeNodeOwner::instance);
        SystemTransaction system;
        btreeLoggedChange<CompactLeafRecord>(partition->logTarget(), last);
        // The page change belongs to a system transaction of its own, and the page is marked with
        // what its commit returns.
        last.markModified(system.commit());
        // A leaf that still had entries, or had been merged away, would make the lookup below
        // prove nothing.
        ASSERT_EQ(BTreeTreeNode(last, testKeys->description()).count(), 0u);
    }
    // The tree must be sound even with an empty leaf in it, and the latches are released before it
    // is walked.
    auto sound = verifyBTree(*partition);
    ASSERT_TRUE(sound.isSound()) << sound.fault;

    vector<uint64_t> expected;
    for (uint64_t tid = 1; tid <= count; ++tid)
        if (find(emptied.begin(), emptied.end(), tid) == emptied.end()) expected.push_back(tid);
    // The largest remaining id lies behind the emptied ones, so a lookup that stopped at the empty
    // leaf would miss entries.
    ASSERT_GT(expected.back(), emptied.back()) << "entries must follow the emptied leaf";
    ASSERT_EQ(sound.liveEntries, expected.size());
    auto key = testKeys->key({int64_t(5), TestValue(string())}, 0);
    // One searched attribute matches all entries of value 5, so the lookup has to step over the
    // empty leaf and go on to the end.
    EXPECT_EQ(btreeoperationstest::lookupAll(*index, partition, key.data(), 1, 1).tupleIds, expected);
    // One past the value: nothing, also behind the empty leaf
    key = testKeys->key({int64_t(6), TestValue(string())}, 0);
    EXPECT_TRUE(btreeoperationstest::lookupAll(*index, partition, key.data(), 1, 1).tupleIds.empty());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
