#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/Operator.hpp"
#include "infra/util/Collation.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include "rts/execution/StatementExecution.hpp"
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
/// The kinds of statements: the index into the command-tag table
namespace statementkind {
inline constexpr uint32_t AlterRole = 0, Begin = 1, Commit = 2, Copy = 3, CreateContinuousView = 4, CreateForeignTable = 5, CreateFunction = 6, CreateIndex = 7, CreateRole = 8, Savepoint = 9, CreateSchema = 10, CreateTable = 11, CreateView = 12, Deallocate = 13, Delete = 14, Drop = 15, Execute = 16, Explain = 17, Insert = 18, Prepare = 19, Release = 20, Rollback = 21, RollbackTo = 22, Select = 23, Set = 24, Show = 25, Update = 26, Vacuum = 27, Visualize = 28;
/// The number of kinds
inline constexpr uint32_t count = 29;
}
/// The command tag of a statement kind ("SELECT", "CREATE TABLE", ...); empty outside the table
std::string_view commandTag(uint32_t kind);
/// The text of CommandComplete: INSERT as "INSERT 0 <count>", SET and SHOW
/// as the tag alone, other kinds with " <count>" when the count is not
/// negative, else the tag alone
std::string commandCompletion(uint32_t kind, int64_t count);
//---------------------------------------------------------------------------
/// A prepared statement, as its executions see it
class Statement {
    public:
    /// Destructor
    virtual ~Statement() = default;

    /// Whether it is transaction control (BEGIN, COMMIT, ROLLBACK and the like)
    virtual bool isTransactionControl() const { return false; }
    /// The statement kind (statementkind::...)
    virtual uint32_t getKind() const { return statementkind::Select; }
    /// The kind whose command tag answers the last execution: getKind, but
    /// for transaction control that ended the transaction otherwise than asked
    virtual uint32_t completionKind() const { return getKind(); }
    /// 1 for query statements (COPY included), 2 for SET, 0 for the others
    virtual uint32_t getCategory() const { return 0; }
    /// Does the statement send rows to the client? By default for SELECT
    virtual bool returnsRows() const { return getKind() == statementkind::Select; }
    /// Does the statement consume client data (COPY ... FROM STDIN)?
    virtual bool readsClientData() const { return false; }
    /// The command name under which a read-only transaction refuses the
    /// statement ("INSERT", "CREATE TABLE"); empty when it changes neither
    /// data nor schema
    virtual std::string_view writeCommandName() const { return {}; }
    /// Does the statement's whole work on the calling worker and returns its
    /// count. Statements whose execution is not built yet raise 0A000 here.
    virtual uint64_t execute(ResultAcceptor& acceptor);
    /// Takes the locks the statement needs and makes it ready to run
    virtual void prepareExecution(ResultAcceptor& /*acceptor*/) {}
    /// Compiles without taking locks, for statements prepared ahead of execution
    virtual void compile(ResultAcceptor& /*acceptor*/) {}
    /// A new execution of the statement: one task by default
    virtual std::unique_ptr<StatementExecution> createExecution(ResultAcceptor& acceptor) { return std::make_unique<StatementTaskExecution>(*this, acceptor); }
    /// Runs the statement in the current transaction from a thread that is
    /// not a scheduler worker and waits for its end; returns its count or
    /// raises its error. Only query statements look at runInline.
    virtual uint64_t executeAndWait(ResultAcceptor& acceptor, bool runInline);
};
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
class QueryStatement : public Statement {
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
    /// The number of executions started; each start increments it first
    uint64_t runCount = 0;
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
    std::string planJsonText();
    /// A statement read from its JSON text; null when the text is no JSON.
    /// A document without a required member raises the reader's error.
    static std::unique_ptr<QueryStatement> readJson(std::string_view text, Catalog* catalog);
    /// Moves the plan out, leaving the statement without one
    OperatorPtr releasePlan();
    /// 1 plus the estimated output of every scan of the plan
    uint64_t estimateScannedTuples();
    /// Runs one optimizer phase over the plan with default options
    void optimizePhase(unsigned phase);
    /// Runs one optimizer phase over the plan with the given options
    void optimizePhase(OptimizerOptions& options, unsigned phase);
    /// Drops the compiled plan
    void dropCompiledPlan();
    /// Makes the statement measure itself (EXPLAIN ANALYZE): the plan is
    /// wrapped in an AnalyzePlan over its JSON text, whose one text column
    /// "plan" replaces the output columns; kind EXPLAIN, returning rows
    void prepareAnalyze(bool verbose);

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

    /// The plan to run in the transaction
    virtual ExecutionPlan& compiledPlan(Transaction* /*transaction*/) { return *plan; }

    protected:
    /// Passes the compiled plan's run gates for a registered transaction
    /// (the writer locks of the relations it writes), before any run starts
    void passRunGates(Transaction& transaction);

    private:
    /// Compiles when there is no plan or it was compiled under the other lock
    /// mode, for another acceptor or against an older catalog
    void compileFor(ResultAcceptor& acceptor, bool exclusive, const volatile uint8_t* canceled);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
