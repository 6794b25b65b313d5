#pragma once
//---------------------------------------------------------------------------
#include "rts/operator/ChunkedBuffer.hpp"
#include "tools/server/Callback.hpp"
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Authentication;
class MemoryPool;
class OutputStream;
class PgConnectionPort;
class PgQueryMessageHandler;
class RuntimeException;
class Session;
class Transaction;
struct RegularMessage;
struct StartupPacket;
//---------------------------------------------------------------------------
/// The protocol engine of one connection: decodes one message per
/// processMessage, acts on it by state (start-up, authentication, session
/// start, dispatch of query messages to the query-message handler) and tells
/// the connection where to continue (getNext, then the port's resume).
/// Every error raised while a message is handled is answered with one
/// ErrorResponse, after which the connection closes.
///
/// Entered by one thread at a time: after a message is handed on, the
/// connection processes nothing until resume runs.
class PgConnectionState {
    public:
    /// The protocol states
    enum State : uint32_t {
        /// Startup packet, SSLRequest or CancelRequest
        AwaitingStartup = 0,
        /// PasswordMessage
        AwaitingPassword = 1,
        /// Any simple- or extended-query message, Terminate
        Ready = 2,
        /// Extended-query messages until Sync
        Extended = 3,
        /// Messages are discarded until Sync
        ExtendedFailed = 4,
        /// COPY FROM STDIN started by a Query
        CopyInSimple = 5,
        /// COPY FROM STDIN started by Execute
        CopyInExtended = 6,
        /// COPY FROM STDIN started by a Query that failed while the client
        /// sent its data, answered with ReadyForQuery: its copy messages are
        /// dropped up to CopyDone or CopyFail, other messages taken as Ready
        CopyInFailed = 7
    };
    /// The start-up parameters reported as ParameterStatus
    using ParameterMap = std::unordered_map<std::string, std::string>;
    /// The longest PasswordMessage, type byte included: an MD5 answer takes
    /// 41 bytes. Before authentication completes a client can make the
    /// server hold no more than this or a startup packet.
    static constexpr uint64_t passwordMessageLimit = 1024;

    private:
    /// The current state; atomic, as the connection's loop reads it while a
    /// worker completes a statement
    std::atomic<uint32_t> state{AwaitingStartup};
    /// The connection; outlives the state machine
    PgConnectionPort& connection;
    /// Where processing continues when the connection resumes; null closes it
    char* next = nullptr;
    /// The end of the bytes received when the current message was handed over
    char* receivedEnd = nullptr;
    /// The initial region of responsePool
    std::unique_ptr<char[]> poolRegion;
    /// The memory of every response buffer
    std::unique_ptr<MemoryPool> responsePool;
    /// The handlers of query messages; not owned, null until installed
    PgQueryMessageHandler* queryHandler = nullptr;
    /// The client's start-up options and the entries the session start adds
    ParameterMap startupParameters;
    /// The values last reported of the parameters that follow the session's
    /// settings (reportedSettings); none for one not reported yet
    std::array<std::optional<std::string>, 4> reportedValues;
    /// The BackendKeyData process id, from the registry's counter
    int32_t connectionNumber;
    /// The BackendKeyData secret key, drawn from the secure random source
    int32_t secretKey;
    /// The connection's identity check
    Authentication* authentication;
    /// The connection's transaction; a CancelRequest sets its interrupt flag
    Transaction* transaction;
    /// The connection's session
    Session* session;
    /// The protocol trace; standard error unless replaced
    OutputStream* trace;
    /// Is the protocol traced?
    bool verbose;
    /// Is the connection closing after an error answer?
    bool closingAfterError = false;
    /// Has an SSLRequest been answered? A second one is refused
    bool sslRequested = false;
    /// Has a GSSENCRequest been answered? A second one is refused
    bool gssEncRequested = false;
    /// Does the connection run over SSL?
    bool sslActive = false;
    /// Must a client that is not on the domain socket use SSL?
    bool requireSSL = false;
    /// Is the server short of descriptors? A client's start-up is refused
    bool crowded = false;

    /// Start-up phase: startup packet, SSLRequest, GSSENCRequest, CancelRequest
    void processStartup(char* position, uint64_t available);
    /// Dispatch of a framed regular message by state
    void processRegular(const RegularMessage& message);
    /// Refuses a message of a client that has not authenticated yet as soon
    /// as its type or declared length shows it is not a small PasswordMessage
    void checkPasswordHeader(const char* position, uint64_t available);
    /// Answers an error raised while a message was handled and closes: a
    /// start-up transaction block is rolled back first
    void failMessage(const RuntimeException& error, const char* severity);
    /// Waits for more bytes at position
    void waitForMore(char* position);
    /// The StartupMessage: options, then the authentication method
    void handleStartup(const StartupPacket& packet);
    /// SSLRequest: 'S' and the switch to SSL, or 'N'
    void handleSSLRequest(const StartupPacket& packet);
    /// GSSENCRequest: 'N', the client goes on without GSSAPI encryption
    void handleGSSEncRequest(const StartupPacket& packet);
    /// CancelRequest: cancels the target's request if it has one in progress
    /// (Transaction::requestCancel); closes this connection
    void handleCancelRequest(const StartupPacket& packet);
    /// PasswordMessage
    void handlePassword(const RegularMessage& message);
    /// Sync: clears the interrupt flag and answers ReadyForQuery
    void handleSync(const RegularMessage& message);
    /// A COPY message after the COPY of a Query failed: dropped; CopyDone
    /// and CopyFail end the failed copy
    void skipFailedCopy(const RegularMessage& message);
    /// Applies the client's encoding, date style and time zone to the session
    void applyStartupSettings();
    /// Session start: role checks, ParameterStatus set, BackendKeyData, ReadyForQuery
    void startSession();
    /// Appends a ParameterStatus for each reported parameter whose value
    /// the session's settings no longer have (SET, RESET)
    void appendChangedParameters(ChunkedBuffer& buffer);
    /// Dispatches a query message to the handler
    void dispatchQueryMessage(const RegularMessage& message);
    /// Decodes an extended-query message and enters Extended; a message
    /// that counts more values than the server takes fails the request
    /// instead (false), through the handler
    bool decodeWithinRequest(const std::function<void()>& decode);
    public:
    /// The trace stream when verbose, else null
    OutputStream* traceLine();
    /// Writes one trace line when verbose
    void traceText(const char* text);

