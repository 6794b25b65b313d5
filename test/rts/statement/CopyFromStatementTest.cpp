/*
 * Loads a target table by running COPY statements over a scan of a source table, then checks the
 * row count and what the statement recorded about its plan and indexes. The fixture fills the
 * source before each test. A test builds a statement with copy(), drives it through the scheduler
 * with run(), which turns the result or error into text, and scans the target with
 * committedRows(). run() uses the fixture's one transaction, so calling beginBlock first decides
 * whether the load is a statement of its own or part of a block. That choice, the bulk-load
 * setting, the target's contents and its indexes determine the lock, the compiled plan and the
 * marked indexes.
 */
#include "rts/statement/CopyFromStatement.hpp"
#include "cts/algebra/scans/CSVScan.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/writes/Insert.hpp"
#include "cts/codegen/algebra/driver/ResultAcceptor.hpp"
#include "cts/codegen/algebra/TableTestSupport.hpp"
#include "cts/codegen/index/PartitionedIndexLogic.hpp"
#include "infra/parallel/ParallelTestSupport.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace copyfromstatementtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::tabletestsupport;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A result target whose output records every inserted tuple
class InsertedRowsAcceptor : public ResultAcceptor {
    public:
    /// The recorded tuples
    RowLog log;

    // The sink writes through a pointer to log, so the acceptor must outlive each execution that
    // uses it.
    unique_ptr<OutputTranslator> createOutputTranslator(CompilationContext& context, Pipeline* pipeline, QueryStatement&) override { return make_unique<RowSink>(context, pipeline, &log); }
};
//---------------------------------------------------------------------------
/// A source table with rows and an empty target; the COPY statements load
/// the target from a scan of the source (a CSV scan has no translator yet)
class CopyFromStatementTest : public ::testing::Test {
    protected:
    // Declared first because members are initialised in declaration order: source, target and
    // transaction below are all taken from it.
    TableDatabase tables;
    uint32_t source = tables.createTable("source");
    uint32_t target = tables.createTable("target");
    Transaction& transaction = tables.transaction;
    InsertedRowsAcceptor acceptor;

    void SetUp() override {
        vector<Row> rows;
        // Row k is (k, 2k), for example (3, 6). No two rows share a key, so a unique index over
        // both columns accepts one load of the source and refuses a second.
        for (int64_t k = 0; k < 100; ++k) rows.push_back({k, Cell(k * 2)});
        tables.insertDirect(source, rows);
        // Ends the transaction of the setup, so that a test's first load runs in a transaction of
        // its own.
        transaction.commitIfActive();
    }
    void TearDown() override {
        // A load that failed inside a block can leave the transaction aborted when a test stops
        // early; the block is rolled back before the next statement starts.
        if (transaction.getState() == TransactionState::Aborted) transaction.rollbackBlock();
        transaction.startStatement();
    }

