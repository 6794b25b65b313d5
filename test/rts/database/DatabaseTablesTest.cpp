#include "cts/codegen/index/PartitionedIndexLogic.hpp"
#include "infra/osdep/File.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include "rts/database/CatalogTestSupport.hpp"
#include "rts/database/DatabaseTestSupport.hpp"
#include "rts/index/BTreeIndexPartition.hpp"
#include "rts/index/PartitionedIndex.hpp"
#include "rts/storage/MappedTestSupport.hpp"
#include "rts/storage/SampleFile.hpp"
#include "rts/storage/TableSample.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace databasetablestest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::catalogtest;
using namespace talvo::databasetest;
using namespace talvo::mappedtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The directory of the test's in-memory database files
constexpr const char directoryName[] = "talvotablestest";
/// The database path
const string databasePath = string(directoryName) + "/db";
//---------------------------------------------------------------------------
/// A started transaction of a database, current on the thread, that holds
/// the schema lock
struct SchemaChange {
    /// The transaction
    Transaction transaction;
    /// Makes it current
    TransactionContextScope scope;

    explicit SchemaChange(Database& database) : transaction(&database), scope(&transaction) {
        transaction.startStatement();
        transaction.ensureSchemaLock();
    }
};
//---------------------------------------------------------------------------
/// Creates a mapped table "numbers" in namespace public with its storage;
/// returns its slot
uint32_t createNumbersTable(Database& database) {
    SchemaAccess::Exclusive::Guard guard(database.writeSchema());
    Catalog& catalog = *guard.getCatalog();
    CatalogTable table(2, 1, "numbers");
    table.columns = {column("id", numberedColumns[0]), column("label", numberedColumns[1])};
    uint32_t slot = addObject(catalog, catalog.tables, std::move(table));
    database.createTableStorage(slot, catalog.tables.at(slot));
    guard.commit(0);
    return slot;
}
//---------------------------------------------------------------------------
/// Creates an index on the first column of a table with its logic and
/// run-time index; returns its slot
uint32_t createNumbersIndex(Database& database, uint32_t tableSlot) {
    SchemaAccess::Exclusive::Guard guard(database.writeSchema());
    Catalog& catalog = *guard.getCatalog();
    CatalogIndex index(2, 1, "numbers_id");
    index.tableId = tableSlot;
    index.columns = {IndexColumn{0}};
    uint32_t slot = addObject(catalog, catalog.indexes, std::move(index));
    CatalogIndex& placed = catalog.indexes.at(slot);
    placed.logic = makePartitionedIndexLogic(placed.method, slot);
    placed.logic->prepare(catalog.tables.at(tableSlot), placed);
    database.openIndex(slot, placed, false);
    guard.commit(0);
    return slot;
}
//---------------------------------------------------------------------------
/// The mapped relation of a table slot
RelationMapped& relationOf(Database& database, uint32_t slot) { return *static_cast<RelationMapped*>(database.lookupStorage(TableObjectId::ofTable(StorageKind::Mapped, slot).value)); }
//---------------------------------------------------------------------------
/// Creates the database with one numbers table of rows committed rows and closes it; the table's slot
uint32_t createDatabaseWithNumbers(uint64_t rows)
{
    Database database;
    database.create(databasePath);
    SchemaChange change(database);
    uint32_t slot = createNumbersTable(database);
    insertNumbered(relationOf(database, slot), 0, rows);
    change.transaction.commitIfActive();
    EXPECT_EQ(relationOf(database, slot).tupleCount(), rows);
    return slot;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(DatabaseTables, RowsAndStatisticsSurviveReopening) {
    // A table created in the catalog gets its relation at once; opening the
    // database again opens it through the start-up passes with its rows, and
    // closing saved the statistics that the new open loads
    SmallPool pool;
    auto directory = InMemoryFileRegistry::addDirectory(directoryName);
    uint32_t slot = createDatabaseWithNumbers(1000);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Database database;
        ASSERT_TRUE(database.open(databasePath));
        RelationMapped& relation = relationOf(database, slot);
        EXPECT_EQ(expectNumbered(relation), 1000u);
        EXPECT_EQ(relation.cardinality(), 1000u);
        // The catalog holds the statistics the open produced
        auto sample = database.getCatalog()->tables.at(slot).statistics.load();
        ASSERT_TRUE(sample);
        EXPECT_EQ(sample->cardinality, 1000u);
    }
}
//---------------------------------------------------------------------------
TEST(DatabaseTables, LostSampleFileKeepsTheDistinctCounts) {
    // An open without the sample file draws a sample from the data; it and
    // the sample saved at the next close still count the distinct values
    SmallPool pool;
    auto directory = InMemoryFileRegistry::addDirectory(directoryName);
    uint32_t slot = createDatabaseWithNumbers(3000);
    ASSERT_TRUE(removeFile(SampleFile::path(databasePath, TableObjectId::ofTable(StorageKind::Mapped, slot).value)));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Database database;
        ASSERT_TRUE(database.open(databasePath));
        auto sample = database.getCatalog()->tables.at(slot).statistics.load();
        ASSERT_TRUE(sample);
        EXPECT_EQ(sample->cardinality, 3000u);
        EXPECT_EQ(sample->columnStatistics.size(), 2u);
        EXPECT_GT(sample->columnStatistics.empty() ? 0.0 : sample->columnStatistics[0].distinctCount, 2000.0);
    }
}
//---------------------------------------------------------------------------
TEST(DatabaseTables, InMemoryDatabaseClosesItsTables) {
    // Tables of a database that did not go through the start-up passes are
    // closed as well
    SmallPool pool;
    Database database;
    database.createInMemory();
    SchemaChange change(database);
    uint32_t slot = createNumbersTable(database);
    insertNumbered(relationOf(database, slot), 0, 10);
    change.transaction.commitIfActive();
    EXPECT_EQ(expectNumbered(relationOf(database, slot)), 10u);
}
//---------------------------------------------------------------------------
TEST(DatabaseTables, IndexTableHoldsTheRunTimeIndexes) {
    // A new index gets an empty run-time index in the database's index
    // table; opening the database again gives it one with the partitions
    // that the segment directory holds, each with its root
    SmallPool pool;
    auto directory = InMemoryFileRegistry::addDirectory(directoryName);
    uint32_t slot;
    {
        Database database;
        database.create(databasePath);
        SchemaChange change(database);
        slot = createNumbersIndex(database, createNumbersTable(database));
        PartitionedIndex* index = database.lookupIndexStorage(slot);
        ASSERT_NE(index, nullptr);
        EXPECT_EQ(index->getIndexNumber(), slot);
        EXPECT_EQ(index->getSlotCount(), 1u);
        EXPECT_EQ(PartitionedIndex::lookupPartition(index, 0), nullptr);
        database.registerSegment(index->segmentId(), 0, 4096);
        change.transaction.commitIfActive();
    }
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Database database;
        ASSERT_TRUE(database.open(databasePath));
        PartitionedIndex* index = database.lookupIndexStorage(slot);
        ASSERT_NE(index, nullptr);
        EXPECT_EQ(index->getIndexNumber(), slot);
        BTreeIndexPartition* partition = PartitionedIndex::lookupPartition(index, 0);
        ASSERT_NE(partition, nullptr);
        EXPECT_EQ(partition->root.load(), PageReference::unswizzled(4096));
        EXPECT_EQ(partition->database, &database);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
