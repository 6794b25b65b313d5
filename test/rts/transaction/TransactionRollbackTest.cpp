#include "LogTestSupport.hpp"
#include "RecoveryTestSupport.hpp"
#include "TransactionTestSupport.hpp"
#include "infra/osdep/FileTestSupport.hpp"
#include "infra/parallel/ParallelTestSupport.hpp"
#include "rts/buffer/BufferTestSupport.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/LogPosition.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace transactionrollbacktest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using Event = TestLogExtension::Event;
constexpr uint16_t logicalKind = static_cast<uint16_t>(LogRecordKind::ExtensionLogical);
//---------------------------------------------------------------------------
/// The two ways of reading a transaction's records back
enum class Path { Rings, Files };
/// The paths with their names
constexpr pair<Path, const char*> paths[] = {{Path::Rings, "rings"}, {Path::Files, "files"}};
//---------------------------------------------------------------------------
/// Rollbacks on a database whose log lies in memory, with the test extension
class TransactionRollbackTest : public ::testing::Test {
    protected:
    TestExtensionScope extension;
    TestDatabase test{"talvorollbacktest"};

    /// Undoes a transaction's records along a path, with its lastLsn raised
    /// to the highest of its parts first as its rollback does. The
    /// transaction stays registered; its destruction unregisters it.
    void undoAlong(Transaction& transaction, Path path) {
        uint64_t highest = transaction.getLastLsn();
        transaction.forEachThreadState([&](TransactionThreadState& part) { highest = max(highest, part.lastLsn); });
        transaction.setLastLsn(highest);
        if (path == Path::Rings)
            ASSERT_TRUE(WriteAheadLog::rollbackFromBuffers(transaction));
        else
            WriteAheadLog::rollbackFromFiles(transaction);
    }
    /// The durable records from a position on
    vector<LoggedRecord> recordsFrom(uint64_t position) {
        test.log->waitDurable(test.log->currentTicket());
        return loggedRecords(test.log->getPath(), position, test.log->endPosition());
    }
    /// The values of the undo events in order
    vector<uint64_t> undoneValues() {
        vector<uint64_t> result;
        for (auto& event : extension.extension->takeEvents()) {
            EXPECT_EQ(event.action, 'u');
            result.push_back(event.value);
        }
        return result;
    }
};
//---------------------------------------------------------------------------
TEST_F(TransactionRollbackTest, ThreePartsAreUndoneInOneDescendingOrder) {
    // Three worker threads with records at LSNs {2, 10}, {3, 9} and {5, 7};
    // they stay alive until the undo is done, so their rings stay usable
    constexpr uint64_t partLsns[3][2] = {{2, 10}, {3, 9}, {5, 7}};
    for (auto [path, name] : paths) {
        SCOPED_TRACE(name);
        Transaction transaction(&test.database);
        transaction.beginBlock();
        uint64_t start = transaction.getLogStartPosition();
        uint32_t partIds[3];
        latch written(3), undone(1);
        vector<thread> workers;
        for (unsigned index = 0; index < 3; ++index)
            workers.emplace_back([&, index] {
                {
                    TransactionContextScope scope(&transaction);
                    for (uint64_t lsn : partLsns[index]) EXPECT_EQ(TestLogExtension::writeLogical(lsn, lsn), lsn);
                    partIds[index] = transaction.threadState().threadPartId;
                }
                written.count_down();
                undone.wait();
            });
        written.wait();
        undoAlong(transaction, path);
        undone.count_down();
        for (auto& worker : workers) worker.join();

        vector<Event> expected;
        for (uint64_t lsn : {10, 9, 7, 5, 3, 2}) {
            unsigned part = 0;
            while (partLsns[part][0] != lsn && partLsns[part][1] != lsn) ++part;
            expected.push_back({'u', logicalKind, lsn, lsn, false, partIds[part]});
        }
        EXPECT_EQ(extension.extension->takeEvents(), expected);
        // A compensation record follows for each undone record, in its
        // thread part, on the transaction's chain above every record
        vector<LoggedRecord> compensations;
        for (auto& record : recordsFrom(start))
            if (record.compensatedLsn != noLsn) compensations.push_back(record);
        ASSERT_EQ(compensations.size(), expected.size());
        uint64_t previous = 10;
        for (size_t index = 0; index < expected.size(); ++index) {
            EXPECT_EQ(compensations[index].compensatedLsn, expected[index].lsn);
            EXPECT_EQ(compensations[index].threadPartId, expected[index].threadPartId);
            EXPECT_GT(compensations[index].lsn, previous);
            previous = compensations[index].lsn;
        }
        EXPECT_EQ(transaction.getLastLsn(), previous);
    }
}
//---------------------------------------------------------------------------
TEST_F(TransactionRollbackTest, LaterTransactionsOnTheSameThreadAreSkipped) {
    for (auto [path, name] : paths) {
        SCOPED_TRACE(name);
        Transaction first(&test.database), second(&test.database);
        first.beginBlock();
        second.beginBlock();
        for (uint64_t value : {1, 2, 3, 4}) {
            TransactionContextScope scope(value % 2 ? &first : &second);
            TestLogExtension::writeLogical(value);
        }
        undoAlong(first, path);
        EXPECT_EQ(undoneValues(), (vector<uint64_t>{3, 1}));
        // The first one's compensation records lie in the second one's range
        // now; they are skipped in turn
        TransactionContextScope scope(&second);
        second.rollbackBlock();
        EXPECT_EQ(undoneValues(), (vector<uint64_t>{4, 2}));
    }
}
//---------------------------------------------------------------------------
TEST_F(TransactionRollbackTest, RingsThatLostRecordsLeaveTheUndoToTheFiles) {
    constexpr uint64_t megabyte = 1 << 20;
    struct Case {
        const char* name;
        /// Payload lengths of the records
        vector<uint64_t> lengths;
        /// Written by a worker thread that exits before the rollback
        bool exitedWorker;
    };
    Case cases[] = {
        {"record in a private block", {8, 9 * megabyte, 8}, false},
        {"ring wrapped over the first records", {3 * megabyte, 3 * megabyte, 3 * megabyte}, false},
        {"thread exited, its buffer freed", {8, 8}, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Transaction transaction(&test.database);
        TransactionContextScope scope(&transaction);
        transaction.beginBlock();
        auto writeAll = [&] {
            TransactionContextScope workerScope(&transaction);
            for (size_t index = 0; index < c.lengths.size(); ++index) TestLogExtension::writeLogical(index + 1, noLsn, c.lengths[index]);
        };
        if (c.exitedWorker) {
            thread(writeAll).join();
            // The next cycle writes the orphaned buffer's bytes and frees it
            test.log->waitDurable(test.log->currentTicket());
            test.log->waitDurable(test.log->currentTicket());
        } else {
            writeAll();
        }
        EXPECT_FALSE(WriteAheadLog::rollbackFromBuffers(transaction));
        EXPECT_EQ(undoneValues(), vector<uint64_t>{});
        transaction.rollbackBlock();
        vector<uint64_t> expected;
        for (size_t index = c.lengths.size(); index > 0; --index) expected.push_back(index);
        EXPECT_EQ(undoneValues(), expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(TransactionRollbackTest, RollbackWritesCompensationsThenTheAbortRecord) {
    Transaction transaction(&test.database, nullptr, true);
    TransactionContextScope scope(&transaction);
    transaction.beginBlock();
    uint64_t start = transaction.getLogStartPosition(), id = transaction.getTransactionId();
    uint64_t first = TestLogExtension::writeLogical(1);
    uint64_t second;
    {
        // A paged-relation change: its undo only logs that it was undone
        auto writer = transaction.beginLogRecord(LogRecordKind::PagedRelationPage, sizeof(PageId));
        memset(writer.payload(), 0, sizeof(PageId));
        second = writer.assignLsn(noLsn);
        writer.finish();
    }
    // The last record is a bare header, which ends the ring range exactly
    uint64_t third = TestLogExtension::writeLogical(3, noLsn, 0);
    transaction.abortStatement();
    EXPECT_EQ(transaction.getState(), TransactionState::Aborted);
    EXPECT_FALSE(transaction.isRegistered());
    EXPECT_EQ(undoneValues(), (vector<uint64_t>{0, 1}));
    constexpr uint16_t paged = static_cast<uint16_t>(LogRecordKind::PagedRelationPage);
    vector<LoggedRecord> expected{
        {logicalKind, id, 0, first, noLsn},
        {paged, id, 0, second, noLsn},
        {logicalKind, id, 0, third, noLsn},
        {logicalKind, id, 0, third + 1, third},
        {paged, id, 0, third + 2, second},
        {logicalKind, id, 0, third + 3, first},
        {static_cast<uint16_t>(LogRecordKind::Abort), id, 0, third + 4, noLsn},
    };
    EXPECT_EQ(recordsFrom(start), expected);
    // The paged-relation compensation carries no payload
    test.log->waitDurable(test.log->currentTicket());
    auto logged = readLog(*test.log);
    EXPECT_EQ(logged[logged.size() - 3].payload, "");
}
//---------------------------------------------------------------------------
TEST_F(TransactionRollbackTest, FailedUndoEndsTheProcess) {
    // A half-undone transaction must not stay registered for its session's
    // next statement to commit: the process ends and recovery undoes the rest
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (auto [path, name] : paths) {
        SCOPED_TRACE(name);
        Transaction transaction(&test.database);
        TransactionContextScope scope(&transaction);
        transaction.beginBlock();
        // A record larger than a ring goes to a private buffer: the files path
        TestLogExtension::writeLogical(1, noLsn, path == Path::Files ? 9 << 20 : 8);
        {
            // A statement record whose payload its undo cannot read
            auto writer = transaction.beginLogRecord(LogRecordKind::CreateTable, 0);
            writer.assignLsn(noLsn);
            writer.finish();
        }
        EXPECT_EXIT(transaction.abortStatement(), testing::ExitedWithCode(1), "fatal error: unable to undo transaction: malformed payload of log record kind 4\n$");
    }
}
//---------------------------------------------------------------------------
TEST_F(TransactionRollbackTest, UndoAndReplayByKind) {
    // Every failure is XX000; null: the case does not apply or succeeds
    constexpr const char* beginCommitAbort = "cannot undo transaction begin/commit/abort";
    constexpr const char* inconsistent = "database is in an inconsistent state";
    struct Case {
        uint16_t kind;
        const char* undo;
        const char* redoLogical;
        const char* redoPage;
    };
    Case cases[] = {
        {0, beginCommitAbort, nullptr, inconsistent},
        {2, beginCommitAbort, nullptr, inconsistent},
        {3, beginCommitAbort, nullptr, inconsistent},
        {4, "malformed payload of log record kind 4", "malformed payload of log record kind 4", nullptr},
        {16, "malformed payload of log record kind 16", "malformed payload of log record kind 16", nullptr},
        {13, nullptr, nullptr, inconsistent},
        {14, inconsistent, nullptr, inconsistent},
        {15, beginCommitAbort, nullptr, nullptr},
        {20, beginCommitAbort, nullptr, nullptr},
        {21, beginCommitAbort, nullptr, nullptr},
        {22, beginCommitAbort, "log record of kind 22 without its epoch", nullptr},
        {99, beginCommitAbort, "replay of log record kind 99 is not available", inconsistent},
        {0x7ffe, inconsistent, inconsistent, nullptr},
        {0x7fff, inconsistent, nullptr, inconsistent},
    };
    // Without an extension its kinds cannot have been written
    auto installed = LogExtension::install(nullptr);
    Transaction transaction(&test.database, nullptr, RecoveredTransactionId{TransactionManager::firstTransactionId});
    TransactionContextScope scope(&transaction);
    for (auto& c : cases) {
        SCOPED_TRACE(c.kind);
        LogRecordHeader header{LogRecordHeader::normalFormat, c.kind, 1, transaction.getTransactionId(), 5, LogRecordHeader::size};
        const char payload[8] = {};
        if (c.undo) talvo::test::expectRuntimeError([&] { WriteAheadLog::undo(payload, 0, header); }, "XX000", c.undo);
        if (c.redoLogical) talvo::test::expectRuntimeError([&] { WriteAheadLog::redoLogical(payload, 0, header); }, "XX000", c.redoLogical);
        ExclusiveGuard none;
        if (c.redoPage) talvo::test::expectRuntimeError([&] { WriteAheadLog::redo(payload, sizeof(payload), none, header); }, "XX000", c.redoPage);
    }
    LogExtension::install(std::move(installed));
}
//---------------------------------------------------------------------------
/// A database whose log lies on disk
class DiskLogTest : public ::testing::Test {
    protected:
    TemporaryDirectory directory;
    Database database{nullptr};
    WriteAheadLog log{database.getLogClient(), directory.file("db")};

    void SetUp() override {
        ASSERT_TRUE(log.create());
        log.startWriter();
        database.setLog(&log);
    }
    /// Removes every log file
    void removeLogFiles() {
        log.waitDurable(log.currentTicket());
        for (uint64_t number = 0; number <= logFileNumber(log.endPosition()); ++number) remove(log.fileName(number).c_str());
    }
};
//---------------------------------------------------------------------------
TEST_F(DiskLogTest, TransactionThatLoggedNothingReadsNothing) {
    // A version but no record: the rollback asks the log, which reads nothing
    Transaction transaction(&database);
    TransactionContextScope scope(&transaction);
    transaction.beginBlock();
    transaction.ensureVersionAllocator();
    transaction.createVersion(8);
    removeLogFiles();
    transaction.rollbackBlock();
    EXPECT_EQ(transaction.getState(), TransactionState::Idle);
    EXPECT_FALSE(transaction.isRegistered());
}
//---------------------------------------------------------------------------
TEST_F(DiskLogTest, UnreadableLogEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TestExtensionScope extension;
    Transaction transaction(&database);
    TransactionContextScope scope(&transaction);
    transaction.beginBlock();
    transaction.setLastLsn(TestLogExtension::writeLogical(1));
    removeLogFiles();
    EXPECT_EXIT(WriteAheadLog::rollbackFromFiles(transaction), testing::ExitedWithCode(1), "fatal error: unable to read log for transaction rollback\n$");
}
//---------------------------------------------------------------------------
/// A database on disk whose pool has sixteen 64 KiB frames, with pages that
/// one transaction changes while another thread takes every frame
class FrameShortageTest : public ::testing::Test {
    protected:
    ScopedSetting pool{"buffersize", "1M"};
    TestExtensionScope scope;
    TestLogExtension& extension = *scope.extension;
    TemporaryDirectory directory;
    Database database;
    /// The changed page, then the pages that take the frames
    vector<PageId> pages;
    /// Counted down to let the holder release its frames
    latch release{1};
    /// Counted down by the holder once it holds every frame it could get
    latch held{1};
    /// The holder thread
    thread holder;

    void SetUp() override {
        database.create(directory.file("db"));
        Transaction transaction(&database);
        TransactionContextScope context(&transaction);
        transaction.beginBlock();
        for (uint64_t index = 0; index < 40; ++index) {
            pages.push_back(database.allocatePageId(0));
            extension.setWord(pages.back(), 1, index, true);
        }
        transaction.commitBlock();
    }
    void TearDown() override {
        release.count_down();
        if (holder.joinable()) holder.join();
        extension.forgetPages();
    }
    /// Starts a thread that latches the other pages until the pool has no
    /// frame left, which evicts the changed page, and keeps them until
    /// release
    void takeEveryFrame() {
        holder = thread([this] {
            Transaction reader(&database);
            TransactionContextScope context(&reader);
            vector<ExclusiveGuard> guards(pages.size());
            try {
                for (size_t index = 1; index < pages.size(); ++index) extension.latchPage(pages[index], guards[index]);
                ADD_FAILURE() << "the pool held every page";
            } catch (const RuntimeException&) {
            }
            held.count_down();
            release.wait();
        });
        held.wait();
    }
};
//---------------------------------------------------------------------------
TEST_F(FrameShortageTest, UndoWaitsForAFrameOtherThreadsHold) {
    Transaction transaction(&database);
    TransactionContextScope context(&transaction);
    transaction.beginBlock();
    uint64_t start = transaction.getLogStartPosition(), id = transaction.getTransactionId();
    extension.setWord(pages[0], 2, 42);
    takeEveryFrame();
    thread releaser([this] {
        this_thread::sleep_for(200ms);
        release.count_down();
    });
    transaction.rollbackBlock();
    releaser.join();
    EXPECT_FALSE(transaction.isRegistered());
    EXPECT_EQ(extension.readWord(pages[0], 2), 0u);
    EXPECT_EQ(extension.readWord(pages[0], 1), 0u);
    // The undo was tried until the page got a frame; one compensation record
    unsigned attempts = 0;
    for (auto& event : extension.takeEvents()) attempts += event.action == 'u';
    EXPECT_GT(attempts, 1u);
    WriteAheadLog& log = *database.getLog();
    log.waitDurable(log.currentTicket());
    unsigned compensations = 0;
    for (auto& record : loggedRecords(log.getPath(), start, log.endPosition())) compensations += record.transactionId == id && record.compensatedLsn != noLsn;
    EXPECT_EQ(compensations, 1u);
}
//---------------------------------------------------------------------------
TEST_F(FrameShortageTest, UndoThatNeverGetsAFrameEndsTheProcess) {
    // The wait is bounded: the process ends and recovery undoes the rest
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Transaction transaction(&database);
    TransactionContextScope context(&transaction);
    transaction.beginBlock();
    extension.setWord(pages[0], 2, 42);
    takeEveryFrame();
    EXPECT_EXIT(transaction.rollbackBlock(), testing::ExitedWithCode(1), "fatal error: unable to undo transaction: unable to allocate page\n$");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
