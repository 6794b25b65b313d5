#include "tools/server/ConnectionHandler.hpp"
#include "infra/util/OutputStream.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "tools/server/Authentication.hpp"
#include "tools/server/PgConnection.hpp"
#include "tools/server/PgConnectionPort.hpp"
#include "tools/server/PgConnectionState.hpp"
#include "tools/server/PgQueryMessages.hpp"
#include "tools/server/QueryExecutor.hpp"
#include "tools/server/ServerOptions.hpp"
#include "tools/server/SessionStatePool.hpp"
#include "tools/server/pgMessages/NetworkOrder.hpp"
#include <algorithm>
#include <sys/resource.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Does a client's socket leave too few descriptors for the sessions' work
/// (log files read back by rollbacks, spill files, compiler pipes)? A new
/// descriptor takes the lowest free number, so every number below the
/// socket's is in use.
bool descriptorsScarce(int socket)
{
    rlimit limit;
    if (socket < 0 || getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
    rlim_t reserve = std::min<rlim_t>(64, limit.rlim_cur / 4);
    return static_cast<rlim_t>(socket) + reserve >= limit.rlim_cur;
}
//---------------------------------------------------------------------------
/// The handler of a client of the server: the protocol state machine with
/// its authentication, query executor and query messages, bridged to the
/// connection's callbacks
class ServerConnectionHandler final : public ConnectionHandler, public PgConnectionPort {
    /// Writes to the client
    Send sendBuffer;
    /// Tells the connection to continue
    Completion resumeConnection;
    /// Switches the connection to SSL; empty without SSL
    Completion startSSL;
    /// The identity check
    Authentication authentication;
    /// The protocol state machine
    PgConnectionState state;
    /// The database of the connection
    const Database* database;
    /// Runs the statements; detached (waiting for a running job) before the state machine goes
    std::unique_ptr<QueryExecutor> executor;
    /// The handler of the statement-carrying messages
    PgQueryMessages messages;

    /// The executor of an ended connection to the database with its
    /// session's compiled statements, else a new one
    std::unique_ptr<QueryExecutor> takeExecutor(const std::shared_ptr<PgConnection>& connection) {
        std::optional<IdleSessionState> idle = takeIdleSessionState(database);
        if (!idle) return std::make_unique<QueryExecutor>(std::weak_ptr<void>(connection), state.getResponsePool());
        idle->executor->rebind(std::weak_ptr<void>(connection), state.getResponsePool());
        connection->getSession().adoptCachedStatements(std::move(idle->statements));
        return std::move(idle->executor);
    }

    public:
    /// Constructor
    explicit ServerConnectionHandler(const std::shared_ptr<PgConnection>& connection)
        : state(*this, &authentication, &connection->getTransaction(), &connection->getSession()), database(connection->getTransaction().getDatabase()), executor(takeExecutor(connection)), messages(*executor) {
        authentication.socket = connection->getDescriptor();
        state.setQueryHandler(&messages);
        state.setTrace(&OStreamOutputStream::standardError(), serverOptions().verbose.value);
        state.setRequireSSL(serverOptions().requireSSL.value);
        state.setCrowded(descriptorsScarce(connection->getDescriptor()));
    }
    /// Destructor; a session that compiled statements leaves them and the
    /// executor they were compiled for to a later connection
    ~ServerConnectionHandler() override {
        executor->detach();
        Session* session = state.getSession();
        if (!session || session->cachedStatements.empty()) return;
        IdleSessionState idle;
        idle.database = database;
        idle.statements = session->takeCachedStatements();
        idle.executor = std::move(executor);
        keepIdleSessionState(std::move(idle));
    }

    // The connection's side
    void setSend(Send send) override { sendBuffer = std::move(send); }
    void setResume(Completion resume) override { resumeConnection = std::move(resume); }
    void setStartSSL(Completion callback) override { startSSL = std::move(callback); }
    void processMessage(char* position, uint64_t available) override { state.processMessage(position, available); }
    char* nextPosition() const override { return state.getNext(); }
    std::optional<uint64_t> messageSize(const char* position, uint64_t available) const override {
        // Start-up packets count their length only, regular messages add their type byte
        if (state.getState() == PgConnectionState::AwaitingStartup) return (available < 4) ? std::nullopt : std::optional<uint64_t>(loadNetwork32(position));
        return (available < 5) ? std::nullopt : std::optional<uint64_t>(uint64_t(1) + loadNetwork32(position + 1));
    }
    uint64_t messageLimit() const override { return state.messageLimit(); }
    bool closesAfterError() const override { return state.isClosingAfterError(); }
    void refuseMessage(const RuntimeException& error) override { state.closeWithError(error); }
    void terminateForShutdown() override { state.terminateForShutdown(); }
    bool sessionStarted() const override { return state.getState() != PgConnectionState::AwaitingStartup && state.getState() != PgConnectionState::AwaitingPassword; }
    void clientGone() override {
        state.traceText("client gone: the running statement is canceled");
        executor->abandonOutput();
    }

    // The state machine's side
    void send(ChunkedBuffer buffer, AfterWrite after) override {
        if (after == AfterWrite::StartSSL)
            sendBuffer(buffer, startSSL, false);
        else
            sendBuffer(buffer, resumeConnection, after == AfterWrite::ResumeMayWait);
    }
    void sendChunk(ChunkedBuffer chunk, Callback<void()> written) override {
        auto callback = std::make_shared<Callback<void()>>(std::move(written));
        sendBuffer(chunk, [callback] { (*callback)(); }, false);
    }
    void resume() override { resumeConnection(); }
    bool offersSSL() const override { return static_cast<bool>(startSSL); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::unique_ptr<ConnectionHandler> makeServerConnectionHandler(const std::shared_ptr<PgConnection>& connection)
// The state machine serves the connection
{
    return std::make_unique<ServerConnectionHandler>(connection);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
