#include "infra/osdep/FaultInjectingFileSystem.hpp"
#include "infra/osdep/FileTestSupport.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/DatabaseTestSupport.hpp"
#include "rts/database/DroppedStorage.hpp"
#include "rts/database/InMemoryDatabase.hpp"
#include "rts/database/PageAllocator.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/statement/QueryRunner.hpp"
#include "rts/statement/TextResultAcceptor.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace droppedstoragetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using Call = talvo::test::FaultInjectingFileSystem::Call;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A storage format of the tests
struct Format {
    /// The name
    const char* name;
    /// The table options that select it
    const char* options;
    /// Does a table keep pages in the page file (else files of its own)?
    bool pages;
};
/// The formats that keep files or pages
const Format formats[] = {{"mapped", "", false}, {"paged", " WITH (storage = paged)", true}, {"paged_old", " WITH (storage = paged_old)", true}};
//---------------------------------------------------------------------------
/// A client of the database: a session, its transaction and a runner
struct Client {
    /// The session
    Session session;
    /// The transaction
    Transaction transaction;
    /// The runner
    QueryRunner runner;
    /// Set when the client goes without a rollback (a crash)
    bool abandoned = false;

    /// Constructor
    explicit Client(Database& database) : transaction(&database, &session), runner(transaction) {
        runner.compilationMode = CompilationMode::Interpreted;
        runner.parallelism = 1;
    }
    /// Destructor; rolls back what is open
    ~Client() {
        TransactionContextScope scope(&transaction);
        if (!abandoned && transaction.getState() != TransactionState::Idle) transaction.rollbackBlock();
    }
    /// Runs a statement: "ok", or "error <SQLSTATE> <message>"
    string run(const string& text) {
        try {
            runner.query(text);
            return "ok";
        } catch (const RuntimeException& error) {
            return "error " + error.sqlState() + " " + error.what();
        }
    }
    /// The single value of a query, or the outcome of a failing one
    string value(const string& text) {
        try {
            QueryResult result = runner.query(text);
            if (result.rows.size() != 1 || result.rows[0].size() != 1 || !result.rows[0][0]) return "not one value";
            return *result.rows[0][0];
        } catch (const RuntimeException& error) {
            return "error " + error.sqlState() + " " + error.what();
        }
    }
};
//---------------------------------------------------------------------------
/// The pages of a free-list tree; the node stays latched while its children are counted
uint64_t freePageCount(PageReference& reference) {
    SharedGuard node;
    fixShared(reference, node, &FreeListPageOwner::instance);
    uint64_t count = 1;
    for (uint32_t index = 0; index < FreeListPageOwner::childCount(node.getPage()); ++index) count += freePageCount(FreeListPageOwner::child(node.getPage(), index));
    return count;
}
/// The allocator's page counter (64 KiB units), in a transaction of its own
uint64_t pageCounter(Database& database) {
    Transaction transaction(&database);
    TransactionContextScope scope(&transaction);
    return talvo::databasetest::allocatorCounter(database);
}
/// The 64 KiB units of the page file in use: the allocator's counter less
/// the free pages of every size class, in a transaction of its own
uint64_t unitsInUse(Database& database) {
    Transaction transaction(&database);
    TransactionContextScope scope(&transaction);
    return talvo::databasetest::readAllocatorRoot(database, [](std::byte* root) {
        uint64_t units = AllocatorRootPageOwner::counter(root);
        for (unsigned sizeClass = 0; sizeClass < AllocatorRootPageOwner::sizeClassCount; ++sizeClass) {
            PageReference& top = AllocatorRootPageOwner::freeListRoot(root, sizeClass);
            if (top.load() >= 2) units -= freePageCount(top) << sizeClass;
        }
        return units;
    });
}
//---------------------------------------------------------------------------
/// A database in a fresh directory, with clients that run SQL. Its first
/// table, kept, gives the segment directory its root page, which stays.
class DroppedStorageTest : public ::testing::Test {
    protected:
    /// The pool size
    talvo::databasetest::SmallPool pool;
    /// The directory of the file set
    test::TemporaryDirectory directory;
    /// The crash-test file layer once a test asks for it; it outlives every
    /// database opened under it
    optional<test::FaultInjectingFileSystem> fileLayer;
    /// The database
    unique_ptr<Database> database;

