/*
 * Builds small B-tree nodes out of log records, splits, copies or moves them with further records,
 * and checks the resulting nodes. leafWith and innerWith make the starting nodes through change,
 * which logs a record, applies it to the page and keeps it with the node. A split then takes an
 * image of one half into a new node and truncates the old node; the leaf tests also add a
 * separator to a parent. The image has to come first, as it reads the content that truncation
 * drops. Tests that keep their records end by replaying them on fresh pages and comparing the
 * bytes.
 */
#include "rts/index/BTreeLogEntryRecords.hpp"
#include "rts/index/BTreeLogShapeRecords.hpp"
#include "rts/index/BTreeLogSplitRecords.hpp"
#include "rts/index/BTreeLogTestSupport.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace btreelogsplitrecordstest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::btreelogtest;
using namespace talvo::btreetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The tid word flags
constexpr uint64_t removed = BTreeNode::removedFlag, marked = BTreeNode::markedFlag;
//---------------------------------------------------------------------------
/// Splits of leaves and inner nodes; entries have long string keys
class BTreeLogSplitRecordsTest : public BTreeLogTest {
    protected:
    /// The string of entry i (out of line)
    static string text(uint64_t i) { return "a long key number " + to_string(10 + i); }
    /// A root leaf with entries 1 .. count (tid i, string text(i))
    LoggedNode leafWith(uint32_t count) {
        LoggedNode leaf = node();
        // The page starts zeroed, so the format record comes before the entries. It is kept like
        // the others, which lets a replay start from a zeroed page too.
        change<FormatLeafRecord>(leaf);
        for (uint32_t i = 1; i <= count; ++i) {
            // 10 + i has two digits for i up to 89, so the strings sort like i and inserting at i
            // - 1 keeps the slots in key order. Each string then has 20 characters.
            auto tupleKey = key({text(i)}, i);
            change<InsertEntryRecord>(leaf, i - 1, tupleKey.data());
        }
        return leaf;
    }
    /// A root inner node of level 1 with separators 1 .. count (tid i) and
    /// unswizzled children 100 .. 100 + count
    LoggedNode innerWith(uint32_t count) {
        LoggedNode inner = node();
        PageReference first(PageReference::unswizzled(100 * 64));
        // The root starts with one child and no separator. This child stays leftmost, so count
        // separators go with count + 1 children.
        change<NewRootRecord>(inner, 1u, first);
        for (uint32_t i = 1; i <= count; ++i) {
            // The ids are multiples of 64 because children() divides by 64: separator 2 brings id
            // 102 * 64, which reads back as 102.
            PageReference child(PageReference::unswizzled((100 + i) * 64));
            auto tupleKey = key({text(i)}, i);
            // The final true puts the child behind its separator, so separator i lies between
            // children 99 + i and 100 + i.
            change<InsertSeparatorRecord>(inner, i - 1, child, tupleKey.data(), true);
        }
        return inner;
    }
    /// The decoded key of entry i
    DecodedKey entry(uint64_t i) const { return {{text(i)}, i}; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogSplitRecordsTest, LeafSplitToTheRight) {
    // Entry 2 removed, entry 6 marked; split at 4, the right part moves
    LoggedNode left = leafWith(8);
    // Positions count from 0 and a revoked entry keeps its slot: position 1 is entry 2, and
    // position 5 in the next record is still entry 6.
    change<LeafEntryRecord>(left, BTreeRecordType::RevokeInsert, 1u);
    change<MarkEntryRecord>(left, 5u);
    LoggedNode right = node(), parent = node();
    PageReference leftReference(PageReference::unswizzled(1 * 64)), rightReference(PageReference::unswizzled(2 * 64));
    change<NewRootRecord>(parent, 1u, leftReference);
    // Slots 4 to 7 hold entries 5 to 8, since the removed entry 2 still counts as a slot.
    change<LeafImageRecord>(right, *left.guard, NodeImagePart::Right, 4u);
    // true keeps the slots before position 4. Truncation also drops the removed entry, so 1, 3 and
    // 4 remain of the four.
    change<TruncateNodeRecord>(left, BTreeRecordType::TruncateLeaf, 4u, true);
    // The separator is the upper fence that the truncation has just set, so this record must
    // follow it. The new page goes behind the separator because the right half moved.
    change<InsertSeparatorRecord>(parent, 0u, rightReference, page(*left.guard), BTreeNode::upperFence(page(*left.guard)), true);

    EXPECT_EQ(tids(left), (vector<uint64_t>{1, 3, 4}));
    // The mark travels with entry 6 in its tid word, and the marked counts in the headers move
    // with it.
    EXPECT_EQ(tids(right), (vector<uint64_t>{5, 6 | marked, 7, 8}));
    EXPECT_EQ(upperFence(*left.guard), entry(5));
    EXPECT_EQ(lowerFence(*right.guard), entry(5));
    EXPECT_EQ(BTreeNode::header(page(*left.guard)).markedCount, 0u);
    EXPECT_EQ(BTreeNode::header(page(*right.guard)).markedCount, 1u);
    EXPECT_EQ(BTreeNode::leafHeader(page(*left.guard)).removedCount, 0u);
    EXPECT_EQ(slots(*parent.guard), vector<DecodedKey>{entry(5)});
    EXPECT_EQ(children(parent), (vector<uint64_t>{1, 2}));
    // A replay sees a node's own payloads and no other page, so the image record must carry the
    // moved entries itself, and the separator record its key.
    expectReplayGivesTheSameImages({&left, &right, &parent});
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogSplitRecordsTest, LeafSplitToTheLeft) {
    LoggedNode right = leafWith(6);
    change<SetBulkLoadEpochRecord>(right, uint64_t(12));
    // Position 4 is entry 5, which lies in the half that stays.
    change<LeafEntryRecord>(right, BTreeRecordType::RevokeInsert, 4u);
    LoggedNode left = node(), parent = node();
    PageReference rightReference(PageReference::unswizzled(1 * 64)), leftReference(PageReference::unswizzled(2 * 64));
    change<NewRootRecord>(parent, 1u, rightReference);
    change<LeafImageRecord>(left, *right.guard, NodeImagePart::Left, 3u);
    change<TruncateNodeRecord>(right, BTreeRecordType::TruncateLeaf, 3u, false);
    // Here the separator is the lower fence of the old page, and false puts the new child in front
    // of it. The children therefore read {2, 1}: the new left page, then the old one.
    change<InsertSeparatorRecord>(parent, 0u, leftReference, page(*right.guard), BTreeNode::lowerFence(page(*right.guard)), false);

    EXPECT_EQ(tids(left), (vector<uint64_t>{1, 2, 3}));
    EXPECT_EQ(tids(right), (vector<uint64_t>{4, 6}));
    EXPECT_EQ(upperFence(*left.guard), entry(4));
    EXPECT_EQ(lowerFence(*right.guard), entry(4));
    // Truncation keeps the epoch, an image takes the source's
    EXPECT_EQ(BTreeNode::leafHeader(page(*right.guard)).bulkLoadEpoch, 12u);
    EXPECT_EQ(BTreeNode::leafHeader(page(*left.guard)).bulkLoadEpoch, 12u);
    EXPECT_EQ(children(parent), (vector<uint64_t>{2, 1}));
    expectReplayGivesTheSameImages({&left, &right, &parent});
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogSplitRecordsTest, InnerSplitMovesTheSplitKeyUp) {
    // Keys 1 .. 5, children 100 .. 105; split at 2: key 3 moves up
    for (bool keepLeft : {true, false}) {
        SCOPED_TRACE(keepLeft);
        LoggedNode split = innerWith(5), sibling = node();
        // The sibling gets the half that the split node does not keep. Both directions must end in
        // the same two nodes, so the checks below serve both.
        change<InnerImageRecord>(sibling, *split.guard, keepLeft ? NodeImagePart::Right : NodeImagePart::Left, 2u);
        change<TruncateNodeRecord>(split, BTreeRecordType::TruncateInner, 2u, keepLeft);
        LoggedNode& left = keepLeft ? split : sibling;
        LoggedNode& right = keepLeft ? sibling : split;
        EXPECT_EQ(tids(left), (vector<uint64_t>{1, 2}));
        // Five separators and six children become two nodes with two separators and three children
        // each. Child 103, which stood behind key 3, is now leftmost on the right.
        EXPECT_EQ(children(left), (vector<uint64_t>{100, 101, 102}));
        EXPECT_EQ(tids(right), (vector<uint64_t>{4, 5}));
        EXPECT_EQ(children(right), (vector<uint64_t>{103, 104, 105}));
        // Key 3 is in neither node's slots any more; it lives on as the fence between them.
        EXPECT_EQ(upperFence(*left.guard), entry(3));
        EXPECT_EQ(lowerFence(*right.guard), entry(3));
        EXPECT_EQ(BTreeNode::header(page(*right.guard)).level, 1u);
        EXPECT_EQ(BTreeNode::header(page(*left.guard)).level, 1u);
        expectReplayGivesTheSameImages({&left, &right});
    }
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogSplitRecordsTest, WholeImagesCopyLiveContent) {
    LoggedNode leaf = leafWith(3), inner = innerWith(3);
    // Revoking leaves the slots in place, so positions 0, 1 and 2 reach all three entries.
    for (uint32_t position = 0; position < 3; ++position) change<LeafEntryRecord>(leaf, BTreeRecordType::RevokeInsert, position);
    LoggedNode leafCopy = node(), innerCopy = node();
    change<LeafImageRecord>(leafCopy, *leaf.guard, NodeImagePart::Whole, 0u);
    change<InnerImageRecord>(innerCopy, *inner.guard, NodeImagePart::Whole, 0u);
    // An image leaves out removed entries, so the copy has no slots, yet it must still cover the
    // key range of its source.
    EXPECT_EQ(BTreeNode::header(page(*leafCopy.guard)).count, 0u);
    EXPECT_EQ(lowerFence(*leafCopy.guard), lowerFence(*leaf.guard));
    EXPECT_EQ(upperFence(*leafCopy.guard), upperFence(*leaf.guard));
    EXPECT_EQ(slots(*innerCopy.guard), slots(*inner.guard));
    EXPECT_EQ(children(innerCopy), (vector<uint64_t>{100, 101, 102, 103}));
    // The children moved out of the imaged node
    for (uint32_t i = 0; i <= 3; ++i) EXPECT_EQ(BTreeNode::innerChild(page(*inner.guard), i).load(), 0u);
    // The source inner node is left out: its children were taken without a record among its own,
    // so replaying its records would bring them back and differ from the page.
    expectReplayGivesTheSameImages({&leafCopy, &innerCopy});
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogSplitRecordsTest, NodesMoveToLargerPages) {
    // A move: the whole image on a page of class 1, the parent names it
    LoggedNode leaf = leafWith(4), inner = innerWith(3), parent = innerWith(1);
    LoggedNode leafMoved = node(1), innerMoved = node(1);
    change<LeafImageRecord>(leafMoved, *leaf.guard, NodeImagePart::Whole, 0u);
    change<InnerImageRecord>(innerMoved, *inner.guard, NodeImagePart::Whole, 0u);
    // The parent has to name the page that the leaf really moved to, so the reference is built
    // from the frame's page id.
    PageReference moved(PageReference::unswizzled(leafMoved.guard->getFrame()->pageId.load()));
    change<SetChildRecord>(parent, 1u, moved);
    EXPECT_EQ(slots(*leafMoved.guard), slots(*leaf.guard));
    // The strings are laid out anew from the end of the larger page: 131072 bytes less four
    // strings of 20 characters gives 130992.
    EXPECT_EQ(BTreeNode::header(page(*leafMoved.guard)).heapStart, 2 * 65536 - 4 * text(1).size());
    EXPECT_EQ(slots(*innerMoved.guard), slots(*inner.guard));
    EXPECT_EQ(BTreeNode::innerChild(page(*parent.guard), 1).pageId(), leafMoved.guard->getFrame()->pageId.load());
    expectReplayGivesTheSameImages({&leafMoved, &innerMoved, &parent});
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogSplitRecordsTest, SetChildReplacesOneReference) {
    LoggedNode inner = innerWith(2);
    PageReference moved(PageReference::unswizzled(77 * 64));
    // The record takes the reference over, which leaves this variable at 0 afterwards.
    change<SetChildRecord>(inner, 1u, moved);
    EXPECT_EQ(children(inner), (vector<uint64_t>{100, 77, 102}));
    EXPECT_EQ(moved.load(), 0u);
    expectReplayGivesTheSameImages({&inner});
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogSplitRecordsTest, SeparatorRecordsGrowWithLongStrings) {
    LoggedNode inner = innerWith(0);
    PageReference first(PageReference::unswizzled(5 * 64)), second(PageReference::unswizzled(6 * 64));
    auto shortKey = key({string(12, 'a')}, 1), longKey = key({string(20, 'b')}, 2);
    // logChange is called directly because the test needs the payloads; the records are not kept
    // with the node, and nothing is replayed.
    auto shortRecord = logChange<InsertSeparatorRecord>(*inner.guard, 0u, first, shortKey.data(), true);
    auto longRecord = logChange<InsertSeparatorRecord>(*inner.guard, 1u, second, longKey.data(), true);
    // The long string adds its full 20 bytes, not just the 8 beyond twelve: the string of 12
    // characters sits entirely in the fixed part of the key.
    EXPECT_EQ(longRecord.payload.size(), shortRecord.payload.size() + 20);
    EXPECT_EQ(children(inner), (vector<uint64_t>{100, 5, 6}));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
