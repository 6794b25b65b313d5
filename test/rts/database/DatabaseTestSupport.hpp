#pragma once
//---------------------------------------------------------------------------
#include "infra/osdep/FaultInjectingFileSystem.hpp"
#include "infra/osdep/FileTestSupport.hpp"
#include "infra/util/Setting.hpp"
#include "rts/buffer/BufferManagerV.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/buffer/PageOwner.hpp"
#include "rts/buffer/PageReference.hpp"
#include "rts/buffer/BufferTestSupport.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/PageAllocator.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/SystemTransaction.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
//---------------------------------------------------------------------------
namespace talvo::databasetest {
//---------------------------------------------------------------------------
using talvo::test::expectRuntimeError;
//---------------------------------------------------------------------------
/// Keeps the buffer pools of the databases a test creates small (16 MiB)
class SmallPool {
    public:
    /// Constructor
    SmallPool() { EXPECT_TRUE(bufferSizeSetting.set("16M")); }
    /// Destructor
    ~SmallPool() { bufferSizeSetting.reset(); }
    SmallPool(const SmallPool&) = delete;
    SmallPool& operator=(const SmallPool&) = delete;
};
//---------------------------------------------------------------------------
/// The page format of the tests: a payload word at offset 16, no children
struct PayloadPageOwner : PageOwner {
    /// The offset of the payload
    static constexpr uint64_t payloadOffset = 16;
    /// The one instance
    static PayloadPageOwner& instance() {
        static PayloadPageOwner owner;
        return owner;
    }
    /// The payload of a page image. A page that was free may still be read
    /// by the allocator's optimistic readers, hence the atomic accesses.
    static uint64_t payload(std::byte* page) { return std::atomic_ref(*reinterpret_cast<uint64_t*>(page + payloadOffset)).load(std::memory_order_relaxed); }
    /// Sets the payload of a page image
    static void setPayload(std::byte* page, uint64_t value) { std::atomic_ref(*reinterpret_cast<uint64_t*>(page + payloadOffset)).store(value, std::memory_order_relaxed); }
    PageReference* visitChildren(std::byte*, bool, std::byte*) override { return nullptr; }
};
//---------------------------------------------------------------------------
/// A new database with a small pool in a fresh directory, and a started
/// transaction of it current on the test's thread
class DatabaseTest : public ::testing::Test {
    protected:
    /// The pool size
    SmallPool pool;
    /// The directory of the file set
    test::TemporaryDirectory directory;
    /// References to pages; they outlive the database, whose frames name them as parents
    std::deque<PageReference> references;
    /// The database
    Database database;
    /// The transaction
    std::unique_ptr<Transaction> transaction;
    /// Makes it current
    std::unique_ptr<TransactionContextScope> scope;

    /// Creates the database and starts the transaction
    void SetUp() override {
        database.create(directory.file("db"));
        transaction = std::make_unique<Transaction>(&database);
        scope = std::make_unique<TransactionContextScope>(transaction.get());
        transaction->startStatement();
    }
    /// Ends the transaction
    void TearDown() override {
        if (transaction->getState() != TransactionState::Idle) transaction->commitIfActive();
        scope.reset();
        transaction.reset();
    }
    /// A new, empty page reference
    PageReference& newReference() { return references.emplace_back(); }
};
//---------------------------------------------------------------------------
/// Runs a function in a committed transaction of the database
template <typename F>
void inTransaction(Database& database, F function) {
    Transaction transaction(&database);
    TransactionContextScope scope(&transaction);
    transaction.startStatement();
    function();
    transaction.commitIfActive();
}
//---------------------------------------------------------------------------
/// Allocates a page of a size class into a reference in a committed system
/// transaction of the current transaction and stores a payload in it;
/// returns the page id
inline PageId allocateLogged(Database& database, PageReference& reference, unsigned sizeClass, uint64_t payload = 0) {
    SystemTransaction system;
    ExclusiveGuard guard;
    auto changed = database.allocateLoggedPage(guard, reference, &PayloadPageOwner::instance(), sizeClass);
    PayloadPageOwner::setPayload(guard.getPage(), payload);
    PageId pageId = guard.getFrame()->pageId.load();
    uint64_t ticket = system.commit();
    changed.releaseModified(ticket);
    guard.releaseModified(ticket);
    return pageId;
}
//---------------------------------------------------------------------------
/// Frees the page of a reference in a committed system transaction of the
/// current transaction
inline void freeLogged(Database& database, PageReference& reference) {
    SystemTransaction system;
    ExclusiveGuard guard;
    fixExclusive(reference, guard, &PayloadPageOwner::instance());
    auto changed = database.freePage(reference, guard);
    changed.releaseModified(system.commit());
}
//---------------------------------------------------------------------------
/// Reads from the allocator root page under a shared latch
template <typename F>
auto readAllocatorRoot(Database& database, F read) {
    SharedGuard guard;
    fixShared(database.getPageAllocator().getRoot(), guard, &AllocatorRootPageOwner::instance);
    return read(guard.getPage());
}
/// The allocator's page counter
inline uint64_t allocatorCounter(Database& database) {
    return readAllocatorRoot(database, [](std::byte* page) { return AllocatorRootPageOwner::counter(page); });
}
/// The page id of the top free page of a size class, 0 when it has none
inline PageId freeListTop(Database& database, unsigned sizeClass) {
    return readAllocatorRoot(database, [&](std::byte* page) {
        auto& slot = AllocatorRootPageOwner::freeListRoot(page, sizeClass);
        return slot.load() < 2 ? 0 : slot.pageId();
    });
}
//---------------------------------------------------------------------------
/// Creates a database at path with a crash-test file layer, runs a function
/// (with the database) in a transaction of it, commits, waits until
/// everything published is durable and crashes: the unsynced bytes are lost
/// and every step of closing fails. References the function uses must
/// outlive the call.
template <typename F>
void runAndCrash(const std::string& path, F function) {
    test::FaultInjectingFileSystem files;
    auto database = std::make_unique<Database>();
    database->create(path);
    {
        Transaction transaction(database.get());
        TransactionContextScope scope(&transaction);
        transaction.startStatement();
        function(*database);
        transaction.commitIfActive();
    }
    // System transactions do not wait for their commit to be durable
    database->getLog()->waitDurable(database->getLog()->currentTicket());
    files.crash();
    testing::internal::CaptureStderr();
    database.reset();
    testing::internal::GetCapturedStderr();
}
//---------------------------------------------------------------------------
/// Drops the version chains of every catalog object: the process's memory
/// goes with a crash, so the versions that an unfinished transaction left in
/// the catalog must go before the transaction is abandoned
inline void forgetCatalogVersions(Database& database) {
    SchemaAccess::Exclusive access(database.writeSchema());
    Catalog& catalog = *access.getCatalog();
    auto drop = [](uint32_t, CatalogObject& object) { object.dropVersions(); };
    catalog.roles.forEach(drop);
    catalog.databases.forEach(drop);
    catalog.namespaces.forEach(drop);
    catalog.tables.forEach(drop);
    catalog.views.forEach(drop);
    catalog.indexes.forEach(drop);
    catalog.functions.forEach(drop);
    catalog.continuousViews.forEach(drop);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
