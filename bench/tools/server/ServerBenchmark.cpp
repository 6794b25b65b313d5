#include "bench/tools/server/LibpqClient.hpp"
#include <libpq-fe.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
// Client-side measurements of a running server over libpq: simple-query round
// trips per second on one and several connections, and rows per second
// streamed to a client. Usage:
//   server_bench "<conninfo>" [seconds per measurement] [connections] [rows as a power of two]
// One line per measurement on standard output.
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo::benchclient;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Runs a statement; throws when it fails
Result run(PGconn* connection, const string& sql)
// PQexec, the whole result in client memory
{
    Result result(PQexec(connection, sql.c_str()), PQclear);
    auto status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw runtime_error(sql + ": " + PQerrorMessage(connection));
    return result;
}
//---------------------------------------------------------------------------
/// Round trips of SELECT 1 per second over connections threads for seconds
void measureRoundTrips(const string& conninfo, unsigned connections, double seconds)
// Each thread its own connection; counts are summed at the end
{
    vector<Connection> opened;
    for (unsigned i = 0; i < connections; ++i) opened.push_back(connectTo(conninfo));
    atomic<bool> stop{false};
    atomic<uint64_t> total{0};
    atomic<bool> failed{false};
    vector<thread> threads;
    auto start = chrono::steady_clock::now();
    for (auto& connection : opened)
        threads.emplace_back([&, connection = connection.get()] {
            uint64_t count = 0;
            while (!stop.load(memory_order_relaxed)) {
                Result result(PQexec(connection, "SELECT 1"), PQclear);
                if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
                    failed = true;
                    break;
                }
                ++count;
            }
            total += count;
        });
    this_thread::sleep_for(chrono::duration<double>(seconds));
    stop = true;
    for (auto& thread : threads) thread.join();
    double elapsed = chrono::duration<double>(chrono::steady_clock::now() - start).count();
    if (failed) throw runtime_error("SELECT 1 failed");
    printf("simple query SELECT 1, %u connection%s: %.0f round trips/s\n", connections, connections == 1 ? "" : "s", static_cast<double>(total) / elapsed);
}
//---------------------------------------------------------------------------
/// Builds a table of 2^doublings rows of four columns and returns its name
string buildRows(PGconn* connection, unsigned doublings)
// Each round copies the table twice into a new one, the second copy with
// shifted keys: no INSERT reads the table it writes
{
    string name = "bench_rows_0";
    run(connection, "DROP TABLE IF EXISTS " + name);
    run(connection, "CREATE TABLE " + name + " (a integer, b bigint, c double precision, d text)");
    run(connection, "INSERT INTO " + name + " VALUES (0, 0, 0.5, 'row text of some length')");
    for (unsigned round = 1; round <= doublings; ++round) {
        string next = "bench_rows_" + to_string(round), shift = to_string(uint64_t(1) << (round - 1));
        run(connection, "DROP TABLE IF EXISTS " + next);
        run(connection, "CREATE TABLE " + next + " (a integer, b bigint, c double precision, d text)");
        run(connection, "INSERT INTO " + next + " SELECT a, b, c, d FROM " + name);
        run(connection, "INSERT INTO " + next + " SELECT a + " + shift + ", b * 3 + " + shift + ", c * 1.5, d FROM " + name);
        run(connection, "DROP TABLE " + name);
        name = next;
    }
    return name;
}
//---------------------------------------------------------------------------
/// Rows and bytes per second of a full-table SELECT read by a client, whole
/// and in single-row mode
void measureStreaming(PGconn* connection, const string& table, unsigned repetitions)
// The best of the repetitions
{
    string sql = "SELECT a, b, c, d FROM " + table;
    for (bool singleRow : {false, true}) {
        double best = 0;
        uint64_t rows = 0, bytes = 0;
        for (unsigned repetition = 0; repetition < repetitions; ++repetition) {
            rows = bytes = 0;
            auto start = chrono::steady_clock::now();
            if (!PQsendQuery(connection, sql.c_str())) throw runtime_error(PQerrorMessage(connection));
            if (singleRow) PQsetSingleRowMode(connection);
            while (PGresult* raw = PQgetResult(connection)) {
                Result result(raw, PQclear);
                auto status = PQresultStatus(raw);
                if (status != PGRES_TUPLES_OK && status != PGRES_SINGLE_TUPLE) throw runtime_error(sql + ": " + PQerrorMessage(connection));
                int count = PQntuples(raw);
                rows += static_cast<uint64_t>(count);
                for (int row = 0; row < count; ++row)
                    for (int column = 0; column < 4; ++column) bytes += static_cast<uint64_t>(PQgetlength(raw, row, column));
            }
            double elapsed = chrono::duration<double>(chrono::steady_clock::now() - start).count();
            double rate = static_cast<double>(rows) / elapsed;
            if (rate > best) best = rate;
        }
        printf("SELECT of %llu rows of 4 columns%s: %.0f rows/s, %.1f MB/s of values\n", static_cast<unsigned long long>(rows), singleRow ? " (single-row mode)" : "", best, best * static_cast<double>(bytes) / static_cast<double>(rows ? rows : 1) / 1e6);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
int main(int argc, char** argv)
// Parse the arguments, run the measurements in order
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s \"<conninfo>\" [seconds] [connections] [doublings]\n", argv[0]);
        return 1;
    }
    string conninfo = argv[1];
    double seconds = argc > 2 ? atof(argv[2]) : 3;
    unsigned connections = argc > 3 ? static_cast<unsigned>(atoi(argv[3])) : 4;
    unsigned doublings = argc > 4 ? static_cast<unsigned>(atoi(argv[4])) : 20;
    try {
        measureRoundTrips(conninfo, 1, seconds);
        if (connections > 1) measureRoundTrips(conninfo, connections, seconds);
        auto connection = connectTo(conninfo);
        auto start = chrono::steady_clock::now();
        string table = buildRows(connection.get(), doublings);
        printf("build of %llu rows by INSERT ... SELECT doubling: %.2f s\n", static_cast<unsigned long long>(uint64_t(1) << doublings), chrono::duration<double>(chrono::steady_clock::now() - start).count());
        measureStreaming(connection.get(), table, 3);
        run(connection.get(), "DROP TABLE " + table);
    } catch (const exception& error) {
        fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
//---------------------------------------------------------------------------
