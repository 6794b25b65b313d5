/*
 * Checks that SchemaAccess holds keep the catalog latch exactly as long as they should. The first
 * tests drive a bare latch with a null first argument, so only copying, moving, waiting and
 * exclusion matter. The SchemaChangeTest fixture then puts a log and a running transaction around
 * a database and follows a guard through commit, replay, persist and a dropped change. The last
 * test makes a commit fail on a file error. Several tests prove a release by simply taking the
 * latch again, so a leaked hold shows up as a hang rather than a failed check.
 */
#include "rts/database/DatabaseTestSupport.hpp"
#include "rts/transaction/LatchTestSupport.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/SchemaAccess.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace schemaaccesstest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Is the latch free?
bool isFree(SharedMutex& latch) {
    // An exclusive try succeeds only when there is neither a shared nor an exclusive hold. The
    // answer holds for that moment only, so the tests ask once their other threads are done.
    if (!latch.tryLock()) return false;
    latch.unlock();
    return true;
}
//---------------------------------------------------------------------------
TEST(SchemaAccessTest, SharedCopiesAndMovesHoldTheLatch) {
    CatalogLatch latch;
    {
        SchemaAccess::Shared first(nullptr, &latch);
        SchemaAccess::Shared copy(first);
        EXPECT_TRUE(copy.isHeld());
        SchemaAccess::Shared moved(std::move(first));
        // The moved-from access is read on purpose: a move hands the hold over and must leave the
        // source empty, or its destructor would release a second time.
        EXPECT_FALSE(first.isHeld());
        EXPECT_TRUE(moved.isHeld());
        SchemaAccess::Shared assigned;
        assigned = copy;
        // Self-assignment must neither drop the hold nor add one. The count so far is three: copy,
        // moved and assigned.
        assigned = assigned;
        // The target already has a hold, which it must give up before or while it takes the one of
        // assigned. Two holds remain, those of copy and moved.
        moved = std::move(assigned);
        EXPECT_FALSE(isFree(latch));
    }
    // All five accesses are destroyed by now. One hold released too few would make the exclusive
    // try fail here.
    EXPECT_TRUE(isFree(latch));
}
//---------------------------------------------------------------------------
/// A reader copies its access while a writer waits: the copy must not wait
/// behind the writer, which waits for the reader
TEST(SchemaAccessTest, CopyWhileAWriterWaits) {
    CatalogLatch latch;
    // On the heap, so that reset() can end this hold at a chosen point while the copy lives on.
    auto reader = make_unique<SchemaAccess::Shared>(nullptr, &latch);
    atomic<bool> written{false};
    thread writer([&] {
        SchemaAccess::Exclusive access(nullptr, &latch);
        written = true;
    });
    // The writer announces itself: new shared holds are refused
    while (latch.tryLockShared()) latch.unlockShared();
    SchemaAccess::Shared copy(*reader);
    EXPECT_FALSE(written.load());
    reader.reset();
    // The original hold is gone, so the copy alone now keeps the writer inside its constructor.
    EXPECT_FALSE(written.load());
    // Assigning an empty access drops the last shared hold. Without this step the join below would
    // never return.
    copy = SchemaAccess::Shared();
    writer.join();
    EXPECT_TRUE(written.load());
    EXPECT_TRUE(isFree(latch));
}
//---------------------------------------------------------------------------
TEST(SchemaAccessTest, ReadersAndWritersExclude) {
    // Each thread writes in every fourth round, 75 of 300, and reads in the other 225. Adding t
    // shifts the pattern, so that threads 0 and 4 start as writers while the others start as
    // readers.
    constexpr unsigned threads = 6, rounds = 300;
    CatalogLatch latch;
    ExclusionProbe probe;
    runOnThreads(threads, [&](unsigned t) {
        for (unsigned k = 0; k < rounds; ++k) {
            if ((k + t) % 4 == 0) {
                SchemaAccess::Exclusive access(nullptr, &latch);
                probe.exclusive();
            } else {
                SchemaAccess::Shared access(nullptr, &latch);
                SchemaAccess::Shared copy(access);
                probe.shared();
            }
        }
    });
    EXPECT_EQ(probe.violations.load(), 0u);
    EXPECT_TRUE(isFree(latch));
}
//---------------------------------------------------------------------------
/// Catalog changes of a transaction on a database with a log
class SchemaChangeTest : public ::testing::Test {
    protected:
    // Members are built in this order and destroyed in reverse: the directory exists before the
    // log whose path starts with its name, and the database before the log that asks it for a
    // client.
    unique_ptr<InMemoryDirectory> directory = InMemoryFileRegistry::addDirectory("talvoschematest");
    Database database{nullptr};
    unique_ptr<WriteAheadLog> log = make_unique<WriteAheadLog>(database.getLogClient(), "talvoschematest/db");
    unique_ptr<Transaction> transaction;
    unique_ptr<TransactionContextScope> scope;

