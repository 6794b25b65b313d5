/*
 * Builds log records that change tuples on a latched leaf, applies them, and keeps the logged
 * payload as a string. Most tests then replay that payload through PagedPartitionTupleLog::redo on
 * a second leaf and compare slot words, values or the whole page image with the expected result.
 * Forward records are paired with the ones that take them back, such as mark with unmark and
 * update with restore. A replay makes sense only on a leaf with the same starting tuples, and a
 * whole-image comparison also needs the same capacity. Leaves start at tuple id 100 by default, so
 * slot 0 holds tuple 100.
 */
#include "rts/storage/PagedPartitionTupleRecords.hpp"
#include "rts/database/DatabaseTestSupport.hpp"
#include "rts/storage/PagedPage.hpp"
#include "rts/storage/PagedPartitionTupleLog.hpp"
#include "rts/storage/PagedWriteTestSupport.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/LoggedPageChange.hpp"
#include "rts/transaction/PageVersions.hpp"
#include "rts/transaction/VersionChain.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <deque>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace pagedpartitiontuplerecordstest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::pagedwritetest;
using enum PagedPartitionRecordType;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Leaves latched until the test ends, records logged on them in the test's
/// transaction, and replay of those records on fresh leaves
class PagedPartitionTupleRecordsTest : public databasetest::DatabaseTest {
    protected:
    /// The layout of the test tuples
    PagedTupleLayout layout = testLayout();
    /// Where the records go: table 5, partition 2
    PagedPartitionLogTarget target{&layout, PagedPartitionLogTarget::makeRelationWord(5, 2)};
    /// The leaves, released at the end
    deque<ExclusiveGuard> guards;

