#include "tools/server/QueryExecutor.hpp"
#include "cts/algebra/Operator.hpp"
#include "infra/osdep/OutputStream.hpp"
#include "infra/osdep/PerfCounters.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/Setting.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Session.hpp"
#include "rts/statement/ExecuteStatement.hpp"
#include "rts/statement/PrepareStatement.hpp"
#include "rts/statement/QueryRunner.hpp"
#include "rts/statement/Statement.hpp"
#include "rts/transaction/Transaction.hpp"
#include "tools/server/PgQueryResultCollector.hpp"
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char queryExecutorSource[] = "tools/server/QueryExecutor";
/// The setting `perfevent`
TypedSetting<bool> perfEventSetting("perfevent", "Use perf events for queries? This forces serial execution of statements to get accurate counters for individual queries", false);
/// The clock of the job's time points
using JobClock = std::chrono::steady_clock;
//---------------------------------------------------------------------------
std::binary_semaphore& perfMutex()
// Process-wide; released by whichever thread stops the counters
{
    static std::binary_semaphore mutex{1};
    return mutex;
}
//---------------------------------------------------------------------------
PerfCounters& processPerfCounters()
// Created on first use, destroyed at process exit
{
    static PerfCounters counters;
    return counters;
}
//---------------------------------------------------------------------------
double secondsBetween(JobClock::time_point from, JobClock::time_point to)
// Nanosecond difference in seconds, never negative
{
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
    return nanoseconds > 0 ? static_cast<double>(nanoseconds) / 1e9 : 0.0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
/// How a job's statement is answered
enum class ResultMode : uint8_t {
    /// COPY FROM STDIN waits for client data
    CopyInput = 0,
    /// The command tag alone
    TagOnly = 1,
    /// The command tag with the count
    TagWithCount = 2,
    /// Rows through the result queue and the response
    Rows = 3
};
//---------------------------------------------------------------------------
/// One request of a connection as a task group of the scheduler: its first
/// task parses, analyses, describes, prepares and starts the statement,
/// whose steps then run in the group; the group's end answers through one of
/// the callbacks. Deletes itself once it has answered, which releases the
/// executor's job lock.
class QueryJob final : public TaskGroup {
    public:
    /// The task that brings a simple query's text to a running statement
    class SimpleQueryTask final : public Task {
        /// The job
        QueryJob& job;
        /// The query text
        std::string text;

        public:
        /// The statement as analysed, with the catalog access its plan needs
        AnalyzedText analyzed;

        /// Constructor
        SimpleQueryTask(QueryJob& job, std::string text) : Task(job.transaction), job(job), text(std::move(text)) {}
        /// Parses, analyses, describes, prepares and starts the statement
        void body() override;
    };

    /// Keeps the connection, its session and transaction alive; empty when it was gone
    std::shared_ptr<void> connection;
    /// Does the job hold the executor's job lock?
    bool ownsJobLock = false;
    /// The transaction of the connection; every handler enters its context
    Transaction* transaction = nullptr;
    /// The task; empty until the job is built
    std::optional<SimpleQueryTask> task;
    /// The two-party completion of a row-sending statement; changed by exchange
    std::atomic<uint8_t> doneFlag{0};
    /// The `perfevent` setting at creation
    bool perfFlag = false;
    /// Does the job hold the perf mutex with the counters running?
    bool ownsPerfLock = false;
    /// The counters' report once stopped
    std::string perfReport;
    /// How the statement is answered
    ResultMode resultMode = ResultMode::TagOnly;
    /// The statement's execution, once started
    std::unique_ptr<StatementExecution> execution;
    /// Has the execution taken over the statement's commit or abort?
    bool bracketed = false;
    /// The session
    Session* session = nullptr;
    /// The executor
    QueryExecutor* executor = nullptr;
    /// The execution's result count
    int64_t count = 0;
    /// The statement whose kind names the answer (an EXECUTE's prepared statement); not owned
    Statement* statement = nullptr;
    /// The acceptor chosen by the describe step
    ResultAcceptor* acceptor = nullptr;
    /// The failure being delivered
    std::optional<RuntimeException> error;
    /// The time points of the timings
    JobClock::time_point created, parseStart, parseEnd, compileEnd;
    /// Streams result chunks; moved into the result queue of a row-sending statement
    QueryExecutor::ResultSender send;
    /// The success callback
    QueryExecutor::DoneCallback successCallback;
    /// The error callback
    QueryExecutor::ErrorCallback errorCallback;

    /// Constructor
    QueryJob(QueryExecutor* executor, Session* session) : session(session), executor(executor) {}
    /// Destructor; the execution before the statement, the job lock last
    ~QueryJob() override;

    /// The group finished: answer now, or when the result queue completes too
    void done() override;
    /// The group failed: the error is delivered once no chunk write is in flight
    void onError(const RuntimeException& failure) override;
    /// The result queue wrote its last chunk
    void queueCompleted();

    private:
    /// Stops the counters and keeps their report; releases the perf mutex
    void stopPerf();
    /// Answers through the success callback and deletes the job
    void complete();
    /// Answers through the error callback and deletes the job
    void deliverError();
};
//---------------------------------------------------------------------------
QueryJob::~QueryJob()
// The statement's parts go while the connection is still held
{
    execution.reset();
    task.reset();
    if (ownsPerfLock) perfMutex().release();
    connection.reset();
    if (ownsJobLock) executor->jobLock.release();
}
//---------------------------------------------------------------------------
void QueryJob::SimpleQueryTask::body()
// An EXECUTE answers as its prepared statement; describe, prepare and start
// work on the EXECUTE itself, which binds and runs the prepared statement
{
    QueryExecutor& executor = *job.executor;
    executor.queryTarget.includeRowDescription = 1;
    job.parseStart = JobClock::now();
    analyzed = QueryExecutor::parseAndAnalyze(*job.session, text);
    Statement& parsed = *analyzed.statement;
    job.statement = &parsed;
    if (parsed.getKind() == statementkind::Execute) job.statement = static_cast<ExecuteStatement&>(parsed).resolve().statement.get();
    job.parseEnd = JobClock::now();
    if (parsed.readsClientData()) throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(queryExecutorSource, "COPY FROM STDIN not implemented yet"));
    executor.describeResult(job, parsed);
    parsed.prepareExecution(*job.acceptor);
    job.compileEnd = JobClock::now();
    job.execution = parsed.createExecution(*job.acceptor);
    job.execution->run(job.transaction, job);
    job.bracketed = true;
}
//---------------------------------------------------------------------------
void QueryJob::done()
// A statement without output answers at once; one whose output went through
// the queue answers when the queue is done as well
{
    TransactionContextScope scope(transaction);
    if (execution) count = static_cast<int64_t>(execution->result());
    if (resultMode == ResultMode::Rows) {
        QueryExecutor& ex = *executor;
        if (!ex.response.pendingOutput.getHead() && ex.resultQueue.nothingWritten() && ex.queryTarget.includeRowDescription) {
            // No output at all: the RowDescription still goes first
            auto* query = dynamic_cast<QueryStatement*>(statement);
            alignas(PgQueryResultCollector) unsigned char storage[sizeof(PgQueryResultCollector)];
            auto* collector = reinterpret_cast<PgQueryResultCollector*>(storage);
            int64_t columns = query ? static_cast<int64_t>(query->output.size()) : 0;
            PgQueryResultCollector::init(collector, columns, &ex.resultQueue, 1);
            PgQueryResultCollector::writeRowDescription(collector, query ? query->output.data() : nullptr, columns);
            PgQueryResultCollector::finishQueryResult(collector, &ex.response);
            PgQueryResultCollector::destroy(collector);
        }
        if (!ex.resultQueue.nothingWritten()) {
            if (doneFlag.exchange(1)) {
                complete();
            } else if (perfFlag) {
                stopPerf();
            }
            return;
        }
    }
    if (perfFlag) stopPerf();
    complete();
}
//---------------------------------------------------------------------------
void QueryJob::queueCompleted()
// The second party answers: with the error when the job failed meanwhile
{
    TransactionContextScope scope(transaction);
    if (!doneFlag.exchange(1)) {
        if (perfFlag) stopPerf();
        return;
    }
    if (error)
        deliverError();
    else
        complete();
}
//---------------------------------------------------------------------------
void QueryJob::onError(const RuntimeException& failure)
// The statement's remaining work stops at its next cancellation check. A
// failure before the execution's bracket aborts the statement here. With
// rows, the queue drops its chunks and answers once the write in flight is
// done; when it had already completed, the error is delivered at once
{
    TransactionContextScope scope(transaction);
    transaction->canceled.exchange(1);
    error.emplace(failure);
    if (!bracketed && !(statement && statement->isTransactionControl())) {
        try {
            transaction->abortStatement();
        } catch (const RuntimeException&) {
            // The statement's own error is the answer
        }
    }
    if (resultMode == ResultMode::Rows) {
        if (doneFlag.exchange(1)) {
            deliverError();
            return;
        }
        executor->resultQueue.cancel([this] {
            TransactionContextScope inner(transaction);
            deliverError();
        });
        return;
    }
    deliverError();
}
//---------------------------------------------------------------------------
void QueryJob::stopPerf()
// Scaled by the scanned tuples of a query statement
{
    if (!ownsPerfLock) return;
    uint64_t scale = 1;
    if (auto* query = dynamic_cast<QueryStatement*>(statement)) scale = query->estimateScannedTuples();
    PerfCounters& counters = processPerfCounters();
    counters.stop();
    StringOutputStream out;
    counters.printPerfCounters(out, scale);
    perfReport = out.take();
    counters.clear();
    ownsPerfLock = false;
    perfMutex().release();
}
//---------------------------------------------------------------------------
void QueryJob::complete()
// The response by result mode, the callback, then the job goes
{
    auto now = JobClock::now();
    uint32_t kind = statement ? statement->getKind() : statementkind::Select;
    QueryExecutor& ex = *executor;
    QueryResponse::Timings timings{};
    timings[0] = secondsBetween(parseStart, parseEnd);
    timings[1] = secondsBetween(parseEnd, compileEnd);
    timings[2] = secondsBetween(created, parseStart);
    if (resultMode == ResultMode::Rows) {
        auto finished = ex.resultQueue.finishTime;
        timings[3] = secondsBetween(compileEnd, finished > compileEnd ? finished : now);
        if (ex.resultQueue.outputStarted) timings[4] = secondsBetween(ex.resultQueue.outputStartTime, now);
    } else {
        timings[3] = secondsBetween(compileEnd, now);
    }
    std::string suffix = std::move(perfReport);
    std::optional<QueryResponse> response;
    switch (resultMode) {
        case ResultMode::Rows:
            ex.response.setRows(kind, std::move(suffix), timings);
            response.emplace(std::move(ex.response));
            break;
        case ResultMode::TagWithCount: response.emplace(ex.allocator, static_cast<int32_t>(count), kind, std::move(suffix), timings); break;
        case ResultMode::TagOnly: response.emplace(ex.allocator, -1, kind, std::move(suffix), timings); break;
        case ResultMode::CopyInput: response.emplace(QueryResponse::copyIn(ex.allocator, static_cast<int32_t>(count))); break;
    }
    QueryExecutor::DoneCallback callback = std::move(successCallback);
    callback(std::move(*response));
    delete this;
}
//---------------------------------------------------------------------------
void QueryJob::deliverError()
// The interrupt flag is cleared once the error is handed on
{
    if (perfFlag) stopPerf();
    QueryExecutor::ErrorCallback callback = std::move(errorCallback);
    RuntimeException failure = *error;
    callback(failure);
    transaction->canceled.exchange(0);
    delete this;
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
    auto* job = new QueryJob(this, &session);
    job->ownsJobLock = true;
    job->connection = connection.lock();
    job->transaction = transaction;
    job->perfFlag = perfEventSetting.get();
    job->created = JobClock::now();
    job->send = std::move(send);
    job->successCallback = std::move(done);
    job->errorCallback = std::move(error);
    response = QueryResponse(allocator, QueryResponse::Mode::ReadyOnly);
    job->task.emplace(*job, std::string(text));
    job->addTask(*job->task);
    if (job->perfFlag) {
        PerfCounters& counters = processPerfCounters();
        perfMutex().acquire();
        job->ownsPerfLock = true;
        counters.start();
    }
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
            job.resultMode = ResultMode::TagOnly;
            return;
        }
        case statementkind::Delete:
        case statementkind::Insert:
        case statementkind::Set:
        case statementkind::Update:
            job.resultMode = ResultMode::TagWithCount;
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
                job.resultMode = ResultMode::TagWithCount;
                job.acceptor = &countingAcceptor;
                return;
            }
            throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(queryExecutorSource, "COPY TO STDOUT not implemented yet"));
        }
        default:
            job.resultMode = ResultMode::TagOnly;
            job.acceptor = &refusingAcceptor;
            return;
    }
    // Rows: a new queue streams them through the job's sender
    job.resultMode = ResultMode::Rows;
    job.acceptor = &queryTarget;
    ResultSender sender = std::move(job.send);
    if (!sender) sender = [](ChunkedBuffer, ResultQueue::Completion) { throw RuntimeException(sqlstate::InternalError, sourceMessage(queryExecutorSource, "can't partially send prepare result")); };
    QueryJob* owner = &job;
    resultQueue = ResultQueue(allocator, std::move(sender), [owner] { owner->queueCompleted(); });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
