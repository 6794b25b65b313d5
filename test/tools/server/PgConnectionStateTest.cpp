/*
 * Drives PgConnectionState through the PostgreSQL protocol without a network. A Client ties the
 * state machine to a FakeConnection, which buffers the fed bytes, calls processMessage as long as
 * it can go on and records each write, and to a FakeQueryHandler, which gives minimal answers and
 * logs what reached it. Tests feed hand-built packets and compare the decoded replies, the state,
 * the transaction and whether the connection closed. Bytes go in through Client::feed, which sets
 * the transaction context that the processing runs in.
 */
#include "infra/util/OutputStream.hpp"
#include "infra/util/TimeZone.hpp"
#include "rts/runtime/session/Session.hpp"
#include "tools/server/Authentication.hpp"
#include "tools/server/PgConnectionPort.hpp"
#include "tools/server/PgConnectionState.hpp"
#include "tools/server/PgQueryMessageHandler.hpp"
#include "tools/server/ServerTestSupport.hpp"
#include "tools/server/pgMessages/MessageTestSupport.hpp"
#include "tools/server/pgMessages/Regular.hpp"
#include "tools/server/pgMessages/Startup.hpp"
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace pgconnectionstatetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::servertest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A StartupMessage with options
string startup(const vector<pair<string, string>>& options) {
    // The options come as a vector and not as a map, so that their order is kept and a name can
    // occur twice, as TrustedStartup needs it.
    string body;
    for (auto& [name, value] : options) body += str(name) + str(value);
    // The extra NUL stands where the next name would begin and so ends the list.
    return packet(StartupPacket::protocol30, body + '\0');
}
//---------------------------------------------------------------------------
/// One decoded backend message
struct Reply {
    /// The type byte
    char type;
    /// The body
    string body;

    /// The fields of an ErrorResponse as code -> text
    map<char, string> fields() const {
        map<char, string> result;
        // The body is a row of code byte, text and NUL, closed by one more NUL, which stops the
        // loop. "SERROR\0C42601\0\0" gives S -> ERROR and C -> 42601.
        for (size_t position = 0; position < body.size() && body[position];) {
            char code = body[position++];
            auto end = body.find('\0', position);
            result[code] = body.substr(position, end - position);
            position = end + 1;
        }
        return result;
    }
    /// "SQLSTATE message" of an ErrorResponse
    string error() const {
        // The map is a local copy, so looking up a missing field just yields an empty text. A
        // syntax error reads "42601 syntax error".
        auto f = fields();
        return f['C'] + " " + f['M'];
    }
};
//---------------------------------------------------------------------------
/// The connection side: a receive buffer driven by the contract of resume,
/// and a record of everything sent
class FakeConnection : public PgConnectionPort {
    public:
    /// The raw writes, one per send
    vector<string> writes;
    /// Was SSL started?
    unsigned sslStarts = 0;
    /// Offer SSL?
    bool ssl = false;
    /// Has the connection been closed?
    bool closed = false;
    /// The state machine
    PgConnectionState* state = nullptr;

    /// The receive buffer
    vector<char> receive = vector<char>(65536);
    /// The unprocessed bytes
    size_t begin = 0, end = 0;
    /// Was resume asked for by the last processMessage?
    bool resumed = false;
    /// Did the last processMessage ask for the switch to SSL?
    bool switchToSSL = false;

    /// Records the bytes of one write and releases the buffer
    void record(ChunkedBuffer& buffer) {
        // The chunks of a buffer are joined into one entry, so the number of writes tells how
        // often the state machine sent, not how it filled its chunks.
        string bytes;
        for (auto chunk = buffer.getHead(); chunk; chunk = chunk->next) bytes.append(chunk->data(), chunk->writePosition);
        buffer.clear();
        writes.push_back(bytes);
    }
    // The write counts as finished at once. What follows it is only noted in a flag, which run
    // looks at after processMessage has returned.
    void send(ChunkedBuffer buffer, AfterWrite after) override {
        record(buffer);
        if (after == AfterWrite::StartSSL)
            switchToSSL = true;
        else
            resumed = true;
    }
    void sendChunk(ChunkedBuffer chunk, Callback<void()> written) override {
        record(chunk);
        // Called before sendChunk returns, as if the chunk had left immediately.
        written();
    }
    // Sets a flag instead of processing further, so a long stream is worked off by the loop in run
    // and not by recursion.
    void resume() override { resumed = true; }
    bool offersSSL() const override { return ssl; }

