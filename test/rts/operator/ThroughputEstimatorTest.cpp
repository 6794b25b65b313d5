/*
 * Checks the estimator's arithmetic alone, without a job: update blends samples into a rate, and
 * the two conversions between time and tuples read that rate, with fixed answers where there is no
 * sample or the result does not fit.
 */
#include "rts/operator/ThroughputEstimator.hpp"
#include <gtest/gtest.h>
#include <limits>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace throughputestimatortest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
TEST(ThroughputEstimator, FirstSampleIsTheRateLaterOnesBlendIn) {
    // 0.8 is the weight of a new sample: after a rate of 10, a sample of 20 gives 16 + 2 = 18. The
    // first sample is not blended with the initial 0.
    ThroughputEstimator estimator(0.8);
    EXPECT_EQ(estimator.rate(), 0.0);
    estimator.update(1000, 100);
    EXPECT_EQ(estimator.rate(), 10.0);
    estimator.update(2000, 100);
    EXPECT_DOUBLE_EQ(estimator.rate(), 0.8 * 20 + 0.2 * 10);
    // No measurable time counts as one microsecond
    ThroughputEstimator instant(0.8);
    instant.update(500, 0);
    EXPECT_EQ(instant.rate(), 500.0);
}
//---------------------------------------------------------------------------
TEST(ThroughputEstimator, TuplesForATime) {
    constexpr uint64_t max = std::numeric_limits<uint64_t>::max();
    struct Case {
        const char* name;
        uint64_t tuples;
        uint32_t sampleMicros;
        uint32_t micros;
        uint64_t expected;
    };
    // Results are cut, then kept between 1 and the largest value: 10 tuples in 3 microseconds give
    // 6.67 for 2, cut to 6, while 0.01 tuples are raised to 1. 3 * 2^62 is above the signed range
    // and must survive exactly; twice that exceeds 64 bits.
    const Case cases[] = {
        {"no sample yet", 0, 0, 2000, 1},
        {"whole tuples", 1000, 100, 2000, 20000},
        {"fractions are cut", 10, 3, 2, 6},
        {"below one tuple", 1, 1000, 10, 1},
        {"no time", 1000, 100, 0, 1},
        {"from 2^63 up exactly", uint64_t(3) << 62, 1, 1, uint64_t(3) << 62},
        {"above 2^64 saturated", uint64_t(3) << 62, 1, 2, max},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThroughputEstimator estimator(0.8);
        // A count of 0 stands for no update at all.
        if (c.tuples) estimator.update(c.tuples, c.sampleMicros);
        EXPECT_EQ(estimator.tuplesFor(c.micros), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(ThroughputEstimator, MicrosecondsForTuples) {
    ThroughputEstimator estimator(0.8);
    // Without a rate the time is unknown and reported as the largest value, not 0.
    EXPECT_EQ(estimator.microsecondsFor(1000), std::numeric_limits<uint64_t>::max());
    estimator.update(1000, 100);
    EXPECT_EQ(estimator.microsecondsFor(1000), 100u);
    EXPECT_EQ(estimator.microsecondsFor(0), 0u);
    // Half a microsecond is cut to 0; unlike tuplesFor, there is no minimum of 1.
    EXPECT_EQ(estimator.microsecondsFor(5), 0u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
