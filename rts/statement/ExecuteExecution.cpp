#include "rts/statement/ExecuteExecution.hpp"
#include "cts/codegen/algebra/driver/ResultAcceptor.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/statement/ExecuteStatement.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
/// The source path of the messages raised here
constexpr const char executeExecutionSource[] = "rts/statement/ExecuteStatement";
}
//---------------------------------------------------------------------------
ExecuteExecution::ExecuteExecution(ExecuteStatement& statement, ResultAcceptor& acceptor)
    : StatementExecution(statement, acceptor)
// The prepared statement's execution with the same acceptor; a plan
// compiled again binds the prepared types
{
    PreparedStatement& entry = statement.resolve();
    PreparedTypesScope scope(acceptor, entry);
    prepared = entry.statement;
    inner = prepared->createExecution(acceptor);
}
//---------------------------------------------------------------------------
ExecuteExecution::~ExecuteExecution()
// The slot goes before the buffers it points into
{
    clearParameterSlot();
    inner.reset();
    prepared.reset();
}
//---------------------------------------------------------------------------
void ExecuteExecution::clearParameterSlot()
// Only the slot this execution set
{
    if (parameterAcceptor) parameterAcceptor->parameterBuffer = nullptr;
    parameterAcceptor = nullptr;
}
//---------------------------------------------------------------------------
void ExecuteExecution::start(Transaction* transaction, TaskGroup& group)
// A prepared statement replaced since the EXECUTE was analysed may want
// another number of values: refused rather than bound short or long
{
    auto& execute = static_cast<ExecuteStatement&>(*statement);
    PreparedStatement& entry = execute.resolve(false);
    uint32_t count = static_cast<uint32_t>(entry.parameterTypes.size());
    if (count != execute.arguments.size()) throw RuntimeException(sqlstate::SyntaxError, formatText(sourceMessage(executeExecutionSource, "wrong number of parameters for prepared statement \"{0}\", which requires {1}"), execute.name, count));
    if (!execute.argumentsFit(entry)) throw RuntimeException(sqlstate::FeatureNotSupported, formatText(sourceMessage(executeExecutionSource, "prepared statement \"{0}\" was replaced by one of other parameter types"), execute.name));
    clearParameterSlot();
    parametersSet = false;
    if (count) {
        parameters = ParameterValues(entry.parameterTypes.data(), count);
        parameters.set(execute.arguments.data());
        parametersSet = true;
        acceptor->parameterBuffer = parameters.bytes.data();
        parameterAcceptor = acceptor;
    }
    inner->start(transaction, group);
}
//---------------------------------------------------------------------------
uint64_t ExecuteExecution::result()
// Forwarded
{
    return inner->result();
}
//---------------------------------------------------------------------------
void ExecuteExecution::setOutputGate(OutputGate* gate)
// Forwarded
{
    StatementExecution::setOutputGate(gate);
    inner->setOutputGate(gate);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
