/*
 * Checks a hash index that maps 64-bit hashes to 32-bit values and keeps repeated hashes in one
 * chain. The tests fill an index through insert and read it back through chainOf, which walks
 * lookup and next, so contents and chain order are checked together. Small cases fix the first
 * capacity, the tags and the chain order; the last one compares 2000 inserts with a map that
 * models the same order.
 */
#include "cts/algebra/ChainedHashIndex.hpp"
#include <gtest/gtest.h>
#include <map>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace chainedhashindextest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The values in the chain of hash, in chain order
vector<uint32_t> chainOf(const ChainedHashIndex& index, uint64_t hash) {
    vector<uint32_t> result;
    for (auto* entry = index.lookup(hash); entry; entry = index.next(*entry)) {
        // A foreign hash in the chain is reported, but the walk goes on, so the caller's
        // comparison still shows the whole chain.
        EXPECT_EQ(entry->hash, hash);
        result.push_back(entry->value);
    }
    return result;
}
//---------------------------------------------------------------------------
TEST(ChainedHashIndex, StartsEmptyAndGrowsOnFirstInsert) {
    ChainedHashIndex index;
    EXPECT_EQ(index.capacity(), 0u);
    // Looking up before any insert must work while the capacity is still 0.
    EXPECT_EQ(index.lookup(42), nullptr);
    index.insert(42, 7);
    EXPECT_EQ(index.capacity(), 4u);
    EXPECT_EQ(index.getThreshold(), 3u);
    EXPECT_EQ(chainOf(index, 42), vector<uint32_t>{7});
    EXPECT_EQ(index.lookup(43), nullptr);
}
//---------------------------------------------------------------------------
TEST(ChainedHashIndex, TagsAreNeverZero) {
    EXPECT_EQ(ChainedHashIndex::tagOf(0), 1u);
    // The tag of 1 is the upper half of the constant, 0x9e3779b9.
    EXPECT_EQ(ChainedHashIndex::tagOf(1), static_cast<uint32_t>((0x9e3779b97f4a7c15ull) >> 32));
}
//---------------------------------------------------------------------------
TEST(ChainedHashIndex, EqualHashesChainNewestFirst) {
    ChainedHashIndex index;
    index.insert(5, 0);
    index.insert(9, 1);
    index.insert(5, 2);
    index.insert(5, 3);
    // The first entry stays at the head and later ones go directly behind it: 0, then 0 2, then 0
    // 3 2.
    EXPECT_EQ(chainOf(index, 5), (vector<uint32_t>{0, 3, 2}));
    EXPECT_EQ(chainOf(index, 9), vector<uint32_t>{1});
    EXPECT_EQ(index.size(), 4u);
    // Growth is checked before the duplicate test: the third insert grows
    EXPECT_EQ(index.capacity(), 8u);
}
//---------------------------------------------------------------------------
TEST(ChainedHashIndex, FindsEveryEntryAcrossGrowth) {
    // Hashes that collide in their home slots and repeated hashes mixed
    ChainedHashIndex index;
    map<uint64_t, vector<uint32_t>> expected;
    for (uint32_t value = 0; value < 2000; ++value) {
        // Multiples of 3 share the ten hashes 0, 3, ..., 27; every other value gets its own hash,
        // whose low 40 bits are always 17.
        uint64_t hash = (value % 3 == 0) ? value % 30 : (uint64_t(value) << 40) | 17;
        index.insert(hash, value);
        // Models the chain order: hash 0 receives 0, 30 and 60 and then holds 0, 60, 30.
        expected[hash].insert(expected[hash].begin() + (expected[hash].empty() ? 0 : 1), value);
        uint64_t capacity = index.capacity();
        // A power of two shares no bit with its predecessor: 8 & 7 is 0, but 12 & 11 is 8.
        EXPECT_EQ(capacity & (capacity - 1), 0u) << value;
    }
    EXPECT_EQ(index.size(), 2000u);
    // The threshold is compared with the 1343 distinct hashes, not with the 2000 entries.
    EXPECT_GE(index.getThreshold(), expected.size());
    for (auto& [hash, values] : expected) EXPECT_EQ(chainOf(index, hash), values) << hash;
    // Inserted hashes stay below 2^51, so this one is absent.
    EXPECT_EQ(index.lookup(uint64_t(1) << 63), nullptr);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