    /// Releases the pages
    void TearDown() override {
        // The guards hold latches on pages of the fixture's database, so they go before the base
        // class tears down. Left to the deque's destructor, they would be released only after
        // DatabaseTest::TearDown has run.
        guards.clear();
        DatabaseTest::TearDown();
    }
    /// A new leaf covering [lowTid, highTid) laid out for capacity slots
    ExclusiveGuard& newLeaf(uint32_t capacity, uint64_t lowTid = 100, uint64_t highTid = PagedPage::infiniteTid) {
        // The allocation commits in a system transaction of its own, apart from the test's
        // transaction. The deque matters: emplace_back keeps references to earlier elements valid,
        // so a test can go on using its first leaf after asking for a second one, which a growing
        // vector would break.
        SystemTransaction system;
        ExclusiveGuard& guard = guards.emplace_back();
        auto changed = database.allocateLoggedPage(guard, newReference(), &PagedPartitionPageKind::instance, 0);
        // Releases the allocation's side of the change. The new page's guard stays latched, and
        // the page is formatted through it next, without a log record of its own.
        changed.releaseModified(system.commit());
        PagedPage::formatLeaf(guard.getPage(), pageSize(guard), lowTid, highTid, true);
        PagedPage::leafHeader(guard.getPage()).capacity = capacity;
        return guard;
    }
    /// The bytes of a page
    static uint64_t pageSize(const ExclusiveGuard& guard) { return pageid::pageLength(guard.getFrame()->pageId.load()); }
    /// The leaf header
    static PagedLeafHeader& header(const ExclusiveGuard& guard) { return PagedPage::leafHeader(guard.getPage()); }
    /// The slot word of a slot
    static uint64_t word(const ExclusiveGuard& guard, uint32_t slot) { return PagedPage::slotWord(guard.getPage(), slot); }
    /// The values of a slot
    TestValues values(const ExclusiveGuard& guard, uint32_t slot) const {
        // Room for the slot word, the fixed part and up to 4096 string bytes. A slot with more
        // string bytes than that would overflow the buffer.
        vector<byte> image(8 + layout.tupleSize + 4096);
        layout.loadImage(pagedLeafSlot(guard, slot), image.data());
        return imageValues(image.data());
    }
    /// Creates a record with the arguments following target and guard,
    /// applies it (with its version when asked) and logs the page change;
    /// returns the payload as logged
    template <typename Record, bool versioned = false, typename... Args>
    string log(ExclusiveGuard& guard, Args&&... args) {
        // The order is fixed: the record's constructor fills the writer's payload, apply changes
        // the page, logPageChange ties page and record together, and finish ends the record. The
        // caller's arguments land between guard and writer in the constructor call.
        auto writer = currentTransaction()->beginLogRecord(LogRecordKind::PagedPartitionPage, 0);
        Record record(target, guard, std::forward<Args>(args)..., writer);
        // The choice is made at compile time, so a record type needs applyWithVersion only if a
        // test logs it with versioned set to true.
        if constexpr (versioned) {
            record.applyWithVersion(guard);
        } else {
            record.apply(guard);
        }
        // The payload is copied before finish, while the writer is still open, so that tests can
        // replay, decode or damage it later.
        string payload(writer.payload(), record.length);
        logPageChange(guard, writer);
        writer.finish();
        return payload;
    }
    /// Writes a builder's batch like log
    string logBatch(ExclusiveGuard& guard, TupleBatchBuilder& builder) {
        // Here the constructor takes the builder in place of target and guard arguments, since the
        // builder was made with both. The call uses the builder up: its first block is null
        // afterwards.
        auto writer = currentTransaction()->beginLogRecord(LogRecordKind::PagedPartitionPage, 0);
        TupleBatchInsertRecord record(builder, guard, writer);
        record.apply(guard);
        string payload(writer.payload(), record.length);
        logPageChange(guard, writer);
        writer.finish();
        return payload;
    }
    /// Replays payloads through the family's redo
    void replay(ExclusiveGuard& guard, const vector<string>& payloads) const {
        for (auto& payload : payloads) PagedPartitionTupleLog::redo(payload.data(), payload.size(), layout, guard);
    }
    /// Do two pages hold the same bytes behind their LSNs?
    static bool sameImage(const ExclusiveGuard& a, const ExclusiveGuard& b) { return !memcmp(a.getPage() + 8, b.getPage() + 8, pageSize(a) - 8); }
    /// The kinds of the versions of a tuple id, newest first
    static vector<int> versionKinds(const ExclusiveGuard& guard, uint64_t tid) {
        // Byte 0 of a version's payload tells its kind: the tests expect 0 for an insert, 1 for a
        // mark and 2 for an update. A page without versions and a tuple without a chain both give
        // an empty list.
        vector<int> kinds;
        if (auto* versions = guard.getVersions())
            if (auto* chain = versions->find(tid))
                for (auto& version : *chain) kinds.push_back(version.payload()[0]);
        return kinds;
    }
};
//---------------------------------------------------------------------------
/// A long text: 13 bytes go to the heap
const string longText = "thirteen byte";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionTupleRecordsTest, InsertsAppendWithConsecutiveTidsAndReplayToTheSameImage)
{
    // The replay leaf below gets the same capacity of 16. The capacity is part of the leaf header,
    // so a different one would make the image comparison fail.
    ExclusiveGuard& leaf = newLeaf(16);
    TestTuple first(1, 10, longText), second(2, nullopt, "short"), third(3, 30, nullopt);
    vector<string> payloads;
    payloads.push_back(log<TupleInsertRecord, true>(leaf, first.data()));
    payloads.push_back(log<TupleInsertInEpochRecord>(leaf, second.data()));
    payloads.push_back(log<TupleInsertRecord>(leaf, third.data()));

    // An insert payload has 24 bytes in front of the fixed tuple part, with out-of-line string
    // bytes at the end. The 5-byte text of the second tuple stays inside its 16-byte string value
    // and adds nothing.
    EXPECT_EQ(payloads[0].size(), 24 + layout.tupleSize + 13);
    EXPECT_EQ(payloads[1].size(), 24 + layout.tupleSize);
    EXPECT_EQ(header(leaf).count, 3u);
    EXPECT_EQ(header(leaf).nextTid, 103u);
    // Heap positions count from byte 80 of the page and the heap grows downwards. An empty heap
    // starts at page size - 80, and the one long text moves that down by 13.
    EXPECT_EQ(header(leaf).heapUsed, 13u);
    EXPECT_EQ(header(leaf).heapStart, pageSize(leaf) - 80 - 13);
    EXPECT_EQ(word(leaf, 0), 100u);
    EXPECT_EQ(word(leaf, 1), 101u | PagedPage::insertedInEpochBit);
    EXPECT_EQ(word(leaf, 2), 102u);
    EXPECT_EQ(values(leaf, 0), (TestValues{1, 10, longText}));
    EXPECT_EQ(values(leaf, 1), (TestValues{2, nullopt, "short"}));
    EXPECT_EQ(values(leaf, 2), (TestValues{3, 30, nullopt}));
    // Only the versioned apply leaves a version
    EXPECT_EQ(versionKinds(leaf, 100), vector<int>{0});
    EXPECT_TRUE(versionKinds(leaf, 102).empty());

    // Replay has to reproduce the header, slots and heap byte for byte, but it creates no
    // versions, not even for the insert that was applied with one.
    ExclusiveGuard& fresh = newLeaf(16);
    replay(fresh, payloads);
    EXPECT_TRUE(sameImage(leaf, fresh));
    EXPECT_EQ(fresh.getVersions(), nullptr);
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionTupleRecordsTest, RevokesRemoveTheSlotAndKeepOrClearTheEpochBit)
{
    ExclusiveGuard& leaf = newLeaf(8);
    TestTuple plain(1, 1, longText), epoch(2, 2, longText);
    log<TupleInsertRecord>(leaf, plain.data());
    log<TupleInsertInEpochRecord>(leaf, epoch.data());
    // A versioned insert's revoke keeps bits 61 and 60
    PagedPage::setSlotWord(leaf.getPage(), 0, word(leaf, 0) | PagedPage::removedInEpochBit);
    // Slot 0 now has the removed-in-epoch bit set by hand, to show that TupleRevokeInsert leaves
    // it alone. Slot 1 has the inserted-in-epoch bit from its insert, which TupleRevokeEpochInsert
    // has to clear.
    vector<string> payloads;
    payloads.push_back(log<TupleSlotRecord>(leaf, TupleRevokeInsert, uint64_t(100)));
    payloads.push_back(log<TupleSlotRecord>(leaf, TupleRevokeEpochInsert, uint64_t(101)));
    // The type field ends at byte 16, so 20 bytes leave 4, too few for the 8-byte tuple id that
    // was passed in.
    EXPECT_EQ(payloads[0].size(), 20u);
    EXPECT_EQ(word(leaf, 0), 100u | PagedPage::removedBit | PagedPage::removedInEpochBit);
    EXPECT_EQ(word(leaf, 1), 101u | PagedPage::removedBit);
    // Both heap strings are given back, from 26 used bytes to 0, but the slots stay in place:
    // count remains 2 and the removed slots are counted separately.
    EXPECT_EQ(header(leaf).removedCount, 2u);
    EXPECT_EQ(header(leaf).heapUsed, 0u);
    EXPECT_EQ(header(leaf).count, 2u);
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionTupleRecordsTest, MarksAndUnmarksChangeOnlyTheirBits)
{
    struct Case {
        const char* name;
        PagedPartitionRecordType mark;
        PagedPartitionRecordType unmark;
        uint64_t flagsBefore;
        uint64_t flagsMarked;
    };
    // The expected words are built from these bits. For an epoch delete of an epoch insert the
    // word goes from inserted to marked, removedInEpoch and inserted together, and the unmark must
    // bring back inserted alone.
    const uint64_t inserted = PagedPage::insertedInEpochBit, removedInEpoch = PagedPage::removedInEpochBit, marked = PagedPage::markedBit;
    const Case cases[] = {
        {"versioned delete", TupleMark, TupleUnmark, 0, marked},
        {"versioned delete of an epoch insert", TupleMark, TupleUnmark, inserted, marked | inserted},
        {"epoch delete", TupleMarkInEpoch, TupleUnmarkInEpoch, 0, marked | removedInEpoch},
        {"epoch delete of an epoch insert", TupleMarkInEpoch, TupleUnmarkInEpoch, inserted, marked | removedInEpoch | inserted},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExclusiveGuard& leaf = newLeaf(4);
        TestTuple tuple(7, 7, nullopt);
        log<TupleInsertRecord>(leaf, tuple.data());
        // Overwrites the flags directly, so one plain insert serves both starting states. That
        // insert left no version either, so a version found below can come only from the mark.
        PagedPage::setSlotWord(leaf.getPage(), 0, 100 | c.flagsBefore);
        vector<string> payloads;
        if (c.mark == TupleMark) {
            payloads.push_back(log<TupleMarkRecord, true>(leaf, uint64_t(100)));
            EXPECT_EQ(versionKinds(leaf, 100), vector<int>{1});
        } else {
            payloads.push_back(log<TupleMarkInEpochRecord>(leaf, uint64_t(100)));
            EXPECT_TRUE(versionKinds(leaf, 100).empty());
        }
        EXPECT_EQ(payloads.back().size(), 24u);
        EXPECT_EQ(word(leaf, 0), 100 | c.flagsMarked);
        EXPECT_EQ(header(leaf).markedCount, 1u);
        // The unmark type must match the mark: TupleUnmarkInEpoch also has to take back the
        // removed-in-epoch bit that TupleMarkInEpoch set. Neither may touch the inserted-in-epoch
        // bit.
        payloads.push_back(log<TupleSlotRecord>(leaf, c.unmark, uint64_t(100)));
        EXPECT_EQ(word(leaf, 0), 100 | c.flagsBefore);
        EXPECT_EQ(header(leaf).markedCount, 0u);

        ExclusiveGuard& fresh = newLeaf(4);
        log<TupleInsertRecord>(fresh, tuple.data());
        PagedPage::setSlotWord(fresh.getPage(), 0, 100 | c.flagsBefore);
        // Mark and unmark are replayed one at a time, because after both the word equals its
        // starting value and a replay that did nothing would pass.
        replay(fresh, {payloads[0]});
        EXPECT_EQ(word(fresh, 0), 100 | c.flagsMarked);
        replay(fresh, {payloads[1]});
        EXPECT_EQ(word(fresh, 0), 100 | c.flagsBefore);
    }
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionTupleRecordsTest, UpdateKeepsBeforeValuesAndRestoreBringsThemBack)
{
    // The first tuple is a bystander in slot 0. The update targets tuple 101 in slot 1, so a
    // record applied to the wrong slot shows up in the values.
    ExclusiveGuard& leaf = newLeaf(4);
    TestTuple other(1, 1, nullopt), tuple(2, nullopt, longText);
    log<TupleInsertRecord>(leaf, other.data());
    log<TupleInsertRecord>(leaf, tuple.data());
    // NULL to a value: the before block carries the set null bit
    TestDelta delta = testDelta(20, optional<int64_t>(200));
    // The payload is 28 bytes, a 20-byte descriptor (12 bytes plus two 4-byte attribute indexes),
    // then the before and the after block. Each block has 13 bytes: 4 for the int4, 8 for the int8
    // and 1 for null bits.
    string update = log<TupleUpdateRecord, true>(leaf, uint64_t(101), delta.descriptor.data(), delta.data.data());
    EXPECT_EQ(update.size(), 28 + 20 + 2 * 13u);
    EXPECT_EQ(values(leaf, 1), (TestValues{20, 200, longText}));
    EXPECT_EQ(values(leaf, 0), (TestValues{1, 1, nullopt}));
    EXPECT_EQ(versionKinds(leaf, 101), vector<int>{2});
    // The version holds the descriptor and the before block
    VersionRecord* version = leaf.getVersions()->find(101)->first();
    // In the version, byte 0 is the kind, bytes 1 to 20 are the descriptor, and the before block
    // starts at 21. Its values take 12 bytes, so the null byte is at 33, and its lowest bit stands
    // for the second value, which was NULL.
    EXPECT_EQ(memcmp(version->payload() + 1, delta.descriptor.data(), 20), 0);
    int32_t beforeA;
    memcpy(&beforeA, version->payload() + 21, 4);
    EXPECT_EQ(beforeA, 2);
    EXPECT_EQ(static_cast<uint8_t>(version->payload()[21 + 12]) & 1, 1);

    // The restore is built from the decoded update, whose before block supplies the old values. It
    // logs just that one block, so it has 13 value bytes where the update has 26.
    TupleUpdateRecord undone(update.data(), update.size(), layout);
    string restore = log<TupleRestoreValuesRecord>(leaf, undone);
    EXPECT_EQ(restore.size(), 20 + 20 + 13u);
    EXPECT_EQ(values(leaf, 1), (TestValues{2, nullopt, longText}));

    // Redo finds the update's slot by tuple id, the restore by its logged slot
    ExclusiveGuard& fresh = newLeaf(4);
    log<TupleInsertRecord>(fresh, other.data());
    log<TupleInsertRecord>(fresh, tuple.data());
    replay(fresh, {update});
    EXPECT_EQ(values(fresh, 1), (TestValues{20, 200, longText}));
    replay(fresh, {restore});
    EXPECT_EQ(values(fresh, 1), (TestValues{2, nullopt, longText}));
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionTupleRecordsTest, UpdateOfNoAttributeWritesFortyBytesAndChangesNothing)
{
    ExclusiveGuard& leaf = newLeaf(4);
    TestTuple tuple(2, 3, "x");
    log<TupleInsertRecord>(leaf, tuple.data());
    vector<byte> before(leaf.getPage(), leaf.getPage() + pageSize(leaf));
    // A descriptor of three zero words: no attributes, no value bytes and no null bytes. The same
    // array can serve as the data argument because nothing is read from it. The payload is the 28
    // leading bytes plus 12 for the descriptor.
    uint32_t empty[3] = {0, 0, 0};
    string update = log<TupleUpdateRecord>(leaf, uint64_t(100), reinterpret_cast<const byte*>(empty), reinterpret_cast<const byte*>(empty));
    EXPECT_EQ(update.size(), 40u);
    // The comparison skips the first 8 bytes, the page's LSN, because logging the change may move
    // it even when no tuple byte changes.
    EXPECT_EQ(memcmp(before.data() + 8, leaf.getPage() + 8, pageSize(leaf) - 8), 0);
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionTupleRecordsTest, BatchBuilderRefusesByTidCapacityAndHeapRoom)
{
    struct Case {
        const char* name;
        uint32_t capacity;
        uint64_t highTid;
        // Heap bytes left above the slot area, or 0 to keep the heap as the leaf was formatted.
        uint32_t heapRoom;
        uint64_t accepted;
    };
    // Each tuple has a 13-byte string
    const Case cases[] = {
        {"tuple ids up to highTid", 10, 103, 0, 3},
        {"free slot positions", 2, PagedPage::infiniteTid, 0, 2},
        {"heap room for strings", 10, PagedPage::infiniteTid, 30, 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExclusiveGuard& leaf = newLeaf(c.capacity, 100, c.highTid);
        // The slot area takes tupleSize + 8 bytes for each slot of the capacity. Placing heapStart
        // 30 bytes above its end leaves room for two 13-byte strings, 26 bytes, and the 4 bytes
        // left over refuse the third.
        if (c.heapRoom) header(leaf).heapStart = static_cast<uint32_t>(c.capacity * (layout.tupleSize + 8) + c.heapRoom);
        TupleBatchBuilder builder(target, leaf, currentTransaction()->memoryPool);
        TestTuple tuple(1, 2, longText);
        uint64_t tid = 0;
        // Ids are handed out from the leaf's next one. With highTid 103 the builder accepts 100,
        // 101 and 102; 103 is the first id not covered, so the fourth add fails.
        for (uint64_t i = 0; i < c.accepted; ++i) {
            ASSERT_TRUE(builder.add(tuple.data(), tid));
            EXPECT_EQ(tid, 100 + i);
        }
        // A refused add must leave the builder as it was, so that the tuples accepted so far still
        // form a valid batch.
        const uint64_t payloadSize = builder.payloadSize, freeBytes = builder.freeBytes;
        EXPECT_FALSE(builder.add(tuple.data(), tid));
        EXPECT_EQ(builder.size(), c.accepted);
        EXPECT_EQ(builder.payloadSize, payloadSize);
        EXPECT_EQ(builder.freeBytes, freeBytes);
    }
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionTupleRecordsTest, BatchBlocksHoldTheirHeadAndGrow)
{
    // The first argument acts as a lower bound and the second is the room needed. A need of 4096
    // already gives 8192, because the block's head takes part of a 4096-byte block.
    EXPECT_EQ(TupleBatchBuilder::blockSizeFor(4096, 100), 4096u);
    EXPECT_EQ(TupleBatchBuilder::blockSizeFor(4096, 4096), 8192u);
    EXPECT_EQ(TupleBatchBuilder::blockSizeFor(4096, 4097), 8192u);
    EXPECT_EQ(TupleBatchBuilder::blockSizeFor(8192, 100), 8192u);
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionTupleRecordsTest, BatchRecordAppendsItsImagesAndRevokeRemovesThem)
{
    ExclusiveGuard& leaf = newLeaf(400);
    TestTuple before(9, 9, nullopt);
    log<TupleInsertRecord>(leaf, before.data());
    vector<unique_ptr<TestTuple>> tuples;
    // Enough images to fill several blocks
    for (int i = 0; i < 300; ++i) tuples.push_back(make_unique<TestTuple>(i, i * 10, i % 3 ? optional<string>(longText + to_string(i)) : nullopt));
    TupleBatchBuilder builder(target, leaf, currentTransaction()->memoryPool);
    uint64_t tid;
    for (auto& tuple : tuples) ASSERT_TRUE(builder.add(tuple->data(), tid));
    // Different first and last blocks prove that the batch spans more than one, so the record has
    // to gather its images across block borders.
    EXPECT_NE(builder.first, builder.last);
    string batch = logBatch(leaf, builder);
    EXPECT_EQ(builder.first, nullptr);

    EXPECT_EQ(header(leaf).count, 301u);
    EXPECT_EQ(header(leaf).nextTid, 401u);
    // The single insert holds slot 0 and tuple 100, so batch tuple i has slot i + 1 and id 101 +
    // i: the last one, i = 299, is tuple 400 in slot 300. The batch's endTid, 401, is exclusive.
    for (uint32_t i = 0; i < 300; ++i) {
        EXPECT_EQ(word(leaf, i + 1), (101 + i) | PagedPage::insertedInEpochBit);
        EXPECT_EQ(values(leaf, i + 1), (TestValues{int32_t(i), int64_t(i) * 10, i % 3 ? optional<string>(longText + to_string(i)) : nullopt}));
    }
    TupleBatchInsertRecord decoded(batch.data(), batch.size(), layout);
    EXPECT_EQ(decoded.firstTid, 101u);
    EXPECT_EQ(decoded.endTid, 401u);

    ExclusiveGuard& fresh = newLeaf(400);
    log<TupleInsertRecord>(fresh, before.data());
    replay(fresh, {batch});
    EXPECT_TRUE(sameImage(leaf, fresh));

    // The revoke names the half-open range 101 to 401 in two 8-byte ids behind 16 bytes. It frees
    // the 3128 string bytes of the 200 long texts and clears the epoch bits. Tuple 100 lies
    // outside the range and keeps its word.
    string revoke = log<TupleRevokeBatchRecord>(leaf, uint64_t(101), uint64_t(401));
    EXPECT_EQ(revoke.size(), 32u);
    EXPECT_EQ(header(leaf).removedCount, 300u);
    EXPECT_EQ(header(leaf).heapUsed, 0u);
    EXPECT_EQ(word(leaf, 0), 100u);
    EXPECT_EQ(word(leaf, 300), 400u | PagedPage::removedBit);
    replay(fresh, {revoke});
    EXPECT_TRUE(sameImage(leaf, fresh));
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionTupleRecordsTest, MalformedPayloadsRaiseInsteadOfReadingBeyondThem)
{
    ExclusiveGuard& leaf = newLeaf(4);
    TestTuple tuple(1, 2, longText);
    string insert = log<TupleInsertRecord>(leaf, tuple.data());
    TestDelta delta = testDelta(5, nullopt);
    string update = log<TupleUpdateRecord>(leaf, uint64_t(100), delta.descriptor.data(), delta.data.data());

    // True only for a RuntimeException with the internal error code. A replay that returns
    // normally gives false, and an exception of another type leaves the lambda and fails the test.
    auto raises = [&](string payload) {
        try {
            PagedPartitionTupleLog::redo(payload.data(), payload.size(), layout, leaf);
        } catch (const RuntimeException& e) {
            return e.getCode() == sqlstate::InternalError;
        }
        return false;
    };
    // An image cut short of its string bytes
    EXPECT_TRUE(raises(insert.substr(0, insert.size() - 1)));
    // A descriptor naming an attribute the layout lacks, or a string attribute
    string badIndex = update;
    // The descriptor starts at byte 28 and its first attribute index follows 12 bytes later. The
    // layout has three attributes, so 7 is out of range, while 2 exists but is the string, which a
    // delta cannot carry.
    uint32_t index = 7;
    memcpy(badIndex.data() + 28 + 12, &index, 4);
    EXPECT_TRUE(raises(badIndex));
    index = 2;
    memcpy(badIndex.data() + 28 + 12, &index, 4);
    EXPECT_TRUE(raises(badIndex));
    // A count larger than the payload
    string badCount = update;
    // The attribute count is the descriptor's first word. 1000 attributes would need 4000 bytes of
    // indexes, far more than the payload holds.
    uint32_t count = 1000;
    memcpy(badCount.data() + 28, &count, 4);
    EXPECT_TRUE(raises(badCount));
    // A mark of a tuple the leaf does not hold
    string mark = insert.substr(0, 24);
    // The first 24 bytes of an insert have the size of a mark payload, so setting the type at byte
    // 12 and the tuple id at byte 16 turns them into one. The leaf holds just tuple 100, so the
    // search for 555 must fail.
    uint32_t type = uint32_t(TupleMark);
    memcpy(mark.data() + 12, &type, 4);
    uint64_t missing = 555;
    memcpy(mark.data() + 16, &missing, 8);
    EXPECT_TRUE(raises(mark));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
