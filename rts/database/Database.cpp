#include "rts/database/Database.hpp"
#include "infra/osdep/Clock.hpp"
#include "infra/osdep/FileSystemCalls.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include "infra/osdep/LargeStack.hpp"
#include "infra/osdep/PageLoggedFile.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "infra/parallel/TaskTransaction.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/JSONDocument.hpp"
#include "rts/buffer/BufferManagerV.hpp"
#include "rts/buffer/Checkpointer.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/CatalogLogicFactories.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/CatalogRelationLogic.hpp"
#include "rts/database/DatabaseFile.hpp"
#include "rts/database/DatabaseLogRecords.hpp"
#include "rts/database/IndexLogic.hpp"
#include "rts/database/InternalSession.hpp"
#include "rts/database/SegmentDirectory.hpp"
#include "rts/database/StorageFactory.hpp"
#include "rts/database/UDFLanguages.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/SystemTransaction.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/TransactionHost.hpp"
#include "rts/transaction/TransactionManager.hpp"
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* databaseSource = "rts/database/Database";
/// The length of a new page file: the database root page and the allocator root page
constexpr uint64_t initialPageFileLength = 2 * pageid::unitLength;
/// Set while an in-memory database exists
std::atomic<bool> inMemoryDatabaseOpen{false};
/// The builder of the continuous views of an opened database, or null
std::atomic<Database::ContinuousViewBuilder> continuousViewBuilder{nullptr};
//---------------------------------------------------------------------------
/// Waits while the checkpointer of the current transaction's database asks
/// workers to pause; the task's leaveWorker is called before the wait
void passCheckpointPause(TaskBase& task, uint32_t worker)
// Follows the current transaction to its checkpointer
{
    Transaction* transaction = currentTransaction();
    if (!transaction || !transaction->getDatabase()) return;
    Checkpointer* checkpointer = transaction->getDatabase()->getCheckpointer();
    if (!checkpointer || !checkpointer->asksWorkersToPause()) return;
    task.leaveWorker(worker);
    checkpointer->waitWhilePaused();
}
//---------------------------------------------------------------------------
/// The files on disk named P followed by a suffix, except the lock file;
/// false when the directory could not be listed
bool listSuffixedFiles(const std::string& path, std::vector<std::filesystem::path>& files)
// Every entry of the directory
{
    std::string prefix = fileNameOf(path) + ".", lockName = prefix + "lock";
    std::error_code error;
    for (std::filesystem::directory_iterator entry(directoryOf(path), error), end; !error && entry != end; entry.increment(error)) {
        std::string name = entry->path().filename().string();
        if (name.starts_with(prefix) && name != lockName) files.push_back(entry->path());
    }
    return !error;
}
//---------------------------------------------------------------------------
/// Does a file of the database at path exist: P or any file named P
/// followed by a suffix, except the lock file, which holds no data? The
/// lock file must exist already: it tells an in-memory path.
bool fileSetExists(const std::string& path)
// In memory the fixed names; on disk every entry of the directory
{
    if (DatabaseFile::exists(path)) return true;
    if (InMemoryFileRegistry::lookup(path + ".lock", false)) {
        for (const char* suffix : {".pages", ".wal", ".tmpschema", ".tmppages"})
            if (DatabaseFile::exists(path + suffix)) return true;
        return false;
    }
    // A directory that cannot be listed counts as holding files: never
    // create over what could not be examined
    std::vector<std::filesystem::path> files;
    return !listSuffixedFiles(path, files) || !files.empty();
}
//---------------------------------------------------------------------------
/// The buffer manager of the current transaction's database, or null: the
/// lookup behind BufferManagerV::current()
BufferManagerV* currentBufferManager()
// Through the thread's transaction
{
    Transaction* transaction = currentTransaction();
    return transaction && transaction->getDatabase() ? transaction->getDatabase()->getBufferManager() : nullptr;
}
//---------------------------------------------------------------------------
/// The database layer's services for transactions and recovery
class DatabaseTransactionHost final : public TransactionHost {
    public:
    WriteAheadLog* log(Database& database) override { return database.getLog(); }
    TransactionManager& transactionManager(Database& database) override { return database.getTransactionManager(); }
    std::atomic<uint64_t>& bulkLoadEpoch(Database& database) override { return database.getBulkLoadEpoch(); }
    SchemaLatch& schemaLatch(Database& database) override { return database.getSchemaLatch(); }
    uint64_t catalogVersion(Database& database) override { return database.getCatalogVersion(); }
    uint64_t catalogPublishing(Database& database) override { return database.getCatalogPublishing(); }
    void publishCatalog(Database& database, bool begin) override { begin ? database.beginCatalogPublish() : database.endCatalogPublish(); }
    void releaseDroppedStorage(Database& database) override { database.releaseDroppedStorage(); }
    void startBulkLoadEpoch(Database& database, std::optional<uint64_t>& epoch) override;
    uint64_t catalogLsn(Database& database) override { return database.getCatalogLsn(); }
    BufferManagerV& bufferManager(Database& database) override { return *database.getBufferManager(); }
    Checkpointer& checkpointer(Database& database) override { return *database.getCheckpointer(); }
    void createStorageLogic(Database& database) override { database.createStorageLogic(); }
    void openStorage(Database& database) override { database.openStorage(); }
    void compileFunctions(Database& database) override { database.compileFunctions(); }
    void settleDroppedStorage(Database& database) override { database.settleDroppedStorage(); }
};
//---------------------------------------------------------------------------
void DatabaseTransactionHost::startBulkLoadEpoch(Database& database, std::optional<uint64_t>& epoch)
// The record stamps the catalog, which commits with the system transaction
{
    SystemTransaction system(true);
    SchemaAccess::Exclusive::Guard guard(database.writeSchema());
    auto& word = database.getBulkLoadEpoch();
    uint64_t loaded = (word.load() & TransactionManager::epochMask) + 1;
    word.store(loaded | TransactionManager::loadingFlag);
    epoch = loaded;
    if (database.getLog()) {
        auto record = system.transaction().beginLogRecord(LogRecordKind::BulkLoadEpoch, 0);
        SchemaAccess::stampCatalogLsn(guard, record);
    }
    guard.commit(system.commit());
}
//---------------------------------------------------------------------------
/// The one host every database installs
DatabaseTransactionHost databaseTransactionHost;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void installDatabaseLayer()
// Each answer follows the current transaction to its database, so one
// installation serves every database
{
    installTransactionTaskServices();
    BufferManagerV::setCurrentLookup(&currentBufferManager);
    registerWorkerPauseGate(passCheckpointPause);
    TransactionHost::install(databaseTransactionHost);
    registerDatabaseLogRecords();
}
//---------------------------------------------------------------------------
Database::Database()
    : catalog(std::make_unique<Catalog>()), transactionManager(std::make_unique<TransactionManager>(&bulkLoadEpoch)), segmentDirectory(StorageFactory::createSegmentDirectory())
