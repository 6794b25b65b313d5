/*
 * Checks the segment directory, a B-tree that maps a segment id and a partition number to a root
 * page id. Entries go in through registerSegment and come back through segmentRoot and
 * listSegments, while the page id of the tree's own root is kept in the database root page. The
 * tests on the shared fixture run inside its started transaction. The replay and format tests make
 * their own database in a temporary directory, because they must let it go and open the same path
 * again.
 */
#include "rts/index/BTreeSegmentDirectory.hpp"
#include "rts/database/DatabaseTestSupport.hpp"
#include "rts/index/BTreeIndexPartition.hpp"
#include "rts/index/BTreeLogRecord.hpp"
#include "rts/index/BTreeLogShapeRecords.hpp"
#include "rts/index/BTreeTreeNode.hpp"
#include "rts/index/BTreeVerify.hpp"
#include "rts/index/KeyDescription.hpp"
#include "rts/index/PartitionedIndex.hpp"
#include <gtest/gtest.h>
#include <thread>
#include <tuple>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace btreesegmentdirectorytest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::databasetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The directory tests: a new database with a started transaction
using BTreeSegmentDirectoryTest = DatabaseTest;
//---------------------------------------------------------------------------
/// A directory key in tuple form
struct Key {
    /// The bytes
    alignas(8) std::byte bytes[BTreeSegmentDirectory::keyBufferSize];
    /// Constructor
    Key(uint64_t segmentId, uint32_t partition, PageId root) { BTreeSegmentDirectory::encodeKey(bytes, segmentId, partition, root); }
    /// The address as the key functions take it, at the offset of attribute i
    uint64_t at(uint32_t i) const { return reinterpret_cast<uint64_t>(bytes) + BTreeSegmentDirectory::keyDescription().attributes[i].offset; }
};
/// The segment id of index i
constexpr uint64_t indexKey(uint64_t index) { return index << 32 | 1; }
/// The segment id of the relation of table i
constexpr uint64_t relationKey(uint64_t index) { return index << 32; }
/// The sign of a comparison result
int signOf(uint32_t result) { return (static_cast<int32_t>(result) > 0) - (static_cast<int32_t>(result) < 0); }
/// The directory's tree of a database
BTreeIndexPartition& directoryTree(Database& database) { return *PartitionedIndex::lookupPartition(BTreeSegmentDirectory::of(database).getIndex(), 0); }
/// The directory root's page id in the anchor (the database root page)
PageId anchoredRoot(Database& database) {
    // The guard holds the page until the function returns, so the id is read under the shared
    // latch and handed back by value. It is 0 while no directory root exists.
    SharedGuard guard;
    fixShared(database.getRootPage(), guard, &DatabaseRootPageOwner::instance);
    return DatabaseRootPageOwner::directoryRoot(guard.getPage());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(BTreeSegmentDirectoryKeys, CompareUnsignedAttributesUpToTheIgnoredSuffix) {
    struct Case {
        const char* name;
        Key a, b;
        /// The sign for ignored suffixes 0 to 3 (attribute 0 is always compared)
        int expected[4];
    };
    // The order is kind, number, partition, root, where the kind is the low half of the segment id
    // and the number the high half. Index 2 therefore sorts after relation 3, and number 2 with
    // partition 9 sorts before number 3 with partition 4. A signed comparison would put number
    // 0xffffffff before 1.
    const Case cases[] = {
        {"equal", {indexKey(3), 4, 5}, {indexKey(3), 4, 5}, {0, 0, 0, 0}},
        {"root differs", {indexKey(3), 4, 5}, {indexKey(3), 4, 6}, {-1, 0, 0, 0}},
        {"flags of the tid word", {indexKey(3), 4, 5 | uint64_t(1) << 63}, {indexKey(3), 4, 5}, {0, 0, 0, 0}},
        {"partition differs", {indexKey(3), 9, 5}, {indexKey(3), 4, 5}, {1, 1, 0, 0}},
        {"number differs", {indexKey(2), 9, 9}, {indexKey(3), 4, 5}, {-1, -1, -1, 0}},
        {"kind differs", {indexKey(2), 4, 5}, {relationKey(3), 4, 5}, {1, 1, 1, 1}},
        {"unsigned", {relationKey(0xffffffff), 0x80000000, 0}, {relationKey(1), 1, 0x0fffffffffffffff}, {1, 1, 1, 0}},
    };
    const KeyDescription& keys = BTreeSegmentDirectory::keyDescription();
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t ignored = 0; ignored < 4; ++ignored) {
            auto full = keys.fullCompare;
            EXPECT_EQ(signOf(full(ignored, c.a.at(0), c.b.at(0))), c.expected[ignored]) << ignored;
            // From a start attribute on, when the attributes before it agree
            for (uint32_t start = 1; start < 4 && start <= 3 - ignored; ++start) {
                // Ignoring 4 - start attributes compares just those before start. The functions
                // for a start attribute do not look at these, so the case counts only if they
                // agree: with partitions 9 and 4, starts 1 and 2 run and start 3 is skipped.
                if (signOf(full(4 - start, c.a.at(0), c.b.at(0)))) continue;
                auto entryKey = keys.entryKeyCompare[start];
                auto entryEntry = keys.entryEntryCompare[start];
                // The entry is addressed at its first stored attribute, but the search key at its
                // beginning, as it is always whole.
                EXPECT_EQ(signOf(entryKey(ignored, 0, 0, c.a.at(start), c.b.at(0))), c.expected[ignored]) << ignored << " from " << start;
                // Two entries of the same prefix both begin at the start attribute.
                EXPECT_EQ(signOf(entryEntry(ignored, 0, 0, c.a.at(start), 0, 0, c.b.at(start))), c.expected[ignored]) << ignored << " from " << start;
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(BTreeSegmentDirectoryTest, NothingRegistered) {
    PageReference root;
    database.segmentRoot(relationKey(1), 0, root);
    // 1 is the reference form of page id 0, which stands for no root.
    EXPECT_EQ(root.load(), 1u);
    EXPECT_EQ(database.listSegments(relationKey(1)), vector<uint32_t>{});
    // Lookups create no root
    EXPECT_FALSE(directoryTree(database).hasRoot());
    // The listing and the root lookup above must not have recorded a root either.
    EXPECT_EQ(anchoredRoot(database), 0u);
}
//---------------------------------------------------------------------------
TEST_F(BTreeSegmentDirectoryTest, ListsPartitionsInOrderPerSegment) {
    // Registered out of order, so that the sorted listing has to come from the tree. Relation 7
    // and index 7 share the number and differ in kind only, which must keep them apart.
    database.registerSegment(relationKey(7), 5, 1005);
    database.registerSegment(relationKey(7), 1, 1001);
    database.registerSegment(indexKey(7), 2, 2002);
    database.registerSegment(relationKey(7), 3, 1003);
    database.registerSegment(relationKey(8), 0, 3000);
    // A second root of a partition: the smaller one is its root, the partition is listed once
    database.registerSegment(relationKey(7), 3, 999);
    EXPECT_EQ(database.listSegments(relationKey(7)), (vector<uint32_t>{1, 3, 5}));
    EXPECT_EQ(database.listSegments(indexKey(7)), vector<uint32_t>{2});
    EXPECT_EQ(database.listSegments(indexKey(8)), vector<uint32_t>{});
    EXPECT_EQ(database.listSegments(relationKey(6)), vector<uint32_t>{});
    // The last two are absent. Partition 2 of relation 7 lies between 1 and 3, so a search for it
    // lands on the entry of partition 3, whose root must not be returned; relation 9 lies after
    // the other relations.
    for (auto [key, partition, root] : {tuple{relationKey(7), 3u, 999u}, tuple{indexKey(7), 2u, 2002u}, tuple{relationKey(8), 0u, 3000u}, tuple{relationKey(7), 2u, 0u}, tuple{relationKey(9), 0u, 0u}}) {
        PageReference reference;
        database.segmentRoot(key, partition, reference);
        EXPECT_EQ(reference.load(), PageReference::unswizzled(root)) << key << " " << partition;
    }
    // The directory's root is recorded in the anchor
    EXPECT_EQ(anchoredRoot(database), directoryTree(database).root.pageId());
}
//---------------------------------------------------------------------------
TEST_F(BTreeSegmentDirectoryTest, RollbackRemovesTheEntry) {
    database.registerSegment(relationKey(1), 0, 500);
    // The abort has to take the entry out of the directory too. The next statement must be started
    // by hand before the directory is used again.
    transaction->abortStatement();
    transaction->startStatement();
    EXPECT_EQ(database.listSegments(relationKey(1)), vector<uint32_t>{});
    database.registerSegment(relationKey(1), 4, 600);
    transaction->commitIfActive();
    transaction->startStatement();
    EXPECT_EQ(database.listSegments(relationKey(1)), vector<uint32_t>{4});
    // The tree must also hold together as a structure after the removal, with the entry for page
    // 600 as its only live one.
    auto check = verifyBTree(directoryTree(database));
    EXPECT_TRUE(check.isSound()) << check.fault;
    EXPECT_EQ(check.liveEntries, 1u);
}
//---------------------------------------------------------------------------
TEST_F(BTreeSegmentDirectoryTest, ConcurrentInsertsAndLookups) {
    // Enough entries together for several leaves
    constexpr uint32_t threads = 4, perThread = 1500;
    vector<thread> workers;
    for (uint32_t worker = 0; worker < threads; ++worker) {
        // The worker number is captured by value, because the loop goes on changing its variable
        // while the thread runs. The rest is captured by reference and outlives the threads, which
        // are joined below.
        workers.emplace_back([&, worker] {
            // Each thread needs a transaction of its own. The scope is declared after it and so
            // ends before the transaction is destroyed.
            Transaction own(&database);
            TransactionContextScope ownScope(&own);
            own.startStatement();
            for (uint32_t partition = 0; partition < perThread; ++partition) {
                database.registerSegment(relationKey(worker), partition, 64 * (partition + 1));
                if (partition % 64 == 0) {
                    auto listed = database.listSegments(relationKey(worker));
                    // A worker sees its own uncommitted entries, and since it alone writes this
                    // segment, the size is exact: after partition 64 there are 65. A failed ASSERT
                    // leaves only this lambda, not the test.
                    ASSERT_EQ(listed.size(), partition + 1);
                    ASSERT_EQ(listed.back(), partition);
                    PageReference root;
                    // The neighbour may or may not have inserted its partition 0 yet, so both no
                    // root and its page id 64 are right. Any other value would be a torn or
                    // misplaced read.
                    database.segmentRoot(relationKey((worker + 1) % threads), 0, root);
                    ASSERT_TRUE(root.load() == 1 || root.load() == PageReference::unswizzled(64));
                }
            }
            own.commitIfActive();
        });
    }
    for (auto& worker : workers) worker.join();
    for (uint32_t worker = 0; worker < threads; ++worker) EXPECT_EQ(database.listSegments(relationKey(worker)).size(), perThread);
    auto check = verifyBTree(directoryTree(database));
    EXPECT_TRUE(check.isSound()) << check.fault;
    // 4 threads with 1500 entries each make 6000; a lost or doubled insert during a split would
    // change the sum.
    EXPECT_EQ(check.liveEntries, threads * perThread);
    // Makes sure that leaves were split at all, without which the test would say little about
    // concurrent inserts.
    EXPECT_GT(check.leaves, 1u);
}
//---------------------------------------------------------------------------
TEST(BTreeSegmentDirectoryReplay, CrashKeepsTheCommittedEntriesAndTakesBackTheOthers) {
    // Enough entries for several leaves, inserted in descending order
    constexpr uint32_t entries = 5000;
    SmallPool pool;
    test::TemporaryDirectory directory;
    string path = directory.file("db");
    {
        test::FaultInjectingFileSystem files;
        auto database = make_unique<Database>();
        database->create(path);
        // Partition p gets the root 64 * (entries - 1 - p + 10), so the highest partition has 640
        // and partition 0 has 320576.
        inTransaction(*database, [&] {
            for (uint32_t partition = 0; partition < entries; ++partition) database->registerSegment(relationKey(3), entries - 1 - partition, 64 * (partition + 10));
        });
        // An unfinished transaction whose records are durable
        auto unfinished = make_unique<Transaction>(database.get());
        {
            TransactionContextScope scope(unfinished.get());
            unfinished->beginBlock();
            for (uint32_t partition = 0; partition < 100; ++partition) database->registerSegment(relationKey(4), partition, 64 * (partition + 1));
            // One unfinished entry goes right behind the committed ones of the same segment, so
            // recovery has to tell entries apart by transaction and not by segment.
            database->registerSegment(relationKey(3), entries, 64);
        }
        // Without this wait the crash could lose the log records of the unfinished transaction,
        // and recovery would have nothing to take back.
        database->getLog()->waitDurable(database->getLog()->currentTicket());
        // Held back until the teardown after the crash is over, so that its messages do not end up
        // in the test output.
        testing::internal::CaptureStderr();
        files.crash();
        // The transaction refers to the database and has to go first. The file system restarts
        // only when both are gone.
        unfinished.reset();
        database.reset();
        files.restart();
        testing::internal::GetCapturedStderr();
    }
    // A new object on the same path, so what it knows comes from the files and the log.
    Database database;
    ASSERT_TRUE(database.open(path));
    inTransaction(database, [&] {
        auto partitions = database.listSegments(relationKey(3));
        // Asserted before the loop, which indexes up to entries - 1.
        ASSERT_EQ(partitions.size(), entries);
        for (uint32_t partition = 0; partition < entries; ++partition) ASSERT_EQ(partitions[partition], partition);
        EXPECT_EQ(database.listSegments(relationKey(4)), vector<uint32_t>{});
        PageReference root;
        database.segmentRoot(relationKey(3), 0, root);
        // Partition 0 was inserted last, with the loop at 4999, so its root is 64 * 5009.
        EXPECT_EQ(root.load(), PageReference::unswizzled(64 * (entries - 1 + 10)));
        auto check = verifyBTree(directoryTree(database));
        EXPECT_TRUE(check.isSound()) << check.fault;
        // Exactly the committed 5000: the 100 entries of relation 4 and the extra one of relation
        // 3 no longer count as live.
        EXPECT_EQ(check.liveEntries, entries);
        EXPECT_GT(check.leaves, 1u);
    });
}
//---------------------------------------------------------------------------
TEST(BTreeSegmentDirectoryFormat, AnAnchoredPageOfAnotherFormatIsRefused) {
    // A page chain of an earlier format keeps its next reference (here 0)
    // where a node keeps its fence size
    SmallPool pool;
    test::TemporaryDirectory directory;
    string path = directory.file("db");
    {
        // Outlives the database, whose frame names it as parent
        PageReference chain;
        Database database;
        database.create(path);
        inTransaction(database, [&] {
            // Only the id of this page matters below: it is written into the anchor as if it were
            // the root node of the directory.
            PageId first = allocateLogged(database, chain, 0, 0);
            SystemTransaction system;
            ExclusiveGuard anchor;
            fixExclusive(database.getRootPage(), anchor, &DatabaseRootPageOwner::instance);
            BTreeLogTarget target{&BTreeSegmentDirectory::keyDescription(), BTreeLogTarget::makeIndexWord(BTreeSegmentDirectory::indexNumber, 0)};
            // The change goes through the log like a regular one, so that the wrong root is still
            // in place when the database is opened again.
            btreeLoggedChange<SetDirectoryRootRecord>(target, anchor, uint64_t(first));
            // The commit runs before the call, so the anchor stays exclusively held until the
            // system transaction has ended, and its result is passed on with the page.
            anchor.releaseModified(system.commit());
        });
    }
    Database database;
    // The refusal has to come from open itself, before a lookup could read the chain page as a
    // node.
    expectRuntimeError([&] { database.open(path); }, "XX000", "unknown format of the segment directory");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
