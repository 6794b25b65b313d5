#include "rts/operator/GroupingSetsOperator.hpp"
#include "rts/operator/ChainingHashTable.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include <algorithm>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace groupingsetsoperatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::operatortest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using ScanMorsel = ChainingHashTable::ScanMorsel;
using SetInfo = GroupingSetsOperator::ScanJob::SetInfo;
//---------------------------------------------------------------------------
/// The chaining tables of several sets
struct GroupingSetsOperatorTest : OperatorTest {
    alignas(8) uint8_t table0[sizeof(ChainingHashTable)];
    alignas(8) uint8_t tables[4][sizeof(ChainingHashTable)];
    std::vector<SetInfo> infos = {{10, 0}, {11, 0}, {12, 0}, {13, 0}};

    GroupingSetsOperatorTest() {
        ChainingHashTable::init(table0, 0, 0);
        for (auto& table : tables) ChainingHashTable::init(table, 1, 0);
    }
    ~GroupingSetsOperatorTest() override {
        ChainingHashTable::destroy(table0);
        for (auto& table : tables) ChainingHashTable::destroy(table);
    }
    /// The table of a set
    ChainingHashTable* table(unsigned set) { return reinterpret_cast<ChainingHashTable*>(set ? tables[set] : table0); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(GroupingSetsOperatorTest, LockStorageIsZeroFilledAndReplaced) {
    alignas(8) uint8_t storage[sizeof(GroupingSetsOperator)];
    GroupingSetsOperator::init(storage);
    auto* op = reinterpret_cast<GroupingSetsOperator*>(storage);
    EXPECT_EQ(GroupingSetsOperator::getLockStorage(op), nullptr);
    GroupingSetsOperator::allocateLockStorage(op, 40);
    ASSERT_NE(op->lockArea, nullptr);
    EXPECT_GE(op->lockAreaSize, 256u);
    EXPECT_TRUE(std::all_of(op->lockArea, op->lockArea + 256, [](uint8_t byte) { return byte == 0; }));
    std::fill(op->lockArea, op->lockArea + 256, 0xFF);
    GroupingSetsOperator::allocateLockStorage(op, 8);
    EXPECT_TRUE(std::all_of(op->lockArea, op->lockArea + 256, [](uint8_t byte) { return byte == 0; }));
    GroupingSetsOperator::freeLockStorage(op);
    EXPECT_EQ(op->lockArea, nullptr);
    EXPECT_EQ(op->lockAreaSize, 0u);
    GroupingSetsOperator::destroy(storage);
}
//---------------------------------------------------------------------------
TEST_F(GroupingSetsOperatorTest, ScanWalksEverySetWithoutSpanningTwo) {
    ChainingHashTable::createTable(table(0), 0);
    ChainingHashTable::createTable(table(2), 1500);
    ChainingHashTable::createTable(table(3), 0);
    alignas(8) uint8_t area[JobBase::jobAreaSize];
    for (bool firstSet : {false, true}) {
        GroupingSetsOperator::ScanJob::init(area, table0, tables[0], reinterpret_cast<uint8_t*>(infos.data()), 4, firstSet);
        auto& job = *reinterpret_cast<JobBase*>(area);
        EXPECT_FALSE(job.isSingleMorsel());
        auto morsels = firstSet ? pickAll<ScanMorsel>(job) : pickAllConcurrently<ScanMorsel>(job, testThreadCount());
        // Every word of every scanned table once, each morsel inside one table
        std::vector<uint64_t> words(4);
        for (auto& morsel : morsels) {
            unsigned set = static_cast<unsigned>(morsel.context - 10);
            ASSERT_LT(set, 4u);
            auto* begin = reinterpret_cast<uint64_t*>(ChainingHashTable::getBegin(table(set)));
            auto* end = reinterpret_cast<uint64_t*>(ChainingHashTable::getEnd(table(set)));
            ASSERT_GE(morsel.begin, begin);
            ASSERT_LE(morsel.end, end);
            ASSERT_LE(morsel.end - morsel.begin, 1024);
            words[set] += static_cast<uint64_t>(morsel.end - morsel.begin);
        }
        EXPECT_EQ(words[0], firstSet ? 0u : 32u);
        EXPECT_EQ(words[1], 0u);
        EXPECT_EQ(words[2], 2048u + 1u);
        EXPECT_EQ(words[3], 32u + 1u);
        ScanMorsel morsel;
        EXPECT_EQ(job.pickStaticMorsel(0, &morsel), PickResult::NothingLeft);
        EXPECT_DOUBLE_EQ(job.progress().fraction, 1.0);
        job.~JobBase();
    }
}
//---------------------------------------------------------------------------
TEST_F(GroupingSetsOperatorTest, OneSmallTableIsOneMorsel) {
    ChainingHashTable::createTable(table(1), 800);
    alignas(8) uint8_t area[JobBase::jobAreaSize];
    GroupingSetsOperator::ScanJob::init(area, table0, tables[0], reinterpret_cast<uint8_t*>(infos.data()), 4, false);
    auto& job = *reinterpret_cast<JobBase*>(area);
    EXPECT_TRUE(job.isSingleMorsel());
    EXPECT_EQ(pickAll<ScanMorsel>(job).size(), 2u);
    job.~JobBase();
    GroupingSetsOperator::ScanJob::init(area, table0, tables[0], reinterpret_cast<uint8_t*>(infos.data()), 0, false);
    ScanMorsel morsel;
    EXPECT_EQ(job.pickStaticMorsel(0, &morsel), PickResult::NothingLeft);
    job.~JobBase();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
