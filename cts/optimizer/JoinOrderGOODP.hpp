#pragma once
//---------------------------------------------------------------------------
#include "cts/optimizer/JoinOrderContext.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Greedy ordering improved by dynamic programming on subproblems: the tree
/// of joinOrderGOO is re-ordered subtree by subtree, each of at most 10
/// units with joinOrderDPhyp (or, with ikkbz, 100 units with
/// joinOrderIKKBZBushy), every re-ordered subtree then counting as one
/// unit, until the root has been re-ordered or the work exceeds 9999.
/// Graphs of at most 10 relations go to joinOrderDPhyp directly.
template <typename NodeSet>
JoinTree* joinOrderGOODP(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph, bool ikkbz);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
