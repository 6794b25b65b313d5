/*
 * Checks how a scan over a stream estimates its rows, round-trips through plan JSON and compares
 * with other scans. The fixture places two streams over one shared relation, and statistics are
 * published on the first stream's catalog entry, from where the scan picks them up when it is
 * estimated. A restriction can be estimated in two ways, by counting matching sample rows or by
 * the column statistics, and a setting chooses between them. The first estimate sticks to a scan,
 * so a test that changes the statistics and wants to see the effect makes a new scan. The timeout
 * is part of the plan text and of equality, but not of the hash.
 */
#include "test/cts/algebra/SampleTestSupport.hpp"
#include "test/cts/algebra/ScanTestSupport.hpp"
#include "test/cts/algebra/StatisticsTestSupport.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/streams/StreamScan.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/storage/Relation.hpp"
#include "rts/transaction/Transaction.hpp"
#include <cstring>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace streamscantest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The double type
constexpr TypeWord doubleType = typeword::make(SqlTypeId::Double);
/// The catalog index of the first stream
constexpr uint32_t streamIndex = 2;
//---------------------------------------------------------------------------
/// Two streams (indexes 2 and 3) with the columns a (integer), d (double)
/// and t (text), inside a transaction
class StreamScanTest : public CatalogScanTest {
    protected:
    /// The first stream
    CatalogTable* stream = nullptr;

