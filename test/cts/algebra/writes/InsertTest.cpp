/*
 * Tests the insert operator: its JSON form with and without an input, the error for an unknown
 * table kind, the reset of nullability during optimization, and which value IUs it exposes. The
 * plans come from one helper that computes two integer values, the second being the constant 7.
 * Tests that need an input keep a raw pointer to the scan after handing it over, so that they can
 * name its columns.
 */
#include "cts/algebra/writes/Insert.hpp"
#include "test/cts/algebra/PlanJsonTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace inserttest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
//---------------------------------------------------------------------------
/// A constant of the integer type
std::unique_ptr<Expression> integer(int32_t value) {
    return std::make_unique<ConstExpression>(Value::makeInt32(integerType, value));
}
//---------------------------------------------------------------------------
/// insert into table 3 (v3, v4) select column, 7 from input; 5 for column
/// when column is null
std::unique_ptr<Insert> makeInsert(OperatorPtr input, IU* column) {
    std::vector<ComputedIU> values;
    // The new IU has an empty name; names such as v3 appear only in the written text. A given
    // column must come from the input passed along with it, since the value refers to it by
    // pointer.
    values.emplace_back(nullptr, std::make_unique<IU>(integerType, ""), column ? std::unique_ptr<Expression>(std::make_unique<IURefExpression>(column)) : integer(5));
    values.emplace_back(nullptr, std::make_unique<IU>(integerType, ""), integer(7));
    return std::make_unique<Insert>(std::move(input), std::move(values), TableObjectId(TableObjectKind::Table, 3));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(Insert, PlanJsonWritesEachValueBeforeItsIU) {
    TestScanScope scope;
    auto* scan = new TestScan(0, namelessColumns(2, integerType));
    auto insert = makeInsert(OperatorPtr(scan), scan->column(0));
    std::string text = writePlan(*insert);
    // Names are numbered in the order of writing: the scan's columns take v and v2, so the two
    // values get v3 and v4. The second scan column is written although no value reads it.
    EXPECT_EQ(text, R"({
 "operator":"insert",
 "operatorId":1,
 "input":{
  "operator":"tablescan",
  "operatorId":2,
  "columns":[{"iu":{"iu":"v", "type":{"type":"Integer"}}}, {"iu":{"iu":"v2", "type":{"type":"Integer"}}}],
  "rows":100
 },
 "values":[{"value":{"expression":"iuref", "iu":"v"}, "iu":{"iu":"v3", "type":{"type":"Integer"}}}, {"value":{"expression":"const", "value":{"type":{"type":"Integer"}, "value":7}}, "iu":{"iu":"v4", "type":{"type":"Integer"}}}],
 "tableObjectRef":{"type":"table", "id":3}
})");

    auto copy = expectRoundTrip(*insert);
    EXPECT_EQ(writePlan(*copy), text);
    auto& read = static_cast<Insert&>(*copy);
    EXPECT_EQ(read.getTableObjectRef(), TableObjectId(TableObjectKind::Table, 3));
    // An assertion that stops the test, because the checks below index into the values.
    ASSERT_EQ(read.getValues().size(), 2u);
    // The first value reads the input's first column
    auto& input = static_cast<TestScan&>(*read.getInput(0));
    EXPECT_EQ(static_cast<IURefExpression&>(*read.getValues()[0].expression).getIU(), input.column(0));
    EXPECT_EQ(read.getValues()[1].iu->type, integerType);
}
//---------------------------------------------------------------------------
TEST(Insert, PlanJsonWithoutInputOmitsTheKey) {
    // With no column the values are the constants 5 and 7, so nothing refers to an input that does
    // not exist.
    auto insert = makeInsert(OperatorPtr(), nullptr);
    std::string text = writePlan(*insert);
    // The key must be absent altogether, not written with a null value.
    EXPECT_EQ(text.find("\"input\""), std::string::npos) << text;
    auto copy = expectRoundTrip(*insert);
    EXPECT_EQ(writePlan(*copy), text);
    EXPECT_EQ(copy->getInput(0), nullptr);
    // The insert counts as a barrier even when there is nothing below it.
    EXPECT_TRUE(copy->isBarrier());
}
//---------------------------------------------------------------------------
TEST(Insert, ReadingFailsOnAnUnknownTableKind) {
    TestScanScope scope;
    auto* scan = new TestScan(0, namelessColumns(2, integerType));
    std::string text = writePlan(*makeInsert(OperatorPtr(scan), scan->column(0)));
    // The search includes both quotes, 7 characters in all. So it skips "tablescan" and
    // "tableObjectRef" and hits the type inside the table reference, and the text stays
    // well-formed JSON with an unknown kind.
    text.replace(text.find("\"table\""), 7, "\"tables\"");
    EXPECT_EQ(errorOf([&] { readPlanText(text); }), "unknown enum value");
}
//---------------------------------------------------------------------------
TEST(Insert, OptimizeRestoresForcedNullability) {
    auto* scan = new TestScan(0, namelessColumns(2, integerType));
    auto insert = makeInsert(OperatorPtr(scan), scan->column(0));
    // The raw pointer outlives the release of insert below, since the operator moves into root and
    // keeps its IUs.
    IU* first = insert->getValues()[0].iu.get();
    first->forceNullable();
    // Makes sure the type really was nullable before the pass; otherwise the last check would hold
    // even if optimizing did nothing.
    ASSERT_TRUE(typeword::isNullable(first->type));
    OperatorPtr root(insert.release());
    OptimizerOptions options;
    Operator::optimizeGuarded(options, OptimizerPhase::Simplify, root);
    EXPECT_FALSE(typeword::isNullable(first->type));
}
//---------------------------------------------------------------------------
TEST(Insert, ExposesOnlyTheUsedValueIUsWhenAsked) {
    auto* scan = new TestScan(0, namelessColumns(2, integerType));
    auto insert = makeInsert(OperatorPtr(scan), scan->column(0));
    // Merely constructing a reference marks the IU as used, so this object has to stay alive until
    // the IUs are collected.
    IURefExpression use(insert->getValues()[1].iu.get());
    std::vector<std::unique_ptr<IU>*> all, used;
    // The return value is 0 in both modes; the number of IUs shows in the vector instead.
    EXPECT_EQ(insert->collectProducedIUs(all, false), 0);
    EXPECT_EQ(insert->collectProducedIUs(used, true), 0);
    EXPECT_EQ(all.size(), 2u);
    ASSERT_EQ(used.size(), 1u);
    // The second value is the one referenced, so returning just the first IU would fail here.
    EXPECT_EQ(used[0]->get(), insert->getValues()[1].iu.get());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
