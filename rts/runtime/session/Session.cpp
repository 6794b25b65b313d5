#include "rts/runtime/session/Session.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char sessionSource[] = "rts/runtime/Session";
/// The maximum load factor of both maps
constexpr float maxLoadFactor = 0.9f;
//---------------------------------------------------------------------------
void removePortalName(PreparedStatement& statement, std::string_view name)
// Remove one occurrence of a portal name from a statement's list
{
    auto& names = statement.portalNames;
    auto iter = std::find(names.begin(), names.end(), name);
    if (iter != names.end()) names.erase(iter);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
PreparedStatement::PreparedStatement()
// Constructor
{
}
//---------------------------------------------------------------------------
PreparedStatement::PreparedStatement(StatementHandle statement, std::initializer_list<TypeWord> parameterTypes)
    : statement(std::move(statement)), parameterTypes(parameterTypes)
// Constructor
{
}
//---------------------------------------------------------------------------
PreparedStatement::~PreparedStatement()
// Destructor
{
}
//---------------------------------------------------------------------------
PreparedStatement::PreparedStatement(PreparedStatement&& other) noexcept = default;
//---------------------------------------------------------------------------
PreparedStatement& PreparedStatement::operator=(PreparedStatement&& other) noexcept = default;
//---------------------------------------------------------------------------
Portal::Portal(Portal&& other) noexcept
    : statementName(std::move(other.statementName)), statement(other.statement), values(std::move(other.values)), parameters(std::move(other.parameters)), binaryResultTypes(std::move(other.binaryResultTypes))
// Move constructor
{
    // Short texts live inside the Values and have moved with them
    if (parameters.count() == values.size()) parameters.set(values.data());
}
//---------------------------------------------------------------------------
Portal& Portal::operator=(Portal&& other) noexcept
// Move assignment
{
    statementName = std::move(other.statementName);
    statement = other.statement;
    values = std::move(other.values);
    parameters = std::move(other.parameters);
    binaryResultTypes = std::move(other.binaryResultTypes);
    if (parameters.count() == values.size()) parameters.set(values.data());
    return *this;
}
//---------------------------------------------------------------------------
void Portal::bindParameters(const TypeWord* types)
// Build parameters from values
{
    parameters = ParameterValues(types, static_cast<uint32_t>(values.size()));
    parameters.set(values.data());
}
//---------------------------------------------------------------------------
Session::Session()
// Constructor
{
    preparedStatements.max_load_factor(maxLoadFactor);
    portals.max_load_factor(maxLoadFactor);
    cachedStatements.max_load_factor(maxLoadFactor);
}
//---------------------------------------------------------------------------
Session::~Session()
// Destructor; the members go in reverse order: cached statements, portals, statements, settings
{
}
//---------------------------------------------------------------------------
PreparedStatement* Session::findPreparedStatement(std::string_view name)
// The prepared statement of a name, or null
{
    auto iter = preparedStatements.find(name);
    return (iter == preparedStatements.end()) ? nullptr : &iter.value();
}
//---------------------------------------------------------------------------
void Session::removePortals(const PreparedStatement& statement)
// Remove the portals a statement lists; names of closed portals are skipped
{
    for (auto& portalName : statement.portalNames) portals.erase(portalName);
}
//---------------------------------------------------------------------------
PreparedStatement& Session::addPreparedStatement(std::string_view name, PreparedStatement&& entry)
// Store a prepared statement, replacing one of the same name
{
    auto iter = preparedStatements.find(name);
    if (iter == preparedStatements.end()) return preparedStatements.emplace(std::string(name), std::move(entry)).first.value();
    // A replaced statement takes its portals with it, as they point to it
    // Nothing of the old entry stays: a text or settings kept from it would
    // analyse the old statement again in place of the new one
    auto& existing = iter.value();
    removePortals(existing);
    existing = std::move(entry);
    return existing;
}
//---------------------------------------------------------------------------
void Session::deallocate(std::string_view name, bool mustExist)
// Remove a prepared statement and its portals
{
    auto iter = preparedStatements.find(name);
    if (iter == preparedStatements.end()) {
        if (mustExist) throw RuntimeException(sqlstate::InvalidSqlStatementName, formatText(sourceMessage(sessionSource, "prepared statement \"{0}\" does not exist"), name));
        return;
    }
    removePortals(iter->second);
    preparedStatements.erase(iter);
}
//---------------------------------------------------------------------------
void Session::deallocateAll()
// Remove everything, portals first
{
    portals.clear();
    preparedStatements.clear();
}
//---------------------------------------------------------------------------
CachedStatement* Session::findCachedStatement(std::string_view key)
// The use count orders the entries for eviction
{
    auto iter = cachedStatements.find(key);
    if (iter == cachedStatements.end()) return nullptr;
    iter.value()->lastUse = ++cachedStatementUses;
    return iter.value().get();
}
//---------------------------------------------------------------------------
CachedStatement& Session::addCachedStatement(std::string_view key, CachedStatement&& entry, uint64_t capacity)
// Eviction scans the entries: it runs only on a miss of a full cache
{
    entry.lastUse = ++cachedStatementUses;
    auto found = cachedStatements.find(key);
    if (found != cachedStatements.end()) {
        *found.value() = std::move(entry);
        return *found.value();
    }
    while (!cachedStatements.empty() && cachedStatements.size() >= capacity) {
        auto oldest = cachedStatements.begin();
        for (auto iter = cachedStatements.begin(); iter != cachedStatements.end(); ++iter)
            if (iter.value()->lastUse < oldest.value()->lastUse) oldest = iter;
        cachedStatements.erase(oldest);
    }
    return *cachedStatements.emplace(std::string(key), std::make_unique<CachedStatement>(std::move(entry))).first.value();
}
//---------------------------------------------------------------------------
Session::CachedStatementMap Session::takeCachedStatements()
// The use count stays: it only orders
{
    CachedStatementMap taken = std::move(cachedStatements);
    cachedStatements.clear();
    return taken;
}
//---------------------------------------------------------------------------
void Session::adoptCachedStatements(CachedStatementMap statements)
// Later uses count on from the latest of the entries
{
    cachedStatements = std::move(statements);
    for (auto& entry : cachedStatements) cachedStatementUses = std::max(cachedStatementUses, entry.second->lastUse);
}
//---------------------------------------------------------------------------
Portal* Session::findPortal(std::string_view name)
// The portal of a name, or null
{
    auto iter = portals.find(name);
    return (iter == portals.end()) ? nullptr : &iter.value();
}
//---------------------------------------------------------------------------
Portal& Session::addPortal(std::string_view name, Portal&& portal)
// Store a portal, replacing the contents of one of the same name
{
    auto iter = portals.find(name);
    if (iter == portals.end()) return portals.emplace(std::string(name), std::move(portal)).first.value();
    // The replaced binding leaves its statement's list, which would otherwise
    // grow with every Bind and remove the new binding with the old statement
    auto& existing = iter.value();
    if (auto previous = findPreparedStatement(existing.statementName)) removePortalName(*previous, name);
    existing = std::move(portal);
    return existing;
}
//---------------------------------------------------------------------------
void Session::closePortal(std::string_view name)
// Remove a portal and its name from its statement's list
{
    auto iter = portals.find(name);
    if (iter == portals.end()) return;
    if (auto statement = findPreparedStatement(iter->second.statementName)) removePortalName(*statement, name);
    portals.erase(iter);
}
//---------------------------------------------------------------------------
Session* currentSession()
// The session of the current transaction
{
    return currentTransaction()->getSession();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
