/*
 * Checks gatherElements, which copies fixed-width elements, chosen by a list of indices, one after
 * another into a destination and returns how many it copied. Two small tests fix the order of the
 * output and the case of width 0, and a randomized one compares many widths and counts with a
 * simple memcpy loop. Destinations are compared as a whole, so missing and stray writes both show.
 */
#include "infra/util/GatherElements.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace gatherelementstest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
TEST(GatherElements, PicksElementsByIndex) {
    const unsigned char source[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    const uint32_t indices[] = {2, 0};
    unsigned char destination[6] = {};
    // Indices count elements, not bytes: index 2 at width 3 starts at byte 6, so 6, 7, 8 come
    // first, then element 0.
    EXPECT_EQ(gatherElements(3, destination, source, indices, 2), 2u);
    EXPECT_EQ(std::vector<unsigned char>(destination, destination + 6), (std::vector<unsigned char>{6, 7, 8, 0, 1, 2}));
}
//---------------------------------------------------------------------------
TEST(GatherElements, WidthZeroCopiesNothing) {
    const unsigned char source[] = {1, 2, 3};
    const uint32_t indices[] = {0, 1};
    // Filled with a value other than zero, so that any write would be visible.
    unsigned char destination[4] = {9, 9, 9, 9};
    // The return value is 0 and not the count of 2, since no element of width 0 is copied.
    EXPECT_EQ(gatherElements(0, destination, source, indices, 2), 0u);
    EXPECT_EQ(std::vector<unsigned char>(destination, destination + 4), (std::vector<unsigned char>{9, 9, 9, 9}));
}
//---------------------------------------------------------------------------
TEST(GatherElements, EveryWidthAgreesWithAByteLoop) {
    // Counts up to 20 cover two unrolled passes and every tail length
    constexpr uint32_t sourceElements = 23;
    constexpr unsigned char untouched = 0xEE;
    // A fixed seed repeats the same bytes and indices in every run, so a failure can be reproduced
    // from its width and count.
    std::mt19937 random(11);
    for (uint32_t width : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u, 32u}) {
        std::vector<unsigned char> source(sourceElements * width);
        for (auto& byte : source) byte = static_cast<unsigned char>(random());
        for (uint32_t count = 0; count <= 20; ++count) {
            SCOPED_TRACE("width " + std::to_string(width) + ", count " + std::to_string(count));
            std::vector<uint32_t> indices(count);
            // The modulo keeps each index below 23. Indices may repeat and come in any order.
            for (auto& index : indices) index = random() % sourceElements;
            // The extra element keeps its fill here too, so comparing the whole vectors also
            // checks the bytes behind the last copied element.
            std::vector<unsigned char> expected((count + 1) * width, untouched);
            for (uint32_t i = 0; i < count; ++i) std::memcpy(&expected[i * width], &source[indices[i] * width], width);
            // One element more than needed shows writes past the end
            std::vector<unsigned char> destination((count + 1) * width, untouched);
            EXPECT_EQ(gatherElements(width, destination.data(), source.data(), indices.data(), count), count);
            EXPECT_EQ(destination, expected);
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
