/*
 * Checks what the analysis of a SELECT list yields: the names, types and nullability of the output
 * columns, and the plan operators that compute them. Tables of queries and expected texts go
 * through the fixture's columns() for the output columns and shape() for the nested operators. In
 * these texts a ? after a type marks a nullable column, and a refused query reads as error,
 * SQLSTATE and message. Where text cannot tell whether two outputs are one column, analyzeQuery()
 * returns the statement and the IU pointers are compared.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/semana/QueryTestSupport.hpp"
#include "rts/execution/Statement.hpp"
#include <gtest/gtest.h>
#include <string>
#include <utility>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisselectlisttest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::SemanaQueryTest;
//---------------------------------------------------------------------------
TEST_F(SemanaQueryTest, SelectListNamesAndStars)
// Implicit names, star expansion without hidden columns, t.* of the block only
{
    // JOIN USING puts the merged id first and once, then the remaining columns of r and of q, so
    // name appears twice. With GROUP BY a star is expanded before the grouping check, so the error
    // names the first expanded column that is not a key: name when only id is grouped, r.n when id
    // and name are.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT id, r.name, (n), pg_catalog.lower(name), 1 + 1, id AS e FROM r", "id:integer,name:text,n:integer?,lower:text,?column?:integer,e:integer"},
        {"SELECT count(*) FROM r", "count:bigint"},
        {"SELECT *, * FROM x", "id:integer,xmin:integer,id:integer,xmin:integer"},
        {"SELECT", ""},
        {"SELECT * FROM r JOIN q USING (id)", "id:integer,name:text,n:integer?,name:text,k:integer"},
        {"SELECT r.* FROM r JOIN q USING (id)", "id:integer,name:text,n:integer?"},
        {"SELECT z.* FROM r AS y", "error 42P01 missing FROM-clause entry for table \"z\""},
        {"SELECT * FROM r, (SELECT r.* FROM q) AS s", "error 42P01 missing FROM-clause entry for table \"r\""},
        {"SELECT * FROM r GROUP BY id", "error 42803 column \"name\" must appear in the GROUP BY clause or be used in an aggregate function"},
        {"SELECT r.* FROM r GROUP BY id, name", "error 42803 column \"r.n\" must appear in the GROUP BY clause or be used in an aggregate function"},
        {"SELECT * FROM r GROUP BY id, name, n", "id:integer,name:text,n:integer?"},
        {"SELECT DISTINCT name, name FROM r", "name:text,name:text"},
        {"SELECT GROUPING(id), GROUPING(id, name)::bigint FROM r GROUP BY ROLLUP (id, name)", "grouping:integer,grouping:bigint"},
    };
    for (auto& [query, expected] : cases) EXPECT_EQ(columns(query), expected) << query;
}
//---------------------------------------------------------------------------
TEST_F(SemanaQueryTest, ScalarSubqueryIsNamedAfterItsFirstColumn)
// The name of the subquery's first column (of its leftmost query), which no
// cast around the subquery replaces
{
    // Nullability depends on whether the subquery can come back empty. An ungrouped count(*) and a
    // SELECT without FROM give exactly one row and stay not nullable, while a LIMIT 1 over a table
    // may give none, so k becomes integer?. Arithmetic around the subquery drops the name, as + 1
    // shows.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT (SELECT count(*) FROM q) FROM r", "count:bigint"},
        {"SELECT (SELECT k AS z FROM q ORDER BY 1 LIMIT 1) FROM r", "z:integer?"},
        {"SELECT (SELECT name FROM q UNION SELECT name FROM r LIMIT 1)", "name:text?"},
        {"SELECT (SELECT (SELECT id FROM q LIMIT 1))", "id:integer?"},
        {"SELECT (SELECT 1)::bigint, (SELECT 2)", "?column?:bigint,?column?:integer"},
        {"SELECT (SELECT count(*) FROM q) AS c, (SELECT count(*) FROM q) + 1", "c:bigint,?column?:bigint"},
    };
    for (auto& [query, expected] : cases) EXPECT_EQ(columns(query), expected) << query;
}
//---------------------------------------------------------------------------
TEST_F(SemanaQueryTest, SelectListComputesOnlyWhatItMust)
// Columns of the block's own plan are handed out; everything else gets a Map
{
    // A subquery in FROM adds no operator of its own, and DISTINCT appears as a group by over the
    // selected column.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT id, id FROM r", "tablescan"},
        {"SELECT id + 1 FROM r", "map(select(tablescan))"},
        {"SELECT s.id FROM (SELECT id FROM r) AS s", "tablescan"},
        {"SELECT DISTINCT name FROM r", "groupby(tablescan)"},
    };
    for (auto& [query, expected] : cases) EXPECT_EQ(shape(query), expected) << query;

    auto shared = analyzeQuery("SELECT id, id FROM r");
    ASSERT_EQ(shared->output.size(), 2u);
    // Comparing pointers proves that both outputs read the same column; equal names and types
    // would not.
    EXPECT_EQ(shared->output[0].expression->getIU(), shared->output[1].expression->getIU());

    // DISTINCT points both columns at the one key
    auto distinct = analyzeQuery("SELECT DISTINCT name, name FROM r");
    ASSERT_EQ(distinct->output.size(), 2u);
    EXPECT_EQ(distinct->output[0].expression->getIU(), distinct->output[1].expression->getIU());
    // The key must be the one the group by produces, not the scan's column below it, which is no
    // longer available above the grouping.
    EXPECT_EQ(distinct->output[0].expression->getIU()->producer, distinct->planRoot.get());
}
//---------------------------------------------------------------------------
TEST_F(SemanaQueryTest, SelectListInNullSuppliedSubquery)
// A subquery on the null-supplying side makes its own columns nullable
{
    // Neither q.id nor the constant 1 is nullable by itself. Both turn nullable because a row of r
    // without a match gets NULL for them.
    EXPECT_EQ(columns("SELECT s.id, s.c FROM r LEFT JOIN (SELECT id, 1 AS c FROM q) AS s ON true"), "id:integer?,c:integer?");
    EXPECT_EQ(shape("SELECT s.id FROM r LEFT JOIN (SELECT id FROM q) AS s ON true"), "join(tablescan,tablescan)");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
