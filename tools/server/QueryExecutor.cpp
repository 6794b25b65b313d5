#include "tools/server/QueryExecutor.hpp"
#include "cts/algebra/Operator.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Session.hpp"
#include "rts/statement/ExecuteStatement.hpp"
#include "rts/statement/PrepareStatement.hpp"
#include "rts/statement/QueryRunner.hpp"
#include "rts/statement/Statement.hpp"
#include "rts/transaction/Transaction.hpp"
#include "tools/server/CopyLoadJob.hpp"
#include "tools/server/QueryJob.hpp"
#include "cts/algebra/Insert.hpp"
#include <string>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char queryExecutorSource[] = "tools/server/QueryExecutor";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
QueryExecutor::QueryExecutor(std::weak_ptr<void> connection, MemoryPool* allocator)
    : connection(std::move(connection)), allocator(allocator), response(allocator, QueryResponse::Mode::ReadyOnly), queryTarget(&resultQueue, &response), copyAcceptor(&resultQueue, &response)
// No job yet
{
}
//---------------------------------------------------------------------------
QueryExecutor::~QueryExecutor()
// Waits for a job that is still answering; a load waiting for CopyDone holds the lock and goes first
{
    discardCopy();
    jobLock.acquire();
    jobLock.release();
}
//---------------------------------------------------------------------------
AnalyzedText QueryExecutor::parseAndAnalyze(Session& session, std::string_view text)
// The engine's one road from SQL text to a statement, with default optimizer options
{
    OptimizerOptions options;
    return QueryRunner::analyze(session, options, text);
}
//---------------------------------------------------------------------------
void QueryExecutor::executeSimpleQuery(Session& session, std::string_view text, ResultSender send, DoneCallback done, ErrorCallback error)
// Builds and schedules the job; nothing of the statement runs here
{
    Transaction* transaction = currentTransaction();
    if (!transaction) throw RuntimeException(sqlstate::InternalError, sourceMessage(queryExecutorSource, "no transaction for the query"));
    jobLock.acquire();
    auto* job = new QueryJob(this, &session, transaction);
    job->ownsJobLock = true;
    job->connection = connection.lock();
    job->send = std::move(send);
    job->successCallback = std::move(done);
    job->errorCallback = std::move(error);
    response = QueryResponse(allocator, QueryResponse::Mode::ReadyOnly);
    job->addSimpleQuery(std::string(text));
    if (job->perfFlag) job->startPerf();
    scheduleTaskGroup(*job);
}
//---------------------------------------------------------------------------
void QueryExecutor::describeResult(QueryJob& job, Statement& statement)
// By kind; EXECUTE and PREPARE as the statement they run or keep
{
    switch (statement.getKind()) {
        case statementkind::Execute: describeResult(job, *static_cast<ExecuteStatement&>(statement).resolve().statement); return;
        case statementkind::Prepare: {
            auto& prepare = static_cast<PrepareStatement&>(statement);
            job.acceptor = &refusingAcceptor;
            if (prepare.statement) describeResult(job, *prepare.statement);
            job.resultMode = QueryJob::ResultMode::TagOnly;
            return;
        }
        case statementkind::Delete:
        case statementkind::Insert:
        case statementkind::Set:
        case statementkind::Update:
            job.resultMode = QueryJob::ResultMode::TagWithCount;
            job.acceptor = &countingAcceptor;
            return;
        case statementkind::Explain:
        case statementkind::Select:
        case statementkind::Show:
        case statementkind::Visualize: break;
        case statementkind::Copy: {
            auto* query = dynamic_cast<QueryStatement*>(&statement);
            OperatorKind root = (query && query->planRoot) ? query->planRoot->getKind() : OperatorKind::AnalyzePlan;
            if (root == OperatorKind::FileOutput || root == OperatorKind::Insert) {
                job.resultMode = QueryJob::ResultMode::TagWithCount;
                job.acceptor = &countingAcceptor;
                return;
            }
            // TO STDOUT: the lines as CopyData through the queue
            rowsThroughQueue(job, &copyAcceptor);
            return;
        }
        default:
            job.resultMode = QueryJob::ResultMode::TagOnly;
            job.acceptor = &refusingAcceptor;
            return;
    }
    rowsThroughQueue(job, &queryTarget);
}
//---------------------------------------------------------------------------
void QueryExecutor::rowsThroughQueue(QueryJob& job, ResultAcceptor* acceptor)
// A new queue streams the output through the job's sender
{
    job.resultMode = QueryJob::ResultMode::Rows;
    job.acceptor = acceptor;
    ResultSender sender = std::move(job.send);
    if (!sender) sender = [](ChunkedBuffer, ResultQueue::Completion) { throw RuntimeException(sqlstate::InternalError, sourceMessage(queryExecutorSource, "can't partially send prepare result")); };
    QueryJob* owner = &job;
    resultQueue = ResultQueue(allocator, std::move(sender), [owner] { owner->queueCompleted(); });
}
//---------------------------------------------------------------------------
void QueryExecutor::prepareCopyInput(QueryJob& job, AnalyzedText analyzed)
// The load job is made only once the preparation succeeded, so a failure
// leaves the job lock with the query job, which answers and releases it
{
    Statement& statement = *analyzed.statement;
    // An EXECUTE loads through its prepared statement, whose plan has the insert
    auto* query = dynamic_cast<QueryStatement*>(job.statement);
    auto* insert = (query && query->planRoot && query->planRoot->getKind() == OperatorKind::Insert) ? static_cast<Insert*>(query->planRoot.get()) : nullptr;
    if (!insert) throw RuntimeException(sqlstate::InternalError, sourceMessage(queryExecutorSource, "COPY FROM STDIN without an insert"));
    job.resultMode = QueryJob::ResultMode::CopyInput;
    job.acceptor = &copyAcceptor;
    job.count = static_cast<int64_t>(insert->getValues().size());
    copyAcceptor.loadJob.reset();
    copyAcceptor.input.start();
    statement.prepareExecution(copyAcceptor);
    auto load = std::make_unique<CopyLoadJob>(this, job.transaction, std::move(analyzed));
    load->ownsJobLock = job.ownsJobLock;
    job.ownsJobLock = false;
    copyAcceptor.loadJob = std::move(load);
}
//---------------------------------------------------------------------------
void QueryExecutor::copyData(std::string_view data)
// Only collected; the load reads it after CopyDone
{
    copyAcceptor.input.append(data);
}
//---------------------------------------------------------------------------
void QueryExecutor::copyDone(DoneCallback done, ErrorCallback error)
// The load holds the connection while it runs, not while it waits
{
    if (!copyAcceptor.loadJob) throw RuntimeException(sqlstate::InternalError, sourceMessage(queryExecutorSource, "no COPY is waiting for data"));
    CopyLoadJob* load = copyAcceptor.loadJob.release();
    load->connection = connection.lock();
    load->successCallback = std::move(done);
    load->errorCallback = std::move(error);
    load->copyDone = CopyLoadJob::Clock::now();
    scheduleTaskGroup(*load);
}
//---------------------------------------------------------------------------
void QueryExecutor::discardCopy()
// The prepared statement is aborted in its transaction before the load goes
{
    copyAcceptor.input.release();
    if (!copyAcceptor.loadJob) return;
    Transaction* transaction = copyAcceptor.loadJob->transaction;
    TransactionContextScope scope(transaction);
    try {
        transaction->abortStatement();
    } catch (const RuntimeException&) {
        // Discarding goes on
    }
    copyAcceptor.loadJob.reset();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
