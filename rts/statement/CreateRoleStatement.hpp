#pragma once
//---------------------------------------------------------------------------
#include "rts/statement/RoleOptions.hpp"
#include "rts/statement/CatalogStatement.hpp"
#include <cstdint>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class SessionSettings;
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
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
