#include "cts/algebra/estimation/CorrelationMap.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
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
    : enabled(!disableOptimizerSetting.get())
// The setting disableoptimizer turns the optimizer off for every new run
{
}
//---------------------------------------------------------------------------
bool isOptimizerDisabledBySetting()
// One read of the setting
{
    return disableOptimizerSetting.get();
}
//---------------------------------------------------------------------------
OptimizerOptions::~OptimizerOptions()
// The correlation record goes with the options
{
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
