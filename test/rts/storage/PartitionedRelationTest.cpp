/*
 * Checks how a partitioned relation creates, finds, destroys and reopens its partitions, and how a
 * scan job hands their morsels to workers. The fixture supplies a relation that accepts only
 * partition 0, a way to attach wider ones, and a factory that records the numbers it created and
 * destroyed. The scan tests replace the sub-jobs with ones that hand out a set number of morsels,
 * so the picks can be compared exactly, first with one worker and then with four.
 */
#include "rts/storage/PagedPartitionTestSupport.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "rts/storage/PartitionedRelation.hpp"
#include "rts/storage/RelationPagedPartition.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace partitionedrelationtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using pagedpartitiontest::PagedPartitionTest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A sub-job that hands out a fixed number of morsels: the partition number
/// and the morsel's position
class CountedPartitionJob : public PartitionJob {
    /// The partition number
    uint32_t partition;
    /// The morsels
    uint32_t total;
    /// The morsels handed out
    atomic<uint32_t> taken{0};

    public:
    /// Constructor
    CountedPartitionJob(uint32_t partition, uint32_t total) : partition(partition), total(total) {}
    // The destination must have room for two 32-bit values. The worker number is ignored, since
    // the atomic counter alone gives each caller a position of its own.
    bool pickMorsel(uint32_t, void* destination) override {
        // Failed picks raise the counter as well: with a total of 2, the third call gets position
        // 2, returns false and leaves the counter at 3.
        uint32_t position = taken.fetch_add(1);
        if (position >= total) return false;
        auto* morsel = static_cast<uint32_t*>(destination);
        morsel[0] = partition;
        morsel[1] = position;
        return true;
    }
    // The cap is needed because the counter can pass the total. A job without morsels counts as
    // done, which also avoids a division by zero.
    double progress() override { return total ? min<double>(1.0, static_cast<double>(taken.load()) / total) : 1.0; }
};
//---------------------------------------------------------------------------
/// A scan job whose sub-jobs hand out a number of morsels per partition
class CountedScanJob : public PartitionScanJob {
    /// The morsels per partition number
    map<uint32_t, uint32_t> morsels;

    protected:
    // A partition number missing from the map is inserted with 0 morsels, so its job is empty. As
    // this can change the map, calls must not run side by side.
    unique_ptr<PartitionJob> createPartitionJob(RelationPagedPartition& partition) override { return make_unique<CountedPartitionJob>(partition.partitionIndex, morsels[partition.partitionIndex]); }

