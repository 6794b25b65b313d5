#include "tools/server/ServerProcessTestSupport.hpp"
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <string>
#include <sys/resource.h>
#include <vector>
//---------------------------------------------------------------------------
// A server under a file size limit: the write that would pass it fails its
// statement with an error, and the server keeps answering.
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace serverfilesizelimittest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo::servertest;
//---------------------------------------------------------------------------
TEST(ServerFileSizeLimit, WritePastTheLimitFailsTheStatement) {
    PrivateServer server("limited.db");
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    // No file of the server may grow beyond 48 MiB
    rlimit limit{48u << 20, 48u << 20};
    ASSERT_EQ(::prlimit(server.process->pid, RLIMIT_FSIZE, &limit, nullptr), 0);
    auto connection = connectTo(server);
    run(connection.get(), "CREATE TABLE t (a integer, b text) WITH (storage = paged)");

    // Each insert adds about 20 MB to the log and the page file
    string error;
    int committed = 0;
    for (int attempt = 0; attempt < 8 && error.empty(); ++attempt) {
        error = tryRun(connection.get(), "INSERT INTO t SELECT g, repeat('y', 200) FROM generate_series(1, 100000) g");
        if (error.empty()) ++committed;
    }
    EXPECT_FALSE(error.empty()) << "no write reached the limit";
    ASSERT_TRUE(server.alive()) << server.log();
    auto later = connectTo(server);
    EXPECT_EQ(rowsOf(later.get(), "SELECT 1"), vector<string>{"1"});

    // A crash, then a recovery under the same limit: it fails with an
    // error, not by the signal, and a recovery without it keeps every
    // committed insert
    later.reset();
    connection.reset();
    server.stop(SIGKILL);
    server.childSetup = [limit] { ::setrlimit(RLIMIT_FSIZE, &limit); };
    server.start();
    EXPECT_EQ(server.failure.find("ended by signal"), string::npos) << server.failure;
    server.stop(SIGKILL);
    server.childSetup = {};
    server.start();
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto recovered = connectTo(server);
    EXPECT_EQ(rowsOf(recovered.get(), "SELECT count(*) FROM t"), vector<string>{to_string(committed * 100000)});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
