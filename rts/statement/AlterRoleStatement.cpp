#include "rts/statement/AlterRoleStatement.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
AlterRoleStatement::AlterRoleStatement(uint32_t sessionRole, TargetKind targetKind, std::string name, RoleOptions options)
    : sessionRole(sessionRole), targetKind(targetKind), name(std::move(name)), options(std::move(options))
// Takes the name and the options over
{
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
