#include "TransactionTestSupport.hpp"
#include "rts/transaction/PageVersions.hpp"
#include "rts/transaction/VersionAllocator.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace pageversionstest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Version tables changed inside a running transaction
class PageVersionsTest : public ::testing::Test {
    protected:
    TestDatabase test;
    Transaction transaction{&test.database};
    TransactionContextScope scope{&transaction};
    /// Records that stand for committed versions; never linked twice
    VersionAllocator allocator;

    void SetUp() override { transaction.startStatement(); }
    void TearDown() override { transaction.commitIfActive(); }

    /// A record stamped with a commit timestamp
    VersionRecord* committedRecord(uint64_t timestamp) { return allocator.allocate(timestamp, 0); }
    /// Ends the current transaction after committing a change elsewhere, and
    /// starts the next one
    void commitElsewhereAndRestart() {
        transaction.commitIfActive();
        Transaction other(&test.database);
        VersionedItem item;
        other.startStatement();
        item.write(other, 1);
        other.commitIfActive();
        transaction.startStatement();
    }
};
//---------------------------------------------------------------------------
TEST_F(PageVersionsTest, AddFindExtractInsert) {
    PageVersions versions;
    EXPECT_TRUE(versions.isEmpty());
    VersionRecord* first = committedRecord(1);
    VersionRecord* second = committedRecord(2);
    versions.addVersion(17, first);
    versions.addVersion(17, second);
    versions.addVersion(1ull << 59, committedRecord(3));
    EXPECT_EQ(versions.chainCount(), 2u);
    VersionChain* chain = versions.find(17);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->first(), second);
    EXPECT_EQ(first->chain.load(), chain);
    EXPECT_EQ(versions.find(18), nullptr);

    // Moving a chain to another page keeps its cell, which records point to
    EXPECT_EQ(versions.extract(99), nullptr);
    VersionChain* moved = versions.extract(17);
    EXPECT_EQ(moved, chain);
    EXPECT_EQ(versions.find(17), nullptr);
    PageVersions other;
    other.insert(17, moved);
    EXPECT_EQ(other.find(17), chain);
    // A present key keeps its own cell
    other.insert(17, new VersionChain);
    EXPECT_EQ(other.find(17), chain);
    EXPECT_EQ(other.chainCount(), 1u);
}
//---------------------------------------------------------------------------
TEST_F(PageVersionsTest, DropOwnChainTakesOnlyChainsOfTheWritersRecords) {
    const uint64_t writer = 1ull << 63 | 5;
    PageVersions versions;
    // Key 1: two records of the writer; key 2: the writer's record on a
    // committed one; key 3: a record of another writer
    VersionRecord* own[2] = {allocator.allocate(writer, 0), allocator.allocate(writer, 0)};
    versions.addVersion(1, own[0]);
    versions.addVersion(1, own[1]);
    versions.addVersion(2, committedRecord(4));
    versions.addVersion(2, allocator.allocate(writer, 0));
    versions.addVersion(3, allocator.allocate(writer + 1, 0));
    EXPECT_FALSE(versions.dropOwnChain(9, writer));
    EXPECT_FALSE(versions.dropOwnChain(2, writer));
    EXPECT_FALSE(versions.dropOwnChain(3, writer));
    EXPECT_EQ(versions.chainCount(), 3u);
    EXPECT_TRUE(versions.dropOwnChain(1, writer));
    EXPECT_EQ(versions.find(1), nullptr);
    // The records stay with their allocator, cut loose from the freed cell
    EXPECT_EQ(own[0]->chain.load(), nullptr);
    EXPECT_EQ(own[1]->chain.load(), nullptr);
    EXPECT_EQ(versions.chainCount(), 2u);
    // The last chain leaves an empty table that takes new keys again
    EXPECT_TRUE(versions.dropOwnChain(3, writer + 1));
    EXPECT_FALSE(versions.isEmpty());
    EXPECT_NE(versions.find(2), nullptr);
    PageVersions single;
    single.addVersion(7, allocator.allocate(writer, 0));
    EXPECT_TRUE(single.dropOwnChain(7, writer));
    EXPECT_TRUE(single.isEmpty());
    single.addVersion(8, allocator.allocate(writer, 0));
    EXPECT_NE(single.find(8), nullptr);
}
//---------------------------------------------------------------------------
TEST_F(PageVersionsTest, MergeTakesEntriesAndRetiredCells) {
    PageVersions left, right;
    left.addVersion(1, committedRecord(1));
    right.addVersion(2, committedRecord(1));
    right.addVersion(3, committedRecord(1));
    // An emptied chain of the right table is retired at its next prune
    right.find(3)->prune(2);
    commitElsewhereAndRestart();
    EXPECT_FALSE(right.prune());
    EXPECT_EQ(right.retiredCount(), 1u);
    VersionChain* two = right.find(2);
    left.merge(right);
    EXPECT_TRUE(right.isEmpty());
    EXPECT_EQ(left.chainCount(), 2u);
    EXPECT_EQ(left.find(2), two);
    EXPECT_EQ(left.retiredCount(), 1u);
}
//---------------------------------------------------------------------------
TEST_F(PageVersionsTest, PruneRetiresEmptyChainsAfterACommitAndFreesThemLater) {
    PageVersions versions;
    versions.addVersion(5, committedRecord(1));
    versions.find(5)->prune(2);
    // No commit since the table was last pruned (never): the last commit
    // timestamp is 0, so the empty chain stays
    EXPECT_FALSE(versions.prune());
    EXPECT_EQ(versions.chainCount(), 1u);

    commitElsewhereAndRestart();
    uint64_t retireId = test.manager().getNextTransactionId();
    EXPECT_FALSE(versions.prune()) << "a retired cell is still held";
    EXPECT_EQ(versions.chainCount(), 0u);
    EXPECT_EQ(versions.retiredCount(), 1u);
    // This transaction registered before the retirement: it may hold the cell
    EXPECT_LT(transaction.getOldestActiveAtStart(), retireId);

    // Once the oldest active transaction at registration reaches the retire
    // id, the cell is freed and the table is useless
    transaction.commitIfActive();
    transaction.startStatement();
    EXPECT_EQ(transaction.getOldestActiveAtStart(), retireId);
    EXPECT_TRUE(versions.prune());
    EXPECT_TRUE(versions.isEmpty());
}
//---------------------------------------------------------------------------
TEST_F(PageVersionsTest, NewKeyPrunesFirstNonEmptyChainsStay) {
    PageVersions versions;
    versions.addVersion(1, committedRecord(1));
    versions.addVersion(2, committedRecord(1));
    versions.find(1)->prune(2);
    commitElsewhereAndRestart();
    versions.addVersion(3, committedRecord(2));
    EXPECT_EQ(versions.find(1), nullptr);
    EXPECT_NE(versions.find(2), nullptr);
    EXPECT_EQ(versions.chainCount(), 2u);
    EXPECT_EQ(versions.retiredCount(), 1u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
