/*
 * Checks the page tree of a paged partition: creating its root once, finding the leaf of a tuple
 * id, deriving the last tuple id, and the cache entries of each thread. The descent tests build a
 * tree of known shape and compare the leaf they reach with it. A descent path holds the inner
 * pages passed, with the child position taken in each, and can be reused by the next descent. Its
 * guards are optimistic, so a page changed in between must make the descent start again rather
 * than end in a wrong leaf.
 */
#include "rts/storage/PagedPartitionTestSupport.hpp"
#include "rts/database/Database.hpp"
#include "rts/storage/DescentPath.hpp"
#include "rts/storage/PagedPage.hpp"
#include "rts/storage/PartitionedRelation.hpp"
#include "rts/storage/RelationPagedPartition.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationpagedpartitiontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using pagedpartitiontest::PagedPartitionTest;
using pagedpartitiontest::PageShape;
using pagedpartitiontest::PageTreeBuilder;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr uint64_t openEnd = PagedPage::infiniteTid;
//---------------------------------------------------------------------------
/// Heap bytes that make a leaf too full for a merge with its neighbour
constexpr uint32_t fullHeap = 40000;
//---------------------------------------------------------------------------
/// Two levels: the root with four leaves too full to be merged
PageShape twoLevels()
// Leaves [0,100) [100,200) [200,300) [300,open)
{
    // The full heaps let a test rely on a root with children at positions 0 to 3 and on a path of
    // length one. The third leaf has no tuples, yet a tid in its range still leads to it.
    return {0, openEnd, {{0, 100, {}, {5, 7}, fullHeap}, {100, 200, {}, {150}, fullHeap}, {200, 300, {}, {}, fullHeap}, {300, openEnd, {}, {300, 301, 420}, fullHeap}}};
}
//---------------------------------------------------------------------------
/// Three levels: two inner pages of two leaves each. The inner pages may be
/// merged by the descents' maintenance.
PageShape threeLevels()
// Leaves [0,100) [100,200) | [200,300) [300,open)
{
    // As pages may merge, a test over this shape can rely on the ranges and tuples, but not on
    // child positions or the length of the path.
    return {0, openEnd, {{0, 200, {{0, 100, {}, {5, 7}}, {100, 200, {}, {150}}}}, {200, openEnd, {{200, 300, {}, {}}, {300, openEnd, {}, {300, 301, 420}}}}}};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionTest, RootIsCreatedOnceAndRegistered)
{
    auto* partition = PartitionedRelation::lookupOrCreatePartition(relation.get(), 0);
    EXPECT_FALSE(partition->hasRoot());
    EXPECT_EQ(partition->lastTidPlusOne(), 0u);

    // Several threads may find the partition without a root at the same time, yet just one root
    // may result. Each thread runs in a transaction of its own.
    vector<thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            databasetest::inTransaction(*database, [&] { partition->ensureRoot(); });
        });
    for (auto& t : threads) t.join();
    ASSERT_TRUE(partition->hasRoot());
    uint64_t rootPage = partition->root.pageId();
    partition->ensureRoot();
    EXPECT_EQ(partition->root.pageId(), rootPage);
    // The race must not leave extra segments behind: segment 0 alone is listed, and its registered
    // root holds the page id in unswizzled form, not a frame.
    EXPECT_EQ(database->listSegments(partition->segmentId()), vector<uint32_t>{0});
    PageReference registered;
    database->segmentRoot(partition->segmentId(), 0, registered);
    EXPECT_EQ(registered.load(), PageReference::unswizzled(rootPage));

    // An empty root leaf: the whole tid range, no slots
    DescentPath path;
    SharedGuard leaf = partition->descendShared(12345, path, true);
    ASSERT_FALSE(leaf.isEmpty());
    auto& header = PagedPage::leafHeader(leaf.getPage());
    EXPECT_EQ(header.node.level, 0u);
    EXPECT_EQ(header.node.lowTid, 0u);
    EXPECT_EQ(header.node.highTid, openEnd);
    EXPECT_EQ(header.count, 0u);
    // The path records inner pages only, and here the root is itself the leaf.
    EXPECT_TRUE(path.isEmpty());
    leaf.release();
    EXPECT_EQ(partition->lastTidPlusOne(), 0u);

    // A partition object opened over the same registration finds that root
    RelationPagedPartition reopened(*relation, *database, 0, true);
    // ensureRoot is not called on this object, so the page id must come from the registration.
    EXPECT_EQ(reopened.root.pageId(), rootPage);
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionTest, DescentsFindTheLeafOfATid)
{
    auto* partition = PartitionedRelation::lookupOrCreatePartition(relation.get(), 0);
    PageTreeBuilder build(*partition, twoLevels());
    struct Case {
        uint64_t tid;
        uint64_t leafLow;
        uint32_t child;
    };
    // The cases sit on both sides of each border, since a low tid belongs to its leaf and a high
    // tid does not: 99 goes to child 0 and 100 to child 1. The last case steps back from the open
    // leaf.
    Case cases[] = {{0, 0, 0}, {99, 0, 0}, {100, 100, 1}, {199, 100, 1}, {200, 200, 2}, {299, 200, 2}, {300, 300, 3}, {1u << 30, 300, 3}, {PagedPage::tidMask, 300, 3}, {150, 100, 1}};
    for (bool exclusive : {false, true}) {
        for (auto& c : cases) {
            SCOPED_TRACE(to_string(c.tid) + (exclusive ? " exclusive" : " shared"));
            // Each descent starts from the path of the one before
            DescentPath& path = partition->readerCacheEntry().path;
            uint64_t low;
            if (exclusive) {
                ExclusiveGuard leaf = partition->descendExclusive(c.tid, path, true);
                low = lowTidOf(leaf);
            } else {
                SharedGuard leaf = partition->descendShared(c.tid, path, false);
                low = lowTidOf(leaf);
            }
            EXPECT_EQ(low, c.leafLow);
            ASSERT_EQ(path.size(), 1u);
            EXPECT_EQ(path[0].position, c.child);
            EXPECT_EQ(path[0].guard.getFrame(), partition->root.frame());
        }
    }
    // From an empty path, and in the reverse order
    for (auto it = std::rbegin(cases); it != std::rend(cases); ++it) {
        // A fresh path for each tid means that no remembered page can help or mislead the descent.
        DescentPath path;
        SharedGuard leaf = partition->descendShared(it->tid, path, true);
        EXPECT_EQ(lowTidOf(leaf), it->leafLow) << it->tid;
    }
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionTest, DescentsLeaveAncestorsThatDoNotCoverTheTid)
{
    auto* partition = PartitionedRelation::lookupOrCreatePartition(relation.get(), 0);
    PageTreeBuilder build(*partition, threeLevels());
    DescentPath path;
    // The ids jump across the border at 200 between the two inner pages as built. From 250 to 50
    // the remembered inner page no longer covers the tid, while from 120 to 0 it still does.
    for (uint64_t tid : {250ull, 50ull, 310ull, 120ull, 0ull, 1ull << 40, 199ull, 200ull}) {
        SCOPED_TRACE(tid);
        SharedGuard leaf = partition->descendShared(tid, path, true);
        const auto& header = PagedPage::header(leaf.getPage());
        EXPECT_EQ(header.level, 0u);
        EXPECT_LE(header.lowTid, tid);
        EXPECT_LT(tid, header.highTid);
        // The path ends at the leaf's parent with the child taken
        ASSERT_FALSE(path.isEmpty());
        auto& parent = path.back();
        // The leaf is still held here, so its frame can be compared with the child that the parent
        // names at the recorded position.
        EXPECT_EQ(PagedPage::innerChild(parent.guard.getPage(), parent.position).frame(), leaf.getFrame());
        EXPECT_EQ(path[0].guard.getFrame(), partition->root.frame());
    }
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionTest, DescentsRestartWhenAPageChanged)
{
    auto* partition = PartitionedRelation::lookupOrCreatePartition(relation.get(), 0);
    PageTreeBuilder build(*partition, twoLevels());
    DescentPath path;
    partition->descendShared(250, path, true).release();
    ASSERT_EQ(path.size(), 1u);
    // A change of the remembered root invalidates its guard: the descent
    // fixes the root again
    {
        ExclusiveGuard root;
        OptimisticGuard remembered;
        // The upgrade works on a copy, so the guard in the path keeps the old version.
        // releaseModified then gives the page a new version, although its content was not touched.
        remembered.copyFrom(path[0].guard);
        ASSERT_TRUE(remembered.tryUpgradeToExclusive(root));
        root.releaseModified(0);
    }
    // This is the outdated version. If the descent had kept the old guard, the path would still
    // show it afterwards.
    uint64_t stale = path[0].guard.getVersion();
    SharedGuard leaf = partition->descendShared(120, path, true);
    EXPECT_EQ(lowTidOf(leaf), 100u);
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(path[0].position, 1u);
    EXPECT_NE(path[0].guard.getVersion(), stale);
    EXPECT_TRUE(path[0].guard.isValid());
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionTest, ConcurrentDescentsSurviveChangingPages)
{
    auto* partition = PartitionedRelation::lookupOrCreatePartition(relation.get(), 0);
    PageTreeBuilder build(*partition, twoLevels());
    atomic<bool> done{false};
    atomic<uint32_t> wrong{0};
    // A writer keeps changing the root and the leaves: every descent that
    // meets a changed page restarts and still ends in the right leaf
    thread writer([&] {
        databasetest::inTransaction(*database, [&] {
            DescentPath path;
            for (uint32_t round = 0; !done.load(); ++round) {
                {
                    // The tids are 1, 101, 201 and 301 in turn, so the four leaves are marked as
                    // modified one after another.
                    ExclusiveGuard leaf = partition->descendExclusive((round % 4) * 100 + 1, path, true);
                    leaf.releaseModified(0);
                }
                OptimisticGuard root;
                fixOptimistic(partition->root, root, &PagedPartitionPageKind::instance);
                ExclusiveGuard latched;
                // The upgrade can fail, for example when the root changed since it was fixed. The
                // round then leaves the root alone and the next one tries again.
                if (root.tryUpgradeToExclusive(latched)) latched.releaseModified(0);
            }
        });
    });
    vector<thread> readers;
    for (uint32_t r = 0; r < 3; ++r)
        readers.emplace_back([&, r] {
            databasetest::inTransaction(*database, [&] {
                DescentPath path;
                for (uint32_t i = 0; i < 3000; ++i) {
                    // 37 and 450 have no common factor, so the 3000 steps of a reader reach every
                    // tid from 0 to 449. The path is kept between steps, so its guards are often
                    // outdated.
                    uint64_t tid = (i * 37 + r * 101) % 450;
                    uint64_t low;
                    if (i % 3 == 0) {
                        ExclusiveGuard leaf = partition->descendExclusive(tid, path, true);
                        low = lowTidOf(leaf);
                    } else {
                        SharedGuard leaf = partition->descendShared(tid, path, i % 2);
                        low = lowTidOf(leaf);
                    }
                    // The last leaf is open, so the division is capped: tid 449 gives min(4, 3) *
                    // 100 = 300. Misses are counted atomically and judged once all threads have
                    // ended.
                    if (low != std::min<uint64_t>(tid / 100, 3) * 100) ++wrong;
                }
            });
        });
    for (auto& t : readers) t.join();
    // The writer runs until done is set, so joining it before this line would never return.
    // Setting it after the readers have ended keeps the pages changing for as long as they run.
    done = true;
    writer.join();
    EXPECT_EQ(wrong.load(), 0u);
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionTest, LastTidPlusOneFollowsTheRightEdge)
{
    struct Case {
        const char* name;
        PageShape shape;
        uint64_t expected;
    };
    // The result is the last tid plus one, or the low tid of the rightmost leaf if that leaf is
    // empty. The second case therefore gives 500, although the last tuple has id 2.
    Case cases[] = {
        {"root leaf with slots", {0, openEnd, {}, {3, 9}}, 10},
        {"empty rightmost leaf", {0, openEnd, {{0, 500, {}, {1, 2}}, {500, openEnd, {}, {}}}}, 500},
        {"three levels", threeLevels(), 421},
    };
    auto wide = attachRelation(PartitionedRelation::partitionedSlots, false);
    uint32_t number = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a partition of its own, so no case meets the tree of another.
        auto* partition = PartitionedRelation::lookupOrCreatePartition(wide.get(), number++);
        PageTreeBuilder build(*partition, c.shape);
        EXPECT_EQ(partition->lastTidPlusOne(), c.expected);
    }
    retire(std::move(wide));
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionTest, CacheEntriesBelongToOneObjectAndThread)
{
    auto first = make_unique<RelationPagedPartition>(*relation, *database, 0, false);
    auto& writer = first->writerCacheEntry();
    writer.lastTid = 77;
    writer.hasLeaf = 1;
    first->readerCacheEntry().path.push(OptimisticGuard(), 3);
    EXPECT_EQ(&first->writerCacheEntry(), &writer) << "an entry stays in place";
    EXPECT_EQ(first->writerCacheEntry().lastTid, 77u);

    // Another thread has entries of its own
    thread([&] {
        auto& own = first->writerCacheEntry();
        EXPECT_NE(&own, &writer);
        EXPECT_EQ(own.hasLeaf, 0u);
        EXPECT_EQ(own.lastTid, 0u);
    }).join();

    // A new object that reuses the slots finds the entries reset
    uint32_t writerSlot = first->writerSlot, instance = first->writerInstance;
    first.reset();
    // The objects are kept alive so that their slots stay taken and the search moves on until the
    // old slot comes up. It gives up after 64 objects, and the assertion below then fails.
    vector<unique_ptr<RelationPagedPartition>> later;
    while (later.size() < 64 && (later.empty() || later.back()->writerSlot != writerSlot)) later.push_back(make_unique<RelationPagedPartition>(*relation, *database, 0, false));
    auto& second = *later.back();
    ASSERT_EQ(second.writerSlot, writerSlot);
    EXPECT_GT(second.writerInstance, instance);
    auto& reused = second.writerCacheEntry();
    // The same memory is used again, so the zeros below prove a reset: the entry held 77 and 1
    // before.
    EXPECT_EQ(&reused, &writer);
    EXPECT_EQ(reused.hasLeaf, 0u);
    EXPECT_EQ(reused.lastTid, 0u);
    // The search went by the writer slot, so the object that took over the reader slot is not
    // known. Checking all of them covers the path entry pushed above.
    for (auto& partition : later) {
        EXPECT_TRUE(partition->readerCacheEntry().path.isEmpty());
        EXPECT_TRUE(partition->readerCacheEntry().leaf.isEmpty());
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
