#include "rts/statement/CreateRoleStatement.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
CreateRoleStatement::CreateRoleStatement(uint32_t sessionRole, std::string name, RoleOptions options, SessionSettings* session)
    : sessionRole(sessionRole), name(std::move(name)), options(std::move(options)), session(session)
// Takes the name and the options over
{
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
