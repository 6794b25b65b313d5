#include "tools/server/ServerProcessTestSupport.hpp"
#include "tools/server/SocketTestSupport.hpp"
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace clientlifetimetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo::servertest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A statement that keeps every worker busy for far longer than any test waits
constexpr const char endlessStatement[] = "SELECT count(*) FROM generate_series(1, 1000000000000) g";
//---------------------------------------------------------------------------
/// The number of open descriptors of a process
size_t openDescriptors(pid_t pid)
// The entries of /proc/<pid>/fd
{
    size_t count = 0;
    for ([[maybe_unused]] auto& entry : filesystem::directory_iterator("/proc/" + to_string(pid) + "/fd")) ++count;
    return count;
}
//---------------------------------------------------------------------------
/// Waits until the condition holds; false after the seconds
template <typename Condition>
bool waitUntil(Condition condition, int seconds)
// Checks every 20 ms
{
    auto deadline = chrono::steady_clock::now() + chrono::seconds(seconds);
    while (!condition()) {
        if (chrono::steady_clock::now() > deadline) return false;
        this_thread::sleep_for(chrono::milliseconds(20));
    }
    return true;
}
//---------------------------------------------------------------------------
/// Waits until a descriptor has bytes to read or its stream ended; false after the seconds
bool readable(int fd, int seconds)
// poll
{
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, seconds * 1000) == 1;
}
//---------------------------------------------------------------------------
/// Starts the statement and leaves without a word once the answer has begun
/// (or at once): the socket is shut down in both directions before libpq
/// closes it
void leaveDuring(const PrivateServer& server, const char* statement, bool afterFirstBytes)
// PQfinish's Terminate can no longer reach the server
{
    ClientConnection connection = connectTo(server);
    ASSERT_EQ(PQsendQuery(connection.get(), statement), 1) << PQerrorMessage(connection.get());
    if (afterFirstBytes) {
        ASSERT_TRUE(readable(PQsocket(connection.get()), 60));
    }
    ::shutdown(PQsocket(connection.get()), SHUT_RDWR);
}
//---------------------------------------------------------------------------
/// Do the resident pages follow what the server holds? The thread
/// sanitizer's allocator keeps freed blocks in its caches, resident
#if defined(__SANITIZE_THREAD__)
constexpr bool residentSizeShowsHeldMemory = false;
#else
constexpr bool residentSizeShowsHeldMemory = true;
#endif
//---------------------------------------------------------------------------
/// Pins every thread of a process to the first processor this process may
/// run on; false when a thread could not be pinned
bool pinThreadsToOneProcessor(pid_t pid)
// sched_setaffinity per entry of /proc/<pid>/task
{
    cpu_set_t own;
    CPU_ZERO(&own);
    if (::sched_getaffinity(0, sizeof(own), &own) != 0) return false;
    int processor = 0;
    while (processor < CPU_SETSIZE && !CPU_ISSET(processor, &own)) ++processor;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    for (auto& entry : filesystem::directory_iterator("/proc/" + to_string(pid) + "/task"))
        if (::sched_setaffinity(static_cast<pid_t>(stol(entry.path().filename().string())), sizeof(one), &one) != 0) return false;
    return true;
}
//---------------------------------------------------------------------------
/// Does the server answer SELECT 1 on a new connection?
bool answersSelectOne(const PrivateServer& server)
// libpq
{
    ClientConnection connection = connectTo(server);
    ClientResult result(PQexec(connection.get(), "SELECT 1"), PQclear);
    return PQresultStatus(result.get()) == PGRES_TUPLES_OK && string(PQgetvalue(result.get(), 0, 0)) == "1";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ClientLifetimeTest, StatementOfAClientThatLeavesEnds)
{
    // The protocol trace shows the statement's end: its error "canceled".
    // A text longer than the receive buffer gets a buffer of its own size,
    // which leaves no room to read ahead into.
    for (const string& statement : {string(endlessStatement), string(endlessStatement) + string(300000, ' ')}) {
        SCOPED_TRACE(statement.size());
        PrivateServer server(vector<string>{"--verbose"}, {});
        ASSERT_TRUE(server.failure.empty()) << server.failure;
        leaveDuring(server, statement.c_str(), false);
        EXPECT_TRUE(server.waitForLog("client gone", 60)) << server.log();
        EXPECT_TRUE(server.waitForLog("-> ERROR: 57014", 60)) << server.log();
        EXPECT_TRUE(answersSelectOne(server));
    }
}
//---------------------------------------------------------------------------
TEST(ClientLifetimeTest, ResultsOfClientsThatLeaveAreReleased)
{
    PrivateServer server;
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    pid_t pid = server.process->pid;
    // A connection's own state (and the allocator's first use) before the
    // baseline, which may still count that connection's socket
    ASSERT_TRUE(answersSelectOne(server));
    size_t descriptors = openDescriptors(pid);
    long before = statusKilobytes(pid, "VmRSS");
    // About 70 MB of DataRows each, left after their first bytes
    for (int round = 0; round < 8; ++round) leaveDuring(server, "SELECT g, g * 2, repeat('x', 40) FROM generate_series(1, 1000000) g", true);
    // Every connection goes, with its statement and output
    EXPECT_TRUE(waitUntil([&] { return openDescriptors(pid) <= descriptors; }, 60)) << openDescriptors(pid) << " descriptors open, " << descriptors << " before";
    EXPECT_TRUE(answersSelectOne(server));
    // Loosely: far less than the rounds' output stays resident
    long after = statusKilobytes(pid, "VmRSS");
    EXPECT_LT(after - before, 200 * 1024) << before << " kB before, " << after << " kB after";
}
//---------------------------------------------------------------------------
TEST(ClientLifetimeTest, SlowReaderKeepsTheServerSmall)
{
    // About 210 MB of DataRows each
    constexpr int rows = 3000000;
    const string select = "SELECT g, g * 2, repeat('x', 40) FROM generate_series(1, " + to_string(rows) + ") g";
    struct Case {
        const char* name;
        /// Sends the statement
        function<int(PGconn*)> send;
    };
    const Case cases[] = {
        {"simple query", [&](PGconn* c) { return PQsendQuery(c, select.c_str()); }},
        {"Parse, Bind and Execute", [&](PGconn* c) { return PQsendQueryParams(c, select.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0); }},
        {"EXECUTE of a prepared statement", [](PGconn* c) { return PQsendQuery(c, "EXECUTE rows"); }},
    };
    // The statement's memory account holds every chunk of its output not
    // yet sent: producers' buffers, the queue and the chunk with the writer.
    // Eight workers share one CPU, so that the client's stall meets every
    // worker amid a morsel; output held past the bound fails the statement
    // with 53200.
    constexpr uint32_t workers = 8;
    const char* const accountLimit = "SET debug.statementmemorylimit = '16M'";
    // What the server holds, without a sanitizer's shadow of it. The warm
    // statement's output stays with the allocator for reuse, which hides
    // part of a held result from the bound, so it is tight.
    constexpr long boundKilobytes = 32 * 1024;
    PrivateServer server({}, workers, residentSizeEnvironment());
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    pid_t pid = server.process->pid;
    ASSERT_TRUE(pinThreadsToOneProcessor(pid));
    ClientConnection connection = connectTo(server);
    ClientResult limited(PQexec(connection.get(), accountLimit), PQclear);
    ASSERT_EQ(PQresultStatus(limited.get()), PGRES_COMMAND_OK) << PQerrorMessage(connection.get());
    ClientResult prepared(PQexec(connection.get(), ("PREPARE rows AS " + select).c_str()), PQclear);
    ASSERT_EQ(PQresultStatus(prepared.get()), PGRES_COMMAND_OK) << PQerrorMessage(connection.get());
    // Reads the rows of the statement sent, one at a time; every row must
    // arrive once. most is raised to what the server holds every 200000 rows.
    auto readRows = [&](long& most) {
        int64_t received = 0, sum = 0;
        while (PGresult* raw = PQgetResult(connection.get())) {
            ClientResult result(raw, PQclear);
            auto status = PQresultStatus(raw);
            ASSERT_TRUE(status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) << PQerrorMessage(connection.get());
            for (int row = 0; row < PQntuples(raw); ++row) sum += atoll(PQgetvalue(raw, row, 0));
            received += PQntuples(raw);
            if (received % 200000 == 0) most = max(most, heldKilobytes(pid));
        }
        EXPECT_EQ(received, rows);
        EXPECT_EQ(sum, int64_t(rows) * (rows + 1) / 2);
    };
    // The statement read at once before the baseline: its code and what the
    // first use of every worker leaves
    ASSERT_EQ(PQsendQuery(connection.get(), select.c_str()), 1) << PQerrorMessage(connection.get());
    ASSERT_EQ(PQsetSingleRowMode(connection.get()), 1);
    long warm = 0;
    readRows(warm);
    long before = heldKilobytes(pid);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The client reads nothing for two seconds, in which the server
        // could produce the whole result
        ASSERT_EQ(c.send(connection.get()), 1) << PQerrorMessage(connection.get());
        ASSERT_EQ(PQsetSingleRowMode(connection.get()), 1);
        ASSERT_TRUE(readable(PQsocket(connection.get()), 60));
        this_thread::sleep_for(chrono::seconds(2));
        long stalled = heldKilobytes(pid);
        // Then the rows arrive, and the server is looked at now and then
        long most = stalled;
        readRows(most);
        // The unsent output stays within a few MB per connection. Under the
        // thread sanitizer the blocks that the workers took and the writer
        // freed stay in its allocator's caches, tens of MB on a busy machine
        // while the account holds; there the account alone measures it.
        if (residentSizeShowsHeldMemory) {
            EXPECT_LT(stalled - before, boundKilobytes) << before << " kB before, " << stalled << " kB after the stall";
            EXPECT_LT(most - before, boundKilobytes) << before << " kB before, " << most << " kB at most while reading";
        }
    }
}
//---------------------------------------------------------------------------
TEST(ClientLifetimeTest, StalledReaderHoldsUpNoOtherSession)
{
    // A client that stops reading holds its statement back; under every
    // scheduler kind another session's statement is answered meanwhile, and
    // the stalled result arrives whole once the client reads
    constexpr int rows = 2000000;
    const string select = "SELECT g, repeat('x', 40) FROM generate_series(1, " + to_string(rows) + ") g";
    for (const char* kind : {"default", "stride", "fair", "fifo"}) {
        SCOPED_TRACE(kind);
        PrivateServer server({}, 2, {{"SCHEDULER", kind}});
        ASSERT_TRUE(server.failure.empty()) << server.failure;
        ClientConnection stalled = connectTo(server);
        ASSERT_EQ(PQsendQuery(stalled.get(), select.c_str()), 1) << PQerrorMessage(stalled.get());
        ASSERT_TRUE(readable(PQsocket(stalled.get()), 60));
        // Long enough for the unsent output to pass its bound
        this_thread::sleep_for(chrono::milliseconds(500));

        ClientConnection other = connectTo(server);
        ASSERT_EQ(PQsendQuery(other.get(), "SELECT count(*) FROM generate_series(1, 100000) g"), 1) << PQerrorMessage(other.get());
        bool answered = waitUntil([&] { return PQconsumeInput(other.get()) == 1 && PQisBusy(other.get()) == 0; }, 20);
        EXPECT_TRUE(answered) << "the other session waited for the stalled reader";

        int64_t received = 0;
        while (PGresult* raw = PQgetResult(stalled.get())) {
            ClientResult result(raw, PQclear);
            ASSERT_EQ(PQresultStatus(raw), PGRES_TUPLES_OK) << PQerrorMessage(stalled.get());
            received += PQntuples(raw);
        }
        EXPECT_EQ(received, rows);
        while (PGresult* raw = PQgetResult(other.get())) {
            ClientResult result(raw, PQclear);
            ASSERT_EQ(PQresultStatus(raw), PGRES_TUPLES_OK) << PQerrorMessage(other.get());
            EXPECT_EQ(string(PQgetvalue(raw, 0, 0)), "100000");
        }
    }
}
//---------------------------------------------------------------------------
TEST(ClientLifetimeTest, ClientsThatDoNotLogInAreClosedAfterTheAuthenticationTimeout)
{
    PrivateServer server({}, {{"AUTHENTICATION_TIMEOUT", "1s"}});
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    ClientConnection loggedIn = connectTo(server);
    int silent = connectUnix(server.socketPath());
    ASSERT_GE(silent, 0);
    // The server ends the silent connection by itself, and logs it
    ASSERT_TRUE(readable(silent, 60));
    char byte;
    EXPECT_LE(::recv(silent, &byte, 1, 0), 0);
    ::close(silent);
    EXPECT_TRUE(server.waitForLog("closing connection: authentication not completed within 1s", 60)) << server.log();
    // The timeout has passed for the session that started in time too, and
    // SHOW reports the setting in force
    ClientResult shown(PQexec(loggedIn.get(), "SHOW authentication_timeout"), PQclear);
    ASSERT_EQ(PQresultStatus(shown.get()), PGRES_TUPLES_OK) << PQerrorMessage(loggedIn.get());
    EXPECT_EQ(string(PQgetvalue(shown.get(), 0, 0)), "1s");
}
//---------------------------------------------------------------------------
TEST(ClientLifetimeTest, AuthenticationTimeoutDefaultsToAMinute)
{
    PrivateServer server;
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    ClientConnection connection = connectTo(server);
    ClientResult shown(PQexec(connection.get(), "SHOW authentication_timeout"), PQclear);
    ASSERT_EQ(PQresultStatus(shown.get()), PGRES_TUPLES_OK) << PQerrorMessage(connection.get());
    EXPECT_EQ(string(PQgetvalue(shown.get(), 0, 0)), "1min");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
