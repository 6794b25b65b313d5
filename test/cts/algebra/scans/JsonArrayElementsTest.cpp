/*
 * Checks the operator that turns the elements of a JSON array into rows: estimates, single-tuple
 * answers, dependencies, equality and plan JSON. An array given as a constant can be counted while
 * planning, so the case tables set exact numbers for constant texts against a default of 1000
 * elements for a column. makeElements builds both kinds over a TestScan, and the tests compare
 * what the operator answers for them.
 */
#include "cts/algebra/scans/JsonArrayElements.hpp"
#include "test/cts/algebra/PlanJsonTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace jsonarrayelementstest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
constexpr TypeWord jsonType = typeword::make(SqlTypeId::JSON);
//---------------------------------------------------------------------------
/// json_array_elements over a scan of rows rows of one json column: of the
/// constant text, or of the column when text is null
std::unique_ptr<JsonArrayElements> makeElements(double rows, const char* text) {
    auto* scan = new TestScan(0, namelessColumns(1, jsonType), rows);
    // Both branches need one common type, hence the explicit unique_ptr<Expression> around the
    // constant. The choice depends on the pointer and not on the text, so "" makes a constant with
    // an empty text and does not select the column.
    std::unique_ptr<Expression> from = text ? std::unique_ptr<Expression>(std::make_unique<ConstExpression>(Value::makeText(jsonType, text))) : ref(scan->column(0));
    return std::make_unique<JsonArrayElements>(OperatorPtr(scan), std::move(from));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(JsonArrayElements, EstimateFromAConstantArray) {
    struct Case {
        const char* text;
        double rows;
        double cardinality;
        double distinct;
    };
    // The cardinality is the number of elements times the input rows, 3 * 5 = 15, but at least 1.
    // The distinct count stays at 3, because further input rows repeat the same elements. An empty
    // array, an object and an empty text count as no elements and raise no error; they give 0
    // distinct values and still 1 row.
    const Case cases[] = {
        {"[1, 2, 3]", 1, 3, 3},
        {"[1, 2, 3]", 5, 15, 3},
        {"[]", 1, 1, 0},
        {"{}", 1, 1, 0},
        {"", 1, 1, 0},
        {nullptr, 1, 1000, 1000},
        {nullptr, 2, 2000, 1000},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "column");
        auto elements = makeElements(c.rows, c.text);
        OptimizerOptions options;
        EXPECT_DOUBLE_EQ(elements->estimateCardinality(options), c.cardinality);
        EXPECT_DOUBLE_EQ(elements->getCardinality(), c.cardinality);
        EXPECT_DOUBLE_EQ(elements->getIU()->estimate->distinctCount(), c.distinct);
    }
}
//---------------------------------------------------------------------------
TEST(JsonArrayElements, SingleTuples) {
    struct Case {
        const char* text;
        double rows;
        bool atMostOne, exactlyOne;
    };
    // One input row with one element gives exactly one row. The text [[1, 2]] also has one
    // element, the inner array, since just the outer level is taken apart. Without elements the
    // result is empty however many input rows there are, so at most one holds even over 100 rows.
    // The elements of a column are unknown, so nothing is promised.
    const Case cases[] = {
        {"[7]", 1, true, true},
        {"[[1, 2]]", 1, true, true},
        {"[7]", 100, false, false},
        {"[]", 100, true, false},
        {"{}", 100, true, false},
        {"[1, 2]", 1, false, false},
        {nullptr, 1, false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "column");
        auto elements = makeElements(c.rows, c.text);
        EXPECT_EQ(elements->producesSingleTuple(false), c.atMostOne);
        EXPECT_EQ(elements->producesSingleTuple(true), c.exactlyOne);
    }
}
//---------------------------------------------------------------------------
TEST(JsonArrayElements, InputsDependenciesWithoutTheKey) {
    auto* scan = new TestScan(0, namelessColumns(2, integerType));
    scan->dependencies = std::make_unique<FunctionalDependencies>();
    scan->dependencies->addDependency(scan->column(0), scan->column(1));
    IU* key = scan->column(0);
    scan->dependencies->setKey(IUSet(&key, 1));
    // The argument is an integer column here, as the test looks at dependencies alone and never
    // evaluates the array.
    JsonArrayElements elements(OperatorPtr(scan), ref(scan->column(1)));
    auto* dependencies = elements.getFunctionalDependencies();
    ASSERT_NE(dependencies, nullptr);
    // The key is dropped and not extended by the element: [1, 1] yields the same element twice for
    // one input row, so even both together would not identify a row.
    EXPECT_FALSE(dependencies->hasKey);
    // Repeating an input row keeps its column values together, so the dependency between the two
    // columns still holds.
    EXPECT_EQ(dependencies->dependencies.size(), 1u);
    // The input keeps its key, so the operator must change a record of its own and not the one of
    // the scan.
    EXPECT_TRUE(scan->dependencies->hasKey);
}
//---------------------------------------------------------------------------
TEST(JsonArrayElements, EqualOverEqualInputsAndArrays) {
    auto elements = makeElements(1, nullptr);
    auto same = makeElements(1, nullptr);
    auto mapping = compareOperatorTrees(elements.get(), same.get());
    ASSERT_TRUE(mapping);
    EXPECT_EQ(mapping->find(same->getIU()), elements->getIU());
    auto constant = makeElements(1, "[1]");
    // The input scans are equal, but one operator reads the column and the other a constant, which
    // must be enough to make them unequal.
    EXPECT_FALSE(compareOperatorTrees(elements.get(), constant.get()));
}
//---------------------------------------------------------------------------
TEST(JsonArrayElements, PlanJsonWithAndWithoutIU) {
    TestScanScope scope;
    auto elements = makeElements(1, "[1, 2]");
    EXPECT_EQ(elements->getIU()->type, jsonType);
    std::string text = writePlan(*elements);
    EXPECT_EQ(text, R"({
 "operator":"jsonarrayelements",
 "operatorId":1,
 "input":{
  "operator":"tablescan",
  "operatorId":2,
  "columns":[{"iu":{"iu":"v", "type":{"type":"JSON"}}}],
  "rows":1
 },
 "iu":{"iu":"v2", "type":{"type":"JSON"}},
 "from":{"expression":"const", "value":{"type":{"type":"JSON"}, "value":"[1, 2]"}}
})");
    auto copy = expectRoundTrip(*elements);
    EXPECT_EQ(writePlan(*copy), text);

    // Without "iu" the read operator has none and writes none
    std::string withoutIU = text;
    // Here "iu" stands before "from", so the cut runs from its indentation to the comma and line
    // break after it. What remains is a valid object with the layout that the writer produces.
    withoutIU.erase(withoutIU.find(" \"iu\":{\"iu\":\"v2\""), std::string(" \"iu\":{\"iu\":\"v2\", \"type\":{\"type\":\"JSON\"}},\n").size());
    auto bare = readPlanText(withoutIU);
    // A missing entry is accepted and leaves the IU null, so code that handles a plan read from
    // text has to allow for null here.
    EXPECT_EQ(static_cast<JsonArrayElements&>(*bare).getIU(), nullptr);
    EXPECT_EQ(writePlan(*bare), withoutIU);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