    /// Receives bytes and processes as far as they go
    void feed(const string& bytes) {
        // A failed ASSERT leaves only this method, not the calling test.
        ASSERT_FALSE(closed);
        // The buffer has a fixed size. Space is regained only when run moves an incomplete message
        // to the front; after a fully processed stream begin and end stay where they are, so all
        // that one client is fed has to fit.
        ASSERT_LE(end + bytes.size(), receive.size());
        memcpy(receive.data() + end, bytes.data(), bytes.size());
        end += bytes.size();
        run();
    }
    /// Processes until more bytes are needed, the connection closes or a handler keeps the message
    void run() {
        // Each round hands over all unprocessed bytes, and the state machine takes one step. The
        // answer has two parts: the flags tell whether to go on now, and getNext tells where.
        while (!closed && begin < end) {
            char* position = receive.data() + begin;
            // Both flags describe a single processMessage call; a value left from the round before
            // would hide that a handler keeps the message.
            resumed = switchToSSL = false;
            state->processMessage(position, end - begin);
            if (switchToSSL) {
                ++sslStarts;
            } else if (!resumed) {
                // Neither a send nor a resume came, so the message is still in work. begin stays
                // at it.
                return;
            }
            char* next = state->getNext();
            // A null position is the order to close. An unchanged position asks for more bytes,
            // and any other one is the start of the next message.
            if (!next) {
                closed = true;
                return;
            }
            if (next == position) {
                // More bytes needed: move the rest to the buffer start
                memmove(receive.data(), position, end - begin);
                // end has to change before begin, as it needs the old value: with begin 20 and end
                // 27, 7 bytes remain, so end becomes 7 and then begin 0.
                end -= begin;
                begin = 0;
                return;
            }
            begin = static_cast<size_t>(next - receive.data());
        }
    }
    /// The messages of all writes from the index on; single-byte SSL answers are kept as type only
    vector<Reply> replies(size_t from = 0) const {
        vector<Reply> result;
        // from counts writes, not replies: 1 skips the whole first write, however many messages it
        // held.
        for (size_t index = from; index < writes.size(); ++index) {
            auto& bytes = writes[index];
            if (bytes.size() == 1) {
                result.push_back({bytes[0], ""});
                continue;
            }
            // Five bytes are the smallest message, type and length. An empty write therefore adds
            // no reply.
            for (size_t position = 0; position + 5 <= bytes.size();) {
                uint32_t length = loadNetwork32(bytes.data() + position + 1);
                // The length includes its own four bytes but not the type byte. A ReadyForQuery
                // has length 5: one byte of body, and the next message begins 6 bytes further on.
                result.push_back({bytes[position], bytes.substr(position + 5, length - 4)});
                position += length + 1;
            }
        }
        return result;
    }
    /// The types of all replies as a text
    string replyTypes(size_t from = 0) const {
        string result;
        for (auto& reply : replies(from)) result += reply.type;
        return result;
    }
};
//---------------------------------------------------------------------------
/// Answers query messages as a minimal executor would: rows never, a
/// command tag for each Query and Execute; "begin", "fail" and "copy"
/// change the transaction or the state
class FakeQueryHandler : public PgQueryMessageHandler {
    public:
    /// The handled messages in order, one letter each
    string handled;

    /// CommandComplete and ReadyForQuery with the real status
    void complete(PgConnectionState& state, string_view tag) {
        auto buffer = state.newResponse();
        writeCommandComplete(buffer.append(commandCompleteSize(tag)), tag);
        // In the extended protocol ReadyForQuery belongs to the Sync and not to the Execute. The
        // same method therefore answers a Query with C and Z, and an Execute with C alone.
        if (state.getState() == PgConnectionState::Ready) state.appendReadyForQuery(buffer);
        state.sendMessages(buffer);
    }
    void handleQuery(PgConnectionState& state, const QueryMessage& message) override {
        handled += 'Q';
        if (message.text == "begin") {
            // The block is opened before complete runs, so the ReadyForQuery of this very answer
            // already reports it.
            state.getTransaction()->beginBlock();
        } else if (message.text == "fail") {
            // Inside a block, a started and then aborted statement leaves the transaction failed,
            // which ReadyForQuery reports as E.
            state.getTransaction()->startStatement();
            state.getTransaction()->abortStatement();
        } else if (message.text == "copy") {
            // The state changes before the answer goes out, since the connection may continue with
            // the CopyData behind it. The command tag has to wait for handleCopyDone or
            // handleCopyFail.
            state.setState(PgConnectionState::CopyInSimple);
            auto buffer = state.newResponse();
            writeCopyResponse(buffer.append(copyResponseSize(1)), 'G', 1);
            state.sendMessages(buffer);
            return;
        }
        complete(state, "SELECT 0");
    }
    void handleParse(PgConnectionState& state, const ParseMessage& message) override {
        handled += 'P';
        if (message.query == "fail") {
            // An error of the executor: the connection stays, discarding until Sync
            state.setState(PgConnectionState::ExtendedFailed);
            auto buffer = state.newResponse();
            appendErrorResponse(buffer, "ERROR", "42601", "syntax error");
            state.sendMessages(buffer);
            return;
        }
        auto buffer = state.newResponse();
        // Five bytes hold the type and a length of 4, with no body. '1' is ParseComplete; the
        // methods below send '2' for BindComplete, 'n' for NoData and '3' for CloseComplete in the
        // same way.
        writeEmptyMessage(buffer.append(5), '1');
        state.sendMessages(buffer);
    }
    void handleBind(PgConnectionState& state, const BindMessage&) override {
        handled += 'B';
        auto buffer = state.newResponse();
        writeEmptyMessage(buffer.append(5), '2');
        state.sendMessages(buffer);
    }
    void handleDescribe(PgConnectionState& state, const DescribeMessage&) override {
        handled += 'D';
        auto buffer = state.newResponse();
        writeEmptyMessage(buffer.append(5), 'n');
        state.sendMessages(buffer);
    }
    void handleExecute(PgConnectionState& state, const ExecuteMessage&) override {
        handled += 'E';
        // The state is Extended here, so complete leaves out the ReadyForQuery.
        complete(state, "SELECT 0");
    }
    void handleClose(PgConnectionState& state, const CloseMessage&) override {
        handled += 'C';
        auto buffer = state.newResponse();
        writeEmptyMessage(buffer.append(5), '3');
        state.sendMessages(buffer);
    }
    void handleCopyData(PgConnectionState& state, string_view) override {
        handled += 'd';
        // CopyData has no answer, but the empty send is still needed: it resumes the connection,
        // and without it run would stop at this message. The empty write is skipped by replies.
        state.sendMessages(state.newResponse());
    }
    void handleCopyDone(PgConnectionState& state) override {
        handled += 'c';
        // Has to come before complete, which appends ReadyForQuery only in the Ready state.
        state.setState(PgConnectionState::Ready);
        complete(state, "COPY 1");
    }
    void handleCopyFail(PgConnectionState& state, string_view) override {
        handled += 'f';
        state.setState(PgConnectionState::Ready);
        complete(state, "COPY 0");
    }
    void refuseExtendedMessage(PgConnectionState& state, const RuntimeException& error) override {
        handled += '!';
        // As after a failed Parse, the messages that follow are discarded up to the Sync. The '!'
        // in the log tells a refusal from a handled message.
        state.setState(PgConnectionState::ExtendedFailed);
        auto buffer = state.newResponse();
        appendErrorResponse(buffer, "ERROR", error.sqlState(), error.what());
        state.sendMessages(buffer);
    }
};
//---------------------------------------------------------------------------
/// One client connection with its transaction, session and authentication
struct Client {
    // The state machine points to the members above it, so it is declared last and created last.
    FakeConnection connection;
    Session session;
    Transaction transaction;
    Authentication authentication;
    FakeQueryHandler handler;
    StringOutputStream trace;
    unique_ptr<PgConnectionState> state;
    /// The socket pair of a trusted local client
    int pair[2] = {-1, -1};

