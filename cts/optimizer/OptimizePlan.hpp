#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OperatorPtr;
struct OptimizerOptions;
//---------------------------------------------------------------------------
/// Logical optimisation of the plan in root: the logical phases, sharing of
/// repeated subtrees, ChoosePhysicalForms, then the root's cardinality. Callers skip it
/// when the optimizer is disabled.
void optimizePlan(OptimizerOptions& context, OperatorPtr& root);
/// For a plan that is not optimised: resolves its dependent joins (a join
/// whose input reads IUs of the other input cannot be compiled) by running
/// Simplify and UnnestDependentJoins when some operator reads an IU produced outside its own subtree;
/// any other plan stays as it is
void resolveDependentJoins(OptimizerOptions& context, OperatorPtr& root);
/// Installs the join ordering of OrderJoins (orderJoins, then
/// introduceMultiWayJoins) into context; optimizePlan does it first
void installJoinOrdering(OptimizerOptions& context);
/// Replaces every repetition of a subtree by a temp scan of one shared,
/// materialised first occurrence
void findEqualSubtrees(OptimizerOptions& context, OperatorPtr& root);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
