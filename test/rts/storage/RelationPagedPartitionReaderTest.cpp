#include "rts/storage/RelationPagedPartitionReader.hpp"
#include "rts/storage/PagedPartitionTestSupport.hpp"
#include "rts/storage/PagedWriteTestSupport.hpp"
#include "rts/storage/StorageTestSupport.hpp"
#include "rts/runtime/RuntimeInterfaceTestSupport.hpp"
#include "rts/index/BTreeIndexPartition.hpp"
#include "rts/storage/PagedPage.hpp"
#include "rts/storage/PagedTupleLayout.hpp"
#include "rts/storage/RelationPagedPartitionScanJob.hpp"
#include "rts/storage/RelationPagedPartitionWrite.hpp"
#include "rts/transaction/PageVersions.hpp"
#include "rts/transaction/VersionChain.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationpagedpartitionreadertest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using pagedpartitiontest::PageShape;
using pagedpartitiontest::PageTreeBuilder;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using ReaderLocalState = RelationPagedPartition::ReaderLocalState;
using VectorizedReaderLocalState = RelationPagedPartition::VectorizedReaderLocalState;
using ReaderGlobalState = RelationPagedPartition::ReaderGlobalState;
//---------------------------------------------------------------------------
/// A tuple as a reader delivered it: tid, the bigint, the nullable integer
struct Seen {
    uint64_t tid;
    int64_t value;
    optional<int32_t> other;

    bool operator==(const Seen&) const = default;
};
//---------------------------------------------------------------------------
/// The tuple the tests store for a tid: value tid x 10, other tid or NULL for multiples of 3
Seen storedTuple(uint64_t tid)
// The pattern of fillValues
{
    return {tid, static_cast<int64_t>(tid * 10), (tid % 3) ? optional<int32_t>(static_cast<int32_t>(tid)) : nullopt};
}
//---------------------------------------------------------------------------
/// The tuples of a list of tids
vector<Seen> storedTuples(const vector<uint64_t>& tids)
// In order
{
    vector<Seen> result;
    for (uint64_t tid : tids) result.push_back(storedTuple(tid));
    return result;
}
//---------------------------------------------------------------------------
/// The tids [first, end)
vector<uint64_t> tidRange(uint64_t first, uint64_t end)
// Ascending
{
    vector<uint64_t> result;
    for (uint64_t tid = first; tid < end; ++tid) result.push_back(tid);
    return result;
}
//---------------------------------------------------------------------------
/// A leaf shape holding the given tids
PageShape leafShape(uint64_t lowTid, uint64_t highTid, vector<uint64_t> tids)
// No children
{
    return PageShape{lowTid, highTid, {}, std::move(tids)};
}
//---------------------------------------------------------------------------
/// Storage for version records that the tests link into frames
class VersionStorage {
    /// The records; never move
    deque<array<uint64_t, 12>> storage;

    public:
    /// A record with a payload
    VersionRecord* make(uint64_t timestamp, const vector<std::byte>& payload) {
        auto& memory = storage.emplace_back();
        char* base = reinterpret_cast<char*>(memory.data());
        auto* record = new (base) VersionRecord(timestamp, base + sizeof(memory));
        memcpy(record->payload(), payload.data(), payload.size());
        return record;
    }
};
//---------------------------------------------------------------------------
/// A paged relation of (bigint not null, integer nullable) in one partition
class RelationPagedPartitionReaderTest : public pagedpartitiontest::PagedPartitionTest {
    protected:
    /// The column types
    vector<TypeWord> types{typeword::make(SqlTypeId::BigInt), typeword::make(SqlTypeId::Integer, 0, 0, true)};
    /// The version records
    VersionStorage versions;
    /// A running transaction other than the test's
    static constexpr uint64_t otherTransaction = (uint64_t(1) << 63) | 0x7654321;
    /// The partition
    RelationPagedPartition* partition = nullptr;
    /// The memory of the reader states
    vector<uint64_t> stateMemory;

    void SetUp() override {
        layout = storagetest::makeLayout(types);
        tupleLayout = PagedTupleLayout({{types[0], 3}, {types[1], 8}});
        PagedPartitionTest::SetUp();
        partition = PartitionedRelation::lookupOrCreatePartition(relation.get(), 0);
        stateMemory.assign(readerStateSize(tupleLayout, true) / 8 + 1, 0);
    }

