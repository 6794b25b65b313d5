#pragma once
//---------------------------------------------------------------------------
#include "infra/osdep/LockFile.hpp"
#include "infra/osdep/SharedMutex.hpp"
#include "rts/transaction/SchemaLatch.hpp"
#include "rts/buffer/PageReference.hpp"
#include "rts/database/DroppedStorage.hpp"
#include "rts/database/PageAllocator.hpp"
#include "rts/database/SchemaAccess.hpp"
#include "rts/transaction/SchemaLatch.hpp"
#include "rts/transaction/SchemaLock.hpp"
#include "rts/database/SegmentedVector.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class BufferManagerV;
class Catalog;
class CatalogIndex;
class CatalogRelationLogic;
class CatalogTable;
class CatalogTableObject;
class Checkpointer;
class InMemoryDirectory;
class IndexLogic;
class PageOwner;
class PartitionedIndex;
class Relation;
struct TableObjectId;
class SegmentDirectory;
class TransactionManager;
//---------------------------------------------------------------------------
/// The root of the storage engine: names and owns the files of one database
/// at path P (the database file P with its header and catalog document, the
/// lock file P.lock, the page file P.pages, the log files P.wal*), holds the
/// catalog and owns the buffer manager, the write-ahead log, the
/// checkpointer, the transaction manager, the page allocator, the segment
/// directory and the storage object tables. Code reaches it as the database
/// of the current transaction. Its log's client (getLogClient) forwards
/// durability and failures of the log to the transaction manager and
/// checkpoint work to the checkpointer.
///
/// A database is constructed empty; then exactly one of open, openOrCreate,
/// create or createInMemory gives it its storage. Construction, opening,
/// creation and destruction run while no other thread uses the database.
/// The destructor closes it: the storage of dropped objects is released,
/// the database file is rewritten, the checkpointer stops, dirty pages are
/// written, the log writer stops. A
/// database whose opening or creation did not complete writes neither the
/// database file nor pages. The log is trimmed only when the database file
/// and the pages were written; otherwise recovery still finds every record
/// it needs.
///
/// For tests a database may also be constructed without files, with a
/// checkpointer that only serves as the workers' pause gate, and be given a
/// log and a buffer manager that it does not own (setLog, setBufferManager).
class Database {
    /// The log's client: forwards the log writer's calls to the database. A
    /// member, not a base of the database: the writer runs until the
    /// destructor's body stops it, and a base would have its vptr rewritten
    /// under the writer's virtual calls as soon as the destruction of a
    /// derived database begins. The member's vptr stays until the log is gone.
    class LogClient final : public WriteAheadLogClient {
        /// The database
        Database& database;

        public:
        /// Constructor
        explicit LogClient(Database& database) : database(database) {}
        void notifyDurable(uint64_t flushedCycle) override { database.notifyDurable(flushedCycle); }
        void notifyLogFailed() override { database.notifyLogFailed(); }
        uint64_t oldestActiveLogPosition() override { return database.oldestActiveLogPosition(); }
        void addCheckpointWork(uint64_t passes) override { database.addCheckpointWork(passes); }
    };

