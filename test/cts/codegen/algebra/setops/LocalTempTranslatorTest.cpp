/*
 * Checks a temp that holds at most one row, both through its layout and through the rows a
 * compiled plan records. Each case builds its own OwnStepPlan, inspects the translator, then
 * compiles and runs the plan with one worker.
 */
#include "cts/codegen/algebra/setops/LocalTempTranslator.hpp"
#include "test/cts/codegen/algebra/TempTestSupport.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace localtemptranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::temptestsupport;
//---------------------------------------------------------------------------
TEST(LocalTempTranslator, TheSingleRowIsProducedOnceWhenPresent) {
    struct Case {
        const char* name;
        double estimatedRows;
        // With a count of 0 no output row is expected.
        uint64_t count;
        bool columns;
    };
    for (Case c : std::initializer_list<Case>{{"exactly one", 1, 1, true}, {"at most one, present", 0.5, 1, true}, {"at most one, absent", 0.5, 0, true}, {"only the flag", 0.5, 1, false}}) {
        SCOPED_TRACE(c.name);
        OwnStepPlan plan(0, c.count, c.estimatedRows, c.columns);
        auto* temp = dynamic_cast<LocalTempTranslator*>(plan.translator);
        // The cast yields null for any other translator type, and the assertion stops the test
        // before temp is dereferenced.
        ASSERT_NE(temp, nullptr);
        // The columns add three types to the flag; without them the flag is the whole layout.
        EXPECT_EQ(temp->layout.getTypes().size(), c.columns ? 4u : 1u) << "the present flag always";
        auto error = runPlan(compileTempPlan(*plan.codegen, *plan.context, *plan.output, plan.plan), 1);
        ASSERT_FALSE(error) << error->what();
        std::vector<std::string> expected;
        // Without columns the row is still recorded once, with null in the last two places.
        if (c.count) expected.push_back(c.columns ? expectedRow(9, 0) : "9:0:null:null");
        EXPECT_EQ(plan.recorded(), expected);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
