/*
 * Runs delete plans over small tables whose write logic records its calls, and compares the
 * recorded tuple ids, states and steps with what the table's rows imply. A plan is a scan, in one
 * test with a sort above it, that feeds a Delete whose tuple id expression refers to the scan's
 * tid. A RowPlan over the Delete collects the tuples it passes on. The helpers hand IUs back
 * through reference parameters, because the scan itself has moved into the operator tree by the
 * time the test needs them. For storage kinds without deletes, building the translator is enough
 * to get the error.
 */
#include "cts/codegen/algebra/writes/DeleteTranslator.hpp"
#include "test/cts/codegen/algebra/TableTestSupport.hpp"
#include "test/cts/codegen/algebra/TranslatorTestSupport.hpp"
#include "test/cts/codegen/algebra/WriteLogicTestSupport.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/writes/Delete.hpp"
#include "cts/algebra/sort/Sort.hpp"
#include "cts/codegen/algebra/driver/TranslatorFactory.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace deletetranslatortest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::tabletestsupport;
using namespace talvo::writelogictestsupport;
using talvo::translatortest::caught;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// delete from t, the rows sorted by tuple id as the semantic analysis orders them
unique_ptr<Delete> sortedDelete(RecordingTable& table, IU*& a) {
    auto scan = table.database.scanOf(table.slot);
    // The IU pointers must be fetched before release() gives the scan away, since the local
    // unique_ptr is null from then on. They point into the scan, so they are usable only while the
    // returned Delete lives.
    a = scan->getAttributes()[0].iu.get();
    IU* tid = scan->getTid();
    vector<SortSpec> order(1);
    // The sort key and the Delete's expression refer to the same tid IU, so the tuple id has to
    // survive the sort for the delete to find its row.
    order[0].value = ExpressionPtr(nullptr, make_unique<IURefExpression>(tid));
    OperatorPtr sort(new Sort(OperatorPtr(scan.release()), std::move(order), 0, 0, 0, true));
    return make_unique<Delete>(std::move(sort), make_unique<IURefExpression>(tid), TableDatabase::idOf(table.slot));
}
//---------------------------------------------------------------------------
/// delete from t where a < limit, over a scan of the table's rows
unique_ptr<Delete> deleteBelow(RecordingTable& table, int64_t limit, IU*& a, IU*& b) {
    auto scan = table.database.scanOf(table.slot);
    a = scan->getAttributes()[0].iu.get();
    b = scan->getAttributes()[1].iu.get();
    // Attribute 0 is a, and the comparison is strict: a limit of 4000 keeps the keys 0 to 3999.
    scan->appendRestriction(0, RestrictionMode::Less, make_unique<ConstExpression>(Value::makeInt64(bigintOf(false), limit)), nullptr);
    IU* tid = scan->getTid();
    return make_unique<Delete>(OperatorPtr(scan.release()), make_unique<IURefExpression>(tid), TableDatabase::idOf(table.slot));
}
//---------------------------------------------------------------------------
/// Rows k, k * 10 (NULL for every third)
vector<Row> numberedRows(int64_t count) {
    vector<Row> rows;
    // Row 0 is (0, 0), row 1 is (1, 10), row 2 is (2, NULL) and row 3 is (3, 30), so both NULL and
    // non-NULL values pass through the delete.
    for (int64_t k = 0; k < count; ++k) rows.push_back({k, k % 3 == 2 ? Cell() : Cell(k * 10)});
    return rows;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(DeleteTranslator, AFormatWithoutDeletesIsRefusedNamingItsStorage) {
    struct Case {
        StorageKind storageKind;
        const char* message;
    };
    const Case cases[] = {{StorageKind::Mapped, "deletes not implemented for storage mapped"}, {StorageKind::Stream, "deletes not implemented for storage stream"}, {StorageKind::Tiles, "deletes not implemented for storage tiles"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TableDatabase database;
        uint32_t slot = database.createTableOfKind("t", c.storageKind);
        // The constant 0 serves as the tuple id expression because no plan is run here; the error
        // is expected while the translator is being made.
        Delete target(OperatorPtr(database.scanOf(slot).release()), make_unique<ConstExpression>(Value::makeInt64(bigintOf(false), 0)), TableDatabase::idOf(slot));
        CodeGen codegen;
        CompilationContext context(codegen, nullptr, false);
        Pipeline pipeline(nullptr, 0, nullptr);
        // The lambda lets caught turn the thrown error into a pair of SQLSTATE and message, so
        // both are compared at once.
        EXPECT_EQ(caught([&] { makeOperatorTranslator(context, &target, &pipeline, IUSet()); }), make_pair(sqlstate::FeatureNotSupported, string(c.message)));
        // The error leaves in the middle of a construction, and the context must not keep the
        // half-built translator in its list.
        EXPECT_TRUE(context.translatorsUnderConstruction.empty());
    }
}
//---------------------------------------------------------------------------
TEST(DeleteTranslator, EveryInputTupleIsDeletedByItsTupleIdAndPassedOn)
// The logic sees each tuple id once with its states; the parent counts the deleted rows
{
    for (uint32_t workers : {1u, 4u}) {
        SCOPED_TRACE(to_string(workers) + " workers");
        // With 5000 rows and a limit of 4000, the last 1000 rows must stay out of both the output
        // and the log.
        vector<Row> rows = numberedRows(5000);
        RecordingTable table(rows, StateSizes{});
        IU *a, *b;
        auto target = deleteBelow(table, 4000, a, b);
        RowPlan plan(target.get(), a, b);
        vector<pair<Cell, Cell>> expected;
        vector<tuple<uint64_t, bool, bool>> deleted;
        // The rows enter a fresh table in order, so the tuple id equals k. Row 5 gives the output
        // (5, NULL) and the log entry (5, true, true), where the two flags stand for a global and
        // a local state that were present.
        for (const Row& row : rows)
            if (row.first < 4000) {
                expected.emplace_back(Cell(row.first), row.second);
                deleted.emplace_back(static_cast<uint64_t>(row.first), true, true);
            }
        EXPECT_EQ(plan.run(workers), expected);
        // Four workers may log their tuples in any order, so the log is sorted first. Sorting
        // keeps duplicates, and a tuple deleted twice would still make the lists differ.
        sort(table.log.tuples.begin(), table.log.tuples.end());
        EXPECT_EQ(table.log.tuples, deleted);
        EXPECT_EQ(table.logic->requests, vector<string>{"delete"});
        EXPECT_EQ(table.log.relations, vector<const void*>{table.database.database.lookupStorage(TableDatabase::idOf(table.slot).value)});
        EXPECT_EQ(table.log.count(SetupStep), 1u);
        EXPECT_EQ(table.log.count(CleanupStep), 1u);
        // The number of local states is left open, as it may vary with the workers. What must hold
        // is that at least one was initialized and that as many were destroyed.
        EXPECT_GE(table.log.count(InitializeStep), 1u);
        EXPECT_EQ(table.log.count(InitializeStep), table.log.count(DestroyStep));
        // The global state has to exist before any local state or tuple uses it, and has to
        // outlast them, hence set-up first and clean-up last.
        EXPECT_EQ(table.log.steps.front(), SetupStep);
        EXPECT_EQ(table.log.steps.back(), CleanupStep);
    }
}
//---------------------------------------------------------------------------
TEST(DeleteTranslator, ASortByTupleIdFindsEveryRowOnce)
// The sort reads every row before the first is deleted
{
    vector<Row> rows;
    for (int64_t k = 0; k < 3000; ++k) rows.push_back({k, Cell()});
    RecordingTable table(rows, StateSizes{});
    IU* a;
    auto target = sortedDelete(table, a);
    // Column b is NULL in every row here, so only a is requested and the second IU is null.
    RowPlan plan(target.get(), a, nullptr);
    EXPECT_EQ(plan.run(3).size(), rows.size());
    vector<uint64_t> deleted;
    for (auto& [tid, global, local] : table.log.tuples) deleted.push_back(tid);
    sort(deleted.begin(), deleted.end());
    vector<uint64_t> expected;
    // The sorted ids must be exactly 0 to 2999; a row that was skipped and a row that was deleted
    // twice both break the equality.
    for (uint64_t k = 0; k < rows.size(); ++k) expected.push_back(k);
    EXPECT_EQ(deleted, expected);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
