#include "rts/storage/PagedLogTestSupport.hpp"
#include "rts/storage/PagedPage.hpp"
#include "rts/storage/PartitionedRelation.hpp"
#include "rts/storage/RelationPagedPartition.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationpagedpartitionmaintenancetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::pagedlogtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The slot-word flags
constexpr uint64_t marked = PagedPage::markedBit, removed = PagedPage::removedBit;
/// The page kind of the format
PageOwner* const pageKind = &PagedPartitionPageKind::instance;
//---------------------------------------------------------------------------
/// A partitioned relation without a catalog entry or a logic
class MaintenanceTestRelation : public PartitionedRelation {
    public:
    /// Constructor
    MaintenanceTestRelation(Database& database, const PagedTupleLayout& layout) {
        this->database = &database;
        tableIndex = detachedTable;
        tupleLayout = &layout;
    }
};
//---------------------------------------------------------------------------
/// One partition of the test layout's relation; its pages are changed by
/// the operations under test and, for set-ups, directly under latches
class RelationPagedPartitionMaintenanceTest : public PagedLogTest {
    protected:
    /// The relation
    unique_ptr<MaintenanceTestRelation> relation;
    /// The partition
    unique_ptr<RelationPagedPartition> partition;
    /// The writer cache entry used by the appends
    RelationPagedPartition::WriterCacheEntry entry;

    /// Creates the relation and its partition 0
    void SetUp() override {
        PagedLogTest::SetUp();
        relation = make_unique<MaintenanceTestRelation>(database, layout);
        partition = make_unique<RelationPagedPartition>(*relation, database, 0, false);
        target = {&layout, PagedPartitionLogTarget::makeRelationWord(detachedTable, 0)};
    }
    /// Destroys the partition before the database
    void TearDown() override {
        entry.path.clear();
        entry.leaf.clear();
        partition.reset();
        relation.reset();
        PagedLogTest::TearDown();
    }

