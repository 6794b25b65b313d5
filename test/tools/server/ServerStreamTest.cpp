#include "tools/server/ServerProcessTestSupport.hpp"
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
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
}
//---------------------------------------------------------------------------
