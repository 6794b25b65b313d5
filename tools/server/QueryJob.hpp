#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/TaskGroup.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "tools/server/QueryExecutor.hpp"
#include <boost/container/small_vector.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OffWorkerCall;
struct Portal;
class ResultAcceptor;
class Session;
class Statement;
class StatementExecution;
class Transaction;
//---------------------------------------------------------------------------
/// One request of a connection (a simple query, a Parse or an Execute) as a
/// task group of the scheduler: its first task brings the statement to its
/// start (parses, analyses, describes, prepares), whose steps then run in
/// the group; the group's end answers through one of the callbacks. Deletes
/// itself once it has answered, which releases the executor's job lock.
class QueryJob final : public TaskGroup {
    public:
    /// How the statement is answered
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
    /// The clock of the time points
    using Clock = std::chrono::steady_clock;
    class SimpleQueryTask;
    class PrepareTask;
    class ExecuteTask;
    class AnalyzeAgainTask;

    /// Keeps the connection, its session and transaction alive; empty when it
    /// was gone. The first member: released after the job lock
    std::shared_ptr<void> connection;
    /// Does the job hold the executor's job lock?
    bool ownsJobLock = false;
    /// The transaction of the connection; every handler enters its context
    Transaction* transaction;
    /// The task (SimpleQueryTask, PrepareTask, ExecuteTask or AnalyzeAgainTask); empty until the job is built
    std::unique_ptr<Task> task;
    /// The two-party completion of a row-sending statement: the end of the
    /// group and the end of the result queue each exchange it, and the
    /// second one answers; changed by exchange
    std::atomic<uint8_t> doneFlag{0};
    /// The `perfevent` setting at creation
    bool perfFlag;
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
    Session* session;
    /// The executor
    QueryExecutor* executor;
    /// The execution's result count
    int64_t count = 0;
    /// The statement whose kind names the answer (an EXECUTE's prepared statement); not owned
    Statement* statement = nullptr;
    /// The acceptor chosen by the describe step
    ResultAcceptor* acceptor = nullptr;
    /// The failure being delivered
    std::optional<RuntimeException> error;
    /// The preparation running off the workers, if any; owned by the task
    OffWorkerCall* preparing = nullptr;
    /// The time points of the timings
    Clock::time_point created, parseStart, parseEnd, compileEnd;
    /// Streams result chunks; moved into the result queue of a row-sending statement
    QueryExecutor::ResultSender send;
    /// The success callback
    QueryExecutor::DoneCallback successCallback;
    /// The error callback
    QueryExecutor::ErrorCallback errorCallback;

    /// Constructor; reads the `perfevent` setting
    QueryJob(QueryExecutor* executor, Session* session, Transaction* transaction);
    /// Destructor; the execution before the statement, then the job lock, the connection last
    ~QueryJob() override;

    /// Adds the task of a simple query's text
    void addSimpleQuery(std::string text);
    /// Adds the task of a Parse: prepares the text under the name with the
    /// client's parameter types
    void addPrepare(std::string name, std::string text, boost::container::small_vector<TypeWord, 8> parameterTypes, boost::container::small_vector<int32_t, 8> declaredOids);
    /// Adds the task of an Execute: runs the portal's statement with its values
    void addExecute(Portal& portal);
    /// Adds the task of a Describe whose prepared statement is out of date:
    /// analyses the statement of the name again
    void addAnalyzeAgain(std::string statementName);
    /// Takes the process-wide perf mutex when it is free and starts the counters
    void startPerf();
    /// Adds the execution's tasks to the group, row output held back by the
    /// result queue while the client has not read enough of it
    void startExecution();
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
}
//---------------------------------------------------------------------------
