#include "rts/execution/StatementExecution.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/execution/Statement.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
/// The source path of the messages raised here
constexpr const char statementExecutionSource[] = "rts/execution/StatementExecution";
}
//---------------------------------------------------------------------------
void StatementExecution::CompletionGroup::done()
// An implicit transaction ends with its statement
{
    transaction->commitIfActive();
}
//---------------------------------------------------------------------------
void StatementExecution::CompletionGroup::onError(const RuntimeException& /*error*/)
// Not rethrown: the flattener hands the error to the caller's group
{
    transaction->abortStatement();
}
//---------------------------------------------------------------------------
StatementExecution::StatementExecution(Statement& statement, ResultAcceptor& acceptor)
    : statement(&statement), acceptor(&acceptor)
// Constructor
{
}
//---------------------------------------------------------------------------
StatementExecution::~StatementExecution()
// The engaged members go with the object
{
}
//---------------------------------------------------------------------------
void StatementExecution::setOutputGate(OutputGate* gate)
// Kept for start
{
    outputGate = gate;
}
//---------------------------------------------------------------------------
void StatementExecution::run(Transaction* transaction, TaskGroup& callerGroup)
// Transaction control runs straight in the caller's group
{
    if (statement->isTransactionControl()) {
        start(transaction, callerGroup);
        return;
    }
    flattener.reset();
    completionGroup.reset();
    completionGroup.emplace(transaction);
    transaction->startStatement();
    checkWritable(*transaction, *statement);
    uint32_t kind = statement->getKind();
    if (kind != statementkind::Set && kind != statementkind::Show) transaction->markQueried();
    start(transaction, *completionGroup);
    flattener.emplace(*completionGroup);
    flattener->add(callerGroup);
}
//---------------------------------------------------------------------------
void StatementExecution::checkWritable(const Transaction& transaction, const Statement& statement)
// The statement names itself as the refused command. A log that cannot
// take more refuses every writing statement; reads go on.
{
    std::string_view name = statement.writeCommandName();
    if (name.empty()) return;
    if (WriteAheadLog* log = transaction.getLog()) log->checkWritable();
    if (transaction.isReadOnly()) throw RuntimeException(sqlstate::ReadOnlySqlTransaction, formatText(sourceMessage(statementExecutionSource, "cannot execute {0} in a read-only transaction"), name));
}
//---------------------------------------------------------------------------
void StatementExecution::abortOutsideBracket(Transaction& transaction)
// A transaction that is idle or aborted already is left as it is; so is
// one that failed transaction control ended
{
    try {
        transaction.abortStatement();
    } catch (const RuntimeException&) {
        // The statement's own error is the answer
    }
}
//---------------------------------------------------------------------------
StatementTaskExecution::ExecuteTask::ExecuteTask(StatementTaskExecution& owner, Transaction* transaction)
    : Task(transaction), owner(owner)
// Constructor
{
}
//---------------------------------------------------------------------------
void StatementTaskExecution::ExecuteTask::body()
// Keeps the count of the statement's result
{
    owner.count = owner.statement->execute(*owner.acceptor);
}
//---------------------------------------------------------------------------
StatementTaskExecution::StatementTaskExecution(Statement& statement, ResultAcceptor& acceptor)
    : StatementExecution(statement, acceptor)
// Constructor
{
}
//---------------------------------------------------------------------------
void StatementTaskExecution::start(Transaction* transaction, TaskGroup& group)
// The task runs on the thread that reaches it
{
    task.reset();
    task.emplace(*this, transaction);
    task->alwaysInline = 1;
    group.addTask(*task);
}
//---------------------------------------------------------------------------
uint64_t StatementTaskExecution::result()
// The stored count
{
    return count;
}
//---------------------------------------------------------------------------
QueryExecution::QueryExecution(PlanStatement& statement, ResultAcceptor& acceptor)
    : StatementExecution(statement, acceptor)
// Constructor
{
}
//---------------------------------------------------------------------------
void QueryExecution::start(Transaction* transaction, TaskGroup& group)
// The statement's run count after this start is the run number
{
    auto& query = static_cast<PlanStatement&>(*statement);
    ExecutionPlan& plan = query.compiledPlan(transaction);
    uint64_t runNumber = ++query.runCount;
    planExecution.reset();
    planExecution.emplace(plan, runNumber);
    planExecution->setOutputGate(outputGate);
    planExecution->start(group, transaction, 1);
}
//---------------------------------------------------------------------------
uint64_t QueryExecution::result()
// The result count of a completed run, else 0
{
    return planExecution ? planExecution->result().value_or(0) : 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
