#include "rts/database/SchemaAccess.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <cassert>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* schemaAccessSource = "rts/database/SchemaAccess";
//---------------------------------------------------------------------------
/// The database of the current transaction
Database& currentDatabase()
// Catalog access always runs inside a transaction of the database
{
    Transaction* transaction = currentTransaction();
    assert(transaction && transaction->getDatabase());
    return *transaction->getDatabase();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t& CatalogLatch::holdsOf(const Transaction* transaction)
// A linear search: few transactions read the catalog at the same time
{
    for (auto& entry : holders)
        if (entry.first == transaction) return entry.second;
    return holders.emplace_back(transaction, 0).second;
}
//---------------------------------------------------------------------------
void CatalogLatch::lockSharedFor(const Transaction* transaction, bool besideWaitingWriter)
// A transaction's count above 0 means that the latch has a reader that
// cannot leave meanwhile: releases take the mutex too
{
    auto take = [&] {
        if (besideWaitingWriter)
            lockSharedBesideWaitingWriter();
        else
            lockShared();
    };
    if (!transaction) {
        take();
        return;
    }
    {
        std::lock_guard lock(holdersMutex);
        uint32_t& count = holdsOf(transaction);
        if (count) {
            word.fetch_add(1);
            ++count;
            return;
        }
    }
    take();
    std::lock_guard lock(holdersMutex);
    ++holdsOf(transaction);
}
//---------------------------------------------------------------------------
void CatalogLatch::addSharedHoldFor(const Transaction* transaction)
// The caller's hold keeps the latch shared
{
    std::lock_guard lock(holdersMutex);
    word.fetch_add(1);
    if (transaction) ++holdsOf(transaction);
}
//---------------------------------------------------------------------------
void CatalogLatch::unlockSharedFor(const Transaction* transaction)
// Released under the mutex, so that a new hold of the transaction never
// counts on a release in progress
{
    std::lock_guard lock(holdersMutex);
    if (transaction) {
        auto found = std::find_if(holders.begin(), holders.end(), [transaction](const auto& entry) { return entry.first == transaction; });
        if (found != holders.end() && !--found->second) {
            *found = holders.back();
            holders.pop_back();
        }
    }
    unlockShared();
}
//---------------------------------------------------------------------------
SchemaAccess::Shared::Shared(Catalog* catalog, CatalogLatch* latch, bool besideWaitingWriter)
    : catalog(catalog), latch(latch), owner(currentTransaction())
// Counted for the current transaction
{
    latch->lockSharedFor(owner, besideWaitingWriter);
}
//---------------------------------------------------------------------------
SchemaAccess::Shared::Shared(const Shared& other)
    : catalog(other.catalog), latch(other.latch), owner(other.owner)
// The copied access holds the latch, so one more hold never waits
{
    if (latch) latch->addSharedHoldFor(owner);
}
//---------------------------------------------------------------------------
SchemaAccess::Shared::Shared(Shared&& other) noexcept
    : catalog(other.catalog), latch(std::exchange(other.latch, nullptr)), owner(other.owner)
// Move constructor
{
}
//---------------------------------------------------------------------------
SchemaAccess::Shared& SchemaAccess::Shared::operator=(const Shared& other)
// Take the new hold before dropping the own one: both may be on the same latch
{
    if (this != &other) {
        if (other.latch) other.latch->addSharedHoldFor(other.owner);
        if (latch) latch->unlockSharedFor(owner);
        catalog = other.catalog;
        latch = other.latch;
        owner = other.owner;
    }
    return *this;
}
//---------------------------------------------------------------------------
SchemaAccess::Shared& SchemaAccess::Shared::operator=(Shared&& other) noexcept
// Release, then take over
{
    if (this != &other) {
        if (latch) latch->unlockSharedFor(owner);
        catalog = other.catalog;
        latch = std::exchange(other.latch, nullptr);
        owner = other.owner;
    }
    return *this;
}
//---------------------------------------------------------------------------
SchemaAccess::Shared::~Shared()
// Destructor
{
    if (latch) latch->unlockSharedFor(owner);
}
//---------------------------------------------------------------------------
SchemaAccess::Exclusive::Exclusive(Catalog* catalog, SharedMutex* latch)
    : catalog(catalog), latch(latch)
// Constructor
{
    latch->lock();
}
//---------------------------------------------------------------------------
SchemaAccess::Exclusive::Exclusive(Exclusive&& other) noexcept
    : catalog(other.catalog), latch(std::exchange(other.latch, nullptr))
// Move constructor
{
}
//---------------------------------------------------------------------------
SchemaAccess::Exclusive& SchemaAccess::Exclusive::operator=(Exclusive&& other) noexcept
// Release, then take over
{
    if (this != &other) {
        if (latch) latch->unlock();
        catalog = other.catalog;
        latch = std::exchange(other.latch, nullptr);
    }
    return *this;
}
//---------------------------------------------------------------------------
SchemaAccess::Exclusive::~Exclusive()
// Destructor
{
    if (latch) latch->unlock();
}
//---------------------------------------------------------------------------
SchemaAccess::Exclusive::Guard::Guard(Exclusive&& access)
    : catalog(access.catalog), latch(std::exchange(access.latch, nullptr))
// Constructor
{
}
//---------------------------------------------------------------------------
SchemaAccess::Exclusive::Guard::Guard(Guard&& other) noexcept
    : catalog(other.catalog), latch(std::exchange(other.latch, nullptr))
// Move constructor
{
}
//---------------------------------------------------------------------------
SchemaAccess::Exclusive::Guard& SchemaAccess::Exclusive::Guard::operator=(Guard&& other) noexcept
// Take over; a guard is assigned only when empty
{
    if (this != &other) {
        assert(!latch);
        catalog = other.catalog;
        latch = std::exchange(other.latch, nullptr);
    }
    return *this;
}
//---------------------------------------------------------------------------
SchemaAccess::Exclusive::Guard::~Guard()
// A change that failed before or during its commit gives the catalog free
{
    if (latch) latch->unlock();
}
//---------------------------------------------------------------------------
void SchemaAccess::Exclusive::Guard::writeSchemaFile(bool release)
// The file is written under the latch; a failure keeps it for the destructor
{
    assert(latch);
    Database& database = currentDatabase();
    database.advanceCatalogVersion();
    if (!database.writeSchemaFile()) throw RuntimeException(sqlstate::SystemError, sourceMessage(schemaAccessSource, "unable to write DB file"));
    if (release) std::exchange(latch, nullptr)->unlock();
}
//---------------------------------------------------------------------------
void SchemaAccess::Exclusive::Guard::commitLogged(LogRecordWriter& record)
// Stamp, finish, commit with the record's ticket
{
    stampCatalogLsn(*this, record);
    commit(record.finish());
}
//---------------------------------------------------------------------------
void SchemaAccess::Exclusive::Guard::commit(uint64_t flushTicket)
// Record the ticket that must be durable before the file is replaced
{
    currentDatabase().setCatalogFlushTicket(flushTicket);
    writeSchemaFile(true);
}
//---------------------------------------------------------------------------
void SchemaAccess::Exclusive::Guard::commitReplayed(uint64_t lsn)
// The replayed record is durable already
{
    currentDatabase().setCatalogLsn(lsn);
    writeSchemaFile(true);
}
//---------------------------------------------------------------------------
void SchemaAccess::Exclusive::Guard::persist(uint64_t flushTicket)
// As commit, keeping the latch for a further change
{
    currentDatabase().setCatalogFlushTicket(flushTicket);
    writeSchemaFile(false);
}
//---------------------------------------------------------------------------
uint64_t SchemaAccess::stampCatalogLsn(Exclusive::Guard& guard, LogRecordWriter& record)
// Catalog records get strictly growing LSNs
{
    assert(guard.isHeld());
    Database& database = currentDatabase();
    uint64_t lsn = record.assignLsn(database.getCatalogLsn() + 1);
    database.setCatalogLsn(lsn);
    return lsn;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
