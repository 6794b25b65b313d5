#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class EstimationContext;
struct OptimizerOptions;
//---------------------------------------------------------------------------
/// The estimation context that operators hand to Expression::getEstimate
/// during an optimisation: the optimizer context itself, passed on opaquely
/// so that expressions need not know the options' type. Null outside an
/// optimisation.
inline EstimationContext* getEstimationContext(OptimizerOptions& context) { return reinterpret_cast<EstimationContext*>(&context); }
/// The optimizer context behind an estimation context, null for none
inline OptimizerOptions* getOptimizerOptions(EstimationContext* context) { return reinterpret_cast<OptimizerOptions*>(context); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
