/*
 * Checks edits of slots inside single B-tree nodes: adding leaf entries, adding and removing
 * separators with their children, and compacting a leaf. No tree is descended; a test builds one
 * page image between two fences, passes the slot position itself, and calls one BTreeSlots
 * function on the raw bytes. It then decodes the slots back into keys and compares them with the
 * expected ones, along with the fences, the heap counters and the result of checkNode. The helpers
 * tie these together: one number yields a key's text, its tid and its heap use, so expected
 * contents can be written as lists of small numbers.
 */
#include "rts/index/BTreeSlots.hpp"
#include "rts/buffer/BufferFrame.hpp"
#include "rts/index/BTreeTestSupport.hpp"
#include "rts/transaction/PageVersions.hpp"
#include "rts/transaction/TransactionTestSupport.hpp"
#include <gtest/gtest.h>
#include <deque>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace btreeslotstest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::btreetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The page size of the tests
constexpr uint64_t slotPageSize = 65536;
//---------------------------------------------------------------------------
/// A string value of the tests: long (in the heap) for odd numbers
string slotText(int value) { return to_string(1000 + value) + (value % 2 ? string(17, 'l') : string()); }
//---------------------------------------------------------------------------
/// String keys for values, tid word = value
vector<TestKey> stringKeysOf(const TestKeys& keys, const vector<int>& values) {
    vector<TestKey> result;
    // Values from 0 to 8999 give four digits in front, so the text order equals the number order:
    // 4 is "1004" and 7 is "1007" plus 17 letters, 21 bytes in all. The tests rely on this when
    // they name slot positions by hand.
    for (int value : values) result.push_back(keys.key({slotText(value)}, static_cast<uint64_t>(value)));
    return result;
}
//---------------------------------------------------------------------------
/// Decoded string keys for values
vector<DecodedKey> decodedOf(const TestKeys& keys, const vector<int>& values) {
    vector<DecodedKey> result;
    for (auto& key : stringKeysOf(keys, values)) result.push_back(keys.decodeTuple(key.data()));
    return result;
}
//---------------------------------------------------------------------------
/// Marks entry i of a leaf removed, releasing its strings as a removal does
void removeEntry(const KeyDescription& keys, std::byte* leaf, uint32_t i) {
    // Entry i must still be live. Nothing here tests the flag, so a second call for the same entry
    // would count it twice in removedCount and take its string bytes off heapUsed again.
    std::byte* entry = BTreeNode::leafEntry(leaf, i);
    BTreeNode::tidWordOf(keys, leaf, entry) |= BTreeNode::removedFlag;
    ++BTreeNode::leafHeader(leaf).removedCount;
    // An entry stores its key from the node's prefix on, hence the prefix length in the call.
    // Value 3 gives back 21 bytes, value 4 none. heapStart is left alone, so the bytes become a
    // gap in the heap that compaction closes later.
    BTreeNode::header(leaf).heapUsed -= static_cast<uint32_t>(BTreeKeyCopy::nodeKeyStringBytes(keys, BTreeNode::header(leaf).prefixLength, BTreeNodeKeyView::ofSlot(leaf, entry)));
}
//---------------------------------------------------------------------------
/// A started transaction, for the memory pool of compaction
struct PoolTransaction {
    /// The database
    test::TestDatabase database;
    /// The transaction
    Transaction transaction{&database.database};
    /// Makes it current
    TransactionContextScope scope{&transaction};
};
//---------------------------------------------------------------------------
/// Resident children of an inner node: frames with page ids 1, 2, ...
struct ChildFrames {
    /// The frames
    deque<BufferFrame> frames;

