/*
 * Copies filtered rows from one table into another and checks them twice: as the tuples the Insert
 * passes to its parent, and as the rows a later scan of the target finds. copyInsert swaps the two
 * columns, so values bound to the wrong IU or stored in the wrong column would show. The check
 * plan must run after the insert plan, since it reads what that one stored. The last test builds
 * the translator without running it and looks at the state it reserved.
 */
#include "cts/codegen/algebra/writes/InsertTranslator.hpp"
#include "test/cts/codegen/algebra/TableTestSupport.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/writes/Insert.hpp"
#include "cts/codegen/storage/RelationWriteLogic.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace inserttranslatortest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::tabletestsupport;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Sorted rows as the output records them
vector<pair<Cell, Cell>> recorded(const vector<Row>& rows) {
    vector<pair<Cell, Cell>> result;
    for (const Row& row : rows) result.emplace_back(Cell(row.first), row.second);
    // Sorting gives the expected rows one fixed order, whatever order the insert produced them in,
    // and keeps duplicates.
    sort(result.begin(), result.end());
    return result;
}
//---------------------------------------------------------------------------
/// insert into target (a, b) select b or 0, a from a scan of source with
/// a < limit; the IUs of the two values
unique_ptr<Insert> copyInsert(TableDatabase& database, uint32_t source, uint32_t target, int64_t limit, IU*& first, IU*& second) {
    auto scan = database.scanOf(source);
    IU* a = scan->getAttributes()[0].iu.get();
    IU* b = scan->getAttributes()[1].iu.get();
    scan->appendRestriction(0, RestrictionMode::Less, make_unique<ConstExpression>(Value::makeInt64(bigintOf(false), limit)), nullptr);
    // Rows whose b is NULL do not reach the insert, because b becomes the target's first column.
    scan->appendRestriction(1, RestrictionMode::IsNotNull, nullptr, nullptr);
    vector<ComputedIU> values;
    // The values stand in the order of the target's columns, so the source row (2, 100002) is
    // inserted as (100002, 2).
    values.emplace_back(nullptr, make_unique<IU>(bigintOf(false), "a"), make_unique<IURefExpression>(b));
    values.emplace_back(nullptr, make_unique<IU>(bigintOf(true), "b"), make_unique<IURefExpression>(a));
    // The pointers are taken before the vector is moved. The move does not relocate the IUs, which
    // live on the heap, so the pointers hold as long as the Insert does.
    first = values[0].iu.get();
    second = values[1].iu.get();
    return make_unique<Insert>(OperatorPtr(scan.release()), std::move(values), TableDatabase::idOf(target));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(InsertTranslatorTest, InsertedRowsScanBack)
// The inserted values reach the parent bound to their IUs and are stored: a scan finds them
{
    for (uint32_t workers : {1u, 4u}) {
        SCOPED_TRACE(to_string(workers) + " workers");
        TableDatabase database;
        uint32_t source = database.createTable("source");
        uint32_t target = database.createTable("target");
        vector<Row> rows;
        // Rows 1, 5, 9 and so on have a NULL b. The offset of 100000 keeps the values of b apart
        // from those of a, so swapped columns cannot pass unnoticed.
        for (int64_t k = 0; k < 3000; ++k) rows.push_back({k, k % 4 == 1 ? Cell() : Cell(k + 100000)});
        database.insertDirect(source, rows);
        // This repeats the two restrictions of copyInsert, with the columns swapped: row 3 becomes
        // (100003, 3), rows 1 and 2500 are left out, and 1875 rows remain.
        vector<Row> inserted;
        for (const Row& row : rows)
            if (row.first < 2500 && row.second) inserted.push_back({*row.second, Cell(row.first)});
        IU *first, *second;
        auto insert = copyInsert(database, source, target, 2500, first, second);
        // The plan gets a raw pointer while insert keeps the ownership, so insert has to be
        // declared before the plan and live longer.
        RowPlan plan(insert.get(), first, second);
        EXPECT_EQ(plan.run(workers), recorded(inserted));
        // The second plan uses the IUs of its own scan, so it sees the stored rows and not the
        // values bound during the insert.
        auto scan = database.scanOf(target);
        RowPlan check(scan.get(), scan->getAttributes()[0].iu.get(), scan->getAttributes()[1].iu.get());
        EXPECT_EQ(check.run(workers), recorded(inserted));
    }
}
//---------------------------------------------------------------------------
TEST(InsertTranslatorTest, EmptyInputInsertsNothing)
// Only set-up and clean-up run
{
    TableDatabase database;
    uint32_t source = database.createTable("source");
    uint32_t target = database.createTable("target");
    database.insertDirect(source, {{1, Cell(1)}, {2, Cell(2)}});
    IU *first, *second;
    // Both source rows have a b, but with a limit of 0 neither key 1 nor key 2 qualifies, so the
    // insert runs without input.
    auto insert = copyInsert(database, source, target, 0, first, second);
    RowPlan plan(insert.get(), first, second);
    EXPECT_TRUE(plan.run(2).empty());
    auto scan = database.scanOf(target);
    RowPlan check(scan.get(), scan->getAttributes()[0].iu.get(), nullptr);
    EXPECT_TRUE(check.run(1).empty());
}
//---------------------------------------------------------------------------
TEST(InsertTranslatorTest, StateOfTheInsertLogic)
// The relation of the target, and the global and local state the mapped insert needs
{
    TableDatabase database;
    uint32_t source = database.createTable("source");
    uint32_t target = database.createTable("target");
    IU *first, *second;
    auto insert = copyInsert(database, source, target, 10, first, second);
    CodeGen codegen(true);
    CompilationContext context(codegen, nullptr, false);
    Pipeline root(nullptr, 0, nullptr);
    // The translator is constructed directly here, so the test itself adds the root pipeline to
    // the context beforehand.
    context.pipelines.push_back(&root);
    IUSet required;
    InsertTranslator translator(context, insert.get(), &root, required);
    EXPECT_EQ(translator.relation, database.database.lookupStorage(TableDatabase::idOf(target).value));
    // The sizes are compared with those the logic reports instead of fixed numbers, so the test
    // still holds when the logic's states grow.
    EXPECT_EQ(translator.globalStateSize, translator.insertLogic->globalStateSize());
    EXPECT_EQ(translator.localStateSize, translator.insertLogic->localStateSize());
    EXPECT_NE(translator.globalStateOffset, 0u);
    EXPECT_NE(translator.localStateOffset, 0u);
    // The reserved range must end within the pipeline's local state. The state may be larger, so
    // this is a lower bound and not an equality.
    EXPECT_GE(root.localStateSize, translator.localStateOffset + translator.localStateSize);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
