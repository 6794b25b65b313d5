/*
 * Runs short queries through semantic analysis and compares a text rendering of the outcome,
 * either the output columns with their types or the nesting of the plan's operators, with an
 * expected string. Refused queries render as "error", the SQLSTATE and the message, so accepted
 * and refused queries share one table per test. The first test covers how FROM items get their
 * table and column names, the second which TABLESAMPLE clauses are accepted. The fixture supplies
 * the relations and the helpers, and a "?" after a type marks a nullable column.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/semana/QueryTestSupport.hpp"
#include "rts/execution/Statement.hpp"
#include <gtest/gtest.h>
#include <string>
#include <utility>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisfromitemstest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::SemanaQueryTest;
//---------------------------------------------------------------------------
TEST_F(SemanaQueryTest, FromItemNamesAndAliases)
// Table names are unique per FROM list; aliases rename tables and the first
// columns, the others keep their names
{
    // A schema does not tell tables apart here: s1.u and s2.u both go by u and collide, while an
    // alias on one of two r is enough. For r AS z(a) only id is renamed, giving a, name, n, and
    // the column list also takes z.ctid away, which r AS z still offers. An alias over a join
    // hides r and q; USING (id) leaves a single j.id, but name comes from both sides and stays
    // ambiguous.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT * FROM r, r", "error 42712 table name \"r\" specified more than once"},
        {"SELECT * FROM r, r AS u", "id:integer,name:text,n:integer?,id:integer,name:text,n:integer?"},
        {"SELECT * FROM s1.u, s2.u", "error 42712 table name \"u\" specified more than once"},
        {"SELECT * FROM (SELECT 1), (SELECT 2)", "error 42712 table name \"\" specified more than once"},
        {"SELECT * FROM (SELECT 1 AS one)", "one:integer"},
        {"SELECT * FROM r AS z(a)", "a:integer,name:text,n:integer?"},
        {"SELECT z.name FROM r AS z(a)", "name:text"},
        {"SELECT z.ctid FROM r AS z(a)", "error 42703 column z.ctid does not exist"},
        {"SELECT * FROM x AS z(a, b, c, d)", "error 42P10 table \"z\" has 2 columns available but 4 columns specified"},
        {"SELECT z.ctid FROM r AS z", "ctid:bigint"},
        {"SELECT * FROM (r JOIN q ON r.id = q.id) AS j", "id:integer,name:text,n:integer?,id:integer,name:text,k:integer"},
        {"SELECT j.k FROM (r JOIN q ON r.id = q.id) AS j", "k:integer"},
        {"SELECT r.id FROM (r JOIN q ON r.id = q.id) AS j", "error 42P01 missing FROM-clause entry for table \"r\""},
        {"SELECT s.rid FROM r, (SELECT r.id AS rid) AS s", "rid:integer"},
        {"SELECT j.id, id FROM (r JOIN q USING (id)) AS j", "id:integer,id:integer"},
        {"SELECT j.name FROM (r JOIN q USING (id)) AS j", "error 42702 column reference \"name\" is ambiguous"},
        {"SELECT * FROM generate_series(1, 2)", "generate_series:bigint"},
        {"SELECT g.n FROM generate_series(1, 2) AS g(n)", "n:bigint"},
        {"SELECT * FROM (VALUES (1, 'a'), (2, NULL)) AS v(a, b)", "a:integer,b:text?"},
    };
    // Streaming the query names the failing case, which the loop alone would not show.
    for (auto& [query, expected] : cases) EXPECT_EQ(columns(query), expected) << query;
}
//---------------------------------------------------------------------------
TEST_F(SemanaQueryTest, TableSamples)
// Only reservoir with a constant non-negative integer
{
    // The unquoted RESERVOIR matches because it is folded to lower case, the quoted "Reservoir" is
    // not. The argument sees no columns of the sampled table, so id is unknown there. The two
    // cases with s. fix the order of checks: with -1 the argument is reported, with 10 the
    // qualified name.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT * FROM r TABLESAMPLE reservoir (10)", "sample(tablescan)"},
        {"SELECT * FROM r TABLESAMPLE RESERVOIR (0) REPEATABLE (7)", "sample(tablescan)"},
        {"SELECT * FROM r AS z TABLESAMPLE reservoir (10)", "sample(tablescan)"},
        {"SELECT * FROM r TABLESAMPLE \"Reservoir\" (10)", "error 0A000 Sampling method Reservoir not implemented yet"},
        {"SELECT * FROM r TABLESAMPLE reservoir (-1)", "error 42601 First sampling argument has to be at least 0"},
        {"SELECT * FROM r TABLESAMPLE reservoir (1.5)", "error 42601 First sampling argument has to be a constant int"},
        {"SELECT * FROM r TABLESAMPLE reservoir (NULL)", "error 42601 First sampling argument has to be a constant int"},
        {"SELECT * FROM r TABLESAMPLE reservoir (id)", "error 42703 column id does not exist"},
        {"SELECT * FROM r TABLESAMPLE bernoulli (10)", "error 0A000 Sampling method bernoulli not implemented yet"},
        {"SELECT * FROM r TABLESAMPLE s.reservoir (10)", "error 42601 No indirect names allowed for sampling method"},
        {"SELECT * FROM r TABLESAMPLE s.bernoulli (-1)", "error 42601 First sampling argument has to be at least 0"},
    };
    for (auto& [query, expected] : cases) EXPECT_EQ(shape(query), expected) << query;
    // The shape only shows that a sample operator exists, so the sample size is looked up in the
    // plan's JSON.
    std::string json = planJson("SELECT * FROM r TABLESAMPLE reservoir (10)");
    EXPECT_NE(json.find("\"limit\":10"), std::string::npos) << json;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
