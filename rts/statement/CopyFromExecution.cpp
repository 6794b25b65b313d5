#include "rts/statement/CopyFromExecution.hpp"
#include "rts/statement/CopyFromStatement.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
CopyFromExecution::CopyFromExecution(CopyFromStatement& statement, ResultAcceptor& acceptor)
    : StatementExecution(statement, acceptor)
// Constructor
{
}
//---------------------------------------------------------------------------
CopyFromExecution::~CopyFromExecution() = default;
//---------------------------------------------------------------------------
void CopyFromExecution::start(Transaction* transaction, TaskGroup& group)
// An earlier run goes first. The indexes left for a build get no run-time
// mark yet, so the load's inserts maintain them tuple by tuple.
{
    auto& copy = static_cast<CopyFromStatement&>(*statement);
    planExecution.reset();
    copy.prepareExecution(*acceptor);
    ExecutionPlan& plan = copy.compiledPlan(transaction);
    uint64_t runNumber = ++copy.runCount;
    planExecution.emplace(plan, runNumber);
    planExecution->start(group, transaction, 1);
}
//---------------------------------------------------------------------------
uint64_t CopyFromExecution::result()
// The plan run's count once finished
{
    return planExecution ? planExecution->result().value_or(0) : 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
