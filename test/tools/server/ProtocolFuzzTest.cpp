#include "tools/server/ServerProcessTestSupport.hpp"
#include "tools/server/SocketTestSupport.hpp"
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace protocolfuzztest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo::servertest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// How long the server may take to answer or close after an input
constexpr auto fuzzAnswerTimeout = chrono::seconds(10);
//---------------------------------------------------------------------------
/// A 32-bit big-endian integer
string int32(uint32_t value)
// Most significant byte first
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8), static_cast<char>(value)};
}
//---------------------------------------------------------------------------
/// A regular message of type with its payload and the length that fits it
string message(char type, const string& payload)
// Type, length (itself included), payload
{
    return type + int32(static_cast<uint32_t>(payload.size() + 4)) + payload;
}
//---------------------------------------------------------------------------
/// A start-up packet of protocol 3.0 for user postgres
string startupPacket()
// Length, version, name-value pairs, a closing NUL
{
    string body = int32(196608) + string("user\0postgres\0database\0postgres\0\0", 34);
    return int32(static_cast<uint32_t>(body.size() + 4)) + body;
}
//---------------------------------------------------------------------------
/// A connection to the server's domain socket speaking raw protocol
class RawConnection {
    /// The socket; -1 when closed
    int fd = -1;

    public:
    /// The bytes received and not consumed yet
    string received;
    /// Did the server close the connection?
    bool closed = false;

