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
/// Orders the joins of the join tree held by slot: the tree is collected
/// into a query graph (collectJoinGraph), the driver of the node-set width
/// for max(minimum, relation count) relations orders it, and the rebuilt
/// tree takes the slot, under the parent of the join the slot held. The
/// join passes 0 as the minimum. Errors of the collection and of the
/// rebuild propagate; the slot is not restored then.
void orderJoins(OptimizerOptions& context, OperatorPtr& slot, uint32_t minimum);
//---------------------------------------------------------------------------
/// Takes the join tree held by slot apart into the builder: its relations
/// (optimised in OrderJoins first, so that join trees nested below them are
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
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
