/*
 * Checks how slot numbers are handed out, each with an instance number, and how per-thread tables
 * of cache entries are indexed by them. The allocator tests take and return slots on one thread
 * and then on several, and compare slots, reuse order and instances. The table tests check the
 * mapping from a slot to a segment and index, then that an entry keeps its payload for the same
 * instance and is emptied for another. Tests that touch a thread's own table run in threads they
 * start and join, so the runner's thread has no influence.
 */
#include "rts/storage/PartitionSlots.hpp"
#include <gtest/gtest.h>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace partitionslotstest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A cache entry that counts its resets
struct CountingEntry {
    /// The instance
    uint32_t instance = 0;
    /// The resets
    uint32_t resets = 0;
    /// A payload kept until a reset
    uint64_t payload = 0;

    /// Empties the entry for an instance
    void reset(uint32_t owner) {
        // The allocator's first instance is 1, so an entry still at the default 0 matches no slot
        // it handed out and gets a reset on first use.
        instance = owner;
        payload = 0;
        // Counts on across resets, which lets a test tell an entry that was kept from one that was
        // emptied again.
        ++resets;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(PartitionSlotsTest, AllocatorReusesTheLastReturnedSlot)
{
    PartitionSlotAllocator allocator;
    vector<PartitionSlotAllocator::Slot> slots;
    for (int i = 0; i < 4; ++i) slots.push_back(allocator.take());
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(slots[i].slot, i);
        EXPECT_EQ(slots[i].instance, i + 1);
    }
    allocator.giveBack(1);
    allocator.giveBack(2);
    allocator.giveBack(3);
    // Slot 3 was the top: the counter shrank instead of listing it
    auto state = allocator.inspect();
    EXPECT_EQ(state.nextSlot, 3u);
    // The list works as a stack: its last element, 2, is taken next, then 1.
    EXPECT_EQ(state.freeSlots, (vector<uint32_t>{1, 2}));
    auto again = allocator.take();
    EXPECT_EQ(again.slot, 2u) << "the most recently returned slot first";
    // The four takes used instances 1 to 4 and the returns gave none back, so the fifth take gets
    // 5 although slot 2 had 3 before.
    EXPECT_EQ(again.instance, 5u) << "instances are never reused";
    EXPECT_EQ(allocator.take().slot, 1u);
    // The list is empty now, so slots come from the counter again, which had shrunk to 3.
    EXPECT_EQ(allocator.take().slot, 3u);
    EXPECT_EQ(allocator.take().slot, 4u);
}
//---------------------------------------------------------------------------
TEST(PartitionSlotsTest, ConcurrentTakesHandOutDistinctSlots)
{
    PartitionSlotAllocator allocator;
    constexpr int threadCount = 4, perThread = 200;
    // Sized before the threads start; each thread then appends only to its own list, so no lock is
    // needed.
    vector<vector<PartitionSlotAllocator::Slot>> taken(threadCount);
    vector<thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                auto slot = allocator.take();
                // Odd rounds return the slot at once, so takes race with returns. Even rounds keep
                // it, which leaves 100 held slots per thread.
                if (i % 2) allocator.giveBack(slot.slot);
                else taken[t].push_back(slot);
            }
        });
    for (auto& t : threads) t.join();
    set<uint32_t> slots, instances;
    for (auto& list : taken)
        for (auto& slot : list) {
            // The recorded slots were not returned, so a repeated number would mean two holders at
            // once.
            EXPECT_TRUE(slots.insert(slot.slot).second) << slot.slot;
            EXPECT_TRUE(instances.insert(slot.instance).second) << slot.instance;
        }
    // Takes whose slot was returned count too: 4 x 200 = 800.
    EXPECT_EQ(allocator.inspect().instance, uint32_t(threadCount * perThread));
}
//---------------------------------------------------------------------------
TEST(PartitionSlotsTest, ThreadTableSegmentsCoverEverySlotOnce)
{
    using Table = PartitionThreadTable<CountingEntry>;
    // Segment k holds 16 << k slots starting at 16 x (2^k - 1)
    struct Case {
        uint32_t slot;
        uint32_t segment;
        uint32_t index;
    };
    // Slot 47 is the last of segment 1: 47 - 16 = 31. The highest slot, 2^32 - 1, lies in segment
    // 28, which starts at 16 x (2^28 - 1) = 2^32 - 16, so its index is 15. Adding 16 to that slot
    // in 32 bits would wrap.
    Case cases[] = {{0, 0, 0}, {15, 0, 15}, {16, 1, 0}, {47, 1, 31}, {48, 2, 0}, {111, 2, 63}, {112, 3, 0}, {~uint32_t(0), 28, 15}};
    for (auto& c : cases) {
        EXPECT_EQ(Table::segmentOf(c.slot), c.segment) << c.slot;
        EXPECT_EQ(Table::indexOf(c.slot), c.index) << c.slot;
    }
    for (uint32_t slot = 1; slot < 5000; ++slot) {
        // A step to the next slot either moves one index up in the same segment or starts a new
        // segment at 0, so there are neither gaps nor overlaps.
        bool next = Table::segmentOf(slot) == Table::segmentOf(slot - 1) ? Table::indexOf(slot) == Table::indexOf(slot - 1) + 1 : Table::indexOf(slot) == 0;
        ASSERT_TRUE(next) << slot;
        ASSERT_LT(Table::indexOf(slot), 16u << Table::segmentOf(slot)) << slot;
    }
}
//---------------------------------------------------------------------------
TEST(PartitionSlotsTest, ThreadTableEntriesStayAndResetForNewInstances)
{
    thread([] {
        auto& table = PartitionThreadTable<CountingEntry>::local();
        EXPECT_EQ(table.allocatedSegments(), 0u);
        CountingEntry& entry = table.entry(3, 7);
        EXPECT_EQ(entry.resets, 1u);
        entry.payload = 42;
        table.entry(200, 1);
        // Slot 200 lies in segment 3 (slots 112 to 239). The count is 4 although segments 1 and 2
        // hold no used slot.
        EXPECT_EQ(table.allocatedSegments(), 4u);
        CountingEntry& again = table.entry(3, 7);
        EXPECT_EQ(&again, &entry) << "growing the table moves no entry";
        EXPECT_EQ(again.payload, 42u);
        EXPECT_EQ(again.resets, 1u);
        CountingEntry& other = table.entry(3, 8);
        // A new instance reuses the entry in place, so a reference obtained for instance 7 now
        // sees the content of instance 8.
        EXPECT_EQ(&other, &entry);
        EXPECT_EQ(other.payload, 0u);
        EXPECT_EQ(other.resets, 2u);
    }).join();
    // Another thread starts with a table of its own
    thread([] { EXPECT_EQ(PartitionThreadTable<CountingEntry>::local().allocatedSegments(), 0u); }).join();
}
//---------------------------------------------------------------------------
TEST(PartitionSlotsTest, InheritedThreadTablesPassToTheNextThread)
{
    using Table = PartitionThreadTable<CountingEntry, PartitionSlotNumbering, &CountingEntry::instance, true>;
    thread([] {
        CountingEntry& entry = Table::local().entry(20, 5);
        entry.payload = 9;
    }).join();
    // A thread started after that one ended takes over its table, entries
    // and instances kept; a thread running beside it gets a table of its own
    thread([] {
        auto& table = Table::local();
        CountingEntry& kept = table.entry(20, 5);
        EXPECT_EQ(kept.payload, 9u);
        EXPECT_EQ(kept.resets, 1u);
        // The outer thread is still running and holds its table while the inner one asks for its
        // own, so the two must differ.
        thread([&] { EXPECT_NE(&Table::local(), &table); }).join();
    }).join();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
