#include "tools/server/QueryJob.hpp"
#include "cts/backend/CompilationMode.hpp"
#include "cts/codegen/algebra/driver/ResultAcceptor.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "infra/osdep/PerfCounters.hpp"
#include "infra/parallel/OffWorkerCall.hpp"
#include "infra/parallel/TaskGate.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/Setting.hpp"
#include "rts/execution/StatementExecution.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/statement/DeallocateStatement.hpp"
#include "rts/statement/ExecuteStatement.hpp"
#include "rts/statement/PrepareStatement.hpp"
#include "rts/statement/StatementCache.hpp"
#include "rts/statement/StatementRoad.hpp"
#include "rts/transaction/Transaction.hpp"
#include "tools/server/PgQueryResultCollector.hpp"
#include <optional>
#include <semaphore>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char queryJobSource[] = "tools/server/QueryJob";
/// The setting `perfevent`
TypedSetting<bool> perfEventSetting("perfevent", "Use perf events for queries? This forces serial execution of statements to get accurate counters for individual queries", false);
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
double secondsBetween(QueryJob::Clock::time_point from, QueryJob::Clock::time_point to)
// Nanosecond difference in seconds, never negative
{
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
    return nanoseconds > 0 ? static_cast<double>(nanoseconds) / 1e9 : 0.0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
/// The task that brings a simple query's text to a running statement
class QueryJob::SimpleQueryTask final : public Task {
    /// The job
    QueryJob& job;
    /// The query text
    std::string text;

    public:
    /// The statement as analysed, with the catalog access its plan needs
    AnalyzedStatement analyzed;

    private:
    /// The preparation of a plan that may compile long, run off the workers;
    /// declared after the statement it compiles, so that it is joined first
    /// when a failed or canceled job goes while it still compiles
    std::unique_ptr<OffWorkerCall> preparation;

    /// Prepares the statement; a plan that may take long to compile is
    /// prepared on a thread of its own while the worker serves other work
    void prepare(Statement& parsed);

    public:
    /// Constructor
    SimpleQueryTask(QueryJob& job, std::string text) : Task(job.transaction), job(job), text(std::move(text)) { retriesAtGates = 1; }
    /// Parses, analyses, describes, prepares and starts the statement
    void body() override;
};
//---------------------------------------------------------------------------
/// The task of a Parse: builds the PREPARE statement of the text and runs
/// it, which compiles the statement against the executor's acceptors and
/// keeps it in the session
class QueryJob::PrepareTask final : public Task {
    /// The job
    QueryJob& job;
    /// The prepared statement's name
    std::string name;
    /// The query text
    std::string text;
    /// The client's parameter types; unknown ones are inferred
    boost::container::small_vector<TypeWord, 8> parameterTypes;
    /// The client's parameter type OIDs
    boost::container::small_vector<int32_t, 8> declaredOids;
    /// The PREPARE statement, once built
    std::unique_ptr<PrepareStatement> statement;
    /// The compile of a plan that may compile long, run off the workers;
    /// declared after the statement it compiles, so that it is joined first
    std::unique_ptr<OffWorkerCall> preparation;

    /// Compiles a plan that may take long off the workers ahead of the
    /// PREPARE's run, as a simple query's
    void prepareOffWorkers();

    public:
    /// Constructor
    PrepareTask(QueryJob& job, std::string name, std::string text, boost::container::small_vector<TypeWord, 8> parameterTypes, boost::container::small_vector<int32_t, 8> declaredOids)
        : Task(job.transaction), job(job), name(std::move(name)), text(std::move(text)), parameterTypes(std::move(parameterTypes)), declaredOids(std::move(declaredOids)) {
        retriesAtGates = 1;
    }
    /// Builds, describes and starts the PREPARE statement
    void body() override;
};
//---------------------------------------------------------------------------
/// The task of an Execute: runs the statement of a portal with the portal's
/// values in the chosen acceptor's parameter slot
class QueryJob::ExecuteTask final : public Task {
    /// The job
    QueryJob& job;
    /// The portal; the session keeps it while the job runs
    Portal& portal;
    /// The statement, once described and bound
    Statement* statement = nullptr;
    /// The acceptor whose parameter slot this task set; null when none
    ResultAcceptor* parameterAcceptor = nullptr;
    /// A copy of a DEALLOCATE, which may remove the statement that holds it
    std::unique_ptr<DeallocateStatement> deallocate;

    public:
    /// Constructor
    ExecuteTask(QueryJob& job, Portal& portal) : Task(job.transaction), job(job), portal(portal) { retriesAtGates = 1; }
    /// Destructor; clears the parameter slot it set
    ~ExecuteTask() override;
    /// Describes the statement, binds the values and starts it
    void body() override;
};
//---------------------------------------------------------------------------
/// The task of a Describe: analyses a prepared statement again, so that the
/// description answers for the catalog and the settings as they are now
class QueryJob::AnalyzeAgainTask final : public Task {
    /// The job
    QueryJob& job;
    /// The prepared statement's name
    std::string name;

    public:
    /// Constructor
    AnalyzeAgainTask(QueryJob& job, std::string name) : Task(job.transaction), job(job), name(std::move(name)) {}
    /// Analyses the statement again; an implicit transaction that the
    /// analysis started ends with it
    void body() override;
};
//---------------------------------------------------------------------------
QueryJob::QueryJob(QueryExecutor* executor, Session* session, Transaction* transaction)
    : transaction(transaction), perfFlag(perfEventSetting.get()), session(session), executor(executor)
// Created now
{
    created = Clock::now();
}
//---------------------------------------------------------------------------
QueryJob::~QueryJob()
// The statement's parts go while the connection is still held. The job lock
// is released before the connection handle (the first member, destroyed
// last): when it is the last one, the connection and its executor, which
// waits for the job lock, are destroyed with it
{
    execution.reset();
    task.reset();
    if (ownsPerfLock) perfMutex().release();
    if (ownsJobLock) executor->jobLock.release();
}
//---------------------------------------------------------------------------
void QueryJob::addSimpleQuery(std::string text)
// The group's only task until the statement is started
{
    task = std::make_unique<SimpleQueryTask>(*this, std::move(text));
    addTask(*task);
}
//---------------------------------------------------------------------------
void QueryJob::addPrepare(std::string name, std::string text, boost::container::small_vector<TypeWord, 8> parameterTypes, boost::container::small_vector<int32_t, 8> declaredOids)
// The group's only task until the PREPARE is started
{
    task = std::make_unique<PrepareTask>(*this, std::move(name), std::move(text), std::move(parameterTypes), std::move(declaredOids));
    addTask(*task);
}
//---------------------------------------------------------------------------
void QueryJob::addAnalyzeAgain(std::string statementName)
// The group's only task
{
    task = std::make_unique<AnalyzeAgainTask>(*this, std::move(statementName));
    addTask(*task);
}
//---------------------------------------------------------------------------
void QueryJob::addExecute(Portal& portal)
// The group's only task until the statement is started
{
    task = std::make_unique<ExecuteTask>(*this, portal);
    addTask(*task);
}
//---------------------------------------------------------------------------
void QueryJob::startPerf()
// One statement at a time is measured. The I/O thread never waits for the
// counters: the measured statement may need it to send its rows, and the
// statement may wait for a lock that a waiting connection holds. A statement
// that finds the counters busy runs unmeasured, without a counter report.
{
    if (!perfMutex().try_acquire()) return;
    ownsPerfLock = true;
    processPerfCounters().start();
}
//---------------------------------------------------------------------------
void QueryJob::SimpleQueryTask::body()
// An EXECUTE answers as its prepared statement; describe, prepare and start
// work on the EXECUTE itself, which binds and runs the prepared statement.
// After a lock's gate held the preparation back, the body runs again from
// its retry: the statement is analysed and described once.
{
    QueryExecutor& executor = *job.executor;
    if (!analyzed.statement) {
        executor.queryTarget.includeRowDescription = 1;
        job.parseStart = Clock::now();
        // A text of a cached form runs as an EXECUTE of the cached statement
        if (auto cached = cachedSimpleStatement(*job.session, text))
            analyzed.statement = std::move(cached);
        else
            analyzed = QueryExecutor::parseAndAnalyze(*job.session, text);
        Statement& parsed = *analyzed.statement;
        job.statement = &parsed;
        if (parsed.getKind() == statementkind::Execute) job.statement = static_cast<ExecuteStatement&>(parsed).resolve().statement.get();
        job.parseEnd = Clock::now();
        if (!parsed.readsClientData()) executor.describeResult(job, parsed);
    }
    Statement& parsed = *analyzed.statement;
    if (parsed.readsClientData()) {
        executor.prepareCopyInput(job, parsed, analyzed);
        job.compileEnd = Clock::now();
        return;
    }
    prepare(parsed);
    job.compileEnd = Clock::now();
    job.execution = createStatementRun(parsed, *job.acceptor);
    job.startExecution();
}
//---------------------------------------------------------------------------
void QueryJob::SimpleQueryTask::prepare(Statement& parsed)
// Compiling in one of the slow modes may take seconds to minutes: on a
// worker it would hold the worker the whole time, and a few such statements
// would leave none for anybody else. The body gives the worker up at the
// preparation's gate and runs again from its retry once it is done.
{
    if (!preparation && gateWaitRaises() && dynamic_cast<QueryStatement*>(job.statement) && compilesSlowly(resolveCompilationMode(CompilationMode::Auto))) {
        preparation = std::make_unique<OffWorkerCall>(job.transaction, [&parsed, acceptor = job.acceptor] { compileStatement(parsed, *acceptor); });
        job.preparing = preparation.get();
        throw TaskGateWait{preparation.get()};
    }
    if (preparation)
        preparation->finish();
    else
        compileStatement(parsed, *job.acceptor);
}
//---------------------------------------------------------------------------
void QueryJob::PrepareTask::prepareOffWorkers()
// The body gives the worker up at the compile's gate and runs again from
// its retry once it is done; the PREPARE's run then finds the plan compiled
{
    if (preparation) return preparation->finish();
    if (!gateWaitRaises() || !compilesSlowly(resolveCompilationMode(CompilationMode::Auto))) return;
    auto* prepared = dynamic_cast<QueryStatement*>(statement->statementToPrepare());
    if (!prepared || prepared->readsClientData()) return;
    preparation = std::make_unique<OffWorkerCall>(job.transaction, [this, prepared] { statement->compileStatementToPrepare(*prepared, *job.acceptor); });
    job.preparing = preparation.get();
    throw TaskGateWait{preparation.get()};
}
//---------------------------------------------------------------------------
void QueryJob::PrepareTask::body()
// The PREPARE answers with its tag; a statement that sends rows gets a
// queue that refuses to send, as a Parse sends none. Runs again from its
// retry after a lock's gate: the statement is built and described once.
{
    QueryExecutor& executor = *job.executor;
    if (!statement) {
        job.parseStart = Clock::now();
        statement = QueryExecutor::parsePrepare(*job.session, std::move(name), text, parameterTypes, declaredOids);
        job.statement = statement.get();
        job.parseEnd = Clock::now();
        executor.describeResult(job, *statement);
    }
    prepareOffWorkers();
    compileStatement(*statement, *job.acceptor);
    job.compileEnd = Clock::now();
    job.execution = createStatementRun(*statement, *job.acceptor);
    job.startExecution();
}
//---------------------------------------------------------------------------
QueryJob::ExecuteTask::~ExecuteTask()
// The slot points into the portal's values
{
    if (parameterAcceptor) parameterAcceptor->parameterBuffer = nullptr;
}
//---------------------------------------------------------------------------
void QueryJob::ExecuteTask::body()
// The statement was compiled when it was prepared; Describe sent the
// RowDescription, so the output starts with the rows, the first chunk
// going to the writer at once. An EXECUTE answers as its prepared statement.
// Runs again from its retry after a lock's gate: everything before the
// execution is set up once.
{
    QueryExecutor& executor = *job.executor;
    if (!statement) {
        // The transaction starts first: whether the prepared analysis still
        // holds depends on the catalog its snapshot sees. A statement
        // analysed against another catalog or under other settings than the
        // session's now is analysed again; the portal then refers to the new one
        if (!portal.statement->isTransactionControl()) job.transaction->startStatement();
        if (PreparedStatement* prepared = job.session->findPreparedStatement(portal.statementName)) refreshPreparedStatement(*job.session, *prepared);
        Statement* chosen = portal.statement;
        if (auto* original = dynamic_cast<DeallocateStatement*>(chosen)) {
            // DEALLOCATE ALL removes the portal and the statement while it runs
            deallocate = std::make_unique<DeallocateStatement>(original->name, original->all);
            chosen = deallocate.get();
        }
        job.statement = chosen;
        if (chosen->getKind() == statementkind::Execute) job.statement = static_cast<ExecuteStatement&>(*chosen).resolve().statement.get();
        executor.queryTarget.includeRowDescription = 0;
        job.parseStart = job.parseEnd = Clock::now();
        if (chosen->readsClientData()) {
            // The load waits for the client's data; the portal's prepared
            // statement keeps the loading statement
            AnalyzedStatement none;
            executor.prepareCopyInput(job, *chosen, none);
            job.compileEnd = Clock::now();
            return;
        }
        executor.describeResult(job, *chosen);
        if (portal.parameters.count()) {
            job.acceptor->parameterBuffer = portal.parameters.bytes.data();
            parameterAcceptor = job.acceptor;
        }
        if (job.acceptor == &executor.queryTarget && !portal.binaryResultTypes.empty()) executor.resultQueue.binaryTypes = portal.binaryResultTypes.data();
        if (job.resultMode == ResultMode::Rows) executor.resultQueue.armDirectWrite();
        statement = chosen;
    }
    job.compileEnd = Clock::now();
    {
        // A plan compiled again (after a catalog or lock change) binds the prepared types
        std::optional<PreparedTypesScope> types;
        Session* session = job.transaction->getSession();
        PreparedStatement* prepared = session ? session->findPreparedStatement(portal.statementName) : nullptr;
        if (prepared && prepared->statement.get() == statement) types.emplace(*job.acceptor, *prepared);
        // A catalog statement takes its locks here, where a closed gate gives
        // the worker up, not in its execution, which would hold the worker
        // while it waits; a query locks as its run is created
        if (!dynamic_cast<QueryStatement*>(job.statement)) compileStatement(*statement, *job.acceptor);
        job.execution = createStatementRun(*statement, *job.acceptor);
    }
    job.startExecution();
}
//---------------------------------------------------------------------------
void QueryJob::AnalyzeAgainTask::body()
// Nothing runs: the job answers with the tag alone
{
    job.parseStart = Clock::now();
    if (PreparedStatement* prepared = job.session->findPreparedStatement(name)) refreshPreparedStatement(*job.session, *prepared);
    job.parseEnd = job.compileEnd = Clock::now();
    job.transaction->commitIfActive();
}
//---------------------------------------------------------------------------
void QueryJob::startExecution()
// A statement that sends rows waits for its client through the result queue
{
    if (resultMode == ResultMode::Rows) execution->setOutputGate(&executor->resultQueue);
    executor->runExecution(*execution, transaction, *this);
    bracketed = true;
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
            // The counters stop with the statement, before the flag: once it
            // is set first, the queue's end may answer and delete the job
            if (perfFlag) stopPerf();
            if (doneFlag.exchange(1)) complete();
            return;
        }
    }
    if (perfFlag) stopPerf();
    complete();
}
//---------------------------------------------------------------------------
void QueryJob::queueCompleted()
// The second party answers: with the error when the job failed meanwhile.
// As the first it touches nothing of the job, which the second may have
// deleted already; done() stops the counters.
{
    TransactionContextScope scope(transaction);
    if (!doneFlag.exchange(1)) return;
    if (error)
        deliverError();
    else
        complete();
}
//---------------------------------------------------------------------------
void QueryJob::onError(const RuntimeException& failure)
// The statement's remaining work stops at its next cancellation check. A
// failure before the execution's bracket, or of transaction control (which
// runs without one, perhaps canceled before it ran), aborts the statement
// here, unless transaction control was refused with the block left as it
// was. With
// rows, the queue drops its chunks and completes now or once the write in
// flight is done; its end and this one are the two parties of the answer.
// Nothing of the job or the executor is touched after this side has set
// the flag first: the queue's end may answer and delete the job at once
{
    TransactionContextScope scope(transaction);
    transaction->cancel();
    // A compile off the workers uses the transaction until it notices the cancel
    if (preparing) preparing->wait();
    error.emplace(failure);
    if (!bracketed || (statement && statement->isTransactionControl() && !statement->keptTransactionOnFailure())) StatementExecution::abortOutsideBracket(*transaction);
    if (resultMode == ResultMode::Rows) {
        executor->resultQueue.cancel([this] { queueCompleted(); });
        if (doneFlag.exchange(1)) deliverError();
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
    auto now = Clock::now();
    uint32_t kind = statement ? statement->completionKind() : statementkind::Select;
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
            // The tag of a table change with RETURNING counts the written rows
            if (kind == statementkind::Insert || kind == statementkind::Update || kind == statementkind::Delete) ex.response.rowCount = count;
            response.emplace(std::move(ex.response));
            break;
        case ResultMode::TagWithCount: response.emplace(ex.allocator, count, kind, std::move(suffix), timings); break;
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
    transaction->clearCancel();
    delete this;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
