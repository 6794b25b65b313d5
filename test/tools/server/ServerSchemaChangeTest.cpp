#include "tools/server/ServerProcessTestSupport.hpp"
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <atomic>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
// Statements prepared over the extended protocol run while another session
// drops and creates the index their plans use. The plan of a run must be
// one of the catalog its transaction sees: a run never fails because the
// index it was planned with went away before its transaction started.
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace serverschemachangetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo::servertest;
//---------------------------------------------------------------------------
/// A server to run a test against
struct ServerCase {
    /// The trace name
    const char* name;
    /// The database file; empty for an in-memory database
    const char* database;
    /// The workers
    uint32_t parallel;
};
/// In memory with one worker, on a file with eight
const ServerCase serverCases[] = {
    {"in memory", "", 1},
    {"on a file, 8 workers", "database", 8},
};
//---------------------------------------------------------------------------
/// Runs a prepared statement with one text parameter; the error message,
/// empty on success
string tryPrepared(PGconn* connection, const char* name, const string& value)
// PQexecPrepared
{
    const char* values[1] = {value.c_str()};
    ClientResult result(PQexecPrepared(connection, name, 1, values, nullptr, nullptr, 0), PQclear);
    auto status = PQresultStatus(result.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return {};
    string message = PQerrorMessage(connection);
    return message.empty() ? "failed" : message;
}
//---------------------------------------------------------------------------
TEST(ServerSchemaChange, PreparedRunsSurviveAnIndexDroppedBeforeTheirTransaction) {
    for (auto& c : serverCases) {
        SCOPED_TRACE(c.name);
        PrivateServer server(c.database, c.parallel);
        ASSERT_TRUE(server.failure.empty()) << server.failure;
        ClientConnection admin = connectTo(server);
        run(admin.get(), "CREATE TABLE t (k integer, v integer) WITH (storage = paged)");
        run(admin.get(), "INSERT INTO t SELECT g, g FROM generate_series(1, 20000) g");
        run(admin.get(), "CREATE INDEX ti ON t (k)");
        atomic<bool> done{false};
        vector<string> failures(4);
        vector<thread> readers;
        for (size_t reader = 0; reader < failures.size(); ++reader)
            readers.emplace_back([&, reader] {
                ClientConnection connection = connectTo(server);
                // A named statement and the unnamed one, parsed once each
                ClientResult named(PQprepare(connection.get(), "point", "SELECT v FROM t WHERE k = $1", 1, nullptr), PQclear);
                if (PQresultStatus(named.get()) != PGRES_COMMAND_OK) {
                    failures[reader] = PQerrorMessage(connection.get());
                    return;
                }
                ClientResult unnamed(PQprepare(connection.get(), "", "SELECT count(*) FROM t WHERE k BETWEEN $1 AND $1 + 10", 1, nullptr), PQclear);
                for (int round = 0; !done.load() && failures[reader].empty(); ++round) {
                    string key = to_string(1 + (round * 7919 + static_cast<int>(reader)) % 20000);
                    failures[reader] = tryPrepared(connection.get(), round % 2 ? "point" : "", key);
                }
            });
        ClientConnection changer = connectTo(server);
        for (int round = 0; round < 150; ++round) {
            run(changer.get(), "DROP INDEX ti");
            run(changer.get(), "CREATE INDEX ti ON t (k)");
        }
        done = true;
        for (auto& reader : readers) reader.join();
        for (auto& failure : failures) EXPECT_EQ(failure, "");
        EXPECT_EQ(rowsOf(admin.get(), "SELECT v FROM t WHERE k = 777"), vector<string>{"777"});
    }
}
//---------------------------------------------------------------------------
TEST(ServerSchemaChange, BlockWritingFirstAfterAnIndexBuildSeesWhatTheBuildSaw) {
    // A block that ran nothing yet, when an index build ended meanwhile,
    // takes its snapshot at its first statement: its update neither
    // conflicts with a commit older than the build nor misses the index
    for (auto& c : serverCases) {
        SCOPED_TRACE(c.name);
        PrivateServer server(c.database, c.parallel);
        ASSERT_TRUE(server.failure.empty()) << server.failure;
        ClientConnection admin = connectTo(server);
        ClientConnection block = connectTo(server);
        run(admin.get(), "CREATE TABLE acc (id integer PRIMARY KEY, bal integer) WITH (storage = paged)");
        run(admin.get(), "INSERT INTO acc SELECT g, 100 FROM generate_series(1, 100) g");
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            run(block.get(), "BEGIN");
            run(admin.get(), "UPDATE acc SET bal = bal - 1 WHERE id = 1");
            run(admin.get(), "CREATE INDEX ai ON acc (bal)");
            EXPECT_EQ(tryRun(block.get(), "UPDATE acc SET bal = bal - 7 WHERE id = 1"), "");
            EXPECT_EQ(tryRun(block.get(), "UPDATE acc SET bal = bal + 7 WHERE id = 2"), "");
            run(block.get(), "COMMIT");
            string first = to_string(100 - 8 * (round + 1)), second = to_string(100 + 7 * (round + 1));
            EXPECT_EQ(rowsOf(admin.get(), "SELECT bal FROM acc WHERE id = 1"), vector<string>{first});
            EXPECT_EQ(rowsOf(admin.get(), "SELECT count(*) FROM acc WHERE bal = " + first), vector<string>{"1"});
            EXPECT_EQ(rowsOf(admin.get(), "SELECT count(*) FROM acc WHERE bal = " + second), vector<string>{"1"});
            // Every row can still be updated through the index's maintenance
            run(admin.get(), "UPDATE acc SET bal = bal + 0 * id");
            run(admin.get(), "DROP INDEX ai");
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
