#include "tools/server/ServerProcessTestSupport.hpp"
#include <csignal>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
// A server whose buffer pool holds only a few pages (sixteen 64 KiB
// frames): a page it cannot provide fails the statement that needs it, and
// the table stays usable by the next statements.
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace serversmallbufferpooltest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo::servertest;
//---------------------------------------------------------------------------
TEST(ServerSmallBufferPool, InsertsAfterAnInsertThatFoundNoPageGoOn) {
    // One worker, so that every statement inserts through the same thread's
    // insertion leaf
    PrivateServer server("pool.db", 1, {{"BUFFERSIZE", "1M"}});
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto connection = connectTo(server);
    run(connection.get(), "CREATE TABLE t (a integer, b text) WITH (storage = paged)");
    // Leaves that grow to half the pool; the next row needs a second one
    // beside the last, which the pool cannot hold while that stays latched
    for (auto& row : {"1, repeat('a', 100000)", "2, repeat('a', 200000)", "3, repeat('a', 270000)"}) run(connection.get(), string("INSERT INTO t VALUES (") + row + ")");
    for (int attempt = 0; attempt < 3; ++attempt) {
        string error = tryRun(connection.get(), "INSERT INTO t VALUES (4, repeat('b', 300000))");
        EXPECT_NE(error.find("unable to allocate page"), string::npos) << attempt << ": " << error;
        ASSERT_TRUE(server.alive()) << server.log();
    }
    run(connection.get(), "INSERT INTO t VALUES (5, repeat('c', 100000))");
    run(connection.get(), "INSERT INTO t SELECT g, 'd' FROM generate_series(6, 1000) g");
    const vector<string> expected{"999|1"};
    EXPECT_EQ(rowsOf(connection.get(), "SELECT count(*), min(a) FROM t"), expected);

    // The committed rows survive a crash
    connection.reset();
    server.stop(SIGKILL);
    server.start();
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto recovered = connectTo(server);
    EXPECT_EQ(rowsOf(recovered.get(), "SELECT count(*), min(a) FROM t"), expected);
    EXPECT_EQ(rowsOf(recovered.get(), "SELECT sum(length(b)) FROM t WHERE a < 6"), vector<string>{"670000"});
}
//---------------------------------------------------------------------------
TEST(ServerSmallBufferPool, ChangesAfterChangesThatFoundNoPageGoOn) {
    // Workers that scan at once hold more pages than the pool has, so that
    // inserts, deletes and the merges of their leaves fail on the way, also
    // after a merge took a page out of its tree; the statements after them
    // must work on what those left behind
    PrivateServer server("pool.db", 0, {{"BUFFERSIZE", "1M"}});
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto connection = connectTo(server);
    run(connection.get(), "CREATE TABLE m (a integer, b text) WITH (storage = paged)");
    run(connection.get(), "CREATE INDEX mi ON m (a)");
    run(connection.get(), "INSERT INTO m SELECT g, repeat('m', (g % 500)::integer) FROM generate_series(1, 50000) g");
    auto tolerate = [&](const string& sql) {
        string error = tryRun(connection.get(), sql);
        EXPECT_TRUE(error.empty() || error.find("unable to allocate page") != string::npos) << sql << ": " << error;
        return error.empty();
    };
    for (int size : {50000, 150000, 200000, 300000, 50000, 300000, 200000, 150000}) tolerate("INSERT INTO m VALUES (1, repeat('x', " + to_string(size) + "))");
    for (int k = 1; k <= 40 && server.alive(); ++k) {
        tolerate("INSERT INTO m VALUES (" + to_string(k) + ", repeat('x', " + to_string(k * 7919 % 320000) + "))");
        tolerate("SELECT count(*) FROM m");
        tolerate("DELETE FROM m WHERE a = " + to_string(k - 3));
    }
    ASSERT_TRUE(server.alive()) << server.log();
    // One worker: the table scan and the index count the same rows (either
    // may still find no page while the checkpointer writes a large one)
    run(connection.get(), "SET debug.parallel = 1");
    auto count = [&](const string& sql) {
        ClientResult result(PQexec(connection.get(), sql.c_str()), PQclear);
        if (PQresultStatus(result.get()) == PGRES_TUPLES_OK) return string(PQgetvalue(result.get(), 0, 0));
        string error = PQerrorMessage(connection.get());
        EXPECT_NE(error.find("unable to allocate page"), string::npos) << sql << ": " << error;
        return string();
    };
    auto counted = count("SELECT count(*) FROM m");
    auto indexed = count("SELECT count(*) FROM m WHERE a BETWEEN 0 AND 100000");
    if (!counted.empty() && !indexed.empty()) EXPECT_EQ(counted, indexed);
    EXPECT_EQ(rowsOf(connection.get(), "SELECT 1"), vector<string>{"1"});

    // After a crash, with a pool that holds them, the table and its index
    // agree, and both take changes
    connection.reset();
    server.stop(SIGKILL);
    server.environment = {{"BUFFERSIZE", "64M"}};
    server.start();
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto recovered = connectTo(server);
    EXPECT_EQ(rowsOf(recovered.get(), "SELECT count(*) FROM m"), rowsOf(recovered.get(), "SELECT count(*) FROM m WHERE a BETWEEN 0 AND 100000"));
    run(recovered.get(), "DELETE FROM m WHERE a < 1000");
    run(recovered.get(), "INSERT INTO m VALUES (0, 'z')");
    EXPECT_EQ(rowsOf(recovered.get(), "SELECT count(*), min(a) FROM m WHERE a < 1000"), vector<string>{"1|0"});
}
//---------------------------------------------------------------------------
TEST(ServerSmallBufferPool, WorkersInsertingIntoManyPartitionsFinish) {
    // Free pages of a deleted table's leaves wait in the allocator's tree,
    // on disk after a restart. Eight workers that fill leaves of sixty
    // partitions at once take them through a pool of sixty-four frames,
    // where the tree pages that one worker loads are evicted by the others
    // before it can read them: the insert must still finish
    PrivateServer server("pool.db", 8);
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    {
        auto connection = connectTo(server);
        run(connection.get(), "CREATE TABLE big (id integer, v text) WITH (storage = paged)");
        run(connection.get(), "INSERT INTO big SELECT g, repeat('b', 40) FROM generate_series(1, 200000) g");
        run(connection.get(), "DELETE FROM big WHERE id % 20 <> 0");
        // The scans merge the emptied leaves, which frees their pages
        for (int scan = 0; scan < 2; ++scan) EXPECT_EQ(rowsOf(connection.get(), "SELECT count(*) FROM big"), vector<string>{"10000"});
        run(connection.get(), "CREATE TABLE hp (i integer, v text) PARTITION BY hash (i) WITH (storage = paged)");
    }
    server.stop(SIGTERM);
    server.environment.emplace_back("BUFFERSIZE", "4M");
    server.start();
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto connection = connectTo(server);
    for (int round = 1; round <= 2; ++round) {
        run(connection.get(), "INSERT INTO hp SELECT (g % 60)::integer, 'v' || g FROM generate_series(1, 5000) g");
        EXPECT_EQ(rowsOf(connection.get(), "SELECT count(*), count(DISTINCT i) FROM hp"), vector<string>{to_string(5000 * round) + "|60"});
    }
    EXPECT_EQ(rowsOf(connection.get(), "SELECT count(*), sum(id) FROM big"), vector<string>{"10000|1000100000"});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
