/*
 * Pins down the state a new OptimizerOptions starts in, how the disableoptimizer setting changes
 * it, and who frees recorded outer references. The setting tests build a new object after each
 * change, because the switch is a plain member that they read from a fresh instance.
 */
#include "cts/algebra/IU.hpp"
#include "cts/algebra/OptimizerOptions.hpp"
#include "cts/algebra/OuterReferences.hpp"
#include "infra/util/Setting.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include "test/cts/optimizer/QueryGraphTestSupport.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace optimizeroptionstest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
TEST(OptimizerOptions, Defaults) {
    OptimizerOptions options;
    EXPECT_FALSE(options.outerReferences);
    EXPECT_EQ(options.exactCardinalities, nullptr);
    EXPECT_EQ(options.subplanExecutor, nullptr);
    EXPECT_TRUE(options.optimizerEnabled);
    EXPECT_TRUE(options.enableEarlyProbe);
    EXPECT_TRUE(options.enableHashJoin);
    EXPECT_TRUE(options.enableBandJoin);
    // Unlike the enabling switches above, these two must start off.
    EXPECT_FALSE(options.forceBandJoin);
    EXPECT_FALSE(options.preferKdBand);
}
//---------------------------------------------------------------------------
TEST(OptimizerOptions, DisableOptimizerSetting) {
    Setting* setting = findSetting("disableoptimizer");
    // Stops the test on null, since the next line dereferences the pointer.
    ASSERT_TRUE(setting);
    EXPECT_EQ(setting->getHelp(), "Disables the optimizer paths.");
    {
        // Must precede the options, which are expected to pick the setting up when constructed.
        // The sense is inverted: "true" gives optimizerEnabled == false.
        QueryGraphSettingScope disabled("disableoptimizer", "true");
        OptimizerOptions options;
        EXPECT_FALSE(options.optimizerEnabled);
        // Only the switch of the whole optimizer follows the setting
        EXPECT_TRUE(options.enableHashJoin);
        EXPECT_TRUE(options.enableEarlyProbe);
    }
    // The scope has ended, so this expects the setting to be back at its earlier value.
    EXPECT_TRUE(OptimizerOptions().optimizerEnabled);
    {
        QueryGraphSettingScope disabled("disableoptimizer", "false");
        EXPECT_TRUE(OptimizerOptions().optimizerEnabled);
    }
}
//---------------------------------------------------------------------------
TEST(OptimizerOptions, OwnsItsOuterReferences) {
    // The records die with the options (checked by the leak sanitizer); the cardinality source is not theirs
    TestScan lca(1, 0), user(2, 0);
    IU x(0, "x");
    // Held by pointer so that reset() can end its life while lca, user and x still exist.
    auto options = std::make_unique<OptimizerOptions>();
    recordOuterReference(options.get(), &lca, &x, &user);
    EXPECT_TRUE(hasDependentJoinInfo(*options, &lca));
    // No expectation follows: without a leak check, this step can only fail by crashing.
    options.reset();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
