/*
 * Checks that a view keeps its query, column names and column types across a reopen, and that
 * using it later compares them with what its query returns by then. The fixture creates the table
 * t that the views select from. Most steps go through run(), but a view without types is made by
 * analyzing a statement, changing it and executing it. Using a view is tested by analysis alone,
 * since that is where a mismatch is reported.
 */
#include "rts/statement/CreateViewStatement.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/statement/CatalogStatementTestSupport.hpp"
#include "rts/runtime/TypeWord.hpp"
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
        // The base has to run first, as it provides the database used below. If the table cannot
        // be made, the fatal assertion keeps the test body from running.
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
        // Tables and views share one set of names, so a view cannot take the name of the table t.
        EXPECT_EQ(connection.run("CREATE VIEW t AS SELECT a FROM t"), "error 42P07 relation \"t\" already exists");
    }
    reopen();
    Connection connection(*database);
    TableObjectId id;
    ASSERT_EQ(connection.lookup("v", id), 1u);
    EXPECT_EQ(id.kind(), TableObjectKind::View);
    EXPECT_EQ(connection.columnNames("v"), "x,b");
    // The stored text names the table with its schema: "FROM t" has become "FROM public.t".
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
TEST_F(CreateView, RecoveredColumnTypesAreChecked) {
    {
        Connection connection(*database);
        ASSERT_EQ(connection.run("CREATE VIEW typed AS SELECT * FROM t"), "ok");
        // As an older build stored a view: names only, type 0
        auto statement = connection.analyze("CREATE VIEW untyped AS SELECT * FROM t");
        auto& view = dynamic_cast<CreateViewStatement&>(*statement);
        ASSERT_EQ(view.columnTypes.size(), 2u);
        // Changes the analyzed statement before it is executed, so the view is stored with two
        // columns of type 0. The count must stay 2, or the view would fail for its column count
        // instead.
        view.columnTypes.assign(2, 0);
        ASSERT_EQ(outcome([&] { connection.execute(*statement); }), "ok");
    }
    reopen();
    Connection connection(*database);
    auto types = [&](const char* name) {
        TableObjectId id;
        EXPECT_EQ(connection.lookup(name, id), 1u);
        return connection.readCatalog([&](Catalog& catalog) {
            std::string text;
            // Type 0 has no spelling and is written as "0", so a view without types reads "0,0".
            for (auto& column : catalog.tableObject(id).columns) text += (text.empty() ? "" : ",") + (column.type ? sqlTypeSpelling(column.type) : std::string("0"));
            return text;
        });
    };
    EXPECT_EQ(types("typed"), "integer,text");
    EXPECT_EQ(types("untyped"), "0,0");
    // Analyzes without executing, which is enough to expand the view and run its checks.
    auto expand = [&](const char* text) { return outcome([&] { connection.analyze(text); }); };
    EXPECT_EQ(expand("SELECT a, b FROM typed"), "ok");
    EXPECT_EQ(expand("SELECT a, b FROM untyped"), "ok");
    // The table created anew with its columns in another order: only the
    // recorded types tell
    ASSERT_EQ(connection.run("DROP TABLE t"), "ok");
    ASSERT_EQ(connection.run("CREATE TABLE t (b text, a integer)"), "ok");
    // Columns are compared by position. SELECT * now returns b, a, so the first column, recorded
    // as a of type integer, meets b of type text. For untyped the recorded type is 0 and there is
    // nothing to compare.
    EXPECT_EQ(expand("SELECT a FROM typed"), "error 42P16 column \"a\" of view \"typed\" has type integer but its query now returns type text");
    EXPECT_EQ(expand("SELECT a FROM untyped"), "ok");
    // The count of columns is checked for both
    ASSERT_EQ(connection.run("DROP TABLE t"), "ok");
    ASSERT_EQ(connection.run("CREATE TABLE t (a integer, b text, c integer)"), "ok");
    EXPECT_EQ(expand("SELECT a FROM typed"), "error 42P16 view \"typed\" has 2 columns but its query now returns 3");
    // The star takes in the new column c, giving 3 columns against 2 recorded names. This needs no
    // types, so untyped fails as well.
    EXPECT_EQ(expand("SELECT a FROM untyped"), "error 42P16 view \"untyped\" has 2 columns but its query now returns 3");
}
//---------------------------------------------------------------------------
TEST(CreateViewPayload, Members) {
    CreateViewModification modification;
    modification.namespaceId = 2;
    modification.ownerId = 1;
    modification.viewId = 0;
    modification.name = "v";
    modification.query = "SELECT 1";
    // The modification was given no columns, and the member is still written, as an empty list.
    EXPECT_EQ(modification.serialize(), "{\"namespaceId\":2, \"ownerId\":1, \"viewId\":0, \"name\":\"v\", \"columns\":[], \"query\":\"SELECT 1\"}");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
