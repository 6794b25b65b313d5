#include "rts/database/DroppedStorage.hpp"
#include "infra/osdep/FileSystemCalls.hpp"
#include "infra/osdep/SimpleFile.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/buffer/PageReference.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/CatalogRelationLogic.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/DatabaseFile.hpp"
#include "rts/database/IndexLogic.hpp"
#include "rts/database/SegmentDirectory.hpp"
#include "rts/database/StorageFactory.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/SystemTransaction.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/TransactionManager.hpp"
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The page formats of trees: B-tree nodes, paged partitions, the older paged format
enum class TreeFormat : uint32_t { BTree = 0, Paged = 1, PagedOld = 2, None = 3 };
/// The page kind of a tree format
PageOwner* treeOwner(TreeFormat format)
// From the layer of the format
{
    switch (format) {
        case TreeFormat::BTree: return StorageFactory::indexes().treeOwner;
        case TreeFormat::Paged: return StorageFactory::relations().pagedTreeOwner;
        default: return StorageFactory::relations().pagedOldTreeOwner;
    }
}
/// The tree format of a table's storage kind
TreeFormat treeFormatOf(StorageKind storageKind)
// The paged formats have trees
{
    switch (storageKind) {
        case StorageKind::Paged: return TreeFormat::Paged;
        case StorageKind::PagedOld: return TreeFormat::PagedOld;
        default: return TreeFormat::None;
    }
}
//---------------------------------------------------------------------------
/// The segment id of a table's page trees
uint64_t tableSegment(uint32_t slot) { return uint64_t(slot) << 32; }
/// The segment id of an index's page trees
uint64_t indexSegment(uint32_t slot) { return (uint64_t(slot) << 32) | 1; }
/// The segment id of the trees of a format being freed (segment kind 2),
/// whose entries (partition 0) name their roots
uint64_t releasedSegment(TreeFormat format) { return (uint64_t(format) << 32) | 2; }
//---------------------------------------------------------------------------
/// Frees a tree registered as being freed: the pages below the root one by
/// one, then the root and its entry in one system transaction
void freeReleasedTree(Database& database, TreeFormat format, PageId rootPageId)
// A failure leaves the root frame to the pool, not to the local reference
{
    struct Root {
        Database& database;
        PageReference reference;
        ~Root() {
            if (PageReference::holdsFrame(reference.load())) database.detachSegmentRoot(reference);
        }
    } root{database, PageReference(PageReference::unswizzled(rootPageId))};
    PageOwner* owner = treeOwner(format);
    ExclusiveGuard guard;
    fixExclusive(root.reference, guard, owner);
    database.getPageAllocator().freeDescendants(guard, owner);
    SystemTransaction system;
    ExclusiveGuard entry = database.getSegmentDirectory().remove(releasedSegment(format), 0, rootPageId);
    // Without the root page the directory is whole: a failed free commits too
    std::exception_ptr failure;
    auto freed = database.freePageOrSetAside(root.reference, guard, failure);
    uint64_t ticket = system.commit();
    freed.releaseModified(ticket);
    entry.releaseModified(ticket);
    if (failure) std::rethrow_exception(failure);
}
//---------------------------------------------------------------------------
/// The files a table object may have next to the database file: data file,
/// string file, sample file
std::vector<std::string> tableFiles(const std::string& databasePath, uint64_t tableObjectId)
// Whatever the format; most have some of them only
{
    return {DatabaseFile::tableFilePath(databasePath, tableObjectId, ".data"), DatabaseFile::tableFilePath(databasePath, tableObjectId, "s.data"), DatabaseFile::tableFilePath(databasePath, tableObjectId, ".sample")};
}
//---------------------------------------------------------------------------
/// Runs a function in a statement of a transaction of its own, current on
/// the calling thread, and commits it
template <typename F>
void inOwnTransaction(Database& database, F&& function)
// Single-threaded: it registers in the thread's own list
{
    Transaction transaction(&database, nullptr, true);
    TransactionContextScope scope(&transaction);
    transaction.startStatement();
    try {
        function();
    } catch (...) {
        transaction.abortStatement();
        throw;
    }
    transaction.commitIfActive();
}
//---------------------------------------------------------------------------
/// Parses a table file name of the database, the part after "P.":
/// <kind>_<index> followed by ".data", "s.data", ".sample" or a sample's
/// temporary ".sample.<digits>" (then temporary is set); false for any
/// other name
bool parseTableFileName(std::string_view name, uint32_t& kind, uint32_t& index, bool& temporary)
// Decimal numbers without signs
{
    temporary = false;
    auto number = [&](uint32_t& value) {
        auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value);
        if (error != std::errc() || end == name.data() || name.front() == '+') return false;
        name.remove_prefix(static_cast<size_t>(end - name.data()));
        return true;
    };
    if (!number(kind) || !name.starts_with('_')) return false;
    name.remove_prefix(1);
    if (!number(index)) return false;
    if (name == ".data" || name == "s.data" || name == ".sample") return true;
    if (!name.starts_with(".sample.") || name.size() == 8) return false;
    temporary = name.find_first_not_of("0123456789", 8) == std::string_view::npos;
    return temporary;
}
//---------------------------------------------------------------------------
/// Removes the files of a relation next to the database file, if any, and
/// makes the removals durable with one sync of their directory
void removeTableFiles(Database& database, const CatalogRelationLogic& logic)
// Files already gone are passed over
{
    const std::string& path = database.getPath();
    if (path.empty()) return;
    auto& calls = FileSystemCalls::current();
    int directory = -1;
    std::string failure;
    for (auto& file : tableFiles(path, logic.getTableObjectIdValue())) {
        if (!DatabaseFile::exists(file)) continue;
        if (directory < 0 && (directory = openDirectoryOf(path)) < 0) throw RuntimeException(sqlstate::SystemError, "unable to remove " + file);
        if (calls.unlinkat(directory, fileNameOf(file).c_str(), 0)) {
            perror("unlinkat");
            failure = file;
            break;
        }
    }
    if (directory < 0) return;
    if (failure.empty() && calls.fsync(directory)) {
        perror("fsync");
        failure = directoryOf(path);
    }
    calls.close(directory);
    if (!failure.empty()) throw RuntimeException(sqlstate::SystemError, "unable to remove " + failure);
}
//---------------------------------------------------------------------------
/// Removes the table files next to the database file whose table object is
/// not a live table of the catalog: of tables and streams that are deleted
/// or unknown, and of continuous views, which no restart keeps; and the
/// temporary sample files of any table, which only a write cut short
/// leaves. Names of other kinds are left alone.
void removeStrayTableFiles(Database& database)
// Every entry of the directory with the database's prefix
{
    const std::string& path = database.getPath();
    const Catalog& catalog = *database.getCatalog();
    std::string prefix = fileNameOf(path) + ".";
    std::vector<std::string> stray;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(directoryOf(path), error), end; !error && entry != end; entry.increment(error)) {
        std::string name = entry->path().filename().string();
        uint32_t kind, index;
        bool temporary;
        if (!name.starts_with(prefix) || !parseTableFileName(std::string_view(name).substr(prefix.size()), kind, index, temporary)) continue;
        auto objectKind = static_cast<TableObjectKind>(kind);
        if (objectKind != TableObjectKind::Table && objectKind != TableObjectKind::Stream && objectKind != TableObjectKind::ContinuousView) continue;
        const CatalogTable* table = objectKind == TableObjectKind::ContinuousView ? nullptr : catalog.tables.find(index);
        if (table && table->isVisible() && !temporary) continue;
        stray.push_back(directoryOf(path) + "/" + name);
    }
    if (error) std::cerr << "unable to list the files of " << path << ": " << error.message() << std::endl;
    for (auto& file : stray)
        if (!SimpleFile::remove(file)) std::cerr << "unable to remove " << file << std::endl;
}
//---------------------------------------------------------------------------
/// The objects of a drop until the transaction that frees them ends
struct PendingDrop {
    /// The database
    Database* database;
    /// The objects
    DroppedStorage::Drop storage;
    /// The outcome that frees them
    bool committed;
};
//---------------------------------------------------------------------------
/// The end action of a transaction that drops or creates objects: the
/// outcome that frees them hands them to the database
void pendingDropEnded(void* context, bool committed)
// The context is owned here
{
    std::unique_ptr<PendingDrop> pending(static_cast<PendingDrop*>(context));
    if (committed == pending->committed) pending->database->getDroppedStorage().add(*pending->database, std::move(pending->storage));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
DroppedStorage::DroppedStorage() = default;
//---------------------------------------------------------------------------
DroppedStorage::~DroppedStorage() = default;
//---------------------------------------------------------------------------
void DroppedStorage::add(Database& database, Drop drop)
// The first step ends once the transactions registered before the drop's
// commit was published have ended
{
    drop.retireId = database.getTransactionManager().getNextTransactionId();
    drop.plansInvalidated = false;
    std::lock_guard lock(mutex);
    drops.push_back(std::move(drop));
    waiting.store(true);
}
//---------------------------------------------------------------------------
void DroppedStorage::addAtTransactionEnd(Database& database, Drop drop, bool committed)
// The end action owns the objects from here on
{
    if (drop.tables.empty() && drop.indexes.empty() && drop.continuousViews.empty()) return;
    auto pending = std::make_unique<PendingDrop>(PendingDrop{&database, std::move(drop), committed});
    currentTransaction()->addEndAction({&pendingDropEnded, pending.get()});
    pending.release();
}
//---------------------------------------------------------------------------
std::optional<DroppedStorage::Drop> DroppedStorage::takeDue(Database& database, bool all)
// The catalog version advances before the second step's id is read: a
// transaction with a higher id reads the new version before it runs a plan
{
    std::lock_guard lock(mutex);
    TransactionManager& manager = database.getTransactionManager();
    for (auto drop = drops.begin(); drop != drops.end(); ++drop) {
        if (!all) {
            if (manager.oldestUnfinishedId() < drop->retireId) continue;
            if (!drop->plansInvalidated) {
                database.advanceCatalogVersion();
                drop->plansInvalidated = true;
                drop->retireId = manager.getNextTransactionId();
                if (manager.oldestUnfinishedId() < drop->retireId) continue;
            }
        }
        Drop taken = std::move(*drop);
        drops.erase(drop);
        waiting.store(!drops.empty());
        return taken;
    }
    return std::nullopt;
}
//---------------------------------------------------------------------------
void DroppedStorage::releaseDue(Database& database)
// A drop that becomes due while another thread releases is found by that
// thread's check after it stopped releasing
{
    while (waiting.load()) {
        bool idle = false;
        if (!releasing.compare_exchange_strong(idle, true)) return;
        bool released = false;
        while (auto drop = takeDue(database, false)) {
            release(database, *drop);
            released = true;
        }
        releasing.store(false);
        if (!released) {
            std::lock_guard lock(mutex);
            uint64_t oldest = database.getTransactionManager().oldestUnfinishedId();
            if (std::none_of(drops.begin(), drops.end(), [&](const Drop& drop) { return oldest >= drop.retireId; })) return;
        }
    }
}
//---------------------------------------------------------------------------
void DroppedStorage::releaseAll(Database& database)
// Nothing can read the objects any more
{
    while (auto drop = takeDue(database, true)) release(database, *drop);
}
//---------------------------------------------------------------------------
void DroppedStorage::release(Database& database, Drop& drop)
// Everything logged so far becomes durable first: the drop's commit, since
// a crash before it undoes the drop, whose objects then still need their
// data; and the end of every transaction that may have written to them,
// whose undo would need them too
{
    try {
        if (WriteAheadLog* log = database.getLog()) log->waitDurable(log->currentTicket());
        inOwnTransaction(database, [&] {
            for (uint32_t slot : drop.continuousViews) releaseContinuousView(database, slot);
            for (auto& [slot, logic] : drop.indexes) releaseIndex(database, slot, *logic);
            for (auto& [slot, logic] : drop.tables) releaseTable(database, slot, *logic);
            releaseObjectState(database, drop);
        });
    } catch (const RuntimeException& error) {
        std::cerr << "unable to release the storage of dropped objects, which the next start releases: " << error.what() << std::endl;
    }
}
//---------------------------------------------------------------------------
void DroppedStorage::releaseObjectState(Database& database, Drop& drop)
// The catalog keeps the objects of dropped tables, indexes and continuous
// views; their samples and logic objects served only their storage, and
// nothing reads them any more. Under the shared latch, which keeps the
// slot arrays from growing meanwhile.
{
    auto access = database.readSchema();
    Catalog& catalog = *access.getCatalog();
    for (auto& [slot, logic] : drop.tables)
        if (CatalogTable* table = catalog.tables.find(slot)) {
            table->statistics.store(nullptr);
            if (table->logic.get() == logic) table->logic.reset();
        }
    for (auto& [slot, logic] : drop.indexes)
        if (CatalogIndex* index = catalog.indexes.find(slot); index && index->logic.get() == logic) index->logic.reset();
    for (uint32_t slot : drop.continuousViews)
        if (CatalogContinuousView* view = catalog.continuousViews.find(slot)) {
            view->statistics.store(nullptr);
            view->logic.reset();
        }
}
//---------------------------------------------------------------------------
void DroppedStorage::releaseTrees(Database& database, uint64_t segmentId, uint32_t format)
// Per partition: its entry moves to the trees being freed, so that no start
// opens the partition of a tree that a crash left half freed, then the tree
// is freed. The new entry is published before the old one goes with the
// commit: a crash in between undoes it.
{
    SegmentDirectory& directory = database.getSegmentDirectory();
    auto treeFormat = static_cast<TreeFormat>(format);
    for (uint32_t partition : database.listSegments(segmentId)) {
        PageId rootPageId = directory.findRoot(segmentId, partition);
        if (!rootPageId) continue;
        {
            SystemTransaction system;
            directory.insert(releasedSegment(treeFormat), 0, rootPageId);
            ExclusiveGuard entry = directory.remove(segmentId, partition, rootPageId);
            entry.releaseModified(system.commit());
        }
        freeReleasedTree(database, treeFormat, rootPageId);
    }
}
//---------------------------------------------------------------------------
void DroppedStorage::releaseTable(Database& database, uint32_t slot, CatalogRelationLogic& logic)
// The relation goes first: it maps the files and names the roots
{
    database.closeRelation(database.getTableStorage(), slot, &logic);
    removeTableFiles(database, logic);
    if (TreeFormat format = treeFormatOf(logic.getStorageKind()); format != TreeFormat::None) releaseTrees(database, tableSegment(slot), static_cast<uint32_t>(format));
}
//---------------------------------------------------------------------------
void DroppedStorage::releaseContinuousView(Database& database, uint32_t slot)
// The callbacks go first: taking them waits for the inserts running them,
// after which nothing reaches the state but compiled plans, which no
// transaction runs any more. The state goes before the relation: its
// program's clean-up releases the writer of that relation
{
    auto access = database.readSchema();
    Catalog& catalog = *access.getCatalog();
    CatalogContinuousView* view = catalog.continuousViews.find(slot);
    if (!view) return;
    for (uint32_t stream : view->relationIds)
        if (CatalogTable* table = catalog.tables.find(stream); table && table->logic) table->logic->removeInsertCallbacks(slot);
    view->releaseViewState();
    if (view->logic) {
        database.closeRelation(database.getContinuousViewStorage(), slot, view->logic.get());
        removeTableFiles(database, *view->logic);
    }
}
//---------------------------------------------------------------------------
void DroppedStorage::releaseIndex(Database& database, uint32_t slot, IndexLogic& logic)
// The run-time index goes first: its partitions name the roots. The
// compiled key functions go with it; the pages need none of them.
{
    database.closeIndex(slot, &logic);
    logic.releaseCode();
    releaseTrees(database, indexSegment(slot), static_cast<uint32_t>(TreeFormat::BTree));
}
//---------------------------------------------------------------------------
bool DroppedStorage::tableHasTrees(Database& database, uint32_t slot)
// A partition in the segment directory
{
    return !database.listSegments(tableSegment(slot)).empty();
}
//---------------------------------------------------------------------------
bool DroppedStorage::indexHasTrees(Database& database, uint32_t slot)
// A partition in the segment directory
{
    return !database.listSegments(indexSegment(slot)).empty();
}
//---------------------------------------------------------------------------
bool DroppedStorage::tableRemains(Database& database, uint32_t slot, const CatalogRelationLogic& logic)
// A page tree or a file
{
    if (tableHasTrees(database, slot)) return true;
    if (database.getPath().empty()) return false;
    auto files = tableFiles(database.getPath(), logic.getTableObjectIdValue());
    return std::any_of(files.begin(), files.end(), [](const std::string& file) { return DatabaseFile::exists(file); });
}
//---------------------------------------------------------------------------
void DroppedStorage::settle(Database& database)
// Object by object; a failure is printed and leaves the object to the next
// start. The pages go in system transactions of their own, so that the
// pass's transaction only gives them their context.
{
    Catalog& catalog = *database.getCatalog();
    auto settleObject = [&](const std::string& name, auto&& work) {
        try {
            work();
        } catch (const RuntimeException& error) {
            std::cerr << "unable to settle the storage of " << name << ": " << error.what() << std::endl;
        }
    };
    inOwnTransaction(database, [&] {
        for (uint32_t format = 0; format < static_cast<uint32_t>(TreeFormat::None); ++format)
            for (PageId rootPageId : database.getSegmentDirectory().listRoots(releasedSegment(static_cast<TreeFormat>(format)), 0)) settleObject("a dropped page tree", [&] { freeReleasedTree(database, static_cast<TreeFormat>(format), rootPageId); });
        // A deleted object keeps its logic only until its storage is gone
        catalog.tables.forEach([&](uint32_t slot, CatalogTable& table) {
            if (!table.logic) return;
            SegmentedVector& storage = database.getTableStorage();
            bool open = slot < storage.size() && storage.at(slot);
            if (table.isVisible() && open) return;
            if (!table.isVisible() && !open && !tableRemains(database, slot, *table.logic)) {
                table.logic.reset();
                return;
            }
            settleObject(table.name, [&] {
                if (table.isVisible()) {
                    database.openRelation(storage, slot, table, true);
                } else {
                    releaseTable(database, slot, *table.logic);
                    table.logic.reset();
                }
            });
        });
        catalog.indexes.forEach([&](uint32_t slot, CatalogIndex& index) {
            if (!index.logic) return;
            SegmentedVector& storage = database.getIndexStorage();
            bool open = slot < storage.size() && storage.at(slot);
            if (index.isVisible() && open) return;
            if (!index.isVisible() && !open && !indexHasTrees(database, slot)) {
                index.logic.reset();
                return;
            }
            settleObject(index.name, [&] {
                if (index.isVisible()) {
                    database.openIndex(slot, index, true);
                } else {
                    releaseIndex(database, slot, *index.logic);
                    index.logic.reset();
                }
            });
        });
    });
    if (!database.getPath().empty()) removeStrayTableFiles(database);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