    /// The LSN of the last catalog change reflected in the catalog; written
    /// under the exclusive catalog latch and by recovery
    uint64_t catalogLsn = 0;
    /// The flush ticket of the last catalog change, durable before the
    /// database file is replaced; written under the exclusive catalog latch
    uint64_t catalogFlushTicket = 0;
    /// Counts the catalog changes committed since the database opened; a
    /// plan compiled against another count may miss a new index
    std::atomic<uint64_t> catalogVersion{1};
    /// The commits of catalog changes that are becoming visible
    std::atomic<uint64_t> catalogPublishing{0};
    /// Storage objects of tables, system tables and streams by table index;
    /// grown and set under the exclusive catalog latch, read without a lock
    SegmentedVector tableStorage;
    /// Storage objects of continuous views by index; as tableStorage
    SegmentedVector continuousViewStorage;
    /// Storage objects of indexes by index number; as tableStorage
    SegmentedVector indexStorage;
    /// The catalog; created empty by the constructor
    std::unique_ptr<Catalog> catalog;
    /// Guards the catalog object; taken through SchemaAccess
    CatalogLatch catalogLatch;
    /// The latch behind every SchemaLock
    SchemaLatch schemaLatch;
    /// Bits 0-61 the bulk-load epoch, bits 62 and 63 its flags; changed by
    /// transactions and the transaction manager atomically
    std::atomic<uint64_t> bulkLoadEpoch{0};
    /// P; empty for the in-memory database, for a database without files
    /// and until open has read the database file
    std::string path;
    /// The lock on P.lock
    LockFile lockFile;
    /// The buffer manager when owned
    std::unique_ptr<BufferManagerV> ownedBufferManager;
    /// The buffer manager, owned or attached; null when none
    BufferManagerV* bufferManager = nullptr;
    /// The client of the log; constructed before and destroyed after it
    LogClient logClient{*this};
    /// The write-ahead log when owned
    std::unique_ptr<WriteAheadLog> ownedLog;
    /// The write-ahead log, owned or attached; null when none. Set before the
    /// first transaction is created.
    WriteAheadLog* log = nullptr;
    /// Serialises addCheckpointWork (the log writer) with the replacement of
    /// the checkpointer
    std::mutex checkpointerMutex;
    /// The checkpointer when owned; replaced under checkpointerMutex
    std::unique_ptr<Checkpointer> ownedCheckpointer;
    /// The checkpointer, owned or a pause gate given at construction; null
    /// when none. Replaced under checkpointerMutex.
    Checkpointer* checkpointer = nullptr;
    /// The transaction manager; created by the constructor with the address
    /// of bulkLoadEpoch
    std::unique_ptr<TransactionManager> transactionManager;
    /// The database root page, page id 0
    PageReference rootPage{PageReference::unswizzled(0)};
    /// The in-memory directory of the in-memory database, or null
    std::unique_ptr<InMemoryDirectory> inMemoryScope;
    /// The segment directory
    std::unique_ptr<SegmentDirectory> segmentDirectory;
    /// The page allocator, holding the reference of the allocator root page
    PageAllocator pageAllocator;
    /// The storage of dropped objects until it is released
    DroppedStorage droppedStorage;
    /// Did the start-up passes give storage objects to the catalog's objects?
    bool storageOpened = false;
    /// Did open (with its recovery) or creation complete? Only then does
    /// closing write the database file and the pages and trim the log: after
    /// a failed recovery the log still holds records to redo and
    /// transactions to undo, and a failed creation leaves no database file
    /// that could be taken for a complete database.
    bool started = false;
    /// Did openOrCreate fail to create the database where no file of it
    /// existed? Its files are removed when it closes, so that the next
    /// start creates it again instead of refusing a database without content
    bool discardCreatedFiles = false;

    /// Takes the lock on P.lock; raises 58030 when another holder has it
    void acquireLock(const std::string& lockedPath);
    /// Opening after the lock is held; false after a message on standard error
    bool openLocked(const std::string& openedPath);
    /// Creating after path is set and the lock is held
    void createLocked();
    /// Creates log, buffer manager, page file and checkpointer of a new
    /// database at logPath (the page file at logPath.pages) and writes the
    /// initial content
    void createStorage(const std::string& logPath);
    /// Writes the initial content of a new database in a transaction of its own
    void writeInitialContent();
    /// Removes the files a failed creation left, all but the lock file
    void removeCreatedFiles();
    /// Replays the log after the page file is open and runs the start-up
    /// passes; the one call into recovery. False when the log cannot be read
    /// or continued.
    bool recoverLog();
    /// Stops and destroys the owned checkpointer
    void destroyCheckpointer();
    /// Closes the storage objects of the catalog's tables, indexes and
    /// continuous views
    void closeStorage();
    /// Runs a start-up pass inside a transaction of its own
    template <typename F>
    void runPass(F&& pass);

    public:
    /// The name of the in-memory database's directory, and its path under it
    static constexpr const char* inMemoryPath = "talvoinmem/db";

