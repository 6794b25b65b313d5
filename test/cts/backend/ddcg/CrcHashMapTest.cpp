#include "cts/backend/ddcg/CrcHashMap.hpp"
#include "infra/util/SmallVector.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace crchashmaptest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// CRC-32C of the key's eight little-endian bytes, bit by bit, without the
/// final inversion
uint32_t referenceCrc(uint32_t crc, uint64_t key) {
    for (unsigned byte = 0; byte < 8; ++byte) {
        crc ^= (key >> (8 * byte)) & 0xFF;
        for (unsigned bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0x82F63B78u & (0u - (crc & 1)));
    }
    return crc;
}
//---------------------------------------------------------------------------
/// Counts its live instances, to show that values are destroyed once
struct Counted {
    static inline int live = 0;
    int payload = 0;
    Counted() { ++live; }
    explicit Counted(int payload) : payload(payload) { ++live; }
    Counted(Counted&& other) noexcept : payload(other.payload) { ++live; }
    ~Counted() { --live; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(CrcHashMap, HashesTheKeyAsOneCrc32cWord) {
    for (uint64_t key : {uint64_t(0), uint64_t(1), uint64_t(0xFFFFFFFF), uint64_t(0x123456789ABCDEF0), ~uint64_t(0)}) {
        SCOPED_TRACE(key);
        EXPECT_EQ((CrcHashMap<uint64_t, int>::hashOf(key)), referenceCrc(0x04C11DB7, key));
    }
    // A 32-bit key is hashed as its zero-extended word
    EXPECT_EQ((CrcHashMap<uint32_t, int>::hashOf(0x80000000u)), referenceCrc(0x04C11DB7, 0x80000000u));
}
//---------------------------------------------------------------------------
TEST(CrcHashMap, ReserveAndGrowthFollowTheLoadFactor) {
    struct Case {
        uint64_t reserved;
        uint64_t buckets;
        uint64_t threshold;
    };
    const Case cases[] = {{0, 2, 1}, {1, 2, 1}, {2, 4, 2}, {7, 16, 11}, {22, 32, 22}, {100, 256, 179}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.reserved);
        CrcHashMap<uint32_t, int> map;
        map.reserve(c.reserved);
        EXPECT_EQ(map.bucketCount(), c.buckets);
        EXPECT_EQ(map.getThreshold(), c.threshold);
    }

    // The eleventh insert after reserve (7) reaches the threshold 11 and
    // reserves for 22
    CrcHashMap<uint32_t, int> map;
    map.reserve(7);
    for (uint32_t key = 0; key < 10; ++key) map.insert(key, key);
    EXPECT_EQ(map.bucketCount(), 16u);
    map.insert(10, 10);
    EXPECT_EQ(map.bucketCount(), 32u);
    EXPECT_EQ(map.getThreshold(), 22u);
    // A map never reserved grows on its first insert
    CrcHashMap<uint32_t, int> fresh;
    EXPECT_EQ(fresh.find(3), nullptr);
    fresh.insert(3, 30);
    EXPECT_EQ(fresh.bucketCount(), 4u);
    EXPECT_EQ(fresh.find(3)->value, 30);
}
//---------------------------------------------------------------------------
TEST(CrcHashMap, NodesKeepTheirAddressesWhileTheTableGrows) {
    CrcHashMap<uint32_t, std::string> map;
    std::vector<CrcHashMap<uint32_t, std::string>::Node*> nodes;
    // Several pool chunks and growth steps
    for (uint32_t key = 0; key < 1000; ++key) nodes.push_back(map.insert(key * 7919, std::to_string(key)));
    EXPECT_EQ(map.size(), 1000u);
    EXPECT_GE(map.bucketCount() * 7, map.size() * 10);
    for (uint32_t key = 0; key < 1000; ++key) {
        auto node = map.find(key * 7919);
        ASSERT_EQ(node, nodes[key]) << key;
        EXPECT_EQ(node->value, std::to_string(key));
    }
    EXPECT_EQ(map.find(1), nullptr);
}
//---------------------------------------------------------------------------
TEST(CrcHashMap, KeysOfOneBucketAreFoundThroughTheChain) {
    CrcHashMap<uint32_t, int> map;
    map.reserve(7);
    // Three keys of the first key's bucket among 16
    std::vector<uint32_t> keys{5};
    for (uint32_t key = 6; keys.size() < 3; ++key)
        if ((map.hashOf(key) & 15) == (map.hashOf(5) & 15)) keys.push_back(key);
    for (uint32_t key : keys) map.insert(key, int(key) * 2);
    for (uint32_t key : keys) {
        ASSERT_NE(map.find(key), nullptr) << key;
        EXPECT_EQ(map.find(key)->value, int(key) * 2);
    }
    // Erasing the middle of the chain keeps both neighbours
    EXPECT_TRUE(map.erase(keys[1]));
    EXPECT_FALSE(map.erase(keys[1]));
    EXPECT_EQ(map.find(keys[1]), nullptr);
    EXPECT_EQ(map.find(keys[0])->value, int(keys[0]) * 2);
    EXPECT_EQ(map.find(keys[2])->value, int(keys[2]) * 2);
    EXPECT_EQ(map.size(), 2u);
}
//---------------------------------------------------------------------------
TEST(CrcHashMap, ErasedNodesAreReusedLastInFirstOut) {
    CrcHashMap<uint32_t, int> map;
    auto first = map.insert(1, 1);
    auto second = map.insert(2, 2);
    map.insert(3, 3);
    ASSERT_TRUE(map.erase(1));
    ASSERT_TRUE(map.erase(2));
    EXPECT_EQ(map.insert(4, 4), second);
    EXPECT_EQ(map.insert(5, 5), first);
    // Growth re-links the live nodes only: erased keys stay gone
    ASSERT_TRUE(map.erase(3));
    map.reserve(100);
    EXPECT_EQ(map.find(3), nullptr);
    EXPECT_EQ(map.find(4)->value, 4);
    EXPECT_EQ(map.find(5)->value, 5);
    EXPECT_EQ(map.size(), 2u);
}
//---------------------------------------------------------------------------
TEST(CrcHashMap, FindOrInsertAddsADefaultValueOnce) {
    // The nodes of the module's tables: global-data copies and function names
    static_assert(sizeof(CrcHashMap<uint32_t, SmallVector<uint8_t, 16>>::Node) == 48);
    static_assert(sizeof(CrcHashMap<uint32_t, std::pair<int32_t, std::string>>::Node) == 56);
    CrcHashMap<uint32_t, SmallVector<uint8_t, 16>> copies;
    auto& bytes = copies.findOrInsert(42);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(bytes.getCapacity(), 16u);
    for (uint8_t byte = 0; byte < 20; ++byte) bytes.push_back(byte);
    auto& again = copies.findOrInsert(42);
    EXPECT_EQ(&again, &bytes);
    EXPECT_EQ(again.size(), 20u);
    EXPECT_EQ(copies.size(), 1u);
}
//---------------------------------------------------------------------------
TEST(CrcHashMap, DestroysEveryLiveValueOnce) {
    Counted::live = 0;
    {
        CrcHashMap<uint32_t, Counted> map;
        for (uint32_t key = 0; key < 100; ++key) map.insert(key, Counted(int(key)));
        for (uint32_t key = 0; key < 100; key += 3) ASSERT_TRUE(map.erase(key));
        EXPECT_EQ(Counted::live, 66);
        // Reused nodes are live again
        for (uint32_t key = 1000; key < 1010; ++key) map.insert(key, Counted(int(key)));
        EXPECT_EQ(Counted::live, 76);
    }
    EXPECT_EQ(Counted::live, 0);
    // Values owning memory are released (checked by the leak checker)
    CrcHashMap<uint32_t, std::unique_ptr<std::string>> owning;
    for (uint32_t key = 0; key < 40; ++key) owning.insert(key, std::make_unique<std::string>(100, 'x'));
    owning.erase(7);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
