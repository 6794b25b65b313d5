/*
 * Drives a server process from outside, as its clients do: through psql, libpq and the Python
 * drivers psycopg2 and psycopg 3. The fixture starts a fresh server for each test, so the tests
 * share no tables or sessions. One group of tests opens libpq connections with connectTo, sends
 * statements and compares rowsOf, SQLSTATEs, command tags and the transaction status. The other
 * group runs a shell command or a Python script through runCommand and compares its exit status
 * and whole output. Inside a test the statements and table-driven cases mostly build on what
 * earlier ones left in the database, so their order matters.
 */
#include "tools/server/ServerProcessTestSupport.hpp"
#include "tools/server/SocketTestSupport.hpp"
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace clienttest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo::servertest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The output (standard output, then standard error) and exit status of a shell command
struct CommandRun {
    /// The exit status; -1 after a signal
    int status = -1;
    /// Standard output
    string output;
    /// Standard error
    string errors;
};
//---------------------------------------------------------------------------
/// Runs a shell command in directory; standard error is written to a file there
CommandRun runCommand(const string& command, const filesystem::path& directory)
// popen reads standard output; standard error goes through a file
{
    // The status starts at -1, so a popen that fails returns a run that no test mistakes for a
    // command that ended with 0.
    CommandRun run;
    // The name is fixed, so a later command in the same directory overwrites the errors of the one
    // before, and two commands must not run there at the same time. The errors survive only in the
    // returned CommandRun.
    auto errorPath = directory / "client.err";
    // The redirection belongs to the command behind &&, not to the cd. Single quotes let the paths
    // hold spaces; a path must not hold a single quote itself, which would end the quoting.
    string full = "cd '" + directory.string() + "' && " + command + " 2>'" + errorPath.string() + "'";
    FILE* pipe = ::popen(full.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    // Appends by length, not up to a terminator, so NUL bytes in the output are kept. fread gives
    // 0 at the end of the pipe, which comes when the command and whatever inherited its standard
    // output have closed it.
    for (size_t length; (length = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) run.output.append(buffer, length);
    // pclose waits for the shell. Only after it is the error file complete, so fileContent has to
    // come later.
    int status = ::pclose(pipe);
    // pclose returns a wait status, not the exit code: on Linux a command that exits with 1 yields
    // 256, from which WEXITSTATUS takes the 1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.errors = fileContent(errorPath);
    return run;
}
//---------------------------------------------------------------------------
/// A test with a server of its own
class ClientTest : public ::testing::Test {
    protected:
    /// The server
    unique_ptr<PrivateServer> server;

    // A fatal failure in SetUp makes googletest skip the test body, so the tests may use server
    // without checking that it started.
    void SetUp() override {
        server = make_unique<PrivateServer>();
        ASSERT_TRUE(server->failure.empty()) << server->failure;
    }
    /// Runs a statement that returns no rows on pg; a failure fails the test
    static void runCommandOn(PGconn* pg, const char* text) {
        // ASSERT_EQ returns from this helper only: the failure is recorded, but the calling test
        // goes on with its next statement. A SELECT would fail here even when it succeeds, since
        // it answers PGRES_TUPLES_OK. The method is static so that the tests' lambdas can call it
        // while capturing nothing but the connection.
        ClientResult result(PQexec(pg, text), PQclear);
        ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << text << ": " << PQerrorMessage(pg);
    }
    /// The psql command line for the server, without its statements
    string psql() const { return "psql -h '" + server->directory.string() + "' -p " + to_string(server->port) + " -U postgres -X -q -A -t -v ON_ERROR_STOP=0"; }
    /// Runs a Python client script, written to name in the server's
    /// directory; it finds the server's socket directory and port in argv
    CommandRun runPython(const string& name, const string& text) const {
        auto script = server->directory / name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the script before Python reads it.
        ofstream(script) << text;
        // The script runs in the server's directory too, so files it writes by relative name and
        // client.err end up next to the script.
        return runCommand("/usr/bin/python3 '" + script.string() + "' '" + server->directory.string() + "' " + to_string(server->port), server->directory);
    }
};
//---------------------------------------------------------------------------
/// The values of a result's rows, a row per line and columns separated by '|'
string rowsOf(PGresult* result)
// NULL prints as "NULL"
{
    // Each row ends with a line feed, the last one too: the rows (1, NULL) and (2, x) give
    // "1|NULL\n2|x\n". No rows give "", and so does a failed statement, whose result has no rows
    // either; a test that expects "" has to check the result status as well.
    string text;
    for (int row = 0; row < PQntuples(result); ++row) {
        for (int column = 0; column < PQnfields(result); ++column) {
            if (column) text += '|';
            // libpq returns an empty string as the value of a NULL, so only PQgetisnull tells it
            // from empty text. A text that reads NULL prints the same as a real NULL here.
            text += PQgetisnull(result, row, column) ? "NULL" : PQgetvalue(result, row, column);
        }
        text += '\n';
    }
    return text;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(ClientTest, PsqlCommands)
{
    // The status is psql's exit code. The output must match whole, while error is only a part that
    // standard error must contain.
    struct Case {
        const char* sql;
        int status;
        const char* output;
        const char* error;
    };
    // Each case is a psql process and session of its own, but all use the same database: the table
    // that the second case creates serves the INSERT and the SELECT after it. A failed statement
    // given with -c makes psql exit with 1, unlike the failures inside a script file in
    // PsqlScriptContinuesAfterErrors.
    const Case cases[] = {
        {"SELECT 1", 0, "1\n", ""},
        {"CREATE TABLE t (a integer, b text)", 0, "", ""},
        {"INSERT INTO t VALUES (1, 'one'), (2, NULL)", 0, "", ""},
        {"SELECT a, b FROM t WHERE a = 1", 0, "1|one\n", ""},
        {"SELECT 1/0", 1, "", "ERROR:  "},
        {"SELECT * FROM missing", 1, "", "missing"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.sql);
        // The statement stands in double quotes for the shell. It may hold single quotes, but a
        // double quote, dollar sign, backquote or backslash in a new case would need escaping.
        auto run = runCommand(psql() + " -c \"" + c.sql + "\"", server->directory);
        EXPECT_EQ(run.status, c.status) << run.errors;
        EXPECT_EQ(run.output, c.output);
        // Searching for an empty string succeeds at position 0, so for the cases without an error
        // this check passes whatever psql printed.
        EXPECT_NE(run.errors.find(c.error), string::npos) << run.errors;
        // Closes that gap: where no error is expected, standard error has to be empty, warnings
        // included.
        if (!*c.error) {
            EXPECT_EQ(run.errors, "");
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(ClientTest, PsqlScriptContinuesAfterErrors)
{
    // Without ON_ERROR_STOP the session stays usable after each failure,
    // also inside a transaction block that the failure aborted
    auto script = server->directory / "script.sql";
    // Row 1 and row 2 are inserted outside a block and stay, although 1/0 fails between them. Row
    // 3 is inserted in the block that the missing table aborts, so it goes with the ROLLBACK, and
    // SELECT 42 is refused there. What is left to print is 1, 2 and done.
    ofstream(script) << "CREATE TABLE s (a integer);\n"
                        "INSERT INTO s VALUES (1);\n"
                        "SELECT 1/0;\n"
                        "INSERT INTO s VALUES (2);\n"
                        "BEGIN;\n"
                        "INSERT INTO s VALUES (3);\n"
                        "SELECT * FROM missing;\n"
                        "SELECT 42;\n"
                        "ROLLBACK;\n"
                        "SELECT a FROM s WHERE a > 0;\n"
                        "SELECT 'done';\n";
    // Exit status 0 despite the failed statements, because psql() sets ON_ERROR_STOP to 0.
    auto run = runCommand(psql() + " -f '" + script.string() + "'", server->directory);
    EXPECT_EQ(run.status, 0) << run.errors;
    // Rows sorted: there is no ORDER BY yet
    vector<string> lines;
    for (size_t start = 0, end; (end = run.output.find('\n', start)) != string::npos; start = end + 1) lines.push_back(run.output.substr(start, end - start));
    // This has to be fatal, as the checks below index three lines. It also shows that SELECT 42
    // printed nothing.
    ASSERT_EQ(lines.size(), 3u) << run.output;
    EXPECT_TRUE((lines[0] == "1" && lines[1] == "2") || (lines[0] == "2" && lines[1] == "1")) << run.output;
    EXPECT_EQ(lines[2], "done");
    // Three errors: the division, the missing table, the SELECT in the aborted block
    EXPECT_NE(run.errors.find("missing"), string::npos) << run.errors;
    // The refused SELECT 42 is what brings this message; the failure that aborted the block
    // reports the missing table instead.
    EXPECT_NE(run.errors.find("current transaction is aborted"), string::npos) << run.errors;
}
//---------------------------------------------------------------------------
TEST_F(ClientTest, LibpqSimpleQueries)
{
    auto connection = connectTo(*server);
    ASSERT_EQ(PQstatus(connection.get()), CONNECTION_OK);
    EXPECT_EQ(PQtransactionStatus(connection.get()), PQTRANS_IDLE);

    // One ClientResult serves the whole test: reset clears the previous PGresult when it takes the
    // next, so pointers into an old result, such as its command tag, must not be kept across a
    // reset.
    ClientResult result(PQexec(connection.get(), "CREATE TABLE p (a integer, b text)"), PQclear);
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << PQerrorMessage(connection.get());
    result.reset(PQexec(connection.get(), "INSERT INTO p VALUES (1, 'x'), (2, 'y')"));
    // The tag of an INSERT has an object id before the row count. The 0 is that id and the 2 is
    // the number of rows.
    EXPECT_STREQ(PQcmdStatus(result.get()), "INSERT 0 2");
    result.reset(PQexec(connection.get(), "SELECT b FROM p WHERE a = 2"));
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_TUPLES_OK) << PQerrorMessage(connection.get());
    EXPECT_EQ(rowsOf(result.get()), "y\n");
    EXPECT_EQ(string(PQfname(result.get(), 0)), "b");
    EXPECT_STREQ(PQcmdStatus(result.get()), "SELECT 1");

    // A Query message holds exactly one statement: several, or none, are
    // refused and nothing of them runs
    for (const char* text : {"INSERT INTO p VALUES (3, 'z'); SELECT 1", ";"}) {
        SCOPED_TRACE(text);
        result.reset(PQexec(connection.get(), text));
        EXPECT_EQ(PQresultStatus(result.get()), PGRES_FATAL_ERROR);
        // 0A000 is feature_not_supported. The transaction status checked next shows that the
        // refusal opened no block and left none behind.
        EXPECT_STREQ(PQresultErrorField(result.get(), PG_DIAG_SQLSTATE), "0A000");
        EXPECT_EQ(PQtransactionStatus(connection.get()), PQTRANS_IDLE);
    }
    // PQexec returns only the last result of a message, so the error alone would not tell whether
    // the INSERT before the semicolon had run. The absence of row 3 does.
    result.reset(PQexec(connection.get(), "SELECT a FROM p WHERE a = 3"));
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_TUPLES_OK) << PQerrorMessage(connection.get());
    EXPECT_EQ(PQntuples(result.get()), 0);

    // The transaction status follows BEGIN, the failure and ROLLBACK
    result.reset(PQexec(connection.get(), "BEGIN"));
    result.reset(PQexec(connection.get(), "INSERT INTO p VALUES (4, 'w')"));
    EXPECT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK);
    EXPECT_EQ(PQtransactionStatus(connection.get()), PQTRANS_INTRANS);
    result.reset(PQexec(connection.get(), "SELECT 1/0"));
    EXPECT_EQ(PQresultStatus(result.get()), PGRES_FATAL_ERROR);
    // 22012 is division_by_zero. An error inside a block moves the status to INERROR, where it
    // stays until the block is ended.
    EXPECT_STREQ(PQresultErrorField(result.get(), PG_DIAG_SQLSTATE), "22012");
    EXPECT_EQ(PQtransactionStatus(connection.get()), PQTRANS_INERROR);
    result.reset(PQexec(connection.get(), "ROLLBACK"));
    EXPECT_EQ(PQtransactionStatus(connection.get()), PQTRANS_IDLE);
    // Row 4 was inserted before the failure in the same block, so the ROLLBACK must have undone
    // it.
    result.reset(PQexec(connection.get(), "SELECT a FROM p WHERE a > 3"));
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_TUPLES_OK);
    EXPECT_EQ(PQntuples(result.get()), 0);
}
//---------------------------------------------------------------------------
TEST_F(ClientTest, LibpqParametersAndPreparedStatements)
{
    auto connection = connectTo(*server);
    ASSERT_EQ(PQstatus(connection.get()), CONNECTION_OK);
    ClientResult result(PQexec(connection.get(), "CREATE TABLE q (a integer, b text)"), PQclear);
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK);

    // Parameters travel as text. The null type array leaves it to the server to take integer and
    // text from the columns, the null lengths and formats mean text format, and the final 0 asks
    // for text results.
    const char* values[] = {"7", "seven"};
    result.reset(PQexecParams(connection.get(), "INSERT INTO q VALUES ($1, $2)", 2, nullptr, values, nullptr, nullptr, 0));
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << PQerrorMessage(connection.get());

    // The statement stays in the session under its name, so it is parsed once and executed three
    // times below with a key, a NULL and a bad value.
    result.reset(PQprepare(connection.get(), "pick", "SELECT b FROM q WHERE a = $1", 1, nullptr));
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << PQerrorMessage(connection.get());
    const char* key[] = {"7"};
    result.reset(PQexecPrepared(connection.get(), "pick", 1, key, nullptr, nullptr, 0));
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_TUPLES_OK) << PQerrorMessage(connection.get());
    EXPECT_EQ(rowsOf(result.get()), "seven\n");

    // A NULL parameter, and a parameter of the wrong type is an error that leaves the session usable
    const char* none[] = {nullptr};
    // A null pointer in the value array stands for SQL NULL. The comparison a = NULL is not true
    // for any row, so the right answer is an empty result and not an error.
    result.reset(PQexecPrepared(connection.get(), "pick", 1, none, nullptr, nullptr, 0));
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_TUPLES_OK) << PQerrorMessage(connection.get());
    EXPECT_EQ(PQntuples(result.get()), 0);
    const char* bad[] = {"x"};
    result.reset(PQexecPrepared(connection.get(), "pick", 1, bad, nullptr, nullptr, 0));
    EXPECT_EQ(PQresultStatus(result.get()), PGRES_FATAL_ERROR);
    // 22P02 is invalid_text_representation: the x cannot be converted to the integer that the
    // comparison with a gave to $1.
    EXPECT_STREQ(PQresultErrorField(result.get(), PG_DIAG_SQLSTATE), "22P02");
    result.reset(PQexec(connection.get(), "SELECT 1"));
    EXPECT_EQ(rowsOf(result.get()), "1\n");
}
//---------------------------------------------------------------------------
TEST_F(ClientTest, ProtocolPreparedExecuteTakesTheStatementNowOfItsName)
{
    // An EXECUTE prepared through Parse converts its arguments for the
    // statement its name has when it runs, not the one it was parsed against
    auto connection = connectTo(*server);
    ASSERT_EQ(PQstatus(connection.get()), CONNECTION_OK);
    PGconn* pg = connection.get();
    // Two levels of prepared statements meet here: p is made by the SQL command PREPARE, and run
    // is a protocol statement whose text executes p by name.
    runCommandOn(pg, "PREPARE p (integer) AS SELECT $1 + 1");
    ClientResult result(PQprepare(pg, "run", "EXECUTE p (41)", 0, nullptr), PQclear);
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << PQerrorMessage(pg);
    // The first run uses the p that run was parsed against: 41 + 1 is 42.
    result.reset(PQexecPrepared(pg, "run", 0, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(rowsOf(result.get()), "42\n") << PQerrorMessage(pg);
    struct Case {
        const char* prepare;
        const char* rows;
        const char* sqlState;
    };
    // Each case puts another p under the name while run stays as it was parsed. The argument 41 is
    // converted anew: as text it has length 2 or becomes 41!, as bigint it gives 41 * 100000000000
    // = 4100000000000, as a double 41 / 2 is 20.5. A p with two parameters gets one argument and
    // fails with 42601. The last case, 41 * 3 = 123, shows that run still works after that
    // failure.
    for (const Case& c : {Case{"PREPARE p (text) AS SELECT length($1)", "2\n", nullptr}, Case{"PREPARE p (text) AS SELECT $1 || '!'", "41!\n", nullptr}, Case{"PREPARE p (bigint) AS SELECT $1 * 100000000000", "4100000000000\n", nullptr},
                          Case{"PREPARE p (double precision) AS SELECT $1 / 2", "20.5\n", nullptr}, Case{"PREPARE p (bigint, integer) AS SELECT $1", nullptr, "42601"}, Case{"PREPARE p (integer) AS SELECT $1 * 3", "123\n", nullptr}}) {
        SCOPED_TRACE(c.prepare);
        // A name that is in use cannot be prepared again, so the old p has to go first. In
        // between, run refers to a name that does not exist, which is no error as long as it is
        // not executed.
        runCommandOn(pg, "DEALLOCATE p");
        runCommandOn(pg, c.prepare);
        result.reset(PQexecPrepared(pg, "run", 0, nullptr, nullptr, nullptr, 0));
        // Null rows mark the case that must fail; its sqlState is compared instead.
        if (c.rows) {
            ASSERT_EQ(PQresultStatus(result.get()), PGRES_TUPLES_OK) << PQerrorMessage(pg);
            EXPECT_EQ(rowsOf(result.get()), c.rows);
        } else {
            EXPECT_STREQ(PQresultErrorField(result.get(), PG_DIAG_SQLSTATE), c.sqlState);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(ClientTest, ExtendedProtocolEndsAFailedBlock)
{
    // Drivers send their ROLLBACK and COMMIT through Parse, Bind and Execute,
    // under a name or as the unnamed statement; both end the failed block
    auto connection = connectTo(*server);
    ASSERT_EQ(PQstatus(connection.get()), CONNECTION_OK);
    PGconn* pg = connection.get();
    ClientResult result(PQexec(pg, "CREATE TABLE ended (a integer)"), PQclear);
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK);
    struct Case {
        const char* name;
        const char* text;
    };
    // The unnamed statement is replaced by each new Parse, so its name may occur twice, while a
    // named one would collide with itself: undo and finish are used once each. The lower-case
    // commit checks that the keyword is recognised in any case.
    for (const Case& c : {Case{"", "ROLLBACK"}, Case{"", "COMMIT"}, Case{"undo", "ROLLBACK"}, Case{"finish", "commit"}}) {
        SCOPED_TRACE(string(c.name) + " " + c.text);
        result.reset(PQexec(pg, "BEGIN"));
        result.reset(PQexec(pg, "INSERT INTO ended VALUES (1)"));
        result.reset(PQexecParams(pg, "SELECT 1 / 0", 0, nullptr, nullptr, nullptr, nullptr, 0));
        // The error has to come from the division and leave the block failed. Otherwise the steps
        // below would test an ordinary ROLLBACK or COMMIT.
        ASSERT_STREQ(PQresultErrorField(result.get(), PG_DIAG_SQLSTATE), "22012");
        ASSERT_EQ(PQtransactionStatus(pg), PQTRANS_INERROR);
        result.reset(PQprepare(pg, c.name, c.text, 0, nullptr));
        // In a failed block Parse itself could be refused, so it is checked apart from the
        // Execute.
        ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << PQerrorMessage(pg);
        result.reset(PQexecPrepared(pg, c.name, 0, nullptr, nullptr, nullptr, 0));
        ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << PQerrorMessage(pg);
        // The tag is ROLLBACK for the COMMIT cases too: committing a failed block rolls it back,
        // and the tag tells the client so.
        EXPECT_STREQ(PQcmdStatus(result.get()), "ROLLBACK");
        EXPECT_EQ(PQtransactionStatus(pg), PQTRANS_IDLE);
        result.reset(PQexecParams(pg, "SELECT count(*) FROM ended", 0, nullptr, nullptr, nullptr, nullptr, 0));
        // A count of 0 in each round means that the row inserted before the division is gone, also
        // after COMMIT.
        EXPECT_EQ(rowsOf(result.get()), "0\n") << PQerrorMessage(pg);
    }
    // Other statements stay refused in a failed block, and a stray BEGIN in
    // an active one is refused while the block goes on
    result.reset(PQexec(pg, "BEGIN"));
    result.reset(PQexecParams(pg, "INSERT INTO ended VALUES (2)", 0, nullptr, nullptr, nullptr, nullptr, 0));
    // The stray BEGIN answers an error, 25001, but leaves the status at INTRANS rather than
    // INERROR. That is why the COMMIT below is a real one and keeps row 2.
    result.reset(PQexecParams(pg, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_STREQ(PQresultErrorField(result.get(), PG_DIAG_SQLSTATE), "25001");
    EXPECT_EQ(PQtransactionStatus(pg), PQTRANS_INTRANS);
    result.reset(PQexecParams(pg, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_STREQ(PQcmdStatus(result.get()), "COMMIT");
    result.reset(PQexec(pg, "BEGIN"));
    result.reset(PQexec(pg, "SELECT 1 / 0"));
    result.reset(PQexecParams(pg, "SELECT count(*) FROM ended", 0, nullptr, nullptr, nullptr, nullptr, 0));
    // 25P02 is in_failed_sql_transaction, the answer to a statement that does not end the failed
    // block.
    EXPECT_STREQ(PQresultErrorField(result.get(), PG_DIAG_SQLSTATE), "25P02");
    result.reset(PQexecParams(pg, "ROLLBACK", 0, nullptr, nullptr, nullptr, nullptr, 0));
    result.reset(PQexecParams(pg, "SELECT a FROM ended", 0, nullptr, nullptr, nullptr, nullptr, 0));
    // Row 2 comes from the block that survived the stray BEGIN. The four rows with value 1
    // inserted above were all rolled back.
    EXPECT_EQ(rowsOf(result.get()), "2\n") << PQerrorMessage(pg);
}
//---------------------------------------------------------------------------
TEST_F(ClientTest, CopyFromStdinThroughTheExtendedProtocol)
{
    // Parse, Bind, Describe, Execute and Sync of COPY ... FROM STDIN as one
    // batch: CopyInResponse after Execute, the early Sync ignored in the
    // copy, CommandComplete after CopyDone and ReadyForQuery at the Sync that
    // follows; a load error or CopyFail answers an error and leaves the
    // connection usable
    auto connection = connectTo(*server);
    ASSERT_EQ(PQstatus(connection.get()), CONNECTION_OK);
    PGconn* pg = connection.get();
    ClientResult result(PQexec(pg, "CREATE TABLE c3 (a integer, b text, c double precision)"), PQclear);
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK);
    // A null failure ends the copy normally, a text aborts it with that text. A null sqlState
    // means success. The rows are the table's total after the case, not those of the case alone.
    struct Case {
        const char* name;
        const char* data;
        const char* failure;
        const char* sqlState;
        const char* rows;
    };
    // The first case loads two rows, with \N for a NULL, and the others must leave that total at
    // 2: one sends nothing, one has an x where a double belongs, and one sends a valid row but
    // then gives up, so that row is dropped with 57014.
    const Case cases[] = {
        {"rows", "1\tone\t1.5\n2\t\\N\t-2\n", nullptr, nullptr, "2"},
        {"no data", "", nullptr, nullptr, "2"},
        {"value that does not parse", "3\tthree\tx\n", nullptr, "22P02", "2"},
        {"CopyFail", "4\tfour\t4\n", "given up", "57014", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // PQexecParams sends the whole batch including its Sync and returns as soon as the server
        // asks for data. The copy is then open, and the connection takes copy data until
        // PQputCopyEnd.
        result.reset(PQexecParams(pg, "COPY c3 FROM STDIN", 0, nullptr, nullptr, nullptr, nullptr, 0));
        ASSERT_EQ(PQresultStatus(result.get()), PGRES_COPY_IN) << PQerrorMessage(pg);
        EXPECT_EQ(PQnfields(result.get()), 3);
        // For the case without data no CopyData message is sent at all, so the end of the copy is
        // the first thing the server receives.
        if (*c.data) {
            ASSERT_EQ(PQputCopyData(pg, c.data, static_cast<int>(strlen(c.data))), 1);
        }
        ASSERT_EQ(PQputCopyEnd(pg, c.failure), 1);
        // PQputCopyEnd only sends. How the copy ended, with its tag or its error, is the next
        // result.
        result.reset(PQgetResult(pg));
        if (c.sqlState) {
            EXPECT_EQ(PQresultStatus(result.get()), PGRES_FATAL_ERROR);
            EXPECT_STREQ(PQresultErrorField(result.get(), PG_DIAG_SQLSTATE), c.sqlState);
        } else {
            EXPECT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << PQerrorMessage(pg);
            EXPECT_STREQ(PQcmdStatus(result.get()), c.data[0] ? "COPY 2" : "COPY 0");
        }
        // libpq counts a command as finished only when PQgetResult returns null, so what follows
        // the copy's answer is read and freed here.
        for (PGresult* rest; (rest = PQgetResult(pg));) PQclear(rest);
        result.reset(PQexecParams(pg, "SELECT count(*) FROM c3", 0, nullptr, nullptr, nullptr, nullptr, 0));
        EXPECT_EQ(rowsOf(result.get()), string(c.rows) + "\n") << PQerrorMessage(pg);
    }
    // A named statement: Parse and Sync alone, then Bind and Execute inside
    // a block, which keeps the rows until its COMMIT
    result.reset(PQprepare(pg, "load", "COPY c3 (a) FROM STDIN", 0, nullptr));
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << PQerrorMessage(pg);
    result.reset(PQexec(pg, "BEGIN"));
    result.reset(PQexecPrepared(pg, "load", 0, nullptr, nullptr, nullptr, 0));
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_COPY_IN) << PQerrorMessage(pg);
    ASSERT_EQ(PQputCopyData(pg, "5\n", 2), 1);
    ASSERT_EQ(PQputCopyEnd(pg, nullptr), 1);
    result.reset(PQgetResult(pg));
    EXPECT_STREQ(PQcmdStatus(result.get()), "COPY 1") << PQerrorMessage(pg);
    for (PGresult* rest; (rest = PQgetResult(pg));) PQclear(rest);
    // The copy must not end the block it ran in. Only the COMMIT after this makes row 5 permanent.
    EXPECT_EQ(PQtransactionStatus(pg), PQTRANS_INTRANS);
    result.reset(PQexec(pg, "COMMIT"));
    result.reset(PQexec(pg, "SELECT a, b, c FROM c3 ORDER BY a"));
    // The final content is the first case's two rows and row 5; nothing of the two failed copies
    // shows up.
    EXPECT_EQ(rowsOf(result.get()), "1|one|1.5\n2|NULL|-2\n5|NULL|NULL\n");
}
//---------------------------------------------------------------------------
TEST_F(ClientTest, CopyFromStdinRefusesRowsWiderThanCopyInResponseCounts)
{
    // CopyInResponse counts the fields of a row in a signed Int16: a COPY of
    // more fields is refused before the client is asked for data, never
    // announced with a wrapped count; a column list within the count loads
    auto connection = connectTo(*server);
    ASSERT_EQ(PQstatus(connection.get()), CONNECTION_OK);
    PGconn* pg = connection.get();
    struct Case {
        /// The columns of the table
        int columns;
        /// The COPY's column list, empty for all columns
        const char* list;
        /// "COPY n" after one row, or "ERROR" and the SQLSTATE
        const char* answer;
    };
    // The largest signed Int16 is 32767. Cut to 16 bits, 65537 would read as 1 and 32768 as
    // -32768, so both must be refused, while 7000 fits. The case with a list uses the same
    // 65537-column table but copies only its first and last column, c0 and c65536, which makes a
    // count of 2.
    const Case cases[] = {
        {7000, "", "COPY 1"},
        {65537, "", "ERROR 54000"},
        {65537, " (c0, c65536)", "COPY 1"},
        {32768, "", "ERROR 54000"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(to_string(c.columns) + c.list);
        string table = "wide" + to_string(c.columns), text = "CREATE TABLE " + table + " (c0 integer";
        // c0 is already in the text, so the loop adds c1 up to c65536 for 65537 columns.
        for (int index = 1; index < c.columns; ++index) text += ", c" + to_string(index) + " integer";
        ClientResult result(PQexec(pg, (text + ")").c_str()), PQclear);
        // Two cases use the table of 65537 columns, and the second finds it there. 42P07,
        // duplicate_table, is therefore accepted, and any other failure ends the test.
        if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) ASSERT_STREQ(PQresultErrorField(result.get(), PG_DIAG_SQLSTATE), "42P07");
        result.reset(PQexec(pg, ("COPY " + table + c.list + " FROM STDIN").c_str()));
        string answer;
        if (PQresultStatus(result.get()) == PGRES_COPY_IN) {
            // The data row is built from the count the server announced: 2 fields give "1\t1\n". A
            // wrong count would thus make a row that does not fit the columns, and the answer
            // would not be COPY 1.
            int fields = PQnfields(result.get());
            string row;
            for (int index = 0; index < fields; ++index) row += index ? "\t1" : "1";
            row += "\n";
            EXPECT_EQ(PQputCopyData(pg, row.data(), static_cast<int>(row.size())), 1);
            EXPECT_EQ(PQputCopyEnd(pg, nullptr), 1);
            result.reset(PQgetResult(pg));
            const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
            // The field is null when the result carries no SQLSTATE, for example after a lost
            // connection; the question mark keeps the string valid and the comparison failing.
            answer = PQresultStatus(result.get()) == PGRES_COMMAND_OK ? string(PQcmdStatus(result.get())) : string("ERROR ") + (state ? state : "?");
            for (PGresult* rest; (rest = PQgetResult(pg));) PQclear(rest);
        } else {
            const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
            answer = string("ERROR ") + (state ? state : "?");
        }
        EXPECT_EQ(answer, c.answer) << PQerrorMessage(pg);
        // Both ways out, the refusal before any data and the finished copy, must leave a
        // connection that takes the next statement.
        result.reset(PQexec(pg, "SELECT 1"));
        EXPECT_EQ(PQresultStatus(result.get()), PGRES_TUPLES_OK) << PQerrorMessage(pg);
    }
}
//---------------------------------------------------------------------------
TEST_F(ClientTest, ProtocolPreparedStatementsFollowTheSettingsTheyFolded)
{
    // Parse under one time zone, Bind and Execute under another: the
    // statement is analysed again, and again when the zone comes back
    auto connection = connectTo(*server);
    ASSERT_EQ(PQstatus(connection.get()), CONNECTION_OK);
    PGconn* pg = connection.get();
    ClientResult result(PQexec(pg, "CREATE TABLE d (x date)"), PQclear);
    result.reset(PQexec(pg, "INSERT INTO d VALUES ('2000-01-01')"));
    result.reset(PQexec(pg, "SET timezone = 'America/New_York'"));
    // Comparing a date with a timestamptz takes the date as midnight in the session's time zone.
    // Midnight of 2000-01-01 in New York is 05:00 UTC, so the row matches under that zone and not
    // under UTC. The boolean $1 is bound to true in each run, which leaves the result to the
    // comparison.
    result.reset(PQprepare(pg, "atfive", "SELECT count(*) FROM d WHERE x = timestamptz '2000-01-01 05:00:00+00' AND $1", 1, nullptr));
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << PQerrorMessage(pg);
    const char* yes[] = {"true"};
    result.reset(PQexecPrepared(pg, "atfive", 1, yes, nullptr, nullptr, 0));
    EXPECT_EQ(rowsOf(result.get()), "1\n") << PQerrorMessage(pg);
    result.reset(PQexec(pg, "SET timezone = 'UTC'"));
    // The statement is not prepared again. A comparison folded while New York was set would still
    // find the row; under UTC midnight is 00:00 and the count has to be 0.
    result.reset(PQexecPrepared(pg, "atfive", 1, yes, nullptr, nullptr, 0));
    EXPECT_EQ(rowsOf(result.get()), "0\n") << PQerrorMessage(pg);
    result.reset(PQexec(pg, "SET timezone = 'America/New_York'"));
    result.reset(PQexecPrepared(pg, "atfive", 1, yes, nullptr, nullptr, 0));
    EXPECT_EQ(rowsOf(result.get()), "1\n") << PQerrorMessage(pg);
}
//---------------------------------------------------------------------------
TEST_F(ClientTest, ProtocolPreparedStatementsFollowDroppedAndRecreatedObjects)
{
    // Named statements of the protocol are analysed again at their Execute
    // once a table or index they used was dropped (and made again)
    auto connection = connectTo(*server);
    ASSERT_EQ(PQstatus(connection.get()), CONNECTION_OK);
    PGconn* pg = connection.get();
    auto run = [pg](const char* text) { runCommandOn(pg, text); };
    run("CREATE TABLE dd (a integer, b text)");
    // The rows are (1, v1) to (2000, v2000), so the expected text of a key can be read off the
    // key: 1500 gives v1500.
    run("INSERT INTO dd SELECT g, 'v' || g FROM generate_series(1, 2000) g");
    run("CREATE INDEX dd_a ON dd (a)");
    // The three statements depend on the table in different ways: pick can use the index and names
    // its column, every takes its columns from the star, and add writes.
    ClientResult result(PQprepare(pg, "pick", "SELECT b FROM dd WHERE a = $1", 1, nullptr), PQclear);
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << PQerrorMessage(pg);
    result.reset(PQprepare(pg, "every", "SELECT * FROM dd WHERE a > 1990 ORDER BY a", 0, nullptr));
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << PQerrorMessage(pg);
    result.reset(PQprepare(pg, "add", "INSERT INTO dd VALUES ($1, $2)", 2, nullptr));
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << PQerrorMessage(pg);
    auto pick = [&](const char* key) {
        const char* values[] = {key};
        // The status is checked inside, so an empty string from pick means that no row matched and
        // not that the statement failed. rowsOf copies the values before picked is cleared at the
        // end of the lambda.
        ClientResult picked(PQexecPrepared(pg, "pick", 1, values, nullptr, nullptr, 0), PQclear);
        EXPECT_EQ(PQresultStatus(picked.get()), PGRES_TUPLES_OK) << PQerrorMessage(pg);
        return rowsOf(picked.get());
    };
    EXPECT_EQ(pick("1500"), "v1500\n");
    run("DROP INDEX dd_a");
    // A plan that still looked up the dropped index could not answer this. The key differs from
    // the one before, so an old result cannot pass for the new one.
    EXPECT_EQ(pick("1501"), "v1501\n");

    run("DROP TABLE dd");
    run("CREATE TABLE dd (a integer, b text)");
    run("INSERT INTO dd VALUES (1995, 'new')");
    // The new table has the same columns, so the statement may run again. It returns the one row
    // with a above 1990, and none of the old table's ten.
    result.reset(PQexecPrepared(pg, "every", 0, nullptr, nullptr, nullptr, 0));
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_TUPLES_OK) << PQerrorMessage(pg);
    EXPECT_EQ(rowsOf(result.get()), "1995|new\n");
    const char* added[] = {"1996", "added"};
    result.reset(PQexecPrepared(pg, "add", 2, added, nullptr, nullptr, 0));
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << PQerrorMessage(pg);
    EXPECT_EQ(pick("1996"), "added\n");

    // Another shape of rows is refused; a statement whose rows keep theirs runs
    run("DROP TABLE dd");
    // With the third column the star now stands for three columns, while the client was told two
    // when it prepared the statement; that is the change of result type refused below. The column
    // b that pick selects is still a text.
    run("CREATE TABLE dd (a integer, b text, c integer)");
    result.reset(PQexecPrepared(pg, "every", 0, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(PQresultStatus(result.get()), PGRES_FATAL_ERROR);
    EXPECT_STREQ(PQresultErrorField(result.get(), PG_DIAG_SQLSTATE), "0A000");
    EXPECT_STREQ(PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY), "cached plan must not change result type");
    EXPECT_EQ(PQtransactionStatus(pg), PQTRANS_IDLE);
    // The table was made again and is empty, so the right answer is no rows. The status check
    // inside pick rules out a failure.
    EXPECT_EQ(pick("1996"), "");
}
//---------------------------------------------------------------------------
TEST_F(ClientTest, PreparedContinuousViewsRunAgain)
{
    // A prepared CREATE VIEW over a stream runs again after its view was
    // dropped (drivers prepare statements they see repeatedly), and reads
    // a stream made again with its columns in another order
    auto connection = connectTo(*server);
    ASSERT_EQ(PQstatus(connection.get()), CONNECTION_OK);
    PGconn* pg = connection.get();
    auto run = [pg](const char* text) { runCommandOn(pg, text); };
    auto rows = [&](const char* text) {
        ClientResult result(PQexec(pg, text), PQclear);
        EXPECT_EQ(PQresultStatus(result.get()), PGRES_TUPLES_OK) << text << ": " << PQerrorMessage(pg);
        return rowsOf(result.get());
    };
    // Returns an empty string when the view was created, else the SQLSTATE, so that success and
    // failure can be compared the same way.
    auto create = [&]() {
        ClientResult result(PQexecPrepared(pg, "cv", 0, nullptr, nullptr, nullptr, 0), PQclear);
        return PQresultStatus(result.get()) == PGRES_COMMAND_OK ? std::string() : std::string(PQresultErrorField(result.get(), PG_DIAG_SQLSTATE));
    };
    run("CREATE FOREIGN TABLE pcs (k integer, v integer) SERVER stream");
    ClientResult result(PQprepare(pg, "cv", "CREATE VIEW pcv AS SELECT k, count(*) AS c, sum(v) AS s FROM pcs GROUP BY k", 0, nullptr), PQclear);
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << PQerrorMessage(pg);
    // In each round the first execution creates the view and the second fails with 42P07, because
    // the view exists. The two rows of key 1 give count 2 and sum 10 + 5 = 15. The same numbers in
    // every round show that a new view does not count rows inserted in earlier rounds.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(create(), "") << round;
        EXPECT_EQ(create(), "42P07") << round;
        run("INSERT INTO pcs VALUES (1, 10), (1, 5)");
        EXPECT_EQ(rows("SELECT * FROM pcv"), "1|2|15\n") << round;
        run("DROP VIEW pcv");
    }
    run("DROP FOREIGN TABLE pcs");
    // With the stream gone the prepared statement fails with 42P01, undefined_table, but remains
    // prepared and works again once a stream of that name exists.
    EXPECT_EQ(create(), "42P01");
    run("CREATE FOREIGN TABLE pcs (v integer, k integer) SERVER stream");
    EXPECT_EQ(create(), "");
    // The columns are now v, k, so the row has v 7 and k 2, and the view must show key 2, count 1,
    // sum 7. Had the statement kept the old column positions, 7 would be the key.
    run("INSERT INTO pcs VALUES (7, 2)");
    EXPECT_EQ(rows("SELECT * FROM pcv"), "2|1|7\n");
    EXPECT_EQ(PQtransactionStatus(pg), PQTRANS_IDLE);
}
//---------------------------------------------------------------------------
TEST_F(ClientTest, PreparedDefinitionsResolveTheirTablesAgain)
{
    // A prepared CREATE TABLE with a foreign key and a prepared CREATE
    // INDEX name tables that their analysis resolved: after the table is
    // dropped and made again they refer to the new one
    auto connection = connectTo(*server);
    ASSERT_EQ(PQstatus(connection.get()), CONNECTION_OK);
    PGconn* pg = connection.get();
    auto run = [pg](const char* text) { runCommandOn(pg, text); };
    auto state = [pg](const char* text) {
        ClientResult result(PQexec(pg, text), PQclear);
        return PQresultStatus(result.get()) == PGRES_COMMAND_OK ? std::string() : std::string(PQresultErrorField(result.get(), PG_DIAG_SQLSTATE));
    };
    // Adds the message to the SQLSTATE, so that the check for 42P07 also proves which relation was
    // in the way.
    auto executed = [pg](const char* name) {
        ClientResult result(PQexecPrepared(pg, name, 0, nullptr, nullptr, nullptr, 0), PQclear);
        return PQresultStatus(result.get()) == PGRES_COMMAND_OK ? std::string() : std::string(PQresultErrorField(result.get(), PG_DIAG_SQLSTATE)) + " " + PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY);
    };
    run("CREATE TABLE pdp (id integer PRIMARY KEY, v integer)");
    ClientResult result(PQprepare(pg, "child", "CREATE TABLE pdc (id integer PRIMARY KEY, p integer REFERENCES pdp (id))", 0, nullptr), PQclear);
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << PQerrorMessage(pg);
    result.reset(PQprepare(pg, "index", "CREATE INDEX pdp_v ON pdp (v)", 0, nullptr));
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << PQerrorMessage(pg);
    for (int round = 0; round < 3; ++round) {
        // The first round uses the tables as they were when the statements were prepared. Later
        // rounds replace them, pdc first, because its foreign key refers to pdp.
        if (round) {
            run("DROP TABLE pdc");
            run("DROP TABLE pdp");
            run("CREATE TABLE pdp (id integer PRIMARY KEY, v integer)");
        }
        run("INSERT INTO pdp VALUES (1, 10), (2, 20)");
        EXPECT_EQ(executed("child"), "") << round;
        EXPECT_EQ(executed("child"), "42P07 relation \"pdc\" already exists") << round;
        // Key 2 exists in the current pdp and key 3 does not, so the first insert succeeds and the
        // next fails with 23503, foreign_key_violation. From the second round on this shows that
        // the key refers to the new pdp.
        EXPECT_EQ(state("INSERT INTO pdc VALUES (1, 2)"), "") << round;
        EXPECT_EQ(state("INSERT INTO pdc VALUES (2, 3)"), "23503") << round;
        // The index can be created in every round, since dropping pdp took the previous one along.
        // The query on v = 20 below then reads the table the index belongs to.
        EXPECT_EQ(executed("index"), "") << round;
        ClientResult rows(PQexec(pg, "SELECT id FROM pdp WHERE v = 20"), PQclear);
        EXPECT_EQ(rowsOf(rows.get()), "2\n") << round;
    }
    EXPECT_EQ(PQtransactionStatus(pg), PQTRANS_IDLE);
}
//---------------------------------------------------------------------------
TEST_F(ClientTest, DescribeAnswersForTheCatalogAsAnotherSessionLeftIt)
{
    // A Describe after another session changed a table that a prepared
    // statement reads describes it as its Execute would run it, or fails as
    // its Execute would; it never answers the shape from before the change
    auto connection = connectTo(*server);
    // All changes go through this second connection, so the session with the prepared statements
    // has to notice changes it did not make itself.
    auto changer = connectTo(*server);
    ASSERT_EQ(PQstatus(connection.get()), CONNECTION_OK);
    ASSERT_EQ(PQstatus(changer.get()), CONNECTION_OK);
    PGconn* pg = connection.get();
    // The assertion ends only the lambda. After a failed change the test goes on, and the cases
    // that depend on it fail as well.
    auto change = [&](const char* text) {
        ClientResult result(PQexec(changer.get(), text), PQclear);
        ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << text << ": " << PQerrorMessage(changer.get());
    };
    change("CREATE TABLE dv (a integer, b text)");
    change("INSERT INTO dv VALUES (1, 'old')");
    ClientResult result(PQprepare(pg, "every", "SELECT * FROM dv", 0, nullptr), PQclear);
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << PQerrorMessage(pg);
    result.reset(PQprepare(pg, "pick", "SELECT b FROM dv WHERE a = $1", 1, nullptr));
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << PQerrorMessage(pg);
    // The columns of a described statement, "name:oid" each, or "ERROR" and the SQLSTATE
    auto describe = [&](const char* name) {
        // A successful describe answers PGRES_COMMAND_OK with the columns but no rows, not
        // PGRES_TUPLES_OK.
        ClientResult described(PQdescribePrepared(pg, name), PQclear);
        if (PQresultStatus(described.get()) != PGRES_COMMAND_OK) {
            const char* state = PQresultErrorField(described.get(), PG_DIAG_SQLSTATE);
            return string("ERROR ") + (state ? state : "?");
        }
        string columns;
        // Columns are joined by a space and carry their type's object id: an integer a and a text
        // b give "a:23 b:25".
        for (int column = 0; column < PQnfields(described.get()); ++column) columns += string(column ? " " : "") + PQfname(described.get(), column) + ":" + to_string(PQftype(described.get(), column));
        return columns;
    };
    struct Case {
        /// What the other session changes
        vector<const char*> changes;
        /// The statement described
        const char* name;
        /// describe's answer
        const char* described;
    };
    // The cases run in order on one table, and a case without changes describes it as the previous
    // one left it. After the drop both statements fail with 42P01. The same shape brings every
    // back; another first column makes it fail with 0A000, and pick with 42703 because b is
    // missing. Once b exists again pick succeeds, although b now stands at another position.
    const Case cases[] = {
        {{}, "every", "a:23 b:25"},
        {{"DROP TABLE dv"}, "every", "ERROR 42P01"},
        {{}, "pick", "ERROR 42P01"},
        {{"CREATE TABLE dv (a integer, b text)", "INSERT INTO dv VALUES (2, 'new')"}, "every", "a:23 b:25"},
        {{"DROP TABLE dv", "CREATE TABLE dv (x bigint, a integer)"}, "every", "ERROR 0A000"},
        {{}, "pick", "ERROR 42703"},
        {{"DROP TABLE dv", "CREATE TABLE dv (b text, a integer)"}, "pick", "b:25"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(string(c.name) + " after " + (c.changes.empty() ? "nothing" : c.changes.front()));
        for (const char* text : c.changes) change(text);
        EXPECT_EQ(describe(c.name), c.described);
        EXPECT_EQ(PQtransactionStatus(pg), PQTRANS_IDLE);
    }
    const char* key[] = {"2"};
    // The table's columns are now b, a, so the values come in that order. pick must find a = 2 and
    // return b by name, not by the position it had when prepared.
    change("INSERT INTO dv VALUES ('again', 2)");
    result.reset(PQexecPrepared(pg, "pick", 1, key, nullptr, nullptr, 0));
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_TUPLES_OK) << PQerrorMessage(pg);
    EXPECT_EQ(rowsOf(result.get()), "again\n");

    // Inside a block the failed Describe fails the block
    change("DROP TABLE dv");
    result.reset(PQexec(pg, "BEGIN"));
    // Outside a block the same failure left the session idle; inside one it counts as a failed
    // statement, so the block needs a ROLLBACK.
    EXPECT_EQ(describe("pick"), "ERROR 42P01");
    EXPECT_EQ(PQtransactionStatus(pg), PQTRANS_INERROR);
    result.reset(PQexec(pg, "ROLLBACK"));
    EXPECT_EQ(PQtransactionStatus(pg), PQTRANS_IDLE);
}
//---------------------------------------------------------------------------
TEST_F(ClientTest, DescribeRefusesCountsBeyondTheProtocol)
{
    // A prepared statement may take more parameters than the signed Int16
    // count of a ParameterDescription holds, or answer more columns than a
    // DataRow counts: its Describe is refused, never answered with a
    // wrapped count
    auto connection = connectTo(*server);
    ASSERT_EQ(PQstatus(connection.get()), CONNECTION_OK);
    PGconn* pg = connection.get();
    struct Case {
        /// Parameters (else columns) of the prepared statement
        bool parameters;
        /// How many
        int count;
        /// PQnparams or PQnfields of the description, or "ERROR" and the SQLSTATE
        string described;
    };
    // As signed Int16 the count 65536 would wrap to 0, 65537 to 1 and 32768 to -32768, each a
    // plausible or senseless answer instead of an error. For columns even 32767 is refused, so
    // their limit lies below what the type could hold.
    const Case cases[] = {
        {true, 7000, "7000"}, {true, 65536, "ERROR 54000"}, {true, 65537, "ERROR 54000"}, {true, 32768, "ERROR 54000"},
        {false, 7000, "7000"}, {false, 65537, "ERROR 54000"}, {false, 32767, "ERROR 54000"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE((c.parameters ? "parameters " : "columns ") + to_string(c.count));
        string name = (c.parameters ? "parameters" : "columns") + to_string(c.count);
        string text = c.parameters ? "PREPARE " + name + " (integer" : "PREPARE " + name + " AS SELECT 1";
        // The first parameter or column is already in the text, hence the start at 1. A count of 3
        // gives "PREPARE parameters3 (integer, integer, integer) AS SELECT $1" or "PREPARE
        // columns3 AS SELECT 1, 1, 1".
        for (int index = 1; index < c.count; ++index) text += c.parameters ? ", integer" : ", 1";
        if (c.parameters) text += ") AS SELECT $1";
        // The SQL command carries its parameter types as text, without a count in a protocol
        // message, and must succeed even for the large cases. A Parse with too many parameters is
        // refused itself, as Psycopg3RequestWithTooManyParametersFailsAlone shows, and would leave
        // nothing to describe.
        ClientResult prepared(PQexec(pg, text.c_str()), PQclear);
        ASSERT_EQ(PQresultStatus(prepared.get()), PGRES_COMMAND_OK) << PQerrorMessage(pg);
        ClientResult described(PQdescribePrepared(pg, name.c_str()), PQclear);
        const char* state = PQresultErrorField(described.get(), PG_DIAG_SQLSTATE);
        string answer = c.parameters ? to_string(PQnparams(described.get())) : to_string(PQnfields(described.get()));
        // The counts read above mean something only for a successful description. A failed one is
        // compared by its SQLSTATE.
        EXPECT_EQ(PQresultStatus(described.get()) == PGRES_COMMAND_OK ? answer : string("ERROR ") + (state ? state : "?"), c.described) << PQerrorMessage(pg);
        ClientResult rows(PQexec(pg, "SELECT 1"), PQclear);
        EXPECT_EQ(PQresultStatus(rows.get()), PGRES_TUPLES_OK) << PQerrorMessage(pg);
    }
}
//---------------------------------------------------------------------------
TEST_F(ClientTest, PreparedStatementsRunWhileAnotherSessionChangesTheCatalog)
{
    // Every catalog change of the other session makes the next runs analyse
    // again, also between the steps of one run; each run answers whole
    auto connection = connectTo(*server);
    auto changer = connectTo(*server);
    ASSERT_EQ(PQstatus(connection.get()), CONNECTION_OK);
    ASSERT_EQ(PQstatus(changer.get()), CONNECTION_OK);
    PGconn* pg = connection.get();
    ClientResult result(PQexec(pg, "CREATE TABLE kept (a integer, b text)"), PQclear);
    result.reset(PQexec(pg, "INSERT INTO kept SELECT g, 'v' || g FROM generate_series(1, 100) g"));
    // One statement is prepared by SQL and run by EXECUTE, the other by Parse and run by Bind and
    // Execute, so that both ways of running are met by the changes.
    result.reset(PQexec(pg, "PREPARE bykey(integer) AS SELECT b FROM kept WHERE a = $1"));
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << PQerrorMessage(pg);
    result.reset(PQprepare(pg, "pick", "SELECT count(*) FROM kept WHERE a <= $1", 1, nullptr));
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << PQerrorMessage(pg);
    // Must be even: the thread creates churn in even rounds and drops it in odd ones, so it ends
    // with a drop after round 149.
    constexpr int rounds = 150;
    // The thread uses changer and the main thread pg, because a libpq connection must not be used
    // by two threads at once. Neither prepared statement reads churn, so the changes must not
    // alter their answers.
    std::thread changes([&] {
        for (int round = 0; round < rounds; ++round) {
            ClientResult changed(PQexec(changer.get(), (round % 2) ? "DROP TABLE churn" : "CREATE TABLE churn (x integer)"), PQclear);
            // Reports the failure and goes on, so that the remaining rounds still change the
            // catalog.
            if (PQresultStatus(changed.get()) != PGRES_COMMAND_OK) ADD_FAILURE() << PQerrorMessage(changer.get());
        }
    });
    // The checks in this loop are EXPECTs on purpose: a fatal one would return before the join,
    // and destroying a thread that is still joinable terminates the whole test program. The
    // expected answers stay fixed, v42 for key 42 and 7 rows with a up to 7.
    for (int round = 0; round < rounds; ++round) {
        result.reset(PQexec(pg, "EXECUTE bykey(42)"));
        EXPECT_EQ(rowsOf(result.get()), "v42\n") << PQerrorMessage(pg);
        const char* key[] = {"7"};
        result.reset(PQexecPrepared(pg, "pick", 1, key, nullptr, nullptr, 0));
        EXPECT_EQ(rowsOf(result.get()), "7\n") << PQerrorMessage(pg);
    }
    changes.join();
}
//---------------------------------------------------------------------------
TEST_F(ClientTest, PreparedInsertMaintainsAnIndexCreatedAfterIt)
{
    auto connection = connectTo(*server);
    ASSERT_EQ(PQstatus(connection.get()), CONNECTION_OK);
    ClientResult result(PQexec(connection.get(), "CREATE TABLE later (k integer, v text)"), PQclear);
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK);
    // Prepared while the table has no index, so the plan made now knows of none to maintain.
    result.reset(PQprepare(connection.get(), "add", "INSERT INTO later VALUES ($1, $2)", 2, nullptr));
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << PQerrorMessage(connection.get());
    const char* first[] = {"1", "a"};
    result.reset(PQexecPrepared(connection.get(), "add", 2, first, nullptr, nullptr, 0));
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << PQerrorMessage(connection.get());
    result.reset(PQexec(connection.get(), "CREATE UNIQUE INDEX later_k ON later (k)"));
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << PQerrorMessage(connection.get());
    // The plan compiles again with the new index and its parameters
    const char* second[] = {"2", "b"};
    // If the old plan ran, row 2 would be stored but missing from the index, and the lookup of k =
    // 2 at the end could miss it.
    result.reset(PQexecPrepared(connection.get(), "add", 2, second, nullptr, nullptr, 0));
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << PQerrorMessage(connection.get());
    const char* duplicate[] = {"1", "c"};
    result.reset(PQexecPrepared(connection.get(), "add", 2, duplicate, nullptr, nullptr, 0));
    EXPECT_EQ(PQresultStatus(result.get()), PGRES_FATAL_ERROR);
    // 23505 is unique_violation: key 1 was stored before the index existed, so the insert has to
    // check against entries that came from building the index.
    EXPECT_STREQ(PQresultErrorField(result.get(), PG_DIAG_SQLSTATE), "23505");
    result.reset(PQexec(connection.get(), "SELECT v FROM later WHERE k = 2"));
    EXPECT_EQ(rowsOf(result.get()), "b\n") << PQerrorMessage(connection.get());
}
//---------------------------------------------------------------------------
TEST_F(ClientTest, LibpqBinaryParametersAndResults)
{
    auto connection = connectTo(*server);
    ASSERT_EQ(PQstatus(connection.get()), CONNECTION_OK);
    // An int4 and a float8 in network order, and raw text
    const char number[] = {0, 0, 1, 2};
    // The bytes go out as they stand. The cast is needed because 0xFB does not fit a signed char,
    // and a braced initializer refuses a narrowing conversion.
    const char real[] = {0x40, 0x09, 0x21, static_cast<char>(0xFB), 0x54, 0x44, 0x2D, 0x18};
    const char* values[] = {number, real, "caf\xC3\xA9"};
    // Binary values may contain NUL bytes, so libpq takes their sizes from here. The text has 5
    // bytes but 4 characters, as its last one takes two bytes in UTF-8.
    const int lengths[] = {4, 8, 5};
    const int formats[] = {1, 1, 1};
    // The object ids of integer, double precision and text, in the order of the parameters. Format
    // 1 in the array above means binary.
    const Oid types[] = {23, 701, 25};
    ClientResult result(PQexecParams(connection.get(), "SELECT $1::integer + 1 AS n, $2::double precision AS d, $3::text AS t, DATE '2000-01-02' AS day, CAST(NULL AS integer) AS z", 3, types, values, lengths, formats, 1), PQclear);
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_TUPLES_OK) << PQerrorMessage(connection.get());
    ASSERT_EQ(PQnfields(result.get()), 5);
    for (int column = 0; column < 5; ++column) EXPECT_EQ(PQfformat(result.get(), column), 1);
    // The integer sent is 1 * 256 + 2 = 258, so 259 comes back as the bytes 0, 0, 1, 3. Both
    // strings are built with a length, since one built from the pointer alone would end at the
    // first zero byte.
    EXPECT_EQ(string(PQgetvalue(result.get(), 0, 0), PQgetlength(result.get(), 0, 0)), string("\0\0\1\3", 4));
    EXPECT_EQ(string(PQgetvalue(result.get(), 0, 1), PQgetlength(result.get(), 0, 1)), string(real, 8));
    EXPECT_EQ(string(PQgetvalue(result.get(), 0, 2), PQgetlength(result.get(), 0, 2)), "caf\xC3\xA9");
    // A binary date is the number of days since 2000-01-01 in four bytes, so 2000-01-02 is 1.
    EXPECT_EQ(string(PQgetvalue(result.get(), 0, 3), PQgetlength(result.get(), 0, 3)), string("\0\0\0\1", 4));
    EXPECT_TRUE(PQgetisnull(result.get(), 0, 4));
    // A binary value of a wrong length is refused and the session goes on
    const char* shortValue[] = {number};
    // Claims two bytes for the parameter declared as integer, which takes four. With a parameter
    // count of 1 only the first entry of types and formats is read. 22P03 is
    // invalid_binary_representation.
    const int shortLength[] = {2};
    result.reset(PQexecParams(connection.get(), "SELECT $1::integer", 1, types, shortValue, shortLength, formats, 0));
    EXPECT_EQ(PQresultStatus(result.get()), PGRES_FATAL_ERROR);
    EXPECT_STREQ(PQresultErrorField(result.get(), PG_DIAG_SQLSTATE), "22P03");
    result.reset(PQexec(connection.get(), "SELECT 1"));
    EXPECT_EQ(rowsOf(result.get()), "1\n");
}
//---------------------------------------------------------------------------
TEST_F(ClientTest, TcpClientsLogInWithAnMD5Password)
{
    // The domain socket of the server's own user is trusted; TCP asks for the password
    {
        // The block closes this connection before the TCP clients log in; the user it creates
        // stays in the server.
        auto local = connectTo(*server);
        ClientResult result(PQexec(local.get(), "CREATE USER bob WITH PASSWORD 'secret'"), PQclear);
        ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << PQerrorMessage(local.get());
    }
    struct Case {
        const char* user;
        const char* password;
        bool accepted;
    };
    const Case cases[] = {{"bob", "secret", true}, {"bob", "wrong", false}, {"nobody", "secret", false}, {"postgres", "", false}};
    for (auto& c : cases) {
        SCOPED_TRACE(string(c.user) + " " + c.password);
        // A numeric host makes libpq use TCP instead of the socket directory, and with
        // sslmode=disable it does not ask for TLS first.
        string conninfo = "host=127.0.0.1 port=" + to_string(server->port) + " dbname=postgres sslmode=disable user=" + c.user + " password='" + c.password + "'";
        // PQconnectdb returns a connection object for a refused login too. It holds the error
        // message and needs PQfinish just the same.
        ClientConnection connection(PQconnectdb(conninfo.c_str()), PQfinish);
        ASSERT_EQ(PQstatus(connection.get()) == CONNECTION_OK, c.accepted) << PQerrorMessage(connection.get());
        if (c.accepted) {
            ClientResult result(PQexec(connection.get(), "SELECT 1"), PQclear);
            EXPECT_EQ(rowsOf(result.get()), "1\n");
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(ClientTest, Psycopg2)
{
    // psycopg2 interpolates parameters on the client and runs simple queries,
    // opening a transaction block before the first statement
    auto run = runPython("client.py", "import psycopg2, sys\n"
                                      "conn = psycopg2.connect(host=sys.argv[1], port=int(sys.argv[2]), user='postgres', dbname='postgres')\n"
                                      "cur = conn.cursor()\n"
                                      "cur.execute('CREATE TABLE py (a integer, b text, c double precision)')\n"
                                      "cur.execute('INSERT INTO py VALUES (%s, %s, %s)', (1, \"it's\", 1.5))\n"
                                      "cur.executemany('INSERT INTO py VALUES (%s, %s, %s)', [(2, None, 2.25), (3, 'three', None)])\n"
                                      "conn.commit()\n"
                                      "cur.execute('INSERT INTO py VALUES (%s, %s, %s)', (4, 'gone', 0))\n"
                                      "conn.rollback()\n"
                                      "cur.execute('SELECT a, b, c FROM py WHERE a >= %s', (1,))\n"
                                      "print(sorted(cur.fetchall(), key=lambda r: r[0]))\n"
                                      "try:\n"
                                      "    cur.execute('SELECT 1/0')\n"
                                      "except psycopg2.Error as e:\n"
                                      "    print('error', e.pgcode)\n"
                                      "conn.rollback()\n"
                                      "cur.execute('SELECT b FROM py WHERE a = %s', (1,))\n"
                                      "print(cur.fetchone()[0])\n"
                                      "conn.close()\n");
    EXPECT_EQ(run.status, 0) << run.errors;
    // Row 4 is missing because conn.rollback() undid it. The rows are sorted in Python, as the
    // SELECT has no ORDER BY. After the division error the script rolls back before it goes on,
    // and the last line shows that the quote in the first row's text survived psycopg2's own
    // quoting.
    EXPECT_EQ(run.output, "[(1, \"it's\", 1.5), (2, None, 2.25), (3, 'three', None)]\n"
                          "error 22012\n"
                          "it's\n")
        << run.errors;
}
//---------------------------------------------------------------------------
TEST_F(ClientTest, CopyTextReadsEveryLineOnceAcrossMorselBorders)
{
    // Inputs of three 2 MiB morsels, through COPY FROM STDIN and COPY
    // FROM a file: a line feed behind a backslash right behind the first
    // border, the end-of-data marker in the first morsel, and lines ended by
    // carriage returns with one line feed near the end
    auto run = runPython("borders.py", "import psycopg2, io, os, sys\n"
                                       "conn = psycopg2.connect(host=sys.argv[1], port=int(sys.argv[2]), user='postgres', dbname='postgres')\n"
                                       "conn.autocommit = True\n"
                                       "cur = conn.cursor()\n"
                                       "plain = ''.join('r%d\\tplain\\tp\\n' % i for i in range(300000))\n"
                                       "head = plain[:plain.index('\\n', 2097152 - 300) + 1]\n"
                                       "escaped = head + 'x' * 400 + '\\\\\\nfoo\\tbar\\tbaz\\n' + plain[len(head):]\n"
                                       "marked = ''.join('r%d\\tplain\\tp\\n' % i for i in range(100001)) + '\\\\.\\n' + plain\n"
                                       "returns = plain.replace('\\n', '\\r')\n"
                                       "last = returns.rindex('\\r', 0, len(returns) - 200)\n"
                                       "returns = returns[:last] + '\\n' + returns[last + 1:]\n"
                                       "for name, text in (('escaped', escaped), ('marked', marked), ('returns', returns)):\n"
                                       "    path = os.path.join(sys.argv[1], name + '.txt')\n"
                                       "    with open(path, 'w') as f:\n"
                                       "        f.write(text)\n"
                                       "    for source in ('stdin', 'file'):\n"
                                       "        cur.execute('CREATE TABLE lines (a text, b text, c text)')\n"
                                       "        if source == 'stdin':\n"
                                       "            cur.copy_expert('COPY lines FROM STDIN', io.StringIO(text))\n"
                                       "        else:\n"
                                       "            cur.execute(\"COPY lines FROM '%s'\" % path)\n"
                                       "        cur.execute(\"SELECT count(*), count(DISTINCT a), count(*) FILTER (WHERE a = 'foo'), count(*) FILTER (WHERE a LIKE 'x%%' AND b = 'bar' AND c = 'baz') FROM lines\")\n"
                                       "        print(name, source, *cur.fetchone())\n"
                                       "        cur.execute('DROP TABLE lines')\n"
                                       "conn.close()\n");
    EXPECT_EQ(run.status, 0) << run.errors;
    // The columns are rows, distinct first fields, rows reading foo, and rows joined across the
    // escaped line feed. The escaped text adds one line to 300000; its x run starts less than 300
    // bytes before the border at 2097152 and is 400 long, so the escape falls behind it. A reader
    // that began a line there would count a foo. The marked text ends after r0 to r100000, 100001
    // rows, whatever follows. In the last text the single line feed still ends a line, so 300000
    // remain.
    EXPECT_EQ(run.output, "escaped stdin 300001 300001 0 1\n"
                          "escaped file 300001 300001 0 1\n"
                          "marked stdin 100001 100001 0 0\n"
                          "marked file 100001 100001 0 0\n"
                          "returns stdin 300000 300000 0 0\n"
                          "returns file 300000 300000 0 0\n")
        << run.errors;
}
//---------------------------------------------------------------------------
TEST_F(ClientTest, Psycopg2DoublesSurviveTextAndCopy)
{
    // Doubles come back as the same doubles by default: in results, which
    // psycopg2 reads as text, and through COPY TO STDOUT and FROM STDIN;
    // extra_float_digits 0 prints 15 digits in that session only
    auto run = runPython("doubles.py", "import io, psycopg2, sys\n"
                                       "conn = psycopg2.connect(host=sys.argv[1], port=int(sys.argv[2]), user='postgres', dbname='postgres')\n"
                                       "conn.autocommit = True\n"
                                       "cur = conn.cursor()\n"
                                       "values = [0.1 + 0.2, 1 / 3, 2 ** 0.5, 1e-310, 2.5e-8, -7.1e22]\n"
                                       "cur.execute('CREATE TABLE fl (id integer, x double precision)')\n"
                                       "cur.executemany('INSERT INTO fl VALUES (%s, %s)', list(enumerate(values)))\n"
                                       "cur.execute('SELECT x FROM fl ORDER BY id')\n"
                                       "print([row[0] for row in cur.fetchall()] == values)\n"
                                       "out = io.StringIO()\n"
                                       "cur.copy_expert('COPY fl TO STDOUT', out)\n"
                                       "cur.execute('CREATE TABLE back (id integer, x double precision)')\n"
                                       "cur.copy_expert('COPY back FROM STDIN', io.StringIO(out.getvalue()))\n"
                                       "cur.execute('SELECT count(*) FROM fl JOIN back USING (id) WHERE fl.x = back.x')\n"
                                       "print(cur.fetchone()[0])\n"
                                       "other = psycopg2.connect(host=sys.argv[1], port=int(sys.argv[2]), user='postgres', dbname='postgres').cursor()\n"
                                       "other.execute('SET extra_float_digits = 0')\n"
                                       "other.execute('SELECT x::text FROM fl WHERE id = 0')\n"
                                       "cur.execute('SELECT x::text FROM fl WHERE id = 0')\n"
                                       "print(other.fetchone()[0], cur.fetchone()[0])\n"
                                       "conn.close()\n");
    EXPECT_EQ(run.status, 0) << run.errors;
    // True: the doubles read as text equal those sent. 6: each row equals its copy after COPY out
    // and in. The last line prints 0.1 + 0.2 from both sessions: 15 digits round it to 0.3, while
    // the session without the setting prints the digits that lead back to the same double.
    EXPECT_EQ(run.output, "True\n6\n0.3 0.30000000000000004\n") << run.errors;
}
//---------------------------------------------------------------------------
TEST_F(ClientTest, Psycopg3)
{
    // psycopg 3 binds parameters on the server, ends a failed transaction
    // through its own ROLLBACK (Parse, Bind, Execute) and reads COPY text
    // row by row: tabs, line breaks and backslashes must come back as sent
    auto run = runPython("client3.py", "import psycopg, sys\n"
                                       "conn = psycopg.connect(host=sys.argv[1], port=int(sys.argv[2]), user='postgres', dbname='postgres')\n"
                                       "cur = conn.cursor()\n"
                                       "cur.execute('CREATE TABLE py3 (a integer, b text)')\n"
                                       "conn.commit()\n"
                                       "try:\n"
                                       "    cur.execute('SELECT %s / 0', (1,))\n"
                                       "except psycopg.Error as e:\n"
                                       "    print('error', e.sqlstate)\n"
                                       "conn.rollback()\n"
                                       "print(conn.info.transaction_status.name)\n"
                                       "rows = [(1, 'tab\\there'), (2, 'line\\nbreak\\r'), (3, 'back\\\\slash'), (4, None)]\n"
                                       "with cur.copy('COPY py3 (a, b) FROM STDIN') as copy:\n"
                                       "    for row in rows:\n"
                                       "        copy.write_row(row)\n"
                                       "conn.commit()\n"
                                       "with cur.copy('COPY (SELECT a, b FROM py3 ORDER BY a) TO STDOUT') as copy:\n"
                                       "    copy.set_types(['int4', 'text'])\n"
                                       "    print(list(copy.rows()) == rows)\n"
                                       "cur.execute('SELECT b FROM py3 WHERE a = %s', (2,))\n"
                                       "print(repr(cur.fetchone()[0]))\n"
                                       "conn.close()\n");
    EXPECT_EQ(run.status, 0) << run.errors;
    // The failed division is reported by its SQLSTATE, and IDLE shows that the driver's ROLLBACK
    // ended the block. True compares all rows after the copy in and out, the NULL included. The
    // last line checks a line feed and a carriage return once more through an ordinary SELECT.
    EXPECT_EQ(run.output, "error 22012\n"
                          "IDLE\n"
                          "True\n"
                          "'line\\nbreak\\r'\n")
        << run.errors;
}
//---------------------------------------------------------------------------
TEST_F(ClientTest, TextThatIsNoUtf8IsRefusedWhereItEnters)
{
    auto connection = connectTo(*server);
    ASSERT_EQ(PQstatus(connection.get()), CONNECTION_OK);
    PGconn* pg = connection.get();
    ClientResult result(PQexec(pg, "CREATE TABLE words (id integer, w text)"), PQclear);
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << PQerrorMessage(pg);
    // Each refusal names the bytes and leaves the connection usable
    auto expectRefused = [&](PGresult* refused, const string& bytes) {
        // Takes ownership of the result and clears it on return. A caller that needs another
        // field, such as the context, has to read it before this call.
        ClientResult owned(refused, PQclear);
        EXPECT_EQ(PQresultStatus(refused), PGRES_FATAL_ERROR) << PQerrorMessage(pg);
        const char* state = PQresultErrorField(refused, PG_DIAG_SQLSTATE);
        EXPECT_STREQ(state ? state : "", "22021");
        const char* message = PQresultErrorField(refused, PG_DIAG_MESSAGE_PRIMARY);
        EXPECT_EQ(string(message ? message : ""), "invalid byte sequence for encoding \"UTF8\": " + bytes);
        while (PGresult* rest = PQgetResult(pg)) PQclear(rest);
        // Runs after the remaining results were read, so it proves that the session takes a new
        // request and not only that the error arrived.
        ClientResult alive(PQexec(pg, "SELECT 1"), PQclear);
        EXPECT_EQ(rowsOf(alive.get()), "1\n") << PQerrorMessage(pg);
    };
    struct Case {
        const char* name;
        string bytes;
        string shown;
    };
    // The third member is how the message must print the refused bytes. In the cut sequence the
    // first byte announces three, but the third is the letter z; it is named along with the
    // others, as 0x7a.
    const Case invalid[] = {
        {"above U+10FFFF", "\xF4\x90\x80\x80", "0xf4 0x90 0x80 0x80"},
        {"overlong slash", "\xC0\xAF", "0xc0 0xaf"},
        {"overlong three-byte slash", "\xE0\x80\xAF", "0xe0 0x80 0xaf"},
        {"surrogate", "\xED\xA0\x80", "0xed 0xa0 0x80"},
        {"byte F5", "\xF5\x80\x80\x80", "0xf5 0x80 0x80 0x80"},
        {"byte FF", "\xFF", "0xff"},
        {"cut sequence", "\xE2\x82z", "0xe2 0x82 0x7a"},
    };
    const Oid textOid = 25;
    const int binary = 1;
    for (const Case& c : invalid) {
        SCOPED_TRACE(c.name);
        // The valid a in front makes sure that the check looks beyond the first byte, and gives
        // the COPY context below something to show before the refused bytes.
        string value = "a" + c.bytes;
        // The query text itself, in a literal and in a comment
        expectRefused(PQexec(pg, ("INSERT INTO words VALUES (1, '" + value + "')").c_str()), c.shown);
        expectRefused(PQexec(pg, ("SELECT 1 -- " + value).c_str()), c.shown);
        expectRefused(PQprepare(pg, "", ("SELECT '" + value + "'").c_str(), 0, nullptr), c.shown);
        // Parameters in text format, of text and of another type, and in binary format
        const char* values[] = {"2", value.c_str()};
        expectRefused(PQexecParams(pg, "INSERT INTO words VALUES ($1, $2)", 2, nullptr, values, nullptr, nullptr, 0), c.shown);
        const char* number[] = {value.c_str()};
        // The value is no integer either, yet 22021 is expected and not 22P02, so the encoding has
        // to be checked before the conversion.
        expectRefused(PQexecParams(pg, "SELECT $1::integer", 1, nullptr, number, nullptr, nullptr, 0), c.shown);
        const char* binaryValues[] = {value.c_str()};
        const int lengths[] = {static_cast<int>(value.size())};
        expectRefused(PQexecParams(pg, "INSERT INTO words VALUES (3, $1)", 1, &textOid, binaryValues, lengths, &binary, 0), c.shown);
        // Names of prepared statements and portals, which come back in errors
        expectRefused(PQprepare(pg, value.c_str(), "SELECT 1", 0, nullptr), c.shown);
        // No statement of this name exists, since its Parse was just refused. The error must still
        // be about the bytes, which means that the name is checked before it is looked up.
        expectRefused(PQexecPrepared(pg, value.c_str(), 0, nullptr, nullptr, nullptr, 0), c.shown);
        expectRefused(PQdescribePrepared(pg, value.c_str()), c.shown);
        expectRefused(PQdescribePortal(pg, value.c_str()), c.shown);
        // COPY FROM STDIN in text and csv format
        const pair<const char*, string> copies[] = {{"COPY words FROM STDIN", "\t"}, {"COPY words FROM STDIN WITH (FORMAT csv)", ","}};
        for (auto& [copy, delimiter] : copies) {
            SCOPED_TRACE(copy);
            result.reset(PQexec(pg, copy));
            ASSERT_EQ(PQresultStatus(result.get()), PGRES_COPY_IN) << PQerrorMessage(pg);
            string data = "4" + delimiter + "valid\n5" + delimiter + value + "\n";
            ASSERT_EQ(PQputCopyData(pg, data.data(), static_cast<int>(data.size())), 1);
            ASSERT_EQ(PQputCopyEnd(pg, nullptr), 1);
            // The context shows the row's text up to the refused bytes, never them
            PGresult* refused = PQgetResult(pg);
            // Read before expectRefused, which clears the result that this pointer leads into.
            const char* context = PQresultErrorField(refused, PG_DIAG_CONTEXT);
            EXPECT_EQ(string(context ? context : ""), "COPY words, line 2: \"5" + delimiter + "a...\"");
            expectRefused(refused, c.shown);
        }
        // The text of a CopyFail, which the error would show
        result.reset(PQexec(pg, "COPY words FROM STDIN"));
        ASSERT_EQ(PQresultStatus(result.get()), PGRES_COPY_IN) << PQerrorMessage(pg);
        // A valid text here would answer 57014, as in CopyFromStdinThroughTheExtendedProtocol.
        // With these bytes the encoding error takes its place.
        ASSERT_EQ(PQputCopyEnd(pg, value.c_str()), 1);
        expectRefused(PQgetResult(pg), c.shown);
    }
    // A NUL byte in COPY data is refused, not dropped; libpq strings cannot carry one elsewhere
    result.reset(PQexec(pg, "COPY words FROM STDIN"));
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_COPY_IN) << PQerrorMessage(pg);
    // The length is given because the string holds a NUL: the six bytes are 6, tab, a, NUL, b and
    // line feed.
    const string nul("6\ta\0b\n", 6);
    ASSERT_EQ(PQputCopyData(pg, nul.data(), static_cast<int>(nul.size())), 1);
    ASSERT_EQ(PQputCopyEnd(pg, nullptr), 1);
    PGresult* nulRefused = PQgetResult(pg);
    const char* nulContext = PQresultErrorField(nulRefused, PG_DIAG_CONTEXT);
    EXPECT_EQ(string(nulContext ? nulContext : ""), "COPY words, line 1: \"6\ta...\"");
    expectRefused(nulRefused, "0x00");
    // Points at the a inside nul; with length 3 the value is a, NUL, b. Binary format is needed,
    // since libpq takes a text parameter only up to its first NUL.
    const char* nulValues[] = {nul.data() + 2};
    const int nulLength[] = {3};
    expectRefused(PQexecParams(pg, "INSERT INTO words VALUES (7, $1)", 1, &textOid, nulValues, nulLength, &binary, 0), "0x00");

    // Valid text of every length passes each entry
    const string valid = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF";
    // Each way in gets an id of its own, 10 for the literal, 11 for text format, 12 for binary and
    // 13 for COPY, so the final SELECT shows which one altered its bytes.
    result.reset(PQexec(pg, ("INSERT INTO words VALUES (10, '" + valid + "')").c_str()));
    EXPECT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << PQerrorMessage(pg);
    const char* validValues[] = {valid.c_str()};
    const int validLength[] = {static_cast<int>(valid.size())};
    result.reset(PQexecParams(pg, "INSERT INTO words VALUES (11, $1)", 1, nullptr, validValues, nullptr, nullptr, 0));
    EXPECT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << PQerrorMessage(pg);
    result.reset(PQexecParams(pg, "INSERT INTO words VALUES (12, $1)", 1, &textOid, validValues, validLength, &binary, 0));
    EXPECT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << PQerrorMessage(pg);
    result.reset(PQexec(pg, "COPY words FROM STDIN"));
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_COPY_IN) << PQerrorMessage(pg);
    string data = "13\t" + valid + "\n";
    ASSERT_EQ(PQputCopyData(pg, data.data(), static_cast<int>(data.size())), 1);
    ASSERT_EQ(PQputCopyEnd(pg, nullptr), 1);
    result.reset(PQgetResult(pg));
    EXPECT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << PQerrorMessage(pg);
    while (PGresult* rest = PQgetResult(pg)) PQclear(rest);
    // Only the valid rows were stored, every byte as sent
    result.reset(PQexec(pg, "SELECT id, w FROM words ORDER BY id"));
    // Ids below 10 belong to refused requests. Their absence includes row 4, which was valid
    // itself but came in a failed COPY.
    EXPECT_EQ(rowsOf(result.get()), "10|" + valid + "\n11|" + valid + "\n12|" + valid + "\n13|" + valid + "\n") << PQerrorMessage(pg);
}
//---------------------------------------------------------------------------
TEST_F(ClientTest, Psycopg3RequestWithTooManyParametersFailsAlone)
{
    // psycopg 3 sends the 40,000 parameters of one INSERT in a Parse and a
    // Bind of several hundred kilobytes. The Parse counts more parameters
    // than the server takes: while the client still sends its Bind, it must
    // get that error, and the session goes on
    auto run = runPython("many.py", "import psycopg, sys\n"
                                    "conn = psycopg.connect(host=sys.argv[1], port=int(sys.argv[2]), user='postgres', dbname='postgres', autocommit=True)\n"
                                    "cur = conn.cursor()\n"
                                    "cur.execute('CREATE TABLE mp (a integer)')\n"
                                    "try:\n"
                                    "    cur.execute('INSERT INTO mp VALUES ' + ','.join(['(%s)'] * 40000), list(range(40000)))\n"
                                    "except psycopg.Error as e:\n"
                                    "    print(type(e).__name__, e.sqlstate, str(e).strip())\n"
                                    "cur.execute('INSERT INTO mp VALUES ' + ','.join(['(%s)'] * 3), [1, 2, 3])\n"
                                    "cur.execute('SELECT count(*) FROM mp')\n"
                                    "print(cur.fetchone()[0])\n");
    EXPECT_EQ(run.status, 0) << run.errors;
    // 40000 is above the limit of 32767 that the message names. The count of 3 comes from the
    // second INSERT alone, so the refused one stored nothing, and the same connection went on.
    EXPECT_EQ(run.output, "ProgramLimitExceeded 54000 too many parameters: 40000, at most 32767 are supported\n"
                          "3\n")
        << run.errors;
}
//---------------------------------------------------------------------------
TEST_F(ClientTest, ChangedSettingsAreReportedToTheClient)
{
    // After every request the client's view of each reported setting is the
    // session's own: what SHOW says
    auto connection = connectTo(*server);
    PGconn* pg = connection.get();
    const char* names[] = {"DateStyle", "IntervalStyle", "TimeZone", "application_name"};
    // The default zone is whatever the server started with, so it is taken from the startup report
    // and not written into the cases. The case that sets TimeZone back to its default expects it.
    string startZone = PQparameterStatus(pg, "TimeZone") ? PQparameterStatus(pg, "TimeZone") : "";
    struct Case {
        const char* statement;
        /// A parameter whose reported value the statement makes value
        const char* name;
        string value;
        /// Through the extended protocol?
        bool extended;
    };
    // The cases build on each other in one session. The bogus value fails and must leave iso_8601
    // in force. The SET inside the block is reported at once; its ROLLBACK names no parameter, and
    // the comparison with SHOW checks that the report went back too.
    const Case cases[] = {
        {"SET IntervalStyle = 'postgres'", "IntervalStyle", "postgres", false},
        {"SET DateStyle = 'ISO, DMY'", "DateStyle", "ISO, DMY", false},
        {"SET TimeZone = 'America/New_York'", "TimeZone", "America/New_York", false},
        {"SET application_name = 'reports'", "application_name", "reports", false},
        {"SET IntervalStyle = 'iso_8601'", "IntervalStyle", "iso_8601", true},
        {"SET IntervalStyle = 'bogus'", "IntervalStyle", "iso_8601", false},
        {"SET TimeZone TO DEFAULT", "TimeZone", startZone, false},
        {"SET DateStyle TO DEFAULT", "DateStyle", "ISO, YMD", false},
        {"BEGIN", "IntervalStyle", "iso_8601", false},
        {"SET IntervalStyle = 'postgres_verbose'", "IntervalStyle", "postgres_verbose", false},
        {"ROLLBACK", nullptr, "", false},
        {"SET DateStyle = 'ISO, MDY'", "DateStyle", "ISO, MDY", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.statement);
        // The status is not checked here, because the SET to bogus is meant to fail.
        ClientResult result(c.extended ? PQexecParams(pg, c.statement, 0, nullptr, nullptr, nullptr, nullptr, 0) : PQexec(pg, c.statement), PQclear);
        if (c.name) {
            // libpq records a report while it reads the answer to the statement, so the new value
            // is already there when the call returns. The pointer is null for a parameter that was
            // not reported.
            const char* reported = PQparameterStatus(pg, c.name);
            EXPECT_EQ(string(reported ? reported : "(none)"), c.value);
        }
        for (const char* name : names) {
            ClientResult shown(PQexec(pg, ("SHOW " + string(name)).c_str()), PQclear);
            ASSERT_EQ(PQresultStatus(shown.get()), PGRES_TUPLES_OK) << PQerrorMessage(pg);
            const char* reported = PQparameterStatus(pg, name);
            // application_name is reported once the session has one
            if (!reported && string(name) == "application_name" && string(c.statement).find("application_name") == string::npos) continue;
            EXPECT_EQ(string(reported ? reported : "(none)"), string(PQgetvalue(shown.get(), 0, 0))) << name;
        }
    }

    // psycopg 3 reads intervals only in the postgres style, which it learns from the report
    auto run = runPython("styles.py", "import psycopg, sys\n"
                                      "conn = psycopg.connect(host=sys.argv[1], port=int(sys.argv[2]), user='postgres', dbname='postgres', autocommit=True)\n"
                                      "cur = conn.cursor()\n"
                                      "cur.execute(\"SET IntervalStyle = 'postgres'\")\n"
                                      "cur.execute(\"SELECT interval '1 day 02:00:00', date '2020-01-03' - date '2020-01-01'\")\n"
                                      "print(*cur.fetchone())\n"
                                      "cur.execute('SET IntervalStyle TO DEFAULT')\n"
                                      "print(conn.info.parameter_status('IntervalStyle'))\n");
    EXPECT_EQ(run.status, 0) << run.errors;
    // Both values of the first line are intervals, since the difference of two dates is one here,
    // and Python prints them as 1 day, 2:00:00 and 2 days, 0:00:00. The second line is the
    // server's default style, reported again after SET ... TO DEFAULT.
    EXPECT_EQ(run.output, "1 day, 2:00:00 2 days, 0:00:00\n"
                          "sql_standard\n")
        << run.errors;
}
//---------------------------------------------------------------------------
TEST_F(ClientTest, ShutdownEndsEverySessionWithFatal57P01)
{
    // Idle, idle in a transaction block, or running a statement: on SIGTERM
    // every session is told with one FATAL 57P01 why it ends, and ends
    struct Case {
        const char* name;
        /// Sent before the signal; empty for an idle session
        const char* statement;
        /// Is the statement answered before the signal?
        bool answered;
    };
    // The last statement cannot finish on its own during the test: it counts over 1000000000000
    // numbers, and its condition holds for none, as a remainder of 7 is at most 6.
    const Case cases[] = {
        {"idle", "", false},
        {"idle in a transaction block", "BEGIN", true},
        {"running a statement", "SELECT count(*) FROM generate_series(1, 1000000000000) g WHERE g % 7 = 8", false},
    };
    struct Session {
        // Starts without a connection but with PQfinish as its deleter, so the sessions can be
        // made first and connected in the loop.
        ClientConnection connection{nullptr, PQfinish};
        /// The FATAL a notice brought, severity and SQLSTATE
        string notice;
    };
    // Sized once and not grown afterwards: libpq keeps the address of each session's notice, which
    // a reallocation of the vector would leave dangling.
    vector<Session> sessions(size(cases));
    for (size_t index = 0; index < size(cases); ++index) {
        auto& session = sessions[index];
        session.connection = connectTo(*server);
        PGconn* pg = session.connection.get();
        // An idle session reads the FATAL as a notice
        PQsetNoticeReceiver(pg, [](void* target, const PGresult* result) {
            // The receiver is a C function pointer, so the lambda captures nothing and gets its
            // string through target. The assignment replaces the text, so notice holds the last
            // notice received.
            const char* severity = PQresultErrorField(result, PG_DIAG_SEVERITY_NONLOCALIZED);
            const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
            *static_cast<string*>(target) = string(severity ? severity : "") + " " + (state ? state : "");
        }, &session.notice);
        if (cases[index].answered) {
            run(pg, cases[index].statement);
        } else if (*cases[index].statement) {
            // Only sends the statement. Its answer is read after the signal.
            ASSERT_EQ(PQsendQuery(pg, cases[index].statement), 1) << PQerrorMessage(pg);
        }
    }
    ::kill(server->process->pid, SIGTERM);
    // One deadline for all sessions together, not 30 seconds for each.
    auto deadline = chrono::steady_clock::now() + chrono::seconds(30);
    for (size_t index = 0; index < size(cases); ++index) {
        SCOPED_TRACE(cases[index].name);
        PGconn* pg = sessions[index].connection.get();
        string answer;
        // True only for the statement still running: the idle session has no statement, and the
        // answer to BEGIN was read before the signal.
        if (*cases[index].statement && !cases[index].answered) {
            // The statement's result is the FATAL, and nothing follows
            ClientResult result(PQgetResult(pg), PQclear);
            const char* severity = PQresultErrorField(result.get(), PG_DIAG_SEVERITY_NONLOCALIZED);
            const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
            answer = string(severity ? severity : "") + " " + (state ? state : "");
            while (PGresult* rest = PQgetResult(pg)) PQclear(rest);
        } else {
            // Parsing the input hands the FATAL to the notice receiver
            while (PQstatus(pg) == CONNECTION_OK && chrono::steady_clock::now() < deadline) {
                // Waits at most 100 ms at a time, so the loop looks at the deadline again even
                // when nothing arrives.
                pollfd entry{PQsocket(pg), POLLIN, 0};
                ::poll(&entry, 1, 100);
                // A 0 means that reading failed, as after the server closed the connection. A
                // FATAL that came before may still lie unparsed in libpq's buffer.
                if (!PQconsumeInput(pg)) break;
                // Called for its effect, not its answer: PQconsumeInput only fills the buffer, and
                // PQisBusy parses it and so calls the notice receiver.
                PQisBusy(pg);
            }
            // Parses what was read just before the loop was left, so that a FATAL followed at once
            // by the end of the connection is not missed.
            PQisBusy(pg);
            answer = sessions[index].notice;
        }
        EXPECT_EQ(answer, "FATAL 57P01") << PQerrorMessage(pg);
        // The message alone is not enough; the server must also have closed the connection.
        EXPECT_EQ(PQstatus(pg), CONNECTION_BAD);
    }
    // With the sessions ended the process itself must exit by its own will and with status 0.
    EXPECT_EQ(server->process->waitForExit(), 0) << server->log();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
