#include "cts/optimizer/IUTypeRefresh.hpp"
#include "cts/algebra/IU.hpp"
#include "cts/algebra/IURefExpression.hpp"
#include "cts/algebra/Operator.hpp"
#include "cts/optimizer/TypePropagation.hpp"
#include "rts/runtime/TypeWord.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Does an outer join between some use of the IU and its producer NULL-extend the producer?
bool isReadAboveNullSupplier(IU& iu)
// Uses outside the producer's tree (temp scan columns) are judged by their own scans
{
    Operator* producer = iu.producer;
    if (!producer) return false;
    Operator* root = producer->findRoot();
    for (IURefExpression* use : iu.uses()) {
        Operator* op = use->getOperator();
        if (op && op != producer && op->findRoot() == root && op->isNullSuppliedBetween(producer)) return true;
    }
    return false;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void IUTypeRefresh::refresh(IU& iu)
// Forcing keeps the type as it is; narrowing waits for finish
{
    if (!typeword::isNullable(iu.type)) return;
    if (isReadAboveNullSupplier(iu)) {
        iu.nullabilityForced = true;
        return;
    }
    iu.type = typeword::withNullable(iu.type, false);
    iu.nullabilityForced = false;
    narrowed.push_back(&iu);
}
//---------------------------------------------------------------------------
void IUTypeRefresh::finish()
// Each use takes its IU's type; a changed use passes the change upward
{
    for (IU* iu : narrowed)
        for (IURefExpression* use : iu->uses())
            if (use->updateType()) propagateTypeChange(*use);
    narrowed.clear();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
