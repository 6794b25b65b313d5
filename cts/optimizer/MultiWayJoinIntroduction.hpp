#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OperatorPtr;
struct OptimizerOptions;
//---------------------------------------------------------------------------
/// Runs right after join ordering on the slot that holds the ordered join
/// tree: may replace a group of inner equi-joins by one multi-way join whose
/// cardinality is fixed to the estimate of the tree it replaces. Does
/// nothing when the setting `multiway` is "disabled".
///
/// Stand-in until multi-way joins land: the slot is left unchanged, as with
/// multi-way joins disabled.
void introduceMultiWayJoins(OptimizerOptions& context, OperatorPtr& slot);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
