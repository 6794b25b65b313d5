#pragma once
//---------------------------------------------------------------------------
#include "rts/database/DatabaseTestSupport.hpp"
#include "rts/database/PageAllocator.hpp"
#include "rts/storage/PagedPage.hpp"
#include "rts/storage/PagedTupleLayout.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationPaged.hpp"
#include "rts/storage/RelationPagedPartition.hpp"
#include "rts/storage/RelationPartitionFactory.hpp"
#include "rts/transaction/SystemTransaction.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// Paged partitions in a new database: a factory that counts what it makes
/// and a builder of page trees of a given shape
namespace talvo::pagedpartitiontest {
//---------------------------------------------------------------------------
/// A factory of plain partition objects that records the numbers it was asked for
struct CountingPartitionFactory : RelationPartitionFactory {
    /// Guards created
    std::mutex mutex;
    /// The partition numbers created, in order
    std::vector<uint32_t> created;
    /// The partitions destroyed, in order
    std::vector<uint32_t> destroyed;
    /// Creations still to fail
    std::atomic<int> failures{0};

    RelationPagedPartition* createPartition(Database& database, PartitionedRelation& relation, uint32_t partitionNumber, bool openExisting) override {
        if (failures.load() > 0) {
            --failures;
            throw std::runtime_error("creation failed");
        }
        auto* partition = new RelationPagedPartition(relation, database, partitionNumber, openExisting);
        std::lock_guard lock(mutex);
        created.push_back(partitionNumber);
        return partition;
    }
    void destroyPartition(RelationPagedPartition* partition) override {
        {
            std::lock_guard lock(mutex);
            destroyed.push_back(partition->partitionIndex);
        }
        delete partition;
    }
};
//---------------------------------------------------------------------------
/// The shape of a page tree: an inner page with children, or a leaf with the tids of its slots
struct PageShape {
    /// The smallest tid covered
    uint64_t lowTid;
    /// The first tid not covered
    uint64_t highTid;
    /// The children of an inner page; empty for a leaf
    std::vector<PageShape> children;
    /// The slot tids of a leaf
    std::vector<uint64_t> slotTids;
    /// The string heap bytes a leaf counts as used: enough keep it from merges
    uint32_t heapUsed = 0;

    /// The height above the leaves
    uint32_t level() const { return children.empty() ? 0 : children.front().level() + 1; }
};
//---------------------------------------------------------------------------
/// Writes a tree of a shape below a partition's root without log records,
/// each page allocated in a system transaction of its own: the root keeps
/// its page
class PageTreeBuilder {
    /// The database
    Database& database;
    /// The ticket of the last allocation
    uint64_t ticket = 0;

    /// Formats a page as the shape and allocates its children
    void fill(ExclusiveGuard& guard, const PageShape& shape) {
        std::byte* page = guard.getPage();
        if (shape.children.empty()) {
            PagedPage::formatLeaf(page, pageid::pageLength(guard.getFrame()->pageId.load()), shape.lowTid, shape.highTid, false);
            auto& header = PagedPage::leafHeader(page);
            header.capacity = static_cast<uint32_t>(shape.slotTids.size());
            header.count = header.capacity;
            for (uint32_t i = 0; i < header.count; ++i) PagedPage::setSlotWord(page, i, shape.slotTids[i]);
            if (!shape.slotTids.empty()) header.nextTid = shape.slotTids.back() + 1;
            header.heapUsed = shape.heapUsed;
            header.heapStart -= shape.heapUsed;
            return;
        }
        PagedPage::formatInner(page, shape.level(), shape.lowTid, shape.highTid, 0);
        PagedPage::innerHeader(page).count = static_cast<uint32_t>(shape.children.size() - 1);
        for (uint32_t i = 0; i < shape.children.size(); ++i) {
            PagedPage::innerChild(page, i).store(0);
            if (i) PagedPage::setInnerKey(page, i - 1, shape.children[i].lowTid);
        }
        for (uint32_t i = 0; i < shape.children.size(); ++i) {
            ExclusiveGuard child;
            {
                SystemTransaction system;
                auto allocation = database.allocateLoggedPage(child, PagedPage::innerChild(page, i), &PagedPartitionPageKind::instance, 0);
                ticket = system.commit();
                allocation.releaseModified(ticket);
            }
            fill(child, shape.children[i]);
            child.releaseModified(ticket);
        }
    }

    public:
    /// Builds the tree and commits
    PageTreeBuilder(RelationPagedPartition& partition, const PageShape& shape) : database(partition.getDatabase()) {
        partition.ensureRoot();
        ExclusiveGuard root;
        fixExclusive(partition.root, root, &PagedPartitionPageKind::instance);
        fill(root, shape);
        root.releaseModified(ticket);
    }
};
//---------------------------------------------------------------------------
/// A paged relation over a layout in a new database with a started
/// transaction. Relations the test is done with can be retired: they are
/// destroyed before the database is closed.
class PagedPartitionTest : public ::testing::Test {
    protected:
    /// The table object id: table 5
    static constexpr uint64_t tableObjectId = uint64_t(5) << 32;
    /// The pool size
    databasetest::SmallPool pool;
    /// The directory of the file set
    test::TemporaryDirectory directory;
    /// The database file
    std::string path = directory.file("db");
    /// The row layout
    RelationLayout layout;
    /// The tuple layout
    PagedTupleLayout tupleLayout;
    /// The factory
    CountingPartitionFactory factory;
    /// Relations the test is done with
    std::vector<std::unique_ptr<RelationPaged>> retired;
    /// The relation, with one slot
    std::unique_ptr<RelationPaged> relation;
    /// The database
    std::unique_ptr<Database> database;
    /// The transaction
    std::unique_ptr<Transaction> transaction;
    /// Makes it current
    std::unique_ptr<TransactionContextScope> scope;

    /// A new relation attached with a slot count
    std::unique_ptr<RelationPaged> attachRelation(uint32_t slotCount, bool loadExisting) {
        auto result = std::make_unique<RelationPaged>();
        result->attach(*database, layout, tupleLayout, factory, tableObjectId, slotCount, loadExisting);
        return result;
    }
    /// Keeps a relation until the database is closed
    void retire(std::unique_ptr<RelationPaged> finished) { retired.push_back(std::move(finished)); }
    /// Starts the test's transaction
    void startTransaction() {
        transaction = std::make_unique<Transaction>(database.get());
        scope = std::make_unique<TransactionContextScope>(transaction.get());
        transaction->startStatement();
    }
    /// Drops every relation, then closes the database cleanly
    void closeDatabase() {
        if (transaction && transaction->getState() != TransactionState::Idle) transaction->commitIfActive();
        relation.reset();
        retired.clear();
        scope.reset();
        transaction.reset();
        database.reset();
    }
    /// Closes the database and opens it again, with a started transaction
    void reopenDatabase() {
        closeDatabase();
        database = std::make_unique<Database>();
        ASSERT_TRUE(database->open(path));
        startTransaction();
    }
    void SetUp() override {
        database = std::make_unique<Database>();
        database->create(path);
        startTransaction();
        relation = attachRelation(1, false);
    }
    void TearDown() override { closeDatabase(); }
    /// The lowTid of a guarded leaf
    static uint64_t lowTidOf(const PageGuard& guard) { return PagedPage::header(guard.getPage()).lowTid; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
