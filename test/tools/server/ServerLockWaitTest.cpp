#include "infra/util/DependencyTestSupport.hpp"
#include "tools/server/ServerProcessTestSupport.hpp"
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <poll.h>
#include <random>
#include <set>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
// Workloads that once stopped the whole server: waits for locks that other
// transactions hold until their end, or long compilations, held on every
// scheduler worker, so that the holders' own statements found no worker. Each test bounds its
// run by a deadline and fails instead of hanging; a probe session must get
// its SELECT 1 answered throughout. TALVO_LOCKWAIT_ROUNDS repeats the races
// more often by hand.
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace serverlockwaittest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo::servertest;
using Clock = chrono::steady_clock;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// How long a workload may take before it counts as hung
constexpr auto workloadDeadline = chrono::seconds(90);
/// How long the probe's SELECT 1 may take
constexpr auto probeDeadline = chrono::seconds(20);
//---------------------------------------------------------------------------
/// The rounds of the races: TALVO_LOCKWAIT_ROUNDS, else the CI count
int rounds(int ciRounds)
// A count that does not parse keeps the CI count
{
    const char* text = getenv("TALVO_LOCKWAIT_ROUNDS");
    int count = text ? atoi(text) : 0;
    return count > 0 ? count : ciRounds;
}
//---------------------------------------------------------------------------
/// Runs a statement that must succeed
void run(PGconn* connection, const string& sql)
// PQexec; a failure is a test failure naming the statement
{
    ClientResult result(PQexec(connection, sql.c_str()), PQclear);
    auto status = PQresultStatus(result.get());
    EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) << sql << ": " << PQerrorMessage(connection);
}
//---------------------------------------------------------------------------
/// The single value of a query, or the error text
string valueOf(PGconn* connection, const string& sql)
// The first column of the first row
{
    ClientResult result(PQexec(connection, sql.c_str()), PQclear);
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK || PQntuples(result.get()) < 1) return string("error: ") + PQerrorMessage(connection);
    return PQgetvalue(result.get(), 0, 0);
}
//---------------------------------------------------------------------------
/// One statement sent without waiting, and its outcome once it arrived
class PendingStatement {
    /// The connection
    PGconn* connection;
    /// Is a statement under way?
    bool busy = false;

    public:
    /// The SQLSTATE of the last statement's error; empty after success
    string error;

    /// Constructor
    explicit PendingStatement(PGconn* connection) : connection(connection) {}
    /// Sends a statement; a failure to send is a test failure
    void send(const string& sql) {
        EXPECT_EQ(PQsendQuery(connection, sql.c_str()), 1) << sql << ": " << PQerrorMessage(connection);
        busy = true;
        error.clear();
    }
    /// Sends a statement through the extended protocol (Parse, Bind,
    /// Execute of the unnamed statement); a failure to send is a test failure
    void sendExtended(const string& sql) {
        EXPECT_EQ(PQsendQueryParams(connection, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0), 1) << sql << ": " << PQerrorMessage(connection);
        busy = true;
        error.clear();
    }
    /// Executes a statement prepared without parameters; a failure to send is a test failure
    void sendPrepared(const string& name) {
        EXPECT_EQ(PQsendQueryPrepared(connection, name.c_str(), 0, nullptr, nullptr, nullptr, 0), 1) << name << ": " << PQerrorMessage(connection);
        busy = true;
        error.clear();
    }
    /// Reads what arrived; true once the statement is complete. A server
    /// that ends the session sends its error first: the error is the first
    /// one with a SQLSTATE
    bool poll() {
        if (!busy) return true;
        bool lost = !PQconsumeInput(connection);
        while (lost || !PQisBusy(connection)) {
            PGresult* result = PQgetResult(connection);
            if (!result) {
                if (lost && error.empty()) error = "connection lost";
                busy = false;
                return true;
            }
            if (PQresultStatus(result) == PGRES_FATAL_ERROR) {
                const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
                if (state && (error.empty() || error == "error")) error = state;
                if (error.empty()) error = "error";
            }
            PQclear(result);
        }
        return false;
    }
    /// Is a statement under way?
    bool isBusy() const { return busy; }
    /// The socket
    int socket() const { return PQsocket(connection); }
};
//---------------------------------------------------------------------------
/// Waits until one of the connections has input or 10 ms passed
void waitForInput(const vector<int>& sockets)
// poll(2)
{
    vector<pollfd> fds;
    for (int socket : sockets) fds.push_back({socket, POLLIN, 0});
    ::poll(fds.data(), fds.size(), 10);
}
//---------------------------------------------------------------------------
/// A session that asks SELECT 1 again and again while a workload runs and
/// records the slowest answer
class Probe {
    /// The connection
    ClientConnection connection;
    /// The statement under way
    PendingStatement statement;
    /// When it was sent
    Clock::time_point sent;
    /// The statement it asks
    string text;

    public:
    /// The slowest answer so far
    Clock::duration worst{};
    /// The answers so far
    int answers = 0;
    /// A probe that was not answered within the deadline
    bool stuck = false;

