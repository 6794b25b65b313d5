/*
 * Runs CREATE SCHEMA on a real database and checks what it leaves in the catalog, in the
 * write-ahead log and after a reopen. Each Connection is a session with its own transaction, so
 * two of them in one thread play out a conflict in a fixed order. lookupSchema() reads the outcome
 * from the catalog. Connections made before a reopen go out of scope first, and the later checks
 * make a new one. The payload test needs no database and compares the serialized text of a
 * modification.
 */
#include "rts/statement/CreateSchemaStatement.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/statement/CatalogStatementTestSupport.hpp"
#include "rts/transaction/LogPosition.hpp"
#include "rts/transaction/LogReader.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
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
        // An existing schema with IF NOT EXISTS gives ok without a catalog change. The LSN was
        // read after the failed statement, so it covers just this one.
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
    // The uncommitted schema is invisible to other, yet its name is taken: the answer is 40001 at
    // once, not 42P06. A statement that waited for creator would hang here, since both run in one
    // thread.
    EXPECT_EQ(other.run("CREATE SCHEMA s"), "error 40001 namespace \"s\" modified by concurrent transaction");
    creator.rollback();
    EXPECT_EQ(lookupSchema(creator, "s"), 0u);
    EXPECT_EQ(other.run("CREATE SCHEMA s"), "ok");
    EXPECT_EQ(lookupSchema(creator, "s"), 1u);
}
//---------------------------------------------------------------------------
TEST_F(CreateSchema, RollbackLogsCompensation) {
    uint64_t transactionId = 0;
    {
        Connection connection(*database);
        connection.begin();
        ASSERT_EQ(connection.run("CREATE SCHEMA s"), "ok");
        transactionId = connection.getTransaction().getTransactionId();
        connection.rollback();
        EXPECT_EQ(lookupSchema(connection, "s"), 0u);
    }
    // The creation (format 1), then its compensation (format 2) naming its LSN
    {
        WriteAheadLog& log = *database->getLog();
        // The reader goes through the log by its path, so the records up to the current ticket
        // have to be durable first. Otherwise the end of the log could be missing from what it
        // reads.
        log.waitDurable(log.currentTicket());
        std::vector<LogRecordView> records;
        LogReader reader(log.getPath(), logPosition(log.getFirstFileNumber(), 0), log.endPosition());
        for (LogRecordView record; reader.next(record);)
            if (record.header.kind == 6 && record.header.transactionId == transactionId) records.push_back(record);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].header.format, LogRecordHeader::normalFormat);
        EXPECT_EQ(records[1].header.format, LogRecordHeader::compensationFormat);
        EXPECT_EQ(records[1].compensatedLsn(), records[0].header.lsn);
        // The compensation repeats the payload of the creation. Explicit lengths keep a zero byte
        // from cutting the comparison short.
        EXPECT_EQ(std::string(records[1].payload(), records[1].payloadLength()), std::string(records[0].payload(), records[0].payloadLength()));
    }
    // If recovery applied the creation but not its compensation, s would be back after this.
    reopen();
    Connection connection(*database);
    EXPECT_EQ(lookupSchema(connection, "s"), 0u);
}
//---------------------------------------------------------------------------
TEST(CreateSchemaPayload, Members) {
    CreateSchemaModification modification;
    modification.databaseId = 0;
    modification.namespaceId = 3;
    modification.ownerId = 1;
    modification.name = "s";
    // The three ids differ, so swapped members would show. The order of members and the blanks are
    // compared too.
    EXPECT_EQ(modification.serialize(), "{\"databaseId\":0, \"namespaceId\":3, \"ownerId\":1, \"name\":\"s\"}");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