    void SetUp() override {
        ASSERT_TRUE(log->create());
        log->startWriter();
        // The database gets a plain pointer, the fixture keeps ownership. This comes before the
        // transaction starts, so that its changes find the log.
        database.setLog(log.get());
        transaction = make_unique<Transaction>(&database);
        scope = make_unique<TransactionContextScope>(transaction.get());
        transaction->startStatement();
        transaction->ensureSchemaLock();
    }
    void TearDown() override {
        // The commit needs the log and the scope still in place. The scope goes before the
        // transaction it points to, and the log last.
        transaction->commitIfActive();
        scope.reset();
        transaction.reset();
        log.reset();
    }
};
//---------------------------------------------------------------------------
TEST_F(SchemaChangeTest, CommitLoggedStampsAndReleases) {
    vector<uint64_t> lsns;
    for (int k = 0; k < 2; ++k) {
        // The second round also proves the release: writeSchema() would wait here if the first
        // commit had kept the latch.
        SchemaAccess::Exclusive::Guard guard(database.writeSchema());
        EXPECT_TRUE(guard.isHeld());
        auto record = transaction->beginLogRecord(LogRecordKind::CreateSchema, 0);
        guard.commitLogged(record);
        EXPECT_FALSE(guard.isHeld());
        lsns.push_back(database.getCatalogLsn());
        EXPECT_NE(database.getCatalogFlushTicket(), 0u);
    }
    // Successive catalog records get strictly growing LSNs
    EXPECT_GT(lsns[1], lsns[0]);
    EXPECT_GT(lsns[0], 0u);
    SchemaAccess::Exclusive again = database.writeSchema();
    EXPECT_TRUE(again.isHeld());
}
//---------------------------------------------------------------------------
TEST_F(SchemaChangeTest, CatalogLsnStaysAboveTheLastOne) {
    // A catalog LSN far above what the thread's buffer assigned so far
    {
        SchemaAccess::Exclusive::Guard guard(database.writeSchema());
        guard.commitReplayed(5000);
    }
    EXPECT_EQ(database.getCatalogLsn(), 5000u);
    SchemaAccess::Exclusive::Guard guard(database.writeSchema());
    auto record = transaction->beginLogRecord(LogRecordKind::CreateSchema, 0);
    // The stamp is one above the last catalog LSN, 5000 + 1, however low the LSNs of the thread's
    // buffer still are. It is taken before finish() completes the record.
    EXPECT_EQ(SchemaAccess::stampCatalogLsn(guard, record), 5001u);
    EXPECT_EQ(database.getCatalogLsn(), 5001u);
    guard.commit(record.finish());
}
//---------------------------------------------------------------------------
TEST_F(SchemaChangeTest, PersistKeepsTheLatchAndAFailedChangeReleasesIt) {
    {
        SchemaAccess::Exclusive::Guard guard(database.writeSchema());
        guard.persist(7);
        EXPECT_TRUE(guard.isHeld());
        EXPECT_EQ(database.getCatalogFlushTicket(), 7u);
        // The change fails before its commit: the guard gives the latch back
    }
    // Taken on the same thread, so this would hang if the destructor of the uncommitted guard had
    // kept the latch.
    SchemaAccess::Shared reader = database.readSchema();
    EXPECT_TRUE(reader.isHeld());
    EXPECT_EQ(reader.getCatalog(), database.getCatalog());
}
//---------------------------------------------------------------------------
/// Catalog changes of a transaction on a database with files
using SchemaCommitTest = talvo::databasetest::DatabaseTest;
//---------------------------------------------------------------------------
TEST_F(SchemaCommitTest, FailedCommitReleasesTheLatch) {
    test::FaultInjectingFileSystem files;
    {
        SchemaAccess::Exclusive::Guard guard(database.writeSchema());
        // Armed after writeSchema(), so that the failure strikes inside the commit and not while
        // the latch is being taken.
        files.failCall(test::FaultInjectingFileSystem::Call::Openat, 1, EIO);
        expectRuntimeError([&] { guard.commit(0); }, "58030", "unable to write DB file");
        // Kept for the destructor, which ends the failed change
        EXPECT_TRUE(guard.isHeld());
    }
    // Waits forever when the latch stayed taken
    SchemaAccess::Exclusive again = database.writeSchema();
    EXPECT_TRUE(again.isHeld());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
