/*
 * Exercises CREATE ROLE and ALTER ROLE: how passwords are stored, who may do what, how memberships
 * link roles, and how the changes are logged and rolled back. The fixture reads a role as a copy
 * out of the catalog and can run a single statement under another user's name. Memberships are
 * kept as role ids, and altering a role gives it a new id, so the tests fetch ids along with the
 * roles. The payload test at the end works on the log modifications alone, without a database.
 */
#include "rts/statement/CreateRoleStatement.hpp"
#include "infra/util/InputStream.hpp"
#include "infra/util/JSONDocument.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/statement/AlterRoleStatement.hpp"
#include "rts/statement/CatalogStatementTestSupport.hpp"
#include "rts/transaction/LogTestSupport.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace createrolestatementtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::statementtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A new database in a fresh directory
class Roles : public StatementDatabaseTest {
    protected:
    /// The visible role of a name, or null; a copy of its fields
    static std::unique_ptr<CatalogRole> role(Connection& connection, const std::string& name, uint32_t* slot = nullptr) {
        // The copy can be used after readCatalog has returned, and it stays as it was when later
        // statements change the role. The return type is spelled out because the lambda returns
        // both nullptr and a unique_ptr.
        return connection.readCatalog([&](Catalog& catalog) -> std::unique_ptr<CatalogRole> {
            uint32_t id = 0;
            if (!catalog.lookupRole(name, id)) return nullptr;
            // A role that is not found leaves the caller's slot untouched.
            if (slot) *slot = id;
            auto copy = std::make_unique<CatalogRole>();
            RoleRecord::copyAttributes(catalog.roles.at(id), *copy);
            return copy;
        });
    }
    /// Runs a statement as a role
    static std::string runAs(Connection& connection, const char* user, const std::string& text) {
        // The privilege checks go by the user in the settings, so no second connection is needed.
        connection.getSettings().user = user;
        auto result = connection.run(text);
        // Goes back to postgres and not to the previous user, so callers are expected to start out
        // as postgres.
        connection.getSettings().user = "postgres";
        return result;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(Roles, PasswordsAreStoredAndLoggedAsHashes) {
    {
        Connection connection(*database);
        ASSERT_EQ(connection.run("CREATE ROLE alice LOGIN PASSWORD 'secret'"), "ok");
        auto alice = role(connection, "alice");
        ASSERT_TRUE(alice);
        EXPECT_EQ(alice->passwordState, PasswordState::Encrypted);
        // The role name goes into the hash together with the password.
        EXPECT_EQ(alice->password, CatalogRole::hashPassword("secret", "alice"));
        // 35 characters are the prefix "md5" and 32 hexadecimal digits.
        EXPECT_EQ(alice->password.size(), 35u);
        // A text in the hash's form is kept; PASSWORD NULL leaves none
        ASSERT_EQ(connection.run("CREATE ROLE bob PASSWORD 'md50123456789abcdef0123456789abcdef'"), "ok");
        // The text given for bob has just that form, 3 + 32 characters, so it is not hashed a
        // second time.
        EXPECT_EQ(role(connection, "bob")->password, "md50123456789abcdef0123456789abcdef");
        ASSERT_EQ(connection.run("ALTER ROLE bob PASSWORD NULL"), "ok");
        EXPECT_EQ(role(connection, "bob")->passwordState, PasswordState::NoPassword);
        EXPECT_EQ(role(connection, "bob")->password, "");
        // The log holds no clear text
        database->getLog()->waitDurable(database->getLog()->currentTicket());
        // The wait above makes sure that the records written so far can be read back. The payloads
        // are searched for the password as it was typed in the statement.
        for (auto& record : test::readLog(*database->getLog())) EXPECT_EQ(record.payload.find("secret"), std::string::npos);
        EXPECT_EQ(connection.run("CREATE ROLE alice"), "error 42710 role \"alice\" already exists");
    }
    reopen();
    Connection connection(*database);
    // The role is rebuilt with the same hash, so the stored form is what survives the reopen.
    EXPECT_EQ(role(connection, "alice")->password, CatalogRole::hashPassword("secret", "alice"));
}
//---------------------------------------------------------------------------
TEST_F(Roles, CreatePrivileges) {
    Connection connection(*database);
    ASSERT_EQ(connection.run("CREATE ROLE plain"), "ok");
    ASSERT_EQ(connection.run("CREATE ROLE creator CREATEROLE"), "ok");
    struct Case {
        const char* user;
        const char* text;
        const char* expected;
    };
    // For a creator without superuser rights, mentioning the superuser attribute is enough for a
    // refusal, even as NOSUPERUSER. The name x can be used throughout because the cases before the
    // last one fail; had one of them created x, the last would report a duplicate.
    Case cases[] = {
        {"plain", "CREATE ROLE x", "error 42501 permission denied in create role"},
        {"creator", "CREATE ROLE x SUPERUSER", "error 42501 permission denied in create role"},
        {"creator", "CREATE ROLE x NOSUPERUSER", "error 42501 permission denied in create role"},
        {"creator", "CREATE ROLE x IN ROLE nobody", "error 0P000 role \"nobody\" does not exist"},
        {"postgres", "CREATE ROLE x VALID UNTIL '2030-01-01'", "error 0A000 VALID UNTIL not implemented yet"},
        {"creator", "CREATE ROLE x LOGIN", "ok"},
    };
    for (auto& c : cases) EXPECT_EQ(runAs(connection, c.user, c.text), c.expected) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(Roles, Memberships) {
    Connection connection(*database);
    uint32_t a = 0, b = 0;
    ASSERT_EQ(connection.run("CREATE ROLE a"), "ok");
    ASSERT_EQ(connection.run("CREATE ROLE b IN ROLE a"), "ok");
    // The returned copy is dropped; the call is made for the slot.
    role(connection, "a", &a);
    role(connection, "b", &b);
    // Joining through the admin list once
    ASSERT_EQ(connection.run("CREATE ROLE c IN ROLE b ADMIN b"), "ok");
    // b is named by both IN ROLE and ADMIN, yet it appears once in memberOf and once in adminOf.
    EXPECT_EQ(role(connection, "c")->memberOf, std::vector<uint32_t>{b});
    EXPECT_EQ(role(connection, "c")->adminOf, std::vector<uint32_t>{b});
    // A member must not be above the new role
    EXPECT_EQ(connection.run("CREATE ROLE d IN ROLE b ROLE a"), "error 0LP01 role \"a\" would have cyclic role membership");
    // The case above closes a longer circle: d in b, b in a, and a in d. Here b stands on both
    // sides directly, which is refused in the same way.
    EXPECT_EQ(connection.run("CREATE ROLE d IN ROLE b ROLE b"), "error 0LP01 role \"b\" would have cyclic role membership");
    uint32_t e = 0;
    // ROLE works in the other direction: the existing role a becomes a member of the new role e,
    // so it is a's own entry that changes.
    ASSERT_EQ(connection.run("CREATE ROLE e ROLE a"), "ok");
    role(connection, "e", &e);
    EXPECT_EQ(role(connection, "a")->memberOf, std::vector<uint32_t>{e});
    // A new version of a keeps both directions
    ASSERT_EQ(connection.run("ALTER ROLE a CREATEDB"), "ok");
    uint32_t altered = 0;
    auto newA = role(connection, "a", &altered);
    // ALTER ROLE puts the new version in a slot of its own, so an id fetched earlier no longer
    // leads to the current role.
    EXPECT_NE(altered, a);
    EXPECT_TRUE(newA->createDb);
    // The membership in e was not mentioned in the statement and has to be carried over to the new
    // version.
    EXPECT_EQ(newA->memberOf, std::vector<uint32_t>{e});
    // The member's list is extended, not rewritten: the old id of a stays and the new one follows
    // it. Code that reads memberOf must therefore expect ids of older versions.
    EXPECT_EQ(role(connection, "b")->memberOf, (std::vector<uint32_t>{a, altered}));
}
//---------------------------------------------------------------------------
TEST_F(Roles, AlterPrivilegesAndRollback) {
    Connection connection(*database);
    ASSERT_EQ(connection.run("CREATE ROLE alice LOGIN PASSWORD 'old'"), "ok");
    ASSERT_EQ(connection.run("CREATE ROLE admin CREATEROLE"), "ok");
    struct Case {
        const char* user;
        const char* text;
        const char* expected;
    };
    // The cases run in order on the same roles, so later ones see the changes of earlier ones.
    // CREATEROLE lets admin alter alice, but neither touch the superuser postgres nor hand out
    // SUPERUSER.
    Case cases[] = {
        // The own password alone needs no privilege; VALID UNTIL is ignored there
        {"alice", "ALTER ROLE alice PASSWORD 'new'", "ok"},
        {"alice", "ALTER ROLE CURRENT_USER PASSWORD 'newer' VALID UNTIL '2030-01-01'", "ok"},
        {"alice", "ALTER ROLE alice CREATEDB", "error 42501 permission denied in alter role"},
        {"alice", "ALTER ROLE admin PASSWORD 'x'", "error 42501 permission denied in alter role"},
        {"admin", "ALTER ROLE postgres PASSWORD 'x'", "error 42501 permission denied in alter role"},
        {"admin", "ALTER ROLE alice SUPERUSER", "error 42501 permission denied in alter role"},
        {"admin", "ALTER ROLE alice VALID UNTIL '2030-01-01'", "error 0A000 VALID UNTIL not implemented yet"},
        {"postgres", "ALTER ROLE nobody LOGIN", "error 42704 role \"nobody\" does not exist"},
        {"admin", "ALTER ROLE alice NOLOGIN", "ok"},
    };
    for (auto& c : cases) EXPECT_EQ(runAs(connection, c.user, c.text), c.expected) << c.text;
    auto alice = role(connection, "alice");
    // The hash of 'newer' shows that CURRENT_USER was resolved to alice, the user set by runAs,
    // and that the refused statements after it left the password alone.
    EXPECT_EQ(alice->password, CatalogRole::hashPassword("newer", "alice"));
    // alice was created with LOGIN, so this comes from admin's NOLOGIN in the last case.
    EXPECT_FALSE(alice->login);

    connection.begin();
    ASSERT_EQ(connection.run("ALTER ROLE alice LOGIN CONNECTION LIMIT 3"), "ok");
    // Inside the block the connection already sees its own uncommitted version.
    EXPECT_EQ(role(connection, "alice")->connectionLimit, 3u);
    connection.rollback();
    // The rollback has to bring back the version before the block, with NOLOGIN and a limit of 0,
    // and not the role as first created.
    EXPECT_FALSE(role(connection, "alice")->login);
    EXPECT_EQ(role(connection, "alice")->connectionLimit, 0u);
}
//---------------------------------------------------------------------------
TEST(RolePayload, DefaultsAndRoundTrip) {
    CreateRoleModification created;
    created.id = 3;
    created.name = "r";
    // Attributes that were not set, such as login or inherit, are left out, while the empty
    // password and the empty lists are written. The expiry defaults to the largest 64-bit value,
    // 2^64 - 1.
    EXPECT_EQ(created.serialize(), "{\"id\":3, \"name\":\"r\", \"passwordState\":\"nopassword\", \"password\":\"\", \"passwordValidUntil\":18446744073709551615, \"memberOf\":[], \"adminOf\":[], \"membersOfGroup\":[]}");
    AlterRoleModification altered;
    altered.oldId = 3;
    altered.id = 4;
    altered.name = "r";
    // Comes out as the unsigned number 4294967295, not as -1.
    altered.record.attributes.connectionLimit = ~uint32_t(0);
    altered.record.attributes.inherit = false;
    // An expiry of 0 is left out of the text, unlike the default above, which is written in full.
    altered.record.attributes.passwordValidUntil = 0;
    altered.record.attributes.memberOf = {1};
    std::string text = altered.serialize();
    EXPECT_EQ(text, "{\"oldId\":3, \"newId\":4, \"name\":\"r\", \"connectionLimit\":4294967295, \"inherit\":false, \"passwordState\":\"nopassword\", \"password\":\"\", \"memberOf\":[1], \"adminOf\":[], \"membersOfGroup\":[]}");
    StringInputStream in(text);
    JSONDocument document;
    // Without a parsed document there is nothing to read from, so a failure ends the test here.
    ASSERT_TRUE(document.parse(in));
    AlterRoleModification read;
    read.deserialize(document.root());
    // Comparing the texts also covers what was left out: a missing member has to be read as a
    // value that is left out again, so the expiry must not come back as the written default.
    EXPECT_EQ(read.serialize(), text);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
