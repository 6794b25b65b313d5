#include "infra/osdep/ChildProcessTestSupport.hpp"
#include "infra/osdep/FaultInjectingFileSystem.hpp"
#include "infra/osdep/FileTestSupport.hpp"
#include "rts/buffer/BufferManagerV.hpp"
#include "rts/buffer/Checkpointer.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/DatabaseTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/statement/CatalogStatementTestSupport.hpp"
#include "rts/storage/PagedPage.hpp"
#include "rts/storage/PagedTupleLayout.hpp"
#include "rts/storage/PagedWriteTestSupport.hpp"
#include "rts/storage/PartitionedRelation.hpp"
#include "rts/storage/RelationPagedPartition.hpp"
#include "rts/storage/RelationPagedPartitionReader.hpp"
#include "rts/storage/RelationPagedPartitionWrite.hpp"
#include "rts/transaction/CrashTestSupport.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationpagedpartitioncrashtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::statementtest;
using namespace talvo::pagedwritetest;
using Call = talvo::test::FaultInjectingFileSystem::Call;
using talvo::test::CrashWriter;
using talvo::test::runCrashStep;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The rows of a partition by tuple id
using Rows = map<uint64_t, TestValues>;
//---------------------------------------------------------------------------
/// Inserts a row in the current transaction; returns its tuple id
uint64_t insertRow(RelationPagedPartition* partition, const TestValues& values) {
    TestTuple tuple(values.a, values.b, values.c);
    return RelationPagedPartition::insertTuple(partition, tuple.data(), nullptr, false);
}
//---------------------------------------------------------------------------
/// Deletes a row in the current transaction
void removeRow(RelationPagedPartition* partition, uint64_t tid) {
    RelationPagedPartition::DeleteLocalState state;
    RelationPagedPartition::DeleteLocalState::init(&state);
    struct Destroy {
        RelationPagedPartition::DeleteLocalState* state;
        ~Destroy() { RelationPagedPartition::DeleteLocalState::destroy(state); }
    } destroy{&state};
    RelationPagedPartition::deleteTuple(partition, tid, &state, false);
    RelationPagedPartition::finishDeleteTuple(partition, &state);
}
//---------------------------------------------------------------------------
/// Sets a and b of a row in place in the current transaction
void updateRow(RelationPagedPartition* partition, uint64_t tid, int32_t a, optional<int64_t> b) {
    TestDelta delta = testDelta(a, optional<optional<int64_t>>(b));
    RelationPagedPartition::updateTuple(partition, tid, delta.descriptor.data(), delta.data.data());
}
//---------------------------------------------------------------------------
/// The rows the current transaction sees, read by a plain scan
Rows readPartition(RelationPagedPartition* scanned) {
    Rows rows;
    const PagedTupleLayout& layout = *scanned->layout;
    vector<byte> memory(readerStateSize(layout, false) + alignof(max_align_t));
    void* aligned = memory.data();
    size_t space = memory.size();
    auto* state = static_cast<RelationPagedPartition::ReaderLocalState*>(align(alignof(max_align_t), readerStateSize(layout, false), aligned, space));
    RelationPagedPartition::ReaderLocalState::init(state, false);
    RelationPagedPartition::ReaderLocalState::setupMorsel(state, scanned, 0, scanned->lastTidPlusOne());
    while (RelationPagedPartition::ReaderLocalState::next(state)) {
        const auto& access = state->access;
        for (uint32_t position = state->scanStartOffset; position < state->scanEndOffset; ++position) {
            auto column = [&](uint32_t offset, uint32_t width) { return access.tupleData + uint64_t(access.capacity) * (8 + offset) + uint64_t(position) * width; };
            uint64_t word;
            memcpy(&word, access.tupleData + uint64_t(position) * 8, 8);
            TestValues values{};
            memcpy(&values.a, column(0, 4), 4);
            uint8_t nulls = static_cast<uint8_t>(*column(layout.nullOffset, layout.nullBytes));
            if (!(nulls & 1)) {
                int64_t b;
                memcpy(&b, column(4, 8), 8);
                values.b = b;
            }
            if (!(nulls & 2)) {
                const byte* value = column(12, 16);
                uint32_t length;
                memcpy(&length, value, 4);
                if (length <= PagedTupleLayout::inlineStringLength) {
                    values.c = string(reinterpret_cast<const char*>(value + 4), length);
                } else {
                    uint64_t offset;
                    memcpy(&offset, value + 8, 8);
                    values.c = string(reinterpret_cast<const char*>(access.pageData + offset), length);
                }
            }
            EXPECT_TRUE(rows.emplace(word & PagedPage::tidMask, values).second) << "tuple " << (word & PagedPage::tidMask) << " delivered twice";
        }
    }
    RelationPagedPartition::ReaderLocalState::destroy(state);
    return rows;
}
//---------------------------------------------------------------------------
/// The variable that makes the kill test's child run: "path|report fd|lifeline fd"
constexpr const char* pagedKillChildVariable = "TALVO_PAGED_KILL_CHILD";
/// The child's test
constexpr const char* pagedKillChildTest = "RelationPagedPartitionKillTest.ChildProcess";
/// The rounds of one child, each tried once and rolled back, then committed
constexpr unsigned pagedKillRounds = 5;
/// The rows a round inserts
constexpr int32_t pagedKillRows = 150;
//---------------------------------------------------------------------------
/// The values of row i of round k: a = k x 1000 + i, b = k or, once round
/// k + 1 updated every third row, -(k + 1); round k + 2 deletes the odd rows
TestValues killRowValues(int32_t k, int32_t i, int32_t rounds) {
    TestValues values{k * 1000 + i, (i % 3 == 0 && k + 1 < rounds) ? -(k + 1) : k, {}};
    if (i % 4 == 0) {
        values.c = "a row long enough to keep its string out of the slot " + to_string(values.a);
    } else {
        values.c = "r" + to_string(values.a);
    }
    return values;
}
/// The rows after a number of committed rounds, by a
map<int32_t, TestValues> killRowsAfter(int32_t rounds) {
    map<int32_t, TestValues> rows;
    for (int32_t k = 0; k < rounds; ++k)
        for (int32_t i = 0; i < pagedKillRows; ++i)
            if (i % 2 == 0 || k + 2 >= rounds) rows[k * 1000 + i] = killRowValues(k, i, rounds);
    return rows;
}
/// The rows of a partition by a
map<int32_t, TestValues> rowsByA(const Rows& rows) {
    map<int32_t, TestValues> result;
    for (auto& [tid, values] : rows) EXPECT_TRUE(result.emplace(values.a, values).second) << "a = " << values.a << " twice";
    return result;
}
/// The committed rounds the rows show: the round of the largest a, plus 1
int32_t killRoundsOf(const Rows& rows) {
    int32_t rounds = 0;
    for (auto& [tid, values] : rows) rounds = max(rounds, values.a / 1000 + 1);
    return rounds;
}
/// Runs round k in the current transaction: its inserts, the updates of
/// round k - 1's rows and the deletes of round k - 2's
void runKillRound(RelationPagedPartition* partition, int32_t k) {
    Rows rows = readPartition(partition);
    for (int32_t i = 0; i < pagedKillRows; ++i) {
        TestValues values = killRowValues(k, i, k + 1);
        insertRow(partition, values);
    }
    for (auto& [tid, values] : rows) {
        int32_t round = values.a / 1000, i = values.a % 1000;
        if (round == k - 1 && i % 3 == 0) updateRow(partition, tid, values.a, -k);
        if (round == k - 2 && i % 2 == 1) removeRow(partition, tid);
    }
}
//---------------------------------------------------------------------------
/// What a kill test's child reports through its pipe
struct KillReport {
    /// 'S' started, 'O' database opened (count: its committed rounds), 'C'
    /// a round committed (count: rounds so far), 'D' done
    uint64_t tag = 0;
    /// The round count the report is about
    uint64_t count = 0;
};
//---------------------------------------------------------------------------
/// The child: opens (recovers) the database, runs rounds, each first rolled
/// back and then committed, reporting each commit once it returned, and
/// waits until it is killed or its parent has gone
[[noreturn]] void runKillChild(const string& path, int reportFd, int lifelineFd) {
    auto report = [&](KillReport r) {
        if (write(reportFd, &r, sizeof(r)) != sizeof(r)) _exit(3);
    };
    report({'S'});
    Database database;
    if (!database.open(path)) _exit(4);
    TableObjectId tableId;
    if (Connection(database).lookup("t", tableId) != 1) _exit(5);
    RelationPagedPartition* partition = PartitionedRelation::lookupOrCreatePartition(static_cast<PartitionedRelation*>(database.lookupStorage(tableId.value)), 0);
    Transaction transaction(&database);
    TransactionContextScope scope(&transaction);
    transaction.beginBlock();
    int32_t k = killRoundsOf(readPartition(partition));
    transaction.commitBlock();
    report({'O', uint64_t(k)});
    for (unsigned round = 0; round < pagedKillRounds; ++round, ++k) {
        transaction.beginBlock();
        runKillRound(partition, k);
        transaction.rollbackBlock();
        transaction.beginBlock();
        runKillRound(partition, k);
        transaction.commitBlock();
        report({'C', uint64_t(k + 1)});
    }
    report({'D', uint64_t(k)});
    talvo::test::awaitLifelineAndExit(lifelineFd);
}
//---------------------------------------------------------------------------
/// What recovery must show: the committed rows, and the rows as they are
/// with the changes of a commit that failed, which come back whole or not at all
struct Expected {
    /// The committed rows
    Rows committed;
    /// The committed rows with the failed commit's changes, when one failed
    optional<Rows> inDoubt;
};
//---------------------------------------------------------------------------
/// A database with a paged table t (a integer not null, b bigint, c text)
/// whose tuples the tests write through the partition's run-time functions,
/// crashed through the fault-injecting file layer and recovered. Pages reach
/// the page file by the checkpointer, at its pace and when a test asks for
/// a checkpoint; recovery redoes and undoes the rest.
class RelationPagedPartitionCrash : public ::testing::Test {
    protected:
    /// The pool size
    databasetest::SmallPool pool;
    /// The directory of the file set; a new one for every database
    unique_ptr<test::TemporaryDirectory> directory;
    /// The database
    unique_ptr<Database> database;
    /// The table's id
    TableObjectId tableId;
    /// The source of the rows' values and of the mix
    mt19937_64 random;
    /// The next value of attribute a
    int32_t nextA = 1;

