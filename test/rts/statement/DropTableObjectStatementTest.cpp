/*
 * Checks that DROP TABLE removes names for the right observers at the right time: at once for the
 * dropping transaction, on commit for others, and not at all after a rollback or an error. The
 * fixture creates t and u, and lookup() on one or two connections then shows who still sees them.
 * The permission test executes an already analyzed statement under two users. Payload text is
 * compared without a database.
 */
#include "rts/statement/DropTableObjectStatement.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/statement/CatalogStatementTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace droptableobjectstatementtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::statementtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A new database in a fresh directory with tables t and u
class Drop : public StatementDatabaseTest {
    protected:
    /// Creates the tables
    void SetUp() override {
        StatementDatabaseTest::SetUp();
        Connection connection(*database);
        ASSERT_EQ(connection.run("CREATE TABLE t (a integer)"), "ok");
        ASSERT_EQ(connection.run("CREATE TABLE u (a integer)"), "ok");
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(Drop, DropsAndSurvivesRestart) {
    {
        Connection connection(*database);
        EXPECT_EQ(connection.run("DROP TABLE t, u"), "ok");
        EXPECT_EQ(connection.lookup("t"), 0u);
        EXPECT_EQ(connection.lookup("u"), 0u);
        // The name is free again
        EXPECT_EQ(connection.run("CREATE TABLE t (b integer)"), "ok");
    }
    reopen();
    Connection connection(*database);
    EXPECT_EQ(connection.lookup("u"), 0u);
    EXPECT_EQ(connection.columnNames("t"), "b");
}
//---------------------------------------------------------------------------
TEST_F(Drop, MissingNames) {
    Connection connection(*database);
    uint64_t lsn = database->getCatalogLsn();
    EXPECT_EQ(connection.run("DROP TABLE IF EXISTS x, y"), "ok");
    // With no name found there is nothing to drop, and the catalog LSN must not move.
    EXPECT_EQ(database->getCatalogLsn(), lsn);
    // A failing name leaves the names before it
    EXPECT_EQ(connection.run("DROP TABLE t, x"), "error 42P01 relation \"x\" does not exist");
    EXPECT_EQ(connection.lookup("t"), 1u);
    // The missing x is skipped and t after it is still dropped, so IF EXISTS applies to each name
    // and does not end the statement early.
    EXPECT_EQ(connection.run("DROP TABLE IF EXISTS x, t"), "ok");
    EXPECT_EQ(connection.lookup("t"), 0u);
}
//---------------------------------------------------------------------------
TEST_F(Drop, RollbackAndConcurrentTransactions) {
    Connection dropper(*database);
    Connection other(*database);
    dropper.begin();
    ASSERT_EQ(dropper.run("DROP TABLE t"), "ok");
    EXPECT_EQ(dropper.lookup("t"), 0u);
    // Others see the table until the drop commits
    EXPECT_EQ(other.lookup("t"), 1u);
    dropper.rollback();
    EXPECT_EQ(dropper.lookup("t"), 1u);
    // There is no begin() after the rollback, so this drop commits on its own and other loses
    // sight of t straight away.
    ASSERT_EQ(dropper.run("DROP TABLE t"), "ok");
    EXPECT_EQ(other.lookup("t"), 0u);
}
//---------------------------------------------------------------------------
TEST_F(Drop, OnlyOwnersAndSuperusersDrop) {
    Connection connection(*database);
    // A role without privileges of its own
    connection.inStatement([&] {
        SchemaAccess::Exclusive access(database->writeSchema());
        Catalog& catalog = *access.getCatalog();
        // The id comes first, as both the role and its entry in roleNames are stored with it.
        // Exclusive schema access is held over all the steps.
        uint32_t id = catalog.roles.allocate();
        catalog.roles.placeAt(id, CatalogRole(0, 1, "alice")).markCreated(catalog, false);
        catalog.roleNames.insert("alice", id);
    });
    // Analyzed before the user changes, so the error below comes from execute(): the permission is
    // checked when the drop runs, for the user set at that time.
    auto statement = connection.analyze("DROP TABLE t");
    connection.getSettings().user = "alice";
    EXPECT_EQ(outcome([&] { connection.execute(*statement); }), "error 42501 permission denied for table t");
    connection.getSettings().user = "postgres";
    // The same statement object is executed again. The refused attempt must have left both it and
    // the table as they were.
    EXPECT_EQ(outcome([&] { connection.execute(*statement); }), "ok");
}
//---------------------------------------------------------------------------
TEST(DropPayload, Members) {
    DropModification modification;
    modification.objectRefs = {TableObjectId(TableObjectKind::Table, 3), TableObjectId(TableObjectKind::View, 1)};
    // The kind is written as a word beside the id, since an id alone does not tell a table from a
    // view. The list keeps the order of objectRefs.
    EXPECT_EQ(modification.serialize(), "{\"objectRef\":[{\"type\":\"table\", \"id\":3}, {\"type\":\"view\", \"id\":1}]}");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
