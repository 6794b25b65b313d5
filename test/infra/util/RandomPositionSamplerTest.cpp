/*
 * Checks that a sampler built from a seed and a population size hands out the positions below that
 * size without repetition, singly through next or as sorted batches through sample, until none are
 * left. Both calls take from the same remaining positions. The last three tests turn to
 * uniformBetween, which works with a population of 0, and check its range, exact outputs and
 * spread. Seeds are fixed, so each run sees the same values.
 */
#include "infra/util/RandomPositionSampler.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <set>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace randompositionsamplertest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr uint64_t exhausted = ~uint64_t(0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(RandomPositionSampler, DrawsEveryPositionOnce) {
    for (uint64_t seed : {0ull, 1ull, 2ull, 0x9E3779B97F4A7C15ull}) {
        // Seed 0 would keep the generator at 0 for ever; the sampler must still terminate
        SCOPED_TRACE(seed);
        RandomPositionSampler sampler(seed, 5);
        std::vector<uint64_t> drawn;
        for (int i = 0; i < 5; ++i) drawn.push_back(sampler.next());
        // The order of the draws is not part of the check. After sorting, a repeated position
        // would show up as a missing one.
        std::sort(drawn.begin(), drawn.end());
        EXPECT_EQ(drawn, (std::vector<uint64_t>{0, 1, 2, 3, 4}));
        EXPECT_EQ(sampler.next(), exhausted);
        // Asking again must not restart the permutation.
        EXPECT_EQ(sampler.next(), exhausted);
    }
    RandomPositionSampler empty(1, 0);
    EXPECT_EQ(empty.next(), exhausted);
    EXPECT_TRUE(empty.sample(3).empty());
}
//---------------------------------------------------------------------------
TEST(RandomPositionSampler, SampleIsSortedAndStopsAtTheRemainder) {
    RandomPositionSampler sampler(42, 3);
    // A batch larger than the rest is shortened to 3 entries, not filled up with the exhausted
    // value.
    EXPECT_EQ(sampler.sample(10), (std::vector<uint64_t>{0, 1, 2}));
    EXPECT_TRUE(sampler.sample(10).empty());

    // Single draws and batches continue the same permutation
    RandomPositionSampler mixed(7, 100);
    // The set drops duplicates, so 100 members at the end mean that 2 single draws and batches of
    // 50 and 48 never overlapped.
    std::set<uint64_t> seen;
    seen.insert(mixed.next());
    seen.insert(mixed.next());
    std::vector<uint64_t> batch = mixed.sample(50);
    EXPECT_EQ(batch.size(), 50u);
    EXPECT_TRUE(std::is_sorted(batch.begin(), batch.end()));
    seen.insert(batch.begin(), batch.end());
    // 100 - 2 - 50 leaves 48 positions, whatever larger number is asked for.
    batch = mixed.sample(1000);
    EXPECT_EQ(batch.size(), 48u);
    seen.insert(batch.begin(), batch.end());
    EXPECT_EQ(seen.size(), 100u);
    // With 100 distinct values, a maximum of 99 means that they are exactly 0 to 99.
    EXPECT_EQ(*seen.rbegin(), 99u);
}
//---------------------------------------------------------------------------
TEST(RandomPositionSampler, HugePopulationsAndRepeatableDraws) {
    // A table of 2^50 eight-byte positions would take 8 PiB, so draws must work without one.
    const uint64_t n = uint64_t(1) << 50;
    RandomPositionSampler first(99, n), second(99, n);
    std::set<uint64_t> seen;
    for (int i = 0; i < 1000; ++i) {
        uint64_t position = first.next();
        ASSERT_LT(position, n);
        // Equal seed and population size must give the same sequence.
        ASSERT_EQ(second.next(), position);
        seen.insert(position);
    }
    EXPECT_EQ(seen.size(), 1000u);
}
//---------------------------------------------------------------------------
TEST(RandomPositionSampler, UniformBetweenStaysInRange) {
    struct Case {
        const char* name;
        uint64_t a, b;
    };
    // The number of values, b - a + 1, is the delicate part: for the last case it is 2^64, which
    // wraps to 0 in 64 bits.
    const Case cases[] = {
        {"single value", 5, 5},
        {"two values", 0, 1},
        {"small range", 10, 16},
        {"upper end", ~0ull - 3, ~0ull},
        {"half of all values", 0, ~0ull / 2},
        {"all outputs", 1, ~0ull},
        {"all values", 0, ~0ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RandomPositionSampler sampler(12345, 0);
        for (int i = 0; i < 1000; ++i) {
            uint64_t value = sampler.uniformBetween(c.a, c.b);
            ASSERT_GE(value, c.a);
            ASSERT_LE(value, c.b);
        }
    }
}
//---------------------------------------------------------------------------
TEST(RandomPositionSampler, UniformBetweenUsesTheGeneratorOutputs) {
    // With 2^64-1 values in range every output is taken as it is: the xorshift64* outputs of state 1
    RandomPositionSampler sampler(1, 0);
    // The generator yields 1 to 2^64-1 and never 0, so a range from 1 returns the output itself
    // and a range from 0 the output minus 1.
    EXPECT_EQ(sampler.uniformBetween(1, ~0ull), 0x47e4ce4b896cdd1dull);
    EXPECT_EQ(sampler.uniformBetween(0, ~0ull - 1), 0xabcfa6a8e079651dull - 1);

    // Smaller ranges divide the output by the scaling; all 2^64 values combine two outputs
    RandomPositionSampler scaled(1, 0);
    // The first output is about 0.28 of the 64-bit range; over ten values that is 2.8, cut to 2.
    EXPECT_EQ(scaled.uniformBetween(0, 9), 2u);
    EXPECT_EQ(scaled.uniformBetween(1000, 1000 + (uint64_t(1) << 40)), 737923258520u);
    EXPECT_EQ(scaled.uniformBetween(0, ~0ull), 0xc8674bcb42e3aad8ull);
    EXPECT_EQ(scaled.uniformBetween(0, ~0ull), 0xbffab238424d3a94ull);
}
//---------------------------------------------------------------------------
TEST(RandomPositionSampler, UniformBetweenIsEvenlySpread) {
    // A fixed seed makes this deterministic; the bound is far outside the expected spread
    RandomPositionSampler sampler(2024, 0);
    constexpr int draws = 60000;
    int counts[6] = {};
    // Subtracting 100 maps the values 100 to 105 to the counters 0 to 5.
    for (int i = 0; i < draws; ++i) ++counts[sampler.uniformBetween(100, 105) - 100];
    for (int count : counts) {
        // Each value is expected 10000 times, and counts from 9001 to 10999 pass. The standard
        // deviation is about 91.
        EXPECT_GT(count, draws / 6 * 9 / 10);
        EXPECT_LT(count, draws / 6 * 11 / 10);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
