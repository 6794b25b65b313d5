#include "rts/statement/CatalogModification.hpp"
#include "infra/osdep/FaultInjectingFileSystem.hpp"
#include "infra/parallel/ParallelTestSupport.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/DatabaseTestSupport.hpp"
#include "rts/statement/CatalogStatementTestSupport.hpp"
#include "rts/storage/RelationMapped.hpp"
#include "rts/transaction/LogPosition.hpp"
#include "rts/transaction/LogTestSupport.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
#include <gtest/gtest.h>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace catalogmodificationtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::statementtest;
using Call = talvo::test::FaultInjectingFileSystem::Call;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Catalog changes logged, crashed and recovered on a database in a fresh directory
class CatalogRecovery : public ::testing::Test {
    protected:
    /// The pool size
    SmallPool pool;
    /// The directory of the file set
    test::TemporaryDirectory directory;

    /// The path of the database
    std::string path() const { return directory.file("db"); }

    /// Creates the database under a crash-test file layer, runs a function
    /// with the layer and a connection, waits until the log is durable
    /// (unless the function made the log fail) and crashes: the connection
    /// ends without a rollback, closing fails
    void runAndCrash(const std::function<void(test::FaultInjectingFileSystem&, Database&, Connection&)>& function, bool logFailed = false) {
        test::FaultInjectingFileSystem files;
        auto database = std::make_unique<Database>();
        database->create(path());
        {
            Connection connection(*database);
            function(files, *database, connection);
            if (!logFailed) database->getLog()->waitDurable(database->getLog()->currentTicket());
            files.crash();
            talvo::databasetest::forgetCatalogVersions(*database);
            connection.abandon();
        }
        testing::internal::CaptureStderr();
        database.reset();
        testing::internal::GetCapturedStderr();
    }
    /// Opens the database after a crash; notes of the recovery are dropped
    std::unique_ptr<Database> open() {
        auto database = std::make_unique<Database>();
        testing::internal::CaptureStderr();
        bool opened = database->open(path());
        std::string notes = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(opened) << notes;
        return database;
    }
    /// Opens the database and expects t to be gone and creatable again, also
    /// after a further restart
    void expectTableGoneAndCreatable() {
        {
            auto database = open();
            Connection connection(*database);
            EXPECT_EQ(connection.lookup("t"), 0u);
            EXPECT_EQ(connection.run("CREATE TABLE t (b integer)"), "ok");
        }
        auto database = open();
        Connection connection(*database);
        TableObjectId id;
        ASSERT_EQ(connection.lookup("t", id), 1u);
        EXPECT_EQ(connection.columnNames("t"), "b");
        EXPECT_TRUE(database->lookupStorage(id.value));
    }
};
//---------------------------------------------------------------------------
/// The number of name entries of t in the namespace public
size_t nameEntries(Connection& connection) {
    return connection.readCatalog([](Catalog& catalog) {
        size_t count = 0;
        for (auto& entry : catalog.namespaces.at(publicNamespace).tableObjects.entriesOf("t")) {
            (void)entry;
            ++count;
        }
        return count;
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(CatalogRecovery, CommittedTableSurvivesCrash) {
    runAndCrash([](test::FaultInjectingFileSystem&, Database&, Connection& connection) { ASSERT_EQ(connection.run("CREATE TABLE t (a integer)"), "ok"); });
    auto database = open();
    Connection connection(*database);
    TableObjectId id;
    ASSERT_EQ(connection.lookup("t", id), 1u);
    EXPECT_TRUE(database->lookupStorage(id.value));
    // The record lies below the catalog LSN of the database file: not replayed again
    EXPECT_EQ(nameEntries(connection), 1u);
}
//---------------------------------------------------------------------------
TEST_F(CatalogRecovery, RecordAboveFileCatalogLsnIsReplayedAndUndone) {
    // The database file misses the change: its write fails after the record
    // is durable, and the crash comes before the rollback
    runAndCrash([](test::FaultInjectingFileSystem& files, Database&, Connection& connection) {
        auto statement = connection.analyze("CREATE TABLE t (a integer)");
        files.failCall(Call::Openat, 1, EIO);
        EXPECT_EQ(outcome([&] { connection.executeOnly(*statement); }), "error 58030 unable to write DB file");
    });
    // Replay creates the table without its files; opening creates them, and
    // the undo of the unfinished transaction drops the table
    expectTableGoneAndCreatable();
}
//---------------------------------------------------------------------------
TEST_F(CatalogRecovery, CrashBetweenCatalogCommitAndFiles) {
    uint64_t tableId = 0;
    runAndCrash([&](test::FaultInjectingFileSystem& files, Database& database, Connection& connection) {
        auto statement = connection.analyze("CREATE TABLE t (a integer)");
        // The database file is written (one directory open), then the
        // table's files are created and their directory synced (the second)
        files.failCall(Call::Open, 2, EIO);
        auto result = outcome([&] { connection.executeOnly(*statement); });
        EXPECT_EQ(result.rfind("error 58030 unable to create data file ", 0), 0u) << result;
        // Inside the unfinished statement, which a lookup statement would commit
        TableObjectId id;
        connection.inContext([&] {
            auto access = database.readSchema();
            ASSERT_EQ(access.getCatalog()->lookupTableObject("t", publicNamespace, id), 1u);
        });
        tableId = id.value;
    });
    // A crash before the files were made leaves none
    for (auto& file : {RelationMapped::dataFilePath(path(), tableId), RelationMapped::stringFilePath(path(), tableId)}) ASSERT_TRUE(std::filesystem::remove(file));
    expectTableGoneAndCreatable();
    // Nor does a start make them for the table whose creation was undone
    EXPECT_FALSE(std::filesystem::exists(RelationMapped::dataFilePath(path(), tableId)));
}
//---------------------------------------------------------------------------
TEST_F(CatalogRecovery, FailedFileCreationIsRolledBack) {
    {
        test::FaultInjectingFileSystem files;
        Database database;
        database.create(path());
        Connection connection(database);
        files.failCall(Call::Open, 2, EIO);
        testing::internal::CaptureStderr();
        auto result = connection.run("CREATE TABLE t (a integer)");
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(result.rfind("error 58030 unable to create data file ", 0), 0u) << result;
        EXPECT_EQ(connection.lookup("t"), 0u);
    }
    expectTableGoneAndCreatable();
}
//---------------------------------------------------------------------------
TEST_F(CatalogRecovery, CompensationRecordIsReplayed) {
    runAndCrash([](test::FaultInjectingFileSystem& files, Database& database, Connection& connection) {
        connection.begin();
        ASSERT_EQ(connection.run("CREATE TABLE t (a integer)"), "ok");
        uint64_t transactionId = connection.getTransaction().getTransactionId();
        // The rollback logs the compensation, fails to write the database
        // file and still ends: the log holds the reverted catalog
        files.failCall(Call::Openat, 1, EIO);
        EXPECT_EQ(outcome([&] { connection.rollback(); }), "ok");
        EXPECT_EQ(connection.getTransaction().getState(), TransactionState::Idle);
        EXPECT_EQ(connection.lookup("t"), 0u);
        // The change and its compensation carry the same payload
        database.getLog()->waitDurable(database.getLog()->currentTicket());
        std::vector<std::string> payloads;
        bool aborted = false;
        for (auto& record : test::readLog(*database.getLog())) {
            if (record.kind == 4 && record.transactionId == transactionId) payloads.push_back(record.payload);
            if (record.kind == 3 && record.transactionId == transactionId) aborted = true;
        }
        ASSERT_EQ(payloads.size(), 2u);
        EXPECT_EQ(payloads[0], payloads[1]);
        EXPECT_TRUE(aborted);
    });
    // The file still holds the table; the replayed compensation drops it
    expectTableGoneAndCreatable();
}
//---------------------------------------------------------------------------
TEST_F(CatalogRecovery, InstalledIndexExtendsTheIndexTable) {
    Database database;
    database.create(path());
    Connection connection(database);
    connection.inStatement([&] {
        SchemaAccess::Exclusive access(database.writeSchema());
        Catalog& catalog = *access.getCatalog();
        database.getIndexStorage().growTo(19);
        ASSERT_EQ(database.getIndexStorage().size(), 20u);
        IndexDefinition definition{IndexReferenceKind::User, 40, "i", {IndexColumn{0, true, true, {}}}, false, IndexMethod::BTree};
        installCatalogIndex(definition, database, catalog, publicNamespace, 1, 0, false);
        EXPECT_EQ(database.getIndexStorage().size(), 41u);
        EXPECT_EQ(database.getIndexStorage().at(40), nullptr);
        uint32_t found = 0;
        EXPECT_EQ(catalog.lookupIndex("i", publicNamespace, found), 1u);
        EXPECT_EQ(found, 40u);
    });
}
//---------------------------------------------------------------------------
TEST_F(CatalogRecovery, ChangesRunAsSchedulerTasks) {
    // The server's road: an execution of the statement in the statement
    // bracket, its task on a worker thread
    Database database;
    database.create(path());
    Connection connection(database);
    SilentAcceptor acceptor;
    for (auto [text, expected] : {std::pair{"CREATE TABLE t (a integer)", "ok"}, std::pair{"CREATE TABLE t (a integer)", "42P07 relation \"t\" already exists"}}) {
        auto statement = connection.analyze(text);
        auto execution = statement->createExecution(acceptor);
        test::RecordingGroup caller;
        execution->run(&connection.getTransaction(), caller);
        scheduleTaskGroup(caller);
        caller.wait();
        EXPECT_EQ(caller.reported ? caller.reported->sqlState() + " " + caller.reported->what() : std::string("ok"), expected);
        EXPECT_EQ(connection.getTransaction().getState(), TransactionState::Idle);
    }
    EXPECT_EQ(connection.lookup("t"), 1u);
}
//---------------------------------------------------------------------------
TEST_F(CatalogRecovery, CommittedChangesSurviveALostRenameOfTheDatabaseFile) {
    // The rename of the new database file is not followed by a directory
    // sync: a crash may bring back the previous file, and the log replays
    struct Case {
        const char* name;
        std::vector<const char*> setup;
        const char* change;
        /// The table object the change names, and whether it leaves it
        const char* object;
        bool exists;
    };
    const Case cases[] = {
        {"create table", {}, "CREATE TABLE t (a integer)", "t", true},
        {"create view", {"CREATE TABLE t (a integer)"}, "CREATE VIEW v AS SELECT a FROM t", "v", true},
        {"drop view", {"CREATE TABLE t (a integer)", "CREATE VIEW v AS SELECT a FROM t"}, "DROP VIEW v", "v", false},
        {"drop table", {"CREATE TABLE t (a integer)", "CREATE INDEX i ON t (a)"}, "DROP TABLE t", "t", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto& entry : std::filesystem::directory_iterator(directory.getPath())) std::filesystem::remove_all(entry.path());
        std::string previous;
        runAndCrash([&](test::FaultInjectingFileSystem&, Database&, Connection& connection) {
            for (auto* text : c.setup) ASSERT_EQ(connection.run(text), "ok");
            previous = test::readDiskFile(path());
            ASSERT_EQ(connection.run(c.change), "ok");
        });
        test::writeDiskFile(path(), previous);
        for (int restart = 0; restart < 2; ++restart) {
            SCOPED_TRACE(restart);
            auto database = open();
            Connection connection(*database);
            EXPECT_EQ(connection.lookup(c.object) != 0, c.exists);
            EXPECT_EQ(connection.lookup("t") != 0, c.exists || c.object != std::string("t"));
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(CatalogRecovery, LogFilesStayUntilTheDatabaseFileIsDurable) {
    // Giving up the log file that holds a change first syncs the directory
    // of the database file; when that fails, the file stays
    std::string previous;
    uint64_t firstFile = 0;
    bool kept = false;
    runAndCrash([&](test::FaultInjectingFileSystem& files, Database& database, Connection& connection) {
        previous = test::readDiskFile(path());
        ASSERT_EQ(connection.run("CREATE TABLE t (a integer)"), "ok");
        WriteAheadLog& log = *database.getLog();
        uint64_t start = log.startNewFile();
        ASSERT_GT(logFileNumber(start), 0u);
        files.failCall(Call::Fsync, 1, EIO);
        testing::internal::CaptureStderr();
        log.truncateBefore(start);
        testing::internal::GetCapturedStderr();
        firstFile = log.getFirstFileNumber();
        kept = std::filesystem::exists(logFileName(path(), 0));
    });
    EXPECT_EQ(firstFile, 0u);
    EXPECT_TRUE(kept);
    test::writeDiskFile(path(), previous);
    auto database = open();
    Connection connection(*database);
    EXPECT_EQ(connection.lookup("t"), 1u);
}
//---------------------------------------------------------------------------
TEST_F(CatalogRecovery, ChangeWhoseRecordNeverBecameDurableStaysOut) {
    // The new database file is written while the log writer syncs the
    // change's record; when that sync fails, the file is not installed
    std::string previous;
    runAndCrash(
        [&](test::FaultInjectingFileSystem& files, Database& database, Connection& connection) {
            auto statement = connection.analyze("CREATE TABLE t (a integer)");
            database.getLog()->waitDurable(database.getLog()->currentTicket());
            previous = test::readDiskFile(path());
            files.failCall(Call::Fdatasync, 1, EIO);
            testing::internal::CaptureStderr();
            auto result = outcome([&] { connection.executeOnly(*statement); });
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(result.rfind("error ", 0), 0u) << result;
        },
        true);
    EXPECT_EQ(test::readDiskFile(path()), previous);
    expectTableGoneAndCreatable();
}
//---------------------------------------------------------------------------
TEST(CatalogModificationKinds, OnlyStatementKindsHaveModifications) {
    for (uint16_t kind : {4, 5, 6, 7, 8, 9, 10, 11, 16, 18, 19}) EXPECT_TRUE(createModificationForKind(kind)) << kind;
    for (uint16_t kind : {0, 2, 3, 12, 15, 17, 20, 99}) EXPECT_FALSE(createModificationForKind(kind)) << kind;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
