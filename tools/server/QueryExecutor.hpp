#pragma once
//---------------------------------------------------------------------------
#include "infra/osdep/HandoverLock.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "tools/server/Callback.hpp"
#include "tools/server/CopyAcceptor.hpp"
#include "tools/server/QueryResponse.hpp"
#include "tools/server/QueryTarget.hpp"
#include "tools/server/ResultQueue.hpp"
#include <boost/container/small_vector.hpp>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class MemoryPool;
class PrepareStatement;
class QueryJob;
class RuntimeException;
class Session;
class Statement;
class StatementExecution;
class TaskGroup;
class Transaction;
struct AnalyzedStatement;
//---------------------------------------------------------------------------
/// Runs the statements of one connection on the scheduler's workers. Each
/// simple query, Parse and Execute becomes a query job that brings its
/// statement to its start (a Parse runs a PREPARE of the text), chooses the
/// result mode and acceptor by statement kind, and answers through exactly
/// one of two callbacks, on a worker or on the thread that wrote the last
/// result chunk. The jobs of one executor never overlap: each holds the job
/// lock from its creation to its destruction. Bind and Describe work on the
/// session's prepared statements and portals synchronously, on the
/// connection's thread between jobs.
class QueryExecutor {
    friend class QueryJob;
    friend class CopyLoadJob;

    public:
    /// Streams a result chunk to the client; the completion is invoked once it is written
    using ResultSender = ResultQueue::WriteCallback;
    /// One parameter value of a Bind: its text, absent for NULL
    using BindValue = std::optional<std::string_view>;
    /// Receives the answer of a statement that succeeded
    using DoneCallback = Callback<void(QueryResponse response)>;
    /// Receives the error of a statement that failed
    using ErrorCallback = Callback<void(const RuntimeException& error)>;

    private:
    /// The connection that owns the executor; jobs keep it alive while they run
    std::weak_ptr<void> connection;
    /// The pool of every answer's buffers (the connection's response pool)
    MemoryPool* allocator;
    /// The answer under construction; replaced at the start of every job
    QueryResponse response;
    /// The output channel of the statement that sends rows; replaced when one is described
    ResultQueue resultQueue;
    /// The acceptor of statements that send rows
    QueryTarget queryTarget;
    /// The acceptor of statements answered by a count
    CountingResultAcceptor countingAcceptor;
    /// The acceptor of statements without result tuples
    RefusingResultAcceptor refusingAcceptor;
    /// The acceptor of COPY TO STDOUT and FROM STDIN, with the COPY input and the waiting load
    CopyAcceptor copyAcceptor;
    /// Held by each job for its whole life; released by whichever thread
    /// destroys the job, without a system call when nobody waits
    HandoverLock jobLock;
    /// Set once the client is gone; read by the jobs
    std::atomic<uint8_t> clientLeft{0};

    /// Sets the job's result mode and acceptor by the statement's kind and,
    /// for statements that send rows, installs a new result queue
    void describeResult(QueryJob& job, Statement& statement);
    /// A new job holding the job lock (blocks while the previous job exists),
    /// with the callbacks and a fresh response
    QueryJob& createJob(Session& session, ResultSender send, DoneCallback done, ErrorCallback error);
    /// Starts the perf counters when asked and schedules the job
    static void scheduleJob(QueryJob& job);
    /// Rows mode with the acceptor and a new result queue
    void rowsThroughQueue(QueryJob& job, ResultAcceptor* acceptor);
    /// COPY FROM STDIN in the query job: prepares the loading statement and
    /// parks its load job, which takes over the job lock, until CopyDone.
    /// The load runs the statement; owned holds it for a simple query and
    /// is empty for a portal's statement, which its prepared statement owns
    void prepareCopyInput(QueryJob& job, Statement& statement, AnalyzedStatement& owned);
    /// Adds the execution's tasks to the job's group. Starting the statement's
    /// transaction clears its interrupt flag: when the client has left
    /// meanwhile, the flag is set again
    void runExecution(StatementExecution& execution, Transaction* transaction, TaskGroup& job);

    public:
    /// Constructor; the connection as a shared handle of any type
    QueryExecutor(std::weak_ptr<void> connection, MemoryPool* allocator);
    /// Destructor; a job must not be running; a waiting load is discarded
    ~QueryExecutor();
    QueryExecutor(const QueryExecutor&) = delete;
    QueryExecutor& operator=(const QueryExecutor&) = delete;