    Client(Database& database, bool trusted) : transaction(&database, &session) {
        // A trusted client gets one end of a real Unix socket pair, whose peer is the test process
        // itself. It starts up without a password; an untrusted client keeps the default socket
        // and is challenged.
        if (trusted) {
            // ASSERT macros return from the function and cannot be used in a constructor.
            EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
            authentication.socket = pair[0];
        }
        state = make_unique<PgConnectionState>(connection, &authentication, &transaction, &session);
        state->setQueryHandler(&handler);
        state->setTrace(&trace, true);
        // run calls the state machine through this pointer, so it must be set before the first
        // feed.
        connection.state = state.get();
    }
    ~Client() {
        // The state machine goes first, while the socket that its authentication refers to is
        // still open.
        state.reset();
        for (int fd : pair)
            if (fd >= 0) close(fd);
    }
    /// Processes bytes in the connection's transaction context
    void feed(const string& bytes) {
        // The scope lasts for the whole feed, so all messages in the bytes run with this client's
        // transaction as the current one, even when a test switches between clients.
        TransactionContextScope scope(&transaction);
        connection.feed(bytes);
    }
};
//---------------------------------------------------------------------------
/// The roles of the tests
class PgConnectionStateTest : public ::testing::Test {
    protected:
    servertest::RoleDatabase roles;

