#include "rts/storage/PagedOldLogRecord.hpp"
#include "infra/osdep/FaultInjectingFileSystem.hpp"
#include "rts/buffer/Checkpointer.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/PagedOldTestSupport.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace pagedoldlogrecordtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::pagedoldtest;
using Call = talvo::test::FaultInjectingFileSystem::Call;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// What recovery must show: the committed rows by tuple id, and the
/// changes of a commit that failed, which come back whole or not at all
struct Expected {
    /// The committed rows
    Rows committed;
    /// Rows inserted by a failed commit
    Rows inDoubtInserts;
    /// Tuple ids deleted by a failed commit
    set<uint64_t> inDoubtDeletes;
};
//---------------------------------------------------------------------------
/// A payload built field by field
struct Payload {
    /// The bytes
    string bytes;
    /// Appends a field
    template <typename T>
    Payload& add(T value) {
        bytes.append(reinterpret_cast<const char*>(&value), sizeof(T));
        return *this;
    }
    /// The header of a record
    static Payload header(uint64_t pageId, uint32_t type, uint32_t ranges, uint32_t tids) {
        Payload payload;
        payload.add<uint64_t>(pageId).add<uint64_t>(0).add<uint32_t>(type).add<uint32_t>(0).add<uint32_t>(ranges).add<uint32_t>(tids);
        return payload;
    }
};
//---------------------------------------------------------------------------
/// A database with the table t whose checkpointer is stopped, so that the
/// page file holds what the last clean close left and recovery redoes the rest
class PagedOldRecovery : public ::testing::Test {
    protected:
    /// The database
    PagedOldDatabase db;

