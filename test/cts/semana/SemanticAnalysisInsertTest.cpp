/*
 * Checks the plans built for INSERT: which expression is written to each column, when the source
 * is buffered, how WITH and RETURNING fit around the Insert, and which statements are refused.
 * Statements go through the fixture's analysis, and the tests compare a rendering of the values,
 * the plan shape, the result columns or the error with an expected string. The last two tests look
 * closer, at the names given under EXPLAIN and at one complete JSON plan. The analysis object
 * serves several statements in a row, so a statement must not leave state behind for the next.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/plan/ComputedIU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/writes/Insert.hpp"
#include "cts/semana/ModificationTestSupport.hpp"
#include "rts/execution/Statement.hpp"
#include <gtest/gtest.h>
#include <string>
#include <utility>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisinserttest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::SemanaModificationTest;
using talvo::semanatest::describeExpression;
using talvo::semanatest::outcome;
//---------------------------------------------------------------------------
/// The value expressions of an INSERT's Insert operator, "|" between columns, or the error
class InsertAnalysisTest : public SemanaModificationTest {
    protected:
    /// The values written per column
    std::string values(const char* text) {
        // Errors of the analysis come back as text through outcome, like the value lists.
        return outcome([&] {
            // query has to outlive the walk below, since root and the values belong to its plan.
            auto query = analyzeQuery(text);
            // RETURNING can put a map over the Insert, so the walk goes down the first inputs
            // until it meets the Insert. It relies on one being there, which holds for an analysed
            // INSERT.
            Operator* root = query->planRoot.get();
            while (root->getKind() != OperatorKind::Insert) root = root->getInput(0);
            std::string result;
            // The values come in table order, whatever order the statement lists its columns in;
            // the separator is left out before the first one.
            for (auto& value : static_cast<Insert*>(root)->getValues()) result += (result.empty() ? "" : " | ") + describeExpression(*value.expression);
            return result;
        });
    }
};
//---------------------------------------------------------------------------
TEST_F(InsertAnalysisTest, ColumnValues)
// Listed columns take the source values, the others their defaults or NULL, all in table order;
// a VALUES source already holds each written column's type
{
    // In INSERT INTO d (c, a) VALUES (1, 2) the 2 goes to a and the 1 to c, and b, which has no
    // default, becomes NULL. c falls back to its default 7, cast from integer to bigint. The text
    // 'x' is cast only because b is nullable and the source value is not; c needs no cast for a
    // listed value, as the VALUES column is already bigint. The "?" before ":integer" is how the
    // default expression of a is rendered.
    const std::pair<const char*, const char*> cases[] = {
        {"INSERT INTO d VALUES (1, 'x', 2)", ":integer | cast(:text):text? | :bigint"},
        {"INSERT INTO d (b) VALUES ('x')", "?:integer | cast(:text):text? | cast(7:integer):bigint"},
        {"INSERT INTO d (c, a) VALUES (1, 2)", ":integer | NULL:text? | :bigint"},
        {"INSERT INTO d DEFAULT VALUES", "?:integer | NULL:text? | cast(7:integer):bigint"},
        {"INSERT INTO d VALUES (1)", ":integer | NULL:text? | cast(7:integer):bigint"},
        {"INSERT INTO r (id, name) SELECT id, name FROM q", ":integer | :text | NULL:integer?"},
        {"INSERT INTO st VALUES (NULL)", ":integer?"},
    };
    for (auto& [statement, expected] : cases) EXPECT_EQ(values(statement), expected) << statement;
}
//---------------------------------------------------------------------------
TEST_F(InsertAnalysisTest, Errors)
// Each refusal with its state, in the order the faults are checked
{
    // Several statements hold two faults to fix the order: ON CONFLICT is refused before the
    // missing table is noticed, and the unknown column nope in the source is reported before the
    // missing target. Too few values are an error only with a column list; without one the
    // remaining columns take their defaults. r has no default for id, so leaving it out would
    // write NULL into a not-null column. An alias on the target hides its own name: RETURNING x.a
    // works, d.a does not.
    const std::pair<const char*, const char*> cases[] = {
        {"INSERT INTO nothing VALUES (1) ON CONFLICT DO NOTHING", "error 0A000 ON CONFLICT not implemented yet"},
        {"INSERT INTO nothing SELECT nope", "error 42703 column nope does not exist"},
        {"INSERT INTO nothing VALUES (1)", "error 42P01 relation \"nothing\" does not exist"},
        {"INSERT INTO nope.r VALUES (1)", "error 3F000 schema \"nope\" does not exist"},
        {"INSERT INTO a.b.c VALUES (1)", "error 42601 improper qualified name (too many dotted names): a.b.c"},
        {"INSERT INTO rv VALUES (1, 'x')", "error 0A000 INSERT is not supported for rv"},
        {"INSERT INTO d (a[1]) VALUES (1)", "error 0A000 inserting sub-values not implemented yet"},
        {"INSERT INTO d (z) VALUES (1)", "error 42703 column \"z\" of relation \"d\" does not exist"},
        {"INSERT INTO d (a, a) SELECT 1, 2", "error 42601 column \"a\" specified more than once"},
        {"INSERT INTO d (a, b) VALUES (1)", "error 42601 INSERT has more target columns than expressions"},
        {"INSERT INTO d (a) VALUES (1, 2)", "error 42601 INSERT has more expressions than target columns"},
        {"INSERT INTO d VALUES (1, 'x', 2, 3)", "error 42601 INSERT has more expressions than target columns"},
        {"INSERT INTO r DEFAULT VALUES", "error 23502 null value in column \"id\" violates not-null constraint"},
        {"INSERT INTO r (name) VALUES ('x')", "error 23502 null value in column \"id\" violates not-null constraint"},
        {"INSERT INTO d (c) SELECT DATE '2020-01-01'", "error 42804 unable to cast from date to bigint"},
        {"INSERT INTO d VALUES (ARRAY[1])", "error 42804 unable to cast from integer[] to integer"},
        {"INSERT INTO d VALUES (DEFAULT)", "error 42601 default not allowed here"},
        {"INSERT INTO d (a) VALUES (1) RETURNING d.a, d.*", "ok"},
        {"INSERT INTO d AS x (a) VALUES (1) RETURNING x.a, x.*", "ok"},
        {"INSERT INTO d AS x (a) VALUES (1) RETURNING d.a", "error 42P01 missing FROM-clause entry for table \"d\""},
    };
    for (auto& [statement, expected] : cases) EXPECT_EQ(error(statement), expected) << statement;
}
//---------------------------------------------------------------------------
TEST_F(InsertAnalysisTest, SelfReadingSourceIsMaterialised)
// A source that scans the target gets one Temp directly over it
{
    // Without the Temp the scan could meet rows that the same statement has just inserted. One
    // Temp covers the whole source, however many scans of r lie under it. rv reads r, so using it
    // counts as well, even through its own Temp. With WHERE false the scan under rv is gone from
    // the plan, and no Temp is added.
    const std::pair<const char*, const char*> cases[] = {
        {"INSERT INTO r SELECT * FROM r", "insert(temp(tablescan))"},
        {"INSERT INTO r SELECT q.* FROM q JOIN r ON true", "insert(temp(join(tablescan,tablescan)))"},
        {"INSERT INTO r SELECT * FROM q", "insert(tablescan)"},
        {"INSERT INTO r SELECT r.* FROM r, r AS r2", "insert(temp(join(tablescan,tablescan)))"},
        {"INSERT INTO r SELECT q.* FROM rv, q", "insert(temp(join(tempscan(temp(tablescan)),tablescan)))"},
        {"INSERT INTO r SELECT q.* FROM rv, rv AS w, q", "insert(temp(join(join(tempscan,tempscan(temp(tablescan))),tablescan)))"},
        {"INSERT INTO r SELECT q.* FROM q, (SELECT * FROM rv WHERE false) s", "insert(join(tablescan,inlinetable))"},
        {"INSERT INTO d DEFAULT VALUES", "insert(inlinetable)"},
    };
    for (auto& [statement, expected] : cases) EXPECT_EQ(shape(statement), expected) << statement;
}
//---------------------------------------------------------------------------
TEST_F(InsertAnalysisTest, WithNames)
// The source reads the WITH names, whose Temps stand in the finished plan;
// the target is always a catalog table
{
    // A name read twice shares one Temp: the first tempscan is printed bare and the other one
    // shows the Temp. If the WITH query scans r and r is the target, another Temp goes directly
    // under the Insert. WITH d and the table d do not clash: the source reads the former, the
    // Insert writes the latter, so no extra Temp is needed. An unread WITH query leaves nothing in
    // the plan.
    const std::pair<const char*, const char*> cases[] = {
        {"WITH w AS (SELECT 1) INSERT INTO d SELECT * FROM w", "insert(tempscan(temp(map(select(inlinetable)))))"},
        {"WITH w AS (SELECT id FROM q) INSERT INTO d (a) SELECT w.id FROM w, w AS v", "insert(join(tempscan,tempscan(temp(tablescan))))"},
        {"WITH w AS (SELECT * FROM r) INSERT INTO r SELECT * FROM w", "insert(temp(tempscan(temp(tablescan))))"},
        {"WITH w AS (SELECT * FROM rv) INSERT INTO r (id, name) SELECT rid, rname FROM w", "insert(temp(tempscan(temp(tempscan(temp(tablescan))))))"},
        {"WITH d AS (SELECT 1 AS a) INSERT INTO d (a) SELECT a FROM d", "insert(tempscan(temp(map(select(inlinetable)))))"},
        {"WITH d AS (SELECT 1 AS a) INSERT INTO d (a) VALUES (5)", "insert(inlinetable)"},
        {"WITH w AS (SELECT 1) INSERT INTO w VALUES (1)", "error 42P01 relation \"w\" does not exist"},
        {"WITH w AS (SELECT 1), w AS (SELECT 2) INSERT INTO d DEFAULT VALUES", "error 42712 WITH query name \"w\" specified more than once"},
    };
    for (auto& [statement, expected] : cases) {
        EXPECT_EQ(shape(statement), expected) << statement;
        // Checked after refused statements too: a scope left over from an error would make its
        // names visible to the next statement analysed by the same object.
        EXPECT_EQ(analysis->withScope, nullptr) << statement;
    }
}
//---------------------------------------------------------------------------
TEST_F(InsertAnalysisTest, Returning)
// RETURNING reads the written values by unqualified name; only then are rows returned
{
    // Without RETURNING the result is a count and its column list is empty. Columns left out of
    // the INSERT can be returned as well, here a and c with their defaults. The sum of an integer
    // and a bigint is a bigint.
    const std::pair<const char*, const char*> cases[] = {
        {"INSERT INTO d (b) VALUES ('x')", "count "},
        {"INSERT INTO d (b) VALUES ('x') RETURNING a, c", "rows a:integer,c:bigint"},
        {"INSERT INTO d (b) VALUES ('x') RETURNING *", "rows a:integer,b:text?,c:bigint"},
        {"INSERT INTO d (b) VALUES ('x') RETURNING a + c AS s", "rows s:bigint"},
    };
    for (auto& [statement, expected] : cases) EXPECT_EQ(result(statement), expected) << statement;
    // The sum is computed in a map above the Insert, because it reads the values the Insert has
    // written.
    EXPECT_EQ(shape("INSERT INTO d (b) VALUES ('x') RETURNING a + c"), "map(insert(inlinetable))");
}
//---------------------------------------------------------------------------
TEST_F(InsertAnalysisTest, SourcesRequireSelect)
// The session's role needs INSERT on the target and SELECT on every relation the source reads
{
    // The role is set before the first statement is analysed, as the checks use the session's
    // user. INSERT and SELECT are separate rights: alice may write to onlyinsert, yet reading it
    // as a source is denied. For shared it is the other way round.
    settings.user = "alice";
    const std::pair<const char*, const char*> cases[] = {
        {"INSERT INTO onlyinsert VALUES (1)", "ok"},
        {"INSERT INTO onlyinsert SELECT a FROM shared", "ok"},
        {"INSERT INTO onlyinsert SELECT a FROM secret", "error 42501 permission denied for table \"secret\""},
        {"INSERT INTO onlyinsert SELECT * FROM onlyinsert", "error 42501 permission denied for table \"onlyinsert\""},
        {"INSERT INTO shared VALUES (1)", "error 42501 permission denied for table \"shared\""},
        {"INSERT INTO onlyinsert VALUES (1) RETURNING a", "ok"},
    };
    for (auto& [statement, expected] : cases) EXPECT_EQ(error(statement), expected) << statement;
}
//---------------------------------------------------------------------------
TEST_F(InsertAnalysisTest, ExplainNamesTheValues)
// Under EXPLAIN the written values are named after their columns
{
    // The flag must be set before the analysis, which is when the names are given.
    analysis->explaining = true;
    auto query = analyzeQuery("INSERT INTO d (b) VALUES ('x')");
    // Without RETURNING the Insert is the root itself, so no walk is needed. A different root
    // gives null and stops the test at the next line.
    auto* insert = dynamic_cast<Insert*>(query->planRoot.get());
    ASSERT_TRUE(insert);
    // Only b is listed in the statement, but a and c are written with their defaults and get names
    // too.
    std::string names;
    for (auto& value : insert->getValues()) names += value.iu->name + ";";
    EXPECT_EQ(names, "a;b;c;");
}
//---------------------------------------------------------------------------
TEST_F(InsertAnalysisTest, PlanJson)
// The Insert's input, one value per column and the target
{
    // The inline table delivers one row with 'x' as v. The Insert writes v2, the default 40 + 2 of
    // a; v3, which is v cast to nullable text for b; and v4, the default 7 cast to BigInt for c.
    // The output reads v2, the written value, and not the default expression again. The text is
    // compared character by character, so indentation and line breaks in the raw string count.
    EXPECT_EQ(planJson("INSERT INTO d (b) VALUES ('x') RETURNING a"), R"({
 "plan":{
  "operator":"insert",
  "operatorId":1,
  "input":{
   "operator":"inlinetable",
   "operatorId":2,
   "attributes":[{"name":"1", "iu":{"iu":"v", "type":{"type":"Text"}}}],
   "restrictions":[],
   "residuals":[],
   "computations":[],
   "count":1,
   "values":[{"expression":"const", "value":{"type":{"type":"Text"}, "value":"x"}}]
  },
  "values":[{"value":{"expression":"add", "left":{"expression":"const", "value":{"type":{"type":"Integer"}, "value":40}}, "right":{"expression":"const", "value":{"type":{"type":"Integer"}, "value":2}}}, "iu":{"iu":"v2", "type":{"type":"Integer"}}}, {"value":{"expression":"cast", "input":{"expression":"iuref", "iu":"v"}, "type":{"type":"Text", "nullable":true}}, "iu":{"iu":"v3", "type":{"type":"Text", "nullable":true}}}, {"value":{"expression":"cast", "input":{"expression":"const", "value":{"type":{"type":"Integer"}, "value":7}}, "type":{"type":"BigInt"}}, "iu":{"iu":"v4", "type":{"type":"BigInt"}}}],
  "tableObjectRef":{"type":"table", "id":11}
 },
 "output":[{"name":"a", "iu":{"expression":"iuref", "iu":"v2"}, "collate":""}],
 "type":18,
 "query":true
})");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