    /// The bytes one tuple of n string bytes needs
    uint64_t tupleBytes(uint64_t stringBytes = 0) const { return layout.tupleSize + stringBytes + 8; }
    /// The root latched exclusively
    ExclusiveGuard latchRoot() {
        ExclusiveGuard guard;
        fixExclusive(partition->root, guard, pageKind);
        return guard;
    }
    /// Child i of an exclusively latched inner page, latched exclusively
    static ExclusiveGuard latchChild(ExclusiveGuard& parent, uint32_t i) {
        ExclusiveGuard guard;
        fixExclusive(PagedPage::innerChild(parent.getPage(), i), guard, pageKind);
        return guard;
    }
    /// The frame address child i of an inner page holds
    static uint64_t childWord(const ExclusiveGuard& parent, uint32_t i) { return PagedPage::innerChild(parent.getPage(), i).load(); }
    /// Appends rows to a leaf, laying it out for capacity slots first when it has none
    void fillLeaf(ExclusiveGuard& leafGuard, const vector<TestRow>& rows, const vector<uint64_t>& flags = {}, uint32_t capacity = 64) {
        if (!leaf(leafGuard).capacity) leaf(leafGuard).capacity = capacity;
        appendRows(leafGuard, rows, flags);
    }
    /// Rows ids from..to - 1 with short texts
    static vector<TestRow> rows(uint64_t from, uint64_t to) {
        vector<TestRow> result;
        for (uint64_t i = from; i < to; ++i) result.push_back({i, "row " + to_string(i)});
        return result;
    }
    /// A root with leaves [A, B, C]: A holds three rows, B and C are empty
    void buildThreeLeaves() {
        partition->ensureRoot();
        {
            ExclusiveGuard root = latchRoot();
            fillLeaf(root, rows(0, 3));
        }
        partition->appendRightLeaf(tupleBytes(), entry, nullptr, nullptr);
        partition->appendRightLeaf(tupleBytes(), entry, nullptr, nullptr);
    }
    /// Checks the subtree of a latched page against the range and level its
    /// parent gives it; returns the number of leaves and adds the problems
    static uint64_t verifySubtree(SharedGuard& node, uint64_t low, uint64_t high, uint32_t level, string& problems) {
        const std::byte* page = node.getPage();
        const auto& header = PagedPage::header(page);
        if (header.lowTid != low || header.highTid != high || header.level != level) problems += "range or level of a page; ";
        if (!level) return 1;
        uint32_t count = PagedPage::innerHeader(page).count;
        uint64_t leaves = 0;
        for (uint32_t i = 0; i <= count; ++i) {
            uint64_t childLow = i ? PagedPage::innerKey(page, i - 1) : low, childHigh = i < count ? PagedPage::innerKey(page, i) : high;
            if (childLow >= childHigh) problems += "keys out of order; ";
            SharedGuard child;
            fixShared(PagedPage::innerChild(const_cast<std::byte*>(page), i), child, pageKind);
            leaves += verifySubtree(child, childLow, childHigh, level - 1, problems);
        }
        return leaves;
    }
    /// Checks the whole tree; returns the number of leaves and adds the problems
    uint64_t verifyTree(string& problems) {
        SharedGuard root;
        fixShared(partition->root, root, pageKind);
        return verifySubtree(root, 0, PagedPage::infiniteTid, PagedPage::header(root.getPage()).level, problems);
    }
    /// Walks from the root to a random leaf through the maintenance hooks,
    /// as a descent's first pass does; false when a hook changed the tree
    bool walkWithHooks(mt19937_64& random) {
        DescentPath path;
        OptimisticGuard node;
        fixOptimistic(partition->root, node, pageKind);
        while (true) {
            if (!path.isEmpty() && !PagedPage::isLeaf(node.getPage())) {
                OptimisticGuard kept = partition->innerMergeHook(path, node);
                if (kept.isEmpty()) return false;
            }
            if (!node.isValid()) return true;
            if (PagedPage::isLeaf(node.getPage())) break;
            uint32_t count = PagedPage::innerHeader(node.getPage()).count;
            if (!node.isValid() || count > PagedPage::maxInnerKeys) return true;
            uint32_t i = static_cast<uint32_t>(random() % (uint64_t(count) + 1));
            PageReference& reference = PagedPage::innerChild(node.getPage(), i);
            OptimisticGuard child;
            if (!node.tryFixChild(reference, child)) {
                OptimisticGuard probe;
                probe.copyFrom(node);
                SharedGuard latched;
                if (!probe.tryUpgradeToShared(latched)) return true;
                fixOptimistic(reference, child, pageKind);
                latched.downgradeToOptimistic(node);
            }
            path.push(node, i);
            node = std::move(child);
        }
        return !partition->leafHookExclusive(path, node).isEmpty();
    }
    /// buildThreeLeaves, then a root one level higher over X = [A, B, C]; the root latched
    ExclusiveGuard growRootOverThreeLeaves() {
        buildThreeLeaves();
        ExclusiveGuard root = latchRoot();
        partition->growRoot(root);
        return latchRoot();
    }
    /// The path [(root, i)] and an optimistic guard on child i of the root
    void pathToChild(uint32_t i, DescentPath& path, OptimisticGuard& child) {
        OptimisticGuard root;
        fixOptimistic(partition->root, root, pageKind);
        fixOptimistic(PagedPage::innerChild(root.getPage(), i), child, pageKind);
        path.push(root, i);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionMaintenanceTest, AppendingToARootLeafGrowsTheRootFirst) {
    partition->ensureRoot();
    uint64_t rootPageId = partition->root.pageId();
    {
        ExclusiveGuard root = latchRoot();
        fillLeaf(root, rows(0, 3));
    }
    ExclusiveGuard old, created;
    partition->appendRightLeaf(tupleBytes(), entry, &old, &created);
    ASSERT_FALSE(old.isEmpty());
    ASSERT_FALSE(created.isEmpty());
    uint64_t newLow = 3 + 65536 / layout.tupleSize;
    // The old content lives in the root's first child, the new leaf is the second
    EXPECT_EQ(slots(old).size(), 3u);
    EXPECT_EQ(leaf(old).node.lowTid, 0u);
    EXPECT_EQ(leaf(old).node.highTid, newLow);
    EXPECT_EQ(leaf(created).node.lowTid, newLow);
    EXPECT_EQ(leaf(created).nextTid, newLow);
    EXPECT_EQ(leaf(created).node.highTid, PagedPage::infiniteTid);
    EXPECT_EQ(leaf(created).count, 0u);
    EXPECT_EQ(pageid::sizeClass(created.getFrame()->pageId.load()), 0u);
    OptimisticGuard rootGuard;
    fixOptimistic(partition->root, rootGuard, pageKind);
    const std::byte* root = rootGuard.getPage();
    EXPECT_EQ(partition->root.pageId(), rootPageId);
    EXPECT_EQ(PagedPage::header(root).level, 1u);
    EXPECT_EQ(PagedPage::innerHeader(root).count, 1u);
    EXPECT_EQ(PagedPage::innerKey(root, 0), newLow);
    EXPECT_EQ(PagedPage::innerChild(const_cast<std::byte*>(root), 0).load(), reinterpret_cast<uint64_t>(old.getFrame()));
    EXPECT_EQ(PagedPage::innerChild(const_cast<std::byte*>(root), 1).load(), reinterpret_cast<uint64_t>(created.getFrame()));
    // The writer's path ends at the root, positioned at the new leaf
    ASSERT_EQ(entry.path.size(), 1u);
    EXPECT_EQ(entry.path.back().position, 1u);
    EXPECT_TRUE(entry.path.back().guard.isValid());
    EXPECT_EQ(entry.path.back().guard.getFrame(), rootGuard.getFrame());
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionMaintenanceTest, TheGrowthOfARootLeafRisesAboveItsLsn) {
    // LSNs rise per page and per thread, not globally: the page that takes
    // the root's tuples over rises above the LSNs their records left there,
    // as if a thread far ahead had logged them, so that a rollback still
    // undoes a later change of a tuple before its earlier ones
    constexpr uint64_t rootLsn = uint64_t(1) << 40;
    partition->ensureRoot();
    {
        ExclusiveGuard root = latchRoot();
        fillLeaf(root, rows(0, 3));
        root.setPageLsn(rootLsn);
        partition->growRoot(root);
    }
    ExclusiveGuard root = latchRoot();
    ExclusiveGuard moved = latchChild(root, 0);
    ASSERT_EQ(leaf(moved).count, 3u);
    EXPECT_GT(moved.getPageLsn(), rootLsn);
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionMaintenanceTest, LaterAppendsCloseThePreviousLeaf) {
    buildThreeLeaves();
    ExclusiveGuard root = latchRoot();
    ASSERT_EQ(inner(root).count, 2u);
    uint64_t gap = 65536 / layout.tupleSize;
    ExclusiveGuard a = latchChild(root, 0), b = latchChild(root, 1), c = latchChild(root, 2);
    EXPECT_EQ(leaf(b).node.lowTid, 3 + gap);
    EXPECT_EQ(leaf(b).node.highTid, 3 + 2 * gap);
    EXPECT_EQ(leaf(c).node.lowTid, 3 + 2 * gap);
    EXPECT_EQ(leaf(c).node.highTid, PagedPage::infiniteTid);
    EXPECT_EQ(PagedPage::innerKey(root.getPage(), 0), leaf(b).node.lowTid);
    EXPECT_EQ(PagedPage::innerKey(root.getPage(), 1), leaf(c).node.lowTid);
    EXPECT_EQ(PagedPage::childIndexOfTid(root.getPage(), 3 + gap), 1u);
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionMaintenanceTest, LargeTuplesGetLargerLeaves) {
    struct Case {
        /// The string bytes of the tuple
        uint64_t stringBytes;
        /// The size class of its new leaf
        unsigned sizeClass;
    };
    for (auto& c : {Case{1000, 0}, Case{65536 - 80 - 33, 0}, Case{70000, 1}, Case{200000, 2}}) {
        ExclusiveGuard created;
        partition->appendRightLeaf(tupleBytes(c.stringBytes), entry, nullptr, &created);
        EXPECT_EQ(pageid::sizeClass(created.getFrame()->pageId.load()), c.sizeClass) << c.stringBytes;
        EXPECT_EQ(leaf(created).heapStart, (65536u << c.sizeClass) - 80) << c.stringBytes;
    }
    // No page holds a tuple beyond the largest size class
    uint64_t leaves = 0;
    string problems;
    leaves = verifyTree(problems);
    talvo::test::expectRuntimeError([&] { partition->appendRightLeaf(tupleBytes(uint64_t(1) << 40), entry, nullptr, nullptr); }, "54000", "tuple too large for a page");
    EXPECT_EQ(verifyTree(problems), leaves);
    EXPECT_EQ(problems, "");
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionMaintenanceTest, AFullInnerPageOnTheRightEdgeGivesUpItsLastChild) {
    uint64_t cLow = 0;
    {
        // Root -> X -> [4092 pages that are not resident ..., C]
        ExclusiveGuard root = growRootOverThreeLeaves();
        ExclusiveGuard x = latchChild(root, 0);
        std::byte* page = x.getPage();
        // A and B leave the tree; their frames keep a live parent reference
        newReference().moveFrom(PagedPage::innerChild(page, 0));
        newReference().moveFrom(PagedPage::innerChild(page, 1));
        PageReference c;
        c.moveFrom(PagedPage::innerChild(page, 2));
        cLow = PagedPage::innerKey(page, 1);
        for (uint32_t i = 0; i < PagedPage::maxInnerKeys; ++i) {
            PagedPage::innerChild(page, i).store(PageReference::unswizzled(uint64_t(100000 + i) * 64));
            PagedPage::setInnerKey(page, i, i + 1 < PagedPage::maxInnerKeys ? i + 1 : cLow);
        }
        PagedPage::innerChild(page, PagedPage::maxInnerKeys).moveFrom(c);
        inner(x).count = PagedPage::maxInnerKeys;
    }
    ExclusiveGuard created;
    partition->appendRightLeaf(tupleBytes(), entry, nullptr, &created);
    ExclusiveGuard root = latchRoot();
    EXPECT_EQ(inner(root).node.level, 2u);
    ASSERT_EQ(inner(root).count, 1u);
    EXPECT_EQ(PagedPage::innerKey(root.getPage(), 0), cLow);
    ExclusiveGuard x = latchChild(root, 0), sibling = latchChild(root, 1);
    EXPECT_EQ(inner(x).count, PagedPage::maxInnerKeys - 1);
    EXPECT_EQ(inner(x).node.highTid, cLow);
    EXPECT_EQ(inner(sibling).node.level, 1u);
    EXPECT_EQ(inner(sibling).node.lowTid, cLow);
    ASSERT_EQ(inner(sibling).count, 1u);
    EXPECT_EQ(PagedPage::innerKey(sibling.getPage(), 0), leaf(created).node.lowTid);
    EXPECT_EQ(childWord(sibling, 1), reinterpret_cast<uint64_t>(created.getFrame()));
    ExclusiveGuard c = latchChild(sibling, 0);
    EXPECT_EQ(leaf(c).node.lowTid, cLow);
    EXPECT_EQ(leaf(c).node.highTid, leaf(created).node.lowTid);
    // The pages that are not resident must not be touched when the test ends
    for (uint32_t i = 0; i < PagedPage::maxInnerKeys; ++i) PagedPage::innerChild(x.getPage(), i).store(0);
    inner(x).count = 0;
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionMaintenanceTest, AnEmptyLeafTakesItsRightSiblingInTheLeafHook) {
    buildThreeLeaves();
    uint64_t cLow = 0, cNext = 0;
    constexpr uint64_t cLsn = uint64_t(1) << 40;
    {
        ExclusiveGuard root = latchRoot();
        ExclusiveGuard c = latchChild(root, 2);
        fillLeaf(c, rows(1000, 1004), {0, marked, 0, 0});
        cLow = leaf(c).node.lowTid;
        cNext = leaf(c).nextTid;
        // Records of a thread far ahead; the merged leaf rises above them
        c.setPageLsn(cLsn);
    }
    DescentPath path;
    OptimisticGuard b;
    pathToChild(1, path, b);
    EXPECT_TRUE(partition->leafHookExclusive(path, b).isEmpty());
    ExclusiveGuard root = latchRoot();
    ASSERT_EQ(inner(root).count, 1u);
    ExclusiveGuard merged = latchChild(root, 1);
    EXPECT_EQ(merged.getFrame(), b.getFrame());
    EXPECT_GT(merged.getPageLsn(), cLsn);
    EXPECT_EQ(leaf(merged).node.highTid, PagedPage::infiniteTid);
    EXPECT_EQ(leaf(merged).nextTid, cNext);
    EXPECT_EQ(leaf(merged).count, 4u);
    EXPECT_EQ(leaf(merged).markedCount, 1u);
    EXPECT_EQ(slots(merged)[1].first, (cLow + 1) | marked);
    EXPECT_EQ(slots(merged)[1].second.id, 1001u);
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionMaintenanceTest, TheLeafHookLeavesWhatItMustNotTouch) {
    buildThreeLeaves();
    // The last child never merges; a leaf with live versions keeps them and
    // its sibling; a leaf whose epoch the transaction cannot see is neither
    // cleaned nor merged
    struct Case {
        /// The case
        const char* name;
        /// The child of the root
        uint32_t child;
        /// Give it a version?
        bool version;
        /// Its bulk-load epoch
        int64_t epoch;
    };
    for (auto& c : {Case{"last child", 2, false, -1}, Case{"unseen epoch", 1, false, int64_t(1) << 50}, Case{"live versions", 1, true, -1}}) {
        {
            ExclusiveGuard root = latchRoot();
            ExclusiveGuard child = latchChild(root, c.child);
            if (c.version) addLiveVersion(child, leaf(child).node.lowTid);
            leaf(child).bulkLoadEpoch = c.epoch;
            if (c.epoch != -1) fillLeaf(child, rows(leaf(child).nextTid, leaf(child).nextTid + 2), {marked, marked});
        }
        DescentPath path;
        OptimisticGuard child;
        pathToChild(c.child, path, child);
        ExclusiveGuard latched = partition->leafHookExclusive(path, child);
        ASSERT_FALSE(latched.isEmpty()) << c.name;
        EXPECT_EQ(latched.getFrame(), child.getFrame()) << c.name;
        EXPECT_EQ(leaf(latched).bulkLoadEpoch, c.epoch) << c.name;
        EXPECT_EQ(latched.getVersions() != nullptr, c.version) << c.name;
        if (c.epoch != -1) EXPECT_EQ(leaf(latched).markedCount, 2u) << c.name;
        latched.release();
        ExclusiveGuard root = latchRoot();
        EXPECT_EQ(inner(root).count, 2u) << c.name;
    }
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionMaintenanceTest, TheSharedLeafHookFinalizesDeletesAndClearsVisibleEpochs) {
    buildThreeLeaves();
    {
        ExclusiveGuard root = latchRoot();
        ExclusiveGuard c = latchChild(root, 2);
        fillLeaf(c, rows(leaf(c).nextTid, leaf(c).nextTid + 10), {0, 0, PagedPage::insertedInEpochBit, marked});
        leaf(c).bulkLoadEpoch = 0;
    }
    DescentPath path;
    OptimisticGuard c;
    pathToChild(2, path, c);
    SharedGuard latched = partition->leafHookShared(path, c);
    ASSERT_FALSE(latched.isEmpty());
    const auto& h = PagedPage::leafHeader(latched.getPage());
    EXPECT_EQ(h.bulkLoadEpoch, -1);
    EXPECT_EQ(h.count, 9u);
    EXPECT_EQ(h.capacity, 9u);
    EXPECT_EQ(h.markedCount, 0u);
    EXPECT_EQ(h.removedCount, 0u);
    EXPECT_EQ(PagedPage::slotWord(latched.getPage(), 2) & ~PagedPage::tidMask, 0u);
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionMaintenanceTest, CollectLeafCompactsMostlyRemovedLeaves) {
    buildThreeLeaves();
    ExclusiveGuard root = latchRoot();
    ExclusiveGuard c = latchChild(root, 2);
    fillLeaf(c, rows(leaf(c).nextTid, leaf(c).nextTid + 5), {removed, removed, 0, removed, 0});
    partition->collectLeaf(c);
    EXPECT_EQ(leaf(c).count, 2u);
    EXPECT_EQ(leaf(c).capacity, 2u);
    EXPECT_EQ(leaf(c).removedCount, 0u);
    // Marked slots that a transaction may still read stay marked
    ExclusiveGuard b = latchChild(root, 1);
    fillLeaf(b, rows(leaf(b).nextTid, leaf(b).nextTid + 3), {marked, 0, 0});
    addLiveVersion(b, leaf(b).node.lowTid);
    partition->collectLeaf(b);
    EXPECT_EQ(leaf(b).count, 3u);
    EXPECT_EQ(leaf(b).markedCount, 1u);
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionMaintenanceTest, AnUnderfullInnerPageTakesItsRightSibling) {
    uint64_t split = 0;
    {
        // Root -> [X: A, B, C | Y: one page that is not resident]
        ExclusiveGuard root = growRootOverThreeLeaves();
        ExclusiveGuard x = latchChild(root, 0);
        split = leaf(latchChild(x, 2)).node.lowTid + 100000;
        inner(x).node.highTid = split;
        SystemTransaction system;
        PageReference holder;
        ExclusiveGuard y;
        auto changed = database.allocateLoggedPage(y, holder, pageKind, 0);
        PagedPage::formatInner(y.getPage(), 1, split, PagedPage::infiniteTid, PageReference::unswizzled(uint64_t(123456) * 64));
        PagedPage::setInnerKey(root.getPage(), 0, split);
        PagedPage::innerChild(root.getPage(), 1).moveFrom(holder);
        inner(root).count = 1;
        uint64_t ticket = system.commit();
        changed.releaseModified(ticket);
        y.releaseModified(ticket);
    }
    DescentPath path;
    OptimisticGuard x;
    pathToChild(0, path, x);
    EXPECT_TRUE(partition->innerMergeHook(path, x).isEmpty());
    ExclusiveGuard root = latchRoot();
    EXPECT_EQ(inner(root).count, 0u);
    ExclusiveGuard merged = latchChild(root, 0);
    EXPECT_EQ(inner(merged).count, 3u);
    EXPECT_EQ(PagedPage::innerKey(merged.getPage(), 2), split);
    EXPECT_EQ(inner(merged).node.highTid, PagedPage::infiniteTid);
    EXPECT_EQ(childWord(merged, 3), PageReference::unswizzled(uint64_t(123456) * 64));
    PagedPage::innerChild(merged.getPage(), 3).store(0);
    inner(merged).count = 2;
    // The last child of a page is never offered
    DescentPath lastPath;
    OptimisticGuard last;
    root.release();
    merged.release();
    pathToChild(0, lastPath, last);
    OptimisticGuard kept = partition->innerMergeHook(lastPath, last);
    EXPECT_FALSE(kept.isEmpty());
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionMaintenanceTest, LeavesOfDifferentEpochsAreNotMerged) {
    buildThreeLeaves();
    {
        ExclusiveGuard root = latchRoot();
        ExclusiveGuard b = latchChild(root, 1), c = latchChild(root, 2);
        leaf(b).bulkLoadEpoch = 5;
        leaf(c).bulkLoadEpoch = 7;
    }
    DescentPath path;
    OptimisticGuard b, c;
    pathToChild(1, path, b);
    ASSERT_TRUE(path.back().guard.tryFixChild(PagedPage::innerChild(path.back().guard.getPage(), 2), c));
    EXPECT_FALSE(partition->mergeLeafPages(1, path.back().guard, b, c));
    EXPECT_TRUE(path.back().guard.isValid());
    EXPECT_TRUE(b.isValid());
    ExclusiveGuard root = latchRoot();
    EXPECT_EQ(inner(root).count, 2u);
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionMaintenanceTest, ConcurrentAppendsAndMergesKeepTheTreeConsistent) {
    // Appended leaves are empty: the walkers merge them away while the
    // appenders add more; the pool is smaller than the pages made
    constexpr unsigned appenders = 3, walkers = 2, appends = 150, walks = 200000;
    partition->ensureRoot();
    atomic<uint64_t> merges{0};
    // Merges need the walkers to meet transient shapes of the tree: on a
    // loaded machine a round may see none, so further rounds append more
    unsigned rounds = 0;
    for (; rounds < 5 && merges == 0; ++rounds) {
        atomic<unsigned> appendersDone{0}, walkersStarted{0};
        vector<thread> threads;
        for (unsigned t = 0; t < appenders + walkers; ++t) {
            threads.emplace_back([&, t] {
                Transaction own(&database);
                TransactionContextScope scope(&own);
                own.startStatement();
                if (t < appenders) {
                    RelationPagedPartition::WriterCacheEntry writer;
                    // Appends only once every walker runs, so that they overlap even on a loaded machine
                    while (walkersStarted < walkers) this_thread::yield();
                    for (unsigned i = 0; i < appends; ++i) partition->appendRightLeaf(tupleBytes(), writer, nullptr, nullptr);
                    writer.path.clear();
                    appendersDone += 1;
                } else {
                    mt19937_64 random(t + 16 * rounds);
                    // Until the appenders are done, and a last round on the finished tree
                    for (unsigned i = 0; i < walks && appendersDone < appenders; ++i) {
                        merges += !walkWithHooks(random);
                        if (!i) walkersStarted += 1;
                    }
                    for (unsigned i = 0; i < 1000; ++i) merges += !walkWithHooks(random);
                }
                own.commitIfActive();
            });
        }
        for (auto& thread : threads) thread.join();
    }
    string problems;
    uint64_t leaves = verifyTree(problems);
    EXPECT_EQ(problems, "");
    EXPECT_GT(merges.load(), 0u);
    EXPECT_GE(leaves, 1u);
    EXPECT_LE(leaves, 1u + rounds * appenders * appends);
    // Without walkers every append stays a leaf
    for (unsigned i = 0; i < 20; ++i) partition->appendRightLeaf(tupleBytes(), entry, nullptr, nullptr);
    EXPECT_EQ(verifyTree(problems), leaves + 20);
    EXPECT_EQ(problems, "");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
