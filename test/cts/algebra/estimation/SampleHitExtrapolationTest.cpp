/*
 * Checks the scaling of hits in a sample to a row estimate for the whole table. The first test
 * compares exact results from a table of cases, while the second sweeps the hit count to check how
 * neighbouring estimates relate.
 */
#include "cts/algebra/estimation/SampleHitExtrapolation.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace samplehitextrapolationtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
TEST(SampleHitExtrapolation, ProportionalWithLowCardinalityCorrection) {
    // noCorrection switches off the damping of low hit counts. The expected values are whole rows
    // with the fraction cut off: 5 hits of 1000 in a million rows scale to 5000, and 5000 / 1.698
    // = 2944.6 gives 2944.
    struct Case {
        const char* name;
        uint64_t tableRows, sampleRows, hits;
        bool noCorrection;
        uint64_t expected;
    };
    // The cases step over the limits of the correction: 5 hits are damped with 1000 sample rows,
    // but not with 800 or 2000, where 5 * 1000000 / 800 = 6250 holds unchanged. Results stay
    // within the table, so 2000 hits of 1000 sample rows still give 1000000, and an empty sample
    // gives the full table instead of dividing by zero.
    const Case cases[] = {
        // m = ln(976) / ln(1.5) = 16.977
        {"five hits: factor 1.698", 1000000, 1000, 5, false, 2944},
        {"one hit: factor 10.579", 1000000, 1000, 1, false, 94},
        {"no hit counts as one", 1000000, 1000, 0, false, 94},
        {"five hits without correction", 1000000, 1000, 5, true, 5000},
        {"no hit without correction", 1000000, 1000, 0, true, 1000},
        {"51 hits are proportional", 1000000, 1000, 51, false, 51000},
        {"a sample of 2000 rows is proportional", 1000000, 2000, 5, false, 2500},
        {"a sample of 800 rows is proportional", 1000000, 800, 5, false, 6250},
        {"the sample is the table", 800, 800, 5, false, 5},
        {"every sample row qualifies", 1000000, 1000, 1000, false, 1000000},
        {"more hits than sample rows", 1000000, 1000, 2000, false, 1000000},
        {"an empty sample", 1000000, 0, 0, false, 1000000},
        // One hit in the largest tables: m is clamped to 49, factor 29.355224318719227
        {"one hit of a huge table", uint64_t(1) << 50, 1024, 1, false, static_cast<uint64_t>(static_cast<double>(uint64_t(1) << 50) / 1024 / 29.355224318719227)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extrapolateSampleHits(c.tableRows, c.sampleRows, c.hits, c.noCorrection), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(SampleHitExtrapolation, CorrectionFallsWithTheHits) {
    // More hits never give fewer rows, and the correction never raises the estimate
    uint64_t previous = 0;
    // The sweep ends at 50 because 51 hits are already proportional in the cases above.
    for (uint64_t hits = 1; hits <= 50; ++hits) {
        SCOPED_TRACE(hits);
        uint64_t rows = extrapolateSampleHits(10000000, 1024, hits, false);
        // The check is strict: two neighbouring hit counts may not round to the same estimate, and
        // one hit must already give more than zero rows.
        EXPECT_GT(rows, previous);
        EXPECT_LE(rows, extrapolateSampleHits(10000000, 1024, hits, true));
        previous = rows;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
