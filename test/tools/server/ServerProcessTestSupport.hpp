#pragma once
//---------------------------------------------------------------------------
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::servertest {
//---------------------------------------------------------------------------
/// A TCP port on the loopback address that is free right now
inline int freePort()
// The kernel picks an ephemeral port for a socket bound to port 0
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}
//---------------------------------------------------------------------------
/// A process of the built server binary; its standard error is piped to the
/// test, or written to a log file; killed on destruction
class ServerProcess {
    /// The log file; empty when standard error is piped
    std::string logPath;

    public:
    /// The process id; -1 when not running
    pid_t pid = -1;
    /// The read end of the standard error pipe; -1 with a log file
    int errors = -1;
    /// Standard error read so far
    std::string errorText;
    /// The binary that start runs
    std::string binary = TALVO_BINARY;

    ServerProcess() = default;
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    /// Destructor; kills a server still running
    ~ServerProcess() { kill(SIGKILL); }

    /// Starts the binary with the arguments in directory; standard output and
    /// error go to log when given, else standard error to the pipe; inChild
    /// runs in the child before the binary
    void start(const std::vector<std::string>& arguments, const std::filesystem::path& directory, const std::function<void()>& inChild = {}, const std::string& log = {})
    // fork and execv; the pipe's write end lives only in the child
    {
        logPath = log;
        int pipeEnds[2] = {-1, -1};
        if (log.empty()) {
            ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
        }
        pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int out = log.empty() ? ::open("/dev/null", O_WRONLY) : ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (out >= 0) ::dup2(out, 1);
            ::dup2(log.empty() ? pipeEnds[1] : out, 2);
            if (::chdir(directory.c_str()) != 0) ::_exit(127);
            if (inChild) inChild();
            std::vector<char*> argv{binary.data()};
            for (auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            ::execv(binary.c_str(), argv.data());
            ::_exit(127);
        }
        if (log.empty()) {
            ::close(pipeEnds[1]);
            errors = pipeEnds[0];
        }
    }
    /// Reads standard error until it holds text or ends; false after 60 s
    bool waitForError(const std::string& text)
    // poll on the pipe with the time left
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (errorText.find(text) == std::string::npos) {
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
            if (left <= 0 || errors < 0) return false;
            pollfd entry{errors, POLLIN, 0};
            if (::poll(&entry, 1, left) <= 0) continue;
            char buffer[4096];
            ssize_t got = ::read(errors, buffer, sizeof(buffer));
            if (got <= 0) return false;
            errorText.append(buffer, static_cast<size_t>(got));
        }
        return true;
    }
    /// Waits until the server answers conninfo; false when it ended or did
    /// not answer within 60 s, with errorText saying why
    bool waitUntilAnswering(const std::string& conninfo)
    // PQping every 20 ms; standard error must not fill its pipe meanwhile
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (PQping(conninfo.c_str()) != PQPING_OK) {
            if (!running()) {
                readLog();
                errorText = "the server ended at start-up: " + errorText;
                return false;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                readLog();
                errorText = "the server did not answer within 60 s: " + errorText;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    /// Is the process still running (not ended, not reaped)?
    bool running()
    // waitpid without waiting; an ended process is reaped
    {
        if (pid <= 0) return false;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) != pid) return true;
        pid = -1;
        if (WIFSIGNALED(status)) errorText += "ended by signal " + std::to_string(WTERMSIG(status)) + "\n";
        return false;
    }
    /// Waits for the exit; the exit status, or -1 after a signal
    int waitForExit()
    // Reads the rest of standard error after the exit
    {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        pid = -1;
        readLog();
        if (WIFSIGNALED(status)) errorText += "ended by signal " + std::to_string(WTERMSIG(status)) + "\n";
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    /// Sends signal to a running server and reaps it
    void kill(int signal)
    // No-op when it is not running
    {
        if (pid <= 0) return;
        ::kill(pid, signal);
        waitForExit();
    }
    /// Appends the rest of standard error (or the log file's text) to errorText
    void readLog()
    // The pipe is read to its end and closed; a log file is read whole
    {
        if (errors >= 0) {
            ::fcntl(errors, F_SETFL, ::fcntl(errors, F_GETFL) | O_NONBLOCK);
            char buffer[4096];
            for (ssize_t got; (got = ::read(errors, buffer, sizeof(buffer))) > 0;) errorText.append(buffer, static_cast<size_t>(got));
            if (pid <= 0) {
                ::close(errors);
                errors = -1;
            }
        } else if (!logPath.empty()) {
            std::ifstream in(logPath);
            std::stringstream text;
            text << in.rdbuf();
            errorText += text.str();
        }
    }
};
//---------------------------------------------------------------------------
/// A server on its own temporary directory (socket directory and working
/// directory), a free TCP port on 127.0.0.1, an optional database file and
/// an optional worker count; it logs to server.log in the directory.
/// Restartable on the same file.
class PrivateServer {
    public:
    /// The directory; removed on destruction
    std::filesystem::path directory;
    /// The database file; empty for an in-memory database
    std::string databaseFile;
    /// The server's PARALLEL setting; 0 leaves it to the environment
    uint32_t parallel = 0;
    /// The port
    int port = 0;
    /// The process
    std::unique_ptr<ServerProcess> process;
    /// Why it could not start; empty once it runs
    std::string failure;
    /// Arguments after the standard ones
    std::vector<std::string> extraArguments;
    /// Environment variables of the server process (settings), name and value
    std::vector<std::pair<std::string, std::string>> environment;
    /// Runs in the server's child process after the environment is set,
    /// right before the binary: limits, a user to run as
    std::function<void()> childSetup;
    /// The binary that start runs: a copy where the built one is out of
    /// reach of the user that childSetup runs it as
    std::string binary = TALVO_BINARY;

