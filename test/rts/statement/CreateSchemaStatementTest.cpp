#include "rts/statement/CreateSchemaStatement.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/statement/StatementTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace createschemastatementtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::statementtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A new database in a fresh directory
class CreateSchema : public StatementDatabaseTest {
    protected:
    /// The lookup of a schema name in database 0: 0 none, 1 visible, 2 concurrent
    static uint32_t lookupSchema(Connection& connection, const std::string& name) {
        return connection.readCatalog([&](Catalog& catalog) {
            uint32_t id = 0;
            return catalog.lookupNamespace(name, 0, id);
        });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(CreateSchema, CreatesUsableSchema) {
    {
        Connection connection(*database);
        EXPECT_EQ(connection.run("CREATE SCHEMA s"), "ok");
        EXPECT_EQ(lookupSchema(connection, "s"), 1u);
        EXPECT_EQ(connection.run("CREATE TABLE s.t (a integer)"), "ok");
        EXPECT_EQ(connection.run("CREATE SCHEMA s"), "error 42P06 schema \"s\" already exists");
        uint64_t lsn = database->getCatalogLsn();
        EXPECT_EQ(connection.run("CREATE SCHEMA IF NOT EXISTS s"), "ok");
        EXPECT_EQ(database->getCatalogLsn(), lsn);
    }
    reopen();
    Connection connection(*database);
    EXPECT_EQ(lookupSchema(connection, "s"), 1u);
    EXPECT_EQ(connection.run("CREATE TABLE s.u (a integer)"), "ok");
    EXPECT_EQ(connection.run("CREATE TABLE s.t (a integer)"), "error 42P07 relation \"t\" already exists");
}
//---------------------------------------------------------------------------
TEST_F(CreateSchema, ConcurrentAndRolledBack) {
    Connection creator(*database);
    Connection other(*database);
    creator.begin();
    ASSERT_EQ(creator.run("CREATE SCHEMA s"), "ok");
    EXPECT_EQ(other.run("CREATE SCHEMA s"), "error 40001 namespace \"s\" modified by concurrent transaction");
    creator.rollback();
    EXPECT_EQ(lookupSchema(creator, "s"), 0u);
    EXPECT_EQ(other.run("CREATE SCHEMA s"), "ok");
    EXPECT_EQ(lookupSchema(creator, "s"), 1u);
}
//---------------------------------------------------------------------------
TEST(CreateSchemaPayload, Members) {
    CreateSchemaModification modification;
    modification.databaseId = 0;
    modification.namespaceId = 3;
    modification.ownerId = 1;
    modification.name = "s";
    EXPECT_EQ(modification.serialize(), "{\"databaseId\":0, \"namespaceId\":3, \"ownerId\":1, \"name\":\"s\"}");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
