#include "rts/storage/RelationPagedPartitionWrite.hpp"
#include "rts/storage/PagedPartitionTupleRecords.hpp"
#include "rts/storage/PagedWriteTestSupport.hpp"
#include "rts/transaction/PageVersions.hpp"
#include "rts/transaction/TransactionView.hpp"
#include "rts/transaction/VersionChain.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <latch>
#include <cstring>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationpagedpartitionwritetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::pagedwritetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A long text of a number: 20 heap bytes each
string longText(uint64_t i)
// Padded
{
    string text = "long text " + to_string(i);
    return text + string(20 - text.size(), '.');
}
//---------------------------------------------------------------------------
/// Are the ids unique?
bool allUnique(vector<uint64_t> tids)
// Sorted, no neighbours equal
{
    sort(tids.begin(), tids.end());
    return adjacent_find(tids.begin(), tids.end()) == tids.end();
}
//---------------------------------------------------------------------------
/// The paged partition's operations in the fixture's transaction and in
/// other transactions of the same database
class RelationPagedPartitionWriteTest : public PagedWriteTest {
    protected:
    /// Inserts tuple i (values i, 10 i, longText(i)) in the current transaction
    uint64_t insert(RelationPagedPartition& target, uint64_t i, bool epochMode = false) {
        TestTuple tuple{int32_t(i), int64_t(i) * 10, longText(i)};
        return RelationPagedPartition::insertTuple(&target, tuple.data(), nullptr, epochMode);
    }
    /// The expected values of tuple i
    static TestValues valuesOf(uint64_t i) { return {int32_t(i), int64_t(i) * 10, longText(i)}; }
    /// Deletes a tuple and finishes the delete at once
    void remove(RelationPagedPartition& target, uint64_t tid, bool epochMode = false) {
        RelationPagedPartition::DeleteLocalState state;
        RelationPagedPartition::DeleteLocalState::init(&state);
        RelationPagedPartition::deleteTuple(&target, tid, &state, epochMode);
        RelationPagedPartition::finishDeleteTuple(&target, &state);
        RelationPagedPartition::DeleteLocalState::destroy(&state);
    }
    /// Sets attribute 0 to a and attribute 1 to b
    void update(RelationPagedPartition& target, uint64_t tid, int32_t a, optional<int64_t> b) {
        TestDelta delta = testDelta(a, b);
        RelationPagedPartition::updateTuple(&target, tid, delta.descriptor.data(), delta.data.data());
    }
    /// Commits the fixture's transaction and starts the next one
    void commit() {
        transaction->commitIfActive();
        transaction->startStatement();
    }
    /// Rolls the fixture's transaction back and starts the next one
    void rollback() {
        transaction->abortStatement();
        transaction->startStatement();
    }
    /// The SQLSTATE a function raises; empty when it raises nothing
    static string failure(const function<void()>& run) {
        try {
            run();
        } catch (const RuntimeException& e) {
            return e.sqlState();
        }
        return "";
    }
    /// The version kinds of a tuple, newest first
    vector<int> versionKinds(RelationPagedPartition& target, uint64_t tid) {
        DescentPath path;
        SharedGuard leaf = target.descendShared(tid, path, true);
        vector<int> kinds;
        if (auto* versions = leaf.getVersions())
            if (auto* chain = versions->find(tid))
                for (auto& version : *chain) kinds.push_back(version.payload()[0]);
        return kinds;
    }
    /// Runs one statement in a transaction of its own on the calling
    /// thread, rolled back when asked or when it fails; false when it failed
    static bool statement(Database& database, const function<void()>& body, bool rollBack = false) {
        Transaction own(&database);
        TransactionContextScope scope(&own);
        own.startStatement();
        try {
            body();
        } catch (const RuntimeException&) {
            own.abortStatement();
            return false;
        }
        if (rollBack) {
            own.abortStatement();
        } else {
            own.commitIfActive();
        }
        return true;
    }
    /// The timestamp of the newest version of a tuple
    uint64_t versionTimestamp(RelationPagedPartition& target, uint64_t tid) {
        DescentPath path;
        SharedGuard leaf = target.descendShared(tid, path, true);
        VersionChain* chain = leaf.getVersions() ? leaf.getVersions()->find(tid) : nullptr;
        return chain && chain->first() ? chain->first()->timestamp() : 0;
    }
    /// Is the newest version of a tuple a rolled-back one (or are its versions disposed of)?
    bool rolledBack(RelationPagedPartition& target, uint64_t tid) {
        auto kinds = versionKinds(target, tid);
        return kinds.empty() || kinds.front() == int(PagedVersionKind::Undone);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionWriteTest, InsertsGetIncreasingTidsAcrossLeavesAndReadBack)
{
    RelationPagedPartition& target = partition();
    vector<uint64_t> tids;
    for (uint64_t i = 0; i < 3000; ++i) tids.push_back(insert(target, i));
    // The first tuple lands in the first leaf; the ids are unique, and
    // consecutive within a leaf
    EXPECT_EQ(tids[0], 0u);
    EXPECT_EQ(tids[1], 1u);
    EXPECT_TRUE(allUnique(tids));
    EXPECT_EQ(target.tidBound.load(), *max_element(tids.begin(), tids.end()) + 1);
    // Several leaves were needed: a full leaf leaves a gap behind it
    EXPECT_GT(*max_element(tids.begin(), tids.end()), tids.size() - 1);
    for (uint64_t i = 0; i < tids.size(); i += 97) {
        auto read = this->read(target, tids[i]);
        ASSERT_TRUE(read) << i;
        EXPECT_EQ(read->first, valuesOf(i));
        EXPECT_EQ(read->second, tids[i]);
    }
    EXPECT_EQ(versionKinds(target, tids[5]), vector<int>{0});
    commit();
    EXPECT_EQ(this->read(target, tids.back())->first, valuesOf(tids.size() - 1));
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionWriteTest, AFullLeafAppendsOneLeafAndTheReservedLeafFillsNext)
{
    RelationPagedPartition& target = partition();
    vector<uint64_t> tids;
    for (uint64_t i = 0; i < 6000; ++i) tids.push_back(insert(target, i));
    // The range of the leaf holding a tid
    auto range = [&](uint64_t tid) {
        DescentPath path;
        SharedGuard leaf = target.descendShared(tid, path, true);
        const PagedNodeHeader& header = PagedPage::header(leaf.getPage());
        return pair<uint64_t, uint64_t>{header.lowTid, header.highTid};
    };
    // The first leaf, the rightmost one, takes the first tuples; the one
    // it cannot take opens an appended leaf, and so does the next one, as
    // the leaf that was rightmost before that append is the full one
    size_t first = 1;
    while (first < tids.size() && tids[first] == tids[first - 1] + 1) ++first;
    ASSERT_LT(first + 2, tids.size());
    EXPECT_EQ(tids[0], 0u);
    EXPECT_EQ(range(tids[first - 1]).second, tids[first]);
    EXPECT_EQ(range(tids[first]), (pair<uint64_t, uint64_t>{tids[first], tids[first + 1]}));
    EXPECT_EQ(tids[first + 2], tids[first] + 1);
    // From then on a tuple the cached leaf cannot take opens the appended
    // leaf; the next ones fill the leaf that was rightmost, which lies
    // right behind the full leaf and holds at most the tuple of the
    // previous append: one append per full leaf, no leaf in between, none
    // left empty
    size_t start = first + 2;
    while (start < tids.size() && tids[start] < tids[first + 1]) ++start;
    unsigned overflows = 0;
    for (size_t i = start; i + 1 < tids.size(); ++i) {
        if (tids[i] == tids[i - 1] + 1) continue;
        ++overflows;
        uint64_t appended = tids[i], next = tids[i + 1];
        auto rightmost = range(next);
        EXPECT_EQ(range(appended).first, appended) << i;
        EXPECT_EQ(rightmost.second, appended) << i;
        EXPECT_EQ(range(tids[i - 1]).second, rightmost.first) << i;
        EXPECT_LE(next, rightmost.first + 1) << i;
        // The tuples after the appended one continue in the rightmost leaf
        while (i + 1 < tids.size() && tids[i + 1] < appended) ++i;
    }
    EXPECT_GE(overflows, 2u);
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionWriteTest, ThreadsWithoutALeafOfTheirOwnShareTheRightmostLeaf)
{
    // Threads that run at once, each with caches of its own, insert a few
    // tuples into a new partition, as the workers of a statement do into
    // the partitions of a hash-partitioned table: they all land in its one
    // leaf instead of a leaf each, in either insert mode
    struct Case {
        const char* name;
        bool fullPage;
    };
    const Case cases[] = {{"insert", false}, {"full-page insert", true}};
    uint32_t number = 0;
    for (const Case& c : cases) {
        RelationPagedPartition& target = partition(number++);
        if (c.fullPage) {
            transaction->startBulkLoad();
        } else {
            commit();
        }
        constexpr unsigned threadCount = 6, perThread = 3;
        std::latch inserted(threadCount);
        vector<vector<uint64_t>> tids(threadCount);
        vector<thread> threads;
        for (unsigned t = 0; t < threadCount; ++t) {
            threads.emplace_back([&, t] {
                auto insertAll = [&] {
                    RelationPagedPartition::FullPageInsertLocalState state;
                    RelationPagedPartition::FullPageInsertLocalState::init(&state);
                    for (uint64_t k = 0; k < perThread; ++k) {
                        uint64_t i = t * perThread + k;
                        if (c.fullPage) {
                            TestTuple tuple{int32_t(i), int64_t(i) * 10, longText(i)};
                            tids[t].push_back(RelationPagedPartition::fullPageInsertTuple(&target, tuple.data(), &state, nullptr));
                        } else {
                            tids[t].push_back(insert(target, i));
                        }
                    }
                    RelationPagedPartition::FullPageInsertLocalState::destroy(&state);
                };
                if (c.fullPage) {
                    TransactionContextScope scope(transaction.get());
                    insertAll();
                } else {
                    EXPECT_TRUE(statement(database, insertAll)) << c.name;
                }
                // No thread ends, and leaves its caches to another, before all have inserted
                inserted.arrive_and_wait();
            });
        }
        for (auto& thread : threads) thread.join();
        for (unsigned t = 0; t < threadCount; ++t) {
            for (uint64_t k = 0; k < perThread; ++k) {
                uint64_t tid = tids[t][k];
                EXPECT_LT(tid, threadCount * perThread) << c.name << " " << t;
                DescentPath path;
                SharedGuard leaf = target.descendShared(tid, path, true);
                EXPECT_TRUE(path.isEmpty()) << c.name << ": the root is the only leaf";
                auto read = this->read(target, tid);
                ASSERT_TRUE(read) << c.name << " " << t;
                EXPECT_EQ(read->first, valuesOf(t * perThread + k)) << c.name << " " << t;
            }
        }
        commit();
    }
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionWriteTest, ThreadsThatFollowAnEndedOneFillItsLeaf)
{
    RelationPagedPartition& target = partition();
    commit();
    // One statement per thread, each thread started after the last ended,
    // as workers and sessions come and go: the later threads take over
    // the leaf the first one was given instead of appending one each
    vector<uint64_t> tids;
    for (uint64_t i = 0; i < 6; ++i) {
        thread([&] { EXPECT_TRUE(statement(database, [&] { tids.push_back(insert(target, i)); })); }).join();
    }
    ASSERT_EQ(tids.size(), 6u);
    auto lowTidOf = [&](uint64_t tid) {
        DescentPath path;
        SharedGuard leaf = target.descendShared(tid, path, true);
        return PagedPage::header(leaf.getPage()).lowTid;
    };
    for (uint64_t i = 1; i < tids.size(); ++i) {
        EXPECT_EQ(tids[i], tids[i - 1] + 1) << i;
        EXPECT_EQ(lowTidOf(tids[i]), lowTidOf(tids[0])) << i;
    }
    for (uint64_t i = 0; i < tids.size(); ++i) EXPECT_EQ(this->read(target, tids[i])->first, valuesOf(i)) << i;
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionWriteTest, RollbackRevokesInsertsOnly)
{
    RelationPagedPartition& target = partition();
    vector<uint64_t> kept, revoked;
    for (uint64_t i = 0; i < 10; ++i) kept.push_back(insert(target, i));
    commit();
    // Enough to need a new leaf, so that undo finds tuples in several leaves
    for (uint64_t i = 10; i < 2500; ++i) revoked.push_back(insert(target, i));
    rollback();
    for (uint64_t i = 0; i < kept.size(); ++i) EXPECT_EQ(read(target, kept[i])->first, valuesOf(i));
    for (uint64_t tid : revoked) ASSERT_FALSE(read(target, tid)) << tid;
    // Revoked ids are not handed out again
    uint64_t next = insert(target, 99);
    EXPECT_EQ(find(revoked.begin(), revoked.end(), next), revoked.end());
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionWriteTest, DeletePublishesTheLatchedTupleAndRollbackUnmarks)
{
    RelationPagedPartition& target = partition();
    vector<uint64_t> tids;
    for (uint64_t i = 0; i < 5; ++i) tids.push_back(insert(target, i));
    commit();
    RelationPagedPartition::DeleteLocalState state;
    RelationPagedPartition::DeleteLocalState::init(&state);
    RelationPagedPartition::deleteTuple(&target, tids[3], &state, false);
    // Generated code reads the deleted values through the state
    ASSERT_FALSE(state.leaf.isEmpty());
    EXPECT_EQ(state.access.tupleData, state.leaf.getPage() + PagedPage::leafHeaderSize);
    EXPECT_EQ(state.access.capacity, PagedPage::leafHeader(state.leaf.getPage()).capacity);
    int32_t a;
    memcpy(&a, state.access.tupleData + uint64_t(state.access.capacity) * 8 + state.localIndex * 4, 4);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(PagedPage::slotWord(state.leaf.getPage(), state.localIndex), tids[3] | PagedPage::markedBit);
    RelationPagedPartition::finishDeleteTuple(&target, &state);
    EXPECT_TRUE(state.leaf.isEmpty());
    // The next delete starts from the cached leaf
    RelationPagedPartition::deleteTuple(&target, tids[4], &state, false);
    RelationPagedPartition::finishDeleteTuple(&target, &state);
    RelationPagedPartition::DeleteLocalState::destroy(&state);
    EXPECT_EQ(versionKinds(target, tids[3]), vector<int>{1});
    rollback();
    EXPECT_EQ(read(target, tids[3])->second, tids[3]);
    EXPECT_EQ(read(target, tids[4])->second, tids[4]);
    EXPECT_TRUE(rolledBack(target, tids[3]));
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionWriteTest, UpdateWritesInPlaceAndRollbackRestores)
{
    RelationPagedPartition& target = partition();
    uint64_t tid = insert(target, 7);
    commit();
    update(target, tid, 70, optional<int64_t>());
    EXPECT_EQ(read(target, tid)->first, (TestValues{70, nullopt, longText(7)}));
    EXPECT_EQ(versionKinds(target, tid).front(), 2);
    update(target, tid, 71, optional<int64_t>(5));
    EXPECT_EQ(read(target, tid)->first, (TestValues{71, 5, longText(7)}));
    rollback();
    EXPECT_EQ(read(target, tid)->first, valuesOf(7));
    EXPECT_TRUE(rolledBack(target, tid));
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionWriteTest, WriteConflictsFollowTheNewestVersionThatWasNotUndone)
{
    RelationPagedPartition& target = partition();
    vector<uint64_t> tids;
    for (uint64_t i = 0; i < 6; ++i) tids.push_back(insert(target, i));
    // The own insert is no conflict
    remove(target, tids[5]);
    commit();

    Transaction other(&database);
    auto inOther = [&](const function<void()>& run) {
        TransactionContextScope scope(&other);
        run();
    };
    // An uncommitted delete of another transaction conflicts with a delete and an update
    inOther([&] {
        other.startStatement();
        remove(target, tids[0]);
    });
    EXPECT_EQ(failure([&] { remove(target, tids[0]); }), "40001");
    rollback();
    EXPECT_EQ(failure([&] { update(target, tids[0], 1, nullopt); }), "40001");
    rollback();
    // Committed after this transaction started: still a conflict
    inOther([&] { other.commitIfActive(); });
    EXPECT_EQ(failure([&] { update(target, tids[0], 1, nullopt); }), "40001");
    rollback();
    // Committed before this transaction started: the tuple is deleted
    EXPECT_EQ(failure([&] { remove(target, tids[0]); }), "XX000");
    rollback();
    // An update committed before: no conflict
    inOther([&] {
        other.startStatement();
        update(target, tids[1], 11, nullopt);
        other.commitIfActive();
    });
    commit();
    EXPECT_EQ(failure([&] { update(target, tids[1], 12, nullopt); }), "");
    commit();
    // A rolled-back delete of another transaction: the version before decides
    inOther([&] {
        other.startStatement();
        remove(target, tids[2]);
        other.abortStatement();
    });
    EXPECT_EQ(failure([&] { remove(target, tids[2]); }), "");
    commit();
    EXPECT_FALSE(read(target, tids[2]) && !(read(target, tids[2])->second & PagedPage::markedBit));
    // A tuple that was never inserted
    EXPECT_EQ(failure([&] { remove(target, tids.back() + 100000); }), "XX000");
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionWriteTest, EpochFormsMarkSlotsAndStampTheLeaf)
{
    RelationPagedPartition& inserted = partition(0);
    RelationPagedPartition& deleted = partition(1);
    insert(inserted, 1);
    uint64_t plain = insert(deleted, 2);
    commit();
    transaction->startBulkLoad();
    const int64_t epoch = static_cast<int64_t>(transaction->getEpoch().value_or(0));
    // The insert goes into the thread's cached leaf, read here before any
    // descent could maintain it
    uint64_t epochTid = insert(inserted, 3, true);
    OptimisticGuard& cached = inserted.writerCacheEntry().leaf;
    const std::byte* page = cached.getPage();
    EXPECT_EQ(PagedPage::slotWord(page, PagedPage::slotOfTid(page, epochTid)), epochTid | PagedPage::insertedInEpochBit);
    EXPECT_EQ(PagedPage::leafHeader(page).bulkLoadEpoch, epoch);
    EXPECT_EQ(cached.getFrame()->versions ? cached.getVersions()->find(epochTid) : nullptr, nullptr);
    EXPECT_TRUE(cached.isValid());
    // The delete keeps its leaf latched
    RelationPagedPartition::DeleteLocalState state;
    RelationPagedPartition::DeleteLocalState::init(&state);
    RelationPagedPartition::deleteTuple(&deleted, plain, &state, true);
    page = state.leaf.getPage();
    EXPECT_EQ(PagedPage::slotWord(page, state.localIndex), plain | PagedPage::markedBit | PagedPage::removedInEpochBit);
    EXPECT_EQ(PagedPage::leafHeader(page).bulkLoadEpoch, epoch);
    EXPECT_EQ(PagedPage::leafHeader(page).markedCount, 1u);
    RelationPagedPartition::finishDeleteTuple(&deleted, &state);
    RelationPagedPartition::DeleteLocalState::destroy(&state);
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionWriteTest, EpochStampClearsTheMarksOfAnotherEpoch)
{
    RelationPagedPartition& target = partition();
    uint64_t tid = insert(target, 1);
    commit();
    transaction->startBulkLoad();
    const int64_t epoch = static_cast<int64_t>(transaction->getEpoch().value_or(0));
    DescentPath path;
    ExclusiveGuard leaf = target.descendExclusive(tid, path, true);
    std::byte* page = leaf.getPage();
    const uint32_t slot = PagedPage::slotOfTid(page, tid);
    // Marks of an older load
    PagedPage::leafHeader(page).bulkLoadEpoch = epoch - 1;
    PagedPage::setSlotWord(page, slot, tid | PagedPage::insertedInEpochBit | PagedPage::removedInEpochBit);
    target.epochStamp(leaf);
    EXPECT_EQ(PagedPage::leafHeader(page).bulkLoadEpoch, epoch);
    EXPECT_EQ(PagedPage::slotWord(page, slot), tid);
    // Stamped already: nothing changes
    const uint64_t lsn = leaf.getPageLsn();
    target.epochStamp(leaf);
    EXPECT_EQ(leaf.getPageLsn(), lsn);
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionWriteTest, ABulkLoadSeesWhatCommittedBeforeItsLockAndItsDeletesConflictWithOlderViews)
{
    RelationPagedPartition& target = partition();
    uint64_t changed = insert(target, 1);
    uint64_t removed = insert(target, 2);
    uint64_t kept = insert(target, 3);
    commit();
    // An update commits after the fixture's statement took its snapshot
    ASSERT_TRUE(statement(database, [&] { update(target, changed, 11, nullopt); }));
    Transaction older(&database);
    auto inOlder = [&](const function<void()>& run) {
        TransactionContextScope scope(&older);
        run();
    };
    inOlder([&] { older.startStatement(); });
    // The load's epoch writes make no conflict test: its view must hold the update
    EXPECT_FALSE(transaction->seesLatestCommits());
    ASSERT_TRUE(transaction->startBulkLoad());
    EXPECT_TRUE(transaction->seesLatestCommits());
    EXPECT_TRUE(TransactionView::current().sees(versionTimestamp(target, changed)));
    remove(target, removed, true);
    commit();
    // A view older than the load still sees the tuple: changing it is a conflict
    inOlder([&] {
        EXPECT_EQ(failure([&] { remove(target, removed); }), "40001");
        EXPECT_EQ(failure([&] { update(target, removed, 5, nullopt); }), "40001");
        EXPECT_EQ(failure([&] { update(target, kept, 5, nullopt); }), "");
        older.abortStatement();
    });
    // A view that sees the load has no such tuple
    EXPECT_EQ(failure([&] { remove(target, removed); }), "XX000");
    rollback();
}
//---------------------------------------------------------------------------
// The undo's descent must not clear the marks of the load in progress
TEST_F(RelationPagedPartitionWriteTest, RollbackRestoresTuplesOfEpochForms)
{
    RelationPagedPartition& target = partition();
    uint64_t plain = insert(target, 1);
    commit();
    transaction->startBulkLoad();
    uint64_t epochTid = insert(target, 2, true);
    remove(target, plain, true);
    rollback();
    EXPECT_EQ(read(target, plain)->second, plain);
    EXPECT_FALSE(read(target, epochTid));
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionWriteTest, FullPageInsertsLogOneBatchPerLeafAndFollowTheirPartition)
{
    RelationPagedPartition& first = partition(0);
    RelationPagedPartition& second = partition(1);
    transaction->startBulkLoad();
    RelationPagedPartition::FullPageInsertLocalState state;
    RelationPagedPartition::FullPageInsertLocalState::init(&state);
    vector<uint64_t> tids;
    for (uint64_t i = 0; i < 3000; ++i) {
        TestTuple tuple{int32_t(i), int64_t(i) * 10, longText(i)};
        tids.push_back(RelationPagedPartition::fullPageInsertTuple(&first, tuple.data(), &state, nullptr));
    }
    EXPECT_TRUE(allUnique(tids));
    // The state keeps a leaf of the first partition with an open batch: a
    // leaf behind which none is appended, as the state's leaf always is
    ASSERT_EQ(state.partition, &first);
    ASSERT_NE(state.batch, nullptr);
    EXPECT_NE(PagedPage::header(state.page.getPage()).highTid, PagedPage::infiniteTid);
    const std::byte* firstPage = state.page.getPage();
    const uint32_t firstCount = PagedPage::leafHeader(firstPage).count;
    const uint64_t batchSize = state.batch->size();
    // A tuple of another partition writes the first one's batch; it lands in
    // the second partition's only leaf, its rightmost, which the state does
    // not keep, so that appends there never wait for it: its batch is
    // written at once
    TestTuple other(-1, nullopt, nullopt);
    uint64_t otherTid = RelationPagedPartition::fullPageInsertTuple(&second, other.data(), &state, nullptr);
    EXPECT_EQ(state.partition, nullptr);
    EXPECT_EQ(state.batch, nullptr);
    EXPECT_EQ(PagedPage::leafHeader(firstPage).count, firstCount + batchSize);
    EXPECT_EQ(first.tidBound.load(), *max_element(tids.begin(), tids.end()) + 1);
    {
        DescentPath path;
        SharedGuard leaf = second.descendShared(otherTid, path, true);
        EXPECT_EQ(PagedPage::leafHeader(leaf.getPage()).count, 1u);
        EXPECT_EQ(PagedPage::slotWord(leaf.getPage(), 0), otherTid | PagedPage::insertedInEpochBit);
    }
    RelationPagedPartition::FullPageInsertLocalState::unlatch(&state);
    RelationPagedPartition::FullPageInsertLocalState::destroy(&state);
    for (uint64_t i = 0; i < tids.size(); i += 101) {
        auto read = this->read(first, tids[i]);
        ASSERT_TRUE(read) << i;
        EXPECT_EQ(read->first, valuesOf(i));
        EXPECT_EQ(read->second & ~PagedPage::insertedInEpochBit, tids[i]);
    }
    EXPECT_EQ(read(second, otherTid)->first, (TestValues{-1, nullopt, nullopt}));
    // Rolled back, every batch is revoked
    rollback();
    for (uint64_t i = 0; i < tids.size(); i += 101) ASSERT_FALSE(read(first, tids[i])) << i;
    EXPECT_FALSE(read(second, otherTid));
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionWriteTest, StatisticsCountTheInsertedTuples)
{
    RelationPagedPartition& target = partition();
    RelationPagedPartition::WriterGlobalState global;
    RelationPagedPartition::WriterGlobalState::init(&global, relation.get());
    alignas(8) std::byte statistics[64] = {};
    auto* local = reinterpret_cast<StatisticsLocalState*>(statistics);
    RelationPagedPartition::initializeStatisticsLocalState(&global, local);
    for (uint64_t i = 0; i < 10; ++i) {
        TestTuple tuple{int32_t(i), int64_t(i), longText(i)};
        RelationPagedPartition::insertTuple(&target, tuple.data(), local, false);
    }
    RelationPagedPartition::destroyStatisticsLocalState(&global, local);
    RelationPagedPartition::WriterGlobalState::destroy(&global);
    EXPECT_EQ(relation->cardinality(), 10u);
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionWriteTest, ConcurrentWritersKeepTheirCommittedChanges)
{
    RelationPagedPartition& target = partition();
    commit();
    constexpr unsigned writers = 4, steps = 400;
    // Per writer: tuple id -> expected values, empty once deleted
    vector<map<uint64_t, optional<TestValues>>> models(writers);
    atomic<unsigned> failures{0};
    vector<thread> threads;
    for (unsigned w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
            mt19937_64 random(7 + w);
            auto& model = models[w];
            vector<uint64_t> live;
            for (unsigned step = 0; step < steps; ++step) {
                unsigned operation = random() % 10;
                bool rollBack = random() % 5 == 0;
                uint64_t number = w * 100000 + step;
                if (operation < 5 || live.empty()) {
                    vector<uint64_t> tids;
                    const uint64_t count = 1 + random() % 4;
                    bool done = statement(database, [&] {
                        for (uint64_t k = 0; k < count; ++k) tids.push_back(insert(target, number * 10 + k));
                    }, rollBack);
                    if (!done) ++failures;
                    if (!done || rollBack) continue;
                    for (uint64_t k = 0; k < tids.size(); ++k) {
                        model[tids[k]] = valuesOf(number * 10 + k);
                        live.push_back(tids[k]);
                    }
                } else if (operation < 8) {
                    size_t victim = random() % live.size();
                    int32_t a = int32_t(number);
                    if (!statement(database, [&] { update(target, live[victim], a, nullopt); }, rollBack)) ++failures;
                    if (!rollBack) model[live[victim]] = TestValues{a, nullopt, model[live[victim]]->c};
                } else {
                    size_t victim = random() % live.size();
                    if (!statement(database, [&] { remove(target, live[victim]); }, rollBack)) ++failures;
                    if (rollBack) continue;
                    model[live[victim]].reset();
                    live[victim] = live.back();
                    live.pop_back();
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0u);
    commit();
    set<uint64_t> seen;
    for (auto& model : models) {
        for (auto& [tid, values] : model) {
            EXPECT_TRUE(seen.insert(tid).second) << tid;
            auto read = this->read(target, tid);
            if (values) {
                ASSERT_TRUE(read) << tid;
                EXPECT_EQ(read->first, *values) << tid;
                EXPECT_EQ(read->second, tid);
            } else {
                EXPECT_TRUE(!read || (read->second & PagedPage::markedBit)) << tid;
            }
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
