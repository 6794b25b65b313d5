/*
 * Checks how Preaggregation stores entries in partitions and finds them again through a cache of
 * entry pointers. The low nine bits of a hash choose one of 512 partitions, whose entries lie back
 * to back in a list of growing chunks; the low bits under cacheMask choose a cache position, where
 * the newest entry replaces the one before. The tests add entries by hash alone, then inspect the
 * chunks, the cache and its size, which follows from the expected groups or from repeated misses.
 * Runs under expectSteadyPool check that destroy gives all memory back.
 */
#include "rts/operator/Preaggregation.hpp"
#include "rts/operator/AggregationTarget.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace preaggregationtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::operatortest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A preaggregation with 16-byte payloads in memory of generated code
struct PreaggregationTest : OperatorTest {
    /// Payload bytes
    static constexpr uint64_t entrySize = 16;
    /// Bytes of an entry with its header
    static constexpr uint64_t entryBytes = entrySize + 16;
    // The constructor only allocates the object; init makes it usable. The fixture's destructor
    // calls destroy in every test, so destroy also has to accept an object that the test itself
    // has destroyed already.
    std::unique_ptr<Preaggregation> preaggregation = std::make_unique<Preaggregation>();

    PreaggregationTest() { Preaggregation::init(preaggregation.get(), entrySize); }
    ~PreaggregationTest() override { Preaggregation::destroy(preaggregation.get()); }
    /// The entry counts of a partition's chunks
    std::vector<uint64_t> chunkSizes(unsigned partition) {
        std::vector<uint64_t> sizes;
        // end bounds the room of a chunk, not its filled part: with 17 entries the second chunk
        // still counts as 18. Each entry takes 32 bytes, a 16-byte header and a 16-byte payload.
        for (auto* chunk = preaggregation->partitions[partition].firstChunk; chunk; chunk = chunk->next) sizes.push_back(static_cast<uint64_t>(chunk->end - chunk->begin()) / entryBytes);
        return sizes;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(PreaggregationTest, EmptyCacheMatchesNoHash) {
    // 0 and 1024 share position 0, 5 and 1029 share position 5. A lookup compares hashes without a
    // null check, so an empty position needs an entry whose hash cannot belong there.
    for (uint64_t hash : {uint64_t(0), uint64_t(1), uint64_t(1024), uint64_t(5), uint64_t(1029)}) {
        auto* cached = preaggregation->cache[hash & 1023];
        EXPECT_NE(cached->hash, hash) << hash;
    }
    // Hash 0 belongs to position 0, so that position is filled with hash 1, which belongs to
    // position 1. Hash 0 serves for the positions after it.
    EXPECT_EQ(preaggregation->cache[0]->hash, 1u);
    EXPECT_EQ(preaggregation->cache[1]->hash, 0u);
}
//---------------------------------------------------------------------------
TEST_F(PreaggregationTest, EntriesGoToTheirPartitionAndTheCache) {
    // The low ten bits give cache position 517, the low nine bits partition 5.
    uint64_t hash = 0xABCDE05;
    uint8_t* payload = Preaggregation::addEntry(preaggregation.get(), hash);
    // addEntry returns the payload, which starts 16 bytes behind the header.
    auto* entry = reinterpret_cast<Preaggregation::EntryHeader*>(payload - 16);
    EXPECT_EQ(entry->hash, hash);
    EXPECT_EQ(entry->next, nullptr);
    EXPECT_EQ(preaggregation->cache[hash & 1023], entry);
    EXPECT_EQ(preaggregation->partitions[hash & 511].count, 1u);
    EXPECT_EQ(preaggregation->partitions[hash & 511].firstChunk->begin(), reinterpret_cast<uint8_t*>(entry));
    Preaggregation::reset(preaggregation.get());
    EXPECT_EQ(preaggregation->partitions[hash & 511].count, 0u);
    // The cache has to be emptied along with the partitions, or a lookup would still find a group
    // that no partition counts any more.
    EXPECT_NE(preaggregation->cache[hash & 1023]->hash, hash);
    EXPECT_NE(preaggregation->blockList, nullptr);
}
//---------------------------------------------------------------------------
TEST_F(PreaggregationTest, ChunksGrowWithThePartition) {
    struct Case {
        uint64_t entries;
        std::vector<uint64_t> firstChunks;
    };
    // 16, then 16/8 + 16 = 18, then 34/8 + 16 = 20, ...; 40000 entries reach 4096-entry chunks
    for (const Case& c : {Case{17, {16, 18}}, Case{35, {16, 18, 20}}}) {
        Preaggregation::reset(preaggregation.get());
        // Adding multiples of 512 leaves the low nine bits at 7, so all entries fall into one
        // partition. The 17th entry opens the chunk of 18, and the 35th, after 16 + 18 = 34
        // entries, the chunk of 20.
        for (uint64_t index = 0; index < c.entries; ++index) Preaggregation::addEntry(preaggregation.get(), 7 + 512 * index);
        auto sizes = chunkSizes(7);
        EXPECT_EQ(sizes, c.firstChunks) << c.entries;
    }
    Preaggregation::reset(preaggregation.get());
    for (uint64_t index = 0; index < 40000; ++index) Preaggregation::addEntry(preaggregation.get(), 9 + 512 * index);
    auto sizes = chunkSizes(9);
    uint64_t total = 0, largest = 0;
    for (uint64_t size : sizes) {
        total += size;
        largest = std::max(largest, size);
    }
    // Only a lower bound, as the last chunk may have room left.
    EXPECT_GE(total, 40000u);
    // The growth rule gives 32640/8 + 16 = 4096 at 32640 entries and more after that, so this also
    // shows that chunks stop growing at 4096.
    EXPECT_EQ(largest, 4096u);
    EXPECT_EQ(sizes.back(), 4096u);
    // Every entry is where addEntry put it, in order
    uint64_t index = 0;
    // The hash carries the insertion number. The bound on index ends the walk inside the last
    // chunk, before the places that were never filled.
    for (auto* chunk = preaggregation->partitions[9].firstChunk; chunk; chunk = chunk->next)
        for (uint8_t* entry = chunk->begin(); entry < chunk->end && index < 40000; entry += entryBytes, ++index) ASSERT_EQ(reinterpret_cast<Preaggregation::EntryHeader*>(entry)->hash, 9 + 512 * index);
    EXPECT_EQ(index, 40000u);
}
//---------------------------------------------------------------------------
TEST_F(PreaggregationTest, BlocksAreSharedByPartitionsAndFreed) {
    expectSteadyPool(transaction.memoryPool, [&] {
        // With a payload of 0 bytes an entry is just its header.
        Preaggregation::init(preaggregation.get(), 0);
        // 3000 consecutive hashes reach all 512 partitions with five or six entries each, so many
        // small chunks have to come out of common blocks.
        for (uint64_t hash = 0; hash < 3000; ++hash) Preaggregation::addEntry(preaggregation.get(), hash);
        Preaggregation::destroy(preaggregation.get());
    });
}
//---------------------------------------------------------------------------
TEST_F(PreaggregationTest, CacheSizeFollowsTheExpectedGroups) {
    // 513 groups double to 1026 and round up to 2048. 16384 groups would need 32768 positions but
    // get the largest cache, 16384; one group more falls back to 1024. The last case would
    // overflow 64 bits when doubled.
    struct Case {
        uint64_t expectedGroups;
        uint64_t positions;
    };
    // Twice the groups as a power of two, at least the inline 1024; more
    // groups than the largest cache holds keep the inline one
    for (const Case& c : {Case{0, 1024}, Case{1, 1024}, Case{512, 1024}, Case{513, 2048}, Case{5000, 16384}, Case{16384, 16384}, Case{16385, 1024}, Case{~uint64_t(0), 1024}})
        EXPECT_EQ(Preaggregation::cacheSizeFor(c.expectedGroups), c.positions) << c.expectedGroups;
}
//---------------------------------------------------------------------------
TEST_F(PreaggregationTest, LargerCacheKeepsGroupsTheInlineOneWouldMix) {
    expectSteadyPool(transaction.memoryPool, [&] {
        // The lambda starts with a destroy and ends with an init, so it can run again and leaves
        // the fixture an initialised object.
        Preaggregation::destroy(preaggregation.get());
        Preaggregation::initForGroups(preaggregation.get(), entrySize, 5000);
        ASSERT_EQ(preaggregation->cacheMask, 16383u);
        ASSERT_NE(preaggregation->cacheSlots, preaggregation->cache);
        // The same inline position, three positions of the larger cache
        std::vector<Preaggregation::EntryHeader*> entries;
        // 5, 1029 and 8197 agree in their low ten bits and would replace one another at inline
        // position 5. Under the mask 16383 they keep three positions.
        for (uint64_t hash : {uint64_t(5), uint64_t(5 + 1024), uint64_t(5 + 8192)}) {
            EXPECT_NE(preaggregation->cacheSlots[hash & 16383]->hash, hash) << hash;
            entries.push_back(reinterpret_cast<Preaggregation::EntryHeader*>(Preaggregation::addEntry(preaggregation.get(), hash) - 16));
        }
        for (auto* entry : entries) EXPECT_EQ(preaggregation->cacheSlots[entry->hash & 16383], entry) << entry->hash;
        Preaggregation::reset(preaggregation.get());
        // Reads the hashes through the old entry pointers, which relies on reset leaving the
        // memory of these entries in place.
        for (auto* entry : entries) EXPECT_NE(preaggregation->cacheSlots[entry->hash & 16383]->hash, entry->hash) << entry->hash;
        EXPECT_EQ(preaggregation->cacheSlots[0]->hash, 1u);
        Preaggregation::destroy(preaggregation.get());
        // The pointer has to return to the inline array, since the larger one is given back by
        // destroy.
        EXPECT_EQ(preaggregation->cacheSlots, preaggregation->cache);
        EXPECT_EQ(preaggregation->cacheMask, 1023u);
        Preaggregation::init(preaggregation.get(), entrySize);
    });
}
//---------------------------------------------------------------------------
TEST_F(PreaggregationTest, MissesOfFewGroupsGrowTheCache) {
    // Hashes spread over all bits, as the generated hash functions give them
    auto spread = [](uint64_t value) { return (value + 1) * 0x9E3779B97F4A7C15ull; };
    struct Case {
        uint64_t groups;
        uint64_t positions;
    };
    // Few groups missed again and again: sixteen positions per group, at
    // least four times the cache; mostly new groups: the inline cache stays
    for (const Case& c : {Case{20, 4096}, Case{500, 16384}, Case{3000, 131072}, Case{100000, 1024}}) {
        expectSteadyPool(transaction.memoryPool, [&] {
            Preaggregation::destroy(preaggregation.get());
            Preaggregation::init(preaggregation.get(), entrySize);
            // No lookup comes first: each addEntry counts as a miss, and a full window of them
            // triggers the decision on the size. For 20 groups, 16 * 20 = 320 positions are below
            // the least growth of 4 * 1024, hence 4096.
            for (uint64_t miss = 0; miss < Preaggregation::missWindow; ++miss) Preaggregation::addEntry(preaggregation.get(), spread(miss % c.groups));
            EXPECT_EQ(preaggregation->cacheMask + 1, c.positions) << c.groups;
            // The new cache is empty, and holds the entries added later
            uint64_t hash = spread(7);
            // Group 7 was added during the window, so in the cases that grow, its absence shows
            // that old entries are not carried over.
            EXPECT_NE(preaggregation->cacheSlots[hash & preaggregation->cacheMask]->hash, hash);
            auto* entry = reinterpret_cast<Preaggregation::EntryHeader*>(Preaggregation::addEntry(preaggregation.get(), hash) - 16);
            EXPECT_EQ(preaggregation->cacheSlots[hash & preaggregation->cacheMask], entry);
            // A reset keeps the size, a destroy returns to the inline cache
            Preaggregation::reset(preaggregation.get());
            EXPECT_EQ(preaggregation->cacheMask + 1, c.positions);
            EXPECT_EQ(preaggregation->cacheSlots[0]->hash, 1u);
            Preaggregation::destroy(preaggregation.get());
            EXPECT_EQ(preaggregation->cacheSlots, preaggregation->cache);
            Preaggregation::init(preaggregation.get(), entrySize);
        });
    }
}
//---------------------------------------------------------------------------
TEST_F(PreaggregationTest, EntrySizesThatWouldMisalignHeadersAreRefused) {
    // Entries lie back to back, so a payload of 13 bytes would misalign every second header
    for (uint64_t size : {1u, 13u, 20u}) {
        // Header and payload of 20 bytes take 36, so the second header would start at byte 36,
        // which is no multiple of 8.
        EXPECT_THROW(Preaggregation::init(preaggregation.get(), size), RuntimeException) << size;
        auto target = std::make_unique<AggregationTarget>();
        EXPECT_THROW(AggregationTarget::init(target.get(), size), RuntimeException) << size;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
