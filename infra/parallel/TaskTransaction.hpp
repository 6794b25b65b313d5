#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class RuntimeException;
class TaskBase;
class Transaction;
class TransactionThreadState;
struct ValueContext;
//---------------------------------------------------------------------------
/// The calling thread's transaction context as saved by entering another
/// one: its current transaction and per-thread part
struct TransactionContext {
    /// The transaction that was current
    Transaction* transaction = nullptr;
    /// The per-thread part that was current
    TransactionThreadState* threadState = nullptr;
    /// The value context that was current
    ValueContext* valueContext = nullptr;
};
//---------------------------------------------------------------------------
/// What the scheduler needs of the transaction a task works for. The
/// transaction layer registers it before it hands out its first transaction;
/// until then no task has one, and the scheduler neither enters contexts nor
/// sees cancellations.
struct TaskTransactionServices {
    /// Saves the calling thread's context and makes the transaction (which
    /// may be null) current
    void (*enterContext)(TransactionContext& saved, Transaction* transaction);
    /// Restores a context saved by enterContext
    void (*leaveContext)(const TransactionContext& saved);
    /// Is the transaction canceled?
    bool (*isCanceled)(const Transaction& transaction);
    /// The error of a canceled transaction
    RuntimeException (*cancelError)(const Transaction& transaction);
    /// Cancels the transaction
    void (*cancel)(Transaction& transaction);
    /// The name that threads working for the transaction take, empty for none
    std::string (*threadName)(const Transaction& transaction);
};
//---------------------------------------------------------------------------
/// Registers the transaction services; registering again replaces them
void registerTaskTransactionServices(const TaskTransactionServices& services);
/// The registered transaction services, or null
const TaskTransactionServices* getTaskTransactionServices();
//---------------------------------------------------------------------------
/// Waits while the calling thread's current work has to pause (a checkpoint
/// of its database asks workers to); calls the task's leaveWorker for the
/// worker before waiting
using WorkerPauseGate = void (*)(TaskBase& task, uint32_t worker);
/// Registers the pause gate; without one workers never pause
void registerWorkerPauseGate(WorkerPauseGate gate);
/// The registered pause gate, or null
WorkerPauseGate getWorkerPauseGate();
//---------------------------------------------------------------------------
/// Runs a scope inside a task's transaction context when the transaction
/// services are registered; the context is left on every exit path
class TaskContextScope {
    /// The services that entered the context, null when none did
    const TaskTransactionServices* services;
    /// The context to restore
    TransactionContext saved;

    public:
    /// Constructor; enters the context
    explicit TaskContextScope(Transaction* transaction);
    /// Destructor; leaves the context
    ~TaskContextScope();
    TaskContextScope(const TaskContextScope&) = delete;
    TaskContextScope& operator=(const TaskContextScope&) = delete;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
