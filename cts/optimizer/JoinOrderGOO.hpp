#pragma once
//---------------------------------------------------------------------------
#include "cts/optimizer/JoinOrderContext.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Greedy operator ordering: starting from one component per relation, joins
/// in every step the two components that an edge connects and whose join has
/// the smallest estimated cardinality (the first such candidate in list order
/// on ties; its edge orients the join), until one component is left. Resets
/// the context; returns null without relations, the base relation's entry
/// for one relation, else a tree from the context's pool. Raises an internal
/// error when no edge connects the components left (a graph that was not
/// made connected).
template <typename NodeSet>
JoinTree* joinOrderGOO(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph);
/// The plan-table entry of the set of all relations when it has one, else
/// the result of joinOrderGOO on the same context: the result of the
/// algorithms that fill the plan table, so that none returns a null tree
template <typename NodeSet>
JoinTree* fullPlanOrGOO(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
