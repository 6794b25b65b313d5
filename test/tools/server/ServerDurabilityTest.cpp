#include "tools/server/ServerProcessTestSupport.hpp"
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <algorithm>
#include <csignal>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace serverdurabilitytest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo::servertest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Runs a statement that must succeed
void run(PGconn* connection, const string& sql)
// PQexec; a failure is a test failure naming the statement
{
    ClientResult result(PQexec(connection, sql.c_str()), PQclear);
    auto status = PQresultStatus(result.get());
    EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) << sql << ": " << PQerrorMessage(connection);
}
//---------------------------------------------------------------------------
/// The values of a one-column query, sorted
vector<string> sortedValues(PGconn* connection, const string& sql)
// No ORDER BY yet: the test sorts
{
    ClientResult result(PQexec(connection, sql.c_str()), PQclear);
    vector<string> values;
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
        ADD_FAILURE() << sql << ": " << PQerrorMessage(connection);
        return values;
    }
    for (int row = 0; row < PQntuples(result.get()); ++row) values.push_back(PQgetvalue(result.get(), row, 0));
    sort(values.begin(), values.end());
    return values;
}
//---------------------------------------------------------------------------
/// The SQLSTATE a statement fails with; "ok" when it succeeds
string stateOf(PGconn* connection, const string& sql)
// From the result's error fields
{
    ClientResult result(PQexec(connection, sql.c_str()), PQclear);
    auto status = PQresultStatus(result.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return "ok";
    const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
    return state ? state : "no state";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ServerDurability, CommittedRowsSurviveAKill)
{
    PrivateServer server("db");
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    {
        auto connection = connectTo(server);
        run(connection.get(), "CREATE TABLE d (a integer, b text)");
        run(connection.get(), "INSERT INTO d VALUES (1, 'one'), (2, 'two')");
        run(connection.get(), "BEGIN");
        run(connection.get(), "INSERT INTO d VALUES (3, 'three')");
        run(connection.get(), "COMMIT");
        // Open when the server dies: lost
        run(connection.get(), "BEGIN");
        run(connection.get(), "INSERT INTO d VALUES (4, 'four')");
        server.stop(SIGKILL);
    }
    server.start();
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto connection = connectTo(server);
    EXPECT_EQ(sortedValues(connection.get(), "SELECT a FROM d"), (vector<string>{"1", "2", "3"}));
    EXPECT_EQ(sortedValues(connection.get(), "SELECT b FROM d WHERE a = 3"), (vector<string>{"three"}));

    // The recovered database takes new work, which survives a second kill
    run(connection.get(), "INSERT INTO d VALUES (5, 'five')");
    server.stop(SIGKILL);
    server.start();
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    connection = connectTo(server);
    EXPECT_EQ(sortedValues(connection.get(), "SELECT a FROM d"), (vector<string>{"1", "2", "3", "5"}));
}
//---------------------------------------------------------------------------
TEST(ServerDurability, DisconnectInsideATransactionLeavesNothing)
{
    PrivateServer server("db");
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto other = connectTo(server);
    run(other.get(), "CREATE TABLE d (a integer)");
    run(other.get(), "INSERT INTO d VALUES (1)");
    struct Case {
        const char* name;
        bool terminate;
    };
    // A client that says goodbye, and one whose socket just closes
    const Case cases[] = {{"terminate", true}, {"socket closed", false}};
    int value = 10;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto connection = connectTo(server);
        run(connection.get(), "BEGIN");
        run(connection.get(), "INSERT INTO d VALUES (" + to_string(++value) + ")");
        if (!c.terminate) ::shutdown(PQsocket(connection.get()), SHUT_RDWR);
        connection.reset();
        EXPECT_EQ(sortedValues(other.get(), "SELECT a FROM d"), (vector<string>{"1"}));
    }
    // The table stays writable: the abandoned transactions released it
    run(other.get(), "INSERT INTO d VALUES (2)");
    EXPECT_EQ(sortedValues(other.get(), "SELECT a FROM d"), (vector<string>{"1", "2"}));
    other.reset();
    server.stop(SIGKILL);
    server.start();
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto connection = connectTo(server);
    EXPECT_EQ(sortedValues(connection.get(), "SELECT a FROM d"), (vector<string>{"1", "2"}));
}
//---------------------------------------------------------------------------
TEST(ServerDurability, IndexesAndKeysSurviveARestart)
{
    PrivateServer server("db");
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    {
        auto connection = connectTo(server);
        run(connection.get(), "CREATE TABLE p (id integer PRIMARY KEY)");
        run(connection.get(), "CREATE TABLE c (pid integer REFERENCES p)");
        run(connection.get(), "INSERT INTO p VALUES (1), (2)");
        run(connection.get(), "INSERT INTO c VALUES (1)");
        run(connection.get(), "CREATE TABLE u (v text)");
        run(connection.get(), "INSERT INTO u VALUES ('x'), ('y')");
        run(connection.get(), "CREATE UNIQUE INDEX u_v ON u (v)");
        // Open when the server dies: lost, the index and the row alike
        run(connection.get(), "BEGIN");
        run(connection.get(), "CREATE UNIQUE INDEX c_pid ON c (pid)");
        run(connection.get(), "INSERT INTO p VALUES (3)");
        server.stop(SIGKILL);
    }
    struct Case {
        const char* sql;
        const char* state;
    };
    // Each case runs after a kill, then again after a clean restart
    const Case cases[] = {
        {"INSERT INTO p VALUES (1)", "23505"},
        {"INSERT INTO c VALUES (9)", "23503"},
        {"INSERT INTO u VALUES ('x')", "23505"},
        {"INSERT INTO c VALUES (1)", "ok"},
    };
    for (int restart : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(restart);
        if (restart == SIGTERM) server.stop(SIGTERM);
        server.start();
        ASSERT_TRUE(server.failure.empty()) << server.failure;
        auto connection = connectTo(server);
        for (auto& c : cases) EXPECT_EQ(stateOf(connection.get(), c.sql), c.state) << c.sql;
        EXPECT_EQ(sortedValues(connection.get(), "SELECT id FROM p"), (vector<string>{"1", "2"}));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
