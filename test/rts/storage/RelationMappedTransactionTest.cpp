#include "MappedTestSupport.hpp"
#include "infra/osdep/FileTestSupport.hpp"
#include "infra/parallel/WaitTestSupport.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/TransactionLock.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationmappedtransactiontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::mappedtest;
using talvo::test::TemporaryDirectory;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A numbered (BigInt id, nullable Text) relation in files and two sessions'
/// transactions on one database
class MappedTransactionTest : public ::testing::Test {
    protected:
    TemporaryDirectory directory;
    string path = directory.file("db");
    MappedTable table{numberedColumns};
    unique_ptr<RelationMapped> relation = table.open(path, false);
    Database database{nullptr};
    Transaction first{&database}, second{&database};

    /// Appends the numbered rows begin .. end - 1 in a transaction
    void append(Transaction& transaction, uint64_t begin, uint64_t end, RelationMapped* target = nullptr) {
        TransactionContextScope scope(&transaction);
        insertNumbered(target ? *target : *relation, begin, end);
    }
    /// The tuples a scan in a transaction sees (null: none), every one checked
    uint64_t visible(Transaction* transaction, RelationMapped* target = nullptr) {
        TransactionContextScope scope(transaction);
        return expectNumbered(target ? *target : *relation);
    }
    /// The tuples the files hold when they are opened again, every one checked
    uint64_t reopened() {
        auto again = table.open(path, true);
        return visible(nullptr, again.get());
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(MappedTransactionTest, UncommittedRowsAreSeenOnlyByTheirTransaction) {
    first.beginBlock();
    second.beginBlock();
    append(first, 0, 10);
    EXPECT_EQ(visible(&first), 10u);
    EXPECT_EQ(visible(&second), 0u);
    EXPECT_EQ(visible(nullptr), 0u);
    EXPECT_EQ(relation->tupleCount(), 0u);
    // A crash now: the files count none of them
    EXPECT_EQ(reopened(), 0u);
    first.commitBlock();
    EXPECT_EQ(visible(&second), 10u);
    EXPECT_EQ(relation->durableTupleCount(), 10u);
    EXPECT_EQ(reopened(), 10u);
    second.commitBlock();
}
//---------------------------------------------------------------------------
TEST_F(MappedTransactionTest, RollbackAndFailedStatementsLeaveNoRows) {
    first.beginBlock();
    append(first, 0, 5);
    first.commitBlock();
    // ROLLBACK of a block: rows and long strings are cut back
    first.beginBlock();
    append(first, 5, 70000);
    EXPECT_EQ(visible(&first), 70000u);
    first.rollbackBlock();
    EXPECT_EQ(visible(&second), 5u);
    // A failed statement of an implicit transaction
    first.startStatement();
    append(first, 5, 9);
    first.abortStatement();
    EXPECT_EQ(first.getState(), TransactionState::Idle);
    // A failed statement in a block, then COMMIT of the aborted block
    first.beginBlock();
    append(first, 5, 7);
    first.abortStatement();
    first.commitBlock();
    EXPECT_EQ(visible(&second), 5u);
    // The places of the removed rows and strings are taken again
    second.startStatement();
    append(second, 5, 12);
    second.commitIfActive();
    EXPECT_EQ(visible(&first), 12u);
    EXPECT_EQ(reopened(), 12u);
}
//---------------------------------------------------------------------------
TEST_F(MappedTransactionTest, AStatementReadsTheRowsOfItsStart) {
    first.beginBlock();
    append(first, 0, 10);
    {
        // While the statement's writers are set up, its scans see none of
        // its own rows
        TransactionContextScope scope(&first);
        TestWriter outer(*relation);
        {
            TestWriter inner(*relation);
            for (uint64_t k = 10; k < 20; ++k) inner.insert(numberedTuple(*relation->layout, k).tuple);
            EXPECT_EQ(visible(&first), 10u);
        }
        EXPECT_EQ(visible(&first), 10u);
    }
    // The next statement sees them
    EXPECT_EQ(visible(&first), 20u);
    EXPECT_EQ(visible(&second), 0u);
    first.commitBlock();
    EXPECT_EQ(visible(&second), 20u);
}
//---------------------------------------------------------------------------
TEST_F(MappedTransactionTest, ASessionEndingInsideABlockLeavesNoRows) {
    auto third = make_unique<Transaction>(&database);
    third->beginBlock();
    append(*third, 0, 4);
    third.reset();
    EXPECT_EQ(visible(&first), 0u);
    // The relation is free for the next writer
    first.beginBlock();
    append(first, 0, 3);
    first.commitBlock();
    EXPECT_EQ(reopened(), 3u);
}
//---------------------------------------------------------------------------
TEST_F(MappedTransactionTest, WritersOfARelationAreSerialisedPerTransaction) {
    first.beginBlock();
    append(first, 0, 3);
    second.beginBlock();
    atomic<bool> appended{false};
    thread waiter([&] {
        append(second, 3, 6);
        appended = true;
    });
    ASSERT_TRUE(test::eventually([&] { return TransactionLock::isWaiting(&second); })) << "the second writer never waited";
    EXPECT_FALSE(appended);
    // The same transaction writes again without waiting
    append(first, 3, 3);
    first.commitBlock();
    waiter.join();
    EXPECT_TRUE(appended);
    EXPECT_EQ(visible(&second), 6u);
    EXPECT_EQ(visible(&first), 3u);
    second.commitBlock();
    EXPECT_EQ(reopened(), 6u);
}
//---------------------------------------------------------------------------
TEST_F(MappedTransactionTest, AWaitThatClosesACycleIsRefused) {
    auto other = table.open(directory.file("other"), false);
    first.beginBlock();
    second.beginBlock();
    append(first, 0, 1);
    append(second, 0, 1, other.get());
    // The second transaction waits for the first; the first rolls back, so
    // the second's row takes the first place
    thread waiter([&] { append(second, 0, 1); });
    ASSERT_TRUE(test::eventually([&] { return TransactionLock::isWaiting(&second); })) << "the second writer never waited";
    try {
        TransactionContextScope scope(&first);
        TestWriter writer(*other);
        ADD_FAILURE() << "no wait cycle found";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "40P01");
        EXPECT_STREQ(e.what(), "deadlock detected");
    }
    first.abortStatement();
    waiter.join();
    second.commitBlock();
    EXPECT_EQ(visible(&first), 1u);
    EXPECT_EQ(visible(&first, other.get()), 1u);
}
//---------------------------------------------------------------------------
TEST_F(MappedTransactionTest, ACanceledTransactionStopsWaiting) {
    first.beginBlock();
    append(first, 0, 1);
    second.beginBlock();
    string state;
    thread waiter([&] {
        try {
            append(second, 1, 2);
        } catch (const RuntimeException& e) {
            state = e.sqlState();
        }
    });
    ASSERT_TRUE(test::eventually([&] { return TransactionLock::isWaiting(&second); })) << "the second writer never waited";
    second.cancel();
    waiter.join();
    EXPECT_EQ(state, "57014");
    second.abortStatement();
    first.commitBlock();
    EXPECT_EQ(reopened(), 1u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
