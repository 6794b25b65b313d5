#pragma once
//---------------------------------------------------------------------------
#include "rts/database/DatabaseTestSupport.hpp"
#include "rts/index/BTreeLogTestSupport.hpp"
#include "rts/index/BTreeDescent.hpp"
#include "rts/index/BTreeIndexPartition.hpp"
#include "rts/index/BTreeLogEntryRecords.hpp"
#include "rts/index/BTreeLogRecord.hpp"
#include "rts/index/BTreeNode.hpp"
#include "rts/index/BTreeSearch.hpp"
#include "rts/index/BTreeTestSupport.hpp"
#include "infra/osdep/FaultInjectingFileSystem.hpp"
#include "infra/osdep/FileTestSupport.hpp"
#include <algorithm>
#include <functional>
#include <string>
#include "rts/index/BTreeTreeNode.hpp"
#include "rts/index/BTreeVerify.hpp"
#include "rts/index/IndexPartitionFactory.hpp"
#include "rts/index/PartitionedIndex.hpp"
#include "rts/storage/DescentPath.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/LoggedPageChange.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
/// A B-tree partition over test keys in a new database, with the entry
/// operations the tree tests need: unversioned inserts, removals that take
/// effect at once, and a scan along the leaves by the lookup descents
namespace talvo::btreetreetest {
//---------------------------------------------------------------------------
/// A factory that makes plain partition objects
struct TreeTestFactory : IndexPartitionFactory {
    BTreeIndexPartition* createPartition(Database& database, PartitionedIndex& index, uint32_t partitionNumber, bool attachRoot) override { return BTreeIndexPartition::create(database, index, partitionNumber, attachRoot); }
    void destroyPartition(BTreeIndexPartition* partition) override { BTreeIndexPartition::destroy(partition); }
};
//---------------------------------------------------------------------------
/// Inserts a tuple-form key without versions: the leaf from the insert
/// descent, compacted first when the entry fits only that way
inline void insertKey(BTreeIndexPartition& partition, DescentPath& path, const std::byte* key) {
    const KeyDescription& keys = *partition.keyLayout;
    ExclusiveGuard leaf;
    btreedescent::descendForInsert(partition, path, key, 0, leaf);
    BTreeTreeNode view(leaf, keys);
    uint64_t strings = BTreeTreeNode::tupleStringBytes(keys, key, view.prefix());
    if (!BTreeNode::fitsInPlace(leaf.getPage(), strings)) {
        btreeLoggedChange<CompactLeafRecord>(partition.logTarget(), leaf);
    }
    uint32_t position = BTreeSearch::searchLeafTuple(keys, leaf.getPage(), view.getPageSize(), key, 0);
    auto writer = btreeRecordWriter();
    InsertEntryRecord record(partition.logTarget(), leaf, position, key, writer);
    record.apply(leaf);
    releaseLogged(leaf, writer);
}
//---------------------------------------------------------------------------
/// Marks the entry of a tuple-form key removed at once (as a revoked insert)
inline void removeKey(BTreeIndexPartition& partition, DescentPath& path, const std::byte* key) {
    const KeyDescription& keys = *partition.keyLayout;
    ExclusiveGuard leaf;
    btreedescent::descendForRemove(partition, path, key, 0, leaf);
    BTreeTreeNode view(leaf, keys);
    uint32_t position = BTreeSearch::searchLeafTuple(keys, leaf.getPage(), view.getPageSize(), key, 0);
    ASSERT_LT(position, view.count());
    auto writer = btreeRecordWriter();
    LeafEntryRecord record(partition.logTarget(), leaf, BTreeRecordType::RevokeInsert, position, writer);
    record.apply(leaf);
    releaseLogged(leaf, writer);
}
//---------------------------------------------------------------------------
/// The live entries of the tree in order: the leftmost leaf by a lookup
/// that compares nothing, then each next leaf by its left neighbour's upper fence
inline std::vector<btreetest::DecodedKey> scanTree(BTreeIndexPartition& partition, const btreetest::TestKeys& testKeys) {
    const KeyDescription& keys = *partition.keyLayout;
    std::vector<btreetest::DecodedKey> result;
    if (!partition.hasRoot()) return result;
    DescentPath path;
    SharedGuard leaf;
    btreedescent::descendForLookup(partition, path, nullptr, keys.attributeCount, leaf);
    std::vector<std::byte> copy;
    while (true) {
        BTreeTreeNode view(leaf, keys);
        for (uint32_t i = 0; i < view.count(); ++i)
            if (!view.isRemoved(i)) result.push_back(testKeys.decodeSlot(view.getPage(), i));
        if (view.isInfinite(view.upperFence())) break;
        copy.assign(view.getPage(), view.getPage() + view.getPageSize());
        uint64_t fenceOffset = view.upperFence() - view.getPage();
        leaf.release();
        btreedescent::descendForNext(partition, path, copy.data(), copy.data() + copy.size(), copy.data() + fenceOffset, 0, leaf);
    }
    return result;
}
//---------------------------------------------------------------------------
/// The lowest page LSN among the leaves that hold an entry whose int64 key
/// value lies below a bound, by a walk over the tree that, unlike the
/// descents, runs no maintenance
inline uint64_t lowestLeafLsnBelow(BTreeIndexPartition& partition, const btreetest::TestKeys& testKeys, int64_t bound) {
    const KeyDescription& keys = *partition.keyLayout;
    uint64_t lowest = ~uint64_t(0);
    std::function<void(PageReference&)> visit = [&](PageReference& reference) {
        SharedGuard node;
        fixShared(reference, node, &BTreeNodeOwner::instance);
        BTreeTreeNode view(node, keys);
        if (!view.isLeaf()) {
            for (uint32_t i = 0; i <= view.count(); ++i) visit(view.child(i));
            return;
        }
        for (uint32_t i = 0; i < view.count(); ++i)
            if (std::get<int64_t>(testKeys.decodeSlot(view.getPage(), i).columns[0]) < bound) {
                lowest = std::min<uint64_t>(lowest, BTreeNode::header(view.getPage()).pageLsn);
                return;
            }
    };
    visit(partition.root);
    return lowest;
}
//---------------------------------------------------------------------------
/// The tree tests: one partition of an index over test keys, in a new
/// database with a started transaction
class BTreeTreeTest : public databasetest::DatabaseTest {
    protected:
    /// The keys
    std::unique_ptr<btreetest::TestKeys> testKeys;
    /// The factory
    TreeTestFactory factory;
    /// The index
    std::unique_ptr<PartitionedIndex> index;
    /// Its partition 0
    BTreeIndexPartition* partition = nullptr;
    /// The descent path of the test thread
    DescentPath path;

