/*
 * Keeps the open connections alive through shared references and lets a shutdown reach all of
 * them. Each connection stores its own list entry, so removal needs no search. One mutex guards
 * the list, the count and the handing out and taking back of entries; the running flag is atomic
 * and read without it.
 */
#include "tools/server/ConnectionList.hpp"
#include "tools/server/PgConnection.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
ConnectionList::ConnectionList()
// Constructor
{
}
//---------------------------------------------------------------------------
ConnectionList::~ConnectionList()
// Destructor
{
    clearConnectionList();
}
//---------------------------------------------------------------------------
ConnectionList& ConnectionList::processWide()
// The server's list
{
    static ConnectionList list;
    return list;
}
//---------------------------------------------------------------------------
uint64_t ConnectionList::size()
// Count under the mutex
{
    std::lock_guard lock(mutex);
    return count;
}
//---------------------------------------------------------------------------
ConnectionList::List::iterator ConnectionList::append(std::shared_ptr<PgConnection> connection)
// Append under the mutex
{
    std::lock_guard lock(mutex);
    ++count;
    // Taken before the move below, which leaves the parameter null.
    auto* listed = connection.get();
    auto entry = connections.insert(connections.end(), std::move(connection));
    listed->setListEntry(entry);
    return entry;
}
//---------------------------------------------------------------------------
void ConnectionList::removeConnection(PgConnection& connection)
// Unlink under the mutex; the reference is dropped after unlocking
{
    // Declared outside the locked block so that it is destroyed after the unlock: if this is the
    // last reference, the connection's destructor runs without the non-recursive mutex held.
    std::shared_ptr<PgConnection> released;
    {
        std::lock_guard lock(mutex);
        auto entry = connection.takeListEntry();
        // A second removal, or one after clearConnectionList, finds no entry and leaves the count
        // alone.
        if (!entry) return;
        released = std::move(**entry);
        connections.erase(*entry);
        --count;
    }
}
//---------------------------------------------------------------------------
void ConnectionList::clearConnectionList()
// Drop every entry; the connections are released after unlocking
{
    List released;
    {
        std::lock_guard lock(mutex);
        // Taking the entries back makes a later removeConnection return early instead of erasing
        // through an iterator into the swapped-out list.
        for (auto& connection : connections) connection->takeListEntry();
        released.swap(connections);
        count = 0;
    }
}
//---------------------------------------------------------------------------
void ConnectionList::closeAllConnections()
// Clear running, then interrupt and cancel every connection
{
    running.exchange(false, std::memory_order_acq_rel);
    std::lock_guard lock(mutex);
    for (auto& connection : connections) connection->interruptForShutdown();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
