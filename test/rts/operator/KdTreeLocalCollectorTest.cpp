/*
 * Drives the thread-local side of a k-d tree build: workers store tuples in collectors of their
 * own, which are then merged into one operator. Tuples and hash tables take separate paths. Tuple
 * memory moves to the operator while the collectors keep the pointers that fill the tree, and hash
 * tables are linked into one list per partition, from which a job hands out the merge work.
 * Storing may run in parallel, but the merges run one after another, and the tree is allocated
 * after the last of them because its size is the merged count. The linked tables stay inside the
 * collectors, which must outlive the lists.
 */
#include "rts/operator/KdTreeLocalCollector.hpp"
#include "rts/operator/KdTreeOperator.hpp"
#include "rts/operator/KdTreeTestSupport.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include "rts/runtime/types/RuntimeDescriptorCheck.hpp"
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace kdtreelocalcollectortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::operatortest;
using namespace talvo::kdtreetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The payload bytes of the collectors' hash-table entries
constexpr uint64_t payloadSize = 16;
//---------------------------------------------------------------------------
std::vector<KdPoint> randomPoints(uint64_t count, uint64_t seed, uint64_t xDomain, uint64_t yDomain)
// Uniform points with ids 0 .. count - 1
{
    std::mt19937_64 random(seed);
    std::vector<KdPoint> points(count);
    // Braces evaluate from left to right, so x is drawn before y and a seed gives the same points
    // in each run.
    for (uint64_t index = 0; index < count; ++index) points[index] = {{static_cast<int64_t>(random() % xDomain), static_cast<int64_t>(random() % yDomain)}, index};
    return points;
}
//---------------------------------------------------------------------------
/// An operator and one collector per worker, in storage as generated code
/// reserves it
struct KdTreeLocalCollectorTest : OperatorTest {
    KdTreeRun run;
    alignas(KdTreeOperator) uint8_t operatorStorage[sizeof(KdTreeOperator)];
    KdTreeOperator& op = *reinterpret_cast<KdTreeOperator*>(operatorStorage);
    // Each collector has a heap block of its own, so the pointers in collectors stay valid when
    // this vector grows.
    std::vector<std::unique_ptr<uint8_t[]>> collectorStorage;
    std::vector<KdTreeLocalCollector*> collectors;

