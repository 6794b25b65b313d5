/*
 * Runs CREATE FUNCTION statements against a database in a fresh directory and checks what they
 * leave in the catalog, in the log and after a reopen. The statements' results come back as text,
 * "ok" or "error" with a code and message, and the fixture's helper then looks up a name in public
 * to see which overloads the connection can see. A function's language handler serves as the sign
 * that its body was prepared. Tests that reopen the database keep the first connection in an inner
 * block, so that it is gone before reopen() runs.
 */
#include "rts/statement/CreateFunctionStatement.hpp"
#include "rts/database/UDFLanguages.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/statement/CatalogStatementTestSupport.hpp"
#include "rts/transaction/LogTestSupport.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace createfunctionstatementtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::statementtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A new database in a fresh directory
class CreateFunction : public StatementDatabaseTest {
    protected:
    /// The visible functions of a name in public: their parameter counts, ascending
    static std::vector<size_t> functions(Connection& connection, const std::string& name) {
        // One name can lead to several function ids, one per overload. The visibility check
        // matters because a function that was rolled back can still occupy a slot in the catalog.
        return connection.readCatalog([&](Catalog& catalog) {
            std::vector<size_t> found;
            for (auto& entry : catalog.namespaces.at(publicNamespace).functionNames.entriesOf(name)) {
                auto& function = catalog.functions.at(entry.value);
                if (catalog.visibility(function) == Visibility::Visible) found.push_back(function.properties.parameters.size());
            }
            // Sorting frees the tests from the order of the name's entries, so f() and f(a
            // integer) compare equal to {0, 1} whichever comes first.
            std::sort(found.begin(), found.end());
            return found;
        });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(CreateFunction, CreatesAndPreparesFunctions) {
    {
        Connection connection(*database);
        connection.getSettings().searchPath = {"public", "pg_catalog"};
        ASSERT_EQ(connection.run("CREATE FUNCTION f() RETURNS integer LANGUAGE sql AS '1'"), "ok");
        // Overloads by parameter types; the same signature again fails
        ASSERT_EQ(connection.run("CREATE FUNCTION f(a integer) RETURNS integer LANGUAGE sql AS 'a'"), "ok");
        // Parameter names are no part of the signature: b integer collides with a integer.
        EXPECT_EQ(connection.run("CREATE FUNCTION f(b integer) RETURNS integer LANGUAGE sql AS 'b'"), "error 42723 function \"f\" already exists");
        // Refused for OR REPLACE itself, since no g exists that could be replaced.
        EXPECT_EQ(connection.run("CREATE OR REPLACE FUNCTION g() RETURNS integer LANGUAGE sql AS '1'"), "error 0A000 CREATE OR REPLACE FUNCTION not implemented yet");
        EXPECT_EQ(connection.run("CREATE FUNCTION g() RETURNS integer LANGUAGE cobol AS 'x'"), "error 42P13 unknown language \"cobol\"");
        // The refused f(b integer) must leave no trace; otherwise the result would be {0, 1, 1}.
        EXPECT_EQ(functions(connection, "f"), (std::vector<size_t>{0, 1}));
        connection.readCatalog([&](Catalog& catalog) {
            // Either overload will do here, as both were created under the same search path.
            uint32_t id = catalog.namespaces.at(publicNamespace).functionNames.entriesOf("f").begin()->value;
            auto& function = catalog.functions.at(id);
            EXPECT_TRUE(function.languageHandler);
            // The creating session's search path goes with the function
            EXPECT_EQ(function.properties.settings.searchPath, (std::vector<std::string>{"public", "pg_catalog"}));
        });
    }
    reopen();
    Connection connection(*database);
    // Both overloads must survive, so the reopened name still has to lead to two separate
    // functions.
    EXPECT_EQ(functions(connection, "f"), (std::vector<size_t>{0, 1}));
}
//---------------------------------------------------------------------------
TEST_F(CreateFunction, LanguageRefusalRollsBack) {
    Connection connection(*database);
    uint64_t transactionId = 0;
    // Analysis has to accept the language, as this call stands outside outcome(); the refusal is
    // expected from execute() below.
    auto statement = connection.analyze("CREATE FUNCTION h() RETURNS integer LANGUAGE ruzirediduv AS 'return 1'");
    auto result = outcome([&] {
        // The id is taken before the execution fails, because the log records are matched by it
        // afterwards.
        connection.inContext([&] { transactionId = connection.getTransaction().getTransactionId(); });
        connection.execute(*statement);
    });
    // rfind with position 0 is a prefix test: any error passes, whatever its code and text.
    EXPECT_EQ(result.rfind("error ", 0), 0u) << result;
    EXPECT_TRUE(functions(connection, "h").empty());
    // The creation and its compensation are logged
    database->getLog()->waitDurable(database->getLog()->currentTicket());
    size_t records = 0;
    // The condition adds 0 or 1, so records of other kinds or other transactions do not count.
    for (auto& record : test::readLog(*database->getLog())) records += record.kind == 5 && record.transactionId == transactionId;
    EXPECT_EQ(records, 2u);

    // In an explicit block the creation succeeds and is visible to its own transaction, and it is
    // the rollback that takes it away.
    connection.begin();
    ASSERT_EQ(connection.run("CREATE FUNCTION k() RETURNS integer LANGUAGE sql AS '2'"), "ok");
    EXPECT_EQ(functions(connection, "k").size(), 1u);
    connection.rollback();
    EXPECT_TRUE(functions(connection, "k").empty());
}
//---------------------------------------------------------------------------
TEST_F(CreateFunction, ReopenSkipsFunctionsThatAreGone) {
    // A body refused by its language, and a creation rolled back: neither
    // function exists, so the reopened database validates neither
    {
        Connection connection(*database);
        // This runs outside a block, so the refusal alone has to undo the creation.
        EXPECT_EQ(connection.run("CREATE FUNCTION gone() RETURNS integer LANGUAGE sql AS 'nosuchfunction(1)'").rfind("error ", 0), 0u);
        connection.begin();
        ASSERT_EQ(connection.run("CREATE FUNCTION rolledback() RETURNS integer LANGUAGE sql AS '3'"), "ok");
        connection.rollback();
        ASSERT_EQ(connection.run("CREATE FUNCTION kept() RETURNS integer LANGUAGE sql AS '4'"), "ok");
    }
    reopen();
    Connection connection(*database);
    EXPECT_EQ(functions(connection, "kept"), (std::vector<size_t>{0}));
    connection.readCatalog([&](Catalog& catalog) {
        size_t gone = 0;
        // The walk goes over the slots and not over the names, so it also reaches functions that
        // are no longer visible.
        catalog.functions.forEach([&](uint32_t, CatalogFunction& function) {
            if (function.name == "kept") {
                EXPECT_TRUE(function.languageHandler);
            } else {
                ++gone;
                EXPECT_FALSE(function.languageHandler) << function.name;
            }
        });
        // The two are gone and rolledback. Without this count the test would also pass if the walk
        // never met them.
        EXPECT_EQ(gone, 2u);
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
