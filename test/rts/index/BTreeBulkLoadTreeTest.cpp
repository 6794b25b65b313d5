#include "rts/operator/BTreeBulkLoadOperator.hpp"
#include "infra/osdep/FaultInjectingFileSystem.hpp"
#include "infra/osdep/FileTestSupport.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "infra/util/Setting.hpp"
#include "rts/buffer/BufferManagerV.hpp"
#include "rts/buffer/BufferFrame.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/buffer/PageReference.hpp"
#include "rts/database/Database.hpp"
#include "rts/index/BTreeDescent.hpp"
#include "rts/index/BTreeIndexPartition.hpp"
#include "rts/index/BTreeLogRecord.hpp"
#include "rts/index/BTreeNode.hpp"
#include "rts/index/BTreeTestSupport.hpp"
#include "rts/index/BTreeTreeTestSupport.hpp"
#include "rts/index/BTreeVerify.hpp"
#include "rts/index/IndexPartitionFactory.hpp"
#include "rts/index/PartitionedIndex.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <latch>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace btreebulkloadtreetest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::btreetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// One row to load: its partition and key
struct LoadRow {
    /// The partition number
    uint64_t partition;
    /// The key in tuple form
    TestKey key;
};
//---------------------------------------------------------------------------
/// What a walk over a tree finds
struct TreeContent {
    /// The entries of the leaves from left to right
    std::vector<DecodedKey> entries;
    /// The bulk-load epochs of the leaves that hold entries
    std::vector<uint64_t> epochs;
    /// The number of leaves
    uint64_t leaves = 0;
    /// The root's level
    uint32_t rootLevel = 0;
};
//---------------------------------------------------------------------------
/// Collects the leaves below a node in key order
void walkTree(const TestKeys& keys, PageReference& reference, TreeContent& content)
// Shared latches, children in order
{
    SharedGuard guard;
    fixShared(reference, guard, &BTreeNodeOwner::instance);
    std::byte* node = guard.getPage();
    if (BTreeNode::isLeaf(node)) {
        ++content.leaves;
        auto entries = keys.decodeSlots(node);
        if (!entries.empty()) content.epochs.push_back(BTreeNode::leafHeader(node).bulkLoadEpoch);
        content.entries.insert(content.entries.end(), entries.begin(), entries.end());
        return;
    }
    for (uint32_t i = 0; i <= BTreeNode::header(node).count; ++i) walkTree(keys, BTreeNode::innerChild(node, i), content);
}
//---------------------------------------------------------------------------
/// Runs a function on the workers at once, each in the transaction
template <typename F>
void runWorkers(Transaction& transaction, unsigned workers, F function) {
    std::latch start(workers);
    std::vector<std::thread> threads;
    std::exception_ptr failure;
    std::mutex failureMutex;
    for (unsigned w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            TransactionContextScope workerScope(&transaction);
            start.arrive_and_wait();
            try {
                function(w);
            } catch (...) {
                std::lock_guard lock(failureMutex);
                failure = std::current_exception();
            }
        });
    for (auto& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
}
//---------------------------------------------------------------------------
/// Runs a whole load of the rows as generated code does, with the given
/// number of workers (each collects the rows whose number modulo the
/// workers is its own); fills at most rangesToFill leaves
void runLoad(PartitionedIndex& index, Transaction& transaction, const TestKeys& keys, const std::vector<LoadRow>& rows, unsigned workers, uint64_t rangesToFill = ~uint64_t(0)) {
    alignas(BTreeBulkLoadOperator) std::byte area[sizeof(BTreeBulkLoadOperator)];
    auto* global = reinterpret_cast<BTreeBulkLoadOperator*>(area);
    BTreeBulkLoadOperator::init(global, &index);
    struct Destroy {
        BTreeBulkLoadOperator* state;
        ~Destroy() { BTreeBulkLoadOperator::destroy(state); }
    } destroyGlobal{global};
    uint64_t stride = keys.description().fullStride();

    std::mutex donation;
    runWorkers(transaction, workers, [&](unsigned worker) {
        alignas(BTreeBulkLoadOperator) std::byte localArea[sizeof(BTreeBulkLoadOperator)];
        auto* local = reinterpret_cast<BTreeBulkLoadOperator*>(localArea);
        BTreeBulkLoadOperator::init(local, &index);
        for (size_t i = worker; i < rows.size(); i += workers) std::memcpy(BTreeBulkLoadOperator::storeEntry(local, rows[i].partition), rows[i].key.data(), stride);
        BTreeBulkLoadOperator::sortLocal(local);
        {
            std::lock_guard lock(donation);
            BTreeBulkLoadOperator::donateEntryMemory(global, local);
        }
        BTreeBulkLoadOperator::destroy(local);
    });
    BTreeBulkLoadOperator::prepareSortGlobal(global);
    alignas(8) uint8_t sortJob[JobBase::jobAreaSize];
    BTreeBulkLoadOperator::setupGlobalSortJob(global, sortJob);
    auto& sort = *reinterpret_cast<JobBase*>(sortJob);
    runWorkers(transaction, workers, [&](unsigned worker) {
        uint64_t step;
        while (sort.pickStaticMorsel(worker, &step) == PickResult::Picked) BTreeBulkLoadOperator::sortGlobal(global, step);
    });
    sort.~JobBase();
    BTreeBulkLoadOperator::finishSortGlobal(global);

    BTreeBulkLoadOperator::prepareBulkLoad(global);
    alignas(8) uint8_t fillJob[JobBase::jobAreaSize];
    BTreeBulkLoadOperator::setupBulkLoadJob(global, fillJob);
    auto& fill = *reinterpret_cast<JobBase*>(fillJob);
    std::atomic<uint64_t> filled{0};
    runWorkers(transaction, workers, [&](unsigned worker) {
        BTreeBulkLoadOperator::EntryRange* range;
        while (filled.fetch_add(1) < rangesToFill && fill.pickStaticMorsel(worker, &range) == PickResult::Picked) BTreeBulkLoadOperator::bulkLoad(global, range);
    });
    BTreeBulkLoadOperator::destroyBulkLoadJob(global, fillJob);
}
//---------------------------------------------------------------------------
/// The decoded keys of the rows of a partition, sorted, with the
/// insertedInEpoch flag a load gives them
std::vector<DecodedKey> loadedEntries(const TestKeys& keys, const std::vector<LoadRow>& rows, uint64_t partition) {
    std::vector<DecodedKey> result;
    for (auto& row : rows)
        if (row.partition == partition) {
            result.push_back(keys.decodeTuple(row.key.data()));
            result.back().tid |= BTreeNode::insertedInEpochFlag;
        }
    std::sort(result.begin(), result.end(), [&](const DecodedKey& a, const DecodedKey& b) { return keys.compare(a, b) < 0; });
    return result;
}
//---------------------------------------------------------------------------
/// A database with an index of test keys, in a started transaction
class BulkLoadTreeTest : public ::testing::Test {
    protected:
    /// The directory of the database
    test::TemporaryDirectory directory;
    /// The database
    Database database;
    /// The transaction
    std::unique_ptr<Transaction> transaction;
    /// Makes it current
    std::unique_ptr<TransactionContextScope> scope;
    /// The keys
    std::unique_ptr<TestKeys> keys;
    /// The factory
    btreetreetest::TreeTestFactory factory;
    /// The index
    std::unique_ptr<PartitionedIndex> index;
    /// Its number
    static constexpr uint32_t indexNumber = 7;

