/*
 * Checks the analysis of SET, RESET, SET TRANSACTION and SHOW. The first three become statement
 * objects that refer to the session's settings, and the tests read their names, values and modes
 * without running them. SHOW becomes an ordinary query over an inline table of constants, which
 * the show() helper turns into lines of text for comparison. Forms that are refused go through
 * failure(), which gives the error text, or ok when the analysis succeeds.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "cts/semana/StatementTestSupport.hpp"
#include "infra/util/Setting.hpp"
#include "rts/statement/SetStatement.hpp"
#include "rts/statement/SetTransactionStatement.hpp"
#include <optional>
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysissettingstest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// SET and SHOW against the session of the fixture
class SettingStatements : public semanatest::StatementCatalogTest {
    protected:
    /// The answer of a SHOW: the column names, then each row's values, "|"-separated lines
    std::string show(const std::string& text) {
        auto statement = analyzeAs<QueryStatement>(text);
        // The checks in this helper have to be the EXPECT kind, because a fatal ASSERT cannot be
        // used in a function that returns a value. A failed check therefore still goes on to build
        // the text.
        EXPECT_EQ(statement->getKind(), statementkind::Show) << text;
        EXPECT_TRUE(statement->returnsRows()) << text;
        auto* table = dynamic_cast<InlineTable*>(statement->planRoot.get());
        // This text matches no expected answer, so the caller's comparison fails without a null
        // pointer being followed.
        if (!table) return "no inline table";
        std::string result;
        for (auto& column : statement->output) {
            if (!result.empty()) result += '|';
            result += column.name;
            // A setting is shown as text that is not nullable, whatever kind of value it holds.
            EXPECT_EQ(column.expression->getIU()->type, typeword::make(SqlTypeId::Text)) << text;
            // The output column has its name in any case, but the IU behind it is named only while
            // EXPLAIN analyses.
            EXPECT_EQ(column.expression->getIU()->name, analysis->explaining ? column.name : "") << text;
            EXPECT_EQ(column.collation, Collation{}) << text;
        }
        size_t columns = statement->output.size();
        // The values lie in one flat list, row after row, so their number has to be rows times
        // columns.
        EXPECT_EQ(table->getValues().size(), table->getCount() * columns) << text;
        for (size_t index = 0; index < table->getValues().size(); ++index) {
            // The first value of a row follows a line break, the others a bar. With three columns,
            // indexes 0 and 3 start lines, while 1, 2, 4 and 5 get a bar.
            result += index % columns ? '|' : '\n';
            result += static_cast<const ConstExpression&>(*table->getValues()[index]).getValue().text;
        }
        return result;
    }
};
//---------------------------------------------------------------------------
TEST_F(SettingStatements, SetNamesAndValues)
{
    struct Case {
        const char* text;
        std::vector<std::string> names;
        std::vector<std::string> values;
        // Tells SET x TO DEFAULT from a list of values; values is empty then.
        bool toDefault;
    };
    // Unquoted words are folded to lower case, in names as in values, so DateStyle becomes
    // datestyle and ISO becomes iso. Quoted names and string literals keep their case. On and true
    // both become true, whereas off stays off. A dotted name is split into its parts, and numbers
    // are kept as their text.
    const Case cases[] = {
        {"SET x TO on", {"x"}, {"true"}, false},
        {"SET x TO true", {"x"}, {"true"}, false},
        {"SET x = FALSE", {"x"}, {"false"}, false},
        {"SET x TO off", {"x"}, {"off"}, false},
        {"SET x TO 'a', 2", {"x"}, {"a", "2"}, false},
        {"SET SESSION DateStyle TO ISO, DMY", {"datestyle"}, {"iso", "dmy"}, false},
        {"SET search_path = 'My Schema', public", {"search_path"}, {"My Schema", "public"}, false},
        {"SET \"Quoted\".Name TO 1.5", {"Quoted", "name"}, {"1.5"}, false},
        {"SET debug.parallel TO 4", {"debug", "parallel"}, {"4"}, false},
        {"SET a.b.c TO 1", {"a", "b", "c"}, {"1"}, false},
        {"SET x TO DEFAULT", {"x"}, {}, true},
        {"SET debug.buffersize = DEFAULT", {"debug", "buffersize"}, {}, true},
    };
    for (auto& c : cases) {
        auto statement = analyzeAs<SetStatement>(c.text);
        EXPECT_EQ(statement->names, c.names) << c.text;
        EXPECT_EQ(statement->values, c.values) << c.text;
        EXPECT_EQ(statement->toDefault, c.toDefault) << c.text;
        // Compares addresses: the statement has to refer to the session's own settings, as a
        // change to a copy would be lost.
        EXPECT_EQ(&statement->settings, &session.settings) << c.text;
        EXPECT_EQ(statement->getKind(), statementkind::Set) << c.text;
        EXPECT_EQ(statement->getCategory(), 2u) << c.text;
    }
}
//---------------------------------------------------------------------------
TEST_F(SettingStatements, ResetIsSetToDefault)
{
    // The special spellings map to fixed names, and TimeZone keeps its capitals because it does
    // not come from a folded identifier.
    struct Case {
        const char* text;
        std::vector<std::string> names;
    };
    // No names stand for RESET ALL
    const Case cases[] = {
        {"RESET DateStyle", {"datestyle"}},
        {"RESET \"Quoted\".Name", {"Quoted", "name"}},
        {"RESET debug.parallel", {"debug", "parallel"}},
        {"RESET TIME ZONE", {"TimeZone"}},
        {"RESET TRANSACTION ISOLATION LEVEL", {"transaction_isolation"}},
        {"RESET ALL", {}},
    };
    for (auto& c : cases) {
        auto statement = analyzeAs<SetStatement>(c.text);
        EXPECT_EQ(statement->names, c.names) << c.text;
        EXPECT_TRUE(statement->values.empty()) << c.text;
        EXPECT_TRUE(statement->toDefault) << c.text;
        EXPECT_EQ(statement->getKind(), statementkind::Set) << c.text;
        // The statement is of kind Set but reports its completion as Reset, so that the client
        // reads RESET.
        EXPECT_EQ(statement->completionKind(), statementkind::Reset) << c.text;
        EXPECT_EQ(commandCompletion(statement->completionKind(), 0), "RESET") << c.text;
    }
    // Both spellings set toDefault, so the completion kind is what still tells them apart.
    EXPECT_EQ(analyzeAs<SetStatement>("SET x TO DEFAULT")->completionKind(), statementkind::Set);
}
//---------------------------------------------------------------------------
TEST_F(SettingStatements, TransactionModes)
{
    struct Case {
        const char* text;
        // Empty when the statement names neither READ ONLY nor READ WRITE, which differs from
        // false, an explicit READ WRITE.
        std::optional<bool> readOnly;
        // True for SET SESSION CHARACTERISTICS only; the word SESSION in SET SESSION TRANSACTION
        // does not count.
        bool sessionDefault;
    };
    // The last read-write mode wins; isolation levels and DEFERRABLE change nothing
    const Case cases[] = {
        {"SET TRANSACTION READ ONLY", true, false},
        {"SET SESSION TRANSACTION READ WRITE", false, false},
        {"SET TRANSACTION READ ONLY, READ WRITE", false, false},
        {"SET TRANSACTION ISOLATION LEVEL READ COMMITTED", std::nullopt, false},
        {"SET TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY DEFERRABLE", true, false},
        {"SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY", true, true},
        {"SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL READ UNCOMMITTED", std::nullopt, true},
    };
    for (auto& c : cases) {
        auto statement = analyzeAs<SetTransactionStatement>(c.text);
        // Compares the optionals themselves, so an empty one does not pass for false.
        EXPECT_EQ(statement->readOnly, c.readOnly) << c.text;
        EXPECT_EQ(statement->sessionDefault, c.sessionDefault) << c.text;
        EXPECT_EQ(&statement->settings, &session.settings) << c.text;
        EXPECT_EQ(statement->getKind(), statementkind::Set) << c.text;
    }
    // As BEGIN does, the modes refuse what the system cannot guarantee
    for (const char* text : {"SET TRANSACTION ISOLATION LEVEL SERIALIZABLE", "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY, ISOLATION LEVEL SERIALIZABLE"})
        EXPECT_EQ(failure(text), "error 0A000 cannot guarantee serializability yet") << text;
}
//---------------------------------------------------------------------------
TEST_F(SettingStatements, RefusedSetForms)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // LOCAL is refused ahead of the form that follows it: SET LOCAL TIME ZONE gives the LOCAL
    // message, while the same statement without LOCAL gives the one about setting variables.
    const Case cases[] = {
        {"SET LOCAL x TO 1", "error 0A000 SET LOCAL not implemented."},
        {"SET LOCAL TIME ZONE 'UTC'", "error 0A000 SET LOCAL not implemented."},
        {"SET TIME ZONE 'UTC'", "error 0A000 Only setting variables to values is implemented."},
        {"SET x FROM CURRENT", "error 0A000 Only setting variables to values is implemented."},
        {"SET SCHEMA 'a'", "error 0A000 Only setting variables to values is implemented."},
        {"SET NAMES 'utf8'", "error 0A000 Only setting variables to values is implemented."},
        {"SET ROLE alice", "error 0A000 Only setting variables to values is implemented."},
        {"SET SESSION AUTHORIZATION alice", "error 0A000 Only setting variables to values is implemented."},
        // A negative number is a value like any other
        {"SET x = -1", "ok"},
        // Names are checked when the statement runs
        {"SET nosuch TO 1", "ok"},
    };
    for (auto& c : cases) EXPECT_EQ(failure(c.text), c.expected) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(SettingStatements, ShowOneValue)
{
    // Has to come before the SHOW SESSION AUTHORIZATION case is analysed, which reads the user
    // from the session.
    session.settings.user = "alice";
    struct Case {
        const char* text;
        std::string expected;
    };
    // The heading is the name after folding, so datestyle comes back in lower case while its value
    // is still found. A dotted name shows only its last part, as buffersize does. Expected values
    // are mostly read from the settings themselves, which keeps the test independent of their
    // defaults.
    const Case cases[] = {
        {"SHOW datestyle", "datestyle\n" + session.settings.show("DateStyle")},
        {"SHOW \"TimeZone\"", "TimeZone\n" + session.settings.show("TimeZone")},
        {"SHOW TIME ZONE", "TimeZone\n" + session.settings.show("TimeZone")},
        {"SHOW TRANSACTION ISOLATION LEVEL", "transaction_isolation\nread committed"},
        {"SHOW SESSION AUTHORIZATION", "session_authorization\nalice"},
        {"SHOW server_encoding", "server_encoding\nUTF8"},
        {"SHOW search_path", "search_path\n" + session.settings.show("search_path")},
        // No privilege is needed to read a global setting
        {"SHOW debug.buffersize", "buffersize\n" + bufferSizeSetting.valueText()},
    };
    for (auto& c : cases) EXPECT_EQ(show(c.text), c.expected) << c.text;
    // Repeats one SHOW with the flag on, so that show() now expects the IU to carry the column
    // name.
    analysis->explaining = true;
    EXPECT_EQ(show("SHOW TIME ZONE"), "TimeZone\n" + session.settings.show("TimeZone"));
}
//---------------------------------------------------------------------------
TEST_F(SettingStatements, ShowAll)
{
    auto rows = SessionSettings::allSettingRows(session.settings);
    // With no rows the comparison would hold for the heading alone and prove little.
    ASSERT_FALSE(rows.empty());
    std::string expected = "name|setting|description";
    // Builds the same layout as show(): a line break before each row and bars between its three
    // values.
    for (auto& row : rows) expected += "\n" + row.name + "|" + row.setting + "|" + row.description;
    EXPECT_EQ(show("SHOW ALL"), expected);
    analysis->explaining = true;
    EXPECT_EQ(show("SHOW ALL"), expected);
}
//---------------------------------------------------------------------------
TEST_F(SettingStatements, ShowUnknownNames)
{
    // Covers an unknown name below a known prefix, too many parts, an unknown plain name, a known
    // setting below the wrong prefix, and a prefix alone. SHOW looks the name up during analysis
    // and fails there, unlike SET, which accepts nosuch at this stage. The message repeats the
    // full dotted name.
    const char* const names[] = {"debug.nosuchsetting", "a.b.c", "nosuch", "other.buffersize", "debug"};
    for (const char* name : names)
        EXPECT_EQ(failure(std::string("SHOW ") + name), std::string("error 42704 unrecognized configuration parameter \"") + name + "\"") << name;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
