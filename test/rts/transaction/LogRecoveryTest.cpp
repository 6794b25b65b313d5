#include "RecoveryTestSupport.hpp"
#include "infra/osdep/FaultInjectingFileSystem.hpp"
#include "infra/osdep/FileTestSupport.hpp"
#include "rts/buffer/Checkpointer.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/LogPosition.hpp"
#include "rts/transaction/LogReader.hpp"
#include "rts/transaction/LoggedPageChange.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/TransactionManager.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace logrecoverytest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
using Call = FaultInjectingFileSystem::Call;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using Event = TestLogExtension::Event;
constexpr uint16_t logicalKind = static_cast<uint16_t>(LogRecordKind::ExtensionLogical);
constexpr uint16_t pageKind = static_cast<uint16_t>(LogRecordKind::ExtensionPage);
//---------------------------------------------------------------------------
/// A database on disk with the shared page of the items, under the fault
/// layer of the test, which crashes it: unsynced bytes are lost and the
/// process's objects are abandoned without any further write
class CrashableDatabase {
    /// The fault layer
    FaultInjectingFileSystem& calls;
    /// The files' directory
    TemporaryDirectory directory;

    public:
    /// The database path
    const string path = directory.file("db");
    /// The test extension
    TestLogExtension& extension;
    /// The database
    unique_ptr<Database> database;
    /// The shared page of the items
    PageId shared;
    /// Transactions left unfinished; they end with the database
    vector<unique_ptr<Transaction>> unfinished;

    /// Constructor; creates the database and its shared page
    CrashableDatabase(FaultInjectingFileSystem& calls, TestLogExtension& extension) : calls(calls), extension(extension), database(make_unique<Database>()) {
        database->create(path);
        shared = createSharedPage(*database, extension);
    }
    /// Destructor
    ~CrashableDatabase() { close(); }
    CrashableDatabase(const CrashableDatabase&) = delete;
    CrashableDatabase& operator=(const CrashableDatabase&) = delete;

    /// The log
    WriteAheadLog& log() { return *database->getLog(); }
    /// Closes the database cleanly
    void close() {
        unfinished.clear();
        database.reset();
        extension.forgetPages();
    }
    /// Closes and opens the database, which recovers it; the result of open
    bool reopen() {
        close();
        database = make_unique<Database>();
        return database->open(path);
    }
    /// Crashes: every unsynced byte is lost but the first kept of each
    /// file; the failing writes of the abandoned objects stay silent
    void crash(uint64_t kept = 0) {
        testing::internal::CaptureStderr();
        calls.crash(kept);
        unfinished.clear();
        database.reset();
        extension.forgetPages();
        calls.restart();
        testing::internal::GetCapturedStderr();
    }
    /// Writes item k in a transaction of its own and commits it; returns the item's page id
    PageId commitItem(uint64_t k) {
        Transaction transaction(database.get());
        TransactionContextScope scope(&transaction);
        transaction.beginBlock();
        PageId page = writeItem(*database, extension, shared, k);
        transaction.commitBlock();
        return page;
    }
    /// A new block transaction that is left unfinished
    Transaction& startUnfinished() {
        unfinished.push_back(make_unique<Transaction>(database.get()));
        unfinished.back()->beginBlock();
        return *unfinished.back();
    }
    /// Writes item k in a transaction that is left unfinished, its records
    /// durable; returns the item's page id
    PageId writeUnfinishedItem(uint64_t k) {
        Transaction& transaction = startUnfinished();
        TransactionContextScope scope(&transaction);
        PageId page = writeItem(*database, extension, shared, k);
        log().waitDurable(log().currentTicket());
        return page;
    }
    /// Writes every page: a full round of checkpoint passes
    void checkpoint() {
        auto& checkpointer = *database->getCheckpointer();
        checkpointer.setPauseLimit(1);
        checkpointer.requestPasses(checkpointer.getShardCount());
        checkpointer.waitUntilCaughtUp();
    }
    /// The records of the log, from its first file to its end
    vector<LoggedRecord> records() { return loggedRecords(path, logPosition(log().getFirstFileNumber(), 0), log().endPosition()); }
};
//---------------------------------------------------------------------------
/// Recovery tests: a fault layer for crashes and the test extension
class LogRecoveryTest : public ::testing::Test {
    protected:
    FaultInjectingFileSystem calls;
    TestExtensionScope scope;
    TestLogExtension& extension = *scope.extension;

