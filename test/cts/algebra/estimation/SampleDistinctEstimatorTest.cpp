#include "cts/algebra/estimation/SampleDistinctEstimator.hpp"
#include "rts/storage/TableSample.hpp"
#include <cmath>
#include <gtest/gtest.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace sampledistinctestimatortest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using Groups = SampleDistinctEstimator::SampleGroups;
//---------------------------------------------------------------------------
/// Statistics of a table of rows rows whose sample holds the values of the
/// columns (one list of row values per column), with per-column distinct counts
shared_ptr<TableSample> sampleOf(uint64_t rows, const vector<vector<uint64_t>>& columns, const vector<double>& distinct = {}) {
    auto sample = make_shared<TableSample>();
    sample->cardinality = rows;
    uint16_t n = static_cast<uint16_t>(columns.front().size());
    sample->dictionary.reset(n, static_cast<uint32_t>(columns.size()));
    for (uint32_t column = 0; column < columns.size(); ++column) {
        // Distinct hashes per value: the value plus 1
        vector<uint64_t> hashes;
        for (uint64_t value : columns[column]) hashes.push_back(value + 1);
        sample->dictionary.encodeColumn(column, hashes.data());
        sample->columnStatistics.push_back({column < distinct.size() ? distinct[column] : 0, 0, 0, 0});
    }
    return sample;
}
/// Eight sample rows over five columns
const vector<vector<uint64_t>> eightRows = {
    {0, 1, 2, 3, 4, 5, 6, 7}, // every value once
    {1, 1, 2, 2, 3, 3, 4, 4}, // four repeated values
    {1, 1, 1, 1, 2, 2, 2, 2}, // two repeated values
    {5, 5, 5, 5, 5, 5, 5, 9}, // one repeated value, row 7 unique
    {1, 2, 1, 2, 1, 2, 1, 2}, // two repeated values
};
//---------------------------------------------------------------------------
TEST(SampleDistinctEstimator, CountsTheSamplesGroups) {
    struct Case {
        const char* name;
        vector<uint32_t> columns;
        uint32_t once, repeated;
    };
    const Case cases[] = {
        {"a column of unique values", {1, 0}, 8, 0},
        {"four pairs", {1}, 0, 4},
        {"two halves", {2}, 0, 2},
        {"the halves split the pairs no further", {1, 2}, 0, 4},
        {"alternating values split the halves", {2, 4}, 0, 4},
        {"pairs split by alternating values", {1, 4}, 8, 0},
        {"one repeated value and one unique row", {3}, 1, 1},
        {"the unique row aside, the halves", {3, 2}, 1, 2},
        {"the unique row aside, the pairs; row 6 alone", {3, 1}, 2, 3},
    };
    auto statistics = sampleOf(1000, eightRows);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        SampleDistinctEstimator estimator(statistics, vector<double>(5, 10));
        Groups groups = estimator.countSampleGroups(c.columns);
        EXPECT_EQ(groups.once, c.once);
        EXPECT_EQ(groups.repeated, c.repeated);
    }
}
//---------------------------------------------------------------------------
TEST(SampleDistinctEstimator, ColumnsWithoutRepeatedValuesNeedNoSort) {
    // Columns with at most one repeated value: the rows outside the unique
    // ones agree on every column, one group, or a unique row when alone
    auto statistics = sampleOf(1000, {{0, 1, 2, 3, 4, 5, 6, 7, 7}, {1, 1, 1, 1, 1, 1, 1, 2, 1}});
    Groups groups = SampleDistinctEstimator(statistics, {10, 10}).countSampleGroups({1});
    EXPECT_EQ(groups.once, 1u) << "row 7";
    EXPECT_EQ(groups.repeated, 1u) << "the ones";
    groups = SampleDistinctEstimator(statistics, {10, 10}).countSampleGroups({0, 1});
    EXPECT_EQ(groups.once, 9u) << "rows 0-7 unique in some column, row 8 alone";
    EXPECT_EQ(groups.repeated, 0u);
}
//---------------------------------------------------------------------------
TEST(SampleDistinctEstimator, KeysWiderThan64BitsTakeSeveralPasses) {
    // 256 rows: nine columns of 128 values, each in the rows 2i and 2i + 1
    // (7 bits each, 63 together), and a column of 4 values (2 bits) that
    // splits every pair; it does not fit into the first key
    vector<vector<uint64_t>> columns(10, vector<uint64_t>(256));
    for (uint32_t row = 0; row < 256; ++row) {
        for (uint32_t column = 0; column < 9; ++column) columns[column][row] = (row / 2 + column * 37) % 128;
        columns[9][row] = row % 4;
    }
    auto statistics = sampleOf(100000, columns);
    vector<uint32_t> all = {9, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    Groups groups = SampleDistinctEstimator(statistics, vector<double>(10, 1000)).countSampleGroups(all);
    EXPECT_EQ(groups.once, 256u);
    EXPECT_EQ(groups.repeated, 0u);
    all.erase(all.begin());
    groups = SampleDistinctEstimator(statistics, vector<double>(10, 1000)).countSampleGroups(all);
    EXPECT_EQ(groups.once, 0u);
    EXPECT_EQ(groups.repeated, 128u);
}
//---------------------------------------------------------------------------
TEST(SampleDistinctEstimator, ExtrapolatesToTheTable) {
    struct Case {
        const char* name;
        uint64_t tableRows;
        vector<uint32_t> columns;
        vector<double> columnDistinct;
        double expected;
    };
    const Case cases[] = {
        {"the sample is the table", 8, {1, 4}, {10, 10, 10, 10, 10}, 8},
        {"the sample is the table, repeated groups", 8, {2, 4}, {10, 10, 10, 10, 10}, 4},
        {"unique sample rows: the table's rows", 1000000, {1, 4}, {1, 1e6, 1e6, 1, 1e6}, 1000000},
        {"unique sample rows bounded by the product of the counts", 1000000, {1, 4}, {1, 500, 1, 1, 4}, 2000},
        {"only repeated groups: the sample's groups", 1000000, {2, 4}, {1, 1, 2, 1, 2}, 4},
        // f = 1, m = 2, q = 0.9, t = 0.9^9, e0 = 1 / t; P = 20, M = 5,
        // V = max(20 - 1, 4 - 2) = 19, A = max(1, e0 - 2, 10) = 10, B = 19
        {"a few unique rows", 80, {3, 2}, {1, 1, 4, 5, 1}, 2 + sqrt(19.0 * 10)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto statistics = sampleOf(c.tableRows, eightRows, {8, 4, 2, 20, 2});
        SampleDistinctEstimator estimator(statistics, c.columnDistinct);
        EXPECT_NEAR(estimator.estimateCombinations(c.columns), c.expected, 1e-9);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
