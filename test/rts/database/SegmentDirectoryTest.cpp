/*
 * Checks the directory that finds a segment's root page by object key and partition. The
 * SegmentKeyLayout tests work on encoded key bytes alone, comparing them and searching a sorted
 * array. The SegmentDirectoryTest cases go through the database: registerSegment adds entries,
 * listSegments and segmentRoot read them back, under rollback and from several threads at once.
 * The last test crashes a database and reads the entries again from a newly opened one.
 */
#include "rts/database/BTreeLog.hpp"
#include "rts/database/DatabaseTestSupport.hpp"
#include "rts/database/SegmentDirectory.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace segmentdirectorytest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::databasetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The directory tests: a new database with a started transaction
using SegmentDirectoryTest = DatabaseTest;
//---------------------------------------------------------------------------
/// A directory key
struct Key {
    // Fixed-length encoded form without padding between keys, so that keys can be laid end to end
    // in one array for lowerBound.
    std::byte bytes[SegmentKeyLayout::keyLength];
    Key(uint64_t objectKey, uint32_t partition, PageId root) { SegmentKeyLayout::encode(bytes, objectKey, partition, root); }
};
/// The object key of index i
constexpr uint64_t indexKey(uint64_t index) { return index << 32 | 1; }
/// The object key of the relation of table i
constexpr uint64_t relationKey(uint64_t index) { return index << 32; }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(SegmentKeyLayout, ComparesTheColumnsOfThePrefixCount) {
    const SegmentKeyLayout layout = SegmentKeyLayout::directoryLayout();
    struct Case {
        const char* name;
        Key a, b;
        // Expected sign for each prefix argument, which counts the columns left out at the end. 0
        // compares class, index, partition and root; 1 drops the root, 2 also the partition, and 3
        // leaves only the class. The class is the low half of the object key yet ranks first:
        // indexKey(2) sorts after relationKey(3), although its 64-bit value is smaller.
        int expected[4];
    };
    const Case cases[] = {
        {"equal", {indexKey(3), 4, 5}, {indexKey(3), 4, 5}, {0, 0, 0, 0}},
        {"root differs", {indexKey(3), 4, 5}, {indexKey(3), 4, 6}, {-1, 0, 0, 0}},
        {"partition differs", {indexKey(3), 9, 5}, {indexKey(3), 4, 5}, {1, 1, 0, 0}},
        {"index differs", {indexKey(2), 9, 9}, {indexKey(3), 4, 5}, {-1, -1, -1, 0}},
        {"class differs", {indexKey(2), 4, 5}, {relationKey(3), 4, 5}, {1, 1, 1, 1}},
        {"unsigned", {relationKey(0xffffffff), 0, 0}, {relationKey(1), 0, ~uint64_t(0)}, {1, 1, 1, 0}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (unsigned prefix = 0; prefix < 4; ++prefix) {
            int result = layout.compare(c.a.bytes, c.b.bytes, prefix);
            // Only the sign of the result counts, so it is reduced to -1, 0 or 1 before the
            // comparison.
            EXPECT_EQ((result > 0) - (result < 0), c.expected[prefix]) << prefix;
        }
    }
}
//---------------------------------------------------------------------------
TEST(SegmentKeyLayout, LowerBoundFindsTheFirstKeyNotLess) {
    const SegmentKeyLayout layout = SegmentKeyLayout::directoryLayout();
    for (uint32_t count = 0; count <= 9; ++count) {
        SCOPED_TRACE(count);
        // Keys with partitions 0, 2, 4, ... (partition 2 twice, with two roots)
        vector<std::byte> keys;
        vector<uint32_t> partitions;
        for (uint32_t index = 0; index < count; ++index) {
            // Indexes 0, 1, 2, 3, 4 give partitions 0, 2, 2, 4, 6. The index doubles as the root,
            // which keeps the two keys of partition 2 distinct and the array in ascending order.
            uint32_t partition = index <= 1 ? 2 * index : 2 * (index - 1);
            partitions.push_back(partition);
            Key key(indexKey(1), partition, index);
            keys.insert(keys.end(), key.bytes, key.bytes + sizeof(key.bytes));
        }
        // Odd values fall into the gaps between keys, and the upper end lies beyond the last key,
        // where the result must be count. With count 0 the array is empty and both searches must
        // give 0.
        for (uint32_t search = 0; search <= 2 * count + 1; ++search) {
            Key key(indexKey(1), search, 0);
            uint32_t expected = static_cast<uint32_t>(lower_bound(partitions.begin(), partitions.end(), search) - partitions.begin());
            // Prefix 1 ignores the root, so both keys of partition 2 equal the search key and the
            // first must win. For four keys with partitions 0, 2, 2, 4, searching 2 gives 1,
            // searching 3 gives 3 and searching 5 gives 4.
            EXPECT_EQ(layout.lowerBound(keys.data(), count, key.bytes, 1), expected) << search;
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(SegmentDirectoryTest, NothingRegistered) {
    PageReference root;
    database.segmentRoot(relationKey(1), 0, root);
    // A segment that is not registered reads as 1, the unswizzled form of page 0.
    EXPECT_EQ(root.load(), 1u);
    EXPECT_EQ(database.listSegments(relationKey(1)), vector<uint32_t>{});
    // Lookups alone must not create the directory: its own root reference is still 0.
    EXPECT_EQ(database.getSegmentDirectory().getRoot().load(), 0u);
}
//---------------------------------------------------------------------------
TEST_F(SegmentDirectoryTest, ListsPartitionsInOrderPerObject) {
    // Registered out of order and mixed with other objects, so that the sorted list per object
    // cannot come from the insertion order.
    database.registerSegment(relationKey(7), 5, 1005);
    database.registerSegment(relationKey(7), 1, 1001);
    database.registerSegment(indexKey(7), 2, 2002);
    database.registerSegment(relationKey(7), 3, 1003);
    database.registerSegment(relationKey(8), 0, 3000);
    EXPECT_EQ(database.listSegments(relationKey(7)), (vector<uint32_t>{1, 3, 5}));
    EXPECT_EQ(database.listSegments(indexKey(7)), vector<uint32_t>{2});
    // relationKey(8) is registered and shares the upper half of this key, but an index and a
    // relation are separate objects.
    EXPECT_EQ(database.listSegments(indexKey(8)), vector<uint32_t>{});
    // The last tuple asks for a partition between two registered ones, 1 and 3, and expects page 0
    // for the missing entry.
    for (auto [key, partition, root] : {tuple{relationKey(7), 3u, 1003u}, tuple{indexKey(7), 2u, 2002u}, tuple{relationKey(8), 0u, 3000u}, tuple{relationKey(7), 2u, 0u}}) {
        PageReference reference;
        database.segmentRoot(key, partition, reference);
        EXPECT_EQ(reference.load(), PageReference::unswizzled(root));
    }
    // The directory's first page is recorded in the database root page
    SharedGuard guard;
    fixShared(database.getRootPage(), guard, &DatabaseRootPageOwner::instance);
    EXPECT_EQ(DatabaseRootPageOwner::directoryRoot(guard.getPage()), database.getSegmentDirectory().getRoot().pageId());
}
//---------------------------------------------------------------------------
TEST_F(SegmentDirectoryTest, RollbackRemovesTheEntry) {
    database.registerSegment(relationKey(1), 0, 500);
    // The abort must take the entry out again. A new statement is started before the directory is
    // read or changed further.
    transaction->abortStatement();
    transaction->startStatement();
    EXPECT_EQ(database.listSegments(relationKey(1)), vector<uint32_t>{});
    // A partition other than the aborted 0, so that the final list {4} shows both that the commit
    // kept this entry and that the old one did not come back.
    database.registerSegment(relationKey(1), 4, 600);
    transaction->commitIfActive();
    transaction->startStatement();
    EXPECT_EQ(database.listSegments(relationKey(1)), vector<uint32_t>{4});
}
//---------------------------------------------------------------------------
TEST_F(SegmentDirectoryTest, ConcurrentInsertsAndLookups) {
    // Enough entries together for a second page
    constexpr uint32_t threads = 4, perThread = SegmentNodePageOwner::capacity / threads + 100;
    vector<thread> workers;
    for (uint32_t worker = 0; worker < threads; ++worker) {
        workers.emplace_back([&, worker] {
            // Each worker needs its own transaction, made current for its thread by the scope. The
            // scope is declared second and therefore ends before the transaction it points to.
            Transaction own(&database);
            TransactionContextScope ownScope(&own);
            own.startStatement();
            for (uint32_t partition = 0; partition < perThread; ++partition) {
                // Roots depend on the partition only, so partition 0 has root 64 for every worker.
                // The check on the neighbour below relies on that.
                database.registerSegment(relationKey(worker), partition, 64 * (partition + 1));
                if (partition % 64 == 0) {
                    auto listed = database.listSegments(relationKey(worker));
                    // The worker sees its own entries before it commits: at partition 64 the list
                    // must hold 65 entries ending in 64. A failed ASSERT leaves only this lambda,
                    // and the other workers run on.
                    ASSERT_EQ(listed.size(), partition + 1);
                    ASSERT_EQ(listed.back(), partition);
                    PageReference root;
                    database.segmentRoot(relationKey((worker + 1) % threads), 0, root);
                    // The neighbour, worker 0 for worker 3, runs at its own pace. Its entry is
                    // either absent, which reads as 1, or complete with root 64; any other value
                    // would be a half-written entry.
                    ASSERT_TRUE(root.load() == 1 || root.load() == PageReference::unswizzled(64));
                }
            }
            own.commitIfActive();
        });
    }
    for (auto& worker : workers) worker.join();
    // Counted after all joins, so a lost or doubled insert shows as a size other than perThread.
    for (uint32_t worker = 0; worker < threads; ++worker) EXPECT_EQ(database.listSegments(relationKey(worker)).size(), perThread);
}
//---------------------------------------------------------------------------
TEST_F(SegmentDirectoryTest, OnlyKeyRecordsAreUndone) {
    for (uint32_t type : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(type);
        string payload(36, '\0');
        // The type is copied bytewise to offset 12 of an otherwise zero payload. For each of these
        // four types undo must raise an error instead of changing anything silently.
        memcpy(payload.data() + 12, &type, 4);
        LogRecordHeader header{LogRecordHeader::normalFormat, uint16_t(LogRecordKind::BTreePage), 0, 1, 5, 0};
        expectRuntimeError([&] { BTreeLog::undo(payload.data(), payload.size(), header); }, "XX000", "cannot undo redo-only action");
    }
}
//---------------------------------------------------------------------------
TEST(SegmentDirectoryReplay, CrashKeepsTheCommittedEntries) {
    // More entries than one page holds, so that the directory has two pages
    constexpr uint32_t entries = SegmentNodePageOwner::capacity + 25;
    // Pool and directory are declared before the database opened below, so they outlive it.
    SmallPool pool;
    test::TemporaryDirectory directory;
    string path = directory.file("db");
    runAndCrash(path, [&](Database& database) {
        // Partitions are registered from the highest down to 0, so each new key sorts before all
        // earlier ones. Loop value 0 registers partition entries - 1 with root 640, and the last
        // one registers partition 0.
        for (uint32_t partition = 0; partition < entries; ++partition) database.registerSegment(relationKey(3), entries - 1 - partition, 64 * (partition + 10));
        SharedGuard guard;
        fixShared(database.getSegmentDirectory().getRoot(), guard, &SegmentNodePageOwner::instance);
        // The first page is filled to capacity, which leaves 25 entries for the page after it.
        EXPECT_EQ(SegmentNodePageOwner::count(guard.getPage()), SegmentNodePageOwner::capacity);
        // 0 and 1 are the values of a reference without a page, so 2 or more means that a next
        // page is linked.
        EXPECT_GE(SegmentNodePageOwner::next(guard.getPage()).load(), 2u);
    });
    Database database;
    ASSERT_TRUE(database.open(path));
    Transaction transaction(&database);
    TransactionContextScope scope(&transaction);
    transaction.startStatement();
    auto partitions = database.listSegments(relationKey(3));
    // Fatal on a mismatch, because the loop below indexes the list up to entries.
    ASSERT_EQ(partitions.size(), entries);
    for (uint32_t partition = 0; partition < entries; ++partition) ASSERT_EQ(partitions[partition], partition);
    PageReference root;
    database.segmentRoot(relationKey(3), 0, root);
    // Partition 0 was registered at loop value entries - 1, hence this root. It shows that roots
    // survive the crash along with the keys.
    EXPECT_EQ(root.load(), PageReference::unswizzled(64 * (entries - 1 + 10)));
    transaction.commitIfActive();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
