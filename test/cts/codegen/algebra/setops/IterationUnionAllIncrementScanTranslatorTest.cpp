/*
 * Checks how the scan of a union-all iteration reads the tuples of the preceding pass. One test
 * runs the shared column binding cases, and the other counts the copies produced by overlapping
 * chains. Since duplicates are kept, a tuple read twice would show up as extra rows in the result.
 */
#include "cts/codegen/algebra/setops/IterationUnionAllIncrementScanTranslator.hpp"
#include "test/cts/codegen/algebra/IterationTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace iterationunionallincrementscantranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::iterationtestsupport;
//---------------------------------------------------------------------------
TEST(IterationUnionAllIncrementScanTranslator, EachScanIUReceivesTheColumnItNames) {
    for (const ColumnBindingCase& c : columnBindingCases())
        for (uint32_t workers : {1u, 8u}) {
            SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(workers));
            RunOutcome outcome = runColumnBinding(c.read, true, workers);
            EXPECT_EQ(outcome.sqlState, "");
            EXPECT_EQ(outcome.rows, c.expected);
        }
}
//---------------------------------------------------------------------------
TEST(IterationUnionAllIncrementScanTranslator, APassReadsOnlyTheTuplesOfThePassBefore) {
    // A chunk read again in a later pass would repeat the successors of its tuples
    for (uint32_t workers : {1u, 8u}) {
        SCOPED_TRACE(workers);
        RunOutcome outcome = counterPlan({0, 10, 20}, 1, 25, true).run(workers);
        std::vector<Cell> expected;
        // Each seed contributes its own chain up to 25, so the chains give 26, 16 and 6 rows, 48
        // in all. The value 10 is expected twice and 20 three times.
        for (int32_t seed : {0, 10, 20})
            for (int32_t value = seed; value <= 25; ++value) expected.push_back(value);
        EXPECT_EQ(outcome.rows, columnRows(expected));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
