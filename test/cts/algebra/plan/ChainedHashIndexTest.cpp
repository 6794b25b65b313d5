/*
 * Checks a hash index from 64-bit keys to values in which a key can have several entries: the
 * sizes it grows to, the hash, the order of the entries of a key, and their survival when the
 * array is rebuilt. Lookups go through find, whose result tests false when nothing is left and
 * moves on with next. Growth is observed from outside through bucketCount and getGrowLimit.
 */
#include "cts/algebra/plan/ChainedHashIndex.hpp"
#include <gtest/gtest.h>
#include <map>
#include <new>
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
/// The values of the entries of key, in iteration order
template <typename V>
vector<V> entriesOf(const ChainedHashIndex<V>& index, uint64_t key) {
    vector<V> result;
    for (auto entry = index.find(key); entry; entry.next()) {
        EXPECT_EQ(entry.key(), key);
        result.push_back(entry.value());
    }
    return result;
}
/// A key other than 0 whose hash is 1: the product's upper half is 0
uint64_t keyWithZeroUpperProduct() {
    // The inverse of the multiplier modulo 2^64 maps 1 onto a key whose product is 1
    uint64_t multiplier = 0x9e3779b97f4a7c15ull, inverse = multiplier;
    // Each step doubles the number of correct low bits. An odd number is its own inverse modulo 8,
    // so the start has 3 correct bits and the steps give 6, 12, 24, 48 and 96; the fifth covers
    // all 64 and the sixth changes nothing.
    for (int step = 0; step < 6; ++step) inverse *= 2 - multiplier * inverse;
    return inverse;
}
//---------------------------------------------------------------------------
TEST(ChainedHashIndex, NewIndexAllocatesNothing) {
    ChainedHashIndex<uint32_t> index;
    EXPECT_EQ(index.bucketCount(), 0u);
    EXPECT_FALSE(index.find(42));
    EXPECT_EQ(index.bucketCount(), 0u);
    index.reserve(0);
    EXPECT_EQ(index.bucketCount(), 0u);
}
//---------------------------------------------------------------------------
TEST(ChainedHashIndex, ReserveRoundsUpToAPowerOfTwo) {
    // n is the number of keys asked for, and limit fits four fifths of the buckets rounded down:
    // 128 * 4 / 5 = 102. A request equal to the limit still fits, as 12 does in 16 buckets, while
    // 7 exceeds the 6 of 8 buckets and gets 16.
    struct Case {
        uint64_t n, buckets, limit;
    };
    // 103 needs 256 buckets: 128 would put the limit at 102
    const Case cases[] = {{1, 2, 1}, {2, 4, 3}, {3, 4, 3}, {4, 8, 6}, {6, 8, 6}, {7, 16, 12}, {8, 16, 12}, {12, 16, 12}, {100, 128, 102}, {103, 256, 204}};
    for (auto& c : cases) {
        ChainedHashIndex<uint32_t> index;
        index.reserve(c.n);
        EXPECT_EQ(index.bucketCount(), c.buckets) << c.n;
        EXPECT_EQ(index.getGrowLimit(), c.limit) << c.n;
    }
    // Below the current limit nothing happens
    ChainedHashIndex<uint32_t> index;
    index.reserve(100);
    index.reserve(50);
    EXPECT_EQ(index.bucketCount(), 128u);
}
//---------------------------------------------------------------------------
TEST(ChainedHashIndex, HashesAreNeverZero) {
    EXPECT_EQ(ChainedHashIndex<uint32_t>::hashKey(0), 1u);
    uint64_t key = keyWithZeroUpperProduct();
    ASSERT_EQ(key * 0x9e3779b97f4a7c15ull, 1u);
    EXPECT_EQ(ChainedHashIndex<uint32_t>::hashKey(key), 1u);
    EXPECT_EQ(ChainedHashIndex<uint32_t>::hashKey(1), static_cast<uint32_t>(0x9e3779b97f4a7c15ull >> 32));
    // Two keys of hash 1 stay two keys
    ChainedHashIndex<uint32_t> index;
    index.insert(0, 10);
    index.insert(key, 20);
    EXPECT_EQ(entriesOf(index, 0), vector<uint32_t>{10});
    EXPECT_EQ(entriesOf(index, key), vector<uint32_t>{20});
    EXPECT_EQ(index.keys(), 2u);
}
//---------------------------------------------------------------------------
TEST(ChainedHashIndex, EntriesOfAKeyComeFirstThenNewestBack) {
    ChainedHashIndex<uint32_t> index;
    index.insert(5, 'a');
    index.insert(9, 'x');
    index.insert(5, 'b');
    index.insert(5, 'c');
    EXPECT_EQ(entriesOf(index, 5), (vector<uint32_t>{'a', 'c', 'b'}));
    EXPECT_EQ(entriesOf(index, 9), vector<uint32_t>{'x'});
    EXPECT_EQ(index.size(), 4u);
    EXPECT_EQ(index.keys(), 2u);
}
//---------------------------------------------------------------------------
TEST(ChainedHashIndex, GrowsByDistinctKeysBeforePlacing) {
    ChainedHashIndex<uint32_t> index;
    index.insert(1, 0);
    EXPECT_EQ(index.bucketCount(), 4u);
    EXPECT_EQ(index.getGrowLimit(), 3u);
    index.insert(2, 0);
    EXPECT_EQ(index.bucketCount(), 4u);
    // The third distinct key grows the array first
    index.insert(3, 0);
    EXPECT_EQ(index.bucketCount(), 8u);
    // A present key grows the array too when the limit is reached
    index.insert(4, 0);
    index.insert(5, 0);
    EXPECT_EQ(index.bucketCount(), 8u);
    // The key is counted as if it were new: with 5 keys and a limit of 6, 5 + 1 reaches the limit.
    // The inserts of 4 and 5 came to 4 and 5 and so passed.
    index.insert(5, 1);
    EXPECT_EQ(index.bucketCount(), 16u);
    EXPECT_EQ(index.keys(), 5u);
    EXPECT_EQ(entriesOf(index, 5), (vector<uint32_t>{0, 1}));
}
//---------------------------------------------------------------------------
TEST(ChainedHashIndex, KeepsEveryChainAcrossRebuilds) {
    // Keys that share home buckets and repeated keys mixed
    ChainedHashIndex<uint32_t> index;
    map<uint64_t, vector<uint32_t>> expected;
    for (uint32_t value = 0; value < 2000; ++value) {
        // Every third value goes to one of ten keys, the multiples of 3 from 0 to 27. The others
        // get a key of their own, with the value in the upper bits and 17 in the lower: 1 becomes
        // 2^40 + 17.
        uint64_t key = (value % 3 == 0) ? value % 30 : (uint64_t(value) << 40) | 17;
        index.insert(key, value);
        auto& values = expected[key];
        // Mirrors the index order: the first value stays in front and a new one goes right behind
        // it. Key 0 holds 0, then 0, 30, then 0, 60, 30.
        values.insert(values.begin() + (values.empty() ? 0 : 1), value);
        EXPECT_LT(index.keys(), index.getGrowLimit()) << value;
    }
    EXPECT_EQ(index.size(), 2000u);
    for (auto& [key, values] : expected) EXPECT_EQ(entriesOf(index, key), values) << key;
    EXPECT_FALSE(index.find(uint64_t(1) << 63));
}
//---------------------------------------------------------------------------
TEST(ChainedHashIndex, HoldsPointers) {
    int a = 0, b = 0;
    ChainedHashIndex<const int*> index;
    index.insert(7, &a);
    // insert returns the new entry, although the walk over the key starts at the older one.
    auto entry = index.insert(7, &b);
    EXPECT_EQ(entry.value(), &b);
    EXPECT_EQ(entriesOf(index, 7), (vector<const int*>{&a, &b}));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