    /// The undo events of the extension since the last call
    vector<Event> undoEvents() {
        auto events = extension.takeEvents();
        events.erase(remove_if(events.begin(), events.end(), [](auto& event) { return event.action != 'u'; }), events.end());
        return events;
    }
};
//---------------------------------------------------------------------------
TEST_F(LogRecoveryTest, CommittedSurviveAndUnfinishedAreUndone) {
    CrashableDatabase test(calls, extension);
    map<uint64_t, PageId> committed;
    for (uint64_t k = 1; k <= 3; ++k) committed[k] = test.commitItem(k);
    PageId undone = test.writeUnfinishedItem(4);
    uint64_t unfinishedId = test.unfinished.back()->getTransactionId();
    test.crash();
    extension.takeEvents();

    ASSERT_TRUE(test.reopen());
    // Newest first: the shared word, then the item's page
    auto events = undoEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].value, undone);
    EXPECT_EQ(events[1].value, 4u);
    EXPECT_EQ(expectItems(*test.database, extension, test.shared, 4, committed), committed);
    // The allocation of the undone item is given back, the others are kept
    EXPECT_EQ(freePages(*test.database), vector<PageId>{undone});
    EXPECT_GT(allocatorCounter(*test.database), undone >> 6);

    // The undo is logged: compensation records, then the abort record
    auto records = test.records();
    vector<LoggedRecord> ofUnfinished;
    for (auto& record : records)
        if (record.transactionId == unfinishedId) ofUnfinished.push_back(record);
    ASSERT_GE(ofUnfinished.size(), 5u);
    EXPECT_EQ(ofUnfinished.back().kind, static_cast<uint16_t>(LogRecordKind::Abort));
    EXPECT_NE(ofUnfinished[ofUnfinished.size() - 2].compensatedLsn, noLsn);
    // New transactions take ids above every logged one
    uint64_t highest = 0;
    for (auto& record : records) highest = max(highest, record.transactionId);
    EXPECT_GT(test.database->getTransactionManager().getNextTransactionId(), highest);

    // A second recovery finds the transaction aborted and undoes nothing
    test.crash();
    extension.takeEvents();
    ASSERT_TRUE(test.reopen());
    EXPECT_EQ(undoEvents(), vector<Event>{});
    EXPECT_EQ(expectItems(*test.database, extension, test.shared, 4, committed), committed);
    EXPECT_EQ(freePages(*test.database), vector<PageId>{undone});
}
//---------------------------------------------------------------------------
TEST_F(LogRecoveryTest, CleanCloseLeavesNothingToRecover) {
    CrashableDatabase test(calls, extension);
    map<uint64_t, PageId> committed{{1, test.commitItem(1)}};
    test.close();
    // The log ends at the start of a file that does not exist
    string control = readDiskFile(logControlFileName(test.path));
    ASSERT_EQ(control.size(), 16u);
    uint64_t end;
    memcpy(&end, control.data(), sizeof(end));
    EXPECT_EQ(logFileOffset(end), 0u);
    uint64_t number = logFileNumber(end);
    EXPECT_FALSE(diskFileExists(logFileName(test.path, number)));

    extension.takeEvents();
    ASSERT_TRUE(test.reopen());
    EXPECT_EQ(extension.takeEvents(), vector<Event>{});
    EXPECT_EQ(test.log().endPosition(), logPosition(number + 1, 0));
    EXPECT_EQ(test.log().getFirstFileNumber(), number + 1);
    EXPECT_FALSE(diskFileExists(logFileName(test.path, number)));
    EXPECT_TRUE(diskFileExists(logFileName(test.path, number + 1)));
    EXPECT_EQ(expectItems(*test.database, extension, test.shared, 1, committed), committed);
}
//---------------------------------------------------------------------------
TEST_F(LogRecoveryTest, WrittenPagesAreNotReplayed) {
    CrashableDatabase test(calls, extension);
    map<uint64_t, PageId> committed{{1, test.commitItem(1)}};
    test.checkpoint();
    committed[2] = test.commitItem(2);
    test.crash();
    extension.takeEvents();

    ASSERT_TRUE(test.reopen());
    // Only item 2's records lie above the page LSNs
    vector<uint64_t> replayed;
    for (auto& event : extension.takeEvents()) {
        EXPECT_EQ(event.action, 'r');
        replayed.push_back(event.value);
    }
    sort(replayed.begin(), replayed.end());
    EXPECT_EQ(replayed, (vector<uint64_t>{2, committed[2]}));
    EXPECT_EQ(expectItems(*test.database, extension, test.shared, 2, committed), committed);
}
//---------------------------------------------------------------------------
TEST_F(LogRecoveryTest, UndonePagedRelationChangeNeedsNoPage) {
    // The compensation record of a paged-relation change has no payload,
    // so no page id: it changes no page and recovery must not look for one
    CrashableDatabase test(calls, extension);
    map<uint64_t, PageId> committed{{1, test.commitItem(1)}};
    {
        Transaction transaction(test.database.get());
        TransactionContextScope scope(&transaction);
        transaction.beginBlock();
        WordPageOwner owner;
        ExclusiveGuard guard;
        fixExclusive(extension.reference(committed[1]), guard, &owner);
        auto writer = transaction.beginLogRecord(LogRecordKind::PagedRelationPage, sizeof(PageId));
        releaseLogged(guard, writer);
        transaction.rollbackBlock();
    }
    // Paged-relation changes are never replayed: their pages are written
    test.checkpoint();
    test.crash();
    ASSERT_TRUE(test.reopen());
    EXPECT_EQ(expectItems(*test.database, extension, test.shared, 1, committed), committed);
}
//---------------------------------------------------------------------------
TEST_F(LogRecoveryTest, LogicalRecordsAboveTheCatalogLsnOnly) {
    CrashableDatabase test(calls, extension);
    ASSERT_TRUE(test.reopen());
    uint64_t catalogLsn = test.database->getCatalogLsn();
    ASSERT_NE(catalogLsn, noLsn);
    {
        Transaction transaction(test.database.get());
        TransactionContextScope scope(&transaction);
        transaction.beginBlock();
        // The thread's buffer of the reopened log starts afresh
        ASSERT_EQ(TestLogExtension::writeLogical(1, catalogLsn), catalogLsn);
        TestLogExtension::writeLogical(2);
        transaction.commitBlock();
    }
    test.crash();
    extension.takeEvents();
    ASSERT_TRUE(test.reopen());
    vector<uint64_t> replayed;
    for (auto& event : extension.takeEvents())
        if (event.kind == logicalKind) replayed.push_back(event.value);
    EXPECT_EQ(replayed, vector<uint64_t>{2});
}
//---------------------------------------------------------------------------
TEST_F(LogRecoveryTest, PartsAreUndoneNewestFirst) {
    // Two thread parts at LSNs {1003, 1009} and {1005, 1007}
    constexpr uint64_t partLsns[2][2] = {{1003, 1009}, {1005, 1007}};
    CrashableDatabase test(calls, extension);
    Transaction& transaction = test.startUnfinished();
    uint32_t partIds[2];
    for (unsigned index = 0; index < 2; ++index)
        thread([&, index] {
            TransactionContextScope scope(&transaction);
            for (uint64_t lsn : partLsns[index]) EXPECT_EQ(TestLogExtension::writeLogical(lsn, lsn), lsn);
            partIds[index] = transaction.threadState().threadPartId;
        }).join();
    test.log().waitDurable(test.log().currentTicket());
    test.crash();
    extension.takeEvents();

    ASSERT_TRUE(test.reopen());
    vector<Event> expected{
        {'u', logicalKind, 1009, 1009, false, partIds[0]},
        {'u', logicalKind, 1007, 1007, false, partIds[1]},
        {'u', logicalKind, 1005, 1005, false, partIds[1]},
        {'u', logicalKind, 1003, 1003, false, partIds[0]},
    };
    EXPECT_EQ(undoEvents(), expected);
}
//---------------------------------------------------------------------------
TEST_F(LogRecoveryTest, PartlyRolledBackTransactionIsUndoneFromWhereItStopped) {
    CrashableDatabase test(calls, extension);
    Transaction& transaction = test.startUnfinished();
    {
        TransactionContextScope scope(&transaction);
        vector<uint64_t> lsns;
        for (uint64_t value = 1; value <= 4; ++value) lsns.push_back(TestLogExtension::writeLogical(value));
        // A rollback undid the two last records, then the process died
        transaction.setLastLsn(lsns.back());
        for (uint64_t index : {3, 2}) {
            LogRecordHeader header{LogRecordHeader::normalFormat, logicalKind, transaction.threadState().threadPartId, transaction.getTransactionId(), lsns[index], LogRecordHeader::size + 8};
            uint64_t value = index + 1;
            WriteAheadLog::undo(reinterpret_cast<const char*>(&value), sizeof(value), header);
        }
    }
    test.log().waitDurable(test.log().currentTicket());
    ASSERT_EQ(undoEvents().size(), 2u);
    test.crash();
    extension.takeEvents();

    ASSERT_TRUE(test.reopen());
    vector<uint64_t> undone;
    for (auto& event : undoEvents()) undone.push_back(event.value);
    EXPECT_EQ(undone, (vector<uint64_t>{2, 1}));
}
//---------------------------------------------------------------------------
TEST_F(LogRecoveryTest, RecordOfUnknownKindFailsTheRecovery) {
    CrashableDatabase test(calls, extension);
    {
        Transaction transaction(test.database.get());
        TransactionContextScope scope(&transaction);
        transaction.beginBlock();
        auto writer = transaction.beginLogRecord(static_cast<LogRecordKind>(99), 0);
        writer.assignLsn(noLsn);
        writer.finish();
        transaction.commitBlock();
    }
    LogReader reader(test.path, logPosition(test.log().getFirstFileNumber(), 0), test.log().endPosition());
    LogRecordView record;
    while (reader.next(record) && record.header.kind != 99) {
    }
    ASSERT_EQ(record.header.kind, 99);
    string expected = "log record of unknown kind 99 in " + logFileName(test.path, record.fileNumber) + " at offset " + to_string(record.offset);
    test.crash();
    extension.takeEvents();
    try {
        test.reopen();
        ADD_FAILURE() << "recovered";
    } catch (const RuntimeException& error) {
        EXPECT_EQ(error.sqlState(), "XX000");
        EXPECT_EQ(error.what(), expected);
    }
    // Nothing was replayed
    EXPECT_EQ(extension.takeEvents(), vector<Event>{});
}
//---------------------------------------------------------------------------
TEST_F(LogRecoveryTest, DamagedRecordLengthEndsTheRecovery) {
    // A length of 0, one below the header, one that runs past the file:
    // the recovery stops at the record with an error, before replaying
    // anything, never looping or reading past the file
    for (uint64_t length : {uint64_t(0), LogRecordHeader::size - 1, uint64_t(1) << 40}) {
        SCOPED_TRACE(length);
        CrashableDatabase test(calls, extension);
        test.commitItem(1);
        test.commitItem(2);
        LogReader reader(test.path, logPosition(test.log().getFirstFileNumber(), 0), test.log().endPosition());
        LogRecordView record, last;
        while (reader.next(record))
            if (record.header.kind == pageKind) last = record;
        string file = logFileName(test.path, last.fileNumber);
        uint64_t offset = last.offset;
        test.crash();
        extension.takeEvents();
        {
            FILE* log = fopen(file.c_str(), "r+b");
            ASSERT_TRUE(log);
            ASSERT_EQ(fseek(log, long(offset + offsetof(LogRecordHeader, length)), SEEK_SET), 0);
            ASSERT_EQ(fwrite(&length, sizeof(length), 1, log), 1u);
            fclose(log);
        }
        try {
            test.reopen();
            ADD_FAILURE() << "recovered";
        } catch (const RuntimeException& error) {
            EXPECT_EQ(error.sqlState(), "XX000");
            EXPECT_EQ(error.what(), "damaged log record in " + file + " at offset " + to_string(offset));
        }
        EXPECT_EQ(extension.takeEvents(), vector<Event>{});
    }
}
//---------------------------------------------------------------------------
TEST_F(LogRecoveryTest, MissingLogFilesFailTheOpen) {
    enum class Removed { FirstLogFile, EndLogFile, ControlFile };
    struct Case {
        const char* name;
        Removed removed;
    };
    Case cases[] = {{"first of two log files", Removed::FirstLogFile}, {"log file of the end position", Removed::EndLogFile}, {"control file", Removed::ControlFile}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        CrashableDatabase test(calls, extension);
        test.commitItem(1);
        if (c.removed == Removed::FirstLogFile) {
            // A checkpoint cycle continues the log in a second file; the
            // first stays for the transaction that began in it
            test.writeUnfinishedItem(2);
            test.checkpoint();
            test.commitItem(3);
            ASSERT_LT(test.log().getFirstFileNumber(), logFileNumber(test.log().endPosition()));
        }
        string removed;
        switch (c.removed) {
            case Removed::FirstLogFile: removed = logFileName(test.path, test.log().getFirstFileNumber()); break;
            case Removed::EndLogFile: removed = logFileName(test.path, logFileNumber(test.log().endPosition())); break;
            case Removed::ControlFile: removed = logControlFileName(test.path); break;
        }
        test.crash();
        ASSERT_EQ(remove(removed.c_str()), 0);
        extension.takeEvents();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(test.reopen());
        testing::internal::GetCapturedStderr();
        // Nothing was replayed
        EXPECT_EQ(extension.takeEvents(), vector<Event>{});
    }
}
//---------------------------------------------------------------------------
TEST_F(LogRecoveryTest, RepeatedCrashesReplayOnlyTheLogOfTheLastRun) {
    // Each recovery continues the log in a new file and ends with a
    // checkpoint: the files before it go, and a crash right after the
    // recovery replays nothing, however many runs came before
    CrashableDatabase test(calls, extension);
    map<uint64_t, PageId> committed;
    vector<PageId> undone;
    for (uint64_t round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        committed[2 * round + 1] = test.commitItem(2 * round + 1);
        undone.push_back(test.writeUnfinishedItem(2 * round + 2));
        uint64_t endFile = logFileNumber(test.log().endPosition());
        test.crash();
        ASSERT_TRUE(test.reopen());
        EXPECT_EQ(logFileNumber(test.log().endPosition()), endFile + 1);
        EXPECT_EQ(test.log().getFirstFileNumber(), endFile + 1);
        for (uint64_t number = 0; number <= endFile; ++number) EXPECT_FALSE(diskFileExists(logFileName(test.path, number))) << "file " << number;
        EXPECT_EQ(expectItems(*test.database, extension, test.shared, 2 * round + 2, committed), committed);
        EXPECT_EQ(freePages(*test.database), undone);

        test.crash();
        extension.takeEvents();
        ASSERT_TRUE(test.reopen());
        EXPECT_EQ(extension.takeEvents(), vector<Event>{});
        EXPECT_EQ(test.log().getFirstFileNumber(), logFileNumber(test.log().endPosition()));
    }
    EXPECT_EQ(expectItems(*test.database, extension, test.shared, 8, committed), committed);
    EXPECT_EQ(freePages(*test.database), undone);
}
//---------------------------------------------------------------------------
TEST_F(LogRecoveryTest, FailedCallAtEveryPointLosesNoCommit) {
    struct Case {
        const char* name;
        Call call;
        /// Bytes a failing write writes first
        uint64_t tornBytes;
        /// Unsynced bytes of each file that survive the crash
        uint64_t kept;
    };
    Case cases[] = {
        {"torn log write", Call::Pwrite, 40, ~uint64_t(0)},
        {"failed sync, unsynced bytes lost", Call::Fdatasync, 0, 0},
        {"failed sync, a torn prefix survives", Call::Fdatasync, 0, 100},
        {"failed control-file update", Call::Pwritev, 0, ~uint64_t(0)},
    };
    constexpr uint64_t items = 7;
    for (auto& c : cases) {
        for (uint64_t nth = 1; nth <= 6; ++nth) {
            SCOPED_TRACE(string(c.name) + ", call " + to_string(nth));
            CrashableDatabase test(calls, extension);
            map<uint64_t, PageId> committed{{1, test.commitItem(1)}};
            PageId undone = test.writeUnfinishedItem(2);
            calls.failCall(c.call, nth, EIO, c.tornBytes);
            testing::internal::CaptureStderr();
            for (uint64_t k = 3; k <= items; ++k) {
                try {
                    committed[k] = test.commitItem(k);
                } catch (const RuntimeException& error) {
                    EXPECT_EQ(error.sqlState(), "58030");
                    break;
                }
            }
            testing::internal::GetCapturedStderr();
            test.crash(c.kept);

            ASSERT_TRUE(test.reopen());
            auto whole = expectItems(*test.database, extension, test.shared, items, committed);
            EXPECT_FALSE(whole.contains(2));
            // The torn tail was cut: the log reads back whole
            EXPECT_NO_THROW(test.records());
            // Pages of whole items are never free; the undone allocation is
            auto free = freePages(*test.database);
            for (auto& [k, page] : whole) EXPECT_FALSE(binary_search(free.begin(), free.end(), page)) << "item " << k;
            EXPECT_TRUE(binary_search(free.begin(), free.end(), undone));
            EXPECT_EQ(adjacent_find(free.begin(), free.end()), free.end());
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(LogRecoveryTest, CrashDuringRecoveryIsRecovered) {
    for (uint64_t nth = 1; nth <= 4; ++nth) {
        SCOPED_TRACE(nth);
        CrashableDatabase test(calls, extension);
        map<uint64_t, PageId> committed{{1, test.commitItem(1)}};
        PageId undone = test.writeUnfinishedItem(2);
        test.crash();
        // The recovery fails somewhere, then the process dies
        calls.failCall(Call::Fdatasync, nth, EIO);
        testing::internal::CaptureStderr();
        try {
            test.reopen();
        } catch (const RuntimeException&) {
        }
        testing::internal::GetCapturedStderr();
        test.crash();

        ASSERT_TRUE(test.reopen());
        EXPECT_EQ(expectItems(*test.database, extension, test.shared, 2, committed), committed);
        EXPECT_EQ(freePages(*test.database), vector<PageId>{undone});
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
