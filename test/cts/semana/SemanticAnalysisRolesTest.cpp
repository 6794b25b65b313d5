/*
 * Checks the analysis of CREATE ROLE and ALTER ROLE by writing the analysed statement as one line
 * of text. The fixture's analyze runs a statement through the dispatch, then names its tag, target
 * and session role and lets describeRoleOptions add the options that were given; a failure becomes
 * its error text. The session role comes from the shared settings, so a test that needs another
 * one changes them before it analyses. The last test registers an observer instead and looks at
 * the statement text it is handed.
 */
#include "cts/semana/StatementTestSupport.hpp"
#include "rts/statement/AlterRoleStatement.hpp"
#include "rts/statement/CreateRoleStatement.hpp"
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisrolestest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::semanatest;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Writes the given options in field order
string describeRoleOptions(const RoleOptions& options) {
    // Only options that hold a value are written, which keeps "not given" apart from "switched
    // off": NOLOGIN gives login=0, while a statement without the word gives no login at all. The
    // order is fixed here and does not follow the statement, so NOLOGIN CREATEDB is written as
    // createDb=1 login=0.
    string result;
    // The space goes before each entry but the first, so the text neither starts nor ends with
    // one.
    auto add = [&result](const char* name, const string& value) {
        if (!result.empty()) result += ' ';
        result += name;
        result += '=';
        result += value;
    };
    auto flag = [&add](const char* name, const optional<bool>& value) {
        if (value) add(name, *value ? "1" : "0");
    };
    // A list that is present but empty would be written as [], unlike an absent one, which writes
    // nothing. The names d and e become [d,e].
    auto names = [&add](const char* name, const optional<vector<string>>& value) {
        if (!value) return;
        string list;
        for (auto& element : *value) list += (list.empty() ? "" : ",") + element;
        add(name, "[" + list + "]");
    };
    if (options.connectionLimit) add("connectionLimit", to_string(*options.connectionLimit));
    flag("createDb", options.createDb);
    flag("createRole", options.createRole);
    flag("superUser", options.superUser);
    flag("replication", options.replication);
    flag("inherit", options.inherit);
    flag("login", options.login);
    // The state is written as its number and apart from the password, because PASSWORD NULL sets a
    // state without a text: passwordState=0 alone. The cases below give 1 for a plain password and
    // 2 for a hashed one.
    if (options.passwordState) add("passwordState", to_string(static_cast<int>(*options.passwordState)));
    if (options.password) add("password", *options.password);
    if (options.passwordValidUntil) add("validUntil", *options.passwordValidUntil);
    names("joinRoles", options.joinRoles);
    names("adminMembers", options.adminMembers);
    names("members", options.members);
    return result;
}
//---------------------------------------------------------------------------
/// Keeps the texts it observes
class RecordingObserver : public StatementObserver {
    public:
    /// The texts
    vector<string> texts;

