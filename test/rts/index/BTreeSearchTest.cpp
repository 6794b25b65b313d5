/*
 * Checks the binary searches over B-tree leaf and inner nodes against a plain linear count over
 * the same keys in decoded form. SearchNodes holds one set of entries in both kinds of node, and
 * its check sends a probe through the kernels as a tuple, as a stored key and as a record, which
 * must all give the same bounds. The test keys carry a counter of comparison calls that the
 * kernels share, so it has to go back to zero before a search whose cost is checked. Further tests
 * cover flag bits, shared prefixes, long strings and headers that do not match their page.
 */
#include "rts/index/BTreeSearch.hpp"
#include "rts/index/BTreeTestSupport.hpp"
#include <gtest/gtest.h>
#include <bit>
#include <random>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace btreesearchtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::btreetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The page size of the tests
constexpr uint64_t searchPageSize = 65536;
//---------------------------------------------------------------------------
/// A string key value: long enough for the heap when long is set
TestValue text(int value, bool isLong) {
    // The offset keeps the numbers used here at four digits, so their order as text is their order
    // as numbers: -1 gives 1999, which sorts before 2000. Bare numbers would put 10 before 9.
    string result = to_string(2000 + value);
    // The suffix comes after four digits that already differ between values, so it changes the
    // length and not the order.
    if (isLong) result += string(20, 'x');
    return result;
}
//---------------------------------------------------------------------------
/// A leaf and an inner node holding the same keys, with the fences given,
/// and a third page holding probe keys as fences
struct SearchNodes {
    /// The keys
    const TestKeys& keys;
    /// The pages
    TestPage leaf, inner, other;
    /// The keys held, decoded
    vector<DecodedKey> held;

    /// Constructor
    SearchNodes(const TestKeys& keys, const vector<TestKey>& entries, const TestKey* lower = nullptr, const TestKey* upper = nullptr) : keys(keys) {
        // Both nodes get the same entries, so one expected position fits the leaf and the inner
        // node. Callers pass them in key order, without which a binary search and a linear count
        // need not agree.
        buildLeaf(keys.description(), leaf.data(), searchPageSize, entries, lower, upper);
        buildInner(keys.description(), inner.data(), searchPageSize, 1, entries, {}, lower, upper);
        BTreeNode::formatLeafNode(keys.description(), other.data(), searchPageSize);
        // Decoded from the input and not read back from the pages, so the expected results do not
        // depend on the node layout.
        for (auto& entry : entries) held.push_back(keys.decodeTuple(entry.data()));
    }

