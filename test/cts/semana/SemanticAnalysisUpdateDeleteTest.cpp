/*
 * Feeds UPDATE and DELETE statements to the semantic analysis and compares the result, rendered as
 * text, with an expected string. Depending on the test, that text is the operator tree, the
 * assigned values, the kind and columns of the result, the error with its state, or the whole plan
 * as JSON. The case tables pair a statement with its text, so covering a new statement usually
 * means adding one row. The fixture supplies the catalog and most of the renderers, while the
 * renderer for assignments is defined here. Tests about privileges switch the session user before
 * they analyse anything; the others run as the fixture's own user.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/writes/Update.hpp"
#include "cts/semana/ModificationTestSupport.hpp"
#include "rts/execution/Statement.hpp"
#include <gtest/gtest.h>
#include <string>
#include <utility>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisupdatedeletetest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::SemanaModificationTest;
using talvo::semanatest::describeExpression;
using talvo::semanatest::outcome;
//---------------------------------------------------------------------------
/// The assignments of an UPDATE as "position=value" joined by " | ", or the error
class UpdateDeleteAnalysisTest : public SemanaModificationTest {
    protected:
    /// The new values of the Update operator in SET order
    std::string assignments(const char* text) {
        // The work runs inside the lambda so that a refused statement also comes back as text, and
        // a case table can list values and errors alike.
        return outcome([&] {
            // The query owns the plan, so it has to stay in scope while the raw operator pointers
            // below are in use.
            auto query = analyzeQuery(text);
            // RETURNING can place a map above the writer, as in map(update(sort(tablescan))), so
            // the root need not be the Update itself. The loop follows the first input down until
            // it meets one. Pass UPDATE statements only: nothing else ends the walk.
            Operator* root = query->planRoot.get();
            while (root->getKind() != OperatorKind::Update) root = root->getInput(0);
            // Still being empty marks the first value, which is how the loop knows to leave out
            // the separator.
            std::string result;
            // The cast is valid because the loop above stops at an Update and nowhere else. The
            // number printed is the column's zero-based position in the table, not its place in
            // the SET list: for table d, SET b = 'x', a = a + 1 prints 1 first and then 0.
            for (auto& value : static_cast<Update*>(root)->getValues()) result += (result.empty() ? "" : " | ") + std::to_string(value.column) + "=" + describeExpression(*value.value);
            return result;
        });
    }
};
//---------------------------------------------------------------------------
TEST_F(UpdateDeleteAnalysisTest, PlanShapes)
// The target's rows, joined and filtered, always reach the writer in tuple-id order
{
    // A shape reads from the root inwards, with a join's left input first. Several USING or FROM
    // items are joined among themselves before the target joins them, hence
    // join(tablescan,join(tablescan,tablescan)). RETURNING adds a map when it computes something,
    // so n adds none and n + 1 does. For a row assigned from a subquery, the join sits above the
    // sort, with the sorted target on its left. The plain subquery there needs assertsingle to
    // guarantee one row, whereas max(k) without grouping yields exactly one row and goes without
    // it.
    const std::pair<const char*, const char*> cases[] = {
        {"DELETE FROM r", "delete(sort(tablescan))"},
        {"DELETE FROM r WHERE n = 1", "delete(sort(select(tablescan)))"},
        {"DELETE FROM r WHERE false", "delete(sort(select(tablescan)))"},
        {"DELETE FROM r USING q, x WHERE r.id = q.id", "delete(sort(join(tablescan,join(tablescan,tablescan))))"},
        {"DELETE FROM r USING q", "delete(sort(join(tablescan,tablescan)))"},
        {"DELETE FROM r RETURNING id + 1", "map(delete(sort(tablescan)))"},
        {"UPDATE r SET n = 1 WHERE id = 2", "update(sort(select(tablescan)))"},
        {"UPDATE r SET n = q.k FROM q WHERE r.id = q.id", "update(sort(join(tablescan,tablescan)))"},
        {"UPDATE r SET n = k FROM q, rv WHERE r.id = q.id", "update(sort(join(tablescan,join(tablescan,tempscan(temp(tablescan))))))"},
        {"UPDATE r SET n = 1 RETURNING n", "update(sort(tablescan))"},
        {"UPDATE r SET n = 1 RETURNING n + 1", "map(update(sort(tablescan)))"},
        {"UPDATE r SET (n, id) = (SELECT k, id FROM q WHERE q.id = r.id)", "update(join(sort(tablescan),select(tablescan)))"},
        {"UPDATE r SET (n, id) = (SELECT k, id FROM q)", "update(join(sort(tablescan),assertsingle(tablescan)))"},
        {"UPDATE r SET (n, id) = (SELECT max(k), 1 FROM q)", "update(join(sort(tablescan),map(select(groupby(tablescan)))))"},
    };
    // The statement is streamed into the failure message because all rows share this one
    // assertion, and the line number alone would not tell which of them failed.
    for (auto& [statement, expected] : cases) EXPECT_EQ(shape(statement), expected) << statement;
}
//---------------------------------------------------------------------------
TEST_F(UpdateDeleteAnalysisTest, WithNames)
// FROM, USING and WHERE read the WITH names, whose Temps stand in the
// finished plan; the target is always a catalog table
{
    // When w is read twice, both readers are tempscans but the temp is printed under just one of
    // them: join(tempscan,tempscan(temp(tablescan))). A name that is not read leaves no trace in
    // the shape. The rows naming a WITH query r show that it does not hide the target: RETURNING
    // id works although that query has only a column n. USING r AS w in the same position does
    // read the WITH query. A duplicate name is refused even if the statement never uses it.
    const std::pair<const char*, const char*> cases[] = {
        {"WITH w AS (SELECT id FROM q) DELETE FROM r USING w WHERE r.id = w.id", "delete(sort(join(tablescan,tempscan(temp(tablescan)))))"},
        {"WITH w AS (SELECT id, k FROM q) UPDATE r SET n = w.k FROM w, w AS v WHERE r.id = w.id AND v.id = w.id", "update(sort(join(tablescan,join(tempscan,tempscan(temp(tablescan))))))"},
        {"WITH w AS (SELECT id FROM q) DELETE FROM r", "delete(sort(tablescan))"},
        {"WITH r AS (SELECT 1 AS id) DELETE FROM r", "delete(sort(tablescan))"},
        {"WITH r AS (SELECT 1 AS n) UPDATE r SET n = 2 RETURNING id", "update(sort(tablescan))"},
        {"WITH r AS (SELECT 1 AS c) DELETE FROM r USING r AS w WHERE r.id = w.c", "delete(sort(join(tablescan,tempscan(temp(map(select(inlinetable)))))))"},
        {"WITH w AS (SELECT 1) DELETE FROM w", "error 42P01 relation \"w\" does not exist"},
        {"WITH w AS (SELECT 1) UPDATE w SET a = 1", "error 42P01 relation \"w\" does not exist"},
        {"WITH w AS (SELECT 1), w AS (SELECT 2) DELETE FROM r", "error 42712 WITH query name \"w\" specified more than once"},
    };
    for (auto& [statement, expected] : cases) {
        // This call performs the analysis, so it must come before the check of the scope pointer.
        EXPECT_EQ(shape(statement), expected) << statement;
        // Checked after the failing rows too. The names of a WITH clause belong to one statement,
        // so the pointer to them has to be reset whether analysis ended in a plan or in an error.
        EXPECT_EQ(analysis->withScope, nullptr) << statement;
    }
}
//---------------------------------------------------------------------------
TEST_F(UpdateDeleteAnalysisTest, Assignments)
// One value per assigned column in SET order, converted to the column's type
{
    // Each value is printed with its type, and a question mark after the type means nullable. In
    // SET (a, c) = (1, 2), column a is an integer and takes 1 as it is, while c is a bigint and
    // gets cast(2:integer):bigint. A difference in nullability alone also brings a cast, as in
    // cast(x:text):text? for b. Values from a subquery print with an empty name before the colon.
    // DEFAULT for b turns into a typed NULL. NULL for c passes the analysis, wrapped in a cast to
    // the non-null type.
    const std::pair<const char*, const char*> cases[] = {
        {"UPDATE d SET b = 'x', a = a + 1", "1=cast(x:text):text? | 0=?:integer"},
        {"UPDATE d SET (a, c) = (1, 2)", "0=1:integer | 2=cast(2:integer):bigint"},
        {"UPDATE d SET (a, c) = ROW(1, 2)", "0=1:integer | 2=cast(2:integer):bigint"},
        {"UPDATE d SET (b) = ('y')", "1=cast(y:text):text?"},
        {"UPDATE d SET (c, b) = (SELECT 1, 'z')", "2=cast(:integer):bigint | 1=cast(:text):text?"},
        {"UPDATE d SET (a, b) = (SELECT a, b FROM d AS e WHERE e.a = d.a)", "0=cast(:integer?):integer | 1=:text?"},
        {"UPDATE d SET a = DEFAULT, b = DEFAULT", "0=?:integer | 1=NULL:text?"},
        {"UPDATE d SET c = NULL", "2=cast(NULL:bigint?):bigint"},
        {"UPDATE d AS t SET a = t.c", "0=cast(:bigint):integer"},
    };
    for (auto& [statement, expected] : cases) EXPECT_EQ(assignments(statement), expected) << statement;
}
//---------------------------------------------------------------------------
TEST_F(UpdateDeleteAnalysisTest, Errors)
// Each refusal with its state, in the order the faults are checked
{
    // Statements with two faults pin down which is reported first. CURRENT OF is refused before
    // the missing table is noticed. In SET (n, z) = (1, 2, 3), the unknown column z wins over the
    // wrong number of values, so names are resolved before counts are compared. Duplicate columns
    // are found across separate SET items, also when one of them is a row. An alias replaces the
    // table's name, so r.id fails after UPDATE r AS t while t.id works. WHERE $1 passes where
    // WHERE 1 does not, as the parameter has no type of its own yet.
    const std::pair<const char*, const char*> cases[] = {
        {"UPDATE nothing SET a = 1 WHERE CURRENT OF c", "error 0A000 CURRENT OF not implemented yet"},
        {"DELETE FROM nothing WHERE CURRENT OF c", "error 0A000 CURRENT OF not implemented yet"},
        {"DELETE FROM nothing", "error 42P01 relation \"nothing\" does not exist"},
        {"DELETE FROM nope.r", "error 3F000 schema \"nope\" does not exist"},
        {"UPDATE a.b.c SET a = 1", "error 42601 improper qualified name (too many dotted names): a.b.c"},
        {"DELETE FROM rv", "error 42501 cannot delete from rv"},
        {"UPDATE rv SET rid = 1", "error 42501 cannot update rv"},
        {"DELETE FROM st", "error 42501 cannot delete from st"},
        {"UPDATE st SET e = 1", "error 42501 cannot update st"},
        {"DELETE FROM r WHERE 1", "error 42804 argument of WHERE must be type boolean"},
        {"DELETE FROM r USING q WHERE q.id", "error 42804 argument of WHERE must be type boolean"},
        {"DELETE FROM r USING r", "error 42712 table name \"r\" specified more than once"},
        {"UPDATE r SET n[1] = 1", "error 0A000 inserting sub-values not implemented yet"},
        {"UPDATE r SET z = 1", "error 42703 column \"z\" of relation \"r\" does not exist"},
        {"UPDATE r SET n = 1, n = 2", "error 42601 column \"n\" specified more than once"},
        {"UPDATE r SET (n, id) = (1, 2), n = 3", "error 42601 column \"n\" specified more than once"},
        {"UPDATE r SET id = DEFAULT", "error 23502 null value in column \"id\" violates not-null constraint"},
        {"UPDATE r SET n = '2020-01-02'::date", "error 42804 unable to cast from date to integer"},
        {"UPDATE r SET (n, id, name) = (1, 2)", "error 42601 number of columns does not match number of values"},
        {"UPDATE r SET (n, id) = (1, 2, 3)", "error 42601 number of columns does not match number of values"},
        {"UPDATE r SET (n, z) = (1, 2, 3)", "error 42703 column \"z\" of relation \"r\" does not exist"},
        {"UPDATE r SET (n, id) = (SELECT 1)", "error 42601 number of columns does not match number of values"},
        {"UPDATE r SET (n) = (SELECT 1, 2)", "error 42601 number of columns does not match number of values"},
        {"UPDATE r SET (n, z) = (SELECT 1, 2)", "error 42703 column \"z\" of relation \"r\" does not exist"},
        {"UPDATE r SET (n, id) = (SELECT 1, 2), n = 3", "error 42601 column \"n\" specified more than once"},
        {"UPDATE r SET (n, id) = (SELECT 1, 2)[1]", "error 0A000 indirections not implemented yet"},
        {"UPDATE r SET n = nothing", "error 42703 column nothing does not exist"},
        {"UPDATE r AS t SET n = 1 WHERE r.id = 0", "error 42P01 missing FROM-clause entry for table \"r\""},
        {"UPDATE r AS t SET n = 1 WHERE t.id = 0", "ok"},
        {"DELETE FROM r WHERE $1", "ok"},
    };
    for (auto& [statement, expected] : cases) EXPECT_EQ(error(statement), expected) << statement;
}
//---------------------------------------------------------------------------
TEST_F(UpdateDeleteAnalysisTest, Returning)
// UPDATE returns the new values, by unqualified and by qualified name
{
    // A statement without RETURNING yields a count and no columns, which leaves the text "count "
    // with its trailing space. With RETURNING it yields rows, listed as name:type. The qualifier
    // does not become part of the name, so n and r.n both appear as n. Columns of USING items can
    // be returned as well, as k from q shows.
    const std::pair<const char*, const char*> cases[] = {
        {"UPDATE r SET n = 1", "count "},
        {"DELETE FROM r", "count "},
        {"UPDATE r SET n = n + 1 RETURNING n, r.n, id", "rows n:integer?,n:integer?,id:integer"},
        {"DELETE FROM r USING q RETURNING r.id, k", "rows id:integer,k:integer"},
        {"UPDATE d AS t SET b = 'x' RETURNING b, t.b", "rows b:text?,b:text?"},
    };
    for (auto& [statement, expected] : cases) EXPECT_EQ(result(statement), expected) << statement;
    // Both RETURNING columns read the new value's IU, the third the scan's
    auto query = analyzeQuery("UPDATE r SET n = n + 1 RETURNING n, r.n, r.id");
    // These RETURNING items are plain columns, so no map is added and the root is the Update
    // itself.
    auto* update = dynamic_cast<Update*>(query->planRoot.get());
    // ASSERT rather than EXPECT, because the lines below dereference the pointer and the test must
    // end here if the root is another operator.
    ASSERT_TRUE(update);
    // Compares addresses, not names or types: the output has to refer to the very IU the Update
    // defines for its first and only assignment. Reading the scan's IU instead would return the
    // value of n from before the update.
    EXPECT_EQ(query->output[0].expression->getIU(), update->getValues()[0].iu.get());
    // The qualified name takes a separate lookup, so it is checked separately.
    EXPECT_EQ(query->output[1].expression->getIU(), update->getValues()[0].iu.get());
    // Column id is not assigned, so the Update makes no IU for it and the output keeps reading one
    // produced further down.
    EXPECT_NE(query->output[2].expression->getIU()->producer, update);
}
//---------------------------------------------------------------------------
TEST_F(UpdateDeleteAnalysisTest, Privileges)
// UPDATE needs UPDATE and DELETE needs DELETE on the target; every relation read needs SELECT
{
    // Has to be set before the first statement is analysed, since the checks below depend on the
    // session user's grants.
    settings.user = "alice";
    // One write privilege does not imply the other: onlydelete refuses UPDATE and onlyupdate
    // refuses DELETE. Both let this user read their columns, since a = a + 1 and WHERE a = 1 pass.
    // The error names the relation at fault, which is the source rather than the target in the
    // USING secret row. The view secretview can be read although the same user is denied on
    // secret.
    const std::pair<const char*, const char*> cases[] = {
        {"UPDATE onlyupdate SET a = a + 1", "ok"},
        {"UPDATE onlydelete SET a = 1", "error 42501 permission denied for table \"onlydelete\""},
        {"DELETE FROM onlydelete WHERE a = 1", "ok"},
        {"DELETE FROM onlyupdate", "error 42501 permission denied for table \"onlyupdate\""},
        {"DELETE FROM onlydelete USING shared WHERE onlydelete.a = shared.a", "ok"},
        {"DELETE FROM onlydelete USING secret", "error 42501 permission denied for table \"secret\""},
        {"UPDATE onlyupdate SET a = 1 FROM secretview", "ok"},
        {"UPDATE onlyinsert SET a = 1", "error 42501 permission denied for table \"onlyinsert\""},
    };
    for (auto& [statement, expected] : cases) EXPECT_EQ(error(statement), expected) << statement;
}
//---------------------------------------------------------------------------
TEST_F(UpdateDeleteAnalysisTest, TargetReads)
// Without SELECT the target may be written but none of its values read, its tuple id included
{
    // Google Test builds a new fixture for each test, so the user has to be chosen again here.
    settings.user = "alice";
    // Being assigned is not a read, so SET a = 1 passes, but RETURNING a is one even though the
    // statement itself has just written the value. A reference counts wherever it stands,
    // including inside a correlated subquery. In SELECT max(a) FROM shared, the inner a belongs to
    // shared and does not touch the target. Naming the target again as a source needs SELECT even
    // when no column is mentioned. The tuple id that the plan sorts by internally does not count,
    // otherwise the plain DELETE would fail; writing ctid in the statement does.
    const std::pair<const char*, const char*> cases[] = {
        {"DELETE FROM blinddelete", "ok"},
        {"DELETE FROM blinddelete AS b", "ok"},
        {"DELETE FROM blinddelete RETURNING 1", "ok"},
        {"DELETE FROM blinddelete USING shared WHERE shared.a = 1", "ok"},
        {"DELETE FROM blinddelete WHERE a = 1", "error 42501 permission denied for table \"blinddelete\""},
        {"DELETE FROM blinddelete AS b WHERE b.a > 0", "error 42501 permission denied for table \"blinddelete\""},
        {"DELETE FROM blinddelete RETURNING a", "error 42501 permission denied for table \"blinddelete\""},
        {"DELETE FROM blinddelete RETURNING *", "error 42501 permission denied for table \"blinddelete\""},
        {"DELETE FROM blinddelete WHERE ctid = 1", "error 42501 permission denied for table \"blinddelete\""},
        {"DELETE FROM blinddelete RETURNING ctid", "error 42501 permission denied for table \"blinddelete\""},
        {"DELETE FROM blinddelete WHERE tableoid = 1", "error 42501 permission denied for table \"blinddelete\""},
        {"DELETE FROM blinddelete USING shared WHERE blinddelete.a = shared.a", "error 42501 permission denied for table \"blinddelete\""},
        {"DELETE FROM blinddelete WHERE EXISTS (SELECT 1 FROM shared WHERE shared.a = blinddelete.a)", "error 42501 permission denied for table \"blinddelete\""},
        {"DELETE FROM blinddelete USING secret", "error 42501 permission denied for table \"secret\""},
        {"DELETE FROM blinddelete WHERE EXISTS (SELECT 1 FROM blinddelete)", "error 42501 permission denied for table \"blinddelete\""},
        {"UPDATE blinddelete SET a = 1", "error 42501 permission denied for table \"blinddelete\""},
        {"UPDATE blindupdate SET a = 1", "ok"},
        {"UPDATE blindupdate SET a = shared.a FROM shared", "ok"},
        {"UPDATE blindupdate SET a = 1 RETURNING 2", "ok"},
        {"UPDATE blindupdate SET a = (SELECT max(a) FROM shared)", "ok"},
        {"DELETE FROM blinddelete WHERE EXISTS (SELECT 1 FROM shared)", "ok"},
        {"UPDATE blindupdate SET a = (SELECT max(shared.a) FROM shared WHERE shared.a < blindupdate.a)", "error 42501 permission denied for table \"blindupdate\""},
        {"UPDATE blindupdate SET a = a + 1", "error 42501 permission denied for table \"blindupdate\""},
        {"UPDATE blindupdate SET a = 1 WHERE a = 2", "error 42501 permission denied for table \"blindupdate\""},
        {"UPDATE blindupdate SET a = 1 RETURNING a", "error 42501 permission denied for table \"blindupdate\""},
        {"UPDATE blindupdate SET a = 1 RETURNING blindupdate.a", "error 42501 permission denied for table \"blindupdate\""},
        {"UPDATE blindupdate SET a = shared.a FROM shared WHERE shared.a = blindupdate.a", "error 42501 permission denied for table \"blindupdate\""},
        {"UPDATE blindupdate SET a = 1 FROM secret", "error 42501 permission denied for table \"secret\""},
        {"DELETE FROM blindupdate", "error 42501 permission denied for table \"blindupdate\""},
        {"UPDATE alicetable SET a = a + 1 WHERE a = 1 RETURNING a", "ok"},
        {"DELETE FROM alicetable WHERE a = 1 RETURNING a", "ok"},
    };
    for (auto& [statement, expected] : cases) EXPECT_EQ(error(statement), expected) << statement;
}
//---------------------------------------------------------------------------
TEST_F(UpdateDeleteAnalysisTest, SuperuserReadsTarget)
// A superuser needs no grant to read a target others may only write
{
    // The user is left as the fixture set it. Together the two statements read the target in
    // WHERE, in SET, in RETURNING and through ctid, which are the places where TargetReads expects
    // a refusal.
    const char* statements[] = {"DELETE FROM blinddelete WHERE a = 1 RETURNING a", "UPDATE blindupdate SET a = a + 1 WHERE ctid = 1 RETURNING a"};
    for (const char* statement : statements) EXPECT_EQ(error(statement), "ok") << statement;
}
//---------------------------------------------------------------------------
TEST_F(UpdateDeleteAnalysisTest, PlanJson)
// The join of target and USING items under the sort on the tuple id, which
// keeps one joined row per target row
{
    // The text must match exactly, spaces and line breaks included. Names of IUs share one running
    // number, left out when the base name is new: v, v2, tid, tableoid and rowstate use up one to
    // five, so the second scan starts at v6 and has tid7. One more IU in the first scan would
    // therefore rename all later ones. The sort and the delete both refer to tid, the target's,
    // and not to tid7. The entry "distinct":1 makes the first sort key unique, so a target row
    // matched by several USING rows is deleted once.
    EXPECT_EQ(planJson("DELETE FROM x USING secret WHERE x.id = secret.a"), R"({
 "plan":{
  "operator":"delete",
  "operatorId":1,
  "input":{
   "operator":"sort",
   "operatorId":2,
   "input":{
    "operator":"join",
    "operatorId":3,
    "left":{
     "operator":"tablescan",
     "operatorId":4,
     "attributes":[{"name":"id", "iu":{"iu":"v", "type":{"type":"Integer"}}}, {"name":"xmin", "iu":{"iu":"v2", "type":{"type":"Integer"}}}],
     "restrictions":[],
     "residuals":[],
     "computations":[],
     "tid":{"iu":"tid", "type":{"type":"BigInt"}},
     "tableoid":{"iu":"tableoid", "type":{"type":"Integer"}},
     "rowstate":{"iu":"rowstate", "type":{"type":"Integer"}},
     "table":8,
     "tableSize":0,
     "tablename":"x"
    },
    "right":{
     "operator":"tablescan",
     "operatorId":5,
     "attributes":[{"name":"a", "iu":{"iu":"v6", "type":{"type":"Integer"}}}],
     "restrictions":[],
     "residuals":[],
     "computations":[],
     "tid":{"iu":"tid7", "type":{"type":"BigInt"}},
     "tableoid":{"iu":"tableoid8", "type":{"type":"Integer"}},
     "rowstate":{"iu":"rowstate9", "type":{"type":"Integer"}},
     "table":9,
     "tableSize":0,
     "tablename":"secret"
    },
    "condition":{"expression":"compare", "left":{"expression":"iuref", "iu":"v"}, "right":{"expression":"iuref", "iu":"v6"}, "direction":"=", "collate":""},
    "type":"inner",
    "method":"auto"
   },
   "order":[{"value":{"expression":"iuref", "iu":"tid"}, "collate":""}],
   "distinct":1,
   "forceExecution":true
  },
  "tid":{"expression":"iuref", "iu":"tid"},
  "tableObjectRef":{"type":"table", "id":8}
 },
 "output":[],
 "type":14,
 "query":false
})");
    // With a single table each target row arrives once, so the sort carries no distinct entry. The
    // filter stays a select of its own and the scan's restrictions remain empty. Column 1 is xmin,
    // counted from zero, and its new value gets the fresh IU v6 instead of reusing the scan's v2,
    // which keeps old and new value apart.
    EXPECT_EQ(planJson("UPDATE x SET xmin = 1 WHERE id = 2"), R"({
 "plan":{
  "operator":"update",
  "operatorId":1,
  "input":{
   "operator":"sort",
   "operatorId":2,
   "input":{
    "operator":"select",
    "operatorId":3,
    "input":{
     "operator":"tablescan",
     "operatorId":4,
     "attributes":[{"name":"id", "iu":{"iu":"v", "type":{"type":"Integer"}}}, {"name":"xmin", "iu":{"iu":"v2", "type":{"type":"Integer"}}}],
     "restrictions":[],
     "residuals":[],
     "computations":[],
     "tid":{"iu":"tid", "type":{"type":"BigInt"}},
     "tableoid":{"iu":"tableoid", "type":{"type":"Integer"}},
     "rowstate":{"iu":"rowstate", "type":{"type":"Integer"}},
     "table":8,
     "tableSize":0,
     "tablename":"x"
    },
    "condition":{"expression":"compare", "left":{"expression":"iuref", "iu":"v"}, "right":{"expression":"const", "value":{"type":{"type":"Integer"}, "value":2}}, "direction":"=", "collate":""}
   },
   "order":[{"value":{"expression":"iuref", "iu":"tid"}, "collate":""}],
   "forceExecution":true
  },
  "tupleId":{"expression":"iuref", "iu":"tid"},
  "values":[{"column":1, "iu":{"iu":"v6", "type":{"type":"Integer"}}, "value":{"expression":"const", "value":{"type":{"type":"Integer"}, "value":1}}}],
  "tableObjectRef":{"type":"table", "id":8}
 },
 "output":[],
 "type":26,
 "query":false
})");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
