/*
 * Runs DROP statements through semantic analysis and checks either the statement object that
 * results or the exact error text. Successful drops of tables and views are read back as a
 * DropTableObjectStatement; the other two tests compare the string from failure(), which is "ok"
 * when nothing was raised. Together the tables of cases pin the order of the checks: name
 * resolution and schema rights come first, the refusal of an object type after them. Session and
 * schemas come from the shared statement fixture.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/semana/StatementTestSupport.hpp"
#include "rts/statement/DropTableObjectStatement.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisdroptest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::StatementCatalogTest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using DropStatements = StatementCatalogTest;
//---------------------------------------------------------------------------
TEST_F(DropStatements, TablesAndViews)
{
    // names and namespaces run in parallel: entry i of one belongs to entry i of the other. "DROP
    // TABLE a, s2.b" gives a in s1 and b in s2.
    struct Case {
        const char* text;
        // The bare names without their schema, after case folding: S2.T becomes t, while the
        // quoted "V" keeps its capital. Duplicates stay, so "S2.T, t" yields t twice.
        std::vector<std::string> names;
        std::vector<uint32_t> namespaces;
        // One flag for the whole statement, set by IF EXISTS however many names follow. CASCADE
        // and RESTRICT change none of the checked fields.
        bool missingOk;
    };
    // Unqualified names name the first relation on the search path (s1, s2),
    // else the creation schema s1; nothing else checks existence
    const Case cases[] = {
        {"DROP TABLE a, s2.b", {"a", "b"}, {s1, s2}, false},
        {"DROP TABLE IF EXISTS nosuch", {"nosuch"}, {s1}, true},
        {"DROP VIEW IF EXISTS vw, \"My Schema\".\"V\"", {"vw", "V"}, {s2, mySchema}, true},
        {"DROP TABLE t CASCADE", {"t"}, {s2}, false},
        {"DROP TABLE t RESTRICT", {"t"}, {s2}, false},
        {"DROP TABLE S2.T, t", {"t", "t"}, {s2, s2}, false},
        {"DROP TABLE u", {"u"}, {s1}, false},
    };
    for (auto& c : cases) {
        // The text is the message of each check, because a failure inside the loop would otherwise
        // not tell which case it belongs to.
        auto statement = analyzeAs<DropTableObjectStatement>(c.text);
        EXPECT_EQ(statement->names, c.names) << c.text;
        EXPECT_EQ(statement->namespaceIds, c.namespaces) << c.text;
        EXPECT_EQ(statement->missingOk, c.missingOk) << c.text;
        // Views carry the same kind as tables.
        EXPECT_EQ(statement->getKind(), statementkind::Drop) << c.text;
    }
}
//---------------------------------------------------------------------------
TEST_F(DropStatements, SchemasAndRightsComeBeforeTheObjectType)
{
    struct Case {
        const char* text;
        // The role the text is analysed under; rights depend on it, name errors come out before
        // rights matter.
        const char* user;
        const char* expected;
    };
    // The pairs show the order. "DROP FUNCTION nosuch.f()" fails on the schema with 3F000, and
    // only "DROP FUNCTION f()" gets as far as 0A000. Rights are checked on the resolved schema, so
    // alice's plain t is refused for s2. One refused name is enough: "mine.t, s2.t" fails although
    // mine.t alone would pass.
    const Case cases[] = {
        {"DROP TABLE nosuch.t", "postgres", "error 3F000 schema \"nosuch\" does not exist"},
        {"DROP FUNCTION nosuch.f()", "postgres", "error 3F000 schema \"nosuch\" does not exist"},
        {"DROP FUNCTION f()", "postgres", "error 0A000 DROP FUNCTION not implemented yet"},
        {"DROP TYPE nosuch.ty", "postgres", "error 3F000 schema \"nosuch\" does not exist"},
        {"DROP OPERATOR nosuch.+ (integer, integer)", "postgres", "error 3F000 schema \"nosuch\" does not exist"},
        {"DROP AGGREGATE nosuch.agg(integer)", "postgres", "error 3F000 schema \"nosuch\" does not exist"},
        {"DROP TABLE a.b.c", "postgres", "error 42601 improper qualified name (too many dotted names)"},
        // The first two namespaces refuse CREATE whatever the role
        {"DROP TABLE pg_catalog.pg_class", "postgres", "error 42501 permission denied for schema pg_catalog"},
        {"DROP VIEW talvo.x", "postgres", "error 42501 permission denied for schema talvo"},
        {"DROP TABLE t", "alice", "error 42501 permission denied for schema s2"},
        {"DROP TABLE mine.t, s2.t", "alice", "error 42501 permission denied for schema s2"},
        {"DROP INDEX s2.i", "alice", "error 42501 permission denied for schema s2"},
        {"DROP INDEX mine.i", "alice", "ok"},
        {"DROP TABLE mine.t, mine.u", "alice", "ok"},
    };
    for (auto& c : cases) {
        // The session lives through all cases, so the role is set on each pass; otherwise a case
        // would run under the role of the one before it.
        session.settings.user = c.user;
        EXPECT_EQ(failure(c.text), c.expected) << c.text;
    }
}
//---------------------------------------------------------------------------
TEST_F(DropStatements, RefusedObjectTypes)
{
    struct Case {
        const char* text;
        // The message alone; the check adds the prefix with the code 0A000 that all these cases
        // share.
        const char* expected;
    };
    // A trigger is refused before its table's schema is looked up: nosuch.t gives 0A000 here, not
    // 3F000. IF EXISTS does not soften a refusal. For indexes it is CONCURRENTLY that is refused,
    // as a plain DROP INDEX passes in the test above.
    const Case cases[] = {
        {"DROP TRIGGER tr ON nosuch.t", "DROP TRIGGER not implemented yet"},
        {"DROP POLICY p ON t", "DROP POLICY not implemented yet"},
        {"DROP RULE IF EXISTS r ON t", "DROP RULE not implemented yet"},
        {"DROP CAST (integer AS text)", "DROP CAST not implemented yet"},
        {"DROP AGGREGATE agg(integer)", "DROP AGGREGATE not implemented yet"},
        {"DROP DATABASE d", "DROP DATABASE not implemented yet"},
        {"DROP DOMAIN IF EXISTS dom", "DROP DOMAIN not implemented yet"},
        {"DROP INDEX CONCURRENTLY i", "DROP INDEX CONCURRENTLY not implemented yet"},
        {"DROP OPERATOR + (integer, integer)", "DROP OPERATOR not implemented yet"},
        {"DROP TYPE integer, ty", "DROP TYPE not implemented yet"},
        {"DROP ACCESS METHOD m", "DROP ACCESS METHOD not implemented yet"},
        {"DROP COLLATION c", "DROP COLLATION not implemented yet"},
        {"DROP EXTENSION e", "DROP EXTENSION not implemented yet"},
        {"DROP MATERIALIZED VIEW m", "DROP MATERIALIZED VIEW not implemented yet"},
        {"DROP SCHEMA x", "DROP SCHEMA not implemented yet"},
        {"DROP SEQUENCE q", "DROP SEQUENCE not implemented yet"},
        {"DROP SERVER x", "DROP SERVER not implemented yet"},
        {"DROP TEXT SEARCH PARSER p", "DROP TEXT SEARCH PARSER not implemented yet"},
    };
    for (auto& c : cases) EXPECT_EQ(failure(c.text), std::string("error 0A000 ") + c.expected) << c.text;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