    /// Opens the index over keys
    void openIndex(std::unique_ptr<btreetest::TestKeys> keys) {
        testKeys = std::move(keys);
        index = std::make_unique<PartitionedIndex>(factory);
        index->open(database, testKeys->description(), 7, 1, false);
        partition = PartitionedIndex::lookupOrCreatePartition(index.get(), 0);
        path.clear();
    }
    void SetUp() override {
        DatabaseTest::SetUp();
        openIndex(btreetest::TestKeys::int64Keys());
    }
    void TearDown() override {
        path.clear();
        index.reset();
        DatabaseTest::TearDown();
    }
    /// Inserts a key of column values and a tid
    void insert(const std::vector<btreetest::TestValue>& values, uint64_t tid) {
        auto key = testKeys->key(values, tid);
        insertKey(*partition, path, key.data());
    }
    /// Removes a key of column values and a tid
    void remove(const std::vector<btreetest::TestValue>& values, uint64_t tid) {
        auto key = testKeys->key(values, tid);
        removeKey(*partition, path, key.data());
    }
    /// Checks the tree and returns its live entry count
    uint64_t expectSound() {
        auto result = verifyBTree(*partition);
        EXPECT_TRUE(result.isSound()) << result.fault;
        return result.liveEntries;
    }
    /// The root page
    SharedGuard latchRoot() {
        SharedGuard guard;
        fixShared(partition->root, guard, &BTreeNodeOwner::instance);
        return guard;
    }
};
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
/// A B-tree partition in a database file that survives crashes: the index
/// has the detached index number, whose keys the log replay takes from the
/// installed test keys. The root leaf is created and the
/// database closed cleanly first, so that the log replayed after a crash
/// holds only the tree's own records.
class CrashTestTree {
    /// The pool size
    databasetest::SmallPool pool;
    /// The directory of the file set
    test::TemporaryDirectory directory;
    /// The database file
    std::string path = directory.file("db");

    public:
    /// The keys
    std::unique_ptr<btreetest::TestKeys> testKeys = btreetest::TestKeys::int64Keys();
    /// Their installation for the replay
    std::unique_ptr<btreelogtest::DetachedKeysScope> keysScope;
    /// The factory
    TreeTestFactory factory;
    /// The index; destroyed before the database
    std::unique_ptr<PartitionedIndex> index;
    /// The database
    std::unique_ptr<Database> database;

    /// Constructor: creates the file set with the root leaf
    CrashTestTree() {
        keysScope = std::make_unique<btreelogtest::DetachedKeysScope>(testKeys->description());
        database = std::make_unique<Database>();
        database->create(path);
        openIndex(false);
        inTransaction([&] { btreedescent::createRootLeaf(partition()); });
        index.reset();
        database.reset();
    }
    /// Destructor
    ~CrashTestTree() {
        index.reset();
        database.reset();
    }
    /// Opens the index of the open database
    void openIndex(bool loadExisting) {
        index = std::make_unique<PartitionedIndex>(factory);
        index->open(*database, testKeys->description(), btreelogtest::detachedIndex, 1, loadExisting);
        if (!loadExisting) PartitionedIndex::lookupOrCreatePartition(index.get(), 0);
    }
    /// The partition
    BTreeIndexPartition& partition() { return *PartitionedIndex::lookupPartition(index.get(), 0); }
    /// Runs a function in a committed transaction
    void inTransaction(const std::function<void()>& function) {
        Transaction transaction(database.get());
        TransactionContextScope scope(&transaction);
        transaction.startStatement();
        function();
        transaction.commitIfActive();
    }
    /// Opens the database (replaying its log) and the index
    void reopen() {
        database = std::make_unique<Database>();
        ASSERT_TRUE(database->open(path));
        inTransaction([&] { openIndex(true); });
    }
    /// Runs committed work that is made durable, then more work whose log
    /// records are cut after keptBytes unsynced bytes by a crash
    void runAndCrash(const std::function<void()>& durable, const std::function<void()>& cut, uint64_t keptBytes) {
        test::FaultInjectingFileSystem files;
        reopen();
        inTransaction(durable);
        database->getLog()->waitDurable(database->getLog()->currentTicket());
        inTransaction(cut);
        files.crash(keptBytes);
        index.reset();
        testing::internal::CaptureStderr();
        database.reset();
        testing::internal::GetCapturedStderr();
    }
};
}
//---------------------------------------------------------------------------
