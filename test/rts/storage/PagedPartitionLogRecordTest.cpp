#include "rts/storage/PagedPartitionLogRecord.hpp"
#include "rts/database/DatabaseTestSupport.hpp"
#include "rts/statement/CatalogStatementTestSupport.hpp"
#include "rts/storage/PagedPage.hpp"
#include "rts/storage/PagedWriteTestSupport.hpp"
#include "rts/storage/PartitionedRelation.hpp"
#include "rts/storage/RelationPagedPartition.hpp"
#include "rts/storage/RelationPagedPartitionWrite.hpp"
#include "rts/transaction/LogPosition.hpp"
#include "rts/transaction/LogReader.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/LoggedPageChange.hpp"
#include "rts/transaction/PageVersions.hpp"
#include "rts/transaction/VersionChain.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <map>
#include <thread>
#include <chrono>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace pagedpartitionlogrecordtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using talvo::test::expectRuntimeError;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A payload of a record type and relation word with bytes behind the
/// header: a u64 at offset 16 and one at offset 20 when the length allows
string payloadOf(uint32_t type, uint32_t relationWord, uint64_t length = 64, uint64_t at16 = 0, uint64_t at20 = 0)
// Page id 0
{
    string payload(length, '\0');
    memcpy(payload.data() + PagedPartitionLogRecord::wordOffset, &relationWord, 4);
    memcpy(payload.data() + PagedPartitionLogRecord::typeOffset, &type, 4);
    if (length >= 24) memcpy(payload.data() + 16, &at16, 8);
    if (length >= 28 && at20) memcpy(payload.data() + 20, &at20, 8);
    return payload;
}
//---------------------------------------------------------------------------
/// A record with a u32 behind the header, to exercise the shared header code
class ProbeRecord : public PagedPartitionLogRecord {
    public:
    /// The value
    uint32_t value = 0;

    /// Creates the record in the writer
    ProbeRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& guard, uint32_t value, LogRecordWriter& writer) : PagedPartitionLogRecord(target, guard, PagedPartitionRecordType::LeafCompact, headerLength + 4, writer), value(value) { memcpy(written + headerLength, &value, 4); }
    /// Decodes the record
    ProbeRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout) : PagedPartitionLogRecord(payload, length, headerLength + 4, layout) { memcpy(&value, payload + headerLength, 4); }
};
//---------------------------------------------------------------------------
/// A database with its transaction and a leaf-sized page
class PagedPartitionLogRecordTest : public databasetest::DatabaseTest {
    protected:
    /// The layout of the probe records
    PagedTupleLayout layout;
    /// A page
    ExclusiveGuard page;

