#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/Operator.hpp"
#include "infra/util/Collation.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include "rts/execution/StatementExecution.hpp"
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IURefExpression;
class ResultAcceptor;
class Transaction;
//---------------------------------------------------------------------------
/// The kinds of statements: the index into the command-tag table
namespace statementkind {
inline constexpr uint32_t AlterRole = 0, Begin = 1, Commit = 2, Copy = 3, CreateContinuousView = 4, CreateForeignTable = 5, CreateFunction = 6, CreateIndex = 7, CreateRole = 8, Savepoint = 9, CreateSchema = 10, CreateTable = 11, CreateView = 12, Deallocate = 13, Delete = 14, Drop = 15, Execute = 16, Explain = 17, Insert = 18, Prepare = 19, Release = 20, Rollback = 21, RollbackTo = 22, Select = 23, Set = 24, Show = 25, Update = 26, Vacuum = 27, Visualize = 28;
/// The number of kinds
inline constexpr uint32_t count = 29;
}
/// The command tag of a statement kind ("SELECT", "CREATE TABLE", ...); empty outside the table
std::string_view commandTag(uint32_t kind);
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
    /// 1 for query statements (COPY included), 2 for SET, 0 for the others
    virtual uint32_t getCategory() const { return 0; }
    /// Does the statement send rows to the client? By default for SELECT
    virtual bool returnsRows() const { return getKind() == statementkind::Select; }
    /// Does the statement consume client data (COPY ... FROM STDIN)?
    virtual bool readsClientData() const { return false; }
    /// Runs a statement that needs no compiled plan and returns its count.
    /// Until statement execution exists, the analysed statements raise 0A000 here.
    virtual uint64_t execute(ResultAcceptor& acceptor);
    /// Takes the locks the statement needs and makes it ready to run
    virtual void prepareExecution(ResultAcceptor& /*acceptor*/) {}
    /// Compiles without taking locks, for statements prepared ahead of execution
    virtual void compile(ResultAcceptor& /*acceptor*/) {}
    /// A new execution of the statement: one task by default
    virtual std::unique_ptr<StatementExecution> createExecution(ResultAcceptor& acceptor) { return std::make_unique<StatementTaskExecution>(*this, acceptor); }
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

    /// Constructor; no plan yet
    QueryStatement();
    /// Constructor from an analysed plan and its result columns
    QueryStatement(OperatorPtr planRoot, std::vector<QueryOutputColumn> output, uint32_t kind, bool returnsRows);
    /// Destructor
    ~QueryStatement() override;

    /// The statement as a JSON text: "plan", "output" (name, iu, collate per column), "type", "query"
    std::string planJsonText();
    /// Makes the statement measure itself (EXPLAIN ANALYZE): the plan is
    /// wrapped in an AnalyzePlan over its JSON text, whose one text column
    /// "plan" replaces the output columns; kind EXPLAIN, returning rows
    void prepareAnalyze(bool verbose);

    uint32_t getKind() const override { return kind; }
    uint32_t getCategory() const override { return 1; }
    bool returnsRows() const override { return rowsFlag; }
    uint64_t execute(ResultAcceptor& acceptor) override;

    /// The plan to run in the transaction
    virtual ExecutionPlan& compiledPlan(Transaction* /*transaction*/) { return *plan; }
    std::unique_ptr<StatementExecution> createExecution(ResultAcceptor& acceptor) override { return std::make_unique<QueryExecution>(*this, acceptor); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
