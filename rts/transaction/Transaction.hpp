#pragma once
//---------------------------------------------------------------------------
#include "infra/osdep/MemoryPool.hpp"
#include <atomic>
#include <cstdint>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Database;
class TransactionThreadState;
//---------------------------------------------------------------------------
/// A transaction: the unit of work whose context the tasks of its statements
/// run in. These are the fields the task scheduling and the runtime values
/// read and write.
class Transaction {
    public:
    /// Length of the thread name, terminating zero included
    static constexpr unsigned threadNameLength = 16;

    /// The memory of the transaction's temporary and transient values; the
    /// first member. Starts on initialPoolRegion.
    MemoryPool memoryPool;

    /// 0 normally; 1 asks every worker of the transaction to stop picking
    /// work. Set by atomic exchange (a failing task group, a cancel request)
    std::atomic<uint8_t> canceled{0};
    /// The name that worker threads take while they run the transaction's
    /// tasks (with `threadnaming` on); zero-terminated, empty at creation
    char threadName[threadNameLength] = {};

    private:
    /// The database the transaction works on; not owned
    Database* database;
    /// The memory pool's initial region
    alignas(16) char initialPoolRegion[MemoryPool::initialRegionSize];

    public:
    /// Constructor
    explicit Transaction(Database* database);
    /// Destructor
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    /// The database the transaction works on
    Database* getDatabase() const { return database; }
    /// Sets the thread name, cut to 15 bytes
    void setThreadName(std::string_view name);
    /// The per-thread part of the transaction that belongs to the calling
    /// thread, or null when the thread has none
    TransactionThreadState* findThreadState() const;
};
//---------------------------------------------------------------------------
/// The calling thread's transaction context as saved by
/// enterTransactionContext: its current transaction and per-thread part
struct TransactionContext {
    /// The transaction that was current
    Transaction* transaction = nullptr;
    /// The per-thread part that was current
    TransactionThreadState* threadState = nullptr;
};
//---------------------------------------------------------------------------
/// The calling thread's current transaction, or null
Transaction* currentTransaction();
/// The calling thread's current per-thread part of its transaction, or null
TransactionThreadState* currentTransactionThreadState();
/// Saves the calling thread's context into saved, makes the transaction
/// (which may be null) current and, when the thread has a per-thread part of
/// it, that part
void enterTransactionContext(TransactionContext& saved, Transaction* transaction);
/// Restores the context saved by enterTransactionContext
void leaveTransactionContext(const TransactionContext& saved);
//---------------------------------------------------------------------------
/// Runs a scope inside a transaction's context; the context is left on every
/// exit path, exceptions included
class TransactionContextScope {
    /// The context to restore
    TransactionContext saved;

    public:
    /// Constructor; enters the context
    explicit TransactionContextScope(Transaction* transaction) { enterTransactionContext(saved, transaction); }
    /// Destructor; leaves the context
    ~TransactionContextScope() { leaveTransactionContext(saved); }
    TransactionContextScope(const TransactionContextScope&) = delete;
    TransactionContextScope& operator=(const TransactionContextScope&) = delete;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
