#pragma once
//---------------------------------------------------------------------------
#include "rts/transaction/LogBuffer.hpp"
#include "rts/transaction/Transaction.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A short independent transaction in which B-tree, page-structure and
/// catalog-epoch changes commit on their own, inside whatever transaction
/// the thread runs. Its records are published together at its commit, which
/// does not wait for durability: callers stamp the changed pages with the
/// returned flush ticket. It never creates version records. While it lives,
/// its transaction is the thread's current one.
class SystemTransaction {
    /// The creating thread's context, restored at destruction
    TransactionContext savedContext;
    /// The transaction: single-threaded, registered in the thread's list
    Transaction inner;
    /// Was the pending area opened for this transaction's records?
    bool pendingOpened = false;
    /// The creating thread's log buffer
    LogBufferHandle logBuffer;

    public:
    /// Constructor; the thread must have a current transaction, whose
    /// database and session the system transaction takes. With openPending
    /// the pending area is opened at once (logged).
    explicit SystemTransaction(bool openPending = false);
    /// Destructor; restores the context. A transaction that was not
    /// committed (an exception in between) is unregistered.
    ~SystemTransaction();
    SystemTransaction(const SystemTransaction&) = delete;
    SystemTransaction& operator=(const SystemTransaction&) = delete;

    /// The transaction
    Transaction& transaction() { return inner; }
    /// Opens the pending area of the thread's log buffer afresh, so that
    /// the records written from now on are published together at commit
    void logged();
    /// Was the pending area opened?
    bool isLogged() const { return pendingOpened; }
    /// Commits: publishes the records with a commit record and returns its
    /// flush ticket; 0 when nothing was logged
    uint64_t commit();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
