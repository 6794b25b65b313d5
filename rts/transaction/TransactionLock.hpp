#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/TaskGate.hpp"
#include <atomic>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Transaction;
//---------------------------------------------------------------------------
/// A lock that one transaction at a time holds, from its first pass through
/// the gate to its end; the other transactions wait at the gate, and a wait
/// can be canceled. The waits of all such locks of the process form one
/// graph: a wait that would close a cycle in it raises 40P01.
class TransactionLock : public TaskGate {
    /// The holding transaction; null when free. Changed under the
    /// process-wide mutex of the waits
    std::atomic<Transaction*> holder{nullptr};
    /// The armed wakes of the transactions waiting to take the lock; guarded
    /// by the process-wide mutex of the waits
    std::vector<std::shared_ptr<GateWake>> waits;

    /// The end action of the default taken: releases the lock
    static void releaseAtEnd(void* lock, bool committed);

    protected:
    /// Called in the transaction that has just taken the lock, outside the
    /// waits' mutex: registers what the holder's end must do. The default
    /// registers an end action that releases the lock; an override registers
    /// its own, which must call release last.
    virtual void taken(Transaction& transaction);
    /// Frees the lock: every waiting transaction tries again, and one of
    /// them takes it
    void release();

    public:
    /// Destructor
    ~TransactionLock() override;

    /// Takes the lock for the transaction (passing while it holds it
    /// succeeds at once), or arms the wake; raises 40P01 when the wait would
    /// close a cycle
    GatePass passOrArm(Transaction& transaction, const std::shared_ptr<GateWake>& wake) override;
    /// Does the transaction hold the lock?
    bool isHeldBy(const Transaction* transaction) const { return transaction && holder.load(std::memory_order_acquire) == transaction; }
    /// Does no transaction hold the lock? A hint unless the caller keeps
    /// takers out by other means
    bool isFree() const { return !holder.load(std::memory_order_relaxed); }
    /// Does the transaction wait to take a lock of this kind? A snapshot
    static bool isWaiting(const Transaction* transaction);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
