#include "rts/operator/GroupingSetsTarget.hpp"
#include "rts/operator/AggregationTarget.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include <cstring>
#include <memory>
#include <set>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace groupingsetstargettest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::operatortest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using ScanMorsel = AggregationTarget::ScanMorsel;
using SetInfo = GroupingSetsTarget::SetInfo;
//---------------------------------------------------------------------------
/// A main target and a grouping-sets target with its set targets in one block
struct GroupingSetsTargetTest : OperatorTest {
    std::unique_ptr<AggregationTarget> mainTarget = std::make_unique<AggregationTarget>();
    std::vector<uint64_t> block;
    std::vector<SetInfo> infos;
    GroupingSetsTarget* target = nullptr;
    alignas(8) uint8_t area[JobBase::jobAreaSize];

    GroupingSetsTargetTest() { AggregationTarget::init(mainTarget.get(), 8); }
    ~GroupingSetsTargetTest() override {
        if (target) GroupingSetsTarget::destroy(target);
        AggregationTarget::destroy(mainTarget.get());
    }
    /// Initialises a target of the given sets
    void initTarget(std::vector<SetInfo> setInfos, bool firstScanSet) {
        infos = std::move(setInfos);
        block.assign((sizeof(GroupingSetsTarget) + infos.size() * sizeof(AggregationTarget)) / 8 + 1, 0);
        target = reinterpret_cast<GroupingSetsTarget*>(block.data());
        GroupingSetsTarget::init(target, mainTarget.get(), static_cast<uint32_t>(infos.size()), reinterpret_cast<uint64_t*>(infos.data()), firstScanSet);
    }
    /// Adds a group with a key to an aggregation target
    static void addGroup(AggregationTarget* aggregation, uint64_t key) {
        uint64_t hash = key * 0x9E3779B97F4A7C15ull;
        std::memcpy(AggregationTarget::createExplicitGroup(aggregation, hash), &key, 8);
    }
    /// The job in the area
    JobBase& job() { return *reinterpret_cast<JobBase*>(area); }
    /// The (context, key) pairs of every group the job hands out, picked by threadCount threads
    std::multiset<std::pair<uint64_t, uint64_t>> scan(unsigned threadCount) {
        auto morsels = threadCount > 1 ? pickAllConcurrently<ScanMorsel>(job(), threadCount) : pickAll<ScanMorsel>(job());
        std::multiset<std::pair<uint64_t, uint64_t>> groups;
        for (auto& morsel : morsels) {
            EXPECT_LE(morsel.end - morsel.begin, 50000);
            for (auto** head = morsel.begin; head < morsel.end; ++head)
                for (auto* entry = *head; entry; entry = entry->next) {
                    uint64_t key;
                    std::memcpy(&key, entry->payload(), 8);
                    groups.emplace(morsel.context, key);
                }
        }
        job().~JobBase();
        return groups;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(GroupingSetsTargetTest, SetCountersStopAtTheLastSet) {
    struct Case {
        uint32_t sets;
        bool second;
    };
    for (const Case& c : {Case{0, false}, Case{1, false}, Case{3, true}}) {
        initTarget(std::vector<SetInfo>(c.sets, SetInfo{0, 0}), false);
        EXPECT_EQ(GroupingSetsTarget::prepareGroupingSets(target), c.second) << c.sets;
        EXPECT_EQ(target->currentSet, 1u) << c.sets;
        if (c.sets < 2) EXPECT_EQ(GroupingSetsTarget::getGroupingSetTarget(target), nullptr) << c.sets;
        GroupingSetsTarget::destroy(target);
        target = nullptr;
    }
    initTarget({{0, 0}, {1, 0}, {2, 1}}, false);
    ASSERT_TRUE(GroupingSetsTarget::prepareGroupingSets(target));
    EXPECT_EQ(GroupingSetsTarget::getGroupingSetTarget(target), target->setTarget(1));
    EXPECT_TRUE(GroupingSetsTarget::continueGroupingSets(target));
    EXPECT_EQ(GroupingSetsTarget::getGroupingSetTarget(target), target->setTarget(2));
    EXPECT_FALSE(GroupingSetsTarget::continueGroupingSets(target));
    EXPECT_FALSE(GroupingSetsTarget::continueGroupingSets(target));
    EXPECT_EQ(target->currentSet, 3u);
    GroupingSetsTarget::clear(target);
    EXPECT_EQ(target->currentSet, 0u);
}
//---------------------------------------------------------------------------
TEST_F(GroupingSetsTargetTest, EverySetIsAggregatedFromItsSourceAndScannedOnce) {
    // Set 0 in the main target; set 1 from set 0 (keys / 10), set 2 from set 1 (keys / 100)
    initTarget({{100, 0}, {101, 0}, {102, 1}}, false);
    for (uint64_t key = 0; key < 1000; ++key) addGroup(mainTarget.get(), key);
    std::vector<uint64_t> divisors = {0, 10, 10};
    for (bool more = GroupingSetsTarget::prepareGroupingSets(target); more; more = GroupingSetsTarget::continueGroupingSets(target)) {
        AggregationTarget* current = GroupingSetsTarget::getGroupingSetTarget(target);
        GroupingSetsTarget::setupGroupingSetJob(target, area);
        std::set<uint64_t> keys;
        for (auto& [context, key] : scan(1)) {
            EXPECT_EQ(context, 100 + target->currentSet);
            keys.insert(key / divisors[target->currentSet]);
        }
        for (uint64_t key : keys) addGroup(current, key);
    }
    GroupingSetsTarget::setupScanJob(target, area);
    auto groups = scan(testThreadCount());
    EXPECT_EQ(groups.size(), 1000u + 100u + 10u);
    for (uint64_t key = 0; key < 10; ++key) EXPECT_EQ(groups.count({102, key}), 1u);
    EXPECT_EQ(groups.count({101, 99}), 1u);
    EXPECT_EQ(groups.count({100, 999}), 1u);
}
//---------------------------------------------------------------------------
TEST_F(GroupingSetsTargetTest, ScanFromTheSecondSetSkipsTheMainTarget) {
    initTarget({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, true);
    addGroup(mainTarget.get(), 5);
    GroupingSetsTarget::prepareGroupingSets(target);
    addGroup(target->setTarget(3), 7);
    GroupingSetsTarget::setupScanJob(target, area);
    EXPECT_TRUE(job().isSingleMorsel());
    auto groups = scan(1);
    EXPECT_EQ(groups, (std::multiset<std::pair<uint64_t, uint64_t>>{{3, 7}}));
}
//---------------------------------------------------------------------------
TEST_F(GroupingSetsTargetTest, AllEmptySetsGiveNoMorsel) {
    initTarget({{0, 0}, {1, 0}}, false);
    GroupingSetsTarget::setupScanJob(target, area);
    ScanMorsel morsel;
    EXPECT_EQ(job().pickStaticMorsel(0, &morsel), PickResult::NothingLeft);
    EXPECT_EQ(job().pickStaticMorsel(0, &morsel), PickResult::NothingLeft);
    EXPECT_DOUBLE_EQ(job().progress().fraction, 1.0);
    job().~JobBase();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
