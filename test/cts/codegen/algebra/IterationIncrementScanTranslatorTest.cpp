/*
 * Runs a recursive plan whose increment scan reads its columns in different orders and checks that
 * each scan IU gets the column it was mapped to. Each case builds a fresh plan per worker count,
 * since running it gives up the iteration. A wrong binding would show up in the second column of
 * the rows.
 */
#include "cts/codegen/algebra/IterationIncrementScanTranslator.hpp"
#include "IterationTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace iterationincrementscantranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::iterationtestsupport;
//---------------------------------------------------------------------------
TEST(IterationIncrementScanTranslator, EachScanIUReceivesTheColumnItNames) {
    struct Case {
        const char* name;
        std::vector<uint32_t> read;
        std::vector<Row> expected;
    };
    // Columns (a, b) from (0, 100) and (0, 100) again; the step computes (a + 1, the second read value - 1) while a < 3
    std::vector<Case> cases{
        {"in column order", {0, 1}, {{0, 100}, {1, 99}, {2, 98}, {3, 97}}},
        {"in reverse order", {1, 0}, {{0, 100}, {1, 99}, {2, 98}, {3, 97}}},
        {"one column twice", {0, 0}, {{0, 100}, {1, -1}, {2, 0}, {3, 1}}},
    };
    for (const Case& c : cases)
        for (uint32_t workers : {1u, 8u}) {
            SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(workers));
            // With unionAll false the repeated seed row counts once, so the expected rows hold a
            // single (0, 100).
            IterationPlan plan(2, {{0, 100}, {0, 100}}, false);
            std::vector<IU*> ius;
            auto scan = plan.scan(c.read, ius);
            // The IUs follow the read order: {1, 0} puts column a in ius[1]. With {0, 0} both
            // carry a, so (0, 100) leads to (1, -1).
            IU* a = ius[c.read[0] == 0 ? 0 : 1];
            IU* second = ius[c.read[0] == 0 ? 1 : 0];
            std::vector<std::unique_ptr<Expression>> values;
            values.push_back(plus(a, 1));
            values.push_back(plus(second, -1));
            // The filter sees the scanned a: 2 still yields 3, while 3 yields nothing and ends the
            // recursion.
            plan.step(std::move(scan), below(a, 3), std::move(values));
            RunOutcome outcome = plan.run(workers);
            EXPECT_EQ(outcome.sqlState, "");
            EXPECT_EQ(outcome.rows, c.expected);
        }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
