/*
 * Tests a hash index that maps names to values, together with its JSON form. Each distinct name
 * owns one bucket, and its further values hang in a chain behind that bucket. The helpers in the
 * unnamed namespace turn chains and iteration into plain vectors and check where entries sit, so
 * the tests can compare whole orders. A small struct with its own read and write functions stands
 * in for values that are JSON objects. The last test reads one index from several threads through
 * const references.
 */
#include "rts/database/NameIndex.hpp"
#include "rts/database/SlotArray.hpp"
#include "infra/util/JSONDocument.hpp"
#include "infra/util/JSONSerializer.hpp"
#include "infra/util/JSONTestSupport.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <bit>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace talvo::test {
/// A 64-bit value with an object form, as the catalog's table object ids
struct KindAndIndex {
    uint32_t kind = 0;
    uint32_t index = 0;
    // Lets the object-form test compare whole vectors of values after a round trip.
    bool operator==(const KindAndIndex&) const = default;
};
// Has the untyped signature that the index calls for each value, so the field pointer must point
// to a KindAndIndex. Both numbers are narrowed to 32 bits by the casts.
void readKindAndIndex(void* /*readContext*/, const JSONValue& value, void* field) {
    auto& object = value.asObject();
    *static_cast<KindAndIndex*>(field) = {static_cast<uint32_t>(object.getUnsigned("kind")), static_cast<uint32_t>(object.getUnsigned("index"))};
}
// Counterpart of the read function, with the same two member names. The order of the writes is the
// order in the text, which a test compares literally.
void writeKindAndIndex(JSONWriter& writer, const void* field) {
    auto& value = *static_cast<const KindAndIndex*>(field);
    JSONWriter::Object object(writer);
    object.writeUnsigned("kind", value.kind);
    object.writeUnsigned("index", value.index);
}
}
//---------------------------------------------------------------------------
namespace talvo {
// Has to stand in the namespace of the primary template, and before the first use of NameIndex
// with this type; an explicit specialization that comes after an implicit instantiation is
// ill-formed.
template <>
struct NameIndexValueForm<test::KindAndIndex> {
    static constexpr JSONSerializer::ReadFunction read = test::readKindAndIndex;
    static constexpr JSONSerializer::WriteFunction write = test::writeKindAndIndex;
};
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using IdIndex = NameIndex<uint32_t>;
//---------------------------------------------------------------------------
/// The values of a name in chain order
vector<uint32_t> valuesOf(const IdIndex& index, string_view name) {
    vector<uint32_t> result;
    for (auto& entry : index.entriesOf(name)) {
        // A chain may hold only pairs of the requested name, even if another name has the same
        // hash, so each entry's name is checked along the way.
        EXPECT_EQ(entry.name, name);
        result.push_back(entry.value);
    }
    return result;
}
//---------------------------------------------------------------------------
/// The pairs in iteration order
vector<pair<string, uint32_t>> pairsOf(const IdIndex& index) {
    vector<pair<string, uint32_t>> result;
    index.forEach([&](const IdIndex::Entry& entry) { result.emplace_back(entry.name, entry.value); });
    return result;
}
//---------------------------------------------------------------------------
/// The position of a name's bucket entry
uint64_t bucketOf(const IdIndex& index, string_view name) {
    // A name's first pair lies in the bucket array itself, so the pointer difference to bucket 0
    // is its position. The name must be present: a null result of find has no position.
    return static_cast<uint64_t>(index.find(name) - &index.getBucket(0));
}
//---------------------------------------------------------------------------
/// Checks the placement invariants: every bucket lies at or after its home
/// position with no empty bucket in between, and an entry lies at most one
/// step further from its home than its predecessor (so that a probe may stop
/// at the first entry nearer its home than the probe distance)
void expectRobinHoodOrder(const IdIndex& index) {
    uint64_t bucketCount = index.getBucketCount();
    // The bucket count is a power of two and the home position is the top bits of the 32-bit hash.
    // With 8 buckets the shift is 32 - 3 = 29, which leaves three bits, the positions 0 to 7.
    uint32_t shift = 32 - static_cast<uint32_t>(countr_zero(bucketCount));
    uint64_t occupiedBuckets = 0;
    for (uint64_t position = 0; position < bucketCount; ++position) {
        auto& entry = index.getBucket(position);
        // A stored hash of zero marks an empty bucket.
        if (!entry.hash) continue;
        ++occupiedBuckets;
        uint64_t home = entry.hash >> shift;
        // The mask makes the distance wrap around the end of the array: with 8 buckets, an entry
        // of home 7 at position 1 has displacement (1 - 7) & 7 = 2.
        uint64_t displacement = (position - home) & (bucketCount - 1);
        if (!displacement) continue;
        // Adding the bucket count before the mask makes position 0 look at the last bucket.
        auto& previous = index.getBucket((position + bucketCount - 1) & (bucketCount - 1));
        ASSERT_NE(previous.hash, 0u) << "empty bucket between home and position " << position;
        uint64_t previousDisplacement = (position - 1 - (previous.hash >> shift)) & (bucketCount - 1);
        // If an entry three steps from home followed one that is one step from home, a probe for
        // it would reach the predecessor at distance 2, see a nearer entry and stop too early.
        ASSERT_LE(displacement, previousDisplacement + 1) << "at position " << position;
    }
    // Further values of a name live outside the buckets, so occupied buckets and distinct names
    // must agree.
    EXPECT_EQ(occupiedBuckets, index.getDistinct());
}
//---------------------------------------------------------------------------
TEST(NameIndex, BucketArrayGrowsAtFourFifthsLoad) {
    struct Case {
        uint32_t distinctNames;
        uint64_t buckets;
        uint64_t threshold;
    };
    // The threshold is four fifths of the buckets, rounded down: 16 * 4 / 5 gives 12, 32 * 4 / 5
    // gives 25. Reaching it doubles the array, so 11 names fit into 16 buckets and the 12th leads
    // to 32. The cases sit on both sides of each step.
    Case cases[] = {{0, 0, 0}, {1, 4, 3}, {2, 4, 3}, {3, 8, 6}, {5, 8, 6}, {6, 16, 12}, {11, 16, 12}, {12, 32, 25}, {24, 32, 25}, {25, 64, 51}, {50, 64, 51}, {51, 128, 102}};
    IdIndex index;
    uint32_t inserted = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.distinctNames);
        // One index grows through all the cases, so they must be listed by ascending name count;
        // each case inserts just the names that are still lacking.
        for (; inserted < c.distinctNames; ++inserted) index.insert("name" + to_string(inserted), inserted);
        EXPECT_EQ(index.getBucketCount(), c.buckets);
        EXPECT_EQ(index.getThreshold(), c.threshold);
        EXPECT_EQ(index.getDistinct(), c.distinctNames);
    }
    // A further value of a present name counts towards growth as well
    IdIndex further;
    further.insert("a", 1);
    further.insert("b", 2);
    EXPECT_EQ(further.getBucketCount(), 4u);
    further.insert("a", 3);
    // There are still only two distinct names, below the threshold of 3, so this step to 8 buckets
    // comes from the third pair.
    EXPECT_EQ(further.getBucketCount(), 8u);
    EXPECT_EQ(valuesOf(further, "a"), (vector<uint32_t>{1, 3}));
    EXPECT_EQ(valuesOf(further, "b"), (vector<uint32_t>{2}));
}
//---------------------------------------------------------------------------
TEST(NameIndex, AnEmptyIndexHasNoBuckets) {
    IdIndex index;
    // Without a bucket array there is nothing to probe, so lookups have to handle this state
    // before they compute a position.
    EXPECT_EQ(index.find("anything"), nullptr);
    EXPECT_TRUE(index.entriesOf("anything").empty());
    EXPECT_EQ(index.getBucketCount(), 0u);
    EXPECT_TRUE(pairsOf(index).empty());

    index.insert("a", 1);
    index.insert("a", 2);
    index.clear();
    // Clearing gives up the bucket array as well as the pairs, so the next insert starts again
    // with 4 buckets.
    EXPECT_EQ(index.getBucketCount(), 0u);
    EXPECT_EQ(index.getCount(), 0u);
    EXPECT_EQ(index.getDistinct(), 0u);
    EXPECT_EQ(index.find("a"), nullptr);
    index.insert("b", 3);
    EXPECT_EQ(index.getBucketCount(), 4u);
    EXPECT_EQ(valuesOf(index, "b"), vector<uint32_t>{3});
    EXPECT_EQ(index.find("a"), nullptr);
}
//---------------------------------------------------------------------------
TEST(NameIndex, FurtherValuesFollowTheFirstNewestFirst) {
    IdIndex index;
    auto& first = index.insert("f", 1);
    // The addresses are compared right after each insert, because a later insert may grow the
    // bucket array and give the entry another place.
    EXPECT_EQ(&first, index.find("f")) << "a new name's pair is its bucket entry";
    auto& second = index.insert("f", 2);
    EXPECT_NE(&second, index.find("f"));
    EXPECT_EQ(second.value, 2u);
    index.insert("f", 3);
    EXPECT_EQ(index.find("f")->value, 1u);
    // The first value stays in the bucket and each later one is linked directly behind it: 1, then
    // 1 2, then 1 3 2.
    EXPECT_EQ(valuesOf(index, "f"), (vector<uint32_t>{1, 3, 2}));
    EXPECT_EQ(pairsOf(index), (vector<pair<string, uint32_t>>{{"f", 1}, {"f", 3}, {"f", 2}}));
    EXPECT_EQ(index.getCount(), 3u);
    EXPECT_EQ(index.getDistinct(), 1u);

    // The same pair again is a further pair
    index.insert("f", 1);
    EXPECT_EQ(valuesOf(index, "f"), (vector<uint32_t>{1, 1, 3, 2}));
    EXPECT_EQ(index.getCount(), 4u);
    EXPECT_EQ(index.getDistinct(), 1u);
}
//---------------------------------------------------------------------------
TEST(NameIndex, NamesAreExactByteStrings) {
    IdIndex index;
    struct Case {
        string name;
        uint32_t value;
    };
    // The explicit length 7 keeps the trailing zero byte, which a constructor from a plain C
    // string would cut off. The last two names differ only in the bytes before the first t, so no
    // normalization may make them equal.
    Case cases[] = {{"public", 1}, {"Public", 2}, {"PUBLIC", 3}, {"public ", 4}, {string("public\0", 7), 5}, {"", 6}, {"\xC3\xA9t\xC3\xA9", 7}, {"e\xCC\x81t\xC3\xA9", 8}};
    for (auto& c : cases) index.insert(c.name, c.value);
    for (auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(valuesOf(index, c.name), vector<uint32_t>{c.value});
    }
    // A prefix and other spellings in case must miss, although close relatives of them are
    // present.
    for (string_view absent : {"publi", "pUblic", "\xC3\x89T\xC3\x89"}) EXPECT_EQ(index.find(absent), nullptr) << absent;
}
//---------------------------------------------------------------------------
TEST(NameIndex, NamesWithTheSameHashGetTheirOwnBuckets) {
    // Search a pair of names whose stored hashes collide
    unordered_map<uint32_t, string> seen;
    string first, second;
    // With evenly spread 32-bit hashes, two million names form about 465 colliding pairs on
    // average, so the loop normally ends long before its bound. It stops as soon as a pair is
    // stored in the two strings.
    for (uint32_t i = 0; i < 2000000 && first.empty(); ++i) {
        string name = "t" + to_string(i);
        // On a collision emplace keeps the old element, so the iterator leads to the earlier name
        // with this hash.
        auto [iter, inserted] = seen.emplace(nameindex::hashName(name), name);
        if (!inserted) {
            first = iter->second;
            second = name;
        }
    }
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(nameindex::hashName(first), nameindex::hashName(second));

    IdIndex index;
    index.insert(first, 1);
    index.insert(second, 2);
    // Inserted after the colliding name, so the index must compare the names themselves to pick
    // the right chain.
    index.insert(first, 3);
    EXPECT_EQ(index.getDistinct(), 2u);
    EXPECT_NE(index.find(first), index.find(second));
    EXPECT_EQ(valuesOf(index, first), (vector<uint32_t>{1, 3}));
    EXPECT_EQ(valuesOf(index, second), vector<uint32_t>{2});
    // They survive growth, which compares only the stored hashes
    for (uint32_t i = 0; i < 40; ++i) index.insert("other" + to_string(i), 100 + i);
    EXPECT_EQ(valuesOf(index, first), (vector<uint32_t>{1, 3}));
    EXPECT_EQ(valuesOf(index, second), vector<uint32_t>{2});
    // The two names share a home position, so at least one of them is displaced here whatever the
    // other names do.
    expectRobinHoodOrder(index);
}
//---------------------------------------------------------------------------
TEST(NameIndex, ManyNamesAreFoundInOrderAfterGrowth) {
    // Names get 1 to 3 values; a name's values are inserted at different times
    IdIndex index;
    constexpr uint32_t names = 3000;
    for (uint32_t round = 0; round < 3; ++round)
        for (uint32_t i = 0; i < names; ++i)
            if (i % 3 >= round) index.insert("n" + to_string(i), i * 10 + round);
    EXPECT_EQ(index.getDistinct(), names);
    // Round 0 inserts all 3000 names, round 1 those with remainder 1 or 2, round 2 those with
    // remainder 2: 3000 + 2000 + 1000 = 6000 pairs.
    EXPECT_EQ(index.getCount(), 2u * names);
    EXPECT_LT(index.getDistinct(), index.getThreshold());
    expectRobinHoodOrder(index);
    for (uint32_t i = 0; i < names; ++i) {
        SCOPED_TRACE(i);
        // The value of round 0 stays in front and the later ones follow newest first: for i = 5
        // that is 50, 52, 51.
        vector<uint32_t> expected{i * 10};
        if (i % 3 == 2) expected.push_back(i * 10 + 2);
        if (i % 3 >= 1) expected.push_back(i * 10 + 1);
        ASSERT_EQ(valuesOf(index, "n" + to_string(i)), expected);
        // Names that were never inserted must end their probe without a match in a well-filled
        // table.
        ASSERT_EQ(index.find("m" + to_string(i)), nullptr);
    }
    // Iteration visits the buckets in position order, each name's chain in one run
    auto pairs = pairsOf(index);
    ASSERT_EQ(pairs.size(), index.getCount());
    uint64_t lastBucket = 0;
    // The index advances only in the inner loop, by one whole chain per step. A name whose pairs
    // were split into two runs would fail the comparison or the strictly rising bucket position.
    for (size_t i = 0; i < pairs.size();) {
        auto& name = pairs[i].first;
        uint64_t bucket = bucketOf(index, name);
        if (i) {
            EXPECT_GT(bucket, lastBucket);
        }
        lastBucket = bucket;
        auto values = valuesOf(index, name);
        for (uint32_t value : values) {
            ASSERT_LT(i, pairs.size());
            EXPECT_EQ(pairs[i], make_pair(name, value));
            ++i;
        }
    }
}
//---------------------------------------------------------------------------
TEST(NameIndex, MovingLeavesTheSourceEmptyAndUsable) {
    IdIndex index;
    index.insert("a", 1);
    index.insert("a", 2);
    // Takes over the bucket array and the chain behind it, so the second value must arrive too.
    IdIndex moved(std::move(index));
    EXPECT_EQ(valuesOf(moved, "a"), (vector<uint32_t>{1, 2}));
    EXPECT_EQ(index.getCount(), 0u);
    EXPECT_EQ(index.getBucketCount(), 0u);
    // The moved-from index counts as an empty one here, so it builds a new bucket array of its
    // own.
    index.insert("b", 3);
    EXPECT_EQ(valuesOf(index, "b"), vector<uint32_t>{3});
    EXPECT_EQ(index.getBucketCount(), 4u);
}
//---------------------------------------------------------------------------
TEST(NameIndexJson, WritesPairsInIterationOrderAndReadsThemInDocumentOrder) {
    IdIndex index;
    EXPECT_EQ(writeJson([&](JSONWriter& writer) { IdIndex::writeJson(writer, &index); }), "[]");
    index.insert("f", 1);
    index.insert("f", 2);
    index.insert("f", 3);
    string text = writeJson([&](JSONWriter& writer) { IdIndex::writeJson(writer, &index); });
    // The form is an array of pairs rather than one object keyed by name, since a name may occur
    // several times.
    EXPECT_EQ(text, R"([{"key":"f", "value":1}, {"key":"f", "value":3}, {"key":"f", "value":2}])");

    // Reading clears the index and inserts the pairs as listed
    IdIndex back;
    back.insert("stale", 9);
    JSONDocument document;
    ASSERT_TRUE(parseJson(document, text));
    IdIndex::readJson(nullptr, document.root(), &back);
    EXPECT_EQ(back.find("stale"), nullptr);
    // The text lists 1, 3, 2. Inserting in that order gives 1, then 1 3, then 1 2 3, so a round
    // trip keeps the pairs and the first value but not the order of the further values.
    EXPECT_EQ(valuesOf(back, "f"), (vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(back.getCount(), 3u);

    // Two names, and a value that keeps its low 32 bits
    ASSERT_TRUE(parseJson(document, R"([{"key":"b", "value":4294967298}, {"key":"a", "value":1}])"));
    IdIndex::readJson(nullptr, document.root(), &back);
    EXPECT_EQ(valuesOf(back, "a"), vector<uint32_t>{1});
    // 4294967298 is 2^32 + 2, so 2 remains.
    EXPECT_EQ(valuesOf(back, "b"), vector<uint32_t>{2});
    EXPECT_EQ(back.find("f"), nullptr);
}
//---------------------------------------------------------------------------
TEST(NameIndexJson, MalformedDocumentsFail) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Every text is well-formed JSON and parses, so the error comes from reading the index: first
    // the outer array, then the elements, then missing members, then the member types.
    Case cases[] = {
        {R"({"key":"a", "value":1})", "array expected"},
        {R"(["a"])", "object expected"},
        {R"([{"value":1}])", "unknown entry"},
        {R"([{"key":"a"}])", "unknown entry"},
        {R"([{"key":1, "value":1}])", "string expected"},
        {R"([{"key":"a", "value":"1"}])", "number expected"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        IdIndex index;
        JSONDocument document;
        ASSERT_TRUE(parseJson(document, c.text));
        EXPECT_EQ(internalErrorOf([&] { IdIndex::readJson(nullptr, document.root(), &index); }), c.error);
    }
}
//---------------------------------------------------------------------------
TEST(NameIndexJson, ValuesWithAnObjectForm) {
    using ObjectIndex = NameIndex<KindAndIndex>;
    ObjectIndex index;
    index.insert("orders", {0, 4});
    index.insert("orders", {1, 2});
    string text = writeJson([&](JSONWriter& writer) { ObjectIndex::writeJson(writer, &index); });
    // With two values the chain order equals the insertion order, so this index comes back
    // unchanged from the round trip.
    EXPECT_EQ(text, R"([{"key":"orders", "value":{"kind":0, "index":4}}, {"key":"orders", "value":{"kind":1, "index":2}}])");
    JSONDocument document;
    ASSERT_TRUE(parseJson(document, text));
    ObjectIndex back;
    ObjectIndex::readJson(nullptr, document.root(), &back);
    vector<KindAndIndex> values;
    for (auto& entry : back.entriesOf("orders")) values.push_back(entry.value);
    EXPECT_EQ(values, (vector<KindAndIndex>{{0, 4}, {1, 2}}));
}
//---------------------------------------------------------------------------
TEST(NameIndex, ConcurrentReadersShareAConstIndex) {
    // Readers hold the catalog latch shared: lookups and access by id must not write
    IdIndex index;
    SlotArray<string> objects;
    constexpr uint32_t count = 500;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = objects.allocate();
        objects.placeAt(id, "object" + to_string(i));
        // The index stores the slot id as its value, which lets the readers go from a name to the
        // id and back to the object.
        index.insert(objects.at(id), id);
    }
    // Through const references the readers can call only const members.
    const IdIndex& sharedIndex = index;
    const SlotArray<string>& sharedObjects = objects;
    atomic<uint32_t> mismatches{0};
    vector<thread> readers;
    for (uint32_t reader = 0; reader < 4; ++reader)
        readers.emplace_back([&, reader] {
            // Readers 0 and 2 walk the even names and readers 1 and 3 the odd ones, so nearly
            // every name is looked up by two threads.
            for (uint32_t round = 0; round < 20; ++round)
                for (uint32_t i = reader; i < count; i += 2) {
                    string name = "object" + to_string(i);
                    auto entry = sharedIndex.find(name);
                    // The null check comes first, so that a missing entry is counted and not
                    // dereferenced. A successor in the chain is a mismatch too, since every name
                    // was inserted once.
                    if (!entry || sharedObjects.at(entry->value) != name || sharedIndex.nextInChain(*entry)) mismatches.fetch_add(1);
                }
        });
    for (auto& reader : readers) reader.join();
    // Read after all joins, so the count is final.
    EXPECT_EQ(mismatches.load(), 0u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
