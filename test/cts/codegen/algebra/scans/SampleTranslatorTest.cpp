/*
 * Runs complete plans that put a sample operator over a small inline table and compares what comes
 * out with what went in. Which rows survive a limit below the input size is left open, so the
 * checks are on properties: the row count, membership in the input, no repeats, and some rows from
 * late in the input. The plans run with one and with eight workers against the same expectations.
 */
#include "cts/codegen/algebra/scans/SampleTranslator.hpp"
#include "test/cts/codegen/algebra/PlanRunTestSupport.hpp"
#include "cts/algebra/scans/Sample.hpp"
#include <gtest/gtest.h>
#include <set>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace sampletranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::planruntestsupport;
//---------------------------------------------------------------------------
/// The rows of a three-column table: (n, 2n, NULL for every fifth n)
std::vector<Row> sampleInputRows(uint32_t count) {
    std::vector<Row> rows;
    // The first cell makes the rows distinct, which the check for repeated rows relies on. Row 7
    // is (7, 14, 7) and row 10 is (10, 20, NULL); exchanging the first two columns of row 7 would
    // give (14, 7, 7), which is no input row.
    for (uint32_t n = 0; n < count; ++n) rows.push_back({Cell(n), Cell(2 * n), n % 5 == 0 ? Cell() : Cell(n)});
    return rows;
}
//---------------------------------------------------------------------------
/// A sample of the limit over the rows, its output the table's columns
RunOutcome runSample(uint32_t count, uint64_t limit, uint32_t workers) {
    std::vector<std::vector<std::unique_ptr<Expression>>> values;
    for (auto& row : sampleInputRows(count)) {
        values.emplace_back();
        for (Cell cell : row) values.back().push_back(integerConstant(cell));
    }
    std::vector<IU*> ius;
    auto table = makeInlineTable(3, std::move(values), ius);
    // The sample takes over the table here, so the output columns are reached through ius, filled
    // by the call above.
    OperatorPtr sample(new Sample(OperatorPtr(table.release()), limit));
    return runCollected(std::move(sample), ius, workers);
}
//---------------------------------------------------------------------------
TEST(SampleTranslator, KeepsAtMostTheLimitOfDistinctInputRows) {
    struct Case {
        const char* name;
        uint32_t count;
        uint64_t limit;
    };
    // 1700 rows of 13 bytes do not fill whole morsels of the read-back job
    const Case cases[] = {{"limit 0", 300, 0}, {"limit 1", 300, 1}, {"fewer rows than the limit", 40, 100}, {"as many rows as the limit", 150, 150}, {"limit below the rows", 1000, 37}, {"several read-back morsels", 2000, 1700}, {"empty input", 0, 5}, {"empty input, limit 0", 0, 0}};
    for (auto& c : cases) {
        std::vector<Row> input = sampleInputRows(c.count);
        std::set<Row> known(input.begin(), input.end());
        for (uint32_t workers : {1u, 8u}) {
            SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(workers));
            RunOutcome outcome = runSample(c.count, c.limit, workers);
            ASSERT_EQ(outcome.sqlState, "");
            // The explicit template argument brings the 32-bit count and the 64-bit limit to one
            // type. 1000 rows with limit 37 give 37, 40 rows with limit 100 give 40.
            EXPECT_EQ(outcome.rows.size(), std::min<uint64_t>(c.count, c.limit));
            std::set<Row> seen;
            for (auto& row : outcome.rows) {
                EXPECT_TRUE(known.count(row)) << "a row of the input, columns in place";
                EXPECT_TRUE(seen.insert(row).second) << "no row twice";
            }
            // Vector equality compares the order too, so the collected rows have to come with n
            // ascending even for 8 workers.
            if (c.count <= c.limit) EXPECT_EQ(outcome.rows, input) << "every row when the limit holds them all";
        }
    }
}
//---------------------------------------------------------------------------
TEST(SampleTranslator, ReplacesRowsBeyondTheFirstLimit) {
    // The fill phase alone would keep only rows of the first tuples offered
    for (uint32_t workers : {1u, 8u}) {
        RunOutcome outcome = runSample(3000, 20, workers);
        ASSERT_EQ(outcome.rows.size(), 20u);
        uint32_t late = 0;
        // The first column has no NULL, so the dereference is valid, and the comparison adds 0 or
        // 1. In a uniform draw of 20 from 3000 rows, the chance that all have n below 1000 is
        // under (1/3)^20, about one in three billion.
        for (auto& row : outcome.rows) late += *row[0] >= 1000;
        EXPECT_GT(late, 0u) << workers;
    }
}
//---------------------------------------------------------------------------
TEST(SampleTranslator, SamplesTuplesWithoutColumns) {
    struct Case {
        uint32_t count;
        uint64_t limit;
    };
    for (Case c : {Case{250, 30}, Case{20, 30}, Case{250, 0}}) {
        for (uint32_t workers : {1u, 8u}) {
            std::vector<IU*> ius;
            // The input rows are all equal and the output is a constant, which leaves the count to
            // compare: 30 of 250, 20 of 20, and none for limit 0.
            std::vector<Cell> cells(c.count, Cell(1));
            auto table = makeConstantColumn(cells, ius);
            RunOutcome outcome = runConstantOutput(OperatorPtr(new Sample(OperatorPtr(table.release()), c.limit)), workers);
            ASSERT_EQ(outcome.sqlState, "");
            EXPECT_EQ(outcome.rows, std::vector<Row>(std::min<uint64_t>(c.count, c.limit), Row{Cell(7)})) << c.count << " " << c.limit << " " << workers;
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
