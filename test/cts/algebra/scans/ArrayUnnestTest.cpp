/*
 * Checks the plan operator that unnests an array column: its row estimate, its refusal to compare
 * equal, its functional dependencies and its JSON form. makeUnnest builds the operator over a
 * TestScan with one array column, and the tests then ask the operator directly. The two tests that
 * write a plan as text open a TestScanScope first and read the text back to get a second operator.
 */
#include "cts/algebra/scans/ArrayUnnest.hpp"
#include "test/cts/algebra/PlanJsonTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace arrayunnesttest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
constexpr TypeWord arrayType = typeword::arrayOf(integerType);
//---------------------------------------------------------------------------
/// unnest of an array column over a scan of rows rows
std::unique_ptr<ArrayUnnest> makeUnnest(double rows) {
    // The raw pointer is still needed after OperatorPtr(scan) has taken the operator, because ref
    // reads its column. The operator lives on inside that pointer, so the arguments may be
    // evaluated in either order.
    auto* scan = new TestScan(0, namelessColumns(1, arrayType), rows);
    return std::make_unique<ArrayUnnest>(OperatorPtr(scan), ref(scan->column(0)), integerType);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ArrayUnnest, EightRowsWhateverTheInputNeverStored) {
    for (double rows : {0.0, 1.0, 1e6}) {
        SCOPED_TRACE(rows);
        auto unnest = makeUnnest(rows);
        OptimizerOptions options;
        EXPECT_EQ(unnest->estimateCardinality(options), 8.0);
        // The estimate of 8 is returned but not kept: the cardinality still reads -1 after the
        // call.
        EXPECT_EQ(unnest->getCardinality(), -1.0);
        // One input row promises neither at most one row (false) nor exactly one (true), since its
        // array can hold several elements or none.
        EXPECT_FALSE(unnest->producesSingleTuple(false));
        EXPECT_FALSE(unnest->producesSingleTuple(true));
    }
}
//---------------------------------------------------------------------------
TEST(ArrayUnnest, NeverEqualNotEvenToACopy) {
    TestScanScope scope;
    auto unnest = makeUnnest(1);
    auto copy = readPlanText(writePlan(*unnest));
    EXPECT_FALSE(compareOperatorTrees(unnest.get(), copy.get()));
    // Comparing the operator with itself fails too, so the inequality cannot come from something
    // the trip through JSON changed.
    EXPECT_FALSE(compareOperatorTrees(unnest.get(), unnest.get()));
}
//---------------------------------------------------------------------------
TEST(ArrayUnnest, ElementIsNoKey) {
    // unnest('{1,1}') yields the element 1 twice
    auto* scan = new TestScan(0, namelessColumns(1, arrayType), 1);
    scan->dependencies = std::make_unique<FunctionalDependencies>();
    // An empty key means that no column is needed to tell rows apart, so the scan has at most one
    // row. Even this strongest key must not make the element a key.
    scan->dependencies->setKey(IUSet());
    ArrayUnnest unnest(OperatorPtr(scan), ref(scan->column(0)), integerType);
    auto* dependencies = unnest.getFunctionalDependencies();
    ASSERT_NE(dependencies, nullptr);
    IU* element = unnest.getIU();
    EXPECT_FALSE(dependencies->isKey(IUSet(&element, 1)));
    EXPECT_TRUE(dependencies->dependencies.empty());
}
//---------------------------------------------------------------------------
TEST(ArrayUnnest, PlanJsonWithAndWithoutIU) {
    TestScanScope scope;
    auto unnest = makeUnnest(1);
    EXPECT_EQ(unnest->getIU()->type, integerType);
    EXPECT_EQ(unnest->getIU()->name, "");
    std::string text = writePlan(*unnest);
    EXPECT_EQ(text, R"({
 "operator":"arrayunnest",
 "operatorId":1,
 "input":{
  "operator":"tablescan",
  "operatorId":2,
  "columns":[{"iu":{"iu":"v", "type":{"type":"Integer", "array":true}}}],
  "rows":1
 },
 "array":{"expression":"iuref", "iu":"v"},
 "iu":{"iu":"v2", "type":{"type":"Integer"}}
})");
    auto copy = expectRoundTrip(*unnest);
    EXPECT_EQ(writePlan(*copy), text);

    std::string withoutIU = text;
    // "iu" is the last entry, so the cut starts at the comma before it; otherwise a trailing comma
    // would break the object. The search uses the start of the entry, the length comes from the
    // full literal.
    withoutIU.erase(withoutIU.find(",\n \"iu\":{\"iu\":\"v2\""), std::string(",\n \"iu\":{\"iu\":\"v2\", \"type\":{\"type\":\"Integer\"}}").size());
    auto bare = readPlanText(withoutIU);
    EXPECT_EQ(static_cast<ArrayUnnest&>(*bare).getIU(), nullptr);
    EXPECT_EQ(writePlan(*bare), withoutIU);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
