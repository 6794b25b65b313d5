/*
 * Runs SET, SET TO DEFAULT and RESET ALL by building statements from split names and values and
 * executing them in a test session. The fixture's helper turns each run into text: empty on
 * success, otherwise the SQLSTATE, a space and the message, so that one comparison covers both.
 * Two kinds of state are involved: printpredicates is a setting of the whole process, while date
 * order, search path and the like belong to one session's settings object. Because the global
 * value outlives a test, the fixture resets it after each one.
 */
#include "rts/statement/SetStatement.hpp"
#include "StatementTestSupport.hpp"
#include "infra/util/Setting.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace setstatementtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::statementtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A session whose SET statements change printpredicates, restored afterwards
class SetStatementTest : public ::testing::Test {
    protected:
    // Built anew for each test, so roles added and session parameters changed in one test are not
    // seen by the next.
    TestSession session;
    // Looked up by its bare name, while the statements have to write it as debug.printpredicates.
    // The result is dereferenced at once, so the setting must be registered before a fixture is
    // built.
    Setting& printPredicates = *findSetting("printpredicates");

    // Without the reset, a 20 left behind by one test would break those that expect the default of
    // 10.
    void TearDown() override { printPredicates.reset(); }

    /// Runs SET names TO values (TO DEFAULT with toDefault)
    string set(vector<string> names, vector<string> values, bool toDefault = false) {
        // Both vectors are moved into the statement, so each call builds a statement of its own
        // for a single run.
        SetStatement statement(std::move(names), std::move(values), toDefault, session.settings);
        return session.run(statement);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(SetStatementTest, Properties) {
    // The statement is only built, not run, so no setting changes here.
    SetStatement statement({"DateStyle"}, {"ISO"}, false, session.settings);
    EXPECT_EQ(statement.getKind(), statementkind::Set);
    EXPECT_EQ(statement.getCategory(), 2u);
    EXPECT_FALSE(statement.returnsRows());
    EXPECT_FALSE(statement.isTransactionControl());
}
//---------------------------------------------------------------------------
TEST_F(SetStatementTest, ASuperuserChangesGlobalSettings) {
    // No user is chosen here, so the session's initial user has to pass the superuser check.
    EXPECT_EQ(set({"debug", "printpredicates"}, {"20"}), "");
    EXPECT_EQ(printPredicates.valueText(), "20");
    // A value that does not parse changes nothing and fails the statement
    EXPECT_EQ(set({"debug", "printpredicates"}, {"many"}), "22023 invalid value for parameter \"debug.printpredicates\": \"many\"");
    // Still the 20 from the first statement: a refused value neither overwrites the old one nor
    // falls back to the default.
    EXPECT_EQ(printPredicates.valueText(), "20");
    // TO DEFAULT comes with an empty value list; the flag alone asks for the reset, which brings
    // back 10.
    EXPECT_EQ(set({"debug", "printpredicates"}, {}, true), "");
    EXPECT_EQ(printPredicates.valueText(), "10");
}
//---------------------------------------------------------------------------
TEST_F(SetStatementTest, OtherUsersMayNotChangeGlobalSettings) {
    // The second argument says whether the role is a superuser.
    session.addRole("alice", false);
    session.settings.user = "alice";
    EXPECT_EQ(set({"debug", "printpredicates"}, {"20"}), "42501 Superuser privileges required to alter 'debug' settings");
    // Going back to the default needs the same privilege as setting a value.
    EXPECT_EQ(set({"debug", "printpredicates"}, {}, true), "42501 Superuser privileges required to alter 'debug' settings");
    EXPECT_EQ(printPredicates.valueText(), "10");
    // A superuser role of another name may
    session.addRole("root", true);
    // The role's superuser flag decides, not the name postgres.
    session.settings.user = "root";
    EXPECT_EQ(set({"debug", "printpredicates"}, {"-1"}), "");
    EXPECT_EQ(printPredicates.valueText(), "-1");
}
//---------------------------------------------------------------------------
TEST_F(SetStatementTest, UnknownNamesAreRefused) {
    session.addRole("alice", false);
    struct Case {
        vector<string> names;
        const char* shown;
    };
    // The names fail in different ways: an unknown name behind a known prefix, a prefix in the
    // wrong letter case, a session parameter behind a prefix, a global setting or prefix on its
    // own, and too many parts. The message joins the parts with dots and keeps their letter case.
    const Case cases[] = {
        {{"debug", "nosuchsetting"}, "debug.nosuchsetting"},
        {{"Debug", "printpredicates"}, "Debug.printpredicates"},
        {{"app", "DateStyle"}, "app.DateStyle"},
        {{"nosuchparameter"}, "nosuchparameter"},
        {{"debug"}, "debug"},
        {{"printpredicates"}, "printpredicates"},
        {{"a", "b", "c"}, "a.b.c"},
    };
    // Both users get 42704, so the name is checked before the privilege: alice setting
    // debug.nosuchsetting is told that it is unknown, not that she needs superuser rights.
    for (const char* user : {"postgres", "alice"}) {
        session.settings.user = user;
        for (auto& c : cases) EXPECT_EQ(set(c.names, {"1"}), string("42704 unrecognized configuration parameter \"") + c.shown + "\"") << user;
    }
    EXPECT_EQ(printPredicates.valueText(), "10");
}
//---------------------------------------------------------------------------
TEST_F(SetStatementTest, SessionParametersInAnyLetterCase) {
    // The style and the order may come together or alone: ISO, DMY sets the order to DMY, and MDY
    // by itself then changes only the order.
    EXPECT_EQ(set({"datestyle"}, {"ISO", "DMY"}), "");
    EXPECT_EQ(session.settings.dateOrder, DateOrder::DMY);
    EXPECT_EQ(set({"DATESTYLE"}, {"MDY"}), "");
    EXPECT_EQ(session.settings.dateOrder, DateOrder::MDY);
    // To default through reset; set would refuse the missing value
    EXPECT_EQ(set({"DateStyle"}, {}, true), "");
    EXPECT_EQ(session.settings.dateOrder, DateOrder::YMD);
    // The errors of the session settings reach the client unchanged
    string refused = set({"DateStyle"}, {"Bogus"});
    // Compares just the five characters of the SQLSTATE, which lead the text, and leaves the
    // wording of the message open.
    EXPECT_EQ(refused.substr(0, 5), "22023") << refused;
    // Other sessions' settings stay as they are
    SessionSettings other;
    EXPECT_EQ(set({"search_path"}, {"s1", "s2"}), "");
    EXPECT_EQ(session.settings.searchPath, (vector<string>{"s1", "s2"}));
    EXPECT_EQ(other.searchPath, (vector<string>{"$user", "public"}));
}
//---------------------------------------------------------------------------
TEST_F(SetStatementTest, ResetAllRestoresTheSessionAndNoGlobalSetting) {
    session.addRole("alice", false);
    session.settings.user = "alice";
    EXPECT_EQ(set({"DateStyle"}, {"DMY"}), "");
    EXPECT_EQ(set({"search_path"}, {"s1"}), "");
    EXPECT_EQ(set({"extra_float_digits"}, {"-3"}), "");
    // Set directly on the setting, because alice may not change it with a statement.
    printPredicates.set("20");
    // Kept from before the reset, which has to raise the generation even though it only brings
    // back defaults.
    uint64_t generation = session.settings.generation;
    // No names: RESET ALL, which needs no privilege
    EXPECT_EQ(set({}, {}, true), "");
    EXPECT_EQ(session.settings.dateOrder, DateOrder::YMD);
    EXPECT_EQ(session.settings.searchPath, (vector<string>{"$user", "public"}));
    EXPECT_GT(session.settings.generation, generation);
    // Compared with fresh settings, so the default need not be repeated here.
    EXPECT_EQ(session.settings.show("extra_float_digits"), SessionSettings().show("extra_float_digits"));
    // The user is part of the settings object but no parameter, so RESET ALL must leave it alone.
    EXPECT_EQ(session.settings.user, "alice");
    EXPECT_EQ(printPredicates.valueText(), "20");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