    /// Places the streams and their storage
    void SetUp() override {
        addStream(streamIndex, "events");
        addStream(streamIndex + 1, "other");
        // Looked up after both streams are in place, so that the second placement cannot leave the
        // pointer behind.
        stream = &catalog.tables.at(streamIndex);
        // Grown up to the higher index, so that both slots written below exist.
        database.getTableStorage().growTo(streamIndex + 1);
        // Both streams share the one relation; what tells them apart is their catalog entry and
        // index.
        database.getTableStorage().at(streamIndex) = &relation;
        database.getTableStorage().at(streamIndex + 1) = &relation;
    }
    /// Places a stream with the three columns
    void addStream(uint32_t index, const char* name) {
        auto& placed = catalog.tables.placeAt(index, CatalogTable(2, 1, name));
        placed.columns = {{"a", scanIntegerType, {}, ""}, {"d", doubleType, {}, ""}, {"t", scanTextType, {}, ""}};
        placed.logic = make_unique<StatisticsTestLogic>(TableObjectId(TableObjectKind::Stream, index));
    }
    /// Publishes fresh statistics of a row count for the first stream; the
    /// sample holds a = 0 .. 9 in ten rows
    void publishStatistics(uint64_t rows) {
        vector<TypeWord> types{scanIntegerType, doubleType, scanTextType};
        vector<vector<Value>> sampleRows;
        // The value of a equals the row number, so a = 3 matches exactly one of the ten rows. The
        // types must be in the same order as the values of each row: a, d, t.
        for (int32_t row = 0; row < 10; ++row) sampleRows.push_back({Value::makeInt32(scanIntegerType, row), Value::makeDouble(doubleType, row), Value::makeText(scanTextType, "x")});
        // The row count is passed apart from the sample rows, so a stream can claim 1000 rows, or
        // 0, while its sample still holds ten.
        auto sample = make_shared<TableSample>(makeTableSample(types, sampleRows, rows));
        sample->computedAt = statisticsTime;
        // The first number of each entry is the distinct count. For a it is 40 although the sample
        // shows ten values, so an estimate from the sample and one from these statistics start
        // from different figures.
        sample->columnStatistics = {{40, 10, 2, 0.5}, {70, 3.5, 1, 0}, {25, 0, 0, 0}};
        stream->statistics.store(sample);
    }
    /// A scan of a stream
    unique_ptr<StreamScan> makeScan(uint32_t index = streamIndex, uint32_t timeout = 50000) {
        // The default timeout of 50000 reappears in the JSON test, both in the expected text and
        // in the text that a case removes. Changing it here means changing it there.
        return make_unique<StreamScan>(&catalog.tables.at(index), scanColumns({{"a", scanIntegerType}, {"d", doubleType}, {"t", scanTextType}}), TableObjectId(TableObjectKind::Stream, index), timeout);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(StreamScanTest, EstimatesComeFromTheStreamsStatistics) {
    publishStatistics(1000);
    auto scan = makeScan();
    StatisticsContext options;
    EXPECT_EQ(scan->estimateCardinality(options), 1000);
    // Read after estimateCardinality, which attaches the estimates to the IUs.
    auto& estimate = attributeIU(*scan, 1)->estimate;
    ASSERT_TRUE(estimate->source);
    EXPECT_EQ(estimate->source->table, stream);
    EXPECT_EQ(estimate->source->scan, nullptr) << "the estimates do not depend on the scan";
    EXPECT_EQ(estimate->distinctCount(), 70);
    ASSERT_TRUE(estimate->scanColumn);
    EXPECT_EQ(estimate->scanColumn->attribute, 1u);
    EXPECT_DOUBLE_EQ(estimate->scanColumn->scanRows, 1000);

    // The estimate is kept: new statistics are not read again
    publishStatistics(5);
    EXPECT_EQ(scan->estimateCardinality(options), 1000);
}
//---------------------------------------------------------------------------
TEST_F(StreamScanTest, RestrictionsUseTheSampleUnlessSwitchedOff) {
    struct Case {
        const char* name;
        uint64_t rows;
        bool restriction;
        const char* useSample;
        // Tells which formula gives the expected count: a tenth of the rows, or the selectivity
        // from the column statistics.
        bool fromSample;
    };
    const Case cases[] = {
        {"the stream's row count", 1000, false, "on", false},
        {"an empty stream counts one row", 0, false, "on", false},
        {"a restriction on the sample", 1000, true, "on", true},
        {"a restriction without the sample", 1000, true, "off", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        publishStatistics(c.rows);
        // The setting lives outside the scan, so it would carry over into the next case if it were
        // not reset below. An ASSERT is used because the rest of the case means nothing if the
        // value was refused.
        ASSERT_TRUE(useSampleStreamSetting.set(c.useSample));
        auto scan = makeScan();
        // a = 3 holds for 1 of the 10 sample rows
        auto value = intConstant(3);
        // Fetched while value is still at hand: the next step may move it into the scan, and the
        // expected selectivity is computed from this estimate later.
        auto valueEstimate = value->getEstimateGuarded(nullptr);
        if (c.restriction) scan->appendRestriction(0, RestrictionMode::Equal, std::move(value), nullptr);
        StatisticsContext options;
        double cardinality = scan->estimateCardinality(options);
        // Reset as soon as the estimate is made. The expectations below work on stored results and
        // do not need the setting.
        useSampleStreamSetting.reset();
        double rows = static_cast<double>(c.rows);
        // With the sample, 1000 rows give 1000 / 10 = 100. Without it, the rows are multiplied by
        // the selectivity of a = 3 under the column statistics, or by 1 if there is no
        // restriction.
        double expected = c.fromSample ? rows / 10 : rows * (c.restriction ? attributeIU(*scan, 0)->estimate->equalitySelectivity(*valueEstimate) : 1.0);
        // The estimate does not fall below one row: for the empty stream the formula gives 0 and
        // the scan has to answer 1.
        EXPECT_DOUBLE_EQ(cardinality, max(1.0, expected));
        // Column d is not restricted, but its scanRows still has to be the count after the
        // restriction.
        EXPECT_DOUBLE_EQ(attributeIU(*scan, 1)->estimate->scanColumn->scanRows, cardinality);
    }
}
//---------------------------------------------------------------------------
TEST_F(StreamScanTest, OnlyColumnsWithStatisticsGetEstimates) {
    publishStatistics(10);
    // Edits the published sample in place and leaves statistics for a alone. The sample rows still
    // have values for d and t, but they do not lead to estimates for these columns.
    stream->statistics.load()->columnStatistics.resize(1);
    auto scan = makeScan();
    auto kept = makeDistinctEstimate(3);
    attributeIU(*scan, 1)->estimate = kept;
    StatisticsContext options;
    scan->estimateCardinality(options);
    EXPECT_TRUE(attributeIU(*scan, 0)->estimate->scanColumn);
    EXPECT_EQ(attributeIU(*scan, 1)->estimate, kept) << "a column without statistics keeps its estimate";
    EXPECT_FALSE(kept->scanColumn);

    // Now no column has statistics. A second scan is needed because the first one keeps what it
    // has already estimated.
    stream->statistics.load()->columnStatistics.clear();
    auto bare = makeScan();
    bare->estimateCardinality(options);
    for (auto& attribute : bare->getAttributes()) EXPECT_FALSE(attribute.iu->estimate) << attribute.name;
}
//---------------------------------------------------------------------------
TEST_F(StreamScanTest, PlanJsonBindsTheStreamByIndex) {
    auto scan = makeScan();
    PlanRoundTrip roundTrip(*scan, &catalog);
    EXPECT_NE(roundTrip.text.find(R"("computations":[],
 "stream":2,
 "timeout":50000,
 "streamname":"events"
})"),
              string::npos)
        << roundTrip.text;
    // The cast is unchecked and relies on the reader having built a StreamScan for this text.
    auto& copy = static_cast<StreamScan&>(*roundTrip.copy);
    EXPECT_EQ(copy.getStream(), stream);
    EXPECT_EQ(copy.getStreamId(), scan->getStreamId());
    EXPECT_EQ(copy.getTimeout(), 50000u);
    expectScanLinks(copy);
    EXPECT_EQ(writePlan(copy), roundTrip.text);
    EXPECT_TRUE(compareOperatorTrees(scan.get(), &copy));

    // The name is not read: the index decides
    string renamed = roundTrip.text;
    // The 8 covers the name with both quotes. No stream in the catalog is called "renamed", so a
    // lookup by name could not find the stream.
    renamed.replace(renamed.find("\"events\""), 8, "\"renamed\"");
    PlanReader reader(&catalog);
    EXPECT_EQ(static_cast<StreamScan&>(*readPlanText(reader, renamed)).getStream(), stream);

    struct Case {
        const char* name;
        const char* removed;
        const char* replacement;
        const char* error;
    };
    // Each case changes one entry. The first two cut it out with its comma, which keeps the JSON
    // well-formed. The last one points to slot 7, while the fixture fills just 2 and 3, so the
    // entry is present but leads to no stream.
    const Case cases[] = {
        {"without timeout", "\"timeout\":50000,", "", "unknown entry"},
        {"without stream", "\"stream\":2,", "", "unknown entry"},
        {"a dropped stream", "\"stream\":2,", "\"stream\":7,", "catalog slot 7 holds no object"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        string text = roundTrip.text;
        // The text to remove must occur exactly as written: if find returned npos, replace would
        // throw std::out_of_range. Each case edits a fresh copy of the plan text.
        text.replace(text.find(c.removed), strlen(c.removed), c.replacement);
        PlanReader failing(&catalog);
        EXPECT_EQ(errorOf([&] { readPlanText(failing, text); }), c.error);
    }
}
//---------------------------------------------------------------------------
TEST_F(StreamScanTest, HashAndEquality) {
    // slower differs from scan in the timeout alone, and other in the stream alone, so each
    // expectation below tests one property.
    auto scan = makeScan(), same = makeScan(), slower = makeScan(streamIndex, 100), other = makeScan(streamIndex + 1);
    EXPECT_EQ(scan->hash(nullptr), slower->hash(nullptr)) << "the timeout is not hashed";
    EXPECT_NE(scan->hash(nullptr), other->hash(nullptr));
    EXPECT_TRUE(compareOperatorTrees(scan.get(), same.get()));
    // Together with the equal hash above, this shows that a hash match has to be confirmed by a
    // full comparison.
    EXPECT_FALSE(compareOperatorTrees(scan.get(), slower.get())) << "another timeout";
    EXPECT_FALSE(compareOperatorTrees(scan.get(), other.get())) << "another stream";
    EXPECT_FALSE(scan->producesSingleTuple(false));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
