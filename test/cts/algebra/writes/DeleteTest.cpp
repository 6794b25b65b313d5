/*
 * Checks that a delete plan survives being written as JSON and read back, and that reading refuses
 * text without its required parts. A hand-built scan is wrapped in the operator and written out;
 * the copy read from that text is then compared by its text, its tuple id and its target table.
 */
#include "cts/algebra/writes/Delete.hpp"
#include "test/cts/algebra/PlanJsonTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace deletetest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
}
//---------------------------------------------------------------------------
TEST(Delete, PlanJson) {
    TestScanScope scope;
    auto* scan = new TestScan(0, namelessColumns(1, integerType));
    // The delete takes over the scan, so the raw pointer is good only as long as del lives.
    Delete del(OperatorPtr(scan), ref(scan->column(0)), TableObjectId(TableObjectKind::Table, 2));
    std::string text = writePlan(del);
    EXPECT_EQ(text, R"({
 "operator":"delete",
 "operatorId":1,
 "input":{
  "operator":"tablescan",
  "operatorId":2,
  "columns":[{"iu":{"iu":"v", "type":{"type":"Integer"}}}],
  "rows":100
 },
 "tid":{"expression":"iuref", "iu":"v"},
 "tableObjectRef":{"type":"table", "id":2}
})");

    auto copy = expectRoundTrip(del);
    EXPECT_EQ(writePlan(*copy), text);
    auto& read = static_cast<Delete&>(*copy);
    // Comparing pointers shows that the name v was resolved to the copied scan's own column, not
    // to another IU of the same name.
    EXPECT_EQ(static_cast<IURefExpression&>(*read.getTid()).getIU(), static_cast<TestScan&>(*read.getInput(0)).column(0));
    EXPECT_EQ(read.getTableObjectRef(), TableObjectId(TableObjectKind::Table, 2));
}
//---------------------------------------------------------------------------
TEST(Delete, ReadingRequiresTheTupleId) {
    TestScanScope scope;
    // The target table is given, but neither input nor tid.
    EXPECT_EQ(errorOf([] { readPlanText(R"({"operator":"delete", "tableObjectRef":{"type":"table", "id":2}})"); }), "unknown entry");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
