#include "infra/util/DependencyTestSupport.hpp"
#include "tools/server/CopyAcceptor.hpp"
#include "ResultTestSupport.hpp"
#include "SocketTestSupport.hpp"
#include "tools/server/pgMessages/NetworkOrder.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace copyacceptortest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::resulttestsupport;
using namespace talvo::servertest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The built server on an in-memory database with its socket in a private
/// directory, which also holds the test's files; stopped on destruction
class CopyServer {
    /// The process id; 0 when not running
    pid_t pid = 0;

    public:
    /// The socket and file directory
    filesystem::path directory;
    /// The port
    int port = 0;

    /// Starts the server; running() tells whether it answers
    CopyServer() {
        char pattern[] = "/tmp/talvo-copy-XXXXXX";
        if (!mkdtemp(pattern)) return;
        directory = pattern;
        port = 20000 + static_cast<int>(getpid() % 10000);
        string portOption = "--port=" + to_string(port), socketOption = "--pgSocketDir=" + directory.string();
        pid = fork();
        if (pid == 0) {
            FILE* out = freopen("/dev/null", "w", stdout);
            FILE* err = freopen("/dev/null", "w", stderr);
            (void)out;
            (void)err;
            execl(TALVO_BINARY, TALVO_BINARY, portOption.c_str(), socketOption.c_str(), "--address=127.0.0.1", static_cast<char*>(nullptr));
            _exit(127);
        }
        auto deadline = chrono::steady_clock::now() + chrono::seconds(60);
        while (!filesystem::exists(socketPath()) && chrono::steady_clock::now() < deadline) this_thread::sleep_for(chrono::milliseconds(20));
    }
    /// Destructor; stops the server and removes the directory
    ~CopyServer() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        error_code ignored;
        if (!directory.empty()) filesystem::remove_all(directory, ignored);
    }
    CopyServer(const CopyServer&) = delete;
    CopyServer& operator=(const CopyServer&) = delete;

    /// The domain socket
    string socketPath() const { return (directory / (".s.PGSQL." + to_string(port))).string(); }
    /// Does the socket exist?
    bool running() const { return pid > 0 && filesystem::exists(socketPath()); }
    /// Runs psql with the commands (one -c each) in the directory; its standard output and errors
    string psql(const vector<string>& commands) const {
        string command = "cd '" + directory.string() + "' && psql -X -q -v VERBOSITY=verbose -h '" + directory.string() + "' -p " + to_string(port) + " -U postgres -d postgres";
        for (auto& c : commands) {
            string quoted;
            for (char ch : c) quoted += ch == '\'' ? string("'\\''") : string(1, ch);
            command += " -c '" + quoted + "'";
        }
        command += " 2>&1";
        string output;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return "popen failed";
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) output.append(buffer, n);
        pclose(pipe);
        return output;
    }
    /// Writes a file into the directory
    void writeFile(const string& name, const string& text) const { ofstream(directory / name, ios::binary) << text; }
    /// A file of the directory
    string readFile(const string& name) const { return fileContent(directory / name); }
};
//---------------------------------------------------------------------------
/// Is psql on the PATH?
bool havePsql() { return system("psql --version >/dev/null 2>&1") == 0; }
//---------------------------------------------------------------------------
/// A protocol client on the server's domain socket, for what psql cannot send
class RawClient {
    /// The socket
    int fd;
    /// Received bytes not yet decoded
    string pending;

