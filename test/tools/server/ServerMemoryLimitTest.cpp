#include "tools/server/ServerProcessTestSupport.hpp"
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <chrono>
#include <functional>
#include <poll.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace servermemorylimittest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo::servertest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A join that builds a hash table of two million rows: about 100 MB
constexpr const char* buildingJoin = "SELECT count(*) FROM generate_series(1, 2000000) a JOIN generate_series(1, 2000000) b ON a = b";
/// The same table, probed by an endless series: it holds about 90 MB until canceled
constexpr const char* holdingJoin = "SELECT count(*) FROM generate_series(1, 2000000) a JOIN generate_series(1, 1000000000000) b ON a = b";
//---------------------------------------------------------------------------
/// The outcome of a statement: its single value, or its SQLSTATE and message
string outcomeOf(PGconn* connection, const char* sql)
// The first column of the first row
{
    ClientResult result(PQexec(connection, sql), PQclear);
    if (PQresultStatus(result.get()) == PGRES_TUPLES_OK && PQntuples(result.get()) == 1) return PQgetvalue(result.get(), 0, 0);
    const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
    return string(state ? state : "no state") + " " + PQerrorMessage(connection);
}
//---------------------------------------------------------------------------
/// The SQLSTATE a statement sent with PQsendQuery ended with ("ok" after
/// success); waits for its end
string endState(PGconn* connection)
// Every result up to the end
{
    string state = "ok";
    while (PGresult* raw = PQgetResult(connection)) {
        ClientResult result(raw, PQclear);
        if (const char* code = PQresultErrorField(raw, PG_DIAG_SQLSTATE)) state = code;
    }
    return state;
}
//---------------------------------------------------------------------------
/// The SQLSTATE of a result, "ok" when it succeeded
string stateOf(PGresult* result)
// The error field
{
    auto status = PQresultStatus(result);
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) return "ok";
    const char* code = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    return code ? code : "no state";
}
//---------------------------------------------------------------------------
/// The environment of a server that measures its resident size, its
/// statements limited to the memory given
vector<pair<string, string>> statementLimitEnvironment(const char* limit)
// The setting as its environment variable
{
    auto variables = residentSizeEnvironment();
    variables.emplace_back("STATEMENTMEMORYLIMIT", limit);
    return variables;
}
//---------------------------------------------------------------------------
/// Does the connection still answer in step: SELECT 1 gives 1?
bool answersInStep(PGconn* connection)
// A fresh statement on the same connection
{
    return outcomeOf(connection, "SELECT 1") == "1";
}
//---------------------------------------------------------------------------
/// endState once a statement sent with PQsendQuery has ended by itself;
/// empty while it runs
string endedWith(PGconn* connection)
// Reads what arrived without waiting
{
    if (!PQconsumeInput(connection) || PQisBusy(connection)) return "";
    return endState(connection);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ServerMemoryLimit, StatementsRunningTogetherShareTheTotalLimit)
{
    // Under a total of 144 MB the join runs alone, but not beside one that
    // holds such a table: whichever charges past the total fails with 53200
    // after giving its memory back, and the server and the other session
    // go on. Should the holder lose the race for the memory, it is started
    // again; the wait for the expected failure is bounded.
    PrivateServer server({}, 2, {{"TOTALMEMORYLIMIT", "144M"}});
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto session = connectTo(server);
    EXPECT_EQ(outcomeOf(session.get(), buildingJoin), "2000000");

    auto holder = connectTo(server);
    bool holding = false;
    string outcome;
    auto deadline = chrono::steady_clock::now() + chrono::seconds(90);
    while (chrono::steady_clock::now() < deadline) {
        if (!holding) {
            ASSERT_EQ(PQsendQuery(holder.get(), holdingJoin), 1) << PQerrorMessage(holder.get());
            holding = true;
        }
        outcome = outcomeOf(session.get(), buildingJoin);
        string ended = endedWith(holder.get());
        if (!ended.empty()) {
            // The holder lost the race: it can only have run out of the total
            EXPECT_EQ(ended, "53200");
            holding = false;
            continue;
        }
        if (outcome != "2000000") break;
    }
    ASSERT_TRUE(holding);
    EXPECT_EQ(outcome.substr(0, 5), "53200");
    EXPECT_NE(outcome.find("totalmemorylimit"), string::npos) << outcome;
    // Small statements run beside the holder
    EXPECT_EQ(outcomeOf(session.get(), "SELECT count(*) FROM generate_series(1, 1000)"), "1000");

    // Once the holder is canceled, everything is given back
    PGcancel* cancel = PQgetCancel(holder.get());
    char message[256];
    EXPECT_EQ(PQcancel(cancel, message, sizeof(message)), 1) << message;
    PQfreeCancel(cancel);
    EXPECT_EQ(endState(holder.get()), "57014");
    EXPECT_EQ(outcomeOf(session.get(), buildingJoin), "2000000");
    EXPECT_EQ(outcomeOf(holder.get(), buildingJoin), "2000000");
}
//---------------------------------------------------------------------------
TEST(ServerMemoryLimit, ValuesPastTheValueLimitAreRefusedBeforeTheyAreBuilt)
{
    // A text of 2^31 - 1 bytes once made a DataRow whose length overflowed
    // its Int32, so that the client lost step with the stream, after the
    // server had built the text and its message. Now each such value is
    // refused with 54000 before it is allocated, and the connection goes on.
    PrivateServer server({}, residentSizeEnvironment());
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto session = connectTo(server);
    pid_t pid = server.process->pid;
    // The statements' code before the baseline
    EXPECT_EQ(outcomeOf(session.get(), "SELECT length(repeat('x', 1000))"), "1000");
    const char* count = "1073741824";
    const struct {
        const char* name;
        function<PGresult*(PGconn*)> run;
    } cases[] = {
        {"2^31 - 1 bytes, the issue's statement", [](PGconn* c) { return PQexec(c, "SELECT repeat('x', 2147483647)"); }},
        {"one byte past the limit", [](PGconn* c) { return PQexec(c, "SELECT repeat('x', 1073741824)"); }},
        {"past the limit in bytes, not in characters", [](PGconn* c) { return PQexec(c, "SELECT rpad('x', 600000000, 'é')"); }},
        {"Parse, Bind and Execute", [&](PGconn* c) { return PQexecParams(c, "SELECT repeat('x', $1)", 1, nullptr, &count, nullptr, nullptr, 0); }},
    };
    long before = statusKilobytes(pid, "VmHWM");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientResult result(c.run(session.get()), PQclear);
        EXPECT_EQ(stateOf(result.get()), "54000") << PQerrorMessage(session.get());
        EXPECT_TRUE(answersInStep(session.get()));
    }
    // Nothing near a value's size was allocated
    long after = statusKilobytes(pid, "VmHWM");
    EXPECT_LT(after - before, residentSizeFactor * 256 * 1024) << before << " kB before, " << after << " kB after";
}
//---------------------------------------------------------------------------
TEST(ServerMemoryLimit, OutputOnItsWayToTheClientCountsAgainstTheStatementLimit)
{
    // The encoded rows are the statement's memory until they are written:
    // a row whose message alone passes the limit fails with 53200, and so
    // does a result that a client does not read while it piles up, instead
    // of the server holding all of it
    PrivateServer server({}, statementLimitEnvironment("48M"));
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    pid_t pid = server.process->pid;
    auto session = connectTo(server);
    run(session.get(), "CREATE TABLE pieces (t text)");
    run(session.get(), "INSERT INTO pieces SELECT repeat('x', 20000000)");
    // A stored value of 20 MB goes out; three of them in one row do not
    EXPECT_EQ(outcomeOf(session.get(), "SELECT length(t) FROM pieces"), "20000000");
    {
        ClientResult one(PQexec(session.get(), "SELECT t FROM pieces"), PQclear);
        EXPECT_EQ(stateOf(one.get()), "ok") << PQerrorMessage(session.get());
        ClientResult three(PQexec(session.get(), "SELECT t, t, t FROM pieces"), PQclear);
        EXPECT_EQ(stateOf(three.get()), "53200") << PQerrorMessage(session.get());
        EXPECT_NE(string(PQerrorMessage(session.get())).find("statementmemorylimit"), string::npos) << PQerrorMessage(session.get());
    }
    EXPECT_TRUE(answersInStep(session.get()));

    // 25 rows of 20 MB; the client reads nothing for two seconds, in which
    // the server could produce all of them
    long before = statusKilobytes(pid, "VmHWM");
    ASSERT_EQ(PQsendQuery(session.get(), "SELECT t FROM pieces, generate_series(1, 25) g"), 1) << PQerrorMessage(session.get());
    ASSERT_EQ(PQsetSingleRowMode(session.get()), 1);
    pollfd entry{PQsocket(session.get()), POLLIN, 0};
    ASSERT_EQ(::poll(&entry, 1, 60000), 1);
    this_thread::sleep_for(chrono::seconds(2));
    long stalled = statusKilobytes(pid, "VmHWM");
    int rows = 0;
    string state = "ok";
    while (PGresult* raw = PQgetResult(session.get())) {
        ClientResult result(raw, PQclear);
        if (PQresultStatus(raw) == PGRES_SINGLE_TUPLE)
            ++rows;
        else
            state = stateOf(raw);
    }
    EXPECT_EQ(state, "53200");
    EXPECT_LT(rows, 25);
    // Within the limit and the rows already with the writer, not 500 MB
    EXPECT_LT(stalled - before, residentSizeFactor * 160 * 1024) << before << " kB before, " << stalled << " kB after the stall";
    EXPECT_TRUE(answersInStep(session.get()));
}
//---------------------------------------------------------------------------
TEST(ServerMemoryLimit, CopyInputCountsAgainstTheStatementLimit)
{
    // COPY FROM STDIN holds the client's data until CopyDone, as the
    // statement's memory: past the limit the COPY fails with 53200, the
    // server drops the rest of the data instead of holding it, nothing of
    // the COPY is stored, and the session goes on.
    // The input once grew without bound, until the machine ran out of memory.
    PrivateServer server({}, statementLimitEnvironment("16M"));
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    pid_t pid = server.process->pid;
    auto session = connectTo(server);
    PGconn* pg = session.get();
    run(pg, "CREATE TABLE loaded (a integer, b text)");
    // Rows in pieces of 32 KB
    string piece;
    for (int row = 0; piece.size() < 32768; ++row) piece += to_string(row) + "\ta text of the row\n";
    auto copyIn = [&](bool extended) {
        ClientResult started(extended ? PQexecParams(pg, "COPY loaded FROM STDIN", 0, nullptr, nullptr, nullptr, nullptr, 0) : PQexec(pg, "COPY loaded FROM STDIN"), PQclear);
        return PQresultStatus(started.get()) == PGRES_COPY_IN;
    };
    // A first COPY compiles what the others need before the baseline
    ASSERT_TRUE(copyIn(false)) << PQerrorMessage(pg);
    ASSERT_EQ(PQputCopyEnd(pg, nullptr), 1);
    EXPECT_EQ(endState(pg), "ok");

    const struct {
        const char* name;
        bool extended;
        bool inBlock;
        const char* failure;
    } cases[] = {
        {"Query, ended by CopyDone", false, false, nullptr},
        {"Parse, Bind and Execute, ended by CopyDone", true, false, nullptr},
        {"Query inside a block, ended by CopyFail", false, true, "given up"},
        {"Execute inside a block, ended by CopyFail", true, true, "given up"},
    };
    long before = statusKilobytes(pid, "VmHWM");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.inBlock) run(pg, "BEGIN");
        ASSERT_TRUE(copyIn(c.extended)) << PQerrorMessage(pg);
        // 128 MB, eight times the limit
        for (int count = 0; count < 4096; ++count) ASSERT_EQ(PQputCopyData(pg, piece.data(), static_cast<int>(piece.size())), 1) << PQerrorMessage(pg);
        ASSERT_EQ(PQputCopyEnd(pg, c.failure), 1);
        // One error, then ReadyForQuery: nothing else answers the COPY
        ClientResult ended(PQgetResult(pg), PQclear);
        EXPECT_EQ(stateOf(ended.get()), "53200") << PQresultErrorMessage(ended.get());
        EXPECT_NE(string(PQresultErrorMessage(ended.get())).find("statementmemorylimit"), string::npos) << PQresultErrorMessage(ended.get());
        EXPECT_EQ(endState(pg), "ok");
        EXPECT_EQ(PQtransactionStatus(pg), c.inBlock ? PQTRANS_INERROR : PQTRANS_IDLE);
        if (c.inBlock) run(pg, "ROLLBACK");
        EXPECT_EQ(outcomeOf(pg, "SELECT count(*) FROM loaded"), "0");
    }
    // The limit and the messages being received, not the data
    long after = statusKilobytes(pid, "VmHWM");
    EXPECT_LT(after - before, residentSizeFactor * 48 * 1024) << before << " kB before, " << after << " kB after";

    // The failed COPYs gave their memory back: 6 MB within the limit load
    ASSERT_TRUE(copyIn(false)) << PQerrorMessage(pg);
    for (int count = 0; count < 192; ++count) ASSERT_EQ(PQputCopyData(pg, piece.data(), static_cast<int>(piece.size())), 1) << PQerrorMessage(pg);
    ASSERT_EQ(PQputCopyEnd(pg, nullptr), 1);
    EXPECT_EQ(endState(pg), "ok");
    int rows = 0;
    for (char ch : piece) rows += ch == '\n';
    EXPECT_EQ(outcomeOf(pg, "SELECT count(*) FROM loaded"), to_string(rows * 192));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
