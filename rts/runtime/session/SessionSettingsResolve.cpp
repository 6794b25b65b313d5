#include "infra/util/FormatText.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <vector>
//---------------------------------------------------------------------------
// The resolution of session settings against the catalog (declared with
// SessionSettings, which the catalog stores)
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char sessionSettingsSource[] = "rts/runtime/SessionSettings";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void SessionSettings::resolve(const Catalog& catalog, ResolvedSessionSettings& resolved) const
// Resolve in the current transaction unless resolved is current
{
    auto& transaction = *currentTransaction();
    uint64_t snapshot = transaction.getSnapshot().value_or(0);
    if (resolved.databaseId != -1 && resolved.snapshotStamp == snapshot && resolved.transactionStamp == transaction.getTransactionId() && resolved.generation == generation) return;
    // Unresolved until the end, so that a failure is never taken for a result
    resolved.databaseId = -1;
    resolved.generation = generation;
    resolved.readOnly = readOnly;

    uint32_t databaseId;
    if (!catalog.lookupDatabase(database, databaseId)) throw RuntimeException(sqlstate::SerializationFailure, formatText(sourceMessage(sessionSettingsSource, "database {0} was deleted by a concurrent transaction"), database));
    if (!catalog.lookupRole(user, resolved.roleId)) throw RuntimeException(sqlstate::SerializationFailure, formatText(sourceMessage(sessionSettingsSource, "role {0} was deleted by a concurrent transaction"), user));

    resolveRoleSet(catalog, resolved.roleId, resolved);

    // pg_catalog comes first unless the path places it
    resolved.searchNamespaces.clear();
    uint32_t namespaceId;
    if (std::find(searchPath.begin(), searchPath.end(), "pg_catalog") == searchPath.end() && catalog.lookupNamespace("pg_catalog", databaseId, namespaceId) == 1) resolved.searchNamespaces.push_back(namespaceId);
    resolved.creationNamespace = 0;
    for (auto& element : searchPath) {
        // "$user" names the schema of the session's role
        const std::string& schemaName = (element == "$user") ? user : element;
        if (catalog.lookupNamespace(schemaName, databaseId, namespaceId) != 1) continue;
        resolved.searchNamespaces.push_back(namespaceId);
        if (!resolved.creationNamespace) resolved.creationNamespace = namespaceId;
    }

    resolved.databaseId = static_cast<int32_t>(databaseId);
    resolved.snapshotStamp = snapshot;
    resolved.transactionStamp = transaction.getTransactionId();
}
//---------------------------------------------------------------------------
void resolveRoleSet(const Catalog& catalog, uint32_t roleId, ResolvedSessionSettings& resolved)
// The role, every role it inherits, and the public role 0. Membership lists
// keep the ids of replaced versions and of roles whose creation was rolled
// back or is not committed yet: only the versions the transaction sees count
{
    resolved.roleId = roleId;
    resolved.superuser = false;
    resolved.roles.assign(1, 0);
    std::vector<uint32_t> pending{roleId};
    while (!pending.empty()) {
        uint32_t current = pending.back();
        pending.pop_back();
        auto position = std::lower_bound(resolved.roles.begin(), resolved.roles.end(), current);
        if (position != resolved.roles.end() && *position == current) continue;
        auto& role = catalog.roles.at(current);
        if (current != roleId && !catalog.sees(role)) continue;
        resolved.roles.insert(position, current);
        if (role.superUser) resolved.superuser = true;
        if (role.inherit) pending.insert(pending.end(), role.memberOf.begin(), role.memberOf.end());
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
