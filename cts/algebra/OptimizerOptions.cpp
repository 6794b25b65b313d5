#include "cts/algebra/OptimizerOptions.hpp"
#include "cts/algebra/OuterReferences.hpp"
#include "infra/util/Setting.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The setting disableoptimizer
TypedSetting<bool> disableOptimizerSetting("disableoptimizer", "Disables the optimizer paths.", false);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
OptimizerOptions::OptimizerOptions()
    : optimizerEnabled(!disableOptimizerSetting.get())
// The setting disableoptimizer turns the optimizer off for every new run
{
}
//---------------------------------------------------------------------------
OptimizerOptions::~OptimizerOptions()
// The outer references go with the options
{
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
