#pragma once
//---------------------------------------------------------------------------
#include "cts/optimizer/JoinOrderContext.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Dynamic programming over bushy trees by set size: every pass joins all
/// pairs of disjoint planned sets whose sizes add up to the pass's size, in
/// both orders; the plan table keeps the cheapest plan per set (the first
/// offered on ties). Returns the plan of all relations; when that set got
/// none (a graph that was not made connected), the result of joinOrderGOO on
/// the same context, so that the caller never receives a null tree.
template <typename NodeSet>
JoinTree* joinOrderDPSize(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph);
/// As joinOrderDPSize over left-deep trees only (the right input of every
/// join is one relation); when no left-deep plan joins all relations, the
/// result of joinOrderGOO on the same context
template <typename NodeSet>
JoinTree* joinOrderDPSizeLinear(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
