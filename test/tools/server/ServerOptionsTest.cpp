/*
 * Checks the server's command-line options: defaults, the effect of PGHOST on the socket
 * directory, parsing, the process-wide instance, and the socket path built from directory and
 * port. PGHOST counts as it stands when a ServerOptions is constructed, so tests that depend on it
 * change it first. The environment is shared by the whole process, hence the fixture saves the
 * variable before each test and puts it back afterwards.
 */
#include "tools/server/ServerOptions.hpp"
#include "infra/util/OutputStream.hpp"
#include <gtest/gtest.h>
#include <cstdlib>
#include <optional>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace serveroptionstest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Restores PGHOST after a test changed it
class ServerOptionsTest : public ::testing::Test {
    protected:
    // Empty when PGHOST was not set at all, which is distinct from an empty value: TearDown then
    // removes the variable instead of setting it to "".
    optional<string> savedPgHost;

    void SetUp() override {
        // The text is copied because a later setenv or unsetenv may invalidate the pointer from
        // getenv.
        if (const char* value = getenv("PGHOST"))
            savedPgHost = value;
    }
    void TearDown() override {
        if (savedPgHost)
            setenv("PGHOST", savedPgHost->c_str(), 1);
        else
            unsetenv("PGHOST");
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(ServerOptionsTest, Defaults)
{
    // Must precede the constructor: a PGHOST inherited from the caller would replace the /tmp
    // expected below.
    unsetenv("PGHOST");
    ServerOptions options;
    EXPECT_FALSE(options.help.value);
    EXPECT_FALSE(options.version.value);
    EXPECT_FALSE(options.license.value);
    EXPECT_EQ(options.port.value, 5432);
    EXPECT_EQ(options.address.value, "localhost");
    EXPECT_FALSE(options.verbose.value);
    EXPECT_EQ(options.certFile.value, "cert.pem");
    EXPECT_EQ(options.keyFile.value, "key.pem");
    EXPECT_EQ(options.dhParamFile.value, "dhParams.pem");
    EXPECT_FALSE(options.createSSLFiles.value);
    EXPECT_EQ(options.connectionHandlers.value, 1);
    EXPECT_EQ(options.pgSocketDir.value, "/tmp");
    EXPECT_EQ(domainSocketPath(options), "/tmp/.s.PGSQL.5432");
}
//---------------------------------------------------------------------------
TEST_F(ServerOptionsTest, SocketDirFollowsPgHost)
{
    struct Case {
        const char* pgHost;
        const char* socketDir;
    };
    const Case cases[] = {
        {"/run/postgresql", "/run/postgresql"},
        {"", ""}, // set but empty still counts
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.pgHost);
        setenv("PGHOST", c.pgHost, 1);
        // Constructed anew for each case, after setenv, to pick up the value just set.
        ServerOptions options;
        EXPECT_EQ(options.pgSocketDir.value, c.socketDir);
    }
}
//---------------------------------------------------------------------------
TEST_F(ServerOptionsTest, ParsesServerOptions)
{
    ServerOptions options;
    StringOutputStream err;
    // Mixes the accepted spellings: one dash or two, a value after '=' or as the next argument,
    // and a bare flag meaning true.
    const char* argv[] = {"talvo", "--port=6543", "--verbose", "--createSSLFiles=off", "--connectionHandlers", "4", "-pgSocketDir=/run/x", "db.file"};
    ASSERT_TRUE(options.parse(err, 8, argv)) << err.str();
    EXPECT_EQ(options.port.value, 6543);
    EXPECT_TRUE(options.verbose.value);
    EXPECT_FALSE(options.createSSLFiles.value);
    EXPECT_EQ(options.connectionHandlers.value, 4);
    EXPECT_EQ(options.arguments(), vector<string>{"db.file"});
    // Holds whatever PGHOST is, since the directory given as an argument wins.
    EXPECT_EQ(domainSocketPath(options), "/run/x/.s.PGSQL.6543");

    // No option has a short form
    const char* shortForm[] = {"talvo", "-p", "1"};
    // Writes to the same err as the first parse, so the exact comparison below also shows that the
    // successful parse left no output.
    EXPECT_FALSE(options.parse(err, 3, shortForm));
    EXPECT_EQ(err.str(), "Unknown option '-p'. Try talvo --help\n");
}
//---------------------------------------------------------------------------
TEST_F(ServerOptionsTest, ConstructedInstanceIsProcessWide)
{
    // Only compared as an address, never dereferenced: its object is gone by then.
    const void* destroyed;
    {
        ServerOptions options;
        EXPECT_EQ(&serverOptions(), &options);
        destroyed = &options;
    }
    // A destroyed instance is never handed out; the default one is, always the same
    ServerOptions& fallback = serverOptions();
    EXPECT_NE(&fallback, destroyed);
    EXPECT_EQ(&serverOptions(), &fallback);
    EXPECT_EQ(fallback.port.value, 5432);
}
//---------------------------------------------------------------------------
TEST_F(ServerOptionsTest, DomainSocketPath)
{
    struct Case {
        const char* socketDir;
        int32_t port;
        const char* path;
    };
    // Exactly one slash separates directory and name: "/tmp/" keeps its own, while "" gains one
    // and so names the root. The port is written as a signed number.
    const Case cases[] = {
        {"/tmp", 5432, "/tmp/.s.PGSQL.5432"},
        {"/tmp/", 5432, "/tmp/.s.PGSQL.5432"},
        {"", 5432, "/.s.PGSQL.5432"},
        {"/", 1, "/.s.PGSQL.1"},
        {"sockets", -5, "sockets/.s.PGSQL.-5"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        ServerOptions options;
        // Assigned directly, so neither parse nor PGHOST influences the path.
        options.pgSocketDir.value = c.socketDir;
        options.port.value = c.port;
        EXPECT_EQ(domainSocketPath(options), c.path);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
