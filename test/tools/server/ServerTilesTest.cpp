#include "tools/server/ServerProcessTestSupport.hpp"
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace servertilestest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo::servertest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The compilation modes the queries after a restart run in
const char* const compilationModes[] = {"A", "i", "d", "o", "C"};
//---------------------------------------------------------------------------
/// The kills of the insert-load test: TALVO_TILES_KILLS for a long run by
/// hand, else the CI count
int killCount(int ciKills)
// A count that does not parse keeps the CI count
{
    const char* text = getenv("TALVO_TILES_KILLS");
    int count = text ? atoi(text) : 0;
    return count > 0 ? count : ciKills;
}
//---------------------------------------------------------------------------
/// A document of more than 200 bytes with many members (a sample that cut
/// it would cut into its member table), in one of three shapes, so that
/// tile groups get regrouped
string documentOf(int64_t id)
// flag holds for multiples of 3
{
    string document = "{\"id\": " + to_string(id) + ", \"flag\": " + (id % 3 ? "false" : "true");
    for (int key = 0; key < 40; ++key) document += ", \"k" + to_string(key) + "\": " + to_string(id + key);
    for (int key = 0; key < 8 && id % 5 < 2; ++key) document += ", \"" + string(1, static_cast<char>('a' + id % 5)) + to_string(key) + "\": " + to_string(key);
    document += ", \"note\": \"" + string(20 + id % 150, 'n') + "\"}";
    return document;
}
//---------------------------------------------------------------------------
/// An INSERT of the documents of ids [first, first + count)
string insertOf(int64_t first, int64_t count)
// One VALUES list
{
    string sql = "INSERT INTO t VALUES ";
    for (int64_t id = first; id < first + count; ++id) sql += (id != first ? ", (" : "(") + to_string(id) + ", '" + documentOf(id) + "')";
    return sql;
}
//---------------------------------------------------------------------------
/// Checks a restarted server's table t: plans and runs a predicate on the
/// documents in the compilation modes given, and every row's document is its own
void expectDocumentsAnswer(PGconn* connection, uint64_t rows, const string& context, span<const char* const> modes = compilationModes)
// The flag holds for the ids divisible by 3
{
    for (const char* mode : modes) {
        run(connection, string("SET debug.compilationmode = '") + mode + "'");
        EXPECT_FALSE(rowsOf(connection, "EXPLAIN SELECT count(*) FROM t WHERE (doc->>'flag')::boolean").empty()) << context << mode;
        EXPECT_EQ(rowsOf(connection, "SELECT count(*) = count(*) FILTER (WHERE id % 3 = 0) FROM t WHERE (doc->>'flag')::boolean"), vector<string>{"t"}) << context << mode;
        EXPECT_EQ(rowsOf(connection, "SELECT count(*), count(*) FILTER (WHERE (doc->>'id')::bigint = id AND (doc->>'k39')::bigint = id + 39) FROM t"), vector<string>{to_string(rows) + "|" + to_string(rows)}) << context << mode;
        ASSERT_EQ(PQstatus(connection), CONNECTION_OK) << context << mode << ": the server is gone";
    }
    run(connection, "SET debug.compilationmode = 'A'");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ServerTiles, PredicatesOnDocumentsArePlannedAfterAKill)
{
    // The restarted server draws the table's sample from the tiles, as no
    // sample was stored before the kill; the planner walks the sampled
    // documents for the predicate's estimate
    PrivateServer server("db");
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    {
        auto connection = connectTo(server);
        run(connection.get(), "CREATE TABLE t (id bigint, doc jsonb) WITH (storage = tiles)");
        for (int64_t first = 0; first < 5000; first += 500) run(connection.get(), insertOf(first, 500));
        server.stop(SIGKILL);
    }
    server.start();
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto connection = connectTo(server);
    expectDocumentsAnswer(connection.get(), 5000, "after the kill ");
    EXPECT_TRUE(server.alive());
}
//---------------------------------------------------------------------------
TEST(ServerTiles, MissingDataFileOfATableThatHeldRowsIsAnError)
{
    // After a clean stop the sample records the rows: a data file that is
    // gone is an error naming it, never a new empty one
    PrivateServer server("db");
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    {
        auto connection = connectTo(server);
        run(connection.get(), "CREATE TABLE t (id bigint, doc jsonb) WITH (storage = tiles)");
        run(connection.get(), "INSERT INTO t SELECT i, ('{\"a\": ' || i || '}')::jsonb FROM generate_series(1, 1000) i");
    }
    server.stop(SIGTERM);
    string dataPath;
    for (auto& entry : filesystem::directory_iterator(server.directory)) {
        string name = entry.path().filename().string();
        if (name.starts_with("db.") && name.ends_with(".data") && !name.ends_with("s.data")) dataPath = entry.path().string();
    }
    ASSERT_FALSE(dataPath.empty());
    string kept = dataPath + ".kept";
    filesystem::rename(dataPath, kept);
    server.start();
    EXPECT_FALSE(server.alive());
    EXPECT_NE(server.log().find("unable to open data file " + dataPath), string::npos) << server.log();
    EXPECT_EQ(server.log().find("creation was cut short"), string::npos) << server.log();
    EXPECT_FALSE(filesystem::exists(dataPath));
    // The file back in its place, every row is there
    filesystem::rename(kept, dataPath);
    server.start();
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto connection = connectTo(server);
    EXPECT_EQ(rowsOf(connection.get(), "SELECT count(*), sum(id) FROM t"), vector<string>{"1000|500500"});
}
//---------------------------------------------------------------------------
TEST(ServerTiles, KillsUnderInsertLoadKeepCommittedRowsAndPlansWork)
{
    // Six sessions append transactions of 1 to 100 documents, a tenth of
    // them rolled back, over small tiles and groups, so that tile groups are
    // built, regrouped and extracted all the time; the server is killed
    // after a random number of commits. After every restart the committed
    // rows are there exactly once, those of rolled-back transactions are
    // not, a transaction whose commit was cut off is there whole or not at
    // all, and predicates on the documents are planned and answered
    PrivateServer server("db");
    server.environment = {{"TUPLESPERTILESHIFT", "6"}, {"REORDERCOUNT", "4"}, {"PARALLEL", "4"}};
    server.stop(SIGKILL);
    server.start();
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    {
        auto connection = connectTo(server);
        run(connection.get(), "CREATE TABLE t (id bigint, doc jsonb) WITH (storage = tiles)");
        run(connection.get(), insertOf(0, 700));
    }
    set<int64_t> committed;
    for (int64_t id = 0; id < 700; ++id) committed.insert(id);
    auto seed = random_device()();
    mt19937 random(seed);
    constexpr int writers = 6;
    const int kills = killCount(4);
    for (int kill = 0; kill < kills; ++kill) {
        string context = "seed " + to_string(seed) + ", kill " + to_string(kill) + ": ";
        mutex guard;
        condition_variable commitSeen;
        uint64_t commits = 0;
        uint64_t killAfter = uniform_int_distribution<uint64_t>(1, 60)(random);
        // Per writer: the ids of its commits, and of the transaction whose commit the kill may have cut off
        vector<vector<int64_t>> written(writers), inDoubt(writers);
        // Every writer is connected before the kill can come
        vector<ClientConnection> sessions;
        for (int writer = 0; writer < writers; ++writer) sessions.push_back(connectTo(server));
        vector<thread> threads;
        for (int writer = 0; writer < writers; ++writer)
            threads.emplace_back([&, writer, writerSeed = random()] {
                mt19937 own(writerSeed);
                PGconn* session = sessions[writer].get();
                int64_t next = (int64_t(kill) * writers + writer + 1) * 1000000;
                while (true) {
                    int64_t count = uniform_int_distribution<int64_t>(1, 100)(own);
                    bool rollback = uniform_int_distribution<int>(0, 9)(own) == 0;
                    if (!tryRun(session, "BEGIN").empty() || !tryRun(session, insertOf(next, count)).empty()) return;
                    vector<int64_t> ids;
                    for (int64_t id = next; id < next + count; ++id) ids.push_back(id);
                    next += count;
                    if (rollback) {
                        if (!tryRun(session, "ROLLBACK").empty()) return;
                        continue;
                    }
                    inDoubt[writer] = ids;
                    if (!tryRun(session, "COMMIT").empty()) return;
                    inDoubt[writer].clear();
                    written[writer].insert(written[writer].end(), ids.begin(), ids.end());
                    lock_guard lock(guard);
                    ++commits;
                    commitSeen.notify_all();
                }
            });
        {
            unique_lock lock(guard);
            commitSeen.wait(lock, [&] { return commits >= killAfter; });
        }
        server.stop(SIGKILL);
        for (auto& thread : threads) thread.join();
        server.start();
        ASSERT_TRUE(server.failure.empty()) << context << server.failure;
        auto connection = connectTo(server);

        vector<string> stored = rowsOf(connection.get(), "SELECT id FROM t");
        multiset<int64_t> present;
        for (auto& id : stored) present.insert(stoll(id));
        for (int writer = 0; writer < writers; ++writer) {
            committed.insert(written[writer].begin(), written[writer].end());
            // A cut-off commit counts when it reached the log: wholly
            uint64_t found = 0;
            for (int64_t id : inDoubt[writer]) found += present.count(id);
            EXPECT_TRUE(found == 0 || found == inDoubt[writer].size()) << context << "writer " << writer << " has " << found << " of " << inDoubt[writer].size() << " rows of its last transaction";
            if (found) committed.insert(inDoubt[writer].begin(), inDoubt[writer].end());
        }
        EXPECT_EQ(present.size(), committed.size()) << context;
        uint64_t missing = 0, duplicated = 0;
        for (int64_t id : committed) {
            auto copies = present.count(id);
            missing += !copies;
            duplicated += copies > 1;
        }
        EXPECT_EQ(missing, 0u) << context;
        EXPECT_EQ(duplicated, 0u) << context;
        // Every mode once, after the last kill
        static const char* const adaptive[] = {"A"};
        expectDocumentsAnswer(connection.get(), committed.size(), context, kill + 1 < kills ? span<const char* const>(adaptive) : span<const char* const>(compilationModes));
        if (::testing::Test::HasFailure()) break;
    }
}
//---------------------------------------------------------------------------
TEST(ServerTiles, ReadsSeeWholeTilesWhileInsertsBuildTileGroups)
{
    // One session appends statements of 1,000 documents over small tiles
    // whose groups are built behind it (the string file grows under the
    // readers), while two sessions read the table: every read answers, with
    // the rows of a whole number of statements, and paths read from
    // extracted columns agree with the documents. In memory (a growth may
    // copy the string area) and on a file (it may grow in place)
    for (const string& database : {string(), string("db")}) {
        PrivateServer server(database);
        server.environment = {{"TUPLESPERTILESHIFT", "8"}, {"REORDERCOUNT", "2"}, {"PARALLEL", "4"}};
        server.stop(SIGKILL);
        server.start();
        ASSERT_TRUE(server.failure.empty()) << server.failure;
        auto writer = connectTo(server);
        run(writer.get(), "CREATE TABLE tr (id int, doc jsonb) WITH (storage = tiles)");
        atomic<bool> done{false};
        auto reader = [&](const string& sql, const function<vector<string>(int64_t)>& expected, vector<string>& problems) {
            auto session = connectTo(server);
            while (!done.load()) {
                vector<string> rows = rowsOf(session.get(), sql);
                if (rows.size() != 1) {
                    problems.push_back(sql + ": " + PQerrorMessage(session.get()));
                    if (problems.size() > 5) return;
                    continue;
                }
                int64_t count = stoll(rows[0]);
                if (count % 1000 || rows != expected(count)) problems.push_back(sql + " gave " + rows[0]);
            }
        };
        // Rows 0 to n - 1: id i has "a" = i % 100 and "x" = i % 5, f holds for odd ids
        auto totals = [](int64_t n) {
            int64_t odd = 0, a = 0;
            for (int64_t id = 1; id < n; id += 2) ++odd, a += id % 100;
            return vector<string>{to_string(n) + "|" + (n ? to_string(n * (n - 1) / 2) : "NULL") + "|" + to_string(odd) + "|" + (odd ? to_string(a) : "NULL") + "|" + to_string(odd)};
        };
        vector<string> plainProblems, pathProblems;
        thread plain(reader, "SELECT count(*), sum(id::bigint), count(*) FILTER (WHERE id % 2 = 1), sum(id % 100) FILTER (WHERE id % 2 = 1), count(*) FILTER (WHERE id % 2 = 1) FROM tr", totals, ref(plainProblems));
        thread paths(reader, "SELECT count(*), sum(id::bigint), count(*) FILTER (WHERE (doc->>'f')::boolean), sum((doc->>'a')::bigint) FILTER (WHERE (doc->>'f')::boolean), count(*) FILTER (WHERE (doc->'o'->>'x')::int = id % 5 AND doc->>'f' = 'true') FROM tr", totals, ref(pathProblems));
        for (int statement = 0; statement < 40; ++statement) {
            string sql = "INSERT INTO tr SELECT i, ('{\"a\": ' || (i % 100) || ', \"b\": ' || (i % 7) || '.5, \"f\": ' || CASE WHEN i % 2 = 1 THEN 'true' ELSE 'false' END || ', \"o\": {\"x\": ' || (i % 5) || '}' || CASE WHEN i % 3 = 0 THEN ', \"e\": 1' ELSE '' END || ', \"pad\": \"' || repeat('p', (i % 40)::integer) || '\"}')::jsonb FROM generate_series(" + to_string(statement * 1000) + ", " + to_string(statement * 1000 + 999) + ") i";
            run(writer.get(), sql);
        }
        done.store(true);
        plain.join();
        paths.join();
        EXPECT_EQ(plainProblems, vector<string>{}) << database;
        EXPECT_EQ(pathProblems, vector<string>{}) << database;
        EXPECT_EQ(rowsOf(writer.get(), "SELECT count(*), sum(id::bigint), count(*) FILTER (WHERE (doc->>'f')::boolean), sum((doc->>'a')::bigint) FILTER (WHERE (doc->>'f')::boolean), count(*) FILTER (WHERE (doc->'o'->>'x')::int = id % 5 AND doc->>'f' = 'true') FROM tr"), totals(40000)) << database;
    }
}
//---------------------------------------------------------------------------
TEST(ServerTiles, ScansCountWholeStatementsWhileGrowthsMoveTheDataFile)
{
    // A scan reads the published tuple count and takes its snapshot of the
    // data file's mapping. One session appends statements of a fixed number
    // of rows to a table of a database file while another reads it, each
    // read pausing between the two steps until a growth has moved the
    // mapping and a commit has published the count again: every read still
    // sees whole statements. The mapped format counts its tuples the same way
    struct Case {
        const char* storage;
        int64_t rowsPerStatement;
        int statements;
    };
    // Tiles of 256 tuples grow every few hundred rows, mapped blocks every 65,536
    const Case cases[] = {{"tiles", 1000, 12}, {"mapped", 5000, 30}};
    for (const Case& test : cases) {
        PrivateServer server("db");
        server.environment = {{"TUPLESPERTILESHIFT", "8"}, {"SCANATTACHPAUSE", "2000"}};
        server.stop(SIGKILL);
        server.start();
        ASSERT_TRUE(server.failure.empty()) << server.failure;
        auto writer = connectTo(server);
        run(writer.get(), string("CREATE TABLE g (id bigint) WITH (storage = ") + test.storage + ")");
        atomic<bool> done{false};
        promise<void> readerConnected;
        vector<string> problems;
        thread reader([&] {
            auto session = connectTo(server);
            readerConnected.set_value();
            while (!done.load()) {
                vector<string> rows = rowsOf(session.get(), "SELECT count(*), coalesce(sum(id), 0) FROM g");
                if (rows.size() != 1) return;
                int64_t count = stoll(rows[0]);
                if (count % test.rowsPerStatement || rows[0] != to_string(count) + "|" + to_string(count * (count - 1) / 2)) problems.push_back(rows[0]);
            }
        });
        readerConnected.get_future().wait();
        for (int statement = 0; statement < test.statements; ++statement) {
            int64_t first = statement * test.rowsPerStatement;
            run(writer.get(), "INSERT INTO g SELECT i FROM generate_series(" + to_string(first) + ", " + to_string(first + test.rowsPerStatement - 1) + ") i");
        }
        done.store(true);
        reader.join();
        EXPECT_EQ(problems, vector<string>{}) << test.storage;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
