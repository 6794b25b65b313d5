#include "tools/server/PgConnection.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/Setting.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/session/Session.hpp"
#include "tools/server/PacketDump.hpp"
#include "tools/server/SSLSocketContext.hpp"
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <new>
#include <vector>
#include <sys/socket.h>
#include <sys/uio.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The source path of the messages of this file
static constexpr const char* pgConnectionSource = "tools/server/PgConnection";
//---------------------------------------------------------------------------
/// Dumps the bytes every connection receives
TypedSetting<bool> dumpPacketsSetting("dumpPackets", "Dump incoming network packets", false);
/// The longest time from accepting a client to the start of its session
TypedSetting<uint64_t> authenticationTimeoutSetting("authentication_timeout", "The longest time a client may take to authenticate", 60000, makeDurationSettingType());
//---------------------------------------------------------------------------
PgConnection::PgConnection(boost::asio::io_context& loop, Socket socket, SSLSocketContext* sslContext, ConnectionList& connections, std::unique_ptr<Transaction> transaction, std::unique_ptr<Session> session)
    : loop(loop), socket(std::move(socket)), sslContext(sslContext), connections(connections), session(std::move(session)), transaction(std::move(transaction)),
      descriptor(static_cast<int32_t>(this->socket.native_handle())), bufferBegin(receiveBuffer), bufferEnd(receiveBuffer + receiveBufferSize),
      receiveBegin(receiveBuffer), receiveEnd(receiveBuffer), loginTimer(loop), lingerTimer(loop)
