/*
 * Checks the default state of OptimizerOptions, how the "disableoptimizer" setting changes it, and
 * that correlations recorded through a pointer to the options can be looked up in them. The
 * settings test builds new options after each change, because the values under test are those an
 * object has right after construction.
 */
#include "cts/algebra/estimation/CorrelationMap.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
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
    EXPECT_FALSE(options.correlations);
    EXPECT_EQ(options.cardinalityProvider, nullptr);
    EXPECT_EQ(options.subplanExecutor, nullptr);
    EXPECT_TRUE(options.enabled);
    EXPECT_TRUE(options.earlyProbes);
    EXPECT_TRUE(options.hashJoins);
    EXPECT_TRUE(options.bandJoins);
    EXPECT_FALSE(options.unconditionalBandJoins);
    EXPECT_FALSE(options.preferKdBandJoin);
}
//---------------------------------------------------------------------------
TEST(OptimizerOptions, DisableOptimizerSetting) {
    Setting* setting = findSetting("disableoptimizer");
    // Fatal on purpose: the next line dereferences the pointer, so a null result has to end the
    // test here.
    ASSERT_TRUE(setting);
    EXPECT_EQ(setting->getHelp(), "Disables the optimizer paths.");
    {
        QueryGraphSettingScope disabled("disableoptimizer", "true");
        // Constructed after the scope has changed the setting; options built before it would not
        // show whether construction picks the value up.
        OptimizerOptions options;
        EXPECT_FALSE(options.enabled);
        // Only the switch of the whole optimizer follows the setting
        EXPECT_TRUE(options.hashJoins);
        EXPECT_TRUE(options.earlyProbes);
        EXPECT_TRUE(isOptimizerDisabledBySetting());
    }
    // The block above has closed, so this also checks that its setting scope put the old value
    // back.
    EXPECT_TRUE(OptimizerOptions().enabled);
    EXPECT_FALSE(isOptimizerDisabledBySetting());
    {
        // An explicit "false" must behave like the untouched setting, so the value counts and not
        // the mere fact that it was set.
        QueryGraphSettingScope disabled("disableoptimizer", "false");
        EXPECT_TRUE(OptimizerOptions().enabled);
    }
}
//---------------------------------------------------------------------------
TEST(OptimizerOptions, OwnsItsCorrelations) {
    // The correlation record dies with the options (checked by the leak sanitizer); the cardinality source is not theirs
    TestScan lca(1, 0), user(2, 0);
    IU x(0, "x");
    auto options = std::make_unique<OptimizerOptions>();
    // Takes plain addresses of locals declared before the options, which therefore outlive them.
    recordCorrelatedUse(options.get(), &lca, &x, &user);
    EXPECT_TRUE(options->hasCorrelations(&lca));
    options.reset();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
