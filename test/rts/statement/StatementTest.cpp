/*
 * Tests how statements are executed, from the plain Statement interface up to compiled queries.
 * The first group uses a statement that merely counts its runs, to pin down what executeAndWait
 * does with results, errors, transactions and worker threads. The second group runs real queries
 * over a table of 3000 rows and follows them through analysis, optimization, locking, compilation,
 * execution and JSON. Nearly every step needs the transaction to be current on the calling thread,
 * hence the many short scopes, and a transaction has to end before the next part can start without
 * locks.
 */
#include "rts/database/InMemoryDatabase.hpp"
#include "QueryRunnerTestSupport.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/codegen/algebra/driver/OutputTranslator.hpp"
#include "cts/codegen/algebra/driver/ResultAcceptor.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "cts/sqlparser/SqlParser.hpp"
#include "infra/parallel/ParallelTestSupport.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/statement/CatalogStatement.hpp"
#include "rts/statement/TextResultAcceptor.hpp"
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
using namespace talvo::queryrunnertestsupport;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A result target without output
class QuietAcceptor final : public ResultAcceptor {
    public:
    // With no translator there is no output code, so this acceptor suits statements that run
    // without a plan.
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
    // Ignores the acceptor. The counter is atomic because the body need not run on the thread that
    // reads it.
    uint64_t execute(ResultAcceptor&) override {
        // Counted before the failure is raised, so a failed run counts as well; zero therefore
        // proves that the statement was never started.
        ++executions;
        if (failure) throw RuntimeException(packSqlState(failure), "failed on purpose");
        // An arbitrary row count that the caller must get back unchanged.
        return 42;
    }
};
//---------------------------------------------------------------------------
/// An in-memory database with a transaction current on the test's thread
class StatementTest : public ::testing::Test {
    protected:
    /// The database
    test::InMemoryDatabase database;
    /// The transaction
    Transaction transaction{&database};
    /// Makes it current
    TransactionContextScope scope{&transaction};
    /// The acceptor
    QuietAcceptor acceptor;

    // Runs before the members are destroyed, so the scope still makes the transaction current
    // during the commit.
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
    // The error is stored in the task because the test reads it on another thread after the group
    // has finished. Statement and acceptor are held by reference and must outlive the task.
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
    // Idle shows that executeAndWait itself ended the implicit transaction; the test never
    // commits.
    EXPECT_EQ(transaction.getState(), TransactionState::Idle);
}
//---------------------------------------------------------------------------
TEST_F(StatementTest, ExecuteAndWaitRaisesTheStatementsOwnError) {
    CountingStatement statement;
    // 22012 is the SQLSTATE for division by zero; any code other than that of an internal error
    // would show that the statement's own error comes through.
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
    // The same failing statement runs again, now inside an explicit block. That block belongs to
    // the client, so the error may only mark it as aborted, not end it.
    transaction.beginBlock();
    EXPECT_THROW(statement.executeAndWait(acceptor, false), RuntimeException);
    EXPECT_EQ(transaction.getState(), TransactionState::Aborted);
    // An aborted block stays open until it is rolled back, and it has to be closed before the
    // fixture's final commit.
    transaction.rollbackBlock();
}
//---------------------------------------------------------------------------
TEST_F(StatementTest, ExecuteAndWaitOnAWorkerFailsBeforeTheStatementStarts) {
    // Begins with the scheduler stopped, so the group does not depend on what an earlier test left
    // running.
    shutdownScheduler();
    CountingStatement statement;
    test::RecordingGroup group;
    WaitingTask task(statement, acceptor, &transaction);
    group.addTask(task);
    scheduleTaskGroup(group);
    // The task's strings are plain members written by the worker, so they may be read only after
    // this wait.
    group.wait();
    EXPECT_EQ(task.sqlState, "XX000");
    EXPECT_EQ(task.message, "synchronous execute not permitted on worker threads");
    // The refusal comes before the statement's own code, so a call from a worker has no side
    // effects.
    EXPECT_EQ(statement.executions.load(), 0);
    // Stops the workers while the task, group and statement they used still exist.
    shutdownScheduler();
}
//---------------------------------------------------------------------------
TEST_F(StatementTest, QueriesRunOnlyAsPlanExecutions) {
    QueryStatement query;
    try {
        // Calls execute directly, past executeAndWait, which is the road a query does not support:
        // it has to run as an execution of its plan.
        query.execute(acceptor);
        FAIL() << "no error";
    } catch (const RuntimeException& error) {
        EXPECT_EQ(error.sqlState(), "XX000");
        EXPECT_STREQ(error.what(), "Statement cannot be executed without spawning scheduler tasks");
    }
}
//---------------------------------------------------------------------------
TEST_F(StatementTest, ReturnsRowsByKindAndFlag) {
    // A vacuum reports no rows by its kind alone; none of its flags is set here.
    VacuumStatement vacuum(TableObjectId(), false, false, false, false, false);
    EXPECT_FALSE(vacuum.returnsRows());
    EXPECT_NE(dynamic_cast<CatalogStatement*>(&vacuum), nullptr);
    // The kind is Select but the last argument is false, and the flag wins: no rows are returned.
    // The category still follows the kind.
    QueryStatement select(OperatorPtr(), {}, statementkind::Select, false);
    EXPECT_FALSE(select.returnsRows());
    EXPECT_EQ(select.getCategory(), 1u);
}
//---------------------------------------------------------------------------
/// Query statements analysed by the runner, over a table big(a integer)
class AnalysedQueryTest : public RunnerTest {
    protected:
    /// The collecting acceptor on the VM
    TextResultAcceptor acceptor{CompilationMode::Interpreted};

