#include "tools/server/SSLSocketContext.hpp"
#include "infra/util/OutputStream.hpp"
#include "tools/server/ConnectionTestSupport.hpp"
#include "tools/server/ServerOptions.hpp"
#include "tools/server/SocketTestSupport.hpp"
#include <gtest/gtest.h>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace sslsocketcontexttest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::connectiontest;
using namespace talvo::servertest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The permission bits of a file
unsigned fileMode(const filesystem::path& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? (status.st_mode & 0777) : ~0u;
}
//---------------------------------------------------------------------------
/// Points the SSL options at files in directory
void useDirectory(ServerOptions& options, const filesystem::path& directory)
{
    options.certFile.value = (directory / "cert.pem").string();
    options.keyFile.value = (directory / "key.pem").string();
    options.dhParamFile.value = (directory / "dhParams.pem").string();
}
//---------------------------------------------------------------------------
/// SSL files created once for all tests of the file, since a 4096-bit key takes a while
class SSLSocketContextTest : public ConnectionFixture {
    protected:
    /// The directory of the shared files
    static filesystem::path sharedDirectory;
    /// The messages of their creation
    static string creationMessages;
    /// A directory of the test's own
    filesystem::path directory;

    static void SetUpTestSuite() {
        sharedDirectory = filesystem::temp_directory_path() / ("talvo-ssl-" + to_string(::getpid()));
        filesystem::remove_all(sharedDirectory);
        filesystem::create_directories(sharedDirectory);
        ServerOptions options;
        useDirectory(options, sharedDirectory);
        StringOutputStream err;
        createSSLFiles(options, err);
        creationMessages = err.str();
    }
    static void TearDownTestSuite() { filesystem::remove_all(sharedDirectory); }
    /// The context of the shared files
    std::unique_ptr<SSLSocketContext> context;

