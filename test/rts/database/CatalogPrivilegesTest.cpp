/*
 * Checks how a session's privileges on a catalog object are decided, by running a table of cases
 * through Catalog::checkPrivileges and comparing one bool per case. The fixture first fills a
 * catalog so that role ids match the enum constants. Each case then pairs a hand-built session
 * with an object carrying the case's owner and grants. Requests are bit sets in which plain
 * privileges and their shifted grant options share one word, so a single call can ask for both.
 */
#include "rts/database/Catalog.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace catalogprivilegestest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::privilege;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The roles of the test catalog: the defaults 0 (everyone) and 1
/// ("postgres", superuser), then alice, bob and staff
enum : uint32_t { everyone = 0, postgres = 1, alice = 2, bob = 3, staff = 4 };
//---------------------------------------------------------------------------
/// The grant option of privileges
constexpr uint32_t grantOption(uint32_t privileges) { return privileges << GrantOptionShift; }
//---------------------------------------------------------------------------
/// A default catalog with the roles alice, bob and staff placed by hand;
/// privileges do not depend on visibility, so no transaction is needed
class CatalogPrivilegesTest : public ::testing::Test {
    protected:
    /// The catalog
    Catalog catalog;

    /// Adds the roles
    void SetUp() override {
        // Must come before the loop: the default roles take ids 0 and 1, so the next slots become
        // 2, 3 and 4.
        catalog.createDefaults();
        // The order of the names fixes the ids in the enum. Putting a new name before "bob" would
        // turn bob into 4 and make the cases test the wrong roles.
        for (const char* name : {"alice", "bob", "staff"}) {
            uint32_t slot = catalog.roles.allocate();
            catalog.roles.placeAt(slot, CatalogRole(0, 0, name)).markCreated(catalog, false);
        }
    }
};
//---------------------------------------------------------------------------
/// A session of a role with its sorted memberships
ResolvedSessionSettings session(uint32_t role, vector<uint32_t> roles, bool readOnly = false) {
    ResolvedSessionSettings settings;
    // Superuser standing follows this id, not the membership list: a session with role 2 and roles
    // {0, 1, 2} is expected to be refused.
    settings.roleId = role;
    // Taken as given, neither sorted nor completed. The caller lists role 0, the role itself and
    // its memberships in ascending order, such as {0, 3, 4} for bob in staff.
    settings.roles = std::move(roles);
    settings.readOnly = readOnly;
    return settings;
}
//---------------------------------------------------------------------------
TEST_F(CatalogPrivilegesTest, Sessions) {
    struct Case {
        const char* name;
        ResolvedSessionSettings settings;
        // Ownership also reaches members: with owner 4, a session of bob that has 4 among its
        // roles counts as owner.
        uint32_t owner;
        // Pairs of role and privilege bits. An empty list means more than no grants: the owner
        // then holds everything and the defaults apply. A single entry, even for another role,
        // ends both, and the owner keeps just the grant options.
        vector<Permission> permissions;
        // Every bit has to be held: Select | Insert fails when only Select is granted, and 0
        // succeeds trivially.
        uint32_t requested;
        // The full set for the object's kind, which bounds even a superuser: Usage is refused
        // against TableAll.
        uint32_t all;
        // Privileges that any role has while the object has no grants; 0 where the kind gives
        // none.
        uint32_t defaults;
        // Refuses Create whoever asks, while Usage still passes.
        bool systemTarget;
        bool expected;
    };
    const auto superuser = session(postgres, {everyone, postgres});
    // Read-only refuses writes even where the privilege is held, but leaves Select alone.
    const auto readOnlySuperuser = session(postgres, {everyone, postgres}, true);
    const auto aliceSession = session(alice, {everyone, alice});
    const auto bobSession = session(bob, {everyone, bob});
    const auto bobInStaff = session(bob, {everyone, bob, staff});
    // Neighbouring cases often differ in one input, so a failure points at one rule. For example,
    // alice owns an object with grants {alice, Select} and {bob, Insert}: Select comes from her
    // own grant and the grant option of Insert from ownership, so both together succeed, while
    // plain Insert fails.
    const Case cases[] = {
        {"superuser holds everything with grant options", superuser, alice, {{bob, Select}}, TableAll | grantOption(TableAll), TableAll, 0, false, true},
        {"superuser holds no privilege outside the kind's set", superuser, alice, {}, Usage, TableAll, 0, false, false},
        {"read-only superuser is refused INSERT", readOnlySuperuser, alice, {}, Insert, TableAll, 0, false, false},
        {"read-only superuser is granted SELECT", readOnlySuperuser, alice, {}, Select, TableAll, 0, false, true},
        {"read-only session is refused a granted UPDATE", session(bob, {everyone, bob}, true), alice, {{bob, Select | Update}}, Update, TableAll, 0, false, false},
        {"read-only session keeps its granted SELECT", session(bob, {everyone, bob}, true), alice, {{bob, Select | Update}}, Select, TableAll, 0, false, true},
        {"CREATE in a system namespace, even for a superuser", superuser, postgres, {}, Create, NamespaceAll, 0, true, false},
        {"USAGE of a system namespace", superuser, postgres, {}, Usage, NamespaceAll, 0, true, true},
        {"CREATE in a user namespace", superuser, postgres, {}, Create, NamespaceAll, 0, false, true},
        {"owner without grants holds everything", aliceSession, alice, {}, TableAll | grantOption(TableAll), TableAll, 0, false, true},
        {"owner after grants to others holds no privilege", aliceSession, alice, {{bob, Select}}, Select, TableAll, 0, false, false},
        {"owner after grants keeps the grant options", aliceSession, alice, {{bob, Select}}, grantOption(TableAll), TableAll, 0, false, true},
        {"owner's own grant counts", aliceSession, alice, {{alice, Select}, {bob, Insert}}, Select | grantOption(Insert), TableAll, 0, false, true},
        {"owner's own grant gives no more", aliceSession, alice, {{alice, Select}, {bob, Insert}}, Insert, TableAll, 0, false, false},
        {"owner through a membership", bobInStaff, staff, {}, Delete | grantOption(Delete), TableAll, 0, false, true},
        {"no owner, no grants", bobSession, alice, {}, Select, TableAll, 0, false, false},
        {"grant to role 0 is a grant to everyone", bobSession, alice, {{everyone, Select}}, Select, TableAll, 0, false, true},
        {"grant to role 0 gives only its privileges", bobSession, alice, {{everyone, Select}}, Select | Insert, TableAll, 0, false, false},
        {"grant to a role the session is a member of", bobInStaff, alice, {{everyone, Select}, {staff, Update}}, Select | Update, TableAll, 0, false, true},
        {"grant to another role", bobSession, alice, {{alice, Select}, {staff, Select}}, Select, TableAll, 0, false, false},
        {"grant with its grant option", bobSession, alice, {{bob, Select | grantOption(Select)}}, grantOption(Select), TableAll, 0, false, true},
        {"grant without its grant option", bobSession, alice, {{bob, Select}}, grantOption(Select), TableAll, 0, false, false},
        {"database defaults without grants", bobSession, postgres, {}, Connect | Temporary, DatabaseAll, DatabaseDefaults, false, true},
        {"database defaults exclude CREATE", bobSession, postgres, {}, Create, DatabaseAll, DatabaseDefaults, false, false},
        {"owner gets the defaults too", aliceSession, alice, {}, Connect, DatabaseAll, DatabaseDefaults, false, true},
        {"function EXECUTE by default", bobSession, alice, {}, Execute, FunctionAll, FunctionDefaults, false, true},
        {"no defaults once a function has grants", bobSession, alice, {{alice, Execute}}, Execute, FunctionAll, FunctionDefaults, false, false},
        {"a superuser membership does not make a superuser", session(alice, {everyone, postgres, alice}), bob, {}, Select, TableAll, 0, false, false},
        {"nothing requested", bobSession, alice, {}, 0, TableAll, 0, false, true},
    };
    for (auto& c : cases) {
        // The expectation below does not stop the loop and fails on the same line for every case,
        // so the name tells which one broke.
        SCOPED_TRACE(c.name);
        // A new object per case keeps grants from carrying over. A table also stands in for
        // namespaces, databases and functions, as the kind enters the check through the all and
        // defaults arguments.
        CatalogTable object(2, c.owner, "t");
        object.permissions = c.permissions;
        EXPECT_EQ(catalog.checkPrivileges(c.settings, object, c.requested, c.all, c.defaults, c.systemTarget), c.expected);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
