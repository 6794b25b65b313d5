#include "cts/codegen/index/IndexCodeTestSupport.hpp"
#include "cts/codegen/index/PartitionedIndexLogic.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace indexmaintenancelogictest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::indexcodetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The global tuple id of a local tuple id in a partition
constexpr uint64_t globalTid(uint64_t partition, uint64_t local) { return (partition << 54) | local; }
//---------------------------------------------------------------------------
/// The SQLSTATE of the error a function raises; empty when it raises none
template <typename F>
std::string sqlStateOf(F function) {
    try {
        function();
    } catch (const RuntimeException& error) {
        return error.sqlState();
    }
    return {};
}
//---------------------------------------------------------------------------
/// The matches of a lookup as tuple id and key attributes
using Matches = std::vector<std::vector<std::string>>;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
using IndexMaintenanceLogicTest = IndexCodeTest;
//---------------------------------------------------------------------------
TEST_F(IndexMaintenanceLogicTest, TextKeysKeepTheirBytesAfterTheValuesAreGone) {
    // Short strings live in the key, long ones in the page's string area
    createIndex({typeword::make(SqlTypeId::Text, 0, 0, true)}, {0}, false);
    const std::string longText = "a string much longer than twelve bytes";
    insert({text("short")}, 1);
    insert({text(longText)}, 2);
    insert({null()}, 3);
    EXPECT_EQ(lookup({text(longText)}, 1).matches, (Matches{{"2", longText}}));
    EXPECT_EQ(lookup({text("short")}, 1).matches, (Matches{{"1", "short"}}));
    EXPECT_EQ(lookup({null()}, 1).matches, (Matches{{"3", "NULL"}}));
    EXPECT_TRUE(lookup({text("shor")}, 1).matches.empty());
}
//---------------------------------------------------------------------------
TEST_F(IndexMaintenanceLogicTest, RemoveTakesOnlyTheEntryOfItsTuple) {
    createIndex({typeword::make(SqlTypeId::BigInt)}, {0}, false);
    insert({number(7)}, 1);
    insert({number(7)}, 2);
    insert({number(8)}, 3);
    remove({number(7)}, 1);
    EXPECT_EQ(lookup({number(7)}, 1).matches, (Matches{{"2", "7"}}));
    EXPECT_EQ(lookup({number(8)}, 1).matches, (Matches{{"3", "8"}}));
}
//---------------------------------------------------------------------------
TEST_F(IndexMaintenanceLogicTest, UniqueInsertsRefuseAnEqualKey) {
    createIndex({typeword::make(SqlTypeId::BigInt), typeword::make(SqlTypeId::BigInt)}, {0, 1}, true);
    insert({number(1), number(1)}, 1, true);
    insert({number(1), number(2)}, 2, true);
    commitAndRestart();
    EXPECT_EQ(sqlStateOf([&] { insert({number(1), number(1)}, 3, true); }), "23505");
    abortAndRestart();
    // The refused entry is not in the index
    EXPECT_EQ(lookup({number(1)}, 2).matches, (Matches{{"1", "1", "1"}, {"2", "1", "2"}}));
}
//---------------------------------------------------------------------------
TEST_F(IndexMaintenanceLogicTest, KeysWithNullNeverConflict) {
    // NULLs are distinct from each other, as SQL has them in unique constraints
    struct Case {
        const char* name;
        bool partitioned;
    };
    const Case cases[] = {{"checked by the B-tree", false}, {"checked across partitions", true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TypeWord nullableBigInt = typeword::make(SqlTypeId::BigInt, 0, 0, true);
        createIndex({nullableBigInt, nullableBigInt, nullableBigInt}, {0, 1}, true, c.partitioned ? std::vector<uint32_t>{2} : std::vector<uint32_t>{});
        insert({null(), null()}, 1, true);
        insert({null(), null()}, 2, true);
        insert({number(1), null()}, 3, true);
        insert({number(1), null()}, 4, true);
        insert({number(1), number(2)}, 5, true);
        commitAndRestart();
        EXPECT_EQ(lookup({null()}, 0).matches.size(), 2u);
        EXPECT_EQ(lookup({number(1)}, 0).matches.size(), 3u);
        EXPECT_EQ(sqlStateOf([&] { insert({number(1), number(2)}, 6, true); }), "23505");
        abortAndRestart();
    }
}
//---------------------------------------------------------------------------
TEST_F(IndexMaintenanceLogicTest, PartitionedTablesKeepEntriesInTheTuplesPartition) {
    // Partitioned by column 0, which the index covers: a search by it
    // reaches the one partition that the relation chose for the tuples
    createIndex({typeword::make(SqlTypeId::BigInt), typeword::make(SqlTypeId::BigInt)}, {0, 1}, true, {0});
    uint64_t partition = partitionOf({number(5)});
    ASSERT_LT(partition, 1024u);
    insert({number(5), number(1)}, globalTid(partition, 4), true);
    insert({number(5), number(2)}, globalTid(partition, 9), true);
    EXPECT_EQ(lookup({number(5)}, 2).matches, (Matches{{std::to_string(globalTid(partition, 4)), "5", "1"}, {std::to_string(globalTid(partition, 9)), "5", "2"}}));
    // The B-tree checks uniqueness within the partition
    commitAndRestart();
    EXPECT_EQ(sqlStateOf([&] { insert({number(5), number(2)}, globalTid(partition, 10), true); }), "23505");
    abortAndRestart();
    remove({number(5), number(1)}, globalTid(partition, 4));
    EXPECT_EQ(lookup({number(5)}, 0).matches, (Matches{{std::to_string(globalTid(partition, 9))}}));
}
//---------------------------------------------------------------------------
TEST_F(IndexMaintenanceLogicTest, UniqueIndexesWithoutThePartitionColumnSearchEveryPartition) {
    // Partitioned by column 1, which the unique index on column 0 lacks: the
    // entry goes in first, then every partition is searched for another one
    createIndex({typeword::make(SqlTypeId::BigInt), typeword::make(SqlTypeId::BigInt)}, {0}, true, {1});
    insert({number(5)}, globalTid(3, 1), true);
    insert({number(6)}, globalTid(900, 1), true);
    commitAndRestart();
    struct Case {
        const char* name;
        int64_t key;
        uint64_t tid;
    };
    const Case cases[] = {{"another partition", 5, globalTid(4, 2)}, {"the same partition", 6, globalTid(900, 2)}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sqlStateOf([&] { insert({number(c.key)}, c.tid, true); }), "23505");
        abortAndRestart();
        EXPECT_EQ(lookup({number(c.key)}, 0).matches.size(), 1u);
    }
    // A key of its own passes the check
    insert({number(7)}, globalTid(4, 3), true);
    EXPECT_EQ(lookup({number(7)}, 0).matches, (Matches{{std::to_string(globalTid(4, 3))}}));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
