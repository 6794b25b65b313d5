#pragma once
//---------------------------------------------------------------------------
#include "cts/optimizer/JoinOrderContext.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Chooses a join order over the input and returns the root of the plan,
/// whose trees the context owns. Calls the context's refiner, when set, for
/// every join it creates.
///
/// Stand-in until join enumeration lands: it keeps the order the hyperedges
/// describe. Starting from the single relations, it repeatedly joins the
/// first two sub-plans that cover the two sides of a hyperedge (in edge
/// order, the sub-plan covering the edge's left side on the left), else the
/// first two sub-plans as a cross product. Over the edges of a join tree
/// whose sides are whole subtrees this rebuilds that tree's shape.
template <typename NodeSet>
JoinTree* enumerateJoinOrder(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& input);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