    /// Constructor; an empty database without storage
    Database();
    /// Constructor of a database without files for tests; the checkpointer
    /// (not owned, may be null) serves as the workers' pause gate
    explicit Database(Checkpointer* pauseGate);
    /// Destructor; closes the database
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    /// Opens an existing file set at path and recovers it. Returns false
    /// after "unable to open <path>[, reason]" on standard error when the
    /// database file is missing or damaged, or when the log cannot be
    /// recovered; raises 58030 when the lock is held elsewhere or the page
    /// file cannot be opened. A damaged file set is never changed.
    bool open(const std::string& path);
    /// Opens the file set at path, or creates a new database there when
    /// neither P nor any of its companion files exist (a lock file alone
    /// does not count). Results and errors as open and create.
    bool openOrCreate(const std::string& path);
    /// Creates a new file set at path with its initial content; raises 58030
    /// when the lock is held elsewhere or a file cannot be created
    void create(const std::string& path);
    /// Creates the in-memory database; raises 0A000 while another one exists
    void createInMemory();
    /// Writes an empty database file and an empty page file at path; false
    /// after a message on standard error. Creates no log.
    static bool createFileSet(const std::string& path);
    /// Rewrites the database file from the catalog through P.tmpschema,
    /// which is made durable and, once the log is durable up to the last
    /// catalog change, renamed over P (the rename of a replacing file is
    /// made durable by the log's next file removal, that of a new one at
    /// once); true at once without a path. False after a message on standard error; the previous database
    /// file is then unchanged. Called under the exclusive catalog latch or
    /// at closing.
    bool writeSchemaFile();

    /// Replaces the buffer manager: stops and destroys the checkpointer,
    /// writes back and destroys the previous buffer manager (writing only
    /// with a path), resets the root references, closes the segment
    /// directory (whose objects name pages of the previous buffer manager),
    /// stops and destroys the log and installs the given buffer manager
    void installBufferManager(std::unique_ptr<BufferManagerV> manager);
    /// installBufferManager, then installs log and checkpointer (not
    /// started), creates the log's files and starts its writer
    void installStorage(std::unique_ptr<BufferManagerV> manager, std::unique_ptr<WriteAheadLog> writeAheadLog, std::unique_ptr<Checkpointer> newCheckpointer);

    /// The checkpointer, or null
    Checkpointer* getCheckpointer() const { return checkpointer; }
    /// The buffer manager, or null
    BufferManagerV* getBufferManager() const { return bufferManager; }
    /// Attaches a buffer manager that the database does not own (tests)
    void setBufferManager(BufferManagerV* manager) { bufferManager = manager; }
    /// The write-ahead log, or null
    WriteAheadLog* getLog() const { return log; }
    /// The client of a log of this database
    WriteAheadLogClient* getLogClient() { return &logClient; }
    /// Attaches a log that the database does not own (tests); before the
    /// first transaction is created
    void setLog(WriteAheadLog* writeAheadLog) { log = writeAheadLog; }
    /// The catalog
    Catalog* getCatalog() const { return catalog.get(); }
    /// The transaction manager
    TransactionManager& getTransactionManager() const { return *transactionManager; }
    /// The bulk-load epoch word
    std::atomic<uint64_t>& getBulkLoadEpoch() { return bulkLoadEpoch; }
    /// P, or empty
    const std::string& getPath() const { return path; }
    /// Is this the in-memory database?
    bool isInMemory() const { return inMemoryScope != nullptr; }
    /// Does the database hold the lock on its lock file?
    bool isLocked() const { return lockFile.isLocked(); }

    /// The LSN of the last catalog change
    uint64_t getCatalogLsn() const { return catalogLsn; }
    /// Sets the catalog LSN; under the exclusive catalog latch or in recovery
    void setCatalogLsn(uint64_t lsn) { catalogLsn = lsn; }
    /// The flush ticket of the last catalog change
    uint64_t getCatalogFlushTicket() const { return catalogFlushTicket; }
    /// Sets the catalog flush ticket; under the exclusive catalog latch
    void setCatalogFlushTicket(uint64_t ticket) { catalogFlushTicket = ticket; }
    /// The number of catalog changes committed since the database opened
    uint64_t getCatalogVersion() const { return catalogVersion.load(); }
    /// Counts one more committed catalog change
    void advanceCatalogVersion() { catalogVersion.fetch_add(1); }
    /// Brackets the commit of a catalog change while it becomes visible: the
    /// version advances at both ends, so a snapshot taken meanwhile is never
    /// taken for the catalog of a version
    void beginCatalogPublish() {
        catalogPublishing.fetch_add(1);
        catalogVersion.fetch_add(1);
    }
    void endCatalogPublish() {
        catalogVersion.fetch_add(1);
        catalogPublishing.fetch_sub(1);
    }
    /// The catalog commits that are becoming visible
    uint64_t getCatalogPublishing() const { return catalogPublishing.load(); }

