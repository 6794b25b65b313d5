#pragma once
//---------------------------------------------------------------------------
#include "rts/statement/RoleOptions.hpp"
#include "rts/statement/CatalogStatement.hpp"
#include <cstdint>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// ALTER ROLE and ALTER USER with options: a role named, or the current or
/// the session user
class AlterRoleStatement : public CatalogStatement {
    public:
    /// How the role is given
    enum TargetKind : uint32_t { ByName = 0, CurrentUser = 1, SessionUser = 2 };

    /// The role the issuing session runs as
    uint32_t sessionRole;
    /// How the role is given
    TargetKind targetKind;
    /// The role's name; empty unless given by name
    std::string name;
    /// The options as written
    RoleOptions options;

    /// Constructor
    AlterRoleStatement(uint32_t sessionRole, TargetKind targetKind, std::string name, RoleOptions options);

    uint32_t getKind() const override { return statementkind::AlterRole; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
