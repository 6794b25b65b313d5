#pragma once
//---------------------------------------------------------------------------
#include <tsl/hopscotch_set.h>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ExpressionParent;
class IURefExpression;
class IU;
class Operator;
class OperatorPtr;
//---------------------------------------------------------------------------
/// The operators still to look at while lost nullability travels through
/// the plan, each once; the order has no meaning. Fed by refineIUNullability
/// and propagateTypeChange, drained by processNullabilityWorklist and, for
/// work left, by the destructor
class NullabilityWorklist {
    /// The queued operators
    tsl::hopscotch_set<Operator*> operators;

    public:
    /// Constructor
    NullabilityWorklist();
    /// Destructor; carries out queued work first
    ~NullabilityWorklist();
    NullabilityWorklist(const NullabilityWorklist&) = delete;
    NullabilityWorklist& operator=(const NullabilityWorklist&) = delete;

    /// Is nothing queued?
    bool empty() const { return operators.empty(); }
    /// Queues op unless it is queued already
    void insert(Operator* op) { operators.insert(op); }
    /// Removes one queued operator, any one; requires a non-empty worklist
    Operator* take();
};
//---------------------------------------------------------------------------
/// Names, for its lifetime and on the constructing thread, trees that a
/// rewrite holds outside the plan while it optimises others (the relations
/// of an inner-join region). Where such a tree is placed later is unknown:
/// IUs it produces are not narrowed, but stay nullable as forced
class DetachedTreesGuard {
    /// The trees; null entries are allowed
    const std::vector<OperatorPtr>& trees;
    /// The guard created before this one on the thread, or null
    DetachedTreesGuard* outer;

    public:
    /// Constructor
    explicit DetachedTreesGuard(const std::vector<OperatorPtr>& trees);
    /// Destructor
    ~DetachedTreesGuard();
    DetachedTreesGuard(const DetachedTreesGuard&) = delete;
    DetachedTreesGuard& operator=(const DetachedTreesGuard&) = delete;

    /// Is root the root of a tree that a live guard of the thread names?
    static bool isDetached(const Operator* root);
};
//---------------------------------------------------------------------------
/// Does an outer join between the use and the anchor below it pad the
/// anchor's side with NULLs, so that the use reads the anchor's values
/// NULL-extended? A join's condition reads its inputs before the join pads them
bool isNullSuppliedOnTheWay(Operator* anchor, const IURefExpression& use);
/// Passes a changed expression type up from the expression's parent link:
/// parent expressions retype while they change; an operator reached at the top is queued
void propagateTypeChange(NullabilityWorklist& worklist, ExpressionParent link);
/// Refines an IU whose values are known not to be NULL where it is produced:
/// it loses its nullable bit unless some use reads it above an outer join
/// that NULL-extends the producer (then it stays nullable, as forced); the
/// uses take the narrowed type and pass it up
void refineIUNullability(NullabilityWorklist& worklist, IU& iu);
/// Drains the worklist: a queued group by, map or temp scan refines each
/// produced IU that is nullable while its source is not, which may queue
/// further operators
void processNullabilityWorklist(NullabilityWorklist& worklist);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