    void SetUp() override {
        EXPECT_TRUE(bufferSizeSetting.set("64M"));
        database.create(directory.file("db"));
        transaction = std::make_unique<Transaction>(&database);
        scope = std::make_unique<TransactionContextScope>(transaction.get());
        transaction->startStatement();
    }
    void TearDown() override {
        database.getIndexStorage().at(indexNumber) = nullptr;
        index.reset();
        if (transaction->getState() != TransactionState::Idle) transaction->commitIfActive();
        scope.reset();
        transaction.reset();
        bufferSizeSetting.reset();
    }
    /// Opens an index of the keys with the number of partition slots
    void openIndex(std::unique_ptr<TestKeys> testKeys, uint32_t slots = 1) {
        keys = std::move(testKeys);
        index = std::make_unique<PartitionedIndex>(factory);
        index->open(database, keys->description(), indexNumber, slots, false);
        // The rollback finds the index in the database's index table
        database.getIndexStorage().growTo(indexNumber);
        database.getIndexStorage().at(indexNumber) = index.get();
    }
    /// Runs a whole load of the rows with the given number of workers
    void load(const std::vector<LoadRow>& rows, unsigned workers) { runLoad(*index, *transaction, *keys, rows, workers); }
    /// The content of a partition's tree
    TreeContent content(uint32_t partitionNumber) {
        TreeContent result;
        BTreeIndexPartition* partition = PartitionedIndex::lookupPartition(index.get(), partitionNumber);
        if (!partition || !partition->hasRoot()) return result;
        {
            SharedGuard root;
            fixShared(partition->root, root, &BTreeNodeOwner::instance);
            result.rootLevel = BTreeNode::header(root.getPage()).level;
        }
        walkTree(*keys, partition->root, result);
        return result;
    }
    /// The decoded keys of the rows of a partition as loaded
    std::vector<DecodedKey> expected(const std::vector<LoadRow>& rows, uint64_t partition) { return loadedEntries(*keys, rows, partition); }
    /// Checks that a partition holds exactly the rows of its number, all
    /// under the loading transaction's epoch, in a sound tree
    void expectLoaded(const std::vector<LoadRow>& rows, uint32_t partitionNumber) {
        auto found = content(partitionNumber);
        EXPECT_EQ(found.entries, expected(rows, partitionNumber));
        uint64_t epoch = TransactionView::current().bulkLoadEpoch;
        for (uint64_t e : found.epochs) EXPECT_EQ(e, epoch);
        BTreeIndexPartition* partition = PartitionedIndex::lookupPartition(index.get(), partitionNumber);
        ASSERT_TRUE(partition);
        auto check = verifyBTree(*partition);
        EXPECT_TRUE(check.isSound()) << check.fault;
    }
};
//---------------------------------------------------------------------------
/// Rows of int64 keys: count rows with values from a shuffled range, some
/// equal, with distinct tuple ids
std::vector<LoadRow> int64Rows(const TestKeys& keys, uint64_t count, uint64_t partitions = 1, uint64_t seed = 1) {
    std::mt19937_64 random(seed);
    std::vector<LoadRow> rows;
    for (uint64_t i = 0; i < count; ++i) rows.push_back({random() % partitions, keys.key({static_cast<int64_t>(random() % (count + 1)) - static_cast<int64_t>(count / 2)}, i)});
    return rows;
}
//---------------------------------------------------------------------------
TEST_F(BulkLoadTreeTest, LoadGivesSortedTree) {
    // 4089 int64 entries fill one leaf completely
    struct Case {
        uint64_t count;
        unsigned workers;
    };
    std::vector<Case> cases = {{0, 1}, {0, 8}, {1, 1}, {1, 8}, {4089, 1}, {4090, 8}, {30000, 1}, {30000, 8}};
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " entries, " << c.workers << " workers");
        openIndex(TestKeys::int64Keys());
        auto rows = int64Rows(*keys, c.count, 1, c.count);
        load(rows, c.workers);
        if (!c.count) {
            EXPECT_EQ(PartitionedIndex::lookupPartition(index.get(), 0), nullptr);
            continue;
        }
        expectLoaded(rows, 0);
        auto found = content(0);
        EXPECT_EQ(found.leaves, (c.count + 4088) / 4089);
        EXPECT_EQ(found.rootLevel, c.count > 4089 ? 1u : 0u);
    }
}
//---------------------------------------------------------------------------
TEST_F(BulkLoadTreeTest, StringKeysGrowTheRightEdge) {
    // Keys of 30000 string bytes take a leaf each; their separators fill
    // inner nodes after two, so making room splits and pushes the root down
    // level by level. NULLs and short strings go to the ends.
    openIndex(TestKeys::stringKeys());
    std::vector<LoadRow> rows;
    for (uint64_t i = 0; i < 40; ++i) rows.push_back({0, keys->key({std::string(30000, 'a' + static_cast<char>(i % 26)) + std::to_string(i)}, i)});
    for (uint64_t i = 40; i < 60; ++i) rows.push_back({0, keys->key({TestValue()}, i)});
    for (uint64_t i = 60; i < 100; ++i) rows.push_back({0, keys->key({std::to_string(i)}, i)});
    load(rows, 8);
    expectLoaded(rows, 0);
    EXPECT_GE(content(0).rootLevel, 2u);
}
//---------------------------------------------------------------------------
TEST_F(BulkLoadTreeTest, MakingRoomGivesItsSeparatorBuffersBack) {
    // Every load of these keys makes room at the right edge several times;
    // the separator buffers go back to the transaction's pool, whose free
    // lists settle after about a hundred loads
    auto load = [&] {
        openIndex(TestKeys::stringKeys());
        std::vector<LoadRow> rows;
        for (uint64_t i = 0; i < 8; ++i) rows.push_back({0, keys->key({std::string(30000, static_cast<char>('a' + i))}, i)});
        this->load(rows, 1);
    };
    load();
    EXPECT_GE(content(0).rootLevel, 2u);
    for (unsigned round = 0; round < 150; ++round) load();
    uint64_t total = transaction->memoryPool.getTotal();
    for (unsigned round = 0; round < 100; ++round) load();
    EXPECT_EQ(transaction->memoryPool.getTotal(), total);
}
//---------------------------------------------------------------------------
TEST_F(BulkLoadTreeTest, HugeSingleKeyGetsALargeLeaf) {
    // One key of 200000 string bytes cannot go into the 64 KiB root leaf
    openIndex(TestKeys::stringKeys());
    std::vector<LoadRow> rows;
    rows.push_back({0, keys->key({std::string(200000, 'x')}, 1)});
    load(rows, 1);
    expectLoaded(rows, 0);
}
//---------------------------------------------------------------------------
TEST_F(BulkLoadTreeTest, KeyLargerThanEveryPageIsRefusedBeforeTheTreeChanges) {
    // The 64 MiB pool's largest pages hold 32 MiB: a key of 40 MB string
    // bytes fits none, whether its leaf is the first or a later one. The
    // load fails as an insert of that key does, and leaves no tree.
    struct Case {
        const char* name;
        char fill;
    };
    for (Case c : {Case{"first leaf", 'a'}, Case{"last leaf", 'z'}}) {
        SCOPED_TRACE(c.name);
        openIndex(TestKeys::stringKeys());
        std::vector<LoadRow> rows;
        for (uint64_t i = 0; i < 2000; ++i) rows.push_back({0, keys->key({"m" + std::to_string(100000 + i) + std::string(40, 'p')}, i)});
        rows.push_back({0, keys->key({std::string(40000000, c.fill)}, 5000)});
        try {
            load(rows, 4);
            ADD_FAILURE() << "no error";
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.sqlState(), "54000");
            EXPECT_STREQ(e.what(), "index key too large");
        }
        EXPECT_EQ(PartitionedIndex::lookupPartition(index.get(), 0), nullptr);
    }
}
//---------------------------------------------------------------------------
TEST_F(BulkLoadTreeTest, PartitionsGetTreesOfTheirOwn) {
    openIndex(TestKeys::twoColumnKeys(), PartitionedIndex::partitionedSlots);
    std::vector<LoadRow> rows;
    std::mt19937_64 random(3);
    for (uint64_t i = 0; i < 20000; ++i) {
        uint64_t partition = std::array<uint64_t, 3>{3, 700, 1023}[random() % 3];
        TestValue second = random() % 10 ? TestValue(static_cast<int64_t>(random() % 100)) : TestValue();
        rows.push_back({partition, keys->key({static_cast<int64_t>(random() % 50), second}, i)});
    }
    load(rows, 8);
    for (uint32_t partition : {3u, 700u, 1023u}) {
        SCOPED_TRACE(partition);
        expectLoaded(rows, partition);
    }
    EXPECT_EQ(PartitionedIndex::lookupPartition(index.get(), 0), nullptr);
}
//---------------------------------------------------------------------------
TEST_F(BulkLoadTreeTest, UniqueIndexRefusesDuplicatesAndStaysEmpty) {
    // Partition 1 holds the values 0 to 9999 once; the duplicate of 5 is
    // in the same partition or in another one (an index whose columns do
    // not determine the partition). The load fails before any tree is
    // touched; a non-unique index loads every row.
    struct Case {
        const char* name;
        uint64_t duplicatePartition;
    };
    for (Case c : {Case{"same partition", 1}, Case{"other partition", 2}}) {
        for (bool unique : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (unique ? ", unique" : ", not unique"));
            openIndex(TestKeys::int64Keys(unique), PartitionedIndex::partitionedSlots);
            std::vector<LoadRow> rows;
            for (int64_t v = 0; v < 10000; ++v) rows.push_back({1, keys->key({v}, static_cast<uint64_t>(v))});
            rows.push_back({2, keys->key({int64_t(-1)}, 20000)});
            rows.push_back({c.duplicatePartition, keys->key({int64_t(5)}, 20001)});
            if (!unique) {
                load(rows, 4);
                expectLoaded(rows, 1);
                expectLoaded(rows, 2);
                continue;
            }
            try {
                load(rows, 4);
                ADD_FAILURE() << "no error";
            } catch (const RuntimeException& e) {
                EXPECT_EQ(e.sqlState(), "23505");
                EXPECT_STREQ(e.what(), "unique constraint violation");
            }
            EXPECT_EQ(PartitionedIndex::lookupPartition(index.get(), 1), nullptr);
            EXPECT_EQ(PartitionedIndex::lookupPartition(index.get(), 2), nullptr);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(BulkLoadTreeTest, UniqueIndexTakesRepeatedKeysWithNulls) {
    // NULLs are distinct: (1, NULL) twice loads, in one partition or two;
    // (1, 2) twice is refused
    for (uint64_t secondPartition : {0, 1}) {
        SCOPED_TRACE(secondPartition);
        openIndex(TestKeys::twoColumnKeys(true), PartitionedIndex::partitionedSlots);
        std::vector<LoadRow> rows;
        rows.push_back({0, keys->key({int64_t(1), std::monostate{}}, 1)});
        rows.push_back({secondPartition, keys->key({int64_t(1), std::monostate{}}, 2)});
        rows.push_back({0, keys->key({int64_t(1), int64_t(2)}, 3)});
        load(rows, 2);
        expectLoaded(rows, 0);
        if (secondPartition) expectLoaded(rows, 1);
        openIndex(TestKeys::twoColumnKeys(true), PartitionedIndex::partitionedSlots);
        rows.push_back({secondPartition, keys->key({int64_t(1), int64_t(2)}, 4)});
        try {
            load(rows, 2);
            ADD_FAILURE() << "no error";
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.sqlState(), "23505");
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(BulkLoadTreeTest, ThreeLeavesUnderOneRoot) {
    // Leaves of 4089 entries: the separators are the first keys of the
    // second and third leaf, which are also their lower fences
    openIndex(TestKeys::int64Keys());
    std::vector<LoadRow> rows;
    for (int64_t v = 0; v < 2 * 4089 + 7; ++v) rows.push_back({0, keys->key({v}, static_cast<uint64_t>(v))});
    load(rows, 2);
    expectLoaded(rows, 0);
    BTreeIndexPartition* partition = PartitionedIndex::lookupPartition(index.get(), 0);
    SharedGuard root;
    fixShared(partition->root, root, &BTreeNodeOwner::instance);
    std::byte* node = root.getPage();
    ASSERT_EQ(BTreeNode::header(node).level, 1u);
    auto separators = keys->decodeSlots(node);
    ASSERT_EQ(separators.size(), 2u);
    EXPECT_EQ(separators[0], keys->decodeTuple(rows[4089].key.data()));
    EXPECT_EQ(separators[1], keys->decodeTuple(rows[2 * 4089].key.data()));
}
//---------------------------------------------------------------------------
TEST_F(BulkLoadTreeTest, RollbackTakesTheEntriesBack) {
    // The entries are undone with the loading transaction; the tree's shape stays
    openIndex(TestKeys::int64Keys());
    auto rows = int64Rows(*keys, 10000);
    load(rows, 4);
    transaction->rollback(TransactionState::Idle);
    auto found = content(0);
    for (auto& entry : found.entries) EXPECT_TRUE(entry.tid & BTreeNode::removedFlag) << entry;
    BTreeIndexPartition* partition = PartitionedIndex::lookupPartition(index.get(), 0);
    auto check = verifyBTree(*partition);
    EXPECT_TRUE(check.isSound()) << check.fault;
    EXPECT_EQ(check.liveEntries, 0u);
}
//---------------------------------------------------------------------------
TEST(BulkLoadCrashTest, CommittedLoadSurvives) {
    // A committed load whose records are durable is recovered whole
    btreetreetest::CrashTestTree tree;
    auto rows = int64Rows(*tree.testKeys, 20000);
    tree.runAndCrash([&] { runLoad(*tree.index, *currentTransaction(), *tree.testKeys, rows, 4); }, [] {}, 0);
    tree.reopen();
    tree.inTransaction([&] {
        // Readers may already have cleared the epoch flags of the committed load
        auto withoutFlags = [](std::vector<DecodedKey> entries) {
            for (auto& entry : entries) entry.tid &= BTreeNode::tidMask;
            return entries;
        };
        EXPECT_EQ(withoutFlags(btreetreetest::scanTree(tree.partition(), *tree.testKeys)), withoutFlags(loadedEntries(*tree.testKeys, rows, 0)));
        auto check = verifyBTree(tree.partition());
        EXPECT_TRUE(check.isSound()) << check.fault;
        EXPECT_EQ(check.leaves, (rows.size() + 4088) / 4089);
    });
}
//---------------------------------------------------------------------------
TEST(BulkLoadCrashTest, AnIndexClosedAndOpenedAgainInTheSameDatabaseFindsItsEntries) {
    // The loaded root and leaves are only in the pool when the index object
    // goes; the next index object of the open database finds them there
    btreetreetest::CrashTestTree tree;
    auto rows = int64Rows(*tree.testKeys, 20000);
    tree.reopen();
    tree.inTransaction([&] { runLoad(*tree.index, *currentTransaction(), *tree.testKeys, rows, 4); });
    for (int round = 0; round < 2; ++round) {
        tree.index.reset();
        tree.inTransaction([&] {
            tree.openIndex(true);
            auto withoutFlags = [](std::vector<DecodedKey> entries) {
                for (auto& entry : entries) entry.tid &= BTreeNode::tidMask;
                return entries;
            };
            EXPECT_EQ(withoutFlags(btreetreetest::scanTree(tree.partition(), *tree.testKeys)), withoutFlags(loadedEntries(*tree.testKeys, rows, 0))) << round;
        });
    }
}
//---------------------------------------------------------------------------
TEST(BulkLoadCrashTest, LeafPreparationCutAnywhereLeavesASoundEmptyTree) {
    // The leaves of a load are appended in system transactions of their
    // own; a crash that cuts their records anywhere recovers a sound tree
    // with some of the leaves and no entry
    for (uint64_t kept : {uint64_t(0), uint64_t(700), uint64_t(3000), uint64_t(9000), uint64_t(30000), uint64_t(1) << 30}) {
        SCOPED_TRACE(kept);
        btreetreetest::CrashTestTree tree;
        auto rows = int64Rows(*tree.testKeys, 20000);
        tree.runAndCrash([] {}, [&] { runLoad(*tree.index, *currentTransaction(), *tree.testKeys, rows, 4, 0); }, kept);
        tree.reopen();
        tree.inTransaction([&] {
            auto check = verifyBTree(tree.partition());
            EXPECT_TRUE(check.isSound()) << check.fault;
            EXPECT_EQ(check.liveEntries, 0u);
            EXPECT_GE(check.leaves, 1u);
            EXPECT_LE(check.leaves, (rows.size() + 4088) / 4089);
        });
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
