#pragma once
//---------------------------------------------------------------------------
#include "infra/util/IndexSet.hpp"
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Expression;
class OperatorPtr;
struct ConflictNode;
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
/// Takes the join tree held by slot apart into the builder: its relations
/// (optimised in phase 3 first, so that join trees nested below them are
/// ordered first), one hyperedge per join (per two-sided conjunct of an
/// inner join's conjunction) and one filter per select above joins. Each
/// hyperedge and filter covers the relations its predicate references,
/// widened where the join or select may not be reordered with a join below
/// it (outer, semi, anti, mark and single joins; ConflictRules). Leaves the
/// slot empty; returns the tree of the collected operators with their
/// eligibility sets. underSelect: the call comes from a select of the tree.
std::unique_ptr<ConflictNode> collectJoinGraph(QueryGraphBuilder& builder, OperatorPtr& slot, bool underSelect);
/// Adds the relations that predicate references below node's left input
/// to leftRefs, those below its right input to rightRefs
void splitReferences(QueryGraphBuilder& builder, const ConflictNode& node, const Expression& predicate, IndexSet& leftRefs, IndexSet& rightRefs);
/// Reorders the join tree held by slot through its query graph
/// (collectJoinGraph, then optimizeQueryGraph) and places the rebuilt tree
/// in the slot, under the parent of the join it held
void reorderJoinTree(OptimizerOptions& context, OperatorPtr& slot, uint32_t minimum);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
