#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/backend/CompilationMode.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/statement/StatementRoad.hpp"
#include "rts/statement/TextResultAcceptor.hpp"
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ResultAcceptor;
class Session;
class Statement;
class Transaction;
//---------------------------------------------------------------------------
/// Runs SQL texts in a transaction, synchronously, along the statement road
/// (StatementRoad.hpp): parses one statement, analyses and optimises it,
/// compiles it and runs it on the scheduler in the transaction's statement
/// bracket (an implicit transaction commits after a success and rolls back
/// after a failure; a failure aborts a block). Errors of any step raise
/// their RuntimeException with its SQLSTATE; those before the bracket
/// (parse, analysis, compilation, EXECUTE's lookup) abort the statement as
/// the bracket does. Runs on a thread that is not a scheduler worker.
class QueryRunner {
    /// The transaction the statements run in; not owned
    Transaction* transaction;
    /// The session of the transaction, or the own one
    Session* session;
    /// The own session of a transaction without one
    std::unique_ptr<Session> ownSession;

    public:
    /// Scheduler workers of the runs: 0 keeps the `parallel` setting, else
    /// the process-wide setting takes this value during each run
    uint32_t parallelism = 0;
    /// The compilation mode of query() (acceptors given to run bring their own)
    CompilationMode compilationMode = CompilationMode::Auto;
    /// The optimizer options of the analysis
    OptimizerOptions optimizerOptions;

    /// Constructor; runs in the transaction and its session (an own session
    /// when the transaction has none)
    explicit QueryRunner(Transaction& transaction);
    /// Destructor
    ~QueryRunner();
    QueryRunner(const QueryRunner&) = delete;
    QueryRunner& operator=(const QueryRunner&) = delete;

    /// The session whose settings the analysis uses
    Session& getSession() const { return *session; }

    /// analyzeStatementText with the runner's session and options in its transaction
    AnalyzedStatement analyze(std::string_view text);
    /// Runs an analysed statement on the scheduler's road, which commits an
    /// implicit transaction, with its results going to the acceptor;
    /// returns the result count
    uint64_t execute(Statement& statement, ResultAcceptor& acceptor);
    /// Runs the one statement of the text with its results going to the
    /// acceptor; returns the result count
    uint64_t run(std::string_view text, ResultAcceptor& acceptor);
    /// Runs the one statement of the text and collects its result as text
    QueryResult query(std::string_view text);

    private:
    /// Runs the text; describes the statement into result when given
    uint64_t runText(std::string_view text, ResultAcceptor& acceptor, QueryResult* result);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