    /// The schema latch, a gate for shared holds
    SchemaLatch& getSchemaLatch() { return schemaLatch; }
    /// Takes the schema latch exclusively, waiting as long as it takes
    SchemaLock lockSchemaExclusive() { return SchemaLock(&schemaLatch, SchemaLock::Exclusive); }
    /// Reads the catalog: takes the catalog latch shared
    SchemaAccess::Shared readSchema() { return SchemaAccess::Shared(catalog.get(), &catalogLatch); }
    /// Reads the catalog for a moment on a connection's event loop: a writer
    /// that waits for a long analysis to end does not keep it out, so that
    /// the loop and every connection on it go on meanwhile
    SchemaAccess::Shared readSchemaOnEventLoop() { return SchemaAccess::Shared(catalog.get(), &catalogLatch, true); }
    /// Changes the catalog: takes the catalog latch exclusively
    SchemaAccess::Exclusive writeSchema() { return SchemaAccess::Exclusive(catalog.get(), &catalogLatch); }

    /// A new page id of a size class; logs and finishes the allocation
    PageId allocatePageId(unsigned sizeClass);
    /// A page whose allocation is logged and finished at once and undone
    /// unless the transaction commits, exclusively latched in guard and
    /// installed in parent (PageAllocator::allocatePublishedPage)
    PageId allocatePublishedPage(ExclusiveGuard& guard, PageReference& parent, PageOwner* owner, unsigned sizeClass);
    /// The root page of a partition of an object (object key as for
    /// registerSegment), in the running system transaction: a published page
    /// (allocatePublishedPage), registered in the segment directory (which
    /// may run system transactions of its own), then installed in root,
    /// exclusively latched in guard and zero after its LSN. The caller then
    /// opens the transaction's pending area (SystemTransaction::logged) for
    /// the records that format it. A failed registration leaves root as it
    /// was and the page to the undo of the allocation.
    PageId allocateSegmentRoot(uint64_t objectKey, uint32_t partition, ExclusiveGuard& guard, PageReference& root, PageOwner* owner, unsigned sizeClass);
    /// A page of a size class, new or reused, zero after its LSN in its
    /// first 64 KiB, exclusively latched in guard and installed in parent.
    /// The allocation records stay pending; the returned pages stay latched
    /// until the caller has logged its own change and released them.
    ExclusiveGuardPair allocateLoggedPage(ExclusiveGuard& guard, PageReference& parent, PageOwner* owner, unsigned sizeClass);
    /// Frees the exclusively latched page of parent, which becomes empty;
    /// calling protocol as allocateLoggedPage
    ExclusiveGuardPair freePage(PageReference& parent, ExclusiveGuard& guard);
    /// As freePage for a caller that has changed other pages in its system
    /// transaction already: when the free list's page finds no frame, the
    /// page stays out of use, its guard comes back in the result and the
    /// error is stored in failure, for the caller to raise after its commit
    ExclusiveGuardPair freePageOrSetAside(PageReference& parent, ExclusiveGuard& guard, std::exception_ptr& failure);
    /// Frees the page of parent, latching it first; as freePage
    ExclusiveGuardPair freePageAt(PageReference& parent);
    /// Registers the root page of a partition of an object (object index <<
    /// 32 | class: 0 relation, 1 index) in the segment directory
    void registerSegment(uint64_t objectKey, uint32_t partition, PageId rootPageId);
    /// Stores the unswizzled root reference of a registered partition into
    /// root; 1 when nothing is registered
    void segmentRoot(uint64_t objectKey, uint32_t partition, PageReference& root);
    /// The distinct registered partition numbers of an object in ascending order
    std::vector<uint32_t> listSegments(uint64_t objectKey);
    /// The root reference of a partition whose object goes while the
    /// database stays open: a resident root page is handed to the buffer
    /// pool, where segmentRoot's next fix of the page finds it again. The
    /// reference ends without a page.
    void detachSegmentRoot(PageReference& root);
    /// A registration was undone: an open index partition, paged partition
    /// or older paged relation that took the root from the directory
    /// (start-up pass 2 runs before recovery's undo) is left without a root
    void segmentUnregistered(uint64_t objectKey, uint32_t partition, PageId rootPageId);
    /// The database root page
    PageReference& getRootPage() { return rootPage; }
    /// The page allocator
    PageAllocator& getPageAllocator() { return pageAllocator; }
    /// The segment directory; XX000 for a database made without the
    /// index layer's services
    SegmentDirectory& getSegmentDirectory();

