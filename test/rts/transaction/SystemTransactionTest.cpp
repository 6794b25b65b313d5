/*
 * Runs system transactions inside a session's open transaction and checks what they leave in the
 * log, in the manager's lists and as the thread's current transaction. The fixture keeps the outer
 * transaction active while each test nests its own, then compares the durable records and the
 * oldest active id. A system transaction becomes current on construction, and the one before it is
 * current again after destruction, with or without a commit.
 */
#include "LogTestSupport.hpp"
#include "TransactionTestSupport.hpp"
#include "rts/transaction/SystemTransaction.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace systemtransactiontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A session's transaction on a logged database, current on the test thread
class SystemTransactionTest : public ::testing::Test {
    protected:
    // The order of these members matters: they are destroyed in reverse, so the scope ends first,
    // then the transaction, and the database they use goes last.
    TestDatabase test{"talvosystemtest"};
    Transaction outer{&test.database};
    TransactionContextScope scope{&outer};

    void SetUp() override { outer.startStatement(); }
    // Also runs after a test that has already committed outer, hence the commit only if active.
    void TearDown() override { outer.commitIfActive(); }

    /// Writes a statement record without finishing it: it stays pending
    static void writePending(Transaction& transaction, string_view payload) {
        // The payload's size is fixed when the record is begun, so the copy fills exactly the
        // space asked for.
        auto writer = transaction.beginLogRecord(LogRecordKind::CreateFunction, payload.size());
        memcpy(writer.payload(), payload.data(), payload.size());
        writer.assignLsn(noLsn);
    }
    /// The records durable so far
    vector<TestRecord> durableRecords() {
        // Waiting for the current ticket first makes an empty result meaningful: records still
        // pending are absent because they were not published, not because the log was slow.
        test.log->waitDurable(test.log->currentTicket());
        return readLog(*test.log);
    }
};
//---------------------------------------------------------------------------
TEST_F(SystemTransactionTest, CommitPublishesItsRecordsTogether) {
    uint64_t systemId;
    {
        SystemTransaction system(true);
        EXPECT_TRUE(system.isLogged());
        Transaction& inner = system.transaction();
        EXPECT_EQ(currentTransaction(), &inner);
        EXPECT_EQ(inner.getSystemTransaction(), &system);
        EXPECT_TRUE(inner.isSingleThreaded());
        EXPECT_EQ(inner.getState(), TransactionState::Block);
        EXPECT_EQ(inner.getDatabase(), &test.database);
        systemId = inner.getTransactionId();
        // Ids are handed out in ascending order, and outer got its id in SetUp.
        EXPECT_GT(systemId, outer.getTransactionId());
        // Registered in the thread's own list
        EXPECT_EQ(test.manager().localList().active.size(), 1u);

        writePending(inner, "split");
        writePending(inner, "link");
        EXPECT_FALSE(inner.threadState().versions) << "system transactions create no versions";
        EXPECT_TRUE(durableRecords().empty()) << "nothing is published before the commit";
        uint64_t ticket = system.commit();
        EXPECT_NE(ticket, 0u);
        EXPECT_EQ(test.manager().localList().active.size(), 0u);
        EXPECT_EQ(inner.getState(), TransactionState::Idle);
        test.log->waitDurable(ticket);
    }
    EXPECT_EQ(currentTransaction(), &outer);
    // The pending records appear in the order they were written, followed by the record with an
    // empty payload that the commit adds. All three carry the system transaction's id; outer
    // contributes none.
    EXPECT_EQ(durableRecords(), (vector<TestRecord>{{5, systemId, "split"}, {5, systemId, "link"}, {2, systemId, ""}}));
}
//---------------------------------------------------------------------------
TEST_F(SystemTransactionTest, NothingLoggedCommitsWithoutARecord) {
    {
        SystemTransaction system;
        EXPECT_FALSE(system.isLogged());
        // Ticket 0 means that there is no log record to wait for.
        EXPECT_EQ(system.commit(), 0u);
    }
    EXPECT_TRUE(durableRecords().empty());
    EXPECT_EQ(test.manager().oldestActiveId(), outer.getTransactionId());
}
//---------------------------------------------------------------------------
TEST_F(SystemTransactionTest, DestroyedWithoutCommitUnregisters) {
    // Read beforehand to show that the system transaction takes exactly the next id.
    uint64_t next = test.manager().getNextTransactionId();
    try {
        SystemTransaction system(true);
        EXPECT_EQ(system.transaction().getTransactionId(), next);
        // Leaves the block without a commit, so the destructor has to unregister the transaction
        // during unwinding, before the handler runs.
        throw runtime_error("change failed");
    } catch (const runtime_error&) {
    }
    EXPECT_EQ(currentTransaction(), &outer);
    EXPECT_EQ(test.manager().localList().active.size(), 0u);
    // While outer is active it holds the oldest active id down. Once it ends, that id can only
    // reach the next id if the abandoned system transaction is gone too.
    outer.commitIfActive();
    EXPECT_EQ(test.manager().oldestActiveId(), test.manager().getNextTransactionId());
}
//---------------------------------------------------------------------------
TEST_F(SystemTransactionTest, NestsInsideAnotherSystemTransaction) {
    SystemTransaction first;
    {
        SystemTransaction second(true);
        EXPECT_EQ(second.transaction().getSession(), first.transaction().getSession());
        EXPECT_EQ(currentTransaction(), &second.transaction());
        writePending(second.transaction(), "inner");
        second.commit();
    }
    EXPECT_EQ(currentTransaction(), &first.transaction());
    // The record logged by the nested transaction belongs to that one alone, so first still
    // commits with nothing logged.
    EXPECT_EQ(first.commit(), 0u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
