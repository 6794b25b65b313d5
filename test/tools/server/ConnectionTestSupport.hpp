#pragma once
//---------------------------------------------------------------------------
#include "infra/osdep/MemoryPool.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "tools/server/ConnectionHandler.hpp"
#include "tools/server/ConnectionList.hpp"
#include "tools/server/PgConnection.hpp"
#include <gtest/gtest.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::connectiontest {
//---------------------------------------------------------------------------
/// A big-endian Int32
inline std::string networkInt32(uint32_t value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}
/// Reads a big-endian Int32
inline uint32_t readNetworkInt32(const char* bytes)
{
    auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}
/// A regular message: type, length, body
inline std::string regularMessage(char type, const std::string& body)
{
    return type + networkInt32(static_cast<uint32_t>(body.size() + 4)) + body;
}
//---------------------------------------------------------------------------
/// One message the fake handler consumed
struct HandledMessage {
    /// The type byte
    char type;
    /// The whole size
    uint64_t size;
    /// The bytes available when it was handled
    uint64_t available;
    /// Where it lay
    const char* position;
    /// The body
    std::string body;
    /// The capacity of the connection's buffer at the time
    uint64_t capacity;
    /// Was the connection's transaction the thread's current one?
    bool inContext;
};
//---------------------------------------------------------------------------
/// What the fake handlers of a test observed; shared with the test thread
struct HandlerLog {
    /// Guards everything
    std::mutex mutex;
    /// Signals changes
    std::condition_variable changed;
    /// The consumed messages
    std::vector<HandledMessage> messages;
    /// Calls that found an incomplete message
    unsigned incompleteCalls = 0;
    /// The most bytes such a call found, and the largest buffer capacity then
    uint64_t incompleteAvailable = 0, incompleteCapacity = 0;
    /// The SQLSTATEs of refused messages
    std::vector<std::string> refused;
    /// Shutdown notices, with the interrupt flag seen then
    std::vector<uint8_t> shutdowns;
    /// Destroyed handlers
    unsigned destroyed = 0;
    /// Notices of a client gone, with the interrupt flag seen then
    std::vector<uint8_t> gone;
    /// Answers the 'W' message being held; empty when none is held
    std::function<void()> release;

    /// Waits until the condition holds, at most 10 s; false on timeout
    template <typename Condition>
    bool waitFor(Condition condition) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), condition);
    }
};
//---------------------------------------------------------------------------
/// A protocol handler that frames regular messages and answers each with
/// 'R' and the message's size; 'A' answers so that the answer may wait for
/// the next write (as answers within a request do), 'N' is consumed without
/// an answer, 'X' closes, 'M'
/// answers with three chunks,
/// 'W' is answered only when the log's release runs (or the client is
/// gone), an 8-byte start-up packet is answered with 'R' and 8, an
/// SSLRequest with 'S' and the switch to SSL. The session counts as started
/// from the first regular message on; until then messages may be 4 KiB long.
class FakeHandler : public ConnectionHandler {
    public:
    /// The longest message before the session starts
    static constexpr uint64_t limitBeforeSession = 4096;

    private:
    /// The log
    std::shared_ptr<HandlerLog> log;
    /// The connection
    std::weak_ptr<PgConnection> connection;
    /// The region of the response pool
    alignas(16) char region[8192];
    /// The response pool
    MemoryPool pool{region, region + sizeof(region)};
    /// The callbacks
    Send send;
    Completion resume;
    Completion startSSL;
    /// Where processing continues
    char* next = nullptr;
    /// Has a regular message been handled?
    bool started = false;
    /// Is a 'W' message held?
    bool holding = false;
    /// Has a message been refused? The connection closes after the answer
    bool refused = false;

    /// Sends type, length 8 and value; then runs completion
    void reply(char type, uint32_t value, Completion completion) {
        ChunkedBuffer buffer(&pool);
        std::string bytes = type + networkInt32(8) + networkInt32(value);
        std::memcpy(buffer.allocate(bytes.size()), bytes.data(), bytes.size());
        send(buffer, std::move(completion), false);
    }
    /// Adds to the log
    template <typename F>
    void note(F change) {
        {
            std::lock_guard lock(log->mutex);
            change(*log);
        }
        log->changed.notify_all();
    }

    public:
    /// Constructor
    FakeHandler(std::shared_ptr<HandlerLog> log, const std::shared_ptr<PgConnection>& connection) : log(std::move(log)), connection(connection) {}
    /// Destructor
    ~FakeHandler() override {
        note([](HandlerLog& l) { ++l.destroyed; });
    }

