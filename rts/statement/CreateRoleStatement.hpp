#pragma once
//---------------------------------------------------------------------------
#include "rts/database/CatalogObjects.hpp"
#include "rts/statement/CatalogModification.hpp"
#include "rts/statement/CatalogStatement.hpp"
#include "rts/statement/RoleOptions.hpp"
#include "rts/statement/CatalogStatement.hpp"
#include <cstdint>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class SessionSettings;
//---------------------------------------------------------------------------
/// The whole state of a role that a role change creates, as it is logged
struct RoleRecord {
    /// The role's attributes, password and memberships; its name and its
    /// catalog state are not part of the record
    CatalogRole attributes;
    /// The roles that become members of the role
    std::vector<uint32_t> membersOfGroup;

    /// Copies the attributes, the password and the memberships of a role
    static void copyAttributes(const CatalogRole& from, CatalogRole& to);
    /// The record of an existing role, without members
    static RoleRecord of(const CatalogRole& role);
    /// Overwrites the fields with the options given. A password is stored
    /// as its hash over the role's name; PASSWORD NULL leaves none.
    void applyOptions(const RoleOptions& options, const std::string& roleName);
    /// Reads or writes the keys after the leading identifiers and name
    void visitJson(const JSONSerializer& serializer);
};
//---------------------------------------------------------------------------
/// Raises 40001 "role ... modified by concurrent transaction" when a
/// concurrent transaction has replaced or deleted the role of a slot that
/// the transaction still sees: a change based on that version would
/// leave two versions of the role
void requireRoleUnchanged(const Catalog& catalog, uint32_t id, const char* source);
//---------------------------------------------------------------------------
/// The catalog change of CREATE ROLE: a role in a new slot, joined by its members
class CreateRoleModification : public CatalogModification {
    protected:
    /// Places the role of the record in slot id and links the memberships
    void createRole(Catalog& catalog, uint32_t id);

    public:
    /// The new role's slot
    uint32_t id = 0;
    /// The role's name
    std::string name;
    /// The role's state
    RoleRecord record;

    uint16_t logKind() const override;
    void apply(SchemaAccess::Exclusive::Guard& access) override;
    void revert(SchemaAccess::Exclusive::Guard& access) override;
    void visitJson(const JSONSerializer& serializer) override;
};
//---------------------------------------------------------------------------
/// CREATE ROLE, CREATE USER and CREATE GROUP: a new role with its options
class CreateRoleStatement : public CatalogStatement {
    public:
    /// The role the issuing session runs as
    uint32_t sessionRole;
    /// The new role's name
    std::string name;
    /// The options as written
    RoleOptions options;
    /// The issuing session's settings, whose role memberships change; not owned, may be null
    SessionSettings* session;

    /// Constructor
    CreateRoleStatement(uint32_t sessionRole, std::string name, RoleOptions options, SessionSettings* session);

    uint32_t getKind() const override { return statementkind::CreateRole; }
    bool returnsRows() const override { return false; }
    void prepareExecution(ResultAcceptor& acceptor) override;
    uint64_t execute(ResultAcceptor& acceptor) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
