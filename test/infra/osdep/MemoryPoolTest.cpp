/*
 * Checks MemoryPool mainly through the addresses it hands out: a test allocates from a pool whose
 * initial region it owns, then compares the block with the region's start, with an earlier block
 * or with a size class. Blocks below 32768 bytes are carved from regions or reused within their
 * class, larger ones carry a header whose size word the tests read. BudgetedPool adds a budget, so
 * that charges can be compared with what the pool holds. The later tests share one pool between
 * eight threads or let eight threads create and destroy pools, with tagged contents or exact
 * addresses showing any mix-up.
 */
#include "infra/osdep/MemoryPool.hpp"
#include "infra/osdep/MemoryBudget.hpp"
#include "infra/util/RuntimeException.hpp"
#include "infra/util/XorShiftRandom.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <barrier>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace memorypooltest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A pool embedded with its initial region, as owners hold it
template <uint64_t regionSize>
struct PoolWithRegion {
    // The region stands before the pool because members are built in this order and destroyed in
    // reverse, so the pool finds its region alive from its first to its last moment.
    alignas(16) char region[regionSize];
    MemoryPool pool{region, region + regionSize};

    char* begin() { return region; }
    // Hands the pool the same region as at construction, so after a reset the tests expect the
    // next block at begin() again.
    void reset() { pool.reset(region, region + regionSize); }
};
/// A pool that charges its own budget, as a transaction holds them
struct BudgetedPool {
    // The budget comes first among the members: the pool keeps its address and gives charges back
    // to it when it is destroyed, so the budget has to outlive the pool.
    MemoryBudget budget;
    alignas(16) char region[MemoryPool::initialRegionSize];
    MemoryPool pool{region, region + sizeof(region), &budget};

