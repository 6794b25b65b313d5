#pragma once
//---------------------------------------------------------------------------
#include "rts/operator/ChunkedBuffer.hpp"
#include "rts/transaction/Transaction.hpp"
#include "tools/server/ConnectionHandler.hpp"
#include "tools/server/ConnectionList.hpp"
#include <boost/asio/generic/stream_protocol.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>
//---------------------------------------------------------------------------
namespace boost::asio::ssl {
class context;
template <typename Stream>
class stream;
}
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class PacketDump;
class Session;
class SSLSocketContext;
//---------------------------------------------------------------------------
/// One accepted client socket with everything that serves the client: its
/// receive buffer, session, transaction, protocol handler and packet dump.
/// At most one read and one write are in flight, and all completions run on
/// the connection's own event loop with the connection's transaction
/// installed as the thread's current transaction. A read is started when
/// the buffered bytes hold no complete message and, once the session has
/// started, also while the handler works on a message: that read watches
/// the client, appending what it sends to the free end of the buffer (never
/// moving buffered bytes), so that a client that goes away is noticed while
/// its statement runs. A client that is gone, or a failed read or write,
/// interrupts the transaction and drops the statement's output; the
/// connection is removed once the handler resumes. A client that has not
/// completed authentication within the authentication timeout is closed.
/// Messages up to the receive buffer's size are received in it; a longer
/// one gets a buffer of its own that doubles as the message's bytes fill
/// it, up to maxMessageSize. A connection that its handler ends with an
/// error answer lingers: it ends its output and drops what the client
/// still sends until the client closes, so that the answer is not lost to
/// a reset of the stream.
class PgConnection : public std::enable_shared_from_this<PgConnection> {
    public:
    /// The stream socket of any family
    using Socket = boost::asio::generic::stream_protocol::socket;
    /// The SSL stream around the socket
    using SSLStream = boost::asio::ssl::stream<Socket>;
    /// The size of the receive buffer inside the connection
    static constexpr uint64_t receiveBufferSize = 65536;
    /// The largest message received, type byte included; longer ones are refused with 54000
    static constexpr uint64_t maxMessageSize = uint64_t(1) << 30;
    /// The most bytes a lingering connection drops before its client has
    /// authenticated; it closes then
    static constexpr uint64_t lingerLimitBeforeLogin = receiveBufferSize;
    /// How long a lingering connection waits for more bytes or the end of
    /// the client's stream before it closes
    static constexpr std::chrono::seconds lingerTimeout{10};

    private:
    /// The event loop that runs the connection's handlers
    boost::asio::io_context& loop;
    /// The socket; taken over by sslStream after the SSL upgrade
    Socket socket;
    /// The listener's SSL context; null without SSL
    SSLSocketContext* sslContext;
    /// The SSL stream owning the socket after the upgrade, else null
    std::unique_ptr<SSLStream> sslStream;
    /// The list that holds the connection
    ConnectionList& connections;
    /// The connection's entry in the list while it is listed; guarded by the list's mutex
    std::optional<ConnectionList::List::iterator> listPosition;
    /// The protocol handler
    std::unique_ptr<ConnectionHandler> state;
    /// The session
    std::unique_ptr<Session> session;
    /// The transaction
    std::unique_ptr<Transaction> transaction;
    /// The thread's context before the connection's transaction was entered
    TransactionContext savedContext;
    /// Is savedContext in use?
    bool contextEntered = false;
    /// The descriptor of the socket
    int32_t descriptor;
    /// The buffer of a message longer than the receive buffer, else null
    std::unique_ptr<char[]> largeBuffer;
    /// The size of largeBuffer
    uint64_t largeCapacity = 0;
    /// The buffer in use: receiveBuffer or largeBuffer
    char* bufferBegin;
    /// The end of the buffer in use
    char* bufferEnd;
    /// The first byte not yet processed
    char* receiveBegin;
    /// The position after the last received byte
    char* receiveEnd;
    /// The buffers of the write in flight, in their order
    std::vector<ChunkedBuffer> writing;
    /// Is a write in flight?
    bool writeHeld = false;
    /// Answers within a request that wait for the next write (see send):
    /// appended by the loop while it handles messages, taken by whichever
    /// thread starts the next write. Writes are one at a time and a
    /// statement's answer follows the message that started it, so the two
    /// never touch it at once.
    std::vector<ChunkedBuffer> heldOutput;
    /// Is a read in flight? It fills the buffer's free end, or, with a full
    /// buffer, only waits for the socket to become readable
    bool readInFlight = false;
    /// Has a message been handed to the handler that has not resumed yet?
    bool handlerBusy = false;
    /// Is the client gone or the connection being closed? Nothing is read or
    /// written any more; the connection is removed when the handler resumes
    bool closed = false;
    /// Has the connection ended its output after an error answer, dropping
    /// what the client still sends until the client closes?
    bool lingering = false;
    /// The bytes a lingering connection may still drop
    uint64_t lingerBudget = 0;
    /// Closes a connection that has not completed authentication in time
    boost::asio::steady_timer loginTimer;
    /// Closes a lingering connection whose client sends nothing more and stays
    boost::asio::steady_timer lingerTimer;
    /// The packet dump; null until the first dumped read
    std::unique_ptr<PacketDump> dumpFile;
    /// The receive buffer
    alignas(16) char receiveBuffer[receiveBufferSize];

