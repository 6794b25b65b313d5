/*
 * Checks how a scan of a paged relation is cut into morsels, from the size rule through the source
 * of one partition to a whole job shared by threads. A typical job test prepares partitions, often
 * by storing a tid bound with no pages behind it, then attaches the reader, builds the job in the
 * fixture's raw area and drains it. Morsels are compared without their partition bits, so expected
 * values are plain local tuple ids. A test that built a job destroys it by hand, because the area
 * is just a byte array.
 */
#include "rts/storage/RelationPagedPartitionScanJob.hpp"
#include "rts/storage/PagedPartitionTestSupport.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "rts/storage/RelationPagedPartitionReader.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationpagedpartitionscanjobtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using pagedpartitiontest::PageShape;
using pagedpartitiontest::PageTreeBuilder;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using ScanJob = RelationPagedPartition::ScanJob;
using Morsel = ScanJob::Morsel;
//---------------------------------------------------------------------------
/// The bits below the partition number
constexpr uint64_t localMask = (uint64_t(1) << ScanJob::partitionShift) - 1;
//---------------------------------------------------------------------------
/// A morsel as partition number, first and end local tuple ids
using LocalMorsel = tuple<uint32_t, uint64_t, uint64_t>;
//---------------------------------------------------------------------------
/// A morsel without its partition bits, checking that they name its partition
LocalMorsel localMorsel(const Morsel& morsel)
// The partition number lies in bits 54-63 of both bounds
{
    uint64_t partitionBits = uint64_t(morsel.partition->partitionIndex) << ScanJob::partitionShift;
    EXPECT_EQ(morsel.first & ~localMask, partitionBits);
    // The end is exclusive but must carry the same partition number as the first id, so a local
    // end that overflowed into the partition bits would fail here.
    EXPECT_EQ(morsel.end & ~localMask, partitionBits);
    return {morsel.partition->partitionIndex, morsel.first & localMask, morsel.end & localMask};
}
//---------------------------------------------------------------------------
/// A paged relation with 1024 partition slots
class RelationPagedPartitionScanJobTest : public pagedpartitiontest::PagedPartitionTest {
    protected:
    /// The job area
    alignas(8) uint8_t jobArea[JobBase::jobAreaSize];
    /// The reader the job is built for
    RelationPagedPartition::ReaderGlobalState reader{};

