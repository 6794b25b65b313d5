/*
 * Checks that a hash multimap keeps all entries of a key reachable through find and next while it
 * grows, and that its capacity follows the load limit. The values are addresses of vector
 * elements, so each inserted entry can be told apart by pointer alone.
 */
#include "cts/algebra/HashMultimap.hpp"
#include <gtest/gtest.h>
#include <set>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace hashmultimaptest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
TEST(HashMultimapTest, ChainsEntriesOfEqualKeysAndGrows)
// Every value of a key is found; the load stays below 80%
{
    HashMultimap map;
    EXPECT_EQ(map.find(7), nullptr);
    // Reserving nothing must not allocate, and the lookup before it shows that find works with no
    // table at all.
    map.reserve(0);
    EXPECT_EQ(map.capacity(), 0u);
    vector<int> first(300), second(100);
    // For these small k the key repeats k in both 16-bit halves, as in 2 giving 0x20002, so all
    // 300 keys differ.
    for (uint64_t k = 0; k < first.size(); ++k) map.insert(k * 0x10001, &first[k]);
    // Keys for k below 100 now have two entries each, the others one.
    for (uint64_t k = 0; k < second.size(); ++k) map.insert(k * 0x10001, &second[k]);
    // With 300 distinct keys 256 slots are too few (204 allowed), while 512 allow 409.
    EXPECT_GE(map.capacity() * 4 / 5, first.size());
    EXPECT_EQ(map.capacity() & (map.capacity() - 1), 0u);
    for (uint64_t k = 0; k < first.size(); ++k) {
        SCOPED_TRACE(k);
        set<void*> found;
        // The set makes the check independent of the order within a chain.
        for (auto* entry = map.find(k * 0x10001); entry; entry = map.next(entry)) {
            EXPECT_EQ(entry->key, k * 0x10001);
            found.insert(entry->value);
        }
        set<void*> expected{&first[k]};
        if (k < second.size()) expected.insert(&second[k]);
        EXPECT_EQ(found, expected);
    }
    // The halves 0x1 and 0x2345 differ, so this key was not inserted.
    EXPECT_EQ(map.find(0x12345), nullptr);
}
//---------------------------------------------------------------------------
TEST(HashMultimapTest, ReserveSizesForTheLoadLimit)
// The capacity for n entries is the smallest power of two above n / 0.8
{
    struct Case {
        uint64_t n, capacity;
    };
    // For example 3 / 0.8 is 3.75 and fits 4, 4 / 0.8 is 5 and needs 8, and 103 / 0.8 is 128.75
    // and just misses 128.
    for (auto c : {Case{1, 2}, Case{3, 4}, Case{4, 8}, Case{8, 16}, Case{100, 128}, Case{103, 256}}) {
        SCOPED_TRACE(c.n);
        HashMultimap map;
        map.reserve(c.n);
        EXPECT_EQ(map.capacity(), c.capacity);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