    /// Connects a client offered SSL that has sent its SSLRequest and received 'S'
    int connectAfterSSLRequest() {
        ServerOptions options;
        useDirectory(options, sharedDirectory);
        StringOutputStream err;
        context = std::make_unique<SSLSocketContext>(options, err);
        EXPECT_TRUE(context->isLoaded()) << err.str();
        int client = connect(context.get());
        sendBytes(client, networkInt32(8) + networkInt32(80877103));
        EXPECT_EQ(receiveAnswer(client).first, 'S');
        return client;
    }
    void SetUp() override {
        ConnectionFixture::SetUp();
        directory = sharedDirectory / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        filesystem::create_directories(directory);
    }
};
filesystem::path SSLSocketContextTest::sharedDirectory;
string SSLSocketContextTest::creationMessages;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(SSLSocketContextTest, CreatesMissingFilesThatLoad)
{
    EXPECT_EQ(creationMessages, "");
    EXPECT_EQ(fileMode(sharedDirectory / "key.pem"), 0600u);
    EXPECT_EQ(fileMode(sharedDirectory / "cert.pem"), 0644u);
    EXPECT_EQ(fileMode(sharedDirectory / "dhParams.pem"), 0644u);
    EXPECT_NE(fileContent(sharedDirectory / "key.pem").find("-----BEGIN PRIVATE KEY-----"), string::npos);
    EXPECT_NE(fileContent(sharedDirectory / "cert.pem").find("-----BEGIN CERTIFICATE-----"), string::npos);
    EXPECT_NE(fileContent(sharedDirectory / "dhParams.pem").find("-----BEGIN DH PARAMETERS-----"), string::npos);

    // With the option on, existing files are used as they are
    ServerOptions options;
    useDirectory(options, sharedDirectory);
    options.createSSLFiles.value = true;
    string key = fileContent(sharedDirectory / "key.pem"), certificate = fileContent(sharedDirectory / "cert.pem");
    StringOutputStream err;
    SSLSocketContext context(options, err);
    EXPECT_TRUE(context.isLoaded()) << err.str();
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(fileContent(sharedDirectory / "key.pem"), key);
    EXPECT_EQ(fileContent(sharedDirectory / "cert.pem"), certificate);
}
//---------------------------------------------------------------------------
TEST_F(SSLSocketContextTest, CertificateIsMadeForAnExistingKey)
{
    filesystem::copy_file(sharedDirectory / "key.pem", directory / "key.pem");
    filesystem::copy_file(sharedDirectory / "dhParams.pem", directory / "dhParams.pem");
    ServerOptions options;
    useDirectory(options, directory);
    StringOutputStream err;
    EXPECT_TRUE(createSSLFiles(options, err)) << err.str();
    EXPECT_EQ(fileContent(directory / "key.pem"), fileContent(sharedDirectory / "key.pem"));
    EXPECT_EQ(fileContent(directory / "dhParams.pem"), fileContent(sharedDirectory / "dhParams.pem"));
    SSLSocketContext context(options, err);
    EXPECT_TRUE(context.isLoaded()) << err.str();
}
//---------------------------------------------------------------------------
TEST_F(SSLSocketContextTest, LinksAndOtherFilesAreNeverWritten)
{
    // A link at the key path and a file at the parameter path: neither is replaced
    { ofstream(directory / "target") << "keep"; }
    filesystem::create_symlink(directory / "target", directory / "key.pem");
    { ofstream(directory / "dhParams.pem") << "not parameters"; }
    ServerOptions options;
    useDirectory(options, directory);
    StringOutputStream err;
    EXPECT_FALSE(createSSLFiles(options, err));
    EXPECT_NE(err.str().find("creating necessary SSL files failed, SSL won't work unless manually configured\n"), string::npos) << err.str();
    EXPECT_EQ(fileContent(directory / "target"), "keep");
    EXPECT_EQ(fileContent(directory / "dhParams.pem"), "not parameters");
    EXPECT_FALSE(filesystem::exists(directory / "cert.pem"));
}
//---------------------------------------------------------------------------
TEST_F(SSLSocketContextTest, BadConfigurationNamesTheStep)
{
    struct Case {
        const char* name;
        bool certificate;
        bool key;
        const char* message;
    };
    const Case cases[] = {
        {"no files", false, false, "bad SSL configuration: use_certificate_chain_file: "},
        {"no key", true, false, "bad SSL configuration: use_private_key_file: "},
        {"no parameters", true, true, "bad SSL configuration: use_tmp_dh_file: "},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto caseDirectory = directory / c.name;
        filesystem::create_directories(caseDirectory);
        if (c.certificate) filesystem::copy_file(sharedDirectory / "cert.pem", caseDirectory / "cert.pem");
        if (c.key) filesystem::copy_file(sharedDirectory / "key.pem", caseDirectory / "key.pem");
        ServerOptions options;
        useDirectory(options, caseDirectory);
        StringOutputStream err;
        SSLSocketContext context(options, err);
        EXPECT_FALSE(context.isLoaded());
        EXPECT_EQ(err.str().rfind(c.message, 0), 0u) << err.str();
    }
}
//---------------------------------------------------------------------------
TEST_F(SSLSocketContextTest, ConnectionSwitchesToSSL)
{
    int client = connectAfterSSLRequest();

    boost::asio::io_context clientLoop;
    boost::asio::ssl::context clientContext(boost::asio::ssl::context::tls_client);
    clientContext.set_verify_mode(boost::asio::ssl::verify_none);
    boost::asio::ssl::stream<boost::asio::generic::stream_protocol::socket> stream(clientLoop, clientContext);
    stream.next_layer().assign(boost::asio::generic::stream_protocol(AF_UNIX, 0), ::dup(client));
    stream.handshake(boost::asio::ssl::stream_base::client);
    EXPECT_EQ(SSL_version(stream.native_handle()), TLS1_2_VERSION);

    string message = regularMessage('Q', "over ssl");
    boost::asio::write(stream, boost::asio::buffer(message));
    char answer[9];
    boost::asio::read(stream, boost::asio::buffer(answer));
    EXPECT_EQ(answer[0], 'R');
    EXPECT_EQ(readNetworkInt32(answer + 5), message.size());
    lock_guard lock(log->mutex);
    ASSERT_EQ(log->messages.size(), 1u);
    EXPECT_EQ(log->messages[0].body, "over ssl");
}
//---------------------------------------------------------------------------
TEST_F(SSLSocketContextTest, FailedHandshakeClosesTheConnection)
{
    int client = connectAfterSSLRequest();
    // Garbage in place of a ClientHello
    sendBytes(client, string(64, 'G'));
    ASSERT_TRUE(log->waitFor([&] { return log->destroyed == 1; }));
    lock_guard lock(log->mutex);
    EXPECT_TRUE(log->messages.empty());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
