/*
 * Checks the arithmetic that merges estimates: selectivities of several predicates, distinct
 * counts of several columns, and the output size of a join by its type. The tests share no state;
 * each feeds small hand-computed numbers to the functions.
 */
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/estimation/Selectivities.hpp"
#include <gtest/gtest.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace selectivitiestest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
TEST(Selectivities, ConjunctionsWeighTheLessSelectivePartsDown) {
    struct Case {
        vector<double> selectivities;
        double conjunctive;
        double disjunctive;
    };
    // With the factor 0.5 the smallest selectivity counts fully and later ones move towards 1: for
    // 0.5 and 0.1 this is 0.1 * (1 - 0.5 * 0.5) = 0.075. The disjunction is the complement of the
    // conjunction of the complements: 1 - 0.5 * (1 - 0.5 * 0.1) = 0.525. An empty list yields the
    // neutral values 1 and 0.
    const Case cases[] = {
        {{0.5, 0.1}, 0.075, 0.525},
        {{0.2}, 0.2, 0.2},
        {{}, 1.0, 0.0},
        {{0.5, 0.5, 0.5}, 0.5 * 0.75 * 0.875, 1 - 0.5 * 0.75 * 0.875},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.selectivities));
        // Both calls get a fresh copy of the list, so the second result cannot depend on what the
        // first call leaves behind.
        auto list = c.selectivities;
        EXPECT_DOUBLE_EQ(combineConjunctiveSelectivities(list, 0.5), c.conjunctive);
        list = c.selectivities;
        EXPECT_DOUBLE_EQ(combineDisjunctiveSelectivities(list, 0.5), c.disjunctive);
    }
}
//---------------------------------------------------------------------------
TEST(Selectivities, DistinctCounts) {
    vector<shared_ptr<ColumnEstimate>> estimates = {makeDistinctEstimate(10), makeDistinctEstimate(1), makeDistinctEstimate(5)};
    // One value is shared by the inputs: 1 + 9 + 0 + 4 = 14 rather than the sum 16.
    EXPECT_DOUBLE_EQ(combinedDistinctCount(estimates.data(), 3), 14);
    vector<double> counts = {10, 100, 4};
    // The estimate stays below the full product of 4000, but above the largest single count.
    // Without counts there is exactly one combination.
    EXPECT_DOUBLE_EQ(distinctCombinationCount(counts.data(), 3), 500);
    EXPECT_DOUBLE_EQ(distinctCombinationCount(counts.data(), 0), 1);
}
//---------------------------------------------------------------------------
TEST(Selectivities, OutputCardinalityPerJoinType) {
    JoinSelectivity record{0.001, 0.0005, 0.000001};
    struct Case {
        JoinType type;
        double rows;
    };
    // For 100 left and 1000 right rows the inner join gives 100 * 1000 * 0.001 = 100. On the left
    // 100 * 1000 * 0.0005 = 50 rows find a partner, on the right 100 * 1000 * 0.000001 = 0.1.
    // Outer joins add the rows without partner, so the full outer join gives 100 + 50 + 999.9 =
    // 1149.9. Mark and single joins keep the row count of their side.
    const Case cases[] = {
        {JoinType::Inner, 100},      {JoinType::LeftOuter, 150},      {JoinType::RightOuter, 1099.9},    {JoinType::FullOuter, 1149.9},
        {JoinType::LeftSemi, 50},    {JoinType::RightSemi, 0.1},      {JoinType::LeftAnti, 50},         {JoinType::RightAnti, 999.9},
        {JoinType::LeftMark, 100},   {JoinType::RightMark, 1000},     {JoinType::LeftSingle, 100},      {JoinType::RightSingle, 1000},
        {JoinType::LeftSingleInner, 50}, {JoinType::RightSingleInner, 0.1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(joinTypeName(static_cast<uint32_t>(c.type)));
        record.joinType = c.type;
        EXPECT_NEAR(record.outputCardinality(100, 1000), c.rows, 1e-9);
    }
    // A default-constructed record acts as a cross product, 30 * 40 rows.
    JoinSelectivity cross;
    EXPECT_DOUBLE_EQ(cross.outputCardinality(30, 40), 1200);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
