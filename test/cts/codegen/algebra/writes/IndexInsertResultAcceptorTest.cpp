/*
 * Fills an index by insertion and checks the entries with lookups, for rows with equal, NULL and
 * negative keys, for no rows and for a unique index. The index is created first and handed to the
 * acceptor, then runIndexBuild feeds it the rows and returns an SQLSTATE that is empty on success.
 */
#include "cts/codegen/algebra/writes/IndexInsertResultAcceptor.hpp"
#include "cts/codegen/index/IndexCodeTestSupport.hpp"
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace indexinsertresultacceptortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::indexcodetest;
//---------------------------------------------------------------------------
using IndexInsertResultAcceptorTest = IndexCodeTest;
//---------------------------------------------------------------------------
TEST_F(IndexInsertResultAcceptorTest, EveryRowBecomesAnEntry) {
    for (uint32_t workers : {1u, 4u}) {
        SCOPED_TRACE(workers);
        // The index is created again in each round, so the lookups after the run with four workers
        // must not find entries of the first round.
        createIndex({typeword::make(SqlTypeId::BigInt, 0, 0, true)}, {0}, false);
        IndexInsertResultAcceptor acceptor(index, nullptr);
        EXPECT_EQ(runIndexBuild(acceptor, {{number(4), 1}, {number(4), 2}, {null(), 3}, {number(-1), 4}}, workers), "");
        // Two rows share the key 4 and both must remain, as the index is not unique. Their tuple
        // ids are expected in ascending order, with four workers too.
        EXPECT_EQ(lookup({number(4)}, 1).matches, (std::vector<std::vector<std::string>>{{"1", "4"}, {"2", "4"}}));
        EXPECT_EQ(lookup({null()}, 1).matches, (std::vector<std::vector<std::string>>{{"3", "NULL"}}));
        EXPECT_EQ(lookup({number(-1)}, 1).matches, (std::vector<std::vector<std::string>>{{"4", "-1"}}));
    }
}
//---------------------------------------------------------------------------
TEST_F(IndexInsertResultAcceptorTest, AnEmptyTableInsertsNothing) {
    createIndex({typeword::make(SqlTypeId::BigInt, 0, 0, true)}, {0}, false);
    IndexInsertResultAcceptor acceptor(index, nullptr);
    EXPECT_EQ(runIndexBuild(acceptor, {}, 1), "");
    // This is a range lookup, so the check is not limited to entries whose key equals 0.
    EXPECT_TRUE(lookup({number(0)}, 0, true).matches.empty());
}
//---------------------------------------------------------------------------
TEST_F(IndexInsertResultAcceptorTest, AUniqueIndexRefusesDuplicateRows) {
    // The build by insertion checks uniqueness as the bulk load does
    createIndex({typeword::make(SqlTypeId::BigInt, 0, 0, true)}, {0}, true);
    IndexInsertResultAcceptor acceptor(index, nullptr);
    // The rows 1 and 3 share the key 1 and row 2 lies between them. 23505 is the SQLSTATE of a
    // unique violation.
    EXPECT_EQ(runIndexBuild(acceptor, {{number(1), 1}, {number(2), 2}, {number(1), 3}}, 1), "23505");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
