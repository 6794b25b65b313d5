#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "infra/osdep/Clock.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/storage/Relation.hpp"
#include "rts/storage/TableSample.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace catalogstatisticstest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// About 180 seconds: the age up to which a sample is fresh, checked for a
/// wide drift only
constexpr uint64_t freshness = 180'000'999'999;
/// A clock reading far from 0
constexpr uint64_t now0 = 1'000'000'000'000'000;
//---------------------------------------------------------------------------
/// A relation object that only serves as the storage the logic is handed
struct TestRelation : Relation {};
//---------------------------------------------------------------------------
/// A storage format's logic whose storage reports a set cardinality, whose
/// computed samples carry a set cardinality and whose sample file holds an
/// optional one; counts the calls
class FakeRelationLogic : public RelationLogic {
    public:
    /// The storage the catalog must pass
    Relation* storage;
    /// What currentCardinality reports
    uint64_t currentTuples = 0;
    /// The cardinality of computed samples
    uint64_t computedTuples = 0;
    /// The cardinality of the sample file; none when there is no file
    optional<uint64_t> storedTuples;
    /// Makes computeSample fail
    bool failCompute = false;
    /// Runs inside computeSample (before it fills the sample), and on every
    /// currentCardinality call
    function<void()> onCompute, onCardinality;
    /// The calls; computeSample and currentCardinality may run on two threads
    atomic<unsigned> cardinalityCalls{0}, computeCalls{0}, readCalls{0}, writeCalls{0};
    /// The hint of the last currentCardinality call
    atomic<uint64_t> lastHint{0};
    /// The cardinality of the last sample written
    uint64_t writtenTuples = 0;

    /// Constructor; table 0 of mapped storage
    explicit FakeRelationLogic(Relation* storage) : RelationLogic(StorageKind::Mapped, TableObjectId(TableObjectKind::Table, 0).value), storage(storage) {}

    Relation* openStorage(Database&, bool, TableSample*) override { return nullptr; }
    void closeStorage(Relation*) override {}
    uint64_t currentCardinality(Relation* relation, uint64_t hint) override {
        EXPECT_EQ(relation, storage);
        lastHint = hint;
        ++cardinalityCalls;
        if (onCardinality) onCardinality();
        return currentTuples;
    }
    bool writeSample(Database&, const TableSample& sample) override {
        ++writeCalls;
        writtenTuples = sample.cardinality;
        return false;
    }
    bool readSample(Database&, TableSample& sample) override {
        ++readCalls;
        if (!storedTuples) return false;
        sample.cardinality = *storedTuples;
        return true;
    }
    void computeSample(Relation* relation, TableSample& sample) override {
        EXPECT_EQ(relation, storage);
        ++computeCalls;
        if (onCompute) onCompute();
        if (failCompute) throw RuntimeException(sqlstate::SystemError, "storage failed");
        sample.cardinality = computedTuples;
    }
    /// The expression asked about last
    const Expression* askedAbout = nullptr;
    shared_ptr<const ColumnEstimate> expressionStatistics(Relation* relation, const Expression& expression) override {
        EXPECT_EQ(relation, storage);
        askedAbout = &expression;
        return makeDistinctEstimate(42);
    }
    double expressionEstimate(Relation* relation, const Expression& expression) override {
        EXPECT_EQ(relation, storage);
        askedAbout = &expression;
        return 17.5;
    }
};
//---------------------------------------------------------------------------
/// A table whose storage is slot 0 of a database without files
class CatalogStatisticsTest : public ::testing::Test {
    protected:
    /// The database
    Database database{nullptr};
    /// The table's storage
    TestRelation relation;
    /// The table
    CatalogTable table{2, 1, "t"};
    /// The table's logic
    FakeRelationLogic* logic = nullptr;

