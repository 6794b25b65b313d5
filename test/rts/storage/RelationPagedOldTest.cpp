#include "rts/storage/RelationPagedOld.hpp"
#include "rts/buffer/BufferFrame.hpp"
#include "rts/buffer/PageReference.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/PagedOldTestSupport.hpp"
#include "rts/storage/RelationStatistics.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationpagedoldtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::pagedoldtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The rows expected for the numbered rows of tids
Rows expectedRows(const vector<uint64_t>& tids, int64_t first) {
    Rows rows;
    for (size_t i = 0; i < tids.size(); ++i) rows[tids[i]] = numberedRow(first + int64_t(i));
    return rows;
}
//---------------------------------------------------------------------------
/// A reader of all three columns attached to a relation, with one reader
/// local state; detached when it ends. The caller's transaction context is
/// entered.
struct AttachedReader {
    /// The relation
    RelationPagedOld* relation;
    /// The reader
    RelationPagedOld::Reader reader;
    /// The memory of the local state
    vector<byte> area;
    /// The local state
    RelationPagedOld::ReaderLocalState* state;

    /// Constructor; attaches and initialises the local state
    explicit AttachedReader(RelationPagedOld* relation) : relation(relation), area(RelationPagedOld::readerLocalStateSize(3)) {
        // The reader keeps the column list
        static constexpr uint32_t columns[] = {0, 1, 2};
        RelationPagedOld::Reader::init(&reader, columns, 3, nullptr, nullptr, 0);
        RelationPagedOld::attachReader(relation, &reader);
        state = reinterpret_cast<RelationPagedOld::ReaderLocalState*>(area.data());
        RelationPagedOld::ReaderLocalState::init(state, &reader);
    }
    /// Destructor; destroys the local state and detaches
    ~AttachedReader() {
        RelationPagedOld::ReaderLocalState::destroy(state);
        RelationPagedOld::detachReader(relation, &reader);
    }
    AttachedReader(const AttachedReader&) = delete;
    AttachedReader& operator=(const AttachedReader&) = delete;
};
//---------------------------------------------------------------------------
/// A fresh database with the table
class RelationPagedOldTest : public ::testing::Test {
    protected:
    /// The database
    PagedOldDatabase db;
    /// Creates it
    void SetUp() override { db.create(); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedOldTest, FirstInsertCreatesTheRootAndPushesItDown) {
    EXPECT_TRUE(db.relation()->isEmpty());
    EXPECT_TRUE(db.scanAll().empty());
    auto writer = db.session();
    EXPECT_EQ(writer->insert({numberedRow(0)}), vector<uint64_t>{0});
    writer->commit();
    EXPECT_FALSE(db.relation()->isEmpty());
    EXPECT_EQ(db.scanAll(), expectedRows({0}, 0));
    // The first leaf lies below an inner root and owns every id
    Transaction transaction(db.database.get());
    TransactionContextScope scope(&transaction);
    transaction.startStatement();
    SharedGuard leaf;
    uint64_t lo, hi;
    db.relation()->findLeafShared(0, leaf, lo, hi);
    EXPECT_EQ(lo, 0u);
    EXPECT_EQ(hi, ~uint64_t(0));
    EXPECT_EQ(ColumnGroupPage::header(leaf.getPage()).count, 1u);
    EXPECT_NE(leaf.getFrame()->pageId.load(), db.relation()->root.pageId());
    leaf.release();
    transaction.commitIfActive();
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedOldTest, InsertsFillLeavesWithDenseIdsAndScanReturnsEveryRow) {
    // Enough rows for several leaves; a leaf of page size S owns S / tupleSize ids
    auto writer = db.session();
    auto tids = writer->insert(numberedRows(0, 20000));
    writer->commit();
    ASSERT_EQ(tids.size(), 20000u);
    EXPECT_TRUE(is_sorted(tids.begin(), tids.end()));
    EXPECT_EQ(tids.front(), 0u);
    uint64_t span = 65536 / db.relation()->layout->tupleSize;
    EXPECT_GT(tids.back(), span) << "the rows filled more than one leaf";
    // Every gap between consecutive ids is a leaf change to the next multiple of the span
    for (size_t i = 1; i < tids.size(); ++i) {
        if (tids[i] != tids[i - 1] + 1) {
            EXPECT_EQ(tids[i] % span, 0u) << "at " << i;
        }
    }
    EXPECT_EQ(db.scanAll(), expectedRows(tids, 0));
    EXPECT_EQ(db.relation()->cardinality(), 20000u);
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedOldTest, MorselsAcrossLeavesYieldEachRowOnce) {
    auto writer = db.session();
    auto tids = writer->insert(numberedRows(0, 9000));
    writer->commit();
    Rows all = db.scanAll();
    uint64_t bound = tids.back() + 1;
    for (uint64_t step : {1u, 97u, 1000u, 5000u}) {
        SCOPED_TRACE(step);
        Rows merged;
        auto reader = db.session();
        for (uint64_t from = 0; from < bound; from += step) {
            Rows part = reader->scan(from, min(bound, from + step));
            for (auto& [tid, row] : part) {
                EXPECT_GE(tid, from);
                EXPECT_LT(tid, from + step);
                EXPECT_TRUE(merged.emplace(tid, row).second);
            }
        }
        reader->commit();
        EXPECT_EQ(merged, all);
    }
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedOldTest, DeletesHideRowsAtOnceAndRollbackRestoresThem) {
    auto writer = db.session();
    auto tids = writer->insert(numberedRows(0, 6000));
    writer->commit();
    Rows all = db.scanAll();
    vector<uint64_t> victims;
    for (size_t i = 0; i < tids.size(); i += 3) victims.push_back(tids[i]);
    // Duplicates and an id that was already deleted are harmless
    victims.push_back(tids[0]);
    Rows survivors = all;
    for (auto tid : victims) survivors.erase(tid);
    auto deleter = db.session();
    deleter->remove(victims);
    // Visibility is by deletion mark only: another transaction sees the rows gone
    EXPECT_EQ(db.scanAll(), survivors);
    deleter->rollback();
    EXPECT_EQ(db.scanAll(), all);
    auto committed = db.session();
    committed->remove(victims);
    committed->commit();
    EXPECT_EQ(db.scanAll(), survivors);
    // A later transaction's deletes compact the leaf of its first id and keep every id
    auto later = db.session();
    later->remove({tids[1]});
    later->commit();
    survivors.erase(tids[1]);
    EXPECT_EQ(db.scanAll(), survivors);
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedOldTest, RollbackOfInsertsMarksThemDeleted) {
    auto first = db.session();
    auto committed = first->insert(numberedRows(0, 100));
    first->commit();
    auto second = db.session();
    auto rolledBack = second->insert(numberedRows(100, 3000));
    second->rollback();
    EXPECT_EQ(db.scanAll(), expectedRows(committed, 0));
    // New rows get new ids behind the rolled-back ones
    auto third = db.session();
    auto more = third->insert(numberedRows(3000, 3010));
    third->commit();
    EXPECT_GT(more.front(), rolledBack.back());
    Rows expected = expectedRows(committed, 0);
    for (auto& [tid, row] : expectedRows(more, 3000)) expected[tid] = row;
    EXPECT_EQ(db.scanAll(), expected);
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedOldTest, TupleLargerThanALeafGetsALargerPage) {
    auto writer = db.session();
    Row big{1, string(200000, 'b'), 5};
    auto tids = writer->insert({numberedRow(0), big, numberedRow(2)});
    writer->commit();
    Rows rows = db.scanAll();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[tids[1]], big);
    EXPECT_EQ(rows[tids[2]], numberedRow(2));
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedOldTest, ReaderAppliesRestrictionsIncludingDistinctFromOnNullableColumns) {
    auto writer = db.session();
    auto tids = writer->insert(numberedRows(0, 500));
    writer->commit();
    Rows all = db.scanAll();
    const TypeWord integerType = db.relation()->layout->columns[2].type;
    auto constant = [](int32_t value) {
        RelationReader::RestrictionValue result{};
        memcpy(result.constants[0], &value, 4);
        return result;
    };
    struct Case {
        const char* name;
        uint32_t kind;
        int32_t value;
        function<bool(const Row&)> keeps;
    };
    // Kinds: 2 =, 5 IS DISTINCT FROM
    Case cases[] = {
        {"equal", 2, 30, [](const Row& row) { return row.n && *row.n == 30; }},
        {"distinct keeps NULLs", 5, 30, [](const Row& row) { return !row.n || *row.n != 30; }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rows expected;
        for (auto& [tid, row] : all)
            if (c.keeps(row)) expected[tid] = row;
        vector<RelationReader::Restriction> restrictions{{2, c.kind, integerType, {0, 0}}};
        auto reader = db.session();
        EXPECT_EQ(reader->scan(0, 0, restrictions, {constant(c.value)}), expected);
        reader->commit();
    }
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedOldTest, ReopenComputesTheBoundAndRebuildsMissingStatistics) {
    auto writer = db.session();
    auto tids = writer->insert(numberedRows(0, 4000));
    writer->commit();
    Rows all = db.scanAll();
    db.reopen();
    EXPECT_EQ(db.relation()->tupleBound.load(), 0u);
    EXPECT_EQ(db.scanAll(), all);
    EXPECT_EQ(db.relation()->tupleBound.load(), tids.back() + 1);
    // Without its sample file the table opens with statistics from its leaves
    db.database.reset();
    for (auto& entry : filesystem::directory_iterator(db.directory->getPath()))
        if (entry.path().extension() == ".sample") filesystem::remove(entry.path());
    db.reopen();
    EXPECT_EQ(db.relation()->cardinality(), 4000u);
    EXPECT_EQ(db.scanAll(), all);
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedOldTest, UndoneRootRegistrationLeavesTheTreeWithoutPages) {
    // Recovery opens the relation before it undoes an unfinished root
    // creation; the undone registration takes back a root never fixed since
    auto writer = db.session();
    writer->insert({numberedRow(0)});
    writer->commit();
    db.reopen();
    RelationPagedOld& relation = *db.relation();
    uint64_t rootPageId = relation.root.pageId();
    db.database->segmentUnregistered(relation.segmentKey(), 0, rootPageId + 64);
    EXPECT_FALSE(relation.isEmpty());
    db.database->segmentUnregistered(relation.segmentKey(), 0, rootPageId);
    EXPECT_TRUE(relation.isEmpty());
    EXPECT_TRUE(db.scanAll().empty());
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedOldTest, MostlyDeletedTableShrinksOverLaterWalksAndKeepsItsIds) {
    auto writer = db.session();
    auto tids = writer->insert(numberedRows(0, 40000));
    writer->commit();
    Rows survivors = expectedRows(tids, 0);
    uint64_t leavesBefore = db.session()->leafCount();
    ASSERT_GT(leavesBefore, 8u);
    vector<uint64_t> victims;
    for (size_t i = 0; i < tids.size(); ++i)
        if (i % 10) victims.push_back(tids[i]);
    auto deleter = db.session();
    deleter->remove(victims);
    // The running deleter's marks must stay for its undo: no walk merges
    EXPECT_EQ(db.session()->mergeUnderfull(), 0u);
    EXPECT_EQ(db.session()->leafCount(), leavesBefore);
    deleter->commit();
    for (auto tid : victims) survivors.erase(tid);
    EXPECT_EQ(db.scanAll(), survivors);
    // Rows of a transaction still running move with the merges
    auto running = db.session();
    auto uncommitted = running->insert(numberedRows(50000, 50100));
    // The next delete walks the tree and merges what the last one left
    auto later = db.session();
    later->remove({tids[10]});
    later->commit();
    survivors.erase(tids[10]);
    uint64_t leavesAfter = db.session()->leafCount();
    EXPECT_LE(leavesAfter * 4, leavesBefore) << leavesBefore << " leaves before, " << leavesAfter << " after";
    running->rollback();
    EXPECT_EQ(db.scanAll(), survivors);
    // Every survivor is found by its id, a deleted tuple is not
    auto reader = db.session();
    for (size_t i = 0; i < tids.size(); i += 370) {
        auto row = reader->fetch(tids[i]);
        if (survivors.count(tids[i])) {
            ASSERT_TRUE(row) << "tuple id " << tids[i];
            EXPECT_EQ(*row, survivors[tids[i]]);
        } else {
            EXPECT_FALSE(row) << "tuple id " << tids[i];
        }
    }
    reader->commit();
    // New rows get ids behind every id handed out and are scanned with the rest
    auto inserter = db.session();
    auto more = inserter->insert(numberedRows(60000, 70000));
    inserter->commit();
    EXPECT_GT(more.front(), uncommitted.back());
    EXPECT_TRUE(is_sorted(more.begin(), more.end()));
    for (auto& [tid, row] : expectedRows(more, 60000)) survivors[tid] = row;
    EXPECT_EQ(db.scanAll(), survivors);
    // Morsels over merged leaves still yield each row once
    Rows merged;
    auto morsels = db.session();
    for (uint64_t from = 0; from <= more.back(); from += 777)
        for (auto& [tid, row] : morsels->scan(from, from + 777)) EXPECT_TRUE(merged.emplace(tid, row).second);
    morsels->commit();
    EXPECT_EQ(merged, survivors);
    db.reopen();
    EXPECT_EQ(db.scanAll(), survivors);
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedOldTest, ScanHoldingALeafSeesEveryRowOnceAcrossMerges) {
    auto writer = db.session();
    auto tids = writer->insert(numberedRows(0, 30000));
    writer->commit();
    map<uint64_t, int64_t> keys;
    vector<uint64_t> victims;
    for (size_t i = 0; i < tids.size(); ++i) {
        if (i % 5) victims.push_back(tids[i]);
        else keys[tids[i]] = int64_t(i);
    }
    auto deleter = db.session();
    deleter->remove(victims);
    deleter->commit();
    // The scan takes its first batch and keeps the first leaf latched; the
    // merges of another transaction pass it by without waiting
    Transaction transaction(db.database.get());
    TransactionContextScope scope(&transaction);
    transaction.startStatement();
    map<uint64_t, int64_t> seen;
    {
        AttachedReader attached(db.relation());
        RelationPagedOld::ReaderLocalState* state = attached.state;
        RelationPagedOld::ReaderLocalState::setupMorsel(state, 0, uint64_t(attached.reader.maxTid));
        auto take = [&](uint64_t count) {
            for (uint64_t i = 0; i < count; ++i) {
                int64_t k;
                memcpy(&k, state->columnPointersCG[0] + uint64_t(state->matches[i]) * 8, 8);
                EXPECT_TRUE(seen.emplace(uint64_t(state->tidBase) + state->tidsPointer[i], k).second);
            }
        };
        uint64_t count = RelationPagedOld::ReaderLocalState::next(state);
        ASSERT_GT(count, 0u);
        take(count);
        EXPECT_FALSE(state->leaf.isEmpty());
        uint64_t leavesBefore = db.session()->leafCount();
        EXPECT_GT(db.session()->mergeUnderfull(), 0u);
        EXPECT_LT(db.session()->leafCount(), leavesBefore);
        while ((count = RelationPagedOld::ReaderLocalState::next(state))) take(count);
    }
    transaction.commitIfActive();
    EXPECT_EQ(seen, keys);
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedOldTest, ConcurrentInsertsDeletesAndScansKeepEveryCommittedRow) {
    // Each thread inserts rows, deletes most of its own rows (some deletes
    // rolled back) and scans, while the others' walks merge pages
    const int threads = 4, rounds = 25;
    vector<Rows> kept(threads);
    vector<thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            mt19937_64 random(t);
            for (int round = 0; round < rounds; ++round) {
                auto writer = db.session();
                int64_t first = int64_t(t) * 1000000 + round * 1000;
                auto tids = writer->insert(numberedRows(first, first + 400));
                writer->commit();
                for (size_t i = 0; i < tids.size(); ++i) EXPECT_TRUE(kept[t].emplace(tids[i], numberedRow(first + int64_t(i))).second);
                vector<uint64_t> victims;
                for (auto& [tid, row] : kept[t])
                    if (random() % 4) victims.push_back(tid);
                auto deleter = db.session();
                deleter->remove(victims);
                if (round % 3 == 2) {
                    deleter->rollback();
                } else {
                    deleter->commit();
                    for (auto tid : victims) kept[t].erase(tid);
                }
                auto reader = db.session();
                Rows seen = reader->scan();
                reader->commit();
                for (auto& [tid, row] : kept[t]) {
                    auto found = seen.find(tid);
                    ASSERT_TRUE(found != seen.end()) << "tuple id " << tid;
                    EXPECT_EQ(found->second, row);
                }
            }
        });
    for (auto& worker : workers) worker.join();
    Rows expected;
    for (auto& rows : kept) expected.insert(rows.begin(), rows.end());
    EXPECT_EQ(db.scanAll(), expected);
    db.session()->mergeUnderfull();
    EXPECT_EQ(db.scanAll(), expected);
    db.reopen();
    EXPECT_EQ(db.scanAll(), expected);
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedOldTest, EmptiedRightEdgeLetsInsertsContinueBehindTheMergedIds) {
    // Deleting all but the first rows of every leaf and the whole last leaf:
    // the merges empty the right edge, so the last leaf has explicit ids
    auto writer = db.session();
    auto tids = writer->insert(numberedRows(0, 30000));
    writer->commit();
    Rows survivors = expectedRows(tids, 0);
    vector<uint64_t> victims;
    for (size_t i = 0; i < tids.size(); ++i)
        if (i % 500 || i > 29000) victims.push_back(tids[i]);
    auto deleter = db.session();
    deleter->remove(victims);
    deleter->commit();
    for (auto tid : victims) survivors.erase(tid);
    EXPECT_GT(db.session()->mergeUnderfull(), 0u);
    EXPECT_EQ(db.session()->leafCount(), 1u);
    EXPECT_EQ(db.scanAll(), survivors);
    auto inserter = db.session();
    auto more = inserter->insert(numberedRows(40000, 52000));
    inserter->commit();
    EXPECT_GT(more.front(), tids.back());
    for (auto& [tid, row] : expectedRows(more, 40000)) EXPECT_TRUE(survivors.emplace(tid, row).second) << "tuple id " << tid << " twice";
    EXPECT_EQ(db.scanAll(), survivors);
    db.reopen();
    EXPECT_EQ(db.scanAll(), survivors);
    auto after = db.session();
    auto last = after->insert({numberedRow(99)});
    after->commit();
    EXPECT_GT(last[0], more.back());
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedOldTest, RunsOfConsecutiveSlotsGoOutAsTheyLieInTheLeaf) {
    // Column pointers start at the run, its slots count from 0, and the ids
    // come from the identity table (dense ids) or the leaf's own id array
    struct Case {
        const char* name;
        bool merged;
    };
    for (const Case& c : {Case{"dense ids", false}, Case{"explicit ids after merges", true}}) {
        SCOPED_TRACE(c.name);
        PagedOldDatabase fresh;
        fresh.create();
        auto writer = fresh.session();
        auto tids = writer->insert(numberedRows(0, 20000));
        writer->commit();
        Rows expected = expectedRows(tids, 0);
        if (c.merged) {
            vector<uint64_t> victims;
            for (size_t i = 0; i < tids.size(); ++i)
                if (i % 5) victims.push_back(tids[i]);
            auto deleter = fresh.session();
            deleter->remove(victims);
            deleter->commit();
            for (uint64_t tid : victims) expected.erase(tid);
            EXPECT_GT(fresh.session()->mergeUnderfull(), 0u);
        }
        uint64_t runs = 0, explicitRuns = 0;
        auto reader = fresh.session();
        Rows rows = reader->scan(0, 0, {}, {}, [&](const RelationPagedOld::ReaderLocalState& state, uint64_t count) {
            if (!state.isMatchesDense) return;
            ++runs;
            if (!state.tidBase) ++explicitRuns;
            EXPECT_NE(state.tidsPointer, state.ids);
            for (uint64_t i = 0; i < count; ++i) EXPECT_EQ(state.matches[i], i);
        });
        reader->commit();
        EXPECT_EQ(rows, expected);
        EXPECT_GT(runs, 0u);
        if (c.merged) EXPECT_GT(explicitRuns, 0u);
    }
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedOldTest, ARunInTheFirstBatchOfACallGoesOutAtOnce) {
    // One row in 300 qualifies: each hit is a run of one slot in its call's
    // first batch, so every call hands out that one tuple in place
    vector<Row> input;
    for (int64_t i = 0; i < 30000; ++i) input.push_back(Row{i, "t" + to_string(i), int32_t(i % 300 == 0 ? 1 : 2)});
    auto writer = db.session();
    auto tids = writer->insert(input);
    writer->commit();
    Rows expected;
    for (size_t i = 0; i < input.size(); i += 300) expected[tids[i]] = input[i];
    const int32_t one = 1;
    RelationReader::RestrictionValue value{};
    memcpy(value.constants[0], &one, 4);
    vector<RelationReader::Restriction> restrictions{{2, 2, db.relation()->layout->columns[2].type, {0, 0}}};
    uint64_t calls = 0;
    auto reader = db.session();
    Rows rows = reader->scan(0, tids.back() + 1, restrictions, {value}, [&](const RelationPagedOld::ReaderLocalState& state, uint64_t count) {
        ++calls;
        EXPECT_EQ(count, 1u);
        EXPECT_TRUE(state.isMatchesDense);
    });
    reader->commit();
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(calls, expected.size());
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedOldTest, SparseHitsAreGatheredUntilMoreThan63OrTheLeafEnds) {
    // A call filters batch after batch of its leaf; it returns early only
    // with more than 63 tuples, at the end of the leaf or morsel, or with a
    // run of consecutive slots that its first batch found
    vector<Row> input;
    for (int64_t i = 0; i < 30000; ++i) input.push_back(Row{i, "t" + to_string(i), int32_t(i % 40 == 0 ? 1 : i % 3 == 0 ? 2 : 3)});
    auto writer = db.session();
    auto tids = writer->insert(input);
    writer->commit();
    const TypeWord integerType = db.relation()->layout->columns[2].type;
    struct Case {
        const char* name;
        int32_t value;
    };
    for (const Case& c : {Case{"one row in 40", 1}, Case{"every third row", 2}}) {
        SCOPED_TRACE(c.name);
        Rows expected;
        for (size_t i = 0; i < input.size(); ++i)
            if (input[i].n == c.value) expected[tids[i]] = input[i];
        RelationReader::RestrictionValue value{};
        memcpy(value.constants[0], &c.value, 4);
        vector<RelationReader::Restriction> restrictions{{2, 2, integerType, {0, 0}}};
        for (uint64_t morsel : {uint64_t(0), uint64_t(5000)}) {
            uint64_t bound = tids.back() + 1;
            Rows rows;
            uint64_t calls = 0;
            auto reader = db.session();
            for (uint64_t from = 0; from < bound; from += morsel ? morsel : bound) {
                Rows part = reader->scan(from, morsel ? min(bound, from + morsel) : bound, restrictions, {value}, [&](const RelationPagedOld::ReaderLocalState& state, uint64_t count) {
                    ++calls;
                    EXPECT_TRUE(count > 63 || state.cursor >= state.rangeEnd || state.position >= state.morselEnd || state.isMatchesDense) << count << " tuples at slot " << state.cursor;
                });
                rows.insert(part.begin(), part.end());
            }
            reader->commit();
            EXPECT_EQ(rows, expected);
            // One batch holds at most 128 slots; the calls are far fewer than the batches
            EXPECT_LT(calls, bound / 128);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedOldTest, ThePathOfADescentSurvivesBetweenMorsels) {
    auto writer = db.session();
    auto tids = writer->insert(numberedRows(0, 20000));
    writer->commit();
    ASSERT_GT(db.session()->leafCount(), 2u);
    Transaction transaction(db.database.get());
    TransactionContextScope scope(&transaction);
    transaction.startStatement();
    {
        AttachedReader attached(db.relation());
        RelationPagedOld::ReaderLocalState* state = attached.state;
        EXPECT_TRUE(state->path.empty());
        uint64_t bound = uint64_t(attached.reader.maxTid), half = bound / 2, seen = 0;
        for (auto [from, to] : {pair{uint64_t(0), half}, pair{half, bound}}) {
            RelationPagedOld::ReaderLocalState::setupMorsel(state, from, to);
            while (uint64_t count = RelationPagedOld::ReaderLocalState::next(state)) seen += count;
            // The root, an inner page above the leaves, stays remembered; the leaf does not
            RelationPagedOld::ReaderLocalState::unloadPage(state);
            EXPECT_TRUE(state->leaf.isEmpty());
            ASSERT_EQ(state->path.size(), 1u);
            EXPECT_EQ(state->path[0].level, 1u);
            EXPECT_EQ(state->path[0].node.getFrame()->pageId.load(), db.relation()->root.pageId());
            EXPECT_TRUE(state->path[0].node.isValid());
        }
        EXPECT_EQ(seen, tids.size());
        RelationPagedOld::ReaderLocalState::resetStack(state);
        EXPECT_TRUE(state->path.empty());
    }
    transaction.commitIfActive();
}
//---------------------------------------------------------------------------
TEST(RelationPagedOldZeroWidthTest, ALeafAppendedBesideAFillingLeafStartsBehindEverySlotOfIt) {
    // A 64 KiB leaf holds about 512 Ki tuples without columns. One worker
    // keeps filling the last leaf while another, finding it latched, appends
    // a leaf behind it: the two workers' ids must never meet.
    PagedOldDatabase db;
    db.create("");
    RelationPagedOld* relation = db.relation();
    ASSERT_EQ(relation->layout->tupleSize, 0u);
    Transaction transaction(db.database.get());
    TransactionContextScope scope(&transaction);
    transaction.startStatement();
    RelationPagedOld::Writer writer;
    RelationPagedOld::setupInsert(&writer, relation);
    alignas(8) byte areas[2][RelationPagedOld::insertLocalStateSize()];
    auto* filling = reinterpret_cast<RelationPagedOld::InsertLocalState*>(areas[0]);
    auto* appending = reinterpret_cast<RelationPagedOld::InsertLocalState*>(areas[1]);
    RelationPagedOld::initializeInsertLocalState(&writer, filling);
    RelationPagedOld::initializeInsertLocalState(&writer, appending);
    const byte tuple{};
    set<uint64_t> tids;
    auto insert = [&](RelationPagedOld::InsertLocalState* state) {
        uint64_t tid = RelationPagedOld::insertWithWriter(&writer, &tuple, state);
        EXPECT_TRUE(tids.insert(tid).second) << "tuple id " << tid << " twice";
    };
    insert(filling);
    {
        // A reader holds the last leaf; a shared latch leaves the filler's optimistic hold valid
        SharedGuard held;
        uint64_t lo, hi;
        relation->findLeafShared(0, held, lo, hi);
        insert(appending);
        held.release();
    }
    uint64_t leaves = 0;
    relation->forEachLeaf([&](uint64_t, const byte*) { ++leaves; });
    ASSERT_EQ(leaves, 2u) << "the second worker appended a leaf";
    // More tuples than 64 Ki into the first leaf
    const uint64_t rows = 70000;
    for (uint64_t row = 1; row < rows; ++row) insert(filling);
    RelationPagedOld::destroyInsertLocalState(&writer, filling);
    RelationPagedOld::destroyInsertLocalState(&writer, appending);
    RelationPagedOld::Writer::destroy(&writer);
    // A scan sees each tuple once
    RelationPagedOld::Reader reader;
    RelationPagedOld::Reader::init(&reader, nullptr, 0, nullptr, nullptr, 0);
    RelationPagedOld::attachReader(relation, &reader);
    vector<byte> area(RelationPagedOld::readerLocalStateSize(0));
    auto* state = reinterpret_cast<RelationPagedOld::ReaderLocalState*>(area.data());
    RelationPagedOld::ReaderLocalState::init(state, &reader);
    RelationPagedOld::ReaderLocalState::setupMorsel(state, 0, uint64_t(reader.maxTid));
    set<uint64_t> scanned;
    while (uint64_t count = RelationPagedOld::ReaderLocalState::next(state))
        for (uint64_t i = 0; i < count; ++i) EXPECT_TRUE(scanned.insert(uint64_t(state->tidBase) + state->tidsPointer[i]).second);
    RelationPagedOld::ReaderLocalState::destroy(state);
    RelationPagedOld::detachReader(relation, &reader);
    EXPECT_EQ(scanned, tids);
    EXPECT_EQ(scanned.size(), rows + 1);
    transaction.commitIfActive();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
