#include "cts/algebra/Expression.hpp"
#include "cts/algebra/IU.hpp"
#include "cts/algebra/IURefExpression.hpp"
#include "cts/algebra/IUTypeRefresh.hpp"
#include "cts/algebra/Operator.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Does some use of the IU read it above an outer join that NULL-extends its producer?
bool isReadAboveNullSupplier(IU& iu, Operator* producer)
// A use in the producer's tree is judged from the common ancestor; a use
// elsewhere (a temp scan column) or without operator from the tree's root
{
    Operator* root = producer->findRoot();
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
IUTypeRefresh::IUTypeRefresh()
    : worklist(1)
// One bucket; the set grows with the work
{
    worklist.max_load_factor(1.0f);
}
//---------------------------------------------------------------------------
IUTypeRefresh::~IUTypeRefresh()
// Queued work is still carried out
{
    finish();
}
//---------------------------------------------------------------------------
void IUTypeRefresh::refresh(IU& iu)
// Forcing keeps the type; narrowing retypes the uses at once
{
    if (!typeword::isNullable(iu.type) || !iu.producer) return;
    if (isReadAboveNullSupplier(iu, iu.producer)) {
        iu.nullabilityForced = true;
        for (IURefExpression* use : iu.uses()) use->updateType();
        return;
    }
    iu.type = typeword::withNullable(iu.type, false);
    for (IURefExpression* use : iu.uses())
        if (use->updateType()) propagate(use->getParent());
}
//---------------------------------------------------------------------------
void IUTypeRefresh::propagate(ExpressionParent parent)
// Stops at the first parent expression whose type stays
{
    while (Expression* expression = parent.getExpression()) {
        if (!expression->updateType()) return;
        parent = expression->getParent();
    }
    if (Operator* op = parent.getOperator()) worklist.insert(op);
}
//---------------------------------------------------------------------------
void IUTypeRefresh::finish()
// Refining only clears nullable bits, so the queue runs dry
{
    std::vector<IU*> narrowable;
    while (!worklist.empty()) {
        auto first = worklist.begin();
        Operator* op = *first;
        worklist.erase(first);
        narrowable.clear();
        op->collectNarrowableIUs(narrowable);
        for (IU* iu : narrowable) refresh(*iu);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
