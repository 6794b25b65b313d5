#include "cts/optimizer/OptimizePlan.hpp"
#include "cts/algebra/writes/CSVWriter.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/algebra/setops/Temp.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "test/cts/algebra/JoinTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace optimizeplantest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// join(scan t1 (c0, c1), scan t2 (c0)) on t1.c0
Join* makeScanJoin(IU** leftColumn = nullptr)
// A fresh join of two scans
{
    auto* left = new TestScan(1, 2);
    if (leftColumn) *leftColumn = left->column(0);
    return makeJoin(left, new TestScan(2, 1), ref(left->column(0)), JoinType::Inner);
}
//---------------------------------------------------------------------------
/// A fresh join of two scans over an equality of their first columns; its
/// sides are fixed, so that the phases keep it as it is
Join* makeFixedScanJoin(IU** leftColumn)
// Region normalisation and ordering stop at joins with fixed sides
{
    auto* left = new TestScan(1, 2);
    auto* right = new TestScan(2, 1);
    *leftColumn = left->column(0);
    return makeJoin(left, right, make_unique<ComparisonExpression>(ref(left->column(0)), ref(right->column(0)), ComparisonMode::Equal), JoinType::Inner, true);
}
//---------------------------------------------------------------------------
/// The IU an operand of a comparison reads
IU* operandIU(const ExpressionPtr& comparison, bool right)
// The comparison's operands are references
{
    auto& compare = static_cast<ComparisonExpression&>(*comparison);
    return static_cast<const IURefExpression&>(right ? *compare.getRight() : *compare.getLeft()).getIU();
}
//---------------------------------------------------------------------------
/// A cross product
Join* crossJoin(Operator* left, Operator* right)
// The condition is TRUE
{
    return makeJoin(left, right, makeBoolConstant(true), JoinType::Inner);
}
//---------------------------------------------------------------------------
/// The IU a reference expression reads
IU* readIU(const ExpressionPtr& expression)
// Casts to the reference
{
    return static_cast<const IURefExpression&>(*expression).getIU();
}
//---------------------------------------------------------------------------
/// The number of references targeting op
unsigned countReferences(const Operator* op)
// Walks the list
{
    unsigned count = 0;
    for (auto* ref = op->firstReference(); ref; ref = Operator::nextReference(ref)) ++count;
    return count;
}
//---------------------------------------------------------------------------
TEST(OptimizePlan, RunsEveryPhaseAndEstimatesTheRoot)
// Phases 0 to 4 reach every operator in order: the leaf sees each phase once,
// passed down by every operator above it; every operator ends with a cardinality
{
    auto* scan = new TestScan(1, 1);
    auto* select = new Select(OperatorPtr(scan), ref(scan->column(0)));
    auto* temp = new Temp(OperatorPtr(select));
    OperatorPtr root(temp);
    OptimizerOptions options;
    optimizePlan(options, root);
    ASSERT_EQ(root.get(), temp);
    EXPECT_EQ(root->getParent(), nullptr);
    ASSERT_EQ(temp->getInput(0), select);
    ASSERT_EQ(select->getInput(0), scan);
    EXPECT_EQ(scan->phases, (std::vector<OptimizerPhase>(optimizerPhases.begin(), optimizerPhases.end())));
    EXPECT_EQ(scan->getCardinality(), 100.0);
    EXPECT_GE(select->getCardinality(), 0.0);
    EXPECT_EQ(temp->getCardinality(), select->getCardinality());
}
//---------------------------------------------------------------------------
TEST(OptimizePlan, PhaseMayReplaceTheRoot)
// A root that replaces itself hands the later phases to its replacement:
// a select of TRUE gives way to its input in phase 0
{
    auto* scan = new TestScan(1, 1);
    auto* temp = new Temp(OperatorPtr(scan));
    OperatorPtr root(new Select(OperatorPtr(temp), makeBoolConstant(true)));
    OptimizerOptions options;
    optimizePlan(options, root);
    ASSERT_EQ(root.get(), temp);
    EXPECT_EQ(temp->getParent(), nullptr);
    EXPECT_EQ(scan->phases, (std::vector<OptimizerPhase>(optimizerPhases.begin(), optimizerPhases.end())));
    EXPECT_EQ(temp->getCardinality(), 100.0);
}
//---------------------------------------------------------------------------
TEST(OptimizePlan, NothingRepeated)
// Different subtrees and equal leaves stay as they are
{
    auto* leftScan = new TestScan(1, 1);
    auto* rightScan = new TestScan(1, 1);
    auto* left = new Select(OperatorPtr(leftScan), ref(leftScan->column(0)));
    auto* right = new Map(OperatorPtr(rightScan), {});
    auto* join = makeJoin(left, right, ref(rightScan->column(0)), JoinType::Inner);
    OperatorPtr root(join);
    OptimizerOptions options;
    findEqualSubtrees(options, root);
    EXPECT_EQ(join->getInput(0), left);
    EXPECT_EQ(join->getInput(1), right);
    EXPECT_EQ(left->getInput(0), leftScan);
    EXPECT_EQ(right->getInput(0), rightScan);
}
//---------------------------------------------------------------------------
TEST(OptimizePlan, RepeatedJoinIsShared)
// writer(join(J1, J2)) with J1 equal to J2: J1 goes below a temp owned by a
// temp scan, J2 becomes a temp scan of that temp; outside uses follow
{
    IU *first, *second;
    Join* j1 = makeFixedScanJoin(&first);
    Join* j2 = makeFixedScanJoin(&second);
    auto* top = makeJoin(j1, j2, make_unique<ComparisonExpression>(ref(first), ref(second), ComparisonMode::Equal), JoinType::Inner, true);
    std::vector<ExpressionPtr> written;
    written.emplace_back(nullptr, ref(first));
    auto* writer = new CSVWriter(OperatorPtr(top), std::move(written), {"m"}, CSVOptions{});
    // The repetition's scan estimates come to name the first occurrence's scan
    first->estimate = makeUnknownEstimate();
    first->estimate->source = std::make_shared<EstimateSource>();
    first->estimate->source->scan = j1->getInput(0);
    second->estimate = makeUnknownEstimate();
    auto secondSource = second->estimate->source = std::make_shared<EstimateSource>();
    secondSource->scan = j2->getInput(0);
    OperatorPtr root(writer);
    OptimizerOptions options;
    optimizePlan(options, root);
    ASSERT_EQ(root.get(), writer);
    EXPECT_EQ(secondSource->scan, j1->getInput(0));

    ASSERT_EQ(top->getInput(0)->getKind(), OperatorKind::TempScan);
    ASSERT_EQ(top->getInput(1)->getKind(), OperatorKind::TempScan);
    auto* owner = static_cast<TempScan*>(top->getInput(0));
    auto* reader = static_cast<TempScan*>(top->getInput(1));
    Operator* temp = owner->getPipelineBreaker();
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(temp->getKind(), OperatorKind::Temp);
    EXPECT_EQ(temp->getParent(), nullptr);
    EXPECT_EQ(temp->getInput(0), j1);
    EXPECT_EQ(reader->getScannedOperator(), temp);
    EXPECT_EQ(reader->getPipelineBreaker(), nullptr);
    EXPECT_EQ(countReferences(temp), 2u);

    // Each temp scan offers the one IU used above it, read from the first occurrence
    ASSERT_EQ(owner->getOutput().size(), 1u);
    ASSERT_EQ(reader->getOutput().size(), 1u);
    EXPECT_EQ(readIU(owner->getOutput()[0].originalIU), first);
    EXPECT_EQ(readIU(reader->getOutput()[0].originalIU), first);
    IU* ownerOut = owner->getOutput()[0].iu.get();
    IU* readerOut = reader->getOutput()[0].iu.get();
    EXPECT_EQ(ownerOut->name, first->name);
    EXPECT_EQ(ownerOut->type, first->type);
    EXPECT_EQ(readerOut->name, first->name);
    EXPECT_EQ(ownerOut->producer, owner);
    EXPECT_EQ(readIU(writer->getValues()[0]), ownerOut);
    EXPECT_EQ(operandIU(top->getConditionSlot(), false), ownerOut);
    EXPECT_EQ(operandIU(top->getConditionSlot(), true), readerOut);
    // The use inside the first occurrence stays
    EXPECT_EQ(operandIU(j1->getConditionSlot(), false), first);

    // Everything is estimated again, through the temp scans
    EXPECT_GE(j1->getCardinality(), 0.0);
    EXPECT_EQ(temp->getCardinality(), j1->getCardinality());
    for (Operator* op : {static_cast<Operator*>(owner), static_cast<Operator*>(reader), static_cast<Operator*>(top), static_cast<Operator*>(writer)}) EXPECT_GE(op->getCardinality(), 0.0);
}
//---------------------------------------------------------------------------
TEST(OptimizePlan, ThirdOccurrenceReadsTheSameTemp)
// A third repetition adds a third temp scan of the same temp; unused outputs give no columns
{
    IU* first;
    Join* j1 = makeScanJoin(&first);
    auto* inner = crossJoin(j1, makeScanJoin());
    auto* top = crossJoin(inner, makeScanJoin());
    auto* map = new Map(OperatorPtr(top), {});
    addMapValue(*map, ref(first), "m");
    OperatorPtr root(map);
    OptimizerOptions options;
    findEqualSubtrees(options, root);

    ASSERT_EQ(inner->getInput(0)->getKind(), OperatorKind::TempScan);
    Operator* temp = static_cast<TempScan*>(inner->getInput(0))->getPipelineBreaker();
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(temp->getInput(0), j1);
    for (Operator* repetition : {inner->getInput(1), top->getInput(1)}) {
        ASSERT_EQ(repetition->getKind(), OperatorKind::TempScan);
        EXPECT_EQ(static_cast<TempScan*>(repetition)->getScannedOperator(), temp);
        EXPECT_TRUE(static_cast<TempScan*>(repetition)->getOutput().empty());
    }
    EXPECT_EQ(countReferences(temp), 3u);
}
//---------------------------------------------------------------------------
TEST(OptimizePlan, MaterializingOccurrenceNeedsNoTemp)
// A repeated temp is itself shared
{
    auto makeTemp = [] {
        auto* scan = new TestScan(1, 1);
        return new Temp(OperatorPtr(new Select(OperatorPtr(scan), ref(scan->column(0)))));
    };
    Temp* first = makeTemp();
    auto* join = crossJoin(first, makeTemp());
    OperatorPtr root(join);
    OptimizerOptions options;
    findEqualSubtrees(options, root);
    ASSERT_EQ(join->getInput(0)->getKind(), OperatorKind::TempScan);
    ASSERT_EQ(join->getInput(1)->getKind(), OperatorKind::TempScan);
    EXPECT_EQ(static_cast<TempScan*>(join->getInput(0))->getPipelineBreaker(), first);
    EXPECT_EQ(static_cast<TempScan*>(join->getInput(1))->getScannedOperator(), first);
    EXPECT_EQ(first->getInput(0)->getKind(), OperatorKind::Select);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
