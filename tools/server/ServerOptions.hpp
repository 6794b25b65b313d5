#pragma once
//---------------------------------------------------------------------------
#include "infra/util/CommandLine.hpp"
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The command-line options of the server. The last constructed instance is
/// the process-wide one that serverOptions returns.
class ServerOptions : public CommandLine {
    public:
    /// Print the usage listing
    BoolOption help;
    /// Print the version banner
    BoolOption version;
    /// Print the licence texts
    BoolOption license;
    /// The TCP port, also part of the domain socket name
    IntOption port;
    /// The address to listen on
    StringOption address;
    /// Trace the protocol messages
    BoolOption verbose;
    /// The SSL certificate file
    StringOption certFile;
    /// The SSL private key file
    StringOption keyFile;
    /// The Diffie-Hellman parameter file
    StringOption dhParamFile;
    /// Create missing SSL files
    BoolOption createSSLFiles;
    /// Refuse TCP clients that do not switch to SSL
    BoolOption requireSSL;
    /// The number of event loops
    IntOption connectionHandlers;
    /// The directory of the domain socket
    StringOption pgSocketDir;

    /// Constructor; registers the object as the process-wide instance
    ServerOptions();
    /// Destructor; unregisters the object when it is the process-wide instance
    ~ServerOptions();
};
//---------------------------------------------------------------------------
/// The process-wide options; a default instance when none was constructed
ServerOptions& serverOptions();
/// The path of the Unix domain socket: pgSocketDir, "/", ".s.PGSQL." and the port
std::string domainSocketPath(const ServerOptions& options);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
