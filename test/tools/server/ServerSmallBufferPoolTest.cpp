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
}
//---------------------------------------------------------------------------
