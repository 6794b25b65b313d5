#include "rts/storage/PagedPartitionLogRecord.hpp"
#include "rts/database/DatabaseTestSupport.hpp"
#include "rts/storage/PagedPage.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace pagedpartitionlogrecordtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using talvo::test::expectRuntimeError;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A payload of a record type and relation word with bytes behind the
/// header: a u64 at offset 16 and one at offset 20 when the length allows
string payloadOf(uint32_t type, uint32_t relationWord, uint64_t length = 64, uint64_t at16 = 0, uint64_t at20 = 0)
// Page id 0
{
    string payload(length, '\0');
    memcpy(payload.data() + PagedPartitionLogRecord::relationWordOffset, &relationWord, 4);
    memcpy(payload.data() + PagedPartitionLogRecord::typeOffset, &type, 4);
    if (length >= 24) memcpy(payload.data() + 16, &at16, 8);
    if (length >= 28 && at20) memcpy(payload.data() + 20, &at20, 8);
    return payload;
}
//---------------------------------------------------------------------------
/// A record with a u32 behind the header, to exercise the shared header code
class ProbeRecord : public PagedPartitionLogRecord {
    public:
    /// The value
    uint32_t value = 0;

    /// Creates the record in the writer
    ProbeRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& guard, uint32_t value, LogRecordWriter& writer) : PagedPartitionLogRecord(target, guard, PagedPartitionRecordType::LeafCompact, headerLength + 4, writer), value(value) { memcpy(written + headerLength, &value, 4); }
    /// Decodes the record
    ProbeRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout) : PagedPartitionLogRecord(payload, length, headerLength + 4, layout) { memcpy(&value, payload + headerLength, 4); }
};
//---------------------------------------------------------------------------
/// A database with its transaction and a leaf-sized page
class PagedPartitionLogRecordTest : public databasetest::DatabaseTest {
    protected:
    /// The layout of the probe records
    PagedTupleLayout layout;
    /// A page
    ExclusiveGuard page;