    // The base setup comes first because it puts the runner on the VM with one thread, and the
    // table must exist before the insert is analysed.
    void SetUp() override {
        RunnerTest::SetUp();
        createTable("big", {catalogtest::column("a", typeword::make(SqlTypeId::Integer))});
        std::string values = "INSERT INTO big VALUES ";
        // Builds one statement with the rows (0), (1) up to (2999). The tests below derive their
        // expected counts from this range.
        for (int row = 0; row < 3000; ++row) values += (row ? ", (" : "(") + std::to_string(row) + ")";
        runner.query(values);
    }
    /// The query statement of an analysis
    static QueryStatement& queryOf(AnalyzedStatement& runnable) { return dynamic_cast<QueryStatement&>(*runnable.statement); }
    /// The schema lock mode of the transaction
    uint32_t lockMode() const { return transaction.getSchemaLock().mode(); }
    /// Ends the transaction, releasing its locks
    void endTransaction() {
        TransactionContextScope scope(&transaction);
        // Commits only an implicit transaction. A block opened by a test is left alone and must be
        // rolled back there.
        if (transaction.getState() == TransactionState::Implicit) transaction.commitIfActive();
    }
};
//---------------------------------------------------------------------------
TEST_F(AnalysedQueryTest, ReadingTakesNoLockAndLargeModificationsTakeTheExclusiveOne) {
    // The lock level is fixed by the analysis, while the lock itself is taken by prepareExecution.
    // The test compares the two for a query, a small insert and a large one: levels 0, 1 and 2.
    AnalyzedStatement select = runner.analyze("SELECT a FROM big");
    EXPECT_EQ(queryOf(select).lockLevel, 0u);
    {
        TransactionContextScope scope(&transaction);
        // Preparing takes the lock and compiles the plan but runs nothing, so the table keeps its
        // 3000 rows throughout this test.
        queryOf(select).prepareExecution(acceptor);
    }
    EXPECT_EQ(lockMode(), SchemaLock::None);
    ASSERT_NE(queryOf(select).plan, nullptr);
    endTransaction();

    std::string values = "INSERT INTO big VALUES ";
    // 10001 rows, enough for level 2, where the single row of the small insert gets level 1.
    for (int row = 0; row < 10001; ++row) values += (row ? ", (" : "(") + std::to_string(row) + ")";
    AnalyzedStatement small = runner.analyze("INSERT INTO big VALUES (1)");
    EXPECT_EQ(queryOf(small).lockLevel, 1u);
    {
        TransactionContextScope scope(&transaction);
        queryOf(small).prepareExecution(acceptor);
    }
    EXPECT_EQ(lockMode(), SchemaLock::Shared);
    // Releases the shared lock, so the mode seen next comes from the large insert alone.
    endTransaction();

    // Run alone, the large insert is a bulk load under the exclusive lock
    AnalyzedStatement large = runner.analyze(values);
    // This one statement is prepared three times below, which shows when its plan is kept and when
    // it is replaced.
    QueryStatement& insert = queryOf(large);
    EXPECT_EQ(insert.lockLevel, 2u);
    {
        TransactionContextScope scope(&transaction);
        insert.prepareExecution(acceptor);
    }
    EXPECT_EQ(lockMode(), SchemaLock::Exclusive);
    ASSERT_NE(insert.plan, nullptr);
    // The plan records the lock it was compiled under, which lets a later preparation see whether
    // it still fits.
    EXPECT_EQ(insert.plan->compiledWithExclusiveLock, 1);
    endTransaction();

    // Inside a block it takes the shared lock and is compiled again, once
    TransactionContextScope scope(&transaction);
    transaction.beginBlock();
    insert.prepareExecution(acceptor);
    // Level 2 is therefore only a wish: the statement keeps it, but within a block the lock
    // granted is the shared one.
    EXPECT_EQ(lockMode(), SchemaLock::Shared);
    EXPECT_EQ(insert.plan->compiledWithExclusiveLock, 0);
    // Kept only to compare identity. The lock mode is the same the second time, so the plan must
    // be the same object and not a new compilation.
    ExecutionPlan* shared = insert.plan.get();
    insert.prepareExecution(acceptor);
    EXPECT_EQ(insert.plan.get(), shared);
    // The block was opened by hand, so endTransaction would not close it.
    transaction.rollbackBlock();
}
//---------------------------------------------------------------------------
TEST_F(AnalysedQueryTest, ExecuteAndWaitRunsSerialPlansInline) {
    AnalyzedStatement runnable = runner.analyze("SELECT 1 + 1");
    QueryStatement& query = queryOf(runnable);
    // Without a compiled plan: the scheduler's road, which commits
    EXPECT_EQ(runner.execute(query, acceptor), 1u);
    EXPECT_EQ(transaction.getState(), TransactionState::Idle);
    ASSERT_NE(query.plan, nullptr);
    // A precondition of the second half: only a serial plan may run inline when the second
    // argument of executeAndWait is false.
    ASSERT_TRUE(query.plan->singleThreaded);
    // Compiled and serial: inline, leaving the transaction to the caller
    {
        TransactionContextScope scope(&transaction);
        EXPECT_EQ(query.executeAndWait(acceptor, false), 1u);
        // Still implicit, unlike after the first run: an inline run leaves the commit to its
        // caller, which follows here.
        EXPECT_EQ(transaction.getState(), TransactionState::Implicit);
        transaction.commitIfActive();
    }
    // Both roads count as runs of the same statement.
    EXPECT_EQ(query.runCount, 2u);
    std::vector<TextRow> rows = acceptor.takeRows();
    // The acceptor was not emptied between the runs, so it holds one row of 2 from each.
    EXPECT_EQ(rows, (std::vector<TextRow>{{"2"}, {"2"}}));
}
//---------------------------------------------------------------------------
TEST_F(AnalysedQueryTest, InlineRunsOfParallelPlansProcessEveryMorsel) {
    // The base setup allows one thread; the query needs more to get a parallel plan.
    runner.parallelism = 4;
    AnalyzedStatement runnable = runner.analyze("SELECT a FROM big WHERE a % 2 = 0");
    QueryStatement& query = queryOf(runnable);
    // Half of the values 0 to 2999 are even, which makes 1500 rows.
    EXPECT_EQ(runner.execute(query, acceptor), 1500u);
    ASSERT_FALSE(query.plan->singleThreaded);
    // Taken before the second run, so that the rows of each run can be compared separately.
    std::vector<TextRow> scheduled = acceptor.takeRows();
    {
        TransactionContextScope scope(&transaction);
        // True asks for an inline run even though the plan is parallel. A single thread then has
        // to work through all the morsels; stopping after the first would give fewer than 1500
        // rows.
        EXPECT_EQ(query.executeAndWait(acceptor, true), 1500u);
        transaction.commitIfActive();
    }
    std::vector<TextRow> inlined = acceptor.takeRows();
    // Parallel workers deliver rows in no fixed order, so both results are sorted before they are
    // compared.
    std::sort(scheduled.begin(), scheduled.end());
    std::sort(inlined.begin(), inlined.end());
    EXPECT_EQ(scheduled, inlined);
}
//---------------------------------------------------------------------------
TEST_F(AnalysedQueryTest, InlineRunsRaiseTheStatementsError) {
    // Fails only at the row with a = 7, where the divisor is 0, so the error arises in the middle
    // of the scan and not during analysis.
    AnalyzedStatement runnable = runner.analyze("SELECT 10 / (a - 7) FROM big");
    QueryStatement& query = queryOf(runnable);
    TransactionContextScope scope(&transaction);
    try {
        // Nothing has compiled this query yet, so the call has to prepare the plan before it runs
        // it inline.
        query.executeAndWait(acceptor, true);
        FAIL() << "no error";
    } catch (const RuntimeException& error) {
        EXPECT_EQ(error.sqlState(), "22012");
    }
    // An inline run leaves a failed transaction to the caller too, so it is ended here, before the
    // teardown tries to commit.
    transaction.abortStatement();
}
//---------------------------------------------------------------------------
TEST_F(AnalysedQueryTest, OptimizePhaseOrdersTheJoinsOfAnUnoptimisedPlan) {
    // Analysed with the optimizer off, the plan still holds its join; the
    // phases with default options order it through the optimizer's join ordering
    OptimizerOptions options;
    // Switches the optimizer off for this analysis only; the runner's own options stay as they
    // are.
    options.enabled = false;
    {
        TransactionContextScope scope(&transaction);
        AnalyzedStatement runnable = analyzeStatementText(session, options, "SELECT x.a FROM big x, big y WHERE x.a = y.a");
        QueryStatement& query = queryOf(runnable);
        // Goes through the phases in their listed order, each working on the plan the one before
        // left. A failure names its phase.
        for (OptimizerPhase phase : optimizerPhases) EXPECT_NO_THROW(query.optimizePhase(phase)) << optimizerPhaseName(phase);
        // The join must still be there after all phases; which order was chosen is not checked.
        EXPECT_NE(query.toJsonText().find("\"join\""), std::string::npos);
    }
    endTransaction();
}
//---------------------------------------------------------------------------
TEST_F(AnalysedQueryTest, TheRoadsOptimisationStepGivesThePlanOfAnAnalysisThatOptimizes) {
    // The road analyses a query or data modification without optimizing it
    // and optimizes in a step of its own; statements whose plans are
    // optimized during their analysis (under EXPLAIN) leave the step nothing
    struct Case {
        const char* text;
        // Whether putting off the optimization changes the plan that the analysis returns.
        bool deferred;
    };
    const Case cases[] = {
        {"SELECT x.a FROM big x, big y WHERE x.a = y.a AND x.a < 10", true},
        {"INSERT INTO big SELECT a + 1 FROM big WHERE a > 2990", true},
        {"UPDATE big SET a = a + 1 WHERE a = 5", true},
        {"DELETE FROM big WHERE a IN (SELECT a FROM big WHERE a < 3)", true},
        {"EXPLAIN SELECT x.a FROM big x, big y WHERE x.a = y.a", false},
    };
    // Gives the plan of a text as JSON. The argument defer keeps the analysis from optimizing, and
    // step runs the separate optimization afterwards; comparing the combinations shows where the
    // work is done.
    auto planJson = [&](const char* text, bool defer, bool step) {
        std::string json;
        {
            TransactionContextScope scope(&transaction);
            // The parse nodes live in this arena, so it is declared before everything that uses
            // them and is destroyed last.
            ParseArena arena;
            const ParseNode& node = *parseListToVector(parseStatements(arena, text)).front();
            SemanticAnalysis analysis(&session.settings, &runner.optimizerOptions, nullptr);
            // Has to be set before dispatchStatement, which otherwise optimizes as part of the
            // analysis.
            analysis.deferOptimization = defer;
            std::unique_ptr<Statement> statement = analysis.dispatchStatement(node);
            if (step) analysis.optimizeStatement(*statement);
            json = dynamic_cast<QueryStatement&>(*statement).toJsonText();
        }
        // Each plan is made in a transaction of its own, so no lock or state passes from one
        // variant to the next.
        endTransaction();
        return json;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The reference for the case: analysis and optimization in one go.
        std::string optimizedInAnalysis = planJson(c.text, false, false);
        EXPECT_EQ(planJson(c.text, true, true), optimizedInAnalysis);
        // Deferred without the step, the plan must differ for the first four cases. Under EXPLAIN
        // it must be equal, because that plan is optimized in the analysis whatever the flag says.
        // This also proves that the queries are worth testing: a plan that optimization does not
        // change would fail here.
        EXPECT_EQ(planJson(c.text, true, false) != optimizedInAnalysis, c.deferred);
        // Without a deferral the step finds nothing left to optimize
        EXPECT_EQ(planJson(c.text, false, true), optimizedInAnalysis);
        // Declared outside the scope because its plan is still read after the transaction has
        // ended.
        AnalyzedStatement road;
        {
            TransactionContextScope scope(&transaction);
            road = analyzeStatementText(session, runner.optimizerOptions, c.text);
        }
        endTransaction();
        EXPECT_EQ(queryOf(road).toJsonText(), optimizedInAnalysis);
    }
    // The schema lock of a modification follows the optimized plan's
    // estimates: a large input makes a bulk load on the road as well
    std::string values = "INSERT INTO big VALUES ";
    for (int row = 0; row < 10001; ++row) values += (row ? ", (" : "(") + std::to_string(row) + ")";
    AnalyzedStatement large;
    {
        TransactionContextScope scope(&transaction);
        large = analyzeStatementText(session, runner.optimizerOptions, values);
    }
    endTransaction();
    // The level would be wrong if it were settled before the separate optimization step had
    // supplied its estimates.
    EXPECT_EQ(queryOf(large).lockLevel, 2u);
}
//---------------------------------------------------------------------------
TEST_F(AnalysedQueryTest, JsonRoundTrip) {
    AnalyzedStatement runnable = runner.analyze("SELECT a AS x, a + 1 AS y FROM big WHERE a < 5");
    QueryStatement& query = queryOf(runnable);
    std::string text = query.toJsonText();
    std::unique_ptr<QueryStatement> read;
    {
        TransactionContextScope scope(&transaction);
        // Table references in the JSON are resolved through this catalog, so the text alone does
        // not make a statement.
        read = QueryStatement::readJson(text, database.getCatalog());
    }
    // Unreadable text yields null, so this has to hold before the statement is used.
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getKind(), statementkind::Select);
    EXPECT_TRUE(read->returnsRows());
    ASSERT_EQ(read->output.size(), 2u);
    EXPECT_EQ(read->output[0].name, "x");
    EXPECT_EQ(read->output[1].name, "y");
    // Reading drops estimates and IU names; from then on the text is stable
    std::string second = read->toJsonText();
    {
        TransactionContextScope scope(&transaction);
        // Compares the second text with the third, not the first with the second, which may differ
        // by what reading drops.
        EXPECT_EQ(QueryStatement::readJson(second, database.getCatalog())->toJsonText(), second);
    }
    // A text cut off after the plan key gives null and no exception.
    EXPECT_EQ(QueryStatement::readJson("{\"plan\": ", database.getCatalog()), nullptr);
    // The statement read runs like the original
    EXPECT_EQ(runner.execute(*read, acceptor), 5u);
    endTransaction();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
