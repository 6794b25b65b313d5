/*
 * Checks the statistics that a relation carries: reset ones start empty, loaded ones continue from
 * a sample, a damaged sample leaves the current ones in place, and opening reads a stored sample
 * file as requested. The fixture feeds 2000 tuples to a separate statistics object over the same
 * layout and draws the sample the tests load. Tuples are counted through a local state that is
 * initialized before the first and destroyed after the last.
 */
#include "StorageTestSupport.hpp"
#include "infra/osdep/File.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/Relation.hpp"
#include "rts/storage/SampleFile.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::storagetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A relation over the mixed table and a sample of 2000 tuples of it
class RelationTest : public ::testing::Test {
    protected:
    /// The statistics the sample comes from, with their layout
    StatisticsFixture source{mixedTypes()};
    /// The relation, over the same layout
    TestRelation relation{source.layout};
    /// The sample
    TableSample sample;

    // Members are built in declaration order, so source.layout exists when relation takes it.
    void SetUp() override {
        feedMixed(source, 2000);
        source.statistics->computeSample(sample);
    }
    /// Inserts count tuples through one local state
    void insert(int64_t count) {
        StatisticsLocalState state;
        // Generated code hands over uncleared memory
        memset(&state, 0xA5, sizeof(state));
        // Must set the fields it depends on itself, as the 0xA5 bytes would otherwise pass for
        // real state.
        relation.initializeStatisticsLocalState(state);
        EXPECT_EQ(state.filling, 1);
        TupleBuilder builder(source.layout);
        for (int64_t index = 0; index < count; ++index) relation.addToStatistics(builder.setInt(0, index).tuple.data(), state);
        relation.destroyStatisticsLocalState(state);
    }
};
//---------------------------------------------------------------------------
TEST_F(RelationTest, FreshStatisticsAreEmpty) {
    EXPECT_EQ(Relation::statisticsLocalStateSize(), 24u);
    relation.resetStatistics();
    ASSERT_NE(relation.statistics, nullptr);
    EXPECT_EQ(relation.cardinality(), 0u);
    EXPECT_EQ(relation.statistics->getFilledSlots(), 0u);
    TableSample empty;
    // Empty statistics give a sample without rows, not an error.
    relation.computeSample(empty);
    EXPECT_EQ(empty.rowCount(), 0u);
    insert(5);
    EXPECT_EQ(relation.cardinality(), 5u);
}
//---------------------------------------------------------------------------
TEST_F(RelationTest, LoadedStatisticsStartAtTheStoredCardinality) {
    relation.loadStatistics(sample);
    EXPECT_EQ(relation.cardinality(), 2000u);
    // The sample occupies 1024 slots for 2000 tuples, so the cardinality cannot come from the
    // slots; it is stored with the sample and later inserts add to it: 2000 + 1 + 3000 = 5001.
    EXPECT_EQ(relation.statistics->getFilledSlots(), 1024u);
    insert(1);
    EXPECT_EQ(relation.cardinality(), 2001u);
    insert(3000);
    EXPECT_EQ(relation.cardinality(), 5001u);
}
//---------------------------------------------------------------------------
TEST_F(RelationTest, SampleThatDoesNotFitKeepsThePreviousStatistics) {
    relation.resetStatistics();
    insert(7);
    RelationStatistics* before = relation.statistics.get();
    TableSample damaged = sample;
    // Half of the buffer no longer covers the rows that the sample describes, so loading has to
    // fail.
    damaged.buffer.resize(damaged.buffer.size() / 2);
    try {
        relation.loadStatistics(damaged);
        FAIL() << "no error";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "58030");
        EXPECT_STREQ(e.what(), "statistics could not be loaded");
    }
    // The same object, not an equal one: loading must succeed before the old statistics are
    // replaced.
    EXPECT_EQ(relation.statistics.get(), before);
    EXPECT_EQ(relation.cardinality(), 7u);
}
//---------------------------------------------------------------------------
TEST_F(RelationTest, OpeningLoadsTheStoredSampleWhenAsked) {
    auto directory = InMemoryFileRegistry::addDirectory("talvorelationtest");
    const string databasePath = "talvorelationtest/db";
    const uint64_t id = uint64_t(3) << 32;
    struct Case {
        const char* name;
        bool stored, loadExisting, withSample, opened;
        uint64_t cardinality;
    };
    const Case cases[] = {
        {"new relation", true, false, true, true, 0},
        {"no sample asked for", true, true, false, true, 0},
        {"stored sample", true, true, true, true, 2000},
        {"no stored sample", false, true, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored) {
            ASSERT_TRUE(SampleFile::write(databasePath, id, sample));
        } else {
            // The cases share one path, so the file written by an earlier case has to go.
            removeFile(SampleFile::path(databasePath, id));
        }
        TestRelation opened(source.layout);
        TableSample filled;
        EXPECT_EQ(opened.openStatistics(databasePath, id, c.loadExisting, c.withSample ? &filled : nullptr), c.opened);
        if (!c.opened) {
            // A failed open leaves no statistics, and the cardinality is not asked for.
            EXPECT_EQ(opened.statistics, nullptr);
            continue;
        }
        EXPECT_EQ(opened.cardinality(), c.cardinality);
        // A cardinality above 0 occurs just where the file was loaded, so the sample handed out is
        // compared there.
        if (c.cardinality) expectSameSample(filled, sample);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
