#include "infra/osdep/FaultInjectingFileSystem.hpp"
#include "infra/osdep/FileTestSupport.hpp"
#include "rts/buffer/Checkpointer.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/operator/BTreeBulkLoadOperator.hpp"
#include "rts/index/BTreeIndexPartition.hpp"
#include "rts/index/BTreeNode.hpp"
#include "rts/index/BTreeOperationsTestSupport.hpp"
#include "rts/index/BTreeVerify.hpp"
#include "rts/index/KeyDescription.hpp"
#include "rts/index/PartitionedIndex.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/statement/CatalogStatementTestSupport.hpp"
#include "rts/statement/CreateIndexStatement.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include "rts/transaction/SystemTransaction.hpp"
#include "rts/transaction/CrashTestSupport.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace btreecrashrecoverytest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::statementtest;
using Call = talvo::test::FaultInjectingFileSystem::Call;
using talvo::test::CrashWriter;
using talvo::test::runCrashStep;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// What recovery must show for each key value: the tuple id of a committed
/// entry; values of uncommitted work are absent unless committed before
struct Expected {
    /// The committed entries by value
    map<int64_t, uint64_t> committed;
    /// Changes of a commit that failed: durable or not, they come back whole or not at all
    map<int64_t, uint64_t> inDoubtInserts;
    /// Values whose committed entry a failed commit removed
    set<int64_t> inDoubtRemovals;
    /// Every value the test touched
    set<int64_t> values;
};
//---------------------------------------------------------------------------
/// Rows loaded by a bulk load: values and tuple ids
using LoadRows = vector<pair<int64_t, uint64_t>>;
//---------------------------------------------------------------------------
/// The value i of a shuffled range, with its tuple id
struct Numbered {
    /// The values in insertion order
    vector<int64_t> values;

    /// count values 0, 2, 4, ... in a shuffled order
    explicit Numbered(uint64_t count, uint64_t seed) {
        for (uint64_t i = 0; i < count; ++i) values.push_back(int64_t(2 * i));
        shuffle(values.begin(), values.end(), mt19937_64(seed));
    }
    /// The tuple id of a value
    static uint64_t tid(int64_t value) { return uint64_t(value) + 1; }
};
//---------------------------------------------------------------------------
/// A database with a table t (k bigint) and an index on k made by the
/// statements' catalog modification, crashed through the fault-injecting
/// file layer and recovered; the checkpointer is stopped, so that the page
/// file holds what the last clean close left and recovery redoes the rest
class BTreeCrashRecovery : public ::testing::Test {
    protected:
    /// The pool size
    SmallPool pool;
    /// The directory of the file set; a new one for every database
    unique_ptr<test::TemporaryDirectory> directory;
    /// The database
    unique_ptr<Database> database;
    /// The index number
    uint32_t indexId = 0;

    /// The path of the database
    string path() const { return directory->file("db"); }

