#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/backend/CompilationMode.hpp"
#include "rts/runtime/TypeWord.hpp"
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
/// The one statement of an SQL text as the analysis built it
struct AnalyzedText {
    /// The statement
    std::unique_ptr<Statement> statement;
    /// The types of the parameters $1 .. $n the statement uses, each known;
    /// filled only by an analysis with given parameter types
    std::vector<TypeWord> parameterTypes;

    /// Constructor
    AnalyzedText();
    /// Destructor
    ~AnalyzedText();
    AnalyzedText(AnalyzedText&&) noexcept;
    AnalyzedText& operator=(AnalyzedText&&) noexcept;
};
//---------------------------------------------------------------------------
/// The engine's one road from SQL text to results: parses one statement,
/// analyses it (which optimises a query's plan), compiles a query through
/// its prepareExecution and runs the statement on the scheduler in the
/// transaction's statement bracket (an implicit transaction commits after a
/// success and rolls back after a failure; a failure aborts a block).
/// Statements other than queries run through Statement::execute with the
/// same acceptor. Errors of any phase raise their RuntimeException with
/// its SQLSTATE; those before the bracket (parse, analysis, compilation,
/// EXECUTE's lookup) abort the statement as the bracket does. Runs on a
/// thread that is not a scheduler worker.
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

    /// Parses the text, which must hold exactly one statement ("single query
    /// required", 0A000), and analyses it in the current transaction with the
    /// session's settings: the road every SQL text takes to its statement
    static AnalyzedText analyze(Session& session, OptimizerOptions& options, std::string_view text);
    /// analyze with the parameters $1 .. $n starting with the given types
    /// (unknown ones are inferred); a parameter whose type stays unknown
    /// raises 42P18
    static AnalyzedText analyze(Session& session, OptimizerOptions& options, std::string_view text, std::span<const TypeWord> parameterTypes);
    /// analyze with the runner's session and options in its transaction
    AnalyzedText analyze(std::string_view text);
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
