/*
 * Drives the server's query protocol without a socket: a test frames a client message, hands it to
 * the connection state machine over an in-memory database, and checks the decoded reply, the
 * timing log and the trace. The work may finish on a worker thread, so the fake connection
 * collects the written bytes under a mutex and wakes the test thread on a complete send or a
 * resume. Messages go through one at a time, while tables, prepared statements, portals and the
 * transaction block carry over between the exchanges of a test. The extended-query fixture adds
 * builders for the single protocol messages; after an error reply, a Sync has to go out before
 * further messages are answered.
 */
#include "ResultTestSupport.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/Setting.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/InMemoryDatabase.hpp"
#include "rts/execution/Statement.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/transaction/Transaction.hpp"
#include "test/rts/database/CatalogTestSupport.hpp"
#include "test/rts/statement/StatementTestSupport.hpp"
#include "tools/server/Authentication.hpp"
#include "tools/server/PgConnectionPort.hpp"
#include "tools/server/PgConnectionState.hpp"
#include "tools/server/PgQueryMessages.hpp"
#include "tools/server/PgTypeMapping.hpp"
#include "tools/server/QueryExecutor.hpp"
#include "tools/server/pgMessages/Regular.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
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
    // Counts as a resume as well: a complete response ends an exchange, so the waiting test thread
    // wakes here without a separate resume call. The bytes are appended under the lock before the
    // flag is set, so whoever sees the flag also sees the whole response. The completion argument
    // is not used.
    void send(ChunkedBuffer buffer, AfterWrite) override {
        lock_guard lock(guard);
        written += bytesOf(buffer);
        buffer.clear();
        resumed = true;
        resumedSignal.notify_all();
    }
    // Records one piece of a streamed result and reports it as written. Unlike send, it leaves the
    // resumed flag alone, so a test does not wake in the middle of an answer and decode half of
    // it.
    void sendChunk(ChunkedBuffer chunk, Callback<void()> done) override {
        {
            // This scope ends before the completions run. A completion may come straight back into
            // send or sendChunk on the same thread, and the mutex is not recursive, so holding it
            // further down would deadlock.
            lock_guard lock(guard);
            written += bytesOf(chunk);
            ++chunkWrites;
        }
        chunk.clear();
        // As a socket's completion, never inside the call that started the
        // write: the outermost call runs the completions one after another
        thread_local std::vector<Callback<void()>>* completions = nullptr;
        // A non-null pointer means that a sendChunk further up this thread's stack is already
        // running completions. The new one is queued for that loop and the call returns, so a long
        // result does not add stack depth with each chunk. The pointer is thread-local, so workers
        // on different threads keep separate queues.
        if (completions) {
            completions->push_back(std::move(done));
            return;
        }
        std::vector<Callback<void()>> pending;
        pending.push_back(std::move(done));
        completions = &pending;
        // The size is read again in each round because a completion may append to the vector. With
        // one entry at the start, a completion that sends another chunk makes it two, and the loop
        // goes on until a round adds none. The callback is moved out before it is called, since an
        // append can reallocate the vector beneath it.
        for (size_t index = 0; index < pending.size(); ++index) {
            Callback<void()> next = std::move(pending[index]);
            next();
        }
        // Has to happen before the local vector goes away; otherwise the next sendChunk on this
        // thread would take the nested path and append to a dead object.
        completions = nullptr;
    }
    // Wakes the test without adding bytes. This is how an exchange ends for a message that gets no
    // reply, such as CopyData during a COPY or a message discarded after an error: the wait
    // succeeds and the decoded answer is empty.
    void resume() override {
        lock_guard lock(guard);
        resumed = true;
        resumedSignal.notify_all();
    }
    bool offersSSL() const override { return false; }

    /// Forgets the last resume before a message is handed over
    void expectResume() {
        // Goes before the message is handed over, not after: the reply may arrive on a worker
        // before the test thread starts to wait, and clearing the flag then would lose it. Without
        // the reset, the wait would return at once on the flag left by the previous message.
        lock_guard lock(guard);
        resumed = false;
    }
    /// Waits for the resume; false after a minute without one
    bool waitForResume() {
        // The predicate is tested before sleeping and after each wake-up, so a resume that came
        // before the wait is still noticed and a spurious wake-up does not end it. The result is
        // false if the flag is still unset when the minute is over.
        unique_lock lock(guard);
        return resumedSignal.wait_for(lock, chrono::minutes(1), [this] { return resumed; });
    }
    /// Takes the bytes written so far
    string take() {
        // The return value is built while the lock is still held, since the guard is destroyed
        // after it. A write from another thread therefore cannot overlap with the move.
        lock_guard lock(guard);
        return std::move(written);
    }
    /// The number of chunk writes
    unsigned getChunkWrites() {
        // A running total since the connection was made; expectResume and take do not reset it. A
        // value above zero says that some statement of the test so far sent part of its output
        // ahead of the final response.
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
        // The message body ends in a NUL that is cut off here, so the body "SELECT 1" plus NUL
        // gives the tag "SELECT 1". An answer without a CommandComplete gives an empty vector,
        // which lets a test tell a missing tag from a wrong one.
        vector<string> result;
        for (auto& m : messages)
            if (m.type == 'C') result.push_back(m.body.substr(0, m.body.size() - 1));
        return result;
    }
    /// The status byte of the last ReadyForQuery
    char status() const {
        // Searches from the back and yields '?' when there is no ReadyForQuery, as for
        // extended-query messages before Sync. The protocol's own values are 'I' for idle, 'T' for
        // inside a transaction block and 'E' for a failed block.
        for (auto m = messages.rbegin(); m != messages.rend(); ++m)
            if (m->type == 'Z') return m->body[0];
        return '?';
    }
    /// "SQLSTATE message" of the first ErrorResponse
    string error() const {
        for (auto& m : messages)
            if (m.type == 'E') {
                // The body is a run of fields, each a code byte and a NUL-terminated text, closed
                // by a zero byte in place of a code. With "C22012" NUL "Mdivision by zero" NUL
                // NUL, the loop stores two fields and stops at the last byte, and the result is
                // "22012 division by zero".
                map<char, string> fields;
                for (size_t position = 0; position < m.body.size() && m.body[position];) {
                    char code = m.body[position++];
                    auto end = m.body.find('\0', position);
                    fields[code] = m.body.substr(position, end - position);
                    position = end + 1;
                }
                // Indexing the map turns an absent field into an empty text, so the blank is there
                // in any case. Callers that care about the SQLSTATE alone compare the first five
                // characters; an answer without an error gives an empty string instead.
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
    // The declaration order matters: the transaction takes the addresses of the database and the
    // session, so both are built before it and, as members are destroyed in reverse, outlive it.
    test::InMemoryDatabase database;
    Session session;
    Transaction transaction{&database, &session};
    Authentication authentication;
    AsyncConnection connection;
    unique_ptr<PgConnectionState> state;
    unique_ptr<QueryExecutor> executor;
    unique_ptr<PgQueryMessages> handler;
    // Timing and trace text pile up over the whole test, since no exchange clears them. Checks
    // therefore search for a line, or count lines, rather than compare the text with that of the
    // last statement.
    StringOutputStream timing;
    StringOutputStream trace;
    /// The receive buffer of the current message
    string receive;

    // Builds the chain from the state outward: the executor needs the state's response pool, the
    // handler needs the executor, and the state is told of the handler last. Setting the state to
    // Ready skips start-up and password exchange, so the first message can be a query.
    void SetUp() override {
        state = make_unique<PgConnectionState>(connection, &authentication, &transaction, &session);
        state->setTrace(&trace, true);
        state->setState(PgConnectionState::Ready);
        // The owner handle is empty because the fixture holds the executor itself and waits for
        // the reply in each exchange. The test with an owning connection passes a real weak handle
        // instead.
        executor = make_unique<QueryExecutor>(weak_ptr<void>(), state->getResponsePool());
        handler = make_unique<PgQueryMessages>(*executor);
        handler->setTimingLog(&timing);
        state->setQueryHandler(handler.get());
    }
    // The executor goes first, as it was built on the response pool taken from the state, and the
    // state goes last of the three. The rollback then ends a block that a test may have left open,
    // inside a context scope of its own, and the scheduler is stopped once no connection object is
    // left to start work.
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
        // Writes the type byte and four placeholder bytes, then puts the length over the
        // placeholders. The length counts itself and the body but not the type: query("SELECT 1")
        // has a body of 9 bytes with its NUL, so the length is 13 and the buffer holds 14 bytes.
        // The buffer is a member because the state machine gets a pointer into it, which stays
        // valid until the next exchange.
        receive.assign(1, type);
        receive.append(4, '\0');
        storeNetwork32(receive.data() + 1, static_cast<uint32_t>(body.size() + 4));
        receive += body;
        connection.expectResume();
        {
            // The transaction context is installed on this thread just for the handover and is
            // gone before the wait starts.
            TransactionContextScope scope(&transaction);
            state->processMessage(receive.data(), receive.size());
        }
        // An expectation and not an assertion, because the fatal GoogleTest macros cannot be used
        // in a function that returns a value. After a timeout the function goes on and returns
        // whatever was written until then.
        EXPECT_TRUE(connection.waitForResume()) << "no answer";
        Answer answer;
        answer.messages = decodeMessages(connection.take());
        // Condenses the reply into a string that a test can compare in one step: RowDescription,
        // one DataRow, CommandComplete and ReadyForQuery become "TDCZ".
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
/// Do the first fields of the rows hold 0, 1, 2, ... in some order?
bool numbersFromZero(const vector<vector<Field>>& rows) {
    // Sorts first, so the order in which rows arrive does not matter. A gap or a duplicate shows
    // as a mismatch: 0, 1, 1 fails at index 2. No rows at all count as a match, so callers check
    // the row count before. The first field must not be NULL, since it is dereferenced unchecked.
    vector<int> numbers;
    for (auto& row : rows) numbers.push_back(stoi(*row[0]));
    sort(numbers.begin(), numbers.end());
    for (size_t index = 0; index < numbers.size(); ++index)
        if (numbers[index] != static_cast<int>(index)) return false;
    return true;
}
/// A NUL-terminated string field
string field(const string& text) { return text + '\0'; }
/// A 16-bit integer in network order
string int16(int value) {
    // The cast wraps negative values into two's complement, so -1 becomes the bytes FF FF. The
    // test of unknown result formats relies on this to send the code -1.
    string bytes(2, '\0');
    storeNetwork16(bytes.data(), static_cast<uint16_t>(value));
    return bytes;
}
/// A 32-bit integer in network order
string int32(int32_t value) {
    // A value of -1 gives four FF bytes, which Bind uses as the length of a NULL value.
    string bytes(4, '\0');
    storeNetwork32(bytes.data(), static_cast<uint32_t>(value));
    return bytes;
}
/// A string of the given bytes
string raw(initializer_list<unsigned> bytes) {
    // Takes numbers instead of a string literal because the values often contain zero bytes, at
    // which a string built from a plain literal would end. A number above 255 would be cut to its
    // lowest byte.
    string result;
    for (unsigned byte : bytes) result.push_back(static_cast<char>(byte));
    return result;
}
/// The format codes of a RowDescription body
vector<int16_t> decodeFormatCodes(const string& body) {
    // Each column is a NUL-terminated name followed by 18 fixed bytes, of which the last two are
    // the format code. For a first column named "a", the name starts at 2 and its NUL is at 3, so
    // the next column starts at 22 and the code is read at 20. Stepping by the name's own NUL is
    // needed because names differ in length.
    vector<int16_t> codes;
    uint16_t count = loadNetwork16(body.data());
    size_t position = 2;
    for (uint16_t index = 0; index < count; ++index) {
        position = body.find('\0', position) + 1 + 18;
        codes.push_back(static_cast<int16_t>(loadNetwork16(body.data() + position - 2)));
    }
    return codes;
}
/// The type OIDs of a ParameterDescription body
vector<int32_t> decodeParameterDescription(const string& body) {
    // After the 16-bit count, the type numbers follow as 32-bit values, so the one at index 1
    // starts at byte 6. They stand in parameter order: index 0 belongs to $1.
    vector<int32_t> oids;
    uint16_t count = loadNetwork16(body.data());
    for (uint16_t index = 0; index < count; ++index) oids.push_back(static_cast<int32_t>(loadNetwork32(body.data() + 2 + 4 * index)));
    return oids;
}
//---------------------------------------------------------------------------
/// The extended-query messages on the same connection
class ExtendedQueryTest : public QueryExecutorTest {
    public:
    /// Parse with the given parameter type OIDs
    Answer parse(const string& name, const string& text, const vector<int32_t>& oids = {}) {
        // Statement name, query text, then the number of declared types and the types themselves.
        // With no types given the count is 0, and the server has to infer each parameter.
        string body = field(name) + field(text) + int16(static_cast<int>(oids.size()));
        for (auto oid : oids) body += int32(oid);
        return exchange('P', body);
    }
    /// Bind of text values (none for NULL), with the parameter and result format codes given
    Answer bind(const string& portal, const string& statement, const vector<optional<string>>& values, const vector<int>& formats = {}, const vector<int>& resultFormats = {}) {
        // The counts follow the protocol's rule for format codes: none means text for all values,
        // one code applies to all of them, and otherwise there is one per value. The helper writes
        // what it is given without checking, so tests can also send counts that do not match.
        string body = field(portal) + field(statement) + int16(static_cast<int>(formats.size()));
        for (auto format : formats) body += int16(format);
        body += int16(static_cast<int>(values.size()));
        // A value is its length and its bytes; NULL is the length -1 with nothing behind it. An
        // empty string has length 0 and so stays distinct from NULL.
        for (auto& value : values) body += value ? int32(static_cast<int32_t>(value->size())) + *value : int32(-1);
        body += int16(static_cast<int>(resultFormats.size()));
        for (auto format : resultFormats) body += int16(format);
        return exchange('B', body);
    }
    /// Describe of a statement ('S') or portal ('P')
    Answer describe(char kind, const string& name) { return exchange('D', string(1, kind) + field(name)); }
    /// Execute with a row limit
    Answer execute(const string& portal, int32_t maxRows = 0) { return exchange('E', field(portal) + int32(maxRows)); }
    /// Close of a statement ('S') or portal ('P')
    Answer close(char kind, const string& name) { return exchange('C', string(1, kind) + field(name)); }
    /// Sync
    Answer sync() { return exchange('S', ""); }
    /// Bind, Execute and Sync of the unnamed portal: the rows of one run
    vector<vector<Field>> run(const string& statement, const vector<optional<string>>& values) {
        // Failures along the way are reported with the server's error text but do not stop the
        // helper, so the Sync still goes out and the connection returns to the point where the
        // next statement can start, even if Bind or Execute failed.
        auto bound = bind("", statement, values);
        EXPECT_EQ(bound.types, "2") << bound.error();
        auto executed = execute("");
        EXPECT_EQ(executed.types.find('E'), string::npos) << executed.error();
        EXPECT_EQ(executed.tags().size(), 1u);
        EXPECT_EQ(sync().types, "Z");
        return executed.rows();
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(QueryExecutorTest, SelectOneHasTheWholeSequence) {
    auto answer = query("SELECT 1 AS one");
    EXPECT_EQ(answer.types, "TDCZ");
    ASSERT_EQ(answer.messages.size(), 4u);
    // 23 is the PostgreSQL type number of integer. The other checks in this file name 20 for
    // bigint and 25 for text in the same way.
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
    // The newline in front shows that this line is not the first of the log, so the empty result
    // added a line of its own behind the three-row one.
    EXPECT_NE(timing.str().find("\n0 rows ("), string::npos) << timing.str();
}
//---------------------------------------------------------------------------
TEST_F(QueryExecutorTest, InsertAnswersWithItsCount) {
    createTable("t", {integerColumn("a")});
    auto answer = query("INSERT INTO t VALUES (1), (2), (NULL)");
    EXPECT_EQ(answer.types, "CZ");
    // The 0 in the tag is a fixed part of PostgreSQL's INSERT tag; the row count comes after it.
    // The row with NULL counts like the others.
    EXPECT_EQ((vector<string>{"INSERT 0 3"}), answer.tags());
    EXPECT_EQ(answer.status(), 'I');
    answer = query("SELECT a FROM t");
    EXPECT_EQ((vector<vector<Field>>{{"1"}, {"2"}, {nullopt}}), answer.rows()) << answer.error();
    // SET and SHOW answer their bare tags, which clients parse
    answer = query("SET search_path = public");
    EXPECT_EQ(answer.types, "CZ");
    EXPECT_EQ((vector<string>{"SET"}), answer.tags());
    answer = query("SHOW search_path");
    EXPECT_EQ(answer.types, "TDCZ");
    EXPECT_EQ((vector<string>{"SHOW"}), answer.tags());
}
//---------------------------------------------------------------------------
TEST_F(QueryExecutorTest, ErrorsKeepTheConnectionUsable) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The expected text is a prefix: rfind with position 0 matches at the start or not at all.
    // Some cases give the full message, others stop after the SQLSTATE, where the wording is left
    // open.
    for (auto& c : vector<Case>{
             {"SELECT 10 / x FROM (VALUES (1), (0)) v(x)", "22012 division by zero"},
             {"SELECT 1; SELECT 2", "0A000 single query required"},
             {";", "0A000 single query required"},
             {"SELEC 1", "42601"},
             {"SELECT * FROM missing", "42P01"},
         }) {
        SCOPED_TRACE(c.text);
        auto answer = query(c.text);
        // Also holds for the division over two rows, although the first one divides by 1 and
        // succeeds: an answer this small is not sent ahead, so no RowDescription or DataRow
        // precedes the error. The test with 64000 rows cannot demand this, as part of its output
        // may already be out.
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
    // The block goes from 'T' to 'E' here. Until ROLLBACK, further statements are refused with
    // 25P02, even a plain SELECT 1 that has nothing to do with the failure.
    answer = query("SELECT 1 / (SELECT 0)");
    EXPECT_EQ(answer.types, "EZ");
    EXPECT_EQ(answer.status(), 'E');
    answer = query("SELECT 1");
    EXPECT_EQ(answer.error().substr(0, 5), "25P02");
    EXPECT_EQ(answer.status(), 'E');
    answer = query("ROLLBACK");
    EXPECT_EQ((vector<string>{"ROLLBACK"}), answer.tags());
    EXPECT_EQ(answer.status(), 'I');
    // Shows both outcomes at once: 7 was committed by the first block and stays, while 8 was
    // inserted by the block that failed and is gone.
    EXPECT_EQ(query("SELECT a FROM t").rows(), (vector<vector<Field>>{{"7"}}));
}
//---------------------------------------------------------------------------
TEST_F(QueryExecutorTest, PrepareAndExecuteAnswerAsThePreparedStatement) {
    auto answer = query("PREPARE p(integer) AS SELECT $1 + 1 AS n");
    EXPECT_EQ(answer.types, "CZ") << answer.error();
    EXPECT_EQ((vector<string>{"PREPARE"}), answer.tags());
    // Two rounds with different arguments, 41 and 42, give 42 and 43. The second shows that the
    // prepared statement survives its first run and does not hold on to the earlier value.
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
    // In the type strings, 'H' is CopyOutResponse, 'd' one CopyData and 'c' CopyDone. A CSV header
    // travels as a CopyData of its own but is not counted in the tag: three rows with a header
    // give four 'd' and "COPY 3", and an empty table with a header still gives one 'd' and "COPY
    // 0".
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
        // The header is one format byte, a 16-bit column count and a 16-bit format per column, so
        // two columns make 7 bytes. The casts to uint8_t keep a byte of 128 or more from being
        // sign-extended into the count.
        uint16_t columns = static_cast<uint16_t>((uint8_t(head[1]) << 8) | uint8_t(head[2]));
        EXPECT_EQ(head.size(), 3u + 2u * columns);
        EXPECT_EQ(answer.status(), 'I');
    }
    EXPECT_NE(timing.str().find("3 rows ("), string::npos) << timing.str();
}
//---------------------------------------------------------------------------
TEST_F(QueryExecutorTest, CopyToStdoutPadsCharAsItPrints) {
    // char(n) values go out padded to n characters in both formats, as a
    // SELECT prints them; a cast to text drops the padding
    createTable("p", {integerColumn("a"), catalogtest::column("c", typeword::make(SqlTypeId::Char, 5, 0, true))});
    // The second value is one character in two bytes. Padding counts characters, so it gets four
    // blanks and ends up as 6 bytes, while 'ab' gets three and is 5 bytes long. The empty string
    // becomes five blanks, and NULL is not padded at all.
    ASSERT_EQ(query("INSERT INTO p VALUES (1, 'ab'), (2, '\xC3\xA9'), (3, ''), (4, NULL)").error(), "");
    struct Case {
        const char* text;
        vector<string> lines;
    };
    for (auto& c : vector<Case>{
             {"COPY p TO STDOUT", {"1\tab   \n", "2\t\xC3\xA9    \n", "3\t     \n", "4\t\\N\n"}},
             {"COPY p TO STDOUT (FORMAT csv)", {"1,ab   \n", "2,\xC3\xA9    \n", "3,     \n", "4,\n"}},
             {"COPY (SELECT c, c::text FROM p WHERE a < 3) TO STDOUT", {"ab   \tab\n", "\xC3\xA9    \t\xC3\xA9\n"}},
         }) {
        SCOPED_TRACE(c.text);
        auto answer = query(c.text);
        vector<string> lines;
        for (auto& m : answer.messages)
            if (m.type == 'd') lines.push_back(m.body);
        // Rows may arrive in any order, so the lines are sorted; the expected ones in the table
        // are written in sorted order. The comparison treats bytes as unsigned, which puts the
        // two-byte character behind 'ab'.
        sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, c.lines) << answer.error();
    }
}
//---------------------------------------------------------------------------
TEST_F(QueryExecutorTest, CopyToStdoutOfALargeTableStreamsThroughTheQueue) {
    createTable("big", {integerColumn("a"), catalogtest::column("s", typeword::make(SqlTypeId::Text, 0, 0, true))});
    for (int batch = 0; batch < 32; ++batch) {
        string values;
        // The first row of each batch has a number divisible by 1000 and gets no comma in front;
        // the others do. Batch 0 holds 0 to 999 and batch 31 ends at 31999, so the table has each
        // number from 0 to 31999 once.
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
    // Skips the CopyOutResponse at index 0 and stops before the last three messages, CopyDone,
    // CommandComplete and ReadyForQuery. Index 1 is the CSV header and the rest are data lines,
    // from which the number before the first comma is taken.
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
    // Stops the test when the count is wrong, so the loop below cannot read past the end. After
    // sorting, the value at each position must equal the position, which rules out lost and
    // repeated lines.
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
    // One byte for the text format, the column count 3 in two bytes and a two-byte zero per
    // column: 1 + 2 + 6 = 9. The length is spelled out because the literal starts with a NUL.
    EXPECT_EQ(answer.messages[0].body, string("\0\0\3\0\0\0\0\0\0", 9)) << "3 columns in text format";
    EXPECT_EQ(state->getState(), PgConnectionState::CopyInSimple);
    // The data in pieces that split lines; nothing is answered until CopyDone
    EXPECT_EQ(exchange('d', "1\tone\t10\n2\t").types, "");
    // The pieces only make sense joined: the "2" and tab that ended the previous one continue here
    // as NULL and 20, and "three" gets its last column from the next piece. An empty type string
    // means that the server took the data and resumed without writing.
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
    // Both NULLs come from empty unquoted fields: the first line ends in a comma, so its third
    // column is empty, and the second line has nothing between its two commas. Doubled quotes
    // inside a quoted field stand for one, and the comma in there does not split it.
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
        // The third line is no integer, yet the message is accepted without an answer, because the
        // data is just collected. With CopyDone it fails with 22P02 when it is loaded; with
        // CopyFail the reported error is the client's own text, under 57014.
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
    // Without a block the same CopyFail leads back to 'I', as checked above. Here the status has
    // to be 'E', and the ROLLBACK that follows must work although a COPY was just broken off.
    EXPECT_EQ(answer.status(), 'E') << answer.error();
    EXPECT_EQ(query("ROLLBACK").status(), 'I');
    EXPECT_EQ(query("SELECT 4").rows(), (vector<vector<Field>>{{"4"}}));
}
//---------------------------------------------------------------------------
TEST_F(QueryExecutorTest, CopyThatFailsBeforeItsDataReleasesTheJob) {
    createTable("t", {integerColumn("a")});
    // Refused in the analysis and in the preparation: no CopyInResponse, no COPY state
    EXPECT_EQ(query("BEGIN").types, "CZ");
    // Puts the block into its failed state, so the COPY after it is refused with 25P02 before the
    // server asks for data. If it still entered the COPY state, the ROLLBACK below would arrive
    // where CopyData is expected.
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
    // The setting is looked up by name and not through the session, so the test puts it back with
    // reset() once its statements are done.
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
    // Five statements ran but the failed division writes no timing line, which leaves SELECT,
    // BEGIN, ROLLBACK and SELECT. The checks below also make sure that the log ends in a closed
    // parenthesis and a newline, so that the counters' text did not leave the last line open.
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
        // Destroys the executor explicitly before it signals. Left to the member's own
        // destruction, the signal would come first, and the test could pass while the executor was
        // still being torn down.
        ~OwningConnection() {
            executor.reset();
            destroyed->set_value();
        }
    };
    promise<void> destroyed;
    promise<string> answered;
    auto owner = make_shared<OwningConnection>();
    owner->destroyed = &destroyed;
    // The executor gets a weak handle to the object that owns it. A shared one would form a cycle,
    // and neither would be destroyed.
    owner->executor = make_unique<QueryExecutor>(weak_ptr<void>(owner), state->getResponsePool());
    {
        TransactionContextScope scope(&transaction);
        // The three callbacks take a chunk of output, the finished response and an error. The
        // chunk callback reports the write as done at once so that the job can go on. The promise
        // may be set just once, which fits because a job ends in either a response or an error.
        owner->executor->executeSimpleQuery(
            session, "SELECT 5", [](ChunkedBuffer chunk, ResultQueue::Completion written) { chunk.clear(); written(); },
            [&answered](QueryResponse response) {
                answered.set_value(bytesOf(response.pendingOutput));
                response.pendingOutput.clear();
            },
            [&answered](const RuntimeException& error) { answered.set_value(error.what()); });
    }
    // Gives up the test's handle while the job may still be running, which leaves the job's handle
    // as the last one. If the job has already finished, the connection is destroyed right here;
    // the final wait succeeds in both cases.
    owner.reset();
    auto answer = answered.get_future();
    ASSERT_EQ(answer.wait_for(chrono::minutes(1)), future_status::ready);
    auto messages = decodeMessages(answer.get());
    // The executor's response holds the result messages alone, of which the second is the row.
    // CommandComplete and ReadyForQuery are missing because sendReadyForQuery adds them, and this
    // test does not go through the message handler.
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
    // A count of -1 stands for a statement without one and leaves the bare tag. Zero is a real
    // count and is printed, as in "UPDATE 0". INSERT is the one kind in the table with an extra
    // number before the count.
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
        // Runs on this thread with a response built by hand, so no statement is executed and the
        // bytes can be taken without a wait. With no pending output in the response, exactly the
        // two closing messages remain.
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
    // The 22 characters are "CREATE TABLE", a blank, the parenthesis and "0.500000". The next
    // check shows that the extra text goes inside the closing parenthesis, and that a count of 1
    // is written as "row" and not "rows".
    EXPECT_EQ(timing.str().substr(0, 22), "CREATE TABLE (0.500000");
    EXPECT_NE(timing.str().find(" s transmission extra)\n1 row ("), string::npos) << timing.str();
}
//---------------------------------------------------------------------------
TEST_F(QueryExecutorTest, TimingLinesReachTheLogWholeInOneWrite) {
    // The I/O threads of several connections write to one log: a line that
    // took more than one write could be split by another's
    struct RecordingStream : OutputStream {
        vector<string> writes;
        bool good() override { return true; }
        // Keeps one entry per call instead of joining the text, which makes the number of writes
        // visible. Two statements must give two entries, each with a single newline at its end.
        void write(const char* data, uint64_t length) override { writes.emplace_back(data, length); }
    } log;
    handler->setTimingLog(&log);
    QueryResponse tagged(state->getResponsePool(), -1, statementkind::CreateTable, " extra", QueryResponse::Timings{0.5, 0, 0, 0, 0});
    handler->logStatementTiming(tagged);
    QueryResponse rows(state->getResponsePool(), 3, statementkind::Select, "", QueryResponse::Timings{});
    handler->logStatementTiming(rows);
    ASSERT_EQ(log.writes.size(), 2u);
    for (const string& line : log.writes) {
        EXPECT_EQ(count(line.begin(), line.end(), '\n'), 1) << line;
        EXPECT_EQ(line.back(), '\n') << line;
    }
    EXPECT_EQ(log.writes[1].substr(0, 8), "3 rows (");
    // The recording stream is a local of this test. The handler lives on in the fixture until
    // TearDown, so it gets the old log back before the local goes away.
    handler->setTimingLog(&timing);
}
//---------------------------------------------------------------------------
TEST_F(QueryExecutorTest, EmptyQueryAndBlanks) {
    auto answer = query("");
    // An empty text gets EmptyQueryResponse, 'I', in place of a CommandComplete and is no error.
    // The same letter in the status check below is the idle state of ReadyForQuery, a different
    // thing.
    EXPECT_EQ(answer.types, "IZ");
    EXPECT_EQ(answer.status(), 'I');
    EXPECT_TRUE(timing.str().empty()) << "no statement ran";
    // Blanks are a text without a statement
    EXPECT_EQ(query("  ").error(), "0A000 single query required");
}
//---------------------------------------------------------------------------
TEST_F(QueryExecutorTest, LargeResultsStreamThroughTheQueueAndFailuresStopThem) {
    createTable("big", {integerColumn("a"), catalogtest::column("s", typeword::make(SqlTypeId::Text, 0, 0, true))});
    // 64 batches of 1000 rows give the numbers 0 to 63999, sent as separate INSERTs.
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
    // Searching from position 1 finds a second RowDescription, if there is one. The description
    // belongs in front of the first chunk and must not be repeated for later ones.
    EXPECT_EQ(answer.types.find('T', 1), string::npos);
    auto rows = answer.rows();
    ASSERT_EQ(rows.size(), 64000u);
    EXPECT_TRUE(numbersFromZero(rows));
    EXPECT_GT(connection.getChunkWrites(), 0u);
    // A failure in the middle: ErrorResponse and ReadyForQuery end the answer
    answer = query("SELECT 1000000 / (a - 50000), s FROM big");
    // The row with a = 50000 divides by zero. Rows produced before that may already be on the
    // wire, so the test fixes only how the answer ends and that no CommandComplete is in it. The
    // small query that follows shows that no leftover chunk gets into the next answer.
    ASSERT_GE(answer.types.size(), 2u);
    EXPECT_EQ(answer.types.substr(answer.types.size() - 2), "EZ");
    EXPECT_EQ(answer.types.find('C'), string::npos);
    EXPECT_EQ(answer.error().substr(0, 5), "22012");
    answer = query("SELECT a FROM big WHERE a < 3");
    EXPECT_EQ(answer.rows().size(), 3u) << answer.error();
}
//---------------------------------------------------------------------------
TEST_F(ExtendedQueryTest, UnnamedStatementAndPortal) {
    auto answer = parse("", "SELECT $1::integer + 1 AS n");
    EXPECT_EQ(answer.types, "1") << answer.error();
    EXPECT_EQ(state->getState(), PgConnectionState::Extended);
    // The parameter's type is inferred from the cast
    answer = describe('S', "");
    ASSERT_EQ(answer.types, "tT") << answer.error();
    EXPECT_EQ(decodeParameterDescription(answer.messages[0].body), (vector<int32_t>{23}));
    EXPECT_EQ((vector<pair<string, int32_t>>{{"n", 23}}), decodeRowDescription(answer.messages[1].body));
    // '1', '2' and '3' are ParseComplete, BindComplete and CloseComplete. Until the Sync, a
    // successful step is answered by its own message alone, without ReadyForQuery.
    EXPECT_EQ(bind("", "", {"41"}).types, "2");
    answer = describe('P', "");
    ASSERT_EQ(answer.types, "T");
    EXPECT_EQ((vector<pair<string, int32_t>>{{"n", 23}}), decodeRowDescription(answer.messages[0].body));
    // Execute sends no RowDescription and no ReadyForQuery
    answer = execute("");
    EXPECT_EQ(answer.types, "DC") << answer.error();
    EXPECT_EQ((vector<vector<Field>>{{"42"}}), answer.rows());
    EXPECT_EQ((vector<string>{"SELECT 1"}), answer.tags());
    // The same portal runs again with its values; a row limit is ignored
    answer = execute("", 1);
    EXPECT_EQ(answer.types, "DC") << answer.error();
    EXPECT_EQ((vector<vector<Field>>{{"42"}}), answer.rows());
    answer = sync();
    EXPECT_EQ(answer.types, "Z");
    EXPECT_EQ(answer.status(), 'I');
    EXPECT_EQ(state->getState(), PgConnectionState::Ready);
    // Parse and both Executes wrote timing lines
    auto text = timing.str();
    // Three lines: the Parse, logged as PREPARE, and the two Executes. The Bind, both Describes
    // and the Sync leave no line in the timing log.
    EXPECT_EQ(count(text.begin(), text.end(), '\n'), 3) << text;
    EXPECT_EQ(text.rfind("PREPARE (", 0), 0u) << text;
    EXPECT_NE(trace.str().find("<- Parse: [PREPARE '' AS] SELECT $1::integer + 1 AS n\n"), string::npos) << trace.str();
    EXPECT_NE(trace.str().find("<- Bind: [BIND '' AS ''(41)]\n"), string::npos) << trace.str();
    EXPECT_NE(trace.str().find("client wants EXECUTE with maxRows=1."), string::npos) << trace.str();

    // A second unnamed Parse replaces the statement, and its portal with it
    EXPECT_EQ(parse("", "SELECT $1::text AS t").types, "1");
    EXPECT_EQ(execute("").error().substr(0, 5), "34000");
    // The failed Execute put the connection into the state where messages are discarded. Without
    // this Sync, the Bind inside run would get no answer.
    EXPECT_EQ(sync().types, "Z");
    EXPECT_EQ(run("", {"x"}), (vector<vector<Field>>{{"x"}}));
    // A NULL value
    EXPECT_EQ(parse("", "SELECT $1::integer + 1 AS n").types, "1");
    EXPECT_EQ(run("", {nullopt}), (vector<vector<Field>>{{nullopt}}));
}
//---------------------------------------------------------------------------
TEST_F(ExtendedQueryTest, ParameterTypesGivenAndInferred) {
    struct Case {
        const char* text;
        vector<int32_t> given;
        vector<int32_t> described;
    };
    // The table shows who decides a type: a cast in the text wins over the declared number, a 0
    // leaves the type open, and a declared type is used where the text has none. Results stand in
    // parameter order, not in order of appearance, so the date of $1 comes before the text of $2.
    // A declared parameter that the text does not use is still described.
    for (auto& c : vector<Case>{
             {"SELECT $1::integer + 1", {}, {23}},
             {"SELECT $1::integer + 1", {0}, {23}},
             {"SELECT $1::integer + 1", {600}, {23}},
             {"SELECT $1 + 1", {pgoid::Int8}, {20}},
             {"SELECT $2::text AS a, $1::date AS b", {0}, {1082, 25}},
             {"SELECT $1 AS a, $2::bigint AS b", {pgoid::Text}, {25, 20}},
             {"SELECT 1", {pgoid::Int4}, {23}},
         }) {
        SCOPED_TRACE(c.text);
        auto answer = parse("", c.text, c.given);
        EXPECT_EQ(answer.types, "1") << answer.error();
        answer = describe('S', "");
        ASSERT_EQ(answer.types, "tT") << answer.error();
        EXPECT_EQ(decodeParameterDescription(answer.messages[0].body), c.described);
        EXPECT_EQ(sync().types, "Z");
    }
}
//---------------------------------------------------------------------------
TEST_F(ExtendedQueryTest, DescribeAnnouncesTheDeclaredStringOids) {
    // A varchar and a float4 parameter are text and double, described as declared
    ASSERT_EQ(parse("", "SELECT $1 || 'x' AS s, $2::double precision + 1 AS d, $3 AS n", {1043, 700, pgoid::Int4}).types, "1");
    auto answer = describe('S', "");
    ASSERT_EQ(answer.types, "tT") << answer.error();
    EXPECT_EQ(decodeParameterDescription(answer.messages[0].body), (vector<int32_t>{1043, 700, 23}));
    // One format code, 1, makes all three values binary. The four bytes of the second are 0.5 as a
    // float4, so adding 1 gives "1.5"; the first is plain text bytes and the third the integer 9.
    EXPECT_EQ(bind("", "", {raw({'a', 'b'}), raw({0x3F, 0, 0, 0}), raw({0, 0, 0, 9})}, {1}).types, "2");
    EXPECT_EQ(execute("").rows(), (vector<vector<Field>>{{"abx", "1.5", "9"}}));
    EXPECT_EQ(sync().types, "Z");
    // A binary float4 whose parameter became an integer is read as a float4 and cast, not reinterpreted
    ASSERT_EQ(parse("", "SELECT $1 + 1 AS n", {700}).types, "1");
    answer = describe('S', "");
    EXPECT_EQ(decodeParameterDescription(answer.messages[0].body), (vector<int32_t>{23}));
    // These four bytes are 3.0 as a float4, so the correct result is 3 + 1 = 4. Taken as an
    // integer, the same bytes would be 1077936128, which has the length an integer needs and would
    // pass without an error.
    EXPECT_EQ(bind("", "", {raw({0x40, 0x40, 0, 0})}, {1}).types, "2");
    EXPECT_EQ(execute("").rows(), (vector<vector<Field>>{{"4"}}));
    EXPECT_EQ(sync().types, "Z");
}
//---------------------------------------------------------------------------
TEST_F(ExtendedQueryTest, InsertWithParameters) {
    createTable("t", {integerColumn("a"), catalogtest::column("s", typeword::make(SqlTypeId::Text, 0, 0, true))});
    // The first type is given, the second inferred from its cast
    auto parsed = parse("ins", "INSERT INTO t VALUES ($1, $2::text)", {pgoid::Int4});
    EXPECT_EQ(parsed.types, "1") << parsed.error();
    auto answer = describe('S', "ins");
    // A statement that returns no rows answers Describe with NoData, 'n', in place of the
    // RowDescription. The portal below gives the same 'n', but without the parameter list.
    ASSERT_EQ(answer.types, "tn");
    EXPECT_EQ(decodeParameterDescription(answer.messages[0].body), (vector<int32_t>{23, 25}));
    EXPECT_EQ(bind("", "ins", {"7", "seven"}).types, "2");
    EXPECT_EQ(describe('P', "").types, "n");
    answer = execute("");
    EXPECT_EQ(answer.types, "C") << answer.error();
    EXPECT_EQ((vector<string>{"INSERT 0 1"}), answer.tags());
    // NULL values, and a named portal beside the unnamed one
    EXPECT_EQ(bind("second", "ins", {"8", nullopt}).types, "2");
    // Both portals belong to the same statement and are bound before either runs. Each must keep
    // its own values, including which of them is NULL.
    EXPECT_EQ(bind("", "ins", {nullopt, "none"}).types, "2");
    EXPECT_EQ(execute("second").tags(), (vector<string>{"INSERT 0 1"}));
    EXPECT_EQ(execute("").tags(), (vector<string>{"INSERT 0 1"}));
    EXPECT_EQ(sync().types, "Z");
    answer = query("SELECT a, s FROM t");
    auto rows = answer.rows();
    // An empty optional sorts before any text, so the row with a NULL in the first column comes
    // first. The other two follow in text order.
    sort(rows.begin(), rows.end());
    EXPECT_EQ((vector<vector<Field>>{{nullopt, "none"}, {"7", "seven"}, {"8", nullopt}}), rows) << answer.error();
    // Surplus values are ignored
    EXPECT_EQ(parse("", "SELECT $1::integer * 2 AS d").types, "1");
    EXPECT_EQ(run("", {"21", "unused"}), (vector<vector<Field>>{{"42"}}));
}
//---------------------------------------------------------------------------
TEST_F(ExtendedQueryTest, InsertTakesUnknownParameterTypesFromItsColumns) {
    createTable("t", {integerColumn("a"), catalogtest::column("s", typeword::make(SqlTypeId::Text, 0, 0, true)), catalogtest::column("b", typeword::make(SqlTypeId::BigInt, 0, 0, true))});
    struct Case {
        const char* text;
        vector<int32_t> given;
        vector<int32_t> described;
        vector<optional<string>> values;
    };
    // No OIDs, OID 0 and the unknown OID all leave the type to the column
    for (auto& c : vector<Case>{
             {"INSERT INTO t VALUES ($1, $2, $3)", {}, {23, 25, 20}, {"1", "one", "10"}},
             {"INSERT INTO t (b, s) VALUES ($1, $2), ($1, 'two')", {0, pgoid::Unknown}, {20, 25}, {"20", nullopt}},
             {"INSERT INTO t SELECT $1, $2", {}, {23, 25}, {"3", "three"}},
         }) {
        SCOPED_TRACE(c.text);
        auto answer = parse("", c.text, c.given);
        EXPECT_EQ(answer.types, "1") << answer.error();
        answer = describe('S', "");
        ASSERT_EQ(answer.types, "tn") << answer.error();
        EXPECT_EQ(decodeParameterDescription(answer.messages[0].body), c.described);
        EXPECT_EQ(bind("", "", c.values).types, "2");
        answer = execute("");
        EXPECT_EQ(answer.types, "C") << answer.error();
        EXPECT_EQ(sync().types, "Z");
    }
    auto answer = query("SELECT a, s, b FROM t");
    auto rows = answer.rows();
    sort(rows.begin(), rows.end());
    EXPECT_EQ((vector<vector<Field>>{{nullopt, nullopt, "20"}, {nullopt, "two", "20"}, {"1", "one", "10"}, {"3", "three", nullopt}}), rows) << answer.error();
    // A value that does not fit the column's type fails at Bind
    EXPECT_EQ(parse("", "INSERT INTO t (a) VALUES ($1)").types, "1");
    // The type taken from the column is used to read the text value, so "abc" is refused before
    // there is anything to execute.
    EXPECT_EQ(bind("", "", {"abc"}).error().substr(0, 5), "22P02");
    EXPECT_EQ(sync().types, "Z");
}
//---------------------------------------------------------------------------
TEST_F(ExtendedQueryTest, PortalOfAPrepareRunsAgainAsPrepareDoes) {
    EXPECT_EQ(parse("outer", "PREPARE q AS SELECT 21 * 2 AS d").types, "1");
    EXPECT_EQ(bind("pp", "outer", {}).types, "2");
    auto answer = execute("pp");
    EXPECT_EQ(answer.tags(), (vector<string>{"PREPARE"})) << answer.error();
    // While q exists, the next run finds the name taken
    answer = execute("pp");
    // Execute creates q itself, so a second run meets the name made by the first. The portal is
    // not damaged by the error: it runs again once the name is free.
    EXPECT_EQ(answer.error(), "42P05 prepared statement \"q\" already exists");
    EXPECT_EQ(sync().types, "Z");
    EXPECT_EQ(run("q", {}), (vector<vector<Field>>{{"42"}}));
    // Once q is gone, the portal prepares it again, as often as it runs
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Removes q but leaves the portal, which hangs on the statement "outer" and not on the one
        // it creates.
        EXPECT_EQ(query("DEALLOCATE q").tags(), (vector<string>{"DEALLOCATE"}));
        answer = execute("pp");
        EXPECT_EQ(answer.tags(), (vector<string>{"PREPARE"})) << answer.error();
        EXPECT_EQ(sync().types, "Z");
        EXPECT_EQ(query("EXECUTE q").rows(), (vector<vector<Field>>{{"42"}}));
    }
    // A text that no longer analyses fails as its analysis does
    createTable("gone", {integerColumn("a")});
    EXPECT_EQ(parse("p", "PREPARE r AS SELECT a FROM gone").types, "1");
    EXPECT_EQ(bind("rp", "p", {}).types, "2");
    EXPECT_EQ(execute("rp").tags(), (vector<string>{"PREPARE"}));
    EXPECT_EQ(sync().types, "Z");
    EXPECT_EQ(query("DEALLOCATE r").tags(), (vector<string>{"DEALLOCATE"}));
    // Changes what the name "gone" resolves to without touching the table. The portal's text is
    // analysed again at each run, so it fails now and works after the path is set back; the failed
    // run must not leave a half-made r in the session.
    EXPECT_EQ(query("SET search_path = elsewhere").tags(), (vector<string>{"SET"}));
    EXPECT_EQ(execute("rp").error(), "42P01 relation \"gone\" does not exist");
    EXPECT_EQ(sync().types, "Z");
    EXPECT_EQ(session.findPreparedStatement("r"), nullptr);
    EXPECT_EQ(query("SET search_path = public").tags(), (vector<string>{"SET"}));
    EXPECT_EQ(execute("rp").tags(), (vector<string>{"PREPARE"}));
    EXPECT_EQ(sync().types, "Z");
    EXPECT_EQ(query("SELECT 1").rows(), (vector<vector<Field>>{{"1"}}));
}
//---------------------------------------------------------------------------
TEST_F(ExtendedQueryTest, NamedStatementsAndPortals) {
    EXPECT_EQ(parse("plus", "SELECT $1 + 1 AS n", {pgoid::Int8}).types, "1");
    EXPECT_EQ(parse("name", "SELECT $1 AS s", {pgoid::Text}).types, "1");
    EXPECT_EQ(bind("a", "plus", {"1"}).types, "2");
    EXPECT_EQ(bind("b", "name", {"bee"}).types, "2");
    EXPECT_EQ(bind("c", "plus", {"10"}).types, "2");
    // Runs the portals in an order other than that of their Binds, with two of them on one
    // statement: b gives its text, c gives 10 + 1 and a gives 1 + 1.
    EXPECT_EQ(execute("b").rows(), (vector<vector<Field>>{{"bee"}}));
    EXPECT_EQ(execute("c").rows(), (vector<vector<Field>>{{"11"}}));
    EXPECT_EQ(execute("a").rows(), (vector<vector<Field>>{{"2"}}));
    auto answer = describe('S', "plus");
    ASSERT_EQ(answer.types, "tT");
    EXPECT_EQ(decodeParameterDescription(answer.messages[0].body), (vector<int32_t>{20}));
    EXPECT_EQ(sync().types, "Z");
    // Portals stay across Sync
    EXPECT_EQ(execute("a").rows(), (vector<vector<Field>>{{"2"}}));
    // A taken portal name fails and leaves the portal in place
    answer = bind("a", "plus", {"5"});
    EXPECT_EQ(answer.types, "E");
    EXPECT_EQ(answer.error(), "42P03 portal \"a\" already exists");
    EXPECT_EQ(sync().types, "Z");
    EXPECT_EQ(execute("a").rows(), (vector<vector<Field>>{{"2"}}));
    EXPECT_EQ(sync().types, "Z");
    // A taken statement name fails and leaves the statement in place
    answer = parse("plus", "SELECT 0");
    EXPECT_EQ(answer.types, "E");
    EXPECT_EQ(answer.error(), "42P05 prepared statement \"plus\" already exists");
    EXPECT_EQ(sync().types, "Z");
    EXPECT_EQ(run("plus", {"99"}), (vector<vector<Field>>{{"100"}}));
    // Text values stay with their portals while the portal map grows
    auto text = [](int index) { return "a text value longer than a short string, number " + to_string(index); };
    // Binds all 40 portals before running any, so the value of p0 has to outlast 39 later
    // insertions. The first, one from the middle and the last are then read back.
    for (int index = 0; index < 40; ++index) ASSERT_EQ(bind("p" + to_string(index), "name", {text(index)}).types, "2");
    for (int index : {0, 17, 39}) EXPECT_EQ(execute("p" + to_string(index)).rows(), (vector<vector<Field>>{{text(index)}}));
    EXPECT_EQ(sync().types, "Z");
}
//---------------------------------------------------------------------------
TEST_F(ExtendedQueryTest, ErrorsDiscardMessagesUntilSync) {
    struct Case {
        const char* what;
        // A function instead of fixed message bytes, since some failures take more than one step
        // to reach. It gets the fixture as an argument and returns the answer of the step that is
        // expected to fail.
        function<Answer(ExtendedQueryTest&)> failing;
        const char* error;
    };
    // Stays in the session for all the cases: many of them bind to it, and the check after each
    // failure runs it again. Its single integer parameter and single column are what the wrong
    // counts in the table are measured against.
    EXPECT_EQ(parse("one", "SELECT $1::integer AS v").types, "1");
    EXPECT_EQ(sync().types, "Z");
    for (auto& c : vector<Case>{
             {"too few values", [](ExtendedQueryTest& t) { return t.bind("", "one", {}); }, "08P01 wrong number of parameters for prepared preparedStatement \"one\", which requires 1"},
             {"bad text", [](ExtendedQueryTest& t) { return t.bind("", "one", {"abc"}); }, "22P02"},
             {"unknown statement", [](ExtendedQueryTest& t) { return t.bind("", "missing", {}); }, "26000 prepared statement \"missing\" does not exist"},
             {"binary parameter of a wrong length", [](ExtendedQueryTest& t) { return t.bind("", "one", {raw({0, 1})}, {1}); }, "22P03 incorrect binary data format"},
             {"unknown format code", [](ExtendedQueryTest& t) { return t.bind("", "one", {"1"}, {2}); }, "22023 unsupported format code: 2"},
             {"unknown result format code", [](ExtendedQueryTest& t) { return t.bind("", "one", {"1"}, {}, {-1}); }, "22023 unsupported format code: -1"},
             {"parameter format count", [](ExtendedQueryTest& t) { return t.bind("", "one", {"1"}, {0, 0}); }, "08P01 bind message has 2 parameter formats but 1 parameters"},
             {"result format count", [](ExtendedQueryTest& t) { return t.bind("", "one", {"1"}, {0}, {1, 1}); }, "08P01 bind message has 2 result formats but query has 1 columns"},
             {"describe statement", [](ExtendedQueryTest& t) { return t.describe('S', "missing"); }, "26000 prepared statement \"missing\" does not exist"},
             {"describe portal", [](ExtendedQueryTest& t) { return t.describe('P', "missing"); }, "34000 portal \"missing\" does not exist"},
             {"execute portal", [](ExtendedQueryTest& t) { return t.execute("missing"); }, "34000 portal \"missing\" does not exist"},
             {"inference", [](ExtendedQueryTest& t) { return t.parse("", "SELECT $1"); }, "42P18 unable to infer the data type for parameter $1"},
             {"two statements", [](ExtendedQueryTest& t) { return t.parse("", "SELECT 1; SELECT 2"); }, "0A000 single query required"},
             {"empty text", [](ExtendedQueryTest& t) { return t.parse("", ""); }, "0A000 single query required"},
             {"no statement", [](ExtendedQueryTest& t) { return t.parse("", " ; ;"); }, "0A000 single query required"},
             {"syntax", [](ExtendedQueryTest& t) { return t.parse("", "SELEC 1"); }, "42601"},
             {"running statement", [](ExtendedQueryTest& t) {
                  // Needs two successful steps first, as the division by zero appears only when
                  // the portal runs. The named statement can be parsed here because this case
                  // occurs once; a second Parse under the same name would fail with 42P05.
                  EXPECT_EQ(t.parse("div", "SELECT 10 / $1::integer").types, "1");
                  EXPECT_EQ(t.bind("", "div", {"0"}).types, "2");
                  return t.execute("");
              },
              "22012 division by zero"},
         }) {
        SCOPED_TRACE(c.what);
        auto answer = c.failing(*this);
        // Just the error, without ReadyForQuery: that is sent for the Sync. A simple query, by
        // contrast, gets both in one answer.
        EXPECT_EQ(answer.types, "E");
        EXPECT_EQ(answer.error().rfind(c.error, 0), 0u) << answer.error();
        EXPECT_EQ(state->getState(), PgConnectionState::ExtendedFailed);
        EXPECT_NE(state->getNext(), nullptr) << "the connection stays open";
        // Everything up to Sync is discarded without an answer
        EXPECT_EQ(bind("", "one", {"5"}).types, "");
        EXPECT_EQ(execute("").types, "");
        EXPECT_EQ(parse("", "SELECT 1").types, "");
        answer = sync();
        EXPECT_EQ(answer.types, "Z");
        EXPECT_EQ(answer.status(), 'I');
        EXPECT_EQ(state->getState(), PgConnectionState::Ready);
        // Then the next statement works
        EXPECT_EQ(run("one", {"6"}), (vector<vector<Field>>{{"6"}}));
        EXPECT_EQ(query("SELECT 7").rows(), (vector<vector<Field>>{{"7"}}));
    }
    // The Parse of this statement succeeded and only its Execute failed, so it must still be there
    // after the Sync.
    EXPECT_EQ(session.findPreparedStatement("div") != nullptr, true) << "only the failed Parse stores nothing";
}
//---------------------------------------------------------------------------
TEST_F(ExtendedQueryTest, AFailedParseOfTheUnnamedStatementLeavesNoneBehind) {
    EXPECT_EQ(parse("", "SELECT 1 AS v").types, "1");
    EXPECT_EQ(sync().types, "Z");
    // Parsing into the unnamed slot gives up the statement held there even if the new text turns
    // out to be wrong. A named Parse behaves differently: a taken name is refused and the old
    // statement stays.
    EXPECT_EQ(parse("", "SELEC 2").error().rfind("42601", 0), 0u);
    EXPECT_EQ(sync().types, "Z");
    // The old text does not run in the failed one's place
    EXPECT_EQ(bind("", "", {}).error(), "26000 prepared statement \"\" does not exist");
    EXPECT_EQ(sync().types, "Z");
    EXPECT_EQ(parse("", "SELECT 3 AS v").types, "1");
    EXPECT_EQ(bind("", "", {}).types, "2");
    EXPECT_EQ(execute("").rows(), (vector<vector<Field>>{{"3"}}));
    EXPECT_EQ(sync().types, "Z");
}
//---------------------------------------------------------------------------
TEST_F(ExtendedQueryTest, CloseStatementsAndPortals) {
    EXPECT_EQ(parse("s", "SELECT $1::integer AS v").types, "1");
    EXPECT_EQ(bind("p", "s", {"1"}).types, "2");
    EXPECT_EQ(bind("q", "s", {"2"}).types, "2");
    // Closing a portal keeps its statement and the other portals
    EXPECT_EQ(close('P', "p").types, "3");
    EXPECT_EQ(execute("p").error(), "34000 portal \"p\" does not exist");
    EXPECT_EQ(sync().types, "Z");
    EXPECT_EQ(execute("q").rows(), (vector<vector<Field>>{{"2"}}));
    // Closing the statement removes its portals
    EXPECT_EQ(close('S', "s").types, "3");
    // The portal ran fine a moment ago and was not closed itself; it went with its statement.
    EXPECT_EQ(execute("q").error(), "34000 portal \"q\" does not exist");
    EXPECT_EQ(sync().types, "Z");
    EXPECT_EQ(bind("", "s", {"1"}).error(), "26000 prepared statement \"s\" does not exist");
    EXPECT_EQ(sync().types, "Z");
    // Unknown names are no error
    EXPECT_EQ(close('S', "never").types, "3");
    EXPECT_EQ(close('P', "never").types, "3");
    EXPECT_EQ(sync().types, "Z");
    // Both maps must be empty, which covers the portal removed along with its statement and shows
    // that the Closes of unknown names left no entry.
    EXPECT_TRUE(session.preparedStatements.empty());
    EXPECT_TRUE(session.portals.empty());
    EXPECT_NE(trace.str().find("<- Close statement 's'\n-> CloseComplete\n"), string::npos) << trace.str();
}
//---------------------------------------------------------------------------
TEST_F(ExtendedQueryTest, SqlAndProtocolShareThePreparedStatements) {
    // PREPARE in SQL, then Bind by its name
    EXPECT_EQ(query("PREPARE q(integer) AS SELECT $1 * 2 AS d").tags(), (vector<string>{"PREPARE"}));
    auto answer = describe('S', "q");
    ASSERT_EQ(answer.types, "tT");
    EXPECT_EQ(decodeParameterDescription(answer.messages[0].body), (vector<int32_t>{23}));
    EXPECT_EQ((vector<pair<string, int32_t>>{{"d", 23}}), decodeRowDescription(answer.messages[1].body));
    EXPECT_EQ(run("q", {"21"}), (vector<vector<Field>>{{"42"}}));
    // Parse, then EXECUTE in SQL
    EXPECT_EQ(parse("r", "SELECT $1 AS echo", {pgoid::Text}).types, "1");
    EXPECT_EQ(sync().types, "Z");
    EXPECT_EQ(query("EXECUTE r('hello')").rows(), (vector<vector<Field>>{{"hello"}}));
    // An EXECUTE as a protocol statement describes the rows of its target
    EXPECT_EQ(parse("", "EXECUTE q(5)").types, "1");
    // The description comes from q, the statement the EXECUTE names. There are no parameters, as
    // the 5 is already part of the text, and the run below therefore binds no values and gives 5 *
    // 2 = 10.
    answer = describe('S', "");
    ASSERT_EQ(answer.types, "tT");
    EXPECT_EQ(decodeParameterDescription(answer.messages[0].body), (vector<int32_t>{}));
    EXPECT_EQ(sync().types, "Z");
    EXPECT_EQ(run("", {}), (vector<vector<Field>>{{"10"}}));
    // DEALLOCATE in SQL removes the statement and its portals
    EXPECT_EQ(bind("kept", "q", {"1"}).types, "2");
    EXPECT_EQ(sync().types, "Z");
    EXPECT_EQ(query("DEALLOCATE q").tags(), (vector<string>{"DEALLOCATE"}));
    EXPECT_EQ(execute("kept").error(), "34000 portal \"kept\" does not exist");
    EXPECT_EQ(sync().types, "Z");
    // DEALLOCATE ALL through the protocol removes its own statement and portal
    EXPECT_EQ(bind("held", "r", {"x"}).types, "2");
    EXPECT_EQ(parse("", "DEALLOCATE ALL").types, "1");
    EXPECT_EQ(bind("", "", {}).types, "2");
    // The statement removes itself and the portal it is running from, so both leave the session
    // before their own answer is complete. The tag must still come out, and the maps must be empty
    // afterwards.
    answer = execute("");
    EXPECT_EQ(answer.tags(), (vector<string>{"DEALLOCATE"})) << answer.error();
    EXPECT_EQ(sync().types, "Z");
    EXPECT_TRUE(session.preparedStatements.empty());
    EXPECT_TRUE(session.portals.empty());
    EXPECT_EQ(query("SELECT 1").rows(), (vector<vector<Field>>{{"1"}}));
}
//---------------------------------------------------------------------------
TEST_F(ExtendedQueryTest, ExecuteStreamsLargeResultsWithoutRowDescription) {
    createTable("big", {integerColumn("n")});
    for (int batch = 0; batch < 10; ++batch) {
        string values;
        for (int row = batch * 1000; row < (batch + 1) * 1000; ++row) values += (row % 1000 ? ", (" : "(") + to_string(row) + ")";
        ASSERT_EQ(query("INSERT INTO big VALUES " + values).tags(), (vector<string>{"INSERT 0 1000"}));
    }
    string text = "SELECT n, $1::text AS s FROM big";
    auto parsed = parse("", text);
    EXPECT_EQ(parsed.types, "1") << parsed.error();
    EXPECT_EQ(bind("", "", {string(40, 'z')}).types, "2");
    auto answer = execute("");
    // The client asked for no Describe, so it gets no RowDescription, however many chunks the
    // result takes. A simple query over a large table sends one in front.
    EXPECT_EQ(answer.types.find('T'), string::npos);
    EXPECT_EQ((vector<string>{"SELECT 10000"}), answer.tags()) << answer.error();
    auto rows = answer.rows();
    ASSERT_EQ(rows.size(), 10000u);
    EXPECT_TRUE(numbersFromZero(rows));
    // The bound text is repeated in each row, so it has to stay valid for as long as the result is
    // streamed and not just until Execute starts.
    EXPECT_EQ(*rows[0][1], string(40, 'z'));
    EXPECT_GT(connection.getChunkWrites(), 0u);
    EXPECT_EQ(sync().types, "Z");
}
//---------------------------------------------------------------------------
TEST_F(ExtendedQueryTest, DescribeOfACopyToStdoutAnswersNoData) {
    // Its rows come as CopyData behind a CopyOutResponse, which no RowDescription announces
    for (const char* text : {"COPY (SELECT 1 AS a, 'x' AS b) TO STDOUT", "COPY (SELECT 1 AS a) TO STDOUT WITH (FORMAT csv, HEADER)"}) {
        SCOPED_TRACE(text);
        ASSERT_EQ(parse("", text).types, "1");
        auto answer = describe('S', "");
        EXPECT_EQ(answer.types, "tn") << answer.error();
        EXPECT_EQ(bind("", "", {}).types, "2");
        EXPECT_EQ(describe('P', "").types, "n");
        answer = execute("");
        // The 'd' is the data row in the first text and the CSV header in the second. The tag is
        // "COPY 1" both times because the header does not count.
        EXPECT_EQ(answer.types.substr(0, 2), "Hd") << answer.error();
        EXPECT_EQ((vector<string>{"COPY 1"}), answer.tags());
        EXPECT_EQ(sync().types, "Z");
    }
}
//---------------------------------------------------------------------------
TEST_F(ExtendedQueryTest, TransactionBlocksAcrossExtendedMessages) {
    createTable("t", {integerColumn("a")});
    EXPECT_EQ(query("BEGIN").status(), 'T');
    EXPECT_EQ(parse("ins", "INSERT INTO t VALUES ($1)", {pgoid::Int4}).types, "1");
    EXPECT_EQ(bind("", "ins", {"3"}).types, "2");
    EXPECT_EQ(execute("").tags(), (vector<string>{"INSERT 0 1"}));
    // Sync ends the message sequence but not the block opened by BEGIN, so the status stays 'T'.
    EXPECT_EQ(sync().status(), 'T');
    // A failed Execute aborts the block
    EXPECT_EQ(bind("", "ins", {"4"}).types, "2");
    EXPECT_EQ(parse("div", "SELECT 1 / $1::integer").types, "1");
    // Binding the unnamed portal again replaces the one that held 4, so that insert is not run.
    // The block contains the row with 3 alone, and the ROLLBACK takes it away.
    EXPECT_EQ(bind("", "div", {"0"}).types, "2");
    EXPECT_EQ(execute("").error().substr(0, 5), "22012");
    EXPECT_EQ(sync().status(), 'E');
    EXPECT_EQ(query("ROLLBACK").status(), 'I');
    EXPECT_TRUE(query("SELECT a FROM t").rows().empty());
}
//---------------------------------------------------------------------------
TEST_F(ExtendedQueryTest, BinaryParametersOfEachType) {
    struct Case {
        const char* text;
        string value;
        const char* expected;
    };
    // The bytes are in network order and the expected text shows how they are read: FF FE is -2 as
    // a smallint. A date counts days from 2000-01-01, so four FF bytes, -1, are the day before. A
    // numeric has four 16-bit header fields and then digits to base 10000: 123 and 4500 with scale
    // 2 give 123.45. Without a declared type, double precision takes eight bytes or four.
    for (auto& c : vector<Case>{
             {"SELECT $1::smallint AS v", raw({0xFF, 0xFE}), "-2"},
             {"SELECT $1::integer AS v", raw({0, 0, 1, 0}), "256"},
             {"SELECT $1::bigint AS v", raw({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), "-1"},
             {"SELECT $1::double precision AS v", raw({0x3F, 0xF8, 0, 0, 0, 0, 0, 0}), "1.5"},
             {"SELECT $1::double precision AS v", raw({0x3F, 0, 0, 0}), "0.5"},
             {"SELECT $1::boolean AS v", raw({1}), "t"},
             {"SELECT $1::boolean AS v", raw({0}), "f"},
             {"SELECT $1::text AS v", "h\xC3\xA9llo", "h\xC3\xA9llo"},
             {"SELECT $1::bytea AS v", raw({0, 0xFF}), "\\x00ff"},
             {"SELECT $1::date AS v", raw({0, 0, 0, 0}), "2000-01-01"},
             {"SELECT $1::date AS v", raw({0xFF, 0xFF, 0xFF, 0xFF}), "1999-12-31"},
             {"SELECT $1::timestamp AS v", raw({0, 0, 0, 0x14, 0x1D, 0xEE, 0x43, 0x60}), "2000-01-02 00:00:01.5"},
             {"SELECT $1::date AS v", raw({0x02, 0x22, 0x2B, 0x64}), "99999-12-31"},
             {"SELECT $1::date AS v", raw({0xFF, 0xDA, 0x97, 0xCD}), "4713-01-01 BC"},
             {"SELECT $1::timestamp AS v", raw({0x2A, 0xEB, 0x0E, 0x4D, 0xB3, 0x18, 0xDF, 0xFF}), "99999-12-31 23:59:59.999999"},
             {"SELECT $1::timestamp AS v", raw({0xFD, 0x0F, 0x7F, 0xBD, 0xAF, 0x17, 0xE0, 0x00}), "4713-01-01 BC 00:00:00"},
             {"SELECT $1::numeric(10,2) AS v", raw({0, 2, 0, 0, 0, 0, 0, 2, 0, 123, 0x11, 0x94}), "123.45"},
             {"SELECT $1::numeric(10,4) AS v", raw({0, 1, 0xFF, 0xFF, 0x40, 0, 0, 4, 0, 12}), "-0.0012"},
             {"SELECT $1::numeric(12,0) AS v", raw({0, 2, 0, 1, 0, 0, 0, 0, 0, 12, 0, 0}), "120000"},
         }) {
        SCOPED_TRACE(string(c.text) + " " + c.expected);
        ASSERT_EQ(parse("", c.text).types, "1");
        auto bound = bind("", "", {c.value}, {1});
        ASSERT_EQ(bound.types, "2") << bound.error();
        auto executed = execute("");
        EXPECT_EQ(executed.rows(), (vector<vector<Field>>{{c.expected}})) << executed.error();
        EXPECT_EQ(sync().types, "Z");
    }
    // One code for all values, and per value with a text one between
    ASSERT_EQ(parse("", "SELECT $1::integer + $2::integer AS v, $3::integer AS w").types, "1");
    // With a single code the NULL counts as binary too, which does no harm as it has no bytes to
    // read. The second Bind mixes the formats, binary 2 and text "3", and the sum is 5 in both.
    EXPECT_EQ(bind("", "", {raw({0, 0, 0, 2}), raw({0, 0, 0, 3}), nullopt}, {1}).types, "2");
    EXPECT_EQ(execute("").rows(), (vector<vector<Field>>{{"5", nullopt}}));
    EXPECT_EQ(bind("", "", {raw({0, 0, 0, 2}), "3", raw({0, 0, 0, 4})}, {1, 0, 1}).types, "2");
    EXPECT_EQ(execute("").rows(), (vector<vector<Field>>{{"5", "4"}}));
    EXPECT_EQ(sync().types, "Z");
}
//---------------------------------------------------------------------------
TEST_F(ExtendedQueryTest, MalformedBinaryParametersAreRefused) {
    struct Case {
        const char* text;
        string value;
        const char* error;
    };
    // Several cases lie one step beyond a value that the test above accepts: the last date ends in
    // byte 64 there and in 65 here, the first one in CD there and in CC here. The timestamps do
    // the same with one microsecond. Together the two tests pin the limits from both sides.
    for (auto& c : vector<Case>{
             {"SELECT $1::integer AS v", raw({0, 1}), "22P03 incorrect binary data format"},
             {"SELECT $1::bigint AS v", raw({0, 0, 0, 1}), "22P03 incorrect binary data format"},
             {"SELECT $1::boolean AS v", raw({0, 1}), "22P03 incorrect binary data format"},
             {"SELECT $1::date AS v", raw({0, 0, 0, 0, 0}), "22P03 incorrect binary data format"},
             // The digit count says two, one digit follows
             {"SELECT $1::numeric(10,2) AS v", raw({0, 2, 0, 0, 0, 0, 0, 2, 0, 1}), "22P03 incorrect binary data format"},
             // A digit of 10000 or more
             {"SELECT $1::numeric(10,2) AS v", raw({0, 1, 0, 0, 0, 0, 0, 0, 0x27, 0x10}), "22P03 incorrect binary data format"},
             {"SELECT $1::interval AS v", raw({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "0A000 binary format of type interval not implemented yet"},
             // Values beyond 99999-12-31 or before 4713-01-01 BC fit the bytes but no date or timestamp
             {"SELECT $1::date AS v", raw({0x02, 0x22, 0x2B, 0x65}), "22008 date out of range"},
             {"SELECT $1::date AS v", raw({0xFF, 0xDA, 0x97, 0xCC}), "22008 date out of range"},
             {"SELECT $1::date AS v", raw({0x7F, 0xFF, 0xFF, 0xFF}), "22008 date out of range"},
             {"SELECT $1::date AS v", raw({0x80, 0, 0, 0}), "22008 date out of range"},
             {"SELECT $1::timestamp AS v", raw({0x2A, 0xEB, 0x0E, 0x4D, 0xB3, 0x18, 0xE0, 0x00}), "22008 timestamp out of range"},
             {"SELECT $1::timestamp AS v", raw({0xFD, 0x0F, 0x7F, 0xBD, 0xAF, 0x17, 0xDF, 0xFF}), "22008 timestamp out of range"},
             {"SELECT $1::timestamptz AS v", raw({0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), "22008 timestamp out of range"},
             {"SELECT $1::timestamptz AS v", raw({0x80, 0, 0, 0, 0, 0, 0, 0}), "22008 timestamp out of range"},
         }) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(parse("", c.text).types, "1");
        auto answer = bind("", "", {c.value}, {1});
        EXPECT_EQ(answer.types, "E");
        EXPECT_EQ(answer.error().rfind(c.error, 0), 0u) << answer.error();
        EXPECT_EQ(sync().types, "Z");
        // A Bind that fails while reading its values must not leave a portal behind, or a later
        // Execute could run with incomplete parameters.
        EXPECT_EQ(session.findPortal(""), nullptr);
    }
    // A parameter declared float8 takes eight bytes, one declared float4 four
    ASSERT_EQ(parse("", "SELECT $1 + 1 AS d", {701}).types, "1");
    // Four bytes were enough for a double precision parameter without a declared type. Here the
    // type is declared as 701, which fixes the length at eight, so the same kind of value is
    // refused; the Bind below tests the reverse with 700.
    auto answer = bind("", "", {raw({0x3F, 0xC0, 0, 0})}, {1});
    EXPECT_EQ(answer.types, "E");
    EXPECT_EQ(answer.error().rfind("22P03 incorrect binary data format", 0), 0u) << answer.error();
    EXPECT_EQ(sync().types, "Z");
    ASSERT_EQ(parse("", "SELECT $1 + 1 AS d", {700}).types, "1");
    EXPECT_EQ(bind("", "", {raw({0x3F, 0xC0, 0, 0, 0, 0, 0, 0})}, {1}).types, "E");
    EXPECT_EQ(sync().types, "Z");
}
//---------------------------------------------------------------------------
TEST_F(ExtendedQueryTest, BinaryResultColumnsOfEachType) {
    struct Case {
        const char* expression;
        string expected;
    };
    // Most values mirror the parameter test, with a difference in the numerics: 120000 comes out
    // as the single digit 12 with weight 1, without the zero digit that the input form may carry,
    // and 0 has no digits at all but keeps its scale of 2. The char(5) value is padded to five
    // characters, which makes six bytes.
    for (auto& c : vector<Case>{
             {"CAST(-2 AS smallint)", raw({0xFF, 0xFE})},
             {"256", raw({0, 0, 1, 0})},
             {"CAST(-1 AS bigint)", raw({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
             {"CAST(1.5 AS double precision)", raw({0x3F, 0xF8, 0, 0, 0, 0, 0, 0})},
             {"true", raw({1})},
             {"CAST('h\xC3\xA9' AS text)", "h\xC3\xA9"},
             {"CAST('h\xC3\xA9' AS char(5))", "h\xC3\xA9   "},
             {"CAST(CAST('h\xC3\xA9' AS char(5)) AS text)", "h\xC3\xA9"},
             {"CAST('\\x00ff' AS bytea)", raw({0, 0xFF})},
             {"DATE '1999-12-31'", raw({0xFF, 0xFF, 0xFF, 0xFF})},
             {"TIMESTAMP '2000-01-02 00:00:01.5'", raw({0, 0, 0, 0x14, 0x1D, 0xEE, 0x43, 0x60})},
             {"TIMESTAMPTZ '2000-01-01 01:00:00+01'", raw({0, 0, 0, 0, 0, 0, 0, 0})},
             {"CAST(123.45 AS numeric(10,2))", raw({0, 2, 0, 0, 0, 0, 0, 2, 0, 123, 0x11, 0x94})},
             {"CAST(-0.0012 AS numeric(10,4))", raw({0, 1, 0xFF, 0xFF, 0x40, 0, 0, 4, 0, 12})},
             {"CAST(120000 AS numeric(12,0))", raw({0, 1, 0, 1, 0, 0, 0, 0, 0, 12})},
             {"CAST(0 AS numeric(10,2))", raw({0, 0, 0, 0, 0, 0, 0, 2})},
         }) {
        SCOPED_TRACE(c.expression);
        ASSERT_EQ(parse("", string("SELECT ") + c.expression + " AS v").types, "1");
        // No values and no parameter formats; the single code is for the result and asks for
        // binary in its one column.
        auto bound = bind("", "", {}, {}, {1});
        ASSERT_EQ(bound.types, "2") << bound.error();
        auto executed = execute("");
        EXPECT_EQ(executed.rows(), (vector<vector<Field>>{{c.expected}})) << executed.error();
        EXPECT_EQ(sync().types, "Z");
    }
}
//---------------------------------------------------------------------------
TEST_F(ExtendedQueryTest, ResultFormatsPerColumn) {
    ASSERT_EQ(parse("", "SELECT x AS a, NULLIF(x, 2) AS b, CAST(x AS text) AS c FROM (VALUES (1), (2)) v(x)").types, "1");
    // Text, binary, binary: the portal's RowDescription carries the codes
    ASSERT_EQ(bind("", "", {}, {}, {0, 1, 1}).types, "2");
    auto answer = describe('P', "");
    ASSERT_EQ(answer.types, "T");
    EXPECT_EQ(decodeFormatCodes(answer.messages[0].body), (vector<int16_t>{0, 1, 1}));
    answer = execute("");
    // The formats differ within one row: a is the text "1", b the four bytes of the integer. For
    // text, binary and text form are the same bytes, so c looks unchanged, and a NULL is NULL in
    // either format.
    EXPECT_EQ(answer.rows(), (vector<vector<Field>>{{"1", raw({0, 0, 0, 1}), "1"}, {"2", nullopt, "2"}})) << answer.error();
    // The statement's own description stays text
    answer = describe('S', "");
    ASSERT_EQ(answer.types, "tT");
    // The formats belong to the portal, as Bind sets them. The statement can be bound many times
    // with different codes, so its own description does not take over those of the last Bind.
    EXPECT_EQ(decodeFormatCodes(answer.messages[1].body), (vector<int16_t>{0, 0, 0}));
    EXPECT_EQ(sync().types, "Z");
    // One code for every column; many rows fill more than one chunk
    string text = "SELECT x AS a, CAST(x AS text) AS b FROM (VALUES (1)";
    for (int value = 2; value <= 5000; ++value) text += ", (" + to_string(value) + ")";
    ASSERT_EQ(parse("", text + ") v(x)").types, "1");
    ASSERT_EQ(bind("", "", {}, {}, {1}).types, "2");
    answer = execute("");
    auto rows = answer.rows();
    ASSERT_EQ(rows.size(), 5000u) << answer.error();
    for (size_t index = 0; index < rows.size(); ++index) {
        // Compares by position without sorting, so the rows must come in the order of the VALUES
        // list. The binary integer at index 0 is 1, and the text column beside it must agree,
        // which would show rows mixed up at the boundary of two chunks.
        ASSERT_EQ(loadNetwork32(rows[index][0]->data()), index + 1);
        ASSERT_EQ(rows[index][1], to_string(index + 1));
    }
    EXPECT_EQ(sync().types, "Z");
    // A simple query afterwards is text again
    EXPECT_EQ(query("SELECT 7").rows(), (vector<vector<Field>>{{"7"}}));
    // A column type without a binary form
    ASSERT_EQ(parse("", "SELECT INTERVAL '1 day' AS i").types, "1");
    // Refused at Bind, where the format is chosen, so the client learns of it before any row is
    // produced.
    answer = bind("", "", {}, {}, {1});
    EXPECT_EQ(answer.error().rfind("0A000 binary format of type interval not implemented yet", 0), 0u) << answer.error();
    EXPECT_EQ(sync().types, "Z");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
