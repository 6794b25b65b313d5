#include "cts/optimizer/JoinOrdering.hpp"
#include "cts/algebra/Join.hpp"
#include "cts/algebra/Select.hpp"
#include "cts/optimizer/QueryGraph.hpp"
#include "cts/optimizer/QueryGraphBuilder.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The phase join ordering runs in
constexpr unsigned joinOrderingPhase = 3;
//---------------------------------------------------------------------------
/// Is the operator a join whose place in the tree may change?
bool isReorderableJoin(Operator* op)
// Fixed sides keep a join and everything below it together
{
    return op->getKind() == OperatorKind::Join && !static_cast<Join*>(op)->hasFixedSides();
}
//---------------------------------------------------------------------------
/// Is the operator a select whose chain of selects ends in a join (of any kind of sides)?
bool isRegionSelect(Operator* op)
// Other selects stay with the relation below them
{
    if (op->getKind() != OperatorKind::Select) return false;
    while (op && op->getKind() == OperatorKind::Select) op = op->getInput(0);
    return op && op->getKind() == OperatorKind::Join;
}
//---------------------------------------------------------------------------
/// Walks the region below slot: relations are optimised in phase 3, the
/// region's joins and selects have their conditions simplified
void visitJoinOrderRegion(OptimizerOptions& context, OperatorPtr& slot)
// Left before right, the relations before the predicates above them
{
    Operator* op = slot.get();
    if (isReorderableJoin(op)) {
        auto* join = static_cast<Join*>(op);
        callStackGuarded([&] { visitJoinOrderRegion(context, *join->getInputSlot(0)); });
        callStackGuarded([&] { visitJoinOrderRegion(context, *join->getInputSlot(1)); });
        join->simplifyCondition(context, joinOrderingPhase);
    } else if (isRegionSelect(op)) {
        auto* select = static_cast<Select*>(op);
        callStackGuarded([&] { visitJoinOrderRegion(context, *select->getInputSlot(0)); });
        select->condition->simplifyGuarded(&context, joinOrderingPhase, select, select->condition, 2);
    } else {
        Operator::optimizeGuarded(context, joinOrderingPhase, slot);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
IndexSet collectJoinTree(OptimizerOptions& context, QueryGraphBuilder& builder, OperatorPtr& slot)
// Left before right, the relations before the predicates above them
{
    Operator* op = slot.get();
    if (isReorderableJoin(op)) {
        auto* join = static_cast<Join*>(op);
        join->simplifyCondition(context, joinOrderingPhase);
        double leftCardinality = join->getLeft()->estimateCardinalityGuarded(context);
        double rightCardinality = join->getRight()->estimateCardinalityGuarded(context);
        IndexSet left = callStackGuarded([&] { return collectJoinTree(context, builder, *join->getInputSlot(0)); });
        IndexSet right = callStackGuarded([&] { return collectJoinTree(context, builder, *join->getInputSlot(1)); });
        IndexSet both = IndexSet::unionOf(left, right);
        std::unique_ptr<IU> marker = join->detachMarker();
        if (marker) marker->producer = builder.addMarkerPlaceholder(both);
        OperatorPtr magic(join->getMagicSlot().release());
        if (magic) builder.hasMagic = true;
        ExpressionPtr condition(nullptr, join->getConditionSlot().release());
        builder.addEdge(std::move(left), std::move(right), join->getType(), std::move(condition), std::move(marker), leftCardinality, rightCardinality, std::move(magic));
        slot.reset();
        return both;
    }
    if (isRegionSelect(op)) {
        auto* select = static_cast<Select*>(op);
        select->condition->simplifyGuarded(&context, joinOrderingPhase, select, select->condition, 2);
        IndexSet below = callStackGuarded([&] { return collectJoinTree(context, builder, *select->getInputSlot(0)); });
        builder.addFilter(below, ExpressionPtr(nullptr, select->condition.release()));
        slot.reset();
        return below;
    }
    Operator::optimizeGuarded(context, joinOrderingPhase, slot);
    IndexSet relation;
    relation.insert(builder.addRelation(OperatorPtr(slot.release())));
    return relation;
}
//---------------------------------------------------------------------------
void reorderJoinTree(OptimizerOptions& context, OperatorPtr& slot, uint32_t minimum)
// The rebuilt tree takes the place of the old root, under its parent
{
    Operator* parent = slot->getParent();
    QueryGraphBuilder builder(context);
    collectJoinTree(context, builder, slot);
    OperatorPtr tree = optimizeQueryGraph(builder, minimum);
    slot.assign(parent, tree.release());
    if (parent) parent->invalidateEstimates();
}
//---------------------------------------------------------------------------
void optimizeJoinOrder(OptimizerOptions& context, OperatorPtr& slot, uint32_t /*minimum*/)
// Stand-in: the region is walked and keeps its order
{
    visitJoinOrderRegion(context, slot);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
