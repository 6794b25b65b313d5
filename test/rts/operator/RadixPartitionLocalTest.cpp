/*
 * Checks RadixPartitionLocal, which collects tuples by the low bits of their hash into one chunk
 * list per partition. init sizes a first block from the expected total, addEntry hands out the
 * place for a tuple behind its stored hash, and sampleHistogram then counts the entries of each
 * partition by the next hash bits. clear gives the blocks back but keeps the local usable, while
 * destroy ends its use. The fixture wraps these calls for 8-byte tuples.
 */
#include "rts/operator/RadixPartitionLocal.hpp"
#include "rts/operator/MemoryLimitTestSupport.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace radixpartitionlocaltest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::operatortest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A local of 8-byte tuples in the test's transaction, destroyed at the end
struct RadixPartitionLocalTest : OperatorTest {
    RadixPartitionLocal local{};
    // Set by initLocal alone. A test that calls init directly leaves it false and has to destroy
    // the local itself.
    bool initialised = false;

    void initLocal(uint64_t expectedTotal, uint32_t divisor, uint32_t partitionBits) {
        RadixPartitionLocal::init(&local, 8, expectedTotal, divisor, partitionBits);
        initialised = true;
    }
    ~RadixPartitionLocalTest() override {
        if (initialised) RadixPartitionLocal::destroy(&local);
    }
    /// Adds a tuple holding value under the hash
    void add(uint64_t hash, uint64_t value) { std::memcpy(RadixPartitionLocal::addEntry(&local, hash), &value, 8); }
    /// The tuples of a partition in walk order
    std::vector<uint64_t> tuples(uint32_t partition) {
        std::vector<uint64_t> result;
        // An entry starts with its 8-byte hash, so the tuple lies at entry + 8.
        RadixPartitionLocal::forEachEntry(local.outputs[partition], local.entrySize, [&](uint8_t* entry) { result.push_back(*reinterpret_cast<uint64_t*>(entry + 8)); });
        return result;
    }
};
//---------------------------------------------------------------------------
TEST_F(RadixPartitionLocalTest, TheEstimateSizesTheFirstBlock) {
    // 10 tuples for 16 partitions are below one each, so the plan is 2 * 16 = 32. 1000 tuples
    // divided by 4 give 250, enough for 16 partitions. A divisor of 0 has to be accepted and gives
    // the least plan, two tuples for the single partition.
    struct Case {
        uint64_t expectedTotal;
        uint32_t divisor;
        uint32_t bits;
        uint64_t expectedTuples;
    };
    // Below one tuple per partition the local plans for two per partition
    for (Case c : {Case{10, 1, 4, 32}, Case{1000, 4, 4, 250}, Case{0, 0, 0, 2}, Case{1u << 20, 8, 10, 1u << 17}}) {
        SCOPED_TRACE(c.expectedTotal);
        initLocal(c.expectedTotal, c.divisor, c.bits);
        EXPECT_EQ(local.expectedTuples, c.expectedTuples);
        EXPECT_EQ(local.entrySize, 16u);
        EXPECT_EQ(local.split.fanOut, 1u << c.bits);
        EXPECT_EQ(local.split.mask, (1u << c.bits) - 1);
        // A fifth more than the planned entries plus 64 bytes per partition. In the first case
        // that is 32 * 16 * 1.2 + 64 * 16 = 1638 bytes, rounded down.
        EXPECT_GE(local.blocks->size, static_cast<uint64_t>(c.expectedTuples * 16 * 1.2 + 64.0 * (1u << c.bits)));
        // Nothing is taken from the block yet: the next free byte lies right behind the block's
        // header.
        EXPECT_EQ(local.bump, reinterpret_cast<uint8_t*>(local.blocks + 1));
        // The next case initialises the same local again, so it is destroyed here and the flag
        // cleared to keep the fixture from destroying it twice.
        RadixPartitionLocal::destroy(&local);
        initialised = false;
    }
}
//---------------------------------------------------------------------------
TEST_F(RadixPartitionLocalTest, EntriesGoToTheirPartitionInGrowingChunks) {
    initLocal(64, 1, 2);
    // The low two bits are 1 throughout, so 10000 entries go to partition 1 of a local planned for
    // 64 tuples in all, which forces new chunks.
    for (uint64_t i = 0; i < 10000; ++i) add((i << 2) | 1, i);
    add(2, 77);
    // Nothing for partitions 0 and 3: no chunk
    EXPECT_EQ(local.outputs[0].chunk, nullptr);
    EXPECT_EQ(local.outputs[3].count, 0u);
    EXPECT_EQ(tuples(2), std::vector<uint64_t>{77});
    ASSERT_EQ(local.outputs[1].count, 10000u);
    // Walk order: the newest chunk first, each chunk in insertion order
    std::vector<uint64_t> walked = tuples(1), sorted = walked;
    std::sort(sorted.begin(), sorted.end());
    for (uint64_t i = 0; i < 10000; ++i) ASSERT_EQ(sorted[i], i);
    std::vector<uint64_t> chunkSizes;
    // limit marks the room of a chunk, so this is its capacity in entries of 16 bytes, filled or
    // not.
    for (auto* chunk = local.outputs[1].chunk; chunk; chunk = chunk->next) chunkSizes.push_back((chunk->limit - chunk->slots()) / 16);
    ASSERT_GE(chunkSizes.size(), 4u);
    EXPECT_GT(chunkSizes.front(), chunkSizes.back());
    // The walk ends with the oldest chunk. It was filled with the values from 0 on, so its last
    // value is its capacity minus one.
    EXPECT_EQ(walked.back(), chunkSizes.back() - 1);
    // A header holds the hash
    EXPECT_EQ(reinterpret_cast<RadixPartitionLocal::EntryHeader*>(local.outputs[2].chunk->slots())->hash, 2u);
}
//---------------------------------------------------------------------------
TEST_F(RadixPartitionLocalTest, HistogramCountsEveryEntryBySubPartition) {
    initLocal(1000, 1, 3);
    std::vector<uint32_t> expected(8 * 16, 0);
    for (uint64_t i = 0; i < 5000; ++i) {
        uint64_t hash = i * 0x9E3779B97F4A7C15ull;
        add(hash, i);
        // The low three bits are the partition and the next four the sub-partition. Hash 0x5B
        // gives partition 3 and sub-partition 11, so counter 3 * 16 + 11 = 59.
        ++expected[(hash & 7) * 16 + ((hash >> 3) & 15)];
    }
    RadixPartitionLocal::sampleHistogram(&local, 4);
    // 128 counters of four bytes each.
    EXPECT_EQ(local.histogramBytes, 8u * 16 * 4);
    for (uint32_t p = 0; p < 8; ++p)
        for (uint32_t q = 0; q < 16; ++q) EXPECT_EQ(local.outputs[p].histogram[q], expected[p * 16 + q]) << p << "/" << q;
}
//---------------------------------------------------------------------------
TEST_F(RadixPartitionLocalTest, CountsBeyondTheCountersAreRefused) {
    // A partition claiming 2^32 entries would wrap its 32-bit counters
    initLocal(100, 1, 1);
    // Only the count is set, no entries are added: the size has to be refused on the count alone.
    local.outputs[1].count = uint64_t(1) << 32;
    test::expectRuntimeError([&] { RadixPartitionLocal::sampleHistogram(&local, 2); }, "54000", "radix partition too large");
    // Matches the empty partition again before the fixture destroys the local.
    local.outputs[1].count = 0;
}
//---------------------------------------------------------------------------
TEST_F(RadixPartitionLocalTest, ClearAndDestroyGiveEverythingBack) {
    auto cycle = [&] {
        RadixPartitionLocal::init(&local, 24, 100, 1, 3);
        // The tuples stay unwritten, as only the hashes and the memory matter here.
        for (uint64_t i = 0; i < 500; ++i) RadixPartitionLocal::addEntry(&local, i);
        RadixPartitionLocal::sampleHistogram(&local, 2);
        RadixPartitionLocal::clear(&local);
        // With no block left, the addEntry below has to fetch a new one.
        EXPECT_EQ(local.blocks, nullptr);
        EXPECT_EQ(local.outputs[3].count, 0u);
        // A cleared local takes entries again
        RadixPartitionLocal::addEntry(&local, 3);
        EXPECT_EQ(local.outputs[3].count, 1u);
        RadixPartitionLocal::destroy(&local);
    };
    expectSteadyPool(transaction.memoryPool, cycle);
}
//---------------------------------------------------------------------------
TEST_F(RadixPartitionLocalTest, GrowthBeyondMemoryRaisesOutOfMemory) {
    if (!memoryLimitTestable()) GTEST_SKIP() << "sanitizers reserve address space";
    initLocal(1000, 1, 4);
    // 2 GiB of entries under a limit of 256 MiB
    auto outcome = runUnderMemoryLimit(uint64_t(256) << 20, [&] {
        // 2^27 entries of 16 bytes. The estimate of 1000 tuples keeps the first block small, so
        // the limit is hit while adding and not in init.
        for (uint64_t i = 0; i < (uint64_t(1) << 27); ++i) add(i, i);
    });
    EXPECT_EQ(outcome, LimitedOutcome::OutOfMemory);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
