/*
 * Pins down when a small vector keeps its elements in its inside buffer and when it uses a heap
 * block, judged by getCapacity(), size() and begin(). Vectors outgrow their inside capacity by
 * appending, by construction from a range and by assignment, and the resulting capacities follow a
 * single growth rule. Moves then show what was handed over: an unchanged begin() means that the
 * heap block itself changed owner. The tests share no state, so their order does not matter.
 */
#include "infra/util/SmallVector.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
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
    // A full vector grows to the larger of capacity + capacity / 4, rounded down, and capacity +
    // 2. At 6 that is 7 against 8, at 8 and 10 both agree, and from 12 on the quarter wins: 12 + 3
    // = 15, 33 + 8 = 41.
    EXPECT_EQ(capacities, (std::vector<uint32_t>{2, 4, 6, 8, 10, 12, 15, 18, 22, 27, 33, 41}));
    for (uint32_t index = 0; index < 40; ++index) EXPECT_EQ(vector[index], index);
    vector.reserve(100);
    EXPECT_EQ(vector.getCapacity(), 100u);
    // 2^32 is one more than a uint32_t can hold; cut to 32 bits it would become 0 and pass as
    // already reserved.
    EXPECT_THROW(vector.reserve(uint64_t(1) << 32), std::bad_alloc);
}
//---------------------------------------------------------------------------
TEST(SmallVector, MovesElementsWhenGrowing) {
    SmallVector<std::unique_ptr<std::string>, 1> vector;
    // unique_ptr cannot be copied, so this compiles only if growth moves the elements out of the
    // old storage.
    for (int index = 0; index < 10; ++index) vector.emplace_back(std::make_unique<std::string>(std::to_string(index)));
    EXPECT_EQ(*vector.back(), "9");
    vector.pop_back();
    EXPECT_EQ(vector.size(), 9u);
    EXPECT_EQ(*vector[0], "0");
    // An argument referring to an element survives the growth
    SmallVector<std::string, 1> strings;
    strings.push_back("first");
    // The vector is full at one element, so this call has to relocate the very string its argument
    // refers to; reading the argument after that could give an emptied string.
    strings.push_back(strings[0]);
    EXPECT_EQ(strings[1], "first");
}
//---------------------------------------------------------------------------
TEST(SmallVector, ConstructsFromValues) {
    const uint32_t values[] = {7, 8, 9};
    SmallVectorU32<2> inside(values, 2);
    EXPECT_EQ(inside.getCapacity(), 2u);
    EXPECT_EQ(inside.size(), 2u);
    SmallVectorU32<2> outside(values, 3);
    // Three values do not fit inside, and growing from capacity 2 gives max(3, 2, 4) = 4 rather
    // than exactly 3.
    EXPECT_EQ(outside.getCapacity(), 4u);
    EXPECT_EQ((std::vector<uint32_t>(outside.begin(), outside.end())), (std::vector<uint32_t>{7, 8, 9}));
    // A full vector of capacity 12 grows to 15
    SmallVectorU32<2> full;
    full.grow(12);
    for (uint32_t index = 0; index < 12; ++index) full.push_back(index);
    EXPECT_EQ(full.getCapacity(), 12u);
    full.push_back(12);
    EXPECT_EQ(full.getCapacity(), 15u);
    // 2^32 elements are refused, the contents stay
    EXPECT_THROW(full.grow(uint64_t(1) << 32), std::bad_alloc);
    EXPECT_EQ(full.getCapacity(), 15u);
    EXPECT_EQ(full[12], 12u);
}
//---------------------------------------------------------------------------
TEST(SmallVector, MoveCopiesAnInlineBufferAndTakesAHeapBlock) {
    const uint32_t values[] = {1, 2, 3};
    SmallVectorU32<2> inlineSource(values, 2);
    SmallVectorU32<2> inlineTarget(std::move(inlineSource));
    EXPECT_EQ(inlineTarget.size(), 2u);
    EXPECT_EQ(inlineTarget[1], 2u);
    EXPECT_EQ(inlineTarget.getCapacity(), 2u);
    EXPECT_EQ(inlineSource.size(), 0u);

    SmallVectorU32<2> heapSource(values, 3);
    const uint32_t* block = heapSource.begin();
    SmallVectorU32<2> heapTarget(std::move(heapSource));
    EXPECT_EQ(heapTarget.begin(), block);
    EXPECT_EQ(heapTarget.getCapacity(), 4u);
    EXPECT_EQ(heapSource.size(), 0u);
    EXPECT_EQ(heapSource.getCapacity(), 2u);
    // The source is usable on its inside buffer again
    heapSource.push_back(5);
    EXPECT_EQ(heapSource[0], 5u);

    // Growable arrays move their small vectors when they reallocate
    std::vector<SmallVectorU32<2>> lists;
    for (uint32_t index = 0; index < 20; ++index) lists.emplace_back(values, index % 4);
    for (uint32_t index = 0; index < 20; ++index) EXPECT_EQ(lists[index].size(), index % 4);
    EXPECT_EQ(lists[3][2], 3u);
}
//---------------------------------------------------------------------------
TEST(SmallVector, AssignsValuesAndMoveAssigns) {
    // Up to five values are assigned from the second on
    const uint32_t values[] = {1, 2, 3, 4, 5, 6};
    // The vector is built with the first before values. {3, 1, 4} shows that a shorter assignment
    // keeps the capacity of 4; {4, 5, 6} starts at capacity 4 and needs 5, so max(5, 5, 6) gives
    // 6.
    struct Case {
        uint32_t before, assigned, capacity;
    };
    // Assigning grows like appending would: to the largest of the count, a quarter more and two more
    const Case cases[] = {{0, 2, 2}, {3, 1, 4}, {0, 3, 4}, {1, 5, 5}, {4, 5, 6}};
    for (auto& c : cases) {
        SmallVectorU32<2> vector(values, c.before);
        vector.assign(values + 1, c.assigned);
        EXPECT_EQ((std::vector<uint32_t>(vector.begin(), vector.end())), (std::vector<uint32_t>(values + 1, values + 1 + c.assigned))) << c.before << " " << c.assigned;
        EXPECT_EQ(vector.getCapacity(), c.capacity) << c.before << " " << c.assigned;
    }

    // Move assignment releases the target's block and moves as the constructor does
    SmallVector<std::unique_ptr<int>, 1> target, inlineSource, heapSource;
    for (int value : {1, 2, 3}) target.emplace_back(std::make_unique<int>(value));
    inlineSource.emplace_back(std::make_unique<int>(7));
    for (int value : {8, 9}) heapSource.emplace_back(std::make_unique<int>(value));
    // The target has outgrown its one inside slot by now. Taking over an inside source puts it
    // back on its own buffer, hence the capacity of 1 below.
    target = std::move(inlineSource);
    ASSERT_EQ(target.size(), 1u);
    EXPECT_EQ(*target[0], 7);
    EXPECT_EQ(target.getCapacity(), 1u);
    const void* block = heapSource.begin();
    target = std::move(heapSource);
    EXPECT_EQ(target.begin(), block);
    EXPECT_EQ(*target[1], 9);
    EXPECT_EQ(heapSource.size(), 0u);
    EXPECT_EQ(inlineSource.size(), 0u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
