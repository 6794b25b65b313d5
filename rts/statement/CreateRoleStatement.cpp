#include "rts/statement/CreateRoleStatement.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/JSONSerializer.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include <algorithm>
#include <unordered_set>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* createRoleSource = "rts/statement/CreateRoleStatement";
//---------------------------------------------------------------------------
/// Raises 42501 "permission denied in create role"
[[noreturn]] void raiseCreateRoleDenied()
// The one message of every privilege refusal
{
    throw RuntimeException(sqlstate::InsufficientPrivilege, sourceMessage(createRoleSource, "permission denied in create role"));
}
//---------------------------------------------------------------------------
/// The visible role of a name; an unknown name raises 0P000
uint32_t lookupListedRole(const Catalog& catalog, const std::string& name)
// Names of the membership lists
{
    uint32_t id = 0;
    if (!catalog.lookupRole(name, id)) throw RuntimeException(sqlstate::InvalidRoleSpecification, formatText(sourceMessage(createRoleSource, "role \"{0}\" does not exist"), name));
    requireRoleUnchanged(catalog, id, createRoleSource);
    return id;
}
//---------------------------------------------------------------------------
/// A role that the new role joins; only a superuser hands out membership
/// in a superuser's role, whose objects its members may use
uint32_t lookupJoinedRole(const Catalog& catalog, const std::string& name, const CatalogRole& creator)
// As a listed role, then the creator's right
{
    uint32_t id = lookupListedRole(catalog, name);
    if (catalog.roles.at(id).superUser && !creator.superUser) raiseCreateRoleDenied();
    return id;
}
//---------------------------------------------------------------------------
/// Is a role name free for a new role? 1 when a visible role has it, 2
/// when a role of a concurrent transaction's state has it, 0 otherwise
uint32_t lookupRoleForCreate(const Catalog& catalog, const std::string& name)
// Invisible versions do not count
{
    uint32_t result = 0;
    for (auto& entry : catalog.roleNames.entriesOf(name)) {
        switch (catalog.visibility(catalog.roles.at(entry.value))) {
            case Visibility::Visible: return 1;
            case Visibility::CreatedConcurrently:
            case Visibility::DeletedConcurrently: result = 2; break;
            case Visibility::Invisible: break;
        }
    }
    return result;
}
//---------------------------------------------------------------------------
/// Appends a value to a list that does not hold it yet
void appendOnce(std::vector<uint32_t>& list, uint32_t value)
// Lists of role ids stay free of repeats
{
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void requireRoleUnchanged(const Catalog& catalog, uint32_t id, const char* source)
// Only the version this transaction sees as the latest may be built on
{
    const CatalogRole& role = catalog.roles.at(id);
    if (catalog.visibility(role) != Visibility::Visible) throw RuntimeException(sqlstate::SerializationFailure, formatText(sourceMessage(source, "role \"{0}\" modified by concurrent transaction"), role.name));
}
//---------------------------------------------------------------------------
void RoleRecord::copyAttributes(const CatalogRole& from, CatalogRole& to)
// Every field of a role but its name and its catalog state
{
    to.connectionLimit = from.connectionLimit;
    to.createDb = from.createDb;
    to.createRole = from.createRole;
    to.superUser = from.superUser;
    to.replication = from.replication;
    to.inherit = from.inherit;
    to.login = from.login;
    to.passwordState = from.passwordState;
    to.password = from.password;
    to.passwordValidUntil = from.passwordValidUntil;
    to.memberOf = from.memberOf;
    to.adminOf = from.adminOf;
}
//---------------------------------------------------------------------------
RoleRecord RoleRecord::of(const CatalogRole& role)
// The role does not list its members
{
    RoleRecord record;
    copyAttributes(role, record.attributes);
    return record;
}
//---------------------------------------------------------------------------
void RoleRecord::applyOptions(const RoleOptions& options, const std::string& roleName)
// The password text never stays in the clear
{
    CatalogRole& role = attributes;
    if (options.connectionLimit) role.connectionLimit = static_cast<uint32_t>(*options.connectionLimit);
    if (options.createDb) role.createDb = *options.createDb;
    if (options.createRole) role.createRole = *options.createRole;
    if (options.superUser) role.superUser = *options.superUser;
    if (options.replication) role.replication = *options.replication;
    if (options.inherit) role.inherit = *options.inherit;
    if (options.login) role.login = *options.login;
    if (options.passwordState || options.password) {
        bool none = options.passwordState == PasswordState::NoPassword || !options.password;
        std::tie(role.passwordState, role.password) = CatalogRole::storedPassword(none ? std::string_view() : std::string_view(*options.password), roleName);
    }
}
//---------------------------------------------------------------------------
void RoleRecord::visitJson(const JSONSerializer& serializer)
// Defaults are omitted except for the password and the lists
{
    CatalogRole& role = attributes;
    jsonMemberUnlessDefault(serializer, "connectionLimit", role.connectionLimit, uint32_t(0), readJsonUInt32, writeJsonUInt32);
    jsonMemberUnlessDefault(serializer, "createDb", role.createDb, false, readJsonBool, writeJsonBool);
    jsonMemberUnlessDefault(serializer, "createRole", role.createRole, false, readJsonBool, writeJsonBool);
    jsonMemberUnlessDefault(serializer, "superUser", role.superUser, false, readJsonBool, writeJsonBool);
    jsonMemberUnlessDefault(serializer, "replication", role.replication, false, readJsonBool, writeJsonBool);
    jsonMemberUnlessDefault(serializer, "inherit", role.inherit, true, readJsonBool, writeJsonBool);
    jsonMemberUnlessDefault(serializer, "login", role.login, true, readJsonBool, writeJsonBool);
    jsonMemberOrDefault(serializer, "passwordState", role.passwordState, PasswordState::NoPassword, readJsonEnum<PasswordState, passwordStateName>, writeJsonEnum<PasswordState, passwordStateName>);
    jsonMemberOrDefault(serializer, "password", role.password, std::string(), readJsonString, writeJsonString);
    jsonMemberUnlessDefault(serializer, "passwordValidUntil", role.passwordValidUntil, uint64_t(0), readJsonUInt64, writeJsonUInt64);
    jsonMemberOrDefault(serializer, "memberOf", role.memberOf, {}, readJsonUInt32List, writeJsonUInt32List);
    jsonMemberOrDefault(serializer, "adminOf", role.adminOf, {}, readJsonUInt32List, writeJsonUInt32List);
    jsonMemberOrDefault(serializer, "membersOfGroup", membersOfGroup, {}, readJsonUInt32List, writeJsonUInt32List);
}
//---------------------------------------------------------------------------
uint16_t CreateRoleModification::logKind() const
// The CREATE ROLE record
{
    return static_cast<uint16_t>(LogRecordKind::CreateRole);
}
//---------------------------------------------------------------------------
void CreateRoleModification::createRole(Catalog& catalog, uint32_t slot)
// The members join the new role in place; the name is entered last
{
    for (uint32_t member : record.membersOfGroup) catalog.roles.at(member);
    CatalogRole role(0, 0, name);
    RoleRecord::copyAttributes(record.attributes, role);
    catalog.roles.placeAt(slot, std::move(role)).markCreated(catalog, false);
    for (uint32_t member : record.membersOfGroup) appendOnce(catalog.roles.at(member).memberOf, slot);
    catalog.roleNames.insert(name, slot);
}
//---------------------------------------------------------------------------
void CreateRoleModification::apply(SchemaAccess::Exclusive::Guard& access)
// The role in its slot
{
    createRole(*access.getCatalog(), id);
}
//---------------------------------------------------------------------------
void CreateRoleModification::revert(SchemaAccess::Exclusive::Guard& access)
// The memberships added to other roles stay with a role no longer visible
{
    Catalog& catalog = *access.getCatalog();
    catalog.roles.at(id).revertCreated(catalog, false);
}
//---------------------------------------------------------------------------
void CreateRoleModification::visitJson(const JSONSerializer& serializer)
// Slot and name, then the record
{
    JSONSerializer::member(serializer, "id", &id, readJsonUInt32, writeJsonUInt32, JSONSerializer::Required);
    JSONSerializer::member(serializer, "name", &name, readJsonString, writeJsonString, JSONSerializer::Required);
    record.visitJson(serializer);
}
//---------------------------------------------------------------------------
CreateRoleStatement::CreateRoleStatement(uint32_t sessionRole, std::string name, RoleOptions options, SessionSettings* session)
    : sessionRole(sessionRole), name(std::move(name)), options(std::move(options)), session(session)
// Takes the name and the options over
{
}
//---------------------------------------------------------------------------
void CreateRoleStatement::prepareExecution(ResultAcceptor& /*acceptor*/)
// The shared schema lock
{
    lockSchemaForCatalogChange();
}
//---------------------------------------------------------------------------
uint64_t CreateRoleStatement::execute(ResultAcceptor& acceptor)
// Privileges, name, options and memberships are checked before the slot is taken
{
    prepareExecution(acceptor);
    CreateRoleModification modification;
    SchemaAccess::Exclusive::Guard access(currentCatalogDatabase().writeSchema());
    Catalog& catalog = *access.getCatalog();
    // A privilege taken away since the transaction's snapshot is gone
    requireRoleUnchanged(catalog, sessionRole, createRoleSource);
    const CatalogRole& creator = catalog.roles.at(sessionRole);
    if (!creator.createRole && !creator.superUser) raiseCreateRoleDenied();
    switch (lookupRoleForCreate(catalog, name)) {
        case 0: break;
        case 1: throw RuntimeException(sqlstate::DuplicateObject, formatText(sourceMessage(createRoleSource, "role \"{0}\" already exists"), name));
        default: throw RuntimeException(sqlstate::SerializationFailure, formatText(sourceMessage(createRoleSource, "role \"{0}\" modified by concurrent transaction"), name));
    }
    // A validity the role would not keep is refused rather than dropped
    if (options.passwordValidUntil) throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(createRoleSource, "VALID UNTIL not implemented yet"));
    if (options.superUser && !creator.superUser) raiseCreateRoleDenied();

    RoleRecord& record = modification.record;
    record.applyOptions(options, name);
    auto& memberOf = record.attributes.memberOf;
    if (options.joinRoles)
        for (auto& role : *options.joinRoles) memberOf.push_back(lookupJoinedRole(catalog, role, creator));
    if (options.adminMembers)
        for (auto& role : *options.adminMembers) {
            uint32_t id = lookupJoinedRole(catalog, role, creator);
            record.attributes.adminOf.push_back(id);
            appendOnce(memberOf, id);
        }
    if (options.members) {
        // The roles the new role is in, directly or through their own
        // memberships; lists keep replaced versions and rolled back roles,
        // which are no memberships of this transaction's
        std::unordered_set<uint32_t> above;
        std::vector<uint32_t> pending = memberOf;
        while (!pending.empty()) {
            uint32_t role = pending.back();
            pending.pop_back();
            if (above.count(role) || !catalog.sees(catalog.roles.at(role))) continue;
            above.insert(role);
            for (uint32_t next : catalog.roles.at(role).memberOf) pending.push_back(next);
        }
        for (auto& role : *options.members) {
            uint32_t id = lookupListedRole(catalog, role);
            if (above.count(id)) throw RuntimeException(sqlstate::InvalidGrantOperation, formatText(sourceMessage(createRoleSource, "role \"{0}\" would have cyclic role membership"), role));
            record.membersOfGroup.push_back(id);
        }
    }
    modification.id = catalog.roles.allocate();
    modification.name = name;
    modification.perform(noLsn, access);
    // The session resolves its memberships again
    if (session) ++session->generation;
    return 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