// Empty; the main thread's stack limit is recorded
{
    initStackLimit();
}
//---------------------------------------------------------------------------
Database::Database(Checkpointer* pauseGate)
    : Database()
// Without files
{
    checkpointer = pauseGate;
}
//---------------------------------------------------------------------------
Database::~Database()
// Dropped storage, storage objects, database file, checkpointer, pages, log.
// A database that did not start completely writes neither its database
// file nor pages and keeps its log: recovery finds everything again. The
// log is trimmed only when the database file and every page were written.
{
    if (started && storageOpened) droppedStorage.releaseAll(*this);
    closeStorage();
    bool written = started;
    try {
        if (started) written = writeSchemaFile();
    } catch (const RuntimeException&) {
        // The log failed before the catalog's last change was durable
        written = false;
    }
    catalog.reset();
    destroyCheckpointer();
    if (ownedBufferManager) {
        if (!path.empty() && started) {
            try {
                ownedBufferManager->flushAll();
            } catch (const RuntimeException& error) {
                DatabaseFile::printError({error.what()});
                written = false;
            }
        }
        bufferManager = nullptr;
        ownedBufferManager.reset();
    }
    if (ownedLog) {
        ownedLog->stop(written);
        log = nullptr;
        ownedLog.reset();
    }
    segmentDirectory.reset();
    if (inMemoryScope) {
        inMemoryScope.reset();
        inMemoryDatabaseOpen.store(false);
    }
    transactionManager.reset();
    if (discardCreatedFiles) removeCreatedFiles();
    lockFile.release();
}
//---------------------------------------------------------------------------
void Database::removeCreatedFiles()
// Under the lock, once nothing writes them any more: every file of the path
// but the lock, as fileSetExists counts them
{
    std::error_code error;
    std::filesystem::remove(path, error);
    std::vector<std::filesystem::path> created;
    listSuffixedFiles(path, created);
    for (auto& file : created) std::filesystem::remove(file, error);
}
//---------------------------------------------------------------------------
void Database::acquireLock(const std::string& lockedPath)
// A lock held before is released when the new one cannot be taken
{
    LockFile acquired = LockFile::acquire(lockedPath + ".lock");
    if (!acquired.isLocked()) {
        lockFile.release();
        if (int failure = acquired.getFailure(); failure == ENOENT) {
            std::string directory = std::filesystem::path(lockedPath).parent_path().string();
            throw RuntimeException(sqlstate::UndefinedFile, formatText(sourceMessage(databaseSource, "unable to create {0}.lock: the directory {1} does not exist"), lockedPath, directory.empty() ? std::string(".") : directory));
        } else if (failure) {
            throw RuntimeException(sqlstate::SystemError, formatText(sourceMessage(databaseSource, "unable to open {0}.lock: {1}"), lockedPath, std::strerror(failure)));
        }
        throw RuntimeException(sqlstate::SystemError, formatText(sourceMessage(databaseSource, "unable to acquire flock on {0}.lock (the database is currently opened in another process)"), lockedPath));
    }
    lockFile = std::move(acquired);
}
//---------------------------------------------------------------------------
bool Database::open(const std::string& openedPath)
// Lock, then the files
{
    CatalogLogicFactories::get();
    acquireLock(openedPath);
    return openLocked(openedPath);
}
//---------------------------------------------------------------------------
bool Database::openOrCreate(const std::string& openedPath)
// The lock first, so that no other process creates or opens meanwhile
{
    CatalogLogicFactories::get();
    acquireLock(openedPath);
    if (fileSetExists(openedPath)) return openLocked(openedPath);
    path = openedPath;
    try {
        createStorage(openedPath);
    } catch (...) {
        discardCreatedFiles = true;
        throw;
    }
    return true;
}
//---------------------------------------------------------------------------
bool Database::openLocked(const std::string& openedPath)
// Header and catalog are checked before anything is changed; the
// components follow in a fixed order
{
    InternalSession::requireFactory();
    StorageFactory::require();
    uint64_t fileCatalogLsn = 0, fileEpoch = 0;
    JSONDocument document;
    auto result = DatabaseFile::read(openedPath, fileCatalogLsn, fileEpoch, document);
    if (result != DatabaseFile::ReadResult::Read) {
        DatabaseFile::printError({"unable to open ", openedPath, DatabaseFile::failureSuffix(result)});
        return false;
    }
    auto loaded = std::make_unique<Catalog>();
    try {
        loaded->readJson(document.root());
    } catch (const RuntimeException&) {
        DatabaseFile::printError({"unable to open ", openedPath, DatabaseFile::failureSuffix(DatabaseFile::ReadResult::MalformedSchema)});
        return false;
    } catch (const std::bad_alloc&) {
        // A damaged slot number can ask for more catalog slots than memory holds
        DatabaseFile::printError({"unable to open ", openedPath, ", out of memory reading the schema"});
        return false;
    }
    catalog = std::move(loaded);
    catalogLsn = fileCatalogLsn;
    bulkLoadEpoch.store(fileEpoch);
    path = openedPath;

    ownedLog = std::make_unique<WriteAheadLog>(&logClient, path);
    log = ownedLog.get();
    ownedBufferManager = std::make_unique<BufferManagerV>(this, BufferManagerV::State::Recovering, 0);
    bufferManager = ownedBufferManager.get();
    bufferManager->setDurabilityWaiter(log);
    {
        std::lock_guard lock(checkpointerMutex);
        ownedCheckpointer = std::make_unique<Checkpointer>(bufferManager, log);
        checkpointer = ownedCheckpointer.get();
    }
    if (!bufferManager->openFile(path + ".pages")) throw RuntimeException(sqlstate::SystemError, formatText(sourceMessage(databaseSource, "unable to open {0}.pages"), path));
    started = recoverLog();
    if (!started) {
        // A control file or log file that cannot be read or continued
        DatabaseFile::printError({"unable to open ", openedPath, ", write-ahead log cannot be recovered"});
        return false;
    }
    if (ContinuousViewBuilder builder = continuousViewBuilder.load()) builder(*this);
    return true;
}
//---------------------------------------------------------------------------
bool Database::recoverLog()
// Replay, start-up passes, undo, checkpointer
{
    return log->recover(*this);
}
//---------------------------------------------------------------------------
void Database::create(const std::string& createdPath)
// The path is taken only with the lock: a database refused by the lock
// must not rewrite the holder's database file when it is destroyed
{
    CatalogLogicFactories::get();
    acquireLock(createdPath);
    path = createdPath;
    createStorage(createdPath);
}
//---------------------------------------------------------------------------
void Database::createInMemory()
// Its files live under the in-memory directory; the database has no path
{
    CatalogLogicFactories::get();
    if (inMemoryDatabaseOpen.exchange(true)) throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(databaseSource, "Opening two in-memory databases for testing is currently unsupported"));
    try {
        inMemoryScope = InMemoryFileRegistry::addDirectory(InMemoryFileRegistry::databasePrefix);
    } catch (...) {
        inMemoryDatabaseOpen.store(false);
        throw;
    }
    createStorage(inMemoryPath);
}
//---------------------------------------------------------------------------
void Database::createStorage(const std::string& logPath)
// Log with its writer, buffer manager, page file, checkpointer, content
{
    InternalSession::requireFactory();
    StorageFactory::require();
    ownedLog = std::make_unique<WriteAheadLog>(&logClient, logPath);
    log = ownedLog.get();
    if (!log->create()) throw RuntimeException(sqlstate::SystemError, formatText(sourceMessage(databaseSource, "unable to create {0}.wal"), logPath));
    log->startWriter();
    ownedBufferManager = std::make_unique<BufferManagerV>(this, BufferManagerV::State::Normal, 0);
    bufferManager = ownedBufferManager.get();
    bufferManager->setDurabilityWaiter(log);
    if (!bufferManager->createFile(logPath + ".pages", initialPageFileLength)) throw RuntimeException(sqlstate::SystemError, formatText(sourceMessage(databaseSource, "unable to open {0}.pages"), logPath));
    {
        std::lock_guard lock(checkpointerMutex);
        ownedCheckpointer = std::make_unique<Checkpointer>(bufferManager, log);
        checkpointer = ownedCheckpointer.get();
    }
    checkpointer->start();
    writeInitialContent();
    // Tables created from now on get their storage objects from the statements
    storageOpened = true;
    started = true;
}
//---------------------------------------------------------------------------
void Database::writeInitialContent()
// The allocator's initial state, the directory, the default catalog
// committed with a record of kind 15, all in one transaction
{
    InternalSession session;
    Transaction transaction(this, session.get());
    TransactionContextScope scope(&transaction);
    transaction.startStatement();
    transaction.ensureSchemaLock();
    pageAllocator.initialize(false);
    getSegmentDirectory().open(*this, false);
    {
        SchemaAccess::Exclusive::Guard guard(writeSchema());
        catalog->createDefaults();
        auto record = transaction.beginLogRecord(LogRecordKind::CatalogInit, 0);
        guard.commitLogged(record);
    }
    transaction.commitIfActive();
}
//---------------------------------------------------------------------------
bool Database::createFileSet(const std::string& createdPath)
// An empty catalog and two zero pages; no log
{
    Catalog empty;
    if (!DatabaseFile::replace(createdPath, createdPath + ".tmpschema", DatabaseFile::build(0, 0, empty))) return false;
    std::string temporaryPages = createdPath + ".tmppages";
    PageLoggedFile pages(false);
    if (!pages.create(temporaryPages, initialPageFileLength) || !pages.close()) {
        DatabaseFile::printError({"unable to write ", temporaryPages});
        return false;
    }
    if (!DatabaseFile::moveDurably(temporaryPages, createdPath + ".pages")) {
        DatabaseFile::printError({"unable to move ", temporaryPages, " into ", createdPath, ".pages"});
        return false;
    }
    return true;
}
//---------------------------------------------------------------------------
bool Database::writeSchemaFile()
// The catalog's last change is durable before the file that holds it
// replaces the old one. The temporary is written and synced while the log
// writer makes the change durable. The log holds the change until the
// directory is synced (WriteAheadLog::removeFilesBelow), so replacing a file
// needs no directory sync of its own; the first file of a new database does,
// since no log brings back a database file that is missing.
{
    if (path.empty()) return true;
    std::string temporary = path + ".tmpschema";
    if (!DatabaseFile::writeTemporary(temporary, DatabaseFile::build(catalogLsn, bulkLoadEpoch.load(), *catalog))) return false;
    if (log) log->waitDurable(catalogFlushTicket);
    return DatabaseFile::install(temporary, path, !log || !DatabaseFile::exists(path));
}
//---------------------------------------------------------------------------
void Database::destroyCheckpointer()
// Out of reach of the log writer first, then stopped and joined
{
    std::unique_ptr<Checkpointer> retired;
    {
        std::lock_guard lock(checkpointerMutex);
        retired = std::move(ownedCheckpointer);
        if (retired) checkpointer = nullptr;
    }
    if (retired) retired->stop();
}
//---------------------------------------------------------------------------
void Database::installBufferManager(std::unique_ptr<BufferManagerV> manager)
// The root references are reset while the old frames still exist
{
    destroyCheckpointer();
    if (ownedBufferManager && !path.empty()) ownedBufferManager->flushAll();
    rootPage.store(PageReference::unswizzled(DatabaseRootPageOwner::pageId));
    pageAllocator.reset();
    if (segmentDirectory) segmentDirectory->close();
    ownedBufferManager.reset();
    if (ownedLog) {
        ownedLog->stop();
        ownedLog.reset();
    }
    log = nullptr;
    ownedBufferManager = std::move(manager);
    bufferManager = ownedBufferManager.get();
}
//---------------------------------------------------------------------------
void Database::installStorage(std::unique_ptr<BufferManagerV> manager, std::unique_ptr<WriteAheadLog> writeAheadLog, std::unique_ptr<Checkpointer> newCheckpointer)
// The checkpointer is not started
{
    installBufferManager(std::move(manager));
    ownedLog = std::move(writeAheadLog);
    log = ownedLog.get();
    if (bufferManager) bufferManager->setDurabilityWaiter(log);
    {
        std::lock_guard lock(checkpointerMutex);
        ownedCheckpointer = std::move(newCheckpointer);
        checkpointer = ownedCheckpointer.get();
    }
    if (!log->create()) throw RuntimeException(sqlstate::SystemError, formatText(sourceMessage(databaseSource, "unable to create {0}.wal"), log->getPath()));
    log->startWriter();
}
//---------------------------------------------------------------------------
PageId Database::allocatePageId(unsigned sizeClass)
// The allocator logs it
{
    return pageAllocator.allocatePageId(sizeClass);
}
//---------------------------------------------------------------------------
PageId Database::allocatePublishedPage(ExclusiveGuard& guard, PageReference& parent, PageOwner* owner, unsigned sizeClass)
// Through the allocator
{
    return pageAllocator.allocatePublishedPage(guard, parent, owner, sizeClass);
}
//---------------------------------------------------------------------------
PageId Database::allocateSegmentRoot(uint64_t objectKey, uint32_t partition, ExclusiveGuard& guard, PageReference& root, PageOwner* owner, unsigned sizeClass)
// The page waits in a holder until it is registered; a failure hands its
// frame to the pool
{
    PageReference holder;
    PageId pageId = pageAllocator.allocatePublishedPage(guard, holder, owner, sizeClass);
    try {
        registerSegment(objectKey, partition, pageId);
    } catch (...) {
        guard.release();
        detachSegmentRoot(holder);
        throw;
    }
    root.moveFrom(holder);
    return pageId;
}
//---------------------------------------------------------------------------
ExclusiveGuardPair Database::allocateLoggedPage(ExclusiveGuard& guard, PageReference& parent, PageOwner* owner, unsigned sizeClass)
// Through the allocator
{
    return pageAllocator.allocatePage(guard, parent, owner, sizeClass);
}
//---------------------------------------------------------------------------
ExclusiveGuardPair Database::freePage(PageReference& parent, ExclusiveGuard& guard)
// Through the allocator
{
    return pageAllocator.freePage(parent, guard);
}
//---------------------------------------------------------------------------
ExclusiveGuardPair Database::freePageOrSetAside(PageReference& parent, ExclusiveGuard& guard, std::exception_ptr& failure)
// freePage leaves the page unchanged when it fails
{
    try {
        return pageAllocator.freePage(parent, guard);
    } catch (...) {
        failure = std::current_exception();
        return ExclusiveGuardPair(ExclusiveGuard(), std::move(guard));
    }
}
//---------------------------------------------------------------------------
ExclusiveGuardPair Database::freePageAt(PageReference& parent)
// Through the allocator
{
    return pageAllocator.freePageAt(parent);
}
//---------------------------------------------------------------------------
void Database::registerSegment(uint64_t objectKey, uint32_t partition, PageId rootPageId)
// Into the directory
{
    getSegmentDirectory().insert(objectKey, partition, rootPageId);
}
//---------------------------------------------------------------------------
void Database::segmentRoot(uint64_t objectKey, uint32_t partition, PageReference& root)
// Unswizzled; 1 when nothing is registered
{
    root.store(PageReference::unswizzled(getSegmentDirectory().findRoot(objectKey, partition)));
}
//---------------------------------------------------------------------------
std::vector<uint32_t> Database::listSegments(uint64_t objectKey)
// From the directory
{
    return getSegmentDirectory().listPartitions(objectKey);
}
//---------------------------------------------------------------------------
void Database::detachSegmentRoot(PageReference& root)
// A root frame without a pool means the pool is gone already
{
    if (bufferManager)
        bufferManager->detachReference(root);
    else
        root.store(0);
}
//---------------------------------------------------------------------------
void Database::segmentUnregistered(uint64_t objectKey, uint32_t partition, PageId rootPageId)
// Index partitions, paged partitions and relations of the older paged
// format hold their roots; a root that is still the registered page and was
// never fixed goes
{
    uint32_t objectClass = static_cast<uint32_t>(objectKey), indexNumber = static_cast<uint32_t>(objectKey >> 32);
    if (objectClass == 0 && indexNumber < tableStorage.size() && tableStorage.at(indexNumber)) {
        StorageFactory::relations().rootUnregistered(static_cast<Relation*>(tableStorage.at(indexNumber)), partition, rootPageId);
        return;
    }
    if (objectClass != 1 || indexNumber >= indexStorage.size()) return;
    if (PartitionedIndex* index = lookupIndexStorage(indexNumber)) StorageFactory::indexes().rootUnregistered(index, partition, rootPageId);
}
//---------------------------------------------------------------------------
SegmentDirectory& Database::getSegmentDirectory()
// Made with the database when the index layer's services were installed
{
    if (!segmentDirectory) StorageFactory::raiseNotInstalled();
    return *segmentDirectory;
}
//---------------------------------------------------------------------------
Relation* Database::lookupStorage(uint64_t tableObjectId)
// By the kind in the low half; the slot is the high half
{
    uint32_t kind = static_cast<uint32_t>(tableObjectId);
    uint64_t slot = tableObjectId >> 32;
    switch (kind) {
        case 0:
        case 2:
        case 3: return static_cast<Relation*>(tableStorage.at(slot));
        case 4: return static_cast<Relation*>(continuousViewStorage.at(slot));
        default: throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(databaseSource, "tried to access relation for invalid table type {0}"), kind));
    }
}
//---------------------------------------------------------------------------
PartitionedIndex* Database::lookupIndexStorage(uint32_t indexNumber)
// The index's slot
{
    return static_cast<PartitionedIndex*>(indexStorage.at(indexNumber));
}
//---------------------------------------------------------------------------
Relation* Database::lookupVisibleStorage(TableObjectId id)
// System tables belong to no transaction; a table object seen deleted
// concurrently was there when the transaction started
{
    if (id.kind() != TableObjectKind::SystemTable) {
        const CatalogTableObject& object = catalog->tableObject(id);
        Visibility seen = catalog->visibility(object);
        if (seen != Visibility::Visible && seen != Visibility::DeletedConcurrently) throw RuntimeException(sqlstate::UndefinedTable, formatText(sourceMessage(databaseSource, "relation \"{0}\" does not exist"), object.name));
        SegmentedVector& storage = id.kind() == TableObjectKind::ContinuousView ? continuousViewStorage : tableStorage;
        if (id.index() >= storage.size() || !storage.at(id.index())) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(databaseSource, "relation \"{0}\" has no storage"), object.name));
    }
    return lookupStorage(id.value);
}
//---------------------------------------------------------------------------
PartitionedIndex* Database::lookupVisibleIndexStorage(uint32_t indexNumber)
// The analysis chose only indexes its snapshot saw; one gone since then was
// dropped concurrently, so the statement may succeed when run again
{
    const CatalogIndex& index = catalog->indexes.at(indexNumber);
    Visibility seen = catalog->visibility(index);
    if (seen != Visibility::Visible && seen != Visibility::DeletedConcurrently) throw RuntimeException(sqlstate::SerializationFailure, formatText(sourceMessage(databaseSource, "index \"{0}\" modified by concurrent transaction"), index.name));
    if (indexNumber >= indexStorage.size() || !indexStorage.at(indexNumber)) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(databaseSource, "index \"{0}\" has no run-time index"), index.name));
    return lookupIndexStorage(indexNumber);
}
//---------------------------------------------------------------------------
template <typename F>
void Database::runPass(F&& pass)
// A transaction of its own, current on the calling thread
{
    InternalSession session;
    Transaction transaction(this, session.get());
    TransactionContextScope scope(&transaction);
    transaction.startStatement();
    pass();
    transaction.commitIfActive();
}
//---------------------------------------------------------------------------
void Database::createStorageLogic()
// The logic of every index and table in slot order; a new logic replaces
// an older one. A continuous view restarts empty: its builder makes its
// logic and relation anew.
{
    const CatalogLogicFactories& factories = CatalogLogicFactories::get();
    runPass([this, &factories] {
        // CREATE INDEX lists its index in its table only once the index is
        // usable, after the database file was written; a file written then
        // and a crash leave the listing to the start
        catalog->indexes.forEach([this](uint32_t slot, CatalogIndex& index) {
            if (!index.isVisible()) return;
            auto& references = catalog->tables.at(index.tableId).indexes;
            if (std::none_of(references.begin(), references.end(), [slot](const IndexReference& reference) { return reference.id == slot; })) references.push_back(IndexReference{IndexReferenceKind::User, slot});
        });
        catalog->indexes.forEach([this, &factories](uint32_t slot, CatalogIndex& index) {
            auto logic = factories.createIndexLogic(index.method, slot);
            logic->prepare(catalog->tables.at(index.tableId), index);
            index.logic = std::move(logic);
        });
        catalog->tables.forEach([&factories](uint32_t slot, CatalogTable& table) {
            auto logic = factories.createRelationLogic(table.storage, TableObjectId::ofTable(table.storage, slot));
            logic->prepare(table);
            table.logic = std::move(logic);
        });
    });
}
//---------------------------------------------------------------------------
void Database::openStorage()
// Allocator and directory of the existing database, then the storage objects
// of tables with their statistics, then the run-time indexes with their
// partitions
{
    runPass([this] {
        pageAllocator.initialize(true);
        getSegmentDirectory().open(*this, true);
        catalog->tables.forEach([this](uint32_t slot, CatalogTable& table) {
            if (table.isVisible() || DroppedStorage::tableHasTrees(*this, slot)) openRelation(tableStorage, slot, table, true);
        });
        catalog->indexes.forEach([this](uint32_t slot, CatalogIndex& index) {
            if (index.isVisible() || DroppedStorage::indexHasTrees(*this, slot)) openIndex(slot, index, true);
        });
    });
    storageOpened = true;
}
//---------------------------------------------------------------------------
void Database::settleDroppedStorage()
// Its own transactions
{
    DroppedStorage::settle(*this);
}
//---------------------------------------------------------------------------
void Database::releaseDroppedStorage()
// Only while the storage objects are open
{
    if (storageOpened) droppedStorage.releaseDue(*this);
}
//---------------------------------------------------------------------------
void Database::createTableStorage(uint32_t slot, CatalogTable& table)
// The logic first, then a relation without data
{
    auto logic = CatalogLogicFactories::get().createRelationLogic(table.storage, TableObjectId::ofTable(table.storage, slot));
    logic->prepare(table);
    table.logic = std::move(logic);
    openRelation(tableStorage, slot, table, false);
}
//---------------------------------------------------------------------------
void Database::openIndex(uint32_t slot, CatalogIndex& index, bool openExisting)
// The index's logic creates it; the slot is set once the index is complete
{
    PartitionedIndex* runtimeIndex = index.logic->createIndex(*this, openExisting);
    indexStorage.growTo(slot);
    indexStorage.at(slot) = runtimeIndex;
}
//---------------------------------------------------------------------------
void Database::closeIndex(uint32_t slot, IndexLogic* logic)
// The slot is cleared before the index goes, so no lookup finds it half destroyed
{
    if (!logic || slot >= indexStorage.size() || !indexStorage.at(slot)) return;
    auto* runtimeIndex = static_cast<PartitionedIndex*>(indexStorage.at(slot));
    indexStorage.at(slot) = nullptr;
    logic->destroyIndex(runtimeIndex);
}
//---------------------------------------------------------------------------
void Database::closeRelation(SegmentedVector& storage, uint32_t slot, CatalogRelationLogic* logic)
// As closeIndex
{
    if (!logic || slot >= storage.size() || !storage.at(slot)) return;
    auto* relation = static_cast<Relation*>(storage.at(slot));
    storage.at(slot) = nullptr;
    logic->closeStorage(relation);
}
//---------------------------------------------------------------------------
void Database::openRelation(SegmentedVector& storage, uint32_t slot, CatalogTableObject& object, bool openExisting)
// A new sample stamped now, filled by the open, becomes the object's statistics
{
    auto sample = StorageFactory::relations().createSample(monotonicNanos());
    Relation* relation = object.logic->openStorage(*this, openExisting, sample.get());
    object.statistics.store(std::move(sample));
    while (storage.size() <= slot) storage.append();
    storage.at(slot) = relation;
}
//---------------------------------------------------------------------------
void Database::installContinuousViewBuilder(ContinuousViewBuilder builder)
// Replaces the one installed before
{
    continuousViewBuilder.store(builder);
}
//---------------------------------------------------------------------------
void Database::compileFunctions()
// Every function gets a new handler of its language, which validates its
// definition. A definition that fails (a table of its body was dropped)
// keeps its handler and reports the error where it is called again: one
// broken function must not keep the database from opening. A dropped or
// rolled-back function stays in the catalog without a handler.
{
    runPass([this] {
        catalog->functions.forEach([](uint32_t, CatalogFunction& function) {
            if (!function.isVisible()) return;
            auto handler = UDFLanguages::createHandler(function.properties.language);
            if (handler) {
                try {
                    handler->validate(function.properties);
                } catch (const std::exception& error) {
                    std::cerr << "function " << function.name << " is invalid: " << error.what() << std::endl;
                }
            }
            function.languageHandler = std::move(handler);
        });
    });
}
//---------------------------------------------------------------------------
void Database::closeStorage()
// Only after the start-up passes opened the storage objects: tables refresh
// their statistics first, then every relation and index is closed by its logic
{
    if (!storageOpened) return;
    storageOpened = false;
    // The relations are closed all the same when a sample cannot be saved:
    // a stale sample only costs a rescan at the next open
    try {
        runPass([this] {
            catalog->tables.forEach([this](uint32_t slot, CatalogTable& table) {
                // A deleted table gets no sample: its files are to go
                if (!table.isVisible() || !table.logic || slot >= tableStorage.size() || !tableStorage.at(slot)) return;
                uint64_t now = 0;
                try {
                    table.getStatistics(*this, now, true);
                } catch (const std::exception& error) {
                    std::cerr << "unable to save the statistics of table " << table.name << ": " << error.what() << std::endl;
                }
            });
        });
    } catch (const std::exception& error) {
        std::cerr << "unable to save the statistics of the tables: " << error.what() << std::endl;
    }
    catalog->tables.forEach([this](uint32_t slot, CatalogTable& table) { closeRelation(tableStorage, slot, table.logic.get()); });
    // A view's program may still refer to its relation: the state goes first
    catalog->continuousViews.forEach([this](uint32_t slot, CatalogContinuousView& view) {
        view.releaseViewState();
        closeRelation(continuousViewStorage, slot, view.logic.get());
    });
    catalog->indexes.forEach([this](uint32_t slot, CatalogIndex& index) { closeIndex(slot, index.logic.get()); });
}
//---------------------------------------------------------------------------
void Database::notifyDurable(uint64_t flushedCycle)
// Wakes the committers of the cycle
{
    transactionManager->notifyDurable(flushedCycle);
}
//---------------------------------------------------------------------------
void Database::notifyLogFailed()
// Wakes every committer
{
    transactionManager->notifyLogFailed();
}
//---------------------------------------------------------------------------
uint64_t Database::oldestActiveLogPosition()
// The transaction manager's horizon
{
    return transactionManager->oldestActiveLogPosition();
}
//---------------------------------------------------------------------------
void Database::addCheckpointWork(uint64_t passes)
// Under the mutex that keeps the checkpointer alive meanwhile
{
    std::lock_guard lock(checkpointerMutex);
    if (checkpointer) checkpointer->requestPasses(passes);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
