#pragma once
//---------------------------------------------------------------------------
#include "rts/database/Catalog.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/Database.hpp"
#include "rts/storage/Relation.hpp"
#include "rts/transaction/Transaction.hpp"
#include "test/cts/optimizer/StatisticsTestSupport.hpp"
#include <cstdint>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
namespace talvo::test {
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
