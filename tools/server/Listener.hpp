#pragma once
//---------------------------------------------------------------------------
#include "tools/server/ConnectionHandler.hpp"
#include <boost/asio/basic_socket_acceptor.hpp>
#include <boost/asio/generic/stream_protocol.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ConnectionList;
class Database;
class IoContextPool;
class SSLSocketContext;
//---------------------------------------------------------------------------
/// One listening socket of the server with what its connections need. Its
/// accept loop runs on the acceptor's loop (loop 0) and hands the accepted
/// connections to the pool's loops in rotation.
struct Listener {
    /// The listening socket of any family
    boost::asio::basic_socket_acceptor<boost::asio::generic::stream_protocol> acceptor;
    /// The database of the connections
    Database* database;
    /// The event loops
    IoContextPool* pool;
    /// The SSL context offered on this listener; null without SSL
    SSLSocketContext* sslContext;
    /// The list that holds the connections
    ConnectionList* connections;
    /// Builds the handler of each connection
    ConnectionHandlerFactory handlerFactory;
    /// Delays the next accept after a failed one (descriptors exhausted)
    boost::asio::steady_timer retryTimer;

    /// Constructor; an acceptor not yet opened, on loop
    Listener(boost::asio::io_context& loop, Database* database, IoContextPool* pool, SSLSocketContext* sslContext, ConnectionList* connections, ConnectionHandlerFactory handlerFactory);
};
//---------------------------------------------------------------------------
/// Starts one accept on the listener into a socket of the given loop
void startAccept(Listener& listener, boost::asio::io_context& loop);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
