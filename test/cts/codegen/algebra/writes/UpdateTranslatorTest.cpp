#include "cts/codegen/algebra/writes/UpdateTranslator.hpp"
#include "test/cts/codegen/algebra/TableTestSupport.hpp"
#include "test/cts/codegen/algebra/TranslatorTestSupport.hpp"
#include "test/cts/codegen/algebra/WriteLogicTestSupport.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/writes/Update.hpp"
#include "cts/codegen/algebra/driver/TranslatorFactory.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace updatetranslatortest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::tabletestsupport;
using namespace talvo::writelogictestsupport;
using talvo::translatortest::caught;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// update t set b = a, a = 7 where a < limit over a scan of the table;
/// the IUs of the two new values
unique_ptr<Update> updateBelow(RecordingTable& table, int64_t limit, IU*& newB, IU*& newA) {
    auto scan = table.database.scanOf(table.slot);
    IU* a = scan->getAttributes()[0].iu.get();
    scan->appendRestriction(0, RestrictionMode::Less, make_unique<ConstExpression>(Value::makeInt64(bigintOf(false), limit)), nullptr);
    IU* tid = scan->getTid();
    vector<UpdateValue> values;
    values.push_back(UpdateValue{1, make_unique<IU>(bigintOf(true), "b"), ExpressionPtr(nullptr, make_unique<IURefExpression>(a))});
    values.push_back(UpdateValue{0, make_unique<IU>(bigintOf(false), "a"), ExpressionPtr(nullptr, make_unique<ConstExpression>(Value::makeInt64(bigintOf(false), 7)))});
    newB = values[0].iu.get();
    newA = values[1].iu.get();
    return make_unique<Update>(OperatorPtr(scan.release()), make_unique<IURefExpression>(tid), std::move(values), TableDatabase::idOf(table.slot));
}
//---------------------------------------------------------------------------
/// Rows k, NULL
vector<Row> numberedRows(int64_t count) {
    vector<Row> rows;
    for (int64_t k = 0; k < count; ++k) rows.push_back({k, Cell()});
    return rows;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(UpdateTranslator, AFormatWithoutUpdatesIsRefusedNamingItsStorage) {
    struct Case {
        StorageKind storageKind;
        const char* message;
    };
    const Case cases[] = {{StorageKind::Mapped, "updates not implemented for storage mapped"}, {StorageKind::Stream, "updates not implemented for storage stream"}, {StorageKind::Tiles, "updates not implemented for storage tiles"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TableDatabase database;
        uint32_t slot = database.createTableOfKind("t", c.storageKind);
        vector<UpdateValue> values;
        values.push_back(UpdateValue{1, make_unique<IU>(bigintOf(true), "b"), ExpressionPtr(nullptr, make_unique<ConstExpression>(Value::makeInt64(bigintOf(true), 1)))});
        Update update(OperatorPtr(database.scanOf(slot).release()), make_unique<ConstExpression>(Value::makeInt64(bigintOf(false), 0)), std::move(values), TableDatabase::idOf(slot));
        CodeGen codegen;
        CompilationContext context(codegen, nullptr, false);
        Pipeline pipeline(nullptr, 0, nullptr);
        EXPECT_EQ(caught([&] { makeOperatorTranslator(context, &update, &pipeline, IUSet()); }), make_pair(sqlstate::FeatureNotSupported, string(c.message)));
        EXPECT_TRUE(context.translatorsUnderConstruction.empty());
    }
}
//---------------------------------------------------------------------------
TEST(UpdateTranslator, AssignmentsReachTheLogicInListOrderAndTheNewValuesTheParent)
// set b = a, a = 7: column 1 then column 0 per tuple id; the parent sees the new values
{
    for (uint32_t workers : {1u, 3u}) {
        SCOPED_TRACE(to_string(workers) + " workers");
        RecordingTable table(numberedRows(3000), StateSizes{});
        IU *newB, *newA;
        auto update = updateBelow(table, 2500, newB, newA);
        RowPlan plan(update.get(), newA, newB);
        vector<pair<Cell, Cell>> expected;
        vector<tuple<uint64_t, int64_t, int64_t, Cell>> assignments;
        for (int64_t k = 0; k < 2500; ++k) {
            expected.emplace_back(Cell(7), Cell(k));
            assignments.emplace_back(k, 0, 1, Cell(k));
            assignments.emplace_back(k, 1, 0, Cell(7));
        }
        EXPECT_EQ(plan.run(workers), expected);
        sort(table.log.assignments.begin(), table.log.assignments.end());
        EXPECT_EQ(table.log.assignments, assignments);
        EXPECT_EQ(table.log.tuples.size(), 2500u);
        EXPECT_EQ(table.log.count(SetupStep), 1u);
        EXPECT_EQ(table.log.count(CleanupStep), 1u);
        EXPECT_EQ(table.log.count(InitializeStep), table.log.count(DestroyStep));
        EXPECT_EQ(table.log.relations, vector<const void*>{table.database.database.lookupStorage(TableDatabase::idOf(table.slot).value)});
    }
}
//---------------------------------------------------------------------------
TEST(UpdateTranslator, TheKeyUpdateIsChosenForAChangedIndexKeyOrTheExclusiveLock)
// set b = a, a = 7 changes columns 1 and 0; an index over neither keeps the in-place kind
{
    struct Case {
        const char* name;
        vector<vector<uint32_t>> indexes;
        bool exclusive;
        const char* request;
    };
    const Case cases[] = {
        {"no index", {}, false, "update 1 0"},
        {"no index, exclusive", {}, true, "key update 1 0 exclusive"},
        {"index over a changed column", {{1}}, false, "key update 1 0"},
        {"second index over a changed column", {{2}, {5, 0}}, false, "key update 1 0"},
        {"index over other columns", {{2}}, false, "update 1 0"},
        {"index over a changed column, exclusive", {{0}}, true, "key update 1 0 exclusive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingTable table({}, StateSizes{});
        for (auto& columns : c.indexes) table.addIndex(columns);
        IU *newB, *newA;
        auto update = updateBelow(table, 1, newB, newA);
        CodeGen codegen(true);
        CompilationContext context(codegen, nullptr, c.exclusive);
        Pipeline root(nullptr, 0, nullptr);
        context.pipelines.push_back(&root);
        IUSet required;
        UpdateTranslator translator(context, update.get(), &root, required);
        EXPECT_EQ(table.logic->requests, vector<string>{c.request});
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
