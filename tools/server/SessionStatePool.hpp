#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/session/Session.hpp"
#include <memory>
#include <optional>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Database;
class QueryExecutor;
//---------------------------------------------------------------------------
/// What an ended connection leaves to the next one of the server: its query
/// executor and the compiled statements of its session's cache. The plans
/// compiled for the executor's acceptors refer to their addresses, so a
/// later session that takes both runs them without compiling again; each
/// entry still holds only under the catalog, the settings and the session
/// settings (role and database among them) of its analysis.
struct IdleSessionState {
    /// The executor, idle and detached from its connection
    std::unique_ptr<QueryExecutor> executor;
    /// The cached statements
    Session::CachedStatementMap statements;
    /// The database the statements were analysed in
    const Database* database = nullptr;

    /// Constructor
    IdleSessionState();
    /// Move constructor
    IdleSessionState(IdleSessionState&& other) noexcept;
    /// Move assignment
    IdleSessionState& operator=(IdleSessionState&& other) noexcept;
    /// Destructor
    ~IdleSessionState();
};
//---------------------------------------------------------------------------
/// Opens the pool of the running server: from now on ended connections
/// leave their state to later ones
void openSessionStatePool();
/// Closes the pool and destroys the states it holds; connections that end
/// later leave nothing
void closeSessionStatePool();
/// Keeps the state of an ended connection; dropped when the pool is closed
/// or holds its most states already
void keepIdleSessionState(IdleSessionState state);
/// The state that a new connection to the database takes over, if any
std::optional<IdleSessionState> takeIdleSessionState(const Database* database);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
