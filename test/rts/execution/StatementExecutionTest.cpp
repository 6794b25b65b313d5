/*
 * Checks how statement executions run in a caller's task group and what they leave behind in the
 * transaction. The usual path is runInGroup: run() adds work to the group, the group is scheduled
 * and waited for, and the reported error comes back, so assertions see the finished state.
 * NotingStatement notes the transaction state from inside execute(), which separates the state
 * during the run from the one after it. Tests that look at the group before it runs, or expect
 * run() itself to throw, use a group of their own. The query test supplies a ready plan made with
 * PlanBuilder.
 */
#include "rts/execution/StatementExecution.hpp"
#include "cts/codegen/algebra/driver/OutputTranslator.hpp"
#include "cts/codegen/algebra/driver/ResultAcceptor.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "infra/parallel/ParallelTestSupport.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "rts/database/Database.hpp"
#include "rts/execution/PlanTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace statementexecutiontest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::plantest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A result target without output
class SilentAcceptor final : public ResultAcceptor {
    public:
    // No translator is needed here: NotingStatement uses the acceptor for its address alone, and
    // the query comes with a finished plan.
    std::unique_ptr<OutputTranslator> createOutputTranslator(CompilationContext&, Pipeline*, QueryStatement&) override { return nullptr; }
};
//---------------------------------------------------------------------------
/// A statement without plan that notes its executions and the transaction state it ran in
class NotingStatement : public Statement {
    public:
    /// Transaction control?
    bool control = false;
    /// Fail with this SQLSTATE when set
    const char* failure = nullptr;
    /// The count it reports
    uint64_t count = 0;
    /// The transaction, to observe its state
    Transaction* transaction = nullptr;
    /// Executions
    std::atomic<int> executions{0};
    /// The transaction state during the last execution
    std::atomic<TransactionState> stateSeen{TransactionState::Idle};
    /// The execution context of the last execution
    std::atomic<ResultAcceptor*> contextSeen{nullptr};

    bool isTransactionControl() const override { return control; }
    uint64_t execute(ResultAcceptor& acceptor) override {
        // Everything is noted before the possible throw, so a failing execution is counted and
        // observed as well.
        ++executions;
        contextSeen = &acceptor;
        // The pointer is used unchecked, so each test must set transaction before the statement
        // executes.
        stateSeen = transaction->getState();
        if (failure) throw RuntimeException(packSqlState(failure), "statement failed on purpose");
        return count;
    }
};
//---------------------------------------------------------------------------
/// An execution that adds no task
class EmptyExecution final : public StatementExecution {
    public:
    using StatementExecution::StatementExecution;
    // Leaving the group untouched is the point: it brings about the empty group that
    // ExecutionWithoutTaskIsAnError expects to be refused.
    void start(Transaction* /*transaction*/, TaskGroup& /*group*/) override {}
    uint64_t result() override { return 0; }
};
//---------------------------------------------------------------------------
/// A query whose plan stores the result count 7
class SevenQuery final : public QueryStatement {
    public:
    // Returns 0 and not 7, so a result of 7 can only have come from the plan.
    uint64_t execute(ResultAcceptor& /*acceptor*/) override { return 0; }
};
//---------------------------------------------------------------------------
/// A database, a transaction on it and a caller's group per run
class StatementExecutionTest : public ::testing::Test {
    protected:
    /// The database
    Database database{nullptr};
    /// The transaction
    Transaction transaction{&database};
    /// The result target of the executions
    SilentAcceptor acceptor;

