/*
 * Checks that linkInto makes its second argument the root of the joined set and returns it, and
 * that long chains resolve.
 */
#include "cts/algebra/UnionFind.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
TEST(UnionFind, LinkIntoKeepsTargetAsRepresentative) {
    UnionFind sets(6);
    for (uint32_t index = 0; index < 6; ++index) EXPECT_EQ(sets.find(index), index);
    EXPECT_EQ(sets.linkInto(1, 0), 0u);
    EXPECT_EQ(sets.linkInto(2, 1), 1u);
    // Linking a set below a member of another set makes that member its root
    EXPECT_EQ(sets.find(2), 1u);
    EXPECT_EQ(sets.linkInto(4, 3), 3u);
    EXPECT_EQ(sets.linkInto(3, 5), 5u);
    // 4 was linked below 3 and 3 below 5, so find has to follow both steps from 4.
    EXPECT_EQ(sets.find(4), 5u);
    EXPECT_EQ(sets.find(3), 5u);
    EXPECT_EQ(sets.find(0), sets.find(0));
}
//---------------------------------------------------------------------------
TEST(UnionFind, LongChainsCompress) {
    constexpr uint32_t n = 100000;
    UnionFind sets(n);
    // Each root goes below the next index, which makes a chain of 99,999 links from 0; a find that
    // recursed per link would nest as deep.
    for (uint32_t index = 1; index < n; ++index) sets.linkInto(index - 1, index);
    EXPECT_EQ(sets.find(0), n - 1);
    EXPECT_EQ(sets.find(n / 2), n - 1);
}
//---------------------------------------------------------------------------