    /// Builds a tree and stores the tuples of storedTuple in every slot
    void build(const PageShape& shape) {
        PageTreeBuilder builder(*partition, shape);
        forEachLeaf(shape, [&](std::byte* page) {
            auto& header = PagedPage::leafHeader(page);
            for (uint32_t slot = 0; slot < header.count; ++slot) {
                Seen tuple = storedTuple(PagedPage::slotWord(page, slot) & PagedPage::tidMask);
                std::byte* nulls = PagedPage::column(page, tupleLayout.nullOffset) + uint64_t(slot) * tupleLayout.nullBytes;
                memcpy(PagedPage::column(page, tupleLayout.attributes[0].offset) + uint64_t(slot) * 8, &tuple.value, 8);
                int32_t other = tuple.other.value_or(0);
                memcpy(PagedPage::column(page, tupleLayout.attributes[1].offset) + uint64_t(slot) * 4, &other, 4);
                PagedTupleLayout::setNullBit(nulls, tupleLayout.attributes[1].nullBit, !tuple.other);
            }
        });
    }
    /// Calls change with every leaf of a shape, latched exclusively
    template <class Change>
    void forEachLeaf(const PageShape& shape, Change change) {
        if (!shape.children.empty()) {
            for (auto& child : shape.children) forEachLeaf(child, change);
            return;
        }
        DescentPath path;
        ExclusiveGuard leaf = partition->descendExclusive(shape.lowTid, path, true);
        change(leaf.getPage());
    }
    /// Calls change with the leaf of a tid and the tid's slot, latched exclusively
    template <class Change>
    void changeSlot(uint64_t tid, Change change) {
        DescentPath path;
        ExclusiveGuard leaf = partition->descendExclusive(tid, path, true);
        uint32_t slot = PagedPage::slotOfTid(leaf.getPage(), tid);
        ASSERT_EQ(PagedPage::slotWord(leaf.getPage(), slot) & PagedPage::tidMask, tid);
        change(leaf, slot);
    }
    /// Sets flags in the slot word of a tid and counts them in the leaf header
    void flagSlot(uint64_t tid, uint64_t flags) {
        changeSlot(tid, [&](ExclusiveGuard& leaf, uint32_t slot) {
            std::byte* page = leaf.getPage();
            PagedPage::setSlotWord(page, slot, PagedPage::slotWord(page, slot) | flags);
            auto& header = PagedPage::leafHeader(page);
            if (flags & PagedPage::markedBit) ++header.markedCount;
            if (flags & PagedPage::removedBit) ++header.removedCount;
        });
    }
    /// Adds a version to the chain of a tid
    void addVersion(uint64_t tid, uint64_t timestamp, const vector<std::byte>& payload) {
        changeSlot(tid, [&](ExclusiveGuard& leaf, uint32_t) {
            if (!leaf.getVersions()) leaf.setVersions(make_unique<PageVersions>());
            leaf.getVersions()->addVersion(tid, versions.make(timestamp, payload));
        });
    }
    /// The payload of a version of a kind without data
    static vector<std::byte> kindPayload(uint8_t kind) { return {std::byte{kind}}; }
    /// The payload of an update version whose previous bigint was value
    static vector<std::byte> updatePayload(int64_t value) {
        // kind, descriptor {n = 1, valueBytes 8, nullBytes 0, attribute 0}, the value
        vector<std::byte> payload(1 + 16 + 8);
        payload[0] = std::byte{2};
        uint32_t descriptor[4] = {1, 8, 0, 0};
        memcpy(payload.data() + 1, descriptor, 16);
        memcpy(payload.data() + 17, &value, 8);
        return payload;
    }
    /// Sets a leaf's bulk-load epoch
    void setLeafEpoch(uint64_t tid, int64_t epoch) {
        changeSlot(tid, [&](ExclusiveGuard& leaf, uint32_t) { PagedPage::leafHeader(leaf.getPage()).bulkLoadEpoch = epoch; });
    }
    /// The view of the test's transaction
    static TransactionView view() { return TransactionView::current(); }

    /// The plain reader state
    ReaderLocalState* plainState() { return reinterpret_cast<ReaderLocalState*>(stateMemory.data()); }
    /// The vectorized reader state
    VectorizedReaderLocalState* vectorizedState() { return reinterpret_cast<VectorizedReaderLocalState*>(stateMemory.data()); }