    /// Constructor; connects to the domain socket
    explicit RawConnection(const string& path) : fd(connectUnix(path)) {}
    /// Constructor; connects over TCP to the port on the loopback address,
    /// where the server asks for a password
    explicit RawConnection(int port) : fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    /// Destructor
    ~RawConnection() {
        if (fd >= 0) ::close(fd);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    /// Is the socket connected?
    bool connected() const { return fd >= 0; }
    /// Sends bytes; a server that closed already is no failure
    void send(const string& bytes)
    // MSG_NOSIGNAL: no SIGPIPE
    {
        for (size_t done = 0; done < bytes.size();) {
            ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (sent <= 0) return;
            done += static_cast<size_t>(sent);
        }
    }
    /// Sends bytes; false when the server stopped taking them first
    bool sendAll(const string& bytes)
    // MSG_NOSIGNAL: no SIGPIPE
    {
        for (size_t done = 0; done < bytes.size();) {
            ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (sent <= 0) return false;
            done += static_cast<size_t>(sent);
        }
        return true;
    }
    /// Ends the sending side: the server sees the end of input
    void finishSending() { ::shutdown(fd, SHUT_WR); }
    /// Receives until predicate holds on the bytes, the server closes, or the
    /// timeout passes; false on the timeout
    template <typename Predicate>
    bool receiveUntil(Predicate predicate)
    // poll with the time left
    {
        auto deadline = chrono::steady_clock::now() + fuzzAnswerTimeout;
        while (!closed && !predicate()) {
            int left = static_cast<int>(chrono::duration_cast<chrono::milliseconds>(deadline - chrono::steady_clock::now()).count());
            if (left <= 0) return false;
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, left) <= 0) continue;
            char buffer[65536];
            ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
            if (got <= 0)
                closed = true;
            else
                received.append(buffer, static_cast<size_t>(got));
        }
        return true;
    }
    /// Receives until the server closes; false on the timeout
    bool receiveAll() {
        return receiveUntil([] { return false; });
    }
};
//---------------------------------------------------------------------------
/// A backend message
struct Reply {
    /// The type byte
    char type;
    /// The payload
    string payload;
};
//---------------------------------------------------------------------------
/// Splits received bytes into messages; nullopt when the framing is broken
/// (a partial message at the end is left out)
optional<vector<Reply>> splitReplies(const string& bytes)
// Type byte and length of each message in turn
{
    vector<Reply> replies;
    size_t position = 0;
    while (position + 5 <= bytes.size()) {
        uint32_t length = (static_cast<uint32_t>(static_cast<unsigned char>(bytes[position + 1])) << 24) | (static_cast<uint32_t>(static_cast<unsigned char>(bytes[position + 2])) << 16) | (static_cast<uint32_t>(static_cast<unsigned char>(bytes[position + 3])) << 8) | static_cast<unsigned char>(bytes[position + 4]);
        if (length < 4) return nullopt;
        if (position + 1 + length > bytes.size()) break;
        replies.push_back({bytes[position], bytes.substr(position + 5, length - 4)});
        position += 1 + length;
    }
    return replies;
}
//---------------------------------------------------------------------------
/// The bytes in hexadecimal, for failure messages
string hexText(const string& bytes)
// Two digits a byte, a blank between
{
    static const char digits[] = "0123456789abcdef";
    string text;
    for (unsigned char byte : bytes) {
        if (!text.empty()) text += ' ';
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}
//---------------------------------------------------------------------------
/// Does bytes consist of whole messages only?
bool wholeMessages(const string& bytes)
// The framed messages cover every byte
{
    auto messages = splitReplies(bytes);
    if (!messages) return false;
    size_t covered = 0;
    for (auto& one : *messages) covered += 5 + one.payload.size();
    return covered == bytes.size();
}
//---------------------------------------------------------------------------
/// A field of an ErrorResponse payload: 'C' the SQLSTATE, 'S' the severity
string errorField(const string& payload, char code)
// Fields of a type byte and a NUL-terminated text
{
    for (size_t position = 0; position < payload.size() && payload[position];) {
        size_t end = payload.find('\0', position + 1);
        if (end == string::npos) break;
        if (payload[position] == code) return payload.substr(position + 1, end - position - 1);
        position = end + 1;
    }
    return "";
}
/// The SQLSTATE field of an ErrorResponse payload
string errorCode(const string& payload) { return errorField(payload, 'C'); }
//---------------------------------------------------------------------------
/// Does the server answer a fresh libpq connection with SELECT 1?
bool answersSelectOne(const PrivateServer& server)
// A new connection each time: the fuzzed ones may be gone
{
    ClientConnection connection(PQconnectdb(server.conninfo().c_str()), PQfinish);
    if (PQstatus(connection.get()) != CONNECTION_OK) return false;
    ClientResult result(PQexec(connection.get(), "SELECT 1"), PQclear);
    return PQresultStatus(result.get()) == PGRES_TUPLES_OK && PQntuples(result.get()) == 1 && string(PQgetvalue(result.get(), 0, 0)) == "1";
}
//---------------------------------------------------------------------------
/// Connects and completes the start-up up to the first ReadyForQuery
bool startSession(RawConnection& connection)
// The domain socket of the server's own user needs no password
{
    if (!connection.connected()) return false;
    connection.send(startupPacket());
    if (!connection.receiveUntil([&] { return connection.received.find(message('Z', "I")) != string::npos; }) || connection.closed) return false;
    connection.received.clear();
    return true;
}
//---------------------------------------------------------------------------
/// A server for the fuzz tests
class ProtocolFuzzTest : public ::testing::Test {
    protected:
    /// The server
    unique_ptr<PrivateServer> server;

    void SetUp() override {
        server = make_unique<PrivateServer>();
        ASSERT_TRUE(server->failure.empty()) << server->failure;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(ProtocolFuzzTest, MalformedMessagesGetAnErrorAndAClosedConnection)
{
    struct Case {
        const char* name;
        /// Start the session first?
        bool session;
        string input;
        /// The expected SQLSTATE of the last ErrorResponse; empty when the server may just close
        const char* sqlState;
    };
    const Case cases[] = {
        {"length below 4", true, string("Q") + int32(2), "XX000"},
        {"unknown type", true, message('z', "abc"), "0A000"},
        {"query without its NUL", true, message('Q', "SELECT 1"), "XX000"},
        {"copy data outside COPY", true, message('d', "1,2\n"), "08P01"},
        {"huge declared length", true, string("Q") + int32(0x7ffffff0u) + "SELECT 1", "54000"},
        {"start-up length below 8", false, int32(4), "0A000"},
        {"start-up of protocol 9.9", false, int32(8) + int32((9u << 16) | 9u), "0A000"},
        {"start-up pairs without their NUL", false, int32(16) + int32(196608) + string("user\0pos", 8), "XX000"},
        {"huge start-up length", false, int32(0x7ffffff0u) + int32(196608), "08P01"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawConnection connection(server->socketPath());
        if (c.session) {
            ASSERT_TRUE(startSession(connection));
        } else {
            ASSERT_TRUE(connection.connected());
        }
        connection.send(c.input);
        // The server closes by itself: the input stays open
        ASSERT_TRUE(connection.receiveAll()) << "no close within the timeout";
        auto replies = splitReplies(connection.received);
        ASSERT_TRUE(replies.has_value());
        if (*c.sqlState) {
            ASSERT_FALSE(replies->empty());
            EXPECT_EQ(replies->back().type, 'E');
            EXPECT_EQ(errorCode(replies->back().payload), c.sqlState);
        }
    }
    EXPECT_TRUE(answersSelectOne(*server));
    EXPECT_TRUE(server->alive()) << server->log();
}
//---------------------------------------------------------------------------
TEST_F(ProtocolFuzzTest, ClientsThatHaveNotAuthenticatedAreHeldToSmallMessages)
{
    // Over TCP the server asks for a password. Until a client has answered
    // it, a declared length beyond a startup packet's 10,000 bytes or a
    // password message's 1,024 is refused on the header, before the bytes
    // come: a FATAL 08P01, and the connection closes.
    struct Case {
        const char* name;
        /// Sent after the password challenge (else instead of a startup packet)
        bool challenged;
        string input;
        const char* sqlState;
        const char* severity;
    };
    const Case cases[] = {
        {"startup packet declaring 1 GiB", false, int32(0x40000000u) + int32(196608) + string(100, 'u'), "08P01", "FATAL"},
        {"startup packet one byte too long", false, int32(10001) + int32(196608) + string(100, 'u'), "08P01", "FATAL"},
        {"password message declaring 1 GiB", true, string("p") + int32(0x3ffffff0u) + string(100, 'p'), "08P01", "FATAL"},
        {"password message one byte too long", true, message('p', string(1019, 'p') + '\0'), "08P01", "FATAL"},
        {"query declaring 1 GiB", true, string("Q") + int32(0x3ffffff0u) + "SELECT", "28000", "ERROR"},
        // The longest password message is read and checked
        {"password message at the limit", true, message('p', string(1018, 'p') + '\0'), "28000", "ERROR"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawConnection connection(server->port);
        ASSERT_TRUE(connection.connected());
        if (c.challenged) {
            connection.send(startupPacket());
            // AuthenticationMD5Password: 'R', length 12, code 5, the salt
            ASSERT_TRUE(connection.receiveUntil([&] { return connection.received.size() >= 13; }));
            ASSERT_EQ(connection.received.substr(0, 9), "R" + int32(12) + int32(5));
            connection.received.clear();
        }
        connection.send(c.input);
        ASSERT_TRUE(connection.receiveAll()) << "no close within the timeout";
        auto replies = splitReplies(connection.received);
        ASSERT_TRUE(replies.has_value());
        ASSERT_EQ(replies->size(), 1u) << hexText(connection.received);
        EXPECT_EQ(replies->back().type, 'E');
        EXPECT_EQ(errorCode(replies->back().payload), c.sqlState);
        EXPECT_EQ(errorField(replies->back().payload, 'S'), c.severity);
    }
    EXPECT_TRUE(answersSelectOne(*server));
}
//---------------------------------------------------------------------------
TEST_F(ProtocolFuzzTest, ClientsStillSendingReadTheErrorOfARefusedMessage)
{
    // A message refused on its header while the client sends the rest of it:
    // the server answers, ends its side and drops what still comes until the
    // client closes, so the client's writes go through and the answer is
    // read, not lost to a reset stream. Before authentication it drops only
    // a few kilobytes, then closes.
    struct Case {
        const char* name;
        /// Start the session first?
        bool session;
        string header;
        const char* sqlState;
    };
    const Case cases[] = {
        {"query longer than 1 GiB", true, string("Q") + int32(0x40000000u), "54000"},
        {"length with the top bit set", true, string("Q") + int32(0x80000010u), "XX000"},
        {"startup packet declaring 1 GiB", false, int32(0x40000000u) + int32(196608), "08P01"},
    };
    const string body(8 << 20, 'x');
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawConnection connection(server->socketPath());
        if (c.session) {
            ASSERT_TRUE(startSession(connection));
        } else {
            ASSERT_TRUE(connection.connected());
        }
        bool sent = connection.sendAll(c.header + body);
        if (c.session) {
            EXPECT_TRUE(sent) << "the server stopped reading";
            connection.finishSending();
        } else {
            EXPECT_FALSE(sent) << "a client that has not authenticated was read without bound";
        }
        ASSERT_TRUE(connection.receiveAll()) << "no close within the timeout";
        auto replies = splitReplies(connection.received);
        ASSERT_TRUE(replies.has_value());
        if (!c.session && replies->empty()) continue;
        ASSERT_EQ(replies->size(), 1u) << hexText(connection.received);
        EXPECT_EQ(replies->back().type, 'E');
        EXPECT_EQ(errorCode(replies->back().payload), c.sqlState);
    }
    EXPECT_TRUE(answersSelectOne(*server));
}
//---------------------------------------------------------------------------
TEST_F(ProtocolFuzzTest, RandomInputsNeverCrashOrHang)
{
    double seconds = 3;
    if (const char* setting = getenv("TALVO_FUZZ_SECONDS")) seconds = atof(setting);
    unsigned seed = random_device()();
    if (const char* setting = getenv("TALVO_FUZZ_SEED")) seed = static_cast<unsigned>(atol(setting));
    SCOPED_TRACE("TALVO_FUZZ_SEED=" + to_string(seed));
    mt19937 random(seed);
    auto pick = [&](uint32_t count) { return static_cast<uint32_t>(random() % count); };
    auto bytes = [&](size_t length) {
        string text;
        for (size_t i = 0; i < length; ++i) text += static_cast<char>(random());
        return text;
    };
    // Types the server knows, a few it does not, and their payload's usual pieces
    const string types = "QPBEDCSHXdcfFpz\0";
    const string pieces[] = {string("SELECT 1\0", 9), string("\0", 1), int32(0), int32(1), int32(0xffffffffu), string("\xff\xff", 2), string("S"), string("P"), string("BEGIN\0", 6), string("SELECT 1/0\0", 11)};
    auto randomMessage = [&]() {
        string payload;
        for (uint32_t n = pick(5); n > 0; --n) payload += pick(3) ? pieces[pick(sizeof(pieces) / sizeof(pieces[0]))] : bytes(pick(16));
        string text = message(types[pick(static_cast<uint32_t>(types.size()))], payload);
        switch (pick(8)) {
            case 0: text.resize(pick(static_cast<uint32_t>(text.size()))); break; // truncated
            case 1: text.replace(1, 4, int32(static_cast<uint32_t>(random()))); break; // any length
            case 2: text[pick(static_cast<uint32_t>(text.size()))] = static_cast<char>(random()); break; // one byte mutated
            default: break;
        }
        return text;
    };
    auto randomStartup = [&]() {
        string packet = startupPacket();
        switch (pick(4)) {
            case 0: return bytes(pick(64));
            case 1: packet.resize(pick(static_cast<uint32_t>(packet.size()))); return packet;
            case 2: packet[pick(static_cast<uint32_t>(packet.size()))] = static_cast<char>(random()); return packet;
            default: return int32(pick(2) ? 80877103 : 80877102) + bytes(pick(12)); // SSL request or cancel with garbage
        }
    };

    auto deadline = chrono::steady_clock::now() + chrono::duration<double>(seconds);
    unsigned inputs = 0;
    while (chrono::steady_clock::now() < deadline || inputs < 20) {
        ++inputs;
        RawConnection connection(server->socketPath());
        ASSERT_TRUE(connection.connected()) << "input " << inputs;
        string input;
        if (pick(4) == 0) {
            input = randomStartup();
            connection.send(input);
        } else {
            ASSERT_TRUE(startSession(connection)) << "input " << inputs << "\n" << server->log();
            for (uint32_t n = 1 + pick(3); n > 0; --n) input += randomMessage();
            connection.send(input);
            // Whole messages get an answer (or a close) while the input stays open
            if (!input.empty() && wholeMessages(input)) {
                ASSERT_TRUE(connection.receiveUntil([&] { return !connection.received.empty(); })) << "input " << inputs << ": no answer to whole messages " << hexText(input);
            }
        }
        // At the end of the input the server answers what it can and closes
        connection.finishSending();
        ASSERT_TRUE(connection.receiveAll()) << "input " << inputs << ": the server neither answered nor closed";
        if (!input.empty() && input[0] != '\0') {
            // After a start-up the replies are framed messages
            EXPECT_TRUE(splitReplies(connection.received).has_value()) << "input " << inputs;
        }
        if (inputs % 50 == 0) {
            ASSERT_TRUE(server->alive()) << "input " << inputs << "\n" << server->log();
            ASSERT_TRUE(answersSelectOne(*server)) << "input " << inputs;
        }
    }
    RecordProperty("inputs", static_cast<int>(inputs));
    EXPECT_TRUE(server->alive()) << server->log();
    EXPECT_TRUE(answersSelectOne(*server));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
