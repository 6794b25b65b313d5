#pragma once
//---------------------------------------------------------------------------
#include "infra/util/Setting.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IUSet;
class Operator;
class OperatorPtr;
struct OptimizerOptions;
//---------------------------------------------------------------------------
/// Use low cardinality correction in sampling (read by the scans' sample estimation)
extern TypedSetting<bool> useSampleCorrectionSetting;
/// Compile code to estimate residuals (read by the scans' sample estimation)
extern TypedSetting<bool> compileSampleResidualsSetting;
//---------------------------------------------------------------------------
/// Logical optimisation of the plan in root: phases 0 to 3, sharing of
/// repeated subtrees, phase 4, then the root's cardinality. Callers skip it
/// when the optimizer is disabled.
void optimizePlan(OptimizerOptions& context, OperatorPtr& root);
/// Replaces every repetition of a subtree by a temp scan of one shared,
/// materialised first occurrence
void findEqualSubtrees(OptimizerOptions& context, OperatorPtr& root);
/// The IUs with a use that are visible at op's output
IUSet computeAvailableIUs(Operator* op);
/// Puts a temp scan that owns op into op's slot under parent
void shareSubtree(Operator* parent, Operator* op, OperatorPtr& slot);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
