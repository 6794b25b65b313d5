/*
 * Checks the layout and rules of single B-tree nodes on pages in plain memory, without a tree or a
 * log. The expected values are written out as byte offsets: a header, the lower fence, the slots,
 * the upper fence, and a heap for long strings that grows down from the page end. Several tests
 * set header fields by hand and write no matching entries, which works only because the functions
 * under test compute from the header. The rest covers the limits for space, fill, maintenance and
 * page size, the prefix shared by two fences, and the way a node's owner finds and unswizzles
 * child references.
 */
#include "rts/index/BTreeNode.hpp"
#include "rts/buffer/BufferFrame.hpp"
#include "rts/buffer/PageReference.hpp"
#include "rts/index/BTreeSlots.hpp"
#include "rts/index/BTreeTestSupport.hpp"
#include "rts/transaction/PageVersions.hpp"
#include <gtest/gtest.h>
#include <deque>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace btreenodetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::btreetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A key description of a given key size only, for the size rules
KeyDescription sizedKeys(uint64_t keySize) {
    // Everything but the key size keeps its default, so the result suits only functions that read
    // nothing else, such as the minimum node size.
    KeyDescription keys;
    keys.keySize = keySize;
    return keys;
}
//---------------------------------------------------------------------------
/// Inserts a tuple-form key at a position of a leaf through its record form
void insertKey(const TestKeys& keys, std::byte* leaf, uint64_t pageSize, const TestKey& key, uint32_t position) {
    // The position is taken as given and not searched for, so callers must pass one that keeps the
    // leaf in key order.
    auto& description = keys.description();
    auto record = encodeRecord(description, key.data(), 0);
    BTreeSlots::insertLeafEntry(description, leaf, pageSize, reinterpret_cast<const std::byte*>(record.data()), 0, position);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(BTreeNodeTest, FormatsAnEmptyLeafWithTwoInfiniteFences) {
    struct Case {
        const char* name;
        unique_ptr<TestKeys> keys;
        uint32_t fenceSize;
    };
    // Each size is the columns plus 8 bytes of tid word, plus a null byte where a column is
    // nullable, rounded up to a multiple of 8. The string takes 16 + 8 + 1 = 25 bytes, hence 32,
    // and a key without columns is the tid word alone.
    Case cases[] = {
        {"int64", TestKeys::int64Keys(), 16},
        {"nullable string", TestKeys::stringKeys(), 32},
        {"two columns", TestKeys::twoColumnKeys(), 32},
        {"tid word only", make_unique<TestKeys>(vector<TestColumn>{}), 8},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& keys = c.keys->description();
        TestPage page;
        // The page starts full of junk so that a field or fence byte which formatting leaves
        // unwritten shows up in the checks below. The level is set by hand because the fill has
        // overwritten it too.
        memset(page.data(), 0xab, page.size());
        BTreeNode::header(page.data()).level = 0;
        BTreeNode::formatLeafNode(keys, page.data(), page.size());
        auto& leaf = BTreeNode::leafHeader(page.data());
        EXPECT_EQ(leaf.node.prefixLength, 0u);
        EXPECT_EQ(leaf.node.fenceSize, c.fenceSize);
        EXPECT_EQ(leaf.node.slotKeySize, c.fenceSize);
        EXPECT_EQ(leaf.node.count, 0u);
        EXPECT_EQ(leaf.node.heapStart, 65536u);
        EXPECT_EQ(leaf.node.heapUsed, 0u);
        EXPECT_EQ(leaf.node.markedCount, 0u);
        EXPECT_EQ(leaf.removedCount, 0u);
        EXPECT_EQ(leaf.bulkLoadEpoch, ~uint64_t(0));
        EXPECT_EQ(leaf.insertCount + leaf.sequentialInsertCount + leaf.lastInsertPosition + leaf.reserved0 + leaf.reserved1, 0u);
        // The upper fence follows the slots, so with no entries it directly follows the lower one:
        // for int64 keys at 72 + 16 = 88.
        EXPECT_EQ(BTreeNode::leafUpperFence(page.data()), page.data() + 72 + c.fenceSize);
        for (std::byte* fence : {BTreeNode::leafLowerFence(page.data()), BTreeNode::leafUpperFence(page.data())}) {
            EXPECT_TRUE(BTreeNode::isInfiniteFence(keys, fence));
            EXPECT_EQ(BTreeNode::fenceTidWord(keys, fence), uint64_t(1) << 63);
            // The tid word is the last attribute. Its 8 bytes carry the top bit that makes the
            // fence infinite, so they are left out while every other byte, padding included, must
            // be zero.
            uint32_t tidOffset = keys.attributes.back().offset;
            for (uint32_t i = 0; i < c.fenceSize; ++i) {
                if (i >= tidOffset && i < tidOffset + 8) continue;
                ASSERT_EQ(fence[i], std::byte(0)) << "byte " << i;
            }
        }
        EXPECT_EQ(c.keys->checkNode(page.data(), page.size()), "");
        EXPECT_EQ(BTreeNode::usedBytes(page.data()), 72u + 2 * c.fenceSize);
        EXPECT_EQ(BTreeNode::freeBytes(page.data()), 65536u - 72 - 2 * c.fenceSize);
    }
}
//---------------------------------------------------------------------------
TEST(BTreeNodeTest, FormatsAnInnerNodeAroundItsFirstChild) {
    auto keys = TestKeys::twoColumnKeys();
    auto& description = keys->description();
    TestPage page;
    BTreeNode::header(page.data()).level = 1;
    BufferFrame frame;
    // The frame stands in for a resident page. A reference holding a frame's address is a swizzled
    // one, so no buffer manager is needed.
    frame.pageId = 7 << 6;
    PageReference child(reinterpret_cast<uint64_t>(&frame));
    BTreeNode::formatInnerNode(description, page.data(), page.size(), child);
    auto& head = BTreeNode::header(page.data());
    EXPECT_EQ(head.count, 0u);
    EXPECT_EQ(head.heapStart, 65536u);
    EXPECT_EQ(BTreeNode::innerUpperFence(page.data()), page.data() + 48 + 32);
    // The first child sits between the lower fence and the first separator, at 40 + 32 = 72, and
    // takes 8 bytes, so the upper fence of an empty node begins at 80.
    EXPECT_EQ(reinterpret_cast<std::byte*>(&BTreeNode::innerChild(page.data(), 0)), page.data() + 40 + 32);
    EXPECT_EQ(BTreeNode::innerChild(page.data(), 0).frame(), &frame);
    // Formatting moves the reference instead of copying it: the frame's parent pointer now leads
    // to the place in the page, and the source is cleared. Two references to one frame would leave
    // the parent pointer wrong for one of them.
    EXPECT_EQ(frame.parent.load(), &BTreeNode::innerChild(page.data(), 0));
    EXPECT_EQ(child.load(), 0u);
    EXPECT_TRUE(BTreeNode::isInfiniteFence(description, BTreeNode::innerLowerFence(page.data())));
    EXPECT_TRUE(BTreeNode::isInfiniteFence(description, BTreeNode::innerUpperFence(page.data())));
    EXPECT_EQ(keys->checkNode(page.data(), page.size()), "");
    EXPECT_EQ(BTreeNode::usedBytes(page.data()), 48u + 2 * 32);
    // Clears the reference so that the page no longer points to the frame on the stack when both
    // go out of scope.
    BTreeNode::innerChild(page.data(), 0).store(0);
}
//---------------------------------------------------------------------------
TEST(BTreeNodeTest, AddressesSlotsAndTidWordsByPrefix) {
    auto keys = TestKeys::twoColumnKeys();
    auto& description = keys->description();
    TestPage page;
    BTreeNode::formatLeafNode(description, page.data(), page.size());
    auto& head = BTreeNode::header(page.data());
    // A prefix of two attributes leaves only the tid word and the null byte in a slot
    head.prefixLength = 2;
    head.slotKeySize = description.entryStride(2);
    EXPECT_EQ(head.slotKeySize, 16u);
    // No entries are written, as only addresses are computed. Slots shrink with the prefix while
    // fences keep their full 32 bytes, so entry 2 starts at 72 + 32 + 2 * 16 = 136 and the upper
    // fence at 152.
    head.count = 3;
    EXPECT_EQ(BTreeNode::leafEntry(page.data(), 2), page.data() + 72 + 32 + 2 * 16);
    EXPECT_EQ(BTreeNode::leafUpperFence(page.data()), page.data() + 72 + 32 + 3 * 16);
    EXPECT_EQ(BTreeNode::tidWordOf(description, page.data(), BTreeNode::leafEntry(page.data(), 1)).data(), BTreeNode::leafEntry(page.data(), 1));
    head.prefixLength = 1;
    head.slotKeySize = description.entryStride(1);
    EXPECT_EQ(head.slotKeySize, 24u);
    // With one column in the prefix, the second column's 8 bytes come first in the slot and the
    // tid word follows. With both columns in the prefix, as above, the tid word opens the slot.
    EXPECT_EQ(BTreeNode::tidWordOf(description, page.data(), BTreeNode::leafEntry(page.data(), 0)).data(), BTreeNode::leafEntry(page.data(), 0) + 8);
    // Inner node: separators of E bytes, each followed by a child reference
    head.level = 1;
    // Each separator now takes 24 + 8 = 32 bytes with its child. Separator 1 starts at 80 + 32 =
    // 112, child 2 at 72 + 64 = 136 and the upper fence at 80 + 96 = 176, which ends the used
    // space at 208.
    EXPECT_EQ(BTreeNode::innerKey(page.data(), 1), page.data() + 48 + 32 + 1 * (24 + 8));
    EXPECT_EQ(reinterpret_cast<std::byte*>(&BTreeNode::innerChild(page.data(), 2)), page.data() + 40 + 32 + 2 * (24 + 8));
    EXPECT_EQ(BTreeNode::innerUpperFence(page.data()), page.data() + 48 + 32 + 3 * (24 + 8));
    EXPECT_EQ(BTreeNode::usedBytes(page.data()), 48u + 2 * 32 + 3 * 32);
}
//---------------------------------------------------------------------------
TEST(BTreeNodeTest, AccountsForSpaceOfEntriesAndStrings) {
    auto keys = TestKeys::stringKeys();
    auto& description = keys->description();
    uint64_t pageSize = 4096;
    TestPage page(pageSize);
    std::byte* leaf = page.data();
    BTreeNode::formatLeafNode(description, leaf, pageSize);
    // 32-byte entries: fences 64 bytes behind a 72-byte header
    EXPECT_EQ(BTreeNode::slotSpace(leaf, 0), 32u);
    insertKey(*keys, leaf, pageSize, keys->key({string(12, 'a')}, 1), 0);
    EXPECT_EQ(BTreeNode::header(leaf).heapStart, pageSize) << "a 12-byte string stays inline";
    insertKey(*keys, leaf, pageSize, keys->key({string(13, 'b')}, 2), 1);
    // One byte more than fits inline moves the whole string to the heap, not just the excess, so
    // the heap now starts at 4096 - 13 = 4083.
    EXPECT_EQ(BTreeNode::header(leaf).heapStart, pageSize - 13);
    EXPECT_EQ(BTreeNode::header(leaf).heapUsed, 13u);
    EXPECT_EQ(BTreeNode::usedBytes(leaf), 72u + 64 + 2 * 32 + 13);
    EXPECT_EQ(BTreeNode::freeBytes(leaf), pageSize - 13 - (72 + 64 + 2 * 32));
    EXPECT_EQ(keys->checkNode(leaf, pageSize), "");
    // Fill the leaf to the last byte that one more entry with 100 string bytes needs
    uint64_t tid = 3;
    while (BTreeNode::freeBytes(leaf) >= 32 + 100 + 32) insertKey(*keys, leaf, pageSize, keys->key({TestValue{}}, tid++), BTreeNode::header(leaf).count);
    uint64_t free = BTreeNode::freeBytes(leaf);
    // The argument counts string bytes only, and the 32 bytes of the slot come on top. With 139
    // bytes free, 107 string bytes fit exactly and 108 do not.
    EXPECT_EQ(BTreeNode::fitsInPlace(leaf, free - 32), true);
    EXPECT_EQ(BTreeNode::fitsInPlace(leaf, free - 31), false);
    // A removed entry gives its strings back only after compaction
    BTreeNode::tidWordOf(description, leaf, BTreeNode::leafEntry(leaf, 1)) |= BTreeNode::removedFlag;
    // Flag, removed count and heap use change together, since the node check at the end compares
    // the header with the entries. The start of the heap does not move, which is why the free
    // bytes stay the same.
    BTreeNode::leafHeader(leaf).removedCount = 1;
    BTreeNode::header(leaf).heapUsed -= 13;
    EXPECT_EQ(BTreeNode::freeBytes(leaf), free);
    EXPECT_EQ(BTreeNode::fitsInPlace(leaf, free - 31), false);
    // Only the 13 string bytes count as regained, not the removed entry's own slot: 139 + 13 - 32
    // = 120 bytes fit and 121 do not.
    EXPECT_EQ(BTreeNode::fitsAfterCompaction(leaf, pageSize, free - 32 + 13), true);
    EXPECT_EQ(BTreeNode::fitsAfterCompaction(leaf, pageSize, free - 31 + 13), false);
    EXPECT_EQ(keys->checkNode(leaf, pageSize), "");
}
//---------------------------------------------------------------------------
TEST(BTreeNodeTest, JudgesFillAndMaintenance) {
    auto keys = TestKeys::int64Keys();
    auto& description = keys->description();
    TestPage page(4096);
    std::byte* leaf = page.data();
    BTreeNode::formatLeafNode(description, leaf, 4096);
    // 40 % of 4096 is 1638.4 bytes; an empty leaf uses 104, each entry 16
    auto& head = BTreeNode::leafHeader(leaf);
    // Rounds up to the first count that reaches the limit: 1550 / 16 gives 96 entries and 104 + 96
    // * 16 = 1640 bytes. One entry less makes 1624 bytes, which is below 1638.4.
    head.node.count = (1639 - 104 + 15) / 16;
    EXPECT_FALSE(BTreeNode::isUnderfull(leaf, 4096)) << BTreeNode::usedBytes(leaf);
    head.node.count -= 1;
    EXPECT_TRUE(BTreeNode::isUnderfull(leaf, 4096)) << BTreeNode::usedBytes(leaf);
    struct Case {
        uint32_t count, marked, removed;
        bool maintenance;
    };
    // Both limits must be exceeded, not just reached: marked entries one in twenty (2 of 40 is not
    // enough, 3 is), removed entries one half (20 of 40 is not enough, 21 is). An empty leaf needs
    // nothing, while a single entry that is marked or removed is enough.
    Case cases[] = {{0, 0, 0, false}, {40, 2, 0, false}, {40, 3, 0, true}, {40, 0, 20, false}, {40, 0, 21, true}, {1, 1, 0, true}, {1, 0, 1, true}};
    for (auto& c : cases) {
        head.node.count = c.count;
        head.node.markedCount = c.marked;
        head.removedCount = c.removed;
        EXPECT_EQ(BTreeNode::needsMaintenance(leaf), c.maintenance) << c.count << " " << c.marked << " " << c.removed;
    }
}
//---------------------------------------------------------------------------
TEST(BTreeNodeTest, ChoosesSizeClasses) {
    struct Case {
        uint64_t bytes;
        unsigned sizeClass;
    };
    // Class 0 is 65536 bytes and each further class doubles it, so the smallest class that holds
    // the bytes is chosen. 131073 bytes need 262144, class 2, and 2^30 is 65536 * 2^14.
    Case cases[] = {{0, 0}, {1, 0}, {65536, 0}, {65537, 1}, {131072, 1}, {131073, 2}, {uint64_t(1) << 30, 14}};
    for (auto& c : cases) EXPECT_EQ(BTreeNode::sizeClassFor(c.bytes), c.sizeClass) << c.bytes;
    // The minimum is four keys, each rounded up to a multiple of 8, plus the 72-byte leaf header.
    // 16360 gives 4 * 16360 + 72 = 65512 and still fits class 0. One byte more rounds to 16368,
    // gives 65544 and needs class 1.
    EXPECT_EQ(BTreeNode::minimumNodeSize(sizedKeys(16360)), 65512u);
    EXPECT_EQ(BTreeNode::sizeClassFor(BTreeNode::minimumNodeSize(sizedKeys(16360))), 0u);
    EXPECT_EQ(BTreeNode::minimumNodeSize(sizedKeys(16361)), 65544u);
    EXPECT_EQ(BTreeNode::sizeClassFor(BTreeNode::minimumNodeSize(sizedKeys(16361))), 1u);
    EXPECT_EQ(BTreeNode::minimumNodeSize(sizedKeys(25)), 4u * 32 + 72);
}
//---------------------------------------------------------------------------
TEST(BTreeNodeTest, DerivesThePrefixLengthFromTheFences) {
    auto keys = TestKeys::twoColumnKeys();
    auto& description = keys->description();
    struct Case {
        const char* name;
        vector<TestValue> lower;
        vector<TestValue> upper;
        bool lowerInfinite, upperInfinite;
        uint32_t known;
        uint32_t prefix;
        uint64_t comparisons;
    };
    // The last three numbers are the known prefix, the expected prefix and the comparisons spent.
    // The counts show that the longest prefix is tried first: equal columns need one test, while a
    // difference in the first column costs two, for both columns and then for the first alone. An
    // infinite fence shares nothing, so it gives 0 without a comparison, even against a known
    // prefix of 1.
    Case cases[] = {
        {"differ in the first column", {int64_t(1), int64_t(5)}, {int64_t(2), int64_t(5)}, false, false, 0, 0, 2},
        {"share the first column", {int64_t(1), int64_t(5)}, {int64_t(1), int64_t(7)}, false, false, 0, 1, 2},
        {"share all but the tid word", {int64_t(1), int64_t(5)}, {int64_t(1), int64_t(5)}, false, false, 0, 2, 1},
        {"share NULL", {int64_t(1), TestValue{}}, {int64_t(1), TestValue{}}, false, false, 0, 2, 1},
        {"stop at the known prefix", {int64_t(1), int64_t(5)}, {int64_t(1), int64_t(7)}, false, false, 1, 1, 1},
        {"known prefix without a test", {int64_t(1), int64_t(5)}, {int64_t(1), int64_t(7)}, false, false, 2, 2, 0},
        {"infinite lower fence", {int64_t(1), int64_t(5)}, {int64_t(1), int64_t(5)}, true, false, 0, 0, 0},
        {"infinite upper fence", {int64_t(1), int64_t(5)}, {int64_t(1), int64_t(5)}, false, true, 1, 0, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestPage page;
        // The tids 10 and 20 differ in every case, so a prefix of 2 also shows that the tid word
        // never counts towards it.
        TestKey lower = keys->key(c.lower, 10), upper = keys->key(c.upper, 20);
        if (c.lowerInfinite) BTreeNode::writeInfiniteFence(description, lower.data());
        if (c.upperInfinite) BTreeNode::writeInfiniteFence(description, upper.data());
        // The counter lives in the keys object, which all cases share, so it starts again right
        // before the call under test.
        keys->comparisons = 0;
        EXPECT_EQ(BTreeNode::prefixLengthOf(description, page.data(), page.data() + page.size(), lower.data(), page.data(), page.data() + page.size(), upper.data(), c.known), c.prefix);
        EXPECT_EQ(keys->comparisons.load(), c.comparisons);
    }
}
//---------------------------------------------------------------------------
TEST(BTreeNodeTest, PageOwnerFindsAndUnswizzlesResidentChildren) {
    auto keys = TestKeys::int64Keys();
    auto& description = keys->description();
    TestPage page;
    std::byte* inner = page.data();
    BTreeNode::header(inner).level = 1;
    PageReference first(PageReference::unswizzled(3 << 6));
    BTreeNode::formatInnerNode(description, inner, page.size(), first);
    deque<BufferFrame> frames(2);
    frames[0].pageId = 5 << 6;
    frames[1].pageId = (6 << 6) | 1;
    // Children: not resident, resident (5), not resident, resident (6)
    vector<uint64_t> children = {reinterpret_cast<uint64_t>(&frames[0]), PageReference::unswizzled(4 << 6), reinterpret_cast<uint64_t>(&frames[1])};
    for (uint32_t i = 0; i < children.size(); ++i) {
        PageReference child(children[i]);
        auto record = encodeRecord(description, keys->key({int64_t(i * 10)}, 1).data(), 0);
        // Each child goes to the right of its separator, so child i of the list ends up as child i
        // + 1 of the node, and the reference given to formatting stays child 0.
        BTreeSlots::insertSeparatorRight(description, inner, page.size(), reinterpret_cast<const std::byte*>(record.data()), 0, child, i);
    }
    ASSERT_EQ(BTreeNode::header(inner).count, 3u);
    // With true the call looks for a resident child and returns the first one, here child 1. With
    // false it turns the resident references back into page ids and returns null.
    EXPECT_EQ(BTreeNodeOwner::instance.visitChildren(inner, true), &BTreeNode::innerChild(inner, 1));
    EXPECT_EQ(BTreeNodeOwner::instance.visitChildren(inner, false), nullptr);
    // The ids come from the frames, low bits included: child 3 must read (6 << 6) | 1 and not just
    // 6 << 6.
    vector<uint64_t> expected = {PageReference::unswizzled(3 << 6), PageReference::unswizzled(5 << 6), PageReference::unswizzled(4 << 6), PageReference::unswizzled((6 << 6) | 1)};
    for (uint32_t i = 0; i <= 3; ++i) EXPECT_EQ(BTreeNode::innerChild(inner, i).load(), expected[i]) << i;
    EXPECT_EQ(BTreeNodeOwner::instance.visitChildren(inner, true), nullptr);
    // A child being loaded or evicted keeps its parent from eviction too
    for (uint64_t lockWord : {PageReference::locked, PageReference::lockedWithWaiters}) {
        BTreeNode::innerChild(inner, 2).store(lockWord);
        EXPECT_EQ(BTreeNodeOwner::instance.visitChildren(inner, true), &BTreeNode::innerChild(inner, 2));
    }
    // Puts the page id back, so that no lock word remains in the node.
    BTreeNode::innerChild(inner, 2).store(expected[2]);
    // A leaf has no children, whatever its bytes hold
    TestPage leafPage;
    BTreeNode::formatLeafNode(description, leafPage.data(), leafPage.size());
    // Plants a frame's address right behind the lower fence, where the first slot of an int64 leaf
    // would begin. Only the level tells the owner not to read it as a child.
    memcpy(leafPage.data() + 72 + 16, &children[0], 8);
    EXPECT_EQ(BTreeNodeOwner::instance.visitChildren(leafPage.data(), true), nullptr);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
