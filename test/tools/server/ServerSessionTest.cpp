#include "tools/server/ServerProcessTestSupport.hpp"
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <chrono>
#include <memory>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
// What a client sees of its session over libpq: command tags and the
// transaction status of ReadyForQuery after each statement, errors inside
// transaction blocks, read-only modes, cancel requests, and the scope of SET.
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace serversessiontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo::servertest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The answer of a statement: its command tag, or "ERROR" and the SQLSTATE
string answerOf(PGresult* result)
// The first value follows a query's tag
{
    auto status = PQresultStatus(result);
    if (status == PGRES_COMMAND_OK) return PQcmdStatus(result);
    if (status == PGRES_TUPLES_OK) return string(PQcmdStatus(result)) + (PQntuples(result) ? string(": ") + PQgetvalue(result, 0, 0) : string());
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    return string("ERROR ") + (state ? state : "?");
}
//---------------------------------------------------------------------------
/// Runs a statement through the simple protocol and answers as answerOf
string answer(PGconn* connection, const string& sql)
// PQexec
{
    ClientResult result(PQexec(connection, sql.c_str()), PQclear);
    return answerOf(result.get());
}
//---------------------------------------------------------------------------
/// The transaction status letter of the last ReadyForQuery
char statusLetter(PGconn* connection)
// I idle, T in a block, E in a failed block
{
    switch (PQtransactionStatus(connection)) {
        case PQTRANS_IDLE: return 'I';
        case PQTRANS_INTRANS: return 'T';
        case PQTRANS_INERROR: return 'E';
        default: return '?';
    }
}
//---------------------------------------------------------------------------
/// One statement of a session, its answer and the transaction status after it
struct Step {
    /// The SQL text
    const char* sql;
    /// answerOf's text
    const char* answer;
    /// The transaction status after it
    char status;
};
//---------------------------------------------------------------------------
/// Runs the steps on one connection
void runSteps(PGconn* connection, const vector<Step>& steps)
// Each step names itself on failure
{
    for (auto& step : steps) {
        SCOPED_TRACE(step.sql);
        EXPECT_EQ(answer(connection, step.sql), step.answer);
        EXPECT_EQ(statusLetter(connection), step.status);
    }
}
//---------------------------------------------------------------------------
/// Opens a libpq connection as a role with a password
ClientConnection connectAs(const PrivateServer& server, const string& user, const string& password)
// The server's connection string with the role's name
{
    string conninfo = server.conninfo() + " user=" + user + " password=" + password;
    ClientConnection connection(PQconnectdb(conninfo.c_str()), PQfinish);
    EXPECT_EQ(PQstatus(connection.get()), CONNECTION_OK) << PQerrorMessage(connection.get());
    return connection;
}
//---------------------------------------------------------------------------
/// A test with a server of its own
class ServerSessionTest : public ::testing::Test {
    protected:
    /// The server
    unique_ptr<PrivateServer> server;