    /// Constructor
    explicit ChildFrames(uint32_t count) : frames(count) {
        // The number sits above the low six bits of the page id, so frame 0 gets 64 and childIds
        // shifts it back to 1. The unswizzled references in the tests use the same shift, which
        // makes resident and non-resident children comparable.
        for (uint32_t i = 0; i < count; ++i) frames[i].pageId = uint64_t(i + 1) << 6;
    }
    /// The raw reference value of frame i
    uint64_t reference(uint32_t i) { return reinterpret_cast<uint64_t>(&frames[i]); }
    /// The page ids of the children of an inner node, checking that each
    /// resident child's frame names its reference as parent
    vector<uint64_t> childIds(std::byte* inner) {
        vector<uint64_t> result;
        // An inner node with count separators has count + 1 children, so the bound is inclusive.
        for (uint32_t i = 0; i <= BTreeNode::header(inner).count; ++i) {
            PageReference& child = BTreeNode::innerChild(inner, i);
            result.push_back(child.pageId() >> 6);
            // A reference without a frame has no parent pointer to test; its id is already in the
            // result.
            if (!PageReference::holdsFrame(child.load())) continue;
            // Shifting slots moves the references to new addresses in the page. A frame whose
            // parent still held the old address would point at a neighbour's reference, which the
            // ids alone wouldn't show.
            EXPECT_EQ(child.frame()->parent.load(), &child) << "child " << i;
        }
        return result;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(BTreeSlotsTest, InsertsLeafEntriesAtEveryPosition) {
    auto keys = TestKeys::stringKeys();
    auto& description = keys->description();
    // The lower fence is a short string, the upper one has 30 bytes and lies in the heap. Both
    // enclose the test keys, since "0" sorts before "1..." and 'u' after any digit. They share no
    // column, so the node has no prefix.
    TestKey lower = keys->key({string("0")}, 1), upper = keys->key({string(30, 'u')}, 2);
    struct Case {
        int value;
        uint32_t position;
        vector<int> expected;
    };
    // The positions cover the front, the inside and the end of four entries. Position 4 equals the
    // old count and so appends.
    Case cases[] = {{1, 0, {1, 4, 6, 7, 8}}, {5, 2, {4, 6, 5, 7, 8}}, {9, 4, {4, 6, 7, 8, 9}}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.value);
        TestPage leaf;
        buildLeaf(description, leaf.data(), slotPageSize, stringKeysOf(*keys, {4, 6, 7, 8}), &lower, &upper);
        // A copy of the whole page, taken before the insert, to compare the untouched part with
        // afterwards.
        vector<std::byte> before(leaf.data(), leaf.data() + slotPageSize);
        uint32_t used = BTreeNode::header(leaf.data()).heapUsed;
        TestKey key = keys->key({slotText(c.value)}, static_cast<uint64_t>(c.value));
        auto record = encodeRecord(description, key.data(), 0);
        BTreeSlots::insertLeafEntry(description, leaf.data(), slotPageSize, reinterpret_cast<const std::byte*>(record.data()), 0, c.position);
        // The order of the values is the test's: position 2 of value 5 breaks it on purpose
        EXPECT_EQ(keys->decodeSlots(leaf.data()), decodedOf(*keys, c.expected));
        // The upper fence lies behind the last entry, so an insert has to shift it along with the
        // entries. Decoding it also proves that its heap string is still reachable.
        EXPECT_EQ(keys->decodeFence(leaf.data(), BTreeNode::leafUpperFence(leaf.data())), keys->decodeTuple(upper.data()));
        // A key of 21 bytes goes to the heap and counts there, while a four-byte text stays inside
        // the slot and adds nothing.
        EXPECT_EQ(BTreeNode::header(leaf.data()).heapUsed, used + (c.value % 2 ? 21 : 0));
        // The statistics for sequential inserts aren't kept at this level; placing an entry leaves
        // them as they were.
        EXPECT_EQ(BTreeNode::leafHeader(leaf.data()).insertCount, 0u);
        // The entries in front of the position keep their bytes
        EXPECT_EQ(memcmp(leaf.data() + 72, before.data() + 72, BTreeNode::leafEntry(leaf.data(), c.position) - leaf.data() - 72), 0);
        // checkNode also verifies the key order, which 4, 6, 5 violates.
        if (c.value != 5) {
            EXPECT_EQ(keys->checkNode(leaf.data(), slotPageSize), "");
        }
    }
}
//---------------------------------------------------------------------------
TEST(BTreeSlotsTest, InsertsRecordsIntoAPrefixedLeaf) {
    auto keys = TestKeys::twoColumnKeys();
    auto& description = keys->description();
    // Both fences have 3 in the first column, so every key between them has it too and the node
    // keeps that column as a prefix of length 1. The null in the second column sorts last, which
    // makes this fence an upper bound for all second values.
    TestKey lower = keys->key({int64_t(3), int64_t(0)}, 0), upper = keys->key({int64_t(3), TestValue{}}, 9);
    TestPage leaf;
    buildLeaf(description, leaf.data(), slotPageSize, {}, &lower, &upper);
    ASSERT_EQ(BTreeNode::header(leaf.data()).prefixLength, 1u);
    vector<TestKey> keysIn;
    // Inserted as 50, 20, null at positions 0, 0, 2: 50 comes first, 20 pushes it to slot 1, and
    // null is appended. The null key stays below the fence with the same columns because its tid 3
    // is less than 9.
    keysIn.push_back(keys->key({int64_t(3), int64_t(50)}, 1));
    keysIn.push_back(keys->key({int64_t(3), int64_t(20)}, 2));
    keysIn.push_back(keys->key({int64_t(3), TestValue{}}, 3));
    // Whole records and records from the prefix on
    uint32_t firsts[] = {0, 1, 1}, positions[] = {0, 0, 2};
    for (uint32_t i = 0; i < 3; ++i) {
        auto record = encodeRecord(description, keysIn[i].data(), firsts[i]);
        // The same number goes to encodeRecord and to the insert, as the record doesn't start at
        // the same column in each round. With 0 the insert has to skip the column that the node
        // holds as prefix; with 1 the record already begins behind it.
        BTreeSlots::insertLeafEntry(description, leaf.data(), slotPageSize, reinterpret_cast<const std::byte*>(record.data()), firsts[i], positions[i]);
    }
    vector<DecodedKey> expected = {keys->decodeTuple(keysIn[1].data()), keys->decodeTuple(keysIn[0].data()), keys->decodeTuple(keysIn[2].data())};
    EXPECT_EQ(keys->decodeSlots(leaf.data()), expected);
    // 72 bytes of header, 32 for the lower fence with both columns, then three entries of 24
    // bytes, smaller because they lack the prefix column. The upper fence follows at offset 176.
    EXPECT_EQ(BTreeNode::leafUpperFence(leaf.data()), leaf.data() + 72 + 32 + 3 * 24);
    EXPECT_EQ(keys->checkNode(leaf.data(), slotPageSize), "") << keys->formatNode(leaf.data());
}
//---------------------------------------------------------------------------
TEST(BTreeSlotsTest, InsertsSeparatorsWithTheirChildren) {
    auto keys = TestKeys::stringKeys();
    auto& description = keys->description();
    TestKey lower = keys->key({string("0")}, 1), upper = keys->key({string(30, 'u')}, 2);
    struct Case {
        const char* name;
        int value;
        uint32_t position;
        // Tells on which side of the new separator the child goes. For separator position p, a
        // right child lands at child index p + 1 and a left child at p: for 7 at position 2 the
        // new child 5 stands behind child 3 or in front of it.
        bool left;
        vector<int> separators;
        vector<uint64_t> children;
    };
    // Separators 4, 6, 8 over children 1 2 3 4; the new child is 5
    Case cases[] = {
        {"right at 0", 1, 0, false, {1, 4, 6, 8}, {1, 5, 2, 3, 4}},
        {"right in the middle", 7, 2, false, {4, 6, 7, 8}, {1, 2, 3, 5, 4}},
        {"right at the end", 9, 3, false, {4, 6, 8, 9}, {1, 2, 3, 4, 5}},
        {"left at 0", 1, 0, true, {1, 4, 6, 8}, {5, 1, 2, 3, 4}},
        {"left in the middle", 7, 2, true, {4, 6, 7, 8}, {1, 2, 5, 3, 4}},
        {"left at the end", 9, 3, true, {4, 6, 8, 9}, {1, 2, 3, 5, 4}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChildFrames frames(5);
        TestPage inner;
        // Children 2 and 4 are not resident
        buildInner(description, inner.data(), slotPageSize, 1, stringKeysOf(*keys, {4, 6, 8}), {frames.reference(0), PageReference::unswizzled(2 << 6), frames.reference(2), PageReference::unswizzled(4 << 6)}, &lower, &upper);
        TestKey key = keys->key({slotText(c.value)}, static_cast<uint64_t>(c.value));
        auto record = encodeRecord(description, key.data(), 0);
        PageReference child(frames.reference(4));
        if (c.left)
            BTreeSlots::insertSeparatorLeft(description, inner.data(), slotPageSize, reinterpret_cast<const std::byte*>(record.data()), 0, child, c.position);
        else
            BTreeSlots::insertSeparatorRight(description, inner.data(), slotPageSize, reinterpret_cast<const std::byte*>(record.data()), 0, child, c.position);
        // The insert moves the reference into the node and leaves the argument empty, so one
        // reference owns the child at any time.
        EXPECT_EQ(child.load(), 0u);
        EXPECT_EQ(keys->decodeSlots(inner.data()), decodedOf(*keys, c.separators));
        EXPECT_EQ(frames.childIds(inner.data()), c.children);
        EXPECT_EQ(keys->decodeFence(inner.data(), BTreeNode::innerUpperFence(inner.data())), keys->decodeTuple(upper.data()));
        EXPECT_EQ(keys->checkNode(inner.data(), slotPageSize), "") << keys->formatNode(inner.data());
    }
}
//---------------------------------------------------------------------------
TEST(BTreeSlotsTest, RemovesSeparatorsWithTheirRightChild) {
    auto keys = TestKeys::stringKeys();
    auto& description = keys->description();
    TestKey lower = keys->key({string("0")}, 1), upper = keys->key({string(30, 'u')}, 2);
    struct Case {
        // A child index, not a separator index: child p goes together with separator p - 1.
        // Position 1 removes child 2 and separator 3. Child 0 has no separator to its left and so
        // can't be named here.
        uint32_t position;
        vector<int> separators;
        vector<uint64_t> children;
        uint32_t released;
    };
    // Separators 3 (long), 4, 5 (long) over children 1 2 3 4
    Case cases[] = {{1, {4, 5}, {1, 3, 4}, 21}, {2, {3, 5}, {1, 2, 4}, 0}, {3, {3, 4}, {1, 2, 3}, 21}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.position);
        ChildFrames frames(4);
        TestPage inner;
        buildInner(description, inner.data(), slotPageSize, 1, stringKeysOf(*keys, {3, 4, 5}), {frames.reference(0), frames.reference(1), PageReference::unswizzled(3 << 6), frames.reference(3)}, &lower, &upper);
        uint32_t used = BTreeNode::header(inner.data()).heapUsed, heapStart = BTreeNode::header(inner.data()).heapStart;
        // The caller takes the child out first
        PageReference taken;
        // Moving the reference out keeps the child alive in taken and leaves an empty slot, which
        // the removal can then overwrite without losing a page.
        taken.moveFrom(BTreeNode::innerChild(inner.data(), c.position));
        BTreeSlots::removeInnerSlot(description, inner.data(), c.position);
        EXPECT_EQ(keys->decodeSlots(inner.data()), decodedOf(*keys, c.separators));
        EXPECT_EQ(frames.childIds(inner.data()), c.children);
        // Separators 3 and 5 release 21 bytes each, separator 4 none. The unchanged heapStart
        // below shows that the bytes are only discounted, not reclaimed.
        EXPECT_EQ(BTreeNode::header(inner.data()).heapUsed, used - c.released);
        EXPECT_EQ(BTreeNode::header(inner.data()).heapStart, heapStart);
        EXPECT_EQ(keys->decodeFence(inner.data(), BTreeNode::innerUpperFence(inner.data())), keys->decodeTuple(upper.data()));
        EXPECT_EQ(keys->checkNode(inner.data(), slotPageSize), "") << keys->formatNode(inner.data());
    }
}
//---------------------------------------------------------------------------
TEST(BTreeSlotsTest, CompactionDropsRemovedEntriesAndKeepsTheRest) {
    PoolTransaction transaction;
    auto keys = TestKeys::stringKeys();
    auto& description = keys->description();
    TestKey lower = keys->key({string("0")}, 1), upper = keys->key({string(30, 'u')}, 2);
    TestPage leaf;
    buildLeaf(description, leaf.data(), slotPageSize, stringKeysOf(*keys, {1, 2, 3, 4, 5, 6, 7}), &lower, &upper);
    auto& head = BTreeNode::leafHeader(leaf.data());
    // Removed: 1, 4, 5; marked: 3 (with removal in the epoch), 6; 7 inserted in the epoch
    for (uint32_t i : {0u, 3u, 4u}) removeEntry(description, leaf.data(), i);
    // Slot 2 holds value 3. Despite its name, removedInEpochFlag doesn't make compaction drop the
    // entry; removedFlag alone does that in this test.
    BTreeNode::tidWordOf(description, leaf.data(), BTreeNode::leafEntry(leaf.data(), 2)) |= BTreeNode::markedFlag | BTreeNode::removedInEpochFlag;
    BTreeNode::tidWordOf(description, leaf.data(), BTreeNode::leafEntry(leaf.data(), 5)) |= BTreeNode::markedFlag;
    BTreeNode::tidWordOf(description, leaf.data(), BTreeNode::leafEntry(leaf.data(), 6)) |= BTreeNode::insertedInEpochFlag;
    // Has to match the two marked entries set by hand above, since the page must pass checkNode
    // before compaction.
    head.node.markedCount = 2;
    head.bulkLoadEpoch = 5;
    // These statistics start at nonzero values so that their reset can be seen below.
    head.insertCount = 7;
    head.sequentialInsertCount = 6;
    head.lastInsertPosition = 6;
    ASSERT_EQ(keys->checkNode(leaf.data(), slotPageSize), "") << keys->formatNode(leaf.data());
    BTreeSlots::compactLeaf(description, leaf.data(), slotPageSize);
    vector<DecodedKey> expected = decodedOf(*keys, {2, 3, 6, 7});
    // Decoded tids include the flag bits, so the expected keys need them as well. Compaction must
    // carry them over unchanged.
    expected[1].tid |= BTreeNode::markedFlag | BTreeNode::removedInEpochFlag;
    expected[2].tid |= BTreeNode::markedFlag;
    expected[3].tid |= BTreeNode::insertedInEpochFlag;
    EXPECT_EQ(keys->decodeSlots(leaf.data()), expected);
    EXPECT_EQ(head.node.markedCount, 2u);
    EXPECT_EQ(head.removedCount, 0u);
    // The upper fence (30) and entries 3 and 7 (21 each) hold heap strings
    EXPECT_EQ(head.node.heapUsed, 72u);
    // Four long entries and the fence made 30 + 4 * 21 = 114 bytes of heap, and removing 1 and 5
    // had already cut heapUsed to 72. A heap that starts exactly 72 bytes before the page end
    // shows that the gaps are closed too.
    EXPECT_EQ(head.node.heapStart, slotPageSize - 72);
    EXPECT_EQ(head.bulkLoadEpoch, 5u);
    EXPECT_EQ(head.insertCount + head.sequentialInsertCount + head.lastInsertPosition, 0u);
    EXPECT_EQ(head.node.level, 0u);
    EXPECT_EQ(head.node.prefixLength, 0u);
    EXPECT_EQ(head.node.slotKeySize, 32u);
    EXPECT_EQ(keys->decodeFence(leaf.data(), BTreeNode::leafLowerFence(leaf.data())), keys->decodeTuple(lower.data()));
    EXPECT_EQ(keys->decodeFence(leaf.data(), BTreeNode::leafUpperFence(leaf.data())), keys->decodeTuple(upper.data()));
    EXPECT_EQ(keys->checkNode(leaf.data(), slotPageSize), "") << keys->formatNode(leaf.data());
}
//---------------------------------------------------------------------------
TEST(BTreeSlotsTest, CompactionOfOnlyRemovedEntriesLeavesTheFences) {
    PoolTransaction transaction;
    auto keys = TestKeys::stringKeys();
    auto& description = keys->description();
    // Here both fences are long, 20 and 30 bytes, which gives the 50 bytes of heap that remain
    // when no entry does.
    TestKey lower = keys->key({string(20, '0')}, 1), upper = keys->key({string(30, 'u')}, 2);
    TestPage leaf;
    buildLeaf(description, leaf.data(), slotPageSize, stringKeysOf(*keys, {1, 3, 5}), &lower, &upper);
    for (uint32_t i = 0; i < 3; ++i) removeEntry(description, leaf.data(), i);
    BTreeSlots::compactLeaf(description, leaf.data(), slotPageSize);
    auto& head = BTreeNode::leafHeader(leaf.data());
    EXPECT_EQ(head.node.count, 0u);
    EXPECT_EQ(head.node.heapUsed, 50u);
    EXPECT_EQ(head.node.heapStart, slotPageSize - 50);
    // With no entries left, the upper fence directly follows the lower one, 32 bytes behind the
    // header.
    EXPECT_EQ(BTreeNode::leafUpperFence(leaf.data()), leaf.data() + 72 + 32);
    EXPECT_EQ(keys->decodeFence(leaf.data(), BTreeNode::leafLowerFence(leaf.data())), keys->decodeTuple(lower.data()));
    EXPECT_EQ(keys->decodeFence(leaf.data(), BTreeNode::leafUpperFence(leaf.data())), keys->decodeTuple(upper.data()));
    EXPECT_EQ(keys->checkNode(leaf.data(), slotPageSize), "") << keys->formatNode(leaf.data());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
