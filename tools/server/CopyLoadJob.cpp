#include "tools/server/CopyLoadJob.hpp"
#include "rts/execution/Statement.hpp"
#include "rts/execution/StatementExecution.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/statement/StatementRoad.hpp"
#include "rts/transaction/Transaction.hpp"
#include "tools/server/CopyAcceptor.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
double copyLoadSeconds(CopyLoadJob::Clock::time_point from, CopyLoadJob::Clock::time_point to)
// Nanosecond difference in seconds, never negative
{
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
    return nanoseconds > 0 ? static_cast<double>(nanoseconds) / 1e9 : 0.0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
/// The task that runs the loading statement over the COPY input
class CopyLoadJob::CopyLoadTask final : public Task {
    /// The job
    CopyLoadJob& job;

    public:
    /// Constructor
    explicit CopyLoadTask(CopyLoadJob& job) : Task(job.transaction), job(job) { retriesAtGates = 1; }
    /// Starts the statement's execution in the job
    void body() override;
};
//---------------------------------------------------------------------------
void CopyLoadJob::CopyLoadTask::body()
// The statement reads the whole input through the acceptor's stdin stream.
// It locks and compiles first; a lock's gate gives the worker up there, and
// the body runs again from its retry
{
    job.start = Clock::now();
    ResultAcceptor& acceptor = job.executor->copyAcceptor;
    compileStatement(*job.statement, acceptor);
    job.execution = createStatementRun(*job.statement, acceptor);
    job.executor->runExecution(*job.execution, job.transaction, job);
    job.bracketed = true;
}
//---------------------------------------------------------------------------
CopyLoadJob::CopyLoadJob(QueryExecutor* executor, Transaction* transaction, Statement& statement, AnalyzedStatement analyzed)
    : transaction(transaction), executor(executor), statement(&statement), analyzed(std::move(analyzed))
// Created now; the task waits for the scheduling
{
    created = Clock::now();
    copyDone = created;
    start = created;
    task = std::make_unique<CopyLoadTask>(*this);
    addTask(*task);
}
//---------------------------------------------------------------------------
CopyLoadJob::~CopyLoadJob()
// The statement's parts go while the connection is still held; the job lock
// before the connection handle (the first member, destroyed last)
{
    execution.reset();
    task.reset();
    analyzed = AnalyzedStatement();
    if (ownsJobLock) executor->jobLock.release();
}
//---------------------------------------------------------------------------
void CopyLoadJob::done()
// The input is freed before the answer
{
    TransactionContextScope scope(transaction);
    executor->copyAcceptor.input.release();
    auto now = Clock::now();
    QueryResponse::Timings timings{};
    timings[2] = copyLoadSeconds(copyDone, start);
    timings[3] = copyLoadSeconds(start, now);
    timings[4] = copyLoadSeconds(created, copyDone);
    auto count = static_cast<int64_t>(execution ? execution->result() : 0);
    QueryResponse response(executor->allocator, count, statementkind::Copy, std::string(), timings);
    QueryExecutor::DoneCallback callback = std::move(successCallback);
    callback(std::move(response));
    delete this;
}
//---------------------------------------------------------------------------
void CopyLoadJob::onError(const RuntimeException& failure)
// A failure before the execution's bracket aborts the statement here
{
    TransactionContextScope scope(transaction);
    transaction->cancel();
    executor->copyAcceptor.input.release();
    if (!bracketed) {
        try {
            transaction->abortStatement();
        } catch (const RuntimeException&) {
            // The statement's own error is the answer
        }
    }
    QueryExecutor::ErrorCallback callback = std::move(errorCallback);
    RuntimeException error = failure;
    callback(error);
    transaction->clearCancel();
    delete this;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
