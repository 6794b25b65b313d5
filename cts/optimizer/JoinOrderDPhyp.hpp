#pragma once
//---------------------------------------------------------------------------
#include "cts/optimizer/JoinOrderContext.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The cheapest bushy join tree of the graph by dynamic programming over its
/// connected subgraphs and their connected complements, each pair offered
/// once, smaller sets first. Resets the context; afterwards its plan table
/// holds the best tree of every connected subgraph. Null when the graph is
/// not connected (or has no relations).
template <typename NodeSet>
JoinTree* joinOrderDPhyp(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph);
//---------------------------------------------------------------------------
/// The number of sets the enumeration of joinOrderDPhyp visits as connected
/// subgraphs, counting stopped at limit. Stores the graph in the context and
/// touches nothing else of it.
template <typename NodeSet>
uint64_t countConnectedSubgraphs(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph, uint64_t limit);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