    // The view is copied into a string of its own, so the text can still be compared after the
    // call, whatever becomes of the memory behind the view.
    void observeStatement(string_view text) override { texts.emplace_back(text); }
};
//---------------------------------------------------------------------------
/// Role statements analysed through the dispatch
class SemanticAnalysisRoles : public SemanaStatementTest {
    protected:
    /// Analyses a statement and describes it: its tag, the session role, the target and the options
    string analyze(const string& text) {
        return outcome([&] {
            auto statement = analyzeText(text);
            // The tag follows the kind of the statement and not the words used, so CREATE USER and
            // CREATE GROUP are written as CREATE ROLE too. Other kinds of statements give their
            // tag alone.
            string result(commandTag(statement->getKind()));
            if (auto* create = dynamic_cast<CreateRoleStatement*>(statement.get())) {
                result += " " + create->name + " by " + to_string(create->sessionRole);
                // Written just when the statement does not point to the fixture's settings. No
                // expected text has these words, so each successful CREATE case checks the pointer
                // as well.
                if (create->session != &settings) result += " without session";
                result += ": " + describeRoleOptions(create->options);
            } else if (auto* alter = dynamic_cast<AlterRoleStatement*>(statement.get())) {
                // A target given by name is written as that name. A designator stays unresolved in
                // the statement and is written as # with its kind: CURRENT_USER gives #1 and
                // SESSION_USER gives #2.
                result += " " + (alter->targetKind == AlterRoleStatement::ByName ? alter->name : "#" + to_string(alter->targetKind)) + " by " + to_string(alter->sessionRole);
                result += ": " + describeRoleOptions(alter->options);
            }
            return result;
        });
    }
};
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisRoles, CreateRole)
// The forms, the option words and their values
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // CREATE USER and CREATE GROUP set no option of their own, not even login. ROLE and USER both
    // fill members, IN ROLE and IN GROUP both fill joinRoles, and a designator in such a list is
    // resolved to a name at once, here postgres. SYSID is accepted, even twice, and leaves no
    // trace. A hashed password is "md5" and 32 more characters, 35 in all; the neighbours with 34
    // and 36 characters get state 1 like plain text. Quoted names keep their case.
    Case cases[] = {
        {"CREATE ROLE r", "CREATE ROLE r by 1: "},
        {"CREATE ROLE \"Mixed\" WITH LOGIN", "CREATE ROLE Mixed by 1: login=1"},
        {"CREATE ROLE r login", "CREATE ROLE r by 1: login=1"},
        {"CREATE USER u", "CREATE ROLE u by 1: "},
        {"CREATE GROUP g", "CREATE ROLE g by 1: "},
        {"CREATE ROLE r NOLOGIN CREATEDB NOCREATEROLE SUPERUSER NOREPLICATION NOINHERIT", "CREATE ROLE r by 1: createDb=1 createRole=0 superUser=1 replication=0 inherit=0 login=0"},
        {"CREATE ROLE r NOCREATEDB CREATEROLE NOSUPERUSER REPLICATION INHERIT", "CREATE ROLE r by 1: createDb=0 createRole=1 superUser=0 replication=1 inherit=1"},
        {"CREATE ROLE r CONNECTION LIMIT 5", "CREATE ROLE r by 1: connectionLimit=5"},
        {"CREATE ROLE r CONNECTION LIMIT -1", "CREATE ROLE r by 1: connectionLimit=-1"},
        {"CREATE ROLE r VALID UNTIL '2030-01-01'", "CREATE ROLE r by 1: validUntil=2030-01-01"},
        {"CREATE ROLE r INHERIT ROLE a", "CREATE ROLE r by 1: inherit=1 members=[a]"},
        {"CREATE ROLE r IN ROLE a, \"B\" ADMIN c USER d, e", "CREATE ROLE r by 1: joinRoles=[a,B] adminMembers=[c] members=[d,e]"},
        {"CREATE ROLE r IN GROUP CURRENT_USER", "CREATE ROLE r by 1: joinRoles=[postgres]"},
        {"CREATE ROLE r SYSID 100 SYSID 200", "CREATE ROLE r by 1: "},
        // Every PASSWORD form alike; only a 35-character md5 text counts as hashed
        {"CREATE ROLE r PASSWORD 'secret'", "CREATE ROLE r by 1: passwordState=1 password=secret"},
        {"CREATE ROLE r ENCRYPTED PASSWORD 'secret'", "CREATE ROLE r by 1: passwordState=1 password=secret"},
        {"CREATE ROLE r UNENCRYPTED PASSWORD 'md50123456789abcdef0123456789abcdef'", "CREATE ROLE r by 1: passwordState=2 password=md50123456789abcdef0123456789abcdef"},
        {"CREATE ROLE r PASSWORD 'md50123456789abcdef0123456789abcde'", "CREATE ROLE r by 1: passwordState=1 password=md50123456789abcdef0123456789abcde"},
        {"CREATE ROLE r PASSWORD 'md50123456789abcdef0123456789abcdef0'", "CREATE ROLE r by 1: passwordState=1 password=md50123456789abcdef0123456789abcdef0"},
        {"CREATE ROLE r PASSWORD NULL", "CREATE ROLE r by 1: passwordState=0"},
        {"CREATE ROLE r PASSWORD E'a\\'b'", "CREATE ROLE r by 1: passwordState=1 password=a'b"},
    };
    for (auto& c : cases) EXPECT_EQ(analyze(c.text), c.expected) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisRoles, AlterRole)
// By name or designator; ALTER USER alike
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // Unlike in a list of roles, a designator as the target is kept as such. An ALTER ROLE without
    // options is accepted and carries none.
    Case cases[] = {
        {"ALTER ROLE r WITH NOLOGIN", "ALTER ROLE r by 1: login=0"},
        {"ALTER USER \"R\" PASSWORD 'x' VALID UNTIL 'infinity'", "ALTER ROLE R by 1: passwordState=1 password=x validUntil=infinity"},
        {"ALTER ROLE CURRENT_USER WITH NOLOGIN", "ALTER ROLE #1 by 1: login=0"},
        {"ALTER ROLE SESSION_USER CONNECTION LIMIT 3", "ALTER ROLE #2 by 1: connectionLimit=3"},
        {"ALTER ROLE r", "ALTER ROLE r by 1: "},
    };
    for (auto& c : cases) EXPECT_EQ(analyze(c.text), c.expected) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisRoles, Errors)
