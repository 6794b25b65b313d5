/*
 * Checks how weighted skew-normal parts are merged into the moments and the distinct count of one
 * mixture. Parts go in through add, or through addDistinctCount when only a distinct count is
 * known, and the mixture can be read after any of these steps. The last test covers the distinct
 * count of a single estimate.
 */
#include "cts/algebra/estimation/SkewNormalEstimate.hpp"
#include "cts/algebra/estimation/SkewNormalMixture.hpp"
#include <gtest/gtest.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace skewnormalmixturetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
TEST(SkewNormalMixture, MomentsOfTheMixture) {
    // Weights are relative and need not sum to 1: the single part of weight 7 comes back with its
    // own moments.
    struct Part {
        double weight, mean, deviation, skewness, distinct;
    };
    struct Case {
        const char* name;
        vector<Part> parts;
        double mean, variance, skewness, distinct;
    };
    // The spread between the means adds to the variance: for halves at 0 and 10, E[X^2] = (1 +
    // 101) / 2 = 51, and 51 - 5^2 = 26. In the weighted case the central third moment is 19 - 3 *
    // 1 * 5 + 2 * 1 = 6, and 6 / 8 = 0.75. Distinct counts are summed without regard to weights or
    // overlap, so two points at the same place count as 2. A variance of 0 must give skewness 0,
    // not 0 / 0.
    const Case cases[] = {
        {"one part is itself", {{7, 3, 2, 0.5, 12}}, 3, 4, 0.5, 12},
        {"two equal halves far apart", {{1, 0, 1, 0, 10}, {1, 10, 1, 0, 20}}, 5, 26, 0, 30},
        // E[X] = 1, E[X^2] = (3 + 17) / 4 = 5, E[X^3] = (0 + 76) / 4 = 19: central third moment 6 over 4^1.5
        {"weighted three to one", {{3, 0, 1, 0, 5}, {1, 4, 1, 0, 5}}, 1, 4, 0.75, 10},
        {"points without spread have no skewness", {{1, 2, 0, 0, 1}, {1, 2, 0, 0, 1}}, 2, 0, 0, 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        SkewNormalMixture mixture;
        for (auto& part : c.parts) mixture.add(part.weight, SkewNormalEstimate(part.mean, part.deviation, part.skewness, part.distinct));
        EXPECT_DOUBLE_EQ(mixture.mean(), c.mean);
        EXPECT_NEAR(mixture.variance(), c.variance, 1e-12);
        EXPECT_NEAR(mixture.skewness(), c.skewness, 1e-12);
        EXPECT_DOUBLE_EQ(mixture.getDistinctCount(), c.distinct);
    }
}
//---------------------------------------------------------------------------
TEST(SkewNormalMixture, PartsWithoutDistributionAddTheirDistinctCount) {
    SkewNormalMixture mixture;
    mixture.addDistinctCount(100);
    // A bare distinct count carries no weight, so it must not pull the mean of parts added later.
    EXPECT_EQ(mixture.getWeight(), 0);
    mixture.add(2, SkewNormalEstimate(1, 1, 0, 30));
    EXPECT_EQ(mixture.getWeight(), 2);
    EXPECT_DOUBLE_EQ(mixture.mean(), 1);
    // 100 from the bare count plus 30 from the part.
    EXPECT_DOUBLE_EQ(mixture.getDistinctCount(), 130);
    // Skew-normal estimates fall back to distinct counts for now
    auto estimate = mixture.makeEstimate();
    // The estimate made from the mixture must keep the count of the part without distribution,
    // too.
    EXPECT_DOUBLE_EQ(estimate->distinctCount(), 130);
}
//---------------------------------------------------------------------------
TEST(SkewNormalMixture, SkewNormalDistinctCount) {
    // The stored count when known, else four deviations but at least one
    EXPECT_DOUBLE_EQ(SkewNormalEstimate(0, 3, 0, 7).distinctCount(), 7);
    // -1 stands for an unknown count: 4 * 3 = 12. With a deviation of 0.1 the product is 0.4,
    // which is raised to 1.
    EXPECT_DOUBLE_EQ(SkewNormalEstimate(0, 3, 0, -1).distinctCount(), 12);
    EXPECT_DOUBLE_EQ(SkewNormalEstimate(0, 0.1, 0, -1).distinctCount(), 1);
    EXPECT_EQ(SkewNormalEstimate(0, 1, 0, 1).kind(), ColumnEstimate::Kind::SkewNormal);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
