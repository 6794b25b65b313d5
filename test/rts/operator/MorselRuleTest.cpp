/*
 * Checks morselTake against a table of remaining counts and morsel sizes, from nothing left up to
 * the largest 64-bit values.
 */
#include "rts/operator/MorselRule.hpp"
#include <gtest/gtest.h>
#include <limits>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace morselruletest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
TEST(MorselRule, FullMorselsThenHalvesThenTheRest) {
    // For the last case, twice the morsel size max / 2 + 1 wraps to 0 in 64 bits, so a rule that
    // compares against the doubled size would take a full morsel there.
    constexpr uint64_t max = std::numeric_limits<uint64_t>::max();
    struct Case {
        const char* name;
        uint64_t remaining;
        uint64_t morselSize;
        uint64_t take;
    };
    // Up to one morsel, everything is taken; below two, half rounded down; from two on, a full
    // morsel. With 15 left and size 10, 7 are taken and 8 stay.
    const Case cases[] = {
        {"nothing left", 0, 10, 0},
        {"fewer than a morsel", 7, 10, 7},
        {"exactly a morsel", 10, 10, 10},
        {"one above a morsel", 11, 10, 5},
        {"one and a half morsels", 15, 10, 7},
        {"one below two morsels", 19, 10, 9},
        {"exactly two morsels", 20, 10, 10},
        {"many morsels", 1000, 10, 10},
        {"1,500 left of 1,000", 1500, 1000, 750},
        {"morsel size one", 2, 1, 1},
        {"one item of size one", 1, 1, 1},
        {"the largest count", max, 1000, 1000},
        {"the largest count in one morsel", max, max, max},
        {"just above half of the largest count", max, max / 2 + 1, max / 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(morselTake(c.remaining, c.morselSize), c.take);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