    /// Runs an execution in a caller's group to the group's end; the error the caller's group received, if any
    std::optional<RuntimeException> runInGroup(StatementExecution& execution) {
        test::RecordingGroup caller;
        execution.run(&transaction, caller);
        // run() comes first because it fills the group that is scheduled here. The wait must
        // follow before returning, since the group is a local object and its error is read only
        // after the tasks ended.
        scheduleTaskGroup(caller);
        caller.wait();
        return caller.reported;
    }
};
//---------------------------------------------------------------------------
TEST_F(StatementExecutionTest, StatementRunsInsideTheStatementBracket) {
    NotingStatement statement;
    statement.transaction = &transaction;
    statement.count = 12;
    // A separate acceptor, distinct from the fixture's, lets the address comparison below prove
    // that this very object reached execute().
    SilentAcceptor context;
    auto execution = statement.createExecution(context);
    auto error = runInGroup(*execution);
    ASSERT_FALSE(error) << error->what();
    EXPECT_EQ(statement.executions.load(), 1);
    EXPECT_EQ(statement.contextSeen.load(), &context);
    // Implicit during the run and Idle afterwards together show that a transaction was opened
    // around the statement and closed again.
    EXPECT_EQ(statement.stateSeen.load(), TransactionState::Implicit);
    EXPECT_EQ(transaction.getState(), TransactionState::Idle) << "the implicit transaction was not committed";
    EXPECT_EQ(execution->result(), 12u);
}
//---------------------------------------------------------------------------
TEST_F(StatementExecutionTest, TransactionControlRunsWithoutTheBracket) {
    NotingStatement statement;
    statement.transaction = &transaction;
    statement.control = true;
    auto execution = statement.createExecution(acceptor);
    // runInGroup would hide the moment between run() and scheduling, which the next two checks
    // look at.
    test::RecordingGroup caller;
    execution->run(&transaction, caller);
    EXPECT_NE(caller.peekNext(), nullptr) << "the task is not in the caller's group";
    EXPECT_EQ(transaction.getState(), TransactionState::Idle) << "the statement was started";
    scheduleTaskGroup(caller);
    caller.wait();
    EXPECT_EQ(statement.executions.load(), 1);
    // stateSeen starts out as Idle, so this check carries weight only together with the execution
    // count above it.
    EXPECT_EQ(statement.stateSeen.load(), TransactionState::Idle);
}
//---------------------------------------------------------------------------
TEST_F(StatementExecutionTest, FailureInABlockAbortsIt) {
    // With an explicit block open, the failure must leave the transaction Aborted; without one, as
    // in the first test, a statement ends in Idle.
    transaction.beginBlock();
    NotingStatement failing;
    failing.transaction = &transaction;
    failing.failure = "22012";
    auto execution = failing.createExecution(acceptor);
    auto error = runInGroup(*execution);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->sqlState(), "22012");
    EXPECT_EQ(transaction.getState(), TransactionState::Aborted);

    NotingStatement next;
    next.transaction = &transaction;
    auto nextExecution = next.createExecution(acceptor);
    test::RecordingGroup caller;
    try {
        // The refusal is thrown by run() itself in the calling thread and not reported through the
        // group, hence the try block in place of runInGroup.
        nextExecution->run(&transaction, caller);
        // FAIL records the failure and returns from the test without throwing, so the handler
        // below does not catch it.
        FAIL() << "no error in the aborted block";
    } catch (const RuntimeException& raised) {
        EXPECT_EQ(raised.sqlState(), "25P02");
        EXPECT_STREQ(raised.what(), "current transaction is aborted, commands ignored until end of transaction block");
    }
    // An empty group shows that the refusal came before any work was added, so there is nothing to
    // schedule or wait for.
    EXPECT_EQ(caller.peekNext(), nullptr) << "a task was added";
    // Ends the block opened at the top, so the fixture's transaction is not torn down inside an
    // aborted block.
    transaction.rollbackBlock();
}
//---------------------------------------------------------------------------
TEST_F(StatementExecutionTest, ExecutionWithoutTaskIsAnError) {
    NotingStatement statement;
    statement.transaction = &transaction;
    // Constructed directly because createExecution would choose the execution class itself.
    EmptyExecution execution(statement, acceptor);
    test::RecordingGroup caller;
    try {
        execution.run(&transaction, caller);
        FAIL() << "no error for an empty completion group";
    } catch (const RuntimeException& raised) {
        EXPECT_EQ(raised.sqlState(), "XX000");
        EXPECT_STREQ(raised.what(), "may not flatten empty task group");
    }
    // No task exists that could end the statement, so the test ends it by hand.
    transaction.abortStatement();
}
//---------------------------------------------------------------------------
TEST_F(StatementExecutionTest, QueryRunsItsPlanWithTheNextRunNumbers) {
    SevenQuery query;
    PlanBuilder builder;
    builder.addConstantStep(1, 0);
    builder.addStep(2, [](PlanBuilder::Step& s) {
        s.state.elementAt(offsetof(GlobalStateHeader, resultCount) / 8, IRType(IRTypeKind::Int64)).store(IRType(IRTypeKind::Int64), IRValue(&s.codegen, s.i64(7)));
        return s.i32(0);
    });
    builder.addConstantStep(3, 0);
    query.plan = builder.finish();
    query.plan->stateSize = sizeof(GlobalStateHeader);
    // No step of this plan touches its local state, so one byte per slot is enough.
    query.plan->localStateSlotSize = 1;
    query.plan->initStateStep = 1;
    query.plan->firstStep = 2;
    query.plan->destroyStateStep = 3;
    query.plan->seed = 99;
    // Built for the acceptor: not compiled again
    query.plan->acceptorIdentity = acceptor.identity;
    // The count is raised for each run, so starting at 5 makes the two runs below number 6 and 7.
    query.runCount = 5;

    auto execution = query.createExecution(acceptor);
    // The cast gives access to the plan execution, whose header is inspected after each run.
    auto* queryExecution = dynamic_cast<QueryExecution*>(execution.get());
    ASSERT_NE(queryExecution, nullptr);
    // The same execution object is run twice, which shows that it can be reused and takes a fresh
    // run number each time.
    for (uint64_t runNumber : {6u, 7u}) {
        SCOPED_TRACE("run " + std::to_string(runNumber));
        auto error = runInGroup(*execution);
        ASSERT_FALSE(error) << error->what();
        EXPECT_EQ(query.runCount, runNumber);
        EXPECT_EQ(execution->result(), 7u);
        // The run number went into the random state
        GlobalStateHeader* header = queryExecution->getPlanExecution()->getHeader();
        // Unsigned products wrap modulo 2^64. The byte swap moves the low byte to the top, so 6
        // becomes 0x0600000000000000 and small run numbers also affect the high bits.
        uint64_t mixed = (runNumber * 0x9e3779b97f4a7c15ull) ^ (__builtin_bswap64(runNumber) * 0x9e3779b97f4a7c55ull);
        // 99 is the seed given to the plan above. The comparison after the run works because none
        // of the three steps changes randomState.
        EXPECT_EQ(header->randomState, mixed ^ 99);
        EXPECT_EQ(transaction.getState(), TransactionState::Idle);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