    /// Registers the storage and gives the table its logic
    void SetUp() override {
        database.getTableStorage().growTo(0);
        database.getTableStorage().at(0) = &relation;
        installLogic();
    }
    /// Gives the table a new logic and an empty cache
    void installLogic() {
        auto owned = make_unique<FakeRelationLogic>(&relation);
        logic = owned.get();
        table.logic = std::move(owned);
        table.statistics.store(nullptr);
    }
    /// Publishes a sample
    shared_ptr<TableSample> cache(uint64_t cardinality, uint64_t computedAt) {
        auto sample = make_shared<TableSample>();
        sample->cardinality = cardinality;
        sample->computedAt = computedAt;
        table.statistics.store(sample);
        return sample;
    }
    /// getStatistics at a time
    shared_ptr<TableSample> statisticsAt(uint64_t now, bool force = false) { return table.getStatistics(database, now, force); }
};
//---------------------------------------------------------------------------
TEST_F(CatalogStatisticsTest, CachedSampleByFreshnessAndDrift) {
    struct Case {
        const char* name;
        uint64_t cached;
        /// now minus the sample's stamp, as a signed difference
        int64_t age;
        uint64_t current;
        /// Is the cached sample returned?
        bool kept;
        /// Is its stamp moved to now?
        bool restamped;
    };
    const Case cases[] = {
        {"fresh at the limit", 1000, int64_t(freshness), 1500, true, false},
        {"stamped after now", 1000, -1'000'000'000'000, 1500, true, false},
        {"fresh, doubled", 1000, 0, 2000, true, false},
        {"fresh, grown beyond double", 1000, 0, 2001, false, false},
        {"fresh, halved", 2000, 0, 1000, true, false},
        {"fresh, shrunk beyond half", 2001, 0, 1000, false, false},
        {"fresh, empty table filled", 1, 0, 2000, false, false},
        {"stale, unchanged", 1000, int64_t(freshness) + 1, 1000, true, true},
        {"stale, grown by the factor", 1000, int64_t(freshness) + 1, 1100, true, true},
        {"stale, grown beyond the factor", 1000, int64_t(freshness) + 1, 1101, false, false},
        {"stale, shrunk by the factor", 1100, int64_t(freshness) + 1, 1000, true, true},
        {"stale, shrunk beyond the factor", 1101, int64_t(freshness) + 1, 1000, false, false},
        {"storage empty, cached 1", 1, int64_t(freshness) + 1, 0, true, true},
        {"storage empty, cached 0", 0, int64_t(freshness) + 1, 0, true, true},
        {"storage empty, cached 2", 2, int64_t(freshness) + 1, 0, false, false},
        {"cached 0, storage 1", 0, int64_t(freshness) + 1, 1, true, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        installLogic();
        uint64_t stamp = now0 - static_cast<uint64_t>(c.age);
        auto cached = cache(c.cached, stamp);
        logic->currentTuples = c.current;
        logic->computedTuples = 77;
        auto result = statisticsAt(now0);
        EXPECT_EQ(result == cached, c.kept);
        EXPECT_EQ(table.statistics.load(), result);
        EXPECT_EQ(cached->computedAt, c.restamped ? now0 : stamp);
        EXPECT_EQ(logic->lastHint.load(), max<uint64_t>(c.cached, 1));
        EXPECT_EQ(logic->computeCalls.load(), c.kept ? 0u : 1u);
        EXPECT_EQ(logic->readCalls.load(), 0u) << "a process with a sample does not read the file";
        if (!c.kept) {
            EXPECT_EQ(result->cardinality, 77u);
            EXPECT_EQ(result->computedAt, now0);
            EXPECT_EQ(logic->writeCalls.load(), 1u);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(CatalogStatisticsTest, FirstUseReadsTheSampleFile) {
    struct Case {
        const char* name;
        optional<uint64_t> stored;
        /// Seconds between the clock reading of the read sample and now
        uint64_t laterSeconds;
        uint64_t current;
        /// Is the stored sample published?
        bool used;
    };
    const Case cases[] = {
        {"fresh file", 500, 0, 900, true},
        {"fresh file of a table filled since", 500, 0, 9000, false},
        {"stale file without drift", 500, 200, 540, true},
        {"stale file with drift", 500, 200, 1000, false},
        {"no file", nullopt, 0, 500, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        installLogic();
        logic->storedTuples = c.stored;
        logic->currentTuples = c.current;
        logic->computedTuples = 600;
        uint64_t now = monotonicNanos() + c.laterSeconds * 1'000'000'000;
        auto result = table.getStatistics(database, now, false);
        ASSERT_TRUE(result);
        EXPECT_EQ(table.statistics.load(), result);
        EXPECT_EQ(logic->readCalls.load(), 1u);
        EXPECT_EQ(result->cardinality, c.used ? *c.stored : 600u);
        EXPECT_EQ(logic->computeCalls.load(), c.used ? 0u : 1u);
        EXPECT_EQ(logic->writeCalls.load(), c.used ? 0u : 1u);
        if (c.laterSeconds) {
            EXPECT_EQ(result->computedAt, now);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(CatalogStatisticsTest, ForceComputesWhateverTheCacheHolds) {
    logic->storedTuples = 500;
    logic->computedTuples = logic->currentTuples = 42;
    auto result = statisticsAt(now0, true);
    EXPECT_EQ(result->cardinality, 42u) << "the sample file is ignored";
    EXPECT_EQ(logic->writeCalls.load(), 1u);
    auto fresh = statisticsAt(now0);
    EXPECT_EQ(fresh, result);
    logic->computedTuples = 43;
    auto forced = statisticsAt(now0, true);
    EXPECT_NE(forced, result);
    EXPECT_EQ(forced->cardinality, 43u);
    EXPECT_EQ(table.statistics.load(), forced);
    EXPECT_EQ(logic->computeCalls.load(), 2u);
    EXPECT_EQ(logic->writeCalls.load(), 2u);
    EXPECT_EQ(result->cardinality, 42u) << "a published sample is not changed";
}
//---------------------------------------------------------------------------
TEST_F(CatalogStatisticsTest, EmptyComputedSampleIsPublishedWithCardinalityOne) {
    logic->computedTuples = 0;
    auto result = statisticsAt(now0, true);
    EXPECT_EQ(logic->writtenTuples, 0u) << "written as computed";
    EXPECT_EQ(result->cardinality, 1u);
}
//---------------------------------------------------------------------------
TEST_F(CatalogStatisticsTest, ClockReadingIsInOut) {
    logic->computedTuples = logic->currentTuples = 5;
    uint64_t now = 0;
    uint64_t before = monotonicNanos();
    auto result = table.getStatistics(database, now, false);
    EXPECT_GE(now, before);
    EXPECT_EQ(result->computedAt, now);
    uint64_t given = now + 1;
    EXPECT_EQ(table.getStatistics(database, given, false), result);
    EXPECT_EQ(given, now + 1);
}
//---------------------------------------------------------------------------
TEST_F(CatalogStatisticsTest, StorageFailureKeepsThePreviousSample) {
    auto cached = cache(1000, now0 - freshness - 1);
    logic->currentTuples = 5000;
    logic->failCompute = true;
    try {
        statisticsAt(now0);
        ADD_FAILURE() << "no exception";
    } catch (const RuntimeException& error) {
        EXPECT_EQ(error.sqlState(), "58030");
    }
    EXPECT_EQ(table.statistics.load(), cached);
    ASSERT_TRUE(table.statisticsMutex.try_lock()) << "the mutex is released";
    table.statisticsMutex.unlock();
    logic->failCompute = false;
    logic->computedTuples = 5000;
    EXPECT_EQ(statisticsAt(now0)->cardinality, 5000u);
}
//---------------------------------------------------------------------------
/// A second caller that finds the stale sample while the first recomputes
/// waits for the mutex and returns the first one's sample
TEST_F(CatalogStatisticsTest, ConcurrentCallersComputeOnce) {
    auto stale = cache(1000, now0 - freshness - 1);
    logic->currentTuples = 5000;
    logic->computedTuples = 5000;
    promise<void> secondChecked;
    shared_ptr<TableSample> second;
    thread secondCaller;
    auto firstThread = this_thread::get_id();
    // The second caller checks the drift again once it has the mutex
    atomic<bool> signalled{false};
    logic->onCardinality = [&] {
        if (this_thread::get_id() != firstThread && !signalled.exchange(true)) secondChecked.set_value();
    };
    logic->onCompute = [&] {
        // The first caller holds the mutex: the second one must see the stale sample
        secondCaller = thread([&] { second = statisticsAt(now0); });
        secondChecked.get_future().wait();
    };
    auto first = statisticsAt(now0);
    secondCaller.join();
    EXPECT_NE(first, stale);
    EXPECT_EQ(second, first);
    EXPECT_EQ(logic->computeCalls.load(), 1u);
}
//---------------------------------------------------------------------------
/// Expression queries go to the table's logic with the table's storage
TEST_F(CatalogStatisticsTest, StorageQueriesReachTheFormat) {
    ConstExpression request(Value::makeInt32(typeword::make(SqlTypeId::Integer), 1));
    EXPECT_EQ(table.storageQuery(database, request), 17.5);
    EXPECT_EQ(logic->askedAbout, &request);
    logic->askedAbout = nullptr;
    auto estimate = table.storageSampleQuery(database, request);
    ASSERT_NE(estimate, nullptr);
    EXPECT_EQ(logic->askedAbout, &request);
    EXPECT_EQ(table.statistics.load(), nullptr) << "a query leaves the sample cache alone";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
