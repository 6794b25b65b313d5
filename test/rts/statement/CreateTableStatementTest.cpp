/*
 * Checks CREATE TABLE from three sides: SQL run on a real database, statement objects executed
 * directly, and modifications planned or serialized without being executed. The SQL tests follow a
 * table through the catalog, its storage files, its run-time indexes, rollback, conflicts and a
 * reopen. The planning tests use planKeys() to derive indexes from keys and describeIndexes() to
 * turn them into text that one comparison can check. countsOf() is taken before and after a
 * statement that must change nothing. Catalog access goes through readCatalog() or inStatement()
 * on a connection, with exclusive schema access where the catalog is changed or indexes are
 * planned.
 */
#include "rts/statement/CreateTableStatement.hpp"
#include "infra/util/InputStream.hpp"
#include "infra/util/JSONDocument.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/statement/CatalogStatementTestSupport.hpp"
#include "rts/statement/CreateForeignTableStatement.hpp"
#include "rts/storage/RelationMapped.hpp"
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace createtablestatementtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::statementtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A new database in a fresh directory
class CreateTable : public StatementDatabaseTest {};
//---------------------------------------------------------------------------
/// The integer type
const TypeWord integerType = typeword::make(SqlTypeId::Integer);
//---------------------------------------------------------------------------
/// The indexes of a modification: "name type [columns] unique|-", joined by "; "
std::string describeIndexes(const CreateTableModification& modification) {
    // Columns are given by position, not by name. A primary key over the first two columns of t
    // reads "t_pkey pkey [0,1] unique", and a modification without indexes gives an empty string.
    std::string text;
    for (auto& index : modification.indexes) {
        if (!text.empty()) text += "; ";
        text += index.name + " " + indexReferenceKindName(index.type) + " [";
        // Comparing addresses finds the first column, which gets no comma before it. Comparing
        // values would not do, as it would also match a later column equal to the first.
        for (auto& column : index.columns) text += (&column == &index.columns.front() ? "" : ",") + std::to_string(column.column);
        text += index.unique ? "] unique" : "] -";
    }
    return text;
}
//---------------------------------------------------------------------------
/// A catalog state with a counter of catalog changes
struct CatalogCounts {
    /// The catalog LSN
    uint64_t catalogLsn;
    /// The table slots
    uint32_t tableSlots;
    /// The index slots
    uint32_t indexSlots;

