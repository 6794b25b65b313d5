/*
 * Checks the log records that insert, mark, unmark, revoke, finalize and compact leaf entries,
 * both in their effect on the page and in replay. Each change goes through logChange(), which
 * alters the leaf and returns the logged record, and the fixture collects these in order. Most
 * tests then compare tid words, header counts and heap use, and replay the collected records on a
 * second page that must end up with the same image. This works only if the collection is complete
 * from the format record on. Tests that look at a record's payload call logChange() directly and
 * do not replay.
 */
#include "rts/index/BTreeLogEntryRecords.hpp"
#include "rts/index/BTreeLogShapeRecords.hpp"
#include "rts/index/BTreeLogTestSupport.hpp"
#include "rts/transaction/PageVersions.hpp"
#include "rts/transaction/VersionChain.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace btreelogentryrecordstest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::btreelogtest;
using namespace talvo::btreetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The tid word flags
constexpr uint64_t removed = BTreeNode::removedFlag, marked = BTreeNode::markedFlag, insertedInEpoch = BTreeNode::insertedInEpochFlag, removedInEpoch = BTreeNode::removedInEpochFlag;
/// A string that is stored out of line (20 bytes)
const string longText = "zz string of 20 byte";
//---------------------------------------------------------------------------
/// Entry records on a root leaf
class BTreeLogEntryRecordsTest : public BTreeLogTest {
    protected:
    /// The leaf and its records so far
    ExclusiveGuard* leaf = nullptr;
    /// The records logged on the leaf
    vector<LoggedRecord> records;

