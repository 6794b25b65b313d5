/*
 * Checks the temp translator in two ways. The first test compiles and runs a temp as a plan step
 * of its own and compares the rows it hands on; the second runs nothing and looks at which IUs a
 * newly created translator chooses to store and to request from its input.
 */
#include "cts/codegen/algebra/setops/TempTranslator.hpp"
#include "test/cts/codegen/algebra/TempTestSupport.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace temptranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::temptestsupport;
//---------------------------------------------------------------------------
TEST(TempTranslator, TheTempsOwnStepProducesTheStoredTuples) {
    struct Case {
        const char* name;
        uint8_t mode;
        uint64_t count;
        uint32_t workers;
        bool columns;
    };
    // The last field switches the stored columns off. The 40 tuples of the third case must still
    // come out as 40 equal rows, so the number of tuples survives although no column does.
    for (Case c : std::initializer_list<Case>{{"serial", 0, 9, 1, true}, {"parallel", 1, 150, 4, true}, {"nothing stored", 1, 40, 2, false}, {"nothing stored, no input", 0, 0, 1, false}}) {
        SCOPED_TRACE(c.name);
        OwnStepPlan plan(c.mode, c.count, 100, c.columns);
        auto* temp = dynamic_cast<TempTranslator*>(plan.translator);
        ASSERT_NE(temp, nullptr);
        EXPECT_EQ(temp->serializer.getTypes().size(), c.columns ? 3u : 1u) << "a placeholder bool when nothing is stored";
        auto error = runPlan(compileTempPlan(*plan.codegen, *plan.context, *plan.output, plan.plan), c.workers);
        ASSERT_FALSE(error) << error->what();
        std::vector<std::string> expected;
        for (uint64_t n = 0; n < c.count; ++n) expected.push_back(c.columns ? expectedRow(9, n) : "9:0:null:null");
        // Four workers deliver rows in no fixed order, so both sides are compared as sorted text
        // and not by n.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(plan.recorded(), expected);
    }
}
//---------------------------------------------------------------------------
TEST(TempTranslator, TheStoredIUsAddTheUsedColumnsOfTheTempScans) {
    Temp temp(OperatorPtr(makeRowScan(100)));
    auto* scan = static_cast<test::TestScan*>(temp.getInput(0));
    std::vector<OutputMapping> output;
    // The outputs map columns 1 and 2; column 0 is left to be requested directly from the
    // translator.
    for (unsigned index : {1u, 2u}) output.emplace_back(scan->column(index), std::make_unique<IU>(scan->column(index)->type, "out"));
    OperatorPtr reader(new TempScan(&temp, std::move(output)));
    auto& mappings = static_cast<TempScan&>(*reader).getOutput();
    // Makes the first output, fed by column 1, a used one. It has to exist before the translator
    // is created, since the stored IUs are settled then.
    IURefExpression use(mappings[0].iu.get());

    CodeGen codegen(true);
    RowContext context(codegen);
    RunLog runLog;
    context.scan = scan;
    context.runLog = &runLog;
    context.count = 1;
    Pipeline root(nullptr, 0, nullptr);
    context.pipelines.push_back(&root);
    IU* requested = scan->column(0);
    auto* made = dynamic_cast<TempTranslator*>(&context.createTranslator(&temp, &root, IUSet(&requested, 1)));
    ASSERT_NE(made, nullptr);
    IU* expected[] = {scan->column(0), scan->column(1)};
    EXPECT_TRUE(made->storedIUs == IUSet(expected, 2)) << "requested, and the used column, not the unused one";
    EXPECT_TRUE(context.requested == made->storedIUs) << "the input is asked for the stored IUs";
    EXPECT_EQ(made->positionOf(scan->column(1)), 1u);
    // Column 2 is mapped but not used, so it has no position; ~0u stands for that.
    EXPECT_EQ(made->positionOf(scan->column(2)), ~0u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
