#include <libpq-fe.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
//---------------------------------------------------------------------------
// Rows per second of INSERT, scan, UPDATE and DELETE on tables of the mapped
// and the paged storage, unpartitioned and hash-partitioned, measured over
// libpq against a running server. Usage:
//   storage_bench "<conninfo>" [rows as a power of two]
// One line per measurement on standard output; a statement a storage refuses
// prints its error instead of a rate.
//---------------------------------------------------------------------------
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A libpq connection closed on destruction
using StorageConnection = unique_ptr<PGconn, void (*)(PGconn*)>;
/// A libpq result cleared on destruction
using StorageResult = unique_ptr<PGresult, void (*)(PGresult*)>;
//---------------------------------------------------------------------------
/// Runs a statement; the error text when it fails, else empty
string tryRun(PGconn* connection, const string& sql)
// PQexec, the whole result in client memory
{
    StorageResult result(PQexec(connection, sql.c_str()), PQclear);
    auto status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) return PQerrorMessage(connection);
    return {};
}
//---------------------------------------------------------------------------
/// Runs a statement; throws when it fails
void mustRun(PGconn* connection, const string& sql)
// tryRun
{
    if (string error = tryRun(connection, sql); !error.empty()) throw runtime_error(sql + ": " + error);
}
//---------------------------------------------------------------------------
/// Times one statement over rows rows and prints its rate or its error
void measure(PGconn* connection, const string& label, const string& sql, uint64_t rows)
// Wall time of the round trip
{
    auto start = chrono::steady_clock::now();
    string error = tryRun(connection, sql);
    double elapsed = chrono::duration<double>(chrono::steady_clock::now() - start).count();
    if (!error.empty()) {
        printf("%s: refused: %s", label.c_str(), error.c_str());
        return;
    }
    printf("%s: %.0f rows/s (%.3f s)\n", label.c_str(), static_cast<double>(rows) / elapsed, elapsed);
}
//---------------------------------------------------------------------------
/// The measurements of one table definition over 2^doublings rows
void measureStorage(PGconn* connection, const string& name, const string& clauses, unsigned doublings)
// Insert by doubling, scan, update all, delete half, scan again; the scans
// filter every row out, so that the client reads nothing
{
    uint64_t rows = uint64_t(1) << doublings;
    string table = "bench_" + name;
    mustRun(connection, "DROP TABLE IF EXISTS " + table);
    mustRun(connection, "CREATE TABLE " + table + " (a integer, b bigint, c double precision, d text)" + clauses);
    mustRun(connection, "INSERT INTO " + table + " VALUES (0, 0, 0.5, 'row text of some length')");
    auto start = chrono::steady_clock::now();
    for (unsigned round = 0; round < doublings; ++round) {
        string shift = to_string(uint64_t(1) << round);
        mustRun(connection, "INSERT INTO " + table + " SELECT a + " + shift + ", b * 3 + " + shift + ", c * 1.5, d FROM " + table);
    }
    double elapsed = chrono::duration<double>(chrono::steady_clock::now() - start).count();
    printf("%s INSERT ... SELECT by doubling: %.0f rows/s (%.3f s)\n", name.c_str(), static_cast<double>(rows - 1) / elapsed, elapsed);
    measure(connection, name + " scan", "SELECT a FROM " + table + " WHERE b < 0", rows);
    measure(connection, name + " UPDATE of a fixed-width column", "UPDATE " + table + " SET b = b + 1", rows);
    measure(connection, name + " UPDATE of a string column", "UPDATE " + table + " SET d = d || 'x'", rows);
    measure(connection, name + " DELETE of half the rows", "DELETE FROM " + table + " WHERE a % 2 = 0", rows / 2);
    measure(connection, name + " scan after the DELETE", "SELECT a FROM " + table + " WHERE b < 0", rows - rows / 2);
    mustRun(connection, "DROP TABLE " + table);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
int main(int argc, char** argv)
// Parse the arguments, measure each storage in turn
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s \"<conninfo>\" [doublings]\n", argv[0]);
        return 1;
    }
    unsigned doublings = argc > 2 ? static_cast<unsigned>(atoi(argv[2])) : 20;
    try {
        StorageConnection connection(PQconnectdb(argv[1]), PQfinish);
        if (PQstatus(connection.get()) != CONNECTION_OK) throw runtime_error(string("connection failed: ") + PQerrorMessage(connection.get()));
        measureStorage(connection.get(), "mapped", "", doublings);
        measureStorage(connection.get(), "paged", " WITH (storage = paged)", doublings);
        measureStorage(connection.get(), "paged_partitioned", " PARTITION BY hash (a) WITH (storage = paged)", doublings);
        measureStorage(connection.get(), "paged_old", " WITH (storage = paged_old)", doublings);
    } catch (const exception& error) {
        fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
//---------------------------------------------------------------------------
