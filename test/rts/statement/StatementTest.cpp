#include "rts/statement/Statement.hpp"
#include "cts/codegen/algebra/OutputTranslator.hpp"
#include "cts/codegen/algebra/ResultAcceptor.hpp"
#include "infra/parallel/ParallelTestSupport.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/statement/CatalogStatement.hpp"
#include "rts/statement/VacuumStatement.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace statementtest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A result target without output
class QuietAcceptor final : public ResultAcceptor {
    public:
    std::unique_ptr<OutputTranslator> createOutputTranslator(CompilationContext&, Pipeline*, QueryStatement&) override { return nullptr; }
};
//---------------------------------------------------------------------------
/// A statement without plan that counts its executions and may fail
class CountingStatement final : public Statement {
    public:
    /// Fail with this SQLSTATE when set
    const char* failure = nullptr;
    /// Executions
    std::atomic<int> executions{0};

    uint32_t getKind() const override { return statementkind::Vacuum; }
    uint64_t execute(ResultAcceptor&) override {
        ++executions;
        if (failure) throw RuntimeException(packSqlState(failure), "failed on purpose");
        return 42;
    }
};
//---------------------------------------------------------------------------
/// An in-memory database with a transaction current on the test's thread
class StatementTest : public ::testing::Test {
    protected:
    /// The database
    Database database{nullptr};
    /// The transaction
    Transaction transaction{&database};
    /// Makes it current
    TransactionContextScope scope{&transaction};
    /// The acceptor
    QuietAcceptor acceptor;

    void SetUp() override { database.createInMemory(); }
    void TearDown() override { transaction.commitIfActive(); }
};
//---------------------------------------------------------------------------
/// A task that calls executeAndWait on a worker and keeps the error
class WaitingTask final : public Task {
    public:
    /// The statement
    Statement& statement;
    /// The acceptor
    ResultAcceptor& acceptor;
    /// The SQLSTATE raised
    std::string sqlState;
    /// The message raised
    std::string message;

    /// Constructor
    WaitingTask(Statement& statement, ResultAcceptor& acceptor, Transaction* transaction) : Task(transaction), statement(statement), acceptor(acceptor) {}
    void body() override {
        try {
            statement.executeAndWait(acceptor, false);
        } catch (const RuntimeException& error) {
            sqlState = error.sqlState();
            message = error.what();
        }
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(StatementTest, ExecuteAndWaitReturnsTheCountAndCommitsTheImplicitTransaction) {
    CountingStatement statement;
    EXPECT_EQ(statement.executeAndWait(acceptor, false), 42u);
    EXPECT_EQ(statement.executions.load(), 1);
    EXPECT_EQ(transaction.getState(), TransactionState::Idle);
}
//---------------------------------------------------------------------------
TEST_F(StatementTest, ExecuteAndWaitRaisesTheStatementsOwnError) {
    CountingStatement statement;
    statement.failure = "22012";
    try {
        statement.executeAndWait(acceptor, false);
        FAIL() << "no error";
    } catch (const RuntimeException& error) {
        EXPECT_EQ(error.sqlState(), "22012");
        EXPECT_STREQ(error.what(), "failed on purpose");
    }
    // The implicit transaction was rolled back; a block is left aborted
    EXPECT_EQ(transaction.getState(), TransactionState::Idle);
    transaction.beginBlock();
    EXPECT_THROW(statement.executeAndWait(acceptor, false), RuntimeException);
    EXPECT_EQ(transaction.getState(), TransactionState::Aborted);
    transaction.rollbackBlock();
}
//---------------------------------------------------------------------------
TEST_F(StatementTest, ExecuteAndWaitOnAWorkerFailsBeforeTheStatementStarts) {
    shutdownScheduler();
    CountingStatement statement;
    test::RecordingGroup group;
    WaitingTask task(statement, acceptor, &transaction);
    group.addTask(task);
    scheduleTaskGroup(group);
    group.wait();
    EXPECT_EQ(task.sqlState, "XX000");
    EXPECT_EQ(task.message, "synchronous execute not permitted on worker threads");
    EXPECT_EQ(statement.executions.load(), 0);
    shutdownScheduler();
}
//---------------------------------------------------------------------------
TEST_F(StatementTest, QueriesRunOnlyAsPlanExecutions) {
    QueryStatement query;
    try {
        query.execute(acceptor);
        FAIL() << "no error";
    } catch (const RuntimeException& error) {
        EXPECT_EQ(error.sqlState(), "XX000");
        EXPECT_STREQ(error.what(), "Statement cannot be executed without spawning scheduler tasks");
    }
}
//---------------------------------------------------------------------------
TEST_F(StatementTest, ReturnsRowsByKindAndFlag) {
    VacuumStatement vacuum(TableObjectId(), false, false, false, false, false);
    EXPECT_FALSE(vacuum.returnsRows());
    EXPECT_NE(dynamic_cast<CatalogStatement*>(&vacuum), nullptr);
    QueryStatement select(OperatorPtr(), {}, statementkind::Select, false);
    EXPECT_FALSE(select.returnsRows());
    EXPECT_EQ(select.getCategory(), 1u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
