/*
 * Checks that a Listener spreads its connections over the loops of an IoContextPool in turn. A
 * Unix socket is bound and accepting before one thread per loop starts; then three clients connect
 * one after the other, and the handler factory notes the loop of each connection. The shutdown
 * order matters: clients close, handlers go, loops stop, threads join, and then the connection
 * list is cleared.
 */
#include "tools/server/Listener.hpp"
#include "tools/server/ConnectionTestSupport.hpp"
#include "tools/server/IoContextPool.hpp"
#include "tools/server/SocketTestSupport.hpp"
#include <gtest/gtest.h>
#include <boost/asio/local/stream_protocol.hpp>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace listenertest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::connectiontest;
using namespace talvo::servertest;
//---------------------------------------------------------------------------
TEST(Listener, AcceptsInRotationOverTheLoops)
{
    auto directory = filesystem::temp_directory_path() / ("talvo-listener-" + to_string(::getpid()));
    filesystem::remove_all(directory);
    filesystem::create_directories(directory);
    string path = (directory / "socket").string();

    Database database;
    database.createInMemory();
    IoContextPool pool(2);
    // This takes the pool's first turn, yet the first connection is expected on loop 0 as well.
    auto& loop0 = pool.next();
    ConnectionList connections;
    auto log = make_shared<HandlerLog>();
    mutex seenMutex;
    vector<boost::asio::io_context*> seen;
    {
        Listener listener(loop0, &database, &pool, nullptr, &connections, [&](const shared_ptr<PgConnection>& connection) {
            {
                // Both loop threads are running while connections are made, so the vector needs
                // the lock. The comparison at the end reads it without one, after the threads are
                // joined.
                lock_guard lock(seenMutex);
                seen.push_back(&connection->getLoop());
            }
            return make_unique<FakeHandler>(log, connection);
        });
        listener.acceptor.open(boost::asio::generic::stream_protocol(AF_UNIX, 0));
        listener.acceptor.bind(boost::asio::generic::stream_protocol::endpoint(boost::asio::local::stream_protocol::endpoint(path)));
        listener.acceptor.listen(8);
        // Accepting is set up before a thread runs the loop, so the setup cannot race with a
        // handler.
        startAccept(listener, loop0);
        vector<thread> threads;
        for (uint32_t i = 0; i < pool.size(); ++i) threads.emplace_back([&pool, i] { pool.at(i).run(); });

        vector<int> clients;
        for (unsigned i = 1; i <= 3; ++i) {
            int client = connectUnix(path);
            ASSERT_GE(client, 0);
            clients.push_back(client);
            // Each client is answered, so its connection reads on its own loop
            string message = regularMessage('Q', "hello");
            ASSERT_EQ(::send(client, message.data(), message.size(), MSG_NOSIGNAL), ssize_t(message.size()));
            // Waiting for message i before the next connect keeps the order of accepts equal to
            // the order of clients.
            ASSERT_TRUE(log->waitFor([&] { return log->messages.size() == i; }));
        }
        for (int client : clients) ::close(client);
        // The handlers go while the loops still run, since the loops have to notice the closed
        // sockets.
        EXPECT_TRUE(log->waitFor([&] { return log->destroyed == 3; }));
        for (uint32_t i = 0; i < pool.size(); ++i) pool.at(i).stop();
        for (auto& thread : threads) thread.join();
        // After the joins no loop thread can touch the list any more.
        connections.clearConnectionList();
    }
    // The first connection of the listener lands on loop 0, then the loops take turns
    const vector<boost::asio::io_context*> expected{&pool.at(0), &pool.at(1), &pool.at(0)};
    EXPECT_EQ(seen, expected);
    filesystem::remove_all(directory);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
