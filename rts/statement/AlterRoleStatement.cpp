#include "rts/statement/AlterRoleStatement.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/JSONSerializer.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include <algorithm>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* alterRoleSource = "rts/statement/AlterRoleStatement";
//---------------------------------------------------------------------------
/// Raises 42501 "permission denied in alter role"
[[noreturn]] void raiseAlterRoleDenied()
// The one message of every privilege refusal
{
    throw RuntimeException(sqlstate::InsufficientPrivilege, sourceMessage(alterRoleSource, "permission denied in alter role"));
}
//---------------------------------------------------------------------------
/// Does the statement only set a password?
bool changesOnlyPassword(const RoleOptions& options)
// Both password fields given, nothing else but VALID UNTIL
{
    bool others = options.connectionLimit || options.createDb || options.createRole || options.superUser || options.replication || options.inherit || options.login || options.joinRoles || options.adminMembers || options.members;
    return options.password && options.passwordState && !others;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint16_t AlterRoleModification::logKind() const
// The ALTER ROLE record
{
    return static_cast<uint16_t>(LogRecordKind::AlterRole);
}
//---------------------------------------------------------------------------
void AlterRoleModification::apply(SchemaAccess::Exclusive::Guard& access)
// The old version goes, the new one comes as a created role
{
    Catalog& catalog = *access.getCatalog();
    catalog.roles.at(oldId).markDeleted(catalog, false);
    createRole(catalog, id);
}
//---------------------------------------------------------------------------
void AlterRoleModification::revert(SchemaAccess::Exclusive::Guard& access)
// The new version goes, the old one exists again
{
    Catalog& catalog = *access.getCatalog();
    catalog.roles.at(id).revertCreated(catalog, false);
    catalog.roles.at(oldId).revertDeleted(catalog, false);
}
//---------------------------------------------------------------------------
void AlterRoleModification::visitJson(const JSONSerializer& serializer)
// Both slots and the name, then the record
{
    JSONSerializer::member(serializer, "oldId", &oldId, readJsonUInt32, writeJsonUInt32, JSONSerializer::Required);
    JSONSerializer::member(serializer, "newId", &id, readJsonUInt32, writeJsonUInt32, JSONSerializer::Required);
    JSONSerializer::member(serializer, "name", &name, readJsonString, writeJsonString, JSONSerializer::Required);
    record.visitJson(serializer);
}
//---------------------------------------------------------------------------
AlterRoleStatement::AlterRoleStatement(uint32_t sessionRole, TargetKind targetKind, std::string name, RoleOptions options)
    : sessionRole(sessionRole), targetKind(targetKind), name(std::move(name)), options(std::move(options))
// Takes the name and the options over
{
}
//---------------------------------------------------------------------------
void AlterRoleStatement::prepareExecution(ResultAcceptor& /*acceptor*/)
// The shared schema lock
{
    lockSchemaForCatalogChange();
}
//---------------------------------------------------------------------------
uint64_t AlterRoleStatement::execute(ResultAcceptor& acceptor)
// A role changing only its own password needs no privilege; the new version
// keeps the memberships of the old one
{
    prepareExecution(acceptor);
    SchemaAccess::Exclusive::Guard access(currentCatalogDatabase().writeSchema());
    Catalog& catalog = *access.getCatalog();
    uint32_t target = sessionRole;
    if (targetKind == ByName && !catalog.lookupRole(name, target)) throw RuntimeException(sqlstate::UndefinedObject, formatText(sourceMessage(alterRoleSource, "role \"{0}\" does not exist"), name));
    requireRoleUnchanged(catalog, target, alterRoleSource);
    const CatalogRole& role = catalog.roles.at(target);
    if (target != sessionRole || !changesOnlyPassword(options)) {
        // A privilege taken away since the transaction's snapshot is gone
        requireRoleUnchanged(catalog, sessionRole, alterRoleSource);
        const CatalogRole& session = catalog.roles.at(sessionRole);
        if (!session.createRole && !session.superUser) raiseAlterRoleDenied();
        if (role.superUser && !session.superUser) raiseAlterRoleDenied();
        if (options.passwordValidUntil) throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(alterRoleSource, "VALID UNTIL not implemented yet"));
        if (options.superUser.value_or(false) && !session.superUser) raiseAlterRoleDenied();
    }

    // Taken before the slot: allocating may move the roles
    AlterRoleModification modification;
    modification.oldId = target;
    modification.name = role.name;
    modification.record = RoleRecord::of(role);
    // Members made by transactions still open count too: the new version
    // must be theirs once they commit
    catalog.roles.forEach([&](uint32_t slot, const CatalogRole& member) {
        bool joined = std::find(member.memberOf.begin(), member.memberOf.end(), target) != member.memberOf.end();
        if (joined && catalog.visibility(member) != Visibility::Invisible) modification.record.membersOfGroup.push_back(slot);
    });
    modification.record.applyOptions(options, modification.name);
    modification.id = catalog.roles.allocate();
    modification.perform(noLsn, access);
    return 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
