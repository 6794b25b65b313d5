#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class EstimationContext;
struct OptimizerOptions;
//---------------------------------------------------------------------------
/// The estimation context that operators hand to Expression::getEstimate
/// during an optimisation. Stand-in until cardinality estimation lands: the
/// estimates read no context yet, so the optimizer context itself is passed
/// on, opaquely; the estimation code gives it its concrete type.
inline EstimationContext* getEstimationContext(OptimizerOptions& context) { return reinterpret_cast<EstimationContext*>(&context); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
