#include "rts/operator/SortRunCollector.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace sortruncollectortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::operatortest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Collectors in the test's transaction
struct SortRunCollectorTest : OperatorTest {
    /// Allocates count entries of size bytes, each filled with its number
    static void fill(SortRunCollector& collector, uint64_t count, uint64_t size, uint8_t base) {
        for (uint64_t i = 0; i < count; ++i) std::memset(collector.allocateEntry(size), static_cast<uint8_t>(base + i), size);
    }
    /// Does each entry of the run still hold its number?
    static bool intact(const SortRunCollector::Run& run, uint64_t size, uint8_t base) {
        for (uint64_t i = 0; i < run.count; ++i)
            for (uint64_t b = 0; b < size; ++b)
                if (run.entries[i][b] != static_cast<uint8_t>(base + i)) return false;
        return true;
    }
};
//---------------------------------------------------------------------------
TEST_F(SortRunCollectorTest, DonatedEntriesStayUntilDestroy) {
    // Small entries fill several chunks; entries larger than a chunk get
    // one of their own. Donations keep order and contents; releasing the
    // runs keeps the entries and the merged array.
    SortRunCollector global(transaction.memoryPool);
    {
        SortRunCollector small(transaction.memoryPool), large(transaction.memoryPool);
        fill(small, 5000, 48, 1);
        fill(large, 3, 100000, 7);
        global.donate(small);
        global.donate(large);
        EXPECT_EQ(small.run.count, 0u);
        EXPECT_EQ(large.run.count, 0u);
    }
    ASSERT_EQ(global.runs.count, 2u);
    EXPECT_EQ(global.runs[0].count, 5000u);
    EXPECT_EQ(global.runs[1].count, 3u);
    EXPECT_TRUE(intact(global.runs[0], 48, 1));
    EXPECT_TRUE(intact(global.runs[1], 100000, 7));

    SortRunCollector::Run small = global.runs[0];
    global.resizeMerged(5003);
    std::memcpy(global.merged.entries, small.entries, 5000 * sizeof(uint8_t*));
    std::memcpy(global.merged.entries + 5000, global.runs[1].entries, 3 * sizeof(uint8_t*));
    global.setSplitters(global.merged.entries, 2);
    global.releaseRuns();
    EXPECT_EQ(global.runs.count, 0u);
    EXPECT_EQ(global.splitters.count, 0u);
    ASSERT_EQ(global.merged.count, 5003u);
    SortRunCollector::Run firstPart{global.merged.entries, 5000, 5000};
    EXPECT_TRUE(intact(firstPart, 48, 1));
}
//---------------------------------------------------------------------------
TEST_F(SortRunCollectorTest, DestroyGivesEverythingBack) {
    auto cycle = [&] {
        SortRunCollector global(transaction.memoryPool), local(transaction.memoryPool);
        fill(local, 3000, 24, 0);
        global.donate(local);
        global.resizeMerged(3000);
        global.setSplitters(global.runs[0].entries, 3);
    };
    for (unsigned round = 0; round < 50; ++round) cycle();
    expectSteadyPool(transaction.memoryPool, cycle);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