    /// COPY target FROM the source's rows
    unique_ptr<CopyFromStatement> copy() {
        auto scan = tables.scanOf(source);
        vector<ComputedIU> values;
        // The expressions refer to the scan's own IUs, so they are built while scan still owns the
        // operator. The release below hands it to the Insert, which keeps those IUs alive as long
        // as the statement.
        values.emplace_back(nullptr, make_unique<IU>(bigintOf(false), "a"), make_unique<IURefExpression>(scan->getAttributes()[0].iu.get()));
        values.emplace_back(nullptr, make_unique<IU>(bigintOf(true), "b"), make_unique<IURefExpression>(scan->getAttributes()[1].iu.get()));
        return make_unique<CopyFromStatement>(OperatorPtr(new Insert(OperatorPtr(scan.release()), std::move(values), TableDatabase::idOf(target))), 2);
    }
    /// Runs a statement's execution to its end; the number of tuples it
    /// inserted or the error (no output writes the plan's count yet)
    string run(Statement& statement) {
        // The log is shared by all runs of a test; without clearing it, a second load of 100 rows
        // would be reported as 200.
        acceptor.log.rows.clear();
        try {
            auto execution = statement.createExecution(acceptor);
            // Errors arrive in two ways. One raised in a scheduled task is recorded by this group
            // and read after wait(), while one thrown on this thread goes to the handler below.
            // Both become text starting with the SQLSTATE, which is why tests compare the first
            // five characters.
            test::RecordingGroup caller;
            execution->run(&transaction, caller);
            scheduleTaskGroup(caller);
            caller.wait();
            if (caller.reported) return caller.reported->sqlState() + " " + caller.reported->what();
            return to_string(acceptor.log.rows.size());
        } catch (const RuntimeException& e) {
            // The exception may come before the transaction is registered, so the abort is
            // conditional.
            if (transaction.isRegistered()) transaction.abortStatement();
            return e.sqlState() + " " + e.what();
        }
    }
    /// The committed rows of the target
    size_t committedRows() {
        auto scan = tables.scanOf(target);
        RowPlan check(scan.get(), scan->getAttributes()[0].iu.get(), nullptr);
        return check.run(1).size();
    }
    /// Adds an index of key columns to the target's catalog entry
    void addIndex(const char* name, vector<uint32_t> columns, bool unique) {
        transaction.startStatement();
        SchemaAccess::Exclusive::Guard guard(tables.database.writeSchema());
        Catalog& catalog = *guard.getCatalog();
        CatalogIndex index(2, 1, name);
        for (uint32_t column : columns) index.columns.push_back(IndexColumn{column});
        index.unique = unique;
        // The entry is moved into the catalog here, so the code below works on the stored entry
        // and no longer on the local index. The id returned is needed for the table's reference,
        // the index logic and the storage.
        uint32_t id = catalogtest::addObject(catalog, catalog.indexes, std::move(index));
        // Appending keeps the references in creation order, which lets tests match the results of
        // indexIds() by position.
        catalog.tables.at(target).indexes.push_back({IndexReferenceKind::User, id});
        CatalogIndex& added = catalog.indexes.at(id);
        added.logic = makePartitionedIndexLogic(IndexMethod::BTree, id);
        // The logic is created and prepared before the index is opened, since openIndex receives
        // the entry that holds it.
        added.logic->prepare(catalog.tables.at(target), added);
        tables.database.openIndex(id, added, false);
        guard.commit(0);
        transaction.commitIfActive();
    }
    /// The ids of the target's indexes in list order
    vector<uint32_t> indexIds() {
        vector<uint32_t> ids;
        for (auto& reference : tables.table(target).indexes) ids.push_back(reference.id);
        return ids;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(CopyFromStatementTest, PropertiesAndTheClientDataOfFromStdin) {
    auto statement = copy();
    EXPECT_EQ(statement->getKind(), statementkind::Copy);
    EXPECT_EQ(statement->getCategory(), 1u);
    EXPECT_FALSE(statement->returnsRows());
    EXPECT_FALSE(statement->readsClientData());
    EXPECT_FALSE(statement->isTransactionControl());
    EXPECT_EQ(statement->targetTableObjectId(), TableDatabase::idOf(target).value);
    // A COPY runs through createExecution, so a direct execute has to throw; returning normally
    // counts as a failure.
    try {
        statement->execute(acceptor);
        ADD_FAILURE() << "executed";
    } catch (const RuntimeException& e) {
        EXPECT_STREQ(e.what(), "Statement cannot be executed without spawning scheduler tasks");
    }
    for (const char* file : {"", "data.csv"}) {
        vector<NamedIU> fields;
        fields.push_back(NamedIU{"a", make_unique<IU>(bigintOf(false), "a")});
        CopyFromStatement fromFile(OperatorPtr(new Insert(OperatorPtr(new CSVScan(file, std::move(fields), CSVOptions())), {}, TableDatabase::idOf(target))), 1);
        // !*file is true just for an empty name, so client data is expected for that case and not
        // for a named file. The CSV scan is only constructed here, never run.
        EXPECT_EQ(fromFile.readsClientData(), !*file) << file;
    }
}
//---------------------------------------------------------------------------
TEST_F(CopyFromStatementTest, ASingleStatementLoadsInBulkForm) {
    auto statement = copy();
    EXPECT_EQ(run(*statement), "100");
    ASSERT_NE(statement->plan, nullptr);
    EXPECT_EQ(statement->plan->compiledWithExclusiveLock, 1);
    // The target has no indexes, so there is nothing to mark even in bulk form.
    EXPECT_FALSE(statement->indexesMarked);
    EXPECT_EQ(transaction.getState(), TransactionState::Idle);
    EXPECT_EQ(committedRows(), 100u);
    // Again in a block: the shared lock and a plan compiled for it
    transaction.beginBlock();
    EXPECT_EQ(run(*statement), "100");
    EXPECT_EQ(transaction.getSchemaLock().mode(), SchemaLock::Shared);
    EXPECT_EQ(statement->plan->compiledWithExclusiveLock, 0);
    // The scan leaves out the 100 rows the open block has just loaded. They are counted after the
    // commit: 100 + 100 = 200.
    EXPECT_EQ(committedRows(), 100u);
    transaction.commitBlock();
    EXPECT_EQ(committedRows(), 200u);
}
//---------------------------------------------------------------------------
TEST_F(CopyFromStatementTest, DisabledBulkLoadingTakesTheSharedLock) {
    test::ScopedSetting disabled("disablebulkload", "1");
    auto statement = copy();
    EXPECT_EQ(run(*statement), "100");
    // Outside a block the plan would be compiled for the exclusive lock; the setting alone changes
    // that here.
    EXPECT_EQ(statement->plan->compiledWithExclusiveLock, 0);
    EXPECT_EQ(committedRows(), 100u);
}
//---------------------------------------------------------------------------
TEST_F(CopyFromStatementTest, ARolledBackLoadLeavesNoRows) {
    auto statement = copy();
    transaction.beginBlock();
    EXPECT_EQ(run(*statement), "100");
    transaction.rollbackBlock();
    EXPECT_EQ(committedRows(), 0u);
    // The same statement object is run again, so a rolled back load must not keep it from loading
    // later.
    EXPECT_EQ(run(*statement), "100");
    EXPECT_EQ(committedRows(), 100u);
}
//---------------------------------------------------------------------------
TEST_F(CopyFromStatementTest, OnlyQualifyingIndexesOfAnEmptyTableAreLeftForTheBuild) {
    // Column 1 is the partition key. The unique index over {1, 0} starts with it and qualifies,
    // the one over {0, 1} does not, and the plain index qualifies without being unique. The marked
    // ids are therefore the first and third.
    tables.table(target).partitionKey = {1};
    addIndex("unique_partition_first", {1, 0}, true);
    addIndex("unique_partition_second", {0, 1}, true);
    addIndex("plain", {0}, false);
    vector<uint32_t> ids = indexIds();
    auto statement = copy();
    // Without the B-tree build after the load the marked indexes are maintained per tuple
    EXPECT_EQ(run(*statement), "100");
    EXPECT_TRUE(statement->indexesMarked);
    EXPECT_EQ(statement->markedIndexes, (vector<uint32_t>{ids[0], ids[2]}));
    EXPECT_EQ(committedRows(), 100u);
    // The unique indexes hold every row: a second load is refused whole
    EXPECT_EQ(run(*statement).substr(0, 5), "23505");
    EXPECT_EQ(committedRows(), 100u);
}
//---------------------------------------------------------------------------
TEST_F(CopyFromStatementTest, ATableThatHoldsTuplesMarksNoIndex) {
    addIndex("plain", {0}, false);
    // This row repeats key 1 of the source, which the non-unique index allows. The final count is
    // 1 + 100 = 101.
    tables.insertDirect(target, {{1, Cell(1)}});
    transaction.commitIfActive();
    auto statement = copy();
    EXPECT_EQ(run(*statement), "100");
    EXPECT_FALSE(statement->indexesMarked);
    EXPECT_TRUE(statement->markedIndexes.empty());
    EXPECT_EQ(committedRows(), 101u);
}
//---------------------------------------------------------------------------
TEST_F(CopyFromStatementTest, AUniqueIndexOfATableWithoutPartitionKeyQualifies) {
    addIndex("unique", {1, 0}, true);
    auto statement = copy();
    EXPECT_EQ(run(*statement), "100");
    EXPECT_EQ(statement->markedIndexes, indexIds());
    // Inside a block no index is left out; the copy's keys are there already
    transaction.beginBlock();
    EXPECT_EQ(run(*statement).substr(0, 5), "23505");
    // The statement has already run once with its index marked, so this also checks that the flag
    // describes the latest run.
    EXPECT_FALSE(statement->indexesMarked);
    transaction.rollbackBlock();
    // The 100 rows come from the first load; the refused one adds none.
    EXPECT_EQ(committedRows(), 100u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