    KdTreeLocalCollectorTest() { run.initOperator(op); }
    ~KdTreeLocalCollectorTest() override {
        // The destructor body runs before the members go away, so the raw storage of the
        // collectors and the operator still exists here. Nothing else would end their lifetimes,
        // as both are built by init in plain bytes.
        for (auto* collector : collectors) KdTreeLocalCollector::destroy(collector);
        KdTreeOperator::destroy(&op);
    }
    /// count initialised collectors
    void makeCollectors(unsigned count) {
        for (unsigned index = 0; index < count; ++index) {
            collectorStorage.emplace_back(new uint8_t[sizeof(KdTreeLocalCollector)]);
            // The pattern stands for memory that generated code has not cleared. A field that init
            // forgets keeps 0xAB bytes instead of a zero that happens to work.
            std::memset(collectorStorage.back().get(), 0xAB, sizeof(KdTreeLocalCollector));
            auto* collector = reinterpret_cast<KdTreeLocalCollector*>(collectorStorage.back().get());
            KdTreeLocalCollector::init(collector, payloadSize);
            collectors.push_back(collector);
        }
    }
    /// Every collector stores its share of the points on a thread of its own
    void collect(const std::vector<KdPoint>& points) {
        std::vector<std::thread> threads;
        for (size_t worker = 0; worker < collectors.size(); ++worker)
            threads.emplace_back([&, worker] {
                // The scope is opened inside the thread's function, so it belongs to the worker
                // that stores and lasts for its whole loop.
                TransactionContextScope scope(&transaction);
                // The points are dealt out in turn: of 8 collectors, number 3 stores the points 3,
                // 11, 19 and so on. A thread touches its own collector alone, so the loop needs no
                // lock.
                for (size_t index = worker; index < points.size(); index += collectors.size()) std::memcpy(KdTreeLocalCollector::storeTuple(collectors[worker], sizeof(KdPoint)), &points[index], sizeof(KdPoint));
            });
        for (auto& thread : threads) thread.join();
    }
    /// Merges the collectors one after another and fills the tree from their pointers
    void mergeAndFill() {
        // All merges come before allocateTree, which takes the number of slots from the operator's
        // size. The check on getSize expects an operator that was empty before.
        uint64_t merged = 0;
        for (auto* collector : collectors) merged += KdTreeLocalCollector::mergeInto(collector, &op);
        EXPECT_EQ(KdTreeOperator::getSize(&op), merged);
        auto* tree = reinterpret_cast<KdTreeOperator::Slot*>(KdTreeOperator::allocateTree(&op));
        for (auto* collector : collectors) {
            // The pointer list and its size are still readable after the merge, although the
            // tuples now belong to the operator. copy returns the slot after the last one written,
            // where the next collector goes on.
            auto* pointers = reinterpret_cast<KdTreeOperator::Slot*>(KdTreeLocalCollector::localTuples(collector));
            tree = std::copy(pointers, pointers + KdTreeLocalCollector::localSize(collector), tree);
        }
    }
    /// Gives a collector's table of a partition a slot array
    static void useTable(KdTreeLocalCollector* collector, uint64_t partition) { RobinHoodHashTable::createTable(reinterpret_cast<RobinHoodHashTable*>(KdTreeLocalCollector::getHashTable(collector, partition)), 4); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(KdTreeLocalCollectorTest, CollectedTuplesBuildOneTree) {
    // Eight workers collect, the collectors merge one at a time, the tree
    // holds every tuple once and band lookups equal a nested loop
    makeCollectors(8);
    auto points = randomPoints(300000, 42, 5000, 70);
    collect(points);
    // 300000 divides by 8, so every collector holds exactly 37500 tuples.
    for (auto* collector : collectors) EXPECT_EQ(KdTreeLocalCollector::localSize(collector), points.size() / 8);
    mergeAndFill();
    // The merge moves the tuple chunks and does not copy them. A head left behind would mean two
    // owners for the same memory.
    for (auto* collector : collectors) EXPECT_EQ(collector->tuples.head, nullptr);
    KdTreeOperator::prepareSingleKdTree(&op);
    buildKdTree(op, 8, transaction);
    // The box spans about 4 percent of the x domain and a few of the 70 y values, so a few hundred
    // points match. An empty answer could not pass.
    KdBox box;
    box.low[0] = 1000;
    box.high[0] = 1200;
    box.low[1] = 10;
    box.high[1] = 12;
    expectTreeAnswersBand(op.tree, points, box);

    // The scan job hands out the merged tuples
    alignas(8) uint8_t area[JobBase::jobAreaSize];
    // init builds the job in plain bytes that no object owns, which is why the test calls the
    // destructor itself at the end.
    KdTreeOperator::ScanJob::init(area, &op);
    uint64_t bytes = 0;
    // Morsels are byte ranges of differing length, so their bytes are added up and compared with
    // the size of all tuples.
    for (auto& morsel : pickAllConcurrently<TupleMaterializationChunked::Morsel>(*reinterpret_cast<JobBase*>(area), 8)) bytes += static_cast<uint64_t>(morsel.end - morsel.begin);
    EXPECT_EQ(bytes, points.size() * sizeof(KdPoint));
    reinterpret_cast<JobBase*>(area)->~JobBase();
}
//---------------------------------------------------------------------------
TEST_F(KdTreeLocalCollectorTest, EmptyCollectorMergesNothing) {
    makeCollectors(2);
    KdPoint point{{1, 2}, 0};
    std::memcpy(KdTreeLocalCollector::storeTuple(collectors[1], sizeof(KdPoint)), &point, sizeof(point));
    // An empty collector must leave the operator as it was: it adds nothing to the size and links
    // no chunk.
    EXPECT_EQ(KdTreeLocalCollector::mergeInto(collectors[0], &op), 0u);
    EXPECT_EQ(KdTreeOperator::getSize(&op), 0u);
    EXPECT_EQ(op.tuples.head, nullptr);
    EXPECT_EQ(KdTreeLocalCollector::mergeInto(collectors[1], &op), 1u);
    EXPECT_EQ(KdTreeOperator::getSize(&op), 1u);
    // This collector's tables never got a slot array, so none of them may enter a partition list.
    KdTreeLocalCollector::mergeHashTableInto(collectors[0], &op);
    for (auto* head : op.partitionLists) EXPECT_EQ(head, nullptr);
}
//---------------------------------------------------------------------------
TEST_F(KdTreeLocalCollectorTest, PartitionsAreTakenModulo64) {
    makeCollectors(1);
    struct Case {
        uint64_t partition;
        unsigned index;
    };
    // The cases sit at both ends of the range and behind the wrap: 130 is 2 * 64 + 2 and gives 2,
    // and the largest 64-bit number gives 63. Collector and operator must agree on the index, or
    // groups of one partition would be merged into another's table.
    for (Case c : {Case{0, 0}, Case{63, 63}, Case{64, 0}, Case{130, 2}, Case{~uint64_t(0), 63}}) {
        SCOPED_TRACE(c.partition);
        EXPECT_EQ(KdTreeLocalCollector::getHashTable(collectors[0], c.partition), reinterpret_cast<uint8_t*>(&collectors[0]->hashTables[c.index].table));
        EXPECT_EQ(KdTreeOperator::getHashTable(&op, c.partition), reinterpret_cast<uint8_t*>(&op.hashTables[c.index]));
    }
    // A collector's entry is 8 bytes larger than its payload, 24 here; the operator's entry is 16
    // bytes larger, 32 here.
    EXPECT_EQ(collectors[0]->hashTables[5].table.entrySize, payloadSize + 8);
}
//---------------------------------------------------------------------------
TEST_F(KdTreeLocalCollectorTest, MergeJobListsTheUsedPartitions) {
    // Only tables with a slot array are linked, the latest collector first;
    // the job skips partitions without a list
    makeCollectors(3);
    useTable(collectors[0], 3);
    useTable(collectors[2], 3);
    useTable(collectors[1], 40);
    // 63 + 64 is 127, which is partition 63 again.
    useTable(collectors[2], 63 + 64);
    for (auto* collector : collectors) KdTreeLocalCollector::mergeHashTableInto(collector, &op);
    // Each merge puts its table at the head of the list. Collectors 0, 1 and 2 merge in this order
    // and collector 1 has no slots in partition 3, so the list is collector 2, then collector 0.
    // Its elements are the collectors' own, not copies.
    EXPECT_EQ(op.partitionLists[3], &collectors[2]->hashTables[3]);
    EXPECT_EQ(op.partitionLists[3]->next, &collectors[0]->hashTables[3]);
    EXPECT_EQ(op.partitionLists[3]->next->next, nullptr);
    EXPECT_EQ(op.hashTables[3].entrySize, payloadSize + 16);
    EXPECT_EQ(op.partitionLists[0], nullptr);

    alignas(8) uint8_t area[JobBase::jobAreaSize];
    KdTreeOperator::setupMergeHashtableJob(&op, area);
    auto& job = *reinterpret_cast<JobBase*>(area);
    auto morsels = pickAll<KdTreeOperator::MergeGroupMorsel>(job);
    ASSERT_EQ(morsels.size(), 3u);
    // The map frees the checks from the order in which the job hands out the partitions 3, 40 and
    // 63.
    std::map<uint64_t, RobinHoodHashTableListElement*> byPartition;
    for (auto& morsel : morsels) byPartition[morsel.bucket] = morsel.head;
    EXPECT_EQ(byPartition.at(3), op.partitionLists[3]);
    EXPECT_EQ(byPartition.at(40), &collectors[1]->hashTables[40]);
    EXPECT_EQ(byPartition.at(63), &collectors[2]->hashTables[63]);
    EXPECT_DOUBLE_EQ(job.progress().fraction, 1.0);
    job.~JobBase();
}
//---------------------------------------------------------------------------
TEST_F(KdTreeLocalCollectorTest, PartitionScanJobSkipsTablesWithoutSlots) {
    for (uint64_t partition : {5, 6, 61}) {
        auto* table = reinterpret_cast<RobinHoodHashTable*>(KdTreeOperator::getHashTable(&op, partition));
        // No collector is merged in this test, so the table gets its entry size by hand, before
        // its slot array is created.
        table->entrySize = 24;
        RobinHoodHashTable::createTable(table, 10);
    }
    alignas(8) uint8_t area[JobBase::jobAreaSize];
    KdTreeOperator::setupPartitionScanJob(&op, area);
    auto morsels = pickAllConcurrently<KdTreeOperator::PartitionScanMorsel>(*reinterpret_cast<JobBase*>(area), testThreadCount());
    ASSERT_EQ(morsels.size(), 3u);
    // Concurrent picks arrive in any order, and the addresses of the slot arrays need not follow
    // the partition numbers. Both lists are therefore sorted by address before they are compared.
    std::sort(morsels.begin(), morsels.end(), [](auto& a, auto& b) { return a.begin < b.begin; });
    std::vector<uint8_t*> begins;
    for (auto& morsel : morsels) {
        begins.push_back(morsel.begin);
        EXPECT_GT(morsel.end, morsel.begin);
    }
    std::vector<uint8_t*> expected;
    for (uint64_t partition : {5, 6, 61}) expected.push_back(RobinHoodHashTable::getBegin(&op.hashTables[partition]));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(begins, expected);
    reinterpret_cast<JobBase*>(area)->~JobBase();
}
//---------------------------------------------------------------------------
TEST_F(KdTreeLocalCollectorTest, GroupsPushedByManyWorkers) {
    // The grouped build: tuples of equal keys lie contiguously in the tree,
    // workers push their groups at once and one tree is built per group
    makeCollectors(8);
    auto points = randomPoints(200000, 9, 1000, 1000);
    collect(points);
    mergeAndFill();
    // The key of a tuple is its id modulo 997; skewed: key 0 also takes every tuple with id below 40000
    auto keyOf = [](const KdPoint& point) { return point.id < 40000 ? 0 : point.id % 997; };
    // The sort brings equal keys together, as a grouped build needs. It yields 997 groups: key 0
    // has the 40000 first ids and 160 later multiples of 997, 40160 tuples in all, while the other
    // groups have 160 or 161.
    std::stable_sort(op.tree, op.tree + points.size(), [&](auto* a, auto* b) { return keyOf(pointOf(a)) < keyOf(pointOf(b)); });
    std::vector<std::pair<uint64_t, uint64_t>> groups;
    // Cuts the sorted slots into half-open ranges of one key. The tuple at begin equals itself, so
    // end moves by at least one and the loop ends.
    for (uint64_t begin = 0; begin < points.size();) {
        uint64_t end = begin;
        while (end < points.size() && keyOf(pointAt(op.tree, end)) == keyOf(pointAt(op.tree, begin))) ++end;
        groups.push_back({begin, end});
        begin = end;
    }
    // The number of groups is announced before the first push. 997 groups select the many-groups
    // mode, for which the result is 1.
    ASSERT_EQ(KdTreeOperator::treeFromGroups(&op, groups.size()), 1);
    std::vector<std::thread> threads;
    for (unsigned worker = 0; worker < 8; ++worker)
        threads.emplace_back([&, worker] {
            // Worker 3 pushes the groups 3, 11, 19 and so on. All eight threads append to the same
            // operator, so a lost update would show in the count below.
            for (size_t index = worker; index < groups.size(); index += 8) KdTreeOperator::pushBackGroup(&op, groups[index].first, groups[index].second);
        });
    for (auto& thread : threads) thread.join();
    // In this mode a group is queued as one subtree task whatever its size, even the one with
    // 40160 tuples.
    EXPECT_EQ(op.subtreeCount.load(), groups.size());
    buildKdTree(op, 8, transaction);
    expectPermutationOfTuples(op.tree, op.tree + points.size(), points.size());
    KdBox box;
    box.low[0] = 100;
    box.high[0] = 300;
    box.low[1] = 500;
    box.high[1] = 520;
    for (auto [begin, end] : groups) {
        expectKdTree(op.tree, begin, end);
        auto found = bandLookup(op.tree, begin, end, box);
        std::sort(found.begin(), found.end());
        std::vector<uint64_t> expected;
        // The expected ids come from the group's own slots, so a lookup that leaves its group
        // finds ids too many. Both sides are sorted because the lookup follows the tree and this
        // loop the slots.
        for (uint64_t index = begin; index < end; ++index)
            if (box.contains(pointAt(op.tree, index))) expected.push_back(pointAt(op.tree, index).id);
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(found, expected) << "group at " << begin;
    }
}
//---------------------------------------------------------------------------
TEST_F(KdTreeLocalCollectorTest, CollectingBeyondMemoryFailsWith53200) {
    makeCollectors(1);
    expectOutOfMemoryInChild([this] {
        while (true) KdTreeLocalCollector::storeTuple(collectors[0], 4096);
    });
}
//---------------------------------------------------------------------------
TEST(KdTreeLocalCollector, Registered) {
    typetest::expectRegistered("KdTreeLocalCollector", {&KdTreeLocalCollector::Descriptors::init, &KdTreeLocalCollector::Descriptors::destroy, &KdTreeLocalCollector::Descriptors::localTuples,
                                                        &KdTreeLocalCollector::Descriptors::localSize, &KdTreeLocalCollector::Descriptors::storeTuple, &KdTreeLocalCollector::Descriptors::mergeInto,
                                                        &KdTreeLocalCollector::Descriptors::mergeHashTableInto, &KdTreeLocalCollector::Descriptors::getHashTable});
    typetest::expectRegistered("KdTreeOperator", {&KdTreeOperator::Descriptors::getHashTable, &KdTreeOperator::Descriptors::setupMergeHashtableJob, &KdTreeOperator::Descriptors::setupPartitionScanJob});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