    void SetUp() override {
        roles.addRole("alice", "secret");
        roles.addRole("nologin", "secret", false);
        // The two limited roles have the same limit of 3, and only the second is a superuser.
        // StartupErrors expects the first to be refused, ASuperuserIsNeverLimited the second to
        // get in.
        roles.addRole("limited", "secret", true, false, false, 3);
        roles.addRole("limitedsuper", "secret", true, true, false, 3);
    }
    /// A new client
    unique_ptr<Client> client(bool trusted) { return make_unique<Client>(roles.database, trusted); }
    /// A trusted client after a successful start-up as alice
    unique_ptr<Client> readyClient() {
        auto c = client(true);
        c->feed(startup({{"user", "alice"}}));
        EXPECT_EQ(c->state->getState(), PgConnectionState::Ready);
        // Drops the start-up answer, so that write 0 is the first answer to what the test itself
        // sends.
        c->connection.writes.clear();
        return c;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(PgConnectionStateTest, TrustedStartup)
{
    auto c = client(true);
    // The repeated application_name and the database "other" are deliberate: the first name given
    // wins, and the reported database is postgres all the same.
    string text = startup({{"user", "alice"}, {"application_name", "app"}, {"application_name", "second"}, {"database", "other"}});
    // The packet arrives in two segments
    c->feed(text.substr(0, 11));
    // Eight bytes of length and code and three bytes of "user" have arrived. The packet is
    // incomplete, so nothing may be answered yet.
    EXPECT_TRUE(c->connection.writes.empty());
    c->feed(text.substr(11));
    ASSERT_EQ(c->connection.writes.size(), 1u) << "the whole answer is one write";
    EXPECT_EQ(c->state->getState(), PgConnectionState::Ready);
    EXPECT_FALSE(c->connection.closed);

    auto replies = c->connection.replies();
    ASSERT_GE(replies.size(), 4u);
    EXPECT_EQ(replies.front().type, 'R');
    // Authentication code 0 is AuthenticationOk: no password was asked for.
    EXPECT_EQ(replies.front().body, int32(0));
    map<string, string> parameters;
    for (auto& reply : replies)
        if (reply.type == 'S') {
            auto nul = reply.body.find('\0');
            // The body is name, NUL, value, NUL. For is_superuser and off it has 17 bytes with the
            // first NUL at 12, which leaves 17 - 12 - 2 = 3 characters of value.
            parameters[reply.body.substr(0, nul)] = reply.body.substr(nul + 1, reply.body.size() - nul - 2);
        }
    EXPECT_EQ(parameters["user"], "alice");
    EXPECT_EQ(parameters["database"], "postgres");
    EXPECT_EQ(parameters["is_superuser"], "off");
    EXPECT_EQ(parameters["application_name"], "app");
    EXPECT_EQ(parameters["client_encoding"], "UTF8");
    EXPECT_EQ(parameters["DateStyle"], "ISO, YMD");
    EXPECT_EQ(parameters["integer_datetimes"], "on");
    EXPECT_EQ(parameters["standard_conforming_strings"], "on");
    // Only the fixed start is compared; what follows it is left open.
    EXPECT_EQ(parameters["server_version"].substr(0, 11), "12.2 talvo ");
    EXPECT_EQ(parameters.size(), 12u);
    auto& key = replies[replies.size() - 2];
    EXPECT_EQ(key.type, 'K');
    // BackendKeyData carries the pair that a later CancelRequest has to present.
    EXPECT_EQ(key.body, int32(c->state->getConnectionNumber()) + int32(c->state->getSecretKey()));
    EXPECT_EQ(replies.back().type, 'Z');
    EXPECT_EQ(replies.back().body, "I");
    EXPECT_EQ(c->session.settings.user, "alice");
    EXPECT_EQ(c->transaction.getState(), TransactionState::Idle);
}
//---------------------------------------------------------------------------
TEST_F(PgConnectionStateTest, PasswordStartup)
{
    struct Case {
        string user;
        string password;
        // Either the types of all replies after the challenge, or E with the SQLSTATE and the
        // message.
        string outcome;
    };
    // A wrong password, an unknown role, a role without login and a role without password all end
    // in the same text, so a client cannot find out which roles exist.
    Case cases[] = {
        {"alice", "secret", "RSSSSSSSSSSSKZ"},
        {"alice", "wrong", "E 28000 invalid user name or password"},
        {"nobody", "secret", "E 28000 invalid user name or password"},
        {"nologin", "secret", "E 28000 invalid user name or password"},
        // A TCP client of a role without password cannot log in
        {"postgres", "", "E 28000 invalid user name or password"},
    };
    for (auto& c : cases) {
        auto cl = client(false);
        cl->feed(startup({{"user", c.user}}));
        auto challenge = cl->connection.replies();
        // The challenge comes for unknown roles too; the refusal follows only after the answer.
        ASSERT_EQ(challenge.size(), 1u);
        EXPECT_EQ(challenge[0].type, 'R');
        ASSERT_EQ(challenge[0].body.size(), 8u);
        // Code 5 asks for an MD5 password. The remaining four bytes of the body are the salt.
        EXPECT_EQ(challenge[0].body.substr(0, 4), int32(5));
        EXPECT_EQ(cl->state->getState(), PgConnectionState::AwaitingPassword);

        // The inner hash covers the password followed by the user name, the outer one its hex text
        // followed by the salt. The salt makes the answer useless for another connection with
        // another salt.
        string answer = "md5" + md5Of(md5Of(c.password + c.user) + challenge[0].body.substr(4));
        cl->feed(message('p', str(answer)));
        auto replies = cl->connection.replies(1);
        string outcome = cl->connection.replyTypes(1);
        if (outcome == "E") outcome += " " + replies[0].error();
        EXPECT_EQ(outcome, c.outcome) << c.user << " " << c.password;
        // A refused login closes the connection, so there is no second try on it.
        EXPECT_EQ(cl->connection.closed, outcome[0] == 'E');
        // Neither the answer nor the password reaches the trace
        EXPECT_EQ(cl->trace.str().find(answer), string::npos);
        EXPECT_NE(cl->trace.str().find("<- PasswordMessage"), string::npos);
        EXPECT_EQ(cl->transaction.getState(), TransactionState::Idle);
    }

    // Two connections get different salts
    auto first = client(false), second = client(false);
    first->feed(startup({{"user", "alice"}}));
    second->feed(startup({{"user", "alice"}}));
    // Both bodies begin with the same code, so a difference can only lie in the salt.
    EXPECT_NE(first->connection.replies()[0].body, second->connection.replies()[0].body);

    // Anything but a PasswordMessage is refused
    auto other = client(false);
    other->feed(startup({{"user", "alice"}}));
    // A well-formed Query, so it is the wrong type at this point that gets refused, not the
    // content.
    other->feed(message('Q', str("select 1")));
    auto replies = other->connection.replies(1);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].error(), "28000 unrecognized package in auth process");
    EXPECT_TRUE(other->connection.closed);
}
//---------------------------------------------------------------------------
TEST_F(PgConnectionStateTest, StartupErrors)
{
    struct Case {
        string bytes;
        string error;
        /// The severity; ERROR unless given
        string severity = "ERROR";
    };
    // The first lengths are out of range: 4 does not even cover length and code, and the next is
    // one above the maximum. Then come wrong versions, where 196609 is 3 << 16 | 1 and so version
    // 3.1. PostgreSQL's special request codes have 1234 in the upper half, but 1 in the lower half
    // is none of them. The rest are bad options in valid packets.
    Case cases[] = {
        {int32(4) + int32(StartupPacket::protocol30), "0A000 unrecognized startup message"},
        {int32(StartupPacket::maxLength + 1) + int32(StartupPacket::protocol30), "08P01 invalid length of startup packet", "FATAL"},
        {packet(196609, string(1, '\0')), "0A000 only v3.0 supported"},
        {packet(2 << 16, string(1, '\0')), "0A000 only v3.0 supported"},
        {packet((1234 << 16) | 1, ""), "0A000 invalid package"},
        {packet(StartupPacket::protocol30, str("user") + "alice"), "XX000 startup options not properly terminated"},
        {startup({{"user", "nologin"}}), "28000 user not permitted to login"},
        {startup({{"user", "limited"}}), "0A000 connection limits not implemented"},
        {startup({{"user", "missing"}}), "0P000 no such user"},
        {startup({{"application_name", "x"}}), "0P000 no such user"},
        {startup({{"user", "alice"}, {"client_encoding", "LATIN1"}}), "22023 invalid value for parameter \"client_encoding\": \"LATIN1\""},
        {startup({{"user", "alice"}, {"DateStyle", "ISO, XYZ"}}), "22023 unrecognized data style \"XYZ\""},
        {startup({{"user", "alice"}, {"TimeZone", "Mars/Olympus"}}), "22023 unrecognized time zone \"Mars/Olympus\""},
        // Names and values are reported back as text
        {startup({{"user", "alice"}, {"application_name", "app\xFF"}}), "22021 invalid byte sequence for encoding \"UTF8\": 0xff"},
        {startup({{"user", "alice"}, {"x\xC0\xAF", "v"}}), "22021 invalid byte sequence for encoding \"UTF8\": 0xc0 0xaf"},
    };
    for (auto& c : cases) {
        // A trusted client reaches the role and option checks without a password exchange. That is
        // why a missing role is named as such here, unlike in PasswordStartup.
        auto cl = client(true);
        cl->feed(c.bytes);
        auto replies = cl->connection.replies();
        // The error has to be the only reply: even a bad TimeZone is found before AuthenticationOk
        // is sent.
        ASSERT_EQ(replies.size(), 1u) << c.error;
        EXPECT_EQ(replies[0].type, 'E');
        EXPECT_EQ(replies[0].error(), c.error);
        EXPECT_EQ(replies[0].fields()['S'], c.severity);
        EXPECT_TRUE(cl->connection.closed) << c.error;
        // No failed start-up may leave a transaction open behind it.
        EXPECT_EQ(cl->transaction.getState(), TransactionState::Idle) << c.error;
    }
}
//---------------------------------------------------------------------------
TEST_F(PgConnectionStateTest, ASuperuserIsNeverLimited)
// The limit that refuses other roles would lock out the role that can lift it
{
    auto c = client(true);
    c->feed(startup({{"user", "limitedsuper"}}));
    EXPECT_EQ(c->state->getState(), PgConnectionState::Ready);
    EXPECT_FALSE(c->connection.closed);
}
//---------------------------------------------------------------------------
TEST_F(PgConnectionStateTest, StartupSettingsAreApplied)
{
    auto c = client(true);
    // Drivers such as JDBC send extra_float_digits at the start
    c->feed(startup({{"user", "alice"}, {"client_encoding", "utf8"}, {"DateStyle", "ISO, DMY"}, {"TimeZone", "UTC"}, {"extra_float_digits", "3"}}));
    ASSERT_EQ(c->state->getState(), PgConnectionState::Ready);
    EXPECT_EQ(c->session.settings.extraFloatDigits, 3);
    EXPECT_EQ(c->session.settings.dateOrder, DateOrder::DMY);
    // Ends the test before the next line would use a null time zone.
    ASSERT_TRUE(c->session.settings.timeZone);
    EXPECT_EQ(c->session.settings.timeZone->getName(), "UTC");
    auto& parameters = c->state->getStartupParameters();
    // The client sent utf8; what is kept is the canonical spelling.
    EXPECT_EQ(parameters.at("client_encoding"), "UTF8");
    EXPECT_EQ(parameters.at("DateStyle"), "ISO, DMY");
    EXPECT_EQ(parameters.at("TimeZone"), "UTC");
}
//---------------------------------------------------------------------------
TEST_F(PgConnectionStateTest, SSLRequest)
{
    // Without SSL: 'N', then the start-up on the same connection
    auto plain = client(true);
    // Both packets arrive together. After the N the connection stays in clear, so the bytes behind
    // the request are a legitimate start-up.
    plain->feed(packet(StartupPacket::sslRequestCode, "") + startup({{"user", "alice"}}));
    EXPECT_EQ(plain->connection.writes.front(), "N");
    EXPECT_EQ(plain->connection.sslStarts, 0u);
    EXPECT_EQ(plain->state->getState(), PgConnectionState::Ready);
    EXPECT_NE(plain->trace.str().find("Declining SSLRequest"), string::npos);

    // With SSL: 'S' and the switch, still awaiting the start-up
    auto secure = client(true);
    secure->connection.ssl = true;
    secure->feed(packet(StartupPacket::sslRequestCode, ""));
    EXPECT_EQ(secure->connection.writes.front(), "S");
    // The switch is asked for only together with the write of S, through AfterWrite::StartSSL.
    EXPECT_EQ(secure->connection.sslStarts, 1u);
    EXPECT_EQ(secure->state->getState(), PgConnectionState::AwaitingStartup);

    // Bytes in clear behind the request are refused, not read as secured ones
    auto stuffed = client(true);
    stuffed->connection.ssl = true;
    stuffed->feed(packet(StartupPacket::sslRequestCode, "") + startup({{"user", "alice"}}));
    // The error is the only reply, so the extra bytes are noticed before an S goes out. The plain
    // client above sent the same bytes and was accepted, because no SSL was offered to it.
    ASSERT_EQ(stuffed->connection.replies().size(), 1u);
    EXPECT_EQ(stuffed->connection.replies()[0].error(), "08P01 received unencrypted data after SSL request");
    EXPECT_EQ(stuffed->connection.sslStarts, 0u);
    EXPECT_TRUE(stuffed->connection.closed);

    // A second request is refused
    secure->feed(packet(StartupPacket::sslRequestCode, ""));
    auto replies = secure->connection.replies();
    // The first reply is the S of the earlier request, whose writes were not cleared.
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1].error(), "08P01 duplicate SSLRequest");
    EXPECT_TRUE(secure->connection.closed);
}
//---------------------------------------------------------------------------
TEST_F(PgConnectionStateTest, GSSENCRequestIsDeclined)
{
    // 'N', then an SSLRequest and the start-up on the same connection, as a
    // client that prefers GSSAPI encryption, then SSL, sends them
    auto c = client(true);
    c->feed(packet(StartupPacket::gssEncRequestCode, "") + packet(StartupPacket::sslRequestCode, "") + startup({{"user", "alice"}}));
    ASSERT_GE(c->connection.writes.size(), 2u);
    EXPECT_EQ(c->connection.writes[0], "N");
    // One refusal does not use up the other: a GSSENCRequest may be followed by an SSLRequest, but
    // not by a second of its own kind.
    EXPECT_EQ(c->connection.writes[1], "N");
    EXPECT_EQ(c->state->getState(), PgConnectionState::Ready);
    EXPECT_NE(c->trace.str().find("Declining GSSENCRequest"), string::npos);

    // A second request is refused
    auto twice = client(true);
    twice->feed(packet(StartupPacket::gssEncRequestCode, "") + packet(StartupPacket::gssEncRequestCode, ""));
    // Skips the N that answered the first request.
    auto replies = twice->connection.replies(1);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].error(), "08P01 unexpected GSSENCRequest");
    EXPECT_TRUE(twice->connection.closed);
}
//---------------------------------------------------------------------------
TEST_F(PgConnectionStateTest, RequiredSSL)
{
    // Off the domain socket, a client without SSL is refused
    auto plain = client(false);
    plain->state->setRequireSSL(true);
    plain->feed(startup({{"user", "alice"}}));
    auto replies = plain->connection.replies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].error(), "28000 SSL connection is required");
    EXPECT_TRUE(plain->connection.closed);

    // Over SSL it gets the password challenge
    auto secure = client(false);
    secure->state->setRequireSSL(true);
    secure->connection.ssl = true;
    secure->feed(packet(StartupPacket::sslRequestCode, ""));
    // Drops the S, so that the challenge is the only reply left to check.
    secure->connection.writes.clear();
    secure->feed(startup({{"user", "alice"}}));
    replies = secure->connection.replies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].type, 'R');

    // The domain socket needs no SSL
    auto local = client(true);
    // This connection does not offer SSL either, and still the requirement does not stop it.
    local->state->setRequireSSL(true);
    local->feed(startup({{"user", "alice"}}));
    EXPECT_EQ(local->state->getState(), PgConnectionState::Ready);
}
//---------------------------------------------------------------------------
TEST_F(PgConnectionStateTest, CancelRequest)
{
    auto target = readyClient();
    auto other = readyClient();
    // Neighbouring numbers make the second client a good witness that a cancel hits exactly one
    // connection.
    EXPECT_EQ(other->state->getConnectionNumber(), target->state->getConnectionNumber() + 1);
    // Copied, because the last part of the test uses them after the target is gone.
    int32_t pid = target->state->getConnectionNumber(), key = target->state->getSecretKey();

    struct Case {
        string bytes;
        string error;
    };
    // One wrong bit in the key, a number without a connection, and a missing key get the same
    // message, so the answer does not tell which part was wrong.
    Case refused[] = {
        {packet(StartupPacket::cancelRequestCode, int32(pid) + int32(key ^ 1)), "08000 invalid cancel request"},
        {packet(StartupPacket::cancelRequestCode, int32(pid + 1000) + int32(key)), "08000 invalid cancel request"},
        {packet(StartupPacket::cancelRequestCode, int32(pid)), "08000 invalid cancel request"},
    };
    for (auto& c : refused) {
        // A cancel arrives as the first packet of a connection of its own, before and without
        // authentication.
        auto requester = client(false);
        requester->feed(c.bytes);
        auto replies = requester->connection.replies();
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].error(), c.error);
        EXPECT_TRUE(requester->connection.closed);
        EXPECT_EQ(target->transaction.canceled.load(), 0);
    }

    // Taken while the target works on a request: from its Parse up to Sync
    auto cancelTarget = [&] {
        auto requester = client(false);
        requester->feed(packet(StartupPacket::cancelRequestCode, int32(pid) + int32(key)));
        // A cancel that is accepted gets no answer, just the close. The requester sees the same
        // when the target is idle, so only the target's flag shows the effect.
        EXPECT_TRUE(requester->connection.writes.empty());
        EXPECT_TRUE(requester->connection.closed);
    };
    // Without a Sync behind it, the Parse leaves the request open while the cancel arrives.
    target->feed(message('P', str("s") + str("select 1") + int16(0)));
    cancelTarget();
    EXPECT_EQ(target->transaction.canceled.load(), 1);
    EXPECT_EQ(other->transaction.canceled.load(), 0);
    // A cancel taken in the request outlasts the clear after an error and
    // a registration until Sync ends the request, which clears the flag
    target->transaction.clearCancel();
    EXPECT_EQ(target->transaction.canceled.load(), 1);
    target->feed(message('S', ""));
    EXPECT_EQ(target->transaction.canceled.load(), 0);

    // Between requests a cancel reaches nothing, also inside a block
    cancelTarget();
    EXPECT_EQ(target->transaction.canceled.load(), 0);
    target->feed(message('Q', str("begin")));
    // The open block alone is no request in work, so the next cancel must not stay behind and hit
    // the following statement.
    ASSERT_EQ(target->transaction.getState(), TransactionState::Block);
    cancelTarget();
    EXPECT_EQ(target->transaction.canceled.load(), 0);

    // A closed connection is no target any more
    target.reset();
    auto late = client(false);
    // The pair was valid a moment ago; the end of the target must have taken it out of the lookup.
    late->feed(packet(StartupPacket::cancelRequestCode, int32(pid) + int32(key)));
    ASSERT_EQ(late->connection.replies().size(), 1u);
    EXPECT_EQ(late->connection.replies()[0].error(), "08000 invalid cancel request");
}
//---------------------------------------------------------------------------
TEST_F(PgConnectionStateTest, SecretKeysAreIndependent)
{
    // Consecutive connections share no derivable key: all distinct
    vector<unique_ptr<Client>> clients;
    vector<int32_t> keys;
    for (int index = 0; index < 8; ++index) {
        // The clients are kept in the vector, so all eight connections exist at the same time.
        clients.push_back(client(false));
        keys.push_back(clients.back()->state->getSecretKey());
        if (index) {
            EXPECT_EQ(clients[index]->state->getConnectionNumber(), clients[index - 1]->state->getConnectionNumber() + 1);
        }
    }
    sort(keys.begin(), keys.end());
    // unique finds only neighbouring duplicates, hence the sort before it. It returns the end if
    // it removed nothing.
    EXPECT_EQ(unique(keys.begin(), keys.end()), keys.end());
}
//---------------------------------------------------------------------------
TEST_F(PgConnectionStateTest, ReadyStateDispatch)
{
    struct Case {
        string bytes;
        // The reply types in order, or E with SQLSTATE and message when the error is the only
        // reply.
        string replies;
        bool closed;
    };
    // Beside the two valid requests and the silent Terminate, each case is an error that closes
    // the connection. The last two are bare headers: a length that is too large, or below the 4
    // bytes of the length field itself, is refused at once instead of waiting for a body.
    Case cases[] = {
        {message('Q', str("select 1")), "CZ", false},
        {message('S', ""), "Z", false},
        {message('X', ""), "", true},
        {message('F', ""), "E 0A000 function call not implemented", true},
        {message('H', ""), "E 0A000 flush not implemented", true},
        {message('d', "x"), "E 08P01 unexpected copy message", true},
        {message('c', ""), "E 08P01 unexpected copy message", true},
        {message('f', str("x")), "E 08P01 unexpected copy message", true},
        {message('Z', ""), "E 0A000 unrecognized package", true},
        {message('p', str("md5")), "E 0A000 unrecognized package", true},
        {message('Q', "select"), "E XX000 query not null terminated", true},
        {message('P', str("s")), "E XX000 invalid parse message", true},
        {message('B', ""), "E XX000 invalid bind message", true},
        {message('D', "X" + str("")), "E XX000 invalid describe message", true},
        {message('E', str("p") + int32(-1)), "E XX000 invalid execute message", true},
        {message('C', ""), "E XX000 invalid close message", true},
        {"Q" + int32(0x80000000u), "E XX000 message too large", true},
        {"Q" + int32(2), "E XX000 invalid message length", true},
    };
    for (auto& c : cases) {
        // Most cases end the connection, so each needs a client of its own.
        auto cl = readyClient();
        cl->feed(c.bytes);
        auto replies = cl->connection.replies();
        string outcome = cl->connection.replyTypes();
        if (outcome == "E") outcome += " " + replies[0].error();
        EXPECT_EQ(outcome, c.replies) << c.replies;
        EXPECT_EQ(cl->connection.closed, c.closed) << c.replies;
    }

    // An incomplete message waits; a second one behind a first is handled in turn
    auto cl = readyClient();
    string two = message('Q', str("select 1")) + message('S', "");
    // Seven bytes are the header and the first two letters of the query.
    cl->feed(two.substr(0, 7));
    EXPECT_TRUE(cl->connection.writes.empty());
    cl->feed(two.substr(7));
    // C and Z answer the Query, the second Z the Sync. The state machine answers the Sync by
    // itself, so the handler log has only the Q.
    EXPECT_EQ(cl->connection.replyTypes(), "CZZ");
    EXPECT_EQ(cl->handler.handled, "Q");

    // A Sync with bytes behind its empty body: the next message starts where its length says
    string parse = message('P', str("s") + str("select 1") + int16(0));
    // The three beginnings bring the Sync into each of its situations: ready, inside an extended
    // request, and discarding after a failed Parse.
    for (auto& before : {string(), parse, message('P', str("s") + str("fail") + int16(0))}) {
        auto padded = readyClient();
        // The padded Sync has length 7 and takes 8 bytes. If the three extra bytes were not
        // skipped, "abc" would be read as the start of a message and the Query would be lost.
        padded->feed(before + message('S', "abc") + message('Q', str("select 1")));
        EXPECT_EQ(padded->connection.replyTypes(), before.empty() ? "ZCZ" : before.find("fail") != string::npos ? "EZCZ" : "1ZCZ");
        EXPECT_FALSE(padded->connection.closed);
    }
}
//---------------------------------------------------------------------------
TEST_F(PgConnectionStateTest, ExtendedQuery)
{
    string parse = message('P', str("s") + str("select 1") + int16(0));
    // The unnamed portal on statement s, with no parameter formats, no parameters and no result
    // formats.
    string bind = message('B', str("") + str("s") + int16(0) + int16(0) + int16(0));
    string describe = message('D', "P" + str(""));
    // A row count of 0 means no limit.
    string execute = message('E', str("") + int32(0));
    string sync = message('S', "");

    auto cl = readyClient();
    cl->feed(parse + bind + describe + execute + message('C', "S" + str("s")));
    // Execute does not end the request. The state stays Extended until the Sync, however many
    // messages come.
    EXPECT_EQ(cl->state->getState(), PgConnectionState::Extended);
    cl->feed(sync);
    EXPECT_EQ(cl->handler.handled, "PBDEC");
    // One reply per message in order: Parse 1, Bind 2, Describe n, Execute C, Close 3, Sync Z.
    EXPECT_EQ(cl->connection.replyTypes(), "12nC3Z");
    EXPECT_EQ(cl->state->getState(), PgConnectionState::Ready);

    // After a failed Parse the rest is discarded until Sync
    cl->connection.writes.clear();
    cl->feed(message('P', str("s") + str("fail") + int16(0)) + bind + execute + message('Q', str("x")) + sync);
    // The log was not cleared, so the only addition is the P that failed. Bind, Execute and even
    // the Query behind it never reached the handler.
    EXPECT_EQ(cl->handler.handled, "PBDECP");
    EXPECT_EQ(cl->connection.replyTypes(), "EZ");
    EXPECT_EQ(cl->connection.replies().back().body, "I");
    EXPECT_FALSE(cl->connection.closed);

    // Other messages in the extended mode end the connection
    for (auto& bytes : {message('X', ""), message('H', ""), message('Q', str("select 1"))}) {
        auto other = readyClient();
        // The Parse succeeds first, so its reply is the first of the two. A Query here is an
        // error, while the same message after a failed Parse is silently dropped.
        other->feed(parse + bytes);
        auto replies = other->connection.replies();
        ASSERT_EQ(replies.size(), 2u);
        EXPECT_EQ(replies[1].error(), "08P01 invalid message in extended query mode");
        EXPECT_TRUE(other->connection.closed);
    }
}
//---------------------------------------------------------------------------
TEST_F(PgConnectionStateTest, CopyIn)
{
    auto cl = readyClient();
    cl->feed(message('Q', str("copy")));
    EXPECT_EQ(cl->state->getState(), PgConnectionState::CopyInSimple);
    cl->feed(message('d', "1\n") + message('d', "2\n") + message('c', ""));
    EXPECT_EQ(cl->handler.handled, "Qddc");
    // The CopyData messages add nothing: G opens the copy, and C and Z come from the CopyDone.
    EXPECT_EQ(cl->connection.replyTypes(), "GCZ");
    EXPECT_EQ(cl->state->getState(), PgConnectionState::Ready);

    auto wrong = readyClient();
    // The second message is in the buffer before the answer to the first, so it must be judged by
    // the state that the copy has just set.
    wrong->feed(message('Q', str("copy")) + message('Q', str("select 1")));
    auto replies = wrong->connection.replies();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1].error(), "0A000 invalid package in COPY mode. Expected CopyData, CopyDone, or CopyFail");
    EXPECT_TRUE(wrong->connection.closed);
}
//---------------------------------------------------------------------------
TEST_F(PgConnectionStateTest, ReadyForQueryCarriesTheTransactionStatus)
{
    auto cl = readyClient();
    auto status = [&] { return cl->connection.replies().back().body; };
    cl->feed(message('Q', str("begin")));
    EXPECT_EQ(status(), "T");
    // A Sync changes nothing in the transaction and so shows that the status lasts beyond the
    // answer that first carried it.
    cl->feed(message('S', ""));
    EXPECT_EQ(status(), "T");
    cl->feed(message('Q', str("fail")));
    EXPECT_EQ(status(), "E");
    cl->feed(message('S', ""));
    EXPECT_EQ(status(), "E");
    {
        // The fake handler knows no rollback, so the test calls the transaction directly and has
        // to set the context that Client::feed otherwise provides.
        TransactionContextScope scope(&cl->transaction);
        cl->transaction.rollbackBlock();
    }
    cl->feed(message('S', ""));
    EXPECT_EQ(status(), "I");
}
//---------------------------------------------------------------------------
TEST_F(PgConnectionStateTest, ShutdownAndMissingHandler)
{
    auto cl = readyClient();
    cl->state->terminateForShutdown();
    auto replies = cl->connection.replies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].fields()['S'], "FATAL");
    // S may be localized by protocol, V never is; both have to be present.
    EXPECT_EQ(replies[0].fields()['V'], "FATAL");
    EXPECT_EQ(replies[0].error(), "57P01 server side shutdown");
    // The shutdown did not come through feed, so run has not looked at the result. The null
    // position is what tells a connection to close after the write.
    EXPECT_EQ(cl->state->getNext(), nullptr);

    auto bare = readyClient();
    // Running without a handler is allowed: the query gets an error and the connection closes,
    // with no call through the null pointer.
    bare->state->setQueryHandler(nullptr);
    bare->feed(message('Q', str("select 1")));
    ASSERT_EQ(bare->connection.replies().size(), 1u);
    EXPECT_EQ(bare->connection.replies()[0].error(), "XX000 not implemented yet");
    EXPECT_TRUE(bare->connection.closed);
}
//---------------------------------------------------------------------------
TEST_F(PgConnectionStateTest, FuzzMessages)
{
    // Random and mutated message streams after the start-up: every stream
    // ends waiting, answered or closed, never anything else
    mt19937_64 random(106);
    // Each piece is well formed, so the errors come from the order of messages or from the bytes
    // changed below, and the streams get beyond the first header.
    string pieces[] = {
        message('Q', str("select 1")), message('P', str("s") + str("select 1") + int16(0)),
        message('B', str("") + str("s") + int16(0) + int16(0) + int16(0)), message('D', "S" + str("s")),
        message('E', str("") + int32(0)), message('C', "P" + str("")), message('S', ""), message('d', "x"),
        message('c', ""), message('Q', str("copy")), message('H', ""), message('p', str("x")),
    };
    for (unsigned round = 0; round < 300; ++round) {
        auto cl = readyClient();
        string stream;
        // One to six pieces of at least 5 bytes each, so the stream is never empty and the modulo
        // in the next line never divides by zero.
        for (unsigned count = 1 + random() % 6; count; --count) stream += pieces[random() % size(pieces)];
        // Up to two bytes are overwritten anywhere. A hit in a length field shifts the start of
        // all later messages.
        for (unsigned flips = random() % 3; flips; --flips) stream[random() % stream.size()] = static_cast<char>(random() % 256);
        // Passing means above all that feed returns: a state machine that neither advanced nor
        // waited nor closed would keep run from ending.
        cl->feed(stream);
        for (auto& reply : cl->connection.replies()) {
            if (reply.type == 'E') {
                EXPECT_FALSE(reply.error().empty());
            }
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
