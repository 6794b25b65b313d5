/*
 * Checks how the job of an inline table cuts its rows into morsels. A job is made from a row count
 * and a morsel size and then picked until it is drained, by one thread or by several at once. The
 * picked ranges are half-open, from first up to but without end, and the tests check that they
 * join without gap or overlap from 0 to the row count. A pick moves the job's state forward, so
 * the checks of progress depend on their place between the picks.
 */
#include "rts/operator/InlineTableOperator.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include "rts/runtime/types/RuntimeDescriptorCheck.hpp"
#include <algorithm>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace inlinetableoperatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::operatortest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using Morsel = InlineTableOperator::Morsel;
//---------------------------------------------------------------------------
/// Job storage of the tests
using JobStorage = JobArea<InlineTableOperator::Job>;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(InlineTableOperator, MorselsFollowTheHalvingRule) {
    struct Case {
        const char* name;
        uint32_t rowCount;
        uint32_t morselSize;
        std::vector<std::pair<uint32_t, uint32_t>> morsels;
    };
    // The last stretch of fewer than two morsels is split in halves, the
    // first half rounded down: 15 rows of morsel size 10 give 7 and 8
    const Case cases[] = {
        {"no rows", 0, 10, {}},
        {"fewer rows than a morsel", 4, 10, {{0, 4}}},
        {"exactly one morsel", 10, 10, {{0, 10}}},
        {"one and a half morsels", 15, 10, {{0, 7}, {7, 15}}},
        {"two morsels", 20, 10, {{0, 10}, {10, 20}}},
        {"two morsels and one row", 21, 10, {{0, 10}, {10, 15}, {15, 21}}},
        {"two and a half morsels", 25, 10, {{0, 10}, {10, 17}, {17, 25}}},
        {"morsel size one", 3, 1, {{0, 1}, {1, 2}, {2, 3}}},
        {"one row", 1, 1, {{0, 1}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A drained job hands out nothing more, so each case needs a job of its own. With 21 rows
        // and morsel size 10 the first pick takes 10 rows; the 11 left are fewer than 20 and split
        // into 5 and 6.
        JobStorage storage(c.rowCount, c.morselSize);
        std::vector<std::pair<uint32_t, uint32_t>> morsels;
        for (auto& morsel : pickAll<Morsel>(storage.job())) morsels.emplace_back(morsel.first, morsel.end);
        EXPECT_EQ(morsels, c.morsels);
        Morsel morsel;
        // The end must be stable: a worker that comes back after the last morsel gets no range.
        EXPECT_EQ(storage.job().pickStaticMorsel(3, &morsel), PickResult::NothingLeft);
    }
}
//---------------------------------------------------------------------------
TEST(InlineTableOperator, SingleMorselAndProgress) {
    JobStorage storage(25, 10);
    auto& job = storage.job();
    EXPECT_FALSE(job.isSingleMorsel());
    EXPECT_EQ(job.progress().total, 25u);
    EXPECT_EQ(job.progress().fraction, 0.0);
    Morsel morsel;
    job.pickStaticMorsel(0, &morsel);
    // 10 of the 25 rows are gone. The 15 left still split into 7 and 8, so two morsels remain.
    EXPECT_FALSE(job.isSingleMorsel());
    job.pickStaticMorsel(0, &morsel);
    // The second pick took rows 10 to 16, which leaves the last 8 as one morsel. The fraction
    // counts rows when they are handed out, not when they are processed.
    EXPECT_TRUE(job.isSingleMorsel());
    EXPECT_DOUBLE_EQ(job.progress().fraction, 17.0 / 25.0);
    job.pickStaticMorsel(0, &morsel);
    EXPECT_EQ(job.progress().fraction, 1.0);

    // No rows count as one row for the fraction
    JobStorage empty(0, 10);
    EXPECT_TRUE(empty.job().isSingleMorsel());
    EXPECT_EQ(empty.job().progress().fraction, 0.0);
}
//---------------------------------------------------------------------------
TEST(InlineTableOperator, RowCountsUpToTheLargestUnsigned) {
    constexpr uint32_t rows = 0xFFFFFFFFu;
    // Near the end the positions touch the limit of 32 bits: after 254 full morsels, two more
    // would end at 2^32, which wraps to 0. The last 2^25 - 1 rows must therefore be split without
    // such a sum.
    JobStorage storage(rows, 1u << 24);
    auto morsels = pickAll<Morsel>(storage.job());
    ASSERT_FALSE(morsels.empty());
    EXPECT_EQ(morsels.front().first, 0u);
    EXPECT_EQ(morsels.back().end, rows);
    for (size_t index = 1; index < morsels.size(); ++index) ASSERT_EQ(morsels[index].first, morsels[index - 1].end);
}
//---------------------------------------------------------------------------
TEST(InlineTableOperator, ConcurrentPicksHandOutEveryRowOnce) {
    constexpr uint32_t rows = 200000;
    for (uint32_t morselSize : {1u, 7u, 100u}) {
        SCOPED_TRACE(morselSize);
        JobStorage storage(rows, morselSize);
        auto morsels = pickAllConcurrently<Morsel>(storage.job(), testThreadCount());
        // The threads' morsels arrive in no fixed order. Once sorted by start, a lost row shows as
        // a gap and a row handed out twice as an overlap.
        std::sort(morsels.begin(), morsels.end(), [](const Morsel& a, const Morsel& b) { return a.first < b.first; });
        uint32_t expected = 0;
        for (auto& morsel : morsels) {
            ASSERT_EQ(morsel.first, expected);
            ASSERT_GT(morsel.end, morsel.first);
            // The halves keep to the limit too. With morsel size 7, the last 10 of the 200000 rows
            // go out as 5 and 5.
            ASSERT_LE(morsel.end - morsel.first, morselSize);
            expected = morsel.end;
        }
        EXPECT_EQ(expected, rows);
    }
}
//---------------------------------------------------------------------------
TEST(InlineTableOperator, Registered) {
    typetest::expectRegistered("InlineTableOperator::Job", {&InlineTableOperator::Job::Descriptors::init});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