    /// Formats a root leaf
    void SetUp() override {
        BTreeLogTest::SetUp();
        leaf = &newNode();
        // The format record comes first in the list, so a replay can build the leaf without any
        // earlier content.
        records.push_back(logChange<FormatLeafRecord>(*leaf));
    }
    /// Logs a record on the leaf
    template <typename Record, typename... Args>
    void change(Args&&... args) {
        // Leaf changes have to go through here if the test replays later: a change that is not
        // collected would make the replayed page differ.
        records.push_back(logChange<Record>(*leaf, std::forward<Args>(args)...));
    }
    /// Inserts a string key at its position with a plain insert
    void insert(const TestValue& value, uint64_t tid, uint32_t position) {
        // The key is kept in a local variable so that its bytes live until the record has been
        // logged.
        auto tupleKey = key({value}, tid);
        change<InsertEntryRecord>(position, tupleKey.data());
    }
    /// The leaf header
    BTreeLeafHeader& header() const { return BTreeNode::leafHeader(page(*leaf)); }
    /// The tid words of the entries
    vector<uint64_t> tids() const {
        vector<uint64_t> result;
        // The tid words come in slot order and still contain their flag bits, so tests can compare
        // position, tuple id and flags at once.
        for (auto& slot : slots(*leaf)) result.push_back(slot.tid);
        return result;
    }
    /// Replays the records on a fresh page and expects the same image
    void expectReplayGivesTheSameImage() {
        // The second page gets nothing but the records. A header field or heap byte that a record
        // changes on the leaf but does not reproduce in replay makes the images differ.
        ExclusiveGuard& fresh = newNode();
        replay(fresh, records);
        EXPECT_TRUE(sameImage(*leaf, fresh)) << testKeys->formatNode(page(*leaf)) << "\n" << testKeys->formatNode(page(fresh));
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogEntryRecordsTest, InsertsCountSequentialPositions) {
    // Positions 0, 1, 2, 2: the second and third follow their predecessor
    insert(string("c"), 30, 0);
    insert(string("d"), 40, 1);
    insert(longText, 50, 2);
    insert(string("a"), 10, 0);
    EXPECT_EQ(header().insertCount, 4u);
    // The inserts at positions 1 and 2 each land right behind the previous one. The first has no
    // predecessor and the last goes back to position 0, so 2 of the 4 count as sequential.
    EXPECT_EQ(header().sequentialInsertCount, 2u);
    EXPECT_EQ(header().lastInsertPosition, 0u);
    auto entries = slots(*leaf);
    // ASSERT stops here on a wrong size, as the lines below index up to entry 3.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], (DecodedKey{{string("a")}, 10}));
    EXPECT_EQ(entries[3], (DecodedKey{{longText}, 50}));
    // The one-letter strings are stored inline, so just the 20 bytes of longText occupy the heap.
    EXPECT_EQ(header().node.heapUsed, longText.size());
    EXPECT_EQ(faults(*leaf), "");
    expectReplayGivesTheSameImage();
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogEntryRecordsTest, EpochInsertSetsItsFlagAndLeavesTheStatistics) {
    // The epoch flag on an entry refers to the epoch in the leaf header, so the epoch is set
    // before the first insert under it.
    change<SetBulkLoadEpochRecord>(uint64_t(7));
    auto first = key({string("x")}, 1);
    change<InsertEntryInEpochRecord>(0u, first.data());
    // Inserts under an epoch do not feed the counters for sequential inserts, which stay 0
    // although the leaf has an entry.
    EXPECT_EQ(header().insertCount, 0u);
    EXPECT_EQ(header().sequentialInsertCount, 0u);
    EXPECT_EQ(header().bulkLoadEpoch, 7u);
    EXPECT_EQ(tids(), vector<uint64_t>{1 | insertedInEpoch});
    expectReplayGivesTheSameImage();
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogEntryRecordsTest, FlagTransitionsOfEntries) {
    // Each case starts from live entries with tids 1, 2, 3 (entry 1 inserted
    // under the epoch) and applies records to entry 1
    struct Case {
        const char* name;
        vector<BTreeRecordType> steps;
        uint64_t flags;
        uint32_t markedCount, removedCount;
    };
    using enum BTreeRecordType;
    // flags lists the bits expected next to tuple id 2 after all steps. Unmarking restores the
    // starting state, insertedInEpoch alone. A plain revoke keeps that flag, while revoking an
    // epoch insert drops it. Clearing the epoch flags leaves the mark itself in place.
    const Case cases[] = {
        {"mark", {MarkEntry}, marked | insertedInEpoch, 1, 0},
        {"mark, unmark", {MarkEntry, UnmarkEntry}, insertedInEpoch, 0, 0},
        {"revoke insert", {RevokeInsert}, removed | insertedInEpoch, 0, 1},
        {"mark in epoch", {MarkEntryInEpoch}, marked | removedInEpoch | insertedInEpoch, 1, 0},
        {"mark in epoch, unmark in epoch", {MarkEntryInEpoch, UnmarkEntryInEpoch}, insertedInEpoch, 0, 0},
        {"revoke epoch insert", {RevokeEpochInsert}, removed, 0, 1},
        {"mark and unmark in epoch, revoke epoch insert", {MarkEntryInEpoch, UnmarkEntryInEpoch, RevokeEpochInsert}, removed, 0, 1},
        {"mark in epoch, clear epoch flags", {MarkEntryInEpoch, ClearEpochFlags}, marked, 1, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own page and a restarted record list, so its replay covers this case
        // alone.
        leaf = &newNode();
        records = {logChange<FormatLeafRecord>(*leaf)};
        change<SetBulkLoadEpochRecord>(uint64_t(5));
        for (uint64_t tid : {1, 2, 3}) {
            auto tupleKey = key({longText}, tid);
            // Tuple 2 sits at position 1, the entry the steps act on. Its neighbours are plain
            // inserts, so changes to the wrong entry would be noticed in the counts or the heap
            // use.
            if (tid == 2)
                change<InsertEntryInEpochRecord>(uint32_t(tid - 1), tupleKey.data());
            else
                change<InsertEntryRecord>(uint32_t(tid - 1), tupleKey.data());
        }
        for (auto type : c.steps) {
            // Marking an entry and clearing the epoch flags have record classes of their own. The
            // unmark and revoke steps share LeafEntryRecord, which takes the type as an argument.
            if (type == MarkEntry)
                change<MarkEntryRecord>(1u);
            else if (type == MarkEntryInEpoch)
                change<MarkEntryInEpochRecord>(1u);
            else if (type == ClearEpochFlags)
                change<ClearEpochFlagsRecord>();
            else
                change<LeafEntryRecord>(type, 1u);
        }
        EXPECT_EQ(tids()[1], 2 | c.flags);
        EXPECT_EQ(header().node.markedCount, c.markedCount);
        EXPECT_EQ(header().removedCount, c.removedCount);
        // A marked entry keeps its string because the removal may be undone, so 3 * 20 = 60 bytes
        // stay in use. A revoked insert gives its string up, which leaves 40.
        EXPECT_EQ(header().node.heapUsed, longText.size() * (c.removedCount ? 2 : 3));
        EXPECT_EQ(faults(*leaf), "");
        expectReplayGivesTheSameImage();
    }
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogEntryRecordsTest, CompactionDropsRevokedInserts) {
    for (uint64_t tid : {1, 2, 3}) insert(longText, tid, uint32_t(tid - 1));
    change<LeafEntryRecord>(BTreeRecordType::RevokeInsert, 1u);
    // Revoking only flags the entry: its slot stays and still counts until the leaf is compacted.
    EXPECT_EQ(header().node.count, 3u);
    EXPECT_EQ(header().removedCount, 1u);
    change<CompactLeafRecord>();
    EXPECT_EQ(tids(), (vector<uint64_t>{1, 3}));
    EXPECT_EQ(header().removedCount, 0u);
    // Compaction shifts positions, and the insert statistics start again from 0 even though two
    // entries survive.
    EXPECT_EQ(header().insertCount, 0u);
    EXPECT_EQ(header().node.heapUsed, 2 * longText.size());
    EXPECT_EQ(faults(*leaf), "");
    expectReplayGivesTheSameImage();
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogEntryRecordsTest, FinalizeRemovalsSkipsEntriesWithVersions) {
    for (uint64_t tid : {1, 2, 3, 4}) insert(longText, tid, uint32_t(tid - 1));
    // Positions 0, 1 and 3 hold tuples 1, 2 and 4. Tuple 3 stays unmarked and must not be touched
    // by the finalization.
    for (uint32_t position : {0u, 1u, 3u}) change<MarkEntryRecord>(position);
    // Tuple 2 still has a version that a transaction may read
    leaf->setVersions(make_unique<PageVersions>());
    // The transaction needs its version allocator before it can create the version below.
    transaction->ensureVersionAllocator();
    VersionRecord* version = transaction->createVersion(1);
    version->payload()[0] = 1;
    // Versions are filed under the tuple id, here 2, and not under the entry's position, which is
    // 1.
    leaf->getVersions()->addVersion(2, version);
    RemovableEntries removable(keys(), *leaf);
    ASSERT_EQ(removable.getPositions(), (vector<uint32_t>{0, 3}));
    // The record works on the positions gathered just before, so the leaf must not change between
    // gathering and logging.
    change<FinalizeRemovalsRecord>(removable);
    // Finalizing swaps the mark for the removed flag on tuples 1 and 4. Tuple 2 keeps its mark, as
    // its version still has to be found by readers.
    EXPECT_EQ(tids(), (vector<uint64_t>{1 | removed, 2 | marked, 3, 4 | removed}));
    EXPECT_EQ(header().node.markedCount, 1u);
    EXPECT_EQ(header().removedCount, 2u);
    // The two finalized entries release their strings, so 40 of the former 80 bytes remain in use.
    EXPECT_EQ(header().node.heapUsed, 2 * longText.size());
    EXPECT_EQ(faults(*leaf), "");
    expectReplayGivesTheSameImage();
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogEntryRecordsTest, WithoutVersionsEveryMarkedEntryIsRemovable) {
    for (uint64_t tid : {1, 2, 3}) insert(string("k"), tid, uint32_t(tid - 1));
    change<MarkEntryRecord>(2u);
    RemovableEntries removable(keys(), *leaf);
    EXPECT_EQ(removable.getPositions(), vector<uint32_t>{2});
    change<LeafEntryRecord>(BTreeRecordType::UnmarkEntry, 2u);
    // The positions are gathered again, since the earlier object describes the leaf from before
    // the unmark.
    EXPECT_TRUE(RemovableEntries(keys(), *leaf).isEmpty());
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogEntryRecordsTest, ClearingTheEpochOfAnEmptyLeafOnlyResetsIt) {
    change<SetBulkLoadEpochRecord>(uint64_t(9));
    change<ClearEpochFlagsRecord>();
    // The leaf has no entries whose flags could be cleared, so the header's epoch going from 9
    // back to noEpoch is the entire effect.
    EXPECT_EQ(header().bulkLoadEpoch, BTreeNode::noEpoch);
    EXPECT_EQ(header().node.count, 0u);
    expectReplayGivesTheSameImage();
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogEntryRecordsTest, KeyLengthsCountLongStringsOnly) {
    // 12 bytes are stored inline, 13 out of line; NULL has no bytes
    struct Case {
        TestValue value;
        uint64_t stringBytes;
    };
    const Case cases[] = {{string(12, 'x'), 0}, {string(13, 'y'), 13}, {TestValue{}, 0}};
    for (uint32_t index = 0; index < 3; ++index) {
        auto tupleKey = key({cases[index].value}, index);
        // The record is logged directly because only its payload size matters here. The index
        // serves as tuple id and as position, so the entries are appended in turn.
        auto logged = logChange<InsertEntryRecord>(*leaf, index, tupleKey.data());
        // The payload is the fixed part up to the key, the full stride of the key and the long
        // string bytes, which are 0, 13 and 0 for the three cases.
        EXPECT_EQ(logged.payload.size(), LeafEntryKeyRecord::keyOffset + keys().fullStride() + cases[index].stringBytes) << index;
    }
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogEntryRecordsTest, MarkRecordsCarryTheFullKeyOfAPrefixedLeaf) {
    // The leaf from SetUp() was formatted for string keys, so the new description goes with a new
    // page.
    useKeys(TestKeys::twoColumnKeys());
    // A bulk-loaded leaf whose fences share the first column: prefix 1
    ExclusiveGuard& prefixed = newNode();
    auto lower = key({int64_t(7), int64_t(1)}, 0), upper = key({int64_t(7), int64_t(100)}, 0);
    logChange<FormatFencedLeafRecord>(prefixed, lower.data());
    logChange<SetUpperFenceRecord>(prefixed, upper.data());
    // Both fences begin with 7, so slots store just the second column and the tid word. Without
    // this prefix the check on the logged key would prove nothing.
    ASSERT_EQ(BTreeNode::header(page(prefixed)).prefixLength, 1u);
    auto entry = key({int64_t(7), int64_t(50)}, 42);
    logChange<InsertEntryRecord>(prefixed, 0u, entry.data());
    auto logged = logChange<MarkEntryRecord>(prefixed, 0u);
    auto* record = reinterpret_cast<const std::byte*>(logged.payload.data() + LeafEntryKeyRecord::keyOffset);
    // The record decodes from attribute 0 without help from the page, so the leading 7 was written
    // into it although the slot does not hold it. The logged tid is 42 without the mark, while the
    // slot checked next carries the mark.
    EXPECT_EQ(testKeys->decodeRecord(record, 0), (DecodedKey{{int64_t(7), int64_t(50)}, 42}));
    EXPECT_EQ(slots(prefixed), vector<DecodedKey>{(DecodedKey{{int64_t(7), int64_t(50)}, 42 | marked})});
    EXPECT_EQ(faults(prefixed), "");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
