#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/Operator.hpp"
#include "infra/util/Collation.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include "rts/execution/Statement.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Catalog;
class IURefExpression;
class PlanWriter;
class ResultAcceptor;
class Transaction;
struct OptimizerOptions;
//---------------------------------------------------------------------------
/// One result column of a query statement
struct QueryOutputColumn {
    /// The column name
    std::string name;
    /// The reference to the column's IU
    std::unique_ptr<IURefExpression> expression;
    /// The column's collation; all zero for none or a conflict
    Collation collation{};

    /// Constructor
    QueryOutputColumn(std::string name, std::unique_ptr<IURefExpression> expression, const Collation& collation);
    /// Destructor
    ~QueryOutputColumn();
    QueryOutputColumn(QueryOutputColumn&&) noexcept;
    QueryOutputColumn& operator=(QueryOutputColumn&&) noexcept;
};
//---------------------------------------------------------------------------
/// A statement with a plan: analysed into an algebra plan with its result
/// columns, executed as a run of the compiled plan
class QueryStatement : public PlanStatement {
    public:
    /// The algebra plan
    OperatorPtr planRoot;
    /// The result columns
    std::vector<QueryOutputColumn> output;
    /// The statement kind (SELECT, INSERT, COPY, EXPLAIN, ...)
    uint32_t kind = statementkind::Select;
    /// Does the statement answer rows?
    bool rowsFlag = true;
    /// The compiled plan
    std::unique_ptr<ExecutionPlan> plan;
    /// The schema lock the plan needs: 0 it only reads, 1 it modifies
    /// tables, 2 it modifies tables from a large input
    uint32_t lockLevel = 0;
    /// The parameter types published in the acceptor of the last compilation
    /// that had some (a PREPARE's); a compilation for an acceptor without
    /// them (an EXECUTE's, one under another lock mode) compiles with these
    std::vector<TypeWord> parameterTypes;
    /// The database's catalog version the plan was compiled against; 0 when
    /// compiled outside a transaction
    uint64_t compiledCatalogVersion = 0;

    /// Constructor; no plan yet
    QueryStatement();
    /// Constructor from an analysed plan and its result columns; the lock
    /// level comes from the plan
    QueryStatement(OperatorPtr planRoot, std::vector<QueryOutputColumn> output, uint32_t kind, bool returnsRows);
    /// Destructor
    ~QueryStatement() override;

    /// Writes the statement as JSON: "plan", "output" (name, iu, collate per column), "type", "query"
    void writeJson(PlanWriter& writer);
    /// The statement's JSON as a text
    std::string toJsonText();
    /// A statement read from its JSON text; null when the text is no JSON.
    /// A document without a required member raises the reader's error.
    static std::unique_ptr<QueryStatement> readJson(std::string_view text, Catalog* catalog);
    /// Moves the plan out, leaving the statement without one
    OperatorPtr releasePlan();
    /// 1 plus the estimated output of every scan of the plan
    uint64_t estimateScannedTuples();
    /// Runs one optimizer phase over the plan with default options
    void optimizePhase(OptimizerPhase phase);
    /// Runs one optimizer phase over the plan with the given options
    void optimizePhase(OptimizerOptions& options, OptimizerPhase phase);
    /// Drops the compiled plan
    void dropCompiledPlan();
    /// Makes the statement measure itself (EXPLAIN ANALYZE): the plan is
    /// wrapped in an AnalyzePlan over its JSON text, whose one text column
    /// "plan" replaces the output columns; kind EXPLAIN, returning rows
    void wrapForAnalyze(bool verbose);

    uint32_t getKind() const override { return kind; }
    uint32_t getCategory() const override { return 1; }
    bool returnsRows() const override { return rowsFlag; }
    /// The tag of the kind when the plan modifies tables
    std::string_view writeCommandName() const override;
    uint64_t execute(ResultAcceptor& acceptor) override;

    /// Takes the schema lock the plan needs (none for reading, the exclusive
    /// one for a large single-statement modification, else the shared one)
    /// and compiles unless the plan was compiled under the same lock mode
    void prepareExecution(ResultAcceptor& acceptor) override;
    /// Compiles without locking, as if exclusive for lock level 2
    void compile(ResultAcceptor& acceptor) override;
    /// Prepares, then a run of the compiled plan
    std::unique_ptr<StatementExecution> createExecution(ResultAcceptor& acceptor) override;
    /// Runs on the calling thread when asked or when the compiled plan is
    /// serial, else through the scheduler. The inline road neither commits
    /// nor aborts the transaction.
    uint64_t executeAndWait(ResultAcceptor& acceptor, bool runInline) override;

    ExecutionPlan& compiledPlan(Transaction* /*transaction*/) override { return *plan; }

    protected:
    /// Passes the compiled plan's run gates for a registered transaction
    /// (the writer locks of the relations it writes), before any run starts
    void passRunGates(Transaction& transaction);

    private:
    /// Compiles through the registered compiler; XX000 when none is registered
    void compileFor(ResultAcceptor& acceptor, bool exclusive, const volatile uint8_t* canceled);
};
//---------------------------------------------------------------------------
/// Compiles a query statement's plan for an acceptor when there is no plan
/// or it was compiled under the other lock mode, for another acceptor or
/// against an older catalog. Code generation implements it and registers it
/// at start-up (installQueryCompilation), before any statement compiles.
using QueryCompiler = void (*)(QueryStatement& statement, ResultAcceptor& acceptor, bool exclusive, const volatile uint8_t* canceled);
/// Installs the compiler of query statements; returns the one it replaces
QueryCompiler registerQueryCompiler(QueryCompiler compiler);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
