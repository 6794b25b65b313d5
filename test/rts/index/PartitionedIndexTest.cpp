/*
 * Tests how a PartitionedIndex sizes its slot array, creates partitions on demand or from
 * registered segments, and hands them out by number or through an iterator. Partitions come from a
 * counting factory, so a test can tell a lookup from a creation and see that the index gives its
 * partitions back when it is destroyed. Some tests let the index derive its slot count from the
 * catalog, others pass the count to open directly. The last test needs no database and checks the
 * names, addresses and type sizes registered for the runtime interface.
 */
#include "rts/database/Catalog.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/DatabaseTestSupport.hpp"
#include "rts/index/BTreeIndexPartition.hpp"
#include "rts/index/IndexPartitionFactory.hpp"
#include "rts/index/KeyDescription.hpp"
#include "rts/index/PartitionedIndex.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "rts/runtime/RuntimeInterfaceTestSupport.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include "rts/runtime/interface/RegisterRuntimeFunctions.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace partitionedindextest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A factory that counts its calls and can be told to fail
struct CountingFactory : IndexPartitionFactory {
    /// The partitions created
    atomic<uint32_t> created{0};
    /// The partitions destroyed
    atomic<uint32_t> destroyed{0};
    /// Fail the next creation?
    bool failNext = false;

    BTreeIndexPartition* createPartition(Database& database, PartitionedIndex& index, uint32_t partitionNumber, bool attachRoot) override {
        if (failNext) {
            // The flag is cleared before the throw, so exactly one creation fails and a retry goes
            // through. The throw also comes before the count, so a failed call does not show up in
            // created.
            failNext = false;
            throw RuntimeException(sqlstate::OutOfMemory, "out of memory");
        }
        ++created;
        return BTreeIndexPartition::create(database, index, partitionNumber, attachRoot);
    }
    void destroyPartition(BTreeIndexPartition* partition) override {
        ++destroyed;
        BTreeIndexPartition::destroy(partition);
    }
};
//---------------------------------------------------------------------------
/// The index tests: a new database with a started transaction, a key of an
/// int64 column and the tid word
class PartitionedIndexTest : public databasetest::DatabaseTest {
    protected:
    /// The key
    KeyDescription keys;
    /// The factory
    CountingFactory factory;

