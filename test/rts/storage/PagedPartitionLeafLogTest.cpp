/*
 * Checks the log records that change leaves: format, header fields, restride, epoch clearing,
 * compaction, finalized deletes, merge and page image. A test builds a leaf with unlogged helpers,
 * keeps its image, applies records through logChange and compares header, slot words and rows with
 * values worked out from the input. expectReplayGives then checks that the logged records turn the
 * old image into the same leaf. Fields set directly, such as bulkLoadEpoch or highTid, must be set
 * before that image is taken, or replay would start from a different leaf. Refused changes must
 * leave the leaf as it was.
 */
#include "rts/storage/PagedPartitionLeafLog.hpp"
#include "rts/storage/PagedLogTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace pagedpartitionleaflogtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::pagedlogtest;
using talvo::test::expectRuntimeError;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The slot-word flags
constexpr uint64_t marked = PagedPage::markedBit, removed = PagedPage::removedBit, insertedInEpoch = PagedPage::insertedInEpochBit, removedInEpoch = PagedPage::removedInEpochBit;
//---------------------------------------------------------------------------
/// Leaf records on leaves of the test layout
class PagedPartitionLeafLogTest : public PagedLogTest {
    protected:
    /// Row i: a long text for even i, a short one for odd i, NULL every fifth
    static TestRow row(uint64_t i) {
        // This test comes first, so NULL replaces both long and short texts: rows 4 and 14 would
        // be long, row 9 short. Five rows in a sequence thus contain all three kinds.
        if (i % 5 == 4) return {i, nullopt};
        return {i, i % 2 ? "short " + to_string(i) : "a text longer than twelve bytes, number " + to_string(i)};
    }
    /// Rows from..to - 1
    static vector<TestRow> rows(uint64_t from, uint64_t to) {
        vector<TestRow> result;
        for (uint64_t i = from; i < to; ++i) result.push_back(row(i));
        return result;
    }
    /// The rows of a leaf, in slot order
    vector<TestRow> rowsOf(const ExclusiveGuard& guard) const {
        vector<TestRow> result;
        for (auto& slot : slots(guard)) result.push_back(slot.second);
        return result;
    }
    /// The slot words of a leaf, in slot order
    vector<uint64_t> wordsOf(const ExclusiveGuard& guard) const {
        vector<uint64_t> result;
        for (auto& slot : slots(guard)) result.push_back(slot.first);
        return result;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionLeafLogTest, FormatRecordsMakeEmptyDenseLeaves) {
    struct Case {
        /// The case
        const char* name;
        /// The size class
        unsigned sizeClass;
        /// The first leaf of a partition?
        bool first;
        /// The lowTid of a later leaf
        uint64_t lowTid;
    };
    for (auto& c : {Case{"first leaf", 0, true, 0}, Case{"later leaf", 0, false, 5000}, Case{"large leaf", 1, false, 77}}) {
        ExclusiveGuard& guard = newPage(c.sizeClass);
        // Garbage left by an earlier use of the page must not survive
        memset(page(guard) + 8, 0xab, 200);
        string before = image(guard);
        // The first leaf needs no argument, as its lowTid is 0. A later one logs its lowTid, which
        // makes the 8 bytes between 16 and 24.
        LoggedRecord record = c.first ? logChange<LeafFormatFirstRecord>(guard) : logChange<LeafFormatRecord>(guard, c.lowTid);
        auto& h = leaf(guard);
        uint64_t lowTid = c.first ? 0 : c.lowTid;
        EXPECT_EQ(record.payload.size(), c.first ? 16u : 24u) << c.name;
        EXPECT_EQ(h.node.level, 0u) << c.name;
        EXPECT_EQ(h.node.lowTid, lowTid) << c.name;
        EXPECT_EQ(h.node.highTid, PagedPage::infiniteTid) << c.name;
        EXPECT_EQ(h.dense, 1) << c.name;
        EXPECT_EQ(h.count, 0u) << c.name;
        EXPECT_EQ(h.capacity, 0u) << c.name;
        // Size class 1 doubles the page, so its empty heap starts at 131072 - 80 = 130992.
        EXPECT_EQ(h.heapStart, (65536u << c.sizeClass) - 80) << c.name;
        // The three counters are unsigned, so one sum checks that they are all zero.
        EXPECT_EQ(h.heapUsed + h.markedCount + h.removedCount, 0u) << c.name;
        EXPECT_EQ(h.nextTid, lowTid) << c.name;
        EXPECT_EQ(h.bulkLoadEpoch, -1) << c.name;
        expectReplayGives(guard, before, {record});
    }
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionLeafLogTest, HeaderFieldRecordsSetOneField) {
    ExclusiveGuard& guard = newPage();
    formatLeaf(guard, 100, 0);
    string before = image(guard);
    vector<LoggedRecord> records;
    // The leaf has no slots yet, so the capacity can change without any column having to move.
    records.push_back(logChange<LeafSetCapacityRecord>(guard, 300u));
    records.push_back(logChange<LeafSetHighTidRecord>(guard, uint64_t(2100)));
    records.push_back(logChange<LeafSetEpochRecord>(guard, uint64_t(42)));
    EXPECT_EQ(leaf(guard).capacity, 300u);
    EXPECT_EQ(leaf(guard).node.highTid, 2100u);
    EXPECT_EQ(leaf(guard).bulkLoadEpoch, 42);
    EXPECT_EQ(leaf(guard).node.lowTid, 100u);
    // The new value follows 16 common bytes: 4 for the capacity, 8 each for the highTid and the
    // epoch.
    EXPECT_EQ(records[0].payload.size(), 20u);
    EXPECT_EQ(records[1].payload.size(), 24u);
    EXPECT_EQ(records[2].payload.size(), 24u);
    expectReplayGives(guard, before, records);
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionLeafLogTest, SettingTheCapacityOfALeafWithSlotsIsRefused) {
    ExclusiveGuard& guard = newPage();
    formatLeaf(guard, 0, 10);
    appendRows(guard, rows(0, 2));
    // The capacity decides where each column starts. Changing the number alone would leave the two
    // rows at their old places, so a leaf with slots needs a restride.
    expectRuntimeError([&] { logChange<LeafSetCapacityRecord>(guard, 20u); }, "XX000", "database is in an inconsistent state");
    EXPECT_EQ(leaf(guard).capacity, 10u);
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionLeafLogTest, RestrideMovesEveryColumn) {
    struct Case {
        /// The case
        const char* name;
        /// The capacity before
        uint32_t from;
        /// The capacity after
        uint32_t to;
        /// The number of rows
        uint64_t rowCount;
    };
    // A column at tuple offset o starts at 80 + capacity * (8 + o). Going from 50 to 51 shifts it
    // by just 8 + o bytes, so its old and new places overlap and the order of copying matters.
    // Shrinking to 37 with 37 rows leaves no spare slot.
    for (auto& c : {Case{"grow", 40, 333, 40}, Case{"grow a partly filled leaf", 50, 51, 20}, Case{"shrink", 400, 37, 37}, Case{"same", 30, 30, 12}, Case{"empty leaf", 0, 500, 0}}) {
        ExclusiveGuard& guard = newPage();
        formatLeaf(guard, 1000, c.from);
        appendRows(guard, rows(1000, 1000 + c.rowCount));
        auto wordsBefore = wordsOf(guard);
        // The heap does not depend on the capacity, so a restride must leave both values alone.
        uint32_t heapStart = leaf(guard).heapStart, heapUsed = leaf(guard).heapUsed;
        string before = image(guard);
        LoggedRecord record = logChange<LeafRestrideRecord>(guard, c.to);
        EXPECT_EQ(leaf(guard).capacity, c.to) << c.name;
        EXPECT_EQ(rowsOf(guard), rows(1000, 1000 + c.rowCount)) << c.name;
        EXPECT_EQ(wordsOf(guard), wordsBefore) << c.name;
        EXPECT_EQ(leaf(guard).heapStart, heapStart) << c.name;
        EXPECT_EQ(leaf(guard).heapUsed, heapUsed) << c.name;
        expectReplayGives(guard, before, {record});
    }
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionLeafLogTest, RestrideBelowTheCountOrIntoTheHeapIsRefused) {
    ExclusiveGuard& guard = newPage();
    formatLeaf(guard, 0, 10);
    appendRows(guard, rows(0, 8));
    // Eight rows do not fit into seven slots.
    expectRuntimeError([&] { logChange<LeafRestrideRecord>(guard, 7u); }, "XX000", "database is in an inconsistent state");
    // 65536 slot words alone would take 524288 bytes, far more than the page has.
    expectRuntimeError([&] { logChange<LeafRestrideRecord>(guard, 65536u); }, "XX000", "database is in an inconsistent state");
    EXPECT_EQ(leaf(guard).capacity, 10u);
    EXPECT_EQ(rowsOf(guard), rows(0, 8));
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionLeafLogTest, ClearEpochKeepsTheOtherFlags) {
    ExclusiveGuard& guard = newPage();
    formatLeaf(guard, 0, 8);
    // The four slots cover each epoch flag alone or with the other, with and without the mark, and
    // one slot with no flags.
    appendRows(guard, rows(0, 4), {insertedInEpoch, removedInEpoch | marked, 0, insertedInEpoch | removedInEpoch | marked});
    leaf(guard).bulkLoadEpoch = 7;
    string before = image(guard);
    LoggedRecord record = logChange<LeafClearEpochRecord>(guard);
    // Both epoch flags go and the mark stays: tid 1 keeps marked, and tid 0 is left without flags.
    EXPECT_EQ(wordsOf(guard), (vector<uint64_t>{0, 1 | marked, 2, 3 | marked}));
    EXPECT_EQ(leaf(guard).bulkLoadEpoch, -1);
    expectReplayGives(guard, before, {record});

    // A leaf without slots has no words to clear, but its epoch must still be reset and the record
    // replayed.
    ExclusiveGuard& empty = newPage();
    formatLeaf(empty, 0, 0);
    leaf(empty).bulkLoadEpoch = 3;
    string emptyBefore = image(empty);
    LoggedRecord emptyRecord = logChange<LeafClearEpochRecord>(empty);
    EXPECT_EQ(leaf(empty).bulkLoadEpoch, -1);
    expectReplayGives(empty, emptyBefore, {emptyRecord});
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionLeafLogTest, CompactionDropsRemovedSlots) {
    struct Case {
        /// The case
        const char* name;
        /// The flags of ten slots
        vector<uint64_t> flags;
    };
    // In the first case slots 1, 4 and 7 go and seven stay, two of them marked.
    vector<Case> cases{{"three removed", {0, removed, 0, marked, removed, 0, 0, removed, marked, 0}}, {"none removed", {0, 0, marked, 0, 0, 0, 0, 0, 0, 0}}, {"all removed", vector<uint64_t>(10, removed)}};
    for (auto& c : cases) {
        ExclusiveGuard& guard = newPage();
        formatLeaf(guard, 500, 64);
        appendRows(guard, rows(500, 510), c.flags);
        vector<TestRow> kept;
        vector<uint64_t> keptWords;
        uint32_t markedCount = 0;
        for (uint64_t i = 0; i < 10; ++i) {
            if (c.flags[i] & removed) continue;
            kept.push_back(row(500 + i));
            // Row i got tid 500 + i, and a kept slot takes its tid and flags along, whatever its
            // new position.
            keptWords.push_back((500 + i) | c.flags[i]);
            markedCount += (c.flags[i] & marked) != 0;
        }
        string before = image(guard);
        LoggedRecord record = logChange<LeafCompactRecord>(guard);
        auto& h = leaf(guard);
        EXPECT_EQ(h.count, kept.size()) << c.name;
        // The capacity shrinks from 64 to the number of kept slots, so a later insert needs a
        // restride first.
        EXPECT_EQ(h.capacity, kept.size()) << c.name;
        EXPECT_EQ(h.removedCount, 0u) << c.name;
        EXPECT_EQ(h.markedCount, markedCount) << c.name;
        // Tids may now have gaps, so a slot can no longer be computed from its tid. The flag is
        // cleared even if nothing was removed.
        EXPECT_EQ(h.dense, 0) << c.name;
        // The next tid stays at 510 even if all slots are dropped, so no tid is given out twice.
        EXPECT_EQ(h.nextTid, 510u) << c.name;
        EXPECT_EQ(h.heapUsed, stringBytes(kept)) << c.name;
        // The kept strings are packed against the page end again, so the gaps left by removed ones
        // are gone.
        EXPECT_EQ(h.heapStart, 65536 - 80 - stringBytes(kept)) << c.name;
        EXPECT_EQ(rowsOf(guard), kept) << c.name;
        EXPECT_EQ(wordsOf(guard), keptWords) << c.name;
        // With dense cleared this goes through the search: in the first case tid 502 is now in
        // slot 1.
        for (uint32_t j = 0; j < keptWords.size(); ++j) EXPECT_EQ(PagedPage::slotOfTid(page(guard), keptWords[j] & PagedPage::tidMask), j) << c.name;
        expectReplayGives(guard, before, {record});
    }
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionLeafLogTest, FinalizedDeletesAreDroppedByTheNextCompaction) {
    ExclusiveGuard& guard = newPage();
    formatLeaf(guard, 0, 16);
    appendRows(guard, rows(0, 6), {marked, 0, marked, marked, 0, removed});
    // Tuple 2 still has a version that a running transaction may read
    addLiveVersion(guard, 2);
    auto slotsToFinalize = LeafFinalizeDeletesRecord::collectFinalizableSlots(guard);
    // Slots 0 and 3 are marked and have no version left. Slot 2 is held back by its live version,
    // and slot 5 is already removed.
    ASSERT_EQ(slotsToFinalize, (vector<uint32_t>{0, 3}));
    uint64_t heapUsed = leaf(guard).heapUsed;
    string before = image(guard);
    // The slots are passed in and logged, so replay need not know which versions existed.
    vector<LoggedRecord> records{logChange<LeafFinalizeDeletesRecord>(guard, slotsToFinalize)};
    // After the 16 common bytes come a 4-byte count and two 4-byte slots.
    EXPECT_EQ(records[0].payload.size(), 28u);
    // Finalizing trades marked for removed and leaves the slots where they are. The compaction
    // below drops them.
    EXPECT_EQ(wordsOf(guard), (vector<uint64_t>{0 | removed, 1, 2 | marked, 3 | removed, 4, 5 | removed}));
    EXPECT_EQ(leaf(guard).markedCount, 1u);
    EXPECT_EQ(leaf(guard).removedCount, 3u);
    // The strings of rows 0 and 3 stop counting as used at once, before their space is regained.
    EXPECT_EQ(leaf(guard).heapUsed, heapUsed - stringBytes({row(0), row(3)}));
    records.push_back(logChange<LeafCompactRecord>(guard));
    EXPECT_EQ(rowsOf(guard), (vector<TestRow>{row(1), row(2), row(4)}));
    EXPECT_EQ(leaf(guard).markedCount, 1u);
    EXPECT_EQ(leaf(guard).removedCount, 0u);
    expectReplayGives(guard, before, records);

    // Without versions every marked slot is final
    ExclusiveGuard& plain = newPage();
    formatLeaf(plain, 0, 8);
    appendRows(plain, rows(0, 4), {0, marked, removed, marked});
    EXPECT_EQ(LeafFinalizeDeletesRecord::collectFinalizableSlots(plain), (vector<uint32_t>{1, 3}));
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionLeafLogTest, MergeAppendsTheRightLeafsLiveSlots) {
    ExclusiveGuard& left = newPage();
    ExclusiveGuard& right = newPage();
    formatLeaf(left, 0, 12);
    appendRows(left, rows(0, 5), {0, removed, marked, 0, 0});
    // The left leaf ends where the right one begins, so the merged leaf covers 0 to 300 without a
    // gap.
    leaf(left).node.highTid = 100;
    formatLeaf(right, 100, 20);
    appendRows(right, rows(100, 106), {removed, marked, 0, insertedInEpoch, removed, marked});
    leaf(right).bulkLoadEpoch = 9;
    leaf(right).node.highTid = 300;
    string before = image(left);
    // The right leaf is passed as const: a leaf merge only reads it, while an inner merge takes
    // the child references out of the right node.
    LoggedRecord record = logChange<LeafMergeRecord>(left, static_cast<const ExclusiveGuard&>(right));
    vector<TestRow> keptRight{row(101), row(102), row(103), row(105)};
    // Only the four live slots of the right leaf are logged, each with its tuple, slot word and
    // strings. The left leaf's own rows are not, as replay finds them in the page.
    EXPECT_EQ(record.payload.size(), 48 + 4 * (layout.tupleSize + 8) + stringBytes(keptRight));
    auto& h = leaf(left);
    EXPECT_EQ(rowsOf(left), (vector<TestRow>{row(0), row(2), row(3), row(4), row(101), row(102), row(103), row(105)}));
    EXPECT_EQ(wordsOf(left), (vector<uint64_t>{0, 2 | marked, 3, 4, 101 | marked, 102, 103 | insertedInEpoch, 105 | marked}));
    EXPECT_EQ(h.node.lowTid, 0u);
    EXPECT_EQ(h.node.highTid, 300u);
    // New tids continue behind the right leaf's last one, 105, although the merged leaf has just 8
    // slots.
    EXPECT_EQ(h.nextTid, 106u);
    // Tid 103 keeps its insertedInEpoch flag, so the epoch that flag belongs to must come along
    // from the right leaf.
    EXPECT_EQ(h.bulkLoadEpoch, 9);
    EXPECT_EQ(h.capacity, 8u);
    EXPECT_EQ(h.count, 8u);
    EXPECT_EQ(h.markedCount, 3u);
    EXPECT_EQ(h.removedCount, 0u);
    EXPECT_EQ(h.dense, 0);
    EXPECT_EQ(h.heapUsed, stringBytes({row(0), row(2), row(3), row(4)}) + stringBytes(keptRight));
    // The live slots in front of it are 0, 2, 3, 4, 101 and 102, so tid 103 is in slot 6.
    EXPECT_EQ(PagedPage::slotOfTid(page(left), 103), 6u);
    expectReplayGives(left, before, {record});
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionLeafLogTest, PageImageCopiesTheLeafBehindItsLsn) {
    ExclusiveGuard& source = newPage();
    ExclusiveGuard& target = newPage();
    formatLeaf(source, 0, 30);
    appendRows(source, rows(0, 25), vector<uint64_t>(25, 0));
    string before = image(target);
    LoggedRecord record = logChange<PageImageRecord>(target, static_cast<const ExclusiveGuard&>(source));
    // The image leaves out the 8 bytes of the LSN, so 16 common bytes and 65528 page bytes make
    // 65544.
    EXPECT_EQ(record.payload.size(), 65536u + 8);
    // image() starts behind the LSN too, so the two pages may differ there.
    EXPECT_EQ(image(target), image(source));
    EXPECT_EQ(rowsOf(target), rows(0, 25));
    expectReplayGives(target, before, {record});
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionLeafLogTest, PayloadsThatEndTooEarlyAreRefused) {
    ExclusiveGuard& left = newPage();
    ExclusiveGuard& right = newPage();
    formatLeaf(left, 0, 4);
    formatLeaf(right, 10, 4);
    appendRows(right, rows(10, 13));
    string before = image(left);
    LoggedRecord merge = logChange<LeafMergeRecord>(left, static_cast<const ExclusiveGuard&>(right));
    ExclusiveGuard& fresh = newPage();
    // All payloads are tried on this one page, which starts out as the left leaf was before the
    // merge.
    memcpy(page(fresh) + 8, before.data(), before.size());
    struct Case {
        /// The case
        const char* name;
        /// The payload
        string payload;
    };
    // This payload keeps the first 16 bytes of the merge record with byte 12 changed. A count of 5
    // and a single slot, 1, follow, so four slots are missing.
    string finalize = merge.payload.substr(0, 16);
    finalize[12] = char(29);
    // The length is given because the literal contains zero bytes, at which a plain string would
    // end.
    finalize += string("\x05\0\0\0\x01\0\0\0", 8);
    for (auto& c : {Case{"merge without its last string", merge.payload.substr(0, merge.payload.size() - 1)}, Case{"merge without its images", merge.payload.substr(0, 48)}, Case{"merge header only", merge.payload.substr(0, 20)}, Case{"finalize with fewer slots than its count", finalize}}) {
        expectRuntimeError([&] { PagedPartitionLogRecord::redo(c.payload.data(), c.payload.size(), fresh, merge.header); }, "XX000", "database is in an inconsistent state");
        // The payload must be refused before the first byte of the page is written, as a
        // half-applied record could not be undone here.
        EXPECT_EQ(image(fresh), before) << c.name;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
