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
        return connection.readCatalog([](Catalog& catalog) { return catalog.indexes.getSlotCount(); });
    }
    /// Creates the table and the index
    void SetUp() override {
        StatementDatabaseTest::SetUp();
        Connection connection(*database);
        ASSERT_EQ(connection.run("CREATE TABLE t (a integer, b text)"), "ok");
        connection.inStatement([&] {
            SchemaAccess::Exclusive::Guard access(database->writeSchema());
            Catalog& catalog = *access.getCatalog();
            IndexDefinition definition{IndexReferenceKind::User, catalog.indexes.allocate(), "t_a_b", {IndexColumn{0, true, true, {}}}, false, IndexMethod::BTree};
            installCatalogIndex(definition, *database, catalog, publicNamespace, 1, 0, false);
        });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(CreateIndex, ChecksThenRefuses) {
    Connection connection(*database);
    uint32_t before = indexSlots(connection);
    struct Case {
        const char* text;
        const char* expected;
    };
    Case cases[] = {
        {"CREATE INDEX ON t (a)", "error 0A000 indexes are not supported yet"},
        {"CREATE UNIQUE INDEX i ON t (b DESC, a)", "error 0A000 indexes are not supported yet"},
        {"CREATE INDEX t_a_b ON t (a)", "error 42P07 index \"t_a_b\" already exists"},
        {"CREATE INDEX IF NOT EXISTS t_a_b ON t (a)", "ok"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(connection.run(c.text), c.expected) << c.text;
        EXPECT_EQ(indexSlots(connection), before) << c.text;
    }
    // A column the table lost since the analysis
    auto statement = connection.analyze("CREATE INDEX ON t (a)");
    static_cast<CreateIndexStatement&>(*statement).columns[0].name = "zz";
    EXPECT_EQ(outcome([&] { connection.execute(*statement); }), "error 42703 column \"zz\" does not exist");
}
//---------------------------------------------------------------------------
TEST_F(CreateIndex, GeneratedNames) {
    Connection connection(*database);
    struct Case {
        const char* text;
        const char* expected;
    };
    Case cases[] = {
        {"CREATE UNIQUE INDEX ON t (a, b)", "t_a_b_key"},
        {"CREATE INDEX ON t (a, b)", "t_a_b1"},
        {"CREATE INDEX ON t (b)", "t_b"},
        {"CREATE INDEX t_a_b ON t (a)", "t_a_b"},
    };
    for (auto& c : cases) {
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
    EXPECT_EQ(modification.serialize(), "{\"bulkWriter\":true, \"tableId\":1, \"namespaceId\":2, \"ownerId\":1, \"index\":{\"type\":\"user\", \"id\":5, \"name\":\"t_a\", \"columns\":[{\"column\":0, \"nullsFirst\":false, \"collate\":\"\"}], \"unique\":false, \"method\":\"btree\"}}");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
