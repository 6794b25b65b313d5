#include "tools/server/ServerProcessTestSupport.hpp"
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace serveragingtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo::servertest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The modes whose plans or index key functions are native code
const vector<string> nativeModes = {"A", "a", "o", "c", "C"};
/// The compilations of index key functions that the server keeps for
/// reuse after the last index that held them went
constexpr long keptKeyCompilations = 16;
//---------------------------------------------------------------------------
/// The generated code the server holds: modules and registered unwind data
struct CodeCounts {
    /// SHOW debug.codemodules
    long modules = -1;
    /// SHOW debug.unwindregistrations
    long unwind = -1;

    /// At most the baseline's and the kept key compilations?
    bool within(const CodeCounts& baseline) const { return modules <= baseline.modules + keptKeyCompilations && unwind <= baseline.unwind + keptKeyCompilations; }
};
/// Prints the counts in a failure
ostream& operator<<(ostream& out, const CodeCounts& counts) { return out << counts.modules << " modules, " << counts.unwind << " unwind registrations"; }
//---------------------------------------------------------------------------
/// The counts as the server shows them
CodeCounts countsOf(PGconn* connection)
// Two settings
{
    auto value = [&](const char* sql) {
        auto rows = rowsOf(connection, sql);
        return rows.size() == 1 ? stol(rows[0]) : -1L;
    };
    return {value("SHOW debug.codemodules"), value("SHOW debug.unwindregistrations")};
}
//---------------------------------------------------------------------------
/// The counts once they came back within the baseline, or the last ones
/// seen: the storage of a drop goes once the transactions that saw it have
/// ended, which the statements of the connection drive
CodeCounts settledCounts(PGconn* connection, const CodeCounts& baseline)
// A bounded number of statements
{
    CodeCounts counts = countsOf(connection);
    for (int round = 0; round < 200 && !counts.within(baseline); ++round) {
        run(connection, "SELECT 1");
        counts = countsOf(connection);
    }
    return counts;
}
//---------------------------------------------------------------------------
/// Runs statements separated by "; ", one after the other
void runBatch(PGconn* connection, const string& sql)
// A failure names the statement
{
    for (size_t start = 0; start < sql.size();) {
        size_t end = sql.find("; ", start);
        if (end == string::npos) end = sql.size();
        if (end > start) run(connection, sql.substr(start, end - start));
        start = end + 2;
    }
}
//---------------------------------------------------------------------------
/// The rounds of one mode: tables with a key and an index made and dropped,
/// most of the same key shapes, some of shapes of their own (text columns
/// of a length no other round uses), a few filled before their index
void ageInMode(PGconn* connection, const string& mode, int& shape)
// Each round in one batch; fewer rounds of the same shapes where every
// index's fill is compiled by the external C compiler
{
    run(connection, "SET debug.compilationmode = '" + mode + "'");
    int rounds = mode == "C" ? 20 : 100;
    for (int round = 0; round < rounds; ++round)
        runBatch(connection, "CREATE TABLE aged (a int PRIMARY KEY, b text, c int); CREATE INDEX ON aged (c, b); DROP TABLE aged");
    for (int round = 0; round < 24; ++round) {
        string column = "varchar(" + to_string(++shape) + ")";
        runBatch(connection, "CREATE TABLE aged (a int PRIMARY KEY, b " + column + "); CREATE UNIQUE INDEX ON aged (b, a); DROP TABLE aged");
    }
    for (int round = 0; round < 4; ++round) {
        string column = "varchar(" + to_string(++shape) + ")";
        runBatch(connection, "CREATE TABLE aged (a int PRIMARY KEY, b " + column + "); INSERT INTO aged VALUES (1, 'x'), (2, 'y'); CREATE INDEX ON aged (b); SELECT count(*) FROM aged WHERE a = 2; DROP TABLE aged");
    }
}
/// SHOW debug.versionallocators: the version allocators of ended
/// transactions that the server holds
long heldVersionAllocators(PGconn* connection)
// One row
{
    auto rows = rowsOf(connection, "SHOW debug.versionallocators");
    return rows.size() == 1 ? stol(rows[0]) : -1L;
}
/// The version allocators held once they came back within bound, or the
/// last count seen: an allocator is freed by the end of a later transaction
/// on the thread that holds it
long settledVersionAllocators(PGconn* connection, long bound)
// A bounded number of statements
{
    long held = heldVersionAllocators(connection);
    for (int round = 0; round < 200 && held > bound; ++round) {
        run(connection, "SELECT 1");
        held = heldVersionAllocators(connection);
    }
    return held;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ServerAgingTest, DroppedTablesAndIndexesReleaseTheirCode)
{
    PrivateServer server({}, 0, residentSizeEnvironment());
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    pid_t pid = server.process->pid;
    int shape = 0;
    // One round in every mode first: the allocator's and the caches' first use
    {
        ClientConnection warm = connectTo(server);
        for (auto& mode : nativeModes) runBatch(warm.get(), "SET debug.compilationmode = '" + mode + "'; CREATE TABLE aged (a int PRIMARY KEY, b text); INSERT INTO aged VALUES (1, 'x'); CREATE INDEX ON aged (b); DROP TABLE aged");
    }
    ClientConnection observer = connectTo(server);
    CodeCounts baseline = countsOf(observer.get());
    long before = statusKilobytes(pid, "VmRSS");
    for (auto& mode : nativeModes) {
        SCOPED_TRACE(mode);
        {
            // The connection's cached plans go with it
            ClientConnection connection = connectTo(server);
            ageInMode(connection.get(), mode, shape);
        }
        CodeCounts counts = settledCounts(observer.get(), baseline);
        EXPECT_TRUE(counts.within(baseline)) << counts << " after, " << baseline << " before";
    }
    // About 570 tables and 1,140 indexes made and dropped: their catalog
    // entries stay, their code does not
    long after = statusKilobytes(pid, "VmRSS");
    EXPECT_LT(after - before, residentSizeFactor * 96 * 1024) << before << " kB before, " << after << " kB after";
}
//---------------------------------------------------------------------------
TEST(ServerAgingTest, IndexesOfOneKeyShapeShareTheirCode)
{
    PrivateServer server;
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    ClientConnection connection = connectTo(server);
    for (auto& mode : nativeModes) {
        SCOPED_TRACE(mode);
        run(connection.get(), "SET debug.compilationmode = '" + mode + "'");
        run(connection.get(), "CREATE TABLE wide (a int, b text)");
        CodeCounts baseline = countsOf(connection.get());
        string batch;
        for (int index = 0; index < 20; ++index) batch += "CREATE INDEX ON wide (" + string(index % 2 ? "a" : "b, a") + "); ";
        runBatch(connection.get(), batch);
        // Two key shapes, one compilation each, held by 10 indexes apiece
        CodeCounts counts = countsOf(connection.get());
        EXPECT_LE(counts.modules, baseline.modules + 2) << counts;
        EXPECT_LE(counts.unwind, baseline.unwind + 2) << counts;
        run(connection.get(), "INSERT INTO wide VALUES (1, 'one'), (2, 'two')");
        EXPECT_EQ(rowsOf(connection.get(), "SELECT b FROM wide WHERE a = 2"), vector<string>{"two"});
        run(connection.get(), "DROP TABLE wide");
    }
}
//---------------------------------------------------------------------------
TEST(ServerAgingTest, ReplacedWorkersLeaveNoVersionsBehind)
{
    // Every change of the worker count replaces the scheduler's threads; the
    // versions of the updates they ran, kept while a reader's snapshot needs
    // them, are freed once it has ended, although those threads have exited
    PrivateServer server({}, 4);
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    ClientConnection writer = connectTo(server);
    ClientConnection reader = connectTo(server);
    runBatch(writer.get(), "CREATE TABLE churn (a int, b text) WITH (storage = paged); INSERT INTO churn SELECT g, 'v' FROM generate_series(1, 2000) g");
    long baseline = settledVersionAllocators(writer.get(), 0);
    runBatch(reader.get(), "BEGIN; SELECT count(*) FROM churn");
    constexpr int rounds = 60;
    for (int round = 0; round < rounds; ++round)
        runBatch(writer.get(), "SET debug.parallel = " + to_string(2 + round % 3) + "; UPDATE churn SET b = b || 'u' WHERE a % 10 = " + to_string(round % 10) + "; DELETE FROM churn WHERE a = " + to_string(round + 1));
    EXPECT_EQ(rowsOf(reader.get(), "SELECT count(*) FROM churn"), vector<string>{"2000"});
    run(reader.get(), "COMMIT");
    EXPECT_EQ(rowsOf(writer.get(), "SELECT count(*), sum(length(b)) FROM churn"), vector<string>{"1940|" + to_string(1940 + 6 * 1940)});
    // The last workers leave too: a thread collects its own garbage when it
    // ends a transaction, an exited one never
    run(writer.get(), "SET debug.parallel = 3");
    long held = settledVersionAllocators(writer.get(), baseline + 16);
    EXPECT_LE(held, baseline + 16) << baseline << " held before " << rounds << " rounds";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