    /// Constructor; starts the server, on a file named database in the
    /// directory when given, with parallel workers when not 0 and further
    /// environment variables, and waits until it answers
    explicit PrivateServer(const std::string& database = {}, uint32_t parallel = 0, std::vector<std::pair<std::string, std::string>> variables = {})
        : parallel(parallel), environment(std::move(variables))
    // A fresh directory from mkdtemp; the worker count is the PARALLEL setting
    {
        if (parallel) environment.emplace_back("PARALLEL", std::to_string(parallel));
        if (makeDirectory(database)) start();
    }
    /// Constructor; starts an in-memory server with further arguments and
    /// environment variables, and waits until it answers
    PrivateServer(std::vector<std::string> arguments, std::vector<std::pair<std::string, std::string>> variables)
        : extraArguments(std::move(arguments)), environment(std::move(variables))
    // As the other
    {
        if (makeDirectory({})) start();
    }
    /// Creates the directory from mkdtemp; false with failure set when it cannot
    bool makeDirectory(const std::string& database)
    // The database file lies in it
    {
        char pattern[] = "/tmp/talvo-server-XXXXXX";
        if (!::mkdtemp(pattern)) {
            failure = "cannot create a temporary directory";
            return false;
        }
        directory = pattern;
        if (!database.empty()) databaseFile = (directory / database).string();
        return true;
    }
    /// Destructor; kills the server and removes its directory
    ~PrivateServer()
    // The process dies first: it holds files in the directory
    {
        process.reset();
        if (!directory.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(directory, ignored);
        }
    }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    /// (Re)starts the server on the same directory and database; sets
    /// failure when it does not answer
    void start()
    // A new free port for each start: the old one may linger. Another test
    // may take the port between its choice and the server's bind; then the
    // start is tried again on another one
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            process = std::make_unique<ServerProcess>();
            process->binary = binary;
            port = freePort();
            std::vector<std::string> arguments{"--port=" + std::to_string(port), "--pgSocketDir=" + directory.string(), "--address=127.0.0.1"};
            arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
            if (!databaseFile.empty()) arguments.push_back(databaseFile);
            auto variables = environment;
            process->start(arguments, directory, [variables, setup = childSetup] {
                for (auto& [name, value] : variables) ::setenv(name.c_str(), value.c_str(), 1);
                if (setup) setup();
            }, (directory / "server.log").string());
            failure = process->waitUntilAnswering(conninfo()) ? "" : process->errorText;
            if (failure.find("Address already in use") == std::string::npos) return;
        }
    }
    /// Kills the server with signal and reaps it
    void stop(int signal) { process->kill(signal); }
    /// Is the server process still running?
    bool alive() { return process && process->running(); }
    /// The connection string of the server over its domain socket
    std::string conninfo() const { return "host=" + directory.string() + " port=" + std::to_string(port) + " user=postgres dbname=postgres"; }
    /// The path of the domain socket
    std::string socketPath() const { return (directory / (".s.PGSQL." + std::to_string(port))).string(); }
    /// The server's log
    std::string log() const
    // Read whole on each call
    {
        std::ifstream in(directory / "server.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    /// Waits until the log holds the text; false after the seconds
    bool waitForLog(const std::string& text, int seconds) const
    // Reads the log every 20 ms
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (log().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
};
//---------------------------------------------------------------------------
/// The server environment for tests that measure its resident size: the
/// address sanitizer keeps freed blocks out of use (256 MB by default),
/// which alone would hold a whole result resident, so its quarantine is
/// kept small; empty in other builds
inline std::vector<std::pair<std::string, std::string>> residentSizeEnvironment()
// ASAN_OPTIONS as the test has it, plus the quarantine's size
{
    std::vector<std::pair<std::string, std::string>> variables;
#if defined(__SANITIZE_ADDRESS__)
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    variables.emplace_back("ASAN_OPTIONS", std::string(asanOptions ? asanOptions : "") + ":quarantine_size_mb=4");
#endif
    return variables;
}
/// How many times the build's sanitizer multiplies the memory a server
/// touches: the thread sanitizer shadows each byte with four more, besides
/// its own allocator's caches
#if defined(__SANITIZE_THREAD__)
constexpr long residentSizeFactor = 4;
#else
constexpr long residentSizeFactor = 1;
#endif
//---------------------------------------------------------------------------
/// A field of /proc/<pid>/status in kB ("VmRSS", "VmHWM"); -1 when absent
inline long statusKilobytes(pid_t pid, const std::string& field)
// The line "<field>:   <n> kB"
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}
//---------------------------------------------------------------------------
/// The kilobytes of memory a process holds now: its resident anonymous
/// pages (heap, stacks, private data; not the pages of its program and
/// libraries, which the system can read again), apart from the thread
/// sanitizer's own areas. The sanitizer's shadow of every application byte,
/// its meta shadow and the threads' traces lie at fixed addresses (its
/// x86-64 layout, which the server shares with the test) and alone would
/// pass a bound on what the server holds several times over.
inline long heldKilobytes(pid_t pid)
// Sums the Anonymous lines of /proc/<pid>/smaps; a line whose first word
// does not end in a colon starts a mapping
{
    auto counts = []([[maybe_unused]] uint64_t start) {
#if defined(__SANITIZE_THREAD__)
        const std::pair<uint64_t, uint64_t> sanitizerAreas[] = {
            {0x010000000000, 0x200000000000}, // shadow
            {0x300000000000, 0x400000000000}, // meta shadow
            {0x600000000000, 0x620000000000}, // traces
        };
        for (auto [begin, end] : sanitizerAreas)
            if (start >= begin && start < end) return false;
#endif
        return true;
    };
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    long total = 0;
    bool counted = true;
    for (std::string line; std::getline(in, line);) {
        size_t space = line.find(' ');
        if (space == std::string::npos || space == 0) continue;
        if (line[space - 1] != ':') counted = counts(std::stoull(line, nullptr, 16));
        else if (counted && line.rfind("Anonymous:", 0) == 0) total += std::stol(line.substr(10));
    }
    return total;
}
//---------------------------------------------------------------------------
/// A libpq connection closed on destruction
using ClientConnection = std::unique_ptr<PGconn, void (*)(PGconn*)>;
/// A libpq result cleared on destruction
using ClientResult = std::unique_ptr<PGresult, void (*)(PGresult*)>;
//---------------------------------------------------------------------------
/// Opens a libpq connection to the server; a failure is a test failure
inline ClientConnection connectTo(const PrivateServer& server)
// PQconnectdb on the server's domain socket
{
    ClientConnection connection(PQconnectdb(server.conninfo().c_str()), PQfinish);
    EXPECT_EQ(PQstatus(connection.get()), CONNECTION_OK) << PQerrorMessage(connection.get());
    return connection;
}
//---------------------------------------------------------------------------
/// Runs a statement; the error message, empty on success
inline std::string tryRun(PGconn* connection, const std::string& sql)
// PQexec
{
    ClientResult result(PQexec(connection, sql.c_str()), PQclear);
    auto status = PQresultStatus(result.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return {};
    std::string message = PQerrorMessage(connection);
    return message.empty() ? "failed" : message;
}
//---------------------------------------------------------------------------
/// Runs a statement that must succeed
inline void run(PGconn* connection, const std::string& sql)
// A failure is a test failure naming the statement
{
    std::string error = tryRun(connection, sql);
    EXPECT_TRUE(error.empty()) << sql << ": " << error;
}
//---------------------------------------------------------------------------
/// The rows of a query as text, one line per row, the values separated by '|'
inline std::vector<std::string> rowsOf(PGconn* connection, const std::string& sql)
// Empty after a failure, which is reported
{
    ClientResult result(PQexec(connection, sql.c_str()), PQclear);
    std::vector<std::string> rows;
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
        ADD_FAILURE() << sql << ": " << PQerrorMessage(connection);
        return rows;
    }
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        std::string line;
        for (int column = 0; column < PQnfields(result.get()); ++column) line += (column ? "|" : "") + std::string(PQgetisnull(result.get(), row, column) ? "NULL" : PQgetvalue(result.get(), row, column));
        rows.push_back(line);
    }
    return rows;
}
//---------------------------------------------------------------------------
/// Sends a cancel request for the connection's running statement; true
/// once the server has taken it (it answers by closing the request's socket)
inline bool sendCancel(PGconn* connection)
// A cancel object of its own per request
{
    std::unique_ptr<PGcancel, void (*)(PGcancel*)> cancel(PQgetCancel(connection), PQfreeCancel);
    char error[256];
    return cancel && PQcancel(cancel.get(), error, sizeof(error));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
