/*
 * Exercises the static redo, undo and undoOnLeaf functions of BTreeLogRecord on single pages. The
 * payloads are either zero-filled headers built by hand or records that logChange returns after it
 * has changed a leaf, some of them cut or replayed in a changed setting. The redo tests cover what
 * is ignored, what is refused and which key description decodes a record. The undo tests change a
 * leaf, keep one record, and then pass it to undoOnLeaf with the position its key has now. That
 * call gives up the guard, so a test that looks at the page afterwards fixes it again through its
 * own PageReference.
 */
#include "rts/index/BTreeLogRecord.hpp"
#include "rts/index/BTreeLogEntryRecords.hpp"
#include "rts/index/BTreeLogShapeRecords.hpp"
#include "rts/index/BTreeLogTestSupport.hpp"
#include "rts/index/BTreeSegmentDirectory.hpp"
#include "rts/transaction/PageVersions.hpp"
#include "rts/transaction/VersionChain.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace btreelogrecordtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::btreelogtest;
using namespace talvo::btreetest;
using talvo::test::expectRuntimeError;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The tid word flags
constexpr uint64_t removed = BTreeNode::removedFlag, marked = BTreeNode::markedFlag, insertedInEpoch = BTreeNode::insertedInEpochFlag;
//---------------------------------------------------------------------------
/// A header-only payload of a record type and an index word
string headerPayload(uint32_t type, uint32_t indexWord, uint64_t length = BTreeLogRecord::headerLength)
// Page id 0
{
    // The zero fill covers the fields that are not set here, and any body behind the header. The
    // length must reach past both words written below, as memcpy does not grow the string.
    string payload(length, '\0');
    memcpy(payload.data() + BTreeLogRecord::wordOffset, &indexWord, 4);
    memcpy(payload.data() + BTreeLogRecord::typeOffset, &type, 4);
    return payload;
}
//---------------------------------------------------------------------------
/// The dispatch, replay and undo of records
class BTreeLogRecordTest : public BTreeLogTest {
    protected:
    /// A root leaf with the entries tid 1 .. count, inserted as the type says
    ExclusiveGuard& leafWith(uint32_t count, bool inEpoch = false) {
        // The guard comes from the fixture by reference, so the returned reference stays usable
        // after this method ends.
        ExclusiveGuard& leaf = newNode();
        logChange<FormatLeafRecord>(leaf);
        for (uint64_t tid = 1; tid <= count; ++tid) {
            // The entries share one string and differ by tid alone, so ascending tids are already
            // in key order and tid 3 belongs at position 2.
            auto tupleKey = key({string("entry")}, tid);
            if (inEpoch)
                logChange<InsertEntryInEpochRecord>(leaf, uint32_t(tid - 1), tupleKey.data());
            else
                logChange<InsertEntryRecord>(leaf, uint32_t(tid - 1), tupleKey.data());
        }
        return leaf;
    }
    /// Allocates an empty leaf into a reference of the test's own, which
    /// finds it again after a release
    void formatLeafAt(PageReference& reference, ExclusiveGuard& leaf) {
        {
            // The allocation is a system transaction of its own. The result of its commit goes to
            // releaseModified, and the scope ends before the format is logged as a separate
            // change.
            SystemTransaction system;
            auto changed = database.allocateLoggedPage(leaf, reference, &BTreeNodeOwner::instance, 0);
            changed.releaseModified(system.commit());
        }
        logChange<FormatLeafRecord>(leaf);
    }
    /// The tid word of entry i
    uint64_t tid(const ExclusiveGuard& leaf, uint32_t i) const { return slots(leaf).at(i).tid; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogRecordTest, RedoIgnoresUnknownTypes) {
    ExclusiveGuard& leaf = leafWith(2);
    // The copy takes in the whole page, header included, so a stray write anywhere on it would
    // show.
    vector<std::byte> before(page(leaf), page(leaf) + pageSize(leaf));
    for (uint32_t type : {26u, 27u, 1000u}) {
        // The index word is a valid one, so it is the type alone that makes redo skip the record.
        auto payload = headerPayload(type, target.indexWord);
        BTreeLogRecord::redo(payload.data(), payload.size(), leaf, {});
        EXPECT_TRUE(equal(before.begin(), before.end(), page(leaf))) << type;
    }
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogRecordTest, OnlyEntryRecordsCanBeUndone) {
    for (uint32_t type = 0; type < btreeRecordTypeCount; ++type) {
        // Types left out here are not expected to be refused. A new type below
        // btreeRecordTypeCount that can be undone must join this list, or the expectation below
        // fails for it.
        if (type == 12 || type == 13 || type == 21 || type == 22) continue;
        auto payload = headerPayload(type, target.indexWord, 64);
        expectRuntimeError([&] { BTreeLogRecord::undo(payload.data(), payload.size(), {}); }, "XX000", "cannot undo redo-only action");
    }
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogRecordTest, RecordsOfUnknownIndexesAreRefused) {
    ExclusiveGuard& leaf = newNode();
    // The type is known and only the index number, 5, is not, so the error has to come from the
    // lookup of the index.
    auto payload = headerPayload(uint32_t(BTreeRecordType::FormatLeaf), BTreeLogTarget::makeIndexWord(5, 1));
    expectRuntimeError([&] { BTreeLogRecord::redo(payload.data(), payload.size(), leaf, {}); }, "XX000", "log record of unknown index 5");
    // A replayed format sets the fence size to the stride of the keys. Zero shows that the refusal
    // came before the page was written.
    EXPECT_EQ(BTreeNode::header(page(leaf)).fenceSize, 0u);
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogRecordTest, TruncatedPayloadsAreRefused) {
    ExclusiveGuard& leaf = leafWith(1);
    // The string "x" sorts behind "entry", hence position 1 on a leaf with one entry.
    auto tupleKey = key({string("x")}, 9);
    auto logged = logChange<InsertEntryRecord>(leaf, 1u, tupleKey.data());
    // Four bytes of the key stay, so the fixed fields in front of it are complete and the cut lies
    // inside the key itself.
    logged.payload.resize(LeafEntryKeyRecord::keyOffset + 4);
    expectRuntimeError([&] { BTreeLogRecord::redo(logged.payload.data(), logged.payload.size(), leaf, logged.header); }, "XX000", "database is in an inconsistent state");
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogRecordTest, KeysComeFromTheDirectoryTheDetachedIndexOrTheCatalog) {
    // The directory's number decodes with the directory's keys, the detached
    // number with the installed keys; without them it goes to the catalog
    struct Case {
        // The fence size that the format leaves on the page tells which key description was used
        // to decode the record.
        const char* name;
        uint32_t indexNumber;
        bool detached;
        uint32_t fenceSize;
    };
    const Case cases[] = {
        {"directory", BTreeLogTarget::directoryIndex, true, BTreeSegmentDirectory::keyDescription().fullStride()},
        {"directory without detached keys", BTreeLogTarget::directoryIndex, false, BTreeSegmentDirectory::keyDescription().fullStride()},
        {"detached", detachedIndex, true, keys().fullStride()},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Dropping the scope uninstalls the detached keys. The directory's number must still
        // decode without them.
        if (!c.detached) keysScope.reset();
        ExclusiveGuard& leaf = newNode();
        auto format = headerPayload(uint32_t(BTreeRecordType::FormatLeaf), BTreeLogTarget::makeIndexWord(c.indexNumber, 0));
        BTreeLogRecord::redo(format.data(), format.size(), leaf, {});
        EXPECT_EQ(BTreeNode::header(page(leaf)).fenceSize, c.fenceSize);
        // Installs the keys again before the next round. The third case needs them, and the second
        // one has just dropped them.
        useKeys(std::move(testKeys));
    }
    // With no installed keys, the same index word that worked so far is looked up in the catalog,
    // which has no index 7.
    keysScope.reset();
    ExclusiveGuard& leaf = newNode();
    auto format = headerPayload(uint32_t(BTreeRecordType::FormatLeaf), target.indexWord);
    expectRuntimeError([&] { BTreeLogRecord::redo(format.data(), format.size(), leaf, {}); }, "XX000", "log record of unknown index 7");
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogRecordTest, UndoCompensatesOnTheLeafThatHoldsTheKey) {
    // Each undone record and the entry it leaves; the leaf was rebuilt (by
    // a compaction) in between, so the position differs from the logged one
    struct Case {
        // The tid word and both counters are those expected after the undo, on the leaf that was
        // compacted before it.
        const char* name;
        bool inEpoch;
        BTreeRecordType type;
        uint64_t tid;
        uint32_t markedCount, removedCount;
    };
    using enum BTreeRecordType;
    // An undone insert leaves its entry in place with the removed flag, so removedCount is 1. An
    // undone mark clears only the marked flag: the epoch flag of tid 3 survives, and markedCount
    // returns to 0.
    const Case cases[] = {
        {"insert", false, InsertEntry, 3 | removed, 0, 1},
        {"epoch insert", true, InsertEntryInEpoch, 3 | removed, 0, 1},
        {"mark", false, MarkEntry, 3, 0, 0},
        {"mark in epoch", true, MarkEntryInEpoch, 3 | insertedInEpoch, 0, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageReference& reference = newReference();
        ExclusiveGuard leaf;
        formatLeafAt(reference, leaf);
        LoggedRecord undone;
        for (uint64_t tid = 1; tid <= 3; ++tid) {
            auto tupleKey = key({string("entry")}, tid);
            LoggedRecord logged = c.inEpoch ? logChange<InsertEntryInEpochRecord>(leaf, uint32_t(tid - 1), tupleKey.data()) : logChange<InsertEntryRecord>(leaf, uint32_t(tid - 1), tupleKey.data());
            // The insert cases undo the insert of tid 3, which was logged at position 2.
            if (tid == 3 && (c.type == InsertEntry || c.type == InsertEntryInEpoch)) undone = logged;
        }
        // The mark cases undo a mark on the same entry, tid 3 at position 2, which replaces
        // nothing as no insert was kept for them.
        if (c.type == MarkEntry) undone = logChange<MarkEntryRecord>(leaf, 2u);
        if (c.type == MarkEntryInEpoch) undone = logChange<MarkEntryInEpochRecord>(leaf, 2u);
        // Revoking tid 1 and compacting drops it from the leaf. Tids 2 and 3 move to positions 0
        // and 1, so the logged position 2 now lies behind the last entry.
        logChange<LeafEntryRecord>(leaf, c.inEpoch ? RevokeEpochInsert : RevokeInsert, 0u);
        logChange<CompactLeafRecord>(leaf);
        // Taken after the compaction, so that a higher LSN later can only stem from the undo.
        uint64_t lsnBefore = leaf.getPageLsn();
        // The 1 is the position that tid 3 has now, not the one in the record.
        BTreeLogRecord::undoOnLeaf(target, leaf, 1, undone.payload.data(), undone.payload.size(), undone.header);
        EXPECT_TRUE(leaf.isEmpty());
        // The undo has emptied the guard, so the page must be fixed again before anything on it is
        // read.
        fixExclusive(reference, leaf, &BTreeNodeOwner::instance);
        EXPECT_GT(leaf.getPageLsn(), lsnBefore);
        EXPECT_EQ(tid(leaf, 1), c.tid);
        EXPECT_EQ(BTreeNode::header(page(leaf)).markedCount, c.markedCount);
        EXPECT_EQ(BTreeNode::leafHeader(page(leaf)).removedCount, c.removedCount);
        EXPECT_EQ(faults(leaf), "");
        leaf.release();
    }
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogRecordTest, UndoOfAnInsertDropsItsOnlyVersion) {
    // The versions of the transaction on the leaf before the insert of tid 2
    // is undone: the chain of tid 2 goes when it holds the insert's version
    // alone, and the table with its last chain
    struct Case {
        // The two middle fields set up the version table, and the last two say what must be left
        // of it.
        const char* name;
        unsigned versionsOfTid2;
        bool versionOfTid1;
        bool chainStays;
        bool tableStays;
    };
    // In the second case the chain of tid 2 goes, but the chain of tid 1 keeps the table alive. In
    // the third, two versions hang on tid 2, so one is left and both chain and table stay.
    const Case cases[] = {
        {"the insert's version alone", 1, false, false, false},
        {"beside another entry's chain", 1, true, false, true},
        {"with a second version of the tuple id", 2, false, true, true},
    };
    // Must come before the first createVersion below, and once is enough for all cases.
    transaction->ensureVersionAllocator();
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageReference& reference = newReference();
        ExclusiveGuard leaf;
        formatLeafAt(reference, leaf);
        logChange<InsertEntryRecord>(leaf, 0u, key({string("entry")}, 1).data());
        auto undone = logChange<InsertEntryRecord>(leaf, 1u, key({string("entry")}, 2).data());
        // The table is attached and filled by hand, which lets each case choose its chains
        // independently of the logged inserts.
        leaf.setVersions(make_unique<PageVersions>());
        for (unsigned i = 0; i < c.versionsOfTid2; ++i) leaf.getVersions()->addVersion(2, transaction->createVersion(1));
        if (c.versionOfTid1) leaf.getVersions()->addVersion(1, transaction->createVersion(1));
        BTreeLogRecord::undoOnLeaf(target, leaf, 1, undone.payload.data(), undone.payload.size(), undone.header);
        fixExclusive(reference, leaf, &BTreeNodeOwner::instance);
        // The entry itself is flagged as removed in each case, however many versions it had.
        EXPECT_EQ(tid(leaf, 1), 2 | removed);
        PageVersions* versions = leaf.getVersions();
        EXPECT_EQ(versions != nullptr, c.tableStays);
        // Without a table there is no chain to look up, and the check above has already covered
        // that case.
        if (versions) EXPECT_EQ(versions->find(2) != nullptr, c.chainStays);
        leaf.release();
    }
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogRecordTest, UndoOfAMarkNeutralisesItsVersion) {
    ExclusiveGuard& leaf = leafWith(2);
    auto undone = logChange<MarkEntryRecord>(leaf, 1u);
    leaf.setVersions(make_unique<PageVersions>());
    transaction->ensureVersionAllocator();
    // The raw pointer is used again after the undo, so the undo has to change this version in
    // place and leave its memory valid.
    VersionRecord* version = transaction->createVersion(1);
    version->payload()[0] = 1;
    leaf.getVersions()->addVersion(2, version);
    // Makes sure that the mark is really set before it is undone. Tid 2 sits at position 1.
    EXPECT_EQ(tid(leaf, 1), 2 | marked);
    BTreeLogRecord::undoOnLeaf(target, leaf, 1, undone.payload.data(), undone.payload.size(), undone.header);
    // The first payload byte was set to 1 above, so the 2 can only have been written by the undo.
    EXPECT_EQ(version->payload()[0], 2);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