    /// Creates a new database with the table and the index
    void createDatabase(bool unique = false) {
        database.reset();
        directory = make_unique<test::TemporaryDirectory>();
        database = make_unique<Database>();
        database->create(path());
        Connection connection(*database);
        ASSERT_EQ(connection.run("CREATE TABLE t (k bigint)"), "ok");
        connection.inStatement([&] {
            CreateIndexModification modification;
            SchemaAccess::Exclusive::Guard access(database->writeSchema());
            Catalog& catalog = *access.getCatalog();
            TableObjectId table;
            ASSERT_EQ(catalog.lookupTableObject("t", publicNamespace, table), 1u);
            modification.tableId = table.index();
            modification.namespaceId = publicNamespace;
            modification.ownerId = 1;
            modification.index = IndexDefinition{IndexReferenceKind::User, catalog.indexes.allocate(), "t_k", {IndexColumn{0, true, false, {}}}, unique, IndexMethod::BTree};
            indexId = modification.index.id;
            modification.perform(noLsn, access);
        });
        // The run-time index of the new catalog index, as start-up pass 2 gives it
        if (!database->lookupIndexStorage(indexId)) {
            connection.inStatement([&] {
                SchemaAccess::Exclusive access(database->writeSchema());
                database->openIndex(indexId, access.getCatalog()->indexes.at(indexId), false);
            });
        }
        database->getCheckpointer()->stop();
    }
    /// The run-time index
    PartitionedIndex& index() { return *database->lookupIndexStorage(indexId); }
    /// Its partition
    BTreeIndexPartition& partition() { return *PartitionedIndex::lookupOrCreatePartition(&index(), 0); }
    /// The key of a value and a tuple id in tuple form
    vector<byte> key(int64_t value, uint64_t tid) {
        const KeyDescription& keys = *index().getKeyLayout();
        vector<byte> result(keys.fullStride());
        memcpy(result.data() + keys.attributes[0].offset, &value, sizeof(value));
        memcpy(result.data() + keys.attributes.back().offset, &tid, sizeof(tid));
        return result;
    }
    /// Inserts an entry in the current transaction
    void insert(int64_t value, uint64_t tid) { partition().insert(key(value, tid).data()); }
    /// Removes an entry in the current transaction
    void remove(int64_t value, uint64_t tid) { partition().remove(key(value, tid).data()); }
    /// The tuple ids the current transaction sees for a value
    vector<uint64_t> visibleTids(int64_t value) {
        auto found = btreeoperationstest::lookupAll(index(), &partition(), key(value, 0).data(), 1, 1);
        vector<uint64_t> tids;
        for (size_t i = 0; i < found.tupleIds.size(); ++i)
            if (found.visibilities[i] == BTreeIndexPartition::visible) tids.push_back(found.tupleIds[i]);
        return tids;
    }
    /// Crashes: unsynced bytes are lost, the database goes without writing anything
    void crash(test::FaultInjectingFileSystem& files) {
        files.crash();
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
    /// Checks a recovered database: each value shows exactly its committed
    /// entry, a failed commit shows all of its changes or none, and the tree
    /// is sound
    void expectRecovered(const Expected& expected) {
        ASSERT_TRUE(database->lookupIndexStorage(indexId));
        CrashWriter reader(*database);
        reader.run([&] {
            auto check = verifyBTree(partition());
            EXPECT_TRUE(check.isSound()) << check.fault;
            int inDoubtSeen = -1;
            for (int64_t value : expected.values) {
                vector<uint64_t> want;
                if (auto found = expected.committed.find(value); found != expected.committed.end()) want.push_back(found->second);
                vector<uint64_t> wantInDoubt = want;
                if (auto found = expected.inDoubtInserts.find(value); found != expected.inDoubtInserts.end()) wantInDoubt = {found->second};
                if (expected.inDoubtRemovals.contains(value)) wantInDoubt.clear();
                vector<uint64_t> seen = visibleTids(value);
                if (want == wantInDoubt) {
                    ASSERT_EQ(seen, want) << "value " << value;
                    continue;
                }
                int applied = seen == wantInDoubt ? 1 : 0;
                ASSERT_TRUE(applied || seen == want) << "value " << value;
                if (inDoubtSeen < 0) inDoubtSeen = applied;
                ASSERT_EQ(applied, inDoubtSeen) << "a failed commit came back in part, value " << value;
            }
        });
        reader.commit();
    }
    /// The recovered index takes new work and keeps it over a clean restart
    void expectUsableAfterRecovery() {
        const int64_t value = -1000;
        {
            CrashWriter writer(*database);
            writer.run([&] { insert(value, 999999); });
            writer.commit();
        }
        database.reset();
        reopen();
        CrashWriter reader(*database);
        reader.run([&] {
            EXPECT_EQ(visibleTids(value), vector<uint64_t>{999999});
            auto check = verifyBTree(partition());
            EXPECT_TRUE(check.isSound()) << check.fault;
        });
        reader.commit();
    }
    /// The number of leaves of the tree, read in a transaction of its own
    uint64_t leafCount() {
        uint64_t leaves = 0;
        CrashWriter reader(*database);
        reader.run([&] { leaves = verifyBTree(partition()).leaves; });
        reader.commit();
        return leaves;
    }
    /// Inserts the entries of values in a committed transaction and expects them
    void commitInserts(const vector<int64_t>& values, Expected& expected) {
        CrashWriter writer(*database);
        writer.run([&] {
            for (int64_t value : values) insert(value, Numbered::tid(value));
        });
        writer.commit();
        for (int64_t value : values) expected.committed[value] = Numbered::tid(value);
    }
    /// Runs a turn of work in the uncommitted transaction and makes the log
    /// durable; false when a failed call ended the work
    bool uncommittedTurn(CrashWriter& uncommitted, const function<void()>& work) {
        return runCrashStep([&] {
            uncommitted.run(work);
            database->getLog()->waitDurable(database->getLog()->currentTicket());
        });
    }
    /// Runs a turn of work in a transaction of its own and commits it; the
    /// expectation takes the inserted and removed values as committed, or as
    /// in doubt when the commit failed (false)
    bool committedTurn(const function<void()>& work, const vector<int64_t>& inserted, const vector<int64_t>& removals, Expected& expected) {
        CrashWriter committed(*database);
        committed.run(work);
        bool going = runCrashStep([&] { committed.commit(); });
        for (int64_t value : inserted) (going ? expected.committed : expected.inDoubtInserts)[value] = Numbered::tid(value);
        for (int64_t value : removals) {
            if (going) expected.committed.erase(value);
            else expected.inDoubtRemovals.insert(value);
        }
        return going;
    }
    /// Runs the work that follows a test's durable part, with an uncommitted
    /// transaction, while the nth sync fails; crashes, recovers and checks
    /// the expectation the work completed. Returns whether the work ended
    /// before the nth sync; atEnd then runs with the uncommitted
    /// transaction before the crash.
    bool crashAtSync(uint64_t nth, Expected& expected, const function<void(CrashWriter&)>& work, const function<void(CrashWriter&)>& atEnd = {}) {
        bool reachedEnd;
        {
            test::FaultInjectingFileSystem files;
            files.failCall(Call::Fdatasync, nth, EIO);
            testing::internal::CaptureStderr();
            auto uncommitted = make_unique<CrashWriter>(*database);
            work(*uncommitted);
            reachedEnd = files.count(Call::Fdatasync) < nth;
            if (reachedEnd && atEnd) atEnd(*uncommitted);
            testing::internal::GetCapturedStderr();
            uncommitted.reset();
            crash(files);
        }
        reopen();
        expectRecovered(expected);
        if (reachedEnd) expectUsableAfterRecovery();
        return reachedEnd;
    }
    /// Runs a bulk load of rows into partition 0 as generated code does, on the test thread
    void bulkLoad(const LoadRows& rows) {
        alignas(BTreeBulkLoadOperator) byte globalArea[sizeof(BTreeBulkLoadOperator)];
        alignas(BTreeBulkLoadOperator) byte localArea[sizeof(BTreeBulkLoadOperator)];
        auto* global = reinterpret_cast<BTreeBulkLoadOperator*>(globalArea);
        auto* local = reinterpret_cast<BTreeBulkLoadOperator*>(localArea);
        BTreeBulkLoadOperator::init(global, &index());
        BTreeBulkLoadOperator::init(local, &index());
        uint64_t stride = index().getKeyLayout()->fullStride();
        for (auto& [value, tid] : rows) memcpy(BTreeBulkLoadOperator::storeEntry(local, 0), key(value, tid).data(), stride);
        BTreeBulkLoadOperator::sortLocal(local);
        BTreeBulkLoadOperator::donateEntryMemory(global, local);
        BTreeBulkLoadOperator::destroy(local);
        struct Destroy {
            BTreeBulkLoadOperator* state;
            ~Destroy() { BTreeBulkLoadOperator::destroy(state); }
        } destroyGlobal{global};
        BTreeBulkLoadOperator::prepareSortGlobal(global);
        alignas(8) uint8_t sortJob[JobBase::jobAreaSize];
        BTreeBulkLoadOperator::setupGlobalSortJob(global, sortJob);
        auto& sort = *reinterpret_cast<JobBase*>(sortJob);
        for (uint64_t step; sort.pickStaticMorsel(0, &step) == PickResult::Picked;) BTreeBulkLoadOperator::sortGlobal(global, step);
        sort.~JobBase();
        BTreeBulkLoadOperator::finishSortGlobal(global);
        BTreeBulkLoadOperator::prepareBulkLoad(global);
        alignas(8) uint8_t fillJob[JobBase::jobAreaSize];
        BTreeBulkLoadOperator::setupBulkLoadJob(global, fillJob);
        auto& fill = *reinterpret_cast<JobBase*>(fillJob);
        for (BTreeBulkLoadOperator::EntryRange* range; fill.pickStaticMorsel(0, &range) == PickResult::Picked;) BTreeBulkLoadOperator::bulkLoad(global, range);
        BTreeBulkLoadOperator::destroyBulkLoadJob(global, fillJob);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(BTreeCrashRecovery, SplitsBesideCommittedAndUncommittedWorkRecoverAtEverySync) {
    // A nearly full root leaf (it holds 2725 keys) is durable; then an
    // uncommitted transaction and committed ones take turns inserting and
    // removing until the leaf splits. Each turn ends with a durable log; the
    // crash comes at the nth sync of that work, for every n.
    const uint64_t durable = 2690, turns = 24, insertsPerTurn = 12, removalsPerTurn = 2;
    Numbered numbered(durable + turns * insertsPerTurn, 11);
    bool reachedEnd = false;
    for (uint64_t nth = 1; !reachedEnd; ++nth) {
        SCOPED_TRACE("crash at sync " + to_string(nth));
        createDatabase();
        Expected expected;
        commitInserts(vector<int64_t>(numbered.values.begin(), numbered.values.begin() + durable), expected);
        expected.values.insert(numbered.values.begin(), numbered.values.end());
        const uint64_t leavesBefore = leafCount();
        reachedEnd = crashAtSync(
            nth, expected,
            [&](CrashWriter& uncommitted) {
                // Removals take committed values from the front of the durable ones, each once
                for (uint64_t turn = 0; turn < turns; ++turn) {
                    vector<int64_t> inserted(numbered.values.begin() + durable + turn * insertsPerTurn, numbered.values.begin() + durable + (turn + 1) * insertsPerTurn);
                    vector<int64_t> removals(numbered.values.begin() + turn * removalsPerTurn, numbered.values.begin() + (turn + 1) * removalsPerTurn);
                    auto work = [&] {
                        for (int64_t value : inserted) insert(value, Numbered::tid(value));
                        for (int64_t value : removals) remove(value, Numbered::tid(value));
                    };
                    if (!(turn % 2 ? uncommittedTurn(uncommitted, work) : committedTurn(work, inserted, removals, expected))) return;
                }
            },
            [&](CrashWriter& uncommitted) { uncommitted.run([&] { EXPECT_GT(verifyBTree(partition()).leaves, leavesBefore); }); });
    }
}
//---------------------------------------------------------------------------
TEST_F(BTreeCrashRecovery, MergesBesideCommittedAndUncommittedWorkRecoverAtEverySync) {
    // Seven leaves are durable, then a committed removal of nine in ten
    // keys, finalised by a lookup of every key. Afterwards committed
    // transactions look up slices of the lower three quarters of the keys
    // (their descents merge the emptied leaves) and change a few keys of
    // their slice, taking turns with an uncommitted transaction that
    // inserts between the survivors of the upper quarter and removes some
    // of them (leaves with its versions are not merged). The crash comes at
    // the nth sync of that work, for every n.
    const uint64_t durable = 11000, turns = 16, insertsPerTurn = 4;
    const int64_t domain = int64_t(2 * durable), lower = domain / 4 * 3, slice = lower / int64_t(turns + 1);
    Numbered numbered(durable, 5);
    vector<int64_t> lowerSurvivors, upperSurvivors;
    for (int64_t value : numbered.values)
        if (value % 20 == 0) (value < lower ? lowerSurvivors : upperSurvivors).push_back(value);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Every fourth sync under a sanitizer's slowdown; the other builds crash at each
    const uint64_t syncStep = 4;
#else
    const uint64_t syncStep = 1;
#endif
    bool reachedEnd = false;
    for (uint64_t nth = 1; !reachedEnd; nth += syncStep) {
        SCOPED_TRACE("crash at sync " + to_string(nth));
        createDatabase();
        Expected expected;
        commitInserts(numbered.values, expected);
        {
            CrashWriter second(*database);
            second.run([&] {
                for (int64_t value : numbered.values)
                    if (value % 20) remove(value, Numbered::tid(value));
            });
            second.commit();
            // A lookup of every key finalises the removals; the versions go
            // with the transaction, so that later descents may merge
            CrashWriter third(*database);
            third.run([&] {
                for (int64_t value = 0; value < domain; ++value) visibleTids(value);
            });
            third.commit();
        }
        for (int64_t value : numbered.values)
            if (value % 20) expected.committed.erase(value);
        expected.values.insert(numbered.values.begin(), numbered.values.end());
        const uint64_t leavesBefore = leafCount();
        reachedEnd = crashAtSync(
            nth, expected,
            [&](CrashWriter& uncommitted) {
                for (uint64_t turn = 0; turn < turns; ++turn) {
                    // New odd values spread over the turn's part of the key
                    // range; removals take survivors, each once
                    const bool upper = turn % 2;
                    const int64_t first = upper ? lower : int64_t(turn) * slice, width = upper ? domain - lower : 2 * slice;
                    vector<int64_t> inserted, removals{(upper ? upperSurvivors : lowerSurvivors)[turn / 2]};
                    for (uint64_t i = 0; i < insertsPerTurn; ++i) inserted.push_back(first + (int64_t((turn * insertsPerTurn + i) * 997) % (width / 2)) * 2 + 1);
                    expected.values.insert(inserted.begin(), inserted.end());
                    auto work = [&] {
                        for (int64_t value : inserted) insert(value, Numbered::tid(value));
                        remove(removals[0], Numbered::tid(removals[0]));
                    };
                    auto lookupsAndWork = [&] {
                        for (int64_t value = int64_t(turn) * slice; value < int64_t(turn + 2) * slice; ++value) visibleTids(value);
                        work();
                    };
                    if (!(upper ? uncommittedTurn(uncommitted, work) : committedTurn(lookupsAndWork, inserted, removals, expected))) return;
                }
            },
            [&](CrashWriter& uncommitted) { uncommitted.run([&] { EXPECT_LT(verifyBTree(partition()).leaves, leavesBefore); }); });
    }
}
//---------------------------------------------------------------------------
TEST_F(BTreeCrashRecovery, BulkLoadRecoversBeforeAndAfterItsCommit) {
    // A bulk load into the new index: its leaves, its entries and further
    // changes of the loading transaction made durable before the commit,
    // the commit; then an uncommitted transaction and a committed one
    // change loaded keys and add new ones. The crash comes at
    // the nth sync of all that, for every n: an unfinished load leaves a
    // sound tree without its entries, a committed one keeps all of them.
    const uint64_t rows = 6000, changes = 40;
    Numbered numbered(rows, 3);
    LoadRows load;
    for (int64_t value : numbered.values) load.emplace_back(value, Numbered::tid(value));
    bool reachedEnd = false;
    for (uint64_t nth = 1; !reachedEnd; ++nth) {
        SCOPED_TRACE("crash at sync " + to_string(nth));
        createDatabase();
        Expected expected;
        expected.values.insert(numbered.values.begin(), numbered.values.end());
        reachedEnd = crashAtSync(nth, expected, [&](CrashWriter& uncommitted) {
            // The loading transaction also changes keys of the load, as a bulk writer
            vector<int64_t> loaderInserts, loaderRemovals;
            for (uint64_t i = 0; i < changes; ++i) {
                loaderInserts.push_back(int64_t(i * 151 % rows) * 2 + 1);
                loaderRemovals.push_back(numbered.values[rows / 2 + i]);
            }
            expected.values.insert(loaderInserts.begin(), loaderInserts.end());
            CrashWriter loader(*database);
            if (!runCrashStep([&] {
                    loader.startBulkLoad();
                    loader.run([&] {
                        bulkLoad(load);
                        for (int64_t value : loaderInserts) insert(value, Numbered::tid(value));
                        for (int64_t value : loaderRemovals) remove(value, Numbered::tid(value));
                    });
                    database->getLog()->waitDurable(database->getLog()->currentTicket());
                }))
                return;
            bool going = runCrashStep([&] { loader.commit(); });
            auto& target = going ? expected.committed : expected.inDoubtInserts;
            for (auto& [value, tid] : load) target[value] = tid;
            for (int64_t value : loaderInserts) target[value] = Numbered::tid(value);
            for (int64_t value : loaderRemovals) target.erase(value);
            // Odd values are new; the uncommitted transaction removes loaded
            // keys from the front, the committed one from the back
            for (uint64_t turn = 0; going && turn < 2; ++turn) {
                vector<int64_t> inserted, removals;
                for (uint64_t i = 0; i < changes; ++i) {
                    inserted.push_back(int64_t((turn * changes + i) * 389 % rows) * 2 + 1);
                    removals.push_back(numbered.values[turn ? rows - 1 - i : i]);
                }
                expected.values.insert(inserted.begin(), inserted.end());
                auto work = [&] {
                    for (int64_t value : inserted) insert(value, Numbered::tid(value));
                    for (int64_t value : removals) remove(value, Numbered::tid(value));
                };
                going = turn ? committedTurn(work, inserted, removals, expected) : uncommittedTurn(uncommitted, work);
            }
        });
    }
}
//---------------------------------------------------------------------------
TEST_F(BTreeCrashRecovery, UndoOfAKeyChangedAwayAndBackFindsEachEntry) {
    // A transaction moves a committed row's key away and back (two updates
    // of the key): the leaf holds its new entry of the key before the old,
    // marked one. Undo, by rollback or by recovery, takes back each change
    // on the entry it made.
    for (bool crashed : {false, true}) {
        SCOPED_TRACE(crashed ? "recovery" : "rollback");
        createDatabase();
        {
            CrashWriter first(*database);
            first.run([&] {
                for (int64_t value : {10, 20, 30}) insert(value, uint64_t(value));
            });
            first.commit();
        }
        auto changes = make_unique<CrashWriter>(*database);
        changes->run([&] {
            remove(10, 10);
            insert(15, 10);
            remove(15, 10);
            insert(10, 10);
            remove(20, 20);
        });
        if (crashed) {
            {
                test::FaultInjectingFileSystem files;
                database->getLog()->waitDurable(database->getLog()->currentTicket());
                changes.reset();
                crash(files);
            }
            reopen();
        } else {
            changes->rollback();
            changes.reset();
        }
        Expected expected;
        expected.committed = {{10, 10}, {20, 20}, {30, 30}};
        expected.values = {10, 15, 20, 30};
        expectRecovered(expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(BTreeCrashRecovery, RecoveryCrashedWhileUndoingIsRecovered) {
    // An uncommitted transaction inserted keys between durable ones (the
    // leaf splits under it) and removed durable keys. The recovery after
    // the crash fails at its nth sync and the process dies; the next
    // recovery resumes the undo behind the compensation records that became
    // durable.
    const uint64_t durable = 2600, inserts = 400, removals = 200;
    Numbered numbered(durable + inserts, 17);
    bool reachedEnd = false;
    for (uint64_t nth = 1; !reachedEnd; ++nth) {
        SCOPED_TRACE("recovery crashed at sync " + to_string(nth));
        createDatabase();
        Expected expected;
        expected.values.insert(numbered.values.begin(), numbered.values.end());
        commitInserts(vector<int64_t>(numbered.values.begin(), numbered.values.begin() + durable), expected);
        {
            test::FaultInjectingFileSystem files;
            auto uncommitted = make_unique<CrashWriter>(*database);
            uncommitted->run([&] {
                for (uint64_t i = durable; i < durable + inserts; ++i) insert(numbered.values[i], Numbered::tid(numbered.values[i]));
                for (uint64_t i = 0; i < removals; ++i) remove(numbered.values[i], Numbered::tid(numbered.values[i]));
            });
            database->getLog()->waitDurable(database->getLog()->currentTicket());
            uncommitted.reset();
            crash(files);
        }
        {
            test::FaultInjectingFileSystem files;
            files.failCall(Call::Fdatasync, nth, EIO);
            database = make_unique<Database>();
            testing::internal::CaptureStderr();
            try {
                database->open(path());
            } catch (const RuntimeException&) {
            }
            testing::internal::GetCapturedStderr();
            reachedEnd = files.count(Call::Fdatasync) < nth;
            crash(files);
        }
        reopen();
        expectRecovered(expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(BTreeCrashRecovery, RootRegisteredButNeverFormattedIsForgotten) {
    // The crash comes while the root leaf is created: the page's allocation
    // and its entry in the segment directory are durable, the formatting
    // and the commit of the system transaction are not. Recovery undoes the
    // registration after the index was opened from the directory; the index
    // must not keep the unformatted page as its root.
    createDatabase();
    {
        test::FaultInjectingFileSystem files;
        {
            CrashWriter writer(*database);
            writer.run([&] {
                SystemTransaction system;
                PageId pageId = database->allocatePageId(BTreeNode::sizeClassFor(partition().minimumNodeSize));
                database->registerSegment(index().segmentId(), 0, pageId);
                database->getLog()->waitDurable(database->getLog()->currentTicket());
                files.crash();
            });
        }
        crash(files);
    }
    reopen();
    expectRecovered(Expected{});
    expectUsableAfterRecovery();
}
//---------------------------------------------------------------------------
TEST_F(BTreeCrashRecovery, UniqueIndexChecksAgainstTheRecoveredEntriesOnly) {
    // After the crash the keys of the unfinished transaction no longer
    // clash, and the keys it removed clash again
    createDatabase(true);
    {
        CrashWriter first(*database);
        first.run([&] {
            for (int64_t value = 0; value < 3000; ++value) partition().insertUnique(key(value, uint64_t(value) + 1).data());
        });
        first.commit();
    }
    {
        test::FaultInjectingFileSystem files;
        auto uncommitted = make_unique<CrashWriter>(*database);
        uncommitted->run([&] {
            for (int64_t value = 3000; value < 3400; ++value) partition().insertUnique(key(value, uint64_t(value) + 1).data());
            for (int64_t value = 0; value < 3000; value += 3) remove(value, uint64_t(value) + 1);
        });
        database->getLog()->waitDurable(database->getLog()->currentTicket());
        uncommitted.reset();
        crash(files);
    }
    reopen();
    Expected expected;
    for (int64_t value = 0; value < 3400; ++value) {
        expected.values.insert(value);
        if (value < 3000) expected.committed[value] = uint64_t(value) + 1;
    }
    expectRecovered(expected);
    struct Case {
        int64_t value;
        const char* outcome;
    };
    for (auto [value, outcome] : {Case{3, "error 23505 unique constraint violation"}, Case{4, "error 23505 unique constraint violation"}, Case{3100, "ok"}}) {
        CrashWriter writer(*database);
        string result = talvo::statementtest::outcome([&] { writer.run([&] { partition().insertUnique(key(value, 100000 + uint64_t(value)).data()); }); });
        EXPECT_EQ(result, outcome) << value;
        if (result == "ok") writer.commit();
        else writer.rollback();
    }
    CrashWriter reader(*database);
    reader.run([&] {
        EXPECT_EQ(visibleTids(3), vector<uint64_t>{4});
        EXPECT_EQ(visibleTids(3100), vector<uint64_t>{103100});
        auto check = verifyBTree(partition());
        EXPECT_TRUE(check.isSound()) << check.fault;
    });
    reader.commit();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
