#include "tools/server/ServerProcessTestSupport.hpp"
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
//---------------------------------------------------------------------------
// Large single-statement updates of paged tables run as bulk loads, whose
// writes make no conflict test. Small updates of the same rows commit beside
// them: none of their increments may be lost, and every refused statement
// fails with a serialization failure.
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace serverwriteconflicttest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo::servertest;
//---------------------------------------------------------------------------
/// The outcome of a statement: empty when it succeeded, else its SQLSTATE
/// and message
string outcomeOf(PGconn* connection, const string& sql)
// The SQLSTATE from the error fields
{
    ClientResult result(PQexec(connection, sql.c_str()), PQclear);
    auto status = PQresultStatus(result.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return {};
    const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
    return string(state ? state : "?????") + " " + PQerrorMessage(connection);
}
//---------------------------------------------------------------------------
/// One value of a query
string valueOf(PGconn* connection, const string& sql)
// The first column of the first row
{
    auto rows = rowsOf(connection, sql);
    return rows.empty() ? string() : rows.front();
}
//---------------------------------------------------------------------------
TEST(ServerWriteConflict, SmallUpdatesCommittedBesideLargeOnesAreNeverLost) {
    struct Case {
        const char* name;
        const char* database;
        uint32_t parallel;
        const char* set;
    };
    const Case cases[] = {
        {"in memory", "", 1, "SET debug.parallel = 1"},
        {"on a file, 8 workers", "database", 8, "SET debug.parallel = 8"},
    };
    const char* roundsText = getenv("TALVO_WRITECONFLICT_ROUNDS");
    const int largeRounds = roundsText ? atoi(roundsText) : 12;
    // The long list keeps the analysis of the large update busy while small
    // updates commit after its snapshot was taken
    string list;
    for (int i = 1; i < 20000; ++i) list += (i > 1 ? ",-" : "-") + to_string(i);
    const string large = "UPDATE t SET v = v + 1 WHERE i NOT IN (" + list + ")";
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateServer server(c.database, c.parallel);
        ASSERT_TRUE(server.failure.empty()) << server.failure;
        ClientConnection admin = connectTo(server);
        run(admin.get(), c.set);
        run(admin.get(), "CREATE TABLE t (i integer, v integer) WITH (storage = paged)");
        run(admin.get(), "INSERT INTO t SELECT g, 0 FROM generate_series(1, 20000) g");
        ClientConnection big = connectTo(server), small = connectTo(server);
        atomic<bool> done{false};
        int largeDone = 0, smallDone = 0;
        string largeFailure, smallFailure;
        thread smallWriter([&] {
            for (int round = 0; round < 100000 && !done.load(); ++round) {
                string outcome = outcomeOf(small.get(), "UPDATE t SET v = v + 1 WHERE i = 7");
                if (outcome.empty()) ++smallDone;
                else if (outcome.rfind("40001", 0) != 0) smallFailure = outcome;
            }
        });
        for (int round = 0; round < largeRounds; ++round) {
            string outcome = outcomeOf(big.get(), large);
            if (outcome.empty()) ++largeDone;
            else if (outcome.rfind("40001", 0) != 0) largeFailure = outcome;
        }
        done.store(true);
        smallWriter.join();
        EXPECT_EQ(largeFailure, "");
        EXPECT_EQ(smallFailure, "");
        EXPECT_EQ(valueOf(admin.get(), "SELECT v FROM t WHERE i = 7"), to_string(largeDone + smallDone)) << largeDone << " large and " << smallDone << " small updates committed";
        EXPECT_EQ(valueOf(admin.get(), "SELECT count(*) FROM t WHERE i <> 7 AND v <> " + to_string(largeDone)), "0");
        EXPECT_EQ(valueOf(admin.get(), "SELECT count(*) FROM t"), "20000");
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
