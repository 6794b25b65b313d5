#include "rts/database/SchemaAccess.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/Transaction.hpp"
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
SchemaAccess::Shared::Shared(Catalog* catalog, CatalogLatch* latch)
    : catalog(catalog), latch(latch)
// Constructor
{
    latch->lockShared();
}
//---------------------------------------------------------------------------
SchemaAccess::Shared::Shared(const Shared& other)
    : catalog(other.catalog), latch(other.latch)
// The copied access holds the latch, so one more hold never waits
{
    if (latch) latch->addSharedHold();
}
//---------------------------------------------------------------------------
SchemaAccess::Shared::Shared(Shared&& other) noexcept
    : catalog(other.catalog), latch(std::exchange(other.latch, nullptr))
// Move constructor
{
}
//---------------------------------------------------------------------------
SchemaAccess::Shared& SchemaAccess::Shared::operator=(const Shared& other)
// Take the new hold before dropping the own one: both may be on the same latch
{
    if (this != &other) {
        if (other.latch) other.latch->addSharedHold();
        if (latch) latch->unlockShared();
        catalog = other.catalog;
        latch = other.latch;
    }
    return *this;
}
//---------------------------------------------------------------------------
SchemaAccess::Shared& SchemaAccess::Shared::operator=(Shared&& other) noexcept
// Release, then take over
{
    if (this != &other) {
        if (latch) latch->unlockShared();
        catalog = other.catalog;
        latch = std::exchange(other.latch, nullptr);
    }
    return *this;
}
//---------------------------------------------------------------------------
SchemaAccess::Shared::~Shared()
// Destructor
{
    if (latch) latch->unlockShared();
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