    // Compares all three members, so one EXPECT_EQ shows that a statement neither moved the
    // catalog LSN nor took a table or index slot.
    bool operator==(const CatalogCounts&) const = default;
};
//---------------------------------------------------------------------------
/// The database's catalog LSN and slot counts
CatalogCounts countsOf(Database& database, Connection& connection) {
    // The three values are read within one catalog access, so they belong to the same state.
    return connection.readCatalog([&](Catalog& catalog) { return CatalogCounts{database.getCatalogLsn(), catalog.tables.getSlotCount(), catalog.indexes.getSlotCount()}; });
}
//---------------------------------------------------------------------------
/// A modification of table t (columns a, b, a_b of type integer) in public
/// with the given keys; its indexes are planned against the catalog
CreateTableModification planKeys(Connection& connection, Database& database, std::vector<uint32_t> pkey, std::vector<std::vector<uint32_t>> unique, std::vector<std::vector<uint32_t>> foreignKeyColumns) {
    // Nothing is executed here: t is not entered in the catalog, so a test can call this again and
    // again with other keys and the same table name. The column lists hold positions: 0 is a, 1 is
    // b and 2 is a_b.
    CreateTableModification modification;
    modification.namespaceId = publicNamespace;
    modification.ownerId = 1;
    modification.table.name = "t";
    // The name a_b is chosen to collide: an index on this column and one on a and b together both
    // build their name from "a_b".
    for (const char* name : {"a", "b", "a_b"}) modification.table.columns.push_back(TableColumn{name, integerType, {}, ""});
    modification.table.pkey = std::move(pkey);
    modification.table.uniqueConstraints = std::move(unique);
    // The three ids start as 0. Planning fills in the referencing index, which the caller can then
    // compare with the planned indexes.
    for (auto& columns : foreignKeyColumns) modification.table.foreignKeys.push_back(ForeignKey{0, 0, 0, columns});
    connection.inStatement([&] {
        SchemaAccess::Exclusive access(database.writeSchema());
        // Reads the keys set above, so it has to come after them. It adds to modification.indexes
        // and links the foreign keys to their indexes.
        modification.addConstraintIndexes(*access.getCatalog());
    });
    return modification;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(CreateTable, CreateTableMakesTableAndStorage) {
    TableObjectId id;
    {
        Connection connection(*database);
        // Taken before the statement, so that the check further down can show the catalog LSN
        // moving forward.
        auto before = countsOf(*database, connection);
        EXPECT_EQ(connection.run("CREATE TABLE t (a integer NOT NULL, b text DEFAULT 'x')"), "ok");
        ASSERT_EQ(connection.lookup("t", id), 1u);
        EXPECT_EQ(id.kind(), TableObjectKind::Table);
        EXPECT_GT(database->getCatalogLsn(), before.catalogLsn);
        EXPECT_EQ(connection.columnNames("t"), "a,b");
        connection.readCatalog([&](Catalog& catalog) {
            auto& table = catalog.table(id);
            // The default is kept as SQL text, so the quotes of the literal belong to the stored
            // value.
            EXPECT_EQ(table.columns[1].defaultValue, "'x'");
            EXPECT_EQ(table.owner, 1u);
            EXPECT_TRUE(table.indexes.empty());
            EXPECT_TRUE(table.logic);
        });
        EXPECT_TRUE(database->lookupStorage(id.value));
        // Both files carry the id of the table object in their path, not the table name. They must
        // exist as soon as the statement is done, even with no row inserted.
        EXPECT_TRUE(std::filesystem::exists(RelationMapped::dataFilePath(path(), id.value)));
        EXPECT_TRUE(std::filesystem::exists(RelationMapped::stringFilePath(path(), id.value)));
    }
    // The table and its storage are there after a restart
    reopen();
    Connection connection(*database);
    TableObjectId reopened;
    ASSERT_EQ(connection.lookup("t", reopened), 1u);
    // The same id has to come back after the reopen, since the storage is looked up by it.
    EXPECT_EQ(reopened, id);
    EXPECT_TRUE(database->lookupStorage(id.value));
}
//---------------------------------------------------------------------------
TEST_F(CreateTable, CreateTableNameClashes) {
    Connection connection(*database);
    ASSERT_EQ(connection.run("CREATE TABLE t (a integer)"), "ok");
    auto before = countsOf(*database, connection);
    EXPECT_EQ(connection.run("CREATE TABLE t (b integer)"), "error 42P07 relation \"t\" already exists");
    // IF NOT EXISTS changes and logs nothing
    EXPECT_EQ(connection.run("CREATE TABLE IF NOT EXISTS t (b integer)"), "ok");
    EXPECT_EQ(countsOf(*database, connection), before);
    // The statement named a column b, but the existing table keeps its own definition: IF NOT
    // EXISTS compares names, not columns.
    EXPECT_EQ(connection.columnNames("t"), "a");
}
//---------------------------------------------------------------------------
TEST_F(CreateTable, CreateTableOfConcurrentTransaction) {
    Connection creator(*database);
    Connection other(*database);
    creator.begin();
    ASSERT_EQ(creator.run("CREATE TABLE t (a integer)"), "ok");
    EXPECT_EQ(creator.lookup("t"), 1u);
    // For other the name is neither free (0) nor visible (1): 2 marks an entry of a transaction
    // still running, and the CREATE TABLE below turns it into error 40001 instead of waiting.
    EXPECT_EQ(other.lookup("t"), 2u);
    EXPECT_EQ(other.run("CREATE TABLE t (a integer)"), "error 40001 relation \"t\" modified by concurrent transaction");
    creator.commit();
    EXPECT_EQ(other.lookup("t"), 1u);
}
//---------------------------------------------------------------------------
TEST_F(CreateTable, ForeignKeyOnATableOrKeyDroppedConcurrently) {
    // The key would outlive the table or index once the drop commits, and
    // the referencing table's inserts would look up an index that is gone
    struct Case {
        const char* drop;
        bool dropFirstCommits;
    };
    // The three rounds are a table drop still open, a table drop committed after creator began,
    // and an index drop still open. Each one has to stop the foreign key with the same error,
    // which names the table p even if just its index was dropped.
    for (auto c : {Case{"DROP TABLE p", false}, Case{"DROP TABLE p", true}, Case{"DROP INDEX pk", false}}) {
        SCOPED_TRACE(std::string(c.drop) + (c.dropFirstCommits ? ", committed after the snapshot" : ""));
        Connection dropper(*database);
        Connection creator(*database);
        ASSERT_EQ(dropper.run("CREATE TABLE p (k integer)"), "ok");
        ASSERT_EQ(dropper.run("CREATE UNIQUE INDEX pk ON p (k)"), "ok");
        creator.begin();
        // Runs a statement in creator before the drop, so that its transaction has its snapshot
        // from a time when p and pk still existed. In the second round the drop then commits
        // behind that snapshot.
        ASSERT_EQ(creator.run("CREATE TABLE other (a integer)"), "ok");
        dropper.begin();
        ASSERT_EQ(dropper.run(c.drop), "ok");
        if (c.dropFirstCommits) dropper.commit();
        EXPECT_EQ(creator.run("CREATE TABLE c (k integer REFERENCES p (k))"), "error 40001 relation \"p\" modified by concurrent transaction");
        creator.rollback();
        // An open drop is committed after creator has failed and rolled back. In the second round
        // it was committed already and must not be committed twice.
        if (!c.dropFirstCommits) dropper.commit();
        EXPECT_EQ(creator.lookup("c"), 0u);
        // After DROP INDEX the table p is still there, after DROP TABLE it is gone. IF EXISTS
        // gives ok for both, so a round always ends without p.
        ASSERT_EQ(dropper.run("DROP TABLE IF EXISTS p"), "ok");
    }
}
//---------------------------------------------------------------------------
TEST_F(CreateTable, CreateTableRolledBack) {
    {
        Connection connection(*database);
        connection.begin();
        ASSERT_EQ(connection.run("CREATE TABLE t (a integer)"), "ok");
        EXPECT_EQ(connection.lookup("t"), 1u);
        connection.rollback();
        EXPECT_EQ(connection.lookup("t"), 0u);
        // A failed statement aborts the block; its rollback reverts the table too
        connection.begin();
        ASSERT_EQ(connection.run("CREATE TABLE u (a integer)"), "ok");
        EXPECT_EQ(connection.run("CREATE TABLE u (a integer)"), "error 42P07 relation \"u\" already exists");
        connection.rollback();
        EXPECT_EQ(connection.lookup("u"), 0u);
        // The name is free after the rollback. The new t has column b instead of a, so the check
        // after the reopen can tell it from the one rolled back.
        EXPECT_EQ(connection.run("CREATE TABLE t (b integer)"), "ok");
    }
    reopen();
    Connection connection(*database);
    EXPECT_EQ(connection.lookup("u"), 0u);
    EXPECT_EQ(connection.columnNames("t"), "b");
}
//---------------------------------------------------------------------------
TEST_F(CreateTable, KeysGetOpenIndexes) {
    Connection connection(*database);
    ASSERT_EQ(connection.run("CREATE TABLE r (a integer PRIMARY KEY)"), "ok");
    // The primary key is written last and as (c, a), yet its index comes first in the result
    // below. REFERENCES r names no column and still gives t an index on b, which is not unique.
    ASSERT_EQ(connection.run("CREATE TABLE t (a integer UNIQUE, b integer REFERENCES r, c integer, PRIMARY KEY (c, a))"), "ok");
    // The primary key, the unique constraint and the foreign key: one open run-time index each
    auto indexes = connection.readCatalog([&](Catalog& catalog) {
        TableObjectId id;
        catalog.lookupTableObject("t", publicNamespace, id);
        std::string text;
        for (auto& reference : catalog.table(id).indexes) {
            const CatalogIndex& index = catalog.indexes.at(reference.id);
            // The size is checked before the lookup, so an index id past the end of the run-time
            // storage reads as closed instead of being looked up.
            bool open = reference.id < database->getIndexStorage().size() && database->lookupIndexStorage(reference.id);
            text += index.name + (index.unique ? " unique" : "") + (open ? " open;" : " closed;");
        }
        return text;
    });
    EXPECT_EQ(indexes, "t_pkey unique open;t_a_key unique open;t_b_fkey open;");
    // A foreign key names a referenced table that must exist; the name check comes first
    auto before = countsOf(*database, connection);
    for (auto [name, expected] : {std::pair{"r", "error 42P07 relation \"r\" already exists"}}) {
        // The statement is built by hand and executed without analysis, which lets it carry a
        // foreign key with plain zero ids. As r exists, the name clash has to be reported, and no
        // slot may be taken on the way.
        CreateTableStatement statement(1, publicNamespace, name, {TableColumn{"a", integerType, {}, ""}}, {}, {}, {ForeignKey{0, 0, 0, {0}}}, {}, StorageKind::Mapped, false);
        EXPECT_EQ(outcome([&] { connection.execute(statement); }), expected);
        EXPECT_EQ(countsOf(*database, connection), before);
    }
}
//---------------------------------------------------------------------------
TEST_F(CreateTable, TilesStorageAndForeignServers) {
    // A tiles table is opened with its files, also after a reopen
    auto tilesRows = [&](Connection& connection) {
        return connection.readCatalog([&](Catalog& catalog) {
            TableObjectId id;
            catalog.lookupTableObject("tt", publicNamespace, id);
            CatalogTable& table = catalog.table(id);
            Relation* relation = database->lookupStorage(id.value);
            // Gives the number of the storage kind, then whether the relation is open, then its
            // row count. An empty open table of kind 3 reads "3 open 0". The count is asked for
            // only if there is a relation, as a null one would have nothing to count.
            return std::to_string(static_cast<uint32_t>(table.logic->getStorageKind())) + (relation ? " open " + std::to_string(table.logic->currentCardinality(relation, 0)) : " closed");
        });
    };
    {
        Connection connection(*database);
        EXPECT_EQ(connection.run("CREATE TABLE tt (a integer) WITH (storage = tiles)"), "ok");
        EXPECT_EQ(tilesRows(connection), "3 open 0");
        // The server is compared exactly, before the name
        CreateForeignTableStatement upper(1, publicNamespace, "t", {TableColumn{"a", integerType, {}, ""}}, false, "Stream");
        EXPECT_EQ(outcome([&] { connection.execute(upper); }), "error 0A000 Only stream foreign tables are implemented yet");
        EXPECT_EQ(connection.run("CREATE TABLE t (a integer) WITH (storage = mapped)"), "ok");
        // The same statement runs again now that t exists. The error stays 0A000, which shows that
        // the server is checked before the name: the other order would give 42P07.
        EXPECT_EQ(outcome([&] { connection.execute(upper); }), "error 0A000 Only stream foreign tables are implemented yet");
        // The existing t is an ordinary table, not a foreign one. Its name alone is enough for IF
        // NOT EXISTS to give ok, and for the plain form below to fail.
        EXPECT_EQ(connection.run("CREATE FOREIGN TABLE IF NOT EXISTS t (a integer) SERVER stream"), "ok");
        EXPECT_EQ(connection.run("CREATE FOREIGN TABLE t (a integer) SERVER stream"), "error 42P07 relation \"t\" already exists");
    }
    reopen();
    Connection connection(*database);
    EXPECT_EQ(tilesRows(connection), "3 open 0");
}
//---------------------------------------------------------------------------
TEST(CreateForeignTablePayload, Members) {
    CreateForeignTableModification modification;
    modification.namespaceId = 2;
    modification.ownerId = 1;
    modification.table.id = 4;
    modification.table.name = "s";
    modification.table.columns.push_back(TableColumn{"a", integerType, {}, ""});
    EXPECT_EQ(modification.serialize(), "{\"namespaceId\":2, \"ownerId\":1, \"tableId\":4, \"name\":\"s\", \"columns\":[{\"name\":\"a\", \"type\":{\"type\":\"Integer\"}, \"collate\":\"\", \"default\":\"\"}]}");
    EXPECT_EQ(modification.logKind(), 7u);
    // The storage kind is absent from the payload above, so buildTable() has to supply it.
    EXPECT_EQ(modification.buildTable().storage, StorageKind::Stream);
}
//---------------------------------------------------------------------------
TEST_F(CreateTable, ConstraintIndexesAndTheirNames) {
    struct Case {
        std::vector<uint32_t> pkey;
        std::vector<std::vector<uint32_t>> unique;
        std::vector<std::vector<uint32_t>> foreignKeys;
        const char* expected;
    };
    Case cases[] = {
        // One index per column list; the first keeps its type and name
        {{0, 1}, {{0, 1}}, {}, "t_pkey pkey [0,1] unique"},
        {{0, 1}, {{1, 0}}, {}, "t_pkey pkey [0,1] unique; t_b_a_key unique [1,0] unique"},
        {{0, 1}, {}, {{0, 1}, {1}}, "t_pkey pkey [0,1] unique; t_b_fkey fkey [1] -"},
        {{}, {{1}}, {{1}}, "t_b_key unique [1] unique"},
        // Two constraints never share a name, though the names built from
        // their columns are equal
        {{}, {{2}, {0, 1}}, {}, "t_a_b_key unique [2] unique; t_a_b_key1 unique [0,1] unique"},
        {{}, {}, {{2}, {0, 1}}, "t_a_b_fkey fkey [2] -; t_a_b_fkey1 fkey [0,1] -"},
    };
    Connection connection(*database);
    for (auto& c : cases) {
        SCOPED_TRACE(c.expected);
        auto modification = planKeys(connection, *database, c.pkey, c.unique, c.foreignKeys);
        EXPECT_EQ(describeIndexes(modification), c.expected);
        // Keys are stored ascending with nulls last
        for (auto& index : modification.indexes)
            for (auto& column : index.columns) EXPECT_TRUE(column.ascending && !column.nullsFirst);
        // Every foreign key names the index over its columns
        for (auto& key : modification.table.foreignKeys) {
            bool found = false;
            // The id must match an index of this modification, and that index must fit the key.
            // Comparing the length and the first column is enough for these cases, where no two
            // indexes of a case agree in both.
            for (auto& index : modification.indexes) found |= index.id == key.referencingIndexId && index.columns.size() == key.columns.size() && index.columns[0].column == key.columns[0];
            EXPECT_TRUE(found);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(CreateTable, ConstraintIndexNamesTakenInTheCatalog) {
    Connection connection(*database);
    // Indexes of the namespace named t_pkey and t_pkey1 take those names
    connection.inStatement([&] {
        SchemaAccess::Exclusive::Guard access(database->writeSchema());
        Catalog& catalog = *access.getCatalog();
        for (const char* name : {"t_pkey", "t_pkey1"}) {
            // Allocates a catalog slot for each index, as the id has to be known before the index
            // is installed under it.
            IndexDefinition definition{IndexReferenceKind::User, catalog.indexes.allocate(), name, {IndexColumn{0, true, true, {}}}, false, IndexMethod::BTree};
            installCatalogIndex(definition, *database, catalog, publicNamespace, 1, 0, false);
        }
    });
    auto modification = planKeys(connection, *database, {0}, {{1}}, {});
    // t_pkey and t_pkey1 are in the catalog, so the primary key moves on to t_pkey2. The name
    // t_b_key is free and gets no number.
    EXPECT_EQ(describeIndexes(modification), "t_pkey2 pkey [0] unique; t_b_key unique [1] unique");
    connection.inStatement([&] {
        auto access = database->readSchema();
        // Names from the catalog and from the list are both avoided: t_pkey and t_pkey1 are
        // installed, t_pkey2 and t_pkey3 are passed in, so 4 is the first free number.
        EXPECT_EQ(chooseIndexName(*access.getCatalog(), publicNamespace, "t_pkey", {"t_pkey2", "t_pkey3"}), "t_pkey4");
    });
}
//---------------------------------------------------------------------------
TEST(CreateTablePayload, PayloadAndRoundTrip) {
    CreateTableModification modification;
    modification.namespaceId = 2;
    modification.ownerId = 1;
    // The ids 7, 3, 4 and 9 differ, and so do the two foreign key actions, so members swapped on
    // the way out would show in the text.
    modification.table = {7, "t", {TableColumn{"a", integerType, {}, ""}, TableColumn{"b", integerType, {}, "1"}}, {0}, {{1, 0}}, {ForeignKey{3, 4, 9, {1}, ForeignKeyMatch::Simple, ForeignKeyAction::Restrict, ForeignKeyAction::NoAction}}, {}, StorageKind::Paged};
    modification.indexes.push_back(IndexDefinition{IndexReferenceKind::PrimaryKey, 8, "t_pkey", {IndexColumn{0, false, false, {}}}, true, IndexMethod::BTree});
    std::string text = modification.serialize();
    EXPECT_EQ(text,
              "{\"namespaceId\":2, \"ownerId\":1, \"table\":{\"id\":7, \"name\":\"t\", \"columns\":[{\"name\":\"a\", \"type\":{\"type\":\"Integer\"}, \"collate\":\"\", \"default\":\"\"}, "
              "{\"name\":\"b\", \"type\":{\"type\":\"Integer\"}, \"collate\":\"\", \"default\":\"1\"}], \"pkey\":[0], \"uniqueConstraints\":[[1, 0]], "
              "\"foreignKeys\":[{\"referencedTableId\":3, \"referencedIndexId\":4, \"referencingIndexId\":9, \"columns\":[1], \"match\":\"simple\", \"onDelete\":\"restrict\", \"onUpdate\":\"noaction\"}], "
              "\"partitionKey\":[], \"storage\":\"paged\"}, \"indexes\":[{\"type\":\"pkey\", \"id\":8, \"name\":\"t_pkey\", \"columns\":[{\"column\":0, \"ascending\":false, \"nullsFirst\":false, \"collate\":\"\"}], "
              "\"unique\":true, \"method\":\"btree\"}]}");

    CreateTableModification read;
    StringInputStream in(text);
    JSONDocument document;
    ASSERT_TRUE(document.parse(in));
    read.deserialize(document.root());
    // Serializing what was read must give the same text, so a written member that deserialize()
    // drops or alters shows up, unless it holds its default value. The checks below compare keys
    // and index columns directly.
    EXPECT_EQ(read.serialize(), text);
    EXPECT_EQ(read.table.foreignKeys, modification.table.foreignKeys);
    EXPECT_EQ(read.indexes[0].columns, modification.indexes[0].columns);

    // A table without keys has an empty list of indexes
    CreateTableModification plain;
    EXPECT_NE(plain.serialize().find("\"indexes\":[]"), std::string::npos);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
