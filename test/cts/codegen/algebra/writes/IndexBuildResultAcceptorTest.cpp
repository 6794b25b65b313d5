/*
 * Builds an index through the bulk load acceptor and reads it back with lookups. createIndex has
 * to come first, because the acceptor takes the index it made. runIndexBuild reports an SQLSTATE,
 * empty on success, and a lookup returns its matches as text, the tuple id before the key.
 */
#include "cts/codegen/algebra/writes/IndexBuildResultAcceptor.hpp"
#include "cts/codegen/index/IndexCodeTestSupport.hpp"
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace indexbuildresultacceptortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::indexcodetest;
//---------------------------------------------------------------------------
using IndexBuildResultAcceptorTest = IndexCodeTest;
//---------------------------------------------------------------------------
TEST_F(IndexBuildResultAcceptorTest, TheBulkLoadHoldsEveryRowInKeyOrder) {
    for (uint32_t workers : {1u, 4u}) {
        SCOPED_TRACE(workers);
        createIndex({typeword::make(SqlTypeId::BigInt, 0, 0, true)}, {0}, false);
        std::vector<std::pair<KeyValue, uint64_t>> rows;
        // 7919 and 1000 share no factor, so the keys 0 to 999 come up once per thousand rows and
        // three times in total. They arrive unsorted, as 0, 919, 838 and so on, which leaves the
        // ordering to the build.
        for (uint64_t tid = 0; tid < 3000; ++tid) rows.push_back({number(static_cast<int64_t>((tid * 7919) % 1000)), tid});
        rows.push_back({null(), 5000});
        IndexBuildResultAcceptor acceptor(index);
        EXPECT_EQ(runIndexBuild(acceptor, rows, workers), "");
        // The three rows with key 7 have the tuple ids 753, 1753 and 2753.
        EXPECT_EQ(lookup({number(7)}, 1).matches.size(), 3u);
        EXPECT_EQ(lookup({null()}, 1).matches, (std::vector<std::vector<std::string>>{{"5000", "NULL"}}));
        // A range lookup from the smallest key walks every entry in key order
        MatchLog all = lookup({null()}, 1, true);
        ASSERT_EQ(all.matches.size(), rows.size());
        // Entry 0 is the NULL row, whose text std::stoll cannot parse, so the first pair compared
        // is 1 and 2. Comparing numbers matters, since "10" sorts before "9" as text.
        for (size_t i = 2; i < all.matches.size(); ++i) EXPECT_LE(std::stoll(all.matches[i - 1][1]), std::stoll(all.matches[i][1]));
    }
}
//---------------------------------------------------------------------------
TEST_F(IndexBuildResultAcceptorTest, AUniqueIndexRefusesDuplicateRows) {
    createIndex({typeword::make(SqlTypeId::BigInt, 0, 0, true)}, {0}, true);
    IndexBuildResultAcceptor acceptor(index);
    EXPECT_EQ(runIndexBuild(acceptor, {{number(1), 1}, {number(2), 2}, {number(1), 3}}, 1), "23505");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