    /// Gives a new table of the catalog its logic and an empty relation in
    /// its storage slot; under the exclusive catalog latch
    void createTableStorage(uint32_t slot, CatalogTable& table);
    /// Gives a catalog index with its logic a run-time index in its storage
    /// slot: with openExisting one with the partitions the segment directory
    /// holds, otherwise an empty one
    void openIndex(uint32_t slot, CatalogIndex& index, bool openExisting);
    /// Clears a catalog index's storage slot and destroys its run-time index
    /// through the index's logic; nothing when the slot is empty
    void closeIndex(uint32_t slot, IndexLogic* logic);
    /// Clears a storage slot of a table or continuous view and closes its
    /// relation through the object's logic; nothing when the slot is empty
    void closeRelation(SegmentedVector& storage, uint32_t slot, CatalogRelationLogic* logic);
    /// The storage object of a table, system table or stream (kinds 0, 2,
    /// 3) or a continuous view (kind 4); raises XX000 for any other kind.
    /// The slot is not checked: callers pass only objects whose storage is
    /// open.
    Relation* lookupStorage(uint64_t tableObjectId);
    /// The storage object of an index; the slot is not checked
    PartitionedIndex* lookupIndexStorage(uint32_t indexNumber);
    /// The storage object of a table object that code compiled in the
    /// current transaction reads or writes: raises 42P01 when the
    /// transaction does not see the object (a plan analysed before the
    /// object was dropped), XX000 when its storage is not open. The catalog
    /// is read under the compiling statement's schema lock.
    Relation* lookupVisibleStorage(TableObjectId id);
    /// The run-time index that a plan chose as an access path: 40001 when
    /// the current transaction no longer sees the index (a writer's snapshot
    /// renewed after the analysis, when a concurrent transaction dropped the
    /// index meanwhile), XX000 when it is not open
    PartitionedIndex* lookupVisibleIndexStorage(uint32_t indexNumber);
    /// The storage objects of tables, system tables and streams
    SegmentedVector& getTableStorage() { return tableStorage; }
    /// The storage objects of continuous views
    SegmentedVector& getContinuousViewStorage() { return continuousViewStorage; }
    /// The storage objects of indexes
    SegmentedVector& getIndexStorage() { return indexStorage; }
    /// Start-up pass 1: builds the access logic of the catalog's indexes
    /// and tables (continuous views get theirs when they are built)
    void createStorageLogic();
    /// Opens the relation of a table or continuous view and sets its slot
    void openRelation(SegmentedVector& storage, uint32_t slot, CatalogTableObject& object, bool openExisting);
    /// Start-up pass 2: opens the page allocator and segment directory of
    /// the existing database and the storage objects of the catalog: of
    /// every live object, and of deleted ones while a page tree of them is
    /// registered (recovery's undo may need it)
    void openStorage();
    /// Start-up pass 3: compiles the catalog's functions
    void compileFunctions();
    /// What builds the run-time side of an opened database's continuous
    /// views (the statement layer's); null for none
    using ContinuousViewBuilder = void (*)(Database& database);
    /// Installs the builder that an opening calls once the database is
    /// recovered; before any database is opened
    static void installContinuousViewBuilder(ContinuousViewBuilder builder);
    /// Start-up pass 4, after recovery's undo: settles the storage of
    /// dropped objects (DroppedStorage::settle)
    void settleDroppedStorage();
    /// The storage of dropped objects until it is released
    DroppedStorage& getDroppedStorage() { return droppedStorage; }
    /// Releases the storage of the dropped objects that no transaction can
    /// read any more; every transaction that ends calls it
    void releaseDroppedStorage();

    /// A flush cycle of the log completed
    void notifyDurable(uint64_t flushedCycle);
    /// The log failed
    void notifyLogFailed();
    /// The smallest log start position of the active transactions
    uint64_t oldestActiveLogPosition();
    /// Asks the checkpointer, when there is one, for passes
    void addCheckpointWork(uint64_t passes);
};
//---------------------------------------------------------------------------
/// Installs the database layer's answers to the layers below it: the
/// scheduler's services for transactions (installTransactionTaskServices),
/// the lookup of the current buffer manager, the workers' pause for a
/// checkpoint, the transactions' host of database services and the replay
/// of the log records a database writes itself. None depends on a database
/// object: each follows the current transaction to its database. Called
/// once at start-up (installDatabaseServices) before the first database or
/// transaction is made; calling it again does no harm.
void installDatabaseLayer();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
