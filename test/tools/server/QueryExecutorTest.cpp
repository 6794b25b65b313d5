#include "tools/server/QueryExecutor.hpp"
#include "ResultTestSupport.hpp"
#include "infra/osdep/OutputStream.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "infra/util/Setting.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/Session.hpp"
#include "rts/statement/Statement.hpp"
#include "rts/transaction/Transaction.hpp"
#include "test/rts/database/CatalogTestSupport.hpp"
#include "test/rts/statement/StatementTestSupport.hpp"
#include "tools/server/Authentication.hpp"
#include "tools/server/PgConnectionPort.hpp"
#include "tools/server/PgConnectionState.hpp"
#include "tools/server/PgQueryMessages.hpp"
#include "tools/server/pgMessages/Regular.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace queryexecutortest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::resulttestsupport;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A connection whose writes may come from any thread: it records the
/// bytes of every write and lets the test wait for the state machine's resume
class AsyncConnection : public PgConnectionPort {
    /// Guards everything below
    mutex guard;
    /// Signals a resume
    condition_variable resumedSignal;
    /// Every byte written, in write order
    string written;
    /// Was resume asked for since the last message was handed over?
    bool resumed = false;
    /// The writes of result chunks
    unsigned chunkWrites = 0;

    public:
    void send(ChunkedBuffer buffer, AfterWrite) override {
        lock_guard lock(guard);
        written += bytesOf(buffer);
        buffer.clear();
        resumed = true;
        resumedSignal.notify_all();
    }
    void sendChunk(ChunkedBuffer chunk, Callback<void()> done) override {
        {
            lock_guard lock(guard);
            written += bytesOf(chunk);
            ++chunkWrites;
        }
        chunk.clear();
        done();
    }
    void resume() override {
        lock_guard lock(guard);
        resumed = true;
        resumedSignal.notify_all();
    }
    bool offersSSL() const override { return false; }

    /// Forgets the last resume before a message is handed over
    void expectResume() {
        lock_guard lock(guard);
        resumed = false;
    }
    /// Waits for the resume; false after a minute without one
    bool waitForResume() {
        unique_lock lock(guard);
        return resumedSignal.wait_for(lock, chrono::minutes(1), [this] { return resumed; });
    }
    /// Takes the bytes written so far
    string take() {
        lock_guard lock(guard);
        return std::move(written);
    }
    /// The number of chunk writes
    unsigned getChunkWrites() {
        lock_guard lock(guard);
        return chunkWrites;
    }
};
//---------------------------------------------------------------------------
/// A decoded answer: message types, and per message a readable text
struct Answer {
    /// The type bytes, in order
    string types;
    /// The messages
    vector<Message> messages;

    /// The CommandComplete tags
    vector<string> tags() const {
        vector<string> result;
        for (auto& m : messages)
            if (m.type == 'C') result.push_back(m.body.substr(0, m.body.size() - 1));
        return result;
    }
    /// The status byte of the last ReadyForQuery
    char status() const {
        for (auto m = messages.rbegin(); m != messages.rend(); ++m)
            if (m->type == 'Z') return m->body[0];
        return '?';
    }
    /// "SQLSTATE message" of the first ErrorResponse
    string error() const {
        for (auto& m : messages)
            if (m.type == 'E') {
                map<char, string> fields;
                for (size_t position = 0; position < m.body.size() && m.body[position];) {
                    char code = m.body[position++];
                    auto end = m.body.find('\0', position);
                    fields[code] = m.body.substr(position, end - position);
                    position = end + 1;
                }
                return fields['C'] + " " + fields['M'];
            }
        return "";
    }
    /// The DataRows
    vector<vector<Field>> rows() const {
        vector<vector<Field>> result;
        for (auto& m : messages)
            if (m.type == 'D') result.push_back(decodeDataRow(m.body));
        return result;
    }
};
//---------------------------------------------------------------------------
/// A connection in state Ready over an in-memory database, with the
/// executor and the query-message handlers installed
class QueryExecutorTest : public ::testing::Test {
    protected:
    Database database{nullptr};
    Session session;
    Transaction transaction{&database, &session};
    Authentication authentication;
    AsyncConnection connection;
    unique_ptr<PgConnectionState> state;
    unique_ptr<QueryExecutor> executor;
    unique_ptr<PgQueryMessages> handler;
    StringOutputStream timing;
    StringOutputStream trace;
    /// The receive buffer of the current message
    string receive;

