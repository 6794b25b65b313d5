#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/storage/RelationLogic.hpp"
#include "cts/optimizer/OptimizerOptions.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/Database.hpp"
#include "rts/storage/Relation.hpp"
#include "rts/transaction/Transaction.hpp"
#include <cstdint>
#include <gtest/gtest.h>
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
    explicit StatisticsTestLogic(TableObjectId id) : RelationLogic(0, id.value) {}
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
/// A catalog and a database with one relation object for the storage of
/// the catalog's relations, inside a current transaction
class CatalogScanTest : public ::testing::Test {
    protected:
    /// The database whose storage the relations' logic names
    Database database;
    /// The current transaction
    Transaction transaction{&database};
    /// Makes it current
    TransactionContextScope scope{&transaction};
    /// The catalog holding the relations
    Catalog catalog;
    /// The storage of the relations
    StatisticsTestRelation relation;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