    /// The path of the database
    string path() const { return directory->file("db"); }

    /// Creates a new database with the table
    void createDatabase() {
        database.reset();
        directory = make_unique<test::TemporaryDirectory>();
        database = make_unique<Database>();
        database->create(path());
        Connection connection(*database);
        ASSERT_EQ(connection.run("CREATE TABLE t (a integer not null, b bigint, c text) WITH (storage = paged)"), "ok");
        ASSERT_EQ(connection.lookup("t", tableId), 1u);
        const PagedTupleLayout& layout = *relation()->tupleLayout;
        // The tuples of the write tests' support
        ASSERT_EQ(layout.attributes.size(), 3u);
        ASSERT_EQ(layout.attributes[2].offset, 12u);
        ASSERT_EQ(layout.nullOffset, 28u);
    }
    /// The run-time relation
    PartitionedRelation* relation() { return static_cast<PartitionedRelation*>(database->lookupStorage(tableId.value)); }
    /// Its partition
    RelationPagedPartition* partition() { return PartitionedRelation::lookupOrCreatePartition(relation(), 0); }

    /// Inserts a row in the current transaction; returns its tuple id
    uint64_t insert(const TestValues& values) { return insertRow(partition(), values); }
    /// Deletes a row in the current transaction
    void remove(uint64_t tid) { removeRow(partition(), tid); }
    /// Sets a and b of a row in place in the current transaction
    void update(uint64_t tid, int32_t a, optional<int64_t> b) { updateRow(partition(), tid, a, b); }
    /// The rows the current transaction sees
    Rows visibleRows() { return readPartition(partition()); }