    void SetUp() override {
        database.createInMemory();
        state = make_unique<PgConnectionState>(connection, &authentication, &transaction, &session);
        state->setTrace(&trace, true);
        state->setState(PgConnectionState::Ready);
        executor = make_unique<QueryExecutor>(weak_ptr<void>(), state->getResponsePool());
        handler = make_unique<PgQueryMessages>(*executor);
        handler->setTimingLog(&timing);
        state->setQueryHandler(handler.get());
    }
    void TearDown() override {
        executor.reset();
        handler.reset();
        state.reset();
        {
            TransactionContextScope scope(&transaction);
            transaction.rollbackBlock();
        }
        shutdownScheduler();
    }

    /// Hands one framed message to the state machine and waits for its
    /// answer; the state machine must continue behind the message
    Answer exchange(char type, const string& body) {
        receive.assign(1, type);
        receive.append(4, '\0');
        storeNetwork32(receive.data() + 1, static_cast<uint32_t>(body.size() + 4));
        receive += body;
        connection.expectResume();
        {
            TransactionContextScope scope(&transaction);
            state->processMessage(receive.data(), receive.size());
        }
        EXPECT_TRUE(connection.waitForResume()) << "no answer";
        Answer answer;
        answer.messages = decodeMessages(connection.take());
        for (auto& m : answer.messages) answer.types += m.type;
        return answer;
    }
    /// A simple Query
    Answer query(const string& text) { return exchange('Q', text + '\0'); }
    /// Creates a table through the catalog, with its mapped storage
    void createTable(const char* name, vector<TableColumn> columns) { statementtest::createMappedTable(transaction, name, std::move(columns)); }
};
//---------------------------------------------------------------------------
/// A nullable integer column
TableColumn integerColumn(const char* name) { return catalogtest::column(name, typeword::make(SqlTypeId::Integer, 0, 0, true)); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(QueryExecutorTest, SelectOneHasTheWholeSequence) {
    auto answer = query("SELECT 1 AS one");
    EXPECT_EQ(answer.types, "TDCZ");
    ASSERT_EQ(answer.messages.size(), 4u);
    EXPECT_EQ((vector<pair<string, int32_t>>{{"one", 23}}), decodeRowDescription(answer.messages[0].body));
    EXPECT_EQ((vector<vector<Field>>{{"1"}}), answer.rows());
    EXPECT_EQ((vector<string>{"SELECT 1"}), answer.tags());
    EXPECT_EQ(answer.status(), 'I');
    EXPECT_EQ(state->getState(), PgConnectionState::Ready);
    // The timing line names the rows and the five phases
    EXPECT_EQ(timing.str().rfind("1 row (", 0), 0u) << timing.str();
    EXPECT_NE(timing.str().find(" s transmission)\n"), string::npos) << timing.str();
    EXPECT_NE(trace.str().find("<- Query: SELECT 1 AS one\n"), string::npos);
    EXPECT_NE(trace.str().find("-> CommandComplete: SELECT 1\n"), string::npos);
}
//---------------------------------------------------------------------------
TEST_F(QueryExecutorTest, RowsWithNullsAndNoRows) {
    createTable("t", {integerColumn("a")});
    auto answer = query("SELECT x, NULLIF(x, 2) AS y FROM (VALUES (1), (2), (3)) v(x)");
    EXPECT_EQ(answer.types, "TDDDCZ") << answer.error();
    ASSERT_FALSE(answer.messages.empty());
    EXPECT_EQ((vector<pair<string, int32_t>>{{"x", 23}, {"y", 23}}), decodeRowDescription(answer.messages[0].body));
    EXPECT_EQ((vector<vector<Field>>{{"1", "1"}, {"2", nullopt}, {"3", "3"}}), answer.rows());
    EXPECT_EQ((vector<string>{"SELECT 3"}), answer.tags());
    // No rows: the RowDescription still comes first
    answer = query("SELECT a FROM t WHERE a > 5");
    EXPECT_EQ(answer.types, "TCZ") << answer.error();
    EXPECT_EQ((vector<string>{"SELECT 0"}), answer.tags());
    EXPECT_NE(timing.str().find("\n0 rows ("), string::npos) << timing.str();
}
//---------------------------------------------------------------------------
TEST_F(QueryExecutorTest, InsertAnswersWithItsCount) {
    createTable("t", {integerColumn("a")});
    auto answer = query("INSERT INTO t VALUES (1), (2), (NULL)");
    EXPECT_EQ(answer.types, "CZ");
    EXPECT_EQ((vector<string>{"INSERT 0 3"}), answer.tags());
    EXPECT_EQ(answer.status(), 'I');
    answer = query("SELECT a FROM t");
    EXPECT_EQ((vector<vector<Field>>{{"1"}, {"2"}, {nullopt}}), answer.rows()) << answer.error();
    // SET is counted too
    answer = query("SET search_path = public");
    EXPECT_EQ(answer.types, "CZ");
    EXPECT_EQ((vector<string>{"SET 0"}), answer.tags());
}
//---------------------------------------------------------------------------
TEST_F(QueryExecutorTest, ErrorsKeepTheConnectionUsable) {
    struct Case {
        const char* text;
        const char* error;
    };
    for (auto& c : vector<Case>{
             {"SELECT 10 / x FROM (VALUES (1), (0)) v(x)", "22012 division by zero"},
             {"SELECT 1; SELECT 2", "0A000 single query required"},
             {";", "0A000 single query required"},
             {"SELEC 1", "42601"},
             {"SELECT * FROM missing", "42P01"},
         }) {
        SCOPED_TRACE(c.text);
        auto answer = query(c.text);
        EXPECT_EQ(answer.types, "EZ");
        EXPECT_EQ(answer.error().rfind(c.error, 0), 0u) << answer.error();
        EXPECT_EQ(answer.status(), 'I');
        EXPECT_EQ(state->getState(), PgConnectionState::Ready);
        // The job lock was released and the transaction rolled back
        answer = query("SELECT 2");
        EXPECT_EQ(answer.types, "TDCZ");
        EXPECT_EQ((vector<vector<Field>>{{"2"}}), answer.rows());
    }
    EXPECT_EQ(trace.str().find("-> ERROR: 22012: division by zero\n") != string::npos, true) << trace.str();
}
//---------------------------------------------------------------------------
TEST_F(QueryExecutorTest, TransactionBlocksReportTheirStatus) {
    createTable("t", {integerColumn("a")});
    auto answer = query("BEGIN");
    EXPECT_EQ(answer.types, "CZ");
    EXPECT_EQ((vector<string>{"BEGIN"}), answer.tags());
    EXPECT_EQ(answer.status(), 'T');
    EXPECT_EQ(query("INSERT INTO t VALUES (7)").status(), 'T');
    EXPECT_EQ(query("SELECT a FROM t").rows(), (vector<vector<Field>>{{"7"}}));
    answer = query("COMMIT");
    EXPECT_EQ((vector<string>{"COMMIT"}), answer.tags());
    EXPECT_EQ(answer.status(), 'I');

    // A failure aborts the block until ROLLBACK
    EXPECT_EQ(query("BEGIN").status(), 'T');
    EXPECT_EQ(query("INSERT INTO t VALUES (8)").status(), 'T');
    answer = query("SELECT 1 / (SELECT 0)");
    EXPECT_EQ(answer.types, "EZ");
    EXPECT_EQ(answer.status(), 'E');
    answer = query("SELECT 1");
    EXPECT_EQ(answer.error().substr(0, 5), "25P02");
    EXPECT_EQ(answer.status(), 'E');
    answer = query("ROLLBACK");
    EXPECT_EQ((vector<string>{"ROLLBACK"}), answer.tags());
    EXPECT_EQ(answer.status(), 'I');
    EXPECT_EQ(query("SELECT a FROM t").rows(), (vector<vector<Field>>{{"7"}}));
}
//---------------------------------------------------------------------------
TEST_F(QueryExecutorTest, PrepareAndExecuteAnswerAsThePreparedStatement) {
    auto answer = query("PREPARE p(integer) AS SELECT $1 + 1 AS n");
    EXPECT_EQ(answer.types, "CZ") << answer.error();
    EXPECT_EQ((vector<string>{"PREPARE"}), answer.tags());
    for (int round = 0; round < 2; ++round) {
        answer = query("EXECUTE p(" + to_string(41 + round) + ")");
        EXPECT_EQ(answer.types, "TDCZ") << answer.error();
        EXPECT_EQ((vector<vector<Field>>{{to_string(42 + round)}}), answer.rows());
        EXPECT_EQ((vector<string>{"SELECT 1"}), answer.tags());
    }
    EXPECT_EQ(query("EXECUTE missing").error().substr(0, 5), "26000");
    EXPECT_EQ(query("SELECT 3").rows(), (vector<vector<Field>>{{"3"}}));
}
//---------------------------------------------------------------------------
TEST_F(QueryExecutorTest, CopyToStdoutSendsOneCopyDataPerLine) {
    createTable("t", {integerColumn("a"), catalogtest::column("b", typeword::make(SqlTypeId::Text, 0, 0, true))});
    createTable("e", {integerColumn("a")});
    EXPECT_EQ(query("INSERT INTO t VALUES (1, 'x'), (2, NULL), (3, 'say \"hi\", ok')").error(), "");
    struct Case {
        const char* text;
        const char* types;
        vector<string> lines;
        const char* tag;
    };
    for (auto& c : vector<Case>{
             {"COPY t TO STDOUT", "HdddcCZ", {"1\tx\n", "2\t\\N\n", "3\tsay \"hi\", ok\n"}, "COPY 3"},
             {"COPY t TO STDOUT WITH (FORMAT csv, HEADER)", "HddddcCZ", {"a,b\n", "1,x\n", "2,\n", "3,\"say \"\"hi\"\", ok\"\n"}, "COPY 3"},
             {"COPY (SELECT a FROM t WHERE a > 5) TO STDOUT WITH (FORMAT csv, HEADER)", "HdcCZ", {"a\n"}, "COPY 0"},
             {"COPY (SELECT a FROM t WHERE a > 5) TO STDOUT", "HcCZ", {}, "COPY 0"},
             {"COPY e TO STDOUT (FORMAT csv, HEADER)", "HdcCZ", {"a\n"}, "COPY 0"},
             {"COPY e TO STDOUT", "HcCZ", {}, "COPY 0"},
             {"COPY (SELECT a * 10 AS x FROM t WHERE a = 2) TO STDOUT (FORMAT csv)", "HdcCZ", {"20\n"}, "COPY 1"},
         }) {
        SCOPED_TRACE(c.text);
        auto answer = query(c.text);
        EXPECT_EQ(answer.types, c.types) << answer.error();
        vector<string> lines;
        for (auto& m : answer.messages)
            if (m.type == 'd') lines.push_back(m.body);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(answer.tags(), vector<string>{c.tag});
        // The CopyOutResponse announces the columns in text format
        ASSERT_FALSE(answer.messages.empty());
        auto& head = answer.messages[0].body;
        ASSERT_GE(head.size(), 3u);
        EXPECT_EQ(head[0], 0);
        uint16_t columns = static_cast<uint16_t>((uint8_t(head[1]) << 8) | uint8_t(head[2]));
        EXPECT_EQ(head.size(), 3u + 2u * columns);
        EXPECT_EQ(answer.status(), 'I');
    }
    EXPECT_NE(timing.str().find("3 rows ("), string::npos) << timing.str();
}
//---------------------------------------------------------------------------
TEST_F(QueryExecutorTest, CopyToStdoutOfALargeTableStreamsThroughTheQueue) {
    createTable("big", {integerColumn("a"), catalogtest::column("s", typeword::make(SqlTypeId::Text, 0, 0, true))});
    for (int batch = 0; batch < 32; ++batch) {
        string values;
        for (int row = batch * 1000; row < (batch + 1) * 1000; ++row) values += (row % 1000 ? ", (" : "(") + to_string(row) + ", 'some text to make the lines longer than a few bytes')";
        ASSERT_EQ(query("INSERT INTO big VALUES " + values).error(), "");
    }
    auto answer = query("COPY big TO STDOUT (FORMAT csv, HEADER)");
    ASSERT_EQ(answer.error(), "");
    EXPECT_GT(connection.getChunkWrites(), 0u) << "more than one stream of output";
    ASSERT_GE(answer.types.size(), 4u);
    EXPECT_EQ(answer.types.substr(answer.types.size() - 3), "cCZ");
    EXPECT_EQ(answer.types[0], 'H');
    vector<int> values;
    for (size_t index = 1; index + 3 < answer.messages.size(); ++index) {
        auto& m = answer.messages[index];
        ASSERT_EQ(m.type, 'd');
        if (index == 1) {
            EXPECT_EQ(m.body, "a,s\n");
            continue;
        }
        values.push_back(stoi(m.body.substr(0, m.body.find(','))));
    }
    sort(values.begin(), values.end());
    ASSERT_EQ(values.size(), 32000u);
    for (int i = 0; i < 32000; ++i) ASSERT_EQ(values[static_cast<size_t>(i)], i);
    EXPECT_EQ(answer.tags(), vector<string>{"COPY 32000"});
}
//---------------------------------------------------------------------------
TEST_F(QueryExecutorTest, CopyFromStdinLoadsTheCollectedData) {
    createTable("t", {integerColumn("a"), catalogtest::column("b", typeword::make(SqlTypeId::Text, 0, 0, true)), integerColumn("c")});
    auto answer = query("COPY t FROM STDIN");
    EXPECT_EQ(answer.types, "G") << answer.error();
    ASSERT_EQ(answer.messages.size(), 1u);
    EXPECT_EQ(answer.messages[0].body, string("\0\0\3\0\0\0\0\0\0", 9)) << "3 columns in text format";
    EXPECT_EQ(state->getState(), PgConnectionState::CopyInSimple);
    // The data in pieces that split lines; nothing is answered until CopyDone
    EXPECT_EQ(exchange('d', "1\tone\t10\n2\t").types, "");
    EXPECT_EQ(exchange('d', "\\N\t20\n3\tthree").types, "");
    EXPECT_EQ(exchange('d', "\t\\N\n").types, "");
    answer = exchange('c', "");
    EXPECT_EQ(answer.types, "CZ") << answer.error();
    EXPECT_EQ(answer.tags(), vector<string>{"COPY 3"});
    EXPECT_EQ(answer.status(), 'I');
    EXPECT_EQ(state->getState(), PgConnectionState::Ready);
    EXPECT_NE(trace.str().find("-> CopyInResponse\n"), string::npos);
    answer = query("SELECT a, b, c FROM t");
    EXPECT_EQ(answer.rows(), (vector<vector<Field>>{{"1", "one", "10"}, {"2", nullopt, "20"}, {"3", "three", nullopt}})) << answer.error();
    // CSV with quotes and NULLs through the same road; CopyDone without data loads nothing
    EXPECT_EQ(query("COPY t FROM STDIN WITH (FORMAT csv)").types, "G");
    EXPECT_EQ(exchange('d', "4,\"a \"\"quoted\"\", text\",\n5,,50\n").types, "");
    EXPECT_EQ(exchange('c', "").tags(), vector<string>{"COPY 2"});
    EXPECT_EQ(query("COPY t FROM STDIN").types, "G");
    EXPECT_EQ(exchange('c', "").tags(), vector<string>{"COPY 0"});
    answer = query("SELECT a, b, c FROM t WHERE a > 3");
    EXPECT_EQ(answer.rows(), (vector<vector<Field>>{{"4", "a \"quoted\", text", nullopt}, {"5", nullopt, "50"}})) << answer.error();
}
//---------------------------------------------------------------------------
TEST_F(QueryExecutorTest, FailedCopyInputLoadsNothingAndReleasesTheConnection) {
    createTable("t", {integerColumn("a")});
    struct Case {
        const char* name;
        char type;
        string body;
        const char* error;
    };
    for (auto& c : vector<Case>{
             {"CopyFail", 'f', string("client gave up\0", 15), "57014 COPY from stdin failed: client gave up"},
             {"malformed", 'c', "", "22P02"},
         }) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(query("COPY t FROM STDIN").types, "G");
        EXPECT_EQ(exchange('d', "1\n2\nthree\n").types, "");
        auto answer = exchange(c.type, c.body);
        EXPECT_EQ(answer.types, "EZ");
        EXPECT_EQ(answer.error().substr(0, strlen(c.error)), c.error) << answer.error();
        EXPECT_EQ(answer.status(), 'I');
        EXPECT_EQ(state->getState(), PgConnectionState::Ready);
        // Nothing was loaded, and the next statement gets the job lock
        EXPECT_EQ(query("SELECT a FROM t").types, "TCZ");
    }
    // Inside a block, a failed COPY fails the block; ROLLBACK leaves it
    EXPECT_EQ(query("BEGIN").types, "CZ");
    EXPECT_EQ(query("COPY t FROM STDIN").types, "G");
    auto answer = exchange('f', string("stop\0", 5));
    EXPECT_EQ(answer.status(), 'E') << answer.error();
    EXPECT_EQ(query("ROLLBACK").status(), 'I');
    EXPECT_EQ(query("SELECT 4").rows(), (vector<vector<Field>>{{"4"}}));
}
//---------------------------------------------------------------------------
TEST_F(QueryExecutorTest, CopyThatFailsBeforeItsDataReleasesTheJob) {
    createTable("t", {integerColumn("a")});
    // Refused in the analysis and in the preparation: no CopyInResponse, no COPY state
    EXPECT_EQ(query("BEGIN").types, "CZ");
    EXPECT_EQ(query("SELECT 1 / 0").error().substr(0, 5), "22012");
    auto answer = query("COPY t FROM STDIN");
    EXPECT_EQ(answer.types, "EZ");
    EXPECT_EQ(answer.error().substr(0, 5), "25P02") << answer.error();
    EXPECT_EQ(state->getState(), PgConnectionState::Ready);
    EXPECT_EQ(query("ROLLBACK").status(), 'I');
    answer = query("COPY missing FROM STDIN");
    EXPECT_EQ(answer.types, "EZ");
    EXPECT_EQ(query("SELECT 4").rows(), (vector<vector<Field>>{{"4"}}));
    // A CopyData outside a COPY is a protocol violation
    EXPECT_EQ(exchange('d', "1\n").error().substr(0, 5), "08P01");
}
//---------------------------------------------------------------------------
TEST_F(QueryExecutorTest, PerfEventsSerializeAndReleaseTheirLock) {
    Setting* perf = findSetting("perfevent");
    ASSERT_NE(perf, nullptr);
    ASSERT_TRUE(perf->set("true"));
    // Every job stops the counters and releases the process-wide lock, also after a failure
    EXPECT_EQ(query("SELECT 1").types, "TDCZ");
    EXPECT_EQ(query("SELECT 1 / (SELECT 0)").types, "EZ");
    EXPECT_EQ(query("BEGIN").types, "CZ");
    EXPECT_EQ(query("ROLLBACK").types, "CZ");
    EXPECT_EQ(query("SELECT 2").types, "TDCZ");
    perf->reset();
    // Four timing lines, each closed
    auto text = timing.str();
    EXPECT_EQ(count(text.begin(), text.end(), '\n'), 4) << text;
    EXPECT_NE(text.find("\nBEGIN ("), string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text[text.size() - 2], ')');
}
//---------------------------------------------------------------------------
TEST_F(QueryExecutorTest, AJobMayHoldTheLastHandleOfItsConnection) {
    // The connection owns its executor; the job keeps the connection alive
    // and is the last to let it go, on a worker thread
    struct OwningConnection {
        unique_ptr<QueryExecutor> executor;
        promise<void>* destroyed;
        ~OwningConnection() {
            executor.reset();
            destroyed->set_value();
        }
    };
    promise<void> destroyed;
    promise<string> answered;
    auto owner = make_shared<OwningConnection>();
    owner->destroyed = &destroyed;
    owner->executor = make_unique<QueryExecutor>(weak_ptr<void>(owner), state->getResponsePool());
    {
        TransactionContextScope scope(&transaction);
        owner->executor->executeSimpleQuery(
            session, "SELECT 5", [](ChunkedBuffer chunk, ResultQueue::Completion written) { chunk.clear(); written(); },
            [&answered](QueryResponse response) {
                answered.set_value(bytesOf(response.pendingOutput));
                response.pendingOutput.clear();
            },
            [&answered](const RuntimeException& error) { answered.set_value(error.what()); });
    }
    owner.reset();
    auto answer = answered.get_future();
    ASSERT_EQ(answer.wait_for(chrono::minutes(1)), future_status::ready);
    auto messages = decodeMessages(answer.get());
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(decodeDataRow(messages[1].body), (vector<Field>{"5"}));
    EXPECT_EQ(destroyed.get_future().wait_for(chrono::minutes(1)), future_status::ready);
}
//---------------------------------------------------------------------------
TEST_F(QueryExecutorTest, CommandTagsByKindAndCount) {
    struct Case {
        uint32_t kind;
        int32_t count;
        const char* tag;
    };
    for (auto& c : vector<Case>{
             {statementkind::Insert, 5, "INSERT 0 5"},
             {statementkind::Insert, 0, "INSERT 0 0"},
             {statementkind::Select, 5, "SELECT 5"},
             {statementkind::Update, 0, "UPDATE 0"},
             {statementkind::CreateTable, -1, "CREATE TABLE"},
             {statementkind::CreateContinuousView, -1, "CREATE VIEW"},
             {statementkind::RollbackTo, -1, "ROLLBACK TO"},
             {statementkind::Visualize, 2, "VISUALIZE 2"},
         }) {
        SCOPED_TRACE(c.tag);
        QueryResponse response(state->getResponsePool(), c.count, c.kind, "", QueryResponse::Timings{});
        connection.expectResume();
        PgQueryMessages::sendReadyForQuery(*state, response, state->newResponse());
        auto messages = decodeMessages(connection.take());
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].type, 'C');
        EXPECT_EQ(messages[0].body, string(c.tag) + '\0');
        EXPECT_EQ(messages[1].type, 'Z');
    }
    // The timing line: the tag without a count, else the rows
    QueryResponse tagged(state->getResponsePool(), -1, statementkind::CreateTable, " extra", QueryResponse::Timings{0.5, 0, 0, 0, 0});
    handler->logStatementTiming(tagged);
    QueryResponse one(state->getResponsePool(), 1, statementkind::Delete, "", QueryResponse::Timings{});
    handler->logStatementTiming(one);
    EXPECT_EQ(timing.str().substr(0, 22), "CREATE TABLE (0.500000");
    EXPECT_NE(timing.str().find(" s transmission extra)\n1 row ("), string::npos) << timing.str();
}
//---------------------------------------------------------------------------
TEST_F(QueryExecutorTest, EmptyQueryAndRefusedMessages) {
    auto answer = query("");
    EXPECT_EQ(answer.types, "IZ");
    EXPECT_EQ(answer.status(), 'I');
    EXPECT_TRUE(timing.str().empty()) << "no statement ran";
    // Blanks are a text without a statement
    EXPECT_EQ(query("  ").error(), "0A000 single query required");
    // The extended protocol is refused, and the connection closes
    answer = exchange('P', string("\0SELECT 1\0\0\0", 12));
    EXPECT_EQ(answer.types, "E");
    EXPECT_EQ(answer.error().substr(0, 5), "0A000");
    EXPECT_EQ(state->getNext(), nullptr);
}
//---------------------------------------------------------------------------
TEST_F(QueryExecutorTest, LargeResultsStreamThroughTheQueueAndFailuresStopThem) {
    createTable("big", {integerColumn("a"), catalogtest::column("s", typeword::make(SqlTypeId::Text, 0, 0, true))});
    for (int batch = 0; batch < 64; ++batch) {
        string values;
        for (int row = batch * 1000; row < (batch + 1) * 1000; ++row) values += (row % 1000 ? ", (" : "(") + to_string(row) + ", 'some text to make the rows longer than a few bytes')";
        auto answer = query("INSERT INTO big VALUES " + values);
        ASSERT_EQ((vector<string>{"INSERT 0 1000"}), answer.tags()) << answer.error();
    }
    // 64000 rows of about 70 bytes: more than one buffer
    auto answer = query("SELECT a, s FROM big");
    EXPECT_EQ((vector<string>{"SELECT 64000"}), answer.tags()) << answer.error();
    EXPECT_EQ(answer.types.front(), 'T');
    EXPECT_EQ(answer.types.find('T', 1), string::npos);
    auto rows = answer.rows();
    ASSERT_EQ(rows.size(), 64000u);
    vector<int> numbers;
    for (auto& row : rows) numbers.push_back(stoi(*row[0]));
    sort(numbers.begin(), numbers.end());
    for (int index = 0; index < 64000; ++index) ASSERT_EQ(numbers[index], index);
    EXPECT_GT(connection.getChunkWrites(), 0u);
    // A failure in the middle: ErrorResponse and ReadyForQuery end the answer
    answer = query("SELECT 1000000 / (a - 50000), s FROM big");
    ASSERT_GE(answer.types.size(), 2u);
    EXPECT_EQ(answer.types.substr(answer.types.size() - 2), "EZ");
    EXPECT_EQ(answer.types.find('C'), string::npos);
    EXPECT_EQ(answer.error().substr(0, 5), "22012");
    answer = query("SELECT a FROM big WHERE a < 3");
    EXPECT_EQ(answer.rows().size(), 3u) << answer.error();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
