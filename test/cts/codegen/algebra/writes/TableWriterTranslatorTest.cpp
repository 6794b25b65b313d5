/*
 * Checks how table writers handle the states of their write logic, with the same cases for deletes
 * and updates. The functions in writerKinds build a plan for a table and a limit, and the
 * StateSizes given to the RecordingTable set how much global and local state its logic asks for.
 * After a run, the table's log shows which steps were called and whether the tuples came with
 * their states. The second test only constructs a translator and reads the sizes and offsets it
 * reserved.
 */
#include "cts/codegen/algebra/writes/TableWriterTranslator.hpp"
#include "test/cts/codegen/algebra/TableTestSupport.hpp"
#include "test/cts/codegen/algebra/WriteLogicTestSupport.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/writes/Delete.hpp"
#include "cts/algebra/writes/Update.hpp"
#include "cts/codegen/algebra/writes/DeleteTranslator.hpp"
#include "cts/codegen/algebra/writes/UpdateTranslator.hpp"
#include <gtest/gtest.h>
#include <functional>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace tablewritertranslatortest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::tabletestsupport;
using namespace talvo::writelogictestsupport;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A writer over the rows of a table with a < limit; a receives the IU of column a
using WriterOf = function<unique_ptr<Operator>(RecordingTable& table, int64_t limit, IU*& a)>;
//---------------------------------------------------------------------------
/// The scan of the rows with a < limit
unique_ptr<TableScan> scanBelow(RecordingTable& table, int64_t limit, IU*& a) {
    auto scan = table.database.scanOf(table.slot);
    // The IU belongs to the scan, so the caller may use a only while the writer built over that
    // scan exists.
    a = scan->getAttributes()[0].iu.get();
    scan->appendRestriction(0, RestrictionMode::Less, make_unique<ConstExpression>(Value::makeInt64(bigintOf(false), limit)), nullptr);
    // The result keeps the type TableScan, because the callers still need getTid() before they
    // turn it into a plain operator.
    return scan;
}
//---------------------------------------------------------------------------
/// delete from t where a < limit
unique_ptr<Operator> deleteBelow(RecordingTable& table, int64_t limit, IU*& a) {
    auto scan = scanBelow(table, limit, a);
    // The tuple id must be fetched before release() empties the pointer.
    IU* tid = scan->getTid();
    return make_unique<Delete>(OperatorPtr(scan.release()), make_unique<IURefExpression>(tid), TableDatabase::idOf(table.slot));
}
//---------------------------------------------------------------------------
/// update t set b = 1 where a < limit
unique_ptr<Operator> updateBelow(RecordingTable& table, int64_t limit, IU*& a) {
    auto scan = scanBelow(table, limit, a);
    IU* tid = scan->getTid();
    vector<UpdateValue> values;
    // The first 1 is the position of column b, with a at 0, and the last 1 is the value to store.
    // Column a is not updated, so the IU that the scan supplies for it can serve as the output.
    values.push_back(UpdateValue{1, make_unique<IU>(bigintOf(true), "b"), ExpressionPtr(nullptr, make_unique<ConstExpression>(Value::makeInt64(bigintOf(true), 1)))});
    return make_unique<Update>(OperatorPtr(scan.release()), make_unique<IURefExpression>(tid), std::move(values), TableDatabase::idOf(table.slot));
}
//---------------------------------------------------------------------------
/// The writers under test with their names
const pair<const char*, WriterOf> writerKinds[] = {{"delete", deleteBelow}, {"update", updateBelow}};
//---------------------------------------------------------------------------
/// Rows k, NULL
vector<Row> numberedRows(int64_t count) {
    vector<Row> rows;
    // The updates write 1 to b, so a column that starts out NULL in every row is enough.
    for (int64_t k = 0; k < count; ++k) rows.push_back({k, Cell()});
    return rows;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(TableWriterTranslator, StatesAreReservedAndSetUpOnlyWhenTheLogicHasThem)
// Without a state the logic receives a null pointer and no step runs; an empty input runs only the steps
{
    struct Case {
        StateSizes sizes;
        int64_t limit;
        size_t written;
    };
    // The first three cases write rows 0 to 9 with no state, only a global one, or only a local
    // one. The last has both states but a limit of 0, so no row qualifies and the steps must run
    // nevertheless.
    const Case cases[] = {{{0, 0}, 10, 10}, {{16, 0}, 10, 10}, {{0, 16}, 10, 10}, {{16, 16}, 0, 0}};
    for (auto& [kind, writerOf] : writerKinds)
        for (const Case& c : cases) {
            SCOPED_TRACE(string(kind) + " " + to_string(c.sizes.global) + "/" + to_string(c.sizes.local) + " limit " + to_string(c.limit));
            // A new table per case starts with an empty log, so the counts below belong to a
            // single run.
            RecordingTable table(numberedRows(20), c.sizes);
            IU* a;
            auto writer = writerOf(table, c.limit, a);
            RowPlan plan(writer.get(), a, nullptr);
            EXPECT_EQ(plan.run(1).size(), c.written);
            // The tuples are counted before the loop, which would otherwise pass without checking
            // anything if the log were empty.
            ASSERT_EQ(table.log.tuples.size(), c.written);
            for (auto& [tid, global, local] : table.log.tuples) {
                // The flag tells whether the logic received a state. With the sizes 16 and 0,
                // global must be true and local false for each of the ten tuples.
                EXPECT_EQ(global, c.sizes.global != 0);
                EXPECT_EQ(local, c.sizes.local != 0);
            }
            // A global state is set up and cleaned up once per plan. With size 0 neither step may
            // be called, so both counts are 0.
            EXPECT_EQ(table.log.count(SetupStep), c.sizes.global ? 1u : 0u);
            EXPECT_EQ(table.log.count(CleanupStep), c.sizes.global ? 1u : 0u);
            // For local states only zero or not zero is checked, and the next line requires as
            // many destroyed as initialized, which also covers the case of none.
            EXPECT_EQ(table.log.count(InitializeStep) != 0, c.sizes.local != 0);
            EXPECT_EQ(table.log.count(InitializeStep), table.log.count(DestroyStep));
        }
}
//---------------------------------------------------------------------------
TEST(TableWriterTranslator, TheStateSizesOfTheLogicAreReserved)
// In the plan's global state and in the pipeline's local state
{
    // The two sizes differ, so a translator that mixed up global and local state would fail below.
    RecordingTable table(numberedRows(1), StateSizes{24, 40});
    IU* a;
    auto target = deleteBelow(table, 1, a);
    CodeGen codegen(true);
    CompilationContext context(codegen, nullptr, false);
    Pipeline root(nullptr, 0, nullptr);
    context.pipelines.push_back(&root);
    IUSet required;
    // deleteBelow returns its result as an Operator but creates a Delete, so the static_cast is
    // valid.
    DeleteTranslator translator(context, static_cast<Delete*>(target.get()), &root, required);
    EXPECT_EQ(translator.globalStateSize, 24u);
    EXPECT_EQ(translator.localStateSize, 40u);
    EXPECT_NE(translator.globalStateOffset, 0u);
    EXPECT_NE(translator.localStateOffset, 0u);
    // With 40 bytes of local state, the pipeline's total must reach at least 40 past the offset,
    // or the logic's state would run beyond the reserved memory.
    EXPECT_GE(root.localStateSize, translator.localStateOffset + translator.localStateSize);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
