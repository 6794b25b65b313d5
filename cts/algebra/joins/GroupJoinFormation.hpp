#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class GroupBy;
class Join;
class OperatorPtr;
struct OptimizerOptions;
//---------------------------------------------------------------------------
// The rewrites that fuse a grouping and a join into a group join. The
// grouping over a join (GroupBy::tryEagerGroupJoin) and the static grouping
// under a dependent join (GroupBy::unnestStatic) are members of GroupBy; the
// join over a grouping is started by the join. Every rewrite checks all its
// preconditions before it changes anything.
//---------------------------------------------------------------------------
/// ChoosePhysicalForms of a join in slot: an inner equi-join one of whose inputs is a
/// grouping by join keys, with the other input unique on its join keys,
/// becomes a group join (optimised in ChoosePhysicalForms). True when slot was replaced.
bool tryGroupJoinFusion(OptimizerOptions& context, OperatorPtr& slot);
/// Does the join's condition consist of equi-keys only, at least one per
/// group key, every group key being one side of some equi-key (and the
/// grouping without grouping sets, the join without marker)? isLeft tells
/// whether the candidate is the join's left input.
bool groupKeysCoveredByJoin(GroupBy& candidate, Join& join, bool& isLeft);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
