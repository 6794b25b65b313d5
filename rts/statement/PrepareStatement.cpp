#include "rts/statement/PrepareStatement.hpp"
#include "cts/codegen/algebra/ResultAcceptor.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Session.hpp"
#include "rts/transaction/Transaction.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
/// The source path of the messages raised here
constexpr const char prepareStatementSource[] = "rts/statement/PrepareStatement";
//---------------------------------------------------------------------------
/// Clears an acceptor's parameter types when it goes out of scope
struct PrepareParameterScope {
    /// The acceptor
    ResultAcceptor& acceptor;
    /// Destructor; clears the types and the parameter slot
    ~PrepareParameterScope() {
        acceptor.parameterTypes = nullptr;
        acceptor.parameterCount = 0;
        acceptor.parameterBuffer = nullptr;
    }
};
}
//---------------------------------------------------------------------------
PrepareStatement::PrepareStatement(std::string name, boost::container::small_vector<TypeWord, 8> parameterTypes, std::unique_ptr<Statement> statement)
    : name(std::move(name)), parameterTypes(std::move(parameterTypes)), statement(std::move(statement))
// Constructor
{
}
//---------------------------------------------------------------------------
PrepareStatement::~PrepareStatement() = default;
//---------------------------------------------------------------------------
uint64_t PrepareStatement::execute(ResultAcceptor& acceptor)
// Checks first, then compiles without locks with the types published in the
// acceptor, then moves statement and types into the session; a failure
// leaves the session unchanged
{
    Transaction* transaction = currentTransaction();
    Session* session = transaction ? transaction->getSession() : nullptr;
    if (!session) throw RuntimeException(sqlstate::InternalError, sourceMessage(prepareStatementSource, "PREPARE without a session"));
    if (!statement) throw RuntimeException(sqlstate::InternalError, sourceMessage(prepareStatementSource, "PREPARE without a statement"));
    if (!name.empty() && session->findPreparedStatement(name)) throw RuntimeException(packSqlState("42P05"), formatText(sourceMessage(prepareStatementSource, "prepared statement \"{0}\" already exists"), name));
    for (uint32_t index = 0; index < parameterTypes.size(); ++index) {
        TypeWord type = parameterTypes[index];
        if (typeword::id(type) == 0 && !typeword::isArray(type)) throw RuntimeException(packSqlState("42P18"), formatText(sourceMessage(prepareStatementSource, "could not determine data type of parameter ${0}, please explicitly specify its type"), index + 1));
    }
    {
        PrepareParameterScope scope{acceptor};
        acceptor.parameterTypes = parameterTypes.data();
        acceptor.parameterCount = static_cast<uint32_t>(parameterTypes.size());
        statement->compile(acceptor);
    }
    PreparedStatement entry;
    entry.statement = std::move(statement);
    entry.parameterTypes = std::move(parameterTypes);
    session->addPreparedStatement(name, std::move(entry));
    return 1;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
