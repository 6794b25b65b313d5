/*
 * Defines the server's command-line options with their defaults and keeps an atomic pointer to the
 * instance in force. Construction registers the options and then publishes the object; destruction
 * withdraws it only if it is still the published one. The domain socket path is computed from the
 * option values on each call.
 */
#include "tools/server/ServerOptions.hpp"
#include <atomic>
#include <cstdlib>
#include <initializer_list>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The process-wide instance, null when none is alive
static std::atomic<ServerOptions*> processWideOptions{nullptr};
//---------------------------------------------------------------------------
static std::string defaultSocketDir()
// PGHOST when set, even when empty, else /tmp
{
    const char* pgHost = std::getenv("PGHOST");
    // The null test comes first because a std::string must not be built from a null pointer.
    return pgHost ? pgHost : "/tmp";
}
//---------------------------------------------------------------------------
ServerOptions::ServerOptions()
    : CommandLine("Talvo PostgreSQL compatible server", "[options] <dbfile>"),
      help("help", "show help"),
      version("version", "show version information"),
      license("license", "show license information"),
      port("port", "non-standard server port", 5432),
      address("address", "bind to address", "localhost"),
      verbose("verbose", "print network message details"),
      certFile("certFile", "SSL certificate file in pem format", "cert.pem"),
      keyFile("keyFile", "SSL private key file in pem format", "key.pem"),
      dhParamFile("dhParamFile", "temporary Diffie-Hellman key exchange parameters", "dhParams.pem"),
      createSSLFiles("createSSLFiles", "create files needed for SSL support"),
      requireSSL("requireSSL", "refuse TCP clients that do not use SSL"),
      connectionHandlers("connectionHandlers", "size of the threadpool handling connections", 1),
      pgSocketDir("pgSocketDir", "directory of the domain sockets. defaults to $PGHOST", defaultSocketDir())
// Constructor
{
    // An option member left out of this list is constructed but never passed to addOption.
    for (Option* option : std::initializer_list<Option*>{&help, &version, &license, &port, &address, &verbose, &certFile, &keyFile,
                                                         &dhParamFile, &createSSLFiles, &requireSSL, &connectionHandlers, &pgSocketDir})
        addOption(*option);
    // Stored last, so that a thread whose acquire load sees the pointer also sees the registered
    // options.
    processWideOptions.store(this, std::memory_order_release);
}
//---------------------------------------------------------------------------
ServerOptions::~ServerOptions()
// Destructor
{
    // A later instance may have taken over already; then it stays registered
    ServerOptions* self = this;
    // With A constructed before B, destroying A fails the exchange and leaves B; destroying B
    // stores null and does not bring A back.
    processWideOptions.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}
//---------------------------------------------------------------------------
ServerOptions& serverOptions()
// The process-wide options
{
    if (auto* options = processWideOptions.load(std::memory_order_acquire))
        return *options;
    // Built on the first call that finds no instance; its constructor publishes it too, so later
    // calls normally return above.
    static ServerOptions defaultOptions;
    return defaultOptions;
}
//---------------------------------------------------------------------------
std::string domainSocketPath(const ServerOptions& options)
// The path of the Unix domain socket
{
    std::string path = options.pgSocketDir.value;
    // "/tmp" and "/tmp/" with port 5432 both give "/tmp/.s.PGSQL.5432"; an empty directory gives
    // "/.s.PGSQL.5432". The empty test must precede back(), which is undefined on an empty string.
    if (path.empty() || path.back() != '/')
        path += '/';
    path += ".s.PGSQL.";
    path += std::to_string(options.port.value);
    return path;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
