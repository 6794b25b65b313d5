/*
 * Checks the growth steps and limits of SmallVector, and that elements and arguments survive the
 * move into larger storage.
 */
#include "cts/algebra/SmallVector.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace smallvectortest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
TEST(SmallVector, GrowsByAQuarterOrTwo) {
    SmallVector<uint32_t, 2> vector;
    std::vector<uint32_t> capacities;
    for (uint32_t index = 0; index < 40; ++index) {
        vector.push_back(index);
        if (capacities.empty() || capacities.back() != vector.getCapacity()) capacities.push_back(vector.getCapacity());
    }
    // Each step adds a quarter of the capacity, rounded down, but at least 2: 8 grows to 10, 12 to
    // 15 and 33 to 41.
    EXPECT_EQ(capacities, (std::vector<uint32_t>{2, 4, 6, 8, 10, 12, 15, 18, 22, 27, 33, 41}));
    for (uint32_t index = 0; index < 40; ++index) EXPECT_EQ(vector[index], index);
    vector.reserve(100);
    // An explicit reserve gives exactly the requested capacity, without the growth steps.
    EXPECT_EQ(vector.getCapacity(), 100u);
    EXPECT_THROW(vector.reserve(uint64_t(1) << 32), std::bad_alloc);
}
//---------------------------------------------------------------------------
TEST(SmallVector, MovesElementsWhenGrowing) {
    // unique_ptr cannot be copied, so growth has to move the elements; with room for one, it
    // starts at the second.
    SmallVector<std::unique_ptr<std::string>, 1> vector;
    for (int index = 0; index < 10; ++index) vector.emplace_back(std::make_unique<std::string>(std::to_string(index)));
    EXPECT_EQ(*vector.back(), "9");
    vector.pop_back();
    EXPECT_EQ(vector.size(), 9u);
    EXPECT_EQ(*vector[0], "0");
    // An argument referring to an element survives the growth
    SmallVector<std::string, 1> strings;
    strings.push_back("first");
    // The vector is full here, so this push grows while its argument still refers to the old
    // storage. Releasing or moving from that element before reading it would lose the text.
    strings.push_back(strings[0]);
    EXPECT_EQ(strings[1], "first");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