    /// New values: a counts up, b and c are random, c short, long or NULL
    TestValues newValues() {
        TestValues values{nextA++, {}, {}};
        if (random() % 4) values.b = int64_t(random() % 1000000) - 500000;
        switch (random() % 4) {
            case 0: break;
            case 1: values.c = "s" + to_string(values.a); break;
            default: values.c = "a long string value of row " + to_string(values.a) + string(random() % 200, 'x'); break;
        }
        return values;
    }
    /// A random row of a set, or none
    optional<uint64_t> pick(const Rows& rows, const set<uint64_t>& excluded) {
        vector<uint64_t> candidates;
        for (auto& [tid, values] : rows)
            if (!excluded.contains(tid)) candidates.push_back(tid);
        if (candidates.empty()) return nullopt;
        return candidates[random() % candidates.size()];
    }

    /// A random transaction of inserts, deletes and updates on the committed
    /// rows outside reserved, ended by a commit or a rollback. The
    /// expectation follows a commit; a failed commit (false) leaves its
    /// changes in doubt.
    bool randomTransaction(Expected& expected, const set<uint64_t>& reserved) {
        Rows changed = expected.committed;
        set<uint64_t> touched = reserved;
        CrashWriter writer(*database);
        bool going = runCrashStep([&] {
            writer.run([&] {
                for (unsigned step = 0, steps = 1 + random() % 6; step < steps; ++step) {
                    unsigned kind = random() % 4;
                    optional<uint64_t> target = kind ? pick(expected.committed, touched) : nullopt;
                    if (!target) {
                        TestValues values = newValues();
                        uint64_t tid = insert(values);
                        changed[tid] = values;
                        touched.insert(tid);
                    } else if (kind == 1) {
                        remove(*target);
                        changed.erase(*target);
                        touched.insert(*target);
                    } else {
                        TestValues& values = changed[*target];
                        values.a = nextA++;
                        values.b = (random() % 3) ? optional<int64_t>(int64_t(random() % 1000)) : nullopt;
                        update(*target, values.a, values.b);
                        touched.insert(*target);
                    }
                }
            });
        });
        if (!going) return false;
        if (random() % 10 < 3) return runCrashStep([&] { writer.rollback(); });
        if (runCrashStep([&] { writer.commit(); })) {
            expected.committed = std::move(changed);
            return true;
        }
        expected.inDoubt = std::move(changed);
        return false;
    }
    /// Changes of a transaction left open at the crash: inserts, and deletes
    /// and updates of reserved rows
    bool uncommittedWork(CrashWriter& open, const Expected& expected, const set<uint64_t>& reserved) {
        return runCrashStep([&] {
            open.run([&] {
                set<uint64_t> done;
                for (unsigned step = 0; step < 4; ++step) {
                    insert(newValues());
                    Rows candidates;
                    for (uint64_t tid : reserved)
                        if (!done.contains(tid) && expected.committed.contains(tid)) candidates[tid] = expected.committed.at(tid);
                    if (auto target = pick(candidates, {})) {
                        if (random() % 2) {
                            remove(*target);
                        } else {
                            update(*target, nextA++, nullopt);
                        }
                        done.insert(*target);
                    }
                }
            });
        });
    }

