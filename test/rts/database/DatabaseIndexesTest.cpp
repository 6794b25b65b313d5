#include "cts/codegen/index/PartitionedIndexLogic.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include "rts/database/CatalogTestSupport.hpp"
#include "rts/database/DatabaseTestSupport.hpp"
#include "rts/index/BTreeIndexPartition.hpp"
#include "rts/index/PartitionedIndex.hpp"
#include "rts/storage/MappedTestSupport.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace databaseindexestest {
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
constexpr const char directoryName[] = "talvoindexestest";
/// The database path
const string databasePath = string(directoryName) + "/db";
//---------------------------------------------------------------------------
/// Creates a mapped table with an index on its first column, the index
/// with its logic and run-time index; returns the index's slot
uint32_t createIndexedTable(Database& database) {
    SchemaAccess::Exclusive::Guard guard(database.writeSchema());
    Catalog& catalog = *guard.getCatalog();
    CatalogTable table(2, 1, "numbers");
    table.columns = {column("id", numberedColumns[0]), column("label", numberedColumns[1])};
    uint32_t tableSlot = addObject(catalog, catalog.tables, std::move(table));
    database.createTableStorage(tableSlot, catalog.tables.at(tableSlot));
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
}
//---------------------------------------------------------------------------
TEST(DatabaseIndexes, IndexTableHoldsTheRunTimeIndexes) {
    // A new index gets an empty run-time index in the database's index
    // table; opening the database again gives it one with the partitions
    // that the segment directory holds, each with its root
    SmallPool pool;
    auto directory = InMemoryFileRegistry::addDirectory(directoryName);
    uint32_t slot;
    {
        Database database;
        database.create(databasePath);
        Transaction transaction(&database);
        TransactionContextScope scope(&transaction);
        transaction.startStatement();
        transaction.ensureSchemaLock();
        slot = createIndexedTable(database);
        PartitionedIndex* index = database.lookupIndexStorage(slot);
        ASSERT_NE(index, nullptr);
        EXPECT_EQ(index->getIndexNumber(), slot);
        EXPECT_EQ(index->getSlotCount(), 1u);
        EXPECT_EQ(PartitionedIndex::lookupPartition(index, 0), nullptr);
        database.registerSegment(index->segmentId(), 0, 4096);
        transaction.commitIfActive();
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
