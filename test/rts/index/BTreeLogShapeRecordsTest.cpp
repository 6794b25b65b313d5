/*
 * Exercises the records that reshape whole nodes: new roots, images, truncation, merges, fences
 * and the directory root in the anchor. Each change is applied to a LoggedNode, which keeps the
 * page guard together with the records logged for it. A test first checks the resulting page and
 * then replays the collected records, which must lead to the same image. The order of changes
 * matters in splits and merges, because an image or merge record reads its content from another
 * node that must still hold it. One test instead feeds shortened records to redo and expects an
 * error for each of them.
 */
#include "rts/index/BTreeLogEntryRecords.hpp"
#include "rts/index/BTreeLogShapeRecords.hpp"
#include "rts/index/BTreeLogSplitRecords.hpp"
#include "rts/index/BTreeLogTestSupport.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <set>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace btreelogshaperecordstest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::btreelogtest;
using namespace talvo::btreetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The tid word flags
constexpr uint64_t marked = BTreeNode::markedFlag, removed = BTreeNode::removedFlag;
//---------------------------------------------------------------------------
/// New roots, merges and formatting; entries have long string keys
class BTreeLogShapeRecordsTest : public BTreeLogTest {
    protected:
    /// The string of entry i (out of line)
    static string text(uint64_t i) { return "the long string of " + to_string(10 + i); }
    /// Inserts entry i at a position
    void insert(LoggedNode& leaf, uint64_t i, uint32_t position) {
        // Entry 1 has the string ending in 11 and tid 1. The numbers keep two digits for the small
        // i used here, so the strings sort in the order of i, and the caller's position has to fit
        // that order.
        auto tupleKey = key({text(i)}, i);
        change<InsertEntryRecord>(leaf, position, tupleKey.data());
    }
    /// The decoded key of entry i
    DecodedKey entry(uint64_t i) const { return {{text(i)}, i}; }
    /// The decoded infinite fence
    static DecodedKey infinite() { return {{string()}, removed}; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogShapeRecordsTest, RootGrowthKeepsThePageId) {
    LoggedNode root = node(), image = node();
    change<FormatLeafRecord>(root);
    for (uint64_t i = 1; i <= 3; ++i) insert(root, i, uint32_t(i - 1));
    // Remembered before the root changes, to show that growth moves the content and not the root.
    PageId rootId = root.guard->getFrame()->pageId.load();
    // The image must be taken first, as the new root record below empties the node it is copied
    // from.
    change<LeafImageRecord>(image, *root.guard, NodeImagePart::Whole, 0u);
    PageReference holder(PageReference::unswizzled(image.guard->getFrame()->pageId.load()));
    change<NewRootRecord>(root, 1u, holder);
    // This pointer hides the fixture's node() for the rest of the test, so all nodes have to be
    // made above it.
    std::byte* node = page(*root.guard);
    EXPECT_EQ(root.guard->getFrame()->pageId.load(), rootId);
    EXPECT_EQ(BTreeNode::header(node).level, 1u);
    // An inner node has one child more than separators, so a count of 0 still leaves the one child
    // checked next.
    EXPECT_EQ(BTreeNode::header(node).count, 0u);
    EXPECT_EQ(BTreeNode::innerChild(node, 0).pageId(), image.guard->getFrame()->pageId.load());
    // The root covers the whole key range, so neither side may have a real key as fence.
    EXPECT_TRUE(BTreeNode::isInfiniteFence(keys(), BTreeNode::innerLowerFence(node)));
    EXPECT_TRUE(BTreeNode::isInfiniteFence(keys(), BTreeNode::innerUpperFence(node)));
    EXPECT_EQ(tids(image), (vector<uint64_t>{1, 2, 3}));
    expectReplayGivesTheSameImages({&root, &image});
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogShapeRecordsTest, InnerMergeJoinsBothContents) {
    // A parent with children 100 | 1 | 101 | 4 | 102 and two siblings made
    // by a split of keys 1 .. 5 at 2
    LoggedNode left = node(), right = node(), parent = node();
    // Page ids are built as multiples of 64, and children() reports them without that factor, here
    // as 100.
    PageReference first(PageReference::unswizzled(100 * 64));
    change<NewRootRecord>(left, 1u, first);
    for (uint64_t i = 1; i <= 5; ++i) {
        PageReference child(PageReference::unswizzled((100 + i) * 64));
        auto tupleKey = key({text(i)}, i);
        // Separator i goes to position i - 1 with child 100 + i on its right, which gives the
        // children 100 to 105 in order.
        change<InsertSeparatorRecord>(left, uint32_t(i - 1), child, tupleKey.data(), true);
    }
    // The slots before the split are the yardstick, as the merge has to restore exactly these.
    auto before = slots(*left.guard);
    // The right half is copied before the left node is truncated, since the copy reads it from
    // there.
    change<InnerImageRecord>(right, *left.guard, NodeImagePart::Right, 2u);
    change<TruncateNodeRecord>(left, BTreeRecordType::TruncateInner, 2u, true);
    PageReference leftReference(PageReference::unswizzled(1 * 64)), rightReference(PageReference::unswizzled(2 * 64));
    change<NewRootRecord>(parent, 2u, leftReference);
    // The upper fence that truncation gave the left node is the boundary between the siblings, and
    // so becomes their separator in the parent.
    change<InsertSeparatorRecord>(parent, 0u, rightReference, page(*left.guard), BTreeNode::upperFence(page(*left.guard)), true);
    // Merge: the separator leaves the parent, the right content joins the left
    change<RemoveSeparatorRecord>(parent, 1u);
    change<MergeInnerRecord>(left, *right.guard);
    EXPECT_EQ(slots(*left.guard), before);
    EXPECT_EQ(children(left), (vector<uint64_t>{100, 101, 102, 103, 104, 105}));
    // The left node takes over the right node's upper fence, which was infinite as the split had
    // cut the end of the key range off to it.
    EXPECT_EQ(upperFence(*left.guard), infinite());
    EXPECT_EQ(BTreeNode::header(page(*left.guard)).prefixLength, 0u);
    EXPECT_EQ(BTreeNode::header(page(*parent.guard)).count, 0u);
    // Only the left sibling, entered as 1, remains below the parent.
    EXPECT_EQ(children(parent), vector<uint64_t>{1});
    expectReplayGivesTheSameImages({&left, &parent});
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogShapeRecordsTest, LeafMergeKeepsLiveEntriesAndRecountsMarks) {
    LoggedNode left = node(), right = node();
    change<FormatLeafRecord>(left);
    for (uint64_t i = 1; i <= 8; ++i) insert(left, i, uint32_t(i - 1));
    // Entries 5 to 8 go to the right leaf at positions 0 to 3, while the truncation below leaves 1
    // to 4 on the left.
    change<LeafImageRecord>(right, *left.guard, NodeImagePart::Right, 4u);
    change<TruncateNodeRecord>(left, BTreeRecordType::TruncateLeaf, 4u, true);
    // Left: 1 removed, 2 marked; right: 6 removed, 7 marked
    change<LeafEntryRecord>(left, BTreeRecordType::RevokeInsert, 0u);
    change<MarkEntryRecord>(left, 1u);
    // Position 1 on the right is entry 6, and position 2 in the next change is entry 7.
    change<LeafEntryRecord>(right, BTreeRecordType::RevokeInsert, 1u);
    change<MarkEntryRecord>(right, 2u);
    // Only the right leaf is given an epoch here, and the merged leaf must carry it on.
    change<SetBulkLoadEpochRecord>(right, uint64_t(4));
    change<MergeLeafRecord>(left, *right.guard);
    // Of eight entries the two removed ones, 1 and 6, are dropped by the merge. Marked entries are
    // still live and keep their flag.
    EXPECT_EQ(tids(left), (vector<uint64_t>{2 | marked, 3, 4, 5, 7 | marked, 8}));
    auto& header = BTreeNode::leafHeader(page(*left.guard));
    // One mark comes from each side, so a merge that kept only the left leaf's count would end up
    // with 1.
    EXPECT_EQ(header.node.markedCount, 2u);
    EXPECT_EQ(header.removedCount, 0u);
    EXPECT_EQ(header.bulkLoadEpoch, 4u);
    EXPECT_EQ(lowerFence(*left.guard), infinite());
    EXPECT_EQ(upperFence(*left.guard), infinite());
    expectReplayGivesTheSameImages({&left, &right});
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogShapeRecordsTest, CutRecordsAreRefusedWithoutReadingPastThem) {
    // Records with keys of long strings: entries, separators, images, merges
    LoggedNode leftLeaf = node(), rightLeaf = node(), leftInner = node(), rightInner = node();
    // The leaves and inner nodes are split and merged only to produce records of each kind checked
    // below. The finished pages are not looked at.
    change<FormatLeafRecord>(leftLeaf);
    for (uint64_t i = 1; i <= 6; ++i) insert(leftLeaf, i, uint32_t(i - 1));
    change<LeafImageRecord>(rightLeaf, *leftLeaf.guard, NodeImagePart::Right, 3u);
    change<TruncateNodeRecord>(leftLeaf, BTreeRecordType::TruncateLeaf, 3u, true);
    change<MergeLeafRecord>(leftLeaf, *rightLeaf.guard);
    PageReference first(PageReference::unswizzled(100 * 64));
    change<NewRootRecord>(leftInner, 1u, first);
    for (uint64_t i = 1; i <= 5; ++i) {
        PageReference child(PageReference::unswizzled((100 + i) * 64));
        auto tupleKey = key({text(i)}, i);
        change<InsertSeparatorRecord>(leftInner, uint32_t(i - 1), child, tupleKey.data(), true);
    }
    change<InnerImageRecord>(rightInner, *leftInner.guard, NodeImagePart::Right, 2u);
    change<TruncateNodeRecord>(leftInner, BTreeRecordType::TruncateInner, 2u, true);
    change<MergeInnerRecord>(leftInner, *rightInner.guard);

    using enum BTreeRecordType;
    // The second set collects the types that really occurred, so the test cannot pass by finding
    // no record of some type.
    set<BTreeRecordType> checked{InsertEntry, InsertSeparator, InnerImage, MergeInner, LeafImage, MergeLeaf}, seen;
    for (auto* logged : {&leftLeaf, &rightLeaf, &leftInner, &rightInner})
        for (auto& record : logged->records) {
            auto type = static_cast<BTreeRecordType>(BTreeLogRecord::typeOf(record.payload.data()));
            if (!checked.count(type)) continue;
            seen.insert(type);
            // Every cut, in a buffer of exactly the cut length, fails before
            // anything behind the cut is read, and before the page changes
            ExclusiveGuard& fresh = newNode();
            // These two types need an inner node to work on. The first record of leftInner is its
            // new root record, which makes one.
            if (type == InsertSeparator || type == MergeInner) replay(fresh, {leftInner.records.front()});
            // Likewise the first record of leftLeaf formats an empty leaf. Image records get the
            // new node as it is.
            if (type == InsertEntry || type == MergeLeaf) replay(fresh, {leftLeaf.records.front()});
            // The cuts run from the bare header to one byte short of the full payload, which
            // itself is left out.
            for (uint64_t cut = BTreeLogRecord::headerLength; cut < record.payload.size(); ++cut) {
                SCOPED_TRACE(to_string(uint32_t(type)) + " cut to " + to_string(cut));
                // Shortening the string would leave readable bytes behind the cut. With an
                // allocation of just this size, a memory checker can notice a read beyond it.
                auto bytes = make_unique<char[]>(cut);
                memcpy(bytes.get(), record.payload.data(), cut);
                // All cuts of a record use the same page, so a cut that changed it before failing
                // would also disturb the ones after it.
                expectRuntimeError([&] { BTreeLogRecord::redo(bytes.get(), cut, fresh, record.header); }, "XX000", "database is in an inconsistent state");
            }
        }
    EXPECT_EQ(seen, checked);
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogShapeRecordsTest, BulkLoadLeavesGetTheirFences) {
    // The keys have to be in place before the first key is built. Two integer columns allow fences
    // that agree in the first column and differ in the second.
    useKeys(TestKeys::twoColumnKeys());
    auto first = key({int64_t(3), int64_t(1)}, 1), second = key({int64_t(3), int64_t(9)}, 2), third = key({int64_t(5), int64_t(0)}, 3);
    LoggedNode root = node(), fenced = node();
    // A leaf with an infinite lower fence keeps prefix 0
    change<FormatLeafRecord>(root);
    // The upper fence is (3, 1), but an infinite lower fence shares no column with it.
    change<SetUpperFenceRecord>(root, first.data());
    EXPECT_EQ(BTreeNode::header(page(*root.guard)).prefixLength, 0u);
    EXPECT_EQ(upperFence(*root.guard), (DecodedKey{{int64_t(3), int64_t(1)}, 1}));
    // A fenced leaf: count 0, the key as lower fence, an infinite upper fence
    change<FormatFencedLeafRecord>(fenced, first.data());
    // This refers into the page, so the checks further down see what later changes write to the
    // header.
    auto& header = BTreeNode::leafHeader(page(*fenced.guard));
    EXPECT_EQ(header.node.count, 0u);
    EXPECT_EQ(header.bulkLoadEpoch, BTreeNode::noEpoch);
    EXPECT_EQ(lowerFence(*fenced.guard), (DecodedKey{{int64_t(3), int64_t(1)}, 1}));
    EXPECT_TRUE(BTreeNode::isInfiniteFence(keys(), BTreeNode::leafUpperFence(page(*fenced.guard))));
    // The payload holds one full key stride whatever the key's values are, followed by the
    // reserved bytes.
    EXPECT_EQ(fenced.records.back().payload.size(), 16 + keys().fullStride() + FormatFencedLeafRecord::reservedLength);
    // Fences that share the first column: prefix 1
    change<SetUpperFenceRecord>(fenced, second.data());
    EXPECT_EQ(header.node.prefixLength, 1u);
    EXPECT_EQ(header.node.slotKeySize, keys().entryStride(1));
    LoggedNode wide = node();
    change<FormatFencedLeafRecord>(wide, second.data());
    // Here the fences are (3, 9) and (5, 0). They differ in the first column already, so nothing
    // can be left out of the slots.
    change<SetUpperFenceRecord>(wide, third.data());
    EXPECT_EQ(BTreeNode::header(page(*wide.guard)).prefixLength, 0u);
    expectReplayGivesTheSameImages({&root, &fenced, &wide});
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogShapeRecordsTest, DirectoryRootIsStoredInTheAnchor) {
    LoggedNode anchor = node();
    change<SetDirectoryRootRecord>(anchor, uint64_t(0x12345 * 64));
    uint64_t stored;
    // The root is read as eight raw bytes at its offset in the anchor, and must be the full value
    // including the factor 64.
    memcpy(&stored, page(*anchor.guard) + SetDirectoryRootRecord::anchorRootOffset, 8);
    EXPECT_EQ(stored, 0x12345u * 64);
    EXPECT_EQ(anchor.records.back().payload.size(), SetDirectoryRootRecord::payloadLength);
    LoggedNode fresh = node();
    // The anchor is never formatted as a tree node, so its single record must be enough to rebuild
    // the image on a new page.
    replay(*fresh.guard, anchor.records);
    EXPECT_TRUE(sameImage(*anchor.guard, *fresh.guard));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
