/*
 * Tests the file output operator on top of a CSV writer and a CSV scan: its JSON form, its answers
 * as a sink, and how it limits rewrites. A helper builds the same three-level plan anew on each
 * call, so one test can compare two equal but separate trees. The last test uses a ready-made plan
 * with an outer equality instead.
 */
#include "test/cts/algebra/ScanTestSupport.hpp"
#include "test/cts/algebra/SinkTestSupport.hpp"
#include "test/cts/algebra/UnnestingTestSupport.hpp"
#include "cts/algebra/scans/CSVScan.hpp"
#include "cts/algebra/writes/CSVWriter.hpp"
#include "cts/algebra/writes/FileOutput.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace fileoutputtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// COPY (a CSV scan of a) TO '/out/a.csv': a file output over a CSV writer
unique_ptr<FileOutput> makeOutput() {
    auto scan = make_unique<CSVScan>("/in.csv", scanColumns({{"a", scanIntegerType}}), CSVOptions{});
    vector<ExpressionPtr> values;
    // The column's IU must be fetched while scan still owns the operator: the next line releases
    // it, and dereferencing the empty pointer afterwards would be invalid.
    values.emplace_back(nullptr, make_unique<IURefExpression>(attributeIU(*scan, 0)));
    // Values and column names are parallel lists, here with one entry each.
    auto writer = make_unique<CSVWriter>(OperatorPtr(scan.release()), std::move(values), vector<string>{"a"}, CSVOptions{CSVFormat::Text, '\t', 0, 0, "\\N", false});
    return make_unique<FileOutput>(OperatorPtr(writer.release()), "/out/a.csv", 65536);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(FileOutput, PlanJson) {
    auto output = makeOutput();
    PlanRoundTrip roundTrip(*output);
    // Only the start and the end of the text are compared, so the JSON of the writer in between
    // can change without breaking this test.
    EXPECT_TRUE(roundTrip.text.starts_with(R"({
 "operator":"fileoutput",
 "operatorId":1,
 "input":{
  "operator":"csvwriter",)")) << roundTrip.text;
    auto tail = string(R"(,
 "fileName":"/out/a.csv",
 "currStreamSize":65536
})");
    EXPECT_EQ(roundTrip.text.substr(roundTrip.text.size() - tail.size()), tail) << roundTrip.text;
    auto& copy = static_cast<FileOutput&>(*roundTrip.copy);
    EXPECT_EQ(copy.getFileName(), "/out/a.csv");
    EXPECT_EQ(copy.getCurrStreamSize(), 65536u);
    ASSERT_EQ(copy.getInput(0)->getKind(), OperatorKind::CSVWriter);
    // Reading must also restore the link from the writer up to the output that was just read, not
    // to the original one.
    EXPECT_EQ(copy.getInput(0)->getBarrier(), &copy);
    EXPECT_EQ(writePlan(copy), roundTrip.text);

    // The input is required
    PlanReader reader(nullptr);
    // File name and stream size are present here, so the error comes from the absent input.
    EXPECT_EQ(errorOf([&] { readPlanText(reader, R"({"operator":"fileoutput", "fileName":"/out/a.csv", "currStreamSize":65536})"); }), "unknown entry");
}
//---------------------------------------------------------------------------
TEST(FileOutput, SinkAnswers) {
    auto output = makeOutput(), identical = makeOutput();
    expectSinkAnswers(*output, *identical);
    vector<ExpressionPtr*> expressions;
    output->collectExpressions(expressions);
    // The value expression belongs to the writer below; the output must not report it as its own.
    EXPECT_TRUE(expressions.empty());
    OptimizerOptions context;
    // Ownership moves into a slot because the optimizer works on the slot and could put another
    // operator there. The check below therefore looks at the slot, as output is empty by now.
    OperatorPtr slot(output.release());
    Operator::optimizeGuarded(context, OptimizerPhase::Simplify, slot);
    EXPECT_EQ(slot->getKind(), OperatorKind::FileOutput) << "never removes itself";
}
//---------------------------------------------------------------------------
TEST(FileOutput, EquivalencesStayBelowTheOutput) {
    OuterEqualityPlan plan;
    // The root takes over the plan's select, which must not be owned elsewhere from here on.
    OperatorPtr root(new FileOutput(OperatorPtr(plan.select), "/out/x.csv", 65536));
    EXPECT_FALSE(plan.rewriteReachesAbove(root));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
