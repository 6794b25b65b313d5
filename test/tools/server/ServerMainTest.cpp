#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <sys/wait.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace servermaintest {
//---------------------------------------------------------------------------
using namespace std;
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
TEST(ServerMain, ServingIsNotAvailableYet)
{
    auto run = runServer("", true);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "serving is not available yet\n");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