    // A limit of 0 refuses nothing here; the tests that leave it out charge more than 10 MiB and
    // expect success.
    explicit BudgetedPool(uint64_t limit = 0) { budget.startStatement(limit); }
    char* begin() { return region; }
    void reset() { pool.reset(region, region + sizeof(region)); }
};
/// The SQLSTATE an allocation raises; empty when it succeeds
std::string allocationOutcome(MemoryPool& pool, uint64_t length, unsigned flags = 0) {
    try {
        // The address is dropped, so a block that succeeds here stays with the pool until the pool
        // is reset or destroyed. An exception other than RuntimeException passes through to the
        // test.
        pool.allocate(length, flags);
        return "";
    } catch (const RuntimeException& error) {
        return error.sqlState();
    }
}
/// Below 32 KiB every thread bumps the shared region directly
using SmallPool = PoolWithRegion<1024>;
/// From 32 KiB on threads take private bump regions
using RegularPool = PoolWithRegion<MemoryPool::initialRegionSize>;
//---------------------------------------------------------------------------
char* allocateBytes(MemoryPool& pool, uint64_t length, unsigned flags = 0, uint64_t* usable = nullptr) { return static_cast<char*>(pool.allocate(length, flags, usable)); }
//---------------------------------------------------------------------------
/// The size word of a large block's header
uint64_t sizeWord(const void* block) {
    uint64_t result;
    // The word lies in the 8 bytes right in front of the block. For a mapped block it also carries
    // MemoryPool::mappedBit, which callers mask out before they compare sizes. This holds for
    // large blocks only: in front of a class block lie bytes of its neighbour.
    memcpy(&result, static_cast<const char*>(block) - 8, sizeof(result));
    return result;
}
/// The bytes malloc has handed out and not got back
uint64_t heapInUse() {
    struct mallinfo2 info = mallinfo2();
    // malloc counts blocks from its arenas in uordblks and blocks it mapped separately in hblkhd.
    // The sum stays right whichever way it serves a request.
    return info.uordblks + info.hblkhd;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(MemoryPool, SizeClasses) {
    // Up to 128 bytes the classes lie 8 bytes apart, so 121 rounds up to 128, which is class 16.
    // Beyond that they lie 128 bytes apart and class c has 128 * (c - 15) bytes: 129 needs class
    // 17 with 256 bytes, and 32767 needs class 271 with 128 * 256 = 32768.
    struct Case {
        uint64_t length;
        unsigned sizeClass;
        uint64_t size;
    };
    const Case cases[] = {
        {1, 1, 8},
        {8, 1, 8},
        {9, 2, 16},
        {120, 15, 120},
        {121, 16, 128},
        {127, 16, 128},
        {128, 16, 128},
        {129, 17, 256},
        {256, 17, 256},
        {257, 18, 384},
        {32767, 271, 32768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(MemoryPool::sizeClass(c.length), c.sizeClass);
        EXPECT_EQ(MemoryPool::classSize(c.sizeClass), c.size);
        auto pool = std::make_unique<SmallPool>();
        uint64_t usable = 0;
        char* block = allocateBytes(pool->pool, c.length, 0, &usable);
        // For class blocks usable reports the requested length, not the rounded one: a request for
        // 9 bytes reports 9 although its class has 16.
        EXPECT_EQ(usable, c.length);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u);
        memset(block, 0x5a, c.length);
        pool->pool.deallocate(block, c.length);
    }
}
//---------------------------------------------------------------------------
TEST(MemoryPool, LengthZero) {
    RegularPool pool;
    // The 77 makes sure that the 0 expected below was written by the call.
    uint64_t usable = 77;
    EXPECT_EQ(pool.pool.allocate(0, MemoryPool::ZeroFill, &usable), nullptr);
    EXPECT_EQ(usable, 0u);
    pool.pool.deallocate(nullptr, 0);
    // A block at the very start of the region proves that the empty request took no bytes.
    EXPECT_EQ(allocateBytes(pool.pool, 8), pool.begin());
}
//---------------------------------------------------------------------------
TEST(MemoryPool, FreedBlockServesItsClass) {
    // The pool is below 32 KiB: no bump regions, freed blocks go to the free lists
    struct Case {
        const char* name;
        uint64_t first, second;
        bool sameBlock;
    };
    // Two lengths share a block exactly when they round to the same class. 32767 and 32700 both
    // round to 32768, while 120 and 121 fall into classes 15 and 16 although they differ by one
    // byte.
    const Case cases[] = {
        {"121 then 128", 121, 128, true},
        {"128 then 121", 128, 121, true},
        {"129 then 256", 129, 256, true},
        {"8 then 1", 8, 1, true},
        {"128 then 129", 128, 129, false},
        {"120 then 121", 120, 121, false},
        {"32767 from a chunk", 32767, 32700, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmallPool pool;
        char* block = allocateBytes(pool.pool, c.first);
        // This block is carved after the first one, so the freed block no longer lies at the end
        // of the used bytes and can come back only by way of its free list.
        allocateBytes(pool.pool, 8);
        pool.pool.deallocate(block, c.first);
        EXPECT_EQ(allocateBytes(pool.pool, c.second) == block, c.sameBlock);
    }
}
//---------------------------------------------------------------------------
TEST(MemoryPool, DeallocateThenAllocateGivesSameAddress) {
    const uint64_t lengths[] = {1, 8, 100, 1000, 32767};
    for (uint64_t length : lengths) {
        SCOPED_TRACE(length);
        {
            SmallPool pool;
            // Moves the tested block away from the start of the region, so that getting the same
            // address again is not just the result of starting over.
            allocateBytes(pool.pool, 16);
            char* block = allocateBytes(pool.pool, length);
            pool.pool.deallocate(block, length);
            EXPECT_EQ(allocateBytes(pool.pool, length), block);
        }
        {
            // The same steps on a pool with private bump regions, where a freed block can return
            // to the region it was carved from instead of going to a free list.
            RegularPool pool;
            allocateBytes(pool.pool, 16);
            char* block = allocateBytes(pool.pool, length);
            pool.pool.deallocate(block, length);
            EXPECT_EQ(allocateBytes(pool.pool, length), block);
            // The bytes went back to the bump region: the next block follows directly
            if (length < 1000) {
                // Runs for 1, 8 and 100 bytes. A length of 100 rounds to 104, so the next block
                // must start at block + 104; a larger distance would mean that the freed bytes
                // were not taken up again.
                EXPECT_EQ(allocateBytes(pool.pool, 8), block + MemoryPool::classSize(MemoryPool::sizeClass(length)));
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST(MemoryPool, ZeroFillClassBlock) {
    RegularPool pool;
    char* block = allocateBytes(pool.pool, 100);
    // Without these bytes the zero check below could pass on memory that was never written.
    memset(block, 0xab, 100);
    pool.pool.deallocate(block, 100);
    // The test must stop if another block comes back, since only the dirtied one shows that
    // ZeroFill clears reused memory.
    ASSERT_EQ(allocateBytes(pool.pool, 100, MemoryPool::ZeroFill), block);
    EXPECT_EQ(std::count(block, block + 100, 0), 100);
}
//---------------------------------------------------------------------------
TEST(MemoryPool, LargeBlocks) {
    struct Case {
        const char* name;
        uint64_t length;
        unsigned flags;
        bool mapped;
    };
    // A block is mapped when it has at least 10485760 bytes and asks for Huge or ZeroFill. One
    // byte less, or no flag, keeps it unmapped. Large blocks begin at 32768, one byte above the
    // longest class request.
    const Case cases[] = {
        {"10 MiB huge", 10485760, MemoryPool::Huge, true},
        {"10 MiB zero-filled", 10485760, MemoryPool::ZeroFill, true},
        {"10 MiB without flags", 10485760, 0, false},
        {"below 10 MiB huge", 10485759, MemoryPool::Huge, false},
        {"smallest large block", 32768, 0, false},
        {"smallest large block zero-filled", 32768, MemoryPool::ZeroFill, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegularPool pool;
        uint64_t usable = 0;
        char* block = allocateBytes(pool.pool, c.length, c.flags, &usable);
        ASSERT_NE(block, nullptr);
        uint64_t size = sizeWord(block);
        EXPECT_EQ((size & MemoryPool::mappedBit) != 0, c.mapped);
        if (c.mapped) {
            // A mapped block records exactly its length and the header, so nothing beyond the
            // requested bytes is usable.
            EXPECT_EQ(size & ~MemoryPool::mappedBit, c.length + MemoryPool::largeHeaderSize);
            EXPECT_EQ(usable, c.length);
        } else {
            // An unmapped block may turn out longer than requested. The size word then covers all
            // usable bytes, not just the length asked for.
            EXPECT_EQ(size, usable + MemoryPool::largeHeaderSize);
            EXPECT_GE(usable, c.length);
        }
        if (c.flags & MemoryPool::ZeroFill) {
            // The zeros have to reach to the end of the usable bytes, since a caller may use more
            // than it asked for.
            EXPECT_EQ(static_cast<uint64_t>(std::count(block, block + usable, 0)), usable);
        }
        // Touches both ends of the usable range, so that a size reported too large would reach
        // outside the block.
        block[0] = 1;
        block[usable - 1] = 1;
        // The pool is given the requested length again, not the usable one, although the two can
        // differ.
        pool.pool.deallocate(block, c.length);
    }
}
//---------------------------------------------------------------------------
TEST(MemoryPool, LargeBlockListSurvivesAnyFreeOrder) {
    struct Case {
        const char* name;
        std::vector<unsigned> freed;
    };
    const Case cases[] = {
        {"first to last", {0, 1, 2}},
        {"last to first", {2, 1, 0}},
        {"middle first", {1, 0, 2}},
        {"middle only", {1}},
        {"ends only", {0, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegularPool pool;
        // Taken once the trace and the pool exist, so that their own memory does not enter the
        // differences below.
        uint64_t before = heapInUse();
        char* blocks[3];
        // 40000 bytes lie above the class range, so each request becomes a separate large block in
        // the pool's list.
        for (auto& block : blocks) block = allocateBytes(pool.pool, 40000);
        // The three requests are equal, so a third of the growth is the cost of one block with its
        // header and malloc's overhead. With only the middle block freed, two such shares must
        // remain in use.
        uint64_t blockBytes = (heapInUse() - before) / 3;
        for (unsigned index : c.freed) pool.pool.deallocate(blocks[index], 40000);
        // Freed large blocks went back to the system; regions are not charged for large blocks
        EXPECT_EQ(heapInUse(), before + (3 - c.freed.size()) * blockBytes);
        EXPECT_EQ(pool.pool.getTotal(), MemoryPool::initialRegionSize);
        // The list stays usable: a new block joins it and the reset frees the rest once
        allocateBytes(pool.pool, 50000)[49999] = 1;
        EXPECT_EQ(pool.pool.getTotal(), MemoryPool::initialRegionSize);
        pool.reset();
        // Exact equality catches a block that the reset forgot after the unlinking above.
        EXPECT_EQ(heapInUse(), before);
    }
}
//---------------------------------------------------------------------------
TEST(MemoryPool, RefillKeepsRemainderOfOldRegion) {
    SmallPool pool;
    // 800 bytes round up to 896, the next multiple of 128, which leaves 1024 - 896 = 128 bytes of
    // the region.
    EXPECT_EQ(allocateBytes(pool.pool, 800), pool.begin());
    // 256 bytes do not fit into the remaining 128: a chunk is added, the 128 bytes become a class block
    char* fromChunk = allocateBytes(pool.pool, 200);
    // The region cannot hold this block, so its address has to lie on either side of it.
    EXPECT_TRUE(fromChunk < pool.begin() || fromChunk >= pool.begin() + 1024);
    EXPECT_GT(pool.pool.getTotal(), 1024u);
    // The remainder of the region is served from the free list at its old place, 896 bytes in,
    // though the pool now carves from the chunk.
    EXPECT_EQ(allocateBytes(pool.pool, 128), pool.begin() + 896);
}
//---------------------------------------------------------------------------
TEST(MemoryPool, ThreadRemainderGoesToFreeList) {
    // 40000 bytes hold one 32768-byte thread region and 7232 bytes more. The second thread region
    // therefore still lies in the initial region and its blocks have predictable addresses.
    auto pool = std::make_unique<PoolWithRegion<40000>>();
    char* begin = pool->begin();
    // The first block takes a 32 KiB thread region, 32000 bytes more leave 760 in it
    EXPECT_EQ(allocateBytes(pool->pool, 8), begin);
    EXPECT_EQ(allocateBytes(pool->pool, 32000), begin + 8);
    // 1024 bytes need a new thread region; the 760 left become a 640-byte block
    EXPECT_EQ(allocateBytes(pool->pool, 1000), begin + 32768);
    char* other = nullptr;
    // A second thread has no private region in this pool yet, so it can get the old address only
    // if the remainder went to a list that threads share. The join makes other readable
    // afterwards.
    std::thread([&] { other = allocateBytes(pool->pool, 600); }).join();
    // The remainder starts after 8 + 32000 bytes. Its 760 bytes cannot hold a block of 768, hence
    // the 640, and a request for 600 bytes rounds up to that class.
    EXPECT_EQ(other, begin + 32008);
}
//---------------------------------------------------------------------------
TEST(MemoryPool, ResetStartsOverOnInitialRegion) {
    RegularPool pool;
    EXPECT_EQ(allocateBytes(pool.pool, 64), pool.begin());
    EXPECT_EQ(allocateBytes(pool.pool, 64), pool.begin() + 64);
    // Gives the reset more to undo than two small blocks: two long class blocks and, with 100000
    // bytes, a large block.
    allocateBytes(pool.pool, 30000);
    allocateBytes(pool.pool, 30000);
    allocateBytes(pool.pool, 100000);
    pool.reset();
    // Whatever was added to the pool is gone from its total; just the owner's region still counts.
    EXPECT_EQ(pool.pool.getTotal(), MemoryPool::initialRegionSize);
    // The thread's bump region of before is stale
    EXPECT_EQ(allocateBytes(pool.pool, 64), pool.begin());
    EXPECT_EQ(allocateBytes(pool.pool, 64), pool.begin() + 64);
}
//---------------------------------------------------------------------------
TEST(MemoryPool, ResetEmptiesFreeLists) {
    SmallPool pool;
    EXPECT_EQ(allocateBytes(pool.pool, 600), pool.begin());
    // 600 bytes take a 640-byte block and leave 384, so this second request cannot be met from the
    // region and comes from a chunk.
    char* fromChunk = allocateBytes(pool.pool, 600);
    pool.pool.deallocate(fromChunk, 600);
    pool.reset();
    // The reset gave the chunk back. A free list that still held the old block would hand out
    // fromChunk here, in memory the pool no longer owns.
    EXPECT_EQ(allocateBytes(pool.pool, 600), pool.begin());
}
//---------------------------------------------------------------------------
TEST(MemoryPool, NewPoolWithRecycledIdIgnoresOldThreadState) {
    auto first = std::make_unique<RegularPool>();
    uint32_t id = first->pool.getId();
    EXPECT_EQ(allocateBytes(first->pool, 64), first->begin());
    // This resets the unique_ptr and so destroys the pool, which frees its id. The calling thread
    // may still hold state recorded under that id.
    first.reset();
    auto second = std::make_unique<RegularPool>();
    // The rest of the test means something only if the id came back, so a different id ends it.
    ASSERT_EQ(second->pool.getId(), id);
    // Using the first pool's thread state would return an address in its freed region rather than
    // the start of the new one.
    EXPECT_EQ(allocateBytes(second->pool, 64), second->begin());
}
//---------------------------------------------------------------------------
TEST(MemoryPool, Swap) {
    RegularPool left, right;
    uint32_t leftId = left.pool.getId(), rightId = right.pool.getId();
    EXPECT_EQ(allocateBytes(left.pool, 64), left.begin());
    char* large = allocateBytes(left.pool, 40000);
    // Ids, regions and large blocks change places, but the region arrays stay in their structs.
    // From here on right.pool carves from left.region and left.pool from right.region.
    left.pool.swap(right.pool);
    EXPECT_EQ(right.pool.getId(), leftId);
    EXPECT_EQ(left.pool.getId(), rightId);
    // Each pool continues where the other one stopped
    EXPECT_EQ(allocateBytes(right.pool, 64), left.begin() + 64);
    EXPECT_EQ(allocateBytes(left.pool, 64), right.begin());
    // The large block has moved with the rest of the state, so it is freed through the pool that
    // owns it now.
    right.pool.deallocate(large, 40000);
}
//---------------------------------------------------------------------------
TEST(MemoryPool, MappingFailureRaises) {
    RegularPool pool;
    try {
        // No process can map 2^62 bytes. The pool has no budget, so the error has to come from the
        // failed mapping and not from a refused charge.
        pool.pool.allocate(uint64_t(1) << 62, MemoryPool::Huge);
        FAIL() << "no exception";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "53200");
        EXPECT_STREQ(e.what(), "out of memory");
    }
}
//---------------------------------------------------------------------------
TEST(MemoryPool, ChargesChunksAndLargeBlocksToItsBudget) {
    BudgetedPool pool;
    // The initial region is the owner's: small blocks from it charge nothing
    allocateBytes(pool.pool, 1000);
    EXPECT_EQ(pool.budget.getUsed(), 0u);
    EXPECT_EQ(pool.pool.getHeld(), 0u);

    // A refill charges its chunk
    for (unsigned index = 0; index < 100; ++index) allocateBytes(pool.pool, 1000);
    uint64_t chunks = pool.pool.getHeld();
    EXPECT_GT(chunks, 0u);
    EXPECT_EQ(pool.budget.getUsed(), chunks);

    struct Case {
        const char* name;
        uint64_t length;
        unsigned flags;
    };
    const Case cases[] = {
        {"large block", 100000, 0},
        {"mapped block", 10485760, MemoryPool::ZeroFill},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        char* block = allocateBytes(pool.pool, c.length, c.flags);
        // The chunks stay charged while the cases run, so the cost of the single block is what
        // exceeds them.
        uint64_t charged = pool.budget.getUsed() - chunks;
        EXPECT_GE(charged, c.length + MemoryPool::largeHeaderSize);
        // The charge is the size word without its flag bit, so the header is paid for too. Freeing
        // the block can give back the same amount from that word alone.
        EXPECT_EQ(charged, sizeWord(block) & ~MemoryPool::mappedBit);
        EXPECT_EQ(pool.pool.getHeld(), pool.budget.getUsed());
        pool.pool.deallocate(block, c.length);
        // Freeing a large block returns its charge at once, while the chunks behind the small
        // blocks remain charged.
        EXPECT_EQ(pool.budget.getUsed(), chunks);
    }

    // The reset gives back all at once
    allocateBytes(pool.pool, 200000);
    pool.reset();
    EXPECT_EQ(pool.budget.getUsed(), 0u);
    EXPECT_EQ(pool.pool.getHeld(), 0u);
    // The peak outlives the reset. It must cover the moment when the mapped block and the chunks
    // were held together.
    EXPECT_GE(pool.budget.getPeak(), chunks + 10485760);
}
//---------------------------------------------------------------------------
TEST(MemoryPool, ARefusedChargeLeavesThePoolAsItWas) {
    constexpr uint64_t limit = 1 << 20;
    struct Case {
        const char* name;
        uint64_t length;
        unsigned flags;
    };
    // The first case exceeds the limit by its header alone. The last one takes 16000 bytes per
    // attempt, so the 1048576 bytes of the limit are used up after well under a hundred attempts.
    const Case cases[] = {
        {"large block", limit, 0},
        {"mapped block", uint64_t(1) << 40, MemoryPool::Huge},
        {"small blocks until a refill is refused", 16000, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        BudgetedPool pool(limit);
        char* kept = allocateBytes(pool.pool, 100000);
        std::memset(kept, 7, 100000);
        std::string outcome;
        // Stops at the first refusal. The bound of 1000 turns a refusal that never comes into a
        // failed check instead of an endless loop.
        for (unsigned attempt = 0; attempt < 1000 && outcome.empty(); ++attempt) outcome = allocationOutcome(pool.pool, c.length, c.flags);
        EXPECT_EQ(outcome, "53200");
        EXPECT_TRUE(pool.budget.takeExhausted());
        // If a refused charge stayed in the budget or in the pool's own count, these two would
        // drift apart.
        EXPECT_EQ(pool.pool.getHeld(), pool.budget.getUsed());
        EXPECT_LE(pool.budget.getUsed(), limit);
        // The pool goes on: what it holds stays intact and small blocks still come
        EXPECT_EQ(std::count(kept, kept + 100000, 7), 100000);
        EXPECT_EQ(allocationOutcome(pool.pool, 64), "");
        pool.pool.deallocate(kept, 100000);
        // The bytes freed in the line before are available to the budget again, so a block of the
        // old size fits.
        EXPECT_EQ(allocationOutcome(pool.pool, 100000), "");
        pool.reset();
        EXPECT_EQ(pool.budget.getUsed(), 0u);
    }
}
//---------------------------------------------------------------------------
TEST(MemoryPool, PoolsSharingABudgetReleaseTheirOwnCharges) {
    BudgetedPool first;
    alignas(16) char region[1024];
    {
        // The inner scope ends the second pool while the budget and its region still exist.
        MemoryPool second(region, region + sizeof(region), &first.budget);
        // Both lengths are large blocks. Small blocks from the initial regions would charge
        // nothing and leave nothing to compare.
        allocateBytes(first.pool, 50000);
        allocateBytes(second, 70000);
        EXPECT_EQ(first.budget.getUsed(), first.pool.getHeld() + second.getHeld());
        first.reset();
        EXPECT_EQ(first.budget.getUsed(), second.getHeld());
    }
    // The second pool was never reset, so its destructor must have given its charge back.
    EXPECT_EQ(first.budget.getUsed(), 0u);
}
//---------------------------------------------------------------------------
TEST(MemoryPoolDeathTest, PoolIdsAreRecycled) {
    // In a fresh process, so that the ids of other tests' pools do not interfere
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto scenario = [] {
        std::string ids;
        auto note = [&](MemoryPool& pool) { ids += std::to_string(pool.getId()) + " "; };
        // The pools may share these bytes because nothing is allocated from them; only their ids
        // matter.
        char region[64];
        auto a = std::make_unique<MemoryPool>(region, region + 64);
        auto b = std::make_unique<MemoryPool>(region, region + 64);
        auto c = std::make_unique<MemoryPool>(region, region + 64);
        note(*a), note(*b), note(*c);
        // b is not the highest id: it waits on the stack; c is, so the next fresh id drops
        b.reset();
        c.reset();
        auto d = std::make_unique<MemoryPool>(region, region + 64);
        auto e = std::make_unique<MemoryPool>(region, region + 64);
        // The stack is used before fresh ids: d takes 1 from it, then e gets 2, the id that was
        // fresh again after c.
        note(*d), note(*e);
        a.reset();
        auto f = std::make_unique<MemoryPool>(region, region + 64);
        auto g = std::make_unique<MemoryPool>(region, region + 64);
        // Id 0 waited on the stack for f. For g the stack is empty, so it gets the next fresh id,
        // 3.
        note(*f), note(*g);
        // EXPECT_EXIT compares what the child wrote to stderr, so the ids have to go there. Each
        // id is followed by a space, which explains the one before the newline in the expected
        // text.
        fprintf(stderr, "ids %s\n", ids.c_str());
        exit(0);
    };
    EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), "ids 0 1 2 1 2 0 3 \n");
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A block in flight between the threads of the stress test
struct TaggedBlock {
    char* data;
    uint64_t length;
    uint64_t tag;
};
//---------------------------------------------------------------------------
/// Fill a block with its tag: the tag in front, then one tag byte
void fillBlock(const TaggedBlock& block) {
    uint64_t head = std::min<uint64_t>(block.length, 8);
    // A block shorter than 8 bytes holds just the first bytes of the tag, so short blocks of
    // different threads can look alike.
    memcpy(block.data, &block.tag, head);
    // The product is formed first, then shifted, so its top byte becomes the fill: tag 1 gives
    // 0x9e. Up to 8 bytes there is nothing left to fill.
    memset(block.data + head, static_cast<int>(block.tag * 0x9e3779b97f4a7c15ull >> 56), block.length - head);
}
//---------------------------------------------------------------------------
/// Does a block still hold its tag?
bool checkBlock(const TaggedBlock& block) {
    uint64_t head = std::min<uint64_t>(block.length, 8);
    if (memcmp(block.data, &block.tag, head) != 0) return false;
    // The cast to char matters where char is signed: a stored 0x9e reads as -98 and would never
    // equal the int 158.
    auto fill = static_cast<char>(block.tag * 0x9e3779b97f4a7c15ull >> 56);
    return std::count(block.data + head, block.data + block.length, fill) == static_cast<std::ptrdiff_t>(block.length - head);
}
//---------------------------------------------------------------------------
/// Blocks handed to one thread by another; guarded by mutex
struct Mailbox {
    std::mutex mutex;
    std::vector<TaggedBlock> blocks;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(MemoryPool, ThreadsAllocateAndFreeAcrossThreads) {
    constexpr unsigned threadCount = 8;
    constexpr unsigned iterations = 20000;
    auto pool = std::make_unique<BudgetedPool>();
    Mailbox mailboxes[threadCount];
    // Lets no thread do its last mailbox round before every thread has stopped posting.
    std::barrier allPosted(threadCount);
    // Counts of corrupted blocks per thread, each written by its thread only
    unsigned corrupted[threadCount] = {};

    auto work = [&](unsigned self) {
        // The seed starts at 1 since a xorshift generator with state 0 yields nothing but zeros.
        // Different seeds give the threads different sequences that repeat from run to run.
        uint64_t randomState = self + 1;
        auto random = [&] { return nextXorShiftRandom(randomState); };
        std::vector<TaggedBlock> own;
        auto release = [&](const TaggedBlock& block) {
            // The check must come before the deallocation, after which another thread may already
            // be writing to the block.
            if (!checkBlock(block)) ++corrupted[self];
            pool->pool.deallocate(block.data, block.length);
        };
        auto drainMailbox = [&] {
            std::vector<TaggedBlock> received;
            {
                std::lock_guard lock(mailboxes[self].mutex);
                // Takes the whole list in one step and frees the blocks after the lock is gone, so
                // that a thread posting here does not wait for the pool.
                received.swap(mailboxes[self].blocks);
            }
            for (auto& block : received) release(block);
        };
        for (unsigned iteration = 0; iteration < iterations; ++iteration) {
            uint64_t choice = random() % 1000;
            // Nine in ten blocks have 1 to 512 bytes, 9.5 percent have 513 to 32767, and the
            // remaining 0.5 percent are large blocks of 32768 to 72767 bytes.
            uint64_t length = choice < 900 ? 1 + random() % 512 : choice < 995 ? 513 + random() % 32255 : 32768 + random() % 40000;
            // The thread number in the upper half and the iteration in the lower half make the tag
            // unique: thread 3 in iteration 5 gives 0x300000005.
            TaggedBlock block{allocateBytes(pool->pool, length), length, (uint64_t(self) << 32) | iteration};
            fillBlock(block);
            switch (random() % 4) {
                case 0: release(block); break;
                case 1: {
                    // The step is 1 to 7, so a thread never posts to itself. Thread 7 in iteration
                    // 9 steps by 1 + 9 % 7 = 3 and reaches mailbox 10 % 8 = 2.
                    auto& mailbox = mailboxes[(self + 1 + iteration % (threadCount - 1)) % threadCount];
                    std::lock_guard lock(mailbox.mutex);
                    mailbox.blocks.push_back(block);
                    break;
                }
                default: own.push_back(block); break;
            }
            if (iteration % 16 == 15) {
                drainMailbox();
                // Free about half of the own blocks, the most recent first or in random order
                while (own.size() > 32) {
                    // The last entry takes the victim's place, which removes a random entry
                    // without moving the others.
                    auto victim = own.begin() + static_cast<std::ptrdiff_t>(random() % own.size());
                    release(*victim);
                    *victim = own.back();
                    own.pop_back();
                }
                // From 32 down to 16 entries the newest go first, the order in which bytes could
                // return straight to a bump region.
                while (own.size() > 16) {
                    release(own.back());
                    own.pop_back();
                }
            }
        }
        allPosted.arrive_and_wait();
        // The mailbox is complete now: posts happen only in the loop, and all threads have left
        // it.
        drainMailbox();
        for (auto& block : own) release(block);
    };
    std::vector<std::thread> threads;
    for (unsigned self = 0; self < threadCount; ++self) threads.emplace_back(work, self);
    for (auto& thread : threads) thread.join();
    for (unsigned self = 0; self < threadCount; ++self) EXPECT_EQ(corrupted[self], 0u) << "thread " << self;
    EXPECT_GT(pool->pool.getTotal(), MemoryPool::initialRegionSize);
    // Every large block went back; the chunks stay charged until the reset
    EXPECT_EQ(pool->budget.getUsed(), pool->pool.getHeld());
    pool->reset();
    EXPECT_EQ(pool->budget.getUsed(), 0u);
    // The main thread allocates from this pool for the first time here, and the reset must have
    // made the region's start available again.
    EXPECT_EQ(allocateBytes(pool->pool, 8), pool->begin());
}
//---------------------------------------------------------------------------
TEST(MemoryPool, ThreadsCreateAndDestroyPools) {
    // Pool ids are recycled across threads; a thread's entry of a dead pool must never be used
    constexpr unsigned threadCount = 8;
    constexpr unsigned rounds = 300;
    // Counts of failed rounds per thread, each written by its thread only
    unsigned failures[threadCount] = {};
    auto work = [&](unsigned self) {
        for (unsigned round = 0; round < rounds; ++round) {
            auto pool = std::make_unique<RegularPool>();
            char* first = allocateBytes(pool->pool, 24);
            char* second = allocateBytes(pool->pool, 100);
            memset(first, 1, 24);
            memset(second, 2, 100);
            pool->pool.deallocate(allocateBytes(pool->pool, 40000), 40000);
            // An entry left by an earlier pool with the same id would place these blocks outside
            // this pool's region or behind its start. The second block follows after 24 bytes
            // because 24 is a class size itself.
            if (first != pool->begin() || second != pool->begin() + 24) ++failures[self];
        }
    };
    std::vector<std::thread> threads;
    for (unsigned self = 0; self < threadCount; ++self) threads.emplace_back(work, self);
    for (auto& thread : threads) thread.join();
    for (unsigned self = 0; self < threadCount; ++self) EXPECT_EQ(failures[self], 0u) << "thread " << self;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