    /// Crashes: unsynced bytes are lost (all, or all but a torn prefix),
    /// the database goes without writing anything
    void crash(test::FaultInjectingFileSystem& files, uint64_t keptBytes) {
        files.crash(keptBytes);
        testing::internal::CaptureStderr();
        database.reset();
        testing::internal::GetCapturedStderr();
    }
    /// Opens the database again, which recovers it
    void reopen() {
        database = make_unique<Database>();
        testing::internal::CaptureStderr();
        bool opened = database->open(path());
        string notes = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(opened) << notes;
    }
    /// Writes every page with the checkpointer's passes, while the pool is in use
    void checkpoint() {
        auto& checkpointer = *database->getCheckpointer();
        checkpointer.setPauseLimit(1);
        checkpointer.requestPasses(checkpointer.getShardCount());
        checkpointer.waitUntilCaughtUp();
    }
    /// The rows a fresh transaction sees
    Rows readRows() {
        Rows rows;
        CrashWriter reader(*database);
        reader.run([&] { rows = visibleRows(); });
        reader.commit();
        return rows;
    }
    /// Checks a recovered database: the committed rows exactly, or those
    /// with the failed commit's changes
    void expectRecovered(const Expected& expected, const string& trace) {
        Rows seen = readRows();
        if (expected.inDoubt && seen == *expected.inDoubt) return;
        EXPECT_EQ(seen.size(), expected.committed.size()) << trace;
        for (auto& [tid, values] : expected.committed) {
            auto found = seen.find(tid);
            if (found == seen.end()) {
                ADD_FAILURE() << trace << ": committed tuple " << tid << " (a = " << values.a << ") is missing";
            } else {
                EXPECT_TRUE(found->second == values) << trace << ": tuple " << tid << " has a = " << found->second.a << ", expected " << values.a;
            }
        }
        for (auto& [tid, values] : seen)
            if (!expected.committed.contains(tid)) ADD_FAILURE() << trace << ": uncommitted tuple " << tid << " (a = " << values.a << ") is there";
    }
    /// The recovered table takes new work and keeps it over a clean restart
    void expectUsableAfterRecovery(Expected& expected) {
        CrashWriter writer(*database);
        TestValues values = newValues();
        uint64_t tid = 0;
        writer.run([&] { tid = insert(values); });
        writer.commit();
        expected.committed = readRows();
        EXPECT_EQ(expected.committed.at(tid), values);
        database.reset();
        reopen();
        EXPECT_EQ(readRows(), expected.committed);
    }

