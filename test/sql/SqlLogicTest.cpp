#include "sql/SqlLogicScript.hpp"
#include "tools/server/ServerProcessTestSupport.hpp"
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace sqllogictest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo::sqllogic;
using namespace talvo::servertest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The outcome of one SQL text on a connection
struct Outcome {
    /// Did it fail?
    bool failed = false;
    /// The SQLSTATE and message of the failure
    string sqlState, message;
    /// The rows as the scripts print their values
    vector<vector<string>> rows;
    /// The number of result columns
    int columns = 0;
    /// Did it not answer in time (and was canceled)?
    bool timedOut = false;
    /// Did it not answer the cancellation either? The connection is lost to it
    bool unanswered = false;
    /// The row count of its command tag (empty: the tag has none)
    string tagCount;
};
//---------------------------------------------------------------------------
/// Sends the data lines of a COPY FROM STDIN, each ended by a line feed, and
/// ends the copy
void sendCopyData(PGconn* connection, const string& data)
// Whole in one message
{
    string lines;
    istringstream in(data);
    for (string line; getline(in, line);) lines += line + "\n";
    PQputCopyData(connection, lines.data(), static_cast<int>(lines.size()));
    PQputCopyEnd(connection, nullptr);
}
//---------------------------------------------------------------------------
/// Receives the data of a COPY TO STDOUT, one row of one value per line
vector<vector<string>> receiveCopyData(PGconn* connection)
// Messages may end in the middle of no line: each is whole lines
{
    vector<vector<string>> rows;
    string received;
    char* buffer = nullptr;
    for (int length; (length = PQgetCopyData(connection, &buffer, 0)) > 0; PQfreemem(buffer)) received.append(buffer, static_cast<size_t>(length));
    istringstream in(received);
    for (string line; getline(in, line);) rows.push_back({printValue(line.c_str(), false)});
    return rows;
}
//---------------------------------------------------------------------------
/// Asks the server to cancel the statement running on the connection
void cancelStatement(PGconn* connection)
// A failed request leaves the statement running to its end
{
    PGcancel* cancel = PQgetCancel(connection);
    char error[256];
    if (cancel) PQcancel(cancel, error, sizeof(error));
    PQfreeCancel(cancel);
}
//---------------------------------------------------------------------------
/// Sends a SQL text through the simple protocol, or through the extended
/// one with the parameters of a record that asks for it; false when it
/// could not be sent
bool sendSql(PGconn* connection, const string& sql, const Record* record)
// The values as text; no declared type leaves every type to inference
{
    if (!record || !record->extended) return PQsendQuery(connection, sql.c_str());
    vector<const char*> values;
    for (auto& value : record->parameterValues) values.push_back(value ? value->c_str() : nullptr);
    bool typed = any_of(record->parameterTypes.begin(), record->parameterTypes.end(), [](uint32_t type) { return type != 0; });
    vector<Oid> types(record->parameterTypes.begin(), record->parameterTypes.end());
    return PQsendQueryParams(connection, sql.c_str(), static_cast<int>(values.size()), typed ? types.data() : nullptr, values.data(), nullptr, nullptr, 0);
}
//---------------------------------------------------------------------------
/// The seconds a statement past its timeout has to answer the cancellation
constexpr uint32_t cancellationSeconds = 30;
/// Under the thread sanitizer statements run many times slower; a record's
/// timeout bounds a hang, so it grows with them
#if defined(__SANITIZE_THREAD__)
constexpr uint32_t timeoutFactor = 4;
#else
constexpr uint32_t timeoutFactor = 1;
#endif
//---------------------------------------------------------------------------
/// The last result of a SQL text, as PQexec gives it, or null when it could
/// not be sent. Once the seconds have passed the statement is canceled and
/// timedOut set; the results that follow the cancellation are still read.
/// A statement that does not end within cancellationSeconds of its first
/// cancellation sets unanswered and gives null; the connection stays busy.
PGresult* executeWithin(PGconn* connection, const string& sql, uint32_t seconds, bool& timedOut, bool& unanswered, const Record* record)
// Reads input whenever the socket has some until libpq holds a whole
// result; a COPY result ends the text's results as in PQexec. A request
// that reaches the server before the statement does is lost: it is sent
// again every second until the statement ends or the server had its time
{
    timedOut = false;
    unanswered = false;
    if (!sendSql(connection, sql, record)) return nullptr;
    auto deadline = chrono::steady_clock::now() + chrono::seconds(seconds);
    chrono::steady_clock::time_point givenUp;
    PGresult* last = nullptr;
    while (true) {
        while (PQisBusy(connection)) {
            auto now = chrono::steady_clock::now();
            auto left = chrono::duration_cast<chrono::milliseconds>(deadline - now).count();
            if (left <= 0) {
                if (!timedOut) givenUp = now + chrono::seconds(cancellationSeconds);
                if (timedOut && now >= givenUp) {
                    unanswered = true;
                    PQclear(last);
                    return nullptr;
                }
                cancelStatement(connection);
                timedOut = true;
                deadline = now + chrono::seconds(1);
                left = 1000;
            }
            int wait = static_cast<int>(min<decltype(left)>(left, 60'000));
            pollfd entry{PQsocket(connection), POLLIN, 0};
            if (::poll(&entry, 1, wait) > 0 && !PQconsumeInput(connection)) break;
        }
        PGresult* result = PQgetResult(connection);
        if (!result) break;
        PQclear(last);
        last = result;
        ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH || PQstatus(connection) == CONNECTION_BAD) break;
    }
    return last;
}
//---------------------------------------------------------------------------
/// Runs a SQL text within the seconds, through the extended protocol when
/// the record asks for it; the last result counts. A COPY FROM STDIN
/// statement ends with the first line that ends in ";", the lines after it
/// are its data; the lines of a COPY TO STDOUT are its rows, of one value each
Outcome runSql(PGconn* connection, const string& sql, uint32_t seconds, const Record* record = nullptr)
// The time limit covers the statement up to its first result
{
    Outcome outcome;
    string statement = sql, data;
    if (size_t end = sql.find(";\n"); end != string::npos && sql.find("STDIN") < end) {
        statement = sql.substr(0, end + 1);
        data = sql.substr(end + 2);
    }
    unique_ptr<PGresult, void (*)(PGresult*)> result(executeWithin(connection, statement, seconds, outcome.timedOut, outcome.unanswered, record), PQclear);
    if (outcome.unanswered) {
        outcome.failed = true;
        return outcome;
    }
    ExecStatusType status = PQresultStatus(result.get());
    if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT) {
        if (status == PGRES_COPY_IN)
            sendCopyData(connection, data);
        else
            outcome.rows = receiveCopyData(connection);
        outcome.columns = (status == PGRES_COPY_OUT) ? 1 : 0;
        result.reset(PQgetResult(connection));
        for (PGresult* rest; (rest = PQgetResult(connection));) PQclear(rest);
        status = PQresultStatus(result.get());
    }
    if (outcome.timedOut || (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)) {
        outcome.failed = true;
        const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
        outcome.sqlState = state ? state : "";
        outcome.message = PQerrorMessage(connection);
        return outcome;
    }
    outcome.tagCount = PQcmdTuples(result.get());
    if (!outcome.rows.empty() || outcome.columns) return outcome;
    outcome.columns = PQnfields(result.get());
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        outcome.rows.emplace_back();
        for (int column = 0; column < outcome.columns; ++column) outcome.rows.back().push_back(printValue(PQgetvalue(result.get(), row, column), PQgetisnull(result.get(), row, column)));
    }
    return outcome;
}
//---------------------------------------------------------------------------
/// Does the failure show the expected SQLSTATE or message part?
bool errorMatches(const Outcome& outcome, const string& expected)
// Five characters name a SQLSTATE; else a part of the message
{
    if (expected.empty()) return true;
    if (expected.size() == 5 && all_of(expected.begin(), expected.end(), [](char c) { return isdigit(static_cast<unsigned char>(c)) || isupper(static_cast<unsigned char>(c)); })) return outcome.sqlState == expected;
    return outcome.message.find(expected) != string::npos;
}
//---------------------------------------------------------------------------
/// The text of a script file
string scriptText(const filesystem::path& path)
// Whole
{
    ifstream in(path);
    stringstream text;
    text << in.rdbuf();
    return text.str();
}
//---------------------------------------------------------------------------
/// Runs every record of a script against a server; each mismatch is a test failure naming its line
void runScript(const filesystem::path& path, const string& conninfo)
// One connection per name, opened at its first record
{
    vector<Record> records;
    try {
        records = parseScript(scriptText(path)).records;
    } catch (const exception& e) {
        FAIL() << path.string() << ": " << e.what();
    }
    map<string, unique_ptr<PGconn, void (*)(PGconn*)>> connections;
    for (auto& record : records) {
        auto where = path.filename().string() + ":" + to_string(record.line);
        auto found = connections.find(record.connection);
        if (found == connections.end()) {
            unique_ptr<PGconn, void (*)(PGconn*)> connection(PQconnectdb((conninfo + record.connectionOptions).c_str()), PQfinish);
            ASSERT_EQ(PQstatus(connection.get()), CONNECTION_OK) << where << ": " << PQerrorMessage(connection.get());
            found = connections.emplace(record.connection, std::move(connection)).first;
        }
        uint32_t timeoutSeconds = record.timeoutSeconds * timeoutFactor;
        Outcome outcome = runSql(found->second.get(), record.sql, timeoutSeconds, &record);
        // A server that answers not even the cancellation is stuck: the
        // records after this one would wait in vain
        if (outcome.unanswered) {
            ADD_FAILURE() << where << ": no answer within " << timeoutSeconds << " s, nor to the cancellation within " << cancellationSeconds << " s; the rest of the script is not run\n" << record.sql;
            return;
        }
        // A statement that must wait is canceled at its timeout
        bool canceledAsExpected = record.expectError && record.errorText == "57014" && outcome.sqlState == "57014";
        if (outcome.timedOut && !canceledAsExpected) {
            ADD_FAILURE() << where << ": no answer within " << timeoutSeconds << " s\n" << record.sql;
            continue;
        }
        if (record.expectError) {
            EXPECT_TRUE(outcome.failed) << where << ": succeeded, expected an error\n" << record.sql;
            if (outcome.failed) {
                EXPECT_TRUE(errorMatches(outcome, record.errorText)) << where << ": expected error " << record.errorText << ", got " << outcome.sqlState << " " << outcome.message << record.sql;
            }
            continue;
        }
        if (outcome.failed) {
            ADD_FAILURE() << where << ": " << outcome.sqlState << " " << outcome.message << record.sql;
            continue;
        }
        if (!record.tagCount.empty()) {
            EXPECT_EQ(outcome.tagCount, record.tagCount) << where << ": rows of the command tag\n" << record.sql;
        }
        if (!record.query) continue;
        EXPECT_EQ(static_cast<size_t>(outcome.columns), record.types.size()) << where << ": column count\n" << record.sql;
        auto actual = resultLines(outcome.rows, record.sort);
        auto expected = record.expected;
        if (record.sort != SortMode::NoSort) sort(expected.begin(), expected.end());
        if (actual != expected) {
            string shown;
            for (auto& line : actual) shown += line + "\n";
            ADD_FAILURE() << where << ": wrong result\n" << record.sql << "\n----\n" << shown;
        }
    }
}
//---------------------------------------------------------------------------
/// A compilation mode the scripts run in: the server's settings (as
/// environment variables) and the suffix of the test names; the default
/// mode has no settings and no suffix
struct ScriptMode {
    /// The suffix of the test names
    const char* suffix;
    /// The server's environment settings
    vector<pair<string, string>> settings;
};
//---------------------------------------------------------------------------
/// A test that runs one script against a server of its own (with a worker
/// count when not 0, in a compilation mode, on a database file or in
/// memory), or against the server that TALVO_SQL_CONNINFO names
class ScriptTest : public ::testing::Test {
    /// The script
    filesystem::path path;
    /// The server's PARALLEL setting; 0 for the environment's
    uint32_t parallel;
    /// The mode
    const ScriptMode* mode;
    /// Does the server keep its database in a file?
    bool fileDatabase;

