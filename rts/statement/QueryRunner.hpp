#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/CompilationMode.hpp"
#include "cts/optimizer/OptimizerOptions.hpp"
#include "rts/statement/TextResultAcceptor.hpp"
#include <cstdint>
#include <memory>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ParseArena;
class ResultAcceptor;
class SemanticAnalysis;
class Session;
class Statement;
class Transaction;
//---------------------------------------------------------------------------
/// A statement analysed by the runner together with its parse trees and
/// analysis context (which no longer holds the catalog)
struct RunnableStatement {
    /// The parse trees
    std::unique_ptr<ParseArena> arena;
    /// The analysis context
    std::unique_ptr<SemanticAnalysis> analysis;
    /// The statement
    std::unique_ptr<Statement> statement;

    /// Constructor
    RunnableStatement();
    /// Destructor; the statement goes first
    ~RunnableStatement();
    RunnableStatement(RunnableStatement&&) noexcept;
    RunnableStatement& operator=(RunnableStatement&&) noexcept;
};
//---------------------------------------------------------------------------
/// The engine's one road from SQL text to results: parses one statement,
/// analyses it (which optimises a query's plan), compiles a query through
/// its prepareExecution and runs the statement on the scheduler in the
/// transaction's statement bracket (an implicit transaction commits after a
/// success and rolls back after a failure; a failure aborts a block).
/// Statements other than queries run through Statement::execute with the
/// same acceptor. Errors of any phase raise their RuntimeException with
/// its SQLSTATE. Runs on a thread that is not a scheduler worker.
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

    /// Parses and analyses the one statement of the text (42601 for none or
    /// several); starts the statement in the transaction unless it is
    /// transaction control
    RunnableStatement analyze(std::string_view text);
    /// Runs an analysed statement on the scheduler in the transaction's
    /// statement bracket with its results going to the acceptor; returns the
    /// result count
    uint64_t execute(Statement& statement, ResultAcceptor& acceptor);
    /// Analyses and executes the one statement of the text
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
