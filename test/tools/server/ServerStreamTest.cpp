#include "tools/server/ServerProcessTestSupport.hpp"
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <poll.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace serverstreamtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo::servertest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Sends rows through COPY ... FROM STDIN; the error message, empty on success
string copyIn(PGconn* connection, const string& table, const string& data)
// Text format
{
    ClientResult result(PQexec(connection, ("COPY " + table + " FROM STDIN").c_str()), PQclear);
    if (PQresultStatus(result.get()) != PGRES_COPY_IN) return PQerrorMessage(connection);
    if (PQputCopyData(connection, data.data(), static_cast<int>(data.size())) != 1 || PQputCopyEnd(connection, nullptr) != 1) return PQerrorMessage(connection);
    string error;
    while (PGresult* end = PQgetResult(connection)) {
        if (PQresultStatus(end) != PGRES_COMMAND_OK) error = PQerrorMessage(connection);
        PQclear(end);
    }
    return error;
}
//---------------------------------------------------------------------------
/// The aggregate the views keep, over a stream or a table
string aggregateQuery(const string& source)
// Grouped by the key, in key order
{
    return "SELECT k, count(*) AS n, sum(v) AS total, min(v) AS lo, max(v) AS hi, min(w) AS wlo, max(w) AS whi FROM " + source + " GROUP BY k";
}
//---------------------------------------------------------------------------
/// The schema: a stream, a table of the same rows and a view over the stream
void createSchema(PGconn* connection)
// The view keeps count, sum, min and max per key
{
    run(connection, "CREATE FOREIGN TABLE s (k integer, v bigint, w text) SERVER stream");
    run(connection, "CREATE TABLE t (k integer, v bigint, w text)");
    run(connection, "CREATE VIEW agg AS " + aggregateQuery("s"));
}
//---------------------------------------------------------------------------
/// The row of number i in COPY text format
string copyRow(uint64_t i)
// Keys 0 to 9; every seventh text is long enough to leave the inline form
{
    string text = (i % 7 == 0) ? "a long text value number " + to_string(i) : "w" + to_string(i % 100);
    return to_string(i % 10) + "\t" + to_string(i) + "\t" + text + "\n";
}
//---------------------------------------------------------------------------
/// The given environment variables of a server and those that step its
/// wall clock 5 ms forward and back ten times a second: its waits for a
/// time must not depend on the wall clock
vector<pair<string, string>> withSteppedWallClock(vector<pair<string, string>> variables)
// The preloaded library moves the clock; the address sanitizer's runtime
// must otherwise come first of all libraries
{
    variables.emplace_back("LD_PRELOAD", TALVO_STEPPED_WALL_CLOCK);
    const char* asanOptions = getenv("ASAN_OPTIONS");
    string options = (asanOptions && *asanOptions) ? string(asanOptions) + ":" : string();
    variables.emplace_back("ASAN_OPTIONS", options + "verify_asan_link_order=0");
    return variables;
}
//---------------------------------------------------------------------------
/// Runs a test against a fresh server with two workers and a stepping wall
/// clock in every compilation mode: the default one (the environment's),
/// machine code and the C backend; the test is given the server's
/// COMPILATIONMODE, null for the default
void inEveryMode(const function<void(PrivateServer&, const char*)>& test)
// A server of its own per mode
{
    constexpr pair<const char*, const char*> modes[] = {{"default mode", nullptr}, {"machine code", "DestinationDriven"}, {"C backend", "C"}};
    for (auto [name, mode] : modes) {
        SCOPED_TRACE(name);
        vector<pair<string, string>> variables{{"PARALLEL", "2"}};
        if (mode) variables.emplace_back("COMPILATIONMODE", mode);
        PrivateServer server({}, withSteppedWallClock(variables));
        ASSERT_TRUE(server.failure.empty()) << server.failure;
        test(server, mode);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ServerStream, ConcurrentInsertsKeepTheViewExact)
{
    PrivateServer server({}, 8);
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto setup = connectTo(server);
    createSchema(setup.get());

    constexpr unsigned writers = 8, readers = 3, batches = 12, batchRows = 50;
    atomic<unsigned> writersLeft{writers};
    vector<string> failures(writers + readers);
    vector<thread> threads;
    for (unsigned writer = 0; writer < writers; ++writer)
        threads.emplace_back([&, writer] {
            auto connection = connectTo(server);
            for (unsigned batch = 0; batch < batches && failures[writer].empty(); ++batch) {
                uint64_t first = (static_cast<uint64_t>(writer) * batches + batch) * batchRows;
                string data, values;
                for (uint64_t i = first; i < first + batchRows; ++i) {
                    data += copyRow(i);
                    string row = copyRow(i);
                    size_t tab1 = row.find('\t'), tab2 = row.find('\t', tab1 + 1);
                    values += string(values.empty() ? "" : ", ") + "(" + row.substr(0, tab1) + ", " + row.substr(tab1 + 1, tab2 - tab1 - 1) + ", '" + row.substr(tab2 + 1, row.size() - tab2 - 2) + "')";
                }
                // Every other batch through COPY, the others through INSERT
                string error = (batch % 2) ? copyIn(connection.get(), "s", data) : tryRun(connection.get(), "INSERT INTO s VALUES " + values);
                if (error.empty()) error = copyIn(connection.get(), "t", data);
                if (!error.empty()) failures[writer] = error;
            }
            --writersLeft;
        });
    for (unsigned reader = 0; reader < readers; ++reader)
        threads.emplace_back([&, reader] {
            auto connection = connectTo(server);
            // Versions only grow: the total count a reader sees never shrinks
            uint64_t lastTotal = 0;
            while (writersLeft.load() > 0 && failures[writers + reader].empty()) {
                ClientResult result(PQexec(connection.get(), "SELECT sum(n) FROM agg"), PQclear);
                if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
                    failures[writers + reader] = PQerrorMessage(connection.get());
                    break;
                }
                uint64_t total = PQgetisnull(result.get(), 0, 0) ? 0 : strtoull(PQgetvalue(result.get(), 0, 0), nullptr, 10);
                if (total < lastTotal) failures[writers + reader] = "the view's count went back from " + to_string(lastTotal) + " to " + to_string(total);
                lastTotal = total;
            }
        });
    for (auto& thread : threads) thread.join();
    for (unsigned index = 0; index < failures.size(); ++index) EXPECT_TRUE(failures[index].empty()) << "session " << index << ": " << failures[index];

    auto connection = connectTo(server);
    auto expected = rowsOf(connection.get(), aggregateQuery("t") + " ORDER BY k");
    ASSERT_EQ(expected.size(), 10u);
    EXPECT_EQ(rowsOf(connection.get(), "SELECT * FROM agg ORDER BY k"), expected);
    // Read again without new rows: the same answer
    EXPECT_EQ(rowsOf(connection.get(), "SELECT * FROM agg ORDER BY k"), expected);
}
//---------------------------------------------------------------------------
TEST(ServerStream, AStatementReadsOneVersionOfAView)
{
    // Two scans of a view in one statement each took the version complete
    // at their start: with inserts running, a self-join paired counts of
    // different versions in about one query of a hundred
    PrivateServer server({}, 4);
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto setup = connectTo(server);
    run(setup.get(), "CREATE FOREIGN TABLE ss (k integer, v integer) SERVER stream");
    run(setup.get(), "CREATE VIEW ssv AS SELECT k, count(*) AS c FROM ss GROUP BY k");
    atomic<bool> reading{true};
    vector<string> failures(3);
    vector<thread> writers;
    for (unsigned writer = 0; writer < 2; ++writer)
        writers.emplace_back([&, writer] {
            auto connection = connectTo(server);
            while (reading.load() && failures[writer].empty()) failures[writer] = tryRun(connection.get(), "INSERT INTO ss SELECT g % 20, g FROM generate_series(1, 50) g");
        });
    auto reader = connectTo(server);
    unsigned mismatches = 0;
    for (unsigned query = 0; query < 1500 && failures[2].empty(); ++query) {
        ClientResult result(PQexec(reader.get(), "SELECT count(*) FROM ssv x JOIN ssv y ON x.k = y.k WHERE x.c <> y.c"), PQclear);
        if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) failures[2] = PQerrorMessage(reader.get());
        else if (string(PQgetvalue(result.get(), 0, 0)) != "0") ++mismatches;
    }
    reading.store(false);
    for (auto& thread : writers) thread.join();
    for (unsigned index = 0; index < failures.size(); ++index) EXPECT_TRUE(failures[index].empty()) << "session " << index << ": " << failures[index];
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(rowsOf(setup.get(), "SELECT count(*), sum(c) % 50 FROM ssv"), vector<string>{"20|0"});
}
//---------------------------------------------------------------------------
TEST(ServerStream, ViewsKeepTheirDefinitionAcrossRestarts)
{
    // Streams keep no rows: after a restart, clean or not, a view starts
    // empty and counts the rows inserted since
    for (int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        PrivateServer server("db");
        ASSERT_TRUE(server.failure.empty()) << server.failure;
        {
            auto connection = connectTo(server);
            createSchema(connection.get());
            run(connection.get(), "INSERT INTO s VALUES (1, 10, 'x'), (1, 20, 'y'), (2, 5, 'z')");
            EXPECT_EQ(rowsOf(connection.get(), "SELECT k, n, total FROM agg ORDER BY k"), (vector<string>{"1|2|30", "2|1|5"}));
            server.stop(signal);
        }
        server.start();
        ASSERT_TRUE(server.failure.empty()) << server.failure;
        auto connection = connectTo(server);
        EXPECT_EQ(rowsOf(connection.get(), "SELECT count(*) FROM agg"), (vector<string>{"0"}));
        run(connection.get(), "INSERT INTO s VALUES (3, 7, 'again')");
        EXPECT_EQ(rowsOf(connection.get(), "SELECT k, n, total, lo, hi FROM agg ORDER BY k"), (vector<string>{"3|1|7|7|7"}));
        // The definition still refuses a second object of its name
        EXPECT_FALSE(tryRun(connection.get(), "CREATE TABLE agg (a integer)").empty());
    }
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A statement sent without waiting for its answer
class SentStatement {
    /// The connection
    PGconn* connection;

    public:
    /// Constructor; sends the statement
    SentStatement(PGconn* connection, const string& sql) : connection(connection) { EXPECT_EQ(PQsendQuery(connection, sql.c_str()), 1) << sql << ": " << PQerrorMessage(connection); }
    /// Waits up to the timeout for the answer, sending a cancel request every
    /// 100 ms when asked (the first ones may come before the server read the
    /// statement); the rows of the answer, '|' between values, or the
    /// error's severity and SQLSTATE, or "no answer"
    string answer(chrono::seconds timeout, bool canceling = false) {
        auto deadline = chrono::steady_clock::now() + timeout;
        bool lost = false;
        while (!lost && PQisBusy(connection)) {
            if (chrono::steady_clock::now() > deadline) return "no answer";
            if (canceling) sendCancel(connection);
            pollfd entry{PQsocket(connection), POLLIN, 0};
            ::poll(&entry, 1, 100);
            lost = !PQconsumeInput(connection);
        }
        // A session that the server ends has its error first, then libpq's own
        string text;
        while (PGresult* result = PQgetResult(connection)) {
            if (PQresultStatus(result) == PGRES_FATAL_ERROR) {
                const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
                const char* severity = PQresultErrorField(result, PG_DIAG_SEVERITY_NONLOCALIZED);
                if (state) text = string(severity ? severity : "ERROR") + " " + state;
                else if (text.empty()) text = string("connection lost: ") + PQerrorMessage(connection);
            } else {
                for (int row = 0; row < PQntuples(result); ++row)
                    for (int column = 0; column < PQnfields(result); ++column) text += (column ? "|" : "") + string(PQgetvalue(result, row, column));
            }
            PQclear(result);
        }
        return text;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ServerStream, AQueryReadsTheStreamUntilNoRowArrivesForItsTimeout)
{
    // A plain scan reads the rows the stream keeps and those inserted while
    // it runs, and ends once no row arrived for 50 seconds. Waiting for rows
    // holds no worker: with two workers, other statements run meanwhile,
    // the inserts the scan waits for among them. Four sessions keep both
    // workers busy for the first 20 seconds of the wait, then the server
    // idles while its wall clock steps: the timeout alone ends the wait.
    PrivateServer server({}, 2, withSteppedWallClock({}));
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto writer = connectTo(server);
    run(writer.get(), "CREATE FOREIGN TABLE s (k integer, v bigint, w text) SERVER stream");
    run(writer.get(), "INSERT INTO s SELECT g % 10, g, 'a text of row ' || g FROM generate_series(1, 100000) g");
    auto reader = connectTo(server);
    SentStatement scan(reader.get(), "SELECT count(*), sum(v), count(DISTINCT w), max(length(w)) FROM s");
    auto lastRows = chrono::steady_clock::now();
    run(writer.get(), "INSERT INTO s SELECT g % 10, g, 'a text of row ' || g FROM generate_series(100001, 150000) g");
    for (int round = 0; round < 20; ++round) EXPECT_EQ(rowsOf(writer.get(), "SELECT count(*) FROM generate_series(1, 100000)"), vector<string>{"100000"});

    constexpr unsigned sessions = 4;
    vector<unsigned> answered(sessions);
    vector<thread> threads;
    for (unsigned session = 0; session < sessions; ++session)
        threads.emplace_back([&, session] {
            auto connection = connectTo(server);
            while (chrono::steady_clock::now() - lastRows < chrono::seconds(20)) {
                EXPECT_EQ(rowsOf(connection.get(), "SELECT count(*) FROM generate_series(1, 3000000) g WHERE g % 3 = 0"), vector<string>{"1000000"});
                ++answered[session];
            }
        });
    for (auto& thread : threads) thread.join();
    for (unsigned session = 0; session < sessions; ++session) EXPECT_GT(answered[session], 0u) << "session " << session;

    EXPECT_EQ(scan.answer(chrono::seconds(240)), "150000|11250075000|150000|20");
    // Not before the timeout after the last rows, and not much later
    auto waited = chrono::steady_clock::now() - lastRows;
    EXPECT_GE(waited, chrono::seconds(49));
    EXPECT_LT(waited, chrono::seconds(50 + 60));
}
//---------------------------------------------------------------------------
TEST(ServerStream, ACancelOrAShutdownEndsAScanThatWaitsForRows)
{
    // The scan waits for rows while its server idles, long enough for the
    // wall clock to step several times, before the cancel or the shutdown
    inEveryMode([](PrivateServer& server, const char* /*mode*/) {
        auto connection = connectTo(server);
        run(connection.get(), "CREATE FOREIGN TABLE s (k integer) SERVER stream");
        run(connection.get(), "INSERT INTO s SELECT g FROM generate_series(1, 1000) g");
        {
            SentStatement scan(connection.get(), "SELECT count(*) FROM s");
            EXPECT_EQ(scan.answer(chrono::seconds(2)), "no answer");
            ASSERT_EQ(scan.answer(chrono::seconds(40), true), "ERROR 57014");
        }
        // The connection goes on; the limit ends a scan at once
        EXPECT_EQ(rowsOf(connection.get(), "SELECT count(*) FROM (SELECT k FROM s LIMIT 10) l"), vector<string>{"10"});
        SentStatement scan(connection.get(), "SELECT count(*) FROM s");
        // Answered while the scan waits
        EXPECT_EQ(rowsOf(connectTo(server).get(), "SELECT 1"), vector<string>{"1"});
        EXPECT_EQ(scan.answer(chrono::seconds(2)), "no answer");
        auto stopping = chrono::steady_clock::now();
        ::kill(server.process->pid, SIGTERM);
        ASSERT_EQ(scan.answer(chrono::seconds(40)), "FATAL 57P01");
        EXPECT_EQ(server.process->waitForExit(), 0) << server.log();
        EXPECT_LT(chrono::steady_clock::now() - stopping, chrono::seconds(10));
    });
}
//---------------------------------------------------------------------------
TEST(ServerStream, ViewsStayExactWhenSomeRowsFailTheirUpdate)
{
    // Writers insert rows into a stream, some of which make a view's update
    // divide by zero, while readers read the views. A failing row fails its
    // insert, or, queued while a read materialised the view, the read that
    // processes it; either way it is dropped, and the views hold exactly
    // the other rows. Nothing waits for ever: every statement is answered.
    inEveryMode([](PrivateServer& server, const char* mode) {
        auto setup = connectTo(server);
        run(setup.get(), "CREATE FOREIGN TABLE s (k integer, v integer) SERVER stream");
        run(setup.get(), "CREATE VIEW quotients AS SELECT k, count(*) AS n, sum(100 / v) AS q FROM s GROUP BY k");
        // A view whose materialisation fails while its count is a multiple of 7
        run(setup.get(), "CREATE FOREIGN TABLE t (k integer) SERVER stream");
        run(setup.get(), "CREATE VIEW inverse AS SELECT count(*) AS n, 100 / (count(*) % 7) AS r FROM t");

        // The C backend compiles every statement with gcc: fewer of them there
        bool compiledByGcc = mode && string(mode) == "C";
        const unsigned writers = compiledByGcc ? 3 : 6, readers = 4, rounds = compiledByGcc ? 4 : 40;
        atomic<unsigned> writersLeft{writers};
        vector<string> failures(writers + readers);
        vector<thread> threads;
        for (unsigned writer = 0; writer < writers; ++writer)
            threads.emplace_back([&, writer] {
                auto connection = connectTo(server);
                for (unsigned round = 0; round < rounds && failures[writer].empty(); ++round) {
                    // Ten good rows in one statement, then a failing one alone
                    string good = "INSERT INTO s SELECT g % 5, 1 + g % 4 FROM generate_series(" + to_string(round * 10) + ", " + to_string(round * 10 + 9) + ") g";
                    string error = tryRun(connection.get(), good);
                    if (!error.empty()) failures[writer] = good + ": " + error;
                    error = tryRun(connection.get(), "INSERT INTO s VALUES (" + to_string(writer) + ", 0)");
                    if (!error.empty() && error.find("division by zero") == string::npos) failures[writer] = error;
                    error = tryRun(connection.get(), "INSERT INTO t VALUES (" + to_string(round) + ")");
                    if (!error.empty()) failures[writer] = error;
                }
                --writersLeft;
            });
        for (unsigned reader = 0; reader < readers; ++reader)
            threads.emplace_back([&, reader] {
                auto connection = connectTo(server);
                const char* query = reader % 2 ? "SELECT sum(n) FROM quotients" : "SELECT n FROM inverse";
                while (writersLeft.load() > 0 && failures[writers + reader].empty()) {
                    string error = tryRun(connection.get(), query);
                    if (!error.empty() && error.find("division by zero") == string::npos) failures[writers + reader] = error;
                }
            });
        for (auto& thread : threads) thread.join();
        for (unsigned index = 0; index < failures.size(); ++index) EXPECT_TRUE(failures[index].empty()) << "session " << index << ": " << failures[index];

        // The failing rows still queued fail one read each, then the view answers
        auto connection = connectTo(server);
        string error = "not read";
        for (unsigned attempt = 0; attempt <= writers * rounds && !error.empty(); ++attempt) error = tryRun(connection.get(), "SELECT * FROM quotients");
        EXPECT_EQ(error, "");
        // Per writer and round: g = 10 r .. 10 r + 9, key g % 5, value 1 + g % 4
        map<unsigned, pair<uint64_t, uint64_t>> expected;
        for (unsigned round = 0; round < rounds; ++round)
            for (unsigned g = round * 10; g < round * 10 + 10; ++g) {
                auto& [n, q] = expected[g % 5];
                n += writers;
                q += writers * (100 / (1 + g % 4));
            }
        vector<string> expectedRows;
        for (auto& [k, counts] : expected) expectedRows.push_back(to_string(k) + "|" + to_string(counts.first) + "|" + to_string(counts.second));
        EXPECT_EQ(rowsOf(connection.get(), "SELECT k, n, q FROM quotients ORDER BY k"), expectedRows);
        ASSERT_NE(writers * rounds % 7, 0u);
        EXPECT_EQ(rowsOf(connection.get(), "SELECT n, r FROM inverse"), vector<string>{to_string(writers * rounds) + "|" + to_string(100 / (writers * rounds % 7))});
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
