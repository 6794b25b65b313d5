#include "rts/operator/BTreeBulkLoadOperator.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "rts/index/BTreeTestSupport.hpp"
#include "rts/index/KeyDescription.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <latch>
#include <random>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace btreebulkloadoperatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::operatortest;
using namespace talvo::btreetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// One test entry: partition, a value per key column and the tuple id
struct TestEntry {
    uint64_t partition;
    int64_t value;
    uint64_t tid;

    bool operator==(const TestEntry&) const = default;
    bool operator<(const TestEntry& other) const { return std::tie(partition, value, tid) < std::tie(other.partition, other.value, other.tid); }
};
//---------------------------------------------------------------------------
/// Reads an entry of an int64 layout
TestEntry readEntry(const uint8_t* entry) {
    TestEntry result;
    std::memcpy(&result.partition, entry, 8);
    std::memcpy(&result.value, entry + 8, 8);
    std::memcpy(&result.tid, entry + 16, 8);
    return result;
}
//---------------------------------------------------------------------------
/// Bulk-load states of an int64 key (at offset 0, the tid word at 8) in the
/// test's transaction
struct BulkLoadSortTest : OperatorTest {
    std::unique_ptr<TestKeys> keys = TestKeys::int64Keys();
    const KeyDescription& layout = keys->description();
    /// The global state
    alignas(BTreeBulkLoadOperator) uint8_t globalArea[sizeof(BTreeBulkLoadOperator)];
    BTreeBulkLoadOperator* global = nullptr;

    BulkLoadSortTest() { global = new (globalArea) BTreeBulkLoadOperator(nullptr, &layout); }
    ~BulkLoadSortTest() override { BTreeBulkLoadOperator::destroy(global); }

