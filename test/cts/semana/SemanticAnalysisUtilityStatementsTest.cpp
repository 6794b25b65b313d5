/*
 * Runs the texts of transaction commands, VACUUM and CREATE SCHEMA through semantic analysis and
 * checks what comes out. Accepted texts go through analyzeAs, which yields the typed statement
 * whose fields are compared. Refused texts go through failure, which yields the error as "error",
 * a code and a message, or "ok" when analysis succeeds. Most tests walk a table of rows and add
 * the row's text to a failed check. The rows of one test share a session and a transaction, so a
 * user or an aborted block set up by one step is still there for the next.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/semana/StatementTestSupport.hpp"
#include "rts/statement/CreateSchemaStatement.hpp"
#include "rts/statement/TransactionStatement.hpp"
#include "rts/statement/VacuumStatement.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisutilitystatementstest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::StatementCatalogTest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using UtilityStatements = StatementCatalogTest;
//---------------------------------------------------------------------------
TEST_F(UtilityStatements, TransactionCommands)
{
    struct Case {
        const char* text;
        uint32_t operation;
        const char* statementText;
        uint32_t kind;
    };
    // Where access modes contradict each other, the later one wins: READ ONLY READ WRITE ends as
    // "w", and DEFERRABLE, READ ONLY, NOT DEFERRABLE ends as "r" because the last mode takes the
    // "d" away again. Modes may be separated by commas or just by spaces. The accepted isolation
    // levels leave no letter behind, so REPEATABLE READ, DEFERRABLE gives only "d". Savepoint
    // names follow the SQL identifier rules: Sp is folded to "sp", while the quoted "My Point"
    // keeps its capitals and its space.
    const Case cases[] = {
        {"BEGIN", TransactionStatement::Begin, "", statementkind::Begin},
        {"BEGIN READ ONLY DEFERRABLE", TransactionStatement::Begin, "rd", statementkind::Begin},
        {"BEGIN READ ONLY READ WRITE", TransactionStatement::Begin, "w", statementkind::Begin},
        {"BEGIN DEFERRABLE, READ ONLY, NOT DEFERRABLE", TransactionStatement::Begin, "r", statementkind::Begin},
        {"START TRANSACTION ISOLATION LEVEL REPEATABLE READ, DEFERRABLE", TransactionStatement::Begin, "d", statementkind::Begin},
        {"BEGIN ISOLATION LEVEL READ UNCOMMITTED", TransactionStatement::Begin, "", statementkind::Begin},
        {"COMMIT", TransactionStatement::Commit, "", statementkind::Commit},
        {"END", TransactionStatement::Commit, "", statementkind::Commit},
        {"ROLLBACK", TransactionStatement::Rollback, "", statementkind::Rollback},
        {"ABORT", TransactionStatement::Rollback, "", statementkind::Rollback},
        {"SAVEPOINT s", TransactionStatement::Savepoint, "s", statementkind::Savepoint},
        {"SAVEPOINT \"My Point\"", TransactionStatement::Savepoint, "My Point", statementkind::Savepoint},
        {"RELEASE SAVEPOINT Sp", TransactionStatement::Release, "sp", statementkind::Release},
        {"RELEASE sp", TransactionStatement::Release, "sp", statementkind::Release},
        {"ROLLBACK TO SAVEPOINT sp", TransactionStatement::RollbackTo, "sp", statementkind::RollbackTo},
        {"ROLLBACK TO sp", TransactionStatement::RollbackTo, "sp", statementkind::RollbackTo},
    };
    for (auto& c : cases) {
        auto statement = analyzeAs<TransactionStatement>(c.text);
        EXPECT_EQ(statement->operation, c.operation) << c.text;
        // The same field carries the mode letters of a BEGIN and the name of a savepoint, so its
        // meaning depends on the operation.
        EXPECT_EQ(statement->text, c.statementText) << c.text;
        EXPECT_EQ(statement->getKind(), c.kind) << c.text;
        EXPECT_TRUE(statement->isTransactionControl()) << c.text;
    }
}
//---------------------------------------------------------------------------
TEST_F(UtilityStatements, RefusedTransactionCommands)
{
    // ROLLBACK PREPARED and COMMIT PREPARED start like commands that are accepted, so these rows
    // also show that they are not mistaken for a plain ROLLBACK or COMMIT.
    const char* const texts[] = {"PREPARE TRANSACTION 'x'", "COMMIT PREPARED 'x'", "ROLLBACK PREPARED 'x'"};
    for (const char* text : texts) EXPECT_EQ(failure(text), "error 0A000 prepared transactions are not supported") << text;
    // SERIALIZABLE fails even when other modes follow
    EXPECT_EQ(failure("BEGIN ISOLATION LEVEL SERIALIZABLE, READ ONLY"), "error 0A000 cannot guarantee serializability yet");
}
//---------------------------------------------------------------------------
TEST_F(UtilityStatements, TransactionCommandsRunInAbortedBlocks)
{
    // An explicit block is needed here, because only inside one does a failed statement affect the
    // statements after it.
    transaction->beginBlock();
    EXPECT_EQ(failure("VACUUM nosuch"), "error 42P01 relation \"nosuch\" does not exist");
    // A bare VACUUM names no table and passes analysis elsewhere in these tests, so this error can
    // only come from the state of the block.
    EXPECT_EQ(failure("VACUUM"), "error 25P02 current transaction is aborted, commands ignored until end of transaction block");
    // Only the analysis runs, not the rollback itself. The block therefore stays aborted, which
    // the last VACUUM below relies on.
    EXPECT_EQ(analyzeAs<TransactionStatement>("ROLLBACK")->operation, TransactionStatement::Rollback);
    // A refused transaction command leaves the block aborted too
    EXPECT_EQ(failure("BEGIN ISOLATION LEVEL SERIALIZABLE"), "error 0A000 cannot guarantee serializability yet");
    EXPECT_EQ(failure("VACUUM"), "error 25P02 current transaction is aborted, commands ignored until end of transaction block");
    transaction->abortStatement();
}
//---------------------------------------------------------------------------
TEST_F(UtilityStatements, VacuumFlagsAndTables)
{
    struct Case {
        const char* text;
        bool hasTable, full, freeze, verbose, analyze;
    };
    // Options may come as keywords or as a list in parentheses, in which neither case nor order
    // matters. A column list switches analyze on by itself: "VACUUM (verbose) t (a)" never
    // mentions ANALYZE, yet expects both verbose and analyze to be true. Both t and s2.t stand for
    // table 0, so the unqualified name is resolved through the search path to the table in s2.
    const Case cases[] = {
        {"VACUUM", false, false, false, false, false},
        {"VACUUM FULL FREEZE VERBOSE", false, true, true, true, false},
        {"VACUUM t", true, false, false, false, false},
        {"VACUUM FULL s2.t", true, true, false, false, false},
        {"VACUUM (analyze, verbose) t", true, false, false, true, true},
        {"VACUUM (ANALYZE, FULL, FREEZE)", false, true, true, false, true},
        {"VACUUM (verbose) t (a)", true, false, false, true, true},
        {"VACUUM FULL ANALYZE VERBOSE t", true, true, false, true, true},
        {"VACUUM ANALYZE", false, false, false, false, true},
        {"VACUUM ANALYZE t (a)", true, false, false, false, true},
    };
    for (auto& c : cases) {
        auto statement = analyzeAs<VacuumStatement>(c.text);
        EXPECT_EQ(statement->hasTable, c.hasTable) << c.text;
        // Without a table the id has to equal a default-constructed one. Checking this next to
        // hasTable catches an id that is filled in although no table was named.
        EXPECT_EQ(statement->table, c.hasTable ? TableObjectId(TableObjectKind::Table, 0) : TableObjectId()) << c.text;
        EXPECT_EQ(statement->full, c.full) << c.text;
        EXPECT_EQ(statement->freeze, c.freeze) << c.text;
        EXPECT_EQ(statement->verbose, c.verbose) << c.text;
        EXPECT_EQ(statement->analyze, c.analyze) << c.text;
        EXPECT_EQ(statement->getKind(), statementkind::Vacuum) << c.text;
    }
    // The search path finds u in s1 before s2
    auto u = analyzeAs<VacuumStatement>("VACUUM u");
    EXPECT_EQ(u->table, TableObjectId(TableObjectKind::Table, 1));
}
//---------------------------------------------------------------------------
TEST_F(UtilityStatements, VacuumErrors)
{
    struct Case {
        const char* text;
        const char* user;
        const char* expected;
    };
    // Option names are matched exactly, so the spelling 'analyse' is refused like any unknown
    // word. A missing schema is reported as such (3F000) and not as a missing relation (42P01).
    // The last two rows belong together: alice may not vacuum the named table t, but the form
    // without a table raises no permission error during analysis.
    const Case cases[] = {
        {"VACUUM (analyse)", "postgres", "error 42601 unknown vacuum option 'analyse'"},
        {"VACUUM (bogus) t", "postgres", "error 42601 unknown vacuum option 'bogus'"},
        {"VACUUM vw", "postgres", "error 0A000 VACUUM is not supported for vw"},
        {"VACUUM nosuch", "postgres", "error 42P01 relation \"nosuch\" does not exist"},
        {"VACUUM nosuch.t", "postgres", "error 3F000 schema \"nosuch\" does not exist"},
        {"VACUUM t", "alice", "error 42501 permission denied for table \"t\""},
        {"VACUUM", "alice", "ok"},
    };
    for (auto& c : cases) {
        // The session outlives a row, so the user is set every time and no row depends on the one
        // before it. No block is open here, which is why an error in one row does not turn the
        // next into 25P02.
        session.settings.user = c.user;
        EXPECT_EQ(failure(c.text), c.expected) << c.text;
    }
}
//---------------------------------------------------------------------------
TEST_F(UtilityStatements, CreateSchema)
{
    // The quoted name must arrive without its quotes but with its capitals and its space.
    auto statement = analyzeAs<CreateSchemaStatement>("CREATE SCHEMA \"New Schema\"");
    EXPECT_EQ(statement->databaseId, 0u);
    EXPECT_EQ(statement->ownerId, 1u);
    EXPECT_EQ(statement->name, "New Schema");
    EXPECT_FALSE(statement->ifNotExists);
    EXPECT_EQ(statement->getKind(), statementkind::CreateSchema);
    // An existing schema is left to the execution
    statement = analyzeAs<CreateSchemaStatement>("CREATE SCHEMA IF NOT EXISTS s1");
    // s1 already exists in the catalog, so getting a statement back at all shows that analysis
    // does not check for duplicates here. The flag is what carries the condition on to the
    // execution.
    EXPECT_EQ(statement->name, "s1");
    EXPECT_TRUE(statement->ifNotExists);
}
//---------------------------------------------------------------------------
TEST_F(UtilityStatements, CreateSchemaErrors)
{
    struct Case {
        const char* text;
        const char* user;
        const char* expected;
    };
    // The fourth row holds two unsupported parts, AUTHORIZATION and a schema element, and fixes
    // which is reported: the schema elements win. The second row leaves out the schema name, which
    // must still reach the AUTHORIZATION error and not end as a syntax error. The last row is a
    // plain, supported text, so only the user can be the cause of its failure.
    const Case cases[] = {
        {"CREATE SCHEMA x AUTHORIZATION alice", "postgres", "error 0A000 AUTHORIZATION not implemented yet"},
        {"CREATE SCHEMA AUTHORIZATION alice", "postgres", "error 0A000 AUTHORIZATION not implemented yet"},
        {"CREATE SCHEMA x CREATE TABLE y (a integer)", "postgres", "error 0A000 schema elements not implemented yet"},
        {"CREATE SCHEMA x AUTHORIZATION alice CREATE TABLE y (a integer)", "postgres", "error 0A000 schema elements not implemented yet"},
        {"CREATE SCHEMA x", "alice", "error 42501 permission denied in create schema"},
    };
    for (auto& c : cases) {
        session.settings.user = c.user;
        EXPECT_EQ(failure(c.text), c.expected) << c.text;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
