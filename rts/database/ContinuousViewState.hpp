#pragma once
//---------------------------------------------------------------------------
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Transaction;
//---------------------------------------------------------------------------
/// The run-time state of a continuous view, owned by its catalog object.
/// While the view is fed it may hold a transaction of its own; the catalog
/// object destroys such a state inside that transaction's context and then
/// ends the transaction.
///
/// The smallest interface so far: the state of the continuous-view
/// statements adds its fields when they exist.
class ContinuousViewState {
    public:
    /// Does the state hold a transaction of its own?
    bool active = false;
    /// The state's own transaction; only set while active
    std::unique_ptr<Transaction> transaction;

    /// Constructor
    ContinuousViewState();
    /// Destructor
    virtual ~ContinuousViewState();
    ContinuousViewState(const ContinuousViewState&) = delete;
    ContinuousViewState& operator=(const ContinuousViewState&) = delete;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
