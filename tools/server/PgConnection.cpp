#include "tools/server/PgConnection.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/Setting.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Session.hpp"
#include "tools/server/PacketDump.hpp"
#include "tools/server/SSLSocketContext.hpp"
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The source path of the messages of this file
static constexpr const char* pgConnectionSource = "tools/server/PgConnection";
//---------------------------------------------------------------------------
/// Dumps the bytes every connection receives
TypedSetting<bool> dumpPacketsSetting("dumpPackets", "Dump incoming network packets", false);
//---------------------------------------------------------------------------
PgConnection::PgConnection(boost::asio::io_context& loop, Socket socket, SSLSocketContext* sslContext, ConnectionList& connections, std::unique_ptr<Transaction> transaction, std::unique_ptr<Session> session)
    : loop(loop), socket(std::move(socket)), sslContext(sslContext), connections(connections), session(std::move(session)), transaction(std::move(transaction)),
      descriptor(static_cast<int32_t>(this->socket.native_handle())), bufferBegin(receiveBuffer), bufferEnd(receiveBuffer + receiveBufferSize),
      receiveBegin(receiveBuffer), receiveEnd(receiveBuffer)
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
    if (writeHeld) {
        pendingWrite.clear();
        writeHeld = false;
    }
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
    state->setSend([this](ChunkedBuffer buffer, ConnectionHandler::Completion completion) { send(buffer, std::move(completion)); });
    if (sslContext) state->setStartSSL([this] { upgradeToSSL(); });
    state->setResume([this] { resume(); });
}
//---------------------------------------------------------------------------
void PgConnection::startReading()
// One read into the free end of the buffer
{
    if (!connections.isRunning()) {
        connections.removeConnection(*this);
        return;
    }
    leaveContext();
    auto range = boost::asio::buffer(receiveEnd, static_cast<size_t>(bufferEnd - receiveEnd));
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
// Account for the bytes and hand them to the handler
{
    if (error == boost::asio::error::operation_aborted) {
        state->terminateForShutdown();
        return;
    }
    if (error) {
        connections.removeConnection(*this);
        return;
    }
    receiveEnd += received;
    if (dumpPacketsSetting.get()) dumpIncoming(receiveEnd - received, received);
    processMessage(receiveBegin, static_cast<uint64_t>(receiveEnd - receiveBegin));
}
//---------------------------------------------------------------------------
void PgConnection::processMessage(char* position, uint64_t available)
// Errors that escape the handler end the connection instead of the loop
{
    try {
        state->processMessage(position, available);
    } catch (...) {
        connections.removeConnection(*this);
    }
}
//---------------------------------------------------------------------------
void PgConnection::resume()
// Close, read more, or go on with the next buffered message
{
    char* next = state->nextPosition();
    if (!next) {
        connections.removeConnection(*this);
        return;
    }
    if (next == receiveBegin) {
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
        connections.removeConnection(*this);
    }
}
//---------------------------------------------------------------------------
bool PgConnection::makeRoom()
// Move the unprocessed bytes to the start of a buffer that holds the whole message
{
    uint64_t buffered = static_cast<uint64_t>(receiveEnd - receiveBegin);
    uint64_t capacity = receiveBufferSize;
    if (auto size = state->messageSize(receiveBegin, buffered)) {
        if (*size > maxMessageSize) {
            refuse(sqlstate::ProgramLimitExceeded, sourceMessage(pgConnectionSource, "message too long"));
            return false;
        }
        capacity = std::max(*size, receiveBufferSize);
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
// Read more once the message fits
{
    if (makeRoom()) startReading();
}
//---------------------------------------------------------------------------
void PgConnection::send(ChunkedBuffer buffer, ConnectionHandler::Completion completion)
// Start the write on the connection's loop
{
    boost::asio::dispatch(loop, [self = shared_from_this(), buffer, completion = std::move(completion)]() mutable { self->startWrite(buffer, std::move(completion)); });
}
//---------------------------------------------------------------------------
void PgConnection::startWrite(ChunkedBuffer buffer, ConnectionHandler::Completion completion)
// One gather write of all chunks, in chunk order
{
    pendingWrite = buffer;
    writeHeld = true;
    std::vector<boost::asio::const_buffer> ranges;
    ranges.reserve(pendingWrite.getChunkCount());
    for (auto* chunk = pendingWrite.getHead(); chunk; chunk = chunk->next)
        ranges.emplace_back(chunk->data(), static_cast<size_t>(chunk->writePosition - chunk->data()));
    auto written = [self = shared_from_this(), completion = std::move(completion)](const boost::system::error_code& error, size_t) { self->onWritten(error, completion); };
    if (sslStream)
        boost::asio::async_write(*sslStream, ranges, std::move(written));
    else
        boost::asio::async_write(socket, ranges, std::move(written));
}
//---------------------------------------------------------------------------
void PgConnection::onWritten(const boost::system::error_code& error, const ConnectionHandler::Completion& completion)
// Release the buffer, note failures, run the completion
{
    if (writeHeld) {
        writeHeld = false;
        pendingWrite.clear();
    }
    enterContext();
    if (error == boost::asio::error::operation_aborted) state->terminateForShutdown();
    if (error) transaction->cancel();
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
    // The SSLRequest counts as consumed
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
    transaction->cancel(sqlstate::AdminShutdown);
    boost::asio::post(loop, [self = shared_from_this()] {
        boost::system::error_code ignored;
        if (self->sslStream)
            self->sslStream->next_layer().cancel(ignored);
        else
            self->socket.cancel(ignored);
    });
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
    connection->startReading();
    return connection;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
