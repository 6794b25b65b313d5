#include "cts/backend/ddcg/OptimizationLevel.hpp"
#include "infra/util/Setting.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace optimizationleveltest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Restores optlevel to its default after a test
struct OptimizationLevelTest : ::testing::Test {
    Setting& setting = *findSetting("optlevel");
    void TearDown() override { setting.reset(); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(OptimizationLevelTest, TextsSelectByTheirNameOrFirstDigit) {
    using L = OptimizationLevel;
    struct Case {
        const char* text;
        bool parses;
        L level;
        const char* key;
    };
    // Each case starts from level 1, so that a refused text shows it keeps the level
    const Case cases[] = {
        {"0", true, L::Base, "0"},
        {"2", true, L::RegisterAllocation, "2"},
        {"2 and more", true, L::RegisterAllocation, "2"},
        {"3", true, L::LazyAddressCalculation, "3"},
        {"4", true, L::FuseComparisonAndBranch, "4"},
        {"RegisterAllocation", true, L::RegisterAllocation, "2"},
        {"fusecomparisonandbranch", true, L::FuseComparisonAndBranch, "4"},
        {"Register", false, L::StackSpaceAllocation, "1"},
        {"5", false, L::StackSpaceAllocation, "1"},
        {"", false, L::StackSpaceAllocation, "1"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(setting.set("1"));
        EXPECT_EQ(setting.set(c.text), c.parses);
        EXPECT_EQ(getOptimizationLevel(), c.level);
        EXPECT_EQ(setting.valueText(), c.key);
    }
    setting.reset();
    EXPECT_EQ(getOptimizationLevel(), L::FuseComparisonAndBranch);
    EXPECT_EQ(setting.getHelp(), "Optimization level for DDCGBackend");
    EXPECT_EQ(setting.typeName(), "Base:'0', StackSpaceAllocation:'1', RegisterAllocation:'2', LazyAddressCalculation:'3', FuseComparisonAndBranch:'4'");
}
//---------------------------------------------------------------------------
TEST_F(OptimizationLevelTest, LevelsSwitchOptimisationsOnCumulatively) {
    using L = OptimizationLevel;
    struct Case {
        L level;
        bool reuse, pin, fold, fuse;
    };
    const Case cases[] = {
        {L::Base, false, false, false, false},
        {L::StackSpaceAllocation, true, false, false, false},
        {L::RegisterAllocation, true, true, false, false},
        {L::LazyAddressCalculation, true, true, true, false},
        {L::FuseComparisonAndBranch, true, true, true, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.level));
        EXPECT_EQ(reusesStackSpace(c.level), c.reuse);
        EXPECT_EQ(pinsRegisters(c.level), c.pin);
        EXPECT_EQ(foldsAddresses(c.level), c.fold);
        EXPECT_EQ(fusesComparisons(c.level), c.fuse);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
