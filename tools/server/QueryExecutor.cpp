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
#include "tools/server/QueryJob.hpp"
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
    : connection(std::move(connection)), allocator(allocator), response(allocator, QueryResponse::Mode::ReadyOnly), queryTarget(&resultQueue, &response)
// No job yet
{
}
//---------------------------------------------------------------------------
QueryExecutor::~QueryExecutor()
// Waits for a job that is still answering
{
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
            throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(queryExecutorSource, "COPY TO STDOUT not implemented yet"));
        }
        default:
            job.resultMode = QueryJob::ResultMode::TagOnly;
            job.acceptor = &refusingAcceptor;
            return;
    }
    // Rows: a new queue streams them through the job's sender
    job.resultMode = QueryJob::ResultMode::Rows;
    job.acceptor = &queryTarget;
    ResultSender sender = std::move(job.send);
    if (!sender) sender = [](ChunkedBuffer, ResultQueue::Completion) { throw RuntimeException(sqlstate::InternalError, sourceMessage(queryExecutorSource, "can't partially send prepare result")); };
    QueryJob* owner = &job;
    resultQueue = ResultQueue(allocator, std::move(sender), [owner] { owner->queueCompleted(); });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
