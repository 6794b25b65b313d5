#include "infra/util/DependencyTestSupport.hpp"
#include "tools/server/ServerProcessTestSupport.hpp"
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <sched.h>
#include <string>
#include <thread>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
//---------------------------------------------------------------------------
// A server run as an unprivileged user under a process limit (RLIMIT_NPROC,
// as a container's pids limit or a service's task limit sets it), at the
// threads it holds at rest: no thread is left for the workers of the first
// session, nor for compiling off the workers. Every statement must answer
// or fail with 53000 within seconds, and once threads are free again a
// later statement runs. The limit counts every thread of the user, so the
// server runs as a user id that nothing else on the machine uses.
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace serverthreadlimittest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo::servertest;
using Clock = chrono::steady_clock;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// How long a statement may take before it counts as waiting for ever
constexpr auto statementDeadline = chrono::seconds(60);
/// The password the test gives the superuser: the server's user is not the test's
constexpr const char* password = "secret";
//---------------------------------------------------------------------------
/// Does a running process have uid as its real user id?
bool uidInUse(uid_t uid)
// The first field of the Uid line of every /proc/<pid>/status
{
    error_code ignored;
    for (auto& entry : filesystem::directory_iterator("/proc", ignored)) {
        string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != string::npos) continue;
        ifstream status(entry.path() / "status");
        for (string line; getline(status, line);) {
            if (line.rfind("Uid:", 0) != 0) continue;
            if (stoul(line.substr(4)) == uid) return true;
            break;
        }
    }
    return false;
}
//---------------------------------------------------------------------------
/// A user id without account and without processes, or 0 when none was found
uid_t unusedUid()
// Candidates spread by the test's pid, so that parallel runs differ
{
    for (uid_t offset = 0; offset < 200; ++offset) {
        uid_t uid = 47000 + (static_cast<uid_t>(::getpid()) * 7 + offset) % 10000;
        if (!::getpwuid(uid) && !::getgrgid(uid) && !uidInUse(uid)) return uid;
    }
    return 0;
}
//---------------------------------------------------------------------------
/// Makes the calling process run as uid under a process limit; false when it cannot
bool becomeLimitedUser(uid_t uid, rlim_t limit)
// The limit first: an unprivileged process may only lower it
{
    rlimit processes{limit, limit};
    return ::setrlimit(RLIMIT_NPROC, &processes) == 0 && ::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0;
}
//---------------------------------------------------------------------------
/// Does the system refuse a thread to uid at its process limit? Tried in a
/// child process, which becomes uid with a limit of one process
bool limitEnforced(uid_t uid)
// The child's exit status says: 0 refused, 1 created, 2 not arranged
{
    pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        if (!becomeLimitedUser(uid, 1)) ::_exit(2);
        pthread_t thread;
        int error = ::pthread_create(&thread, nullptr, [](void*) -> void* { return nullptr; }, nullptr);
        ::_exit(error == EAGAIN ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
//---------------------------------------------------------------------------
/// Sets the soft process limit of a running process of uid, at most to its
/// hard limit. From a child process that runs as uid: changing another
/// user's limits takes a privilege (CAP_SYS_RESOURCE) that root in a
/// container may lack. The child counts for the limit until it has ended.
bool setProcessLimit(pid_t pid, uid_t uid, rlim_t limit)
// The child's exit status is 0 once the limit is set
{
    pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        rlimit current{};
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0 || ::prlimit(pid, RLIMIT_NPROC, nullptr, &current) != 0) ::_exit(2);
        rlimit wanted{limit, current.rlim_max};
        ::_exit(::prlimit(pid, RLIMIT_NPROC, &wanted, nullptr) == 0 ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
//---------------------------------------------------------------------------
/// The number of threads of a process
rlim_t threadCount(pid_t pid)
// The Threads line of /proc/<pid>/status
{
    ifstream status("/proc/" + to_string(pid) + "/status");
    for (string line; getline(status, line);)
        if (line.rfind("Threads:", 0) == 0) return stoul(line.substr(8));
    return 0;
}
//---------------------------------------------------------------------------
/// The number of threads of a process once it has not changed for half a
/// second (at most 10 s): threads that are ending, such as those of a
/// replaced scheduler, still count for the limit until they are gone
rlim_t settledThreadCount(pid_t pid)
// Polled every 50 ms
{
    auto deadline = Clock::now() + chrono::seconds(10);
    rlim_t count = threadCount(pid);
    for (auto since = Clock::now(); Clock::now() - since < chrono::milliseconds(500) && Clock::now() < deadline;) {
        this_thread::sleep_for(chrono::milliseconds(50));
        rlim_t now = threadCount(pid);
        if (now != count) {
            count = now;
            since = Clock::now();
        }
    }
    return count;
}
//---------------------------------------------------------------------------
/// A session with the password
ClientConnection connectWithPassword(const PrivateServer& server)
// A connection that cannot be made within the deadline is a failure too
{
    string conninfo = server.conninfo() + " password=" + password + " connect_timeout=" + to_string(statementDeadline.count());
    ClientConnection connection(PQconnectdb(conninfo.c_str()), PQfinish);
    EXPECT_EQ(PQstatus(connection.get()), CONNECTION_OK) << PQerrorMessage(connection.get());
    return connection;
}
//---------------------------------------------------------------------------
/// Sends a statement without waiting for it
void send(PGconn* connection, const string& sql)
// PQsendQuery
{
    EXPECT_EQ(PQsendQuery(connection, sql.c_str()), 1) << sql << ": " << PQerrorMessage(connection);
}
//---------------------------------------------------------------------------
/// The outcome of the statement sent last: its first value, the SQLSTATE of
/// its error, or "waiting" when it has not ended within the deadline
string outcomeOf(PGconn* connection)
// Polls the socket with the time left; every result up to the end is read
{
    auto deadline = Clock::now() + statementDeadline;
    while (PQisBusy(connection)) {
        auto left = chrono::duration_cast<chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return "waiting";
        pollfd entry{PQsocket(connection), POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(left)) > 0 && !PQconsumeInput(connection)) return string("connection lost: ") + PQerrorMessage(connection);
    }
    string outcome;
    while (PGresult* raw = PQgetResult(connection)) {
        ClientResult result(raw, PQclear);
        if (const char* state = PQresultErrorField(raw, PG_DIAG_SQLSTATE))
            outcome = state;
        else if (outcome.empty())
            outcome = (PQresultStatus(raw) == PGRES_TUPLES_OK && PQntuples(raw) > 0) ? PQgetvalue(raw, 0, 0) : "ok";
    }
    return outcome;
}
//---------------------------------------------------------------------------
/// Runs a statement and waits for its outcome, at most until the deadline
string outcomeOf(PGconn* connection, const string& sql)
// send, then the outcome
{
    send(connection, sql);
    return outcomeOf(connection);
}
//---------------------------------------------------------------------------
/// The compilation modes, by the keys of the setting, with a query compiled
/// in each: the slow ones compile off the workers, on a thread of their own
const char* const compilationModes[] = {"i", "d", "C", "c", "o", "A"};
/// The processors this process (and the server it starts) may run on
unsigned processorCount()
// The affinity mask, as the server's default worker count
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
    return static_cast<unsigned>(CPU_COUNT(&set));
}
//---------------------------------------------------------------------------
/// A query whose plan has a parallel step
constexpr const char* countingQuery = "SELECT count(*) FROM generate_series(1, 100000) g WHERE g % 7 = 0";
/// Its answer
constexpr const char* countingAnswer = "14285";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ServerThreadLimit, StatementsAnswerOrFailAtTheLimitAndRunOnceThreadsAreFree)
{
    if (::geteuid() != 0) TALVO_SKIP_WITHOUT_DEPENDENCY("running a server as another user needs root");
    uid_t uid = unusedUid();
    if (!uid) TALVO_SKIP_WITHOUT_DEPENDENCY("no unused user id found");
    if (!limitEnforced(uid)) TALVO_SKIP_WITHOUT_DEPENDENCY("the system does not refuse threads at RLIMIT_NPROC to user " << uid);

    // The superuser gets a password, as the test connects as another user
    PrivateServer server("db");
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    {
        auto session = connectTo(server);
        run(session.get(), string("ALTER ROLE postgres PASSWORD '") + password + "'");
    }
    server.stop(SIGTERM);
    // The user may not reach the build's directories (a clone in a private
    // directory): it runs a copy of the binary from the server's directory
    server.binary = (server.directory / "talvo").string();
    filesystem::copy_file(TALVO_BINARY, server.binary);
    ASSERT_EQ(::chown(server.directory.c_str(), uid, uid), 0);
    for (auto& entry : filesystem::directory_iterator(server.directory)) ASSERT_EQ(::chown(entry.path().c_str(), uid, uid), 0) << entry.path();

    // The limit at start-up leaves room; the threads at rest become the limit
    constexpr rlim_t roomyLimit = 64;
    server.childSetup = [uid] {
        if (!becomeLimitedUser(uid, roomyLimit)) ::_exit(126);
    };
    server.start();
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    pid_t pid = server.process->pid;
    rlim_t atRest = settledThreadCount(pid);
    ASSERT_GT(atRest, 0u);
    ASSERT_TRUE(setProcessLimit(pid, uid, atRest));

    // Not a thread for the workers: every session's statement fails with
    // 53000, sent as a simple query or in the extended protocol
    vector<ClientConnection> sessions;
    for (int index = 0; index < 3; ++index) sessions.push_back(connectWithPassword(server));
    send(sessions[0].get(), "SELECT 1");
    send(sessions[1].get(), "SELECT 1");
    EXPECT_EQ(PQsendQueryParams(sessions[2].get(), "SELECT 1", 0, nullptr, nullptr, nullptr, nullptr, 0), 1) << PQerrorMessage(sessions[2].get());
    for (auto& session : sessions) EXPECT_EQ(outcomeOf(session.get()), "53000");
    PGconn* session = sessions.front().get();
    EXPECT_EQ(outcomeOf(session, "SELECT 1"), "53000") << "a later statement tries again";

    // Two threads free: the scheduler starts with the workers it gets, and a
    // compilation off the workers finds no thread
    ASSERT_TRUE(setProcessLimit(pid, uid, atRest + 2));
    EXPECT_EQ(outcomeOf(session, "SELECT 1"), "1");
    string workers = outcomeOf(session, "SHOW debug.workers");
    EXPECT_TRUE(workers == "1" || workers == "2") << workers;
    for (const char* mode : compilationModes) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(outcomeOf(session, string("SET debug.compilationmode = '") + mode + "'"), "ok");
        string outcome = outcomeOf(session, countingQuery);
        EXPECT_TRUE(outcome == countingAnswer || outcome == "53000") << outcome;
    }
    // Threads free again: later statements ask for the missing workers, at
    // most once a second, until the scheduler has them all
    ASSERT_TRUE(setProcessLimit(pid, uid, roomyLimit));
    string everyProcessor = to_string(processorCount());
    auto deadline = chrono::steady_clock::now() + chrono::seconds(30);
    while (workers != everyProcessor && chrono::steady_clock::now() < deadline) workers = outcomeOf(session, "SHOW debug.workers");
    EXPECT_EQ(workers, everyProcessor);

    // A new worker count needs threads for the new workers: the running
    // scheduler stays until they are there
    ASSERT_TRUE(setProcessLimit(pid, uid, settledThreadCount(pid)));
    EXPECT_EQ(outcomeOf(session, "SET debug.parallel = '3'"), "ok");
    EXPECT_EQ(outcomeOf(session, "SHOW debug.workers"), workers);

    // Threads free again: the scheduler is replaced, every mode compiles
    ASSERT_TRUE(setProcessLimit(pid, uid, roomyLimit));
    EXPECT_EQ(outcomeOf(session, "SHOW debug.workers"), "3");
    for (const char* mode : compilationModes) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(outcomeOf(session, string("SET debug.compilationmode = '") + mode + "'"), "ok");
        EXPECT_EQ(outcomeOf(session, countingQuery), countingAnswer);
    }
    for (auto& other : sessions) EXPECT_EQ(outcomeOf(other.get(), "SELECT 1"), "1");
    EXPECT_TRUE(server.alive()) << server.log();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
