#include "tools/server/ServerProcessTestSupport.hpp"
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <string>
#include <sys/resource.h>
#include <thread>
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
TEST(ServerFileSizeLimit, CommitWhoseRecordCannotBeWrittenShowsItsRowsToNobody) {
    // The commit of a batch into a mapped table waits once the table's
    // header counts it; the limit then stops the log at its current end, so
    // that the commit record cannot be written. The commit fails, the other
    // sessions never see the batch, and a restart without the limit has the
    // table as they saw it.
    PrivateServer server("limited.db", 0, {{"COMMITPUBLISHPAUSE", "5000"}});
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto writer = connectTo(server);
    auto reader = connectTo(server);
    run(writer.get(), "CREATE TABLE t (k integer NOT NULL, v text NOT NULL)");
    run(writer.get(), "INSERT INTO t SELECT g, 'a' FROM generate_series(1, 1000) g");
    // The log's current file grows past what the log rings map (16 MiB),
    // which the limit must leave room for
    auto currentLogFile = [&] {
        filesystem::path last;
        for (auto& entry : filesystem::directory_iterator(server.directory))
            if (entry.path().filename().string().starts_with("limited.db.wal.0") && entry.path().filename() > last.filename()) last = entry.path();
        return last;
    };
    run(writer.get(), "CREATE TABLE pad (a integer, b text) WITH (storage = paged)");
    for (int round = 0; round < 16 && filesystem::file_size(currentLogFile()) < (20u << 20); ++round) run(writer.get(), "INSERT INTO pad SELECT g, repeat('p', 200) FROM generate_series(1, 20000) g");
    ASSERT_GE(filesystem::file_size(currentLogFile()), 20u << 20);

    ASSERT_EQ(PQsendQuery(writer.get(), "INSERT INTO t SELECT g, 'b' FROM generate_series(1001, 1500) g"), 1);
    auto headerCount = [&] {
        ifstream in(server.directory / "limited.db.0_0.data", ios::binary);
        uint64_t count = 0;
        in.read(reinterpret_cast<char*>(&count), sizeof(count));
        return count;
    };
    auto deadline = chrono::steady_clock::now() + chrono::seconds(60);
    while (headerCount() != 1500 && chrono::steady_clock::now() < deadline) this_thread::sleep_for(chrono::milliseconds(2));
    ASSERT_EQ(headerCount(), 1500u);
    uint64_t end = filesystem::file_size(currentLogFile());
    rlimit limit{end, end};
    ASSERT_EQ(::prlimit(server.process->pid, RLIMIT_FSIZE, &limit, nullptr), 0);
    EXPECT_EQ(rowsOf(reader.get(), "SELECT count(*) FROM t"), vector<string>{"1000"});

    ClientResult result(PQgetResult(writer.get()), PQclear);
    EXPECT_EQ(PQresultStatus(result.get()), PGRES_FATAL_ERROR);
    const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
    EXPECT_STREQ(state ? state : "", "58030");
    while (PGresult* rest = PQgetResult(writer.get())) PQclear(rest);
    EXPECT_EQ(rowsOf(reader.get(), "SELECT count(*), count(*) FILTER (WHERE v = 'b') FROM t"), vector<string>{"1000|0"});
    ASSERT_TRUE(server.alive()) << server.log();

    writer.reset();
    reader.reset();
    server.stop(SIGKILL);
    server.environment.clear();
    server.start();
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto recovered = connectTo(server);
    EXPECT_EQ(rowsOf(recovered.get(), "SELECT count(*) FROM t"), vector<string>{"1000"});
    run(recovered.get(), "INSERT INTO t VALUES (1001, 'c')");
    EXPECT_EQ(rowsOf(recovered.get(), "SELECT count(*), max(v) FROM t"), vector<string>{"1001|c"});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
