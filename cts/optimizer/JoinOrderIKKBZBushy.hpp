#pragma once
//---------------------------------------------------------------------------
#include "cts/optimizer/JoinOrderContext.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Bushy ordering over the IKKBZ orders: for every relation as root, an
/// interval dynamic program over the root's IKKBZ order plans every stretch
/// as the cheapest join of two adjacent shorter stretches (the smallest split
/// on ties); the cheapest plan over all roots (the lower root on ties). Null
/// without relations; when no root's order can be planned whole (a graph
/// that was not made connected), the result of joinOrderGOO on the same
/// context.
template <typename NodeSet>
JoinTree* joinOrderIKKBZBushy(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
