#include "rts/operator/RadixSort.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace radixsorttest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
/// How keys are drawn
enum class Spread {
    /// Uniform over the whole key range
    uniform,
    /// Few distinct keys: many duplicates
    duplicates,
    /// Shared high bytes, differing only in the low bits
    lowBits,
    /// Mostly small keys with a long tail (a power of a uniform draw)
    skewed,
    /// Keys whose top byte takes two values, the rest of the bits uniform
    twoTopBytes
};
//---------------------------------------------------------------------------
/// count keys of the spread
template <class Key>
std::vector<Key> drawKeys(size_t count, Spread spread, uint64_t seed) {
    std::mt19937_64 random(seed);
    constexpr unsigned bits = sizeof(Key) * 8;
    std::vector<Key> keys(count);
    Key high = static_cast<Key>(random());
    for (auto& key : keys) {
        uint64_t r = random();
        switch (spread) {
            case Spread::uniform: key = static_cast<Key>(r); break;
            case Spread::duplicates: key = static_cast<Key>((r % 7) * 0x0101010101010101ull); break;
            case Spread::lowBits: key = static_cast<Key>((high & ~Key(0x3F)) | (r & 0x3F)); break;
            case Spread::skewed: {
                double u = static_cast<double>(r >> 11) / 9007199254740992.0;
                key = static_cast<Key>(u * u * u * u * static_cast<double>(static_cast<Key>(~Key(0))));
                break;
            }
            case Spread::twoTopBytes: key = static_cast<Key>((Key((r >> 63) ? 0x80 : 0x7F) << (bits - 8)) | (static_cast<Key>(r) & static_cast<Key>(~Key(0) >> 8))); break;
        }
    }
    return keys;
}
//---------------------------------------------------------------------------
/// Sorts the keys and compares with std::stable_sort
template <class Key>
void expectSortedLikeStableSort(std::vector<Key> keys) {
    std::vector<Key> expected = keys;
    std::stable_sort(expected.begin(), expected.end());
    radixSortUnsigned(keys.data(), keys.size());
    ASSERT_TRUE(keys == expected);
}
//---------------------------------------------------------------------------
template <class Key>
struct RadixSort : ::testing::Test {};
using KeyTypes = ::testing::Types<uint16_t, uint32_t, uint64_t>;
TYPED_TEST_SUITE(RadixSort, KeyTypes);
//---------------------------------------------------------------------------
TYPED_TEST(RadixSort, AgreesWithStableSortOverSizesAndSpreads) {
    // 9 keys are insertion sorted, 10 take the radix path; 257 and 4097
    // leave partial buckets behind full ones
    const size_t sizes[] = {0, 1, 2, 9, 10, 11, 100, 257, 4097, 50000};
    const Spread spreads[] = {Spread::uniform, Spread::duplicates, Spread::lowBits, Spread::skewed, Spread::twoTopBytes};
    uint64_t seed = 1;
    for (size_t size : sizes) {
        for (Spread spread : spreads) {
            SCOPED_TRACE("size " + std::to_string(size) + ", spread " + std::to_string(static_cast<int>(spread)));
            expectSortedLikeStableSort(drawKeys<TypeParam>(size, spread, seed++));
        }
    }
}
//---------------------------------------------------------------------------
TYPED_TEST(RadixSort, HandlesExtremeKeysAndPresortedInput) {
    using Key = TypeParam;
    constexpr Key max = static_cast<Key>(~Key(0));
    std::vector<Key> extremes = {max, 0, max, 1, static_cast<Key>(max - 1), 0, static_cast<Key>(Key(1) << (sizeof(Key) * 8 - 1)), 7, max, 0, 3};
    expectSortedLikeStableSort(extremes);
    std::vector<Key> ascending(1000), descending(1000), equal(1000, static_cast<Key>(42));
    for (size_t i = 0; i < ascending.size(); ++i) {
        ascending[i] = static_cast<Key>(i * 61);
        descending[i] = static_cast<Key>(max - i * 61);
    }
    expectSortedLikeStableSort(ascending);
    expectSortedLikeStableSort(descending);
    expectSortedLikeStableSort(equal);
}
//---------------------------------------------------------------------------
TEST(RadixSortLarge, ThreeMillionKeysUniformAndSkewed) {
    expectSortedLikeStableSort(drawKeys<uint64_t>(3000000, Spread::uniform, 99));
    expectSortedLikeStableSort(drawKeys<uint32_t>(3000000, Spread::skewed, 100));
}
//---------------------------------------------------------------------------
}