    /// Checks every kernel for a probe and an ignored suffix against the
    /// decoded keys, and their comparison counts
    void check(const TestKey& probe, uint32_t ignoredSuffix) {
        auto& description = keys.description();
        // n includes the tid word, so keys of two columns have n = 3. The prefix counts the
        // leading attributes that the slots leave out because the fences share them.
        uint32_t n = description.attributeCount, prefix = BTreeNode::header(leaf.data()).prefixLength, count = static_cast<uint32_t>(held.size());
        SCOPED_TRACE(formatKey(keys.decodeTuple(probe.data())) + " ignoring " + to_string(ignoredSuffix));
        // True when prefix and ignored suffix together cover the key, so that all entries count as
        // equal to the probe. With n = 3 and a prefix of 1 this starts at an ignored suffix of 2.
        bool nothing = ignoredSuffix >= n - prefix;
        DecodedKey decoded = keys.decodeTuple(probe.data());
        // These become the lower and the upper bound. Take seven entries of the two-column case
        // and probe 5 with two attributes ignored: only the first column, 1, is compared, entries
        // 3 to 5 share it, and the bounds are 3 and 6.
        uint32_t before = 0, notAfter = 0;
        for (auto& key : held) {
            int c = nothing ? 0 : keys.compare(key, decoded, n - ignoredSuffix);
            before += c < 0;
            notAfter += c <= 0;
        }
        if (nothing) before = 0;
        // The cost may depend on the count alone, not on where the probe lands: 1 entry takes 1
        // comparison, 7 take 3, 8 take 4 and 17 take 5. An empty node or a key with nothing left
        // to compare takes none.
        uint64_t expectedComparisons = (nothing || !count) ? 0 : std::bit_width(count);
        auto counted = [&](auto&& search, uint32_t expected, const char* name) {
            keys.comparisons = 0;
            EXPECT_EQ(search(), expected) << name;
            EXPECT_EQ(keys.comparisons.load(), expectedComparisons) << name;
        };
        counted([&] { return BTreeSearch::innerLowerBoundTuple(description, inner.data(), searchPageSize, probe.data(), ignoredSuffix); }, before, "innerLowerBoundTuple");
        counted([&] { return BTreeSearch::innerUpperBoundTuple(description, inner.data(), searchPageSize, probe.data(), ignoredSuffix); }, notAfter, "innerUpperBoundTuple");
        // The probe as the fence of another node, its strings in that node's heap
        BTreeNode::formatLeafNode(description, other.data(), searchPageSize);
        writeFence(description, other.data(), BTreeNode::leafLowerFence(other.data()), probe);
        // The stored key names the bounds of its own page next to the fence address, because a
        // long string must be resolved in the page that holds it, which here is not the searched
        // one.
        BTreeStoredKey stored{other.data(), other.data() + searchPageSize, BTreeNode::leafLowerFence(other.data()), 0};
        counted([&] { return BTreeSearch::innerLowerBoundStored(description, inner.data(), searchPageSize, stored, ignoredSuffix); }, before, "innerLowerBoundStored");
        counted([&] { return BTreeSearch::innerUpperBoundStored(description, inner.data(), searchPageSize, stored, ignoredSuffix); }, notAfter, "innerUpperBoundStored");
        // The probe in record form, whole and from the node's prefix on
        for (uint32_t keyFirst : {0u, prefix}) {
            // A record that starts at the prefix lacks the attributes the node does not store
            // either. keyFirst tells the kernel where the record begins; with a prefix of 0 both
            // rounds are the same.
            auto record = encodeRecord(description, probe.data(), keyFirst);
            auto* key = reinterpret_cast<const std::byte*>(record.data());
            counted([&] { return BTreeSearch::innerUpperBoundRecord(description, inner.data(), searchPageSize, key, keyFirst, ignoredSuffix); }, notAfter, "innerUpperBoundRecord");
            counted([&] { return BTreeSearch::leafLowerBoundRecord(description, leaf.data(), searchPageSize, key, keyFirst, ignoredSuffix); }, before, "leafLowerBoundRecord");
        }
        keys.comparisons = 0;
        // The position must be the same lower bound, but the number of comparisons is left open
        // here, except that it must be zero when no attribute remains.
        EXPECT_EQ(BTreeSearch::searchLeafTuple(description, leaf.data(), searchPageSize, probe.data(), ignoredSuffix), before) << "searchLeafTuple";
        if (nothing) {
            EXPECT_EQ(keys.comparisons.load(), 0u) << "searchLeafTuple";
        }
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(BTreeSearchTest, BoundsMatchTheKeyOrderForEveryCount) {
    struct Case {
        const char* name;
        unique_ptr<TestKeys> keys;
        // Column values of key i (tid words are i * 2 + 2)
        TestValue (*value)(int, int);
    };
    // Values must rise in key order with i, from -1 up to the count. The int32 values fall (0,
    // -10, -20), which fits a descending column. With two columns, key 5 is (1, 2) and probe -1 is
    // (0, -1), since division truncates toward zero, and that is still below key 0 at (0, 0).
    Case cases[] = {
        {"int64", TestKeys::int64Keys(), [](int i, int) -> TestValue { return int64_t(i * 10); }},
        {"int32, unaligned tid word", make_unique<TestKeys>(vector<TestColumn>{{TestColumnType::Int32, false, true}}), [](int i, int) -> TestValue { return int64_t(-i * 10); }},
        {"string", TestKeys::stringKeys(), [](int i, int) -> TestValue { return text(i, i % 2); }},
        {"two columns", TestKeys::twoColumnKeys(), [](int i, int column) -> TestValue { return column ? TestValue(int64_t(i % 3)) : TestValue(int64_t(i / 3)); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& keys = *c.keys;
        uint32_t columns = static_cast<uint32_t>(keys.keyColumns().size());
        auto makeKey = [&](int i, uint64_t tid) {
            vector<TestValue> values;
            for (uint32_t column = 0; column < columns; ++column) values.push_back(c.value(i, column));
            return keys.key(values, tid);
        };
        // Several counts lie next to a power of two, where the expected cost steps up: 3
        // comparisons for 7 entries, 4 for 8 and 9.
        for (uint32_t count : {0u, 1u, 2u, 3u, 7u, 8u, 9u, 17u}) {
            SCOPED_TRACE("count " + to_string(count));
            vector<TestKey> entries;
            // Entries take even tid words, which leaves the odd ones to probes. Entry 3 has 8: a
            // probe with 7 gets the bounds 3 and 3, one with 8 gets 3 and 4, and one with 7 that
            // ignores the tid word gets 3 and 4 again.
            for (uint32_t i = 0; i < count; ++i) entries.push_back(makeKey(static_cast<int>(i), i * 2 + 2));
            SearchNodes nodes(keys, entries);
            ASSERT_EQ(keys.checkNode(nodes.leaf.data(), searchPageSize), "");
            ASSERT_EQ(keys.checkNode(nodes.inner.data(), searchPageSize), "");
            // Probes: below all, each key (equal, and with a tid between), above all
            for (int i = -1; i <= static_cast<int>(count); ++i)
                for (uint64_t tid : {uint64_t(i * 2 + 1), uint64_t(i * 2 + 2)})
                    for (uint32_t ignoredSuffix = 0; ignoredSuffix <= keys.description().attributeCount; ++ignoredSuffix) nodes.check(makeKey(i, tid), ignoredSuffix);
        }
    }
}
//---------------------------------------------------------------------------
TEST(BTreeSearchTest, SeparatorEqualToTheKeyChoosesTheChildByBound) {
    auto keys = TestKeys::int64Keys();
    vector<TestKey> separators;
    // All separators share the tid word 7, so a probe can equal one in full or differ from it in
    // the tid word alone.
    for (int64_t i = 0; i < 5; ++i) separators.push_back(keys->key({i * 10}, 7));
    TestPage inner;
    buildInner(keys->description(), inner.data(), searchPageSize, 1, separators);
    for (uint32_t i = 0; i < 5; ++i) {
        TestKey probe = keys->key({int64_t(i * 10)}, 7);
        // For value 20 the upper bound is 3 and the lower bound 2. Read as child positions, the
        // first lies right of the equal separator and the second left of it.
        EXPECT_EQ(BTreeSearch::innerUpperBoundTuple(keys->description(), inner.data(), searchPageSize, probe.data(), 0), i + 1);
        EXPECT_EQ(BTreeSearch::innerLowerBoundTuple(keys->description(), inner.data(), searchPageSize, probe.data(), 0), i);
        // Without the tid word the key matches every tid of its value
        TestKey other = keys->key({int64_t(i * 10)}, 99);
        EXPECT_EQ(BTreeSearch::innerLowerBoundTuple(keys->description(), inner.data(), searchPageSize, other.data(), 1), i);
        // Here the tid word counts: 7 is below 99, so separator i lies before the probe although
        // their values agree.
        EXPECT_EQ(BTreeSearch::innerUpperBoundTuple(keys->description(), inner.data(), searchPageSize, other.data(), 0), i + 1);
    }
}
//---------------------------------------------------------------------------
TEST(BTreeSearchTest, FlagBitsTakeNoPartInTheOrder) {
    auto keys = TestKeys::twoColumnKeys();
    vector<TestKey> entries;
    for (int64_t i = 0; i < 6; ++i) entries.push_back(keys->key({int64_t(1), i}, 100 + i));
    TestPage leaf;
    buildLeaf(keys->description(), leaf.data(), searchPageSize, entries);
    // Flag the stored entries, and search with flagged probes
    for (uint32_t i = 0; i < 6; ++i) BTreeNode::tidWordOf(keys->description(), leaf.data(), BTreeNode::leafEntry(leaf.data(), i)) |= BTreeNode::insertedInEpochFlag;
    for (uint64_t flags : {BTreeNode::removedFlag, BTreeNode::markedFlag | BTreeNode::removedInEpochFlag, BTreeNode::insertedInEpochFlag}) {
        TestKey probe = keys->key({int64_t(1), int64_t(3)}, 103 | flags);
        // Entry 3 ties with the probe on both columns, so the tid words decide. If flags took
        // part, entry 3 could count as smaller and the result would be 4.
        EXPECT_EQ(BTreeSearch::searchLeafTuple(keys->description(), leaf.data(), searchPageSize, probe.data(), 0), 3u);
        auto record = encodeRecord(keys->description(), probe.data(), 0);
        EXPECT_EQ(BTreeSearch::leafLowerBoundRecord(keys->description(), leaf.data(), searchPageSize, reinterpret_cast<const std::byte*>(record.data()), 0, 0), 3u);
        // A lower bound of 3 would also come out if entry 3 compared greater than the probe, so
        // the comparison itself must give 0.
        EXPECT_EQ(BTreeSearch::compareTuple(keys->description(), 0, 0, leaf.data(), leaf.data() + searchPageSize, BTreeNode::leafEntry(leaf.data(), 3), probe.data()), 0);
    }
}
//---------------------------------------------------------------------------
TEST(BTreeSearchTest, SearchesNodesWithASharedPrefix) {
    // Fences (7, 1) and (7, 50) share the first column: slots store the second column and the tid word
    auto keys = TestKeys::twoColumnKeys();
    TestKey lower = keys->key({int64_t(7), int64_t(1)}, 1), upper = keys->key({int64_t(7), int64_t(50)}, 1);
    vector<TestKey> entries;
    // The entries run from (7, 2) in steps of 4 to (7, 42), inside both fences. Their first column
    // has to be 7, because the slots do not keep it.
    for (int64_t i = 0; i < 11; ++i) entries.push_back(keys->key({int64_t(7), i * 4 + 2}, 5));
    SearchNodes nodes(*keys, entries, &lower, &upper);
    // The checks below adapt to the prefix they find and would pass without one, so the prefix is
    // asserted first.
    ASSERT_EQ(BTreeNode::header(nodes.leaf.data()).prefixLength, 1u);
    ASSERT_EQ(BTreeNode::header(nodes.inner.data()).prefixLength, 1u);
    ASSERT_EQ(BTreeNode::header(nodes.leaf.data()).slotKeySize, 24u);
    ASSERT_EQ(keys->checkNode(nodes.leaf.data(), searchPageSize), "");
    ASSERT_EQ(keys->checkNode(nodes.inner.data(), searchPageSize), "");
    // Probe 10 equals entry 2 and gives the bounds 2 and 3, while 13 falls between 10 and 14 and
    // gives 3 and 3. From an ignored suffix of 2 on, nothing is left and the bounds are 0 and 11.
    for (int64_t value = 1; value < 50; value += 3)
        for (uint32_t ignoredSuffix = 0; ignoredSuffix <= 3; ++ignoredSuffix) nodes.check(keys->key({int64_t(7), value}, 5), ignoredSuffix);
    // A null in the second column still agrees with the prefix, so the null is what the slots have
    // to order.
    nodes.check(keys->key({int64_t(7), TestValue{}}, 5), 0);
}
//---------------------------------------------------------------------------
TEST(BTreeSearchTest, ResolvesLongStringsInTheirOwnAreas) {
    // Long strings in the searched node, in another node and in records
    auto keys = TestKeys::stringKeys();
    mt19937 random(42);
    vector<string> values;
    // The appended index makes the values distinct even when letter and length repeat. Lengths run
    // from 1 to 31, which mixes short and long strings in one node.
    for (int i = 0; i < 40; ++i) values.push_back(string(random() % 30, 'a' + random() % 3) + to_string(i));
    sort(values.begin(), values.end());
    vector<TestKey> entries;
    for (auto& value : values) entries.push_back(keys->key({value}, 1));
    entries.push_back(keys->key({TestValue{}}, 1));
    SearchNodes nodes(*keys, entries);
    ASSERT_EQ(keys->checkNode(nodes.leaf.data(), searchPageSize), "");
    for (int i = 0; i < 60; ++i) {
        // Held strings end in a digit and probes have none, so a probe never equals an entry and
        // its two bounds coincide. Length 0 gives the empty string, which sorts before them all.
        string probe = string(random() % 30, 'a' + random() % 3);
        nodes.check(keys->key({probe}, 1), 0);
        nodes.check(keys->key({probe}, 1), 1);
    }
    nodes.check(keys->key({TestValue{}}, 0), 0);
    // With the tid word ignored, the probe ties with the null entry at position 40, whose tid word
    // is 1, so the bounds are 40 and 41.
    nodes.check(keys->key({TestValue{}}, 2), 1);
}
//---------------------------------------------------------------------------
TEST(BTreeSearchTest, ComparisonsWithNothingLeftCallNoFunction) {
    auto keys = TestKeys::twoColumnKeys();
    auto& description = keys->description();
    TestKey a = keys->key({int64_t(1), int64_t(2)}, 3), b = keys->key({int64_t(1), int64_t(5)}, 3);
    keys->comparisons = 0;
    EXPECT_EQ(BTreeSearch::compareKeys(description, 3, a.data(), b.data()), 0);
    // The numbers 2 and 1 take up the three attributes between them, so no attribute remains to
    // compare.
    EXPECT_EQ(BTreeSearch::compareTuple(description, 2, 1, a.data(), a.data() + 64, a.data() + 16, b.data()), 0);
    EXPECT_EQ(keys->comparisons.load(), 0u);
    // With nothing ignored, the second columns 2 and 5 decide. Ignoring two attributes leaves the
    // equal first columns, and ignoring one with the keys swapped turns the sign around.
    EXPECT_LT(BTreeSearch::compareKeys(description, 0, a.data(), b.data()), 0);
    EXPECT_EQ(BTreeSearch::compareKeys(description, 2, a.data(), b.data()), 0);
    EXPECT_GT(BTreeSearch::compareKeys(description, 1, b.data(), a.data()), 0);
    // One call per key comparison, however many attributes it covers; the two comparisons with
    // nothing left added none.
    EXPECT_EQ(keys->comparisons.load(), 3u);
}
//---------------------------------------------------------------------------
TEST(BTreeSearchTest, HeadersThatDoNotFitThePageGiveNoComparison) {
    // What an optimistic reader may see of a page that changes under it
    auto keys = TestKeys::twoColumnKeys();
    auto& description = keys->description();
    vector<TestKey> entries;
    for (int64_t i = 0; i < 5; ++i) entries.push_back(keys->key({i, i}, 1));
    struct Case {
        const char* name;
        void (*corrupt)(BTreeNodeHeader&);
    };
    // Each case breaks one header field and leaves the entries alone. A count of 5000, for
    // example, would need 120000 bytes at 24 bytes a slot, more than the page of 65536 has.
    Case cases[] = {
        {"prefix beyond the attributes", [](BTreeNodeHeader& head) { head.prefixLength = 3; }},
        {"count beyond the page", [](BTreeNodeHeader& head) { head.count = 5000; }},
        {"fence size of other keys", [](BTreeNodeHeader& head) { head.fenceSize = 8; }},
        {"slot size of another prefix", [](BTreeNodeHeader& head) { head.slotKeySize = 16; }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so that the damage of one does not reach the next.
        SearchNodes nodes(*keys, entries);
        c.corrupt(BTreeNode::header(nodes.leaf.data()));
        c.corrupt(BTreeNode::header(nodes.inner.data()));
        TestKey probe = keys->key({int64_t(2), int64_t(2)}, 1);
        auto record = encodeRecord(description, probe.data(), 0);
        auto* recordKey = reinterpret_cast<const std::byte*>(record.data());
        // The key itself is intact and bounded by its record, so only the node's header can be the
        // reason for a result of 0.
        BTreeStoredKey stored{recordKey, recordKey + record.size() * 8, recordKey, 0};
        keys->comparisons = 0;
        // On an intact node this probe equals entry 2 and would give the bounds 2 and 3, so 0
        // shows that the search gave up and not that it found a position.
        EXPECT_EQ(BTreeSearch::innerLowerBoundTuple(description, nodes.inner.data(), searchPageSize, probe.data(), 0), 0u);
        EXPECT_EQ(BTreeSearch::innerUpperBoundTuple(description, nodes.inner.data(), searchPageSize, probe.data(), 0), 0u);
        EXPECT_EQ(BTreeSearch::innerLowerBoundStored(description, nodes.inner.data(), searchPageSize, stored, 0), 0u);
        EXPECT_EQ(BTreeSearch::innerUpperBoundStored(description, nodes.inner.data(), searchPageSize, stored, 0), 0u);
        EXPECT_EQ(BTreeSearch::innerUpperBoundRecord(description, nodes.inner.data(), searchPageSize, recordKey, 0, 0), 0u);
        EXPECT_EQ(BTreeSearch::leafLowerBoundRecord(description, nodes.leaf.data(), searchPageSize, recordKey, 0, 0), 0u);
        EXPECT_EQ(BTreeSearch::searchLeafTuple(description, nodes.leaf.data(), searchPageSize, probe.data(), 0), 0u);
        EXPECT_EQ(keys->comparisons.load(), 0u);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