    public:
    /// Constructor
    explicit CountedScanJob(map<uint32_t, uint32_t> morsels) : morsels(std::move(morsels)) {}
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionTest, PartitionsAreCreatedOnceAndDestroyedInOrder)
{
    // A plain lookup creates nothing and returns null for a valid number whose slot is empty.
    EXPECT_EQ(PartitionedRelation::lookupPartition(relation.get(), 0), nullptr);
    vector<RelationPagedPartition*> seen(8);
    vector<thread> threads;
    // Eight threads race for the same empty slot, each storing its result in its own element.
    for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = PartitionedRelation::lookupOrCreatePartition(relation.get(), 0); });
    for (auto& t : threads) t.join();
    // A single entry shows that the threads that lost the race got the winner's object instead of
    // making a second one.
    EXPECT_EQ(factory.created, vector<uint32_t>{0});
    for (auto* partition : seen) EXPECT_EQ(partition, seen[0]);
    EXPECT_EQ(PartitionedRelation::lookupPartition(relation.get(), 0), seen[0]);
    EXPECT_EQ(seen[0]->relation, relation.get());
    EXPECT_EQ(seen[0]->layout, &tupleLayout);

    // Numbers beyond the slots are refused
    for (uint64_t number : {uint64_t(1), uint64_t(1024)}) {
        // Partition 0 is the only one here, so 1 is the first number out of range. Both lookups
        // must throw for it, not return null.
        string message = "table 5 has no partition " + to_string(number);
        databasetest::expectRuntimeError([&] { PartitionedRelation::lookupPartition(relation.get(), number); }, "XX000", message);
        databasetest::expectRuntimeError([&] { PartitionedRelation::lookupOrCreatePartition(relation.get(), number); }, "XX000", message);
    }

    auto wide = attachRelation(PartitionedRelation::partitionedSlots, false);
    // Created out of order on purpose: the destruction below must follow the partition numbers,
    // not the order of creation.
    for (uint32_t number : {900u, 3u, 1023u}) PartitionedRelation::lookupOrCreatePartition(wide.get(), number);
    wide.reset();
    // Partition 0 is absent because the fixture's own relation is still alive.
    EXPECT_EQ(factory.destroyed, (vector<uint32_t>{3, 900, 1023}));
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionTest, FailedCreationLeavesTheSlotEmpty)
{
    // Makes one creation throw; the attempt after it succeeds.
    factory.failures = 1;
    EXPECT_THROW(PartitionedRelation::lookupOrCreatePartition(relation.get(), 0), std::runtime_error);
    EXPECT_EQ(PartitionedRelation::lookupPartition(relation.get(), 0), nullptr);
    // The mutex was released: the next attempt creates the partition
    EXPECT_NE(PartitionedRelation::lookupOrCreatePartition(relation.get(), 0), nullptr);
    // The failed attempt left no entry, so only the second one is listed.
    EXPECT_EQ(factory.created, vector<uint32_t>{0});
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionTest, AttachingOpensTheRegisteredPartitions)
{
    uint64_t roots[2];
    {
        auto wide = attachRelation(PartitionedRelation::partitionedSlots, false);
        int i = 0;
        for (uint32_t number : {17u, 3u}) {
            auto* partition = PartitionedRelation::lookupOrCreatePartition(wide.get(), number);
            // Gives the partition a root page, which is what gets it registered; partition 5 below
            // goes without.
            partition->ensureRoot();
            // Filled in order of creation: index 0 belongs to partition 17, index 1 to partition
            // 3.
            roots[i++] = partition->root.pageId();
        }
        // A partition without pages is not registered
        PartitionedRelation::lookupOrCreatePartition(wide.get(), 5);
        retire(std::move(wide));
    }
    // Forgets the creations above, so that the list shows only what attaching opens by itself.
    factory.created.clear();
    auto reopened = attachRelation(PartitionedRelation::partitionedSlots, true);
    // Opened in ascending order, although 17 was created first.
    EXPECT_EQ(factory.created, (vector<uint32_t>{3, 17}));
    EXPECT_EQ(PartitionedRelation::lookupPartition(reopened.get(), 5), nullptr);
    // The same root page as before shows that the stored partition was opened and not replaced by
    // a new one.
    EXPECT_EQ(PartitionedRelation::lookupPartition(reopened.get(), 17)->root.pageId(), roots[0]);
    EXPECT_EQ(PartitionedRelation::lookupPartition(reopened.get(), 3)->root.pageId(), roots[1]);
    EXPECT_TRUE(PartitionedRelation::lookupPartition(reopened.get(), 3)->hasRoot());
    // Without the flag nothing is opened
    factory.created.clear();
    // The returned relation is dropped at once; only what attaching does matters here.
    attachRelation(PartitionedRelation::partitionedSlots, false);
    EXPECT_TRUE(factory.created.empty());
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionTest, ScanJobDrainsPartitionsInOrder)
{
    // Without partitions there is nothing to pick
    {
        CountedScanJob job({});
        job.addPartitionJobs(*relation);
        uint32_t morsel[2];
        EXPECT_EQ(job.pickStaticMorsel(0, morsel), PickResult::NothingLeft);
        // A scan without sub-jobs counts as complete.
        EXPECT_EQ(job.progress().fraction, 1.0);
        EXPECT_FALSE(job.isSingleMorsel());
    }
    auto wide = attachRelation(PartitionedRelation::partitionedSlots, false);
    for (uint32_t number : {40u, 2u, 7u}) PartitionedRelation::lookupOrCreatePartition(wide.get(), number);
    // Partition 7 has no morsels and sits between two that do, so the scan must step over it
    // instead of ending there.
    CountedScanJob job({{2, 2}, {7, 0}, {40, 3}});
    job.addPartitionJobs(*wide);
    ASSERT_EQ(job.jobCount(), 3u);
    EXPECT_EQ(job.progress().total, 3u);
    // The empty sub-job of partition 7 would report 1.0 by itself, yet it adds nothing before the
    // scan gets to it.
    EXPECT_EQ(job.progress().fraction, 0.0);
    vector<pair<uint32_t, uint32_t>> picked;
    uint32_t morsel[2];
    while (job.pickStaticMorsel(0, morsel) == PickResult::Picked) {
        picked.emplace_back(morsel[0], morsel[1]);
        // One of partition 2's two morsels is taken, so that job stands at 0.5 and the three
        // together at 0.5 / 3.
        if (picked.size() == 1) EXPECT_DOUBLE_EQ(job.progress().fraction, 0.5 / 3);
    }
    EXPECT_EQ(picked, (vector<pair<uint32_t, uint32_t>>{{2, 0}, {2, 1}, {40, 0}, {40, 1}, {40, 2}}));
    EXPECT_EQ(job.progress().fraction, 1.0);
    // Picking again after the end keeps reporting that nothing is left.
    EXPECT_EQ(job.pickStaticMorsel(0, morsel), PickResult::NothingLeft);
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionTest, ScanJobHandsOutEveryMorselOnceToConcurrentWorkers)
{
    auto wide = attachRelation(PartitionedRelation::partitionedSlots, false);
    map<uint32_t, uint32_t> morsels;
    uint32_t total = 0;
    for (uint32_t number = 0; number < 40; number += 3) {
        PartitionedRelation::lookupOrCreatePartition(wide.get(), number);
        // Gives uneven counts from 0 to 10: partition 3 gets 21 % 11 = 10 morsels, while 0 and 33
        // get none. The 14 partitions have 74 morsels in total.
        morsels[number] = (number * 7) % 11;
        total += morsels[number];
    }
    CountedScanJob job(morsels);
    job.addPartitionJobs(*wide);
    // One list per worker, so the threads record their picks without a lock; they are read only
    // after the joins.
    vector<vector<pair<uint32_t, uint32_t>>> picked(4);
    vector<thread> workers;
    for (uint32_t w = 0; w < 4; ++w)
        workers.emplace_back([&, w] {
            uint32_t morsel[2];
            while (job.pickStaticMorsel(w, morsel) == PickResult::Picked) picked[w].emplace_back(morsel[0], morsel[1]);
        });
    for (auto& w : workers) w.join();
    set<pair<uint32_t, uint32_t>> all;
    // A failed insert reveals a morsel handed out twice.
    for (auto& list : picked)
        for (auto& morsel : list) EXPECT_TRUE(all.insert(morsel).second);
    // The size check finds the opposite error, a morsel that no worker received.
    EXPECT_EQ(all.size(), total);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
