#include "rts/statement/ExecuteStatement.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/codegen/algebra/driver/ResultAcceptor.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/statement/ExecuteExecution.hpp"
#include "rts/statement/StatementRoad.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <span>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
/// The source path of the messages raised here
constexpr const char executeStatementSource[] = "rts/statement/ExecuteStatement";
//---------------------------------------------------------------------------
/// The query of a statement that answers rows, or null
const QueryStatement* rowsQuery(const Statement& statement)
// Queries of every kind that send rows
{
    auto* query = dynamic_cast<const QueryStatement*>(&statement);
    return (query && query->returnsRows()) ? query : nullptr;
}
//---------------------------------------------------------------------------
/// Do both statements answer the same columns: none, or as many of the
/// same names and types?
bool sameResultColumns(const Statement& before, const Statement& after)
// Nullability aside, which the client never sees; a client that described
// the statement knows its columns by name
{
    const QueryStatement *old = rowsQuery(before), *fresh = rowsQuery(after);
    if (!old || !fresh) return !old && !fresh;
    if (old->output.size() != fresh->output.size()) return false;
    for (size_t index = 0; index < old->output.size(); ++index) {
        const QueryOutputColumn &was = old->output[index], &is = fresh->output[index];
        if (was.name != is.name || typeword::withNullable(was.expression->getType(), false) != typeword::withNullable(is.expression->getType(), false)) return false;
    }
    return true;
}
}
//---------------------------------------------------------------------------
CatalogStamp catalogStampOf(Transaction& transaction)
// A change since the start may be one the transaction's snapshot misses
{
    Database* database = transaction.getDatabase();
    if (!database) return {};
    uint64_t version = database->getCatalogVersion();
    bool whole = transaction.getState() == TransactionState::Idle || version == transaction.getCatalogVersionAtStart();
    return {version, whole ? 0 : transaction.getTransactionId()};
}
//---------------------------------------------------------------------------
bool catalogStampHolds(const CatalogStamp& stamp, Transaction& transaction)
// Every change advances the version, the end of a transaction that made
// one too; a transaction that has not started yet is not the stamp's. A
// whole catalog stands for a started transaction's snapshot only when its
// version is the one the snapshot was taken at
{
    Database* database = transaction.getDatabase();
    if (!database) return true;
    if (stamp.version != database->getCatalogVersion()) return false;
    if (!stamp.snapshotTransaction) return transaction.getState() == TransactionState::Idle || transaction.getCatalogVersionAtStart() == stamp.version;
    return transaction.getState() != TransactionState::Idle && transaction.getTransactionId() == stamp.snapshotTransaction;
}
//---------------------------------------------------------------------------
bool namesCatalogObjects(const Statement& statement)
// Queries, and the DDL, COPY, VACUUM and EXPLAIN statements that hold the
// ids of the tables, indexes, namespaces and roles their analysis resolved
{
    switch (statement.getKind()) {
        case statementkind::Begin:
        case statementkind::Commit:
        case statementkind::Savepoint:
        case statementkind::Release:
        case statementkind::Rollback:
        case statementkind::RollbackTo:
        case statementkind::Set:
        case statementkind::Show:
        case statementkind::Reset:
        case statementkind::Deallocate: return false;
        default: return true;
    }
}
//---------------------------------------------------------------------------
bool preparedStatementHolds(Session& session, const PreparedStatement& entry)
// The tests of refreshPreparedStatement, without analysing
{
    if (entry.text.empty() || !entry.statement) return true;
    Transaction* transaction = currentTransaction();
    bool catalogChanged = transaction && namesCatalogObjects(*entry.statement) && !catalogStampHolds(entry.analysedAgainst, *transaction);
    // An EXECUTE converted its arguments for the prepared statement of its
    // analysis; one of that name prepared since may take other types
    if (auto* execute = dynamic_cast<const ExecuteStatement*>(entry.statement.get())) {
        const PreparedStatement* target = execute->findPrepared();
        if (target && target != &entry && !execute->argumentsFit(*target)) return false;
    }
    return !catalogChanged && entry.analysedUnder == session.settings.foldedSettings();
}
//---------------------------------------------------------------------------
void refreshPreparedStatement(Session& session, PreparedStatement& entry)
// Settings are compared value by value: a SET back to the old value costs
// nothing. Any catalog change counts for a statement that names catalog
// objects, as the analysis does not list what it used. The catalog is
// stamped before the analysis: a change meanwhile analyses again at the
// next run
{
    if (entry.text.empty() || !entry.statement) return;
    Transaction* transaction = currentTransaction();
    // Statements replaced in an earlier transaction belong to runs that ended
    if (!entry.replaced.empty() && (!transaction || transaction->getTransactionId() != entry.replacedIn)) entry.replaced.clear();
    if (preparedStatementHolds(session, entry)) return;
    FoldedSessionSettings current = session.settings.foldedSettings();
    CatalogStamp stamp = transaction ? catalogStampOf(*transaction) : CatalogStamp{};
    OptimizerOptions options;
    AnalyzedStatement analyzed = analyzeStatementText(session, options, entry.text, std::span<const TypeWord>(entry.parameterTypes.data(), entry.parameterTypes.size()));
    if (!sameResultColumns(*entry.statement, *analyzed.statement)) throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(executeStatementSource, "cached plan must not change result type"));
    // The analysis may have started the transaction
    uint64_t transactionId = transaction ? transaction->getTransactionId() : 0;
    if (entry.replacedIn != transactionId) {
        entry.replaced.clear();
        entry.replacedIn = transactionId;
    }
    entry.replaced.push_back(std::move(entry.statement));
    entry.statement = ownStatement(std::move(analyzed.statement));
    for (const std::string& name : entry.portalNames)
        if (Portal* portal = session.findPortal(name)) portal->statement = entry.statement.get();
    entry.analysedUnder = std::move(current);
    entry.analysedAgainst = stamp;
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
ExecuteStatement::ExecuteStatement(std::string name, boost::container::small_vector<Value, 8> arguments, boost::container::small_vector<TypeWord, 8> argumentTypes, bool cached)
    : name(std::move(name)), cached(cached), arguments(std::move(arguments)), argumentTypes(std::move(argumentTypes))
// Constructor
{
}
//---------------------------------------------------------------------------
bool ExecuteStatement::argumentsFit(const PreparedStatement& entry) const
// A replaced prepared statement may take other types: a value bound as
// another type's bytes reads as garbage
{
    return std::equal(entry.parameterTypes.begin(), entry.parameterTypes.end(), argumentTypes.begin(), argumentTypes.end());
}
//---------------------------------------------------------------------------
PreparedStatement* ExecuteStatement::findPrepared() const
// The current transaction's session, when there is one
{
    Transaction* transaction = currentTransaction();
    Session* session = transaction ? transaction->getSession() : nullptr;
    if (!session) return nullptr;
    if (!cached) return session->findPreparedStatement(name);
    CachedStatement* entry = session->findCachedStatement(name);
    return entry ? &entry->prepared : nullptr;
}
//---------------------------------------------------------------------------
PreparedStatement& ExecuteStatement::resolve(bool analyseAgain)
// Keeps what it found
{
    prepared = findPrepared();
    if (!prepared || !prepared->statement) throw RuntimeException(sqlstate::InvalidSqlStatementName, formatText(sourceMessage(executeStatementSource, "prepared statement \"{0}\" does not exist"), name));
    if (analyseAgain) refreshPreparedStatement(*currentTransaction()->getSession(), *prepared);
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
