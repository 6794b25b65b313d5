#pragma once
//---------------------------------------------------------------------------
#include "rts/operator/ChunkedBuffer.hpp"
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class PgConnection;
class RuntimeException;
//---------------------------------------------------------------------------
/// What a connection needs of the protocol state machine that serves it.
/// The connection hands it the unprocessed bytes of its receive buffer; the
/// handler consumes at most one message and then invokes resume exactly
/// once, leaving in nextPosition where processing continues: null closes
/// the connection, the position it was given asks for more bytes.
class ConnectionHandler {
    public:
    /// Completion of a write or a resumption
    using Completion = std::function<void()>;
    /// Writes a buffer of encoded messages, then runs the completion on the
    /// connection's loop. With mayWait the bytes may wait in front of the
    /// next write while the client's next message is already received: the
    /// completion then runs at once
    using Send = std::function<void(ChunkedBuffer buffer, Completion completion, bool mayWait)>;

    /// Destructor
    virtual ~ConnectionHandler() = default;

    /// Installs the writer of the connection (replaced after an SSL handshake)
    virtual void setSend(Send send) = 0;
    /// Installs the callback that tells the connection to continue
    virtual void setResume(Completion resume) = 0;
    /// Installs the callback that switches the connection to SSL
    virtual void setStartSSL(Completion startSSL) = 0;

    /// Handles the message at position, with available bytes buffered
    virtual void processMessage(char* position, uint64_t available) = 0;
    /// Where processing continues when resume runs; null closes the connection
    virtual char* nextPosition() const = 0;
    /// Did the handler close with an error answer (a refused or malformed
    /// message, a failed start-up)? The client may still be sending then,
    /// and the connection drops those bytes before it closes
    virtual bool closesAfterError() const = 0;
    /// The whole size (type byte included) that the header of the message at
    /// position declares, or nothing while the header is incomplete
    virtual std::optional<uint64_t> messageSize(const char* position, uint64_t available) const = 0;
    /// The longest message the connection may receive now (the whole size,
    /// as messageSize counts it): a few kilobytes until the client has
    /// authenticated, up to the connection's maxMessageSize afterwards
    virtual uint64_t messageLimit() const = 0;
    /// Answers a message that the connection cannot receive with one
    /// ErrorResponse and ends the connection through resume
    virtual void refuseMessage(const RuntimeException& error) = 0;
    /// The connection's socket operations were aborted by the server shutdown
    virtual void terminateForShutdown() = 0;
    /// Has the client completed authentication? Before that the connection
    /// reads only when the handler asks for bytes, and it is closed once the
    /// authentication timeout has passed
    virtual bool sessionStarted() const = 0;
    /// The client went away while a message was being handled: drops the
    /// output of the running statement, whose transaction the connection has
    /// already interrupted; the handler still resumes once it is done
    virtual void clientGone() = 0;
};
//---------------------------------------------------------------------------
/// Builds the handler of a new connection, which reaches the connection's
/// transaction, session and descriptor through it; a handler keeps only a
/// weak reference to its connection
using ConnectionHandlerFactory = std::function<std::unique_ptr<ConnectionHandler>(const std::shared_ptr<PgConnection>& connection)>;
//---------------------------------------------------------------------------
/// The handler of the server binary's connections
std::unique_ptr<ConnectionHandler> makeServerConnectionHandler(const std::shared_ptr<PgConnection>& connection);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
