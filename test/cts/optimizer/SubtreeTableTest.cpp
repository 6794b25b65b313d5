#include "cts/optimizer/SubtreeTable.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace subtreetabletest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Scans of tables with two columns; scans of different tables hash alike but differ
struct Scans {
    /// The scans, owned
    std::vector<std::unique_ptr<TestScan>> scans;

    /// A new scan of table, hashed into the table's records
    TestScan* add(SubtreeTable& table, uint32_t number) {
        scans.push_back(std::make_unique<TestScan>(number, 2));
        Operator::hashCached(scans.back().get(), &table.records);
        return scans.back().get();
    }
};
//---------------------------------------------------------------------------
TEST(SubtreeTable, FirstOccurrenceIsRecordedAndLaterOnesFound)
// The first scan of table 1 is recorded; a repetition maps its columns onto the first's
{
    SubtreeTable table;
    Scans scans;
    TestScan* first = scans.add(table, 1);
    EXPECT_FALSE(table.findEqualOrInsert(first));
    TestScan* repeated = scans.add(table, 1);
    auto match = table.findEqualOrInsert(repeated);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->first, first);
    EXPECT_EQ(match->second.map(repeated->column(0)), first->column(0));
    EXPECT_EQ(match->second.map(repeated->column(1)), first->column(1));
}
//---------------------------------------------------------------------------
TEST(SubtreeTable, CandidatesOfOneHashInRecordingOrder)
// Different trees of one hash are all recorded; the first-recorded equal candidate wins
{
    SubtreeTable table;
    Scans scans;
    TestScan* two = scans.add(table, 2);
    TestScan* one = scans.add(table, 1);
    TestScan* three = scans.add(table, 3);
    uint64_t hash = table.records.find(one);
    ASSERT_EQ(table.records.find(two), hash);
    EXPECT_FALSE(table.findEqualOrInsert(two));
    EXPECT_FALSE(table.findEqualOrInsert(one));
    EXPECT_FALSE(table.findEqualOrInsert(three));
    // A second copy of table 2 recorded behind the others: the first-recorded one is compared first
    TestScan* laterTwo = scans.add(table, 2);
    table.recorded.insert(hash, laterTwo);
    for (auto [number, expected] : {std::pair<uint32_t, TestScan*>{2, two}, {1, one}, {3, three}}) {
        auto match = table.findEqualOrInsert(scans.add(table, number));
        ASSERT_TRUE(match) << number;
        EXPECT_EQ(match->first, expected) << number;
    }
}
//---------------------------------------------------------------------------
TEST(SubtreeTable, OperatorsMissingFromTheHashesCountAsHashZero)
// Operators created after the hashing pass are recorded under hash 0
{
    SubtreeTable table;
    TestScan late(1, 2), laterCopy(1, 2);
    EXPECT_FALSE(table.findEqualOrInsert(&late));
    EXPECT_EQ(table.records.hashes.at(&late), 0u);
    ASSERT_TRUE(table.recorded.find(0));
    auto match = table.findEqualOrInsert(&laterCopy);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->first, &late);
}
//---------------------------------------------------------------------------
TEST(SubtreeTable, RecordedOperatorsSurviveGrowth)
// Many distinct hashes grow the table past 80% occupancy; every one stays findable
{
    SubtreeTable table;
    Scans scans;
    std::vector<TestScan*> firsts;
    uint64_t capacities = 0, lastCapacity = 0;
    for (uint32_t number = 0; number < 200; ++number) {
        TestScan* scan = scans.add(table, number);
        table.records.hashes[scan] = 0x1000 + number * 0x9e37;
        EXPECT_FALSE(table.findEqualOrInsert(scan));
        firsts.push_back(scan);
        EXPECT_LT((number + 1) * 5, table.recorded.bucketCount() * 4) << number;
        if (table.recorded.bucketCount() != lastCapacity) ++capacities;
        lastCapacity = table.recorded.bucketCount();
    }
    EXPECT_GT(capacities, 3u);
    for (uint32_t number = 0; number < 200; ++number) {
        TestScan* copy = scans.add(table, number);
        table.records.hashes[copy] = 0x1000 + number * 0x9e37;
        auto match = table.findEqualOrInsert(copy);
        ASSERT_TRUE(match) << number;
        EXPECT_EQ(match->first, firsts[number]);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
