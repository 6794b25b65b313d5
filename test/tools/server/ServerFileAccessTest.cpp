/*
 * Starts a private server per test and uses libpq to check which files its statements may open,
 * what permissions its own files get and how a broken output pipe is reported. Refusals are
 * compared as whole strings of SQLSTATE and message, so a changed wording fails a test just as a
 * missing check does. The scratch files, links and FIFO live under the server's own directory, and
 * every test stops early if the server did not start.
 */
#include "tools/server/ServerProcessTestSupport.hpp"
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace serverfileaccesstest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo::servertest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The SQLSTATE and message a statement fails with; "ok" when it succeeds
string outcomeOf(PGconn* connection, const string& sql)
// From the result's error fields
{
    // Owns the result, so each return path below clears it. PQexec may yield null; libpq then
    // reports a fatal status and null error fields, which ends as "no state ".
    ClientResult result(PQexec(connection, sql.c_str()), PQclear);
    auto status = PQresultStatus(result.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return "ok";
    const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
    const char* message = PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY);
    // The field pointers belong to the result, so their text is copied into the returned string
    // before the result is cleared.
    return string(state ? state : "no state") + " " + (message ? message : "");
}
//---------------------------------------------------------------------------
/// The contents of a file
string fileContents(const filesystem::path& path)
// Whole file
{
    ifstream in(path, ios::binary);
    stringstream text;
    // A file that is missing or empty gives an empty string here rather than an error.
    text << in.rdbuf();
    return text.str();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ServerFileAccess, StatementsNameNoDatabaseFileAndNoLink)
{
    PrivateServer server("db");
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto connection = connectTo(server);
    ASSERT_EQ(outcomeOf(connection.get(), "CREATE TABLE d (a integer, b text)"), "ok");
    ASSERT_EQ(outcomeOf(connection.get(), "INSERT INTO d VALUES (1, 'one')"), "ok");
    const string database = server.databaseFile;
    // The message must repeat the path exactly as the statement spelled it, so the "/./db.wal"
    // form is expected back unnormalized.
    auto refusal = [](const string& path) { return "42501 refusing to open \"" + path + "\": it is a file of the database"; };

    // The database file and the files beside it (the server rewrites the
    // database file itself, so only its header is compared), by name, also through "."
    const string members[] = {database, database + ".pages", database + ".lock", (server.directory / "." / "db.wal").string()};
    for (auto& path : members) {
        EXPECT_EQ(outcomeOf(connection.get(), "COPY d TO '" + path + "'"), refusal(path)) << path;
        EXPECT_EQ(outcomeOf(connection.get(), "COPY d FROM '" + path + "'"), refusal(path)) << path;
    }
    EXPECT_EQ(outcomeOf(connection.get(), "SELECT * FROM talvo.csvview('" + database + "')"), refusal(database));
    // A truncated file yields a shorter prefix and fails the comparison, which shows that the
    // refused COPY TO did not empty the file first.
    EXPECT_EQ(fileContents(database).substr(0, 7), "TalvoDB");

    // The same file under another name
    filesystem::create_directory(server.directory / "other");
    // Neither the directory nor the file name hints at the database here, so a check that compares
    // only paths would let this one through.
    auto hardLink = server.directory / "other" / "innocent.csv";
    filesystem::create_hard_link(database + ".pages", hardLink);
    EXPECT_EQ(outcomeOf(connection.get(), "COPY d FROM '" + hardLink.string() + "'"), refusal(hardLink.string()));
    EXPECT_EQ(outcomeOf(connection.get(), "COPY d TO '" + hardLink.string() + "'"), refusal(hardLink.string()));
    EXPECT_EQ(fileContents(database).substr(0, 7), "TalvoDB");

    // A link at the final component is not followed, in either direction
    auto target = server.directory / "other" / "target.csv", link = server.directory / "other" / "link.csv";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the server reads it.
    ofstream(target) << "2\ttwo\n";
    filesystem::create_symlink(target, link);
    string linkRefusal = "42501 refusing to open \"" + link.string() + "\": it is a symbolic link";
    EXPECT_EQ(outcomeOf(connection.get(), "COPY d FROM '" + link.string() + "'"), linkRefusal);
    EXPECT_EQ(outcomeOf(connection.get(), "COPY d TO '" + link.string() + "'"), linkRefusal);
    // Unchanged contents show that the refused COPY TO did not write through the link.
    EXPECT_EQ(fileContents(target), "2\ttwo\n");

    // Other files are read and written
    EXPECT_EQ(outcomeOf(connection.get(), "COPY d FROM '" + target.string() + "'"), "ok");
    auto written = server.directory / "other" / "out.txt";
    EXPECT_EQ(outcomeOf(connection.get(), "COPY d TO '" + written.string() + "'"), "ok");
    // Each row takes 6 bytes, so 12 are expected. Comparing sizes leaves the row order open, yet a
    // row added by one of the refused COPY FROM statements would still show.
    EXPECT_EQ(fileContents(written).size(), string("1\tone\n2\ttwo\n").size());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
namespace serverfileaccesstest {
//---------------------------------------------------------------------------
TEST(ServerFileAccess, NoDatabaseFileIsReadableByOtherUsers)
{
    // Files the server creates, whatever the umask it starts with
    mode_t previous = ::umask(0);
    // A child process inherits the umask, so with 0 the permission bits checked below come from
    // the server's own choice of mode. The old mask is restored before the assertion that may
    // leave the test.
    PrivateServer server("db");
    ::umask(previous);
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto connection = connectTo(server);
    run(connection.get(), "CREATE TABLE sampled (a integer, b text)");
    run(connection.get(), "INSERT INTO sampled SELECT g, 'row ' || g FROM generate_series(1, 100000) g");
    run(connection.get(), "CREATE TABLE pagedfile (a integer) WITH (storage = paged)");
    run(connection.get(), "INSERT INTO pagedfile SELECT g FROM generate_series(1, 100000) g");
    // Planning a query of the table stores its sample
    EXPECT_EQ(rowsOf(connection.get(), "SELECT count(*) FROM sampled WHERE a > 5"), vector<string>{"99995"});
    // Guards against a scan that passes only because the sample file was never there.
    bool sampleSeen = false;
    for (auto& entry : filesystem::directory_iterator(server.directory)) {
        string name = entry.path().filename().string();
        if (name.rfind("db", 0) != 0) continue;
        SCOPED_TRACE(name);
        // The length test must come first: for "db.wal", 6 - 7 wraps around to a huge position and
        // compare would throw out_of_range.
        sampleSeen |= name.size() > 7 && name.compare(name.size() - 7, 7, ".sample") == 0;
        auto permissions = entry.status().permissions();
        EXPECT_EQ(permissions & filesystem::perms::others_all, filesystem::perms::none);
        // Group read stays allowed: 0600 and 0640 pass both checks, 0660 fails this one and 0644
        // the one before.
        EXPECT_EQ(permissions & (filesystem::perms::group_write | filesystem::perms::group_exec), filesystem::perms::none);
    }
    EXPECT_TRUE(sampleSeen) << "the table's sample is stored";
}
//---------------------------------------------------------------------------
TEST(ServerFileAccess, CopyIntoFifoWhoseReaderLeavesFailsTheStatement) {
    // The reader takes the first bytes and closes while the server still
    // writes: the statement fails, the server keeps running
    PrivateServer server("");
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto fifo = (server.directory / "out.fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Without O_NONBLOCK this open would wait for a writer, and the COPY that provides one is sent
    // only later by this same thread.
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    auto connection = connectTo(server);
    // Sent asynchronously because this thread must also read the FIFO; PQexec would block while
    // the server waits for a reader to drain it. The rows make nearly 15 MB of text, far more than
    // a pipe buffers by default, so the server is still writing when the reader closes.
    ASSERT_EQ(PQsendQuery(connection.get(), ("COPY (SELECT g FROM generate_series(1, 2000000) g) TO '" + fifo + "'").c_str()), 1);
    char buffer[64];
    // A read returns 0 before a writer opens the FIFO and -1 while it is open but empty, so both
    // are retried. The deadline keeps a COPY that never writes from hanging the loop.
    auto deadline = chrono::steady_clock::now() + chrono::seconds(60);
    while (::read(reader, buffer, sizeof(buffer)) <= 0 && chrono::steady_clock::now() < deadline) this_thread::sleep_for(chrono::milliseconds(1));
    ::close(reader);
    ClientResult result(PQgetResult(connection.get()), PQclear);
    EXPECT_EQ(PQresultStatus(result.get()), PGRES_FATAL_ERROR);
    const char* message = PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY);
    // With no reader left, the server's write fails with EPIPE, and its system error text must
    // reach the client.
    EXPECT_NE(string(message ? message : "").find(strerror(EPIPE)), string::npos) << (message ? message : "no message");
    while (PGresult* rest = PQgetResult(connection.get())) PQclear(rest);
    // Writing to a pipe without readers also raises SIGPIPE, whose default action would end the
    // whole server process.
    ASSERT_TRUE(server.alive()) << server.log();
    // The same connection can take a new query only because the loop above fetched results until
    // null.
    EXPECT_EQ(rowsOf(connection.get(), "SELECT 1"), vector<string>{"1"});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
