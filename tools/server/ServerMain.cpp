#include "tools/server/ServerMain.hpp"
#include "cts/codegen/algebra/scans/SamplePredicateEvaluation.hpp"
#include "cts/codegen/algebra/driver/TranslatorFactory.hpp"
#include "infra/osdep/SocketProbe.hpp"
#include "infra/osdep/SystemMemory.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/Version.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/statement/StatementRuntime.hpp"
#include "tools/server/ConnectionList.hpp"
#include "tools/server/DomainSocketLock.hpp"
#include "tools/server/IoContextPool.hpp"
#include "tools/server/Listener.hpp"
#include "tools/server/SSLSocketContext.hpp"
#include "tools/server/ServerOptions.hpp"
#include "tools/server/SessionStatePool.hpp"
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The most connection handlers a server starts
constexpr int64_t maxConnectionHandlers = 1024;
/// How long a shutdown waits for the canceled statements to deliver their errors
constexpr std::chrono::seconds shutdownDrainTime{5};
//---------------------------------------------------------------------------
/// Writes one line to standard error
void serverMainError(const std::string& text)
// Text, newline, flush
{
    auto& err = OStreamOutputStream::standardError();
    err.writeText(text.c_str());
    err.newline();
    err.flush();
}
//---------------------------------------------------------------------------
/// SIGINT, SIGTERM and SIGHUP
sigset_t serverTerminationSignals()
// The three signals that end the server
{
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
    return signals;
}
//---------------------------------------------------------------------------
/// Reads a whole decimal integer; nothing for any other text
std::optional<int64_t> readListenVariable(const char* text)
// from_chars over the whole text
{
    int64_t value = 0;
    const char* end = text + std::strlen(text);
    auto [position, error] = std::from_chars(text, end, value);
    if (error != std::errc() || position != end || position == text) return std::nullopt;
    return value;
}
//---------------------------------------------------------------------------
/// Everything the running server holds, destroyed in reverse order
class ServerRun {
    /// The options
    const ServerOptions& options;
    /// The database
    Database& database;
    /// The event loops
    IoContextPool pool;
    /// Loop 0, the main thread's
    boost::asio::io_context& loop0;
    /// The connections
    ConnectionList& connections;
    /// The SSL context; null when none was built
    std::unique_ptr<SSLSocketContext> sslContext;
    /// The listeners
    std::vector<std::unique_ptr<Listener>> listeners;
    /// Guards the domain socket path while the server runs
    DomainSocketLock socketLock;

    /// The SSL context for TCP listeners; null unless loaded
    SSLSocketContext* tcpSSLContext() const { return (sslContext && sslContext->isLoaded()) ? sslContext.get() : nullptr; }
    /// Appends a listener on loop 0
    Listener& addListener(SSLSocketContext* context) {
        listeners.push_back(std::make_unique<Listener>(loop0, &database, &pool, context, &connections, makeServerConnectionHandler));
        return *listeners.back();
    }
    /// Adopts the inherited descriptors of socket activation
    void adoptInheritedSockets(int64_t count);
    /// Opens one TCP listener per resolved address; false after a failure
    bool openTcpListeners();
    /// Opens the domain socket listener when its directory allows; false after a failure that ends start-up
    bool openDomainSocket(bool& created);

