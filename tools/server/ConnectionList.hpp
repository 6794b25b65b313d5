#pragma once
//---------------------------------------------------------------------------
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class PgConnection;
//---------------------------------------------------------------------------
/// The open connections of a server in order of creation. The list holds
/// the owning reference of each connection; removing the entry releases it.
class ConnectionList {
    public:
    /// The list type; an entry stays valid until it is removed
    using List = std::list<std::shared_ptr<PgConnection>>;

    private:
    /// The connections; guarded by mutex
    List connections;
    /// The number of connections; guarded by mutex
    uint64_t count = 0;
    /// Guards connections and count
    std::mutex mutex;
    /// True until closeAllConnections; read without the mutex
    std::atomic<bool> running{true};

    public:
    /// Constructor
    ConnectionList();
    /// Destructor
    ~ConnectionList();

    /// The process-wide list of the server
    static ConnectionList& processWide();

    /// Does the server still accept and read?
    bool isRunning() const { return running.load(std::memory_order_acquire); }
    /// The number of connections
    uint64_t size();
    /// Appends a connection; returns its entry
    List::iterator append(std::shared_ptr<PgConnection> connection);
    /// Unlinks the connection's entry and drops the list's reference; does
    /// nothing when it is not listed
    void removeConnection(PgConnection& connection);
    /// Drops every entry
    void clearConnectionList();
    /// Stops accepting and reading, interrupts every connection's
    /// transaction and cancels its pending socket operations
    void closeAllConnections();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
