#include "tools/server/ServerProcessTestSupport.hpp"
#include "tools/server/SocketTestSupport.hpp"
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace servermaintest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo::servertest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The output and exit status of one run of the server binary
struct Run {
    int status = -1;
    string output;
};
//---------------------------------------------------------------------------
/// Runs the server binary with the arguments; captures standard output, or standard error instead
Run runServer(const string& arguments, bool captureErrors = false)
{
    string command = string("'") + TALVO_BINARY + "' " + arguments + (captureErrors ? " 2>&1 >/dev/null" : " 2>/dev/null");
    Run run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return run;
    }
    char buffer[4096];
    for (size_t length; (length = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        run.output.append(buffer, length);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
//---------------------------------------------------------------------------
bool isBuildIdentifier(const string& text)
{
    if (text.size() != 9) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}
//---------------------------------------------------------------------------
/// A temporary working directory for server runs
class ServerRunTest : public ::testing::Test {
    protected:
    filesystem::path directory;

    void SetUp() override {
        directory = filesystem::temp_directory_path() / ("talvo-servermain-" + to_string(::getpid()));
        filesystem::remove_all(directory);
        filesystem::create_directories(directory);
    }
    void TearDown() override { filesystem::remove_all(directory); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ServerMain, Version)
{
    auto run = runServer("--version");
    EXPECT_EQ(run.status, 0);
    const string prefix = "Talvo version ";
    ASSERT_EQ(run.output.rfind(prefix, 0), 0u) << run.output;
    auto firstEnd = run.output.find('\n');
    ASSERT_NE(firstEnd, string::npos);
    EXPECT_TRUE(isBuildIdentifier(run.output.substr(prefix.size(), firstEnd - prefix.size()))) << run.output;
    // Exactly one more line
    auto secondEnd = run.output.find('\n', firstEnd + 1);
    EXPECT_GT(secondEnd, firstEnd + 1);
    EXPECT_EQ(secondEnd + 1, run.output.size()) << run.output;
}
//---------------------------------------------------------------------------
TEST(ServerMain, Help)
{
    const string expected = string("Talvo PostgreSQL compatible server\n"
                                   "\n"
                                   "Usage: ") +
        TALVO_BINARY + " [options] <dbfile>\n"
                       "\n"
                       "Options:\n"
                       "-address=<value>            bind to address\n"
                       "-certFile=<value>           SSL certificate file in pem format\n"
                       "-connectionHandlers=<value> size of the threadpool handling connections\n"
                       "-createSSLFiles             create files needed for SSL support\n"
                       "-dhParamFile=<value>        temporary Diffie-Hellman key exchange parameters\n"
                       "-help                       show help\n"
                       "-keyFile=<value>            SSL private key file in pem format\n"
                       "-license                    show license information\n"
                       "-pgSocketDir=<value>        directory of the domain sockets. defaults to $PGHOST\n"
                       "-port=<value>               non-standard server port\n"
                       "-requireSSL                 refuse TCP clients that do not use SSL\n"
                       "-verbose                    print network message details\n"
                       "-version                    show version information\n";
    auto run = runServer("--help");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, expected);

    // Help takes precedence over the other texts
    run = runServer("--version --license --help");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, expected);
}
//---------------------------------------------------------------------------
TEST(ServerMain, License)
{
    auto version = runServer("--version");
    auto run = runServer("--license");
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.output.compare(0, version.output.size(), version.output), 0) << run.output.substr(0, 200);
    // An empty line, then the notice
    const string notice = "\nTalvo is licensed under the Apache License, Version 2.0.";
    EXPECT_EQ(run.output.compare(version.output.size(), notice.size(), notice), 0);
    auto llvm = run.output.find("\nLLVM\n====\n");
    auto boost = run.output.find("\nBoost\n=====\n");
    EXPECT_NE(llvm, string::npos);
    EXPECT_NE(boost, string::npos);
    EXPECT_LT(llvm, boost);
}
//---------------------------------------------------------------------------
TEST(ServerMain, CommandLineErrors)
{
    struct Case {
        const char* arguments;
        string errors;
    };
    const Case cases[] = {
        {"--bogus", string("Unknown option '--bogus'. Try ") + TALVO_BINARY + " --help\n"},
        {"--port", string("Missing argument for option '--port'. Try ") + TALVO_BINARY + " --help\n"},
        {"--port=x --help", "Invalid integer value 'x'\n"},
        // Refused before the database is opened: its directory does not exist
        {"--port=70000 /nonexistent-talvo-directory/db", "port must be between 0 and 65535\n"},
        {"--port=4294972728 /nonexistent-talvo-directory/db", "Invalid integer value '4294972728'\n"},
        {"--port=-1 /nonexistent-talvo-directory/db", "port must be between 0 and 65535\n"},
        {"--connectionHandlers=0 /nonexistent-talvo-directory/db", "connectionHandlers must be at least 1\n"},
        {"--connectionHandlers=100000000 /nonexistent-talvo-directory/db", "connectionHandlers must be at most 1024\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        auto run = runServer(c.arguments, true);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, c.errors);
        EXPECT_EQ(runServer(c.arguments).output, "");
    }
}
//---------------------------------------------------------------------------
TEST_F(ServerRunTest, ServesUntilTerminated)
{
    struct Case {
        const char* name;
        vector<string> database;
    };
    const Case cases[] = {
        {"in memory", {}},
        {"empty argument", {""}},
        {"new file", {(directory / "db").string()}},
        {"existing file", {(directory / "db").string()}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        int port = freePort();
        // The socket directory does not exist yet
        auto socketDirectory = directory / "sockets" / "sub";
        string socketPath = (socketDirectory / (".s.PGSQL." + to_string(port))).string();
        vector<string> arguments{"--address=localhost", "--port=" + to_string(port), "--pgSocketDir=" + socketDirectory.string()};
        arguments.insert(arguments.end(), c.database.begin(), c.database.end());
        ServerProcess server;
        server.start(arguments, directory);
        ASSERT_TRUE(server.waitForError("psql -h " + socketDirectory.string() + " -p " + to_string(port) + " -U postgres\n")) << server.errorText;
        EXPECT_EQ(server.errorText, "No user with password configured. For initial setup, connect via a domain socket:\n   psql -h " + socketDirectory.string() + " -p " + to_string(port) + " -U postgres\n");

        EXPECT_EQ(kindAt(socketPath), "socket");
        EXPECT_EQ(fileContent(socketPath + ".lock"), to_string(server.pid) + "\n");
        int client = connectUnix(socketPath);
        EXPECT_GE(client, 0);
        if (client >= 0) ::close(client);

        ASSERT_EQ(::kill(server.pid, SIGTERM), 0);
        EXPECT_EQ(server.waitForExit(), 0) << server.errorText;
        EXPECT_EQ(kindAt(socketPath), "none");
        EXPECT_EQ(kindAt(socketPath + ".lock"), "none");
    }
    EXPECT_EQ(kindAt((directory / "db").string()), "file");
}
//---------------------------------------------------------------------------
TEST_F(ServerRunTest, VerboseShutdownNotes)
{
    int port = freePort();
    ServerProcess server;
    server.start({"--address=localhost", "--verbose", "--port=" + to_string(port), "--pgSocketDir=" + directory.string()}, directory);
    ASSERT_TRUE(server.waitForError("-U postgres\n")) << server.errorText;
    ASSERT_EQ(::kill(server.pid, SIGHUP), 0);
    EXPECT_EQ(server.waitForExit(), 0);
    auto shutting = server.errorText.find("shutting down existing connections\n");
    auto terminating = server.errorText.find("terminating remaining connections\n");
    EXPECT_NE(shutting, string::npos) << server.errorText;
    EXPECT_NE(terminating, string::npos) << server.errorText;
    EXPECT_LT(shutting, terminating);
}
//---------------------------------------------------------------------------
TEST_F(ServerRunTest, TerminationSignalIsLogged)
{
    // Without --verbose too: the log tells an end by signal from a crash
    for (auto [signal, name] : {pair{SIGINT, "SIGINT"}, pair{SIGTERM, "SIGTERM"}, pair{SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(name);
        int port = freePort();
        ServerProcess server;
        server.start({"--address=localhost", "--port=" + to_string(port), "--pgSocketDir=" + directory.string()}, directory);
        ASSERT_TRUE(server.waitForError("-U postgres\n")) << server.errorText;
        ASSERT_EQ(::kill(server.pid, signal), 0);
        EXPECT_EQ(server.waitForExit(), 0);
        EXPECT_NE(server.errorText.find(string("received ") + name + ", shutting down\n"), string::npos) << server.errorText;
    }
}
//---------------------------------------------------------------------------
TEST_F(ServerRunTest, SocketPathRules)
{
    struct Case {
        const char* name;
        int status;
        const char* left;
    };
    const Case cases[] = {
        {"stale socket", 0, "none"},
        {"regular file", 1, "file"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        int port = freePort();
        string socketPath = (directory / (".s.PGSQL." + to_string(port))).string();
        string name = c.name;
        if (name == "stale socket") {
            // Bound by a server that was killed: nobody listens
            ::close(bindUnixSocket(socketPath, false));
        } else {
            ofstream(socketPath) << "keep";
        }
        ServerProcess server;
        server.start({"--address=localhost", "--port=" + to_string(port), "--pgSocketDir=" + directory.string()}, directory);
        if (c.status == 0) {
            ASSERT_TRUE(server.waitForError("-U postgres\n")) << server.errorText;
            int client = connectUnix(socketPath);
            EXPECT_GE(client, 0);
            if (client >= 0) ::close(client);
            ::kill(server.pid, SIGTERM);
        }
        EXPECT_EQ(server.waitForExit(), c.status) << server.errorText;
        EXPECT_EQ(kindAt(socketPath), c.left);
        if (name == "regular file") {
            EXPECT_EQ(fileContent(socketPath), "keep");
            EXPECT_NE(server.errorText.find("is not a socket"), string::npos) << server.errorText;
            filesystem::remove(socketPath);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(ServerRunTest, PortInUseEndsStartUp)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    int port = ntohs(address.sin_port);
    ServerProcess server;
    server.start({"--address=127.0.0.1", "--port=" + to_string(port), "--pgSocketDir=" + directory.string()}, directory);
    EXPECT_EQ(server.waitForExit(), 1);
    EXPECT_NE(server.errorText.find("bind: "), string::npos) << server.errorText;
    ::close(fd);
}
//---------------------------------------------------------------------------
TEST_F(ServerRunTest, DatabaseInAMissingDirectoryIsNamed)
{
    string missing = (directory / "missing").string();
    auto run = runServer("--port=0 --pgSocketDir='" + directory.string() + "' '" + missing + "/db'", true);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output.find("currently opened in another process"), string::npos) << run.output;
    EXPECT_NE(run.output.find("unable to create " + missing + "/db.lock: the directory " + missing + " does not exist"), string::npos) << run.output;
    EXPECT_FALSE(filesystem::exists(missing));
}
//---------------------------------------------------------------------------
TEST_F(ServerRunTest, AFailedCreationLeavesNoFilesThatBlockTheNextStart)
{
    // A buffer pool too large to map fails the creation after the log exists
    string database = (directory / "db").string();
    string command = "BUFFERSIZE=99999999 '" + string(TALVO_BINARY) + "' --port=0 --pgSocketDir='" + directory.string() + "' '" + database + "' 2>&1 >/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    string output;
    char buffer[4096];
    for (size_t length; (length = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) output.append(buffer, length);
    int status = pclose(pipe);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
    EXPECT_NE(output.find("unable to allocate buffer pool"), string::npos) << output;
    vector<string> left;
    for (auto& entry : filesystem::directory_iterator(directory))
        if (entry.path().filename().string().starts_with("db")) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, vector<string>{"db.lock"});

    int port = freePort();
    ServerProcess server;
    server.start({"--port=" + to_string(port), "--pgSocketDir=" + directory.string(), database}, directory);
    ASSERT_TRUE(server.waitForError("-U postgres\n")) << server.errorText;
    ASSERT_EQ(::kill(server.pid, SIGTERM), 0);
    EXPECT_EQ(server.waitForExit(), 0) << server.errorText;
    EXPECT_EQ(kindAt(database), "file");
}
//---------------------------------------------------------------------------
TEST_F(ServerRunTest, CreatesSSLFilesForTcpOnly)
{
    // A key of the test's own: the server then makes only the certificate
    // and the parameters of a named group, and its start does not wait on
    // the prime search of a new RSA key (the creation of a key is
    // SSLSocketContextTest's)
    constexpr const char key[] = "-----BEGIN PRIVATE KEY-----\n"
                                 "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg012Weqj4x2gLbYrX\n"
                                 "lu/5BOF53aBvIu9GdWfieEW7/26hRANCAAQcyMWGrAqtOPgzO0ZQJRW0I5rylhLz\n"
                                 "qa/VDrT1xaqdazOWS4NNdFbSQhSMVsmXYT3+dYfX1XcLIG1fSY8oKE61\n"
                                 "-----END PRIVATE KEY-----\n";
    { ofstream(directory / "key.pem") << key; }
    struct Case {
        const char* address;
        bool files;
    };
    // With "localhost" no SSL context is built at all
    const Case cases[] = {{"localhost", false}, {"127.0.0.1", true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.address);
        int port = freePort();
        ServerProcess server;
        server.start({string("--address=") + c.address, "--createSSLFiles", "--port=" + to_string(port), "--pgSocketDir=" + directory.string()}, directory);
        ASSERT_TRUE(server.waitForError("-U postgres\n")) << server.errorText;
        ::kill(server.pid, SIGTERM);
        EXPECT_EQ(server.waitForExit(), 0) << server.errorText;
        EXPECT_EQ(server.errorText.find("SSL"), string::npos) << server.errorText;
        EXPECT_EQ(filesystem::exists(directory / "cert.pem"), c.files);
        EXPECT_EQ(filesystem::exists(directory / "dhParams.pem"), c.files);
        EXPECT_EQ(fileContent(directory / "key.pem"), key);
    }
}
//---------------------------------------------------------------------------
TEST_F(ServerRunTest, SocketActivationUsesInheritedSockets)
{
    string inheritedPath = (directory / "activated").string();
    int listening = bindUnixSocket(inheritedPath, true);
    int port = freePort();
    ServerProcess server;
    server.start({"--port=" + to_string(port), "--pgSocketDir=/nonexistent"}, directory, [&] {
        // dup2 onto itself would keep the close-on-exec flag
        if (listening == 3) ::fcntl(3, F_SETFD, 0);
        else ::dup2(listening, 3);
        ::setenv("LISTEN_PID", to_string(::getpid()).c_str(), 1);
        ::setenv("LISTEN_FDS", "1", 1);
    });
    ::close(listening);
    // The hint names the inherited socket's directory
    ASSERT_TRUE(server.waitForError("psql -h " + directory.string() + " -p " + to_string(port) + " -U postgres\n")) << server.errorText;
    int client = connectUnix(inheritedPath);
    EXPECT_GE(client, 0);
    if (client >= 0) ::close(client);
    ::kill(server.pid, SIGTERM);
    EXPECT_EQ(server.waitForExit(), 0) << server.errorText;
    // No listener of its own: neither the socket directory nor a TCP port
    EXPECT_FALSE(filesystem::exists("/nonexistent"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
