#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The role-option codes of the grammar (the variant of an AlterRoleOption node)
enum class RoleOptionCode : uint32_t {
    Admin = 0,
    ConnectionLimit = 1,
    EncryptedPassword = 2,
    Word = 3,
    InRole = 4,
    Inherit = 5,
    Role = 6,
    Password = 7,
    SysId = 8,
    UnencryptedPassword = 9,
    ValidUntil = 10
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
