#pragma once
//---------------------------------------------------------------------------
#include "rts/execution/ExecutionPlan.hpp"
#include "rts/execution/StatementExecution.hpp"
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Transaction;
//---------------------------------------------------------------------------
/// What a statement that runs without a compiled plan reports
struct StatementResult {
    /// The statement's count
    uint64_t count = 0;
};
//---------------------------------------------------------------------------
/// A prepared statement, as its executions see it
class Statement {
    public:
    /// Destructor
    virtual ~Statement() = default;

    /// Whether it is transaction control (BEGIN, COMMIT, ROLLBACK and the like)
    virtual bool isTransactionControl() const { return false; }
    /// Runs a statement that needs no compiled plan
    virtual StatementResult execute(void* executionContext) = 0;
    /// A new execution of the statement: one task by default
    virtual std::unique_ptr<StatementExecution> createExecution(void* executionContext) { return std::make_unique<StatementTaskExecution>(*this, executionContext); }
};
//---------------------------------------------------------------------------
/// A statement with a compiled plan, executed as a run of that plan
class QueryStatement : public Statement {
    public:
    /// The compiled plan
    std::unique_ptr<ExecutionPlan> plan;
    /// The number of executions started; each start increments it first
    uint64_t runCount = 0;

    /// The plan to run in the transaction
    virtual ExecutionPlan& compiledPlan(Transaction* /*transaction*/) { return *plan; }
    std::unique_ptr<StatementExecution> createExecution(void* executionContext) override { return std::make_unique<QueryExecution>(*this, executionContext); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
