#pragma once
//---------------------------------------------------------------------------
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Transaction;
//---------------------------------------------------------------------------
/// The part of a continuous view's run-time state that the catalog knows,
/// owned by the view's catalog object. While the view is fed it may hold a
/// transaction of its own; the catalog object destroys such a state inside
/// that transaction's context and then ends the transaction. The full state
/// (program, run state, lock, queues) derives from it one layer up; the
/// catalog creates it through CatalogLogicFactories.
class ContinuousViewStateBase {
    public:
    /// Does the state hold a transaction of its own whose program ran?
    bool active = false;
    /// The state's own transaction; only set while active
    std::unique_ptr<Transaction> transaction;

    /// Constructor
    ContinuousViewStateBase();
    /// Destructor
    virtual ~ContinuousViewStateBase();
    ContinuousViewStateBase(const ContinuousViewStateBase&) = delete;
    ContinuousViewStateBase& operator=(const ContinuousViewStateBase&) = delete;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
