#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/TaskGroup.hpp"
#include "infra/parallel/TaskGroupFlattener.hpp"
#include "rts/execution/PlanExecution.hpp"
#include <cstdint>
#include <optional>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OutputGate;
class PlanStatement;
class ResultAcceptor;
class Statement;
class Transaction;
//---------------------------------------------------------------------------
/// One execution of a statement inside the scheduler's task groups. run
/// wraps the statement's tasks in the transaction's statement bracket: the
/// statement starts in the transaction, the subclass adds its tasks to a
/// completion group, and the completion group commits an implicit
/// transaction when they are done or aborts the statement when one failed.
/// The caller's group runs the completion group's tasks as its own and
/// receives its error. Transaction control runs without the bracket.
class StatementExecution {
    /// The group of the statement's tasks, which ends the statement bracket
    class CompletionGroup final : public TaskGroup {
        /// The transaction context
        Transaction* transaction;

        public:
        /// Constructor
        explicit CompletionGroup(Transaction* transaction) : transaction(transaction) {}
        /// Commits an implicit transaction
        void done() override;
        /// Aborts the statement; the flattener carries the error on
        void onError(const RuntimeException& error) override;
    };

    protected:
    /// The statement; not owned
    Statement* statement;
    /// The result target, handed to Statement::execute; not owned
    ResultAcceptor* acceptor;
    /// The completion group, once run
    std::optional<CompletionGroup> completionGroup;
    /// Links the completion group into the caller's group; destroyed before it
    std::optional<TaskGroupFlattener> flattener;
    /// The consumer of the statement's output; null when none
    OutputGate* outputGate = nullptr;

    public:
    /// Constructor
    StatementExecution(Statement& statement, ResultAcceptor& acceptor);
    StatementExecution(const StatementExecution&) = delete;
    StatementExecution& operator=(const StatementExecution&) = delete;

    /// Adds the statement's tasks to the group
    virtual void start(Transaction* transaction, TaskGroup& group) = 0;
    /// Destructor
    virtual ~StatementExecution();
    /// The statement's count, read after its tasks ran
    virtual uint64_t result() = 0;
    /// Lets the consumer of the output hold back the statement's parallel
    /// work (OutputGate); before run
    virtual void setOutputGate(OutputGate* gate);

    /// Starts the statement in the transaction and adds its tasks to the
    /// caller's group; raises 25P02 in an aborted transaction block, 25006
    /// for a write in a read-only transaction (checkWritable) and "may not
    /// flatten empty task group" when the statement added no task
    void run(Transaction* transaction, TaskGroup& callerGroup);
    /// For a statement that writes: raises the failure of a log that cannot
    /// take writes (58030 failed, 53100 short of space), and 25006 when the
    /// transaction refuses writes ("cannot execute INSERT in a read-only
    /// transaction")
    static void checkWritable(const Transaction& transaction, const Statement& statement);
    /// After a statement failed outside the bracket (parsing, analysis,
    /// description, preparation, compilation, the lookup of EXECUTE's
    /// prepared statement), or after transaction control failed, aborts it
    /// as the bracket would: ends an implicit transaction, aborts a block. An
    /// error of the abort is dropped: the statement's own error is the answer.
    static void abortOutsideBracket(Transaction& transaction);
};
//---------------------------------------------------------------------------
/// The execution of a statement that runs in one task on the thread that
/// reaches it, through Statement::execute
class StatementTaskExecution final : public StatementExecution {
    /// The task that executes the statement
    class ExecuteTask final : public Task {
        /// The execution
        StatementTaskExecution& owner;

        public:
        /// Constructor
        ExecuteTask(StatementTaskExecution& owner, Transaction* transaction);
        void body() override;
    };

    /// The task, once started
    std::optional<ExecuteTask> task;
    /// The statement's count
    uint64_t count = 0;

    public:
    /// Constructor
    StatementTaskExecution(Statement& statement, ResultAcceptor& acceptor);

    void start(Transaction* transaction, TaskGroup& group) override;
    uint64_t result() override;
};
//---------------------------------------------------------------------------
/// The execution of a plan statement: a run of its compiled plan whose run
/// number is the statement's run count after one more start
class QueryExecution final : public StatementExecution {
    /// The plan run, once started
    std::optional<PlanExecution> planExecution;

    public:
    /// Constructor
    QueryExecution(PlanStatement& statement, ResultAcceptor& acceptor);

    void start(Transaction* transaction, TaskGroup& group) override;
    uint64_t result() override;
    /// The plan run, once started
    PlanExecution* getPlanExecution() { return planExecution ? &*planExecution : nullptr; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
