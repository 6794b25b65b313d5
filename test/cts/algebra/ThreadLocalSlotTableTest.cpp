/*
 * Exercises per-thread slot storage: an id taken from a shared pool leads to one record per
 * thread, found through a cell in that thread's segmented table and linked in a list on the id.
 * The tests reach records with get from this and other threads and check what release, purge and
 * the end of a thread leave behind. The pool outlives a single test, so each test returns its ids,
 * and the reuse test asserts an empty free list at its start.
 */
#include "cts/algebra/ThreadLocalSlotTable.hpp"
#include <gtest/gtest.h>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace threadlocalslottabletest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The pool's next id and the number of returned ids
pair<uint32_t, size_t> poolState() {
    auto& pool = ThreadLocalSlotPool::instance();
    // One lock covers both reads, so the pair is a consistent snapshot.
    lock_guard lock(pool.mutex);
    return {pool.nextId, pool.freeList.size()};
}
/// The records of an id, head first
vector<ThreadLocalSlotRecord*> recordsOf(const ThreadLocalSlotId& id) {
    vector<ThreadLocalSlotRecord*> result;
    for (auto* record = id.firstRecord(); record; record = record->next) result.push_back(record);
    return result;
}
/// Runs a function on a new thread and waits for its end
template <typename F>
void onOtherThread(F&& function) {
    thread other(std::forward<F>(function));
    // Joining here keeps the locals captured by reference alive for the function. The thread's
    // thread-local objects are destroyed by the time join returns, which the checks on ended
    // threads rely on.
    other.join();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ThreadLocalSlotTable, SegmentArithmetic) {
    struct Case {
        uint32_t id;
        unsigned segment;
        uint32_t position;
    };
    // Segment 0 holds ids 0 to 15, and each later segment starts at the next power of two. From
    // segment 1 on, the position in these cases is the id minus 2^(segment - 1): id 64 lies in
    // segment 3 at 64 - 4 = 60.
    const Case cases[] = {
        {0, 0, 0}, {8, 0, 8}, {15, 0, 15}, {16, 1, 15}, {31, 1, 30}, {32, 2, 30}, {63, 2, 61}, {64, 3, 60}, {1u << 20, 17, (1u << 20) - (1u << 16)}, {~0u, 28, ~0u - (1u << 27)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(ThreadLocalSlotTable::segmentOf(c.id), c.segment);
        EXPECT_EQ(ThreadLocalSlotTable::positionOf(c.id), c.position);
        EXPECT_LT(c.position, ThreadLocalSlotTable::segmentSize(c.segment));
    }
}
//---------------------------------------------------------------------------
TEST(ThreadLocalSlotTable, GrowAllocatesTheMissingSegments) {
    ThreadLocalSlotTable table;
    initThreadLocalSlots(table);
    table.grow(16);
    EXPECT_EQ(table.count, 16u);
    EXPECT_TRUE(table.segments[0]);
    EXPECT_FALSE(table.segments[1]);
    auto* first = table.segments[0];
    // A count of 33 must cover id 32, the first of segment 2, so this one call adds segments 1 and
    // 2.
    table.grow(33);
    EXPECT_EQ(table.count, 33u);
    EXPECT_EQ(table.segments[0], first) << "segments never move";
    EXPECT_TRUE(table.segments[1]);
    EXPECT_TRUE(table.segments[2]);
    EXPECT_FALSE(table.segments[3]);
    EXPECT_EQ(table.cell(32).load(), nullptr) << "zero-filled";
    table.grow(20);
    EXPECT_EQ(table.count, 33u) << "never shrinks";
    destroyThreadLocalSlots(table);
    EXPECT_EQ(table.count, 0u);
    EXPECT_FALSE(table.segments[0]);
}
//---------------------------------------------------------------------------
TEST(ThreadLocalSlotTable, IdsAreReusedLastInFirstOut) {
    auto [start, freeIds] = poolState();
    ASSERT_EQ(freeIds, 0u) << "every test returns its ids";
    ThreadLocalSlotId first, second, third;
    first.acquire();
    second.acquire();
    EXPECT_EQ(first.getId(), start);
    EXPECT_EQ(second.getId(), start + 1);
    first.release();
    third.acquire();
    EXPECT_EQ(third.getId(), start) << "the returned id";
    third.release();
    // The id start went to the free list because start + 1 was still held. Returning start + 1 now
    // moves nextId from start + 2 to start + 1 and leaves that entry in the list.
    second.release();
    EXPECT_EQ(poolState(), make_pair(start + 1, size_t(1))) << "only the last created id lowers nextId";
    // Take the returned id again so that the pool is as before
    first.acquire();
    EXPECT_EQ(first.getId(), start);
    first.release();
    EXPECT_EQ(poolState(), make_pair(start, size_t(0)));
}
//---------------------------------------------------------------------------
TEST(ThreadLocalSlotTable, OneRecordPerThread) {
    ThreadLocalSlotId id;
    id.acquire();
    EXPECT_FALSE(id.contains());
    auto& mine = id.get();
    EXPECT_EQ(mine.value, 0u);
    mine.value = 7;
    EXPECT_EQ(&id.get(), &mine);
    EXPECT_TRUE(id.contains());
    ThreadLocalSlotRecord* theirs = nullptr;
    onOtherThread([&] {
        EXPECT_FALSE(id.contains());
        theirs = &id.get();
        theirs->value = 9;
        EXPECT_EQ(&id.get(), theirs);
    });
    EXPECT_NE(theirs, &mine);
    // New records go to the head, and the other thread's record stays listed after that thread has
    // ended.
    EXPECT_EQ(recordsOf(id), (vector<ThreadLocalSlotRecord*>{theirs, &mine}));
    EXPECT_EQ(id.get().value, 7u);
    id.release();
}
//---------------------------------------------------------------------------
TEST(ThreadLocalSlotTable, PurgeFreesTheRecordsOfEndedThreads) {
    ThreadLocalSlotId id;
    id.acquire();
    // Records, newest first: ended, ended, mine, ended
    onOtherThread([&] { id.get(); });
    auto& mine = id.get();
    onOtherThread([&] { id.get(); });
    onOtherThread([&] {
        id.get();
        EXPECT_TRUE(id.firstRecord()->cell.load());
    });
    auto records = recordsOf(id);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[2], &mine);
    for (size_t index : {0, 1, 3}) EXPECT_EQ(records[index]->cell.load(), nullptr) << "the thread has ended";
    EXPECT_TRUE(mine.cell.load());
    // Records with a null cell go, the one of this running thread stays. The pointers at 0, 1 and
    // 3 in records must not be followed after this.
    id.purge();
    EXPECT_EQ(recordsOf(id), vector<ThreadLocalSlotRecord*>{&mine});
    EXPECT_EQ(&id.get(), &mine);
    id.release();
}
//---------------------------------------------------------------------------
TEST(ThreadLocalSlotTable, ReleaseClearsTheCellsOfRunningThreads) {
    ThreadLocalSlotId id;
    id.acquire();
    id.get().value = 3;
    id.release();
    // The same id again: the thread has no record for it
    ThreadLocalSlotId again;
    again.acquire();
    // getId still gives the old number after release. The same id means the same cell, so a cell
    // left set would make contains true and bring back the value 3.
    EXPECT_EQ(again.getId(), id.getId());
    EXPECT_FALSE(again.contains());
    EXPECT_EQ(again.get().value, 0u);
    again.release();
}
//---------------------------------------------------------------------------
TEST(ThreadLocalSlotTable, ContainsDoesNotGrowTheTable) {
    vector<ThreadLocalSlotId> ids(40);
    for (auto& id : ids) id.acquire();
    onOtherThread([&] {
        auto& table = threadLocalSlotTable();
        // A new thread starts with an empty table, and contains on an id past its count answers
        // false without allocating. It is get that grows the table, to the id plus 1.
        EXPECT_EQ(table.count, 0u);
        EXPECT_FALSE(ids.back().contains());
        EXPECT_EQ(table.count, 0u);
        ids.front().get();
        EXPECT_EQ(table.count, ids.front().getId() + 1);
        EXPECT_FALSE(ids.back().contains());
        EXPECT_EQ(table.count, ids.front().getId() + 1);
        ids.back().get();
        EXPECT_EQ(table.count, ids.back().getId() + 1);
        EXPECT_TRUE(ids.back().contains());
    });
    // Released newest first, each id is the last created one and lowers nextId. Released oldest
    // first, 39 of the 40 ids would stay in the free list, and the reuse test could not start from
    // an empty one.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) it->release();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
