/*
 * Tests the update operator: its JSON form, the links restored on reading, and the IUs and
 * expressions it exposes. One helper builds an update with two deliberately different values, one
 * with defaults left in place and one with a column number and an IU. Both tests rely on this
 * contrast to show that optional parts are skipped when absent and kept when present.
 */
#include "cts/algebra/writes/Update.hpp"
#include "test/cts/algebra/PlanJsonTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace updatetest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
//---------------------------------------------------------------------------
/// update stream 1 by the tuple id v: column 0 without IU, column 2 into an IU
std::unique_ptr<Update> makeUpdate(TestScan* scan) {
    // Both records start with their defaults. The first keeps column 0 and no IU, and sets just
    // its value.
    std::vector<UpdateValue> values(2);
    values[0].value = ExpressionPtr(nullptr, ref(scan->column(0)));
    values[1].column = 2;
    values[1].iu = std::make_unique<IU>(integerType, "");
    values[1].value = ExpressionPtr(nullptr, ref(scan->column(1)));
    // The first scan column serves twice, as tuple id and as the first value, through two separate
    // reference expressions. The scan is owned by the update from here on.
    return std::make_unique<Update>(OperatorPtr(scan), ref(scan->column(0)), std::move(values), TableObjectId(TableObjectKind::Stream, 1));
}
//---------------------------------------------------------------------------
/// The IU a reference expression reads
IU* iuOf(const ExpressionPtr& expression) {
    // The cast is unchecked, so the caller must pass a non-empty expression that is known to be a
    // reference.
    return static_cast<const IURefExpression&>(*expression).getIU();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(Update, PlanJsonWritesColumnIUValueAndOmitsWhatIsAbsent) {
    TestScanScope scope;
    auto update = makeUpdate(new TestScan(0, namelessColumns(2, integerType)));
    std::string text = writePlan(*update);
    // Column 0 and the missing IU of the first record are not written
    EXPECT_EQ(text, R"({
 "operator":"update",
 "operatorId":1,
 "input":{
  "operator":"tablescan",
  "operatorId":2,
  "columns":[{"iu":{"iu":"v", "type":{"type":"Integer"}}}, {"iu":{"iu":"v2", "type":{"type":"Integer"}}}],
  "rows":100
 },
 "tupleId":{"expression":"iuref", "iu":"v"},
 "values":[{"value":{"expression":"iuref", "iu":"v"}}, {"column":2, "iu":{"iu":"v3", "type":{"type":"Integer"}}, "value":{"expression":"iuref", "iu":"v2"}}],
 "tableObjectRef":{"type":"stream", "id":1}
})");

    auto copy = expectRoundTrip(*update);
    EXPECT_EQ(writePlan(*copy), text);
    auto& read = static_cast<Update&>(*copy);
    auto& input = static_cast<TestScan&>(*read.getInput(0));
    EXPECT_EQ(iuOf(read.getTupleId()), input.column(0));
    ASSERT_EQ(read.getValues().size(), 2u);
    // The text has no column key for this record, so reading has to fall back to 0.
    EXPECT_EQ(read.getValues()[0].column, 0u);
    EXPECT_FALSE(read.getValues()[0].iu);
    EXPECT_EQ(read.getValues()[1].column, 2u);
    ASSERT_TRUE(read.getValues()[1].iu);
    // The IU must name the copy as its producer, not the update it was written from.
    EXPECT_EQ(read.getValues()[1].iu->producer, &read);
    // The text says v2 here, which must lead to the second column of the copied scan.
    EXPECT_EQ(iuOf(read.getValues()[1].value), input.column(1));
    EXPECT_EQ(read.getTableObjectRef(), TableObjectId(TableObjectKind::Stream, 1));
}
//---------------------------------------------------------------------------
TEST(Update, ExposesOnlyTheValuesWithAnIU) {
    auto update = makeUpdate(new TestScan(0, namelessColumns(2, integerType)));
    std::vector<std::unique_ptr<IU>*> ius;
    EXPECT_EQ(update->collectProducedIUs(ius, false), 0);
    // Of the two values just the second has an IU; the first must be skipped rather than give an
    // empty entry.
    ASSERT_EQ(ius.size(), 1u);
    EXPECT_EQ(ius[0]->get(), update->getValues()[1].iu.get());
    // The expressions: the values, then the tuple id
    std::vector<ExpressionPtr*> expressions;
    update->collectExpressions(expressions);
    // Two values plus one tuple id make three.
    ASSERT_EQ(expressions.size(), 3u);
    // The addresses are compared, so the collected pointer must lead to the operator's own tuple
    // id and not to a copy; a change made through it then reaches the update.
    EXPECT_EQ(expressions[2], &update->getTupleId());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