    public:
    /// Constructor
    ScriptTest(filesystem::path path, uint32_t parallel, const ScriptMode* mode, bool fileDatabase) : path(std::move(path)), parallel(parallel), mode(mode), fileDatabase(fileDatabase) {}
    void TestBody() override {
        if (const char* conninfo = getenv("TALVO_SQL_CONNINFO")) {
            if (!mode->settings.empty()) GTEST_SKIP() << "the server of TALVO_SQL_CONNINFO runs in its own compilation mode";
            if (fileDatabase) GTEST_SKIP() << "the server of TALVO_SQL_CONNINFO keeps its own database";
            runScript(path, conninfo);
            return;
        }
        vector<pair<string, string>> variables = mode->settings;
        if (parallel) variables.emplace_back("PARALLEL", to_string(parallel));
        PrivateServer server(fileDatabase ? string("database") : string(), 0, std::move(variables));
        ASSERT_TRUE(server.failure.empty()) << server.failure;
        runScript(path, server.conninfo());
    }
};
//---------------------------------------------------------------------------
/// The compilation modes every script runs in: the default (adaptive, which
/// upgrades only long steps), the own machine code, the VM, C, cheap and
/// optimised LLVM, and the adaptive mode with every parallel step upgraded
/// to LLVM before it runs, so that the upgraded code runs every script too
const ScriptMode scriptModes[] = {
    {"", {}},
    {"_destinationdriven", {{"COMPILATIONMODE", "DestinationDriven"}}},
    {"_vm", {{"COMPILATIONMODE", "Interpreted"}}},
    {"_c", {{"COMPILATIONMODE", "C"}}},
    {"_llvmcheap", {{"COMPILATIONMODE", "Cheap"}}},
    {"_llvm", {{"COMPILATIONMODE", "Optimized"}}},
    {"_upgraded", {{"COMPILATIONMODE", "Adaptive"}, {"FORCEUPGRADE", "1"}}},
};
//---------------------------------------------------------------------------
/// Registers one test per script of the directory (TALVO_SQL_SCRIPTS in
/// place of the scripts beside this file), one per kind of database and per
/// worker count for a script that names them ("orderby_file",
/// "orderby_parallel8"), each in every mode ("orderby_parallel8_destinationdriven")
[[maybe_unused]] const bool scriptsRegistered = [] {
    vector<filesystem::path> scripts;
    error_code ignored;
    const char* directory = getenv("TALVO_SQL_SCRIPTS");
    for (auto& entry : filesystem::directory_iterator(directory ? directory : TALVO_SQL_DIR, ignored))
        if (entry.path().extension() == ".test") scripts.push_back(entry.path());
    sort(scripts.begin(), scripts.end());
    for (auto& script : scripts) {
        // A script that does not parse is registered once and fails when it runs
        vector<uint32_t> parallel;
        vector<bool> fileDatabases;
        try {
            Script parsed = parseScript(scriptText(script));
            parallel = std::move(parsed.parallel);
            fileDatabases = std::move(parsed.fileDatabases);
        } catch (const exception&) {
        }
        if (parallel.empty()) parallel.push_back(0);
        if (fileDatabases.empty()) fileDatabases.push_back(false);
        for (bool file : fileDatabases)
            for (uint32_t workers : parallel) {
                string name = script.stem().string() + (file ? "_file" : "") + (workers ? "_parallel" + to_string(workers) : "");
                for (const ScriptMode& mode : scriptModes)
                    ::testing::RegisterTest("SqlScript", (name + mode.suffix).c_str(), nullptr, nullptr, __FILE__, __LINE__, [script, workers, mode = &mode, file]() -> ::testing::Test* { return new ScriptTest(script, workers, mode, file); });
            }
    }
    return true;
}();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
/// The scripts' parser: records, errors and result lines
TEST(SqlLogicScript, ParsesRecords)
{
    auto records = parseScript("# comment\nstatement ok\nCREATE TABLE t (a integer)\n\nconnection other\nstatement error 22012\nSELECT 1/0\n\nquery IT rowsort\nSELECT a,\n b FROM t\n----\n1 x\n2 NULL\n\nhalt\nstatement ok\nSELECT 1\n").records;
    ASSERT_EQ(records.size(), 3u);
    EXPECT_FALSE(records[0].query);
    EXPECT_FALSE(records[0].expectError);
    EXPECT_EQ(records[0].line, 2u);
    EXPECT_EQ(records[1].connection, "other");
    EXPECT_EQ(records[1].errorText, "22012");
    EXPECT_EQ(records[2].connection, "default");
    EXPECT_EQ(records[2].sql, "SELECT a,\n b FROM t");
    EXPECT_EQ(records[2].types, "IT");
    EXPECT_EQ(records[2].sort, SortMode::RowSort);
    EXPECT_EQ(records[2].expected, (vector<string>{"1 x", "2 NULL"}));
    // Options of a connection apply to its record only
    records = parseScript("connection alice user=alice password=secret\nstatement ok\nSELECT 1\n\nstatement ok\nSELECT 2\n").records;
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].connectionOptions, " user=alice password=secret");
    EXPECT_EQ(records[1].connectionOptions, "");
    // A statement whose command tag counts its rows
    records = parseScript("statement count 0\nDELETE FROM t\n\nstatement count 12\nCOPY t TO 'f'\n").records;
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].tagCount, "0");
    EXPECT_FALSE(records[0].expectError);
    EXPECT_EQ(records[1].tagCount, "12");
    // Parameters send their record alone through the extended protocol
    records = parseScript("parameters 5 NULL (empty) x::text 2.5::1700\nquery I\nSELECT $1\n----\n5\n\nparameters\nstatement ok\nSELECT 1\n\nstatement ok\nSELECT 2\n").records;
    ASSERT_EQ(records.size(), 3u);
    EXPECT_TRUE(records[0].extended);
    EXPECT_EQ(records[0].parameterValues, (vector<optional<string>>{"5", nullopt, "", "x", "2.5"}));
    EXPECT_EQ(records[0].parameterTypes, (vector<uint32_t>{0, 0, 0, 25, 1700}));
    EXPECT_TRUE(records[1].extended);
    EXPECT_TRUE(records[1].parameterValues.empty());
    EXPECT_FALSE(records[2].extended);
}
//---------------------------------------------------------------------------
TEST(SqlLogicScript, ParsesTimeoutsAndWorkerCounts)
{
    // A timeout applies to the next record only; the worker counts to the script
    Script script = parseScript("statement ok\nSELECT 1\n\nparallel 1 8\ntimeout 5\nconnection other\nquery I\nSELECT 2\n----\n2\n\nstatement ok\nSELECT 3\n");
    ASSERT_EQ(script.records.size(), 3u);
    EXPECT_EQ(script.records[0].timeoutSeconds, 120u);
    EXPECT_EQ(script.records[1].timeoutSeconds, 5u);
    EXPECT_EQ(script.records[1].connection, "other");
    EXPECT_EQ(script.records[2].timeoutSeconds, 120u);
    EXPECT_EQ(script.parallel, (vector<uint32_t>{1, 8}));
    EXPECT_TRUE(parseScript("statement ok\nSELECT 1\n").parallel.empty());
    // The kinds of database, in memory when none is named
    EXPECT_EQ(parseScript("database memory file\nstatement ok\nSELECT 1\n").fileDatabases, (vector<bool>{false, true}));
    EXPECT_TRUE(parseScript("statement ok\nSELECT 1\n").fileDatabases.empty());
}
//---------------------------------------------------------------------------
TEST(SqlLogicScript, RefusesMalformedRecords)
{
    for (const char* text : {"connection alice user\nstatement ok\nSELECT 1\n", "statement maybe\nSELECT 1\n", "query I\nSELECT 1\n", "query I sideways\nSELECT 1\n----\n1\n", "statement ok\n----\n", "select 1\n", "timeout\nstatement ok\nSELECT 1\n",
                             "timeout 0\nstatement ok\nSELECT 1\n", "timeout 5s\nstatement ok\nSELECT 1\n", "parallel\nstatement ok\nSELECT 1\n", "parallel 1 x\nstatement ok\nSELECT 1\n", "parallel 1\nparallel 8\nstatement ok\nSELECT 1\n",
                             "statement count\nSELECT 1\n", "statement count -1\nSELECT 1\n", "statement count 1 2\nSELECT 1\n", "parameters 1::integer\nstatement ok\nSELECT $1\n",
                             "database\nstatement ok\nSELECT 1\n", "database disk\nstatement ok\nSELECT 1\n", "database file\ndatabase memory\nstatement ok\nSELECT 1\n"})
        EXPECT_THROW(parseScript(text), runtime_error) << text;
}
//---------------------------------------------------------------------------
TEST(SqlLogicScript, AStatementPastItsTimeoutIsCanceledAndFails)
{
    // The series runs for hours unless canceled; the connection serves the next statement
    PrivateServer server;
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    unique_ptr<PGconn, void (*)(PGconn*)> connection(PQconnectdb(server.conninfo().c_str()), PQfinish);
    ASSERT_EQ(PQstatus(connection.get()), CONNECTION_OK) << PQerrorMessage(connection.get());
    Outcome outcome = runSql(connection.get(), "SELECT count(*) FROM generate_series(1, 1000000000000)", 1);
    EXPECT_TRUE(outcome.timedOut);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.sqlState, "57014") << outcome.message;
    outcome = runSql(connection.get(), "SELECT 7", 60);
    EXPECT_FALSE(outcome.failed) << outcome.message;
    EXPECT_EQ(outcome.rows, (vector<vector<string>>{{"7"}}));
}
//---------------------------------------------------------------------------
TEST(SqlLogicScript, PrintsAndSortsResults)
{
    EXPECT_EQ(printValue("", true), "NULL");
    EXPECT_EQ(printValue("", false), "(empty)");
    vector<vector<string>> rows = {{"b", "2"}, {"a", "3"}};
    EXPECT_EQ(resultLines(rows, SortMode::NoSort), (vector<string>{"b 2", "a 3"}));
    EXPECT_EQ(resultLines(rows, SortMode::RowSort), (vector<string>{"a 3", "b 2"}));
    EXPECT_EQ(resultLines(rows, SortMode::ValueSort), (vector<string>{"2", "3", "a", "b"}));
    EXPECT_EQ(resultLines({{"x\ny", "z"}}, SortMode::NoSort), (vector<string>{"x", "y z"}));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
