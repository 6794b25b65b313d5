/*
 * Checks that each VACUUM form writes one log record whose JSON payload names the table and the
 * options set, and that such payloads survive parsing and serialising unchanged. The first test
 * runs statements over a connection, collects the kind-16 records from the log in order and then
 * reopens the database to see the table again. The second needs no database: it passes text
 * through a VacuumModification and compares.
 */
#include "rts/statement/VacuumStatement.hpp"
#include "infra/util/InputStream.hpp"
#include "infra/util/JSONDocument.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/statement/CatalogStatementTestSupport.hpp"
#include "rts/transaction/LogTestSupport.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace vacuumstatementtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::statementtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A new database in a fresh directory
class Vacuum : public StatementDatabaseTest {
    protected:
    /// The payloads of the kind-16 records of the log
    std::vector<std::string> vacuumRecords() {
        // Waits for the ticket of the latest log write first, as a record that is not durable yet
        // could be missing from what readLog returns.
        database->getLog()->waitDurable(database->getLog()->currentTicket());
        std::vector<std::string> payloads;
        for (auto& record : test::readLog(*database->getLog()))
            if (record.kind == 16) payloads.push_back(record.payload);
        return payloads;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(Vacuum, LogsOneRecordPerStatement) {
    uint64_t table = 0;
    {
        // The inner scope ends this connection before the database is reopened below.
        Connection connection(*database);
        ASSERT_EQ(connection.run("CREATE TABLE t (a integer)"), "ok");
        TableObjectId id;
        connection.lookup("t", id);
        table = id.index();
        uint64_t lsn = database->getCatalogLsn();
        for (const char* text : {"VACUUM", "VACUUM t", "VACUUM ANALYZE t", "VACUUM FULL ANALYZE t", "VACUUM (VERBOSE, FREEZE)"}) EXPECT_EQ(connection.run(text), "ok") << text;
        EXPECT_GT(database->getCatalogLsn(), lsn);
        std::string t = "{\"type\":\"table\", \"id\":" + std::to_string(table) + "}";
        // The order of the keys is fixed and does not follow the statement: VERBOSE, FREEZE is
        // logged as freeze, then verbose. Options that are off are left out, so a plain VACUUM
        // gives {}.
        EXPECT_EQ(vacuumRecords(), (std::vector<std::string>{"{}", "{\"table\":" + t + "}", "{\"table\":" + t + ", \"analyze\":true}", "{\"table\":" + t + ", \"full\":true, \"analyze\":true}", "{\"freeze\":true, \"verbose\":true}"}));
    }
    reopen();
    Connection connection(*database);
    EXPECT_EQ(connection.lookup("t"), 1u);
}
//---------------------------------------------------------------------------
TEST(VacuumPayload, RoundTrip) {
    for (const char* text : {"{}", "{\"table\":{\"type\":\"table\", \"id\":3}, \"verbose\":true}"}) {
        VacuumModification modification;
        std::string payload = text;
        StringInputStream in(payload);
        JSONDocument document;
        ASSERT_TRUE(document.parse(in));
        modification.deserialize(document.root());
        // The comparison is by text, so key order and the blank after each comma count too.
        EXPECT_EQ(modification.serialize(), text);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
