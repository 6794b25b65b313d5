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
    struct Case {
        const char* name;
        const char* database;
        uint32_t parallel;
    };
    const Case cases[] = {
        {"in memory", "", 1},
        {"on a file, 8 workers", "database", 8},
    };
    for (auto& c : cases) {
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
}
//---------------------------------------------------------------------------