    public:
    /// Connects and starts a session as postgres (a trusted local peer); a
    /// receive waits at most a minute, so that a missing answer fails the test
    explicit RawClient(const string& path) : fd(connectUnix(path)) {
        timeval limit{60, 0};
        if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        string body(4, '\0');
        storeNetwork32(body.data(), 196608);
        for (const char* text : {"user", "postgres", "database", "postgres", ""}) body += string(text) + '\0';
        string packet(4, '\0');
        storeNetwork32(packet.data(), static_cast<uint32_t>(body.size() + 4));
        sendBytes(packet + body);
        untilReady();
    }
    /// Destructor
    ~RawClient() {
        if (fd >= 0) close(fd);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    /// Is it connected?
    bool connected() const { return fd >= 0; }
    /// Sends raw bytes
    void sendBytes(const string& bytes) {
        for (size_t sent = 0; sent < bytes.size();) {
            ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
    }
    /// Sends one message
    void sendMessage(char type, const string& body) {
        string message(5, type);
        storeNetwork32(message.data() + 1, static_cast<uint32_t>(body.size() + 4));
        sendBytes(message + body);
    }
    /// Receives one whole message; type 0 when the connection ended
    Message receive() {
        while (true) {
            if (pending.size() >= 5) {
                uint32_t length = loadNetwork32(pending.data() + 1);
                if (pending.size() >= 1 + length) {
                    Message m{pending[0], pending.substr(5, length - 4)};
                    pending.erase(0, 1 + length);
                    return m;
                }
            }
            char buffer[4096];
            ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0) return Message{0, ""};
            pending.append(buffer, static_cast<size_t>(n));
        }
    }
    /// The types of the messages up to and including ReadyForQuery; the bodies of the ErrorResponses into errors
    string untilReady(string* errors = nullptr) {
        string types;
        for (Message m = receive(); m.type; m = receive()) {
            types += m.type;
            if (m.type == 'E' && errors) *errors += m.body;
            if (m.type == 'Z') break;
        }
        return types;
    }
};
//---------------------------------------------------------------------------
/// A server for the file's tests, skipped without psql
class CopyAcceptorTest : public ::testing::Test {
    protected:
    unique_ptr<CopyServer> server;

