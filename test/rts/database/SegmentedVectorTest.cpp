/*
 * Checks a growing vector of object pointers whose storage is split into chunks: how a slot number
 * maps to a chunk and a position, that growth adds chunks without moving existing slots, and that
 * one thread can read while another appends. The concurrent test relies on an order: the writer
 * fills a slot before it raises an atomic counter, and the reader touches no slot at or above the
 * counter value it loaded.
 */
#include "rts/database/SegmentedVector.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace segmentedvectortest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
TEST(SegmentedVector, ChunksDoubleTheCapacity) {
    struct Case {
        uint64_t slot;
        unsigned chunk;
        uint64_t position;
    };
    // From slot 16 on, each chunk starts at a power of two: slot 1000 lies in chunk 6, which
    // starts at 512, so its position is 1000 - 512 = 488.
    const Case cases[] = {{0, 0, 0}, {15, 0, 15}, {16, 1, 0}, {31, 1, 15}, {32, 2, 0}, {63, 2, 31}, {64, 3, 0}, {1000, 6, 488}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(SegmentedVector::chunkOf(c.slot), c.chunk);
        EXPECT_EQ(SegmentedVector::positionOf(c.slot), c.position);
    }
    SegmentedVector vector;
    EXPECT_EQ(vector.getCapacity(), 0u);
    std::vector<uint64_t> capacities;
    // The 65th append opens chunk 3, whose 64 slots raise the capacity from 64 to 128.
    for (int slot = 0; slot < 65; ++slot) {
        vector.append();
        if (capacities.empty() || capacities.back() != vector.getCapacity()) capacities.push_back(vector.getCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<uint64_t>{16, 32, 64, 128}));
    EXPECT_EQ(vector.size(), 65u);
}
//---------------------------------------------------------------------------
TEST(SegmentedVector, SlotsNeverMove) {
    SegmentedVector vector;
    int values[3];
    vector.growTo(5);
    EXPECT_EQ(vector.size(), 6u);
    for (uint64_t slot = 0; slot < 6; ++slot) EXPECT_EQ(vector.at(slot), nullptr);
    vector.at(5) = &values[0];
    void** address = &vector.at(5);
    vector.growTo(1000);
    vector.at(1000) = &values[1];
    EXPECT_EQ(&vector.at(5), address);
    EXPECT_EQ(vector.at(5), &values[0]);
    EXPECT_EQ(vector.at(1000), &values[1]);
    EXPECT_EQ(vector.at(999), nullptr);
    // Growing to an existing slot changes nothing
    vector.growTo(3);
    EXPECT_EQ(vector.size(), 1001u);
}
//---------------------------------------------------------------------------
TEST(SegmentedVector, ReaderSeesPublishedSlotsWhileTheVectorGrows) {
    constexpr uint64_t slots = 5000;
    SegmentedVector vector;
    // Sized up front, so the element addresses both threads use stay fixed.
    std::vector<uint64_t> values(slots);
    // A slot counts as published once ready passes it, as the catalog publishes objects
    atomic<uint64_t> ready{0};
    thread reader([&] {
        uint64_t seen = 0;
        while (seen < slots) {
            uint64_t limit = ready.load(memory_order_acquire);
            // A failed assertion in the lambda returns from the reader thread alone, so the join
            // below still completes.
            for (; seen < limit; ++seen) ASSERT_EQ(vector.at(seen), &values[seen]) << seen;
        }
    });
    for (uint64_t slot = 0; slot < slots; ++slot) {
        vector.append();
        vector.at(slot) = &values[slot];
        ready.store(slot + 1, memory_order_release);
    }
    reader.join();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