    void SetUp() override {
        DatabaseTest::SetUp();
        keys.attributeCount = 2;
        // The two 8-byte attributes start at offsets 0 and 8, which gives the key size of 16 set
        // below.
        keys.attributes = {{3, 0, 0}, {3, 8, 0}};
        keys.fixedSize = keys.keySize = 16;
    }
    /// Places table t (partitioned or not) and index i on it in the catalog
    void placeIndex(uint32_t t, uint32_t i, bool partitioned) {
        // The objects are put straight into the catalog at chosen numbers, so a test can open an
        // index by a number it knows. The table has to be placed along with the index, because the
        // slot count depends on the table's partition key, reached through tableId.
        Catalog& catalog = *database.getCatalog();
        CatalogTable& table = catalog.tables.placeAt(t, CatalogTable(2, 1, "t" + to_string(t)));
        if (partitioned) table.partitionKey = {0};
        catalog.indexes.placeAt(i, CatalogIndex(2, 1, "i" + to_string(i))).tableId = t;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(PartitionedIndexTest, SlotsFollowTheTablesPartitionKey) {
    placeIndex(0, 4, false);
    placeIndex(1, 5, true);
    struct Case {
        uint32_t indexNumber;
        uint32_t slots;
    };
    // Index 4 lies on the unpartitioned table 0 and gets one slot, index 5 on the partitioned
    // table 1 gets 1024. The directory index gets one slot although this test places no catalog
    // entry for it.
    const Case cases[] = {{4, 1}, {5, 1024}, {PartitionedIndex::directoryIndexNumber, 1}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.indexNumber);
        PartitionedIndex index(factory);
        // This overload of open takes no slot count and works it out itself; the other tests use
        // the one with an explicit count.
        index.open(database, keys, c.indexNumber, false);
        EXPECT_EQ(index.getSlotCount(), c.slots);
        EXPECT_EQ(index.getIndexNumber(), c.indexNumber);
        // The index keeps a pointer to the caller's key description, not a copy, so the
        // description must outlive the index.
        EXPECT_EQ(index.getKeyLayout(), &keys);
        // The last valid slot is empty and yields null, while the number one past it is an error.
        // With 1024 slots, 1023 returns null and 1024 throws.
        EXPECT_EQ(PartitionedIndex::lookupPartition(&index, c.slots - 1), nullptr);
        test::expectRuntimeError([&] { PartitionedIndex::lookupPartition(&index, c.slots); }, "XX000", "index " + to_string(c.indexNumber) + " has no partition " + to_string(c.slots));
    }
    // Neither opening without loading nor a plain lookup creates a partition.
    EXPECT_EQ(factory.created, 0u);
    // An index the catalog does not know cannot be opened
    PartitionedIndex unknown(factory);
    EXPECT_THROW(unknown.open(database, keys, 6, false), RuntimeException);
}
//---------------------------------------------------------------------------
TEST_F(PartitionedIndexTest, PartitionsAreCreatedOnceWithoutRoot) {
    {
        // The inner block destroys the index before the test ends, so that the destroyed count can
        // be checked after it.
        PartitionedIndex index(factory);
        index.open(database, keys, 9, 1024, false);
        EXPECT_EQ(index.skipInserts.load(), 0);
        // Reads the flag at offset 0 of the object. A member placed before skipInserts, or a
        // vtable pointer at the start, would break this.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(&index)[0], 0);
        BTreeIndexPartition* partition = PartitionedIndex::lookupOrCreatePartition(&index, 17);
        ASSERT_NE(partition, nullptr);
        EXPECT_EQ(partition->partitionNumber, 17u);
        EXPECT_EQ(partition->index, &index);
        // A partition made on demand starts with root 0, which means no root page is attached yet.
        EXPECT_EQ(partition->root.load(), 0u);
        EXPECT_EQ(PartitionedIndex::lookupOrCreatePartition(&index, 17), partition);
        EXPECT_EQ(PartitionedIndex::lookupPartition(&index, 17), partition);
        // Creating partition 17 leaves its neighbour's slot empty.
        EXPECT_EQ(PartitionedIndex::lookupPartition(&index, 16), nullptr);
        EXPECT_EQ(factory.created, 1u);
        // The leading byte is the flag generated inserts read
        index.skipInserts = 1;
        EXPECT_EQ(reinterpret_cast<uint8_t*>(&index)[0], 1);
    }
    EXPECT_EQ(factory.destroyed, 1u);
}
//---------------------------------------------------------------------------
TEST_F(PartitionedIndexTest, FailedCreationLeavesTheSlotEmpty) {
    PartitionedIndex index(factory);
    index.open(database, keys, 9, 1, false);
    factory.failNext = true;
    test::expectRuntimeError([&] { PartitionedIndex::lookupOrCreatePartition(&index, 0); }, "53200", "out of memory");
    EXPECT_EQ(PartitionedIndex::lookupPartition(&index, 0), nullptr);
    // The mutex was released: the next call creates the partition
    EXPECT_NE(PartitionedIndex::lookupOrCreatePartition(&index, 0), nullptr);
    // One, not two: the failed attempt threw before it was counted.
    EXPECT_EQ(factory.created, 1u);
}
//---------------------------------------------------------------------------
TEST_F(PartitionedIndexTest, ConcurrentCreatorsGetOneObject) {
    PartitionedIndex index(factory);
    index.open(database, keys, 9, 1024, false);
    constexpr unsigned threads = 8;
    constexpr uint32_t slots = 64;
    // Sized in full before the threads start. Each thread writes only to its own inner vector, so
    // the results need no lock.
    vector<vector<BTreeIndexPartition*>> seen(threads, vector<BTreeIndexPartition*>(slots));
    atomic<unsigned> ready{0};
    vector<thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        // The thread number is captured by value because the loop variable changes while the
        // workers run.
        workers.emplace_back([&, t] {
            ++ready;
            // Spins until all eight threads have started, so that their calls overlap and compete
            // for the same slots.
            while (ready.load() < threads) {
            }
            // Every thread walks the slots in another order
            for (uint32_t i = 0; i < slots; ++i) {
                // 7 and 64 share no factor, so i * 7 reaches each of the 64 values once, and t *
                // 13 shifts the starting point: thread 0 visits 0, 7, 14, thread 1 visits 13, 20,
                // 27. The slot is spread by 16 below, so the highest partition number is 63 * 16 =
                // 1008, within the 1024 slots.
                uint32_t slot = (i * 7 + t * 13) % slots;
                seen[t][slot] = PartitionedIndex::lookupOrCreatePartition(&index, slot * 16);
            }
        });
    }
    // The joins must come before the checks, which read what the workers wrote without further
    // synchronization.
    for (auto& worker : workers) worker.join();
    // One creation per slot, although eight threads asked for each: the losers of a race must not
    // build an object that is then thrown away.
    EXPECT_EQ(factory.created, slots);
    for (uint32_t slot = 0; slot < slots; ++slot) {
        SCOPED_TRACE(slot);
        ASSERT_NE(seen[0][slot], nullptr);
        EXPECT_EQ(seen[0][slot]->partitionNumber, slot * 16);
        for (unsigned t = 1; t < threads; ++t) EXPECT_EQ(seen[t][slot], seen[0][slot]);
    }
}
//---------------------------------------------------------------------------
TEST_F(PartitionedIndexTest, IteratorWalksExistingPartitionsInOrder) {
    PartitionedIndex index(factory);
    index.open(database, keys, 9, 1024, false);
    PartitionedIndex::PartitionIterator iterator;
    PartitionedIndex::PartitionIterator::init(&iterator, &index);
    EXPECT_EQ(PartitionedIndex::PartitionIterator::next(&iterator), nullptr);

    // Created in the order 700, 3, 1023 to show that the iterator follows partition numbers, not
    // creation order. 1023 is the last slot and checks the end of the range.
    BTreeIndexPartition* high = PartitionedIndex::lookupOrCreatePartition(&index, 700);
    BTreeIndexPartition* low = PartitionedIndex::lookupOrCreatePartition(&index, 3);
    BTreeIndexPartition* last = PartitionedIndex::lookupOrCreatePartition(&index, 1023);
    // The iterator has already run to its end, so it must be initialized again to start from the
    // first slot.
    PartitionedIndex::PartitionIterator::init(&iterator, &index);
    EXPECT_EQ(PartitionedIndex::PartitionIterator::next(&iterator), low);
    EXPECT_EQ(PartitionedIndex::PartitionIterator::next(&iterator), high);
    EXPECT_EQ(PartitionedIndex::PartitionIterator::next(&iterator), last);
    EXPECT_EQ(PartitionedIndex::PartitionIterator::next(&iterator), nullptr);
    // An exhausted iterator keeps returning null instead of running past the slot array.
    EXPECT_EQ(PartitionedIndex::PartitionIterator::next(&iterator), nullptr);
    PartitionedIndex::PartitionIterator::destroy(&iterator);
}
//---------------------------------------------------------------------------
TEST_F(PartitionedIndexTest, OpeningLoadsTheRegisteredPartitions) {
    // The segment number holds the index number in its upper 32 bits and 1 in the lower half. The
    // same upper half with a lower half of 0 names a relation's segment, so both halves must match
    // for a partition to be loaded.
    uint64_t segment = uint64_t(9) << 32 | 1;
    database.registerSegment(segment, 2, 1000);
    database.registerSegment(segment, 700, 1064);
    // Another index's and a relation's segments are not this index's
    database.registerSegment(uint64_t(8) << 32 | 1, 3, 1128);
    database.registerSegment(uint64_t(9) << 32, 4, 1192);
    PartitionedIndex index(factory);
    // The last argument asks for loading: each matching registration becomes a partition with the
    // registered number, here 2 and 700.
    index.open(database, keys, 9, 1024, true);
    EXPECT_EQ(factory.created, 2u);
    vector<uint32_t> numbers;
    PartitionedIndex::PartitionIterator iterator;
    PartitionedIndex::PartitionIterator::init(&iterator, &index);
    while (BTreeIndexPartition* partition = PartitionedIndex::PartitionIterator::next(&iterator)) numbers.push_back(partition->partitionNumber);
    EXPECT_EQ(numbers, (vector<uint32_t>{2, 700}));
    // A loaded partition's root refers to the registered page number in unswizzled form, so 1000
    // here is a page number and not a pointer to a page in memory.
    EXPECT_EQ(PartitionedIndex::lookupPartition(&index, 2)->root.load(), PageReference::unswizzled(1000));
    EXPECT_EQ(PartitionedIndex::lookupPartition(&index, 700)->root.load(), PageReference::unswizzled(1064));

    // Without loading nothing is created
    PartitionedIndex fresh(factory);
    // The registrations are still there, so only the false argument keeps the count at 2.
    fresh.open(database, keys, 9, 1024, false);
    EXPECT_EQ(factory.created, 2u);
}
//---------------------------------------------------------------------------
TEST(PartitionedIndex, RuntimeInterface) {
    // Registration has to run first, since the check below looks for the functions by name and
    // compares their addresses.
    registerRuntimeFunctions();
    test::expectRegisteredFunctions({
        {"talvo::PartitionedIndex::lookupPartition", reinterpret_cast<void*>(&PartitionedIndex::lookupPartition)},
        {"talvo::PartitionedIndex::lookupOrCreatePartition", reinterpret_cast<void*>(&PartitionedIndex::lookupOrCreatePartition)},
        {"talvo::PartitionedIndex::PartitionIterator::init", reinterpret_cast<void*>(&PartitionedIndex::PartitionIterator::init)},
        {"talvo::PartitionedIndex::PartitionIterator::next", reinterpret_cast<void*>(&PartitionedIndex::PartitionIterator::next)},
        {"talvo::PartitionedIndex::PartitionIterator::destroy", reinterpret_cast<void*>(&PartitionedIndex::PartitionIterator::destroy)},
    });
    // Sizes given by sizeof follow the C++ types on their own. The literal 16 and 72 must be
    // changed by hand together with the declared types they describe.
    test::expectDeclaredTypes({
        {irTypeOfPartitionedIndex(), "talvo::PartitionedIndex", sizeof(PartitionedIndex)},
        {irTypeOfBTreeIndex(), "BTreeIndex", sizeof(PartitionedIndex)},
        {irTypeOfPartitionedIndexPartitionIterator(), "talvo::PartitionedIndex::PartitionIterator", 16},
        {irTypeOfBTreeIndexPartition(), "BTreeIndexPartition", sizeof(BTreeIndexPartition)},
        {irTypeOfBTreeIndexPartitionLeafPage(), "BTreeIndexPartition::LeafPage", 72},
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
