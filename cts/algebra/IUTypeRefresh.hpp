#pragma once
//---------------------------------------------------------------------------
#include <tsl/hopscotch_set.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ExpressionParent;
class IU;
class Operator;
//---------------------------------------------------------------------------
/// Carries lost nullability through the plan: an IU proven non-NULL at its
/// producer loses its nullable bit unless some use reads it above an outer
/// join that NULL-extends the producer (then it stays nullable, as forced);
/// the uses take the narrowed type, parent expressions follow while their
/// types change, and the operators reached at the top are queued. finish
/// (and the destructor, for work left) drains the queue: a queued group by,
/// map or temp scan refines each produced IU that is nullable while its
/// source is not, which may queue further operators.
class IUTypeRefresh {
    /// The operators still to look at, each once; the order has no meaning
    tsl::hopscotch_set<Operator*> worklist;

    public:
    /// Constructor
    IUTypeRefresh();
    /// Destructor; finishes queued work first
    ~IUTypeRefresh();
    IUTypeRefresh(const IUTypeRefresh&) = delete;
    IUTypeRefresh& operator=(const IUTypeRefresh&) = delete;

    /// Refines an IU whose values are known not to be NULL where it is produced
    void refresh(IU& iu);
    /// Passes a changed expression type up from the expression's parent link:
    /// parent expressions retype while they change; an operator reached at the top is queued
    void propagate(ExpressionParent parent);
    /// Drains the queue
    void finish();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