    void SetUp() override {
        DatabaseTest::SetUp();
        SystemTransaction system;
        auto changed = database.allocateLoggedPage(page, newReference(), &PagedPartitionPageKind::instance, 0);
        changed.releaseModified(system.commit());
    }
    void TearDown() override {
        page.release();
        DatabaseTest::TearDown();
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionLogRecordTest, RedoIgnoresTypesFromThirty) {
    vector<std::byte> before(page.getPage(), page.getPage() + PagedPage::pageSizeOfClass(0));
    for (uint32_t type : {30u, 31u, 0xffffffffu}) {
        // The table is unknown: an ignored type must not even look it up
        auto payload = payloadOf(type, PagedPartitionLogTarget::makeRelationWord(77, 2));
        PagedPartitionLogRecord::redo(payload.data(), payload.size(), page, {});
        EXPECT_TRUE(equal(before.begin(), before.end(), page.getPage())) << type;
    }
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionLogRecordTest, OnlyTupleRecordsCanBeUndone) {
    vector<uint32_t> undoable{7, 8, 12, 22, 23, 24};
    for (uint32_t type = 0; type < 32; ++type) {
        bool expected = find(undoable.begin(), undoable.end(), type) != undoable.end();
        EXPECT_EQ(PagedPartitionLogRecord::isUndoable(type), expected) << type;
        if (expected) continue;
        auto payload = payloadOf(type, PagedPartitionLogTarget::makeRelationWord(77, 2));
        expectRuntimeError([&] { PagedPartitionLogRecord::undo(payload.data(), payload.size(), {}); }, "XX000", "cannot undo redo-only action");
    }
    using enum PagedPartitionRecordType;
    vector<pair<uint32_t, PagedPartitionRecordType>> pairs{{7, TupleUnmarkInEpoch}, {8, TupleRevokeEpochInsert}, {12, TupleRevokeBatch}, {22, TupleUnmark}, {23, TupleRevokeInsert}, {24, TupleRestoreValues}};
    for (auto [type, compensation] : pairs) EXPECT_EQ(PagedPartitionLogRecord::compensationOf(type), compensation) << type;
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionLogRecordTest, UndoFindsTheTupleIdOfEachType) {
    constexpr uint64_t flags = PagedPage::insertedInEpochBit | PagedPage::markedBit;
    struct Case {
        uint32_t type;
        uint64_t at16, at20;
        uint64_t tid;
    };
    Case cases[] = {
        {7, 41, 0, 41},
        {22, 42, 0, 42},
        {12, 43, 0, 43},
        // The slot word of the image, without its flags
        {8, 44 | flags, 0, 44},
        {23, 45 | flags, 0, 45},
        {24, 0, 46, 46},
    };
    for (auto& c : cases) {
        auto payload = payloadOf(c.type, 0, 64, c.at16, c.at20);
        EXPECT_EQ(PagedPartitionLogRecord::undoneTupleId(payload.data(), payload.size()), c.tid) << c.type;
    }
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionLogRecordTest, PayloadsTooShortAreRefused) {
    constexpr const char* inconsistent = "database is in an inconsistent state";
    uint32_t word = PagedPartitionLogTarget::makeRelationWord(77, 2);
    for (uint64_t length : {0u, 8u, 15u}) {
        auto payload = payloadOf(9, word, length);
        expectRuntimeError([&] { PagedPartitionLogRecord::redo(payload.data(), payload.size(), page, {}); }, "XX000", inconsistent);
        expectRuntimeError([&] { PagedPartitionLogRecord::undo(payload.data(), payload.size(), {}); }, "XX000", inconsistent);
    }
    // The tuple id must lie inside the payload
    struct Case {
        uint32_t type;
        uint64_t length;
    };
    for (auto c : {Case{22, 23}, Case{23, 16}, Case{12, 20}, Case{24, 27}}) {
        auto payload = payloadOf(c.type, word, c.length);
        expectRuntimeError([&] { PagedPartitionLogRecord::undo(payload.data(), payload.size(), {}); }, "XX000", inconsistent);
    }
    // A decoded record checks its own minimum length
    auto payload = payloadOf(9, word, 19);
    expectRuntimeError([&] { ProbeRecord(payload.data(), payload.size(), layout); }, "XX000", inconsistent);
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionLogRecordTest, RecordsOfUnknownTablesAreRefused) {
    auto payload = payloadOf(9, PagedPartitionLogTarget::makeRelationWord(77, 2));
    expectRuntimeError([&] { PagedPartitionLogRecord::redo(payload.data(), payload.size(), page, {}); }, "XX000", "log record of unknown paged table 77");
    payload = payloadOf(22, PagedPartitionLogTarget::makeRelationWord(78, 2), 24, 5);
    expectRuntimeError([&] { PagedPartitionLogRecord::undo(payload.data(), payload.size(), {}); }, "XX000", "log record of unknown paged table 78");
}
//---------------------------------------------------------------------------
TEST_F(PagedPartitionLogRecordTest, HeaderNamesPageTableAndPartition) {
    // The last partition of the last table number: every bit of the word
    PagedPartitionLogTarget target{&layout, PagedPartitionLogTarget::makeRelationWord(4194303, 1023)};
    EXPECT_EQ(target.relationWord, 0xffffffffu);
    EXPECT_EQ(target.tableNumber(), 4194303u);
    EXPECT_EQ(target.partitionNumber(), 1023u);
    EXPECT_EQ(PagedPartitionLogTarget::makeRelationWord(5, 3), (3u << 22) | 5u);

    auto writer = currentTransaction()->beginLogRecord(LogRecordKind::PagedPartitionPage, 0);
    ProbeRecord created(target, page, 0xabcd, writer);
    string payload(writer.payload(), created.length);
    logPageChange(page, writer);
    writer.finish();
    ASSERT_EQ(payload.size(), 20u);
    uint64_t pageId;
    memcpy(&pageId, payload.data(), 8);
    EXPECT_EQ(pageId, page.getFrame()->pageId.load());
    EXPECT_EQ(PagedPartitionLogRecord::relationWordOf(payload.data()), 0xffffffffu);
    EXPECT_EQ(PagedPartitionLogRecord::typeOf(payload.data()), 9u);

    ProbeRecord decoded(payload.data(), payload.size(), layout);
    EXPECT_EQ(decoded.pageId, pageId);
    EXPECT_EQ(decoded.relationWord, 0xffffffffu);
    EXPECT_EQ(decoded.recordType, PagedPartitionRecordType::LeafCompact);
    EXPECT_EQ(decoded.value, 0xabcdu);
    EXPECT_EQ(decoded.target().tableNumber(), 4194303u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