    void setSend(Send callback) override { send = std::move(callback); }
    void setResume(Completion callback) override { resume = std::move(callback); }
    void setStartSSL(Completion callback) override { startSSL = std::move(callback); }
    char* nextPosition() const override { return next; }
    std::optional<uint64_t> messageSize(const char* position, uint64_t available) const override {
        if (available < 5) return std::nullopt;
        return 1 + uint64_t(readNetworkInt32(position + 1));
    }
    void processMessage(char* position, uint64_t available) override {
        if (available >= 8 && readNetworkInt32(position) == 8) {
            // A start-up packet without options: an SSLRequest or a bare startup message
            next = position + 8;
            if (readNetworkInt32(position + 4) == 80877103)
                reply('S', 0, startSSL);
            else
                reply('R', 8, resume);
            return;
        }
        auto size = messageSize(position, available);
        if (!size || available < *size) {
            uint64_t capacity = connection.lock()->bufferCapacity();
            note([&](HandlerLog& l) {
                ++l.incompleteCalls;
                l.incompleteAvailable = std::max(l.incompleteAvailable, available);
                l.incompleteCapacity = std::max(l.incompleteCapacity, capacity);
            });
            next = position;
            resume();
            return;
        }
        if (position[0] == 'X') {
            next = nullptr;
            resume();
            return;
        }
        auto owner = connection.lock();
        uint64_t capacity = owner->bufferCapacity();
        bool inContext = currentTransaction() == &owner->getTransaction();
        note([&](HandlerLog& l) { l.messages.push_back({position[0], *size, available, position, std::string(position + 5, *size - 5), capacity, inContext}); });
        next = position + *size;
        started = true;
        if (position[0] == 'W') {
            holding = true;
            note([this](HandlerLog& l) { l.release = [this] { answerHeld(); }; });
            return;
        }
        if (position[0] == 'N') {
            resume();
            return;
        }
        if (position[0] == 'A') {
            ChunkedBuffer buffer(&pool);
            std::string bytes = std::string(1, 'R') + networkInt32(8) + networkInt32(static_cast<uint32_t>(*size));
            std::memcpy(buffer.allocate(bytes.size()), bytes.data(), bytes.size());
            send(buffer, resume, true);
            return;
        }
        if (position[0] == 'M') {
            // Three chunks of one answer
            ChunkedBuffer buffer(&pool);
            for (char c : std::string("abc")) std::memset(buffer.allocate(3000), c, 3000);
            send(buffer, resume, false);
            return;
        }
        reply('R', static_cast<uint32_t>(*size), resume);
    }
    void refuseMessage(const RuntimeException& error) override {
        note([&](HandlerLog& l) { l.refused.push_back(error.sqlState()); });
        next = nullptr;
        refused = true;
        reply('E', 0, resume);
    }
    bool closesAfterError() const override { return refused; }
    uint64_t messageLimit() const override { return started ? PgConnection::maxMessageSize : limitBeforeSession; }
    bool sessionStarted() const override { return started; }
    void clientGone() override {
        uint8_t canceled = connection.lock()->getTransaction().canceled.load();
        note([&](HandlerLog& l) { l.gone.push_back(canceled); });
        answerHeld();
    }
    /// Answers a held 'W'; on the connection's loop
    void answerHeld() {
        if (!holding) return;
        holding = false;
        note([](HandlerLog& l) { l.release = nullptr; });
        reply('R', 0, resume);
    }
    void terminateForShutdown() override {
        uint8_t canceled = connection.lock()->getTransaction().canceled.load();
        note([&](HandlerLog& l) { l.shutdowns.push_back(canceled); });
        next = nullptr;
        reply('F', 0, resume);
    }
};
//---------------------------------------------------------------------------
/// An in-memory database, one event loop on a thread of its own, a connection list and clients
/// connected over socket pairs to connections served by fake handlers
class ConnectionFixture : public ::testing::Test {
    protected:
    /// The in-memory database; closed after the connections are gone
    Database database;
    /// The loop
    boost::asio::io_context loop;
    /// Keeps the loop running
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{loop.get_executor()};
    /// The loop's thread
    std::thread thread;
    /// The connections
    ConnectionList connections;
    /// What the handlers saw
    std::shared_ptr<HandlerLog> log = std::make_shared<HandlerLog>();
    /// The client ends
    std::vector<int> clients;

    void SetUp() override {
        database.createInMemory();
        thread = std::thread([this] { loop.run(); });
    }
    void TearDown() override {
        for (int client : clients) ::close(client);
        unsigned opened = static_cast<unsigned>(clients.size());
        EXPECT_TRUE(log->waitFor([&] { return log->destroyed >= opened; }));
        guard.reset();
        loop.stop();
        thread.join();
        connections.clearConnectionList();
    }

    /// Connects a client; returns its descriptor
    int connect(SSLSocketContext* sslContext = nullptr) {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        timeval timeout{10, 0};
        ::setsockopt(fds[0], SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        std::promise<void> opened;
        boost::asio::post(loop, [&, fd = fds[1]] {
            PgConnection::Socket socket(loop, boost::asio::generic::stream_protocol(AF_UNIX, 0), fd);
            auto log = this->log;
            openConnection(loop, std::move(socket), sslContext, connections, database,
                           [log](const std::shared_ptr<PgConnection>& connection) { return std::make_unique<FakeHandler>(log, connection); });
            opened.set_value();
        });
        opened.get_future().wait();
        clients.push_back(fds[0]);
        return fds[0];
    }
    /// Waits until the handlers posted to the loop so far have run
    void settle() {
        std::promise<void> done;
        boost::asio::post(loop, [&] { done.set_value(); });
        done.get_future().wait();
    }
    /// Writes all bytes
    static void sendBytes(int client, const std::string& bytes) {
        for (size_t written = 0; written < bytes.size();) {
            ssize_t n = ::send(client, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
            ASSERT_GT(n, 0);
            written += static_cast<size_t>(n);
        }
    }
    /// Reads exactly n bytes; fewer when the stream ends or times out
    static std::string receiveBytes(int client, size_t n) {
        std::string result(n, 0);
        size_t filled = 0;
        while (filled < n) {
            ssize_t got = ::recv(client, result.data() + filled, n - filled, 0);
            if (got <= 0) break;
            filled += static_cast<size_t>(got);
        }
        result.resize(filled);
        return result;
    }
    /// Reads one 9-byte answer: type and value
    static std::pair<char, uint32_t> receiveAnswer(int client) {
        std::string bytes = receiveBytes(client, 9);
        if (bytes.size() != 9) return {0, 0};
        return {bytes[0], readNetworkInt32(bytes.data() + 5)};
    }
    /// Does the stream end (after nothing more)? A server that closes with
    /// unread input resets the stream instead
    static bool receivesEnd(int client) {
        char c;
        ssize_t got = ::recv(client, &c, 1, 0);
        return got == 0 || (got < 0 && errno == ECONNRESET);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
