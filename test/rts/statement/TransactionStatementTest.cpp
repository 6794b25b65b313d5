#include "rts/statement/TransactionStatement.hpp"
#include "StatementTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "test/rts/transaction/TransactionTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace transactionstatementtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
using talvo::statementtest::UnusedAcceptor;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A session's transaction and the statements that drive it
class TransactionStatementTest : public ::testing::Test {
    protected:
    /// The database without a log
    TestDatabase test;
    /// The session's transaction
    Transaction transaction{&test.database};
    /// The transaction is current while a test runs
    TransactionContextScope scope{&transaction};

    /// Runs an operation; "" or the SQLSTATE and message it raised
    string run(uint32_t operation, string name = {}) {
        TransactionStatement statement(operation, std::move(name));
        UnusedAcceptor acceptor;
        try {
            EXPECT_EQ(statement.execute(acceptor), 0u);
        } catch (const RuntimeException& e) {
            return e.sqlState() + " " + e.what();
        }
        return "";
    }
    /// A statement failed inside a block: the block is aborted
    void failStatement() {
        transaction.startStatement();
        transaction.abortStatement();
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TransactionStatementTest, KindsAndProperties) {
    const uint32_t kinds[] = {statementkind::Begin, statementkind::Commit, statementkind::Rollback, statementkind::Savepoint, statementkind::RollbackTo, statementkind::Release};
    for (uint32_t operation = 0; operation < 6; ++operation) {
        TransactionStatement statement(operation, "s");
        EXPECT_EQ(statement.getKind(), kinds[operation]);
        EXPECT_TRUE(statement.isTransactionControl());
        EXPECT_EQ(statement.getCategory(), 0u);
        EXPECT_FALSE(statement.returnsRows());
        EXPECT_FALSE(statement.readsClientData());
    }
}
//---------------------------------------------------------------------------
TEST_F(TransactionStatementTest, BeginCommitAndRollbackDriveTheTransaction) {
    EXPECT_EQ(run(TransactionStatement::Begin), "");
    EXPECT_EQ(transaction.getState(), TransactionState::Block);
    EXPECT_TRUE(transaction.isRegistered());
    EXPECT_EQ(run(TransactionStatement::Commit), "");
    EXPECT_EQ(transaction.getState(), TransactionState::Idle);
    EXPECT_FALSE(transaction.isRegistered());

    // BEGIN turns a running implicit transaction into a block
    transaction.startStatement();
    EXPECT_EQ(run(TransactionStatement::Begin), "");
    EXPECT_EQ(transaction.getState(), TransactionState::Block);
    EXPECT_EQ(run(TransactionStatement::Rollback), "");
    EXPECT_EQ(transaction.getState(), TransactionState::Idle);
    EXPECT_FALSE(transaction.isRegistered());

    // Without a transaction both end statements do nothing
    EXPECT_EQ(run(TransactionStatement::Commit), "");
    EXPECT_EQ(run(TransactionStatement::Rollback), "");
    EXPECT_EQ(transaction.getState(), TransactionState::Idle);
}
//---------------------------------------------------------------------------
TEST_F(TransactionStatementTest, BeginInsideABlockIsRefused) {
    run(TransactionStatement::Begin);
    // The refusal leaves the block as it was
    TransactionStatement begin(TransactionStatement::Begin, {});
    UnusedAcceptor acceptor;
    EXPECT_THROW(begin.execute(acceptor), RuntimeException);
    EXPECT_TRUE(begin.keptTransactionOnFailure());
    EXPECT_EQ(run(TransactionStatement::Begin), "25001 there is already an active transaction");
    EXPECT_EQ(transaction.getState(), TransactionState::Block);
    EXPECT_TRUE(transaction.isRegistered());
    // In a failed block the abort is reported first
    failStatement();
    EXPECT_EQ(run(TransactionStatement::Begin), "25P02 current transaction is aborted, commands ignored until end of transaction block");
    EXPECT_EQ(transaction.getState(), TransactionState::Aborted);
    run(TransactionStatement::Rollback);
    // A BEGIN that succeeds keeps nothing of an earlier refusal
    begin.execute(acceptor);
    EXPECT_FALSE(begin.keptTransactionOnFailure());
    run(TransactionStatement::Rollback);
}
//---------------------------------------------------------------------------
TEST_F(TransactionStatementTest, EndStatementsCloseAnAbortedBlock) {
    for (uint32_t end : {TransactionStatement::Commit, TransactionStatement::Rollback}) {
        run(TransactionStatement::Begin);
        failStatement();
        ASSERT_EQ(transaction.getState(), TransactionState::Aborted);
        // Nothing was committed: COMMIT answers as ROLLBACK does
        TransactionStatement statement(end, {});
        UnusedAcceptor acceptor;
        statement.execute(acceptor);
        EXPECT_EQ(statement.completionKind(), statementkind::Rollback);
        EXPECT_EQ(transaction.getState(), TransactionState::Idle);
        // The next statement starts an implicit transaction
        transaction.startStatement();
        EXPECT_EQ(transaction.getState(), TransactionState::Implicit);
        transaction.commitIfActive();
    }
}
//---------------------------------------------------------------------------
TEST_F(TransactionStatementTest, SavepointsAreRefused) {
    // SAVEPOINT leaves the block active; ROLLBACK TO and RELEASE fail it, as
    // their client meant to undo or keep a part of it
    struct Case {
        uint32_t operation;
        TransactionState after;
    };
    for (const Case& c : {Case{TransactionStatement::Savepoint, TransactionState::Block}, Case{TransactionStatement::RollbackTo, TransactionState::Aborted}, Case{TransactionStatement::Release, TransactionState::Aborted}}) {
        SCOPED_TRACE(c.operation);
        run(TransactionStatement::Begin);
        EXPECT_EQ(run(c.operation, "a"), "0A000 savepoints not implemented yet");
        EXPECT_EQ(transaction.getState(), c.after);
        // Refused in the failed block too, which stays failed: only ROLLBACK
        // (or COMMIT) ends it
        if (transaction.getState() == TransactionState::Block) failStatement();
        EXPECT_EQ(run(c.operation, "a"), "0A000 savepoints not implemented yet");
        EXPECT_EQ(transaction.getState(), TransactionState::Aborted);
        run(TransactionStatement::Rollback);
        EXPECT_EQ(transaction.getState(), TransactionState::Idle);
    }
    // Outside a block there is nothing to fail
    EXPECT_EQ(run(TransactionStatement::Savepoint, "a"), "0A000 savepoints not implemented yet");
    EXPECT_EQ(transaction.getState(), TransactionState::Idle);
}
//---------------------------------------------------------------------------
TEST_F(TransactionStatementTest, CommitAnswersWhatItDid) {
    TransactionStatement commit(TransactionStatement::Commit, {});
    UnusedAcceptor acceptor;
    run(TransactionStatement::Begin);
    commit.execute(acceptor);
    EXPECT_EQ(commit.completionKind(), statementkind::Commit);
    run(TransactionStatement::Begin);
    failStatement();
    commit.execute(acceptor);
    EXPECT_EQ(commit.completionKind(), statementkind::Rollback);
    // The same statement run again answers for its new run
    run(TransactionStatement::Begin);
    commit.execute(acceptor);
    EXPECT_EQ(commit.completionKind(), statementkind::Commit);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
