#include "rts/statement/CreateViewStatement.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/statement/CatalogStatementTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace createviewstatementtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::statementtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A new database in a fresh directory with a table t
class CreateView : public StatementDatabaseTest {
    protected:
    /// Creates the table
    void SetUp() override {
        StatementDatabaseTest::SetUp();
        Connection connection(*database);
        ASSERT_EQ(connection.run("CREATE TABLE t (a integer, b text)"), "ok");
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(CreateView, StoresQueryAndColumnNames) {
    {
        Connection connection(*database);
        ASSERT_EQ(connection.run("CREATE VIEW v AS SELECT a AS x, b FROM t"), "ok");
        EXPECT_EQ(connection.run("CREATE VIEW v AS SELECT a FROM t"), "error 42P07 relation \"v\" already exists");
        EXPECT_EQ(connection.run("CREATE VIEW t AS SELECT a FROM t"), "error 42P07 relation \"t\" already exists");
    }
    reopen();
    Connection connection(*database);
    TableObjectId id;
    ASSERT_EQ(connection.lookup("v", id), 1u);
    EXPECT_EQ(id.kind(), TableObjectKind::View);
    EXPECT_EQ(connection.columnNames("v"), "x,b");
    EXPECT_EQ(connection.readCatalog([&](Catalog& catalog) { return catalog.views.at(id.index()).query; }), "SELECT a AS x, b FROM public.t");
    // The view is dropped as a table object
    EXPECT_EQ(connection.run("DROP VIEW v"), "ok");
    EXPECT_EQ(connection.lookup("v"), 0u);
}
//---------------------------------------------------------------------------
TEST_F(CreateView, RolledBack) {
    Connection connection(*database);
    connection.begin();
    ASSERT_EQ(connection.run("CREATE VIEW v AS SELECT a FROM t"), "ok");
    EXPECT_EQ(connection.lookup("v"), 1u);
    connection.rollback();
    EXPECT_EQ(connection.lookup("v"), 0u);
    EXPECT_EQ(connection.run("CREATE VIEW v AS SELECT b FROM t"), "ok");
}
//---------------------------------------------------------------------------
TEST(CreateViewPayload, Members) {
    CreateViewModification modification;
    modification.namespaceId = 2;
    modification.ownerId = 1;
    modification.viewId = 0;
    modification.name = "v";
    modification.query = "SELECT 1";
    EXPECT_EQ(modification.serialize(), "{\"namespaceId\":2, \"ownerId\":1, \"viewId\":0, \"name\":\"v\", \"columns\":[], \"query\":\"SELECT 1\"}");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
