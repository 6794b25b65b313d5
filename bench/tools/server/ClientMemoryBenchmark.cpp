#include "bench/tools/server/LibpqClient.hpp"
#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
//---------------------------------------------------------------------------
// What a running server keeps of clients that leave in the middle of a
// large result and of a client that reads slowly, read from the server's
// /proc/<pid>/status. Usage:
//   client_memory_bench "<conninfo>" <server pid> [rounds] [rows]
// Rounds default to 100, rows to 2,000,000; the resident size after the
// rounds is read 20 s after the last connection went. The slow reader reads
// ten times as many rows after a stall of two seconds. One line per
// measurement on standard output.
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo::benchclient;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A field of the server's status in kB ("VmRSS", "VmHWM")
long statusKilobytes(long pid, const string& field)
// The line "<field>:   <n> kB"
{
    ifstream in("/proc/" + to_string(pid) + "/status");
    for (string line; getline(in, line);)
        if (line.rfind(field + ":", 0) == 0) return stol(line.substr(field.size() + 1));
    throw runtime_error("no " + field + " for process " + to_string(pid));
}
//---------------------------------------------------------------------------
/// The number of open descriptors of the server
size_t openDescriptors(long pid)
// The entries of /proc/<pid>/fd
{
    size_t count = 0;
    for ([[maybe_unused]] auto& entry : filesystem::directory_iterator("/proc/" + to_string(pid) + "/fd")) ++count;
    return count;
}
//---------------------------------------------------------------------------
/// Reads the whole result of a statement sent before, in single-row mode; returns its rows
uint64_t readAll(PGconn* connection)
// PQgetResult until none is left
{
    uint64_t rows = 0;
    while (PGresult* raw = PQgetResult(connection)) {
        Result result(raw, PQclear);
        auto status = PQresultStatus(raw);
        if (status != PGRES_TUPLES_OK && status != PGRES_SINGLE_TUPLE) throw runtime_error(PQerrorMessage(connection));
        rows += static_cast<uint64_t>(PQntuples(raw));
    }
    return rows;
}
//---------------------------------------------------------------------------
/// The statement of n rows of about 70 bytes each on the wire
string rowsStatement(uint64_t n)
// generate_series with a text column
{
    return "SELECT g, g * 2, repeat('x', 40) FROM generate_series(1, " + to_string(n) + ") g";
}
//---------------------------------------------------------------------------
/// Resident size after rounds of clients that leave once their result has begun
void measureLeavingClients(const string& conninfo, long pid, unsigned rounds, uint64_t rows)
// The server has run the statement once in full before the baseline
{
    string sql = rowsStatement(rows);
    long cold = statusKilobytes(pid, "VmRSS");
    {
        auto connection = connectTo(conninfo);
        if (!PQsendQuery(connection.get(), sql.c_str()) || !PQsetSingleRowMode(connection.get())) throw runtime_error(PQerrorMessage(connection.get()));
        readAll(connection.get());
    }
    this_thread::sleep_for(chrono::milliseconds(500));
    long warm = statusKilobytes(pid, "VmRSS");
    size_t descriptors = openDescriptors(pid);
    auto start = chrono::steady_clock::now();
    for (unsigned round = 0; round < rounds; ++round) {
        auto connection = connectTo(conninfo);
        if (!PQsendQuery(connection.get(), sql.c_str())) throw runtime_error(PQerrorMessage(connection.get()));
        pollfd entry{PQsocket(connection.get()), POLLIN, 0};
        ::poll(&entry, 1, 60000);
        ::shutdown(PQsocket(connection.get()), SHUT_RDWR);
    }
    // The connections go once their statements have stopped; the allocator
    // gives freed pages back after its decay of about ten seconds
    while (openDescriptors(pid) > descriptors && chrono::steady_clock::now() - start < chrono::seconds(120)) this_thread::sleep_for(chrono::milliseconds(50));
    this_thread::sleep_for(chrono::seconds(20));
    long after = statusKilobytes(pid, "VmRSS");
    printf("%u clients leaving results of %llu rows: resident %ld kB at start, %ld kB after one full read, %ld kB after the rounds (%+.1f%% of the full read's, %+.1f%% of the start's), %zu descriptors open (%zu before)\n", rounds,
           static_cast<unsigned long long>(rows), cold, warm, after, 100.0 * static_cast<double>(after - warm) / static_cast<double>(warm), 100.0 * static_cast<double>(after - cold) / static_cast<double>(cold), openDescriptors(pid), descriptors);
}
//---------------------------------------------------------------------------
/// The server's peak resident size while a client stalls, then reads everything
void measureSlowReader(const string& conninfo, long pid, uint64_t rows)
// The peak before the statement is the baseline
{
    auto connection = connectTo(conninfo);
    long before = statusKilobytes(pid, "VmHWM");
    string sql = rowsStatement(rows);
    if (!PQsendQuery(connection.get(), sql.c_str()) || !PQsetSingleRowMode(connection.get())) throw runtime_error(PQerrorMessage(connection.get()));
    this_thread::sleep_for(chrono::seconds(2));
    long stalled = statusKilobytes(pid, "VmHWM");
    auto start = chrono::steady_clock::now();
    uint64_t received = readAll(connection.get());
    double seconds = chrono::duration<double>(chrono::steady_clock::now() - start).count();
    printf("slow reader of %llu rows: peak resident %ld kB before, %ld kB after a stall of 2 s, %ld kB at the end; read in %.1f s\n", static_cast<unsigned long long>(received), before, stalled, statusKilobytes(pid, "VmHWM"), seconds);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
int main(int argc, char** argv)
// Parse the arguments, run the measurements in order
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s \"<conninfo>\" <server pid> [rounds] [rows]\n", argv[0]);
        return 1;
    }
    string conninfo = argv[1];
    long pid = atol(argv[2]);
    unsigned rounds = argc > 3 ? static_cast<unsigned>(atoi(argv[3])) : 100;
    uint64_t rows = argc > 4 ? strtoull(argv[4], nullptr, 10) : 2000000;
    try {
        measureLeavingClients(conninfo, pid, rounds, rows);
        measureSlowReader(conninfo, pid, 10 * rows);
    } catch (const exception& error) {
        fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
//---------------------------------------------------------------------------