    /// Leaves the connection's transaction context when it is entered
    void leaveContext();
    /// Enters the connection's transaction context, leaving an entered one first
    void enterContext();
    /// Hands the unprocessed bytes to the handler
    void processMessage(char* position, uint64_t available);
    /// Makes room for the rest of the message at receiveBegin; false when it was refused
    bool makeRoom();
    /// Refuses the message at receiveBegin
    void refuse(int32_t code, const char* message);
    /// Starts a read into the free end of the buffer
    void startRead();
    /// Completion of a read
    void onReceive(const boost::system::error_code& error, uint64_t received);
    /// A read failed or found the end of the stream
    void readFailed(const boost::system::error_code& error);
    /// Watches the client while the handler works: reads ahead when the
    /// session has started and the buffer has room, else waits for the end
    /// of the stream
    void watchClient();
    /// Waits until the socket is readable without reading
    void watchForHangUp();
    /// Completion of that wait: a peek that finds no byte is the end of the stream
    void onHangUpWatched(boost::system::error_code error);
    /// The client is gone: interrupts the transaction, drops the statement's
    /// output and cancels the socket operations in flight
    void clientGone();
    /// Ends the connection: cancels the socket operations in flight and
    /// takes it off the list; it is destroyed when no completion holds it
    /// any more
    void closeConnection();
    /// Ends the connection after the handler's error answer, which has been
    /// written: lingers while the server runs, closes at once otherwise
    void closeAfterError();
    /// Drops the buffered bytes and reads on while lingering; no read is in flight
    void drainInput();
    /// Completion of a read while lingering
    void onDrained(const boost::system::error_code& error, uint64_t received);
    /// (Re)starts the timer of a lingering connection
    void startLingerTimer();
    /// The socket beneath a possible SSL stream
    Socket& lowestLayer();
    /// Completion of the authentication timer
    void onLoginTimeout();
    /// Starts a write of the held answers and buffer on the connection's
    /// loop, without their first skip bytes (written already)
    void startWrite(ChunkedBuffer buffer, ConnectionHandler::Completion completion, uint64_t skip);
    /// Writes the held answers and buffer from a thread other than the loop
    /// (a worker answering its statement), so that the client need not wait
    /// for the loop to wake; what the socket does not take at once is left
    /// to the loop, and the completion always runs there
    void writeFromWorker(ChunkedBuffer buffer, ConnectionHandler::Completion completion);
    /// Is the message at the handler's next position completely received?
    bool nextMessageReceived();
    /// Completion of a write
    void onWritten(const boost::system::error_code& error, const ConnectionHandler::Completion& completion);
    /// Completion of the SSL handshake
    void onHandshake(const boost::system::error_code& error);

    public:
    /// Constructor; takes over the socket, transaction and session and
    /// enters the transaction's context on the calling thread
    PgConnection(boost::asio::io_context& loop, Socket socket, SSLSocketContext* sslContext, ConnectionList& connections, std::unique_ptr<Transaction> transaction, std::unique_ptr<Session> session);
    /// Destructor; rolls back an open transaction block and closes the socket
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    /// Builds the handler with the factory and installs the callbacks into it
    void createState(const ConnectionHandlerFactory& factory);
    /// Asks for more bytes, or removes the connection once the server stops
    void startReading();
    /// Continues after the handler's message: closes, reads more or processes the next message
    void resume();
    /// Moves the unprocessed bytes to the buffer start and reads
    void compactAndRead();
    /// Writes a buffer of encoded messages; callable from any thread while
    /// no other write is in flight. With mayWait, and the client's next
    /// message already received, the bytes wait in front of the next write
    /// and the completion runs at once (on the loop)
    void send(ChunkedBuffer buffer, ConnectionHandler::Completion completion, bool mayWait);
    /// Switches to SSL: wraps the socket and runs the server-side handshake
    void upgradeToSSL();
    /// Appends received bytes to the packet dump
    void dumpIncoming(const char* start, uint64_t length);
    /// Sets the transaction's interrupt flag and cancels the pending socket operations
    void interruptForShutdown();
    /// Closes the connection unless the session has started after the
    /// authentication timeout (the setting authentication_timeout)
    void startLoginTimer();

    /// Records the list entry; called by the list under its mutex
    void setListEntry(ConnectionList::List::iterator entry) { listPosition = entry; }
    /// Takes the list entry away; called by the list under its mutex
    std::optional<ConnectionList::List::iterator> takeListEntry() { return std::exchange(listPosition, std::nullopt); }

    /// The transaction
    Transaction& getTransaction() { return *transaction; }
    /// The session
    Session& getSession() { return *session; }
    /// The descriptor of the socket
    int32_t getDescriptor() const { return descriptor; }
    /// The handler
    ConnectionHandler* getState() const { return state.get(); }
    /// The event loop of the connection
    boost::asio::io_context& getLoop() { return loop; }
    /// Does the connection read through SSL?
    bool usesSSL() const { return sslStream != nullptr; }
    /// The number of bytes the buffer in use holds
    uint64_t bufferCapacity() const { return static_cast<uint64_t>(bufferEnd - bufferBegin); }
};
//---------------------------------------------------------------------------
/// Registers a new connection for the socket in the list and starts reading
std::shared_ptr<PgConnection> openConnection(boost::asio::io_context& loop, PgConnection::Socket socket, SSLSocketContext* sslContext, ConnectionList& connections, Database& database, const ConnectionHandlerFactory& factory);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