    /// Collects one run in a local state as a worker does, sorts and donates it
    void addRun(const std::vector<TestEntry>& entries) {
        BTreeBulkLoadOperator local(nullptr, &layout);
        for (auto& e : entries) {
            uint8_t* key = BTreeBulkLoadOperator::storeEntry(&local, e.partition);
            std::memcpy(key, &e.value, 8);
            std::memcpy(key + 8, &e.tid, 8);
        }
        BTreeBulkLoadOperator::sortLocal(&local);
        BTreeBulkLoadOperator::donateEntryMemory(global, &local);
    }
    /// The entries behind an array of entry pointers
    static std::vector<TestEntry> read(const SortRunCollector::Run& run) {
        std::vector<TestEntry> result;
        for (auto* entry : run) result.push_back(readEntry(entry));
        return result;
    }
    /// Merges every step of the sort job on one thread
    void mergeAll() {
        BTreeBulkLoadOperator::prepareSortGlobal(global);
        alignas(8) uint8_t job[JobBase::jobAreaSize];
        BTreeBulkLoadOperator::setupGlobalSortJob(global, job);
        for (uint64_t step : pickAll<uint64_t>(*reinterpret_cast<JobBase*>(job))) BTreeBulkLoadOperator::sortGlobal(global, step);
        reinterpret_cast<JobBase*>(job)->~JobBase();
    }
    /// Entries with values first, first + 1, ... and tuple ids equal to the values
    static std::vector<TestEntry> sequence(std::initializer_list<int64_t> values) {
        std::vector<TestEntry> result;
        for (int64_t v : values) result.push_back({0, v, static_cast<uint64_t>(v)});
        return result;
    }
};
//---------------------------------------------------------------------------
TEST_F(BulkLoadSortTest, SingleRunIsCopiedUnchanged) {
    addRun(sequence({5, 3, 1, 4, 2}));
    BTreeBulkLoadOperator::prepareSortGlobal(global);
    ASSERT_EQ(global->sortCore.splitters.count, 1u);
    EXPECT_EQ(readEntry(global->sortCore.splitters.entries[0]).value, 5);
    BTreeBulkLoadOperator::sortGlobal(global, 0);
    EXPECT_EQ(read(global->sortCore.merged), sequence({1, 2, 3, 4, 5}));
}
//---------------------------------------------------------------------------
TEST_F(BulkLoadSortTest, SplittersFollowTheSamples) {
    struct Case {
        const char* name;
        std::vector<std::vector<TestEntry>> runs;
        std::vector<int64_t> splitters;
    };
    // Three short runs: all six entries are samples, samples 1, 3 and 5 split.
    // Two runs of ten: the entries at positions 4 and 9 of each are samples,
    // and samples 1 and 3 of the four split
    std::vector<Case> cases = {
        {"three runs of two", {sequence({1, 4}), sequence({2, 5}), sequence({3, 6})}, {2, 4, 6}},
        {"two runs of ten", {sequence({0, 2, 4, 6, 8, 10, 12, 14, 16, 18}), sequence({1, 3, 5, 7, 9, 11, 13, 15, 17, 19})}, {9, 19}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        BTreeBulkLoadOperator::destroy(global);
        global = new (globalArea) BTreeBulkLoadOperator(nullptr, &layout);
        std::vector<TestEntry> all;
        for (auto& run : c.runs) {
            addRun(run);
            all.insert(all.end(), run.begin(), run.end());
        }
        mergeAll();
        std::vector<int64_t> splitters;
        for (auto* s : global->sortCore.splitters) splitters.push_back(readEntry(s).value);
        EXPECT_EQ(splitters, c.splitters);
        std::sort(all.begin(), all.end());
        EXPECT_EQ(read(global->sortCore.merged), all);
    }
}
//---------------------------------------------------------------------------
TEST_F(BulkLoadSortTest, EachStepMovesItsSlice) {
    addRun(sequence({1, 4}));
    addRun(sequence({2, 5}));
    addRun(sequence({3, 6}));
    BTreeBulkLoadOperator::prepareSortGlobal(global);
    auto& merged = global->sortCore.merged;
    ASSERT_EQ(merged.count, 6u);
    std::fill(merged.begin(), merged.end(), nullptr);
    for (uint64_t step = 0; step < 3; ++step) {
        BTreeBulkLoadOperator::sortGlobal(global, step);
        uint64_t filled = static_cast<uint64_t>(std::count_if(merged.begin(), merged.end(), [](uint8_t* e) { return e != nullptr; }));
        EXPECT_EQ(filled, 2 * (step + 1)) << step;
    }
    // A step beyond the splitters does nothing
    BTreeBulkLoadOperator::sortGlobal(global, 3);
    BTreeBulkLoadOperator::sortGlobal(global, 100);
    EXPECT_EQ(read(merged), sequence({1, 2, 3, 4, 5, 6}));
}
//---------------------------------------------------------------------------
TEST_F(BulkLoadSortTest, PartitionComesBeforeKey) {
    addRun({{7, 1, 1}, {2, 9, 2}, {7, 0, 3}});
    addRun({{2, -5, 4}, {0, 100, 5}, {1023, -100, 6}});
    mergeAll();
    std::vector<TestEntry> expected = {{0, 100, 5}, {2, -5, 4}, {2, 9, 2}, {7, 0, 3}, {7, 1, 1}, {1023, -100, 6}};
    EXPECT_EQ(read(global->sortCore.merged), expected);
}
//---------------------------------------------------------------------------
TEST_F(BulkLoadSortTest, WithoutRunsNothingIsMerged) {
    mergeAll();
    EXPECT_EQ(global->sortCore.merged.count, 0u);
    EXPECT_EQ(global->sortCore.splitters.count, 0u);
    BTreeBulkLoadOperator::finishSortGlobal(global);
}
//---------------------------------------------------------------------------
TEST_F(BulkLoadSortTest, ParallelLoadSortsEverything) {
    // Workers collect, sort and donate in parallel (donations one at a
    // time), then merge the splitter slices in parallel; equal keys with
    // distinct tuple ids and several partitions take part
    for (unsigned workers : {1u, 8u}) {
        SCOPED_TRACE(workers);
        BTreeBulkLoadOperator::destroy(global);
        global = new (globalArea) BTreeBulkLoadOperator(nullptr, &layout);
        std::vector<std::vector<TestEntry>> inputs(workers);
        std::vector<TestEntry> all;
        std::mt19937_64 random(workers);
        for (unsigned i = 0; i < 20000; ++i) {
            TestEntry e{random() % 3, static_cast<int64_t>(random() % 500) - 250, i};
            inputs[random() % workers].push_back(e);
            all.push_back(e);
        }
        std::mutex donation;
        std::vector<std::thread> threads;
        for (unsigned w = 0; w < workers; ++w)
            threads.emplace_back([&, w] {
                TransactionContextScope workerScope(&transaction);
                BTreeBulkLoadOperator local(nullptr, &layout);
                for (auto& e : inputs[w]) {
                    uint8_t* key = BTreeBulkLoadOperator::storeEntry(&local, e.partition);
                    std::memcpy(key, &e.value, 8);
                    std::memcpy(key + 8, &e.tid, 8);
                }
                BTreeBulkLoadOperator::sortLocal(&local);
                std::lock_guard lock(donation);
                BTreeBulkLoadOperator::donateEntryMemory(global, &local);
            });
        for (auto& t : threads) t.join();
        threads.clear();

        BTreeBulkLoadOperator::prepareSortGlobal(global);
        alignas(8) uint8_t job[JobBase::jobAreaSize];
        BTreeBulkLoadOperator::setupGlobalSortJob(global, job);
        auto& sortJob = *reinterpret_cast<JobBase*>(job);
        std::latch start(workers);
        for (unsigned w = 0; w < workers; ++w)
            threads.emplace_back([&, w] {
                TransactionContextScope workerScope(&transaction);
                start.arrive_and_wait();
                uint64_t step;
                while (sortJob.pickStaticMorsel(w, &step) == PickResult::Picked) BTreeBulkLoadOperator::sortGlobal(global, step);
            });
        for (auto& t : threads) t.join();
        EXPECT_DOUBLE_EQ(sortJob.progress().fraction, 1.0);
        sortJob.~JobBase();
        BTreeBulkLoadOperator::finishSortGlobal(global);
        EXPECT_EQ(global->sortCore.runs.count, 0u);

        std::sort(all.begin(), all.end());
        EXPECT_EQ(read(global->sortCore.merged), all);
    }
}
//---------------------------------------------------------------------------
TEST_F(BulkLoadSortTest, LoadsGiveTheirMemoryBack) {
    // A whole load returns every block it took to the transaction's pool;
    // the pool's free lists settle after some dozens of loads
    auto load = [&] {
        BTreeBulkLoadOperator::destroy(global);
        global = new (globalArea) BTreeBulkLoadOperator(nullptr, &layout);
        std::vector<TestEntry> entries;
        for (int64_t v = 0; v < 3000; ++v) entries.push_back({0, (v * 7919) % 3000, static_cast<uint64_t>(v)});
        addRun(entries);
        addRun(entries);
        mergeAll();
        BTreeBulkLoadOperator::finishSortGlobal(global);
    };
    for (unsigned round = 0; round < 50; ++round) load();
    expectSteadyPool(transaction.memoryPool, load);
}
//---------------------------------------------------------------------------
/// Entries of test keys for leaf planning, sorted already
struct PlanLeavesTest : OperatorTest {
    /// The keys
    std::unique_ptr<TestKeys> keys;
    /// The key records, whose long strings the entries point to
    std::vector<TestKey> records;
    /// Entry memory: the partition word, then the key
    std::vector<std::vector<uint64_t>> storage;

    /// Entry pointers for keys of the given column values, tuple ids 0, 1, ...
    std::vector<uint8_t*> entries(const std::vector<TestValue>& values) {
        records.clear();
        storage.clear();
        uint64_t stride = keys->description().fullStride();
        for (size_t i = 0; i < values.size(); ++i) {
            records.push_back(keys->key({values[i]}, i));
            std::vector<uint64_t> entry(1 + stride / 8, 0);
            std::memcpy(entry.data() + 1, records.back().data(), stride);
            storage.push_back(std::move(entry));
        }
        std::vector<uint8_t*> result;
        for (auto& e : storage) result.push_back(reinterpret_cast<uint8_t*>(e.data()));
        return result;
    }
    /// The ranges planned for the entries
    std::vector<BTreeBulkLoadOperator::EntryRange> plan(std::vector<uint8_t*>& list) {
        std::vector<BTreeBulkLoadOperator::EntryRange> ranges;
        BTreeBulkLoadOperator::planLeaves(keys->description(), list.data(), list.data() + list.size(), ranges);
        return ranges;
    }
};
//---------------------------------------------------------------------------
TEST_F(PlanLeavesTest, FixedKeysFillLeavesToTheLastByte) {
    // K = 16: the first leaf takes 72 + 3K and K per further entry, so
    // (65536 - 120) / 16 = 4088 more entries; a later leaf starts with 72 + 3K
    // as well (lower fence, entry, upper fence)
    keys = TestKeys::int64Keys();
    struct Case {
        uint64_t count;
        std::vector<uint64_t> sizes;
    };
    std::vector<Case> cases = {{1, {1}}, {4089, {4089}}, {4090, {4089, 1}}, {3 * 4089 + 5, {4089, 4089, 4089, 5}}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<TestValue> values;
        for (uint64_t i = 0; i < c.count; ++i) values.emplace_back(static_cast<int64_t>(i));
        auto list = entries(values);
        auto ranges = plan(list);
        ASSERT_EQ(ranges.size(), c.sizes.size());
        uint8_t** position = list.data();
        for (size_t i = 0; i < ranges.size(); ++i) {
            auto& r = ranges[i];
            EXPECT_EQ(r.begin, position) << i;
            EXPECT_EQ(static_cast<uint64_t>(r.end - r.begin), c.sizes[i]) << i;
            EXPECT_EQ(r.lowerFence, i ? r.begin : nullptr) << i;
            EXPECT_EQ(r.upperFence, i + 1 < ranges.size() ? r.end : nullptr) << i;
            EXPECT_EQ(r.size, 72u + 3 * 16) << i;
            position = r.end;
        }
        EXPECT_EQ(position, list.data() + list.size());
    }
}
//---------------------------------------------------------------------------
TEST_F(PlanLeavesTest, LongStringsCountAndChooseThePageSize) {
    // K = 32 (nullable string, tid word, null byte). A key's long string
    // counts where the key is the upper fence and again where it is lower
    // fence and entry; NULL and short strings count nothing. Leaf 1 (a):
    // adding b would need room for big1 as upper fence. Leaf 2 (b, big1 as
    // upper fence) needs 2^17 bytes and has no room for big2. Leaf 3 (big1
    // twice, big2 as upper fence) needs 2^19 bytes and takes the rest.
    keys = TestKeys::stringKeys();
    std::string big(100000, 'x');
    auto list = entries({std::string("a"), std::string("b"), big + "1", big + "2", TestValue()});
    auto ranges = plan(list);
    ASSERT_EQ(ranges.size(), 3u);
    std::vector<uint64_t> counts, sizes;
    for (auto& r : ranges) {
        counts.push_back(static_cast<uint64_t>(r.end - r.begin));
        sizes.push_back(r.size);
    }
    EXPECT_EQ(counts, (std::vector<uint64_t>{1, 1, 3}));
    EXPECT_EQ(sizes, (std::vector<uint64_t>{72 + 3 * 32, 72 + 2 * 32 + 32 + 100001, 72 + 2 * (32 + 100001) + 32 + 100001}));
    EXPECT_EQ(ranges[2].upperFence, nullptr);
}
//---------------------------------------------------------------------------
TEST_F(PlanLeavesTest, UniqueIndexRefusesEqualKeys) {
    for (bool unique : {false, true}) {
        SCOPED_TRACE(unique);
        keys = TestKeys::int64Keys(unique);
        auto list = entries({int64_t(1), int64_t(2), int64_t(2), int64_t(3)});
        if (!unique) {
            EXPECT_EQ(plan(list).size(), 1u);
            continue;
        }
        try {
            plan(list);
            ADD_FAILURE() << "no error";
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.sqlState(), "23505");
            EXPECT_STREQ(e.what(), "unique constraint violation");
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(PlanLeavesTest, FillJobHandsOutEveryRangeOnce) {
    std::vector<BTreeBulkLoadOperator::EntryRange> ranges(37);
    alignas(8) uint8_t job[JobBase::jobAreaSize];
    for (unsigned threads : {1u, 8u}) {
        new (job) BTreeBulkLoadOperator::FillJob(ranges.data(), ranges.data() + ranges.size());
        auto& fill = *reinterpret_cast<JobBase*>(job);
        EXPECT_FALSE(fill.isSingleMorsel());
        auto picked = pickAllConcurrently<BTreeBulkLoadOperator::EntryRange*>(fill, threads);
        std::sort(picked.begin(), picked.end());
        ASSERT_EQ(picked.size(), ranges.size());
        for (size_t i = 0; i < ranges.size(); ++i) EXPECT_EQ(picked[i], &ranges[i]);
        EXPECT_TRUE(fill.isSingleMorsel());
        EXPECT_DOUBLE_EQ(fill.progress().fraction, 1.0);
        fill.~JobBase();
    }
    new (job) BTreeBulkLoadOperator::FillJob(nullptr, nullptr);
    auto& empty = *reinterpret_cast<JobBase*>(job);
    EXPECT_EQ(pickAll<BTreeBulkLoadOperator::EntryRange*>(empty).size(), 0u);
    EXPECT_EQ(empty.progress().fraction, 0.0);
    empty.~JobBase();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
