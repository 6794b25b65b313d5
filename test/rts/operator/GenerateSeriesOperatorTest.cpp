/*
 * Tests how a generate_series job cuts an inclusive range of 64-bit integers into morsels and
 * reports its progress. Most tests build a job from two bounds, pick morsels until none are left
 * and check that they follow one another without gap or overlap. Picking changes the job, so the
 * expected answers of isSingleMorsel and progress depend on the picks made before. Many cases sit
 * at the ends of the 64-bit range, where a count or a next value can overflow.
 */
#include "rts/operator/GenerateSeriesOperator.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/RuntimeDescriptorCheck.hpp"
#include <algorithm>
#include <limits>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace generateseriesoperatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::operatortest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using Job = GenerateSeriesOperator::Job;
using Morsel = GenerateSeriesOperator::Morsel;
constexpr int64_t minValue = std::numeric_limits<int64_t>::min();
constexpr int64_t maxValue = std::numeric_limits<int64_t>::max();
//---------------------------------------------------------------------------
/// Job storage of the tests
using JobStorage = JobArea<Job>;
//---------------------------------------------------------------------------
/// The morsels as pairs of first and last value
std::vector<std::pair<int64_t, int64_t>> pairsOf(const std::vector<Morsel>& morsels) {
    // Pairs can be compared with == and printed by GoogleTest when a check fails.
    std::vector<std::pair<int64_t, int64_t>> pairs;
    for (auto& morsel : morsels) pairs.emplace_back(morsel.first, morsel.last);
    return pairs;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(GenerateSeriesOperator, MorselSizeIsATenthBetween100And1000) {
    struct Case {
        const char* name;
        int64_t from;
        int64_t to;
        uint32_t morselSize;
    };
    // The size is a tenth of the number of values, held between 100 and 1000: 500 values would
    // give 50 and get 100, 2,000 give 200, and 50,000 would give 5,000 and get 1000. The empty
    // series gets 10 and is the one case outside these limits. The last case has 2^64 - 1 values,
    // which fit a 64-bit count only if it is unsigned.
    const Case cases[] = {
        {"ten values", 1, 10, 100},
        {"500 values", 1, 500, 100},
        {"2,000 values", 1, 2000, 200},
        {"10,009 values", 1, 10009, 1000},
        {"50,000 values", 1, 50000, 1000},
        {"negative bounds", -5, 5, 100},
        {"2,000 negative values", -2000, -1, 200},
        {"one value", 42, 42, 100},
        {"empty series", 10, 1, 10},
        {"2^63 values", minValue, -1, 1000},
        {"every value but the largest, count wrapping", minValue, maxValue - 1, 1000},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobStorage storage(c.from, c.to);
        EXPECT_EQ(storage.job().getMorselSize(), c.morselSize);
    }
}
//---------------------------------------------------------------------------
TEST(GenerateSeriesOperator, MorselsCoverTheRangeInOrder) {
    struct Case {
        const char* name;
        int64_t from;
        int64_t to;
        std::vector<std::pair<int64_t, int64_t>> morsels;
    };
    // The range 0 to 349 has 350 values and morsel size 100. After two full morsels 150 values are
    // left, more than one morsel but less than two, so they become 75 and 75 rather than 100 and
    // 50.
    const Case cases[] = {
        {"one to ten in one morsel", 1, 10, {{1, 10}}},
        {"negative bounds", -5, 5, {{-5, 5}}},
        {"one value", 7, 7, {{7, 7}}},
        {"empty series", 5, 4, {}},
        {"empty series of extreme bounds", maxValue, minValue, {}},
        {"the smallest values", minValue, minValue + 9, {{minValue, minValue + 9}}},
        {"up to one below the largest value", maxValue - 10, maxValue - 1, {{maxValue - 10, maxValue - 1}}},
        {"two morsels of 100 and a rest in halves", 0, 349, {{0, 99}, {100, 199}, {200, 274}, {275, 349}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobStorage storage(c.from, c.to);
        EXPECT_EQ(pairsOf(pickAll<Morsel>(storage.job())), c.morsels);
        Morsel morsel;
        // An exhausted job has to go on answering NothingLeft, and so does an empty series that
        // never handed out a morsel.
        EXPECT_EQ(storage.job().pickStaticMorsel(1, &morsel), PickResult::NothingLeft);
    }
}
//---------------------------------------------------------------------------
TEST(GenerateSeriesOperator, LastStretchIsSplitInHalves) {
    // 10,500 values with morsel size 1,000: nine full morsels leave 1,500
    JobStorage storage(1, 10500);
    // A tenth would be 1,050, which is capped at 1,000. The full morsels cover 1 to 9000, and the
    // rest becomes two of 750, which makes eleven in all.
    auto morsels = pickAll<Morsel>(storage.job());
    ASSERT_EQ(morsels.size(), 11u);
    // Both bounds belong to the morsel, hence the + 1.
    for (size_t index = 0; index < 9; ++index) EXPECT_EQ(morsels[index].last - morsels[index].first + 1, 1000);
    EXPECT_EQ(pairsOf({morsels[9], morsels[10]}), (std::vector<std::pair<int64_t, int64_t>>{{9001, 9750}, {9751, 10500}}));
}
//---------------------------------------------------------------------------
TEST(GenerateSeriesOperator, LargestUpperBoundIsReached) {
    struct Case {
        const char* name;
        int64_t from;
        int64_t to;
    };
    // With maxValue as upper bound there is no int64_t after the last value, so the end cannot be
    // recognised by a next value greater than the bound. The cases one below and at the smallest
    // value check that the ordinary path gives the same coverage.
    const Case cases[] = {
        {"the largest value alone", maxValue, maxValue},
        {"two values", maxValue - 1, maxValue},
        {"1,501 values", maxValue - 1500, maxValue},
        {"one below", maxValue - 1500, maxValue - 1},
        {"the smallest value alone", minValue, minValue},
        {"1,501 values up from the smallest", minValue, minValue + 1500},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobStorage storage(c.from, c.to);
        auto morsels = pickAll<Morsel>(storage.job());
        ASSERT_FALSE(morsels.empty());
        int64_t expected = c.from;
        for (auto& morsel : morsels) {
            ASSERT_EQ(morsel.first, expected);
            ASSERT_LE(morsel.first, morsel.last);
            // Leaves the loop before the addition, as maxValue + 1 would be signed overflow.
            if (morsel.last == c.to) break;
            expected = morsel.last + 1;
        }
        EXPECT_EQ(morsels.back().last, c.to);
        Morsel morsel;
        EXPECT_EQ(storage.job().pickStaticMorsel(1, &morsel), PickResult::NothingLeft);
        // Nothing left is not the same as one morsel left, so the answer is false once the job is
        // exhausted.
        EXPECT_FALSE(storage.job().isSingleMorsel());
        EXPECT_EQ(storage.job().progress().fraction, 1.0);
    }
}
//---------------------------------------------------------------------------
TEST(GenerateSeriesOperator, WholeRangeIsRejected) {
    // 2^64 values: no count holds them
    alignas(8) uint8_t area[JobBase::jobAreaSize];
    try {
        // The count would be 2^64, which wraps to 0 in 64 bits and would look like an empty
        // series. One value fewer is accepted, as the cases from minValue to maxValue - 1 show.
        Job::init(area, minValue, maxValue);
        FAIL() << "no error";
    } catch (const RuntimeException& error) {
        EXPECT_EQ(error.sqlState(), "54000");
        EXPECT_STREQ(error.what(), "generate_series range too large");
    }
}
//---------------------------------------------------------------------------
TEST(GenerateSeriesOperator, SingleMorselAndProgress) {
    // A tenth of 350 is below the minimum, so the morsel size is 100 and the picks hand out 1 to
    // 100, 101 to 200, 201 to 275 and 276 to 350.
    JobStorage storage(1, 350);
    auto& job = storage.job();
    EXPECT_FALSE(job.isSingleMorsel());
    // The value at next counts as handed out
    EXPECT_EQ(job.progress().total, 349u);
    EXPECT_DOUBLE_EQ(job.progress().fraction, 1.0 / 350.0);
    Morsel morsel;
    job.pickStaticMorsel(0, &morsel);
    job.pickStaticMorsel(0, &morsel);
    // 150 values left: more than one morsel of 100
    EXPECT_FALSE(job.isSingleMorsel());
    // 200 values are handed out and 201 is next, which counts as well, hence 201 of 350.
    EXPECT_DOUBLE_EQ(job.progress().fraction, 201.0 / 350.0);
    job.pickStaticMorsel(0, &morsel);
    // The third pick took the first half of the 150 values, so the 75 left fit into one morsel.
    EXPECT_TRUE(job.isSingleMorsel());
    job.pickStaticMorsel(0, &morsel);
    EXPECT_EQ(morsel.last, 350);
    EXPECT_FALSE(job.isSingleMorsel());
    // After the last pick total is the full 350, one more than before the first pick.
    EXPECT_EQ(job.progress().total, 350u);
    EXPECT_EQ(job.progress().fraction, 1.0);

    // An empty series counts as finished from the start, with fraction 1.0 although its total is
    // 0.
    JobStorage empty(3, 2);
    EXPECT_FALSE(empty.job().isSingleMorsel());
    EXPECT_EQ(empty.job().progress().total, 0u);
    EXPECT_EQ(empty.job().progress().fraction, 1.0);

    JobStorage huge(minValue, maxValue - 1);
    EXPECT_FALSE(huge.job().isSingleMorsel());
    // The bounds are 2^64 - 2 apart, which read as a signed number would be -2, so the lower limit
    // catches a fraction that turned negative. The real one is about 1 / 2^64, or 5e-20, far below
    // the upper limit.
    EXPECT_GE(huge.job().progress().fraction, 0.0);
    EXPECT_LT(huge.job().progress().fraction, 1e-15);
}
//---------------------------------------------------------------------------
TEST(GenerateSeriesOperator, ConcurrentPicksHandOutEveryValueOnce) {
    constexpr int64_t from = -300000, to = 299999;
    JobStorage storage(from, to);
    auto morsels = pickAllConcurrently<Morsel>(storage.job(), testThreadCount());
    // The threads' morsels come in no fixed order. Sorted by first value, each must start right
    // after the one before, which rules out both gaps and values handed out twice.
    std::sort(morsels.begin(), morsels.end(), [](const Morsel& a, const Morsel& b) { return a.first < b.first; });
    int64_t expected = from;
    for (auto& morsel : morsels) {
        ASSERT_EQ(morsel.first, expected);
        ASSERT_LE(morsel.first, morsel.last);
        ASSERT_LE(morsel.last - morsel.first + 1, 1000);
        expected = morsel.last + 1;
    }
    // Shows that no morsel is missing at the end, which the loop alone would not notice.
    EXPECT_EQ(expected, to + 1);
}
//---------------------------------------------------------------------------
TEST(GenerateSeriesOperator, Registered) {
    typetest::expectRegistered("GenerateSeriesOperator::Job", {&Job::Descriptors::init});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