// Constructor
{
    enterContext();
}
//---------------------------------------------------------------------------
PgConnection::~PgConnection()
// Destructor
{
    if (transaction->getState() == TransactionState::Block) {
        enterContext();
        try {
            transaction->rollbackBlock();
        } catch (const RuntimeException&) {
            // The block's changes are undone by the log's recovery then
        }
    }
    dumpFile.reset();
    for (auto& buffer : writing) buffer.clear();
    for (auto& buffer : heldOutput) buffer.clear();
    writing.clear();
    heldOutput.clear();
    writeHeld = false;
    leaveContext();
    // The handler first: a COPY still waiting for data aborts its statement in the transaction
    state.reset();
    transaction.reset();
    session.reset();
    sslStream.reset();
    boost::system::error_code ignored;
    socket.close(ignored);
}
//---------------------------------------------------------------------------
void PgConnection::leaveContext()
// Restore the thread's previous context
{
    if (contextEntered) {
        leaveTransactionContext(savedContext);
        contextEntered = false;
    }
}
//---------------------------------------------------------------------------
void PgConnection::enterContext()
// Install the connection's transaction
{
    leaveContext();
    enterTransactionContext(savedContext, transaction.get());
    contextEntered = true;
}
//---------------------------------------------------------------------------
void PgConnection::createState(const ConnectionHandlerFactory& factory)
// Build the handler, then hand it the connection's callbacks
{
    state = factory(shared_from_this());
    state->setSend([this](ChunkedBuffer buffer, ConnectionHandler::Completion completion, bool mayWait) { send(buffer, std::move(completion), mayWait); });
    if (sslContext) state->setStartSSL([this] { upgradeToSSL(); });
    state->setResume([this] { resume(); });
}
//---------------------------------------------------------------------------
void PgConnection::startReading()
// One read into the free end of the buffer. Once the server stops, a
// session that would wait for its client's next request is told why it
// ends (its statement finished while the shutdown waited for it); a client
// that has not logged in is closed
{
    if (!connections.isRunning()) {
        if (state->sessionStarted() && !closed)
            state->terminateForShutdown();
        else
            connections.removeConnection(*this);
        return;
    }
    leaveContext();
    startRead();
}
//---------------------------------------------------------------------------
void PgConnection::startRead()
// The completion enters the connection's context. Until the session starts
// a read takes no more than the current message may hold, so that a client
// that has not authenticated fills no more of the buffer than that.
{
    readInFlight = true;
    uint64_t room = static_cast<uint64_t>(bufferEnd - receiveEnd);
    if (!state->sessionStarted() && !lingering) {
        uint64_t buffered = static_cast<uint64_t>(receiveEnd - receiveBegin), limit = state->messageLimit();
        room = std::min(room, limit > buffered ? limit - buffered : 0);
    }
    auto range = boost::asio::buffer(receiveEnd, static_cast<size_t>(room));
    auto completion = [self = shared_from_this()](const boost::system::error_code& error, size_t received) {
        self->enterContext();
        self->onReceive(error, received);
    };
    if (sslStream)
        sslStream->async_read_some(range, std::move(completion));
    else
        socket.async_read_some(range, std::move(completion));
}
//---------------------------------------------------------------------------
void PgConnection::onReceive(const boost::system::error_code& error, uint64_t received)
// Account for the bytes; the handler gets them unless it is still working
{
    readInFlight = false;
    if (lingering) {
        onDrained(error, received);
        return;
    }
    if (error) {
        readFailed(error);
        return;
    }
    receiveEnd += received;
    if (dumpPacketsSetting.get()) dumpIncoming(receiveEnd - received, received);
    if (closed) return;
    if (handlerBusy) {
        watchClient();
        return;
    }
    processMessage(receiveBegin, static_cast<uint64_t>(receiveEnd - receiveBegin));
}
//---------------------------------------------------------------------------
void PgConnection::readFailed(const boost::system::error_code& error)
// A busy handler resumes later and the connection goes then; an idle one
// goes now, or answers the shutdown
{
    if (closed) {
        if (!handlerBusy) connections.removeConnection(*this);
        return;
    }
    if (error == boost::asio::error::operation_aborted) {
        // The shutdown interrupted the transaction: a busy handler's answer
        // is followed by a read, which finds the server stopping
        if (!handlerBusy) state->terminateForShutdown();
        return;
    }
    if (handlerBusy) {
        clientGone();
        return;
    }
    connections.removeConnection(*this);
}
//---------------------------------------------------------------------------
void PgConnection::watchClient()
// Not before the session: the bytes after an SSLRequest belong to the handshake
{
    if (closed || readInFlight || !connections.isRunning() || !state->sessionStarted()) return;
    if (receiveEnd == bufferEnd)
        watchForHangUp();
    else
        startRead();
}
//---------------------------------------------------------------------------
void PgConnection::watchForHangUp()
// A buffer that the handler's message fills takes no read; a client that
// goes while a long statement runs must still be noticed
{
    readInFlight = true;
    lowestLayer().async_wait(Socket::wait_read, [self = shared_from_this()](const boost::system::error_code& error) {
        self->enterContext();
        self->onHangUpWatched(error);
    });
}
//---------------------------------------------------------------------------
void PgConnection::onHangUpWatched(boost::system::error_code error)
// Bytes that wait stay in the socket for the read after the handler's
// resume: the client is there
{
    readInFlight = false;
    if (!error) {
        char byte;
        ssize_t peeked = ::recv(descriptor, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (peeked == 0)
            error = boost::asio::error::eof;
        else if (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            error = boost::system::error_code(errno, boost::system::system_category());
        else if (peeked < 0 && handlerBusy) {
            watchClient();
            return;
        }
    }
    if (error || lingering) {
        onReceive(error, 0);
        return;
    }
    if (!closed && !handlerBusy) compactAndRead();
}
//---------------------------------------------------------------------------
void PgConnection::clientGone()
// The handler's resume then removes the connection
{
    if (closed) return;
    closed = true;
    transaction->terminate(sqlstate::QueryCanceled);
    state->clientGone();
    boost::system::error_code ignored;
    lowestLayer().cancel(ignored);
}
//---------------------------------------------------------------------------
void PgConnection::closeConnection()
// A read (or handshake) in flight would keep the connection, and the client
// waiting, until the client sends or closes: it is canceled
{
    closed = true;
    boost::system::error_code ignored;
    lowestLayer().cancel(ignored);
    connections.removeConnection(*this);
}
//---------------------------------------------------------------------------
void PgConnection::closeAfterError()
// Closing with unread input resets the stream, and a client still sending
// (the rest of a refused message, the messages it pipelined behind it) may
// then lose the answer before it reads it. So the connection ends its
// output, which the client sees as the end of the stream behind the
// answer, and drops what arrives until the client closes: without limit
// once the client has authenticated, a receive buffer's worth before. A
// shutdown does not wait for it
{
    if (!connections.isRunning()) {
        closeConnection();
        return;
    }
    lingering = true;
    lingerBudget = state->sessionStarted() ? UINT64_MAX : lingerLimitBeforeLogin;
    boost::system::error_code ignored;
    lowestLayer().shutdown(Socket::shutdown_send, ignored);
    startLingerTimer();
    // A read in flight fills the buffer where it is; its completion drains
    if (!readInFlight) drainInput();
}
//---------------------------------------------------------------------------
void PgConnection::drainInput()
// Back to the receive buffer; the memory of a long message goes now
{
    largeBuffer.reset();
    largeCapacity = 0;
    bufferBegin = receiveBegin = receiveEnd = receiveBuffer;
    bufferEnd = receiveBuffer + receiveBufferSize;
    leaveContext();
    startRead();
}
//---------------------------------------------------------------------------
void PgConnection::onDrained(const boost::system::error_code& error, uint64_t received)
// The end of the client's stream, a failure, the timer or the budget closes
{
    if (error || closed || received >= lingerBudget) {
        closeConnection();
        return;
    }
    lingerBudget -= received;
    startLingerTimer();
    drainInput();
}
//---------------------------------------------------------------------------
void PgConnection::startLingerTimer()
// The timer does not keep the connection alive
{
    lingerTimer.expires_after(lingerTimeout);
    lingerTimer.async_wait([connection = weak_from_this()](const boost::system::error_code& error) {
        if (error) return;
        if (auto self = connection.lock())
            if (!self->closed) self->closeConnection();
    });
}
//---------------------------------------------------------------------------
PgConnection::Socket& PgConnection::lowestLayer()
// The SSL stream owns the socket after the upgrade
{
    return sslStream ? sslStream->next_layer() : socket;
}
//---------------------------------------------------------------------------
void PgConnection::processMessage(char* position, uint64_t available)
// Errors that escape the handler end the connection instead of the loop;
// a handler that is still working when it returns has the client watched
{
    handlerBusy = true;
    try {
        state->processMessage(position, available);
    } catch (...) {
        closeConnection();
        return;
    }
    if (handlerBusy) watchClient();
}
//---------------------------------------------------------------------------
void PgConnection::resume()
// Close, read more, or go on with the next buffered message. Answers that
// waited for more go out before the client is waited for
{
    handlerBusy = false;
    char* next = state->nextPosition();
    if (closed) {
        closeConnection();
        return;
    }
    if (!next) {
        if (state->closesAfterError())
            closeAfterError();
        else
            closeConnection();
        return;
    }
    if (next == receiveBegin) {
        if (!heldOutput.empty()) {
            // Bytes that arrive meanwhile are offered to the handler again afterwards
            handlerBusy = true;
            startWrite(ChunkedBuffer(nullptr), [this] {
                if (closed) {
                    resume();
                    return;
                }
                processMessage(receiveBegin, static_cast<uint64_t>(receiveEnd - receiveBegin));
            }, 0);
            return;
        }
        compactAndRead();
        return;
    }
    receiveBegin = next;
    processMessage(next, static_cast<uint64_t>(receiveEnd - next));
}
//---------------------------------------------------------------------------
void PgConnection::refuse(int32_t code, const char* message)
// The handler answers and closes
{
    try {
        state->refuseMessage(RuntimeException(code, message));
    } catch (...) {
        closeConnection();
    }
}
//---------------------------------------------------------------------------
bool PgConnection::makeRoom()
// Move the unprocessed bytes to the start of a buffer with room for more of
// the message. A message longer than the receive buffer gets a buffer that
// doubles whenever its bytes fill it (up to the declared size), so that its
// bytes are moved about once in all, and the buffer is never more than
// twice the bytes that have arrived: none of the declared size is reserved
// before its bytes are there. Before the session starts the handler's
// limit keeps every message within the receive buffer.
{
    uint64_t buffered = static_cast<uint64_t>(receiveEnd - receiveBegin);
    uint64_t capacity = receiveBufferSize;
    if (auto size = state->messageSize(receiveBegin, buffered)) {
        if (*size > std::min(maxMessageSize, state->messageLimit())) {
            refuse(sqlstate::ProgramLimitExceeded, sourceMessage(pgConnectionSource, "message too long"));
            return false;
        }
        if (*size > receiveBufferSize) {
            capacity = largeBuffer ? largeCapacity : receiveBufferSize;
            while (capacity <= buffered) capacity *= 2;
            capacity = std::min(*size, capacity);
        }
    }
    // A handler that waits for bytes its message does not have would never be fed
    if (buffered >= capacity) {
        refuse(sqlstate::InternalError, sourceMessage(pgConnectionSource, "incomplete message does not fit the receive buffer"));
        return false;
    }

    char* target = receiveBuffer;
    std::unique_ptr<char[]> replacement;
    if (capacity > receiveBufferSize) {
        if (largeBuffer && largeCapacity >= capacity) {
            target = largeBuffer.get();
        } else {
            replacement.reset(new (std::nothrow) char[capacity]);
            if (!replacement) {
                refuse(sqlstate::OutOfMemory, sourceMessage(pgConnectionSource, "out of memory"));
                return false;
            }
            target = replacement.get();
        }
    }
    if (buffered && target != receiveBegin) std::memmove(target, receiveBegin, buffered);
    if (replacement) {
        largeBuffer = std::move(replacement);
        largeCapacity = capacity;
    }
    if (target == receiveBuffer) {
        largeBuffer.reset();
        largeCapacity = 0;
    }
    bufferBegin = target;
    bufferEnd = target + (target == receiveBuffer ? receiveBufferSize : largeCapacity);
    receiveBegin = target;
    receiveEnd = target + buffered;
    return true;
}
//---------------------------------------------------------------------------
void PgConnection::compactAndRead()
// Read more once the message fits; a read in flight fills the buffer where
// it is and hands the bytes on itself
{
    if (readInFlight) return;
    if (makeRoom()) startReading();
}
//---------------------------------------------------------------------------
void PgConnection::send(ChunkedBuffer buffer, ConnectionHandler::Completion completion, bool mayWait)
// A worker writes a final answer itself; everything else goes through the
// loop. A waiting answer's completion is posted, not called, so that a
// client's long pipeline of messages does not nest a call per message
{
    if (!mayWait && !sslStream && !loop.get_executor().running_in_this_thread()) {
        writeFromWorker(buffer, std::move(completion));
        return;
    }
    boost::asio::dispatch(loop, [self = shared_from_this(), buffer, completion = std::move(completion), mayWait]() mutable {
        if (mayWait && self->nextMessageReceived()) {
            // The completion runs as a write's does: in the connection's context
            self->heldOutput.push_back(buffer);
            boost::asio::post(self->loop, [self, completion = std::move(completion)] { self->onWritten({}, completion); });
            return;
        }
        self->startWrite(buffer, std::move(completion), 0);
    });
}
//---------------------------------------------------------------------------
bool PgConnection::nextMessageReceived()
// The handler's next position lies in the received bytes
{
    char* next = state->nextPosition();
    if (!next || closed || next < receiveBegin || next > receiveEnd) return false;
    auto available = static_cast<uint64_t>(receiveEnd - next);
    auto size = state->messageSize(next, available);
    return size && *size <= available;
}
//---------------------------------------------------------------------------
void PgConnection::writeFromWorker(ChunkedBuffer buffer, ConnectionHandler::Completion completion)
// One non-blocking gather write of the held answers and the buffer. The
// socket stays open while the statement's job holds the connection
{
    std::vector<iovec> ranges;
    uint64_t total = 0;
    auto gather = [&](const ChunkedBuffer& part) {
        for (auto* chunk = part.getHead(); chunk; chunk = chunk->next) {
            auto length = static_cast<size_t>(chunk->writePosition - chunk->data());
            if (!length) continue;
            ranges.push_back({chunk->data(), length});
            total += length;
        }
    };
    for (auto& held : heldOutput) gather(held);
    gather(buffer);
    msghdr message{};
    message.msg_iov = ranges.data();
    message.msg_iovlen = std::min<size_t>(ranges.size(), IOV_MAX);
    ssize_t written;
    do {
        written = ranges.empty() ? 0 : ::sendmsg(descriptor, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (written < 0 && errno == EINTR);
    if (written >= 0 && static_cast<uint64_t>(written) == total) {
        for (auto& held : heldOutput) held.clear();
        heldOutput.clear();
        buffer.clear();
        boost::asio::post(loop, [self = shared_from_this(), completion = std::move(completion)] { self->onWritten({}, completion); });
        return;
    }
    // The rest, or the failure, through the loop's own write
    auto skip = static_cast<uint64_t>(std::max<ssize_t>(written, 0));
    boost::asio::post(loop, [self = shared_from_this(), buffer, completion = std::move(completion), skip]() mutable { self->startWrite(buffer, std::move(completion), skip); });
}
//---------------------------------------------------------------------------
void PgConnection::startWrite(ChunkedBuffer buffer, ConnectionHandler::Completion completion, uint64_t skip)
// One gather write of the held answers and the buffer, in order. Without a
// client the write fails at once: a socket that failed may never complete
// another write
{
    writing.swap(heldOutput);
    if (buffer.getHead()) writing.push_back(buffer);
    writeHeld = true;
    if (closed) {
        boost::asio::post(loop, [self = shared_from_this(), completion = std::move(completion)] { self->onWritten(boost::asio::error::broken_pipe, completion); });
        return;
    }
    std::vector<boost::asio::const_buffer> ranges;
    for (auto& part : writing)
        for (auto* chunk = part.getHead(); chunk; chunk = chunk->next) {
            auto length = static_cast<uint64_t>(chunk->writePosition - chunk->data());
            uint64_t skipped = std::min(skip, length);
            skip -= skipped;
            if (length > skipped) ranges.emplace_back(chunk->data() + skipped, static_cast<size_t>(length - skipped));
        }
    auto written = [self = shared_from_this(), completion = std::move(completion)](const boost::system::error_code& error, size_t) { self->onWritten(error, completion); };
    if (sslStream)
        boost::asio::async_write(*sslStream, ranges, std::move(written));
    else
        boost::asio::async_write(socket, ranges, std::move(written));
}
//---------------------------------------------------------------------------
void PgConnection::onWritten(const boost::system::error_code& error, const ConnectionHandler::Completion& completion)
// Release the buffers, note failures, run the completion
{
    if (writeHeld) {
        writeHeld = false;
        for (auto& part : writing) part.clear();
        writing.clear();
    }
    enterContext();
    if (error && !closed) {
        if (error == boost::asio::error::operation_aborted) {
            transaction->cancel(sqlstate::AdminShutdown);
            state->terminateForShutdown();
        } else {
            clientGone();
        }
    }
    if (completion) completion();
}
//---------------------------------------------------------------------------
void PgConnection::upgradeToSSL()
// Wrap the socket into an SSL stream and shake hands
{
    sslStream = std::make_unique<SSLStream>(std::move(socket), sslContext->getContext());
    leaveContext();
    sslStream->async_handshake(boost::asio::ssl::stream_base::server, [self = shared_from_this()](const boost::system::error_code& error) {
        self->enterContext();
        self->onHandshake(error);
    });
}
//---------------------------------------------------------------------------
void PgConnection::onHandshake(const boost::system::error_code& error)
// Read through the stream from the startup packet on
{
    if (error) {
        connections.removeConnection(*this);
        return;
    }
    descriptor = static_cast<int32_t>(sslStream->next_layer().native_handle());
    // The SSLRequest counts as consumed: the handler is done with it
    handlerBusy = false;
    receiveBegin = state->nextPosition();
    startReading();
}
//---------------------------------------------------------------------------
void PgConnection::dumpIncoming(const char* start, uint64_t length)
// Open the dump on first use
{
    if (!dumpFile) dumpFile = std::make_unique<PacketDump>();
    dumpFile->write(start, length);
}
//---------------------------------------------------------------------------
void PgConnection::interruptForShutdown()
// Flag the transaction, then cancel on the connection's own loop
{
    transaction->terminate(sqlstate::AdminShutdown);
    boost::asio::post(loop, [self = shared_from_this()] {
        boost::system::error_code ignored;
        self->lowestLayer().cancel(ignored);
    });
}
//---------------------------------------------------------------------------
void PgConnection::startLoginTimer()
// The timer does not keep the connection alive
{
    loginTimer.expires_after(std::chrono::milliseconds(authenticationTimeoutSetting.get()));
    loginTimer.async_wait([connection = weak_from_this()](const boost::system::error_code& error) {
        if (error) return;
        if (auto self = connection.lock()) self->onLoginTimeout();
    });
}
//---------------------------------------------------------------------------
void PgConnection::onLoginTimeout()
// Logged, then the socket operations in flight are canceled and the
// connection goes with the last of them
{
    if (closed || state->sessionStarted()) return;
    auto& err = OStreamOutputStream::standardError();
    err.writeText(formatText("closing connection: authentication not completed within {0}", formatDurationSetting(authenticationTimeoutSetting.get())).c_str());
    err.newline();
    err.flush();
    closeConnection();
}
//---------------------------------------------------------------------------
std::shared_ptr<PgConnection> openConnection(boost::asio::io_context& loop, PgConnection::Socket socket, SSLSocketContext* sslContext, ConnectionList& connections, Database& database,
                                             const ConnectionHandlerFactory& factory)
// Session and transaction, list entry, handler, first read
{
    auto session = std::make_unique<Session>();
    auto transaction = std::make_unique<Transaction>(&database, session.get());
    auto connection = std::make_shared<PgConnection>(loop, std::move(socket), sslContext, connections, std::move(transaction), std::move(session));
    connections.append(connection);
    connection->createState(factory);
    connection->startLoginTimer();
    connection->startReading();
    return connection;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
