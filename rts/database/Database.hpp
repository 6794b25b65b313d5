#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/SharedMutex.hpp"
#include "rts/database/SchemaAccess.hpp"
#include "rts/database/SchemaLock.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
#include <atomic>
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class BufferManagerV;
class Catalog;
class Checkpointer;
class TransactionManager;
//---------------------------------------------------------------------------
/// An open database. Task execution reaches the database's checkpointer
/// through it; transactions reach its log, transaction manager, schema and
/// catalog latches and bulk-load epoch word. The database is its log's
/// client: durability and failures of the log go to the transaction manager.
class Database : public WriteAheadLogClient {
    /// The checkpointer; not owned, null when the database has none
    Checkpointer* checkpointer;
    /// The buffer manager; not owned, null when the database has none
    BufferManagerV* bufferManager = nullptr;
    /// The write-ahead log; not owned, null when the database has none
    WriteAheadLog* log = nullptr;
    /// The catalog; not owned, null when the database has none
    Catalog* catalog = nullptr;
    /// The LSN of the last catalog change; written under the exclusive catalog latch
    uint64_t catalogLsn = 0;
    /// The flush ticket of the last catalog change; written under the exclusive catalog latch
    uint64_t catalogFlushTicket = 0;
    /// Guards the catalog object; taken through SchemaAccess
    CatalogLatch catalogLatch;
    /// The latch behind every SchemaLock
    SharedMutex schemaLatch;
    /// Bits 0-61 the bulk-load epoch, bits 62 and 63 its flags; changed by
    /// transactions and the transaction manager atomically
    std::atomic<uint64_t> bulkLoadEpoch{0};
    /// The transaction manager
    std::unique_ptr<TransactionManager> transactionManager;

    public:
    /// Constructor
    explicit Database(Checkpointer* checkpointer);
    /// Destructor
    ~Database() override;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    /// The checkpointer, or null
    Checkpointer* getCheckpointer() const { return checkpointer; }
    /// The buffer manager, or null
    BufferManagerV* getBufferManager() const { return bufferManager; }
    /// Sets the buffer manager
    void setBufferManager(BufferManagerV* manager) { bufferManager = manager; }
    /// The write-ahead log, or null
    WriteAheadLog* getLog() const { return log; }
    /// Sets the write-ahead log; before the first transaction is created
    void setLog(WriteAheadLog* writeAheadLog) { log = writeAheadLog; }
    /// The catalog, or null
    Catalog* getCatalog() const { return catalog; }
    /// The transaction manager
    TransactionManager& getTransactionManager() const { return *transactionManager; }
    /// The bulk-load epoch word
    std::atomic<uint64_t>& getBulkLoadEpoch() { return bulkLoadEpoch; }

    /// The LSN of the last catalog change
    uint64_t getCatalogLsn() const { return catalogLsn; }
    /// Sets the catalog LSN; under the exclusive catalog latch
    void setCatalogLsn(uint64_t lsn) { catalogLsn = lsn; }
    /// The flush ticket of the last catalog change
    uint64_t getCatalogFlushTicket() const { return catalogFlushTicket; }
    /// Sets the catalog flush ticket; under the exclusive catalog latch
    void setCatalogFlushTicket(uint64_t ticket) { catalogFlushTicket = ticket; }

    /// Takes the schema latch shared
    SchemaLock lockSchemaShared() { return SchemaLock(&schemaLatch, SchemaLock::Shared); }
    /// Takes the schema latch exclusively
    SchemaLock lockSchemaExclusive() { return SchemaLock(&schemaLatch, SchemaLock::Exclusive); }
    /// Reads the catalog: takes the catalog latch shared
    SchemaAccess::Shared readSchema() { return SchemaAccess::Shared(catalog, &catalogLatch); }
    /// Changes the catalog: takes the catalog latch exclusively
    SchemaAccess::Exclusive writeSchema() { return SchemaAccess::Exclusive(catalog, &catalogLatch); }
    /// Rewrites the database file from the catalog; true on success. This
    /// database has no file, so there is nothing to write.
    bool writeSchemaFile() { return true; }

    /// A flush cycle of the log completed
    void notifyDurable(uint64_t flushedCycle) override;
    /// The log failed
    void notifyLogFailed() override;
    /// The smallest log start position of the active transactions
    uint64_t oldestActiveLogPosition() override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
