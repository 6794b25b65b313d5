#pragma once
//---------------------------------------------------------------------------
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ExpressionPtr;
class Operator;
class OperatorPtr;
struct OptimizerOptions;
//---------------------------------------------------------------------------
/// Runs right after join ordering on the slot that holds the ordered join
/// tree: may replace a group of inner equi-joins by one multi-way join whose
/// cardinality is fixed to the estimate of the tree it replaces. The setting
/// `multiway` decides: "disabled" never, "eager" every qualifying group,
/// "heuristic" (the default) only a group with a nested join whose output
/// grows beyond both of its inputs.
void introduceMultiWayJoins(OptimizerOptions& context, OperatorPtr& slot);
/// Collects the group of joins that op (the group's top when top is set)
/// heads: appends the inputs hanging below the group and the conditions of
/// its joins, which it detaches from the joins, and returns true; returns
/// false and changes nothing when op is not absorbed
bool collectJoinGroup(OptimizerOptions& context, Operator* op, std::vector<OperatorPtr>& inputs, std::vector<ExpressionPtr>& predicates, bool top);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