    void SetUp() override {
        tupleLayout = PagedTupleLayout({{typeword::make(SqlTypeId::BigInt), 3}});
        PagedPartitionTest::SetUp();
        relation = attachRelation(PartitionedRelation::partitionedSlots, false);
        RelationPagedPartition::ReaderGlobalState::init(&reader, nullptr, 0, nullptr, nullptr, 0);
    }
    /// A partition whose inserts reached tidBound
    RelationPagedPartition& partitionWithBound(uint32_t number, uint64_t tidBound) {
        RelationPagedPartition* partition = PartitionedRelation::lookupOrCreatePartition(relation.get(), number);
        // The bound is written directly, with no tuple or page behind it. A bound above 0 is
        // enough for the job to find its end; with 0 it turns to the page tree.
        partition->tidBound.store(tidBound);
        return *partition;
    }
    /// The job in the job area, built over the attached relation
    ScanJob& buildJob() {
        // The attachment has to come first, since init raises an error for a reader that is not
        // attached.
        RelationPaged::attachReader(relation.get(), &reader);
        ScanJob::init(jobArea, &reader);
        return *reinterpret_cast<ScanJob*>(jobArea);
    }
    /// Every morsel a job hands out to one worker
    static vector<LocalMorsel> drain(ScanJob& job) {
        vector<LocalMorsel> result;
        Morsel morsel{};
        while (job.pickStaticMorsel(0, &morsel) == PickResult::Picked) result.push_back(localMorsel(morsel));
        // The loop stops on any result but Picked. Asking once more shows that the job is
        // exhausted and stays so.
        EXPECT_EQ(job.pickStaticMorsel(0, &morsel), PickResult::NothingLeft);
        return result;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionScanJobTest, MorselSizeIsAThousandthWithinBounds) {
    // The size is end / 1000, rounded down and held between 1000 and 20000. So 1'999'999 gives
    // 1999, 999 is raised to 1000, and 20'001'000 would give 20001 but is cut to 20000.
    const pair<uint64_t, uint64_t> cases[] = {{0, 1000}, {999, 1000}, {1'999'999, 1999}, {10'000'000, 10000}, {20'000'999, 20000}, {20'001'000, 20000}, {1'000'000'000, 20000}};
    for (auto [end, size] : cases) EXPECT_EQ(ScanJob::MorselSource::morselSizeFor(end), size) << end;
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionScanJobTest, MorselsShrinkTowardsThePartitionEnd) {
    struct Case {
        const char* name;
        uint64_t end;
        /// The morsel lengths: runs of {count, length}
        vector<pair<uint64_t, uint64_t>> lengths;
    };
    // Full morsels go out while at least two would fit; a shorter rest is halved, and what is then
    // below the morsel size goes out whole. For 2600 the size is 1000: after one morsel 1600 are
    // left, so two of 800 follow. For 10'050'500 the size is 10050, and 999 morsels leave 10550,
    // which gives 5275 twice.
    const Case cases[] = {
        {"empty", 0, {}},
        {"less than a morsel", 999, {{1, 999}}},
        {"one and a half morsels", 1500, {{2, 750}}},
        {"the rest halved once", 2600, {{1, 1000}, {2, 800}}},
        {"many morsels", 25'500, {{24, 1000}, {2, 750}}},
        {"full morsels to the end", 10'000'000, {{1000, 10000}}},
        {"the rest halved after full morsels", 10'050'500, {{999, 10050}, {2, 5275}}},
    };
    RelationPagedPartition& partition = partitionWithBound(0, 0);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScanJob::MorselSource source(partition, c.end);
        EXPECT_EQ(source.progress(), 0.0);
        vector<pair<uint64_t, uint64_t>> lengths;
        // Each morsel has to begin where the one before ended, which rules out gaps and overlaps.
        uint64_t expectedFirst = 0;
        Morsel morsel{};
        while (source.nextMorsel(morsel)) {
            auto [number, first, end] = localMorsel(morsel);
            EXPECT_EQ(first, expectedFirst);
            expectedFirst = end;
            uint64_t length = end - first;
            if (!lengths.empty() && lengths.back().second == length)
                ++lengths.back().first;
            else
                lengths.push_back({1, length});
        }
        EXPECT_EQ(expectedFirst, c.end);
        EXPECT_EQ(lengths, c.lengths);
        // A source over an empty range reports 0, not 1, even after it was asked for a morsel.
        EXPECT_EQ(source.progress(), c.end ? 1.0 : 0.0);
    }
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionScanJobTest, JobDrainsPartitionsInOrder) {
    // The partitions are created out of order, but the job goes by partition number. Number 700
    // has neither a bound nor pages: it counts as one of the four in jobCount and yields no
    // morsel.
    partitionWithBound(3, 1500);
    partitionWithBound(0, 999);
    partitionWithBound(700, 0);
    partitionWithBound(12, 2600);
    ScanJob& job = buildJob();
    EXPECT_FALSE(job.isSingleMorsel());
    EXPECT_EQ(job.jobCount(), 4u);
    EXPECT_EQ(job.progress().fraction, 0.0);
    vector<LocalMorsel> expected = {{0, 0, 999}, {3, 0, 750}, {3, 750, 1500}, {12, 0, 1000}, {12, 1000, 1800}, {12, 1800, 2600}};
    EXPECT_EQ(drain(job), expected);
    EXPECT_EQ(job.progress().fraction, 1.0);
    ScanJob::destroy(jobArea);
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionScanJobTest, JobWithoutPartitionsHasNothing) {
    ScanJob& job = buildJob();
    EXPECT_EQ(drain(job), vector<LocalMorsel>{});
    // Unlike a source over an empty range, a job without partitions counts as complete.
    EXPECT_EQ(job.progress().fraction, 1.0);
    ScanJob::destroy(jobArea);
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionScanJobTest, EndComesFromTheTreeWithoutTidBound) {
    // With a bound of 0 the end comes from the rightmost leaf. Its last tuple id is 76, so the end
    // is 77, and one morsel covers the range, unused ids included.
    RelationPagedPartition& partition = partitionWithBound(1, 0);
    PageTreeBuilder builder(partition, PageShape{0, PagedPage::infiniteTid, {PageShape{0, 40, {}, {0, 5, 39}}, PageShape{40, PagedPage::infiniteTid, {}, {41, 76}}}, {}});
    ScanJob& job = buildJob();
    EXPECT_EQ(drain(job), (vector<LocalMorsel>{{1, 0, 77}}));
    ScanJob::destroy(jobArea);
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionScanJobTest, JobOfADetachedReaderIsRefused) {
    // The partition has a range to scan, so the refusal is due to the reader alone, whether it was
    // never attached or detached again. As init fails, there is no job to destroy.
    partitionWithBound(0, 10);
    test::expectRuntimeError([&] { ScanJob::init(jobArea, &reader); }, "XX000", "scan of a reader that is not attached");
    RelationPaged::attachReader(relation.get(), &reader);
    RelationPaged::detachReader(relation.get(), &reader);
    test::expectRuntimeError([&] { ScanJob::init(jobArea, &reader); }, "XX000", "scan of a reader that is not attached");
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionScanJobTest, ConcurrentWorkersTakeEveryTupleIdOnce) {
    // All three ends give the least size of 1000, so the four workers compete for more than 1300
    // morsels.
    const uint64_t ends[] = {1'000'000, 333'333, 12'345};
    for (uint32_t number = 0; number < 3; ++number) partitionWithBound(number * 5, ends[number]);
    ScanJob& job = buildJob();
    mutex resultMutex;
    vector<LocalMorsel> taken;
    vector<thread> workers;
    for (uint32_t worker = 0; worker < 4; ++worker)
        workers.emplace_back([&, worker] {
            vector<LocalMorsel> mine;
            Morsel morsel{};
            while (job.pickStaticMorsel(worker, &morsel) == PickResult::Picked) mine.push_back(localMorsel(morsel));
            lock_guard lock(resultMutex);
            taken.insert(taken.end(), mine.begin(), mine.end());
        });
    for (auto& worker : workers) worker.join();
    sort(taken.begin(), taken.end());
    vector<uint64_t> covered(3, 0);
    for (auto [number, first, end] : taken) {
        // The partitions are 0, 5 and 10, so number / 5 is the index into ends. In sorted order, a
        // morsel taken twice or left out makes first differ from the end reached so far.
        uint32_t index = number / 5;
        EXPECT_EQ(first, covered[index]);
        covered[index] = end;
    }
    // A missing last morsel leaves no gap for the loop to see, so the ends reached are compared as
    // well.
    EXPECT_EQ(covered, (vector<uint64_t>{ends[0], ends[1], ends[2]}));
    EXPECT_EQ(job.progress().fraction, 1.0);
    ScanJob::destroy(jobArea);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
