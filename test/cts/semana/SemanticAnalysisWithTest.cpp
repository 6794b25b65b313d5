/*
 * Checks the analysis of WITH queries by the plan they give, their output columns, their errors
 * and the written plan. Table-driven tests send each query through one helper (shape, columns or
 * error) and compare text, in which a shared temp is printed only below the reader that holds it.
 * The other tests search planRoot with findOperator and compare IU addresses, following a column
 * from the Iteration through its increment scan or temp scan to the query output. The last tests
 * look at the plan's JSON and at whether plans can be read back from it.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/setops/Iteration.hpp"
#include "cts/algebra/setops/IterationIncrementScan.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "cts/algebra/PlanJsonTestSupport.hpp"
#include "cts/semana/QueryTestSupport.hpp"
#include "cts/semana/WithScope.hpp"
#include "rts/execution/Statement.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysiswithtest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::SemanaQueryTest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A query and what a check of it gives
struct WithCase {
    /// The query
    const char* query;
    /// The expected outcome, or "error <SQLSTATE> <message>"
    const char* expected;
};
//---------------------------------------------------------------------------
/// The first operator of a kind in a plan (inputs depth first), or null
Operator* findOperator(Operator* op, OperatorKind kind) {
    // A null plan simply contains no match, so callers may pass a root without checking it.
    if (!op) return nullptr;
    // The operator is tested before its inputs, so of two nested operators of one kind the outer
    // one is returned.
    if (op->getKind() == kind) return op;
    // getInput gives null after the last input, which ends the loop without a separate count of
    // inputs.
    for (unsigned i = 0; Operator* input = op->getInput(i); ++i)
        if (Operator* found = findOperator(input, kind)) return found;
    // Null means that no operator of the kind was found; the tests assert the result before they
    // use it.
    return nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(SemanaQueryTest, WithPlanShapes)
// A CTE is materialised once, held by the reader found first in its
// reference list (the latest); an unread one is dropped
{
    // With "a, a AS b" the second reference holds the temp, so the first prints as a bare
    // tempscan. A CTE that reads another one nests its temp inside its own. The reader under WHERE
    // false vanishes with its branch, which turns into an inlinetable, and the remaining reader
    // holds the temp. The qualified name s1.r goes past the CTE r to the table. The keyword
    // RECURSIVE alone makes no iteration: two constant terms with UNION stay a plain setoperation,
    // because neither reads t.
    const WithCase cases[] = {
        {"WITH a AS (SELECT id FROM r) SELECT * FROM a", "tempscan(temp(tablescan))"},
        {"WITH a AS (SELECT id FROM r) SELECT * FROM a, a AS b", "join(tempscan,tempscan(temp(tablescan)))"},
        {"WITH a AS (SELECT id FROM r) SELECT 1", "map(select(inlinetable))"},
        {"WITH a AS (SELECT id FROM r), b AS (SELECT id FROM a) SELECT * FROM b", "tempscan(temp(tempscan(temp(tablescan))))"},
        {"WITH a AS (SELECT id FROM r) SELECT * FROM (SELECT * FROM a WHERE false) AS s, a", "join(inlinetable,tempscan(temp(tablescan)))"},
        {"WITH a AS (SELECT id FROM r) SELECT id FROM a UNION SELECT id FROM a", "setoperation(tempscan,tempscan(temp(tablescan)))"},
        {"WITH r AS (SELECT 1 AS z) SELECT * FROM s1.r", "tablescan"},
        {"WITH RECURSIVE t(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM t WHERE n < 5) SELECT * FROM t",
         "tempscan(temp(iteration(map(select(inlinetable)),map(select(select(iterationincrementscan))))))"},
        {"WITH RECURSIVE t AS (SELECT 1 UNION SELECT 2) SELECT * FROM t", "tempscan(temp(setoperation(map(select(inlinetable)),map(select(inlinetable)))))"},
        {"WITH RECURSIVE t AS (SELECT id FROM r) SELECT * FROM t", "tempscan(temp(tablescan))"},
    };
    for (auto& c : cases) EXPECT_EQ(shape(c.query), c.expected) << c.query;
}
//---------------------------------------------------------------------------
TEST_F(SemanaQueryTest, WithColumnsAndNames)
// Column lists rename leading columns; CTE names come before the catalog and
// the innermost definition wins
{
    // The list a(p, q) over three columns renames the first two and leaves the third as ?column?.
    // In "FROM rv, r" the view still reads the catalog's table, giving rid and rname, although a
    // CTE called r is in force around it. An inner a that reads a gets the outer one, since
    // without RECURSIVE a name is not visible in its own definition. In the recursive cases the
    // column takes the common type of both terms: integer and n + 0.5 meet in numeric(12,1), and a
    // NULL term makes the integer nullable.
    const WithCase cases[] = {
        {"WITH a AS (SELECT 1 AS x), b AS (SELECT x FROM a) SELECT * FROM b", "x:integer"},
        {"WITH a(p, q) AS (SELECT 1, 2, 3) SELECT * FROM a", "p:integer,q:integer,?column?:integer"},
        {"WITH a(p) AS (SELECT id, n FROM r) SELECT a.p, n FROM a", "p:integer,n:integer?"},
        {"WITH r AS (SELECT 1 AS z) SELECT * FROM r", "z:integer"},
        {"WITH r AS (SELECT 1 AS z) SELECT * FROM rv, r", "rid:integer,rname:text,z:integer"},
        {"WITH a AS (TABLE x) SELECT * FROM a", "id:integer,xmin:integer"},
        {"WITH a AS (SELECT 1 AS x) SELECT * FROM (WITH a AS (SELECT 'v'::text AS y) SELECT * FROM a) AS s, a", "y:text,x:integer"},
        {"WITH a AS (SELECT 1 AS x) SELECT * FROM (WITH b AS (SELECT x + 1 AS y FROM a) SELECT * FROM b) AS s", "y:integer"},
        {"WITH a AS (SELECT 1 AS x) SELECT * FROM (WITH a AS (SELECT x AS y FROM a) SELECT * FROM a) AS s", "y:integer"},
        {"WITH a AS (SELECT id FROM r) SELECT * FROM r LEFT JOIN a ON true", "id:integer,name:text,n:integer?,id:integer?"},
        {"WITH RECURSIVE t(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM t WHERE n < 5) SELECT * FROM t", "n:integer"},
        {"WITH RECURSIVE t(n) AS (SELECT 1 UNION ALL SELECT n + 0.5 FROM t WHERE n < 3) SELECT * FROM t", "n:numeric(12,1)"},
        {"WITH RECURSIVE t(n) AS (SELECT 1 UNION ALL SELECT NULL FROM t) SELECT * FROM t", "n:integer?"},
    };
    for (auto& c : cases) EXPECT_EQ(columns(c.query), c.expected) << c.query;
}
//---------------------------------------------------------------------------
TEST_F(SemanaQueryTest, WithErrors)
// Name clashes, surplus column names and the refused recursive forms
{
    // Without RECURSIVE a definition sees only those before it, so reading a later CTE or itself
    // ends in 42P01, like any unknown relation. With RECURSIVE, a self-reference is refused both
    // when there is no set operation and when it stands under INTERSECT. The column count of both
    // terms is checked, as is that of the name list: t(n, m) fails because the terms deliver one
    // column. The last case shows that a CTE defined inside a subquery is unknown outside it.
    const WithCase cases[] = {
        {"WITH a AS (SELECT 1), a AS (SELECT 2) SELECT * FROM a", "error 42712 WITH query name \"a\" specified more than once"},
        {"WITH b AS (SELECT x FROM a), a AS (SELECT 1 AS x) SELECT * FROM b", "error 42P01 relation \"a\" does not exist"},
        {"WITH a AS (SELECT * FROM a) SELECT * FROM a", "error 42P01 relation \"a\" does not exist"},
        {"WITH a(p, q, r, s) AS (SELECT 1, 2, 3) SELECT * FROM a", "error 42P10 WITH query \"a\" has 3 columns available but 4 columns specified"},
        {"WITH RECURSIVE t AS (SELECT * FROM t) SELECT * FROM t", "error 42601 recursive ctes must begin with a union operator"},
        {"WITH RECURSIVE t AS (SELECT 1 INTERSECT SELECT * FROM t) SELECT * FROM t", "error 42601 recursive ctes must begin with a union operator"},
        {"WITH RECURSIVE t AS (SELECT 1, 2 UNION ALL SELECT 3 FROM t) SELECT * FROM t", "error 42601 each union query must have the same number of columns"},
        {"WITH RECURSIVE t(n) AS (SELECT 1 UNION ALL SELECT DATE '2020-01-01' FROM t) SELECT * FROM t", "error 42804 data type mismatch, unable to generalize types integer and date"},
        {"WITH RECURSIVE t(n, m) AS (SELECT 1 UNION ALL SELECT n FROM t) SELECT * FROM t", "error 42P10 WITH query \"t\" has 1 columns available but 2 columns specified"},
        {"WITH a AS (INSERT INTO r VALUES (1)) SELECT 1", "error 0A000 data-modifying statements in WITH not implemented yet"},
        {"WITH a AS (SELECT 1 AS x) SELECT * FROM (WITH b AS (SELECT 2) SELECT * FROM b) AS s, b", "error 42P01 relation \"b\" does not exist"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(error(c.query), c.expected) << c.query;
        // A failed query must take its WITH scope away again; otherwise its CTE names could still
        // be found by a later query on the same analysis object.
        EXPECT_EQ(analysis->withScope, nullptr) << c.query;
    }
}
//---------------------------------------------------------------------------
TEST_F(SemanaQueryTest, RecursiveWithReadsThePreviousStep)
// The recursive term's scan reads the Iteration, whose columns the CTE has
{
    auto query = analyzeQuery("WITH RECURSIVE t(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM t WHERE n < 5) SELECT n FROM t");
    // The cast leaves a null result null, so the assertion after it still catches an operator that
    // was not found.
    auto* iteration = static_cast<Iteration*>(findOperator(query->planRoot.get(), OperatorKind::Iteration));
    ASSERT_TRUE(iteration);
    EXPECT_TRUE(iteration->isUnionAll());
    // Both sizes are asserted before element 0 is read further down. The CTE has the single column
    // n, so each side supplies one.
    ASSERT_EQ(iteration->getColumns().size(), 1u);
    ASSERT_EQ(iteration->getRightColumns().size(), 1u);
    auto* scan = static_cast<IterationIncrementScan*>(findOperator(query->planRoot.get(), OperatorKind::IterationIncrementScan));
    ASSERT_TRUE(scan);
    // The scan sits inside the right input of the iteration and points back to it, which is how it
    // knows whose previous step to read.
    EXPECT_EQ(scan->getIteration(), iteration);
    ASSERT_EQ(scan->getOutput().size(), 1u);
    // The scan has IUs of its own and notes the iteration's IU as their original, so the recursive
    // term can use n without mixing it up with the column being produced.
    EXPECT_EQ(scan->getOutput()[0].getOriginal(), iteration->getColumns()[0].iu.get());

    auto* reader = static_cast<TempScan*>(query->planRoot.get());
    // static_cast checks nothing at run time, so the kind is asserted before the reader's output
    // is used.
    ASSERT_EQ(reader->getKind(), OperatorKind::TempScan);
    // The temp passes the iteration's columns on unchanged, so the main query's reader refers to
    // the same original as the increment scan does.
    EXPECT_EQ(reader->getOutput()[0].getOriginal(), iteration->getColumns()[0].iu.get());
    // The query output refers to the reader's own IU and not to the original behind it.
    EXPECT_EQ(query->output[0].expression->getIU(), reader->getOutput()[0].iu.get());

    std::string json = planJson("WITH RECURSIVE t(n) AS (SELECT 1 UNION SELECT n + 1 FROM t WHERE n < 5) SELECT n FROM t");
    EXPECT_NE(json.find("\"operator\":\"iteration\""), std::string::npos) << json;
    // For a UNION without ALL the key is left out altogether rather than written as false.
    EXPECT_EQ(json.find("\"unionAll\""), std::string::npos) << json;
}
//---------------------------------------------------------------------------
TEST_F(SemanaQueryTest, RecursiveWithWidensInASecondPass)
// The second pass analyses both terms afresh with the common types; a view
// first expanded in the discarded pass is expanded again
{
    // The first term gives the integer rid, while n + 0.5 is numeric, so the types of the first
    // pass do not fit and a second one is needed. The view rv is read in both terms and once more
    // outside, which shows whether its expansion is still usable afterwards.
    auto query = analyzeQuery("WITH RECURSIVE t(n) AS (SELECT rid FROM rv UNION ALL SELECT n + 0.5 FROM t, rv WHERE n < 3) SELECT * FROM t, rv");
    auto* iteration = static_cast<Iteration*>(findOperator(query->planRoot.get(), OperatorKind::Iteration));
    ASSERT_TRUE(iteration);
    TypeWord widened = iteration->getColumns()[0].iu->type;
    EXPECT_EQ(typeword::id(widened), static_cast<uint8_t>(SqlTypeId::Numeric));
    // The left term must deliver exactly the widened type. For the right term only the type id is
    // compared, as the sum over an already widened n may have a precision of its own.
    EXPECT_EQ(iteration->getLeftColumns()[0]->getType(), widened);
    EXPECT_EQ(typeword::id(iteration->getRightColumns()[0]->getType()), static_cast<uint8_t>(SqlTypeId::Numeric));
    // rv is read three times but its tablescan appears once, below the outermost reader; the two
    // readers inside the iteration print as bare tempscans.
    EXPECT_EQ(semanatest::describePlan(query->planRoot.get()),
              "join(tempscan(temp(iteration(tempscan,map(select(select(join(iterationincrementscan,tempscan))))))),tempscan(temp(tablescan)))");
}
//---------------------------------------------------------------------------
TEST_F(SemanaQueryTest, WithPlanJsonWritesTheTempOnce)
// The written plan of a query with a CTE read twice
{
    std::string json = planJson("WITH a(v) AS (SELECT id FROM r) SELECT x.v, y.v FROM a AS x, a AS y");
    EXPECT_NE(json.find("\"pipelineBreaker\""), std::string::npos) << json;
    size_t first = json.find("\"operator\":\"tempscan\"");
    // This has to stop the test: the next search starts at first + 1, which would wrap round to 0
    // for npos and search from the beginning.
    ASSERT_NE(first, std::string::npos) << json;
    EXPECT_NE(json.find("\"operator\":\"tempscan\"", first + 1), std::string::npos) << json;
    // The inner search finds the first tablescan and the outer one looks for another after it.
    // None may follow, because the body of the CTE belongs to one temp however many readers there
    // are.
    EXPECT_EQ(json.find("\"operator\":\"tablescan\"", json.find("\"operator\":\"tablescan\"") + 1), std::string::npos) << json;
}
//---------------------------------------------------------------------------
TEST_F(SemanaQueryTest, WithPlansReadBackAsWritten)
// Iterations with their increment scans, held and shared temps and set
// operations survive a round trip through plan JSON
{
    // The second query has two readers of one recursive CTE together with a widened column, the
    // third reads a from three places, one of them inside b, and the last is declared RECURSIVE
    // without being an iteration.
    const char* queries[] = {
        "WITH RECURSIVE t(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM t WHERE n < 5) SELECT * FROM t",
        "WITH RECURSIVE t(n) AS (SELECT 1 UNION SELECT n + 0.5 FROM t WHERE n < 3) SELECT a.n FROM t AS a, t AS b",
        "WITH a(v) AS (SELECT 1 UNION SELECT 2), b AS (SELECT v + 1 AS w FROM a) SELECT * FROM a, b, a AS c",
        "WITH RECURSIVE t AS (SELECT 1 EXCEPT SELECT 2) SELECT * FROM t",
    };
    for (const char* text : queries) {
        // The trace adds the query text to failures reported inside expectRoundTrip, which would
        // not say which query they belong to.
        SCOPED_TRACE(text);
        auto query = analyzeQuery(text);
        // The plan is passed by reference and belongs to query, which therefore has to live until
        // the comparison is done.
        talvo::test::expectRoundTrip(*query->planRoot);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
