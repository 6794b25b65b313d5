/*
 * Tests the version chain of an item and the allocator its records come from. TestChain allocates
 * one record per stamp, pushes it and keeps the raw pointer, so that a test can still inspect
 * records the chain has cut off. A stamp is either a commit timestamp or, with the top bit set,
 * the id of an uncommitted transaction, which makes it larger than the snapshots and horizons used
 * here. Tables of stamps check pruning and cursors, one test pushes and prunes in parallel, and
 * the last ones check record layout and chunk growth.
 */
#include "rts/transaction/VersionAllocator.hpp"
#include "rts/transaction/VersionChain.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace versionchaintest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr uint64_t writer = uint64_t(1) << 63;
//---------------------------------------------------------------------------
/// A chain built from stamps, oldest first
struct TestChain {
    // Declared first and so destroyed last: the records that the chain and the pointer list refer
    // to live in this allocator's memory.
    VersionAllocator allocator;
    VersionChain chain;
    vector<VersionRecord*> records;

    explicit TestChain(initializer_list<uint64_t> stamps) {
        for (uint64_t stamp : stamps) {
            VersionRecord* record = allocator.allocate(stamp, 0);
            chain.push(record);
            records.push_back(record);
        }
    }
    /// The stamps in the chain, newest first
    vector<uint64_t> stamps() const {
        vector<uint64_t> result;
        for (auto& record : chain) result.push_back(record.timestamp());
        return result;
    }
};
//---------------------------------------------------------------------------
TEST(VersionChainTest, PushLinksNewestFirst) {
    TestChain test({1, 2, writer});
    EXPECT_EQ(test.stamps(), (vector<uint64_t>{writer, 2, 1}));
    EXPECT_EQ(test.chain.first(), test.records.back());
    // The back pointer marks a record as linked; pruning sets it to null, which the tests below
    // rely on.
    for (auto* record : test.records) EXPECT_EQ(record->chain.load(), &test.chain);
    VersionChain empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.begin(), empty.end());
}
//---------------------------------------------------------------------------
TEST(VersionChainTest, PruneCutsBelowTheHorizon) {
    // Stamps are listed in push order, oldest first, but kept is in chain order, newest first.
    struct Case {
        const char* name;
        initializer_list<uint64_t> stamps;
        uint64_t horizon;
        vector<uint64_t> kept;
    };
    Case cases[] = {
        {"empty chain", {}, 10, {}},
        {"newest record below the horizon empties the chain", {2, 5}, 6, {}},
        {"cut in the middle", {2, 5, 8, 9}, 6, {9, 8}},
        {"a record at the horizon is kept", {6, 7}, 6, {7, 6}},
        {"nothing below the horizon", {7, 8}, 6, {8, 7}},
        {"uncommitted writes are never below a horizon", {writer, writer + 1}, 1000, {writer + 1, writer}},
        {"uncommitted write over old versions", {1, 2, writer}, 3, {writer}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestChain test(c.stamps);
        // For {2, 5, 8, 9} and horizon 6, the records 2 and 5 go and {9, 8} stay. The comparison
        // is strict, so a record stamped 6 survives horizon 6. Cut records can still be read below
        // because their memory belongs to the allocator, not to the chain.
        test.chain.prune(c.horizon);
        EXPECT_EQ(test.stamps(), c.kept);
        // Exactly the cut records are marked unlinked
        for (auto* record : test.records) EXPECT_EQ(record->chain.load() == nullptr, record->timestamp() < c.horizon);
    }
}
//---------------------------------------------------------------------------
TEST(VersionChainTest, CursorYieldsTheRecordsAReaderMustApply) {
    struct Case {
        const char* name;
        uint64_t snapshot;
        uint64_t transactionId;
        vector<uint64_t> applied;
    };
    // Oldest first: committed at 3 and 7, then an uncommitted writer's change
    Case cases[] = {
        {"snapshot before both commits", 2, writer + 5, {writer, 7, 3}},
        {"snapshot between the commits", 5, writer + 5, {writer, 7}},
        {"snapshot after both commits", 7, writer + 5, {writer}},
        {"the writer itself", 7, writer, {}},
    };
    TestChain test({3, 7, writer});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        vector<uint64_t> applied;
        // With snapshot 5 the cursor yields writer and 7 and leaves out 3. With snapshot 7 the
        // commit at 7 is already visible, so only writer is left. When the transaction id equals
        // the newest stamp, the change is the reader's own and nothing has to be undone.
        for (VersionChain::Cursor cursor(test.chain, c.snapshot, c.transactionId); cursor.current(); cursor.advance()) applied.push_back(cursor.current()->timestamp());
        EXPECT_EQ(applied, c.applied);
    }
}
//---------------------------------------------------------------------------
/// One thread pushes records stamped with rising timestamps while others
/// prune with rising horizons: every record ends either linked in order or
/// unlinked and marked so
TEST(VersionChainTest, ConcurrentPushAndPrune) {
    constexpr unsigned records = 3000, pruners = 2;
    VersionAllocator allocator;
    VersionChain chain;
    // Sized up front, so the vector never reallocates while the pushing thread fills it.
    vector<VersionRecord*> pushed(records);
    atomic<uint64_t> published{0};
    vector<thread> threads;
    threads.emplace_back([&] {
        for (unsigned k = 0; k < records; ++k) {
            pushed[k] = allocator.allocate(k + 1, 0);
            chain.push(pushed[k]);
            // Published after the push, so a pruner never derives its horizon from a record that
            // is not linked yet.
            published.store(k + 1);
        }
    });
    // Each horizon is half of what is published, at most 3000 / 2 = 1500, so the pruners never cut
    // more than the final prune does.
    for (unsigned p = 0; p < pruners; ++p)
        threads.emplace_back([&] {
            while (published.load() < records) chain.prune(published.load() / 2);
        });
    for (auto& thread : threads) thread.join();
    // The pruners may stop before they have used the last horizon; one more prune after the joins
    // makes the result definite.
    chain.prune(records / 2);
    uint64_t expected = records;
    for (auto& record : chain) {
        EXPECT_EQ(record.timestamp(), expected--);
        EXPECT_EQ(record.chain.load(), &chain);
    }
    // The loop counted down through the 1501 survivors, 3000 to 1500, which leaves 1499.
    EXPECT_EQ(expected, records / 2 - 1);
    for (auto* record : pushed) EXPECT_EQ(record->chain.load() == nullptr, record->timestamp() < records / 2);
}
//---------------------------------------------------------------------------
TEST(VersionAllocatorTest, RecordSizesAndChunks) {
    // The record size is a 32 byte header plus the payload rounded up to 8. A payload of 4060
    // gives 4092, rounded to 4096; with the chunk's own header that no longer fits into 4096
    // bytes, so the chunk has 8192.
    struct Case {
        const char* name;
        uint64_t payload;
        uint64_t recordSize;
        uint64_t chunkBytes;
    };
    Case cases[] = {
        {"an empty payload gives the bare header", 0, 32, 4096},
        {"a payload is rounded up to 8", 1, 40, 4096},
        {"a record that fills a first chunk with its header", 4060, 4096, 8192},
        {"a record larger than the first chunk", 10000, 10032, 16384},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        VersionAllocator allocator;
        EXPECT_TRUE(allocator.isEmpty());
        VersionRecord* record = allocator.allocate(writer + 3, c.payload);
        EXPECT_FALSE(allocator.isEmpty());
        EXPECT_EQ(uint64_t(record->end - reinterpret_cast<char*>(record)), c.recordSize);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(record) % 8, 0u);
        EXPECT_EQ(record->timestamp(), writer + 3);
        EXPECT_EQ(record->chain.load(), nullptr);
        EXPECT_EQ(record->next.load(), nullptr);
        EXPECT_EQ(allocator.reservedBytes(), c.chunkBytes);
        memset(record->payload(), 0xab, c.payload);
    }
}
//---------------------------------------------------------------------------
TEST(VersionAllocatorTest, IterationCrossesChunksInAllocationOrder) {
    VersionAllocator allocator;
    vector<VersionRecord*> allocated;
    // Sizes that leave gaps at chunk ends; chunks double from 4096 bytes
    for (uint64_t k = 0; k < 250; ++k) {
        VersionRecord* record = allocator.allocate(writer, k % 97);
        // Copies no more than the payload holds: nothing for k = 0 or 97, 3 bytes for k = 3.
        memcpy(record->payload(), &k, min<uint64_t>(k % 97, sizeof(k)));
        allocated.push_back(record);
    }
    // Headers take 250 * 32 = 8000 bytes and the rounded payloads 11720, together 19720. The first
    // two chunks have only 12288, so a third is needed.
    EXPECT_EQ(allocator.reservedBytes(), 4096u + 8192 + 16384);
    vector<VersionRecord*> visited;
    for (auto& record : allocator) visited.push_back(&record);
    // Comparing addresses shows that iteration skips the unused chunk ends and returns each record
    // once.
    EXPECT_EQ(visited, allocated);
    allocator.stamp(42);
    for (auto* record : allocated) EXPECT_EQ(record->timestamp(), 42u);
    VersionAllocator empty;
    EXPECT_EQ(empty.begin(), empty.end());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
