/*
 * Checks the operator that lets at most one tuple through: when the optimizer may drop it, what it
 * promises about its output, and how it is compared, estimated, written and unnested. The tests
 * build small trees over TestScan inputs whose row count is set by hand. Operators are handed to
 * their parent through OperatorPtr, while the tests keep raw pointers to look at the tree after a
 * rewrite.
 */
#include "cts/algebra/expressions/AssertSingle.hpp"
#include "test/cts/algebra/PlanJsonTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include "test/cts/algebra/UnnestingTestSupport.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace assertsingletest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
}
//---------------------------------------------------------------------------
TEST(AssertSingle, RemovedInPhaseTwoOverAtMostOneTuple) {
    struct Case {
        const char* name;
        double rows;
        OptimizerPhase phase;
        bool removed;
    };
    // The check is redundant only if the input has at most one row, so 0 and 1 allow its removal
    // and 100 does not. The one-row input is repeated in the other phases to show that the phase
    // alone prevents the removal.
    const Case cases[] = {
        {"one row, phase 2", 1, OptimizerPhase::PushDownPredicates, true},
        {"no row, phase 2", 0, OptimizerPhase::PushDownPredicates, true},
        {"many rows, phase 2", 100, OptimizerPhase::PushDownPredicates, false},
        {"one row, phase 0", 1, OptimizerPhase::Simplify, false},
        {"one row, phase 1", 1, OptimizerPhase::UnnestDependentJoins, false},
        {"one row, phase 3", 1, OptimizerPhase::OrderJoins, false},
        {"one row, phase 4", 1, OptimizerPhase::ChoosePhysicalForms, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* scan = new TestScan(0, namelessColumns(1, integerType), c.rows);
        auto* check = new AssertSingle(OperatorPtr(scan));
        // The select gives the assert a parent, whose input slot the optimizer can fill with the
        // replacement.
        auto* select = new Select(OperatorPtr(check), makeBoolConstant(true));
        OperatorPtr root(select);
        // A reference to the assert moves to its replacement
        OperatorRef watch(select);
        watch.set(check);
        OptimizerOptions options;
        // Optimization starts at the slot and not at the operator, since the operator in the slot
        // may be exchanged during the call.
        Operator::optimizeGuarded(options, c.phase, *select->getInputSlot(0));
        // After a removal only the scan is looked at; the pointer to the assert is used again just
        // where the operator stays.
        Operator* expected = c.removed ? static_cast<Operator*>(scan) : check;
        EXPECT_EQ(select->getInputOperator(), expected);
        // The parent link must follow the exchange as well, or the tree would be consistent only
        // from the top down.
        EXPECT_EQ(expected->getParent(), select);
        EXPECT_EQ(watch.get(), expected);
    }
}
//---------------------------------------------------------------------------
TEST(AssertSingle, AtMostOneTupleAlwaysButExactlyOneOnlyByTheInput) {
    for (double rows : {0.0, 1.0, 100.0}) {
        SCOPED_TRACE(rows);
        AssertSingle check(OperatorPtr(new TestScan(0, namelessColumns(1, integerType), rows)));
        // With false the question is whether at most one tuple is produced, which the operator
        // itself ensures. With true it is whether there is exactly one, which holds for an input
        // of 1 row, but not for 0 or 100.
        EXPECT_TRUE(check.producesSingleTuple(false));
        EXPECT_EQ(check.producesSingleTuple(true), rows == 1);
    }
}
//---------------------------------------------------------------------------
TEST(AssertSingle, EqualWhenTheInputsAre) {
    AssertSingle check(OperatorPtr(new TestScan(0, namelessColumns(2, integerType))));
    auto* otherScan = new TestScan(0, namelessColumns(2, integerType));
    AssertSingle same{OperatorPtr(otherScan)};
    // The result maps columns of the second tree to those of the first. The two scans have
    // separate column objects, so equality cannot come from shared pointers.
    auto mapping = compareOperatorTrees(&check, &same);
    ASSERT_TRUE(mapping);
    auto& scan = static_cast<TestScan&>(*check.getInput(0));
    EXPECT_EQ(mapping->find(otherScan->column(1)), scan.column(1));

    // The same operator over one column instead of two must differ because of its input.
    AssertSingle narrower(OperatorPtr(new TestScan(0, namelessColumns(1, integerType))));
    EXPECT_FALSE(compareOperatorTrees(&check, &narrower));
    // Here the input has the same shape, and only the operator on top differs.
    Select select(OperatorPtr(new TestScan(0, namelessColumns(2, integerType))), makeBoolConstant(true));
    EXPECT_FALSE(compareOperatorTrees(&check, &select));
}
//---------------------------------------------------------------------------
TEST(AssertSingle, OneTupleEstimatedWithoutTheInput) {
    // The 500 rows would show up in the estimate if it were derived from the input.
    auto* scan = new TestScan(0, namelessColumns(1, integerType), 500);
    AssertSingle check{OperatorPtr(scan)};
    OptimizerOptions options;
    EXPECT_EQ(check.estimateCardinality(options), 1.0);
    // -1 means that no estimate was made for the scan: the call did not descend into the input.
    EXPECT_EQ(scan->getCardinality(), -1.0);
}
//---------------------------------------------------------------------------
TEST(AssertSingle, PlanJsonHoldsOnlyTheInput) {
    TestScanScope scope;
    AssertSingle check(OperatorPtr(new TestScan(0, namelessColumns(1, integerType))));
    std::string text = writePlan(check);
    // Identifiers count from the root downwards, so the assert gets 1 and its input 2. The
    // operator adds no fields of its own.
    EXPECT_EQ(text, R"({
 "operator":"assertsingle",
 "operatorId":1,
 "input":{
  "operator":"tablescan",
  "operatorId":2,
  "columns":[{"iu":{"iu":"v", "type":{"type":"Integer"}}}],
  "rows":100
 }
})");
    auto copy = expectRoundTrip(check);
    // Writing the copy again must reproduce the text exactly, including the identifiers.
    EXPECT_EQ(writePlan(*copy), text);
    auto mapping = compareOperatorTrees(&check, copy.get());
    ASSERT_TRUE(mapping);
    // The copy is the second tree, so its column is the key and the original column the result.
    EXPECT_EQ(mapping->find(static_cast<TestScan&>(*copy->getInput(0)).column(0)), static_cast<TestScan&>(*check.getInput(0)).column(0));
}
//---------------------------------------------------------------------------
TEST(AssertSingle, UnnestingPassesTheSubstitutesUp) {
    // Unlike a barrier: x = a learned below reaches the plan above
    OuterEqualityPlan plan;
    // The new root takes over the select of the plan, which places the assert above the point
    // where the equality is learned.
    OperatorPtr root(new AssertSingle(OperatorPtr(plan.select)));
    plan.rewrite(root);
    // If the assert kept the equivalence to itself, x would not be replaced by a here.
    EXPECT_EQ(plan.equivalence.substitute(plan.x), plan.a);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
