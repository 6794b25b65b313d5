/*
 * Tests that prepareWriterInput turns a limitless sort by tuple id below a delete into a temp over
 * the same scan, and keeps a sort that has a limit. The delete tree is built by hand over a
 * recording table, prepared, then run through a RowPlan, and the logged tuple ids are compared
 * with those of all rows.
 */
#include "cts/codegen/algebra/WriterInput.hpp"
#include "TableTestSupport.hpp"
#include "WriteLogicTestSupport.hpp"
#include "cts/algebra/ConstExpression.hpp"
#include "cts/algebra/Delete.hpp"
#include "cts/algebra/Sort.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace writerinputtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::tabletestsupport;
using namespace talvo::writelogictestsupport;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// delete from t, the rows sorted by tuple id as the semantic analysis orders them
unique_ptr<Delete> sortedDelete(RecordingTable& table, uint64_t limit, IU*& a) {
    auto scan = table.database.scanOf(table.slot);
    // Both IU pointers are read before the scan is released into the sort. The scan still owns a,
    // so a must not outlive the returned tree.
    a = scan->getAttributes()[0].iu.get();
    IU* tid = scan->getTid();
    vector<SortSpec> order(1);
    order[0].value = ExpressionPtr(nullptr, make_unique<IURefExpression>(tid));
    OperatorPtr sort(new Sort(OperatorPtr(scan.release()), std::move(order), limit, 0, 0, true));
    return make_unique<Delete>(std::move(sort), make_unique<IURefExpression>(tid), TableDatabase::idOf(table.slot));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(WriterInput, ASortByTupleIdBecomesATempOfItsInput)
// Only a sort that keeps every row; the delete then finds every row once
{
    vector<Row> rows;
    for (int64_t k = 0; k < 3000; ++k) rows.push_back({k, Cell()});
    RecordingTable table(rows, StateSizes{});
    IU* a;
    auto target = sortedDelete(table, 0, a);
    // Remembered before the call, to show that the same scan object ends up under the temp.
    Operator* scan = target->getInput(0)->getInput(0);
    prepareWriterInput(*target);
    ASSERT_EQ(target->getInput(0)->getKind(), OperatorKind::Temp);
    EXPECT_EQ(target->getInput(0)->getInput(0), scan);
    EXPECT_EQ(target->getInput(0)->getParent(), target.get());
    // Preparing again must find the temp and leave it in place.
    prepareWriterInput(*target);
    EXPECT_EQ(target->getInput(0)->getKind(), OperatorKind::Temp);

    RowPlan plan(target.get(), a, nullptr);
    EXPECT_EQ(plan.run(3).size(), rows.size());
    vector<uint64_t> deleted;
    for (auto& [tid, global, local] : table.log.tuples) deleted.push_back(tid);
    // Sorting makes the check independent of the logging order, while a missing or repeated id
    // still shows.
    sort(deleted.begin(), deleted.end());
    vector<uint64_t> expected;
    for (uint64_t k = 0; k < rows.size(); ++k) expected.push_back(k);
    EXPECT_EQ(deleted, expected);

    // With limit 5 the sort also decides which rows get through, so it cannot be dropped.
    auto limited = sortedDelete(table, 5, a);
    prepareWriterInput(*limited);
    EXPECT_EQ(limited->getInput(0)->getKind(), OperatorKind::Sort);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
