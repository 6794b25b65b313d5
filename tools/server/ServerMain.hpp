#pragma once
//---------------------------------------------------------------------------
namespace boost::asio {
class io_context;
}
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ConnectionList;
class Database;
class IoContextPool;
class ServerOptions;
//---------------------------------------------------------------------------
/// The server program: parses the command line and runs; returns the exit status
int serverMain(int argc, char* argv[]);
/// Prints the initial-setup hint when the catalog holds only the two
/// initial roles and "postgres" has no password; socketFd is a Unix socket
/// whose directory is named, or -1 for the socket directory of the options
void warnNoPasswordUser(Database& database, int socketFd);
/// The shutdown, run on loop 0 when a termination signal arrives: stops
/// accepting and reading, interrupts and cancels every connection, stops
/// the worker pool, and stops all loops 50 ms later
void shutdownServer(const ServerOptions& options, boost::asio::io_context& loop0, IoContextPool& pool, ConnectionList& connections);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
