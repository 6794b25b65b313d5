#pragma once
//---------------------------------------------------------------------------
#include "rts/execution/StatementExecution.hpp"
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ExecutionPlan;
class ResultAcceptor;
class Transaction;
//---------------------------------------------------------------------------
/// The kinds of statements: the index into the command-tag table
namespace statementkind {
inline constexpr uint32_t AlterRole = 0, Begin = 1, Commit = 2, Copy = 3, CreateContinuousView = 4, CreateForeignTable = 5, CreateFunction = 6, CreateIndex = 7, CreateRole = 8, Savepoint = 9, CreateSchema = 10, CreateTable = 11, CreateView = 12, Deallocate = 13, Delete = 14, Drop = 15, Execute = 16, Explain = 17, Insert = 18, Prepare = 19, Release = 20, Rollback = 21, RollbackTo = 22, Select = 23, Set = 24, Show = 25, Update = 26, Vacuum = 27, Visualize = 28, Reset = 29;
/// The number of kinds
inline constexpr uint32_t count = 30;
}
/// The command tag of a statement kind ("SELECT", "CREATE TABLE", ...); empty outside the table
std::string_view commandTag(uint32_t kind);
/// The text of CommandComplete: INSERT as "INSERT 0 <count>", SET, RESET and SHOW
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
    /// Did the last execution fail as a refusal that left the transaction as
    /// it was (BEGIN or SAVEPOINT inside a block, which the block survives)?
    /// Every other failure aborts the statement and fails a block.
    virtual bool keptTransactionOnFailure() const { return false; }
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
/// A statement executed as runs of a compiled plan (QueryExecution)
class PlanStatement : public Statement {
    public:
    /// The number of executions started; each start increments it first
    uint64_t runCount = 0;

    /// The plan to run in the transaction
    virtual ExecutionPlan& compiledPlan(Transaction* transaction) = 0;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
