#include "tools/server/SessionStatePool.hpp"
#include "tools/server/QueryExecutor.hpp"
#include <mutex>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The most states kept: each holds up to a session's cache of compiled
/// plans, and a burst of new connections takes a few at most
constexpr size_t maxIdleSessionStates = 8;
//---------------------------------------------------------------------------
/// The pool; never destroyed, so that a connection ending at exit finds it
struct SessionStatePool {
    /// Guards the members
    std::mutex mutex;
    /// Is a server running?
    bool open = false;
    /// The states, the most recently kept last
    std::vector<IdleSessionState> idle;
};
//---------------------------------------------------------------------------
SessionStatePool& pool()
// Allocated once
{
    static auto* instance = new SessionStatePool();
    return *instance;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
IdleSessionState::IdleSessionState()
// Empty
{
}
//---------------------------------------------------------------------------
IdleSessionState::IdleSessionState(IdleSessionState&& other) noexcept
    : executor(std::move(other.executor)), statements(std::move(other.statements)), database(other.database)
// Takes the parts
{
    other.statements.clear();
}
//---------------------------------------------------------------------------
IdleSessionState& IdleSessionState::operator=(IdleSessionState&& other) noexcept
// The own parts go first, in the destructor's order
{
    if (this == &other) return *this;
    statements.clear();
    executor = std::move(other.executor);
    statements = std::move(other.statements);
    other.statements.clear();
    database = other.database;
    return *this;
}
//---------------------------------------------------------------------------
IdleSessionState::~IdleSessionState()
// The statements before the executor whose acceptors their plans refer to
{
    statements.clear();
    executor.reset();
}
//---------------------------------------------------------------------------
void openSessionStatePool()
// Sets the flag
{
    std::lock_guard lock(pool().mutex);
    pool().open = true;
}
//---------------------------------------------------------------------------
void closeSessionStatePool()
// The states are destroyed outside the lock
{
    std::vector<IdleSessionState> dropped;
    {
        std::lock_guard lock(pool().mutex);
        pool().open = false;
        dropped.swap(pool().idle);
    }
}
//---------------------------------------------------------------------------
void keepIdleSessionState(IdleSessionState state)
// A full pool drops its oldest state; a closed one the state itself
{
    std::optional<IdleSessionState> dropped;
    std::lock_guard lock(pool().mutex);
    if (!pool().open) {
        dropped.emplace(std::move(state));
        return;
    }
    if (pool().idle.size() >= maxIdleSessionStates) {
        dropped.emplace(std::move(pool().idle.front()));
        pool().idle.erase(pool().idle.begin());
    }
    pool().idle.push_back(std::move(state));
}
//---------------------------------------------------------------------------
std::optional<IdleSessionState> takeIdleSessionState(const Database* database)
// The most recently kept state of the database
{
    std::lock_guard lock(pool().mutex);
    auto& idle = pool().idle;
    for (size_t index = idle.size(); index-- > 0;) {
        if (idle[index].database != database) continue;
        std::optional<IdleSessionState> taken(std::move(idle[index]));
        idle.erase(idle.begin() + static_cast<ptrdiff_t>(index));
        return taken;
    }
    return std::nullopt;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
