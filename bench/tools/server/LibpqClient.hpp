#pragma once
//---------------------------------------------------------------------------
#include <libpq-fe.h>
#include <memory>
#include <stdexcept>
#include <string>
//---------------------------------------------------------------------------
// The libpq handles of the benchmarks that measure a running server
//---------------------------------------------------------------------------
namespace talvo::benchclient {
//---------------------------------------------------------------------------
/// A libpq connection closed on destruction
using Connection = std::unique_ptr<PGconn, void (*)(PGconn*)>;
/// A libpq result cleared on destruction
using Result = std::unique_ptr<PGresult, void (*)(PGresult*)>;
//---------------------------------------------------------------------------
/// Opens a connection; throws when it fails
inline Connection connectTo(const std::string& conninfo)
// PQconnectdb
{
    Connection connection(PQconnectdb(conninfo.c_str()), PQfinish);
    if (PQstatus(connection.get()) != CONNECTION_OK) throw std::runtime_error(std::string("connection failed: ") + PQerrorMessage(connection.get()));
    return connection;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
