#include "tools/server/ServerProcessTestSupport.hpp"
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace serverdurabilitytest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo::servertest;
//---------------------------------------------------------------------------
namespace {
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
/// The values of a one-column query, sorted
vector<string> sortedValues(PGconn* connection, const string& sql)
// No ORDER BY yet: the test sorts
{
    ClientResult result(PQexec(connection, sql.c_str()), PQclear);
    vector<string> values;
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
        ADD_FAILURE() << sql << ": " << PQerrorMessage(connection);
        return values;
    }
    for (int row = 0; row < PQntuples(result.get()); ++row) values.push_back(PQgetvalue(result.get(), row, 0));
    sort(values.begin(), values.end());
    return values;
}
//---------------------------------------------------------------------------
/// The names of the files of a directory that keep accepts, sorted
vector<string> sortedFileNames(const filesystem::path& directory, const function<bool(const string&)>& keep)
// Names only, without the directory
{
    vector<string> names;
    for (auto& entry : filesystem::directory_iterator(directory))
        if (string name = entry.path().filename().string(); keep(name)) names.push_back(name);
    sort(names.begin(), names.end());
    return names;
}
//---------------------------------------------------------------------------
/// The SQLSTATE a statement fails with; "ok" when it succeeds
string stateOf(PGconn* connection, const string& sql)
// From the result's error fields
{
    ClientResult result(PQexec(connection, sql.c_str()), PQclear);
    auto status = PQresultStatus(result.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return "ok";
    const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
    return state ? state : "no state";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ServerDurability, CommittedRowsSurviveAKill)
{
    PrivateServer server("db");
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    {
        auto connection = connectTo(server);
        run(connection.get(), "CREATE TABLE d (a integer, b text)");
        run(connection.get(), "INSERT INTO d VALUES (1, 'one'), (2, 'two')");
        run(connection.get(), "BEGIN");
        run(connection.get(), "INSERT INTO d VALUES (3, 'three')");
        run(connection.get(), "COMMIT");
        // Open when the server dies: lost
        run(connection.get(), "BEGIN");
        run(connection.get(), "INSERT INTO d VALUES (4, 'four')");
        server.stop(SIGKILL);
    }
    server.start();
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto connection = connectTo(server);
    EXPECT_EQ(sortedValues(connection.get(), "SELECT a FROM d"), (vector<string>{"1", "2", "3"}));
    EXPECT_EQ(sortedValues(connection.get(), "SELECT b FROM d WHERE a = 3"), (vector<string>{"three"}));

    // The recovered database takes new work, which survives a second kill
    run(connection.get(), "INSERT INTO d VALUES (5, 'five')");
    server.stop(SIGKILL);
    server.start();
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    connection = connectTo(server);
    EXPECT_EQ(sortedValues(connection.get(), "SELECT a FROM d"), (vector<string>{"1", "2", "3", "5"}));
}
//---------------------------------------------------------------------------
/// The numbers of the log files of the database file db in a server's
/// directory, and their bytes
pair<vector<uint64_t>, uintmax_t> logFiles(const PrivateServer& server)
// The files named db.wal.<16 hex digits>; a running server's checkpoint may
// remove a file between the listing and its size, which then no longer counts
{
    vector<uint64_t> numbers;
    uintmax_t bytes = 0;
    for (auto& entry : filesystem::directory_iterator(server.directory)) {
        string name = entry.path().filename().string();
        if (name.size() == 7 + 16 && name.rfind("db.wal.", 0) == 0) {
            error_code error;
            uintmax_t size = entry.file_size(error);
            if (error) continue;
            numbers.push_back(stoull(name.substr(7), nullptr, 16));
            bytes += size;
        }
    }
    sort(numbers.begin(), numbers.end());
    return {numbers, bytes};
}
//---------------------------------------------------------------------------
/// The name of log file number of the database file db: db.wal.<16 hex digits>
string logFileName(uint64_t number)
// Upper-case digits, most significant first
{
    char digits[17];
    snprintf(digits, sizeof(digits), "%016llX", static_cast<unsigned long long>(number));
    return string("db.wal.") + digits;
}
//---------------------------------------------------------------------------
/// What the log's control file db.wal of a stopped server records: the
/// number of the file that holds the log's end, and of the first file
struct LogControl {
    uint64_t endFile = 0, firstFile = 0;
};
LogControl logControl(const PrivateServer& server)
// Two words: the end position (file number << 28 | offset), the first file
{
    uint64_t words[2] = {};
    ifstream in(server.databaseFile + ".wal", ios::binary);
    in.read(reinterpret_cast<char*>(words), sizeof(words));
    EXPECT_TRUE(in) << "control file of " << server.databaseFile;
    return {words[0] >> 28, words[1]};
}
//---------------------------------------------------------------------------
TEST(ServerDurability, KilledServersReplayOnlyTheLogSinceTheLastCheckpoint)
{
    // A log of 1 MiB between checkpoint cycles. Each round commits about
    // 9 MB of log in statements on a paged table with two indexes: the log
    // stays within a few cycles meanwhile. Then a transaction is left open
    // and the server killed: the restart recovers, ends with a checkpoint,
    // and leaves the new log file alone, however many rounds came before.
    constexpr uint64_t logBound = 6 << 20;
    constexpr int statementsPerRound = 70, rowsPerStatement = 500;
    PrivateServer server("db", 0, {{"MAX_WAL_SIZE", "1M"}});
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    {
        auto connection = connectTo(server);
        run(connection.get(), "CREATE TABLE t (id bigint PRIMARY KEY, v integer, s text) WITH (storage = paged)");
        run(connection.get(), "CREATE INDEX t_v ON t (v)");
    }
    int64_t rows = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + to_string(round));
        {
            auto connection = connectTo(server);
            uintmax_t largest = 0;
            for (int statement = 0; statement < statementsPerRound; ++statement) {
                run(connection.get(), "INSERT INTO t SELECT g, g % 100, repeat('x', 50) FROM generate_series(" + to_string(rows + 1) + ", " + to_string(rows + rowsPerStatement) + ") g");
                rows += rowsPerStatement;
                largest = max(largest, logFiles(server).second);
            }
            EXPECT_LE(largest, logBound);
            auto open = connectTo(server);
            run(open.get(), "BEGIN");
            run(open.get(), "INSERT INTO t SELECT g, 100, 'lost' FROM generate_series(" + to_string(rows + 1) + ", " + to_string(rows + rowsPerStatement) + ") g");
            run(open.get(), "UPDATE t SET s = 'lost' WHERE id = 1");
            run(connection.get(), "INSERT INTO t VALUES (" + to_string(rows + rowsPerStatement + 1) + ", 100, 'kept')");
            server.stop(SIGKILL);
        }
        // The log ends in the file its control file records. A kill right
        // after the next file was made, before the log recorded it, leaves
        // that file behind: it holds nothing the log needs, and the restart
        // takes its number again for the new log.
        uint64_t endFile = logControl(server).endFile;
        server.start();
        ASSERT_TRUE(server.failure.empty()) << server.failure;
        // Only files after the crash: the log before the recovery is gone
        auto [numbers, bytes] = logFiles(server);
        ASSERT_FALSE(numbers.empty());
        EXPECT_GT(numbers.front(), endFile) << testing::PrintToString(numbers);
        EXPECT_LE(bytes, logBound);
        auto connection = connectTo(server);
        EXPECT_EQ(sortedValues(connection.get(), "SELECT s FROM t WHERE v = 100"), vector<string>{"kept"});
        EXPECT_EQ(sortedValues(connection.get(), "SELECT count(*) FROM t WHERE s = 'lost'"), vector<string>{"0"});
        run(connection.get(), "DELETE FROM t WHERE v = 100");
        EXPECT_EQ(sortedValues(connection.get(), "SELECT count(*) FROM t"), vector<string>{to_string(rows)});
        EXPECT_EQ(sortedValues(connection.get(), "SELECT count(*) FROM t WHERE v = 7"), vector<string>{to_string(rows / 100)});
        EXPECT_EQ(sortedValues(connection.get(), "SELECT s FROM t WHERE id = 1"), vector<string>{string(50, 'x')});
        EXPECT_EQ(sortedValues(connection.get(), "SELECT v FROM t WHERE id = " + to_string(rows)), vector<string>{to_string(rows % 100)});
    }
}
//---------------------------------------------------------------------------
TEST(ServerDurability, RestartsRemoveTheLogFilesThatAKillLeftBehind)
{
    // A kill between recording a new first file and removing the files
    // before it leaves those behind; one between making the next file and
    // recording it leaves that one. Neither is part of the log, nor read:
    // the restart removes both, whatever they hold.
    PrivateServer server("db");
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    {
        auto connection = connectTo(server);
        run(connection.get(), "CREATE TABLE t (id integer, s text) WITH (storage = paged)");
        run(connection.get(), "INSERT INTO t VALUES (1, 'one')");
        server.stop(SIGKILL);
    }
    // The restart continues the log in a file after file 0
    server.start();
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    {
        auto connection = connectTo(server);
        run(connection.get(), "INSERT INTO t VALUES (2, 'two')");
        server.stop(SIGKILL);
    }
    auto [endFile, firstFile] = logControl(server);
    ASSERT_GE(firstFile, 1u);
    auto fileOf = [&](uint64_t number) { return server.directory / logFileName(number); };
    struct Leftover {
        const char* what;
        uint64_t number;
    };
    Leftover leftovers[] = {{"below the first file", firstFile - 1}, {"beyond the file after the end", endFile + 2}};
    for (auto& leftover : leftovers) filesystem::copy_file(fileOf(firstFile), fileOf(leftover.number));
    server.start();
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    for (auto& leftover : leftovers) EXPECT_FALSE(filesystem::exists(fileOf(leftover.number))) << leftover.what;
    auto numbers = logFiles(server).first;
    ASSERT_FALSE(numbers.empty());
    EXPECT_GT(numbers.front(), endFile) << testing::PrintToString(numbers);
    auto connection = connectTo(server);
    EXPECT_EQ(sortedValues(connection.get(), "SELECT id FROM t"), (vector<string>{"1", "2"}));
}
//---------------------------------------------------------------------------
TEST(ServerDurability, TilesTablesKeepCommittedRowsThroughAKill)
{
    PrivateServer server("db");
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    {
        auto connection = connectTo(server);
        run(connection.get(), "CREATE TABLE t (id integer, doc jsonb) WITH (storage = tiles)");
        run(connection.get(), "INSERT INTO t VALUES (1, '{\"k\": \"v\"}')");
        // Doubling to 8192 rows: two tiles and more, committed statement by statement
        for (int step = 0; step < 13; ++step) run(connection.get(), "INSERT INTO t SELECT id + " + to_string(1 << step) + ", doc FROM t");
        run(connection.get(), "BEGIN");
        run(connection.get(), "INSERT INTO t SELECT id + 8192, doc FROM t");
        run(connection.get(), "COMMIT");
        // Open when the server dies: lost
        run(connection.get(), "BEGIN");
        run(connection.get(), "INSERT INTO t SELECT id + 16384, doc FROM t");
        server.stop(SIGKILL);
    }
    server.start();
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto connection = connectTo(server);
    EXPECT_EQ(sortedValues(connection.get(), "SELECT count(*) FROM t"), (vector<string>{"16384"}));
    EXPECT_EQ(sortedValues(connection.get(), "SELECT sum(id) FROM t"), (vector<string>{"134225920"}));
    EXPECT_EQ(sortedValues(connection.get(), "SELECT doc->>'k' FROM t WHERE id = 16384"), (vector<string>{"v"}));

    // The places of the lost rows are taken again, and survive a second kill
    run(connection.get(), "INSERT INTO t VALUES (16385, '{\"k\": \"w\"}')");
    server.stop(SIGKILL);
    server.start();
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    connection = connectTo(server);
    EXPECT_EQ(sortedValues(connection.get(), "SELECT count(*) FROM t"), (vector<string>{"16385"}));
    EXPECT_EQ(sortedValues(connection.get(), "SELECT doc->>'k' FROM t WHERE id = 16385"), (vector<string>{"w"}));
}
//---------------------------------------------------------------------------
TEST(ServerDurability, TilesTablesKeepTheirExtractedColumnsExactWhileWritersRollBack)
{
    // Eight sessions append in transactions of 5,000 rows, every fourth
    // rolled back, while the tile groups of committed rows are built behind
    // them (one tile group per tile): every extracted value read must still
    // be its document's
    PrivateServer server({}, {{"REORDERCOUNT", "1"}, {"PARALLEL", "4"}});
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto connection = connectTo(server);
    run(connection.get(), "CREATE TABLE t (id bigint, doc jsonb) WITH (storage = tiles)");
    vector<thread> writers;
    for (int writer = 0; writer < 8; ++writer)
        writers.emplace_back([&server, writer] {
            auto session = connectTo(server);
            for (int batch = 0; batch < 10; ++batch) {
                int64_t first = writer * 1000000 + batch * 5000;
                run(session.get(), "BEGIN");
                run(session.get(), "INSERT INTO t SELECT i, ('{\"a\": ' || (i % 100) || ', \"b\": ' || CASE WHEN i % 7 = 0 THEN 'true' ELSE 'false' END || '}')::jsonb FROM generate_series(" + to_string(first) + ", " + to_string(first + 4999) + ") i");
                run(session.get(), batch % 4 ? "COMMIT" : "ROLLBACK");
            }
        });
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(sortedValues(connection.get(), "SELECT count(*) FROM t"), (vector<string>{"280000"}));
    EXPECT_EQ(sortedValues(connection.get(), "SELECT count(*) FROM t WHERE (doc->>'a')::bigint <> id % 100"), (vector<string>{"0"}));
    EXPECT_EQ(sortedValues(connection.get(), "SELECT sum((doc->>'a')::bigint) - sum(id % 100) FROM t"), (vector<string>{"0"}));
}
//---------------------------------------------------------------------------
TEST(ServerDurability, DisconnectInsideATransactionLeavesNothing)
{
    PrivateServer server("db");
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto other = connectTo(server);
    run(other.get(), "CREATE TABLE d (a integer)");
    run(other.get(), "INSERT INTO d VALUES (1)");
    struct Case {
        const char* name;
        bool terminate;
    };
    // A client that says goodbye, and one whose socket just closes
    const Case cases[] = {{"terminate", true}, {"socket closed", false}};
    int value = 10;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto connection = connectTo(server);
        run(connection.get(), "BEGIN");
        run(connection.get(), "INSERT INTO d VALUES (" + to_string(++value) + ")");
        if (!c.terminate) ::shutdown(PQsocket(connection.get()), SHUT_RDWR);
        connection.reset();
        EXPECT_EQ(sortedValues(other.get(), "SELECT a FROM d"), (vector<string>{"1"}));
    }
    // The table stays writable: the abandoned transactions released it
    run(other.get(), "INSERT INTO d VALUES (2)");
    EXPECT_EQ(sortedValues(other.get(), "SELECT a FROM d"), (vector<string>{"1", "2"}));
    other.reset();
    server.stop(SIGKILL);
    server.start();
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto connection = connectTo(server);
    EXPECT_EQ(sortedValues(connection.get(), "SELECT a FROM d"), (vector<string>{"1", "2"}));
}
//---------------------------------------------------------------------------
TEST(ServerDurability, IndexesAndKeysSurviveARestart)
{
    PrivateServer server("db");
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    {
        auto connection = connectTo(server);
        run(connection.get(), "CREATE TABLE p (id integer PRIMARY KEY)");
        run(connection.get(), "CREATE TABLE c (pid integer REFERENCES p)");
        run(connection.get(), "INSERT INTO p VALUES (1), (2)");
        run(connection.get(), "INSERT INTO c VALUES (1)");
        run(connection.get(), "CREATE TABLE u (v text)");
        run(connection.get(), "INSERT INTO u VALUES ('x'), ('y')");
        run(connection.get(), "CREATE UNIQUE INDEX u_v ON u (v)");
        // Open when the server dies: lost, the index and the row alike
        run(connection.get(), "BEGIN");
        run(connection.get(), "CREATE UNIQUE INDEX c_pid ON c (pid)");
        run(connection.get(), "INSERT INTO p VALUES (3)");
        server.stop(SIGKILL);
    }
    struct Case {
        const char* sql;
        const char* state;
    };
    // Each case runs after a kill, then again after a clean restart
    const Case cases[] = {
        {"INSERT INTO p VALUES (1)", "23505"},
        {"INSERT INTO c VALUES (9)", "23503"},
        {"INSERT INTO u VALUES ('x')", "23505"},
        {"INSERT INTO c VALUES (1)", "ok"},
    };
    for (int restart : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(restart);
        if (restart == SIGTERM) server.stop(SIGTERM);
        server.start();
        ASSERT_TRUE(server.failure.empty()) << server.failure;
        auto connection = connectTo(server);
        for (auto& c : cases) EXPECT_EQ(stateOf(connection.get(), c.sql), c.state) << c.sql;
        EXPECT_EQ(sortedValues(connection.get(), "SELECT id FROM p"), (vector<string>{"1", "2"}));
    }
}
//---------------------------------------------------------------------------
TEST(ServerDurability, ArrayColumnsKeepTheirElementTypesAcrossARestart)
{
    // The stored elements are read by the column's element modifiers: a
    // catalog that dropped them would read 1.50 as 150 and bit(3) as empty
    PrivateServer server("db");
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    struct Case {
        const char* column;
        const char* value;
    };
    const Case cases[] = {
        {"n numeric(10,2)[]", "{1.50,-2.25,NULL}"},
        {"w bignumeric(30,5)[]", "{1.50000,12345.67891}"},
        {"b bit(3)[]", "{101,011}"},
        {"c char(4)[]", "{\"x   \",abcd}"},
        {"v varchar(3)[]", "{ab,xyz}"},
    };
    {
        auto connection = connectTo(server);
        for (auto& c : cases) {
            string name(c.column, 1);
            run(connection.get(), "CREATE TABLE a" + name + " (" + c.column + ")");
            run(connection.get(), "INSERT INTO a" + name + " VALUES ('" + c.value + "')");
            EXPECT_EQ(sortedValues(connection.get(), "SELECT " + name + " FROM a" + name), vector<string>{c.value}) << c.column;
        }
    }
    server.stop(SIGTERM);
    server.start();
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto connection = connectTo(server);
    for (auto& c : cases) {
        string name(c.column, 1);
        EXPECT_EQ(sortedValues(connection.get(), "SELECT " + name + " FROM a" + name), vector<string>{c.value}) << c.column;
    }
}
//---------------------------------------------------------------------------
TEST(ServerDurability, CatalogTextsAndDefaultsSurviveARestart)
{
    // The catalog is stored as JSON: names and default texts need every
    // escape, and defaults hold doubles that JSON numbers cannot carry
    PrivateServer server("db");
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    const string table = "\"q\"\"uo\\te\tcaf\xC3\xA9 #x\"";
    struct Case {
        const char* column;
        const char* value;
    };
    const Case cases[] = {
        {"\"d\"\"1\" double precision DEFAULT 'NaN'", "NaN"},
        {"d2 double precision DEFAULT 'Infinity'", "Infinity"},
        {"d3 double precision DEFAULT '-Infinity'", "-Infinity"},
        {"d4 double precision DEFAULT '-0'", "-0"},
        {"d5 double precision DEFAULT 0.30000000000000004", "0.30000000000000004"},
        {"d6 double precision DEFAULT 4.9e-324", "5e-324"},
        {"b bigint DEFAULT -9223372036854775808", "-9223372036854775808"},
        {"n numeric(38,2) DEFAULT -999999999999999999999999999999999999.99", "-999999999999999999999999999999999999.99"},
        {"t text DEFAULT E'a\"b\\\\c\\td\\x01e\\x1f/#\\u00e9'", "a\"b\\c\td\x01" "e\x1f/#\xC3\xA9"},
    };
    string columns = "k integer";
    for (auto& c : cases) columns += string(", ") + c.column;
    auto columnName = [](const Case& c) { return string(c.column, string_view(c.column).find(' ', 1)); };
    auto check = [&](PGconn* connection) {
        for (auto& c : cases) EXPECT_EQ(sortedValues(connection, "SELECT " + columnName(c) + " FROM " + table), (vector<string>{c.value, c.value})) << c.column;
    };
    {
        auto connection = connectTo(server);
        run(connection.get(), "CREATE TABLE " + table + " (" + columns + ") WITH (storage = paged)");
        run(connection.get(), "INSERT INTO " + table + " (k) VALUES (1)");
        run(connection.get(), "INSERT INTO " + table + " (k) VALUES (2)");
        check(connection.get());
    }
    for (int restart : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(restart == SIGKILL ? "killed" : "stopped");
        server.stop(restart);
        server.start();
        ASSERT_TRUE(server.failure.empty()) << server.failure;
        auto connection = connectTo(server);
        check(connection.get());
        // The defaults themselves came back: new rows take them again
        run(connection.get(), "INSERT INTO " + table + " (k) VALUES (3)");
        for (auto& c : cases) EXPECT_EQ(sortedValues(connection.get(), "SELECT " + columnName(c) + " FROM " + table + " WHERE k = 3"), vector<string>{c.value}) << c.column;
        run(connection.get(), "DELETE FROM " + table + " WHERE k = 3");
    }
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A table of a format for the durability of paged tables
struct PagedDurabilityCase {
    /// The case's name
    const char* name;
    /// Its CREATE TABLE statement of t (k integer NOT NULL, v text)
    const char* create;
    /// Does the format take UPDATE?
    bool updates;
    /// SIGKILL or SIGTERM
    int restart;
};
//---------------------------------------------------------------------------
/// The paged table of a case in a new server: committed inserts, updates
/// (in place and of the key, which moves a row to another partition) and
/// deletes must be there after the restart, an open transaction's changes
/// must not, and point queries through the index must find what the scan finds
void checkPagedDurability(const PagedDurabilityCase& c)
// Killed with the transaction open; stopped after the client left; then
// restarted twice more
{
    auto text = [](int k) { return "value of row " + to_string(k) + " long enough for the heap"; };
    SCOPED_TRACE(string(c.name) + (c.restart == SIGKILL ? ", killed" : ", stopped"));
    PrivateServer server("db");
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    map<int, string> expected;
    {
        auto connection = connectTo(server);
        run(connection.get(), c.create);
        run(connection.get(), "CREATE INDEX t_k ON t (k)");
        string insert = "INSERT INTO t VALUES ";
        for (int k = 0; k < 300; ++k) {
            insert += (k ? ", (" : "(") + to_string(k) + ", '" + text(k) + "')";
            expected[k] = text(k);
        }
        run(connection.get(), insert);
        if (c.updates) {
            run(connection.get(), "UPDATE t SET v = v || '+' WHERE k % 3 = 0");
            run(connection.get(), "UPDATE t SET k = k + 1000 WHERE k % 7 = 0");
            map<int, string> updated;
            for (auto& [k, v] : expected) updated[k % 7 ? k : k + 1000] = k % 3 ? v : v + "+";
            expected = std::move(updated);
        }
        run(connection.get(), "DELETE FROM t WHERE k % 5 = 0");
        erase_if(expected, [](auto& entry) { return entry.first % 5 == 0; });
        run(connection.get(), "BEGIN");
        run(connection.get(), "INSERT INTO t VALUES (5000, 'lost'), (5001, 'lost')");
        run(connection.get(), "DELETE FROM t WHERE k % 2 = 1");
        if (c.updates) run(connection.get(), "UPDATE t SET v = 'lost', k = k + 100000 WHERE k % 4 = 0");
        if (c.restart == SIGKILL) server.stop(SIGKILL);
    }
    if (c.restart == SIGTERM) server.stop(SIGTERM);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        server.start();
        ASSERT_TRUE(server.failure.empty()) << server.failure;
        auto connection = connectTo(server);
        vector<string> rows;
        for (auto& [k, v] : expected) rows.push_back(to_string(k) + ":" + v);
        sort(rows.begin(), rows.end());
        EXPECT_EQ(sortedValues(connection.get(), "SELECT CAST(k AS text) || ':' || v FROM t"), rows);
        // Point queries through the index, for kept and for gone keys
        for (int k : {1, 3, 5, 7, 10, 21, 299, 1014, 1021, 5000, 100004}) {
            auto found = expected.find(k);
            vector<string> want;
            if (found != expected.end()) want.push_back(found->second);
            EXPECT_EQ(sortedValues(connection.get(), "SELECT v FROM t WHERE k = " + to_string(k)), want) << k;
        }
        connection.reset();
        server.stop(round ? SIGKILL : SIGTERM);
    }
}
//---------------------------------------------------------------------------
/// The paged format
constexpr const char* pagedCreate = "CREATE TABLE t (k integer NOT NULL, v text) WITH (storage = paged)";
/// The paged format, hash-partitioned
constexpr const char* partitionedCreate = "CREATE TABLE t (k integer NOT NULL, v text) PARTITION BY hash (k) WITH (storage = paged)";
/// The older paged format
constexpr const char* pagedOldCreate = "CREATE TABLE t (k integer NOT NULL, v text) WITH (storage = paged_old)";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ServerDurability, PagedTablesKeepCommittedChangesAcrossRestarts)
{
    const PagedDurabilityCase cases[] = {
        {"paged", pagedCreate, true, SIGKILL},
        {"paged", pagedCreate, true, SIGTERM},
        {"paged, hash-partitioned", partitionedCreate, true, SIGKILL},
        {"paged, hash-partitioned", partitionedCreate, true, SIGTERM},
    };
    for (auto& c : cases) checkPagedDurability(c);
}
//---------------------------------------------------------------------------
TEST(ServerDurability, PagedOldTablesKeepCommittedChangesAcrossRestarts)
{
    const PagedDurabilityCase cases[] = {
        {"paged_old", pagedOldCreate, false, SIGKILL},
        {"paged_old", pagedOldCreate, false, SIGTERM},
    };
    for (auto& c : cases) checkPagedDurability(c);
}
//---------------------------------------------------------------------------
TEST(ServerDurability, DroppedPagedTablesLeaveTheServerSound)
// New tables of the same name and format as a dropped one take work while
// its storage is released, and the server stops, restarts and recovers
// without the dropped rows
{
    const char* storages[] = {"paged", "paged_old"};
    for (int restart : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(restart == SIGKILL ? "killed" : "stopped");
        PrivateServer server("db");
        ASSERT_TRUE(server.failure.empty()) << server.failure;
        {
            auto connection = connectTo(server);
            for (const char* storage : storages) {
                string name = string("t_") + storage;
                string create = "CREATE TABLE " + name + " (k integer NOT NULL, v text)" + (string(storage) == "paged" ? " PARTITION BY hash (k)" : "") + " WITH (storage = " + storage + ")";
                run(connection.get(), create);
                run(connection.get(), "CREATE INDEX " + name + "_k ON " + name + " (k)");
                string insert = "INSERT INTO " + name + " VALUES ";
                for (int k = 0; k < 500; ++k) insert += (k ? ", (" : "(") + to_string(k) + ", 'dropped row " + to_string(k) + " with a long text')";
                run(connection.get(), insert);
                run(connection.get(), "DROP TABLE " + name);
                run(connection.get(), create);
                // The dropped table's index keeps its name
                run(connection.get(), "CREATE INDEX " + name + "_k2 ON " + name + " (k)");
                run(connection.get(), "INSERT INTO " + name + " VALUES (1, 'kept'), (2, 'kept too')");
                run(connection.get(), "DELETE FROM " + name + " WHERE k = 2");
                EXPECT_EQ(sortedValues(connection.get(), "SELECT v FROM " + name), vector<string>{"kept"});
            }
        }
        server.stop(restart);
        server.start();
        ASSERT_TRUE(server.failure.empty()) << server.failure;
        auto connection = connectTo(server);
        for (const char* storage : storages) {
            string name = string("t_") + storage;
            EXPECT_EQ(sortedValues(connection.get(), "SELECT v FROM " + name), vector<string>{"kept"}) << storage;
            EXPECT_EQ(sortedValues(connection.get(), "SELECT v FROM " + name + " WHERE k = 1"), vector<string>{"kept"}) << storage;
            run(connection.get(), "INSERT INTO " + name + " VALUES (3, 'after the restart')");
        }
        connection.reset();
        server.stop(SIGTERM);
        server.start();
        ASSERT_TRUE(server.failure.empty()) << server.failure;
    }
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The names of the files of the second table (slot 1) of the database
/// file db in a server's directory: data, string and sample files, sorted
vector<string> secondTableFiles(const PrivateServer& server)
// P.0_1.data, P.0_1s.data, P.0_1.sample
{
    vector<string> names;
    for (auto& entry : filesystem::directory_iterator(server.directory)) {
        string name = entry.path().filename().string();
        if (name.starts_with("db.0_1.") || name.starts_with("db.0_1s.")) names.push_back(name);
    }
    sort(names.begin(), names.end());
    return names;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ServerDurability, DroppedTableFilesStayGoneAfterAKill)
// A session still reading the table holds its files when the server is
// killed right after the drop's commit: the next start removes them, and
// neither that start nor a stop writes a sample for the dropped table
{
    PrivateServer server("db");
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    {
        auto writer = connectTo(server), reader = connectTo(server);
        run(writer.get(), "CREATE TABLE k (a integer)");
        run(writer.get(), "INSERT INTO k VALUES (1)");
        run(writer.get(), "CREATE TABLE d1 (a integer)");
        run(writer.get(), "INSERT INTO d1 SELECT * FROM generate_series(1, 100000)");
        run(writer.get(), "CREATE INDEX d1a ON d1 (a)");
        EXPECT_EQ(sortedValues(writer.get(), "SELECT count(*) FROM d1"), vector<string>{"100000"});
        run(reader.get(), "BEGIN");
        EXPECT_EQ(sortedValues(reader.get(), "SELECT count(*) FROM d1 WHERE a < 11"), vector<string>{"10"});
        run(writer.get(), "DROP TABLE d1");
        EXPECT_EQ(stateOf(writer.get(), "SELECT * FROM d1"), "42P01");
        EXPECT_EQ(sortedValues(reader.get(), "SELECT count(*) FROM d1"), vector<string>{"100000"});
        auto files = secondTableFiles(server);
        EXPECT_TRUE(find(files.begin(), files.end(), "db.0_1.data") != files.end());
        server.stop(SIGKILL);
    }
    for (int restart : {SIGTERM, SIGKILL}) {
        server.start();
        ASSERT_TRUE(server.failure.empty()) << server.failure;
        auto connection = connectTo(server);
        EXPECT_EQ(secondTableFiles(server), vector<string>{});
        EXPECT_EQ(stateOf(connection.get(), "SELECT * FROM d1"), "42P01");
        EXPECT_EQ(sortedValues(connection.get(), "SELECT a FROM k"), vector<string>{"1"});
        connection.reset();
        server.stop(restart);
        EXPECT_EQ(secondTableFiles(server), vector<string>{});
    }
}
//---------------------------------------------------------------------------
TEST(ServerDurability, DroppingTablesInUseKeepsTheServerRunning)
// Sessions read and write tables of each storage format while another
// session drops them one after the other: each statement succeeds or finds
// the table gone (or a conflict), no connection is lost, and what remains
// is intact. The tables are created before the sessions start and have no
// indexes, so that only the drops change the catalog.
{
    PrivateServer server("db", 2);
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    const char* formats[] = {"", " WITH (storage = paged)", " WITH (storage = paged_old)"};
    constexpr unsigned tableCount = 12;
    auto owner = connectTo(server);
    for (unsigned table = 0; table <= tableCount; ++table) {
        string name = "t" + to_string(table);
        run(owner.get(), "CREATE TABLE " + name + " (a integer)" + formats[table % 3]);
        run(owner.get(), "INSERT INTO " + name + " SELECT * FROM generate_series(1, 3000)");
    }
    const vector<string> allowed{"ok", "42P01", "40001", "40P01"};
    atomic<bool> done{false};
    auto client = [&](const string& before, const string& after, vector<string>& unexpected) {
        auto connection = connectTo(server);
        for (unsigned i = 0; i < 5000 && !done.load(); ++i) {
            string state = stateOf(connection.get(), before + to_string(i % tableCount) + after);
            if (find(allowed.begin(), allowed.end(), state) == allowed.end()) unexpected.push_back(state);
            if (PQstatus(connection.get()) != CONNECTION_OK) {
                unexpected.push_back("connection lost");
                return;
            }
        }
    };
    vector<string> readerErrors, writerErrors;
    thread reader(client, "SELECT count(*) FROM t", " WHERE a > 10", ref(readerErrors));
    thread writer(client, "INSERT INTO t", " VALUES (1), (2)", ref(writerErrors));
    for (unsigned table = 0; table < tableCount; ++table) {
        run(owner.get(), "DROP TABLE t" + to_string(table));
        EXPECT_EQ(sortedValues(owner.get(), "SELECT count(*) FROM t" + to_string(tableCount) + " WHERE a <= 3000"), vector<string>{"3000"});
    }
    done.store(true);
    reader.join();
    writer.join();
    EXPECT_EQ(readerErrors, vector<string>{});
    EXPECT_EQ(writerErrors, vector<string>{});
    EXPECT_TRUE(server.alive());
    EXPECT_EQ(stateOf(owner.get(), "SELECT * FROM t0"), "42P01");
}
//---------------------------------------------------------------------------
TEST(ServerDurability, RolledBackTablesGiveTheirStorageBack)
// A table or continuous view created in a transaction that rolls back is
// gone for good: its files go at the rollback, not at the next start, so a
// client that keeps creating and rolling back cannot fill the disk; its
// name is free again
{
    PrivateServer server("db");
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto tableFiles = [&] { return sortedFileNames(server.directory, [](const string& name) { return name.starts_with("db.") && isdigit(static_cast<unsigned char>(name[3])); }); };
    struct Case {
        const char* create;
        const char* fill;
        const char* count;
        const char* drop;
    } cases[] = {
        {"CREATE TABLE r (a integer PRIMARY KEY, b text)", "INSERT INTO r SELECT i, 'v' || i FROM generate_series(1, 20000) i", "20000", "DROP TABLE r"},
        {"CREATE TABLE r (a integer PRIMARY KEY, b text) WITH (storage = tiles)", "INSERT INTO r SELECT i, 'v' || i FROM generate_series(1, 20000) i", "20000", "DROP TABLE r"},
        {"CREATE TABLE r (a integer PRIMARY KEY, b text) WITH (storage = paged)", "INSERT INTO r SELECT i, 'v' || i FROM generate_series(1, 20000) i", "20000", "DROP TABLE r"},
        {"CREATE TABLE r (a integer PRIMARY KEY, b text) WITH (storage = paged_old)", "INSERT INTO r SELECT i, 'v' || i FROM generate_series(1, 20000) i", "20000", "DROP TABLE r"},
        {"CREATE VIEW r AS SELECT k, count(*) AS c FROM ev GROUP BY k", "INSERT INTO ev SELECT i % 7, i FROM generate_series(1, 20000) i", "7", "DROP VIEW r"},
    };
    auto connection = connectTo(server), other = connectTo(server);
    run(connection.get(), "CREATE TABLE k (a integer)");
    run(connection.get(), "INSERT INTO k VALUES (1)");
    run(connection.get(), "CREATE FOREIGN TABLE ev (k integer, v integer) SERVER stream");
    vector<string> before = tableFiles();
    for (auto& c : cases) {
        for (int round = 0; round < 3; ++round) {
            run(connection.get(), "BEGIN");
            run(connection.get(), c.create);
            run(connection.get(), c.fill);
            EXPECT_EQ(sortedValues(connection.get(), "SELECT count(*) FROM r"), vector<string>{c.count}) << c.create;
            run(connection.get(), "ROLLBACK");
            EXPECT_EQ(stateOf(other.get(), "SELECT * FROM r"), "42P01") << c.create;
            EXPECT_EQ(tableFiles(), before) << c.create << " round " << round;
        }
        run(connection.get(), c.create);
        run(connection.get(), c.fill);
        EXPECT_EQ(sortedValues(other.get(), "SELECT count(*) FROM r"), vector<string>{c.count}) << c.create;
        run(connection.get(), c.drop);
    }
    connection.reset();
    other.reset();
    server.stop(SIGTERM);
    server.start();
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto later = connectTo(server);
    EXPECT_EQ(sortedValues(later.get(), "SELECT a FROM k"), vector<string>{"1"});
    EXPECT_EQ(stateOf(later.get(), "SELECT * FROM r"), "42P01");
}
//---------------------------------------------------------------------------
TEST(ServerDurability, RolledBackIndexesGiveTheirPagesBack)
// The pages of an index built by a transaction that rolls back go back to
// the page allocator at the rollback: later builds reuse them, so the page
// file stops growing after the first build
{
    PrivateServer server("db");
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto connection = connectTo(server);
    run(connection.get(), "CREATE TABLE big (a integer, b integer)");
    run(connection.get(), "INSERT INTO big SELECT i, i % 100 FROM generate_series(1, 200000) i");
    auto pageFileSize = [&] { return filesystem::file_size(server.directory / "db.pages"); };
    auto rollBackBuilds = [&](int count) {
        for (int round = 0; round < count; ++round) {
            run(connection.get(), "BEGIN");
            run(connection.get(), "CREATE INDEX bi ON big (a)");
            EXPECT_EQ(sortedValues(connection.get(), "SELECT count(*) FROM big WHERE a BETWEEN 10 AND 20"), vector<string>{"11"});
            run(connection.get(), "ROLLBACK");
        }
    };
    uintmax_t before = pageFileSize();
    rollBackBuilds(1);
    uintmax_t afterOne = pageFileSize();
    ASSERT_GT(afterOne, before);
    rollBackBuilds(10);
    // A build takes some 3 MiB; the pages of one that is not given back are lost for good
    EXPECT_LE(pageFileSize(), afterOne + 131072);
    run(connection.get(), "CREATE INDEX bi ON big (a)");
    EXPECT_EQ(sortedValues(connection.get(), "SELECT count(*) FROM big WHERE a BETWEEN 10 AND 20"), vector<string>{"11"});
}
//---------------------------------------------------------------------------
TEST(ServerDurability, ADropWaitsForTheEndOfAWriterWhoseCommitIsVisible)
// A writer's commit is visible before its end actions give back its lock of
// the table's files; a drop that commits in between must leave them to the
// writer: the drop's release waits for the writer's end (here the next
// start, after a kill)
{
    PrivateServer server("db");
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto dataFiles = [&] { return sortedFileNames(server.directory, [](const string& name) { return filesystem::path(name).extension() == ".data"; }); };
    vector<string> before = dataFiles();
    {
        auto connection = connectTo(server);
        run(connection.get(), "CREATE TABLE t (a integer)");
        run(connection.get(), "INSERT INTO t SELECT * FROM generate_series(1, 100)");
    }
    vector<string> tableFiles, after = dataFiles();
    set_difference(after.begin(), after.end(), before.begin(), before.end(), back_inserter(tableFiles));
    ASSERT_FALSE(tableFiles.empty());
    server.stop(SIGTERM);
    server.environment.emplace_back("ENDACTIONSPAUSE", "600000");
    server.start();
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto writer = connectTo(server);
    ASSERT_EQ(PQsendQuery(writer.get(), "INSERT INTO t VALUES (1)"), 1);
    auto owner = connectTo(server);
    // The row is visible once the writer's commit waits before its end actions
    auto deadline = chrono::steady_clock::now() + chrono::seconds(120);
    while (sortedValues(owner.get(), "SELECT count(*) FROM t") != vector<string>{"101"} && chrono::steady_clock::now() < deadline) this_thread::sleep_for(chrono::milliseconds(5));
    ASSERT_EQ(sortedValues(owner.get(), "SELECT count(*) FROM t"), vector<string>{"101"});
    run(owner.get(), "DROP TABLE t");
    EXPECT_EQ(stateOf(owner.get(), "SELECT * FROM t"), "42P01");
    for (const string& name : tableFiles) EXPECT_TRUE(filesystem::exists(server.directory / name)) << name;
    server.stop(SIGKILL);
    server.environment.pop_back();
    server.start();
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto later = connectTo(server);
    EXPECT_EQ(stateOf(later.get(), "SELECT * FROM t"), "42P01");
    run(later.get(), "CREATE TABLE t (a integer)");
    run(later.get(), "INSERT INTO t VALUES (5)");
    EXPECT_EQ(sortedValues(later.get(), "SELECT sum(a) FROM t"), vector<string>{"5"});
}
//---------------------------------------------------------------------------
TEST(ServerDurability, AFullFileSystemRefusesWritesUntilSpaceIsFree)
{
    // The file "full" in the server's working directory stands for a full
    // file system: no log file can be made while it exists. The log keeps a
    // whole file reserved ahead and moves to a new file at every checkpoint
    // cycle (1 MiB of log), so the shortage shows after a few statements.
    PrivateServer server("db", 0, {{"MAX_WAL_SIZE", "1M"}, {"WALHEADROOM", "256M"}, {"WALSPACEFAULTFILE", "full"}});
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto full = server.directory / "full";
    auto connection = connectTo(server);
    run(connection.get(), "CREATE TABLE t (id bigint PRIMARY KEY, v integer, s text) WITH (storage = paged)");
    constexpr int rowsPerStatement = 1000;
    int64_t acknowledged = 0;
    auto insert = [&](PGconn* on) {
        return stateOf(on, "INSERT INTO t SELECT g, g % 7, repeat('x', 40) FROM generate_series(" + to_string(acknowledged + 1) + ", " + to_string(acknowledged + rowsPerStatement) + ") g");
    };
    ASSERT_EQ(insert(connection.get()), "ok");
    acknowledged += rowsPerStatement;
    ofstream(full).put('x');

    // Writes go on into the reserved rest until the next file is needed
    string state;
    for (int statement = 0; statement < 200; ++statement) {
        state = insert(connection.get());
        if (state != "ok") break;
        acknowledged += rowsPerStatement;
    }
    ASSERT_EQ(state, "53100");
    string count = to_string(acknowledged);
    EXPECT_EQ(sortedValues(connection.get(), "SELECT count(*) FROM t"), vector<string>{count});
    // Reads go on, in new sessions too; writes and DDL are refused with the
    // same error; a block can still be rolled back
    auto other = connectTo(server);
    EXPECT_EQ(sortedValues(other.get(), "SELECT count(*) FROM t WHERE id > " + to_string(acknowledged - rowsPerStatement)), vector<string>{to_string(rowsPerStatement)});
    EXPECT_EQ(stateOf(other.get(), "CREATE TABLE u (a integer)"), "53100");
    EXPECT_EQ(stateOf(other.get(), "DELETE FROM t WHERE id = 1"), "53100");
    run(other.get(), "BEGIN");
    EXPECT_EQ(sortedValues(other.get(), "SELECT count(*) FROM t WHERE id = 1"), vector<string>{"1"});
    run(other.get(), "ROLLBACK");

    // Once space is free, writes work again without a restart; the ids of
    // the refused statement were never taken
    filesystem::remove(full);
    for (int attempt = 0; attempt < 600 && (state = insert(connection.get())) == "53100"; ++attempt) this_thread::sleep_for(chrono::milliseconds(50));
    ASSERT_EQ(state, "ok");
    acknowledged += rowsPerStatement;
    run(other.get(), "CREATE TABLE u (a integer)");
    run(other.get(), "INSERT INTO u VALUES (1)");

    // Everything acknowledged survives a kill, nothing else
    server.stop(SIGKILL);
    server.start();
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    connection = connectTo(server);
    EXPECT_EQ(sortedValues(connection.get(), "SELECT count(*) FROM t"), vector<string>{to_string(acknowledged)});
    EXPECT_EQ(sortedValues(connection.get(), "SELECT max(id) FROM t"), vector<string>{to_string(acknowledged)});
    EXPECT_EQ(sortedValues(connection.get(), "SELECT a FROM u"), vector<string>{"1"});
}
//---------------------------------------------------------------------------
/// The log bytes the last recovery of a server read, from the line it
/// writes to its log; -1 without one
int64_t recoveryReadBytes(const PrivateServer& server)
// "recovery: read <records> log records (<bytes> bytes) ..."
{
    ifstream in(server.directory / "server.log");
    int64_t bytes = -1;
    for (string line; getline(in, line);) {
        if (line.rfind("recovery: read ", 0) != 0) continue;
        auto open = line.find('(');
        if (open != string::npos) bytes = stoll(line.substr(open + 1));
    }
    return bytes;
}
//---------------------------------------------------------------------------
TEST(ServerDurability, KillsUnderLoadReplayAboutOneCheckpointCycle)
{
    // A checkpoint cycle per 2 MiB of log (max_wal_size stays 1 GiB). Four
    // sessions commit about 40 MB of log per round and the server is killed
    // while they write: the restart reads about the log since the start of
    // the last complete cycle, from the start of its file, however much came
    // before.
    constexpr int64_t cycle = 2 << 20;
    constexpr int writers = 4, statementsPerRound = 360, rowsPerStatement = 500;
    PrivateServer server("db", 0, {{"WALREPLAYSIZE", "2M"}});
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    run(connectTo(server).get(), "CREATE TABLE t (id bigint PRIMARY KEY, v integer, s text) WITH (storage = paged)");
    run(connectTo(server).get(), "CREATE INDEX t_v ON t (v)");
    vector<int64_t> committed(writers, 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + to_string(round));
        atomic<int> statements{0}, ended{0};
        // Every writer is connected before the kill can come
        vector<ClientConnection> connections;
        for (int writer = 0; writer < writers; ++writer) connections.push_back(connectTo(server));
        vector<thread> sessions;
        for (int writer = 0; writer < writers; ++writer)
            sessions.emplace_back([&, writer] {
                PGconn* session = connections[writer].get();
                // Until the kill ends the session's work
                while (true) {
                    int64_t first = writer * int64_t(100000000) + committed[writer] + 1;
                    string sql = "INSERT INTO t SELECT g, g % 100, repeat('x', 40) FROM generate_series(" + to_string(first) + ", " + to_string(first + rowsPerStatement - 1) + ") g";
                    if (stateOf(session, sql) != "ok") break;
                    committed[writer] += rowsPerStatement;
                    ++statements;
                }
                ++ended;
            });
        // The kill comes while the sessions still write
        while (statements.load() < statementsPerRound && !ended.load()) this_thread::sleep_for(chrono::milliseconds(5));
        EXPECT_EQ(ended.load(), 0) << "a session ended before the kill";
        server.stop(SIGKILL);
        for (auto& session : sessions) session.join();
        server.start();
        ASSERT_TRUE(server.failure.empty()) << server.failure;
        int64_t read = recoveryReadBytes(server);
        EXPECT_GE(read, 0) << "no recovery line in the server's log";
        EXPECT_LE(read, 6 * cycle);
        auto connection = connectTo(server);
        for (int writer = 0; writer < writers; ++writer) {
            int64_t base = writer * int64_t(100000000);
            // A commit whose answer the kill cut off may have taken effect
            auto counted = sortedValues(connection.get(), "SELECT count(*) FROM t WHERE id BETWEEN " + to_string(base + 1) + " AND " + to_string(base + committed[writer] + rowsPerStatement));
            ASSERT_EQ(counted.size(), 1u);
            int64_t rows = stoll(counted[0]);
            EXPECT_TRUE(rows == committed[writer] || rows == committed[writer] + rowsPerStatement) << "writer " << writer << ": " << rows << " rows, " << committed[writer] << " acknowledged";
            committed[writer] = rows;
        }
    }
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The tuple count in the header of a table's data file; 0 while it cannot be read
uint64_t headerTupleCount(const filesystem::path& dataFile) {
    ifstream in(dataFile, ios::binary);
    uint64_t count = 0;
    if (!in.read(reinterpret_cast<char*>(&count), sizeof(count))) return 0;
    return count;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ServerDurability, RowsWhoseCommitDiedWithTheServerLeaveTableAndIndexesAlike)
// The commit of a batch stops once the table's header counts it on disk,
// before the commit record is written; the other sessions do not see it.
// The kill then leaves a transaction that did not commit: after the restart
// neither the table nor its indexes hold the batch, and the places it took
// are written again
{
    struct Case {
        const char* name;
        const char* with;
        const char* dataFile;
    } cases[] = {{"mapped", "", "db.0_0.data"}, {"tiles", " WITH (storage = tiles)", "db.0_0.data"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateServer server("db");
        ASSERT_TRUE(server.failure.empty()) << server.failure;
        {
            auto connection = connectTo(server);
            run(connection.get(), string("CREATE TABLE t (k integer NOT NULL, v text NOT NULL)") + c.with);
            run(connection.get(), "CREATE INDEX t_k ON t (k)");
            run(connection.get(), "INSERT INTO t SELECT g, repeat('a', 20) || CAST(g AS text) FROM generate_series(1, 1000) g");
        }
        server.stop(SIGTERM);
        server.environment.emplace_back("COMMITPUBLISHPAUSE", "600000");
        server.start();
        ASSERT_TRUE(server.failure.empty()) << server.failure;
        {
            auto connection = connectTo(server);
            ASSERT_EQ(PQsendQuery(connection.get(), "INSERT INTO t SELECT g, repeat('b', 20) || CAST(g AS text) FROM generate_series(1001, 1500) g"), 1);
            // The commit waits with the header counting the batch
            auto deadline = chrono::steady_clock::now() + chrono::seconds(120);
            while (headerTupleCount(server.directory / c.dataFile) != 1500 && chrono::steady_clock::now() < deadline) this_thread::sleep_for(chrono::milliseconds(5));
            ASSERT_EQ(headerTupleCount(server.directory / c.dataFile), 1500u);
            // Another session, by a scan, an index or a count, sees the
            // table without the batch that the kill takes away
            auto reader = connectTo(server);
            struct Probe {
                const char* query;
                const char* expected;
            } probes[] = {{"SELECT count(*) FROM t", "1000"}, {"SELECT count(*) FROM t WHERE v LIKE 'b%'", "0"}, {"SELECT count(*) FROM t WHERE k = 1200", "0"}, {"SELECT max(k) FROM t", "1000"}};
            for (const Probe& probe : probes) EXPECT_EQ(sortedValues(reader.get(), probe.query), vector<string>{probe.expected}) << probe.query;
            server.stop(SIGKILL);
        }
        server.environment.pop_back();
        server.start();
        ASSERT_TRUE(server.failure.empty()) << server.failure;
        auto connection = connectTo(server);
        EXPECT_EQ(sortedValues(connection.get(), "SELECT count(*) FROM t"), vector<string>{"1000"});
        EXPECT_EQ(sortedValues(connection.get(), "SELECT sum(k) FROM t"), vector<string>{"500500"});
        EXPECT_EQ(sortedValues(connection.get(), "SELECT count(*) FROM t WHERE k = 1200"), vector<string>{"0"});
        EXPECT_EQ(sortedValues(connection.get(), "SELECT count(*) FROM t WHERE k = 700"), vector<string>{"1"});
        run(connection.get(), "INSERT INTO t VALUES (1200, 'c')");
        connection.reset();
        server.stop(SIGKILL);
        server.start();
        ASSERT_TRUE(server.failure.empty()) << server.failure;
        connection = connectTo(server);
        EXPECT_EQ(sortedValues(connection.get(), "SELECT count(*) FROM t"), vector<string>{"1001"});
        EXPECT_EQ(sortedValues(connection.get(), "SELECT max(v) FROM t"), vector<string>{"c"});
        EXPECT_EQ(sortedValues(connection.get(), "SELECT v FROM t WHERE k = 1200"), vector<string>{"c"});
    }
}
//---------------------------------------------------------------------------
TEST(ServerDurability, IndexesMadeAndSplitUnderLoadMatchTheirTablesAfterAKill)
{
    // Sessions each create tables of every format with a composite index
    // and an index on long strings, and fill them in statements of one
    // batch each, so that index roots are made, split and grown while the
    // others write; the server is killed after a number of acknowledged
    // batches while they go on. After the restart every index finds exactly
    // the rows that a scan finds, and every acknowledged batch is there.
    constexpr int sessionCount = 3, tablesPerSession = 4, batchesPerTable = 6, rowsPerBatch = 150, killAfter = 30;
    const char* formats[] = {" WITH (storage = paged)", " WITH (storage = paged_old)", " PARTITION BY hash (k) WITH (storage = paged)", ""};
    // The string of key k: long enough that few fit into a node
    auto value = [](int64_t k) { return "repeat('v', " + to_string(200 + k % 97) + ") || '" + to_string(k) + "'"; };
    auto tableName = [](int session, int table) { return "s" + to_string(session) + "_" + to_string(table); };
    auto batchFirst = [](int session, int table, int batch) { return (int64_t(session) * 1000 + table * 100 + batch) * 1000; };
    PrivateServer server("db");
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    // Acknowledged batches per session, in order, and the counts; guarded by acknowledgedMutex
    vector<vector<pair<int, int>>> acknowledged(sessionCount);
    mutex acknowledgedMutex;
    condition_variable progress;
    int acknowledgedCount = 0, endedCount = 0;
    vector<thread> sessions;
    for (int session = 0; session < sessionCount; ++session)
        sessions.emplace_back([&, session] {
            auto connection = connectTo(server);
            auto done = [&](bool ok, int table, int batch) {
                lock_guard lock(acknowledgedMutex);
                if (ok && batch >= 0) {
                    acknowledged[session].emplace_back(table, batch);
                    ++acknowledgedCount;
                }
                if (!ok) ++endedCount;
                progress.notify_all();
                return ok;
            };
            for (int table = 0; table < tablesPerSession; ++table) {
                string name = tableName(session, table);
                if (!done(stateOf(connection.get(), "CREATE TABLE " + name + " (k integer NOT NULL, b integer NOT NULL, v text NOT NULL)" + formats[(session + table) % 4]) == "ok", table, -1)) return;
                if (!done(stateOf(connection.get(), "CREATE INDEX " + name + "_kb ON " + name + " (k, b)") == "ok", table, -1)) return;
                if (!done(stateOf(connection.get(), "CREATE INDEX " + name + "_v ON " + name + " (v)") == "ok", table, -1)) return;
                for (int batch = 0; batch < batchesPerTable; ++batch) {
                    int64_t first = batchFirst(session, table, batch);
                    string sql = "INSERT INTO " + name + " SELECT g, CAST(g % 13 AS integer), repeat('v', CAST(200 + g % 97 AS integer)) || CAST(g AS text) FROM generate_series(" + to_string(first) + ", " + to_string(first + rowsPerBatch - 1) + ") g";
                    if (!done(stateOf(connection.get(), sql) == "ok", table, batch)) return;
                }
            }
            done(false, 0, -1);
        });
    {
        unique_lock lock(acknowledgedMutex);
        progress.wait(lock, [&] { return acknowledgedCount >= killAfter || endedCount == sessionCount; });
        EXPECT_EQ(endedCount, 0) << "a session ended before the kill";
    }
    server.stop(SIGKILL);
    for (auto& session : sessions) session.join();
    server.start();
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto connection = connectTo(server);
    for (int session = 0; session < sessionCount; ++session) {
        // The batch after the last acknowledged one may have committed too
        int tables = acknowledged[session].empty() ? 0 : acknowledged[session].back().first + 1;
        for (int table = 0; table < tables; ++table) {
            string name = tableName(session, table);
            SCOPED_TRACE(name);
            for (int batch = 0; batch < batchesPerTable; ++batch) {
                int64_t first = batchFirst(session, table, batch);
                bool acked = find(acknowledged[session].begin(), acknowledged[session].end(), make_pair(table, batch)) != acknowledged[session].end();
                auto scanned = sortedValues(connection.get(), "SELECT count(*) FROM " + name + " WHERE k >= " + to_string(first) + " AND k < " + to_string(first + rowsPerBatch));
                ASSERT_EQ(scanned.size(), 1u);
                if (acked) EXPECT_EQ(scanned[0], to_string(rowsPerBatch)) << "batch " << batch;
                else EXPECT_TRUE(scanned[0] == "0" || scanned[0] == to_string(rowsPerBatch)) << "batch " << batch << ": " << scanned[0];
                // Point queries through each index agree with the scan
                string want = scanned[0] == "0" ? "0" : "1";
                for (int64_t k = first; k < first + rowsPerBatch; k += 7) {
                    EXPECT_EQ(sortedValues(connection.get(), "SELECT count(*) FROM " + name + " WHERE k = " + to_string(k) + " AND b = " + to_string(k % 13)), vector<string>{want}) << k;
                    EXPECT_EQ(sortedValues(connection.get(), "SELECT count(*) FROM " + name + " WHERE v = " + value(k)), vector<string>{want}) << k;
                }
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST(ServerDurability, IndexesOfAQueueKeepTheirSizeWhileTheirKeysMoveOn)
{
    // Rows enter at the high end of the keys and leave at the low end, and
    // updates raise keys: no later operation descends to the leaves the
    // removals emptied, yet their pages must come back. 800,000 keys pass
    // through each index while 60,000 rows stay; the page file grew to
    // about 90 MiB while the emptied leaves were kept, to 16 MiB without them
    PrivateServer server("db");
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto connection = connectTo(server);
    run(connection.get(), "CREATE TABLE queue (id integer, label text, v integer) WITH (storage = paged)");
    run(connection.get(), "CREATE UNIQUE INDEX queue_id ON queue (id)");
    run(connection.get(), "CREATE INDEX queue_label ON queue (label)");
    run(connection.get(), "CREATE TABLE raised (id integer, v integer) WITH (storage = paged)");
    run(connection.get(), "CREATE INDEX raised_id ON raised (id)");
    run(connection.get(), "INSERT INTO raised SELECT i, i FROM generate_series(1, 20000) i");
    const int rows = 20000, rounds = 40;
    for (int round = 1; round <= rounds; ++round) {
        int first = round * rows;
        run(connection.get(), "INSERT INTO queue SELECT i, 'label number ' || i, i FROM generate_series(" + to_string(first) + ", " + to_string(first + rows - 1) + ") i");
        run(connection.get(), "DELETE FROM queue WHERE id < " + to_string(first - rows));
        run(connection.get(), "UPDATE raised SET id = id + " + to_string(rows));
    }
    EXPECT_EQ(sortedValues(connection.get(), "SELECT count(*) FROM queue"), vector<string>{"40000"});
    EXPECT_EQ(sortedValues(connection.get(), "SELECT count(*) FROM queue WHERE id = " + to_string(rounds * rows)), vector<string>{"1"});
    EXPECT_EQ(sortedValues(connection.get(), "SELECT count(*) FROM queue WHERE label = 'label number " + to_string(rounds * rows - rows) + "'"), vector<string>{"1"});
    EXPECT_EQ(sortedValues(connection.get(), "SELECT count(*) FROM raised WHERE id = " + to_string(rounds * rows + 1)), vector<string>{"1"});
    uintmax_t pages = filesystem::file_size(server.databaseFile + ".pages");
    EXPECT_LT(pages, uintmax_t(32) << 20) << "page file of " << (pages >> 20) << " MiB";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
