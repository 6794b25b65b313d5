#include "cts/algebra/OptimizePlan.hpp"
#include "cts/algebra/IURefExpression.hpp"
#include "cts/algebra/IUSet.hpp"
#include "cts/algebra/Temp.hpp"
#include "cts/algebra/TempScan.hpp"
#include "cts/optimizer/ColumnEstimate.hpp"
#include "cts/optimizer/OptimizerOptions.hpp"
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
TestJoin* makeJoin(IU** leftColumn = nullptr)
// A fresh join of two scans
{
    auto* left = new TestScan(1, 2);
    if (leftColumn) *leftColumn = left->columns[0].get();
    return new TestJoin(OperatorPtr(left), OperatorPtr(new TestScan(2, 1)), ref(left->columns[0].get()));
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
// Phases 0 to 4 reach every operator in order; every operator ends with a cardinality
{
    auto* scan = new TestScan(1, 1);
    auto* select = new TestSelect(OperatorPtr(scan), ref(scan->columns[0].get()));
    auto* map = new TestMap(OperatorPtr(select));
    OperatorPtr root(map);
    OptimizerOptions options;
    optimizePlan(options, root);
    ASSERT_EQ(root.get(), map);
    EXPECT_EQ(root->getParent(), nullptr);
    const std::vector<unsigned> all{0, 1, 2, 3, 4};
    EXPECT_EQ(map->phases, all);
    EXPECT_EQ(select->phases, all);
    EXPECT_EQ(scan->phases, all);
    EXPECT_EQ(map->getCardinality(), 50.0);
    EXPECT_EQ(scan->getCardinality(), 100.0);
}
//---------------------------------------------------------------------------
TEST(OptimizePlan, PhaseMayReplaceTheRoot)
// A root that replaces itself hands the later phases to its replacement
{
    auto* scan = new TestScan(1, 1);
    auto* map = new TestMap(OperatorPtr(scan));
    auto* select = new TestSelect(OperatorPtr(map), ref(scan->columns[0].get()));
    select->removeInPhase = 2;
    OperatorPtr root(select);
    OptimizerOptions options;
    optimizePlan(options, root);
    ASSERT_EQ(root.get(), map);
    EXPECT_EQ(map->getParent(), nullptr);
    EXPECT_EQ(map->phases, (std::vector<unsigned>{0, 1, 2, 3, 4}));
    EXPECT_EQ(map->getCardinality(), 100.0);
}
//---------------------------------------------------------------------------
TEST(OptimizePlan, NothingRepeated)
// Different subtrees and equal leaves stay as they are
{
    auto* leftScan = new TestScan(1, 1);
    auto* rightScan = new TestScan(1, 1);
    auto* left = new TestSelect(OperatorPtr(leftScan), ref(leftScan->columns[0].get()));
    auto* right = new TestMap(OperatorPtr(rightScan));
    auto* join = new TestJoin(OperatorPtr(left), OperatorPtr(right), ref(rightScan->columns[0].get()));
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
// map(join(J1, J2)) with J1 equal to J2: J1 goes below a temp owned by a
// temp scan, J2 becomes a temp scan of that temp; outside uses follow
{
    IU *first, *second;
    TestJoin* j1 = makeJoin(&first);
    TestJoin* j2 = makeJoin(&second);
    auto* top = new TestJoin(OperatorPtr(j1), OperatorPtr(j2), ref(second));
    auto* map = new TestMap(OperatorPtr(top));
    map->addValue(ref(first), "m");
    // The repetition's scan estimates come to name the first occurrence's scan
    first->estimate = makeUnknownEstimate();
    first->estimate->source = std::make_shared<EstimateSource>();
    first->estimate->source->scan = j1->getInput(0);
    second->estimate = makeUnknownEstimate();
    auto secondSource = second->estimate->source = std::make_shared<EstimateSource>();
    secondSource->scan = j2->getInput(0);
    OperatorPtr root(map);
    OptimizerOptions options;
    optimizePlan(options, root);
    ASSERT_EQ(root.get(), map);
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
    EXPECT_EQ(ownerOut->name, "c0");
    EXPECT_EQ(ownerOut->type, first->type);
    EXPECT_EQ(readerOut->name, "c0");
    EXPECT_EQ(ownerOut->producer, owner);
    EXPECT_EQ(readIU(map->values[0].value), ownerOut);
    EXPECT_EQ(readIU(top->condition), readerOut);
    // The use inside the first occurrence stays
    EXPECT_EQ(readIU(j1->condition), first);

    // Everything is estimated again, through the temp scans
    EXPECT_EQ(map->getCardinality(), 1000.0 * 1000.0 / 10);
    EXPECT_EQ(temp->getCardinality(), 1000.0);
}
//---------------------------------------------------------------------------
TEST(OptimizePlan, ThirdOccurrenceReadsTheSameTemp)
// A third repetition adds a third temp scan of the same temp; unused outputs give no columns
{
    IU* first;
    TestJoin* j1 = makeJoin(&first);
    auto* inner = new TestJoin(OperatorPtr(j1), OperatorPtr(makeJoin()), nullptr);
    auto* top = new TestJoin(OperatorPtr(inner), OperatorPtr(makeJoin()), nullptr);
    auto* map = new TestMap(OperatorPtr(top));
    map->addValue(ref(first), "m");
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
        return new Temp(OperatorPtr(new TestSelect(OperatorPtr(scan), ref(scan->columns[0].get()))));
    };
    Temp* first = makeTemp();
    auto* join = new TestJoin(OperatorPtr(first), OperatorPtr(makeTemp()), nullptr);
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
TEST(OptimizePlan, AvailableIUs)
// Only used IUs visible at the output count; a semi join hides its right input
{
    auto* left = new TestScan(1, 2);
    auto* right = new TestScan(2, 1);
    TestJoin semi(OperatorPtr(left), OperatorPtr(right), ref(right->columns[0].get()), TestJoin::Type::LeftSemi);
    TestMap user(OperatorPtr(new TestScan(3, 1)));
    user.addValue(ref(left->columns[1].get()), "u");
    IUSet available = computeAvailableIUs(&semi);
    EXPECT_EQ(available.size(), 1u);
    EXPECT_TRUE(available.contains(left->columns[1].get()));
    semi.type = TestJoin::Type::Inner;
    available = computeAvailableIUs(&semi);
    EXPECT_EQ(available.size(), 2u);
    EXPECT_TRUE(available.contains(right->columns[0].get()));
}
//---------------------------------------------------------------------------
TEST(OptimizePlan, Settings)
// The two sample-estimation settings and their defaults
{
    struct Case {
        const char* name;
        const char* help;
        const char* value;
    };
    const Case cases[] = {
        {"usesamplecorrection", "Use low cardinality correction in sampling", "off"},
        {"compilesampleresiduals", "Compile code to estimate residuals", "on"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Setting* setting = findSetting(c.name);
        ASSERT_NE(setting, nullptr);
        EXPECT_EQ(setting->getHelp(), c.help);
        setting->reset();
        EXPECT_EQ(setting->valueText(), c.value);
    }
    EXPECT_FALSE(useSampleCorrectionSetting.get());
    EXPECT_TRUE(compileSampleResidualsSetting.get());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