    /// One run: a committed load, then random transactions with a
    /// transaction left open, while the nth sync fails; at a random point
    /// the pages are checkpointed. Crashes, recovers (twice when asked: once
    /// more right after the first recovery) and checks.
    void crashRun(uint64_t seed, uint64_t nth, bool crashAgain) {
        string trace = "seed " + to_string(seed) + ", sync " + to_string(nth);
        SCOPED_TRACE(trace);
        random.seed(seed);
        createDatabase();
        Expected expected;
        // A durable start, with rows reserved for the open transaction
        set<uint64_t> reserved;
        {
            CrashWriter load(*database);
            load.run([&] {
                for (int row = 0; row < 300; ++row) {
                    TestValues values = newValues();
                    uint64_t tid = insert(values);
                    expected.committed[tid] = values;
                    if (row % 10 == 0) reserved.insert(tid);
                }
            });
            load.commit();
        }
        {
            test::FaultInjectingFileSystem files;
            files.failCall(Call::Fdatasync, nth, EIO);
            testing::internal::CaptureStderr();
            auto open = make_unique<CrashWriter>(*database);
            bool going = true;
            unsigned turns = 20 + random() % 20, flushAt = random() % turns;
            for (unsigned turn = 0; going && turn < turns; ++turn) {
                if (turn == flushAt) going = runCrashStep([&] { checkpoint(); });
                if (going && turn == turns / 2) going = uncommittedWork(*open, expected, reserved);
                if (going) going = randomTransaction(expected, reserved);
            }
            testing::internal::GetCapturedStderr();
            open.reset();
            crash(files, random() % 3 ? 0 : random() % 4096);
        }
        reopen();
        expectRecovered(expected, trace);
        if (crashAgain) {
            // Recovery wrote compensation and abort records: a crash right
            // after it recovers to the same rows
            {
                test::FaultInjectingFileSystem files;
                crash(files, 0);
            }
            reopen();
            expectRecovered(expected, trace + ", recovered twice");
        }
        expected.inDoubt.reset();
        if (readRows() != expected.committed) expected.committed = readRows();
        expectUsableAfterRecovery(expected);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionCrash, RollbackRestoresEveryChange) {
    // Without a crash: deletes, updates and inserts of a rolled-back
    // transaction leave the rows as they were, also after a restart
    createDatabase();
    random.seed(1);
    Expected expected;
    {
        CrashWriter load(*database);
        load.run([&] {
            for (int row = 0; row < 2000; ++row) {
                TestValues values = newValues();
                expected.committed[insert(values)] = values;
            }
        });
        load.commit();
    }
    {
        CrashWriter changes(*database);
        changes.run([&] {
            uint64_t row = 0;
            for (auto& [tid, values] : expected.committed) {
                if (row % 3 == 0) remove(tid);
                if (row % 3 == 1) update(tid, -values.a, nullopt);
                ++row;
            }
            for (int row = 0; row < 500; ++row) insert(newValues());
        });
        changes.rollback();
    }
    EXPECT_EQ(readRows(), expected.committed);
    database.reset();
    reopen();
    EXPECT_EQ(readRows(), expected.committed);
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionCrash, UnfinishedTransactionIsUndoneAfterCheckpoint) {
    // The open transaction's changes reach the page file before the crash:
    // recovery must undo them from the pages
    createDatabase();
    random.seed(2);
    Expected expected;
    {
        CrashWriter load(*database);
        load.run([&] {
            for (int row = 0; row < 1000; ++row) {
                TestValues values = newValues();
                expected.committed[insert(values)] = values;
            }
        });
        load.commit();
    }
    {
        test::FaultInjectingFileSystem files;
        auto open = make_unique<CrashWriter>(*database);
        open->run([&] {
            uint64_t row = 0;
            for (auto& [tid, values] : expected.committed) {
                if (row % 4 == 0) remove(tid);
                if (row % 4 == 1) update(tid, -values.a, 7);
                ++row;
            }
            for (int row = 0; row < 300; ++row) insert(newValues());
        });
        database->getLog()->waitDurable(database->getLog()->currentTicket());
        checkpoint();
        open.reset();
        crash(files, 0);
    }
    reopen();
    expectRecovered(expected, "checkpointed");
    expectUsableAfterRecovery(expected);
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionCrash, RandomMixesRecoverAtEveryCrashPoint) {
    // Crash points: the nth sync fails (the commit waiting for it fails,
    // everything after it stops), then the unsynced bytes are lost
    struct Case {
        uint64_t seed;
        uint64_t nth;
        bool crashAgain;
    };
    vector<Case> cases;
    for (uint64_t seed = 10; seed < 16; ++seed)
        for (uint64_t nth : {1u, 2u, 3u, 5u, 9u, 17u, 1000u}) cases.push_back({seed, nth, nth == 5});
    for (auto& c : cases) {
        crashRun(c.seed, c.nth, c.crashAgain);
        if (HasFatalFailure() || HasNonfatalFailure()) break;
    }
}
//---------------------------------------------------------------------------
TEST(RelationPagedPartitionKillTest, ChildProcess) {
    const char* setting = getenv(pagedKillChildVariable);
    if (!setting) GTEST_SKIP() << "runs only as the child process of CommittedRoundsSurviveAKill";
    auto fields = talvo::test::childSettingFields(setting);
    ASSERT_EQ(fields.size(), 3u);
    runKillChild(fields[0], stoi(fields[1]), stoi(fields[2]));
}
//---------------------------------------------------------------------------
TEST(RelationPagedPartitionKillTest, CommittedRoundsSurviveAKill) {
    databasetest::SmallPool pool;
    test::TemporaryDirectory directory;
    string path = directory.file("db");
    {
        Database database;
        database.create(path);
        ASSERT_EQ(Connection(database).run("CREATE TABLE t (a integer not null, b bigint, c text) WITH (storage = paged)"), "ok");
    }
    // The reports a child makes before it is killed: 1 is right after it
    // started, before it opened the database; a point beyond its last
    // report kills it once it is done
    constexpr unsigned killPoints[] = {3, 1, 4, 6, 2, 20, 5};
    uint64_t committed = 0;
    for (unsigned run = 0; run < size(killPoints); ++run) {
        SCOPED_TRACE("child " + to_string(run));
        {
            talvo::test::ChildProcess child(pagedKillChildVariable, pagedKillChildTest, path);
            KillReport report;
            auto take = [&] {
                if (report.tag == 'C') committed = max(committed, report.count);
            };
            for (unsigned count = 0; count < killPoints[run] && report.tag != 'D'; ++count) {
                ASSERT_TRUE(child.next(report)) << "the child ended by itself";
                take();
            }
            child.kill();
            // Reports made before the kill still count
            while (child.next(report)) take();
        }
        // Every reported round is there; at most the one whose commit
        // completed before it was reported besides; nothing rolled back or
        // unfinished
        Database database;
        testing::internal::CaptureStderr();
        bool opened = database.open(path);
        string notes = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(opened) << notes;
        TableObjectId tableId;
        ASSERT_EQ(Connection(database).lookup("t", tableId), 1u);
        Rows rows;
        databasetest::inTransaction(database, [&] { rows = readPartition(PartitionedRelation::lookupOrCreatePartition(static_cast<PartitionedRelation*>(database.lookupStorage(tableId.value)), 0)); });
        int32_t rounds = killRoundsOf(rows);
        EXPECT_GE(uint64_t(rounds), committed);
        EXPECT_LE(uint64_t(rounds), committed + 1);
        auto seen = rowsByA(rows), want = killRowsAfter(rounds);
        EXPECT_EQ(seen.size(), want.size());
        for (auto& [a, values] : want) {
            auto found = seen.find(a);
            if (found == seen.end() || !(found->second == values)) {
                ADD_FAILURE() << "row a = " << a << (found == seen.end() ? " is missing" : " has other values");
                break;
            }
        }
        committed = max(committed, uint64_t(rounds));
    }
    EXPECT_GT(committed, 0u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