    /// Creates the database with the table, then a clean restart makes the
    /// catalog durable, and stops the checkpointer
    void createDatabase() {
        db.database.reset();
        db.directory = make_unique<test::TemporaryDirectory>();
        db.create();
        db.database->getCheckpointer()->stop();
    }
    /// Crashes: unsynced bytes are lost, the database goes without writing anything
    void crash(test::FaultInjectingFileSystem& files) {
        files.crash();
        testing::internal::CaptureStderr();
        db.database.reset();
        testing::internal::GetCapturedStderr();
    }
    /// Runs a step; false when a failed call (the log failed) ended it
    static bool runStep(const function<void()>& step) {
        try {
            step();
            return true;
        } catch (const RuntimeException& error) {
            EXPECT_EQ(error.sqlState(), "58030") << error.what();
            return false;
        }
    }
    /// Checks the recovered rows against the expectation
    void expectRecovered(const Expected& expected) {
        Rows seen = db.scanAll();
        Rows without = expected.committed, with = expected.committed;
        for (auto& [tid, row] : expected.inDoubtInserts) with[tid] = row;
        for (auto tid : expected.inDoubtDeletes) with.erase(tid);
        EXPECT_TRUE(seen == without || seen == with) << "recovered " << seen.size() << " rows, expected " << without.size() << " or " << with.size();
    }
    /// The recovered table takes new rows and keeps them over a clean restart
    void expectUsable() {
        auto writer = db.session();
        auto tids = writer->insert({numberedRow(99999)});
        writer->commit();
        Rows before = db.scanAll();
        ASSERT_EQ(before.count(tids[0]), 1u);
        db.reopen();
        EXPECT_EQ(db.scanAll(), before);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(PagedOldRecovery, CommittedWorkIsRedoneAndUncommittedWorkUndone) {
    createDatabase();
    Expected expected;
    {
        test::FaultInjectingFileSystem files;
        auto first = db.session();
        auto tids = first->insert(numberedRows(0, 5000));
        first->commit();
        for (size_t i = 0; i < tids.size(); ++i) expected.committed[tids[i]] = numberedRow(int64_t(i));
        auto second = db.session();
        vector<uint64_t> deleted;
        for (size_t i = 0; i < tids.size(); i += 3) deleted.push_back(tids[i]);
        second->remove(deleted);
        second->commit();
        for (auto tid : deleted) expected.committed.erase(tid);
        // Uncommitted inserts and deletes whose records are durable
        auto uncommitted = db.session();
        uncommitted->insert(numberedRows(5000, 7000));
        uncommitted->remove({tids[1], tids[2], tids[4000]});
        db.database->getLog()->waitDurable(db.database->getLog()->currentTicket());
        uncommitted.reset();
        crash(files);
    }
    db.reopen();
    expectRecovered(expected);
    expectUsable();
}
//---------------------------------------------------------------------------
TEST_F(PagedOldRecovery, MixedWorkRecoversAtEverySync) {
    // Committed transactions and one uncommitted transaction take turns
    // inserting and deleting; each turn ends with a durable log. The crash
    // comes at the nth sync of that work, for every n.
    const uint64_t turns = 8, insertsPerTurn = 400, deletesPerTurn = 60;
    bool reachedEnd = false;
    uint64_t nth = 1;
    for (; !reachedEnd; ++nth) {
        SCOPED_TRACE("crash at sync " + to_string(nth));
        createDatabase();
        Expected expected;
        {
            auto base = db.session();
            auto tids = base->insert(numberedRows(0, 2000));
            base->commit();
            for (size_t i = 0; i < tids.size(); ++i) expected.committed[tids[i]] = numberedRow(int64_t(i));
        }
        mt19937_64 random(nth);
        // Rows the uncommitted transaction deleted: not chosen again, back after recovery
        set<uint64_t> hidden;
        {
            test::FaultInjectingFileSystem files;
            files.failCall(Call::Fdatasync, nth, EIO);
            testing::internal::CaptureStderr();
            auto uncommitted = db.session();
            bool going = true;
            for (uint64_t turn = 0; turn < turns && going; ++turn) {
                int64_t first = 10000 + int64_t(turn * insertsPerTurn);
                vector<uint64_t> victims;
                for (auto& [tid, row] : expected.committed)
                    if (victims.size() < deletesPerTurn && !hidden.count(tid) && random() % 4 == 0) victims.push_back(tid);
                if (turn % 2) {
                    going = runStep([&] {
                        uncommitted->insert(numberedRows(first, first + int64_t(insertsPerTurn)));
                        uncommitted->remove(victims);
                        db.database->getLog()->waitDurable(db.database->getLog()->currentTicket());
                    });
                    hidden.insert(victims.begin(), victims.end());
                    continue;
                }
                auto committed = db.session();
                vector<uint64_t> tids;
                going = runStep([&] {
                    tids = committed->insert(numberedRows(first, first + int64_t(insertsPerTurn)));
                    committed->remove(victims);
                    committed->commit();
                });
                for (size_t i = 0; i < tids.size(); ++i) (going ? expected.committed : expected.inDoubtInserts)[tids[i]] = numberedRow(first + int64_t(i));
                for (auto tid : victims) {
                    if (going) expected.committed.erase(tid);
                    else expected.inDoubtDeletes.insert(tid);
                }
            }
            reachedEnd = going && files.count(Call::Fdatasync) < nth;
            testing::internal::GetCapturedStderr();
            uncommitted.reset();
            crash(files);
        }
        db.reopen();
        expectRecovered(expected);
        if (reachedEnd) expectUsable();
    }
    // Every commit and every durable turn synced at least once
    EXPECT_GT(nth, turns);
}
//---------------------------------------------------------------------------
TEST_F(PagedOldRecovery, MergesRecoverAtEverySync) {
    // A table with nine of ten rows deleted is merged leaf range by leaf
    // range, each step made durable, then takes a committed insert and
    // delete; the crash comes at the nth sync of that work, for every n
    bool reachedEnd = false;
    uint64_t nth = 1, leavesBefore = 0;
    for (; !reachedEnd; ++nth) {
        SCOPED_TRACE("crash at sync " + to_string(nth));
        createDatabase();
        Expected expected;
        vector<uint64_t> tids;
        {
            auto base = db.session();
            tids = base->insert(numberedRows(0, 20000));
            base->commit();
            vector<uint64_t> victims;
            for (size_t i = 0; i < tids.size(); ++i) {
                if (i % 10) victims.push_back(tids[i]);
                else expected.committed[tids[i]] = numberedRow(int64_t(i));
            }
            auto deleter = db.session();
            deleter->remove(victims);
            deleter->commit();
            leavesBefore = db.session()->leafCount();
        }
        {
            test::FaultInjectingFileSystem files;
            files.failCall(Call::Fdatasync, nth, EIO);
            testing::internal::CaptureStderr();
            auto merger = db.session();
            bool going = true;
            uint64_t merges = 0;
            for (uint64_t tid = 0; tid <= tids.back() && going; tid += 300)
                going = runStep([&] {
                    merges += merger->mergeUnderfull(tid, tid);
                    db.database->getLog()->waitDurable(db.database->getLog()->currentTicket());
                });
            if (going) {
                EXPECT_GT(merges, 0u);
            }
            merger->commit();
            if (going) {
                auto writer = db.session();
                vector<uint64_t> added;
                going = runStep([&] {
                    added = writer->insert(numberedRows(30000, 30500));
                    writer->remove({tids[10], tids[10000]});
                    writer->commit();
                });
                for (size_t i = 0; i < added.size(); ++i) (going ? expected.committed : expected.inDoubtInserts)[added[i]] = numberedRow(30000 + int64_t(i));
                for (auto tid : {tids[10], tids[10000]}) {
                    if (going) expected.committed.erase(tid);
                    else expected.inDoubtDeletes.insert(tid);
                }
            }
            reachedEnd = going && files.count(Call::Fdatasync) < nth;
            testing::internal::GetCapturedStderr();
            crash(files);
        }
        db.reopen();
        expectRecovered(expected);
        if (reachedEnd) {
            EXPECT_LT(db.session()->leafCount() * 2, leavesBefore);
        }
        expectUsable();
    }
    // The merges took several syncs
    EXPECT_GT(nth, 4u);
}
//---------------------------------------------------------------------------
TEST_F(PagedOldRecovery, RecordsAreReadWithinTheirPayload) {
    createDatabase();
    auto writer = db.session();
    writer->insert({numberedRow(0)});
    writer->commit();
    LogRecordHeader header{LogRecordHeader::normalFormat, static_cast<uint16_t>(LogRecordKind::PagedRelationPage), 1, 0, 5, 0};
    const string malformed = "malformed paged relation log record";
    struct Case {
        const char* name;
        Payload payload;
        string message;
    };
    Case cases[] = {
        {"short header", Payload().add<uint64_t>(1).add<uint32_t>(0), malformed},
        {"range head beyond the payload", Payload::header(1, 0, 1, 0).add<uint32_t>(8), malformed},
        {"range bytes beyond the payload", Payload::header(1, 0, 1, 0).add<uint32_t>(8).add<uint32_t>(100).add<uint64_t>(0), malformed},
        {"tuple ids beyond the payload", Payload::header(1, 1, 0, 2).add<uint64_t>(0), malformed},
        {"bytes behind the tuple ids", Payload::header(1, 1, 0, 0).add<uint64_t>(0), malformed},
        {"page id alone", Payload().add<uint64_t>(1), "database is in an inconsistent state"},
    };
    Transaction transaction(db.database.get());
    TransactionContextScope scope(&transaction);
    transaction.startStatement();
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExclusiveGuard none;
        talvo::test::expectRuntimeError([&] { PagedOldLogRecord::redo(c.payload.bytes.data(), c.payload.bytes.size(), none, header); }, "XX000", c.message);
        if (c.message == malformed) talvo::test::expectRuntimeError([&] { PagedOldLogRecord::undo(c.payload.bytes.data(), c.payload.bytes.size(), header); }, "XX000", malformed);
    }
    // A range past the end of the page changes nothing
    ExclusiveGuard root;
    fixExclusive(db.relation()->root, root, &RelationPagedOld::TreeOwner::instance);
    vector<byte> before(root.getPage(), root.getPage() + 65536);
    Payload pastEnd = Payload::header(1, 0, 2, 0).add<uint32_t>(8).add<uint32_t>(4).add<uint32_t>(0).add<uint32_t>(65534).add<uint32_t>(4).add<uint32_t>(0);
    talvo::test::expectRuntimeError([&] { PagedOldLogRecord::redo(pastEnd.bytes.data(), pastEnd.bytes.size(), root, header); }, "XX000", malformed);
    EXPECT_EQ(vector<byte>(root.getPage(), root.getPage() + 65536), before);
    root.release();
    transaction.commitIfActive();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
