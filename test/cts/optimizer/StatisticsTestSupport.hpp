#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/Database.hpp"
#include "rts/storage/Relation.hpp"
#include "rts/storage/TableSample.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// A clock reading far from 0: the statistics' stamp and the estimation's time
inline constexpr uint64_t statisticsTime = 1'000'000'000'000'000;
//---------------------------------------------------------------------------
/// A relation object that only serves as the storage a logic names
struct StatisticsTestRelation : Relation {};
//---------------------------------------------------------------------------
/// The logic of a catalog relation whose statistics are always fresh in the tests
class StatisticsTestLogic : public RelationLogic {
    public:
    /// Constructor; the logic of the relation with a table object id
    explicit StatisticsTestLogic(TableObjectId id) : RelationLogic(StorageKind::Mapped, id.value) {}
    Relation* openStorage(Database&, bool, TableSample*) override { return nullptr; }
    void closeStorage(Relation*) override {}
    uint64_t currentCardinality(Relation*, uint64_t hint) override { return hint; }
};
//---------------------------------------------------------------------------
/// An estimation context at the statistics' time
struct StatisticsContext : OptimizerOptions {
    /// Constructor
    StatisticsContext() { statisticsTimeStamp = statisticsTime; }
};
//---------------------------------------------------------------------------
/// Two relations (continuous views 0 and 1) with fresh statistics, inside a
/// transaction, and an optimizer context at the statistics' time
class StatisticsTest : public ::testing::Test {
    protected:
    /// The database whose storage the relations' logic names
    Database database;
    /// The current transaction
    Transaction transaction{&database};
    /// Makes it current
    TransactionContextScope scope{&transaction};
    /// The storage of both relations
    StatisticsTestRelation relation;
    /// The first relation
    CatalogContinuousView first{2, 1, "first"};
    /// The second relation
    CatalogContinuousView second{2, 1, "second"};
    /// The optimizer context at the statistics' time
    StatisticsContext context;

    /// Places the storage and the logic of both relations
    void SetUp() override {
        database.getContinuousViewStorage().growTo(1);
        database.getContinuousViewStorage().at(0) = &relation;
        database.getContinuousViewStorage().at(1) = &relation;
        first.logic = std::make_unique<StatisticsTestLogic>(TableObjectId(TableObjectKind::ContinuousView, 0));
        second.logic = std::make_unique<StatisticsTestLogic>(TableObjectId(TableObjectKind::ContinuousView, 1));
    }
    /// Publishes fresh statistics of a row count for a relation; returns them for filling in
    TableSample& publish(CatalogContinuousView& view, uint64_t rows) {
        auto sample = std::make_shared<TableSample>();
        sample->cardinality = rows;
        sample->computedAt = statisticsTime;
        view.statistics.store(sample);
        return *sample;
    }
    /// A distinct-count estimate of a column of a relation, with its scan column
    std::shared_ptr<ColumnEstimate> column(std::shared_ptr<EstimateSource> source, uint32_t attribute, double distinct, double scanRows) {
        auto result = makeDistinctEstimate(std::move(source), distinct);
        result->scanColumn = std::make_shared<ScanColumnInfo>(ScanColumnInfo{attribute, 0, scanRows});
        return result;
    }
    /// The source of the estimates of a relation
    static std::shared_ptr<EstimateSource> sourceOf(CatalogContinuousView& view, double rows, Operator* scan = nullptr) {
        auto source = std::make_shared<EstimateSource>();
        source->tableRows = rows;
        source->table = &view;
        source->scan = scan;
        return source;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