    /// Ends the executor's work for its connection before a later one takes
    /// it over: a waiting load is discarded, a running job awaited, and
    /// nothing of the connection's buffers is held afterwards
    void detach();
    /// Serves another connection (the executor was detached): its buffers
    /// come from the given pool, its acceptors keep their addresses
    void rebind(std::weak_ptr<void> newConnection, MemoryPool* newAllocator);

    /// Runs the one statement of a simple Query asynchronously, in the
    /// session and the calling thread's current transaction: rows stream
    /// through send, the answer comes through done or error. Blocks while
    /// the previous job of this executor still exists.
    void executeSimpleQuery(Session& session, std::string_view text, ResultSender send, DoneCallback done, ErrorCallback error);
    /// The statement of a text holding exactly one, analysed in the session
    static AnalyzedStatement parseAndAnalyze(Session& session, std::string_view text);

    /// Parse: prepares the one statement of the text under the name, its
    /// parameters $1 .. $n starting with the client's types (unknown ones are
    /// inferred), asynchronously like a simple query; no rows are sent.
    /// Blocks while the previous job of this executor still exists.
    /// declaredOids are the client's OIDs, one per type (or none).
    void prepare(Session& session, std::string_view name, boost::container::small_vector<TypeWord, 8> parameterTypes, boost::container::small_vector<int32_t, 8> declaredOids, std::string_view text, DoneCallback done, ErrorCallback error);
    /// The PREPARE statement of a Parse: the text's one statement analysed
    /// with the given parameter types, and the types of all its parameters;
    /// the statement compiled before when the session's statement cache has
    /// the text for these types. A parameter declared numeric is a number
    /// whatever its use infers: the default numeric type, or the inferred
    /// numeric type's scale where that is larger
    static std::unique_ptr<PrepareStatement> parsePrepare(Session& session, std::string name, std::string_view text, std::span<const TypeWord> parameterTypes, std::span<const int32_t> declaredOids = {});
    /// Bind: parses the values by the prepared statement's parameter types
    /// into a portal of the session, replacing one of the same name (the
    /// unnamed portal only; a taken name raises 42P03). The format codes
    /// (none: all text, one: for all, else one each; 0 text, 1 binary) say
    /// how the values come and how the result columns go. Raises and stores
    /// nothing on any failure. Values beyond the parameters are ignored.
    void bind(Session& session, std::string_view portalName, std::string_view statementName, std::span<const BindValue> values, std::span<const int16_t> parameterFormats = {}, std::span<const int16_t> resultFormats = {});
    /// Describe of a prepared statement: ParameterDescription, then
    /// RowDescription or NoData, in a buffer on the executor's pool
    ChunkedBuffer describeStatement(Session& session, std::string_view name);
    /// Describe of a portal: RowDescription or NoData
    ChunkedBuffer describePortal(Session& session, std::string_view name);
    /// The name of the prepared statement that a Describe (of a statement,
    /// or of a portal bound to one) must analyse again before it answers,
    /// as the settings it folded or the catalog changed since; none when
    /// its description holds, and in an aborted block, which runs nothing
    std::optional<std::string> describeNeedsAnalysis(Session& session, bool statement, std::string_view name);
    /// Analyses the prepared statement of the name again on a worker
    /// (refreshPreparedStatement), which updates its portals too, and
    /// answers through done or error. Blocks while the previous job of this
    /// executor still exists
    void analyzeAgain(Session& session, std::string statementName, DoneCallback done, ErrorCallback error);
    /// Execute: runs the portal's statement to completion asynchronously; its
    /// rows stream through send without a RowDescription. An unknown portal
    /// is answered at once through error (34000), with the interrupt flag of
    /// the current transaction set, and nothing is scheduled.
    void executePortal(Session& session, std::string_view name, ResultSender send, DoneCallback done, ErrorCallback error);

    /// Waits until the previous job is destroyed: a job answers before it
    /// lets go of its execution, which may still refer to its statement
    void awaitIdle();
    /// Appends a CopyData payload to the COPY input; raises 53200, keeping
    /// nothing of it, when the input would pass the statement's memory limit
    void copyData(std::string_view data);
    /// CopyDone: schedules the waiting load, which answers through done or error
    void copyDone(DoneCallback done, ErrorCallback error);
    /// CopyFail or the connection's end: frees the COPY input and deletes
    /// the waiting load unrun, which aborts its statement and releases the job lock
    void discardCopy();
    /// The client is gone: the running statement's output is dropped and no
    /// more of it is taken; the statement itself stops through its
    /// transaction's interrupt flag. Callable from the connection's thread
    /// at any time
    void abandonOutput();

    /// The pool of the answers
    MemoryPool* getAllocator() const { return allocator; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