    /// The path of the database
    string path() const { return directory.file("db"); }
    /// The crash-test file layer, installed at the first call
    test::FaultInjectingFileSystem& files() {
        if (!fileLayer) fileLayer.emplace();
        return *fileLayer;
    }
    void SetUp() override {
        database = make_unique<Database>();
        database->create(path());
        runAll({"CREATE TABLE kept (a integer PRIMARY KEY)", "INSERT INTO kept VALUES (1)"});
    }
    void TearDown() override {
        database.reset();
        shutdownScheduler();
    }
    /// Closes and opens the database again
    void reopen() {
        database.reset();
        database = make_unique<Database>();
        ASSERT_TRUE(database->open(path()));
    }
    /// After a crash of the file layer (every later file call fails) the
    /// database goes without writing anything; then it is opened again,
    /// which recovers it
    void recover() {
        testing::internal::CaptureStderr();
        database.reset();
        testing::internal::GetCapturedStderr();
        files().restart();
        database = make_unique<Database>();
        ASSERT_TRUE(database->open(path()));
    }
    /// Runs statements that must succeed in a client of their own
    void runAll(const vector<string>& texts) {
        Client client(*database);
        for (auto& text : texts) ASSERT_EQ(client.run(text), "ok") << text;
    }
    /// The single value of a query in a client of its own
    string value(const string& text) { return Client(*database).value(text); }

