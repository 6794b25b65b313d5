/*
 * Keeps a chain of accepts going in which each completion starts at most one successor, either at
 * once or through the retry timer. The loop for a connection is drawn from the pool before its
 * client arrives, and the socket is created on it. The chain ends when an accept is aborted or the
 * connection list stops running.
 */
#include "tools/server/Listener.hpp"
#include "infra/util/OutputStream.hpp"
#include "tools/server/ConnectionList.hpp"
#include "tools/server/IoContextPool.hpp"
#include "tools/server/PgConnection.hpp"
#include "tools/server/ServerOptions.hpp"
#include <chrono>
#include <sstream>
#include <thread>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
Listener::Listener(boost::asio::io_context& loop, Database* database, IoContextPool* pool, SSLSocketContext* sslContext, ConnectionList* connections, ConnectionHandlerFactory handlerFactory)
    : acceptor(loop), database(database), pool(pool), sslContext(sslContext), connections(connections), handlerFactory(std::move(handlerFactory)), retryTimer(loop)
// Constructor
{
}
//---------------------------------------------------------------------------
static void onAccept(Listener& listener, const boost::system::error_code& error, PgConnection::Socket socket, boost::asio::io_context& loop)
// Accept the next client first, then set the connection up
{
    // Cancelling or closing the acceptor completes the pending accept with operation_aborted,
    // which must not start another.
    if (error != boost::asio::error::operation_aborted && listener.connections->isRunning()) {
        if (!error) {
            startAccept(listener, listener.pool->next());
        } else {
            // Retrying at once would spin while descriptors are exhausted
            listener.retryTimer.expires_after(std::chrono::milliseconds(100));
            // The wait holds only a reference, so the listener must outlive it. A cancelled timer
            // reports an error, and the list may have stopped during the 100 ms, hence both
            // checks.
            listener.retryTimer.async_wait([&listener](const boost::system::error_code& timerError) {
                if (!timerError && listener.connections->isRunning()) startAccept(listener, listener.pool->next());
            });
        }
    }
    if (error) return;
    if (serverOptions().verbose.value) {
        std::ostringstream id;
        id << std::this_thread::get_id();
        auto& err = OStreamOutputStream::standardError();
        err.writeText(("new connection on thread " + id.str()).c_str());
        err.newline();
        err.flush();
    }
    // Passes the loop this socket was accepted into, not the one just drawn for the next accept.
    openConnection(loop, std::move(socket), listener.sslContext, *listener.connections, *listener.database, listener.handlerFactory);
}
//---------------------------------------------------------------------------
void startAccept(Listener& listener, boost::asio::io_context& loop)
// The accepted socket belongs to loop
{
    // The new socket uses loop, but this handler runs on the acceptor's executor. Both references
    // must stay valid until it has run.
    listener.acceptor.async_accept(loop, [&listener, &loop](const boost::system::error_code& error, PgConnection::Socket socket) { onAccept(listener, error, std::move(socket), loop); });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
