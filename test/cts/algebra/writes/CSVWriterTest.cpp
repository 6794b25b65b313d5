/*
 * Checks the operator that writes its input's rows as CSV: its plan JSON, its answers as a sink,
 * the simplification of its values and its role as a barrier. Most tests build a writer over a CSV
 * scan whose columns the values refer to. The writer takes ownership of the input and the values
 * and becomes their parent, and the tests check these links again on a copy read from JSON. The
 * last test shows that an equivalence found below the writer changes the writer's own values but
 * goes no further up.
 */
#include "test/cts/algebra/ScanTestSupport.hpp"
#include "test/cts/algebra/SinkTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include "test/cts/algebra/UnnestingTestSupport.hpp"
#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/scans/CSVScan.hpp"
#include "cts/algebra/writes/CSVWriter.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace csvwritertest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The options of COPY ... TO ... WITH (FORMAT csv, HEADER)
CSVOptions copyOptions() {
    // The members are given by position, in the order in which the plan JSON lists them: format,
    // delimiter, quote, escape, null and header.
    return CSVOptions{CSVFormat::CSV, ',', '"', '"', "", true};
}
/// A writer of the columns of a CSV scan of a (integer) and t (text)
unique_ptr<CSVWriter> makeWriter() {
    auto scan = make_unique<CSVScan>("/in.csv", scanColumns({{"a", scanIntegerType}, {"t", scanTextType}}), CSVOptions{});
    vector<ExpressionPtr> values;
    // The references are built while the scan is still held here, because release() below empties
    // the unique_ptr. They start with a null parent, and the writer sets itself as parent, which
    // PlanJson checks.
    values.emplace_back(nullptr, make_unique<IURefExpression>(attributeIU(*scan, 0)));
    values.emplace_back(nullptr, make_unique<IURefExpression>(attributeIU(*scan, 1)));
    return make_unique<CSVWriter>(OperatorPtr(scan.release()), std::move(values), vector<string>{"a", "t"}, copyOptions());
}
/// Any object standing in for the consumer's stream provider
int providerStandIn;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(CSVWriter, PlanJson) {
    auto writer = makeWriter();
    // The address only has to be non-null, so that the null provider of the copy proves something.
    // It does not point to a real provider, so nothing may be called through it.
    writer->setProvider(reinterpret_cast<OutputStreamProvider*>(&providerStandIn));
    for (auto& value : writer->getValues()) EXPECT_EQ(value->getParent().getOperator(), writer.get());
    PlanRoundTrip roundTrip(*writer);
    auto tail = R"(,
 "values":[{"expression":"iuref", "iu":"v"}, {"expression":"iuref", "iu":"v2"}],
 "columnNames":["a", "t"],
 "options":{"format":"csv", "delimiter":",", "quote":"\"", "escape":"\"", "null":"", "header":true}
})";
    EXPECT_NE(roundTrip.text.find(R"({
 "operator":"csvwriter",
 "operatorId":1,
 "input":{
  "operator":"csvscan",)"),
              string::npos)
        << roundTrip.text;
    // Compares the very end of the text, so any entry written after the options would fail. The
    // two values appear under the distinct names v and v2 given to their IUs.
    EXPECT_EQ(roundTrip.text.substr(roundTrip.text.size() - string(tail).size()), tail) << roundTrip.text;

    auto& copy = static_cast<CSVWriter&>(*roundTrip.copy);
    EXPECT_EQ(copy.getProvider(), nullptr) << "the provider is never serialised";
    EXPECT_EQ(copy.getColumnNames(), (vector<string>{"a", "t"}));
    EXPECT_EQ(copy.getOptions(), copyOptions());
    // Reading has to restore the links that the constructor sets up: the parent of each value, and
    // the parent and barrier of the input.
    for (auto& value : copy.getValues()) EXPECT_EQ(value->getParent().getOperator(), &copy);
    EXPECT_EQ(copy.getInput(0)->getParent(), &copy);
    EXPECT_EQ(copy.getInput(0)->getBarrier(), &copy) << "the input read later records the barrier";
    EXPECT_EQ(writePlan(copy), roundTrip.text);
}
//---------------------------------------------------------------------------
TEST(CSVWriter, ReadsWithoutInput) {
    PlanReader reader(nullptr);
    // Both the input and the null entry of the options are left out, and reading still succeeds,
    // so neither is required.
    auto op = readPlanText(reader, R"({"operator":"csvwriter", "values":[], "columnNames":[], "options":{"format":"text", "delimiter":"\t", "quote":"", "escape":"", "header":false}})");
    auto& writer = static_cast<CSVWriter&>(*op);
    EXPECT_EQ(writer.getInput(0), nullptr);
    // The barrier mark belongs to the writer itself and does not depend on having an input.
    EXPECT_TRUE(writer.isBarrier());
    EXPECT_EQ(writePlan(writer).find("\"input\""), string::npos);
    OptimizerOptions context;
    EXPECT_EQ(writer.estimateCardinality(context), 0) << "nothing is written";
}
//---------------------------------------------------------------------------
TEST(CSVWriter, SinkAnswers) {
    auto writer = makeWriter(), identical = makeWriter();
    expectSinkAnswers(*writer, *identical);
    vector<ExpressionPtr*> expressions;
    writer->collectExpressions(expressions);
    ASSERT_EQ(expressions.size(), 2u);
    // The collected pointers are the addresses of the writer's own slots, not of copies, so a
    // caller can replace an expression through them.
    EXPECT_EQ(expressions[1], &writer->getValues()[1]);
}
//---------------------------------------------------------------------------
TEST(CSVWriter, OptimizeSimplifiesTheValues) {
    OptimizerOptions context;
    auto scan = make_unique<CSVScan>("/in.csv", scanColumns({{"a", scanIntegerType}}), CSVOptions{});
    vector<ExpressionPtr> values;
    values.emplace_back(nullptr, make_unique<BinaryExpression>(operation::Add, intConstant(1), intConstant(2)));
    OperatorPtr slot(new CSVWriter(OperatorPtr(scan.release()), std::move(values), vector<string>{"s"}, copyOptions()));
    // The slot is passed by reference, since optimising may put another operator into it. That is
    // why the writer is fetched from the slot afterwards.
    Operator::optimizeGuarded(context, OptimizerPhase::Simplify, slot);
    auto& writer = static_cast<CSVWriter&>(*slot);
    // The kind is asserted before the unchecked cast below. The sum 1 + 2 must have become the
    // constant 3.
    ASSERT_EQ(writer.getValues()[0]->getKind(), ExpressionKind::Const);
    EXPECT_EQ(static_cast<ConstExpression&>(*writer.getValues()[0]).getValue().getInt32(), 3);
    EXPECT_GE(writer.getInput(0)->getCardinality(), 0) << "the input was optimised";
}
//---------------------------------------------------------------------------
TEST(CSVWriter, EquivalencesStayBelowTheWriter) {
    // The writer writes x; below it, a takes x's place
    OuterEqualityPlan plan;
    vector<ExpressionPtr> values;
    values.emplace_back(nullptr, ref(plan.x));
    // The writer takes over the select operator, while plan stays in use for its IUs x and a and
    // for the check that follows.
    OperatorPtr root(new CSVWriter(OperatorPtr(plan.select), std::move(values), vector<string>{"x"}, copyOptions()));
    // The call also runs the rewrite, so it has to come before the look at the writer's values.
    EXPECT_FALSE(plan.rewriteReachesAbove(root));
    auto& writer = static_cast<CSVWriter&>(*root);
    EXPECT_EQ(static_cast<IURefExpression&>(*writer.getValues()[0]).getIU(), plan.a) << "the values follow the substitutes found below";

    // A transparent operator in the writer's place passes what it learns on
    OuterEqualityPlan transparent;
    // The counterpart to the case above: with a Map without computations in the writer's place,
    // the same check answers true. This shows that the false above is due to the writer and not to
    // a check that cannot succeed.
    OperatorPtr top(new Map(OperatorPtr(transparent.select), {}));
    EXPECT_TRUE(transparent.rewriteReachesAbove(top));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
