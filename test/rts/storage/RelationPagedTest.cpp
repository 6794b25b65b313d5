#include "rts/storage/PagedPartitionTestSupport.hpp"
#include "rts/storage/StorageTestSupport.hpp"
#include "rts/storage/PagedPage.hpp"
#include "rts/storage/PagedTupleLayout.hpp"
#include "rts/storage/RelationPaged.hpp"
#include "rts/storage/RelationPagedPartition.hpp"
#include "rts/storage/SampleFile.hpp"
#include "rts/storage/TableSample.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationpagedtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A row of the test table: bigint, text
using TestRow = pair<int64_t, string>;
//---------------------------------------------------------------------------
/// A paged table of (bigint not null, text) rows
class RelationPagedTest : public pagedpartitiontest::PagedPartitionTest {
    protected:
    /// The column types
    vector<TypeWord> types{typeword::make(SqlTypeId::BigInt), typeword::make(SqlTypeId::Text, 0, 0, true)};

    void SetUp() override {
        layout = storagetest::makeLayout(types);
        tupleLayout = PagedTupleLayout({{types[0], 3}, {types[1], PagedTupleLayout::nullableStringKind}});
        PagedPartitionTest::SetUp();
    }
    /// A relation opened as the storage logic opens it; kept until the database closes
    RelationPaged& openRelation(bool openExisting, TableSample* sample) {
        auto result = make_unique<RelationPaged>();
        result->open(*database, layout, tupleLayout, factory, tableObjectId, PartitionedRelation::partitionedSlots, openExisting, sample);
        retire(std::move(result));
        return *retired.back();
    }
    /// Stores rows into the root leaf of a partition of the relation, each
    /// with the flags given for its slot word
    void storeRows(RelationPaged& target, uint32_t partitionNumber, const vector<TestRow>& rows, const vector<uint64_t>& flags) {
        auto* partition = PartitionedRelation::lookupOrCreatePartition(&target, partitionNumber);
        DescentPath path;
        ExclusiveGuard leaf = partition->descendExclusive(0, path, true);
        std::byte* page = leaf.getPage();
        auto& header = PagedPage::leafHeader(page);
        header.capacity = static_cast<uint32_t>(rows.size());
        for (uint32_t i = 0; i < rows.size(); ++i) {
            storagetest::TupleBuilder row(layout);
            row.setInt(0, rows[i].first).setString(1, rows[i].second);
            auto tuple = reinterpret_cast<const std::byte*>(row.tuple.data());
            vector<std::byte> image(8 + tupleLayout.tupleSize + tupleLayout.tupleStringBytes(tuple));
            uint64_t word = i | flags[i];
            memcpy(image.data(), &word, 8);
            tupleLayout.encodeImage(tuple, image.data());
            tupleLayout.storeImage(image.data(), {page, pageid::pageLength(leaf.getFrame()->pageId.load()), i});
            header.markedCount += (flags[i] & PagedPage::markedBit) != 0;
            header.removedCount += (flags[i] & PagedPage::removedBit) != 0;
        }
        header.count = static_cast<uint32_t>(rows.size());
        header.nextTid = rows.size();
        leaf.releaseModified(0);
    }
    /// The rows of a sample
    set<TestRow> sampledRows(const TableSample& sample) {
        set<TestRow> result;
        uint32_t rows = sample.rowCount();
        for (uint32_t i = 0; i < rows; ++i) {
            int64_t number;
            memcpy(&number, sample.columnDataAt(0) + 8 * uint64_t(i), 8);
            const uint8_t* value = sample.columnDataAt(8) + 16 * uint64_t(i);
            uint32_t length;
            memcpy(&length, value, 4);
            string text;
            if (length <= 12) {
                text.assign(reinterpret_cast<const char*>(value + 4), length);
            } else {
                uint64_t offset;
                memcpy(&offset, value + 8, 8);
                text.assign(reinterpret_cast<const char*>(sample.bufferStart() + offset), length);
            }
            result.emplace(number, text);
        }
        return result;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedTest, ALostSampleFileIsRebuiltFromTheTuples)
{
    vector<TestRow> first{{1, "one"}, {2, "a string longer than twelve bytes"}, {3, "three"}, {4, "gone, but long enough for the heap"}};
    vector<TestRow> second{{10, "ten"}, {11, "eleven is also a long text"}};
    auto& created = openRelation(false, nullptr);
    EXPECT_EQ(created.cardinality(), 0u);
    storeRows(created, 0, first, {0, 0, PagedPage::markedBit, PagedPage::removedBit});

    // No sample file was written: it is rebuilt from the tuples that are
    // neither delete-marked nor removed
    reopenDatabase();
    TableSample sample;
    sample.computedAt = 99;
    auto& opened = openRelation(true, &sample);
    EXPECT_EQ(opened.cardinality(), 2u);
    EXPECT_EQ(sample.cardinality, 2u);
    EXPECT_EQ(sample.computedAt, 99u);
    EXPECT_EQ(sampledRows(sample), (set<TestRow>{first[0], first[1]}));
    storeRows(opened, 7, second, {0, 0});

    // Tuples of several partitions
    reopenDatabase();
    auto& reopened = openRelation(true, nullptr);
    TableSample rebuilt;
    reopened.rebuildSample(rebuilt);
    EXPECT_EQ(reopened.cardinality(), 4u);
    EXPECT_EQ(sampledRows(rebuilt), (set<TestRow>{first[0], first[1], second[0], second[1]}));
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedTest, AStoredSampleIsLoadedOnlyWhenAsked)
{
    storeRows(openRelation(false, nullptr), 0, {{1, "one"}, {2, "two"}, {3, "three"}}, {0, 0, 0});
    reopenDatabase();
    TableSample stored;
    ASSERT_EQ(openRelation(true, &stored).cardinality(), 3u);
    // A stored count the pages do not have tells which statistics were
    // installed. The table is in no catalog, so a start would remove its
    // sample file: the relation is opened again in the same database.
    stored.cardinality = 1000;
    ASSERT_TRUE(SampleFile::write(*database, tableObjectId, stored));

    TableSample loaded;
    EXPECT_EQ(openRelation(true, &loaded).cardinality(), 1000u);
    EXPECT_EQ(loaded.cardinality, 1000u);

    // Without a sample request the statistics start fresh, file or not
    auto& fresh = openRelation(true, nullptr);
    EXPECT_EQ(fresh.cardinality(), 0u);
    EXPECT_NE(PartitionedRelation::lookupPartition(&fresh, 0), nullptr) << "the partitions are opened";
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedTest, ARelationClosedAndOpenedAgainInTheSameDatabaseFindsItsTuples)
{
    vector<TestRow> rows{{1, "one"}, {2, "a string longer than twelve bytes"}, {3, "three"}};
    auto created = make_unique<RelationPaged>();
    created->open(*database, layout, tupleLayout, factory, tableObjectId, PartitionedRelation::partitionedSlots, false, nullptr);
    storeRows(*created, 3, rows, {0, 0, 0});
    PageId rootPage = PartitionedRelation::lookupPartition(created.get(), 3)->root.pageId();
    // The root page was never written: only the pool has it
    created.reset();

    for (int round = 0; round < 2; ++round) {
        auto reopened = make_unique<RelationPaged>();
        reopened->open(*database, layout, tupleLayout, factory, tableObjectId, PartitionedRelation::partitionedSlots, true, nullptr);
        EXPECT_EQ(PartitionedRelation::lookupPartition(reopened.get(), 3)->root.pageId(), rootPage) << round;
        TableSample sample;
        reopened->rebuildSample(sample);
        EXPECT_EQ(sampledRows(sample), (set<TestRow>(rows.begin(), rows.end()))) << round;
    }
    // The pool's frames no longer name the destroyed roots: closing writes them
    reopenDatabase();
    TableSample sample;
    auto& opened = openRelation(true, nullptr);
    opened.rebuildSample(sample);
    EXPECT_EQ(sample.cardinality, rows.size());
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedTest, ReadersAttachWithoutTouchingPages)
{
    auto& opened = openRelation(false, nullptr);
    RelationPaged::Reader reader{};
    RelationPaged::attachReader(&opened, &reader);
    EXPECT_EQ(reader.relation, &opened);
    EXPECT_EQ(PartitionedRelation::lookupPartition(&opened, 0), nullptr);
    RelationPaged::detachReader(&opened, &reader);
    EXPECT_EQ(reader.relation, nullptr);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
