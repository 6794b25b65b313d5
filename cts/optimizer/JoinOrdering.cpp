#include "cts/optimizer/JoinOrdering.hpp"
#include "cts/algebra/Join.hpp"
#include "cts/algebra/Select.hpp"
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
void optimizeJoinOrder(OptimizerOptions& context, OperatorPtr& slot, uint32_t /*minimum*/)
// Stand-in: the region is walked and keeps its order
{
    visitJoinOrderRegion(context, slot);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
