#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/rewrites/NullabilityWorklist.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <algorithm>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The innermost live guard of the thread
thread_local DetachedTreesGuard* innermostDetachedTrees = nullptr;
//---------------------------------------------------------------------------
/// Does some use of the IU read it above an outer join that NULL-extends its producer?
bool isReadAboveNullSupplier(IU& iu, Operator* producer)
// A use in the producer's tree is judged from the common ancestor; a use
// elsewhere (a temp scan column) or without operator from the tree's root.
// In a detached tree nothing can be judged: any use may lie above an outer join
{
    Operator* root = producer->findRoot();
    if (DetachedTreesGuard::isDetached(root)) return true;
    for (IURefExpression* use : iu.uses()) {
        Operator* op = use->getOperator();
        Operator* top = (op && op->findRoot() == root) ? producer->lowestCommonAncestor(op) : root;
        if (top->isNullSuppliedBetween(producer)) return true;
    }
    return false;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool isNullSuppliedOnTheWay(Operator* anchor, const IURefExpression& use)
// A use outside any operator, or in a condition detached from its operator
// (a join region's conjuncts while its relations are optimised), reads the
// root's output; a join's condition reads the inputs before the join pads
// them, so only outer joins below it count
{
    Operator* holder = use.getParent().isNull() ? nullptr : use.getOperator();
    if (!holder) return anchor->findRoot()->isNullSuppliedBetween(anchor);
    if (holder->getKind() == OperatorKind::Join && holder != anchor && holder->lowestCommonAncestor(anchor) == holder) return holder->childTowards(anchor)->isNullSuppliedBetween(anchor);
    return holder->isNullSuppliedBetween(anchor);
}
//---------------------------------------------------------------------------
DetachedTreesGuard::DetachedTreesGuard(const std::vector<OperatorPtr>& trees)
    : trees(trees), outer(innermostDetachedTrees)
// Becomes the innermost guard
{
    innermostDetachedTrees = this;
}
//---------------------------------------------------------------------------
DetachedTreesGuard::~DetachedTreesGuard()
// The outer guard is innermost again
{
    innermostDetachedTrees = outer;
}
//---------------------------------------------------------------------------
bool DetachedTreesGuard::isDetached(const Operator* root)
// Searches every live guard
{
    for (const DetachedTreesGuard* guard = innermostDetachedTrees; guard; guard = guard->outer)
        if (std::any_of(guard->trees.begin(), guard->trees.end(), [root](const OperatorPtr& tree) { return tree.get() == root; })) return true;
    return false;
}
//---------------------------------------------------------------------------
NullabilityWorklist::NullabilityWorklist()
    : operators(1)
// One bucket; the set grows with the work
{
    operators.max_load_factor(1.0f);
}
//---------------------------------------------------------------------------
NullabilityWorklist::~NullabilityWorklist()
// Queued work is still carried out
{
    if (!empty()) processNullabilityWorklist(*this);
}
//---------------------------------------------------------------------------
Operator* NullabilityWorklist::take()
// The first in bucket order
{
    auto first = operators.begin();
    Operator* op = *first;
    operators.erase(first);
    return op;
}
//---------------------------------------------------------------------------
void propagateTypeChange(NullabilityWorklist& worklist, ExpressionParent link)
// Stops at the first parent expression whose type stays
{
    while (Expression* expression = link.getExpression()) {
        if (!expression->updateType()) return;
        link = expression->getParent();
    }
    if (Operator* op = link.getOperator()) worklist.insert(op);
}
//---------------------------------------------------------------------------
void refineIUNullability(NullabilityWorklist& worklist, IU& iu)
// Forcing keeps the type; narrowing retypes the uses at once. An IU that is
// not nullable or has no producer has nothing to refine
{
    if (!typeword::isNullable(iu.type) || !iu.producer) return;
    if (isReadAboveNullSupplier(iu, iu.producer)) {
        iu.nullabilityForced = true;
        for (IURefExpression* use : iu.uses()) use->updateType();
        return;
    }
    iu.type = typeword::withNullable(iu.type, false);
    for (IURefExpression* use : iu.uses())
        if (use->updateType()) propagateTypeChange(worklist, use->getParent());
}
//---------------------------------------------------------------------------
void processNullabilityWorklist(NullabilityWorklist& worklist)
// Refining only clears nullable bits, so the worklist runs dry
{
    std::vector<IU*> narrowable;
    while (!worklist.empty()) {
        Operator* op = worklist.take();
        narrowable.clear();
        op->collectNarrowableIUs(narrowable);
        for (IU* iu : narrowable) refineIUNullability(worklist, *iu);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
