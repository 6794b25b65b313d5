/*
 * Checks RadixPartition, which gathers the tuples of several RadixPartitionLocal sources into one
 * contiguous output ordered by partition, sub-partition and source. The order of calls is init,
 * prepareExchange, registerSource by each worker, allocate, an exchange job that hands out
 * (source, partition) pairs, finishExchange, and then a scan job that hands out ranges of the
 * output. Histograms of the sources give the offsets and start positions, so workers can copy
 * without sharing a write position. Some tests skip steps and set sources, output, offsets or the
 * total by hand to reach sizes that could not be filled; the random test runs the whole path.
 */
#include "rts/operator/RadixPartition.hpp"
#include "rts/operator/MemoryLimitTestSupport.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include "rts/operator/RadixPartitionLocal.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <set>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace radixpartitiontest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::operatortest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A bijective mix into all 64 bits
uint64_t scramble(uint64_t x) {
    // Folding the high half down and multiplying by an odd number can each be undone, so different
    // inputs keep different hashes. Small inputs then differ in the low bits that choose the
    // partition as well; only 0 stays 0.
    x = (x ^ (x >> 33)) * 0xFF51AFD7ED558CCDull;
    x = (x ^ (x >> 33)) * 0xC4CEB9FE1A85EC53ull;
    return x ^ (x >> 33);
}
//---------------------------------------------------------------------------
/// A partition in the test's transaction, destroyed at the end
struct RadixPartitionTest : OperatorTest {
    // Raw, aligned bytes: the object is set up by init and ended by destroy, so the fixture runs
    // neither a constructor nor a destructor for it.
    alignas(RadixPartition) uint8_t storage[sizeof(RadixPartition)];
    RadixPartition& partition = *reinterpret_cast<RadixPartition*>(storage);
    bool initialised = false;

    ~RadixPartitionTest() override {
        if (initialised) RadixPartition::destroy(&partition);
    }
    void initPartition(uint64_t tupleSize, uint32_t partitionBits, uint32_t subBits, bool keepHeader) {
        // Lets a test go through several cases with one fixture. Anything that refers to the old
        // partition's buffers has to be gone by then.
        if (initialised) RadixPartition::destroy(&partition);
        RadixPartition::init(&partition, tupleSize, partitionBits, subBits, keepHeader);
        initialised = true;
    }
};
//---------------------------------------------------------------------------
/// The scan job of a partition in job storage, destroyed at the end
struct ScanArea {
    // setupScanJob builds the job in these bytes, so the compiler knows of no object to destroy
    // and the destructor below calls ~ScanJob itself.
    alignas(8) uint8_t area[JobBase::jobAreaSize];
    explicit ScanArea(RadixPartition* partition) { RadixPartition::setupScanJob(partition, area); }
    ~ScanArea() { job().~ScanJob(); }
    // A copy would call the job's destructor a second time, on copied bytes.
    ScanArea(const ScanArea&) = delete;
    ScanArea& operator=(const ScanArea&) = delete;
    RadixPartition::ScanJob& job() { return *reinterpret_cast<RadixPartition::ScanJob*>(area); }
};
//---------------------------------------------------------------------------
/// Output and offsets that belong to the test, unhooked before the partition is destroyed
struct BorrowedBuffers {
    // Create it after the partition is initialised and let it go out of scope before the next
    // initPartition; otherwise destroy would meet pointers to memory that a vector or the stack
    // owns.
    RadixPartition& partition;
    BorrowedBuffers(RadixPartition& partition, uint8_t* output, uint64_t* offsets) : partition(partition) {
        partition.output = output;
        partition.offsets = offsets;
    }
    ~BorrowedBuffers() {
        partition.output = nullptr;
        partition.offsets = nullptr;
    }
};
//---------------------------------------------------------------------------
/// A local whose histograms are set by the test, without entries
struct FakeSource {
    RadixPartitionLocal local{};
    std::vector<RadixPartitionLocal::Output> outputs;
    std::vector<uint32_t> counters;