    /// Constructor
    explicit Probe(const PrivateServer& server, string text = "SELECT 1") : connection(connectTo(server)), statement(connection.get()), text(std::move(text)) {}
    /// The connection, for statements before the probing starts
    PGconn* get() const { return connection.get(); }
    /// Sends the next SELECT 1 when the last one was answered; notes how long it took
    void step() {
        if (!statement.isBusy()) {
            statement.send(text);
            sent = Clock::now();
            return;
        }
        auto waited = Clock::now() - sent;
        if (statement.poll()) {
            EXPECT_EQ(statement.error, "");
            worst = max(worst, waited);
            ++answers;
        } else if (waited > probeDeadline) {
            stuck = true;
        }
    }
    /// The socket
    int socket() const { return statement.socket(); }
};
//---------------------------------------------------------------------------
/// Steps the sessions until done says so, the probe stuck or the deadline passed; false then
bool runWorkload(Probe& probe, const vector<int>& sockets, const function<bool()>& done)
// Input or 10 ms between steps
{
    auto deadline = Clock::now() + workloadDeadline;
    while (!done()) {
        probe.step();
        if (probe.stuck) {
            ADD_FAILURE() << "the probe was not answered within " << chrono::duration_cast<chrono::seconds>(probeDeadline).count() << " s";
            return false;
        }
        if (Clock::now() > deadline) {
            ADD_FAILURE() << "the workload did not finish within " << chrono::duration_cast<chrono::seconds>(workloadDeadline).count() << " s";
            return false;
        }
        auto all = sockets;
        all.push_back(probe.socket());
        waitForInput(all);
    }
    return true;
}
//---------------------------------------------------------------------------
/// Lets the probe be answered a few times more while the statements stay
/// under way; false when one of them finished (or the workload failed)
bool stillWaitingAfterProbes(Probe& probe, const vector<PendingStatement*>& waiting)
// Five round trips of the probe through the server
{
    vector<int> sockets;
    for (auto* statement : waiting) sockets.push_back(statement->socket());
    int until = probe.answers + 5;
    bool finished = false;
    bool completed = runWorkload(probe, sockets, [&] {
        for (auto* statement : waiting) finished = finished || statement->poll();
        return finished || probe.answers >= until;
    });
    return completed && !finished;
}
//---------------------------------------------------------------------------
/// Waits for a statement's outcome within the workload deadline; false when it did not arrive
bool awaitOutcome(Probe& probe, PendingStatement& statement)
// The probe keeps running
{
    return runWorkload(probe, {statement.socket()}, [&] { return statement.poll(); });
}
//---------------------------------------------------------------------------
/// Sends a cancel request for the connection's running statement
void sendCancel(PGconn* connection)
// A cancel object of its own per request
{
    unique_ptr<PGcancel, void (*)(PGcancel*)> cancel(PQgetCancel(connection), PQfreeCancel);
    char error[256];
    EXPECT_TRUE(cancel && PQcancel(cancel.get(), error, sizeof(error))) << error;
}
//---------------------------------------------------------------------------
/// A stand-in for the C compiler's first stage, found through COMPILER_PATH:
/// it holds every compilation while the file "hold" exists in its directory
/// (noting its start first) and passes it on to the real stage once
/// "release" exists. The directory goes with the object
struct HeldCompilerStage {
    /// The real first stage; empty when it is not installed
    string realStage;
    /// The stand-in's directory; empty when none was made
    filesystem::path directory;

