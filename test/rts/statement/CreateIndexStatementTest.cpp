/*
 * Checks CREATE INDEX from the refusals and the choice of a name to the stored index and its log
 * payload. The fixture puts table t and index t_a_b in place before each of its tests, and these
 * run whole statements or stop after the analysis to inspect or change the statement object. An
 * index is judged by three things: whether its name is found, whether its table lists it, and
 * whether run-time storage is open in its slot. The payload test needs no database and compares
 * the serialized text alone.
 */
#include "rts/statement/CreateIndexStatement.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/statement/CatalogStatementTestSupport.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace createindexstatementtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::statementtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A new database in a fresh directory with a table t (a, b) and an index
/// named t_a_b on it
class CreateIndex : public StatementDatabaseTest {
    protected:
    /// The index slots
    uint32_t indexSlots(Connection& connection) {
        // Comparing this count before and after a statement shows whether it took a slot, even if
        // it left no index behind.
        return connection.readCatalog([](Catalog& catalog) { return catalog.indexes.getSlotCount(); });
    }
    /// Creates the table and the index
    void SetUp() override {
        // The base class has to go first, since the lines below already use the database.
        StatementDatabaseTest::SetUp();
        Connection connection(*database);
        ASSERT_EQ(connection.run("CREATE TABLE t (a integer, b text)"), "ok");
        // The index goes straight into the catalog, so the setup does not depend on the statement
        // under test.
        connection.inStatement([&] {
            // The guard holds the schema exclusively from the allocation of the slot until the
            // index is installed.
            SchemaAccess::Exclusive::Guard access(database->writeSchema());
            Catalog& catalog = *access.getCatalog();
            // Despite its name the index covers column 0 alone, which is a. The tests rely on the
            // name being taken, not on its columns.
            IndexDefinition definition{IndexReferenceKind::User, catalog.indexes.allocate(), "t_a_b", {IndexColumn{0, true, true, {}}}, false, IndexMethod::BTree};
            installCatalogIndex(definition, *database, catalog, publicNamespace, 1, 0, false);
        });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(CreateIndex, RefusalsAllocateNoSlot) {
    Connection connection(*database);
    // Taken after the setup, so the slot of t_a_b is already included.
    uint32_t before = indexSlots(connection);
    struct Case {
        const char* text;
        const char* expected;
    };
    // IF NOT EXISTS turns the first case's error into "ok", but it too must take no slot.
    Case cases[] = {
        {"CREATE INDEX t_a_b ON t (a)", "error 42P07 index \"t_a_b\" already exists"},
        {"CREATE INDEX IF NOT EXISTS t_a_b ON t (a)", "ok"},
        {"CREATE INDEX ON t (zz)", "error 42703 column \"zz\" does not exist"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(connection.run(c.text), c.expected) << c.text;
        EXPECT_EQ(indexSlots(connection), before) << c.text;
    }
    // A column the table lost since the analysis
    auto statement = connection.analyze("CREATE INDEX ON t (a)");
    // Renaming the column in the analyzed statement has the same effect as the table losing it:
    // execute() has to look the name up again and refuse before it allocates.
    static_cast<CreateIndexStatement&>(*statement).columns[0].name = "zz";
    EXPECT_EQ(outcome([&] { connection.execute(*statement); }), "error 42703 column \"zz\" does not exist");
    EXPECT_EQ(indexSlots(connection), before);
}
//---------------------------------------------------------------------------
TEST_F(CreateIndex, OpenedWithTheCatalogAndGoneAfterARollback) {
    {
        Connection connection(*database);
        ASSERT_EQ(connection.run("CREATE TABLE v (a integer, b text)"), "ok");
        // The state of an index of v: "none" when v does not list it, else
        // whether its slot holds a run-time index
        auto state = [&](const char* name) {
            return connection.readCatalog([&](Catalog& catalog) -> std::string {
                uint32_t id = 0;
                // Any lookup result other than 1 counts as no index, and the table is then not
                // consulted.
                if (catalog.lookupIndex(name, publicNamespace, id) != 1) return "none";
                TableObjectId table;
                catalog.lookupTableObject("v", publicNamespace, table);
                bool listed = false;
                for (auto& reference : catalog.table(table).indexes) listed |= reference.id == id;
                // The size check comes first because an id can lie beyond the storage array; the
                // lookup is then skipped.
                bool open = id < database->getIndexStorage().size() && database->lookupIndexStorage(id);
                return std::string(listed ? "listed" : "unlisted") + (open ? " open" : " closed");
            });
        };
        EXPECT_EQ(connection.run("CREATE UNIQUE INDEX vb ON v (b)"), "ok");
        // The index must be usable at once, without a reopen.
        EXPECT_EQ(state("vb"), "listed open");
        // Rolled back in a block, the index leaves nothing
        connection.begin();
        EXPECT_EQ(connection.run("CREATE INDEX vc ON v (a)"), "ok");
        EXPECT_EQ(state("vc"), "listed open");
        connection.rollback();
        EXPECT_EQ(state("vc"), "none");
    }
    reopen();
    Connection again(*database);
    auto reopened = [&](const char* name) {
        return again.readCatalog([&](Catalog& catalog) {
            uint32_t id = 0;
            // Here found and open are one answer, with the same bounds check before the storage is
            // touched.
            return catalog.lookupIndex(name, publicNamespace, id) == 1 && id < database->getIndexStorage().size() && database->lookupIndexStorage(id) != nullptr;
        });
    };
    // No statement has used vb since the reopen, so its storage was opened along with the
    // database.
    EXPECT_TRUE(reopened("vb"));
    EXPECT_FALSE(reopened("vc"));
}
//---------------------------------------------------------------------------
TEST_F(CreateIndex, GeneratedNames) {
    Connection connection(*database);
    struct Case {
        const char* text;
        const char* expected;
    };
    // The second case gets the number 1 because t_a_b is taken by the fixture's index; t_a_b_key
    // and t_b are free and stay as they are. A name given in the statement comes back unchanged
    // even though it is taken, so chooseName does not refuse duplicates.
    Case cases[] = {
        {"CREATE UNIQUE INDEX ON t (a, b)", "t_a_b_key"},
        {"CREATE INDEX ON t (a, b)", "t_a_b1"},
        {"CREATE INDEX ON t (b)", "t_b"},
        {"CREATE INDEX t_a_b ON t (a)", "t_a_b"},
    };
    for (auto& c : cases) {
        // The statements are analyzed but not executed, so no case takes a name away from a later
        // one.
        auto statement = connection.analyze(c.text);
        auto& index = static_cast<CreateIndexStatement&>(*statement);
        EXPECT_EQ(connection.readCatalog([&](Catalog& catalog) { return index.chooseName(catalog, "t"); }), c.expected) << c.text;
    }
}
//---------------------------------------------------------------------------
TEST(CreateIndexPayload, Members) {
    CreateIndexModification modification;
    modification.bulkWriter = true;
    modification.tableId = 1;
    modification.namespaceId = 2;
    modification.ownerId = 1;
    modification.index = IndexDefinition{IndexReferenceKind::User, 5, "t_a", {IndexColumn{0, true, false, {}}}, false, IndexMethod::BTree};
    // The comparison fixes the order and spelling of the members. The column's third value appears
    // as nullsFirst, and its empty collation is written as an empty string and not left out.
    EXPECT_EQ(modification.serialize(), "{\"bulkWriter\":true, \"tableId\":1, \"namespaceId\":2, \"ownerId\":1, \"index\":{\"type\":\"user\", \"id\":5, \"name\":\"t_a\", \"columns\":[{\"column\":0, \"nullsFirst\":false, \"collate\":\"\"}], \"unique\":false, \"method\":\"btree\"}}");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
