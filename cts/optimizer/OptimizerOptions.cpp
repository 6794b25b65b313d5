#include "cts/optimizer/OptimizerOptions.hpp"
#include "cts/optimizer/MultiWayJoinIntroduction.hpp"
#include "cts/optimizer/OuterReferences.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
OptimizerOptions::OptimizerOptions()
    : optimizerEnabled(!isOptimizerDisabled())
// The setting disableoptimizer turns the optimizer off
{
}
//---------------------------------------------------------------------------
OptimizerOptions::~OptimizerOptions()
// Destructor
{
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
