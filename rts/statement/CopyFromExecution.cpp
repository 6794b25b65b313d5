#include "rts/statement/CopyFromExecution.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/statement/CopyFromStatement.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
/// The source path of the messages raised here
constexpr const char copyFromExecutionSource[] = "rts/statement/CopyFromStatement";
}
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
// An earlier run goes first. Index builds need the B-tree's bulk load,
// which does not exist yet: a load that would need one is refused before
// any tuple is written.
{
    auto& copy = static_cast<CopyFromStatement&>(*statement);
    planExecution.reset();
    copy.prepareExecution(*acceptor);
    if (!copy.indexesToBuild(*transaction).empty()) throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(copyFromExecutionSource, "indexes are not supported yet"));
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