    void SetUp() override {
        DatabaseTest::SetUp();
        SystemTransaction system;
        auto changed = database.allocateLoggedPage(page, newReference(), &PagedPartitionPageKind::instance, 0);
        changed.releaseModified(system.commit());
    }
    void TearDown() override {
        page.release();
        DatabaseTest::TearDown();
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionLogRecordTest, RedoIgnoresTypesFromThirty) {
    vector<std::byte> before(page.getPage(), page.getPage() + PagedPage::pageSizeOfClass(0));
    for (uint32_t type : {30u, 31u, 0xffffffffu}) {
        // The table is unknown: an ignored type must not even look it up
        auto payload = payloadOf(type, PagedPartitionLogTarget::makeRelationWord(77, 2));
        PagedPartitionLogRecord::redo(payload.data(), payload.size(), page, {});
        EXPECT_TRUE(equal(before.begin(), before.end(), page.getPage())) << type;
    }
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionLogRecordTest, OnlyTupleRecordsCanBeUndone) {
    vector<uint32_t> undoable{7, 8, 12, 22, 23, 24};
    for (uint32_t type = 0; type < 32; ++type) {
        bool expected = find(undoable.begin(), undoable.end(), type) != undoable.end();
        EXPECT_EQ(PagedPartitionLogRecord::isUndoable(type), expected) << type;
        if (expected) continue;
        auto payload = payloadOf(type, PagedPartitionLogTarget::makeRelationWord(77, 2));
        expectRuntimeError([&] { PagedPartitionLogRecord::undo(payload.data(), payload.size(), {}); }, "XX000", "cannot undo redo-only action");
    }
    using enum PagedPartitionRecordType;
    vector<pair<uint32_t, PagedPartitionRecordType>> pairs{{7, TupleUnmarkInEpoch}, {8, TupleRevokeEpochInsert}, {12, TupleRevokeBatch}, {22, TupleUnmark}, {23, TupleRevokeInsert}, {24, TupleRestoreValues}};
    for (auto [type, compensation] : pairs) EXPECT_EQ(PagedPartitionLogRecord::compensationOf(type), compensation) << type;
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionLogRecordTest, UndoFindsTheTupleIdOfEachType) {
    constexpr uint64_t flags = PagedPage::insertedInEpochBit | PagedPage::markedBit;
    struct Case {
        uint32_t type;
        uint64_t at16, at20;
        uint64_t tid;
    };
    Case cases[] = {
        {7, 41, 0, 41},
        {22, 42, 0, 42},
        {12, 43, 0, 43},
        // The slot word of the image, without its flags
        {8, 44 | flags, 0, 44},
        {23, 45 | flags, 0, 45},
        {24, 0, 46, 46},
    };
    for (auto& c : cases) {
        auto payload = payloadOf(c.type, 0, 64, c.at16, c.at20);
        EXPECT_EQ(PagedPartitionLogRecord::undoneTupleId(payload.data(), payload.size()), c.tid) << c.type;
    }
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionLogRecordTest, PayloadsTooShortAreRefused) {
    constexpr const char* inconsistent = "database is in an inconsistent state";
    uint32_t word = PagedPartitionLogTarget::makeRelationWord(77, 2);
    for (uint64_t length : {0u, 8u, 15u}) {
        auto payload = payloadOf(9, word, length);
        expectRuntimeError([&] { PagedPartitionLogRecord::redo(payload.data(), payload.size(), page, {}); }, "XX000", inconsistent);
        expectRuntimeError([&] { PagedPartitionLogRecord::undo(payload.data(), payload.size(), {}); }, "XX000", inconsistent);
    }
    // The tuple id must lie inside the payload
    struct Case {
        uint32_t type;
        uint64_t length;
    };
    for (auto c : {Case{22, 23}, Case{23, 16}, Case{12, 20}, Case{24, 27}}) {
        auto payload = payloadOf(c.type, word, c.length);
        expectRuntimeError([&] { PagedPartitionLogRecord::undo(payload.data(), payload.size(), {}); }, "XX000", inconsistent);
    }
    // A decoded record checks its own minimum length
    auto payload = payloadOf(9, word, 19);
    expectRuntimeError([&] { ProbeRecord(payload.data(), payload.size(), layout); }, "XX000", inconsistent);
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionLogRecordTest, RecordsOfUnknownTablesAreRefused) {
    auto payload = payloadOf(9, PagedPartitionLogTarget::makeRelationWord(77, 2));
    expectRuntimeError([&] { PagedPartitionLogRecord::redo(payload.data(), payload.size(), page, {}); }, "XX000", "log record of unknown paged table 77");
    payload = payloadOf(22, PagedPartitionLogTarget::makeRelationWord(78, 2), 24, 5);
    expectRuntimeError([&] { PagedPartitionLogRecord::undo(payload.data(), payload.size(), {}); }, "XX000", "log record of unknown paged table 78");
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionLogRecordTest, HeaderNamesPageTableAndPartition) {
    // The last partition of the last table number: every bit of the word
    PagedPartitionLogTarget target{&layout, PagedPartitionLogTarget::makeRelationWord(4194303, 1023)};
    EXPECT_EQ(target.relationWord, 0xffffffffu);
    EXPECT_EQ(target.tableNumber(), 4194303u);
    EXPECT_EQ(target.partitionNumber(), 1023u);
    EXPECT_EQ(PagedPartitionLogTarget::makeRelationWord(5, 3), (3u << 22) | 5u);

    auto writer = currentTransaction()->beginLogRecord(LogRecordKind::PagedPartitionPage, 0);
    ProbeRecord created(target, page, 0xabcd, writer);
    string payload(writer.payload(), created.length);
    logPageChange(page, writer);
    writer.finish();
    ASSERT_EQ(payload.size(), 20u);
    uint64_t pageId;
    memcpy(&pageId, payload.data(), 8);
    EXPECT_EQ(pageId, page.getFrame()->pageId.load());
    EXPECT_EQ(PagedPartitionLogRecord::relationWordOf(payload.data()), 0xffffffffu);
    EXPECT_EQ(PagedPartitionLogRecord::typeOf(payload.data()), 9u);

    ProbeRecord decoded(payload.data(), payload.size(), layout);
    EXPECT_EQ(decoded.pageId, pageId);
    EXPECT_EQ(decoded.word, 0xffffffffu);
    EXPECT_EQ(decoded.recordType, PagedPartitionRecordType::LeafCompact);
    EXPECT_EQ(decoded.value, 0xabcdu);
    EXPECT_EQ(decoded.target().tableNumber(), 4194303u);
}
//---------------------------------------------------------------------------
/// A paged table t (a integer not null, b bigint, c text) of a database on
/// disk, written through its partition in transactions of the test
class PagedPartitionUndoTest : public ::testing::Test {
    protected:
    /// The pool size
    databasetest::SmallPool pool;
    /// The files
    test::TemporaryDirectory directory;
    /// The database
    Database database;
    /// The table's id
    TableObjectId tableId;

