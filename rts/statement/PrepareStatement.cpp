#include "rts/statement/PrepareStatement.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/codegen/algebra/driver/ResultAcceptor.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/statement/ExecuteStatement.hpp"
#include "rts/statement/StatementCache.hpp"
#include "rts/statement/StatementRoad.hpp"
#include "rts/transaction/Transaction.hpp"
#include <span>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
/// The source path of the messages raised here
constexpr const char prepareStatementSource[] = "rts/statement/PrepareStatement";
//---------------------------------------------------------------------------
/// The session of the current transaction; XX000 without one
Session& prepareSession()
// Through the current transaction
{
    Transaction* transaction = currentTransaction();
    Session* session = transaction ? transaction->getSession() : nullptr;
    if (!session) throw RuntimeException(sqlstate::InternalError, sourceMessage(prepareStatementSource, "PREPARE without a session"));
    return *session;
}
//---------------------------------------------------------------------------
/// Raises 42P05 for a prepared statement name that is taken
[[noreturn]] void raiseTakenName(const std::string& name)
// The message names the statement
{
    throw RuntimeException(sqlstate::DuplicatePreparedStatement, formatText(sourceMessage(prepareStatementSource, "prepared statement \"{0}\" already exists"), name));
}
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
PrepareStatement::PrepareStatement(std::string name, boost::container::small_vector<TypeWord, 8> parameterTypes, StatementHandle statement, std::string text)
    : name(std::move(name)), parameterTypes(std::move(parameterTypes)), statement(std::move(statement)), text(std::move(text)), preparesTransactionControl(this->statement && this->statement->isTransactionControl())
// Constructor
{
}
//---------------------------------------------------------------------------
PrepareStatement::~PrepareStatement() = default;
//---------------------------------------------------------------------------
Statement* PrepareStatement::statementToPrepare()
// The name is checked before the text is analysed
{
    if (statement || text.empty()) return statement.get();
    Session& session = prepareSession();
    if (!name.empty() && session.findPreparedStatement(name)) raiseTakenName(name);
    OptimizerOptions options;
    statement = analyzeStatementText(session, options, text, std::span<const TypeWord>(parameterTypes.data(), parameterTypes.size())).statement;
    return statement.get();
}
//---------------------------------------------------------------------------
void PrepareStatement::compileStatementToPrepare(Statement& prepared, ResultAcceptor& acceptor)
// A statement that reads client data compiles against the acceptor of its
// client's data when it runs (its plan reads that acceptor's stream)
{
    if (prepared.readsClientData()) return;
    PrepareParameterScope scope{acceptor};
    acceptor.parameterTypes = parameterTypes.data();
    acceptor.parameterCount = static_cast<uint32_t>(parameterTypes.size());
    prepared.compile(acceptor);
}
//---------------------------------------------------------------------------
uint64_t PrepareStatement::execute(ResultAcceptor& acceptor)
// Checks first, then finds the statement, compiles it without locks with the
// types published in the acceptor (unless it reads client data), then moves
// the statement and a copy of the types into the session; a failure leaves
// the session unchanged
{
    Session* session = &prepareSession();
    if (!name.empty() && session->findPreparedStatement(name)) raiseTakenName(name);
    for (uint32_t index = 0; index < parameterTypes.size(); ++index) {
        TypeWord type = parameterTypes[index];
        if (typeword::id(type) == 0 && !typeword::isArray(type)) throw RuntimeException(sqlstate::IndeterminateDatatype, formatText(sourceMessage(prepareStatementSource, "could not determine data type of parameter ${0}, please explicitly specify its type"), index + 1));
    }
    Statement* prepared = statementToPrepare();
    if (!prepared) throw RuntimeException(sqlstate::InternalError, sourceMessage(prepareStatementSource, "PREPARE without a statement"));
    compileStatementToPrepare(*prepared, acceptor);
    PreparedStatement entry;
    entry.statement = std::move(statement);
    entry.parameterTypes = parameterTypes;
    entry.text = text;
    entry.analysedUnder = session->settings.foldedSettings();
    entry.analysedAgainst = catalogStampOf(*currentTransaction());
    PreparedStatement& added = session->addPreparedStatement(name, std::move(entry));
    if (cacheAs) {
        cacheParsedStatement(*session, std::move(cacheAs->first), std::move(cacheAs->second), added);
        cacheAs.reset();
    }
    return 1;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