    void SetUp() override {
        server = make_unique<PrivateServer>();
        ASSERT_TRUE(server->failure.empty()) << server->failure;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(ServerSessionTest, EveryErrorFailsTheBlockAndCommitThenRollsBack)
{
    auto connection = connectTo(*server);
    PGconn* c = connection.get();
    ASSERT_EQ(answer(c, "CREATE TABLE t (a integer)"), "CREATE TABLE");
    struct Case {
        /// The failing statement
        const char* sql;
        /// Its answer
        const char* answer;
        /// How the block ends
        const char* end;
        /// Does the block go on after the refusal (BEGIN and SAVEPOINT)?
        bool survives;
    };
    // Errors of transaction control, of parsing and of analysis, and of a
    // statement's run; COMMIT, END and ROLLBACK end the failed block. Only
    // a refused BEGIN or SAVEPOINT leaves the block as it was
    const Case cases[] = {
        {"SAVEPOINT s", "ERROR 0A000", "COMMIT", true},
        {"BEGIN", "ERROR 25001", "END", true},
        {"SELEC 1", "ERROR 42601", "COMMIT", false},
        {"TRUNCATE t", "ERROR 0A000", "COMMIT", false},
        {"SELECT * FROM missing", "ERROR 42P01", "COMMIT", false},
        {"SELECT 1 / 0", "ERROR 22012", "ROLLBACK", false},
    };
    for (auto& c2 : cases) {
        SCOPED_TRACE(c2.sql);
        char status = c2.survives ? 'T' : 'E';
        runSteps(c, {
                        {"BEGIN", "BEGIN", 'T'},
                        {"INSERT INTO t VALUES (1)", "INSERT 0 1", 'T'},
                        {c2.sql, c2.answer, status},
                        {"INSERT INTO t VALUES (2)", c2.survives ? "INSERT 0 1" : "ERROR 25P02", status},
                        // A savepoint cannot be the way out of the block: it fails it
                        {"ROLLBACK TO SAVEPOINT s", "ERROR 0A000", 'E'},
                        {"SELECT 1", "ERROR 25P02", 'E'},
                        // Nothing was committed, and the tag says so
                        {c2.end, "ROLLBACK", 'I'},
                        {"SELECT count(*) FROM t", "SELECT 1: 0", 'I'},
                    });
    }
    // A block without errors still commits, a refused BEGIN inside it too
    runSteps(c, {{"BEGIN", "BEGIN", 'T'}, {"INSERT INTO t VALUES (3)", "INSERT 0 1", 'T'}, {"BEGIN", "ERROR 25001", 'T'}, {"COMMIT", "COMMIT", 'I'}, {"SELECT count(*) FROM t", "SELECT 1: 1", 'I'}});
}
//---------------------------------------------------------------------------
TEST_F(ServerSessionTest, ExtendedProtocolErrorsFailTheBlock)
{
    auto connection = connectTo(*server);
    PGconn* c = connection.get();
    ASSERT_EQ(answer(c, "CREATE TABLE t (a integer)"), "CREATE TABLE");
    runSteps(c, {{"BEGIN", "BEGIN", 'T'}, {"INSERT INTO t VALUES (1)", "INSERT 0 1", 'T'}});
    // A value that does not convert fails at Bind, before anything runs
    const char* values[] = {"x"};
    ClientResult bound(PQexecParams(c, "INSERT INTO t VALUES ($1::integer)", 1, nullptr, values, nullptr, nullptr, 0), PQclear);
    EXPECT_EQ(answerOf(bound.get()), "ERROR 22P02");
    EXPECT_EQ(statusLetter(c), 'E');
    runSteps(c, {{"SELECT 1", "ERROR 25P02", 'E'}, {"COMMIT", "ROLLBACK", 'I'}, {"SELECT count(*) FROM t", "SELECT 1: 0", 'I'}});
}
//---------------------------------------------------------------------------
TEST_F(ServerSessionTest, ParametersDeclaredByOidTakeTheirValuesWhole)
{
    auto connection = connectTo(*server);
    PGconn* c = connection.get();
    struct Case {
        const char* sql;
        /// The parameter's declared OID
        Oid type;
        const char* value;
        /// answerOf's text of the run
        const char* answer;
    };
    const Case cases[] = {
        {"SELECT $1", 18, "abc", "SELECT 1: abc"},
        {"SELECT $1 + 1", 1700, "1.5", "SELECT 1: 2.500000"},
        {"SELECT $1", 17, "\\x01", "SELECT 1: \\x01"},
        {"SELECT $1", 3802, "{\"a\":1}", "SELECT 1: {\"a\": 1}"},
        // An array of unknown elements would lose every element's text
        {"SELECT $1", 2277, "{1,2}", "ERROR 0A000"},
        {"SELECT array_length($1, 1)", 2277, "{1,2}", "ERROR 0A000"},
    };
    for (auto& x : cases) {
        SCOPED_TRACE(string(x.sql) + " with OID " + to_string(x.type));
        const char* values[] = {x.value};
        ClientResult result(PQexecParams(c, x.sql, 1, &x.type, values, nullptr, nullptr, 0), PQclear);
        EXPECT_EQ(answerOf(result.get()), x.answer);
        EXPECT_EQ(answer(c, "SELECT 1"), "SELECT 1: 1");
    }
    // NULL has no elements to lose
    const Oid anyArray = 2277;
    const char* nullValue[] = {nullptr};
    ClientResult isNull(PQexecParams(c, "SELECT $1 IS NULL", 1, &anyArray, nullValue, nullptr, nullptr, 0), PQclear);
    EXPECT_EQ(answerOf(isNull.get()), "SELECT 1: t");
}
//---------------------------------------------------------------------------
TEST_F(ServerSessionTest, TransactionModesAnswerAsDriversExpect)
{
    auto connection = connectTo(*server);
    PGconn* c = connection.get();
    ASSERT_EQ(answer(c, "CREATE TABLE t (a integer)"), "CREATE TABLE");
    // What drivers send for a read-only connection and an isolation level;
    // SET and SHOW answer their bare tags
    runSteps(c, {
                    {"SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY", "SET", 'I'},
                    {"SHOW default_transaction_read_only", "SHOW: on", 'I'},
                    {"INSERT INTO t VALUES (1)", "ERROR 25006", 'I'},
                    {"BEGIN", "BEGIN", 'T'},
                    {"SHOW transaction_read_only", "SHOW: on", 'T'},
                    {"INSERT INTO t VALUES (1)", "ERROR 25006", 'E'},
                    {"ROLLBACK", "ROLLBACK", 'I'},
                    {"SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL READ COMMITTED", "SET", 'I'},
                    {"SET default_transaction_read_only = off", "SET", 'I'},
                    {"BEGIN", "BEGIN", 'T'},
                    {"SET TRANSACTION READ ONLY", "SET", 'T'},
                    {"SELECT count(*) FROM t", "SELECT 1: 0", 'T'},
                    {"SET TRANSACTION READ WRITE", "ERROR 25001", 'E'},
                    {"ROLLBACK", "ROLLBACK", 'I'},
                    {"SET TRANSACTION READ ONLY", "SET", 'I'},
                    {"INSERT INTO t VALUES (1)", "INSERT 0 1", 'I'},
                });
    // The extended protocol answers with the same tags
    ClientResult shown(PQexecParams(c, "SHOW transaction_isolation", 0, nullptr, nullptr, nullptr, nullptr, 0), PQclear);
    EXPECT_EQ(answerOf(shown.get()), "SHOW: read committed");
    ClientResult set(PQexecParams(c, "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ", 0, nullptr, nullptr, nullptr, nullptr, 0), PQclear);
    EXPECT_EQ(answerOf(set.get()), "SET");
}
//---------------------------------------------------------------------------
TEST_F(ServerSessionTest, CancelReachesOnlyARunningStatement)
{
    auto connection = connectTo(*server);
    PGconn* c = connection.get();
    // Requests while the connection is idle, outside and inside a block,
    // find nothing to cancel: the next statements run
    ASSERT_TRUE(sendCancel(c));
    runSteps(c, {{"SELECT 1", "SELECT 1: 1", 'I'}, {"BEGIN", "BEGIN", 'T'}});
    ASSERT_TRUE(sendCancel(c));
    ASSERT_TRUE(sendCancel(c));
    runSteps(c, {{"SELECT 2", "SELECT 1: 2", 'T'}, {"SELECT 3", "SELECT 1: 3", 'T'}, {"COMMIT", "COMMIT", 'I'}});

    // A statement that would run for hours: requests are sent until it
    // answers, since the first ones may arrive before the server read it
    auto deadline = chrono::steady_clock::now() + chrono::seconds(120);
    ASSERT_EQ(PQsendQuery(c, "SELECT count(*) FROM generate_series(1, 1000000) a, generate_series(1, 1000000) b"), 1);
    while (PQisBusy(c)) {
        ASSERT_LT(chrono::steady_clock::now(), deadline) << "the statement was not canceled";
        ASSERT_TRUE(sendCancel(c));
        pollfd entry{PQsocket(c), POLLIN, 0};
        ::poll(&entry, 1, 100);
        ASSERT_EQ(PQconsumeInput(c), 1) << PQerrorMessage(c);
    }
    {
        ClientResult result(PQgetResult(c), PQclear);
        EXPECT_EQ(answerOf(result.get()), "ERROR 57014");
    }
    while (PGresult* rest = PQgetResult(c)) PQclear(rest);
    // The cancellation ended with its statement
    runSteps(c, {{"SELECT 4", "SELECT 1: 4", 'I'}});
}
//---------------------------------------------------------------------------
TEST(ServerSession, ACancelWhileAPlanCompilesOffTheWorkersEndsOnlyTheStatement)
{
    // The C backend compiles on a thread of its own while the worker serves
    // others; a cancel arriving meanwhile ends the statement, whose job then
    // goes while the compiler may still run
    PrivateServer server({}, {{"PARALLEL", "2"}, {"COMPILATIONMODE", "C"}});
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto connection = connectTo(server);
    PGconn* c = connection.get();
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        // A new text each round: nothing compiled before is reused
        string sql = "SELECT count(*) FROM generate_series(1, 1000) g WHERE g % 7 = " + to_string(round);
        ASSERT_EQ(PQsendQuery(c, sql.c_str()), 1);
        while (PQisBusy(c)) {
            ASSERT_TRUE(sendCancel(c));
            pollfd entry{PQsocket(c), POLLIN, 0};
            ::poll(&entry, 1, 10);
            ASSERT_EQ(PQconsumeInput(c), 1) << PQerrorMessage(c) << server.log();
        }
        {
            ClientResult result(PQgetResult(c), PQclear);
            string answer = answerOf(result.get());
            EXPECT_TRUE(answer == "ERROR 57014" || answer.starts_with("SELECT 1: ")) << answer;
        }
        while (PGresult* rest = PQgetResult(c)) PQclear(rest);
        runSteps(c, {{"SELECT 4", "SELECT 1: 4", 'I'}});
    }
}
//---------------------------------------------------------------------------
TEST_F(ServerSessionTest, ClientEncodingTakesEverySpellingOfUtf8)
{
    // asyncpg sends client_encoding='utf-8' with the quotes in its startup
    // message; libpq sends the value of the connection string as it is
    struct Case {
        const char* value;
        bool connects;
    };
    const Case cases[] = {{"\\'utf-8\\'", true}, {"utf-8", true}, {"UTF8", true}, {"Unicode", true}, {"utf_8", true}, {"SQL_ASCII", true}, {"LATIN1", false}, {"\\'utf-16\\'", false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.value);
        string conninfo = server->conninfo() + " client_encoding=" + c.value;
        ClientConnection connection(PQconnectdb(conninfo.c_str()), PQfinish);
        if (!c.connects) {
            EXPECT_NE(PQstatus(connection.get()), CONNECTION_OK);
            EXPECT_NE(string(PQerrorMessage(connection.get())).find("invalid value for parameter \"client_encoding\""), string::npos) << PQerrorMessage(connection.get());
            continue;
        }
        ASSERT_EQ(PQstatus(connection.get()), CONNECTION_OK) << PQerrorMessage(connection.get());
        EXPECT_EQ(string(PQparameterStatus(connection.get(), "client_encoding")), "UTF8");
        EXPECT_EQ(answer(connection.get(), "SELECT 1"), "SELECT 1: 1");
    }
}
//---------------------------------------------------------------------------
TEST_F(ServerSessionTest, SettingsStayInTheirSession)
{
    auto admin = connectTo(*server);
    ASSERT_EQ(answer(admin.get(), "CREATE ROLE alice LOGIN PASSWORD 'secret'"), "CREATE ROLE");
    auto alice = connectAs(*server, "alice", "secret");
    auto other = connectTo(*server);
    // The value of a query, or the error
    auto value = [](ClientConnection& connection, const string& sql) {
        ClientResult result(PQexec(connection.get(), sql.c_str()), PQclear);
        if (PQresultStatus(result.get()) == PGRES_TUPLES_OK && PQntuples(result.get()) == 1) return string(PQgetvalue(result.get(), 0, 0));
        return answerOf(result.get());
    };
    // SET answers with its bare tag, or the error
    auto set = [](ClientConnection& connection, const string& sql) { return answer(connection.get(), sql); };
    struct Case {
        /// The SET of alice's session
        const char* set;
        /// What it changes, as a query
        const char* query;
        /// Its value in alice's session after the SET
        const char* changed;
    };
    const Case cases[] = {
        {"SET bytea_output = 'escape'", "SELECT '\\x41ff'::bytea", "A\\377"},
        {"SET DateStyle = 'ISO, DMY'", "SHOW DateStyle", "ISO, DMY"},
        {"SET IntervalStyle = 'postgres'", "SELECT INTERVAL '1 day'", "1 day"},
        {"SET search_path = pg_catalog", "SHOW search_path", "pg_catalog"},
    };
    vector<string> defaults;
    for (auto& c : cases) defaults.push_back(value(other, c.query));
    for (size_t index = 0; index < size(cases); ++index) {
        auto& c = cases[index];
        SCOPED_TRACE(c.set);
        ASSERT_NE(defaults[index], c.changed);
        EXPECT_EQ(set(alice, c.set), "SET");
        EXPECT_EQ(value(alice, c.query), c.changed);
        EXPECT_EQ(value(admin, c.query), defaults[index]);
        EXPECT_EQ(value(other, c.query), defaults[index]);
    }
    // A setting that stops the server in a debugger, and the settings of the
    // process, are a superuser's; the superuser's SET stays in its session
    EXPECT_EQ(set(alice, "SET debug_break = on"), "ERROR 42501");
    EXPECT_EQ(set(alice, "SET debug.parallel = 1"), "ERROR 42501");
    EXPECT_EQ(set(admin, "SET debug_break = on"), "SET");
    EXPECT_EQ(value(admin, "SHOW debug_break"), "on");
    EXPECT_EQ(value(other, "SHOW debug_break"), "off");
    EXPECT_EQ(value(alice, "SHOW debug_break"), "off");
    EXPECT_EQ(set(admin, "SET authentication_timeout = '2min'"), "ERROR 55P02");

    // SET ... TO DEFAULT drops the session's value; a new session starts
    // from the defaults
    EXPECT_EQ(set(alice, "SET bytea_output TO DEFAULT"), "SET");
    EXPECT_EQ(value(alice, cases[0].query), defaults[0]);
    EXPECT_EQ(set(alice, cases[0].set), "SET");
    alice.reset();
    auto again = connectAs(*server, "alice", "secret");
    for (size_t index = 0; index < size(cases); ++index) {
        SCOPED_TRACE(cases[index].set);
        EXPECT_EQ(value(again, cases[index].query), defaults[index]);
    }
}
//---------------------------------------------------------------------------
TEST_F(ServerSessionTest, AnEndedSessionLeavesItsCompiledStatementsToTheNextWhereTheyHold)
{
    auto admin = connectTo(*server);
    run(admin.get(), "CREATE TABLE pool_t (a integer, b text) WITH (storage = paged)");
    run(admin.get(), "INSERT INTO pool_t VALUES (1, 'x'), (2, 'y')");
    run(admin.get(), "CREATE SCHEMA ps");
    run(admin.get(), "CREATE TABLE ps.pool_t (a integer, b text)");
    run(admin.get(), "INSERT INTO ps.pool_t VALUES (1, 'z')");
    run(admin.get(), "CREATE ROLE bob LOGIN PASSWORD 'pw'");
    const string point = "SELECT b FROM pool_t WHERE a = 1";
    const string all = "SELECT min(b::text) || max(b::text) FROM pool_t WHERE a IS NOT NULL";
    auto hits = [&] { return stoll(rowsOf(admin.get(), "SHOW debug.statementcachehits").at(0)); };
    {
        auto first = connectTo(*server);
        EXPECT_EQ(answer(first.get(), point), "SELECT 1: x");
        EXPECT_EQ(answer(first.get(), all), "SELECT 1: xy");
    }
    // A later session's first statement runs the plan compiled before. The
    // state of an ended session reaches the pool once the server has seen the
    // client go, so a session that came too early compiles and leaves its own
    bool reused = false;
    for (int attempt = 0; attempt < 50 && !reused; ++attempt) {
        auto later = connectTo(*server);
        int64_t before = hits();
        EXPECT_EQ(answer(later.get(), "SELECT b FROM pool_t WHERE a = 2"), "SELECT 1: y");
        reused = hits() == before + 1;
        if (!reused) this_thread::sleep_for(chrono::milliseconds(20));
    }
    EXPECT_TRUE(reused);
    // Another role analyses the text again under its own rights
    {
        auto bob = connectAs(*server, "bob", "pw");
        EXPECT_EQ(answer(bob.get(), point), "ERROR 42501");
    }
    // Other session settings: the search path names another table
    {
        auto other = connectTo(*server);
        run(other.get(), "SET search_path = ps");
        EXPECT_EQ(answer(other.get(), point), "SELECT 1: z");
    }
    for (int round = 0; round < 3; ++round) {
        auto next = connectTo(*server);
        EXPECT_EQ(answer(next.get(), point), "SELECT 1: x");
    }
    // A catalog change: the table of the name is another one
    run(admin.get(), "DROP TABLE pool_t");
    run(admin.get(), "CREATE TABLE pool_t (a text, b integer)");
    run(admin.get(), "INSERT INTO pool_t VALUES ('1', 7)");
    for (int round = 0; round < 3; ++round) {
        auto next = connectTo(*server);
        EXPECT_EQ(answer(next.get(), all), "SELECT 1: 77");
    }
}
//---------------------------------------------------------------------------
TEST_F(ServerSessionTest, ABoundNowIsTheTimeOfItsOwnStatement)
{
    // A parameter read at Bind outside a transaction block must not take the
    // current time of the statement before it
    auto connection = connectTo(*server);
    PGconn* c = connection.get();
    ClientResult prepared(PQprepare(c, "bound_now", "SELECT $1::timestamptz > $2::timestamptz, $1::timestamptz <= now()", 2, nullptr), PQclear);
    ASSERT_EQ(PQresultStatus(prepared.get()), PGRES_COMMAND_OK) << PQerrorMessage(c);
    for (const char* block : {"", "BEGIN"}) {
        SCOPED_TRACE(*block ? "in a block" : "outside a block");
        if (*block) run(c, block);
        for (int round = 0; round < 3; ++round) {
            string before = rowsOf(c, "SELECT now()::text").at(0);
            // Inside a block the transaction's time holds for every statement
            if (*block) before = rowsOf(c, "SELECT (now() - interval '1 microsecond')::text").at(0);
            const char* values[2] = {"now", before.c_str()};
            ClientResult result(PQexecPrepared(c, "bound_now", 2, values, nullptr, nullptr, 0), PQclear);
            ASSERT_EQ(PQresultStatus(result.get()), PGRES_TUPLES_OK) << PQerrorMessage(c);
            EXPECT_STREQ(PQgetvalue(result.get(), 0, 0), "t") << before;
            EXPECT_STREQ(PQgetvalue(result.get(), 0, 1), "t") << before;
        }
    }
    run(c, "COMMIT");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