    /// The tuple at a position of a page access state
    Seen readTuple(const RelationPagedPartition::PageAccessState& access, uint32_t position) const {
        Seen seen;
        const std::byte* base = access.tupleData;
        uint64_t stride = access.capacity;
        seen.tid = PagedPage::loadWord(base + uint64_t(position) * 8) & PagedPage::tidMask;
        memcpy(&seen.value, base + stride * (8 + tupleLayout.attributes[0].offset) + uint64_t(position) * 8, 8);
        const std::byte* nulls = base + stride * (8 + tupleLayout.nullOffset) + uint64_t(position) * tupleLayout.nullBytes;
        if (!PagedTupleLayout::isNullBitSet(nulls, tupleLayout.attributes[1].nullBit)) {
            int32_t other;
            memcpy(&other, base + stride * (8 + tupleLayout.attributes[1].offset) + uint64_t(position) * 4, 4);
            seen.other = other;
        }
        return seen;
    }
    /// Everything the plain reader delivers for a morsel, and the run lengths
    vector<Seen> readPlain(uint64_t first, uint64_t end, vector<uint32_t>* runs = nullptr) {
        ReaderLocalState* state = plainState();
        ReaderLocalState::setupMorsel(state, partition, first, end);
        vector<Seen> result;
        while (ReaderLocalState::next(state)) {
            EXPECT_LT(state->scanStartOffset, state->scanEndOffset);
            if (runs) runs->push_back(state->scanEndOffset - state->scanStartOffset);
            for (uint32_t position = state->scanStartOffset; position < state->scanEndOffset; ++position) result.push_back(readTuple(state->access, position));
        }
        EXPECT_TRUE(state->cursor.leaf.isEmpty());
        ReaderLocalState::finishMorsel(state);
        return result;
    }
    /// Everything the vectorized reader delivers for a morsel, and the batch sizes
    vector<Seen> readVectorized(uint64_t first, uint64_t end, vector<uint64_t>* batches = nullptr) {
        VectorizedReaderLocalState* state = vectorizedState();
        VectorizedReaderLocalState::setupMorsel(state, partition, first, end);
        vector<Seen> result;
        while (uint64_t count = VectorizedReaderLocalState::next(state)) {
            EXPECT_LE(count, VectorizedReaderLocalState::batchSize);
            EXPECT_EQ(count, state->matchCount);
            if (batches) batches->push_back(count);
            for (uint64_t index = 0; index < count; ++index) result.push_back(readTuple(state->access, state->matches[index]));
        }
        EXPECT_TRUE(state->cursor.leaf.isEmpty());
        VectorizedReaderLocalState::finishMorsel(state);
        return result;
    }
};
//---------------------------------------------------------------------------
/// Three leaves of 2000 tuples each: tids 0-1999, 2000-3999, 4000-5999;
/// too full for the descents' maintenance to merge them
PageShape threeLeaves()
// An inner root over them
{
    return PageShape{0, PagedPage::infiniteTid, {leafShape(0, 2000, tidRange(0, 2000)), leafShape(2000, 4000, tidRange(2000, 4000)), leafShape(4000, PagedPage::infiniteTid, tidRange(4000, 6000))}, {}};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionReaderTest, PlainRunsCoverTheMorselLeafByLeaf) {
    build(threeLeaves());
    ReaderLocalState::init(plainState(), false);
    struct Case {
        const char* name;
        uint64_t first, end;
        vector<uint32_t> runs;
    };
    const Case cases[] = {
        {"across three leaves", 10, 4500, {1990, 2000, 500}},
        {"inside one leaf", 2002, 2007, {5}},
        {"ending at a leaf boundary", 2000, 4000, {2000}},
        {"the rest of the tree", 4500, 7000, {1500}},
        {"beyond the last tuple", 6000, 6010, {}},
        {"empty", 7, 7, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        vector<uint32_t> runs;
        EXPECT_EQ(readPlain(c.first, c.end, &runs), storedTuples(tidRange(c.first, min<uint64_t>(c.end, 6000))));
        EXPECT_EQ(runs, c.runs);
    }
    ReaderLocalState::destroy(plainState());
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionReaderTest, PlainRunsSkipMarkedAndRemovedSlots) {
    build(threeLeaves());
    flagSlot(3, PagedPage::markedBit);
    flagSlot(4, PagedPage::removedBit);
    flagSlot(10, PagedPage::markedBit);
    flagSlot(1999, PagedPage::removedBit);
    ReaderLocalState::init(plainState(), false);
    vector<uint64_t> expected;
    for (uint64_t tid = 0; tid < 2010; ++tid)
        if (tid != 3 && tid != 4 && tid != 10 && tid != 1999) expected.push_back(tid);
    vector<uint32_t> runs;
    EXPECT_EQ(readPlain(0, 2010, &runs), storedTuples(expected));
    EXPECT_EQ(runs, (vector<uint32_t>{3, 5, 1988, 10}));
    ReaderLocalState::destroy(plainState());
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionReaderTest, VersionsDecideWhatTheTransactionSees) {
    build(threeLeaves());
    TransactionView reader = view();
    uint64_t self = reader.transactionId, later = reader.startTimestamp + 1000;
    // 1: inserted by a running transaction; 2: inserted by the reader; 5:
    // deleted (marked) by a running transaction; 6: deleted by the reader;
    // 7: an insert taken back (undone) over a committed one; 8: updated after
    // the reader started (previous value 777); 9: inserted and then updated
    // by a running transaction; 10: updated before the reader started
    // (previous value 111) and again after (previous value 222)
    addVersion(1, otherTransaction, kindPayload(0));
    addVersion(2, self, kindPayload(0));
    flagSlot(5, PagedPage::markedBit);
    addVersion(5, otherTransaction, kindPayload(1));
    flagSlot(6, PagedPage::markedBit);
    addVersion(6, self, kindPayload(1));
    addVersion(7, otherTransaction, kindPayload(3));
    addVersion(8, later, updatePayload(777));
    addVersion(9, otherTransaction, kindPayload(0));
    addVersion(9, otherTransaction, updatePayload(999));
    addVersion(10, reader.startTimestamp, updatePayload(111));
    addVersion(10, later, updatePayload(222));
    vector<Seen> expected;
    for (uint64_t tid = 0; tid < 12; ++tid) {
        if (tid == 1 || tid == 6 || tid == 9) continue;
        Seen tuple = storedTuple(tid);
        if (tid == 8) tuple.value = 777;
        if (tid == 10) tuple.value = 222;
        expected.push_back(tuple);
    }
    ReaderLocalState::init(plainState(), false);
    vector<uint32_t> runs;
    EXPECT_EQ(readPlain(0, 12, &runs), expected);
    // The updated tuple comes alone from the buffer, between runs of the page
    EXPECT_EQ(runs, (vector<uint32_t>{1, 4, 1, 1, 1, 1}));
    ReaderLocalState::destroy(plainState());

    VectorizedReaderLocalState::init(vectorizedState(), nullptr, false);
    ReaderGlobalState global{};
    ReaderGlobalState::init(&global, nullptr, 0, nullptr, nullptr, 0);
    vectorizedState()->filters = &global;
    vector<uint64_t> batches;
    EXPECT_EQ(readVectorized(0, 12, &batches), expected);
    EXPECT_EQ(batches, (vector<uint64_t>{6, 1, 1, 1}));
    VectorizedReaderLocalState::destroy(vectorizedState());
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionReaderTest, BulkLoadEpochsHideLaterLoads) {
    build(threeLeaves());
    int64_t epoch = static_cast<int64_t>(view().bulkLoadEpoch);
    // Leaf 1 carries a later epoch: tids 2001-2999 were loaded in it, 3500
    // was deleted in it, 3600 deleted plainly. In leaf 2, of the reader's
    // epoch, 4000 was deleted and 4001 loaded and deleted in it (marks that
    // the descents' maintenance may clear, as the reader sees them anyway).
    setLeafEpoch(2000, epoch + 1);
    for (uint64_t tid = 2001; tid < 3000; ++tid) flagSlot(tid, PagedPage::insertedInEpochBit);
    flagSlot(3500, PagedPage::markedBit | PagedPage::removedInEpochBit);
    flagSlot(3600, PagedPage::markedBit);
    setLeafEpoch(4000, epoch);
    flagSlot(4000, PagedPage::markedBit | PagedPage::removedInEpochBit);
    flagSlot(4001, PagedPage::markedBit | PagedPage::removedInEpochBit | PagedPage::insertedInEpochBit);
    vector<uint64_t> expected = {1998, 1999, 2000};
    for (uint64_t tid = 3000; tid < 4000; ++tid)
        if (tid != 3600) expected.push_back(tid);
    expected.push_back(4002);
    ReaderLocalState::init(plainState(), false);
    EXPECT_EQ(readPlain(1998, 4003, nullptr), storedTuples(expected));
    ReaderLocalState::destroy(plainState());
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionReaderTest, LoadingByIdDeliversOnlyAVisibleTuple) {
    build(PageShape{0, PagedPage::infiniteTid, {}, {0, 1, 2, 3, 5, 6, 8}});
    flagSlot(2, PagedPage::markedBit);
    flagSlot(3, PagedPage::removedBit);
    addVersion(6, otherTransaction, kindPayload(0));
    addVersion(8, view().startTimestamp + 1, updatePayload(-4));
    struct Case {
        const char* name;
        uint64_t tid;
        optional<Seen> expected;
    };
    Seen updated = storedTuple(8);
    updated.value = -4;
    const Case cases[] = {
        {"live", 1, storedTuple(1)},
        {"deleted", 2, nullopt},
        {"removed", 3, nullopt},
        {"never stored", 4, nullopt},
        {"inserted by another transaction", 6, nullopt},
        {"updated later", 8, updated},
        {"beyond the last tuple", 9, nullopt},
    };
    ReaderLocalState* state = plainState();
    ReaderLocalState::init(state, false);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool found = ReaderLocalState::loadTuple(state, partition, c.tid);
        EXPECT_EQ(found, c.expected.has_value());
        if (found) {
            EXPECT_EQ(state->scanEndOffset, state->scanStartOffset + 1);
            EXPECT_EQ(readTuple(state->access, state->scanStartOffset), *c.expected);
            EXPECT_FALSE(state->cursor.leaf.isEmpty());
        } else {
            EXPECT_EQ(state->scanStartOffset, state->scanEndOffset);
            EXPECT_TRUE(state->cursor.leaf.isEmpty());
        }
        ReaderLocalState::finishMorsel(state);
        EXPECT_TRUE(state->cursor.leaf.isEmpty());
    }
    ReaderLocalState::destroy(state);
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionReaderTest, VectorizedBatchesApplyTheRestrictions) {
    build(PageShape{0, PagedPage::infiniteTid, {}, tidRange(0, 300)});
    flagSlot(17, PagedPage::markedBit);
    // value < 2000 (tids below 200); other IS NOT NULL (tids not divisible by 3)
    RelationReader::Restriction restrictions[2] = {{0, 6, types[0], {0, 0}}, {1, 1, types[1], {0, 0}}};
    RelationReader::RestrictionValue values[2] = {};
    int64_t bound = 2000;
    memcpy(values[0].constants[0], &bound, 8);
    struct Case {
        const char* name;
        uint32_t restrictionCount;
        vector<uint64_t> batches;
        vector<uint64_t> tids;
    };
    vector<uint64_t> all, below, belowNotNull;
    for (uint64_t tid = 0; tid < 300; ++tid) {
        if (tid == 17) continue;
        all.push_back(tid);
        if (tid < 200) below.push_back(tid);
        if (tid < 200 && tid % 3) belowNotNull.push_back(tid);
    }
    const Case cases[] = {
        {"no restriction", 0, {127, 128, 44}, all},
        {"one comparison", 1, {127, 72}, below},
        {"comparison and null test", 2, {84, 48}, belowNotNull},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderGlobalState global{};
        ReaderGlobalState::init(&global, nullptr, 0, restrictions, values, c.restrictionCount);
        VectorizedReaderLocalState::init(vectorizedState(), &global, false);
        vector<uint64_t> batches;
        EXPECT_EQ(readVectorized(0, 300, &batches), storedTuples(c.tids));
        EXPECT_EQ(batches, c.batches);
        VectorizedReaderLocalState::destroy(vectorizedState());
    }
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionReaderTest, VectorizedReaderFiltersRebuiltTuplesAlone) {
    struct Case {
        const char* name;
        /// The tuples 0 .. count - 1 stored
        uint64_t count;
        /// The tuples updated after the reader started, with their previous values
        vector<pair<uint64_t, int64_t>> updated;
        /// The restriction value < bound
        int64_t bound;
        /// The tuples delivered, with the value each has for the reader
        vector<pair<uint64_t, int64_t>> delivered;
        vector<uint64_t> batches;
    };
    vector<pair<uint64_t, int64_t>> first40;
    for (uint64_t tid = 0; tid < 40; ++tid) first40.push_back({tid, int64_t(tid * 10)});
    first40.push_back({128, 5});
    const Case cases[] = {
        // 4 was 5000 and fails the restriction, 6 was 30
        {"between selected ones", 10, {{4, 5000}, {6, 30}}, 1000, {{0, 0}, {1, 10}, {2, 20}, {3, 30}, {5, 50}, {6, 30}, {7, 70}, {8, 80}, {9, 90}}, {4, 1, 1, 3}},
        // The first batch of 128 slots selects 40 tuples; the second begins with the rebuilt one
        {"after a batch of selected ones", 200, {{128, 5}}, 400, first40, {40, 1}},
    };
    // One partition per case
    relation = attachRelation(PartitionedRelation::partitionedSlots, false);
    uint32_t partitionNumber = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        partition = PartitionedRelation::lookupOrCreatePartition(relation.get(), partitionNumber++);
        build(PageShape{0, PagedPage::infiniteTid, {}, tidRange(0, c.count)});
        for (auto [tid, previous] : c.updated) addVersion(tid, otherTransaction, updatePayload(previous));
        RelationReader::Restriction restriction{0, 6, types[0], {0, 0}};
        RelationReader::RestrictionValue value{};
        memcpy(value.constants[0], &c.bound, 8);
        ReaderGlobalState global{};
        ReaderGlobalState::init(&global, nullptr, 0, &restriction, &value, 1);
        VectorizedReaderLocalState::init(vectorizedState(), &global, false);
        vector<Seen> expected;
        for (auto [tid, value] : c.delivered) {
            expected.push_back(storedTuple(tid));
            expected.back().value = value;
        }
        vector<uint64_t> batches;
        EXPECT_EQ(readVectorized(0, c.count, &batches), expected);
        EXPECT_EQ(batches, c.batches);
        VectorizedReaderLocalState::destroy(vectorizedState());
    }
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionReaderTest, KeptLeavesBecomeTheThreadsCachedLeaf) {
    build(threeLeaves());
    ReaderLocalState* state = plainState();
    ReaderLocalState::init(state, true);
    ReaderLocalState::setupMorsel(state, partition, 2045, 2050);
    ASSERT_TRUE(ReaderLocalState::next(state));
    ReaderLocalState::finishMorsel(state);
    OptimisticGuard& cached = partition->readerCacheEntry().leaf;
    ASSERT_FALSE(cached.isEmpty());
    EXPECT_EQ(PagedPage::header(cached.getPage()).lowTid, 2000u);
    // The next load in that leaf starts from the cached leaf
    ASSERT_TRUE(ReaderLocalState::loadTuple(state, partition, 2060));
    EXPECT_EQ(readTuple(state->access, state->scanStartOffset), storedTuple(2060));
    ReaderLocalState::destroy(state);
    // A tid outside the cached leaf descends
    ReaderLocalState::init(state, true);
    ASSERT_TRUE(ReaderLocalState::loadTuple(state, partition, 4100));
    EXPECT_EQ(readTuple(state->access, state->scanStartOffset), storedTuple(4100));
    ReaderLocalState::destroy(state);
    EXPECT_EQ(PagedPage::header(partition->readerCacheEntry().leaf.getPage()).lowTid, 4000u);
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A tuple of the write tests' layout as a scan delivered it
struct ScannedTuple {
    uint64_t tid;
    pagedwritetest::TestValues values;

    bool operator==(const ScannedTuple&) const = default;
};
//---------------------------------------------------------------------------
/// The first difference of two scans, empty when they are equal
string firstDifference(const vector<ScannedTuple>& actual, const vector<ScannedTuple>& expected)
// Position, tid and the first attribute, or the lengths
{
    for (size_t i = 0; i < min(actual.size(), expected.size()); ++i)
        if (!(actual[i] == expected[i])) return "at " + to_string(i) + ": tid " + to_string(actual[i].tid) + " a " + to_string(actual[i].values.a) + ", expected tid " + to_string(expected[i].tid) + " a " + to_string(expected[i].values.a);
    if (actual.size() != expected.size()) return "lengths " + to_string(actual.size()) + " and " + to_string(expected.size());
    return "";
}
//---------------------------------------------------------------------------
/// Scans of tuples written by inserts, deletes and updates in several transactions
class PagedSnapshotScanTest : public pagedwritetest::PagedWriteTest {
    protected:
    /// The memory of the reader states
    vector<uint64_t> stateMemory;

    void SetUp() override {
        PagedWriteTest::SetUp();
        stateMemory.assign(readerStateSize(layout, true) / 8 + 1, 0);
    }
    /// The text of tuple i: long enough to lie in the heap
    static string textOf(uint64_t i) { return "a text that is long " + to_string(i); }
    /// Inserts tuple i (values i, 10 i, textOf(i)) in the current transaction
    uint64_t insert(uint64_t i) {
        pagedwritetest::TestTuple tuple{int32_t(i), int64_t(i) * 10, textOf(i)};
        return RelationPagedPartition::insertTuple(&partition(), tuple.data(), nullptr, false);
    }
    /// Deletes a tuple in the current transaction
    void remove(uint64_t tid) {
        RelationPagedPartition::DeleteLocalState state;
        RelationPagedPartition::DeleteLocalState::init(&state);
        RelationPagedPartition::deleteTuple(&partition(), tid, &state, false);
        RelationPagedPartition::finishDeleteTuple(&partition(), &state);
        RelationPagedPartition::DeleteLocalState::destroy(&state);
    }
    /// Sets attribute 0 of a tuple to a and attribute 1 to NULL in the current transaction
    void update(uint64_t tid, int32_t a) {
        pagedwritetest::TestDelta delta = pagedwritetest::testDelta(a, optional<optional<int64_t>>(optional<int64_t>()));
        RelationPagedPartition::updateTuple(&partition(), tid, delta.descriptor.data(), delta.data.data());
    }
    /// The values at a position of a page access state
    static pagedwritetest::TestValues valuesAt(const RelationPagedPartition::PageAccessState& access, uint32_t position) {
        const std::byte* data = access.tupleData;
        uint64_t stride = access.capacity;
        auto element = [&](uint32_t offset, uint32_t width) { return data + stride * (8 + offset) + uint64_t(position) * width; };
        pagedwritetest::TestValues values{};
        memcpy(&values.a, element(0, 4), 4);
        uint8_t nulls = static_cast<uint8_t>(*element(28, 1));
        if (!(nulls & 1)) {
            int64_t b;
            memcpy(&b, element(4, 8), 8);
            values.b = b;
        }
        if (!(nulls & 2)) {
            const std::byte* text = element(12, 16);
            uint32_t length;
            memcpy(&length, text, 4);
            uint64_t offset = 0;
            if (length > 12) memcpy(&offset, text + 8, 8);
            const std::byte* bytes = (length > 12) ? access.pageData + offset : text + 4;
            values.c = string(reinterpret_cast<const char*>(bytes), length);
        }
        return values;
    }
    /// Everything a plain and a vectorized scan of partition 0 deliver to the current transaction; both must agree
    vector<ScannedTuple> scan() {
        uint64_t end = partition().tidBound.load();
        vector<ScannedTuple> plain, vectorized;
        auto* state = reinterpret_cast<RelationPagedPartition::ReaderLocalState*>(stateMemory.data());
        RelationPagedPartition::ReaderLocalState::init(state, false);
        RelationPagedPartition::ReaderLocalState::setupMorsel(state, &partition(), 0, end);
        while (RelationPagedPartition::ReaderLocalState::next(state))
            for (uint32_t position = state->scanStartOffset; position < state->scanEndOffset; ++position)
                plain.push_back({PagedPage::loadWord(state->access.tupleData + uint64_t(position) * 8) & PagedPage::tidMask, valuesAt(state->access, position)});
        RelationPagedPartition::ReaderLocalState::destroy(state);
        RelationPagedPartition::ReaderGlobalState global{};
        RelationPagedPartition::ReaderGlobalState::init(&global, nullptr, 0, nullptr, nullptr, 0);
        auto* vectorizedState = reinterpret_cast<RelationPagedPartition::VectorizedReaderLocalState*>(stateMemory.data());
        RelationPagedPartition::VectorizedReaderLocalState::init(vectorizedState, &global, false);
        RelationPagedPartition::VectorizedReaderLocalState::setupMorsel(vectorizedState, &partition(), 0, end);
        while (uint64_t count = RelationPagedPartition::VectorizedReaderLocalState::next(vectorizedState))
            for (uint64_t index = 0; index < count; ++index) {
                uint32_t position = vectorizedState->matches[index];
                vectorized.push_back({PagedPage::loadWord(vectorizedState->access.tupleData + uint64_t(position) * 8) & PagedPage::tidMask, valuesAt(vectorizedState->access, position)});
            }
        RelationPagedPartition::VectorizedReaderLocalState::destroy(vectorizedState);
        EXPECT_EQ(firstDifference(vectorized, plain), "");
        return plain;
    }
    /// scan in another transaction
    static vector<ScannedTuple> scanIn(Transaction& reader, PagedSnapshotScanTest& test) {
        TransactionContextScope scope(&reader);
        return test.scan();
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(PagedSnapshotScanTest, ReadersSeeTheirSnapshotAndTheirOwnChanges) {
    // 3000 committed tuples over several leaves
    vector<uint64_t> tids;
    for (uint64_t i = 0; i < 3000; ++i) tids.push_back(insert(i));
    transaction->commitIfActive();
    transaction->startStatement();
    vector<ScannedTuple> committed;
    for (uint64_t i = 0; i < 3000; ++i) committed.push_back({tids[i], {int32_t(i), int64_t(i) * 10, textOf(i)}});

    Transaction before(&database);
    {
        TransactionContextScope scope(&before);
        before.startStatement();
    }
    // The writer deletes every tenth tuple, updates the ones after them and adds 100
    vector<ScannedTuple> written;
    for (uint64_t i = 0; i < 3000; ++i) {
        if (i % 10 == 1) {
            remove(tids[i]);
            continue;
        }
        if (i % 10 == 2) {
            update(tids[i], -int32_t(i));
            written.push_back({tids[i], {-int32_t(i), nullopt, textOf(i)}});
            continue;
        }
        written.push_back(committed[i]);
    }
    for (uint64_t i = 3000; i < 3100; ++i) {
        uint64_t tid = insert(i);
        written.push_back({tid, {int32_t(i), int64_t(i) * 10, textOf(i)}});
    }
    // Scans deliver in tid order
    auto byTid = [](const ScannedTuple& x, const ScannedTuple& y) { return x.tid < y.tid; };
    sort(committed.begin(), committed.end(), byTid);
    sort(written.begin(), written.end(), byTid);
    EXPECT_EQ(firstDifference(scanIn(before, *this), committed), "");
    EXPECT_EQ(firstDifference(scan(), written), "");
    // Committed after the reader started: still invisible to it
    transaction->commitIfActive();
    EXPECT_EQ(firstDifference(scanIn(before, *this), committed), "");
    transaction->startStatement();
    EXPECT_EQ(firstDifference(scan(), written), "");
    {
        TransactionContextScope scope(&before);
        before.commitIfActive();
    }
    // A rolled-back delete and update leave the tuples as they were
    remove(written[0].tid);
    update(written[3].tid, 12345);
    transaction->abortStatement();
    transaction->startStatement();
    EXPECT_EQ(firstDifference(scan(), written), "");
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedPartitionReaderTest, RuntimeInterface) {
    EXPECT_EQ(readerStateSize(tupleLayout, false), sizeof(ReaderLocalState) + 8 + tupleLayout.tupleSize);
    EXPECT_EQ(readerStateSize(tupleLayout, true), sizeof(VectorizedReaderLocalState) + 8 + tupleLayout.tupleSize);
    test::expectRegisteredFunctions({
        {"talvo::RelationPagedPartition::ReaderGlobalState::init", reinterpret_cast<void*>(&ReaderGlobalState::init)},
        {"talvo::RelationPagedPartition::ReaderGlobalState::destroy", reinterpret_cast<void*>(&ReaderGlobalState::destroy)},
        {"talvo::RelationPagedPartition::ReaderLocalState::init", reinterpret_cast<void*>(&ReaderLocalState::init)},
        {"talvo::RelationPagedPartition::ReaderLocalState::destroy", reinterpret_cast<void*>(&ReaderLocalState::destroy)},
        {"talvo::RelationPagedPartition::ReaderLocalState::setupMorsel", reinterpret_cast<void*>(&ReaderLocalState::setupMorsel)},
        {"talvo::RelationPagedPartition::ReaderLocalState::next", reinterpret_cast<void*>(&ReaderLocalState::next)},
        {"talvo::RelationPagedPartition::ReaderLocalState::finishMorsel", reinterpret_cast<void*>(&ReaderLocalState::finishMorsel)},
        {"talvo::RelationPagedPartition::ReaderLocalState::loadTuple", reinterpret_cast<void*>(&ReaderLocalState::loadTuple)},
        {"talvo::RelationPagedPartition::VectorizedReaderLocalState::init", reinterpret_cast<void*>(&VectorizedReaderLocalState::init)},
        {"talvo::RelationPagedPartition::VectorizedReaderLocalState::destroy", reinterpret_cast<void*>(&VectorizedReaderLocalState::destroy)},
        {"talvo::RelationPagedPartition::VectorizedReaderLocalState::setupMorsel", reinterpret_cast<void*>(&VectorizedReaderLocalState::setupMorsel)},
        {"talvo::RelationPagedPartition::VectorizedReaderLocalState::next", reinterpret_cast<void*>(&VectorizedReaderLocalState::next)},
        {"talvo::RelationPagedPartition::VectorizedReaderLocalState::finishMorsel", reinterpret_cast<void*>(&VectorizedReaderLocalState::finishMorsel)},
        {"talvo::RelationPagedPartition::ScanJob::init", reinterpret_cast<void*>(&RelationPagedPartition::ScanJob::init)},
        {"talvo::RelationPagedPartition::ScanJob::destroy", reinterpret_cast<void*>(&RelationPagedPartition::ScanJob::destroy)},
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