    void SetUp() override {
        database.create(directory.file("db"));
        talvo::statementtest::Connection connection(database);
        ASSERT_EQ(connection.run("CREATE TABLE t (a integer not null, b bigint, c text) WITH (storage = paged)"), "ok");
        ASSERT_EQ(connection.lookup("t", tableId), 1u);
    }
    /// The partition
    RelationPagedPartition* partition() { return PartitionedRelation::lookupOrCreatePartition(static_cast<PartitionedRelation*>(database.lookupStorage(tableId.value)), 0); }
    /// Inserts a row in the current transaction
    uint64_t insert(int32_t a) {
        pagedwritetest::TestTuple tuple(a, int64_t(a) * 10, "a string long enough to leave the slot " + to_string(a));
        return RelationPagedPartition::insertTuple(partition(), tuple.data(), nullptr, false);
    }
    /// Deletes a row in the current transaction
    void remove(uint64_t tid) {
        RelationPagedPartition::DeleteLocalState state;
        RelationPagedPartition::DeleteLocalState::init(&state);
        RelationPagedPartition::deleteTuple(partition(), tid, &state, false);
        RelationPagedPartition::finishDeleteTuple(partition(), &state);
        RelationPagedPartition::DeleteLocalState::destroy(&state);
    }
    /// Sets a of a row in the current transaction
    void update(uint64_t tid, int32_t a) {
        auto delta = pagedwritetest::testDelta(a, nullopt);
        RelationPagedPartition::updateTuple(partition(), tid, delta.descriptor.data(), delta.data.data());
    }
    /// The kind byte of the newest version of a tuple, or -1 without one
    int newestVersionKind(uint64_t tid) {
        DescentPath path;
        ExclusiveGuard leaf = partition()->descendExclusive(tid, path, true);
        int kind = -1;
        if (PageVersions* versions = leaf.getVersions())
            if (VersionChain* chain = versions->find(tid))
                if (VersionRecord* first = chain->first()) kind = first->payload()[0];
        leaf.release();
        return kind;
    }
    /// What a walk over the leaves from tid 0 to the end finds
    struct LeafCounts {
        /// The leaves
        uint64_t leaves = 0;
        /// Those whose frames carry a version table
        uint64_t withVersions = 0;
        /// Their slots that are neither marked nor removed
        uint64_t liveSlots = 0;
    };
    /// Walks the leaves by descents in the current transaction
    LeafCounts walkLeaves() {
        LeafCounts result;
        uint64_t end = partition()->lastTidPlusOne();
        for (uint64_t tid = 0; tid < end;) {
            DescentPath path;
            SharedGuard leaf = partition()->descendShared(tid, path, true);
            const PagedLeafHeader& header = PagedPage::leafHeader(leaf.getPage());
            ++result.leaves;
            result.withVersions += leaf.getFrame()->versions != nullptr;
            result.liveSlots += header.count - header.markedCount - header.removedCount;
            tid = header.node.highTid;
            leaf.release();
        }
        return result;
    }
    /// Walks the leaves in a new transaction
    LeafCounts countLeaves() {
        LeafCounts result;
        databasetest::inTransaction(database, [&] { result = walkLeaves(); });
        return result;
    }
    /// The leaves once maintenance had its chance: a walk retires the
    /// emptied chains, a later one frees them
    LeafCounts settledLeaves() {
        // On a loaded machine what a rollback left may be freed a little
        // later than the second walk: walk again a while as long as a
        // version table is left
        LeafCounts counts;
        for (int attempt = 0; attempt < 200; ++attempt) {
            databasetest::inTransaction(database, [&] {});
            countLeaves();
            databasetest::inTransaction(database, [&] {});
            counts = countLeaves();
            if (!counts.withVersions) break;
            this_thread::sleep_for(chrono::milliseconds(10));
        }
        return counts;
    }
    /// The leaves that carry a version table
    uint64_t leavesWithVersions() { return countLeaves().withVersions; }
    /// The records of kind 14 of the log by LSN
    map<uint64_t, LogRecordView> pagedRecords() {
        WriteAheadLog& log = *database.getLog();
        log.waitDurable(log.currentTicket());
        reader = make_unique<LogReader>(log.getPath(), logPosition(log.getFirstFileNumber(), 0), log.endPosition());
        map<uint64_t, LogRecordView> records;
        LogRecordView record;
        while (reader->next(record))
            if (record.header.recordKind() == LogRecordKind::PagedPartitionPage) records[record.header.lsn] = record;
        return records;
    }
    /// The reader of pagedRecords, which keeps the files mapped
    unique_ptr<LogReader> reader;
};
//---------------------------------------------------------------------------
TEST_F(PagedPartitionUndoTest, UndoMarksTheUndoneVersionsIgnoredAndCompensatesEachRecord) {
    vector<uint64_t> tids;
    databasetest::inTransaction(database, [&] {
        for (int32_t a = 0; a < 6; ++a) tids.push_back(insert(a));
    });
    Transaction transaction(&database);
    TransactionContextScope scope(&transaction);
    transaction.beginBlock();
    remove(tids[1]);
    update(tids[2], 200);
    tids.push_back(insert(6));
    EXPECT_EQ(newestVersionKind(tids[1]), 1);
    EXPECT_EQ(newestVersionKind(tids[2]), 2);
    EXPECT_EQ(newestVersionKind(tids[6]), 0);
    // Undone newest first, as the rollback does, while the transaction runs
    auto records = pagedRecords();
    vector<uint64_t> undone;
    for (auto entry = records.rbegin(); entry != records.rend(); ++entry) {
        auto& record = entry->second;
        if (record.header.transactionId != transaction.getTransactionId() || !PagedPartitionLogRecord::isUndoable(PagedPartitionLogRecord::typeOf(record.payload()))) continue;
        PagedPartitionLogRecord::undo(record.payload(), record.payloadLength(), record.header);
        undone.push_back(record.header.lsn);
    }
    ASSERT_EQ(undone.size(), 3u);
    // Deletes and updates taken back: their versions are ignored from now
    // on; the insert taken back loses its chain, the slot is removed
    EXPECT_EQ(newestVersionKind(tids[1]), 3);
    EXPECT_EQ(newestVersionKind(tids[2]), 3);
    EXPECT_EQ(newestVersionKind(tids[6]), -1);
    // Each record has one compensation record with the wide header naming
    // it, written by the same transaction, with the payload header of every
    // record
    records = pagedRecords();
    map<uint32_t, uint32_t> compensations;
    for (auto& [lsn, record] : records) {
        if (record.header.transactionId != transaction.getTransactionId() || !record.header.isCompensation()) continue;
        auto compensated = records.find(record.compensatedLsn());
        ASSERT_NE(compensated, records.end());
        EXPECT_NE(find(undone.begin(), undone.end(), compensated->first), undone.end());
        ASSERT_GE(record.payloadLength(), PagedPartitionLogRecord::headerLength);
        uint32_t type = PagedPartitionLogRecord::typeOf(compensated->second.payload());
        EXPECT_EQ(uint32_t(PagedPartitionLogRecord::compensationOf(type)), PagedPartitionLogRecord::typeOf(record.payload()));
        EXPECT_EQ(PagedPartitionLogRecord::relationWordOf(record.payload()), PagedPartitionLogRecord::relationWordOf(compensated->second.payload()));
        ++compensations[type];
    }
    EXPECT_EQ(compensations, (map<uint32_t, uint32_t>{{22, 1}, {23, 1}, {24, 1}}));
    // The transaction ends without commit or rollback, as at a crash
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionUndoTest, RollbackOfInsertsLeavesNoVersionTables) {
    // Inserts over several leaves, some updated and deleted again, and two
    // committed rows before them deleted and updated by the same
    // transaction: after the rollback only the leaf of the committed rows
    // keeps a table, for the chains of their rolled-back changes
    vector<uint64_t> committed;
    databasetest::inTransaction(database, [&] {
        committed.push_back(insert(-1));
        committed.push_back(insert(-2));
    });
    {
        Transaction transaction(&database);
        TransactionContextScope scope(&transaction);
        transaction.beginBlock();
        remove(committed[0]);
        update(committed[1], -20);
        for (int32_t a = 0; a < 3000; ++a) {
            uint64_t tid = insert(a);
            if (a % 7 == 0) update(tid, a + 1);
            if (a % 11 == 0) remove(tid);
        }
        ASSERT_GT(partition()->lastTidPlusOne(), 3000u);
        transaction.rollbackBlock();
    }
    EXPECT_LE(leavesWithVersions(), 1u);
    // Maintenance disposes of that one once the transactions that could
    // hold its cells have ended
    EXPECT_EQ(settledLeaves().withVersions, 0u);
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionUndoTest, RollbackOfALoadFoldsItsLeavesAway) {
    // A committed row, then a load over several leaves rolled back: the
    // emptied leaves merge into their left neighbours during the undo, up
    // to the first one, which keeps the committed row
    databasetest::inTransaction(database, [&] { insert(-1); });
    uint64_t before = countLeaves().leaves;
    uint64_t loaded = 0;
    {
        Transaction transaction(&database);
        TransactionContextScope scope(&transaction);
        transaction.beginBlock();
        for (int32_t a = 0; a < 5000; ++a) insert(a);
        loaded = walkLeaves().leaves;
        transaction.rollbackBlock();
    }
    EXPECT_GE(loaded, before + 4);
    LeafCounts after = countLeaves();
    EXPECT_LE(after.leaves, before + 1);
    EXPECT_EQ(after.liveSlots, 1u);
    // The partition takes new rows as before
    databasetest::inTransaction(database, [&] {
        for (int32_t a = 0; a < 100; ++a) insert(a);
    });
    EXPECT_EQ(countLeaves().liveSlots, 101u);
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionUndoTest, RepeatedWorkAndItsUndoEndWhereTheyStarted) {
    // 10,000 blocks, each inserting rows and changing committed ones, all
    // rolled back: the leaves and their version tables end as they began
    vector<uint64_t> committed;
    databasetest::inTransaction(database, [&] {
        for (int32_t a = 0; a < 50; ++a) committed.push_back(insert(a));
    });
    LeafCounts before = settledLeaves();
    for (unsigned round = 0; round < 10000; ++round) {
        Transaction transaction(&database);
        TransactionContextScope scope(&transaction);
        transaction.beginBlock();
        uint64_t tid = insert(int32_t(round));
        insert(int32_t(round) + 1);
        update(tid, -1);
        remove(committed[round % committed.size()]);
        update(committed[(round + 1) % committed.size()], int32_t(round));
        transaction.rollbackBlock();
    }
    LeafCounts after = settledLeaves();
    EXPECT_LE(after.leaves, before.leaves + 1);
    EXPECT_EQ(after.withVersions, before.withVersions);
    EXPECT_EQ(after.liveSlots, 50u);
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionUndoTest, UndoWhileReplayingLeavesVersionsAlone) {
    uint64_t tid = 0;
    databasetest::inTransaction(database, [&] { tid = insert(1); });
    Transaction transaction(&database);
    TransactionContextScope scope(&transaction);
    transaction.beginBlock();
    remove(tid);
    auto records = pagedRecords();
    auto mark = find_if(records.rbegin(), records.rend(), [&](auto& entry) { return entry.second.header.transactionId == transaction.getTransactionId(); });
    ASSERT_NE(mark, records.rend());
    ASSERT_EQ(PagedPartitionLogRecord::typeOf(mark->second.payload()), 22u);
    // Recovery undoes with the log replaying: no version is looked at
    database.getLog()->setReplaying(true);
    PagedPartitionLogRecord::undo(mark->second.payload(), mark->second.payloadLength(), mark->second.header);
    database.getLog()->setReplaying(false);
    EXPECT_EQ(newestVersionKind(tid), 1);
    // The transaction ends without commit or rollback, as at a crash
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
