#pragma once
//---------------------------------------------------------------------------
#include "infra/osdep/SharedMutex.hpp"
#include "infra/parallel/TaskGate.hpp"
#include "rts/transaction/GateWaiters.hpp"
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The database's schema latch: the transaction of every modifying statement
/// holds it shared until its end, a bulk load exclusively. As a gate it
/// lets a transaction take it shared without a thread waiting: a closed
/// gate is an exclusive holder or a queued build request, and the end of
/// the exclusive hold or of the requests wakes the waiters (SchemaLock).
/// Nobody waits to take it exclusively: a bulk load takes it only when it
/// is free.
///
/// An index build must not run beside another writer: a writer that
/// compiled without the index would leave its tuples out of it. Its
/// transaction queues a build request at the build gate, which closes the
/// shared gate to every transaction that holds nothing yet, and passes,
/// taking its own shared hold, once its request is the oldest and no other
/// transaction holds the latch; the request stays until the transaction
/// ends. The builder holds nothing while it waits, and the transactions it
/// waits for hold their shared hold already, so the wait closes no cycle
/// here. The shared holds the transaction manager keeps after a bulk load
/// (for older readers) do not count: they belong to no writer.
class SchemaLatch final : public SharedMutex, public TaskGate {
    public:
    /// The gate of the queued build requests
    class BuildGate final : public TaskGate {
        /// The latch
        SchemaLatch& latch;

        public:
        /// Constructor
        explicit BuildGate(SchemaLatch& latch) : latch(latch) {}
        /// Takes a shared hold into the transaction's schema lock once its
        /// request is the oldest and no other transaction holds the latch;
        /// otherwise queues the request (kept until the transaction ends)
        /// and arms the wake
        GatePass passOrArm(Transaction& transaction, const std::shared_ptr<GateWake>& wake) override;
    };

    private:
    /// The transactions waiting for a shared hold
    GateWaiters waiters;
    /// The wakes of the transactions with build requests
    GateWaiters buildWaiters;
    /// The transactions with build requests, oldest first; guarded by the
    /// mutex of waiters
    std::vector<Transaction*> buildRequests;
    /// The number of build requests; written under the mutex of waiters,
    /// read without it by releasing holders
    std::atomic<uint32_t> buildRequestCount{0};
    /// The shared holds of transactions taken through the gates (counted
    /// SchemaLocks); taken under the mutex of waiters
    std::atomic<uint64_t> transactionHolds{0};
    /// The number of transactions whose build request ended; advanced after
    /// their end was published
    std::atomic<uint64_t> buildsEnded{0};
    /// The build gate
    BuildGate build{*this};

    /// The end action of a requesting transaction: drops its request
    static void dropRequestAtEnd(void* context, bool committed);
    /// Drops a transaction's request, if any, and wakes whoever it kept out
    void dropRequest(Transaction* transaction);

    public:
    /// Constructor; free
    SchemaLatch();
    /// Destructor
    ~SchemaLatch() override;

    /// Takes a shared hold into the transaction's schema lock, or arms the wake
    GatePass passOrArm(Transaction& transaction, const std::shared_ptr<GateWake>& wake) override;
    /// Wakes the waiters; called after an exclusive hold ended or was downgraded
    void wakeWaiters();
    /// Counts a transaction's shared hold (SchemaLock::tryTransactionShared)
    void transactionHoldTaken() { transactionHolds.fetch_add(1); }
    /// A counted shared hold ended: a build request may pass now
    void transactionHoldEnded();
    /// The gate of index builds, which wait in turn for the other writers
    BuildGate& buildGate() { return build; }
    /// Queues the build request of a transaction that holds its shared hold
    /// already (and cannot wait), when no other transaction holds the latch
    /// and no request is queued; the request closes the gate to new
    /// transactions until this one ends. False when others are there.
    bool requestBuildAlone(Transaction& transaction);
    /// Has the transaction a build request queued?
    bool holdsBuildRequest(Transaction& transaction);
    /// Are build requests queued? A hint for bulk loads, which let them go first
    bool hasBuildRequests() const { return buildRequestCount.load() != 0; }
    /// The number of transactions whose build request ended: a transaction
    /// that read a smaller one before its snapshot may not see a build
    uint64_t getBuildsEnded() const { return buildsEnded.load(); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