    /// Finds the real stage and writes the stand-in
    HeldCompilerStage() {
        FILE* stage = ::popen("gcc -print-prog-name=cc1", "r");
        if (!stage) return;
        char buffer[4096] = {};
        bool read = std::fgets(buffer, sizeof(buffer), stage) != nullptr;
        ::pclose(stage);
        realStage = read ? string(buffer) : string();
        while (!realStage.empty() && (realStage.back() == '\n' || realStage.back() == ' ')) realStage.pop_back();
        if (realStage.empty() || ::access(realStage.c_str(), X_OK) != 0) {
            realStage.clear();
            return;
        }
        char pattern[] = "/tmp/talvo-compiler-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        directory = pattern;
        {
            ofstream script(directory / "cc1");
            script << "#!/bin/sh\n"
                   << "d=" << directory.string() << "\n"
                   << "if [ -e $d/hold ]; then\n"
                   << "  touch $d/started.$$\n"
                   << "  while [ -d $d ] && [ ! -e $d/release ]; do sleep 0.05; done\n"
                   << "fi\n"
                   << "exec " << realStage << " \"$@\"\n";
        }
        filesystem::permissions(directory / "cc1", filesystem::perms::owner_all);
    }
    /// Removes the directory, which lets held compilations go on
    ~HeldCompilerStage() {
        if (!directory.empty()) filesystem::remove_all(directory);
    }
    HeldCompilerStage(const HeldCompilerStage&) = delete;
    HeldCompilerStage& operator=(const HeldCompilerStage&) = delete;
    /// The compilations held so far
    int startedCompilations() const {
        int count = 0;
        for (auto& entry : filesystem::directory_iterator(directory)) count += entry.path().filename().string().starts_with("started.");
        return count;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ServerLockWait, ManyOpenInsertingTransactionsOnAMappedTableAllFinish) {
    // More sessions than workers wait for the table's one writer at a time;
    // each commits or rolls back at a random later moment
    constexpr int sessions = 64;
    PrivateServer server({}, 4);
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    ClientConnection admin = connectTo(server);
    run(admin.get(), "CREATE TABLE m (session integer)");

    // Steps: 0 BEGIN sent, 1 INSERT sent, 2 COMMIT or ROLLBACK sent, 3 done;
    // nothing waits for an answer but the workload loop
    struct Session {
        ClientConnection connection;
        PendingStatement statement;
        int step = 0;
        int delay = 0;
        bool commits = false;
    };
    mt19937 random(45);
    vector<unique_ptr<Session>> all;
    vector<int> sockets;
    for (int index = 0; index < sessions; ++index) {
        ClientConnection connection = connectTo(server);
        PGconn* raw = connection.get();
        all.push_back(make_unique<Session>(Session{std::move(connection), PendingStatement(raw)}));
        all.back()->statement.send("BEGIN");
        all.back()->commits = random() % 2;
        all.back()->delay = static_cast<int>(random() % 4);
        sockets.push_back(all.back()->statement.socket());
    }
    Probe probe(server);
    set<string> committed;
    int finished = 0;
    bool completed = runWorkload(probe, sockets, [&] {
        for (size_t index = 0; index < all.size(); ++index) {
            Session& session = *all[index];
            if (session.step == 3 || !session.statement.poll()) continue;
            EXPECT_EQ(session.statement.error, "") << "session " << index << " step " << session.step;
            if (session.step == 1 && session.delay-- > 0) continue;
            switch (session.step++) {
                case 0: session.statement.send("INSERT INTO m VALUES (" + to_string(index) + ")"); break;
                case 1: session.statement.send(session.commits ? "COMMIT" : "ROLLBACK"); break;
                default:
                    if (session.commits) committed.insert(to_string(index));
                    ++finished;
            }
        }
        return finished == sessions;
    });
    ASSERT_TRUE(completed) << finished << " of " << sessions << " sessions finished";
    ClientResult rows(PQexec(admin.get(), "SELECT session FROM m"), PQclear);
    ASSERT_EQ(PQresultStatus(rows.get()), PGRES_TUPLES_OK) << PQerrorMessage(admin.get());
    set<string> stored;
    for (int row = 0; row < PQntuples(rows.get()); ++row) stored.insert(PQgetvalue(rows.get(), row, 0));
    EXPECT_EQ(stored, committed);
}
//---------------------------------------------------------------------------
TEST(ServerLockWait, ConcurrentLargeInsertsIntoOneTableAllRun) {
    // Large single-statement inserts try the exclusive bulk-load lock; the
    // second of two at once must neither wait for ever nor leave a hold behind
    struct Case {
        const char* name;
        const char* create;
        const char* index;
    };
    const Case cases[] = {
        {"mapped", "CREATE TABLE rr (k integer)", nullptr},
        {"paged", "CREATE TABLE rr (k integer) WITH (storage = paged)", nullptr},
        {"paged with an index", "CREATE TABLE rr (k integer) WITH (storage = paged)", "CREATE INDEX rrk ON rr (k)"},
    };
    int roundCount = rounds(4);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateServer server;
        ASSERT_TRUE(server.failure.empty()) << server.failure;
        ClientConnection admin = connectTo(server);
        run(admin.get(), c.create);
        if (c.index) run(admin.get(), c.index);
        ClientConnection first = connectTo(server), second = connectTo(server);
        PendingStatement firstInsert(first.get()), secondInsert(second.get());
        Probe probe(server);
        int64_t expected = 0;
        for (int round = 0; round < roundCount; ++round) {
            const string insert = "INSERT INTO rr SELECT g FROM generate_series(1, 100000) g";
            firstInsert.send(insert);
            secondInsert.send(insert);
            bool firstDone = false, secondDone = false;
            bool completed = runWorkload(probe, {firstInsert.socket(), secondInsert.socket()}, [&] {
                firstDone = firstDone || firstInsert.poll();
                secondDone = secondDone || secondInsert.poll();
                return firstDone && secondDone;
            });
            ASSERT_TRUE(completed) << "round " << round;
            EXPECT_EQ(firstInsert.error, "");
            EXPECT_EQ(secondInsert.error, "");
            expected += 200000;
        }
        EXPECT_EQ(valueOf(admin.get(), "SELECT count(*) FROM rr"), to_string(expected));
        // No hold is left behind: DDL runs, and the server stops on SIGTERM
        run(admin.get(), "CREATE TABLE after (a integer)");
        run(admin.get(), "DROP TABLE after");
        admin.reset();
        first.reset();
        second.reset();
        auto stopping = Clock::now();
        ::kill(server.process->pid, SIGTERM);
        int status = server.process->waitForExit();
        EXPECT_EQ(status, 0) << server.log();
        EXPECT_LT(Clock::now() - stopping, chrono::seconds(10));
    }
}
//---------------------------------------------------------------------------
TEST(ServerLockWait, IndexStatementsRunBesideRepeatedDDL) {
    // A statement that reads the catalog again while choosing its index scan
    // must not queue behind DDL that waits for the statement's own hold
    struct Case {
        const char* name;
        const char* create;
        const char* statement;
        bool updates;
    };
    const Case cases[] = {
        {"update on paged", "CREATE TABLE r (a integer, b integer) WITH (storage = paged)", "UPDATE r SET b = b + 1 WHERE a = 5", true},
        {"index scan on paged", "CREATE TABLE r (a integer, b integer) WITH (storage = paged)", "SELECT b FROM r WHERE a = 5", false},
        {"index scan on mapped", "CREATE TABLE r (a integer, b integer)", "SELECT b FROM r WHERE a = 5", false},
    };
    int statements = rounds(1) * 200;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateServer server;
        ASSERT_TRUE(server.failure.empty()) << server.failure;
        ClientConnection admin = connectTo(server);
        run(admin.get(), c.create);
        run(admin.get(), "INSERT INTO r SELECT g, 0 FROM generate_series(1, 1000) g");
        run(admin.get(), "CREATE INDEX ra ON r (a)");
        ClientConnection worker = connectTo(server), ddl = connectTo(server);
        PendingStatement statement(worker.get()), change(ddl.get());
        Probe probe(server);
        int statementsDone = 0, changesDone = 0;
        statement.send(c.statement);
        change.send("CREATE TABLE x (a integer)");
        bool completed = runWorkload(probe, {statement.socket(), change.socket()}, [&] {
            if (statementsDone < statements && statement.poll()) {
                EXPECT_EQ(statement.error, "");
                if (++statementsDone < statements) statement.send(c.statement);
            }
            if (changesDone < statements && change.poll()) {
                EXPECT_EQ(change.error, "");
                if (++changesDone < statements) change.send(changesDone % 2 ? "DROP TABLE x" : "CREATE TABLE x (a integer)");
            }
            return statementsDone == statements && changesDone == statements;
        });
        ASSERT_TRUE(completed) << statementsDone << " statements and " << changesDone << " changes done";
        EXPECT_EQ(valueOf(admin.get(), "SELECT b FROM r WHERE a = 5"), c.updates ? to_string(statements) : "0");
    }
}
//---------------------------------------------------------------------------
TEST(ServerLockWait, PreparedCatalogStatementsWaitingBehindAnIndexBuildLeaveTheWorkers) {
    // An index build queued behind an open block closes the schema latch to
    // new transactions. Prepared catalog statements executed meanwhile met
    // it in their execution and waited there holding their workers: with
    // more of them than workers, the block's COMMIT, and every other
    // statement, found none
    PrivateServer server("db", 2);
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    ClientConnection holder = connectTo(server), builder = connectTo(server);
    run(holder.get(), "CREATE TABLE lw (a integer) WITH (storage = paged)");
    run(holder.get(), "CREATE VIEW lwv AS SELECT a FROM lw");
    const char* prepared[] = {"CREATE TABLE IF NOT EXISTS lw1 (a integer)", "DROP VIEW IF EXISTS lwv", "VACUUM lw", "CREATE TABLE lw2 (a integer)"};
    vector<ClientConnection> sessions;
    for (const char* text : prepared) {
        sessions.push_back(connectTo(server));
        ClientResult result(PQprepare(sessions.back().get(), "p", text, 0, nullptr), PQclear);
        ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << text << ": " << PQerrorMessage(sessions.back().get());
    }
    run(holder.get(), "BEGIN");
    run(holder.get(), "INSERT INTO lw VALUES (1)");
    Probe probe(server);
    PendingStatement build(builder.get());
    build.send("CREATE INDEX lwa ON lw (a)");
    ASSERT_TRUE(stillWaitingAfterProbes(probe, {&build}));
    vector<PendingStatement> executes;
    for (auto& session : sessions) executes.emplace_back(session.get());
    vector<PendingStatement*> waiting{&build};
    for (auto& execute : executes) {
        execute.sendPrepared("p");
        waiting.push_back(&execute);
    }
    ASSERT_TRUE(stillWaitingAfterProbes(probe, waiting));
    PendingStatement commit(holder.get());
    commit.send("COMMIT");
    ASSERT_TRUE(awaitOutcome(probe, commit));
    EXPECT_EQ(commit.error, "");
    ASSERT_TRUE(awaitOutcome(probe, build));
    EXPECT_EQ(build.error, "");
    for (size_t i = 0; i < executes.size(); ++i) {
        ASSERT_TRUE(awaitOutcome(probe, executes[i])) << prepared[i];
        EXPECT_EQ(executes[i].error, "") << prepared[i];
    }
    EXPECT_EQ(valueOf(holder.get(), "SELECT count(*) FROM lw WHERE a = 1"), "1");
    EXPECT_EQ(valueOf(holder.get(), "SELECT count(*) FROM lw1"), "0");
    EXPECT_EQ(valueOf(holder.get(), "SELECT count(*) FROM lw2"), "0");
}
//---------------------------------------------------------------------------
TEST(ServerLockWait, LoadsInBlocksCompileBesideCatalogChanges) {
    // A COPY FROM in a block compiles its plan after its analysis let go of
    // the catalog; it read the catalog's tables unguarded while DDL of other
    // sessions grew them (a race the thread sanitizer reports, a read of
    // freed memory when the table list moves)
    PrivateServer server("db");
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    ClientConnection loader = connectTo(server), ddl = connectTo(server);
    run(loader.get(), "CREATE TABLE cl (id integer, t text)");
    PendingStatement change(ddl.get());
    int changes = 0;
    change.send("CREATE TABLE cd0 (a integer PRIMARY KEY, b text)");
    int loads = rounds(1) * 150;
    for (int round = 0; round < loads; ++round) {
        if (change.poll()) {
            EXPECT_EQ(change.error, "");
            ++changes;
            change.send(changes % 2 ? "DROP TABLE cd" + to_string(changes / 2) : "CREATE TABLE cd" + to_string(changes / 2) + " (a integer PRIMARY KEY, b text)");
        }
        run(loader.get(), "BEGIN");
        ClientResult copy(PQexec(loader.get(), "COPY cl FROM STDIN"), PQclear);
        ASSERT_EQ(PQresultStatus(copy.get()), PGRES_COPY_IN) << PQerrorMessage(loader.get());
        string row = to_string(round) + "\tr" + to_string(round) + "\n";
        ASSERT_EQ(PQputCopyData(loader.get(), row.data(), static_cast<int>(row.size())), 1);
        ASSERT_EQ(PQputCopyEnd(loader.get(), nullptr), 1);
        ClientResult done(PQgetResult(loader.get()), PQclear);
        EXPECT_EQ(PQresultStatus(done.get()), PGRES_COMMAND_OK) << PQerrorMessage(loader.get());
        while (PGresult* rest = PQgetResult(loader.get())) PQclear(rest);
        run(loader.get(), "COMMIT");
    }
    while (!change.poll()) this_thread::sleep_for(chrono::milliseconds(1));
    EXPECT_GT(changes, 0);
    EXPECT_EQ(valueOf(loader.get(), "SELECT count(*) FROM cl"), to_string(loads));
}
//---------------------------------------------------------------------------
TEST(ServerLockWait, WritersAndReadersSucceedBesideRepeatedIndexCreationAndDrop) {
    // Each statement sees the index whole or not at all: writers compiled
    // while it was half built, or with a snapshot older than its build, once
    // failed (XX000, 40001) or crashed the server, and no writer may leave
    // its tuples out of an index built beside it
    struct Case {
        const char* name;
        const char* database;
    };
    const Case cases[] = {{"in memory", ""}, {"database file", "db"}};
    int changes = rounds(1) * 61;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateServer server(c.database);
        ASSERT_TRUE(server.failure.empty()) << server.failure;
        ClientConnection admin = connectTo(server);
        run(admin.get(), "CREATE TABLE rt (id integer, k integer, v integer) WITH (storage = paged)");
        run(admin.get(), "INSERT INTO rt SELECT g, g % 17, g FROM generate_series(1, 2000) g");
        run(admin.get(), "CREATE INDEX six1 ON rt (id)");
        ClientConnection writerConnection = connectTo(server), readerConnection = connectTo(server), ddlConnection = connectTo(server);
        PendingStatement writer(writerConnection.get()), reader(readerConnection.get()), ddl(ddlConnection.get());
        Probe probe(server);
        int changesDone = 0, writes = 0, reads = 0;
        auto update = [&] { return "UPDATE rt SET k = (k + 1) % 17 WHERE id % 50 = " + to_string(writes % 50); };
        auto select = [&] { return "SELECT count(*) FROM rt WHERE id = " + to_string(reads % 2000 + 1); };
        writer.send(update());
        reader.send(select());
        ddl.send("CREATE INDEX rti ON rt (k, id)");
        bool completed = runWorkload(probe, {writer.socket(), reader.socket(), ddl.socket()}, [&] {
            if (changesDone < changes && ddl.poll()) {
                EXPECT_EQ(ddl.error, "") << "change " << changesDone;
                if (++changesDone < changes) ddl.send(changesDone % 2 ? "DROP INDEX rti" : "CREATE INDEX rti ON rt (k, id)");
            }
            if (writer.isBusy() && writer.poll()) {
                EXPECT_EQ(writer.error, "") << update();
                ++writes;
                if (changesDone < changes) writer.send(update());
            }
            if (reader.isBusy() && reader.poll()) {
                EXPECT_EQ(reader.error, "") << select();
                ++reads;
                if (changesDone < changes) reader.send(select());
            }
            return changesDone == changes && !writer.isBusy() && !reader.isBusy();
        });
        ASSERT_TRUE(completed) << changesDone << " changes, " << writes << " updates and " << reads << " reads done";
        // The last change created the index beside the writers: it holds every tuple's key
        for (int k = 0; k < 17; ++k) EXPECT_EQ(valueOf(admin.get(), "SELECT count(*) FROM rt WHERE k = " + to_string(k)), valueOf(admin.get(), "SELECT count(*) FROM rt WHERE k + 0 = " + to_string(k))) << "k = " << k;
        EXPECT_EQ(valueOf(admin.get(), "SELECT count(*) FROM rt"), "2000");
    }
}
//---------------------------------------------------------------------------
TEST(ServerLockWait, ACachedPlanOfAReplacedTableServesNoSnapshotThatSeesTheReplacement) {
    // A reader that compiled the old table's plan before the commit was once
    // served it again once the commit was visible, and read the old table's
    // rows (or, once its storage was gone, failed with 42P01); the server
    // holds the commit open there for a while
    struct Case {
        const char* name;
        const char* database;
    };
    const Case cases[] = {{"in memory", ""}, {"database file", "db"}};
    const string query = "SELECT count(*) FROM sx WHERE k = 1";
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateServer server(c.database, 0, {{"CATALOGPUBLISHPAUSE", "300"}});
        ASSERT_TRUE(server.failure.empty()) << server.failure;
        ClientConnection admin = connectTo(server), readerConnection = connectTo(server), ddlConnection = connectTo(server);
        run(admin.get(), "CREATE TABLE sx (id integer, k integer) WITH (storage = paged)");
        run(admin.get(), "INSERT INTO sx SELECT g, g % 17 FROM generate_series(1, 100) g");
        run(admin.get(), "CREATE INDEX sxi ON sx (k)");
        run(ddlConnection.get(), "BEGIN");
        run(ddlConnection.get(), "DROP TABLE sx");
        run(ddlConnection.get(), "CREATE TABLE sx (id integer, k integer) WITH (storage = paged)");
        run(ddlConnection.get(), "INSERT INTO sx SELECT g, g % 17 FROM generate_series(1, 200) g");
        run(ddlConnection.get(), "CREATE INDEX sxi ON sx (k)");
        EXPECT_EQ(valueOf(readerConnection.get(), query), "6");
        PendingStatement commit(ddlConnection.get());
        commit.send("COMMIT");
        // Once a fresh compilation (a text never seen) sees the new table,
        // so must the reader
        bool seenVisible = false;
        auto deadline = Clock::now() + workloadDeadline;
        for (int probe = 0; !commit.poll() && Clock::now() < deadline; ++probe) {
            string fresh = valueOf(admin.get(), "SELECT count(*) AS probe" + to_string(probe) + " FROM sx WHERE k = 1");
            ASSERT_TRUE(fresh == "6" || fresh == "12") << fresh;
            if (fresh != "12" || seenVisible) continue;
            seenVisible = true;
            EXPECT_EQ(valueOf(readerConnection.get(), query), "12");
        }
        EXPECT_EQ(commit.error, "");
        EXPECT_TRUE(seenVisible);
        EXPECT_EQ(valueOf(readerConnection.get(), query), "12");
    }
}
//---------------------------------------------------------------------------
TEST(ServerLockWait, DeletesBesideACreateTableThatReferencesTheirTable) {
    // A CREATE TABLE with a foreign key lists its key in the referenced
    // table before its index can be probed; a DELETE on the referenced table
    // compiled meanwhile failed with XX000 "has no index logic". The server
    // holds the creation there for a while: a delete fails with 40001, and
    // once the table is set up its rows are probed
    PrivateServer server("db", 0, {{"CATALOGSETUPPAUSE", "1500"}});
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    ClientConnection admin = connectTo(server), ddlConnection = connectTo(server);
    run(admin.get(), "CREATE TABLE fkp (id integer PRIMARY KEY, v integer) WITH (storage = paged)");
    run(admin.get(), "INSERT INTO fkp SELECT g, g FROM generate_series(1, 10) g");
    PendingStatement create(ddlConnection.get());
    create.send("CREATE TABLE fkc (id integer PRIMARY KEY, p integer REFERENCES fkp (id)) WITH (storage = paged)");
    PendingStatement deleter(admin.get());
    set<string> outcomes;
    auto deadline = Clock::now() + workloadDeadline;
    for (int probe = 0; !create.poll() && Clock::now() < deadline; ++probe) {
        // A new text each time: each compiles against the catalog of its moment
        run(admin.get(), "BEGIN");
        deleter.send("DELETE FROM fkp WHERE id = 3 AND v > -" + to_string(probe));
        while (!deleter.poll()) this_thread::sleep_for(chrono::milliseconds(1));
        outcomes.insert(deleter.error);
        run(admin.get(), "ROLLBACK");
        this_thread::sleep_for(chrono::milliseconds(5));
    }
    EXPECT_EQ(create.error, "");
    EXPECT_TRUE(outcomes.count("40001")) << "no delete ran while the table was set up";
    outcomes.erase("40001");
    outcomes.erase("");
    EXPECT_TRUE(outcomes.empty()) << *outcomes.begin();
    run(admin.get(), "INSERT INTO fkc VALUES (1, 3)");
    deleter.send("DELETE FROM fkp WHERE id = 3");
    while (!deleter.poll()) this_thread::sleep_for(chrono::milliseconds(1));
    EXPECT_EQ(deleter.error, "23503");
    run(admin.get(), "DELETE FROM fkp WHERE id = 4");
    EXPECT_EQ(valueOf(admin.get(), "SELECT count(*) FROM fkp"), "9");
}
//---------------------------------------------------------------------------
TEST(ServerLockWait, WritersAndDDLRunWhileACopyFromStdinWaitsForItsData) {
    // A COPY FROM STDIN alone in its transaction loads in bulk form under the
    // exclusive schema lock. Taken before the client sent its rows, the lock
    // stopped every other session's writes and DDL for as long as the client
    // took. Each statement must finish while the COPY waits; the load then
    // sees the rows and the index created meanwhile
    struct Case {
        const char* statement;
        const char* count;
    };
    const Case cases[] = {
        {"INSERT INTO other VALUES (1)", "1000"},
        {"CREATE TABLE other2 (a integer)", "1000"},
        {"CREATE INDEX loadedab ON loaded (a, b)", "1000"},
        {"INSERT INTO loaded VALUES (0, 5)", "1001"},
    };
    PrivateServer server("db", 2);
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    ClientConnection admin = connectTo(server), copier = connectTo(server);
    Probe probe(server);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        run(admin.get(), "DROP TABLE IF EXISTS loaded");
        run(admin.get(), "DROP TABLE IF EXISTS other");
        run(admin.get(), "DROP TABLE IF EXISTS other2");
        run(admin.get(), "CREATE TABLE loaded (a integer PRIMARY KEY, b integer) WITH (storage = paged)");
        run(admin.get(), "CREATE INDEX loadedb ON loaded (b)");
        run(admin.get(), "CREATE TABLE other (a integer)");
        ClientResult copy(PQexec(copier.get(), "COPY loaded FROM STDIN WITH (format csv)"), PQclear);
        ASSERT_EQ(PQresultStatus(copy.get()), PGRES_COPY_IN) << PQerrorMessage(copier.get());
        PendingStatement beside(admin.get());
        beside.send(c.statement);
        ASSERT_TRUE(awaitOutcome(probe, beside));
        EXPECT_EQ(beside.error, "");
        string rows;
        for (int row = 1; row <= 1000; ++row) rows += to_string(row) + "," + to_string(row % 10) + "\n";
        ASSERT_EQ(PQputCopyData(copier.get(), rows.data(), static_cast<int>(rows.size())), 1);
        ASSERT_EQ(PQputCopyEnd(copier.get(), nullptr), 1);
        ClientResult loaded(PQgetResult(copier.get()), PQclear);
        EXPECT_EQ(PQresultStatus(loaded.get()), PGRES_COMMAND_OK) << PQerrorMessage(copier.get());
        EXPECT_STREQ(PQcmdTuples(loaded.get()), "1000");
        while (PGresult* rest = PQgetResult(copier.get())) PQclear(rest);
        EXPECT_EQ(valueOf(admin.get(), "SELECT count(*) FROM loaded"), c.count);
        // Through the indexes and around them
        string fives = valueOf(admin.get(), "SELECT count(*) FROM loaded WHERE b + 0 = 5");
        EXPECT_EQ(valueOf(admin.get(), "SELECT count(*) FROM loaded WHERE b = 5"), fives);
        EXPECT_EQ(valueOf(admin.get(), "SELECT count(*) FROM loaded WHERE a = 15 AND b = 5"), "1");
    }
}
//---------------------------------------------------------------------------
TEST(ServerLockWait, ShutdownEndsRunningAndWaitingStatements) {
    // Statements that wait for a writer lock and a statement that would run
    // for hours: SIGTERM ends them with 57P01 and the server within seconds
    PrivateServer server({}, 2);
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    ClientConnection holder = connectTo(server);
    run(holder.get(), "CREATE TABLE m (a integer)");
    run(holder.get(), "BEGIN");
    run(holder.get(), "INSERT INTO m VALUES (0)");
    vector<ClientConnection> connections;
    vector<PendingStatement> statements;
    for (int index = 0; index < 6; ++index) {
        connections.push_back(connectTo(server));
        statements.emplace_back(connections.back().get());
    }
    for (int index = 0; index < 5; ++index) statements[index].send("BEGIN");
    statements[5].send("SELECT count(*) FROM generate_series(1, 1000000000000) g WHERE g % 7 = 8");
    vector<int> sockets;
    for (auto& statement : statements) sockets.push_back(statement.socket());
    Probe probe(server);
    int begun = 0, answers = 0;
    bool started = runWorkload(probe, sockets, [&] {
        for (int index = 0; index < 5; ++index) {
            if (begun & (1 << index) || !statements[index].poll()) continue;
            begun |= 1 << index;
            statements[index].send("INSERT INTO m VALUES (1)");
        }
        // A few probe answers while the inserts wait and the long statement runs
        if (begun == 31 && probe.worst > Clock::duration::zero()) ++answers;
        return answers >= 3;
    });
    ASSERT_TRUE(started);
    for (auto& statement : statements) EXPECT_FALSE(statement.poll());

    auto stopping = Clock::now();
    ::kill(server.process->pid, SIGTERM);
    auto deadline = Clock::now() + chrono::seconds(30);
    size_t answered = 0;
    while (answered < statements.size() && Clock::now() < deadline) {
        answered = 0;
        for (auto& statement : statements) answered += statement.poll();
        waitForInput(sockets);
    }
    for (size_t index = 0; index < statements.size(); ++index) EXPECT_EQ(statements[index].error, "57P01") << "session " << index;
    int status = server.process->waitForExit();
    EXPECT_EQ(status, 0) << server.log();
    EXPECT_LT(Clock::now() - stopping, chrono::seconds(10));
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
TEST(ServerLockWait, DeletesFromAPagedOldTableWaitForAnotherDeletingTransaction) {
    // The tuples of a transaction's uncommitted deletes are hidden from every
    // scan; a second delete that ran meanwhile would miss them, and the first
    // one's rollback would bring them back: the second waits for its end
    struct Case {
        const char* mode;
        bool commits;
        const char* remaining;
    };
    const Case cases[] = {{"A", false, "858"}, {"d", false, "858"}, {"C", false, "858"}, {"i", true, "429"}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.mode);
        PrivateServer server({}, {{"COMPILATIONMODE", c.mode}});
        ASSERT_TRUE(server.failure.empty()) << server.failure;
        ClientConnection first = connectTo(server), second = connectTo(server);
        run(first.get(), "CREATE TABLE rb (id integer, v text) WITH (storage = paged_old)");
        run(first.get(), "INSERT INTO rb SELECT g, 'x' FROM generate_series(1, 1000) g");
        run(first.get(), "BEGIN");
        run(first.get(), "DELETE FROM rb WHERE id % 2 = 0");
        PendingStatement deleting(second.get());
        deleting.send("DELETE FROM rb WHERE id % 7 = 0");
        Probe probe(server);
        EXPECT_TRUE(stillWaitingAfterProbes(probe, {&deleting}));
        run(first.get(), c.commits ? "COMMIT" : "ROLLBACK");
        ASSERT_TRUE(awaitOutcome(probe, deleting));
        EXPECT_EQ(deleting.error, "");
        // Every multiple of 7 is gone, and the even numbers when the first committed
        EXPECT_EQ(valueOf(first.get(), "SELECT count(*) FROM rb"), c.remaining);
        EXPECT_EQ(valueOf(first.get(), "SELECT count(*) FROM rb WHERE id % 7 = 0"), "0");
        // The same transaction deletes again without waiting for itself
        run(second.get(), "BEGIN");
        run(second.get(), "DELETE FROM rb WHERE id = 1");
        run(second.get(), "DELETE FROM rb WHERE id = 3");
        run(second.get(), "COMMIT");
    }
}
//---------------------------------------------------------------------------
TEST(ServerLockWait, AWaitingDeleteFromAPagedOldTableCanBeCanceled) {
    PrivateServer server({}, 2);
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    ClientConnection first = connectTo(server), second = connectTo(server);
    run(first.get(), "CREATE TABLE rb (id integer) WITH (storage = paged_old)");
    run(first.get(), "INSERT INTO rb SELECT g FROM generate_series(1, 1000) g");
    run(first.get(), "BEGIN");
    run(first.get(), "DELETE FROM rb WHERE id % 2 = 0");
    PendingStatement deleting(second.get());
    deleting.send("DELETE FROM rb WHERE id % 7 = 0");
    Probe probe(server);
    ASSERT_TRUE(stillWaitingAfterProbes(probe, {&deleting}));
    // A request can reach the statement before it waits; it is sent again until the statement ends
    bool ended = runWorkload(probe, {deleting.socket()}, [&] {
        if (deleting.poll()) return true;
        sendCancel(second.get());
        return false;
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(deleting.error, "57014");
    run(first.get(), "ROLLBACK");
    EXPECT_EQ(valueOf(second.get(), "SELECT count(*) FROM rb"), "1000");
    run(second.get(), "DELETE FROM rb WHERE id % 7 = 0");
    EXPECT_EQ(valueOf(second.get(), "SELECT count(*) FROM rb"), "858");
}
//---------------------------------------------------------------------------
TEST(ServerLockWait, WaitsForADeletingAndAnAppendingTransactionThatCloseACycleAreRefused) {
    // One transaction deletes from a paged_old table and waits to append to a
    // mapped one; the appending transaction's delete from the first table
    // would close the cycle and fails with 40P01
    PrivateServer server({}, 2);
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    ClientConnection first = connectTo(server), second = connectTo(server);
    run(first.get(), "CREATE TABLE p (id integer) WITH (storage = paged_old)");
    run(first.get(), "CREATE TABLE m (id integer)");
    run(first.get(), "INSERT INTO p SELECT g FROM generate_series(1, 100) g");
    run(first.get(), "BEGIN");
    run(first.get(), "DELETE FROM p WHERE id <= 10");
    run(second.get(), "BEGIN");
    run(second.get(), "INSERT INTO m VALUES (1)");
    PendingStatement appending(first.get());
    appending.send("INSERT INTO m VALUES (2)");
    Probe probe(server);
    ASSERT_TRUE(stillWaitingAfterProbes(probe, {&appending}));
    ClientResult refused(PQexec(second.get(), "DELETE FROM p WHERE id > 90"), PQclear);
    const char* state = PQresultErrorField(refused.get(), PG_DIAG_SQLSTATE);
    EXPECT_EQ(string(state ? state : ""), "40P01") << PQerrorMessage(second.get());
    run(second.get(), "ROLLBACK");
    ASSERT_TRUE(awaitOutcome(probe, appending));
    EXPECT_EQ(appending.error, "");
    run(first.get(), "COMMIT");
    EXPECT_EQ(valueOf(second.get(), "SELECT count(*) FROM p"), "90");
    EXPECT_EQ(valueOf(second.get(), "SELECT count(*) FROM m"), "1");
}
//---------------------------------------------------------------------------
/// Plans compiled by the C compiler, held in it: more of them than workers
/// must leave the workers to a prepared SELECT 1, and a cancel ends a
/// held compilation; the statements are simple queries or go through the
/// extended protocol. The compiler's first stage is found through
/// COMPILER_PATH, where a stand-in holds every compilation while the file
/// "hold" exists (it notes its start first) and passes it on to the real
/// stage once "release" exists.
void expectHeldCompilationsLeaveTheWorkers(bool extended) {
    HeldCompilerStage stage;
    if (stage.realStage.empty()) TALVO_SKIP_WITHOUT_DEPENDENCY("the C compiler's first stage is not installed");
    ASSERT_FALSE(stage.directory.empty());
    const filesystem::path& stageDirectory = stage.directory;

    constexpr int workers = 2, held = workers + 1;
    PrivateServer server({}, workers, {{"COMPILATIONMODE", "C"}, {"COMPILER_PATH", stageDirectory.string()}});
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    ClientConnection admin = connectTo(server);
    run(admin.get(), "CREATE TABLE numbers (x integer)");
    run(admin.get(), "INSERT INTO numbers VALUES (1), (2), (3)");
    Probe probe(server, "EXECUTE probe");
    run(probe.get(), "PREPARE probe AS SELECT 1");

    { ofstream(stageDirectory / "hold"); }
    vector<ClientConnection> connections;
    vector<PendingStatement> statements;
    vector<int> sockets;
    for (int index = 0; index < held; ++index) {
        connections.push_back(connectTo(server));
        statements.emplace_back(connections.back().get());
    }
    for (int index = 0; index < held; ++index) {
        string sql = "SELECT sum(x * " + to_string(index + 2) + ") FROM numbers";
        if (extended)
            statements[index].sendExtended(sql);
        else
            statements[index].send(sql);
        sockets.push_back(statements[index].socket());
    }
    auto startedCompilations = [&] { return stage.startedCompilations(); };
    // Every compilation is held; the probe answers a few times meanwhile
    int answers = 0;
    bool probed = runWorkload(probe, sockets, [&] {
        if (startedCompilations() < held) return false;
        if (probe.worst > Clock::duration::zero()) ++answers;
        return answers >= 3;
    });
    ASSERT_TRUE(probed) << startedCompilations() << " of " << held << " compilations started";
    for (auto& statement : statements) EXPECT_FALSE(statement.poll());

    // A cancel ends one held compilation; the others finish once released
    PGcancel* cancel = PQgetCancel(connections[0].get());
    ASSERT_TRUE(cancel);
    char error[256];
    EXPECT_EQ(PQcancel(cancel, error, sizeof(error)), 1) << error;
    PQfreeCancel(cancel);
    bool canceled = runWorkload(probe, sockets, [&] { return statements[0].poll(); });
    ASSERT_TRUE(canceled);
    EXPECT_EQ(statements[0].error, "57014");
    { ofstream(stageDirectory / "release"); }
    bool finished = runWorkload(probe, sockets, [&] {
        bool all = true;
        for (int index = 1; index < held; ++index) all = statements[index].poll() && all;
        return all;
    });
    ASSERT_TRUE(finished);
    for (int index = 1; index < held; ++index) EXPECT_EQ(statements[index].error, "") << "session " << index;
    filesystem::remove(stageDirectory / "hold");
    EXPECT_EQ(valueOf(connections[1].get(), "SELECT sum(x * 3) FROM numbers"), "18");
    EXPECT_EQ(valueOf(connections[0].get(), "SELECT sum(x * 2) FROM numbers"), "12");
}
//---------------------------------------------------------------------------
TEST(ServerLockWait, CompilationsInTheCompilerLeaveTheWorkersToOthers) {
    expectHeldCompilationsLeaveTheWorkers(false);
}
//---------------------------------------------------------------------------
TEST(ServerLockWait, ParsedCompilationsInTheCompilerLeaveTheWorkersToOthers) {
    expectHeldCompilationsLeaveTheWorkers(true);
}
//---------------------------------------------------------------------------
TEST(ServerLockWait, ClientsLogInWhileDDLWaitsBehindAHeldCompilation) {
    // A statement reads the catalog until its plan is compiled; a CREATE
    // TABLE then waits for it. Logins look their role up on the event loop
    // of their connection: waiting there behind the CREATE TABLE would stop
    // that loop, and every session on it, until the compilation ended
    HeldCompilerStage stage;
    if (stage.realStage.empty()) TALVO_SKIP_WITHOUT_DEPENDENCY("the C compiler's first stage is not installed");
    ASSERT_FALSE(stage.directory.empty());
    PrivateServer server({}, 2, {{"COMPILATIONMODE", "C"}, {"COMPILER_PATH", stage.directory.string()}});
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    ClientConnection admin = connectTo(server);
    run(admin.get(), "CREATE TABLE numbers (x integer)");
    run(admin.get(), "INSERT INTO numbers VALUES (1), (2), (3)");
    { ofstream(stage.directory / "hold"); }
    ClientConnection compiling = connectTo(server), changing = connectTo(server);
    PendingStatement held(compiling.get()), ddl(changing.get());
    held.send("SELECT sum(x * 2) FROM numbers");
    auto deadline = Clock::now() + workloadDeadline;
    while (stage.startedCompilations() < 1 && Clock::now() < deadline) waitForInput({held.socket()});
    ASSERT_EQ(stage.startedCompilations(), 1);
    ddl.send("CREATE TABLE later (x integer)");
    for (int login = 0; login < 5; ++login) {
        SCOPED_TRACE("login " + to_string(login));
        waitForInput({held.socket(), ddl.socket()});
        ClientConnection client(PQconnectdb((server.conninfo() + " connect_timeout=10").c_str()), PQfinish);
        EXPECT_EQ(PQstatus(client.get()), CONNECTION_OK) << PQerrorMessage(client.get());
        EXPECT_FALSE(held.poll());
        EXPECT_FALSE(ddl.poll());
    }
    { ofstream(stage.directory / "release"); }
    while ((!held.poll() || !ddl.poll()) && Clock::now() < deadline) waitForInput({held.socket(), ddl.socket()});
    EXPECT_FALSE(held.isBusy() || ddl.isBusy()) << "the statements did not finish within " << chrono::duration_cast<chrono::seconds>(workloadDeadline).count() << " s";
    EXPECT_EQ(held.error, "");
    EXPECT_EQ(ddl.error, "");
    filesystem::remove(stage.directory / "hold");
    EXPECT_EQ(valueOf(admin.get(), "SELECT count(*) FROM later"), "0");
}
//---------------------------------------------------------------------------
TEST(ServerLockWait, StatementsBesideAMeasuredOneLeaveTheEventLoopFree) {
    // With perf events on, one statement at a time is measured. A statement
    // that arrives while the measured one sends its rows must not wait for
    // the counters on the event loop that sends those rows: every session
    // of the loop would stop for good
    PrivateServer server({}, 2, {{"PERFEVENT", "true"}});
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    ClientConnection sending = connectTo(server);
    PendingStatement rows(sending.get());
    Probe probe(server);
    rows.send("SELECT g, repeat('x', 100) FROM generate_series(1, 200000) g");
    bool finished = runWorkload(probe, {rows.socket()}, [&] { return rows.poll() && probe.answers >= 3; });
    ASSERT_TRUE(finished);
    EXPECT_EQ(rows.error, "");
    EXPECT_EQ(valueOf(sending.get(), "SELECT count(*) FROM generate_series(1, 1000)"), "1000");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
