/*
 * Takes index keys through the three forms they have: a tuple with its strings outside the key, a
 * record with the string bytes appended, and a node entry whose long strings lie in the page heap.
 * Each conversion writes into a buffer or page, and the result is decoded and compared with the
 * decoded source key. Buffers start out full of a garbage byte, so bytes that a conversion fails
 * to write are noticed. Further tests cover nodes that leave out a shared key prefix, NULL
 * strings, the raw copy of the fixed part and the attribute widths.
 */
#include "rts/index/BTreeKeyCopy.hpp"
#include "rts/index/BTreeTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace btreekeycopytest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::btreetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The page size of the tests
constexpr uint64_t copyPageSize = 65536;
//---------------------------------------------------------------------------
/// A buffer filled with a garbage byte, 8-byte aligned
vector<uint64_t> garbage(uint64_t bytes) { return vector<uint64_t>((bytes + 7) / 8, 0xa5a5a5a5a5a5a5a5ull); }
//---------------------------------------------------------------------------
/// A decoded key with the flags of its tid word cleared
DecodedKey withoutFlags(DecodedKey key) {
    // The key is taken by value, so the caller's copy keeps its flags. A tid of 3 | markedFlag
    // comes back as 3.
    key.tid &= BTreeNode::tidMask;
    return key;
}
//---------------------------------------------------------------------------
/// The test descriptions with keys of every kind of value they hold
struct CopyCase {
    /// The name
    const char* name;
    /// The description
    unique_ptr<TestKeys> keys;
    /// Column values of the keys
    vector<vector<TestValue>> values;
    /// The long string bytes of each key
    vector<uint64_t> stringBytes;
};
//---------------------------------------------------------------------------
/// The cases
vector<CopyCase> copyCases() {
    // CopyCase owns its keys through a unique_ptr and cannot be copied, which rules out filling
    // the vector from an initializer list. The cases are moved in one by one.
    vector<CopyCase> cases;
    cases.push_back({"int64", TestKeys::int64Keys(), {{int64_t(-5)}, {int64_t(1) << 40}}, {0, 0}});
    // The lengths 12 and 13 lie on both sides of the inline limit: up to 12 bytes a string adds
    // nothing behind the key, from 13 on it adds its full length. The empty string and NULL add
    // nothing either.
    cases.push_back({"string", TestKeys::stringKeys(), {{string("")}, {string(12, 'a')}, {string(13, 'b')}, {string(300, 'c')}, {TestValue{}}}, {0, 0, 13, 300, 0}});
    cases.push_back({"two columns", TestKeys::twoColumnKeys(), {{int64_t(3), int64_t(-4)}, {int64_t(3), TestValue{}}}, {0, 0}});
    // Long strings add up across columns: 20 + 14 = 34 for the first key. The second has a NULL
    // and a 5-byte string, so 0, and the third counts only its 40-byte string, not the 4-byte one.
    cases.push_back({"int32 and strings", make_unique<TestKeys>(vector<TestColumn>{{TestColumnType::Int32}, {TestColumnType::String, true}, {TestColumnType::Int32, true}, {TestColumnType::String}}),
                     {{int64_t(-7), string(20, 'x'), int64_t(9), string(14, 'y')}, {int64_t(7), TestValue{}, TestValue{}, string(5, 'z')}, {int64_t(0), string(4, 'q'), int64_t(1), string(40, 'w')}},
                     {34, 0, 40}});
    return cases;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(BTreeKeyCopyTest, KeysSurviveEveryConversion) {
    for (auto& c : copyCases()) {
        SCOPED_TRACE(c.name);
        auto& keys = *c.keys;
        auto& description = keys.description();
        uint32_t n = description.attributeCount;
        for (size_t k = 0; k < c.values.size(); ++k) {
            SCOPED_TRACE("key " + to_string(k));
            // The tid word has a high bit set besides the tuple id, so the comparisons also show
            // whether a conversion keeps the flags.
            uint64_t tid = 0x2000000000000123ull;
            TestKey tuple = keys.key(c.values[k], tid);
            DecodedKey expected = keys.decodeTuple(tuple.data());
            EXPECT_EQ(BTreeKeyCopy::tupleKeyStringBytes(description, tuple.data(), 0), c.stringBytes[k]);
            // first is the number of leading attributes the record leaves out. For the first key
            // of the four-column case the string bytes are 34 from attribute 0 or 1, and 14 from
            // attribute 2 or 3, once the 20-byte string is left out.
            for (uint32_t first = 0; first < n; ++first) {
                SCOPED_TRACE("first attribute " + to_string(first));
                // Tuple form to record form
                uint64_t strings = BTreeKeyCopy::tupleKeyStringBytes(description, tuple.data(), first);
                // A record takes the fixed stride for its attributes plus the long string bytes.
                // The encoder must return exactly this sum, and the length read back from the
                // stored bytes must agree.
                auto record = garbage(description.entryStride(first) + strings);
                auto* recordBytes = reinterpret_cast<std::byte*>(record.data());
                EXPECT_EQ(BTreeKeyCopy::encodeTupleKey(description, {recordBytes, first}, tuple.data()), description.entryStride(first) + strings);
                EXPECT_EQ(BTreeKeyCopy::storedKeyStringBytes(description, recordBytes, first, first), strings);
                EXPECT_EQ(BTreeKeyCopy::storedKeyLength(description, recordBytes, first), description.entryStride(first) + strings);
                // The record lacks the attributes before first, so the source tuple supplies them
                // for the comparison with the whole key.
                EXPECT_EQ(keys.decodeRecord(recordBytes, first, tuple.data()), expected);
                // The key part ends at keySize less the offset of the first attribute kept, and
                // the rest of the stride is padding. It has to be written as zero, or the garbage
                // of the buffer would end up in stored records.
                for (uint64_t i = description.keySize - description.attributes[first].offset; i < description.entryStride(first); ++i) EXPECT_EQ(recordBytes[i], std::byte(0)) << "padding byte " << i;
                // Record form into a fence of a node, then out into a tuple
                TestPage page;
                BTreeNode::formatLeafNode(description, page.data(), copyPageSize);
                std::byte* fence = BTreeNode::leafLowerFence(page.data());
                // A fence holds a whole key, so only the record that starts at attribute 0 can be
                // decoded into it.
                if (!first) {
                    BTreeKeyCopy::decodeStoredKey(description, {page.data(), fence, 0}, recordBytes, 0);
                    // The heap grows down from the end of the page: a 300-byte string moves
                    // heapStart from 65536 to 65236, while short strings and NULL leave it at the
                    // page size.
                    EXPECT_EQ(BTreeNode::header(page.data()).heapStart, copyPageSize - c.stringBytes[k]);
                    EXPECT_EQ(BTreeNode::header(page.data()).heapUsed, c.stringBytes[k]);
                    EXPECT_EQ(keys.decodeFence(page.data(), fence), expected);
                    // The view pairs the fence with its page, because long string bytes can only
                    // be found through that page's heap.
                    BTreeNodeKeyView view = BTreeNodeKeyView::ofFence(page.data(), fence);
                    EXPECT_EQ(BTreeKeyCopy::nodeKeyStringBytes(description, 0, view), c.stringBytes[k]);
                    auto materialised = garbage(description.fullStride() + c.stringBytes[k]);
                    auto* materialisedBytes = reinterpret_cast<std::byte*>(materialised.data());
                    EXPECT_EQ(BTreeKeyCopy::materialiseNodeKey(description, materialisedBytes, view), description.fullStride() + c.stringBytes[k]);
                    EXPECT_EQ(keys.decodeTuple(materialisedBytes), expected);
                    // Node form back to record form, flags cleared
                    auto extracted = garbage(description.entryStride(first) + strings);
                    // The final true asks for the flags to be cleared, so the expected key is
                    // compared without them. The length is that of the record encoded from the
                    // tuple.
                    EXPECT_EQ(BTreeKeyCopy::extractNodeKey(description, {reinterpret_cast<std::byte*>(extracted.data()), 0}, view, true), description.entryStride(0) + strings);
                    EXPECT_EQ(keys.decodeRecord(reinterpret_cast<std::byte*>(extracted.data()), 0), withoutFlags(expected));
                }
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST(BTreeKeyCopyTest, SlotsOfAPrefixedNodeCopyFromTheirFirstAttribute) {
    // Fences ('k...', 1) and ('k...', 9) share a long string: slots hold the int column and the tid word
    auto keys = make_unique<TestKeys>(vector<TestColumn>{{TestColumnType::String}, {TestColumnType::Int64}});
    auto& description = keys->description();
    // 25 bytes is above the inline limit, so each stored copy of the string shows up in heapUsed.
    string shared(25, 'k');
    TestKey lower = keys->key({shared, int64_t(1)}, 1), upper = keys->key({shared, int64_t(9)}, 1);
    vector<TestKey> entries;
    entries.push_back(keys->key({shared, int64_t(2)}, 4));
    // The flag on this entry lets the copies below show whether they keep or clear it.
    entries.push_back(keys->key({shared, int64_t(5)}, 3 | BTreeNode::markedFlag));
    TestPage leaf;
    buildLeaf(description, leaf.data(), copyPageSize, entries, &lower, &upper);
    ASSERT_EQ(BTreeNode::header(leaf.data()).prefixLength, 1u);
    ASSERT_EQ(BTreeNode::header(leaf.data()).heapUsed, 50u) << "only the fences hold the shared string";
    // Entry 1 carries the mark flag, so the header's count is set to match before the node is
    // checked.
    BTreeNode::header(leaf.data()).markedCount = 1;
    ASSERT_EQ(keys->checkNode(leaf.data(), copyPageSize), "");
    BTreeNodeKeyView view = BTreeNodeKeyView::ofSlot(leaf.data(), BTreeNode::leafEntry(leaf.data(), 1));
    // Counted from attribute 0 the key includes the string that only the fences hold, hence 25.
    // From attribute 1 just the integer and the tid word remain, hence 0.
    EXPECT_EQ(BTreeKeyCopy::nodeKeyStringBytes(description, 0, view), 25u);
    EXPECT_EQ(BTreeKeyCopy::nodeKeyStringBytes(description, 1, view), 0u);
    // Materialised: the prefix from the lower fence
    auto buffer = garbage(description.fullStride() + 25);
    BTreeKeyCopy::materialiseNodeKey(description, reinterpret_cast<std::byte*>(buffer.data()), view);
    EXPECT_EQ(keys->decodeTuple(reinterpret_cast<std::byte*>(buffer.data())), keys->decodeTuple(entries[1].data()));
    // Into a slot of an unprefixed node: the whole key, its string placed in that heap
    TestPage other;
    BTreeNode::formatLeafNode(description, other.data(), copyPageSize);
    // Starting at attribute 0 pulls the string out of the source's fence into the target's own
    // heap, so the new entry does not depend on the source page. The false keeps the mark flag.
    BTreeKeyCopy::copyNodeKey(description, {other.data(), BTreeNode::leafEntry(other.data(), 0), 0}, view, false);
    // The copy writes the slot and its string but does not register an entry, so both header
    // counts are set by hand.
    BTreeNode::header(other.data()).count = 1;
    BTreeNode::header(other.data()).markedCount = 1;
    EXPECT_EQ(BTreeNode::header(other.data()).heapUsed, 25u);
    EXPECT_EQ(keys->decodeSlot(other.data(), 0), keys->decodeTuple(entries[1].data()));
    // As a separator (flags cleared) into another prefixed node, and as a fence
    TestPage inner;
    buildInner(description, inner.data(), copyPageSize, 1, {}, {}, &lower, &upper);
    uint32_t usedBefore = BTreeNode::header(inner.data()).heapUsed;
    // The target starts at attribute 1 because its fences already hold the shared string. A
    // growing heapUsed would mean the prefix was stored again.
    BTreeKeyCopy::copyNodeKey(description, {inner.data(), BTreeNode::innerKey(inner.data(), 0), 1}, view, true);
    EXPECT_EQ(BTreeNode::header(inner.data()).heapUsed, usedBefore);
    EXPECT_EQ(BTreeNode::tidWordOf(description, inner.data(), BTreeNode::innerKey(inner.data(), 0)), 3u);
    TestPage fenced;
    BTreeNode::formatLeafNode(description, fenced.data(), copyPageSize);
    // Fences keep the whole key, so here the string is copied along, which puts heapStart at 65536
    // - 25 = 65511.
    BTreeKeyCopy::copyNodeKey(description, {fenced.data(), BTreeNode::leafUpperFence(fenced.data()), 0}, view, true);
    EXPECT_EQ(keys->decodeFence(fenced.data(), BTreeNode::leafUpperFence(fenced.data())), withoutFlags(keys->decodeTuple(entries[1].data())));
    EXPECT_EQ(BTreeNode::header(fenced.data()).heapStart, copyPageSize - 25);
    // A record of the slot from attribute 1 decodes into the prefixed leaf
    auto record = garbage(description.entryStride(1));
    EXPECT_EQ(BTreeKeyCopy::extractNodeKey(description, {reinterpret_cast<std::byte*>(record.data()), 1}, view, false), description.entryStride(1));
    // Any key between the two fences has the same first column, so the lower fence key can supply
    // it when the shortened record is decoded.
    EXPECT_EQ(keys->decodeRecord(reinterpret_cast<std::byte*>(record.data()), 1, lower.data()), keys->decodeTuple(entries[1].data()));
}
//---------------------------------------------------------------------------
TEST(BTreeKeyCopyTest, NullStringsBecomeZeroBytes) {
    auto keys = TestKeys::stringKeys();
    auto& description = keys->description();
    TestKey key = keys->key({TestValue{}}, 9);
    // Bytes of a long string behind the NULL bit must not be read
    uint64_t stale[2] = {40, 0x10};
    // Overwrites the 16 bytes of the string value while the NULL bit, which lies outside them,
    // stays set. Code that looked at the value before the bit would count or copy string bytes,
    // and the results below rule that out.
    memcpy(key.data(), stale, 16);
    EXPECT_EQ(BTreeKeyCopy::tupleKeyStringBytes(description, key.data(), 0), 0u);
    auto record = garbage(description.fullStride());
    EXPECT_EQ(BTreeKeyCopy::encodeTupleKey(description, {reinterpret_cast<std::byte*>(record.data()), 0}, key.data()), description.fullStride());
    // A NULL string is stored as two zero words and not with its leftover bytes, so equal keys
    // give equal records.
    EXPECT_EQ(record[0], 0u);
    EXPECT_EQ(record[1], 0u);
    TestPage page;
    BTreeNode::formatLeafNode(description, page.data(), copyPageSize);
    std::byte* slot = BTreeNode::leafEntry(page.data(), 0);
    // The slot is filled with a nonzero byte, so the zero words expected below must really have
    // been written by the decoding.
    memset(slot, 0x5a, description.fullStride());
    BTreeKeyCopy::decodeStoredKey(description, {page.data(), slot, 0}, reinterpret_cast<std::byte*>(record.data()), 0);
    EXPECT_EQ(BTreeNode::header(page.data()).heapStart, copyPageSize);
    uint64_t words[2];
    memcpy(words, slot, 16);
    // The bitwise or is zero only if both words are zero.
    EXPECT_EQ(words[0] | words[1], 0u);
    EXPECT_EQ(keys->decodeSlot(page.data(), 0), keys->decodeTuple(key.data()));
}
//---------------------------------------------------------------------------
TEST(BTreeKeyCopyTest, CopiesTheFixedPartAsItIs) {
    auto keys = TestKeys::stringKeys();
    auto& description = keys->description();
    TestKey key = keys->key({string(30, 'r')}, 0xf000000000000001ull);
    // The extra 8 bytes lie behind the fixed part and must keep the garbage value, which catches a
    // copy that runs too far.
    auto copy = garbage(description.fullStride() + 8);
    BTreeKeyCopy::copyFixedPart(description, reinterpret_cast<std::byte*>(copy.data()), key.data());
    // The bytes are equal, so the copy refers to the same string as the key and the string is not
    // duplicated. The key has to outlive the copy.
    EXPECT_EQ(memcmp(copy.data(), key.data(), description.fullStride()), 0);
    EXPECT_EQ(copy.back(), 0xa5a5a5a5a5a5a5a5ull);
    // The flag bits at the top of the tid word come through unmasked, unlike in the copies that
    // clear them.
    EXPECT_EQ(keys->decodeTuple(reinterpret_cast<std::byte*>(copy.data())).tid, 0xf000000000000001ull);
}
//---------------------------------------------------------------------------
TEST(BTreeKeyCopyTest, AttributeWidthsFollowTheKinds) {
    // The index is the kind. Kinds 6 to 11 repeat the widths of kinds 0 to 5, and the last two
    // have width 0. The loop bound must equal the number of widths listed.
    uint32_t widths[] = {1, 2, 4, 8, 16, 16, 1, 2, 4, 8, 16, 16, 0, 0};
    for (uint32_t kind = 0; kind < 14; ++kind) EXPECT_EQ(BTreeKeyCopy::attributeWidth(kind), widths[kind]) << kind;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
