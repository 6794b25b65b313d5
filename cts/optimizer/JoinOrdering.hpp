#pragma once
//---------------------------------------------------------------------------
#include "infra/util/IndexSet.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OperatorPtr;
class QueryGraphBuilder;
struct OptimizerOptions;
//---------------------------------------------------------------------------
/// Reorders the join tree held by slot and writes the result back into the
/// slot, under the parent of the join it held. The region reordered is the
/// tree of joins whose sides are not fixed, with the selects between them;
/// its relations (the operators below the region) are optimised in phase 3
/// on the way, so join trees nested below a relation are ordered first.
/// minimum is a lower bound of the relation count; the join passes 0.
///
/// Stand-in until join ordering lands: the given join tree is kept as it
/// is. The walk over the region is the real one: the relations are optimised
/// in phase 3 through their slots (and may replace themselves there), the
/// conditions of the region's joins and selects are simplified in phase 3,
/// and no magic input is visited. Results never change.
void optimizeJoinOrder(OptimizerOptions& context, OperatorPtr& slot, uint32_t minimum);
//---------------------------------------------------------------------------
/// Takes the region of the join tree held by slot apart into the builder:
/// its relations (optimised in phase 3 first), one hyperedge per join and
/// one filter per select; leaves slot empty. Returns the relations covered.
///
/// Stand-in until join ordering's tree walk lands: the sides of every
/// hyperedge and the set of every filter are all relations below the join
/// or select they come from, so that only orders of the given tree's shape
/// (with the inputs of a join in either orientation) satisfy the graph.
IndexSet collectJoinTree(OptimizerOptions& context, QueryGraphBuilder& builder, OperatorPtr& slot);
/// Reorders the join tree held by slot through its query graph
/// (collectJoinTree, then optimizeQueryGraph) and places the rebuilt tree
/// in the slot, under the parent of the join it held
void reorderJoinTree(OptimizerOptions& context, OperatorPtr& slot, uint32_t minimum);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
