/*
 * Checks the analyzeplan operator, which sits on top of another plan and produces one text column:
 * its plan JSON, its estimate, the IUs it produces, and that optimisation and unnesting leave its
 * input alone. AnalyzedPlan builds the operator by hand with two references that tie operators of
 * the input to offsets in the plan text. The JSON tests write the tree and read it back; some of
 * the others use the raw pointers scan and check to see that the input is untouched.
 */
#include "cts/algebra/plan/AnalyzePlan.hpp"
#include "test/cts/algebra/PlanJsonTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include "cts/algebra/expressions/AssertSingle.hpp"
#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace analyzeplantest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
//---------------------------------------------------------------------------
/// analyzeplan over assertsingle over a scan of one column; the references
/// name the assert at offset 12 and the scan at offset 40
struct AnalyzedPlan {
    // check takes over scan in its initialiser and root takes over check in the constructor, so
    // scan has to be declared before check. The raw pointers remain usable as long as root, or
    // whoever takes the tree over from it, keeps the tree.
    TestScan* scan = new TestScan(0, namelessColumns(1, integerType));
    AssertSingle* check = new AssertSingle(OperatorPtr(scan));
    std::unique_ptr<AnalyzePlan> root;

    explicit AnalyzedPlan(bool verbose, std::unique_ptr<Expression> expression = nullptr) {
        // The references are filled before the operator they will belong to exists. They are then
        // moved into it, and the first test checks that each names the new operator as its owner.
        std::vector<AnalyzePlan::PlanReference> references(2);
        references[0].op.set(check);
        references[0].offset = 12;
        references[1].op.set(scan);
        references[1].offset = 40;
        std::vector<ExpressionPtr> expressions;
        expressions.emplace_back(nullptr, expression ? std::move(expression) : ref(scan->column(0)));
        root = std::make_unique<AnalyzePlan>(OperatorPtr(check), "{\"operator\":\"assertsingle\"}", std::move(references), std::move(expressions), std::make_unique<IU>(typeword::make(SqlTypeId::Text), ""), verbose);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(AnalyzePlan, PlanJsonReadsBackTheReferencesByOperatorId) {
    TestScanScope scope;
    AnalyzedPlan plan(true);
    for (auto& reference : plan.root->getReferences()) EXPECT_EQ(reference.op.getOwner(), plan.root.get());
    std::string text = writePlan(*plan.root);
    EXPECT_EQ(text, R"({
 "operator":"analyzeplan",
 "operatorId":1,
 "input":{
  "operator":"assertsingle",
  "operatorId":2,
  "input":{
   "operator":"tablescan",
   "operatorId":3,
   "columns":[{"iu":{"iu":"v", "type":{"type":"Integer"}}}],
   "rows":100
  }
 },
 "plan":"{\"operator\":\"assertsingle\"}",
 "references":[{"op":2, "offset":12}, {"op":3, "offset":40}],
 "expressions":[{"expression":"iuref", "iu":"v"}],
 "iu":{"iu":"v2", "type":{"type":"Text"}},
 "verbose":true
})");

    auto copy = expectRoundTrip(*plan.root);
    EXPECT_EQ(writePlan(*copy), text);
    auto& read = static_cast<AnalyzePlan&>(*copy);
    EXPECT_EQ(read.getPlan(), plan.root->getPlan());
    EXPECT_TRUE(read.isVerbose());
    ASSERT_EQ(read.getReferences().size(), 2u);
    // The references have to lead to the operators of the copy, not to those of the original tree,
    // so the targets are taken from the copy: id 2 is its assert and id 3 the scan below.
    Operator* check = read.getInput(0);
    const Operator* targets[] = {check, check->getInput(0)};
    const uint32_t offsets[] = {12, 40};
    for (unsigned index = 0; index < 2; ++index) {
        EXPECT_EQ(read.getReferences()[index].op.get(), targets[index]);
        EXPECT_EQ(read.getReferences()[index].op.getOwner(), &read);
        EXPECT_EQ(read.getReferences()[index].offset, offsets[index]);
    }
}
//---------------------------------------------------------------------------
TEST(AnalyzePlan, PlanJsonOmitsAFalseVerboseFlag) {
    TestScanScope scope;
    AnalyzedPlan plan(false);
    std::string text = writePlan(*plan.root);
    // The word may occur nowhere in the text, and reading must then take the absent flag as false.
    EXPECT_EQ(text.find("verbose"), std::string::npos) << text;
    auto copy = readPlanText(text);
    EXPECT_FALSE(static_cast<AnalyzePlan&>(*copy).isVerbose());
}
//---------------------------------------------------------------------------
TEST(AnalyzePlan, OneTupleWithoutEstimatingTheInput) {
    AnalyzedPlan plan(false);
    OptimizerOptions options;
    EXPECT_EQ(plan.root->estimateCardinality(options), 1.0);
    EXPECT_EQ(plan.root->getCardinality(), 1.0);
    // Both are still at -1, the value of an operator not yet estimated, so the estimate of 1 came
    // from the operator alone without a descent into its input.
    EXPECT_EQ(plan.check->getCardinality(), -1.0);
    EXPECT_EQ(plan.scan->getCardinality(), -1.0);
    EXPECT_TRUE(plan.root->producesSingleTuple(true));
    EXPECT_TRUE(plan.root->producesSingleTuple(false));
}
//---------------------------------------------------------------------------
TEST(AnalyzePlan, ProducesOnlyThePlanText) {
    AnalyzedPlan plan(false);
    std::vector<std::unique_ptr<IU>*> all, used;
    EXPECT_EQ(plan.root->collectProducedIUs(all, false), 0);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->get(), plan.root->getIU());
    // The IU was made before the operator, which therefore has to enter itself as the producer.
    EXPECT_EQ(all[0]->get()->producer, plan.root.get());
    // Unused, it is left out when only used IUs are asked for
    EXPECT_EQ(plan.root->collectProducedIUs(used, true), 0);
    EXPECT_TRUE(used.empty());
}
//---------------------------------------------------------------------------
TEST(AnalyzePlan, OptimizationAndUnnestingLeaveItAlone) {
    // The expression 1 + 2 has constant operands only, so a pass that simplified expressions would
    // have something to fold; it must still be a binary expression afterwards.
    AnalyzedPlan plan(false, std::make_unique<BinaryExpression>(operation::Add, std::make_unique<ConstExpression>(Value::makeInt32(integerType, 1)), std::make_unique<ConstExpression>(Value::makeInt32(integerType, 2))));
    // The optimiser works on the owning slot, as a pass may put another operator there. Releasing
    // plan.root keeps the tree from having two owners.
    OperatorPtr root(plan.root.release());
    OptimizerOptions options;
    for (OptimizerPhase phase : optimizerPhases) Operator::optimizeGuarded(options, phase, root);
    auto& analyze = static_cast<AnalyzePlan&>(*root);
    EXPECT_EQ(analyze.getExpressions()[0]->getKind(), ExpressionKind::Binary);
    // The assert over a scan of one row would have gone in phase 2 had it been optimised
    plan.scan->rows = 1;
    Operator::optimizeGuarded(options, OptimizerPhase::PushDownPredicates, root);
    EXPECT_EQ(root->getInput(0), plan.check);
    // The rewrite does not even leave the pinned list
    UnnestingContext context(nullptr, nullptr, IUSet());
    IUEquivalence equivalence(&context);
    std::vector<Operator*> pinned{root.get()};
    Operator::rewriteIUsGuarded(equivalence, root, pinned);
    EXPECT_EQ(pinned.size(), 1u);
    // Never equal, not even to itself
    EXPECT_FALSE(compareOperatorTrees(root.get(), root.get()));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
