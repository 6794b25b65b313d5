#pragma once
//---------------------------------------------------------------------------
#include <atomic>
#include <cstdint>
#include <optional>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class BufferManagerV;
class Checkpointer;
class Database;
class SchemaLatch;
class TransactionManager;
class WriteAheadLog;
//---------------------------------------------------------------------------
/// What transactions and recovery need of the database they run on, which
/// lives in the layer above: one process-wide object that the database layer
/// installs when a database is constructed (so any transaction with a
/// database finds it)
class TransactionHost {
    protected:
    /// Destructor
    ~TransactionHost() = default;

    public:
    /// The database's log, or null
    virtual WriteAheadLog* log(Database& database) = 0;
    /// The database's transaction manager
    virtual TransactionManager& transactionManager(Database& database) = 0;
    /// The database's bulk-load epoch word (epoch and flags, see TransactionManager)
    virtual std::atomic<uint64_t>& bulkLoadEpoch(Database& database) = 0;
    /// The database's schema latch
    virtual SchemaLatch& schemaLatch(Database& database) = 0;
    /// The database's catalog version, which every catalog change advances
    virtual uint64_t catalogVersion(Database& database) = 0;
    /// The commits of catalog changes that are becoming visible
    virtual uint64_t catalogPublishing(Database& database) = 0;
    /// Begins or ends the commit of a catalog change while it becomes visible
    virtual void publishCatalog(Database& database, bool begin) = 0;
    /// Releases the storage of dropped objects that no transaction can read any more
    virtual void releaseDroppedStorage(Database& database) = 0;
    /// Advances the bulk-load epoch for a load of the current transaction,
    /// which holds the schema latch exclusively: under the exclusive catalog
    /// latch the word gets the next epoch with the loading flag, set into
    /// epoch, logged in a system transaction of its own and committed with
    /// the catalog
    virtual void startBulkLoadEpoch(Database& database, std::optional<uint64_t>& epoch) = 0;

    /// The LSN of the catalog's last change (recovery)
    virtual uint64_t catalogLsn(Database& database) = 0;
    /// The database's buffer manager (recovery)
    virtual BufferManagerV& bufferManager(Database& database) = 0;
    /// The database's checkpointer (recovery)
    virtual Checkpointer& checkpointer(Database& database) = 0;
    /// The start-up passes recovery calls back, in this order: the logic of
    /// the catalog's objects after the catalog records are replayed, the
    /// storage objects before the undo, then the functions and the storage
    /// of dropped objects once the log is replayed
    virtual void createStorageLogic(Database& database) = 0;
    virtual void openStorage(Database& database) = 0;
    virtual void compileFunctions(Database& database) = 0;
    virtual void settleDroppedStorage(Database& database) = 0;

    /// Installs the host; the object must live until program exit
    static void install(TransactionHost& host);
    /// The installed host; XX000 when none is installed (no database was
    /// ever constructed)
    static TransactionHost& installed();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
