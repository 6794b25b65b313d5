#include "tools/server/PgConnection.hpp"
#include "infra/util/Setting.hpp"
#include "tools/server/ConnectionTestSupport.hpp"
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <string>
#include <poll.h>
#include <sys/stat.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace pgconnectiontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::connectiontest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The connection tests
class PgConnectionTest : public ConnectionFixture {};
//---------------------------------------------------------------------------
/// A body of n bytes with a position-dependent pattern
string patternBody(size_t n)
{
    string body(n, 0);
    for (size_t i = 0; i < n; ++i) body[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return body;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(PgConnectionTest, PipelinedMessagesComeFromOneFill)
{
    int client = connect();
    string first = regularMessage('Q', "one"), second = regularMessage('Q', "second");
    sendBytes(client, first + second);
    EXPECT_EQ(receiveAnswer(client), make_pair('R', uint32_t(first.size())));
    EXPECT_EQ(receiveAnswer(client), make_pair('R', uint32_t(second.size())));
    lock_guard lock(log->mutex);
    ASSERT_EQ(log->messages.size(), 2u);
    EXPECT_EQ(log->messages[0].body, "one");
    EXPECT_EQ(log->messages[1].body, "second");
    // The second message was handled where it lay, behind the first, without another read
    EXPECT_EQ(log->messages[1].position, log->messages[0].position + first.size());
    EXPECT_EQ(log->messages[1].available, second.size());
}
//---------------------------------------------------------------------------
TEST_F(PgConnectionTest, SplitMessageIsCompletedWhereItLies)
{
    struct Case {
        const char* name;
        size_t firstPiece;
    };
    const Case cases[] = {{"type byte only", 1}, {"inside the length", 3}, {"inside the body", 9}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            lock_guard lock(log->mutex);
            log->messages.clear();
            log->incompleteCalls = 0;
        }
        int client = connect();
        string first = regularMessage('Q', "head"), second = regularMessage('Q', "the second message");
        sendBytes(client, first + second.substr(0, c.firstPiece));
        EXPECT_EQ(receiveAnswer(client).first, 'R');
        ASSERT_TRUE(log->waitFor([&] { return log->incompleteCalls > 0; }));
        sendBytes(client, second.substr(c.firstPiece));
        EXPECT_EQ(receiveAnswer(client), make_pair('R', uint32_t(second.size())));
        lock_guard lock(log->mutex);
        ASSERT_EQ(log->messages.size(), 2u);
        EXPECT_EQ(log->messages[1].body, "the second message");
        // The rest came through the read that watched the client while the
        // first message was answered: nothing moves under a read in flight
        EXPECT_EQ(log->messages[1].position, log->messages[0].position + first.size());
    }
}
//---------------------------------------------------------------------------
TEST_F(PgConnectionTest, MessageFillingTheBufferArrivesInPieces)
{
    int client = connect();
    string small = regularMessage('Q', "x");
    string full = regularMessage('Q', patternBody(PgConnection::receiveBufferSize - 5));
    ASSERT_EQ(full.size(), PgConnection::receiveBufferSize);
    sendBytes(client, small + full.substr(0, 100));
    EXPECT_EQ(receiveAnswer(client).first, 'R');
    for (size_t offset = 100; offset < full.size(); offset += 1000) sendBytes(client, full.substr(offset, 1000));
    EXPECT_EQ(receiveAnswer(client), make_pair('R', uint32_t(full.size())));
    lock_guard lock(log->mutex);
    ASSERT_EQ(log->messages.size(), 2u);
    EXPECT_EQ(log->messages[1].body, full.substr(5));
    EXPECT_EQ(log->messages[1].position, log->messages[0].position);
    EXPECT_EQ(log->messages[1].capacity, PgConnection::receiveBufferSize);
}
//---------------------------------------------------------------------------
TEST_F(PgConnectionTest, LongMessageIsReceivedWhole)
{
    int client = connect();
    string before = regularMessage('Q', "before"), after = regularMessage('Q', "after");
    string longMessage = regularMessage('Q', patternBody(300000));
    sendBytes(client, before);
    EXPECT_EQ(receiveAnswer(client).first, 'R');
    // The long message and the next one arrive in one stream
    sendBytes(client, longMessage + after);
    EXPECT_EQ(receiveAnswer(client), make_pair('R', uint32_t(longMessage.size())));
    EXPECT_EQ(receiveAnswer(client), make_pair('R', uint32_t(after.size())));
    lock_guard lock(log->mutex);
    ASSERT_EQ(log->messages.size(), 3u);
    EXPECT_EQ(log->messages[1].body, longMessage.substr(5));
    EXPECT_GE(log->messages[1].capacity, longMessage.size());
    // Back in the receive buffer for the next message
    EXPECT_EQ(log->messages[2].body, "after");
    EXPECT_EQ(log->messages[2].position, log->messages[0].position);
    EXPECT_EQ(log->messages[2].capacity, PgConnection::receiveBufferSize);
}
//---------------------------------------------------------------------------
TEST_F(PgConnectionTest, MessageOverTheLimitIsRefused)
{
    struct Case {
        const char* name;
        uint32_t declaredLength;
    };
    // The whole message counts the type byte beside the length
    const Case cases[] = {{"one byte over", uint32_t(PgConnection::maxMessageSize)}, {"largest length", 0x7FFFFFFFu}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            lock_guard lock(log->mutex);
            log->refused.clear();
        }
        int client = connect();
        // Refused as soon as the header is known, before the buffer fills
        sendBytes(client, 'Q' + networkInt32(c.declaredLength) + string(1000, 'z'));
        EXPECT_EQ(receiveAnswer(client).first, 'E');
        EXPECT_TRUE(receivesEnd(client));
        lock_guard lock(log->mutex);
        EXPECT_EQ(log->refused, vector<string>{"54000"});
    }
}
//---------------------------------------------------------------------------
TEST_F(PgConnectionTest, AnswerOfSeveralChunksArrivesInOrder)
{
    int client = connect();
    sendBytes(client, regularMessage('M', ""));
    EXPECT_EQ(receiveBytes(client, 9000), string(3000, 'a') + string(3000, 'b') + string(3000, 'c'));
}
//---------------------------------------------------------------------------
TEST_F(PgConnectionTest, ClosedConnectionsLeaveTheList)
{
    int first = connect();
    int second = connect();
    EXPECT_EQ(connections.size(), 2u);
    // The client goes away
    ::shutdown(first, SHUT_WR);
    ASSERT_TRUE(log->waitFor([&] { return log->destroyed == 1; }));
    EXPECT_EQ(connections.size(), 1u);
    // The handler asks to close
    sendBytes(second, regularMessage('X', ""));
    EXPECT_TRUE(receivesEnd(second));
    ASSERT_TRUE(log->waitFor([&] { return log->destroyed == 2; }));
    EXPECT_EQ(connections.size(), 0u);
}
//---------------------------------------------------------------------------
TEST_F(PgConnectionTest, ShutdownInterruptsAndAnswersIdleClients)
{
    int client = connect();
    sendBytes(client, regularMessage('Q', "idle"));
    EXPECT_EQ(receiveAnswer(client).first, 'R');
    // The client is idle once the connection waits for its next read
    ASSERT_TRUE(log->waitFor([&] { return log->incompleteCalls > 0; }));
    settle();
    connections.closeAllConnections();
    EXPECT_EQ(receiveAnswer(client).first, 'F');
    EXPECT_TRUE(receivesEnd(client));
    {
        lock_guard lock(log->mutex);
        EXPECT_EQ(log->shutdowns, vector<uint8_t>{1});
    }
    // A connection after the shutdown is closed before it reads
    int late = connect();
    EXPECT_TRUE(receivesEnd(late));
    ASSERT_TRUE(log->waitFor([&] { return log->destroyed == 2; }));
    EXPECT_EQ(connections.size(), 0u);
}
//---------------------------------------------------------------------------
TEST_F(PgConnectionTest, ClientLeavingWhileItsMessageIsHandledIsNoticed)
{
    struct Case {
        const char* name;
        int how;
    };
    // The read watching the client ends either way, with nothing more to come
    const Case cases[] = {{"end of its stream", SHUT_WR}, {"both directions", SHUT_RDWR}};
    unsigned round = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        int client = connect();
        sendBytes(client, regularMessage('Q', "first"));
        EXPECT_EQ(receiveAnswer(client).first, 'R');
        sendBytes(client, regularMessage('W', "held"));
        ASSERT_TRUE(log->waitFor([&] { return static_cast<bool>(log->release); }));
        ::shutdown(client, c.how);
        ++round;
        // The handler learns it with the transaction interrupted, and the connection goes
        ASSERT_TRUE(log->waitFor([&] { return log->gone.size() == round && log->destroyed == round; }));
        EXPECT_EQ(log->gone.back(), 1);
        EXPECT_EQ(connections.size(), 0u);
    }
}
//---------------------------------------------------------------------------
TEST_F(PgConnectionTest, BytesArrivingWhileAMessageIsHandledFollowIt)
{
    int client = connect();
    string held = regularMessage('W', "held"), next = regularMessage('Q', "next");
    sendBytes(client, held);
    ASSERT_TRUE(log->waitFor([&] { return static_cast<bool>(log->release); }));
    // Sent in two pieces while the handler is busy
    sendBytes(client, next.substr(0, 3));
    settle();
    sendBytes(client, next.substr(3));
    settle();
    function<void()> release;
    {
        lock_guard lock(log->mutex);
        release = log->release;
    }
    boost::asio::post(loop, release);
    EXPECT_EQ(receiveAnswer(client), make_pair('R', uint32_t(0)));
    EXPECT_EQ(receiveAnswer(client), make_pair('R', uint32_t(next.size())));
    lock_guard lock(log->mutex);
    ASSERT_EQ(log->messages.size(), 2u);
    EXPECT_EQ(log->messages[1].body, "next");
    // Read behind the held message without moving it
    EXPECT_EQ(log->messages[1].position, log->messages[0].position + held.size());
    EXPECT_TRUE(log->gone.empty());
}
//---------------------------------------------------------------------------
TEST_F(PgConnectionTest, AnswersWithinARequestWaitForItsNextMessage)
{
    // 'A' is answered within a request, 'W' later by the loop or, as a
    // worker that completes a statement does, by another thread
    for (bool fromLoop : {true, false}) {
        SCOPED_TRACE(fromLoop ? "answered on the loop" : "answered by another thread");
        {
            lock_guard lock(log->mutex);
            log->messages.clear();
        }
        int client = connect();
        string within = regularMessage('A', "within"), held = regularMessage('W', "held");
        sendBytes(client, within + held);
        ASSERT_TRUE(log->waitFor([&] { return log->messages.size() == 2 && log->release; }));
        settle();
        pollfd readable{client, POLLIN, 0};
        EXPECT_EQ(::poll(&readable, 1, 0), 0) << "the first answer waits for the second";
        function<void()> release;
        {
            lock_guard lock(log->mutex);
            release = log->release;
        }
        if (fromLoop)
            boost::asio::post(loop, release);
        else
            std::thread(release).join();
        EXPECT_EQ(receiveAnswer(client), make_pair('R', uint32_t(within.size())));
        EXPECT_EQ(receiveAnswer(client), make_pair('R', uint32_t(0)));
    }
}
//---------------------------------------------------------------------------
TEST_F(PgConnectionTest, MessagesAfterAWaitingAnswerAreHandledInTheirConnectionsContext)
{
    // Both clients' bytes arrive while the loop is held, so that each
    // connection's continuation after its waiting answer runs after the
    // other connection has entered its own context
    int first = connect(), second = connect();
    string within = regularMessage('A', "within"), next = regularMessage('Q', "next");
    std::promise<void> held, release;
    boost::asio::post(loop, [&] {
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    sendBytes(first, within + next);
    sendBytes(second, within + next);
    release.set_value();
    for (int client : {first, second}) {
        EXPECT_EQ(receiveAnswer(client), make_pair('R', uint32_t(within.size())));
        EXPECT_EQ(receiveAnswer(client), make_pair('R', uint32_t(next.size())));
    }
    lock_guard lock(log->mutex);
    ASSERT_EQ(log->messages.size(), 4u);
    for (auto& message : log->messages) EXPECT_TRUE(message.inContext) << message.body;
}
//---------------------------------------------------------------------------
TEST_F(PgConnectionTest, AnswerWithinARequestGoesOutBeforeTheClientIsAwaited)
{
    // Nothing behind it, only part of the next message, or a message
    // without answer and then part of one: the client may wait for the
    // answer before it sends more
    int client = connect();
    string within = regularMessage('A', "within"), silent = regularMessage('N', ""), next = regularMessage('Q', "next");
    for (const string& before : {string(), next.substr(0, 3), silent + next.substr(0, 3)}) {
        SCOPED_TRACE(before.size());
        sendBytes(client, within + before);
        EXPECT_EQ(receiveAnswer(client), make_pair('R', uint32_t(within.size())));
        if (before.empty()) continue;
        sendBytes(client, next.substr(3));
        EXPECT_EQ(receiveAnswer(client), make_pair('R', uint32_t(next.size())));
    }
}
//---------------------------------------------------------------------------
TEST_F(PgConnectionTest, ClientsThatDoNotLogInInTimeAreClosed)
{
    Setting* timeout = findSetting("authentication_timeout");
    ASSERT_NE(timeout, nullptr);
    ASSERT_TRUE(timeout->set("200ms"));
    int silent = connect();
    int active = connect();
    // A regular message starts the fake handler's session
    sendBytes(active, regularMessage('Q', "logged in"));
    EXPECT_EQ(receiveAnswer(active).first, 'R');
    EXPECT_TRUE(receivesEnd(silent));
    ASSERT_TRUE(log->waitFor([&] { return log->destroyed == 1; }));
    // The timeout has passed for both: the one that logged in is still served
    sendBytes(active, regularMessage('Q', "later"));
    EXPECT_EQ(receiveAnswer(active).first, 'R');
    EXPECT_EQ(connections.size(), 1u);
    timeout->reset();
}
//---------------------------------------------------------------------------
TEST(PgConnectionSettingTest, AuthenticationTimeoutReadsDurations)
{
    struct Case {
        const char* text;
        /// The value as the setting shows it; null when the text is refused
        const char* shown;
    };
    // Digits alone are seconds; values show in the largest exact unit
    const Case cases[] = {{"60", "1min"}, {"90", "90s"}, {"2 min", "2min"}, {"1500ms", "1500ms"}, {"1h", "1h"}, {"2d", "2d"},
                          {"0", nullptr}, {"", nullptr}, {"s", nullptr}, {"5 years", nullptr}, {"-1", nullptr}, {"1234567890", nullptr}};
    Setting* timeout = findSetting("authentication_timeout");
    ASSERT_NE(timeout, nullptr);
    EXPECT_EQ(timeout->valueText(), "1min");
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(timeout->set("7s"));
        EXPECT_EQ(timeout->set(c.text), c.shown != nullptr);
        EXPECT_EQ(timeout->valueText(), c.shown ? c.shown : "7s");
    }
    timeout->reset();
}
//---------------------------------------------------------------------------
TEST_F(PgConnectionTest, DumpsReceivedBytesWithPasswordsRedacted)
{
    auto directory = filesystem::temp_directory_path() / ("talvo-dump-" + to_string(::getpid()));
    filesystem::remove_all(directory);
    filesystem::create_directories(directory);
    auto previous = filesystem::current_path();
    filesystem::current_path(directory);
    Setting* dumpPackets = findSetting("dumpPackets");
    ASSERT_NE(dumpPackets, nullptr);
    ASSERT_TRUE(dumpPackets->set("on"));

    int client = connect();
    // Regular messages only reach the fake handler: the dump starts in the
    // start-up phase, so a startup packet comes first
    string startup = networkInt32(8) + networkInt32(196608);
    string query = regularMessage('Q', "select 1");
    string password = regularMessage('p', "secret");
    sendBytes(client, startup + query + password);
    // The startup packet is framed as a regular message by the fake: answered with its "size"
    for (int i = 0; i < 3; ++i) receiveAnswer(client);
    ::close(client);
    clients.clear();
    ASSERT_TRUE(log->waitFor([&] { return log->destroyed == 1; }));
    dumpPackets->reset();
    filesystem::current_path(previous);

    vector<filesystem::path> dumps;
    for (auto& entry : filesystem::directory_iterator(directory)) dumps.push_back(entry.path());
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(dumps[0].filename().string().rfind("psqlDump", 0), 0u);
    struct stat status;
    ASSERT_EQ(::stat(dumps[0].c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ifstream in(dumps[0], ios::binary);
    stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), startup + query + regularMessage('p', "******"));
    filesystem::remove_all(directory);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