    public:
    /// Constructor
    ServerRun(const ServerOptions& options, Database& database)
        : options(options), database(database), pool(static_cast<uint32_t>(options.connectionHandlers.value)), loop0(pool.next()), connections(ConnectionList::processWide()) {}
    /// Runs until a signal; the exit status
    int run();
};
//---------------------------------------------------------------------------
void ServerRun::adoptInheritedSockets(int64_t count)
// Unix sockets without SSL, TCP sockets with it
{
    bool firstUnix = true;
    for (int64_t fd = 3; fd < count + 3; ++fd) {
        SocketKind kind = probeSocket(static_cast<int32_t>(fd));
        int family = kind.family == SocketFamily::Unix ? AF_UNIX : kind.family == SocketFamily::IPv4 ? AF_INET : kind.family == SocketFamily::IPv6 ? AF_INET6 : -1;
        if (kind.type != SocketType::Stream || family < 0) {
            serverMainError("warning: File descriptor " + std::to_string(fd) + " is neither TCP nor Unix Socket, ignoring");
            continue;
        }
        Listener& listener = addListener(family == AF_UNIX ? nullptr : tcpSSLContext());
        boost::system::error_code error;
        listener.acceptor.assign(boost::asio::generic::stream_protocol(family, family == AF_UNIX ? 0 : IPPROTO_TCP), static_cast<int>(fd), error);
        if (error) throw boost::system::system_error(error, "assign");
        if (family == AF_UNIX && firstUnix) {
            firstUnix = false;
            warnNoPasswordUser(database, static_cast<int>(fd));
        }
    }
}
//---------------------------------------------------------------------------
bool ServerRun::openTcpListeners()
// Resolve, then open, bind and listen per endpoint
{
    boost::asio::ip::tcp::resolver resolver(loop0);
    boost::system::error_code error;
    auto endpoints = resolver.resolve(options.address.value, std::to_string(options.port.value), boost::asio::ip::resolver_base::address_configured, error);
    if (error) {
        serverMainError("resolve: " + error.message());
        return false;
    }
    for (auto& entry : endpoints) {
        auto endpoint = entry.endpoint();
        Listener& listener = addListener(tcpSSLContext());
        const char* step = "open";
        listener.acceptor.open(boost::asio::generic::stream_protocol(endpoint.protocol().family(), IPPROTO_TCP), error);
        if (!error) {
            step = "set_option";
            listener.acceptor.set_option(boost::asio::socket_base::reuse_address(true), error);
        }
        if (!error) {
            step = "bind";
            listener.acceptor.bind(boost::asio::generic::stream_protocol::endpoint(endpoint), error);
        }
        if (!error) {
            step = "listen";
            listener.acceptor.listen(128, error);
        }
        if (error) {
            serverMainError(std::string(step) + ": " + error.message() + " (" + endpoint.address().to_string() + " port " + std::to_string(endpoint.port()) + ")");
            return false;
        }
    }
    return true;
}
//---------------------------------------------------------------------------
bool ServerRun::openDomainSocket(bool& created)
// Directory, lock, stale socket, then the listener
{
    created = false;
    std::string path = domainSocketPath(options);
    std::filesystem::path directory = std::filesystem::path(path).parent_path();
    if (directory.empty()) directory = "/";
    std::error_code statusError;
    if (!std::filesystem::exists(directory, statusError)) {
        std::error_code createError;
        std::filesystem::create_directories(directory, createError);
        if (createError) {
            serverMainError("path for domain socket connections not accessible, connecting via domain sockets will not be possible");
            return true;
        }
    } else if (::access(directory.c_str(), W_OK | X_OK) != 0) {
        serverMainError("unable to write " + path);
        return true;
    }
    if (path.size() >= sizeof(sockaddr_un::sun_path)) {
        serverMainError("domain socket path " + path + " is too long");
        return false;
    }
    std::string problem;
    if (!socketLock.acquire(path, problem)) {
        serverMainError(problem);
        return false;
    }
    Listener& listener = addListener(nullptr);
    boost::system::error_code error;
    const char* step = "open";
    listener.acceptor.open(boost::asio::generic::stream_protocol(AF_UNIX, 0), error);
    if (!error) {
        step = "set_option";
        listener.acceptor.set_option(boost::asio::socket_base::reuse_address(true), error);
    }
    if (!error) {
        step = "bind";
        listener.acceptor.bind(boost::asio::generic::stream_protocol::endpoint(boost::asio::local::stream_protocol::endpoint(path)), error);
    }
    if (!error) {
        step = "listen";
        listener.acceptor.listen(128, error);
    }
    if (error) {
        serverMainError(std::string(step) + ": " + error.message() + " (" + path + ")");
        return false;
    }
    created = true;
    warnNoPasswordUser(database, -1);
    return true;
}
//---------------------------------------------------------------------------
int ServerRun::run()
// Listeners, signals, accept loops, then the loops until the shutdown
{
    bool activated = false;
    if (const char* listenPid = std::getenv("LISTEN_PID")) {
        auto pid = readListenVariable(listenPid);
        const char* listenFds = std::getenv("LISTEN_FDS");
        if (pid && *pid == ::getpid() && listenFds) {
            auto count = readListenVariable(listenFds);
            ::unsetenv("LISTEN_PID");
            ::unsetenv("LISTEN_FDS");
            ::unsetenv("LISTEN_FDNAMES");
            if (count && *count > 0) {
                activated = true;
                sslContext = std::make_unique<SSLSocketContext>(options, OStreamOutputStream::standardError());
                adoptInheritedSockets(*count);
            }
        }
    }
    bool domainSocket = false;
    if (!activated) {
        if (options.address.value != "localhost") sslContext = std::make_unique<SSLSocketContext>(options, OStreamOutputStream::standardError());
        if (!openTcpListeners() || !openDomainSocket(domainSocket)) return 1;
    }

    boost::asio::signal_set signals(loop0, SIGINT, SIGTERM, SIGHUP);
    signals.async_wait([this](const boost::system::error_code& error, int signal) {
        if (error) return;
        // Always in the log: an end by signal is otherwise indistinguishable from a crash without a core
        serverMainError(std::string("received ") + (signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP") + ", shutting down");
        shutdownServer(options, loop0, pool, connections);
    });
    // Blocked since the start of serverMain; the database's threads keep them blocked
    sigset_t terminationSignals = serverTerminationSignals();
    pthread_sigmask(SIG_UNBLOCK, &terminationSignals, nullptr);
    // Ended connections leave their compiled statements to later ones while the server runs
    openSessionStatePool();
    for (auto& listener : listeners) startAccept(*listener, loop0);
    if (domainSocket) ::chmod(domainSocketPath(options).c_str(), 0777);

    std::vector<std::thread> threads;
    for (uint32_t i = 1; i < pool.size(); ++i) {
        try {
            threads.push_back(startOSThread([this, i] { pool.at(i).run(); }));
        } catch (const RuntimeException& error) {
            // No connection has run yet: a loop without a thread would leave
            // those handed to it waiting for ever
            serverMainError(std::string("connectionHandlers: ") + error.what());
            for (uint32_t started = 1; started <= threads.size(); ++started) pool.at(started).stop();
            for (auto& thread : threads) thread.join();
            closeSessionStatePool();
            return 1;
        }
    }
    loop0.run();
    for (auto& thread : threads) thread.join();
    connections.clearConnectionList();
    closeSessionStatePool();
    socketLock.release();
    return 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void warnNoPasswordUser(Database& database, int socketFd)
// Only the two initial roles, the second without password
{
    auto access = database.readSchema();
    auto& roles = access.getCatalog()->roles;
    uint32_t live = 0;
    roles.forEach([&](uint32_t, const CatalogRole&) { ++live; });
    const CatalogRole* postgres = roles.find(1);
    if (live != 2 || !postgres || postgres->passwordState != PasswordState::NoPassword) return;

    // The socket is "<directory>/.s.PGSQL.<port>"
    std::string directory;
    std::string port;
    if (socketFd > 0) {
        sockaddr_un address{};
        socklen_t length = sizeof(address);
        if (::getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            const char* pgHost = std::getenv("PGHOST");
            directory = pgHost ? pgHost : "/tmp";
        } else {
            std::string path(address.sun_path, strnlen(address.sun_path, sizeof(address.sun_path)));
            auto slash = path.rfind('/');
            directory = slash == std::string::npos ? path : path.substr(0, slash);
            auto dot = path.rfind('.');
            if (dot != std::string::npos && dot + 1 < path.size() && path.find_first_not_of("0123456789", dot + 1) == std::string::npos) port = path.substr(dot + 1);
        }
    }
    if (directory.empty()) directory = serverOptions().pgSocketDir.value;
    if (port.empty()) port = std::to_string(serverOptions().port.value);
    serverMainError("No user with password configured. For initial setup, connect via a domain socket:\n   psql -h " + directory + " -p " + port + " -U postgres");
}
//---------------------------------------------------------------------------
/// Polls until the connections are gone or the drain time is over, then
/// stops the scheduler and the loops
void finishShutdown(const ServerOptions& options, boost::asio::io_context& loop0, IoContextPool& pool, ConnectionList& connections, std::chrono::steady_clock::time_point deadline)
// Loop 0 keeps running its connections' handlers during the wait, as the other loops do
{
    if (connections.size() && std::chrono::steady_clock::now() < deadline) {
        auto timer = std::make_shared<boost::asio::steady_timer>(loop0, std::chrono::milliseconds(10));
        timer->async_wait([timer, &options, &loop0, &pool, &connections, deadline](const boost::system::error_code&) {
            finishShutdown(options, loop0, pool, connections, deadline);
        });
        return;
    }
    if (options.verbose.value) serverMainError("terminating remaining connections");
    shutdownScheduler();
    // The last answers' writes complete within the grace time
    auto timer = std::make_shared<boost::asio::steady_timer>(loop0, std::chrono::milliseconds(50));
    timer->async_wait([timer, &loop0, &pool](const boost::system::error_code&) {
        for (uint32_t i = 1; i < pool.size(); ++i) pool.at(i).stop();
        loop0.stop();
    });
}
//---------------------------------------------------------------------------
void shutdownServer(const ServerOptions& options, boost::asio::io_context& loop0, IoContextPool& pool, ConnectionList& connections)
// Every statement is canceled with 57P01; the connections deliver that error
// (or the idle ones a FATAL one) and close, for at most the drain time
{
    if (options.verbose.value) serverMainError("shutting down existing connections");
    connections.closeAllConnections();
    finishShutdown(options, loop0, pool, connections, std::chrono::steady_clock::now() + shutdownDrainTime);
}
//---------------------------------------------------------------------------
int serverMain(int argc, char* argv[])
// The server program
{
    expandGroupJoinsWithoutTranslator();
    ServerOptions options;
    auto& err = OStreamOutputStream::standardError();
    if (!options.parse(err, argc, argv))
        return 1;

    // Only the first requested text is printed
    auto& out = OStreamOutputStream::standardOutput();
    if (options.help.value) {
        options.printUsage(out);
        return 0;
    }
    if (options.version.value) {
        printVersion(out);
        return 0;
    }
    if (options.license.value) {
        printLicense(out);
        return 0;
    }
    if (options.connectionHandlers.value < 1) {
        serverMainError("connectionHandlers must be at least 1");
        return 1;
    }
    // Each handler is an event loop with a thread: a huge count would take the memory before any thread fails
    if (options.connectionHandlers.value > maxConnectionHandlers) {
        serverMainError("connectionHandlers must be at most " + std::to_string(maxConnectionHandlers));
        return 1;
    }
    // The resolver would take a larger number modulo 65536 and listen on another port
    if (options.port.value < 0 || options.port.value > 65535) {
        serverMainError("port must be between 0 and 65535");
        return 1;
    }

    // A termination signal during start-up waits for the signal set; threads
    // started before it, the database's among them, never take one
    sigset_t terminationSignals = serverTerminationSignals();
    pthread_sigmask(SIG_BLOCK, &terminationSignals, nullptr);
    // A write past the file size limit fails with EFBIG, which fails its
    // statement, instead of ending the server by signal
    std::signal(SIGXFSZ, SIG_IGN);
    // A write into a pipe or FIFO whose reader has gone (COPY TO a FIFO)
    // fails with EPIPE, which fails its statement; sockets never raise it
    std::signal(SIGPIPE, SIG_IGN);
    // Memory a large statement freed goes back to the system while the server idles
    enableBackgroundMemoryReturn();
    installStatementRuntime();
    installSampleEvaluationCompiler();
    Database database;
    try {
        const auto& arguments = options.arguments();
        if (arguments.empty() || arguments.front().empty())
            database.createInMemory();
        else if (!database.openOrCreate(arguments.front()))
            return 1;
    } catch (const RuntimeException& error) {
        serverMainError(error.what());
        return 1;
    }
    try {
        ServerRun run(options, database);
        return run.run();
    } catch (const std::exception& error) {
        serverMainError(error.what());
        return 1;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