    void SetUp() override {
        if (!havePsql()) TALVO_SKIP_WITHOUT_DEPENDENCY("psql is not installed");
        server = make_unique<CopyServer>();
        ASSERT_TRUE(server->running()) << "the server did not start";
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(CopyAcceptorTest, PsqlCopyRoundTripsNullsAndQuotes) {
    auto output = server->psql({"CREATE TABLE t (a integer, b text, c double precision)",
                                "INSERT INTO t VALUES (1, 'plain', 1.5), (2, NULL, NULL), (3, 'say \"hi\", then go', -2), (4, '', 0)",
                                "\\copy t to 'out.csv' csv header", "CREATE TABLE u (a integer, b text, c double precision)", "\\copy u from 'out.csv' with (format csv, header)",
                                "COPY t TO STDOUT", "COPY u TO STDOUT"});
    EXPECT_EQ(output, "1\tplain\t1.5\n2\t\\N\t\\N\n3\tsay \"hi\", then go\t-2\n4\t\t0\n"
                      "1\tplain\t1.5\n2\t\\N\t\\N\n3\tsay \"hi\", then go\t-2\n4\t\t0\n");
    // csv distinguishes the empty text (quoted) from NULL (nothing)
    EXPECT_EQ(server->readFile("out.csv"), "a,b,c\n1,plain,1.5\n2,,\n3,\"say \"\"hi\"\", then go\",-2\n4,\"\",0\n");
    // Text format through psql's standard input and output
    output = server->psql({"COPY t TO STDOUT"});
    server->writeFile("out.txt", output);
    output = server->psql({"CREATE TABLE v (a integer, b text, c double precision)", "\\copy v from 'out.txt'", "SELECT a FROM v WHERE b IS NULL", "SELECT a FROM v WHERE b = ''"});
    EXPECT_EQ(output, " a \n---\n 2\n(1 row)\n\n a \n---\n 4\n(1 row)\n\n");
}
//---------------------------------------------------------------------------
TEST_F(CopyAcceptorTest, PsqlCopyToStdoutOfQueriesAndZeroRows) {
    auto output = server->psql({"CREATE TABLE t (a integer, b text)", "INSERT INTO t VALUES (1, 'x'), (2, 'y')", "COPY (SELECT a, b FROM t WHERE a > 1) TO STDOUT WITH (FORMAT csv, HEADER)",
                                "COPY (SELECT a FROM t WHERE a > 5) TO STDOUT WITH (FORMAT csv, HEADER)", "COPY (SELECT a FROM t WHERE a > 5) TO STDOUT", "CREATE TABLE e (z integer)",
                                "COPY e TO STDOUT WITH (FORMAT csv, HEADER)", "SELECT 7 AS seven"});
    EXPECT_EQ(output, "a,b\n2,y\na\nz\n seven \n-------\n     7\n(1 row)\n\n");
}
//---------------------------------------------------------------------------
TEST_F(CopyAcceptorTest, LargeInputAndOutputRoundTrip) {
    // Megabytes in many CopyData messages each way, loaded and written by several workers
    string input;
    for (int row = 0; row < 200000; ++row) input += to_string(row) + ",text of row " + to_string(row) + "\n";
    server->writeFile("big.csv", input);
    auto output = server->psql({"CREATE TABLE t (a integer, b text)", "\\copy t from 'big.csv' with (format csv)", "\\copy t to 'back.csv' with (format csv)"});
    EXPECT_EQ(output, "");
    vector<string> sent, received;
    for (auto* pair : {&sent, &received}) {
        istringstream in(pair == &sent ? input : server->readFile("back.csv"));
        for (string line; getline(in, line);) pair->push_back(line);
        sort(pair->begin(), pair->end());
    }
    EXPECT_EQ(received.size(), 200000u);
    EXPECT_TRUE(sent == received);
}
//---------------------------------------------------------------------------
TEST_F(CopyAcceptorTest, MalformedInputLoadsNothingAndTheSessionGoesOn) {
    server->writeFile("bad.csv", "1,one\n2,two\nthree,3\n");
    server->writeFile("open.csv", "1,\"unterminated\n");
    auto output = server->psql({"CREATE TABLE t (a integer, b text)", "\\copy t from 'bad.csv' with (format csv)", "\\copy t from 'open.csv' with (format csv)", "SELECT a FROM t", "\\copy t from 'bad.csv' with (format text)", "SELECT 1 AS one"});
    auto first = output.find("ERROR:  22P02:");
    EXPECT_NE(first, string::npos) << output;
    EXPECT_NE(output.find("ERROR:  22P02:", first + 1), string::npos) << output;
    EXPECT_NE(output.find(" a \n---\n(0 rows)\n"), string::npos) << output;
    EXPECT_NE(output.find(" one \n-----\n   1\n(1 row)\n"), string::npos) << output;
}
//---------------------------------------------------------------------------
TEST_F(CopyAcceptorTest, PsqlCopyErrorsNameTheLineAndTheColumn) {
    // The line of a csv row counts the line breaks inside quotes before it;
    // an error after the copy names nothing
    server->writeFile("bad.tsv", "1\tfoo\nx\tbar\n");
    server->writeFile("bad.csv", "1,\"two\nlines\"\n2,\"and\nmore\"\nthree,3\n");
    server->writeFile("wide.csv", "1,a\n2,b,c\n");
    auto output = server->psql({"CREATE TABLE bigc (id bigint, t text)", "\\copy bigc from 'bad.tsv'", "\\copy bigc from 'bad.csv' with (format csv)", "\\copy bigc from 'wide.csv' with (format csv)",
                                "SELECT 1 / 0"});
    EXPECT_NE(output.find("22P02: invalid number format: invalid characters\nCONTEXT:  COPY bigc, line 2, column id: \"x\"\n"), string::npos) << output;
    EXPECT_NE(output.find("CONTEXT:  COPY bigc, line 4, column id: \"three\"\n"), string::npos) << output;
    EXPECT_NE(output.find("CONTEXT:  COPY bigc, line 2: \"2,b,c\"\n"), string::npos) << output;
    auto division = output.find("22012");
    ASSERT_NE(division, string::npos) << output;
    EXPECT_EQ(output.find("CONTEXT", division), string::npos) << output;
}
//---------------------------------------------------------------------------
TEST_F(CopyAcceptorTest, CopyFailFromTheClientDiscardsTheInput) {
    EXPECT_EQ(server->psql({"CREATE TABLE t (a integer)"}), "");
    RawClient client(server->socketPath());
    ASSERT_TRUE(client.connected());
    client.sendMessage('Q', string("COPY t FROM STDIN") + '\0');
    Message response = client.receive();
    ASSERT_EQ(response.type, 'G');
    EXPECT_EQ(response.body, string("\0\0\1\0\0", 5));
    client.sendMessage('d', "1\n2\n");
    client.sendMessage('f', string("no more") + '\0');
    string errors;
    EXPECT_EQ(client.untilReady(&errors), "EZ");
    EXPECT_NE(errors.find(string("C57014") + '\0'), string::npos);
    EXPECT_NE(errors.find(string("MCOPY from stdin failed: no more") + '\0'), string::npos);
    // The connection goes on; nothing was loaded
    client.sendMessage('Q', string("SELECT a FROM t") + '\0');
    EXPECT_EQ(client.untilReady(), "TCZ");
    // A second COPY on the same connection loads
    client.sendMessage('Q', string("COPY t FROM STDIN") + '\0');
    EXPECT_EQ(client.receive().type, 'G');
    client.sendMessage('d', "5\n");
    client.sendMessage('c', "");
    EXPECT_EQ(client.untilReady(), "CZ");
    EXPECT_EQ(server->psql({"COPY t TO STDOUT"}), "5\n");
    // A client that leaves in the middle of a COPY does not keep the table from others
    {
        RawClient leaving(server->socketPath());
        leaving.sendMessage('Q', string("COPY t FROM STDIN") + '\0');
        EXPECT_EQ(leaving.receive().type, 'G');
        leaving.sendMessage('d', "6\n");
    }
    EXPECT_EQ(server->psql({"INSERT INTO t VALUES (7)", "COPY t TO STDOUT"}), "5\n7\n");
}
//---------------------------------------------------------------------------
TEST_F(CopyAcceptorTest, CopyInResponseCountsTheCopiedColumns) {
    // One format code per field of an input row: the listed columns, not the table's
    EXPECT_EQ(server->psql({"CREATE TABLE t (a integer, b text, c integer)"}), "");
    RawClient client(server->socketPath());
    ASSERT_TRUE(client.connected());
    struct Case {
        const char* copy;
        string body;
    };
    for (auto& c : vector<Case>{{"COPY t FROM STDIN", string("\0\0\3\0\0\0\0\0\0", 9)}, {"COPY t (c, a) FROM STDIN", string("\0\0\2\0\0\0\0", 7)}, {"COPY t (b) FROM STDIN WITH (FORMAT csv)", string("\0\0\1\0\0", 5)}}) {
        SCOPED_TRACE(c.copy);
        client.sendMessage('Q', string(c.copy) + '\0');
        Message response = client.receive();
        ASSERT_EQ(response.type, 'G');
        EXPECT_EQ(response.body, c.body);
        client.sendMessage('c', "");
        EXPECT_EQ(client.untilReady(), "CZ");
    }
}
//---------------------------------------------------------------------------
TEST_F(CopyAcceptorTest, InputPastTheMemoryLimitFailsWhileTheClientSends) {
    // The server once held all of a COPY's data until CopyDone. Now input
    // past the statement's memory limit is answered by ErrorResponse 53200
    // at once, followed by ReadyForQuery after a Query (the Sync gets it
    // after Execute); the copy messages the client sends afterwards are
    // dropped, nothing is loaded and the connection goes on
    EXPECT_EQ(server->psql({"CREATE TABLE t (a integer, b text)"}), "");
    RawClient client(server->socketPath());
    ASSERT_TRUE(client.connected());
    client.sendMessage('Q', string("SET debug.statementmemorylimit = '2M'") + '\0');
    EXPECT_EQ(client.untilReady(), "CZ");
    string piece;
    while (piece.size() < 60000) piece += "1\ta text of the row\n";
    const struct {
        const char* name;
        bool extended;
        char end;
    } cases[] = {
        {"Query, ended by CopyDone", false, 'c'},
        {"Query, ended by CopyFail", false, 'f'},
        {"Execute, ended by CopyDone and Sync", true, 'c'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.extended) {
            client.sendMessage('P', string("\0COPY t FROM STDIN\0\0\0", 21));
            client.sendMessage('B', string(8, '\0'));
            client.sendMessage('E', string(5, '\0'));
            client.sendMessage('S', "");
            EXPECT_EQ(client.receive().type, '1');
            EXPECT_EQ(client.receive().type, '2');
        } else {
            client.sendMessage('Q', string("COPY t FROM STDIN") + '\0');
        }
        ASSERT_EQ(client.receive().type, 'G');
        // 4 MB, twice the limit; the answer comes before the copy's end
        for (int count = 0; count < 70; ++count) client.sendMessage('d', piece);
        Message error = client.receive();
        ASSERT_EQ(error.type, 'E');
        EXPECT_NE(error.body.find(string("C53200") + '\0'), string::npos) << error.body;
        if (!c.extended) {
            Message ready = client.receive();
            EXPECT_EQ(ready.type, 'Z');
            EXPECT_EQ(ready.body, "I");
        }
        client.sendMessage('d', piece);
        client.sendMessage(c.end, c.end == 'f' ? string("stopped") + '\0' : string());
        if (!c.extended) {
            client.sendMessage('Q', string("SELECT a FROM t") + '\0');
            EXPECT_EQ(client.untilReady(), "TCZ");
            continue;
        }
        client.sendMessage('S', "");
        Message ready = client.receive();
        EXPECT_EQ(ready.type, 'Z');
        EXPECT_EQ(ready.body, "I");
        client.sendMessage('Q', string("SELECT a FROM t") + '\0');
        EXPECT_EQ(client.untilReady(), "TCZ");
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