    FakeSource(uint32_t partitionCount, uint32_t subCount, uint32_t counter) : outputs(partitionCount, RadixPartitionLocal::Output{}), counters(uint64_t(partitionCount) * subCount, counter) {
        local.outputs = outputs.data();
        // Partition p gets the slice that starts at p * subCount. The local points into the
        // vectors of this object, so a copy of it would still point into the original; the test
        // keeps each source behind a unique_ptr.
        for (uint32_t p = 0; p < partitionCount; ++p) outputs[p].histogram = counters.data() + uint64_t(p) * subCount;
    }
};
//---------------------------------------------------------------------------
TEST_F(RadixPartitionTest, InitSetsTheSplit) {
    initPartition(16, 3, 2, true);
    // An input entry is the 8-byte hash and the 16-byte tuple. The output keeps the hash only with
    // keepHeader, so the second init gives 16.
    EXPECT_EQ(partition.inputEntrySize, 24u);
    EXPECT_EQ(partition.outputEntrySize, 24u);
    EXPECT_EQ(partition.partitionCount, 8u);
    EXPECT_EQ(partition.partitionMask, 7u);
    EXPECT_EQ(partition.subCount, 4u);
    EXPECT_EQ(partition.subMask, 3u);
    EXPECT_EQ(RadixPartition::getTupleCount(&partition), 0u);
    initPartition(16, 3, 2, false);
    EXPECT_EQ(partition.outputEntrySize, 16u);
}
//---------------------------------------------------------------------------
TEST_F(RadixPartitionTest, PositionsBeyondTwoToThe32AreExact) {
    // Three sources of 2^31 tuples in every (partition, sub-partition) pair:
    // offsets and positions pass 2^32 tuples, which 32-bit numbers would wrap
    initPartition(8, 1, 1, true);
    RadixPartition::prepareExchange(&partition, 3);
    std::vector<std::unique_ptr<FakeSource>> sources;
    for (uint32_t k = 0; k < 3; ++k) {
        sources.push_back(std::make_unique<FakeSource>(2, 2, 1u << 31));
        // registerSource is not called here, so the source's number and its place in
        // partition.sources are set by hand and have to agree.
        sources.back()->local.sourceIndex = k;
        partition.sources[k] = &sources.back()->local;
    }
    // Two partitions with two sub-partitions make four pairs; the fifth offset is the total.
    std::vector<uint64_t> offsets(5);
    // Serves as a start address only. The test compares distances from it and reads no tuple.
    alignas(8) uint8_t base[16];
    BorrowedBuffers borrowed(partition, base, offsets.data());
    partition.computeOffsets();
    // All three sources together hold 3 * 2^31 = 6442450944 tuples in each pair, already more than
    // 32 bits can count.
    uint64_t pair = uint64_t(3) << 31;
    EXPECT_EQ(offsets, (std::vector<uint64_t>{0, pair, 2 * pair, 3 * pair, 4 * pair}));
    uint64_t positions[2];
    partition.startPositions(sources[2]->local, 1, positions);
    // Partition 1 starts with pair 2, after 2 * pair tuples, and sources 0 and 1 lie before source
    // 2 with 2^31 tuples each. That makes 8 * 2^31 tuples of 16 bytes, so byte 2^38.
    EXPECT_EQ(positions[0], (2 * pair + (uint64_t(2) << 31)) * 16);
    EXPECT_EQ(positions[1], (3 * pair + (uint64_t(2) << 31)) * 16);

    // The scan job hands out byte ranges past 2^32 tuples exactly
    ScanArea area(&partition);
    RadixPartition::ScanMorsel morsel{};
    uint64_t morsels = 0, last = 0;
    while (area.job().pickStaticMorsel(0, &morsel) == PickResult::Picked) {
        ++morsels;
        last = static_cast<uint64_t>(morsel.from - base);
        // Full morsels up to the last one, which takes the rest. last / 16 turns the byte position
        // back into a tuple number.
        ASSERT_EQ(static_cast<uint64_t>(morsel.to - morsel.from), std::min<uint64_t>(50000, 4 * pair - last / 16) * 16);
    }
    // 25769803776 tuples make 515396 full morsels and one of 3776.
    EXPECT_EQ(morsels, (4 * pair + 49999) / 50000);
    EXPECT_EQ(last, (morsels - 1) * 50000 * 16);
    // Uses the last morsel that was picked, so the final call, which finds nothing, must leave it
    // unchanged.
    EXPECT_EQ(static_cast<uint64_t>(morsel.to - base), 4 * pair * 16);
    RadixPartition::finishExchange(&partition);
}
//---------------------------------------------------------------------------
TEST_F(RadixPartitionTest, ScanJobMorselsAreFiftyThousandTuples) {
    struct Case {
        uint64_t tuples;
        bool single;
        uint64_t morsels;
    };
    // 120001 tuples split into 50000, 50000 and 20001. The single-morsel answer holds below 50000
    // only: exactly 50000 tuples still make one morsel, but the job does not announce it as
    // single.
    for (Case c : {Case{0, true, 0}, Case{49999, true, 1}, Case{50000, false, 1}, Case{120001, false, 3}}) {
        SCOPED_TRACE(c.tuples);
        initPartition(8, 0, 0, false);
        // One partition with one sub-partition needs two offsets, the start and the total, and the
        // scan job learns its size from them.
        std::vector<uint64_t> offsets{0, c.tuples};
        // The 8 extra bytes give the vector a real address even with 0 tuples.
        std::vector<uint8_t> output(c.tuples * 8 + 8);
        BorrowedBuffers borrowed(partition, output.data(), offsets.data());
        ScanArea area(&partition);
        EXPECT_EQ(area.job().isSingleMorsel(), c.single);
        auto morsels = pickAllConcurrently<RadixPartition::ScanMorsel>(area.job(), testThreadCount());
        EXPECT_EQ(morsels.size(), c.morsels);
        uint64_t bytes = 0;
        // With the morsel count, the sum of the bytes shows whether threads picking at the same
        // time lose or repeat a range.
        for (auto& morsel : morsels) bytes += morsel.to - morsel.from;
        EXPECT_EQ(bytes, c.tuples * 8);
        // Holds for 0 tuples as well, where a plain division of done by total would not give 1.
        EXPECT_EQ(area.job().progress().fraction, 1.0);
    }
}
//---------------------------------------------------------------------------
TEST_F(RadixPartitionTest, ExchangeJobHandsOutEveryPairOnce) {
    // More sources than partitions: idle workers help; one worker alone takes all
    struct Case {
        uint32_t sources;
        uint32_t partitionBits;
        bool concurrent;
    };
    for (Case c : {Case{8, 1, true}, Case{8, 6, true}, Case{3, 2, false}, Case{1, 0, false}, Case{16, 0, true}}) {
        SCOPED_TRACE(testing::Message() << c.sources << " sources, " << (1u << c.partitionBits) << " partitions");
        initPartition(8, c.partitionBits, 0, false);
        RadixPartition::prepareExchange(&partition, c.sources);
        // These locals stay empty and are never initialised. The job passes on their addresses,
        // and the test calls no exchange that would look into them.
        std::vector<RadixPartitionLocal> locals(c.sources);
        for (uint32_t k = 0; k < c.sources; ++k) partition.sources[k] = &locals[k];
        alignas(8) uint8_t area[JobBase::jobAreaSize];
        RadixPartition::setupExchangeJob(&partition, area);
        JobBase& job = *reinterpret_cast<JobBase*>(area);
        // Only one source with one partition makes a single pair.
        EXPECT_EQ(job.isSingleMorsel(), c.sources == 1 && c.partitionBits == 0);
        std::vector<RadixPartition::ExchangeMorsel> morsels;
        if (c.concurrent) {
            // Each worker index below the source count picks on its own thread
            std::vector<std::vector<RadixPartition::ExchangeMorsel>> picked(c.sources);
            // Worker numbers have to stay below the number of sources given to prepareExchange, as
            // each needs a slot in the job.
            runConcurrently(c.sources, [&](unsigned w) {
                RadixPartition::ExchangeMorsel morsel;
                while (job.pickStaticMorsel(w, &morsel) == PickResult::Picked) picked[w].push_back(morsel);
            });
            for (auto& list : picked) morsels.insert(morsels.end(), list.begin(), list.end());
        } else {
            // A single worker has to get the pairs of the other slots too, once its own are used
            // up.
            morsels = pickAll<RadixPartition::ExchangeMorsel>(job);
        }
        // Multisets keep duplicates, so a pair handed out twice fails the comparison just like a
        // missing one.
        std::multiset<std::pair<uint32_t, uint32_t>> pairs, expected;
        for (auto& morsel : morsels) pairs.insert({morsel.partition, static_cast<uint32_t>(morsel.source - locals.data())});
        for (uint32_t p = 0; p < (1u << c.partitionBits); ++p)
            for (uint32_t k = 0; k < c.sources; ++k) expected.insert({p, k});
        EXPECT_TRUE(pairs == expected) << morsels.size() << " morsels";
        EXPECT_EQ(job.progress().fraction, 1.0);
        // The job goes before finishExchange, which ends the exchange it was set up for.
        RadixPartition::destroyExchangeJob(&partition, area);
        RadixPartition::finishExchange(&partition);
    }
}
//---------------------------------------------------------------------------
TEST_F(RadixPartitionTest, AWorkerWithoutASlotRaisesInsteadOfEndingTheExchange) {
    // Nothing left from any worker ends the job for all of them: a worker
    // number beyond the slots must not report it while pairs are left
    initPartition(8, 2, 0, false);
    RadixPartition::prepareExchange(&partition, 2);
    std::vector<RadixPartitionLocal> locals(2);
    for (uint32_t k = 0; k < 2; ++k) partition.sources[k] = &locals[k];
    alignas(8) uint8_t area[JobBase::jobAreaSize];
    RadixPartition::setupExchangeJob(&partition, area);
    JobBase& job = *reinterpret_cast<JobBase*>(area);
    RadixPartition::ExchangeMorsel morsel;
    // Two sources give slots 0 and 1, so worker 2 is the first number without one.
    test::expectRuntimeError([&] { job.pickStaticMorsel(2, &morsel); }, "XX000", "radix exchange has no slot for the worker");
    uint32_t pairs = 0;
    while (job.pickStaticMorsel(1, &morsel) == PickResult::Picked) ++pairs;
    // All eight pairs are still there for worker 1, so the refused call has used up none.
    EXPECT_EQ(pairs, 4u * 2u);
    RadixPartition::destroyExchangeJob(&partition, area);
    RadixPartition::finishExchange(&partition);
}
//---------------------------------------------------------------------------
/// Random rows partitioned by 1 or 8 workers against the rows' own hashes:
/// each row arrives once, with its hash, ordered by partition, then
/// sub-partition, then source, and the offsets count the rows before each pair
struct RandomCase {
    const char* name;
    uint64_t rows;
    bool skewed;
    unsigned workers;
    bool keepHeader;
};
//---------------------------------------------------------------------------
TEST_F(RadixPartitionTest, RandomRowsArriveOnceInTheirPartition) {
    constexpr uint32_t partitionBits = 5, subBits = 3;
    // With one row and eight workers, seven locals register without a row; row 0 falls to worker
    // 7, whose range is 7/8 = 0 up to 8/8 = 1. The empty case takes the whole path with nothing to
    // copy.
    for (RandomCase c : {RandomCase{"empty", 0, false, 1, true}, RandomCase{"one row", 1, false, 8, false}, RandomCase{"uniform", 3000000, false, 8, true},
                         RandomCase{"skewed", 200000, true, 1, false}, RandomCase{"skewed in parallel", 200000, true, 8, true}}) {
        SCOPED_TRACE(c.name);
        initPartition(16, partitionBits, subBits, c.keepHeader);
        // Seeded from the case, so a failing run can be repeated with the same hashes.
        std::mt19937_64 random(c.rows + c.workers);
        std::vector<uint64_t> hashes(c.rows);
        // The skewed cases draw from at most 300 different numbers, small ones far more often, so
        // many rows share a hash and some partitions get much more than others.
        for (auto& hash : hashes) hash = c.skewed ? scramble(random() % (1 + random() % 300)) : random();
        // Written by the workers at the same time, but each writes only the elements of its own
        // rows. Worker numbers up to 7 also fit the eight bits they get in the sort key below.
        std::vector<uint8_t> sourceOf(c.rows);

        std::vector<RadixPartitionLocal> locals(c.workers);
        // Runs before the workers start, since they register into the places it prepares.
        RadixPartition::prepareExchange(&partition, c.workers);
        // Each worker partitions its rows (row number, then the row number times 3) and registers
        runConcurrently(c.workers, [&](unsigned w) {
            RadixPartitionLocal::init(&locals[w], 16, c.rows, c.workers, partitionBits);
            // Consecutive ranges that meet without gap or overlap: with 200000 rows and 8 workers,
            // worker 3 takes rows 75000 to 99999.
            for (uint64_t row = c.rows * w / c.workers; row < c.rows * (w + 1) / c.workers; ++row) {
                uint64_t tuple[2] = {row, row * 3};
                sourceOf[row] = static_cast<uint8_t>(w);
                std::memcpy(RadixPartitionLocal::addEntry(&locals[w], hashes[row]), tuple, 16);
            }
            // Comes after the worker's last addEntry, so the histogram counts all its rows. The
            // offsets and start positions are derived from these counts.
            RadixPartitionLocal::sampleHistogram(&locals[w], subBits);
            RadixPartition::registerSource(&partition, &locals[w], w);
        });
        EXPECT_EQ(RadixPartition::getTupleCount(&partition), c.rows);
        // Runs once, after all workers have registered, because the output is sized by the total
        // over the sources.
        RadixPartition::allocate(&partition);
        alignas(8) uint8_t area[JobBase::jobAreaSize];
        RadixPartition::setupExchangeJob(&partition, area);
        auto& exchangeJob = *reinterpret_cast<JobBase*>(area);
        // Each pair has its own target ranges in the output, one per sub-partition, so the workers
        // can write at the same time.
        runConcurrently(c.workers, [&](unsigned w) {
            RadixPartition::ExchangeMorsel morsel;
            while (exchangeJob.pickStaticMorsel(w, &morsel) == PickResult::Picked) RadixPartition::exchange(&partition, morsel.source, morsel.partition);
        });
        RadixPartition::destroyExchangeJob(&partition, area);
        // Ends the exchange only. The output and the offsets stay, as the scan job and the checks
        // below need them.
        RadixPartition::finishExchange(&partition);

        // The scan job covers the output once, in order
        ScanArea scan(&partition);
        auto morsels = pickAllConcurrently<RadixPartition::ScanMorsel>(scan.job(), c.workers);
        // Threads picking at the same time return their morsels in no fixed order, so they are
        // sorted by address before looking for gaps.
        std::sort(morsels.begin(), morsels.end(), [](auto& a, auto& b) { return a.from < b.from; });
        uint8_t* expected = partition.output;
        for (auto& morsel : morsels) {
            // Each morsel has to begin where the one before ended, so neither a gap nor an overlap
            // gets through.
            ASSERT_EQ(morsel.from, expected);
            expected = morsel.to;
        }
        ASSERT_EQ(static_cast<uint64_t>(expected - partition.output), c.rows * partition.outputEntrySize);

        // Every row once, with its hash, in (partition, sub-partition, source) order
        std::vector<uint8_t> seen(c.rows, 0);
        uint64_t wrong = 0, disordered = 0, previousKey = 0;
        // 2^(5 + 3) = 256 pairs, numbered as in the offsets: the partition above the
        // sub-partition.
        std::vector<uint64_t> pairCounts(uint64_t(1) << (partitionBits + subBits), 0);
        uint8_t* entry = partition.output;
        for (uint64_t i = 0; i < c.rows; ++i, entry += partition.outputEntrySize) {
            uint8_t* tuple = entry + (c.keepHeader ? 8 : 0);
            uint64_t row = reinterpret_cast<uint64_t*>(tuple)[0];
            // The order of the conditions matters: the bound on row comes first, as seen and
            // hashes are indexed with it. seen[row]++ marks the row and is true from its second
            // arrival on.
            if (row >= c.rows || reinterpret_cast<uint64_t*>(tuple)[1] != row * 3 || seen[row]++ || (c.keepHeader && *reinterpret_cast<uint64_t*>(entry) != hashes[row])) {
                ++wrong;
                continue;
            }
            uint64_t p = hashes[row] & ((1u << partitionBits) - 1), q = (hashes[row] >> partitionBits) & ((1u << subBits) - 1);
            // Partition 3, sub-partition 5 and source 2 give (3 * 8 + 5) * 256 + 2 = 7426, so
            // comparing keys compares partition, sub-partition and source in that order.
            uint64_t key = (((p << subBits) | q) << 8) | sourceOf[row];
            // Equal keys are fine: the order of rows from one source within a pair is left open.
            disordered += key < previousKey;
            previousKey = key;
            ++pairCounts[(p << subBits) | q];
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(disordered, 0u);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), 0);
        uint64_t running = 0;
        for (uint64_t pair = 0; pair < pairCounts.size(); ++pair) {
            // An offset is the number of rows in all pairs before it, so a pair without rows has
            // the same offset as the next one.
            ASSERT_EQ(partition.offsets[pair], running) << "pair " << pair;
            running += pairCounts[pair];
        }
        EXPECT_EQ(partition.offsets[pairCounts.size()], c.rows);

        RadixPartition::clear(&partition);
        EXPECT_EQ(partition.output, nullptr);
        // clear gives the output back but keeps the count, so it can still be asked for
        // afterwards.
        EXPECT_EQ(RadixPartition::getTupleCount(&partition), c.rows);
        // The locals own the memory that the exchange copied from, so they are destroyed only
        // after it is over.
        for (auto& local : locals) RadixPartitionLocal::destroy(&local);
    }
}
//---------------------------------------------------------------------------
TEST_F(RadixPartitionTest, AnOutputBeyondMemoryRaisesOutOfMemory) {
    initPartition(16, 2, 1, true);
    // A size beyond 64 bits is refused before allocating
    partition.total = uint64_t(1) << 62;
    test::expectRuntimeError([&] { RadixPartition::allocate(&partition); }, "54000", "radix partition too large");
    // Put back before the skip below can leave the test, so the fixture destroys a partition
    // without tuples.
    partition.total = 0;
    if (!memoryLimitTestable()) GTEST_SKIP() << "sanitizers reserve address space";
    // 2^31 registered tuples of 24 bytes: 48 GiB under a limit of 1 GiB
    partition.total = uint64_t(1) << 31;
    // The size fits into 64 bits here, so the request reaches the allocation and has to fail there
    // with an error that can be reported.
    auto outcome = runUnderMemoryLimit(uint64_t(1) << 30, [&] { RadixPartition::allocate(&partition); });
    EXPECT_EQ(outcome, LimitedOutcome::OutOfMemory);
    partition.total = 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
