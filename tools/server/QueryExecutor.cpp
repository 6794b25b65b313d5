#include "tools/server/QueryExecutor.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/writes/Insert.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/Utf8.hpp"
#include "rts/execution/StatementExecution.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/statement/CopyFromStatement.hpp"
#include "rts/statement/ExecuteStatement.hpp"
#include "rts/statement/PrepareStatement.hpp"
#include "rts/statement/StatementCache.hpp"
#include "rts/statement/StatementRoad.hpp"
#include "rts/transaction/Transaction.hpp"
#include "tools/server/CopyLoadJob.hpp"
#include "tools/server/PgBinaryFormat.hpp"
#include "tools/server/PgQueryResultCollector.hpp"
#include "tools/server/PgTypeMapping.hpp"
#include "tools/server/QueryJob.hpp"
#include "tools/server/pgMessages/Regular.hpp"
#include <algorithm>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char queryExecutorSource[] = "tools/server/QueryExecutor";
/// A Bind's parameter format codes that match neither one nor all values
constexpr const char bindParameterFormatCount[] = "bind message has {0} parameter formats but {1} parameters";
/// A Bind's result format codes that match neither one nor all columns
constexpr const char bindResultFormatCount[] = "bind message has {0} result formats but query has {1} columns";
//---------------------------------------------------------------------------
/// The prepared statement of a name for Bind and Describe
PreparedStatement& findPreparedForProtocol(Session& session, std::string_view name)
// Raises 26000 for an unknown name
{
    PreparedStatement* prepared = session.findPreparedStatement(name);
    if (!prepared || !prepared->statement) throw RuntimeException(sqlstate::InvalidSqlStatementName, formatText(sourceMessage(queryExecutorSource, "prepared statement \"{0}\" does not exist"), name));
    return *prepared;
}
//---------------------------------------------------------------------------
/// The query whose rows a statement sends, null when it sends none; an
/// EXECUTE sends the rows of its prepared statement
QueryStatement* rowsQueryOf(Statement& statement)
// Only queries of category 1 that return rows
{
    Statement* described = &statement;
    if (statement.getKind() == statementkind::Execute)
        if (PreparedStatement* prepared = static_cast<ExecuteStatement&>(statement).findPrepared(); prepared && prepared->statement) described = prepared->statement.get();
    auto* query = dynamic_cast<QueryStatement*>(described);
    return (query && query->getCategory() == 1 && query->returnsRows()) ? query : nullptr;
}
//---------------------------------------------------------------------------
/// Appends what a Describe tells of a statement's result
void appendResultDescription(Statement& statement, ChunkedBuffer& buffer, const TypeWord* binaryTypes = nullptr)
// A query's RowDescription when it returns rows, else NoData. A COPY's rows
// come as CopyData behind its CopyOutResponse, not as DataRows. Rows wider
// than a DataRow may count are refused here as their Execute refuses them
{
    QueryStatement* query = rowsQueryOf(statement);
    if (query && query->getKind() != statementkind::Copy) {
        if (query->output.size() > static_cast<uint64_t>(PgQueryResultCollector::maxColumns)) throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage(queryExecutorSource, "number of columns overflow"));
        writeRowDescriptionMessage(query->output.data(), query->output.size(), buffer, binaryTypes);
    } else {
        writeEmptyMessage(buffer.append(5), 'n');
    }
}
//---------------------------------------------------------------------------
/// Is item index of count items binary? No codes mean text, one code is for all
bool isBinaryFormat(std::span<const int16_t> formats, size_t index, size_t count, const char* countMessage)
// Other numbers of codes raise 08P01 with the count message, other codes 22023
{
    if (formats.size() > 1 && formats.size() != count)
        throw RuntimeException(sqlstate::ProtocolViolation, formatText(sourceMessage(queryExecutorSource, countMessage), static_cast<uint64_t>(formats.size()), static_cast<uint64_t>(count)));
    if (formats.empty()) return false;
    int16_t code = formats.size() == 1 ? formats[0] : formats[index];
    if (code != 0 && code != 1) throw RuntimeException(sqlstate::InvalidParameterValue, formatText(sourceMessage(queryExecutorSource, "unsupported format code: {0}"), static_cast<int64_t>(code)));
    return code == 1;
}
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
    awaitIdle();
}
//---------------------------------------------------------------------------
void QueryExecutor::detach()
// The response and queue are replaced by empty ones, which hold no buffer
{
    discardCopy();
    awaitIdle();
    response = QueryResponse(nullptr, QueryResponse::Mode::ReadyOnly);
    resultQueue = ResultQueue();
    connection.reset();
    allocator = nullptr;
}
//---------------------------------------------------------------------------
void QueryExecutor::rebind(std::weak_ptr<void> newConnection, MemoryPool* newAllocator)
// As constructed, but for the acceptors' identities
{
    connection = std::move(newConnection);
    allocator = newAllocator;
    response = QueryResponse(allocator, QueryResponse::Mode::ReadyOnly);
    clientLeft.store(0);
    queryTarget.includeRowDescription = 1;
    for (ResultAcceptor* acceptor : std::initializer_list<ResultAcceptor*>{&queryTarget, &countingAcceptor, &refusingAcceptor, &copyAcceptor, &copyAcceptor.counting}) {
        acceptor->parameterTypes = nullptr;
        acceptor->parameterCount = 0;
        acceptor->parameterBuffer = nullptr;
    }
}
//---------------------------------------------------------------------------
void QueryExecutor::awaitIdle()
// The job lock is free once the job is gone
{
    jobLock.acquire();
    jobLock.release();
}
//---------------------------------------------------------------------------
AnalyzedStatement QueryExecutor::parseAndAnalyze(Session& session, std::string_view text)
// Parse, analysis and optimisation on the statement road, with default optimizer options
{
    OptimizerOptions options;
    return analyzeStatementText(session, options, text);
}
//---------------------------------------------------------------------------
QueryJob& QueryExecutor::createJob(Session& session, ResultSender send, DoneCallback done, ErrorCallback error)
// In the calling thread's transaction, which every handler of the job enters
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
    return *job;
}
//---------------------------------------------------------------------------
void QueryExecutor::scheduleJob(QueryJob& job)
// Nothing of the statement has run when this returns
{
    if (job.perfFlag) job.startPerf();
    scheduleTaskGroup(job);
}
//---------------------------------------------------------------------------
void QueryExecutor::executeSimpleQuery(Session& session, std::string_view text, ResultSender send, DoneCallback done, ErrorCallback error)
// Builds and schedules the job; nothing of the statement runs here
{
    QueryJob& job = createJob(session, std::move(send), std::move(done), std::move(error));
    job.addSimpleQuery(std::string(text));
    scheduleJob(job);
}
//---------------------------------------------------------------------------
void QueryExecutor::prepare(Session& session, std::string_view name, boost::container::small_vector<TypeWord, 8> parameterTypes, boost::container::small_vector<int32_t, 8> declaredOids, std::string_view text, DoneCallback done, ErrorCallback error)
// A job without a sender. The text is copied: the statement built from it
// lives on in the session, beyond the message
{
    QueryJob& job = createJob(session, ResultSender(), std::move(done), std::move(error));
    job.addPrepare(std::string(name), std::string(text), std::move(parameterTypes), std::move(declaredOids));
    scheduleJob(job);
}
//---------------------------------------------------------------------------
std::unique_ptr<PrepareStatement> QueryExecutor::parsePrepare(Session& session, std::string name, std::string_view text, std::span<const TypeWord> parameterTypes, std::span<const int32_t> declaredOids)
// The analysis starts from the client's types and infers the rest, unless
// the statement cache has the text's statement for these types; the text
// goes with the statement, which is analysed again when the settings it
// folded change. Numeric OIDs are left to inference first, so that the
// scale of a numeric use survives; the text is then analysed again with
// those parameters typed as numbers, which an integer use would refuse
// to take with a fraction. Where that second analysis fails, the first stands.
{
    bool declaresNumeric = std::find(declaredOids.begin(), declaredOids.end(), pgoid::Numeric) != declaredOids.end();
    if (!declaresNumeric) return prepareParsedText(session, std::move(name), text, parameterTypes);
    boost::container::small_vector<TypeWord, 8> numericTypes(parameterTypes.begin(), parameterTypes.end());
    std::unique_ptr<PrepareStatement> inferred;
    try {
        inferred = prepareParsedText(session, name, text, parameterTypes);
    } catch (const RuntimeException& error) {
        // A parameter used nowhere that types it is a number as declared
        if (error.getCode() != sqlstate::IndeterminateDatatype) throw;
    }
    for (size_t index = 0; index < declaredOids.size() && index < numericTypes.size(); ++index)
        if (declaredOids[index] == pgoid::Numeric) numericTypes[index] = declaredNumericParameterType(inferred ? inferred->parameterTypes[index] : numericTypes[index]);
    if (inferred && std::equal(numericTypes.begin(), numericTypes.end(), inferred->parameterTypes.begin())) return inferred;
    if (!inferred) return prepareParsedText(session, std::move(name), text, numericTypes);
    try {
        return prepareParsedText(session, std::move(name), text, numericTypes);
    } catch (const RuntimeException& error) {
        if (!error.sqlState().starts_with("42")) throw;
        return inferred;
    }
}
//---------------------------------------------------------------------------
void QueryExecutor::bind(Session& session, std::string_view portalName, std::string_view statementName, std::span<const BindValue> values, std::span<const int16_t> parameterFormats, std::span<const int16_t> resultFormats)
// Every value is parsed before anything is stored
{
    if (!portalName.empty() && session.findPortal(portalName)) throw RuntimeException(sqlstate::DuplicateCursor, formatText(sourceMessage(queryExecutorSource, "portal \"{0}\" already exists"), portalName));
    PreparedStatement& prepared = findPreparedForProtocol(session, statementName);
    auto& types = prepared.parameterTypes;
    if (values.size() < types.size())
        throw RuntimeException(sqlstate::ProtocolViolation, formatText(sourceMessage(queryExecutorSource, "wrong number of parameters for prepared preparedStatement \"{0}\", which requires {1}"), statementName, static_cast<uint64_t>(types.size())));
    Portal portal;
    portal.statementName = statementName;
    portal.statement = prepared.statement.get();
    portal.values.reserve(types.size());
    // The codes are checked even when every value is NULL
    isBinaryFormat(parameterFormats, 0, values.size(), bindParameterFormatCount);
    for (size_t index = 0; index < types.size(); ++index) {
        TypeWord type = types[index];
        if (values[index]) {
            // An array of unknown elements (a parameter declared as anyarray
            // and never typed by its use) has no element text to keep
            if (typeword::isArray(type) && typeword::id(type) == static_cast<uint8_t>(SqlTypeId::Unknown))
                throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(queryExecutorSource, "cannot accept a value of type anyarray"));
            std::string_view bytes = *values[index];
            if (isBinaryFormat(parameterFormats, index, values.size(), bindParameterFormatCount)) {
                portal.values.push_back(decodePgBinaryParameter(bytes, type, index < prepared.declaredOids.size() ? prepared.declaredOids[index] : 0));
            } else {
                // A value in text format is client text of any type
                checkUtf8(bytes.data(), bytes.data() + bytes.size());
                portal.values.push_back(Value::fromText(bytes.data(), bytes.size(), type));
            }
        } else {
            if (!typeword::isNullable(type)) throw RuntimeException(sqlstate::NotNullViolation, sourceMessage(queryExecutorSource, "null value violates not-null constraint"));
            portal.values.push_back(Value::makeNull(type));
        }
    }
    if (QueryStatement* query = rowsQueryOf(*portal.statement)) {
        bool anyBinary = false;
        boost::container::small_vector<TypeWord, 8> binaryTypes;
        for (size_t index = 0; index < query->output.size(); ++index) {
            TypeWord type = 0;
            if (isBinaryFormat(resultFormats, index, query->output.size(), bindResultFormatCount)) {
                type = query->output[index].expression->getType();
                checkPgBinaryFormat(type);
                anyBinary = true;
            }
            binaryTypes.push_back(type);
        }
        if (anyBinary) portal.binaryResultTypes = std::move(binaryTypes);
    }
    portal.bindParameters(types.data());
    prepared.portalNames.emplace_back(portalName);
    session.addPortal(portalName, std::move(portal));
}
//---------------------------------------------------------------------------
ChunkedBuffer QueryExecutor::describeStatement(Session& session, std::string_view name)
// The parameter OIDs in order, then the result. The count is a signed
// Int16, as in Parse and Bind: a PREPARE of more parameters is refused
// rather than described with a wrapped count
{
    PreparedStatement& prepared = findPreparedForProtocol(session, name);
    if (prepared.parameterTypes.size() > 32767) throw RuntimeException(sqlstate::ProgramLimitExceeded, formatText(sourceMessage(queryExecutorSource, "too many parameters: {0}, at most 32767 are supported"), static_cast<uint64_t>(prepared.parameterTypes.size())));
    auto count = static_cast<uint16_t>(prepared.parameterTypes.size());
    boost::container::small_vector<uint32_t, 8> oids;
    for (size_t index = 0; index < prepared.parameterTypes.size(); ++index) {
        int32_t declared = index < prepared.declaredOids.size() ? prepared.declaredOids[index] : 0;
        oids.push_back(static_cast<uint32_t>(parameterOidOf(prepared.parameterTypes[index], declared)));
    }
    ChunkedBuffer buffer(allocator);
    writeParameterDescription(buffer.append(parameterDescriptionSize(count)), oids.data(), count);
    appendResultDescription(*prepared.statement, buffer);
    return buffer;
}
//---------------------------------------------------------------------------
ChunkedBuffer QueryExecutor::describePortal(Session& session, std::string_view name)
// The result of the portal's statement
{
    Portal* portal = session.findPortal(name);
    if (!portal) throw RuntimeException(sqlstate::InvalidCursorName, formatText(sourceMessage(queryExecutorSource, "portal \"{0}\" does not exist"), name));
    ChunkedBuffer buffer(allocator);
    appendResultDescription(*portal->statement, buffer, portal->binaryResultTypes.empty() ? nullptr : portal->binaryResultTypes.data());
    return buffer;
}
//---------------------------------------------------------------------------
std::optional<std::string> QueryExecutor::describeNeedsAnalysis(Session& session, bool statement, std::string_view name)
// Unknown names are left to the describe step, which reports them
{
    Transaction* transaction = currentTransaction();
    if (transaction && transaction->getState() == TransactionState::Aborted) return std::nullopt;
    std::string_view statementName = name;
    if (!statement) {
        Portal* portal = session.findPortal(name);
        if (!portal) return std::nullopt;
        statementName = portal->statementName;
    }
    PreparedStatement* prepared = session.findPreparedStatement(statementName);
    if (!prepared || preparedStatementHolds(session, *prepared)) return std::nullopt;
    return std::string(statementName);
}
//---------------------------------------------------------------------------
void QueryExecutor::analyzeAgain(Session& session, std::string statementName, DoneCallback done, ErrorCallback error)
// A job without a sender
{
    QueryJob& job = createJob(session, ResultSender(), std::move(done), std::move(error));
    job.addAnalyzeAgain(std::move(statementName));
    scheduleJob(job);
}
//---------------------------------------------------------------------------
void QueryExecutor::executePortal(Session& session, std::string_view name, ResultSender send, DoneCallback done, ErrorCallback error)
// The portal is looked up here; the job refers to it while it runs
{
    Portal* portal = session.findPortal(name);
    if (!portal) {
        // Fails a block as a failed statement does
        if (Transaction* transaction = currentTransaction()) {
            transaction->cancel();
            StatementExecution::abortOutsideBracket(*transaction);
        }
        RuntimeException failure(sqlstate::InvalidCursorName, formatText(sourceMessage(queryExecutorSource, "portal \"{0}\" does not exist"), name));
        error(failure);
        return;
    }
    QueryJob& job = createJob(session, std::move(send), std::move(done), std::move(error));
    job.addExecute(*portal);
    scheduleJob(job);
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
            if (Statement* inner = prepare.statementToPrepare()) describeResult(job, *inner);
            job.resultMode = QueryJob::ResultMode::TagOnly;
            return;
        }
        case statementkind::Delete:
        case statementkind::Insert:
        case statementkind::Update:
            // With RETURNING the rows go to the client as a query's do
            if (statement.returnsRows()) break;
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
    resultQueue = ResultQueue(allocator, std::move(sender), [owner] { owner->queueCompleted(); }, &job.transaction->memoryBudget);
}
//---------------------------------------------------------------------------
void QueryExecutor::prepareCopyInput(QueryJob& job, Statement& statement, AnalyzedStatement& owned)
// The load job is made only once the preparation succeeded, so a failure
// leaves the job lock with the query job, which answers and releases it;
// the analysed statement is taken only then, so a retry after a lock's gate
// prepares it again
{
    // Refused before the client is asked for its data
    StatementExecution::checkWritable(*job.transaction, statement);
    // An EXECUTE loads through its prepared statement, whose plan has the insert
    auto* query = dynamic_cast<QueryStatement*>(job.statement);
    auto* insert = (query && query->planRoot && query->planRoot->getKind() == OperatorKind::Insert) ? static_cast<Insert*>(query->planRoot.get()) : nullptr;
    if (!insert) throw RuntimeException(sqlstate::InternalError, sourceMessage(queryExecutorSource, "COPY FROM STDIN without an insert"));
    // CopyInResponse counts the fields of an input row, not the table's
    // columns, in a signed Int16 as CopyOutResponse does
    auto* copy = dynamic_cast<CopyFromStatement*>(job.statement);
    int64_t fields = copy ? copy->fieldCount : static_cast<int64_t>(insert->getValues().size());
    if (fields > 32767) throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage(queryExecutorSource, "number of columns overflow"));
    job.resultMode = QueryJob::ResultMode::CopyInput;
    job.acceptor = &copyAcceptor;
    job.count = fields;
    copyAcceptor.loadJob.reset();
    copyAcceptor.input.start(&job.transaction->memoryBudget);
    // A statement that runs alone locks when its data is there: a bulk load
    // holds the exclusive schema lock, which would stop every other writer
    // for as long as the client takes to send its rows
    if (job.transaction->getState() != TransactionState::Implicit || job.transaction->getSchemaLock().mode() != SchemaLock::None) compileStatement(statement, copyAcceptor);
    auto load = std::make_unique<CopyLoadJob>(this, job.transaction, statement, std::move(owned));
    load->ownsJobLock = job.ownsJobLock;
    job.ownsJobLock = false;
    copyAcceptor.loadJob = std::move(load);
}
//---------------------------------------------------------------------------
void QueryExecutor::copyData(std::string_view data)
// Only collected, as the statement's memory; the load reads it after CopyDone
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
void QueryExecutor::abandonOutput()
// The queue's own mutex orders this with the job installing a new queue; a
// job that has not started its statement yet sees the flag
{
    clientLeft.store(1);
    resultQueue.abandon();
}
//---------------------------------------------------------------------------
void QueryExecutor::runExecution(StatementExecution& execution, Transaction* transaction, TaskGroup& job)
// The flag is read after the start, so a client leaving at any time stops the statement
{
    execution.run(transaction, job);
    if (clientLeft.load()) transaction->cancel();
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
