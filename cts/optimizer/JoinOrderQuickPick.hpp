#pragma once
//---------------------------------------------------------------------------
#include "cts/optimizer/JoinOrderContext.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Randomised join ordering: every try visits the edges in a random order
/// (xorshift64* with a fixed seed, so runs repeat) and joins the plans of the
/// two components an edge connects, deferring hyperedges whose sides do not
/// yet lie in single components. All tries offer their joins to one plan
/// table, which keeps the cheapest plan per set. Returns the plan of all
/// relations; when no try joined them all (no tries, or a graph that was not
/// made connected), the result of joinOrderGOO on the same context.
template <typename NodeSet>
JoinTree* joinOrderQuickPick(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph, uint32_t tries);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
