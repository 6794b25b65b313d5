/*
 * Runs the shared column binding cases through an iteration that drops duplicates and compares the
 * rows with those each case lists. Every case runs with one and with eight workers, and the trace
 * names the case and worker count on failure.
 */
#include "cts/codegen/algebra/setops/IterationIncrementScanTranslator.hpp"
#include "test/cts/codegen/algebra/IterationTestSupport.hpp"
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
    for (const ColumnBindingCase& c : columnBindingCases())
        for (uint32_t workers : {1u, 8u}) {
            SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(workers));
            // The false selects the iteration that drops duplicates; the union-all scan test runs
            // the same cases with true.
            RunOutcome outcome = runColumnBinding(c.read, false, workers);
            EXPECT_EQ(outcome.sqlState, "");
            EXPECT_EQ(outcome.rows, c.expected);
        }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
