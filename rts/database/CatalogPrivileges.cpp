#include "rts/database/Catalog.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
bool Catalog::checkPrivileges(const ResolvedSessionSettings& settings, const CatalogObject& object, uint32_t requested, uint32_t all, uint32_t defaults, bool systemTarget) const
// Nothing is created in a system namespace and a read-only session only
// reads. Otherwise the session's own role being a superuser gives
// everything; owning the object gives the grant options, and everything
// while the object has no grants; the grants to the session's roles add
// theirs; an object without grants gives everybody its defaults.
{
    using namespace privilege;
    if (systemTarget && (requested & Create)) return false;
    if (settings.readOnly && (requested & ~ReadOnly)) return false;
    uint32_t held = 0;
    if (roles.at(settings.roleId).superUser) {
        held = all | (all << GrantOptionShift);
    } else if (object.permissions.empty()) {
        held = defaults;
        if (rolesContain(settings.roles, object.owner)) held |= all | (all << GrantOptionShift);
    } else {
        if (rolesContain(settings.roles, object.owner)) held = all << GrantOptionShift;
        auto& permissions = object.permissions;
        for (uint32_t role : settings.roles) {
            auto grant = std::lower_bound(permissions.begin(), permissions.end(), role, [](const Permission& permission, uint32_t role) { return permission.role < role; });
            if (grant != permissions.end() && grant->role == role) held |= grant->permission;
        }
    }
    return (held & requested) == requested;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
