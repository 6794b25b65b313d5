#pragma once
//---------------------------------------------------------------------------
#include <memory>
#include <string>
//---------------------------------------------------------------------------
namespace boost::asio::ssl {
class context;
}
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OutputStream;
class ServerOptions;
//---------------------------------------------------------------------------
/// The server's SSL context, built from the certificate, key and
/// Diffie-Hellman parameter files of the options: TLS 1.2, no compression,
/// no client certificates. A configuration problem is reported as "bad SSL
/// configuration: " with the failed step and leaves the context unloaded.
class SSLSocketContext {
    /// The context; null unless loaded
    std::unique_ptr<boost::asio::ssl::context> context;

    public:
    /// Constructor; creates missing files first when createSSLFiles is on
    SSLSocketContext(const ServerOptions& options, OutputStream& err);
    /// Destructor
    ~SSLSocketContext();
    SSLSocketContext(const SSLSocketContext&) = delete;
    SSLSocketContext& operator=(const SSLSocketContext&) = delete;

    /// Did every configuration step succeed?
    bool isLoaded() const { return context != nullptr; }
    /// The context; only when loaded
    boost::asio::ssl::context& getContext() { return *context; }
};
//---------------------------------------------------------------------------
/// Creates those of the certificate, key and Diffie-Hellman parameter files
/// that do not exist, in-process: a self-signed certificate for localhost
/// with a new 4096-bit RSA key (mode 0600), and the 2048-bit finite-field
/// group of RFC 7919. An existing path, also a link, is never touched.
/// Problems are written to err; returns false after one.
bool createSSLFiles(const ServerOptions& options, OutputStream& err);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
