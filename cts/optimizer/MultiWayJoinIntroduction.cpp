#include "cts/optimizer/MultiWayJoinIntroduction.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void introduceMultiWayJoins(OptimizerOptions& /*context*/, OperatorPtr& /*slot*/)
// Stand-in: no multi-way joins yet
{
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
