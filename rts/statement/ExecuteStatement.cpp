#include "rts/statement/ExecuteStatement.hpp"
#include "cts/codegen/algebra/ResultAcceptor.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/statement/ExecuteExecution.hpp"
#include "rts/transaction/Transaction.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
/// The source path of the messages raised here
constexpr const char executeStatementSource[] = "rts/statement/ExecuteStatement";
}
//---------------------------------------------------------------------------
PreparedTypesScope::PreparedTypesScope(ResultAcceptor& acceptor, const PreparedStatement& prepared)
    : acceptor(acceptor), types(acceptor.parameterTypes), count(acceptor.parameterCount)
// The prepared entry keeps its types as long as it exists
{
    acceptor.parameterTypes = prepared.parameterTypes.data();
    acceptor.parameterCount = static_cast<uint32_t>(prepared.parameterTypes.size());
}
//---------------------------------------------------------------------------
PreparedTypesScope::~PreparedTypesScope()
// The saved values
{
    acceptor.parameterTypes = types;
    acceptor.parameterCount = count;
}
//---------------------------------------------------------------------------
ExecuteStatement::ExecuteStatement(std::string name, boost::container::small_vector<Value, 8> arguments)
    : name(std::move(name)), arguments(std::move(arguments))
// Constructor
{
}
//---------------------------------------------------------------------------
PreparedStatement* ExecuteStatement::findPrepared() const
// The current transaction's session, when there is one
{
    Transaction* transaction = currentTransaction();
    Session* session = transaction ? transaction->getSession() : nullptr;
    return session ? session->findPreparedStatement(name) : nullptr;
}
//---------------------------------------------------------------------------
PreparedStatement& ExecuteStatement::resolve()
// Keeps what it found
{
    prepared = findPrepared();
    if (!prepared || !prepared->statement) throw RuntimeException(packSqlState("26000"), formatText(sourceMessage(executeStatementSource, "prepared statement \"{0}\" does not exist"), name));
    return *prepared;
}
//---------------------------------------------------------------------------
bool ExecuteStatement::returnsRows() const
// Forwarded
{
    PreparedStatement* entry = findPrepared();
    return entry && entry->statement && entry->statement->returnsRows();
}
//---------------------------------------------------------------------------
bool ExecuteStatement::readsClientData() const
// Forwarded
{
    PreparedStatement* entry = findPrepared();
    return entry && entry->statement && entry->statement->readsClientData();
}
//---------------------------------------------------------------------------
std::string_view ExecuteStatement::writeCommandName() const
// Forwarded
{
    PreparedStatement* entry = findPrepared();
    return (entry && entry->statement) ? entry->statement->writeCommandName() : std::string_view();
}
//---------------------------------------------------------------------------
void ExecuteStatement::prepareExecution(ResultAcceptor& acceptor)
// Forwarded; a plan compiled again binds the prepared types
{
    PreparedStatement& entry = resolve();
    PreparedTypesScope scope(acceptor, entry);
    entry.statement->prepareExecution(acceptor);
}
//---------------------------------------------------------------------------
std::unique_ptr<StatementExecution> ExecuteStatement::createExecution(ResultAcceptor& acceptor)
// The execution creates the prepared statement's own
{
    return std::make_unique<ExecuteExecution>(*this, acceptor);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
