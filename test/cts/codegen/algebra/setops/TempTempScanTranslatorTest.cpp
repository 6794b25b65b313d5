/*
 * Runs complete plans in which two temp scans read the same temp and compares the recorded rows
 * with the expected ones. The estimate given to the plan decides the kind of producer: with 100
 * rows the tests expect a TempTranslator of storage kind 0, with at most one row a
 * LocalTempTranslator of kind 1.
 */
#include "cts/codegen/algebra/setops/TempTempScanTranslator.hpp"
#include "test/cts/codegen/algebra/TempTestSupport.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace temptempscantranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::temptestsupport;
//---------------------------------------------------------------------------
TEST(TempTempScanTranslator, TwoScansReadEveryStoredTupleOnceByIU) {
    struct Case {
        const char* name;
        uint8_t mode;
        uint64_t count;
        uint32_t workers;
    };
    // The estimate stays at 100 in all three cases, so the empty input also covers an estimate far
    // above the real count.
    for (Case c : std::initializer_list<Case>{{"serial", 0, 10, 1}, {"parallel", 1, 200, 4}, {"empty input", 1, 0, 2}}) {
        SCOPED_TRACE(c.name);
        TempPlan plan(c.mode, c.count, 100);
        ASSERT_EQ(plan.scans.size(), 2u);
        // The cast gives null for another kind of producer, and the assertion below then ends the
        // test before the pointer is used.
        auto* temp = dynamic_cast<TempTranslator*>(plan.scans[0]->producer());
        ASSERT_NE(temp, nullptr);
        EXPECT_EQ(temp->storageKind(), 0u);
        EXPECT_EQ(plan.scans[1]->producer(), temp) << "one materialisation";
        EXPECT_EQ(plan.context->requested.size(), 3u) << "the source IUs of the columns";
        auto error = runPlan(plan.compile(), c.workers);
        ASSERT_FALSE(error) << error->what();
        EXPECT_EQ(plan.recorded(), plan.expected(c.count));
    }
}
//---------------------------------------------------------------------------
TEST(TempTempScanTranslator, ASingleTupleTempIsReadOncePerScan) {
    struct Case {
        const char* name;
        double estimatedRows;
        uint64_t count;
    };
    // Estimate and real count vary separately. With an estimate of 0.5 and a count of 0 the single
    // tuple is absent, and both scans must give no row.
    for (Case c : std::initializer_list<Case>{{"exactly one", 1, 1}, {"at most one, present", 0.5, 1}, {"at most one, absent", 0.5, 0}}) {
        SCOPED_TRACE(c.name);
        TempPlan plan(0, c.count, c.estimatedRows);
        auto* temp = dynamic_cast<LocalTempTranslator*>(plan.scans[0]->producer());
        ASSERT_NE(temp, nullptr);
        EXPECT_EQ(temp->storageKind(), 1u);
        EXPECT_EQ(temp->layout.getTypes().size(), 4u) << "the stored IUs and the present flag";
        auto error = runPlan(plan.compile(), 1);
        ASSERT_FALSE(error) << error->what();
        EXPECT_EQ(plan.recorded(), plan.expected(c.count));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