// Repetitions, conflicts, unknown words and role names that are designators
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const char* redundant = "error 42601 conflicting or redundant options";
    // Giving an option twice is an error even if both values agree, as in LOGIN LOGIN. What counts
    // is the field, so ROLE with USER and IN ROLE with IN GROUP collide as well, and PASSWORD NULL
    // already counts as a password. Unquoted words are folded to lower case before the lookup, so
    // BYPASSRLS is reported as bypassrls, while the quoted "LOGIN" keeps its capitals and is
    // unknown. Quoting does not free a reserved name such as "none", and pg_x is refused as well.
    Case cases[] = {
        {"CREATE ROLE r LOGIN NOLOGIN", redundant},
        {"CREATE ROLE r LOGIN LOGIN", redundant},
        {"CREATE ROLE r INHERIT NOINHERIT", redundant},
        {"CREATE ROLE r ROLE a USER b", redundant},
        {"CREATE ROLE r IN ROLE a IN GROUP b", redundant},
        {"CREATE ROLE r ADMIN a ADMIN b", redundant},
        {"CREATE ROLE r PASSWORD NULL PASSWORD 'x'", redundant},
        {"CREATE ROLE r PASSWORD 'x' ENCRYPTED PASSWORD 'y'", redundant},
        {"CREATE ROLE r CONNECTION LIMIT 1 CONNECTION LIMIT 2", redundant},
        {"CREATE ROLE r VALID UNTIL 'a' VALID UNTIL 'b'", redundant},
        {"CREATE ROLE r BYPASSRLS", "error 42704 unsupported role parameter \"bypassrls\""},
        {"CREATE ROLE r \"LOGIN\"", "error 42704 unsupported role parameter \"LOGIN\""},
        {"CREATE ROLE CURRENT_USER", "error 42939 CURRENT_USER cannot be used as a role name here"},
        {"CREATE USER session_user LOGIN", "error 42939 session_user cannot be used as a role name here"},
        {"CREATE ROLE public", "error 42939 role name \"public\" is reserved"},
        {"CREATE GROUP \"none\"", "error 42939 role name \"none\" is reserved"},
        {"CREATE USER pg_x LOGIN", "error 42939 role name \"pg_x\" is reserved"},
        // The options are checked before the role
        {"ALTER ROLE CURRENT_USER WITH bogus", "error 42704 unsupported role parameter \"bogus\""},
        {"ALTER ROLE CURRENT_USER LOGIN NOLOGIN", redundant},
    };
    for (auto& c : cases) EXPECT_EQ(analyze(c.text), c.expected) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisRoles, SessionRoleFromTheResolvedSettings)
// The statement carries the session's role and settings
{
    // The new role gets number 2, which the texts below repeat after "by". The user must be set
    // before analyze is called, since the statement takes its session role from the settings.
    EXPECT_EQ(addRole("alice"), 2u);
    settings.user = "alice";
    // SESSION_USER in a list resolves to the name of the role just set and no longer to postgres.
    EXPECT_EQ(analyze("CREATE ROLE r IN ROLE SESSION_USER"), "CREATE ROLE r by 2: joinRoles=[alice]");
    EXPECT_EQ(analyze("ALTER ROLE alice PASSWORD 'pw'"), "ALTER ROLE alice by 2: passwordState=1 password=pw");
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisRoles, ObserversSeePasswordsRedacted)
// Every password literal of a role statement is masked, nothing else changes
{
    RecordingObserver observer;
    // The options hold the address of the observer, so it has to stay alive while statements are
    // analysed.
    options.statementObserver = &observer;
    struct Case {
        const char* text;
        const char* observed;
    };
    // The mask has eight asterisks in plain quotes whatever the literal's length or quoting, so
    // E'it\'s' and $$pw$$ look alike and give nothing away. PASSWORD NULL holds no secret and
    // stays. The last two cases have the word PASSWORD inside a quoted name and inside a string
    // constant, where a plain search of the text would wrongly mask something.
    Case cases[] = {
        {"CREATE ROLE r LOGIN PASSWORD 'hunter2' CONNECTION LIMIT 2", "CREATE ROLE r LOGIN PASSWORD '********' CONNECTION LIMIT 2"},
        {"CREATE USER u ENCRYPTED PASSWORD E'it\\'s' VALID UNTIL 'x'", "CREATE USER u ENCRYPTED PASSWORD '********' VALID UNTIL 'x'"},
        {"ALTER USER u UNENCRYPTED PASSWORD $$pw$$", "ALTER USER u UNENCRYPTED PASSWORD '********'"},
        {"ALTER ROLE u PASSWORD NULL", "ALTER ROLE u PASSWORD NULL"},
        // Both of a repeated password, though the statement fails
        {"CREATE ROLE r PASSWORD 'a' PASSWORD 'b'", "CREATE ROLE r PASSWORD '********' PASSWORD '********'"},
        {"CREATE ROLE \"PASSWORD 'x'\"", "CREATE ROLE \"PASSWORD 'x'\""},
        {"SELECT 'PASSWORD ''x'''", "SELECT 'PASSWORD ''x'''"},
    };
    for (auto& c : cases) {
        // Texts of the case before are removed, so that the count below is that of one statement.
        observer.texts.clear();
        // The result is not needed. An error comes back as text and does not end the test, so the
        // statement with two passwords is checked for its observed text like the others.
        analyze(c.text);
        // The statement must be observed exactly once; a second, unmasked report would show up
        // here. The assert also guards the index below.
        ASSERT_EQ(observer.texts.size(), 1u) << c.text;
        EXPECT_EQ(observer.texts[0], c.observed) << c.text;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