    /// The names of the table files next to the database file (data, string
    /// and sample files) but those of the kept table 0, sorted
    vector<string> tableFiles() const {
        vector<string> names;
        for (auto& entry : filesystem::directory_iterator(directory.getPath())) {
            string name = entry.path().filename().string();
            if (name.size() > 3 && name.starts_with("db.") && isdigit(static_cast<unsigned char>(name[3])) && name.find('_') != string::npos && !name.starts_with("db.0_0")) names.push_back(name);
        }
        sort(names.begin(), names.end());
        return names;
    }
    /// Is a data or string file among the table files?
    bool hasDataFiles() const {
        auto files = tableFiles();
        return any_of(files.begin(), files.end(), [](const string& name) { return name.ends_with(".data"); });
    }
    /// Does the catalog object of a table, live or dropped, keep a sample?
    bool keepsSample(const string& name) {
        auto access = database->readSchema();
        bool kept = false;
        access.getCatalog()->tables.forEach([&](uint32_t, CatalogTable& table) {
            if (table.name == name) kept |= table.statistics.load() != nullptr;
        });
        return kept;
    }
    /// Does a catalog object of a table or index, live or dropped, keep its logic?
    bool keepsLogic(const string& name) {
        auto access = database->readSchema();
        bool kept = false;
        access.getCatalog()->tables.forEach([&](uint32_t, CatalogTable& table) { kept |= table.name == name && table.logic; });
        access.getCatalog()->indexes.forEach([&](uint32_t, CatalogIndex& index) { kept |= index.name == name && index.logic; });
        return kept;
    }
    /// The allocator's page counter
    uint64_t pageCounter() { return droppedstoragetest::pageCounter(*database); }
    /// The units of the page file in use
    uint64_t unitsInUse() { return droppedstoragetest::unitsInUse(*database); }
    /// Creates a table t of a format with rows 1..count, an index on b and a
    /// primary key on a
    void createTable(const Format& format, int count) {
        runAll({"CREATE TABLE t (a integer PRIMARY KEY, b text)" + string(format.options),
                "INSERT INTO t SELECT a, 'value ' || a FROM generate_series(1, " + to_string(count) + ") a",
                "CREATE INDEX tb ON t (b)"});
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(DroppedStorageTest, CommittedDropGivesBackFilesAndPages) {
    // Every format, its indexes with it: the files go with the drop's commit,
    // the pages go back to the allocator, and a restart brings back neither
    // files nor a sample of the dropped table
    for (auto& format : formats) {
        SCOPED_TRACE(format.name);
        uint64_t unitsBefore = unitsInUse();
        createTable(format, 20000);
        EXPECT_EQ(value("SELECT count(*) FROM t WHERE b = 'value 77'"), "1");
        EXPECT_EQ(hasDataFiles(), !format.pages);
        EXPECT_GT(unitsInUse(), unitsBefore + (format.pages ? 10 : 1));
        EXPECT_TRUE(keepsSample("t"));
        EXPECT_TRUE(keepsLogic("t") && keepsLogic("tb"));
        runAll({"DROP TABLE t"});
        EXPECT_EQ(tableFiles(), vector<string>{});
        EXPECT_EQ(unitsInUse(), unitsBefore);
        // The catalog keeps the dropped objects, but not their samples or logic
        EXPECT_FALSE(keepsSample("t"));
        EXPECT_FALSE(keepsLogic("t") || keepsLogic("tb"));
        reopen();
        EXPECT_EQ(tableFiles(), vector<string>{});
        EXPECT_EQ(unitsInUse(), unitsBefore);
        EXPECT_FALSE(keepsLogic("t") || keepsLogic("tb"));
        EXPECT_TRUE(keepsLogic("kept"));
        EXPECT_EQ(Client(*database).run("SELECT * FROM t"), "error 42P01 relation \"t\" does not exist");
    }
}
//---------------------------------------------------------------------------
TEST_F(DroppedStorageTest, RolledBackDropKeepsEverything) {
    for (auto& format : formats) {
        SCOPED_TRACE(format.name);
        createTable(format, 3000);
        runAll({"SELECT count(*) FROM t"});
        reopen();
        vector<string> files = tableFiles();
        uint64_t units = unitsInUse();
        {
            Client client(*database);
            ASSERT_EQ(client.run("BEGIN"), "ok");
            ASSERT_EQ(client.run("DROP TABLE t"), "ok");
            ASSERT_EQ(client.run("ROLLBACK"), "ok");
        }
        EXPECT_EQ(tableFiles(), files);
        EXPECT_EQ(unitsInUse(), units);
        EXPECT_EQ(value("SELECT count(*) FROM t WHERE b = 'value 2999'"), "1");
        reopen();
        EXPECT_EQ(value("SELECT count(*) FROM t"), "3000");
        runAll({"DROP TABLE t"});
    }
    EXPECT_EQ(tableFiles(), vector<string>{});
}
//---------------------------------------------------------------------------
TEST_F(DroppedStorageTest, RolledBackCreationGivesBackFilesAndPages) {
    // A table created, filled and indexed in a block that rolls back leaves
    // no files and no pages behind, without waiting for a restart; its
    // name is free again
    for (auto& format : formats) {
        SCOPED_TRACE(format.name);
        uint64_t unitsBefore = unitsInUse();
        {
            Client client(*database);
            ASSERT_EQ(client.run("BEGIN"), "ok");
            ASSERT_EQ(client.run("CREATE TABLE t (a integer PRIMARY KEY, b text)" + string(format.options)), "ok");
            ASSERT_EQ(client.run("INSERT INTO t SELECT a, 'value ' || a FROM generate_series(1, 20000) a"), "ok");
            ASSERT_EQ(client.run("CREATE INDEX tb ON t (b)"), "ok");
            EXPECT_EQ(client.value("SELECT count(*) FROM t WHERE b = 'value 77'"), "1");
            EXPECT_EQ(hasDataFiles(), !format.pages);
            ASSERT_EQ(client.run("ROLLBACK"), "ok");
        }
        EXPECT_EQ(tableFiles(), vector<string>{});
        EXPECT_EQ(unitsInUse(), unitsBefore);
        EXPECT_EQ(Client(*database).run("SELECT * FROM t"), "error 42P01 relation \"t\" does not exist");
        createTable(format, 10);
        EXPECT_EQ(value("SELECT count(*) FROM t"), "10");
        runAll({"DROP TABLE t"});
        reopen();
        EXPECT_EQ(tableFiles(), vector<string>{});
        EXPECT_EQ(unitsInUse(), unitsBefore);
    }
    // So does an index of a committed table
    runAll({"INSERT INTO kept SELECT a FROM generate_series(2, 20000) a"});
    uint64_t unitsBefore = unitsInUse();
    {
        Client client(*database);
        ASSERT_EQ(client.run("BEGIN"), "ok");
        ASSERT_EQ(client.run("CREATE INDEX ka ON kept (a)"), "ok");
        EXPECT_GT(unitsInUse(), unitsBefore);
        ASSERT_EQ(client.run("ROLLBACK"), "ok");
    }
    EXPECT_EQ(unitsInUse(), unitsBefore);
    runAll({"CREATE INDEX ka ON kept (a)"});
    EXPECT_EQ(value("SELECT count(*) FROM kept WHERE a = 777"), "1");
}
//---------------------------------------------------------------------------
TEST_F(DroppedStorageTest, OlderSnapshotReadsUntilItEnds) {
    for (auto& format : formats) {
        SCOPED_TRACE(format.name);
        uint64_t unitsBefore = unitsInUse();
        createTable(format, 5000);
        // One reader read before the drop, one only begun
        Client reader(*database), begun(*database);
        ASSERT_EQ(reader.run("BEGIN"), "ok");
        ASSERT_EQ(reader.value("SELECT count(*) FROM t"), "5000");
        ASSERT_EQ(begun.run("BEGIN"), "ok");
        runAll({"DROP TABLE t"});
        // A newer transaction does not see the table; the older ones read it
        // through its files, pages and index as long as they run
        EXPECT_EQ(Client(*database).run("SELECT * FROM t"), "error 42P01 relation \"t\" does not exist");
        EXPECT_EQ(reader.value("SELECT b FROM t WHERE a = 4321"), "value 4321");
        EXPECT_EQ(begun.value("SELECT count(*) FROM t WHERE b = 'value 17'"), "1");
        ASSERT_EQ(reader.run("COMMIT"), "ok");
        EXPECT_EQ(begun.value("SELECT count(*) FROM t"), "5000");
        EXPECT_EQ(hasDataFiles(), !format.pages);
        EXPECT_GT(unitsInUse(), unitsBefore + (format.pages ? 5 : 1));
        // The last of them releases the storage when it ends
        ASSERT_EQ(begun.run("COMMIT"), "ok");
        EXPECT_EQ(tableFiles(), vector<string>{});
        EXPECT_EQ(unitsInUse(), unitsBefore);
    }
}
//---------------------------------------------------------------------------
TEST_F(DroppedStorageTest, PreparedStatementOfADroppedObjectIsAnalysedAgain) {
    // A statement whose plan was compiled while the object existed is
    // analysed again after the drop, before and after the storage went:
    // planned without the dropped index, failing for the dropped table
    runAll({"CREATE TABLE t (a integer, b text)", "INSERT INTO t SELECT a, 'v' || a FROM generate_series(1, 500) a", "CREATE INDEX ta ON t (a)", "CREATE TABLE u (a integer)", "INSERT INTO u VALUES (1), (2)"});
    Client client(*database), holder(*database);
    ASSERT_EQ(client.run("PREPARE byKey AS SELECT b FROM t WHERE a = 7"), "ok");
    ASSERT_EQ(client.run("PREPARE countU AS SELECT count(*) FROM u"), "ok");
    ASSERT_EQ(client.value("EXECUTE byKey"), "v7");
    ASSERT_EQ(client.value("EXECUTE countU"), "2");
    // The holder keeps the storage while the plans compile again
    ASSERT_EQ(holder.run("BEGIN"), "ok");
    ASSERT_EQ(holder.value("SELECT count(*) FROM u"), "2");
    runAll({"DROP INDEX ta", "DROP TABLE u"});
    auto expectAnalysedAgain = [&] {
        EXPECT_EQ(client.value("EXECUTE byKey"), "v7");
        EXPECT_EQ(client.value("EXECUTE countU"), "error 42P01 relation \"u\" does not exist");
    };
    expectAnalysedAgain();
    ASSERT_EQ(holder.run("COMMIT"), "ok");
    expectAnalysedAgain();
    ASSERT_EQ(client.run("PREPARE again AS SELECT b FROM t WHERE a = 7"), "ok");
    EXPECT_EQ(client.value("EXECUTE again"), "v7");
}
//---------------------------------------------------------------------------
TEST_F(DroppedStorageTest, DroppedIndexGivesBackItsPages) {
    runAll({"CREATE TABLE t (a integer, b text) WITH (storage = paged)", "INSERT INTO t SELECT a, 'v' || a FROM generate_series(1, 20000) a"});
    uint64_t unitsBefore = unitsInUse();
    runAll({"CREATE INDEX ta ON t (a)", "CREATE INDEX tb ON t (b)"});
    EXPECT_GT(unitsInUse(), unitsBefore);
    runAll({"DROP INDEX ta", "DROP INDEX tb"});
    EXPECT_EQ(unitsInUse(), unitsBefore);
    runAll({"INSERT INTO t VALUES (0, 'zero')"});
    EXPECT_EQ(value("SELECT b FROM t WHERE a = 0"), "zero");
    EXPECT_EQ(value("SELECT count(*) FROM t"), "20001");
}
//---------------------------------------------------------------------------
TEST_F(DroppedStorageTest, NewTablesReuseTheSpace) {
    // Rounds of create, fill and drop: the page file stops growing after the
    // first round, since each round reuses the pages the last one gave back
    vector<uint64_t> counters;
    for (unsigned round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        runAll({"CREATE TABLE p (a integer PRIMARY KEY, b text) WITH (storage = paged)", "INSERT INTO p SELECT a, 'row ' || a FROM generate_series(1, 20000) a",
                "CREATE TABLE o (a integer, b text) WITH (storage = paged_old)", "INSERT INTO o SELECT a, 'row ' || a FROM generate_series(1, 20000) a",
                "CREATE INDEX ob ON o (b)"});
        counters.push_back(pageCounter());
        runAll({"DROP TABLE p, o"});
    }
    for (unsigned round = 1; round < counters.size(); ++round) EXPECT_EQ(counters[round], counters[0]) << "round " << round;
}
//---------------------------------------------------------------------------
TEST_F(DroppedStorageTest, AnIndexMadeRightBeforeACrashStaysWithItsTable) {
    // The database file was written before the last CREATE INDEX listed its
    // index in its table, and the replay skips what the file holds: after
    // the crash the index was no longer maintained, and DROP TABLE left it
    // behind with its name taken
    runAll({"CREATE TABLE rr (k integer, x text) WITH (storage = paged)", "CREATE INDEX rrk ON rr (k)", "CREATE INDEX rrx ON rr (x)"});
    files().crash();
    recover();
    runAll({"INSERT INTO rr SELECT g, 'v' || g FROM generate_series(1, 20000) g"});
    EXPECT_EQ(value("SELECT count(*) FROM rr WHERE x = 'v77'"), "1");
    EXPECT_EQ(value("SELECT count(*) FROM rr WHERE x || '' = 'v77'"), "1");
    runAll({"DROP TABLE rr", "CREATE TABLE rr (k integer, x text) WITH (storage = paged)", "CREATE INDEX rrk ON rr (k)", "CREATE INDEX rrx ON rr (x)"});
}
//---------------------------------------------------------------------------
TEST_F(DroppedStorageTest, CrashBeforeTheReleaseLeavesNothingBehind) {
    // A reader holds the storage back when the crash comes right after the
    // drop's commit: the start releases it
    for (auto& format : formats) {
        SCOPED_TRACE(format.name);
        uint64_t unitsBefore = unitsInUse();
        createTable(format, 5000);
        {
            Client reader(*database);
            ASSERT_EQ(reader.run("BEGIN"), "ok");
            ASSERT_EQ(reader.value("SELECT count(*) FROM t"), "5000");
            runAll({"DROP TABLE t"});
            EXPECT_EQ(hasDataFiles(), !format.pages);
            EXPECT_GT(unitsInUse(), unitsBefore + (format.pages ? 5 : 1));
            EXPECT_TRUE(keepsLogic("t") && keepsLogic("tb"));
            files().crash();
            reader.abandoned = true;
        }
        recover();
        EXPECT_EQ(tableFiles(), vector<string>{});
        EXPECT_EQ(unitsInUse(), unitsBefore);
        EXPECT_FALSE(keepsLogic("t") || keepsLogic("tb"));
        EXPECT_EQ(Client(*database).run("SELECT * FROM t"), "error 42P01 relation \"t\" does not exist");
    }
}
//---------------------------------------------------------------------------
TEST_F(DroppedStorageTest, ReleaseCutShortFinishesAtTheNextStart) {
    // The release reads the pages it frees: a failing read cuts it short,
    // at another point in each case; a crash then loses what was not yet
    // durable, and the next start frees the rest of the pages
    unsigned cut = 0;
    for (uint64_t nth : {1, 2, 3, 5, 8, 13, 21, 34}) {
        SCOPED_TRACE("read " + to_string(nth));
        uint64_t unitsBefore = unitsInUse();
        runAll({"CREATE TABLE p (a integer PRIMARY KEY, b text) WITH (storage = paged)", "INSERT INTO p SELECT a, 'row ' || a FROM generate_series(1, 20000) a",
                "CREATE TABLE o (a integer, b text) WITH (storage = paged_old)", "INSERT INTO o SELECT a, 'row ' || a FROM generate_series(1, 20000) a"});
        // Nothing resident: the release reads every page it frees
        reopen();
        files().failCall(Call::Pread, nth, EIO);
        testing::internal::CaptureStderr();
        runAll({"DROP TABLE p, o"});
        string notes = testing::internal::GetCapturedStderr();
        bool released = unitsInUse() == unitsBefore;
        EXPECT_EQ(released, notes.find("unable to release") == string::npos) << notes;
        cut += !released;
        files().crash();
        recover();
        EXPECT_EQ(unitsInUse(), unitsBefore);
        EXPECT_EQ(value("SELECT count(*) FROM kept"), "1");
    }
    EXPECT_GE(cut, 4u);
}
//---------------------------------------------------------------------------
TEST_F(DroppedStorageTest, DropInTheTransactionThatWroteTheTable) {
    for (auto& format : formats) {
        SCOPED_TRACE(format.name);
        uint64_t unitsBefore = unitsInUse();
        runAll({"CREATE TABLE w (a integer, b text)" + string(format.options)});
        Client client(*database);
        for (const char* text : {"BEGIN", "INSERT INTO w SELECT a, 'w' || a FROM generate_series(1, 10000) a", "DROP TABLE w", "COMMIT"}) ASSERT_EQ(client.run(text), "ok") << text;
        EXPECT_EQ(tableFiles(), vector<string>{});
        EXPECT_EQ(unitsInUse(), unitsBefore);
    }
}
//---------------------------------------------------------------------------
TEST_F(DroppedStorageTest, StartRemovesTableFilesOfNoLiveTable) {
    // Table 1 lives; what a crash may leave behind of tables that are gone
    // goes, names of other kinds and shapes stay
    runAll({"CREATE TABLE t (a integer)", "INSERT INTO t VALUES (1)"});
    database.reset();
    const char* stray[] = {"db.0_7.data", "db.0_7s.data", "db.3_9.sample", "db.0_1.sample.4711", "db.0_8.sample.12345", "db.4_0.data"};
    const char* kept[] = {"db.0_1.data", "db.0_1s.data", "db.1_2.data", "db.0_1x.data", "db.0_.data", "db.x_1.data", "db.0_9.sample.tmp", "other.0_5.data"};
    for (const char* name : stray) test::writeDiskFile(directory.file(name), "left over");
    for (const char* name : {"db.1_2.data", "db.0_1x.data", "db.0_.data", "db.x_1.data", "db.0_9.sample.tmp", "other.0_5.data"}) test::writeDiskFile(directory.file(name), "not a table's");
    database = make_unique<Database>();
    ASSERT_TRUE(database->open(path()));
    for (const char* name : stray) EXPECT_FALSE(test::diskFileExists(directory.file(name))) << name;
    for (const char* name : kept) EXPECT_TRUE(test::diskFileExists(directory.file(name))) << name;
    EXPECT_EQ(value("SELECT count(*) FROM t"), "1");
}
//---------------------------------------------------------------------------
TEST_F(DroppedStorageTest, UndoneDropOfATableWithoutStorage) {
    // A paged table that never held a row has neither pages nor files: the
    // start does not open it as long as the unfinished drop stands, and
    // opens it once the undo brought it back
    runAll({"CREATE TABLE e (a integer) WITH (storage = paged)"});
    {
        Client dropper(*database);
        ASSERT_EQ(dropper.run("BEGIN"), "ok");
        ASSERT_EQ(dropper.run("DROP TABLE e"), "ok");
        EXPECT_EQ(tableFiles(), vector<string>{});
        files().crash();
        talvo::databasetest::forgetCatalogVersions(*database);
        dropper.abandoned = true;
    }
    recover();
    EXPECT_EQ(value("SELECT count(*) FROM e"), "0");
    runAll({"INSERT INTO e VALUES (1)"});
    EXPECT_EQ(value("SELECT count(*) FROM e"), "1");
}
//---------------------------------------------------------------------------
TEST(DroppedStorageInMemory, PagesGoBackToTheAllocator) {
    test::InMemoryDatabase database;
    uint64_t unitsBefore = 0;
    {
        Client client(database);
        // The kept table's index gives the segment directory its root page
        for (const char* text : {"CREATE TABLE kept (a integer PRIMARY KEY)", "INSERT INTO kept VALUES (1)"}) ASSERT_EQ(client.run(text), "ok") << text;
        unitsBefore = unitsInUse(database);
        for (const char* text : {"CREATE TABLE p (a integer PRIMARY KEY, b text) WITH (storage = paged)", "INSERT INTO p SELECT a, 'row ' || a FROM generate_series(1, 20000) a", "CREATE TABLE m (a integer)", "INSERT INTO m VALUES (1)"}) ASSERT_EQ(client.run(text), "ok") << text;
        EXPECT_GT(unitsInUse(database), unitsBefore);
        ASSERT_EQ(client.run("DROP TABLE p, m"), "ok");
    }
    EXPECT_EQ(unitsInUse(database), unitsBefore);
    shutdownScheduler();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
