#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/TaskGroup.hpp"
#include "rts/statement/QueryRunner.hpp"
#include "tools/server/QueryExecutor.hpp"
#include <chrono>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Statement;
class StatementExecution;
class Transaction;
//---------------------------------------------------------------------------
/// The second half of COPY FROM STDIN: made by the query job that prepared
/// the loading statement, it waits in the COPY acceptor (holding the
/// connection's job lock) until CopyDone schedules it; it then runs the
/// statement over the collected input and answers COPY with the count, or
/// the error. Deleting it without running (CopyFail, a new COPY, the
/// executor's end) releases the job lock. Deletes itself once it has answered.
class CopyLoadJob final : public TaskGroup {
    public:
    /// The clock of the time points
    using Clock = std::chrono::steady_clock;
    class CopyLoadTask;

    /// Keeps the connection alive; moved from the query job. The first member: released after the job lock
    std::shared_ptr<void> connection;
    /// Does the job hold the executor's job lock? Moved from the query job
    bool ownsJobLock = false;
    /// The query job's transaction
    Transaction* transaction;
    /// The executor
    QueryExecutor* executor;
    /// The loading statement; owned by analyzed or by a portal's prepared statement
    Statement* statement;
    /// The loading statement of a simple query with the catalog access its
    /// plan needs; empty for a portal's
    AnalyzedStatement analyzed;
    /// The statement's execution, once started
    std::unique_ptr<StatementExecution> execution;
    /// Has the execution taken over the statement's commit or abort?
    bool bracketed = false;
    /// The success callback; empty until CopyDone
    QueryExecutor::DoneCallback successCallback;
    /// The error callback; empty until CopyDone
    QueryExecutor::ErrorCallback errorCallback;
    /// The task
    std::unique_ptr<CopyLoadTask> task;
    /// When the job was made, when CopyDone arrived, when the load began
    Clock::time_point created, copyDone, start;

    /// Constructor; adds the task, which runs once the job is scheduled
    CopyLoadJob(QueryExecutor* executor, Transaction* transaction, Statement& statement, AnalyzedStatement analyzed);
    /// Destructor; the execution before the statement, then the job lock, the connection last
    ~CopyLoadJob() override;

    /// The load finished: answers COPY with the count
    void done() override;
    /// The load failed: answers the error
    void onError(const RuntimeException& failure) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