    /// Constructor; registers the connection number for cancel requests
    PgConnectionState(PgConnectionPort& connection, Authentication* authentication, Transaction* transaction, Session* session);
    /// Destructor; deregisters the connection number
    ~PgConnectionState();
    PgConnectionState(const PgConnectionState&) = delete;
    PgConnectionState& operator=(const PgConnectionState&) = delete;

    /// Handles the message at position, with available bytes buffered; the
    /// connection continues when its resume is invoked, at getNext
    void processMessage(char* position, uint64_t available);
    /// The server shuts down: answers FATAL 57P01 "server side shutdown", then closes
    void terminateForShutdown();
    /// A statement ended by the shutdown (57P01): answers its error with
    /// severity FATAL, without ReadyForQuery, then closes; false for any
    /// other error, which the caller answers
    bool terminateForShutdown(const RuntimeException& error);
    /// Answers the error with one ErrorResponse of the severity and closes;
    /// the connection drops what the client still sends before it closes
    void closeWithError(const RuntimeException& error, const char* severity = "ERROR");
    /// Is the connection closing after an error answer?
    bool isClosingAfterError() const { return closingAfterError; }
    /// Writes the messages of a buffer from responsePool; resumes afterwards
    void sendMessages(ChunkedBuffer buffer);
    /// Sends an answer within an extended-query request: resumes at once
    /// when the client's next message is already received, the bytes going
    /// out with the next write (at the latest with ReadyForQuery)
    void sendWithinRequest(ChunkedBuffer buffer);
    /// Writes a result chunk of a running statement; written runs once it is
    /// written, and processing does not resume
    void sendResultChunk(ChunkedBuffer chunk, Callback<void()> written);
    /// Answers an error with one ErrorResponse (severity "ERROR", or the one
    /// given) and sets the interrupt flag of the current transaction
    void sendError(const RuntimeException& error, const char* severity = "ERROR");
    /// The longest message the connection may receive now, type byte
    /// included: a startup packet or a PasswordMessage before the session
    /// starts, a regular message of maxMessageLength after
    uint64_t messageLimit() const;
    /// Continues with the next message without sending anything
    void resume();
    /// A new empty response buffer on responsePool
    ChunkedBuffer newResponse();
    /// The transaction status of ReadyForQuery: 'I' idle, 'T' in a block,
    /// 'E' in a failed block
    char transactionStatus() const;
    /// Ends the client's request: appends ReadyForQuery with the transaction
    /// status. Cancel requests that come later reach nothing (a client's
    /// request runs from its first message, a Query or an extended-query
    /// message, to the ReadyForQuery that answers it).
    void appendReadyForQuery(ChunkedBuffer& buffer);

    /// Is the message at position a Sync that was received with the current message?
    bool syncReceivedAt(const char* position) const;
    /// Answers a Sync into buffer (the request ends: state Ready,
    /// ReadyForQuery) and continues at behindSync; the caller sends the
    /// buffer
    void endRequestAt(ChunkedBuffer& buffer, char* behindSync);

    /// Installs the handlers of query messages
    void setQueryHandler(PgQueryMessageHandler* handler) { queryHandler = handler; }
    /// Makes clients that are not on the domain socket use SSL
    void setRequireSSL(bool required) { requireSSL = required; }
    /// Refuses the client's start-up: the server keeps its last descriptors
    /// for the work of the sessions it has
    void setCrowded(bool value) { crowded = value; }
    /// Replaces the trace stream and switches the trace on or off
    void setTrace(OutputStream* stream, bool on) { trace = stream, verbose = on; }
    /// The pool of every response buffer
    MemoryPool* getResponsePool() const { return responsePool.get(); }
    /// The current state
    uint32_t getState() const { return state; }
    /// Sets the state
    void setState(uint32_t newState) { state = newState; }
    /// Where processing continues; null closes the connection
    char* getNext() const { return next; }
    /// Sets where processing continues
    void setNext(char* position) { next = position; }
    /// The BackendKeyData process id
    int32_t getConnectionNumber() const { return connectionNumber; }
    /// The BackendKeyData secret key
    int32_t getSecretKey() const { return secretKey; }
    /// The ParameterStatus entries
    const ParameterMap& getStartupParameters() const { return startupParameters; }
    /// The connection's transaction
    Transaction* getTransaction() const { return transaction; }
    /// The connection's session
    Session* getSession() const { return session; }
    /// Is the protocol traced?
    bool isVerbose() const { return verbose; }
    /// The trace stream
    OutputStream& getTrace() const { return *trace; }

    /// The ParameterStatus entries reported to every client, in order
    static const std::vector<std::pair<std::string, std::string>>& defaultParameterStatus();
    /// The reported parameters that follow the session's settings: reported
    /// again before ReadyForQuery whenever a request changed them
    static constexpr std::array<std::string_view, 4> reportedSettings{"application_name", "DateStyle", "IntervalStyle", "TimeZone"};
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
