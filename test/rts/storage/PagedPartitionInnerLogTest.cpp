/*
 * Checks the log records that change inner nodes, in normal operation and in replay. A test
 * formats a node without logging, keeps its image, and lets logChange apply a record to the page
 * and hand back what was logged. It then compares keys, children and tid bounds, and
 * expectReplayGives checks that the logged records lead from the old image to the same page. The
 * image must therefore be taken after the unlogged set-up and before the first logged change.
 * Child references have one owner, so many checks look for zeros where a reference was moved away.
 */
#include "rts/storage/PagedPartitionInnerLog.hpp"
#include "rts/storage/PagedLogTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace pagedpartitioninnerlogtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::pagedlogtest;
using talvo::test::expectRuntimeError;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Inner-node records; children are references to pages that are not
/// resident (page id n x 64), unless a test makes a real one
class PagedPartitionInnerLogTest : public PagedLogTest {
    protected:
    /// The unswizzled reference value of page n
    static uint64_t ref(uint64_t n) { return PageReference::unswizzled(n * 64); }
    /// Formats an inner node of a level from lowTid with keys and children
    /// ref(children[i]), without logging
    static void formatInner(ExclusiveGuard& guard, uint32_t level, uint64_t lowTid, uint64_t highTid, const vector<uint64_t>& keys, const vector<uint64_t>& children) {
        std::byte* node = page(guard);
        PagedPage::formatInner(node, level, lowTid, highTid, ref(children[0]));
        // Key i goes in front of child i + 1, and child 0 is already in place, so children must
        // hold one entry more than keys.
        for (size_t i = 0; i < keys.size(); ++i) {
            PagedPage::setInnerKey(node, uint32_t(i), keys[i]);
            PagedPage::innerChild(node, uint32_t(i + 1)).store(ref(children[i + 1]));
        }
        PagedPage::innerHeader(node).count = uint32_t(keys.size());
    }
    /// The keys of a node
    static vector<uint64_t> keysOf(const ExclusiveGuard& guard) {
        vector<uint64_t> result;
        for (uint32_t i = 0; i < inner(guard).count; ++i) result.push_back(PagedPage::innerKey(page(guard), i));
        return result;
    }
    /// The children of a node as page numbers (page id / 64)
    static vector<uint64_t> childrenOf(const ExclusiveGuard& guard) {
        vector<uint64_t> result;
        // A node has one child more than keys, hence the <=. Dividing by 64 undoes the factor in
        // ref().
        for (uint32_t i = 0; i <= inner(guard).count; ++i) result.push_back(PagedPage::innerChild(page(guard), i).pageId() / 64);
        return result;
    }
    /// The raw reference behind the last child
    static uint64_t behindLast(const ExclusiveGuard& guard) { return PagedPage::innerChild(page(guard), inner(guard).count + 1).load(); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionInnerLogTest, AppendAndDropLast) {
    ExclusiveGuard& node = newPage();
    formatInner(node, 1, 0, PagedPage::infiniteTid, {}, {10});
    string before = image(node);
    vector<LoggedRecord> records;
    PageReference holder(ref(11));
    records.push_back(logChange<InnerAppendRecord>(node, uint64_t(500), holder));
    // The record moves the reference into the node and empties the holder, so the child never has
    // two owners.
    EXPECT_EQ(holder.load(), 0u);
    EXPECT_EQ(keysOf(node), vector<uint64_t>{500});
    EXPECT_EQ(childrenOf(node), (vector<uint64_t>{10, 11}));
    PageReference second(ref(12));
    records.push_back(logChange<InnerAppendRecord>(node, uint64_t(900), second));
    // A record without arguments has 16 bytes, as the drop below shows. The key and the reference
    // add 8 each.
    EXPECT_EQ(records.back().payload.size(), 32u);
    records.push_back(logChange<InnerDropLastRecord>(node));
    EXPECT_EQ(records.back().payload.size(), 16u);
    EXPECT_EQ(keysOf(node), vector<uint64_t>{500});
    EXPECT_EQ(childrenOf(node), (vector<uint64_t>{10, 11}));
    // The dropped reference is cleared and not just cut off by the count, so no stale child stays
    // in the page.
    EXPECT_EQ(behindLast(node), 0u);
    // The node ends where the dropped child began, so the dropped key 900 becomes its highTid.
    EXPECT_EQ(inner(node).node.highTid, 900u);
    records.push_back(logChange<InnerDropLastRecord>(node));
    EXPECT_EQ(inner(node).count, 0u);
    EXPECT_EQ(childrenOf(node), vector<uint64_t>{10});
    EXPECT_EQ(inner(node).node.highTid, 500u);
    expectReplayGives(node, before, records);
    // With no keys left, the only remaining child cannot be dropped. This comes after the replay
    // check, which compares against the node as the four records left it.
    expectRuntimeError([&] { logChange<InnerDropLastRecord>(node); }, "XX000", "database is in an inconsistent state");
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionInnerLogTest, AppendingToAFullNodeIsRefused) {
    // The page is of size class 1, so it has bytes to spare and it is the key limit that refuses
    // the append.
    ExclusiveGuard& node = newPage(1);
    vector<uint64_t> keys, children{1};
    for (uint64_t i = 0; i < PagedPage::maxInnerKeys; ++i) {
        keys.push_back(100 * (i + 1));
        children.push_back(i + 2);
    }
    formatInner(node, 1, 0, PagedPage::infiniteTid, keys, children);
    PageReference holder(ref(99999));
    // The new key is above the largest one, 409300, so key order is not the reason for the
    // refusal.
    expectRuntimeError([&] { logChange<InnerAppendRecord>(node, uint64_t(1) << 40, holder); }, "XX000", "database is in an inconsistent state");
    EXPECT_EQ(inner(node).count, PagedPage::maxInnerKeys);
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionInnerLogTest, RemoveChildTakesTheKeyInFrontOfIt) {
    struct Case {
        /// The case
        const char* name;
        /// The child removed
        uint32_t child;
        /// The keys left
        vector<uint64_t> keys;
        /// The children left
        vector<uint64_t> children;
    };
    // Child 1 leaves with key 100 and child 2 with key 200, so the child in front takes over the
    // tids. Child 0 has no key in front of it and leaves with key 100, the one behind it.
    for (auto& c : {Case{"first child", 0, {200}, {2, 3}}, Case{"middle child", 1, {200}, {1, 3}}, Case{"last child", 2, {100}, {1, 2}}}) {
        ExclusiveGuard& node = newPage();
        formatInner(node, 2, 0, PagedPage::infiniteTid, {100, 200}, {1, 2, 3});
        string before = image(node);
        LoggedRecord record = logChange<InnerRemoveChildRecord>(node, c.child);
        // The child index adds 4 bytes to the 16 that every record here starts with.
        EXPECT_EQ(record.payload.size(), 20u) << c.name;
        EXPECT_EQ(keysOf(node), c.keys) << c.name;
        EXPECT_EQ(childrenOf(node), c.children) << c.name;
        EXPECT_EQ(behindLast(node), 0u) << c.name;
        expectReplayGives(node, before, {record});
    }
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionInnerLogTest, MergeInsertsTheRightLowTidAsSeparator) {
    struct Case {
        /// The case
        const char* name;
        /// The right node's keys
        vector<uint64_t> rightKeys;
        /// Its children
        vector<uint64_t> rightChildren;
    };
    for (auto& c : {Case{"right node without keys", {}, {7}}, Case{"right node with keys", {700, 800}, {7, 8, 9}}}) {
        ExclusiveGuard& left = newPage();
        ExclusiveGuard& right = newPage();
        formatInner(left, 1, 0, 600, {300}, {1, 2});
        // The right node starts at 600, where the left one ends. That shared bound becomes the
        // separator, since the right node stores no key for its first child.
        formatInner(right, 1, 600, 5000, c.rightKeys, c.rightChildren);
        string before = image(left);
        LoggedRecord record = logChange<InnerMergeRecord>(left, right);
        // Each moved child comes with a key, the first with the separator, so the two cases log 44
        // and 76 bytes.
        EXPECT_EQ(record.payload.size(), 28 + 16 * c.rightChildren.size()) << c.name;
        vector<uint64_t> keys{300, 600}, children{1, 2};
        keys.insert(keys.end(), c.rightKeys.begin(), c.rightKeys.end());
        children.insert(children.end(), c.rightChildren.begin(), c.rightChildren.end());
        EXPECT_EQ(keysOf(left), keys) << c.name;
        EXPECT_EQ(childrenOf(left), children) << c.name;
        EXPECT_EQ(inner(left).node.highTid, 5000u) << c.name;
        EXPECT_EQ(inner(left).node.lowTid, 0u) << c.name;
        // The children now belong to the left node, so the right one must have given up every
        // reference. The bound comes from the case and not from the count in the page.
        for (uint32_t i = 0; i <= c.rightKeys.size(); ++i) EXPECT_EQ(PagedPage::innerChild(page(right), i).load(), 0u) << c.name;
        expectReplayGives(left, before, {record});
    }
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionInnerLogTest, RootGrowthCopiesTheRootAndKeepsItsPage) {
    ExclusiveGuard& root = newPage();
    ExclusiveGuard& copy = newPage();
    formatInner(root, 2, 0, PagedPage::infiniteTid, {100, 200, 300}, {1, 2, 3, 4});
    // Both images are taken up front because each page is changed by a record of its own.
    string rootBefore = image(root), copyBefore = image(copy);
    // The copy must come first, as formatting the root wipes the keys and children that are copied
    // here.
    LoggedRecord copied = logChange<InnerCopyRecord>(copy, root);
    EXPECT_EQ(copied.payload.size(), 32u + 16 * 3);
    EXPECT_EQ(inner(copy).node.level, 2u);
    EXPECT_EQ(keysOf(copy), (vector<uint64_t>{100, 200, 300}));
    EXPECT_EQ(childrenOf(copy), (vector<uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(inner(copy).node.highTid, PagedPage::infiniteTid);
    PageReference holder(ref(50));
    // The root stays on its page and rises from level 2 to 3, with one child that covers all tids.
    LoggedRecord formatted = logChange<InnerFormatRootRecord>(root, 3u, holder);
    EXPECT_EQ(formatted.payload.size(), 28u);
    EXPECT_EQ(inner(root).node.level, 3u);
    EXPECT_EQ(inner(root).count, 0u);
    EXPECT_EQ(inner(root).node.lowTid, 0u);
    EXPECT_EQ(inner(root).node.highTid, PagedPage::infiniteTid);
    EXPECT_EQ(childrenOf(root), vector<uint64_t>{50});
    // The former first key and second child must be zeroed, not just hidden by the count of 0.
    EXPECT_EQ(PagedPage::innerKey(page(root), 0), 0u);
    EXPECT_EQ(PagedPage::innerChild(page(root), 1).load(), 0u);
    expectReplayGives(copy, copyBefore, {copied});
    expectReplayGives(root, rootBefore, {formatted});
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionInnerLogTest, SplitOfTheRightEdgeMovesTheLastChild) {
    ExclusiveGuard& full = newPage();
    ExclusiveGuard& sibling = newPage();
    ExclusiveGuard& parent = newPage();
    formatInner(full, 1, 1000, PagedPage::infiniteTid, {1100, 1200}, {1, 2, 3});
    formatInner(parent, 2, 0, PagedPage::infiniteTid, {1000}, {20, 21});
    string fullBefore = image(full), siblingBefore = image(sibling), parentBefore = image(parent);
    // The sibling is formatted first, while the full node still has its last key, 1200, and last
    // child, 3. They become the lowTid and the only child of the sibling.
    LoggedRecord formatted = logChange<InnerFormatSiblingRecord>(sibling, full);
    EXPECT_EQ(formatted.payload.size(), 36u);
    LoggedRecord dropped = logChange<InnerDropLastRecord>(full);
    // An unswizzled reference is the page id times two plus one, here that of the sibling.
    PageReference holder(sibling.getFrame()->pageId.load() * 2 + 1);
    // This must follow the drop, which sets the highTid of the full node to 1200, the separator
    // the parent needs.
    LoggedRecord appended = logChange<InnerAppendRecord>(parent, inner(full).node.highTid, holder);
    EXPECT_EQ(inner(sibling).node.level, 1u);
    EXPECT_EQ(inner(sibling).node.lowTid, 1200u);
    EXPECT_EQ(inner(sibling).node.highTid, PagedPage::infiniteTid);
    EXPECT_EQ(childrenOf(sibling), vector<uint64_t>{3});
    EXPECT_EQ(keysOf(full), vector<uint64_t>{1100});
    EXPECT_EQ(childrenOf(full), (vector<uint64_t>{1, 2}));
    EXPECT_EQ(inner(full).node.highTid, 1200u);
    EXPECT_EQ(keysOf(parent), (vector<uint64_t>{1000, 1200}));
    expectReplayGives(sibling, siblingBefore, {formatted});
    expectReplayGives(full, fullBefore, {dropped});
    expectReplayGives(parent, parentBefore, {appended});
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionInnerLogTest, NormalOperationInstallsTheLiveReferenceAndReplayThePageId) {
    ExclusiveGuard& node = newPage();
    formatInner(node, 1, 0, PagedPage::infiniteTid, {}, {10});
    string before = image(node);
    // A resident child: its frame moves with the reference
    PageReference& holder = newReference();
    ExclusiveGuard child;
    {
        // The block ends this system transaction before logChange runs. The parent's change and
        // the child page are both released with the ticket of the commit.
        SystemTransaction system;
        auto changed = database.allocateLoggedPage(child, holder, &PagedPartitionPageKind::instance, 0);
        PagedPage::formatLeaf(child.getPage(), 65536, 0, PagedPage::infiniteTid, true);
        uint64_t ticket = system.commit();
        changed.releaseModified(ticket);
        child.releaseModified(ticket);
    }
    uint64_t live = holder.load();
    ASSERT_TRUE(PageReference::holdsFrame(live));
    // The page id has to be read now, since the append empties the holder.
    uint64_t pageId = holder.pageId();
    LoggedRecord record = logChange<InnerAppendRecord>(node, uint64_t(64), holder);
    // In normal operation the node gets the very reference the holder had, so the child stays
    // resident.
    EXPECT_EQ(PagedPage::innerChild(page(node), 1).load(), live);
    ExclusiveGuard& fresh = newPage();
    // An image leaves out the first 8 bytes of the page, so it is copied back behind them.
    memcpy(page(fresh) + 8, before.data(), before.size());
    replay(fresh, {record});
    // A frame address means nothing after a restart, so the log carries the page id and replay
    // installs an unswizzled reference.
    EXPECT_EQ(PagedPage::innerChild(page(fresh), 1).load(), PageReference::unswizzled(pageId));
    // The buffer manager finds the resident child through the node
    EXPECT_EQ(PagedPartitionPageKind::instance.visitChildren(page(node), true), &PagedPage::innerChild(page(node), 1));
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionInnerLogTest, PayloadsThatEndTooEarlyAreRefused) {
    ExclusiveGuard& left = newPage();
    ExclusiveGuard& right = newPage();
    formatInner(left, 1, 0, 600, {300}, {1, 2});
    formatInner(right, 1, 600, 5000, {700, 800}, {7, 8, 9});
    string before = image(left);
    LoggedRecord merge = logChange<InnerMergeRecord>(left, right);
    ExclusiveGuard& root = newPage();
    LoggedRecord copy = logChange<InnerCopyRecord>(root, left);
    ExclusiveGuard& fresh = newPage();
    memcpy(page(fresh) + 8, before.data(), before.size());
    // The payloads lack the last 8 bytes of the merged entries, end within the fixed 28 bytes of a
    // merge, and miss a single byte of a copy.
    for (auto& payload : {merge.payload.substr(0, merge.payload.size() - 8), merge.payload.substr(0, 20), copy.payload.substr(0, copy.payload.size() - 1)}) {
        expectRuntimeError([&] { PagedPartitionLogRecord::redo(payload.data(), payload.size(), fresh, merge.header); }, "XX000", "database is in an inconsistent state");
        // The length must be checked before the page is touched. This also lets the next payload
        // start from the same page.
        EXPECT_EQ(image(fresh), before);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
