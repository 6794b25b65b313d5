/*
 * Runs SQL join queries through the semantic analysis and compares what comes out with expected
 * text: the join type, the condition, the result columns, a whole plan as JSON, or the error. A
 * helper in the fixture finds the join near the plan root and turns it into a pair of strings. The
 * case tables then check that pair and, separately, the result columns of the same query. Errors
 * take the same textual form as results, so a failing analysis shows up as an unequal string.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/joins/JoinType.hpp"
#include "cts/semana/QueryTestSupport.hpp"
#include "rts/execution/Statement.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisjoinstest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::SemanaQueryTest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A join query with its join type, condition and result columns
struct JoinCase {
    /// The query; its plan root is the join
    const char* query;
    /// The join type name
    const char* type;
    /// The condition as described, or the error
    const char* condition;
    /// The result columns
    const char* columns;
};
//---------------------------------------------------------------------------
/// Join tests with IUs named after their columns
class JoinAnalysisTest : public SemanaQueryTest {
    protected:
    /// Names the IUs
    void SetUp() override {
        // The base fixture is set up before the flag on analysis is changed. The flag has to be on
        // before a query is analysed, because the expected JSON names IUs after their columns,
        // such as "a" and "tid".
        SemanaQueryTest::SetUp();
        analysis->explaining = true;
    }
    /// The root join's type and condition, or the error
    std::pair<std::string, std::string> join(const char* text) {
        // Declared outside the lambda so that it outlives it. It stays empty when the analysis
        // fails or no join is found, so a case expecting a type then fails on both strings.
        std::string type;
        std::string condition = semanatest::outcome([&] {
            // The operators below are reached through raw pointers into this query's plan, so
            // everything needed from them is turned into strings before the lambda ends.
            auto query = analyzeQuery(text);
            // A full join's merged USING columns are computed by a map above it
            Operator* root = query->planRoot.get();
            // Steps over one map at most. A null root passes through unchanged, and the cast below
            // then gives null and leads to the "no join" text.
            if (root && root->getKind() == OperatorKind::Map) root = root->getInput(0);
            auto* join = dynamic_cast<Join*>(root);
            if (!join) return std::string("no join at the root");
            // The suffix records fixed sides: a condition wrapped in forceorder(...) gives "inner
            // forced", while the plain condition gives "inner".
            type = joinTypeName(static_cast<uint32_t>(join->getType())) + std::string(join->hasFixedSides() ? " forced" : "");
            return semanatest::describeExpression(*join->getCondition());
        });
        return {type, condition};
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(JoinAnalysisTest, TypesConditionsAndNullableSides)
// The written type decides the join type and which side's columns are nullable
{
    // A question mark after a type means nullable. With LEFT JOIN, q.id becomes "id:integer?", and
    // r.id = q.id turns from "?:boolean" into "?:boolean?" as one operand may be NULL. USING puts
    // the merged columns first in the order written, so (name, id) gives name, id, n, k. A
    // repeated name counts once: (id, id) has a single comparison under op90, and the unmerged
    // name column appears twice. NATURAL JOIN follows the left table's order, and with no common
    // column, as with secret, its condition is the constant true.
    const JoinCase cases[] = {
        {"SELECT r.id, q.id FROM r JOIN q ON r.id = q.id", "inner", "?:boolean", "id:integer,id:integer"},
        {"SELECT r.id, q.id FROM r INNER JOIN q ON r.id = q.id", "inner", "?:boolean", "id:integer,id:integer"},
        {"SELECT r.id, q.id FROM r LEFT JOIN q ON r.id = q.id", "leftouter", "?:boolean?", "id:integer,id:integer?"},
        {"SELECT r.id, q.id FROM r RIGHT OUTER JOIN q ON r.id = q.id", "rightouter", "?:boolean?", "id:integer?,id:integer"},
        {"SELECT r.id, q.id FROM r FULL JOIN q ON r.id = q.id", "fullouter", "?:boolean?", "id:integer?,id:integer?"},
        {"SELECT r.id, q.id FROM r CROSS JOIN q", "inner", "t:boolean", "id:integer,id:integer"},
        {"SELECT * FROM r JOIN q USING (name, id)", "inner", "op90(?:boolean, ?:boolean):boolean", "name:text,id:integer,n:integer?,k:integer"},
        {"SELECT * FROM r JOIN q USING (id, id)", "inner", "op90(?:boolean):boolean", "id:integer,name:text,n:integer?,name:text,k:integer"},
        {"SELECT * FROM r NATURAL JOIN q", "inner", "op90(?:boolean, ?:boolean):boolean", "id:integer,name:text,n:integer?,k:integer"},
        {"SELECT * FROM r NATURAL JOIN secret", "inner", "t:boolean", "id:integer,name:text,n:integer?,a:integer"},
        {"SELECT q.* FROM r JOIN q USING (id)", "inner", "op90(?:boolean):boolean", "id:integer,name:text,k:integer"},
        {"SELECT q.id FROM r FULL JOIN q USING (id)", "fullouter", "op90(?:boolean?):boolean?", "id:integer?"},
        {"SELECT r.id FROM r JOIN q ON forceorder(r.id = q.id)", "inner forced", "?:boolean", "id:integer"},
        {"SELECT * FROM r JOIN (SELECT k FROM q WHERE q.id = r.id) s ON true", "inner", "t:boolean", "id:integer,name:text,n:integer?,k:integer"},
        // A join nested on the null-supplying side stays nullable as a whole
        {"SELECT q.id, x.id FROM r LEFT JOIN (q JOIN x ON q.id = x.id) ON r.id = q.id", "leftouter", "?:boolean?", "id:integer?,id:integer?"},
        {"SELECT q.id, x.id FROM (q JOIN x ON q.id = x.id) RIGHT JOIN r ON r.id = q.id", "rightouter", "?:boolean?", "id:integer?,id:integer?"},
    };
    // Each query is analysed once for the type and condition and again for its columns. The query
    // text is attached to each check, since the cases share the same three lines and a failure
    // would otherwise not tell which one it was.
    for (auto& c : cases) {
        auto [type, condition] = join(c.query);
        EXPECT_EQ(type, c.type) << c.query;
        EXPECT_EQ(condition, c.condition) << c.query;
        EXPECT_EQ(columns(c.query), c.columns) << c.query;
    }
}
//---------------------------------------------------------------------------
TEST_F(JoinAnalysisTest, PlanJsonOfAnOuterJoinWithUsing)
// The join's inputs, type and condition, and the nullable right column
{
    // The comparison is of exact text, so line breaks and indentation in the raw string count.
    // Repeated IU names get a number: the left scan has a, tid, tableoid and rowstate, the right
    // one a5, tid6, tableoid7 and rowstate8. All four on the right are nullable, the system
    // columns included, because the left join can leave the whole right row out. The subquery adds
    // no operator of its own, the USING condition is an "and" even with one comparison, and the
    // merged output column is the left a, which stays not nullable.
    EXPECT_EQ(planJson("SELECT * FROM secret AS l LEFT JOIN (SELECT a FROM shared) AS s USING (a)"), R"({
 "plan":{
  "operator":"join",
  "operatorId":1,
  "left":{
   "operator":"tablescan",
   "operatorId":2,
   "attributes":[{"name":"a", "iu":{"iu":"a", "type":{"type":"Integer"}}}],
   "restrictions":[],
   "residuals":[],
   "computations":[],
   "tid":{"iu":"tid", "type":{"type":"BigInt"}},
   "tableoid":{"iu":"tableoid", "type":{"type":"Integer"}},
   "rowstate":{"iu":"rowstate", "type":{"type":"Integer"}},
   "table":9,
   "tableSize":0,
   "tablename":"secret"
  },
  "right":{
   "operator":"tablescan",
   "operatorId":3,
   "attributes":[{"name":"a", "iu":{"iu":"a5", "type":{"type":"Integer", "nullable":true}}}],
   "restrictions":[],
   "residuals":[],
   "computations":[],
   "tid":{"iu":"tid6", "type":{"type":"BigInt", "nullable":true}},
   "tableoid":{"iu":"tableoid7", "type":{"type":"Integer", "nullable":true}},
   "rowstate":{"iu":"rowstate8", "type":{"type":"Integer", "nullable":true}},
   "table":10,
   "tableSize":0,
   "tablename":"shared"
  },
  "condition":{"expression":"and", "input":[{"expression":"compare", "left":{"expression":"iuref", "iu":"a"}, "right":{"expression":"iuref", "iu":"a5"}, "direction":"=", "collate":""}]},
  "type":"leftouter",
  "method":"auto"
 },
 "output":[{"name":"a", "iu":{"expression":"iuref", "iu":"a"}, "collate":""}],
 "type":23,
 "query":true
})");
}
//---------------------------------------------------------------------------
TEST_F(JoinAnalysisTest, Errors)
// Duplicate tables, unknown or ambiguous USING names, non-boolean ON
{
    // For USING the left table is checked first: "nothing" is in neither table, yet the error
    // names the left one. Column n exists only in r, so swapping r and q swaps the side reported.
    // Joining r and q with ON keeps two id columns, which makes a later USING (id) ambiguous,
    // whereas USING (id) merges them and the last case can refer to a bare id.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT * FROM r JOIN r ON true", "error 42712 table name \"r\" specified more than once"},
        {"SELECT * FROM r JOIN r AS r2 ON true", "ok"},
        {"SELECT * FROM r JOIN q USING (nothing)", "error 42703 column nothing specified in USING clause does not exist in left table"},
        {"SELECT * FROM r JOIN q USING (n)", "error 42703 column n specified in USING clause does not exist in right table"},
        {"SELECT * FROM q JOIN r USING (n)", "error 42703 column n specified in USING clause does not exist in left table"},
        {"SELECT * FROM (r JOIN q ON true) JOIN x USING (id)", "error 42702 column reference \"id\" is ambiguous"},
        {"SELECT * FROM r JOIN q ON ARRAY[1]", "error 42804 argument of JOIN/ON must be type boolean"},
        {"SELECT * FROM r JOIN q ON nothing", "error 42703 column nothing does not exist"},
        {"SELECT * FROM r JOIN q USING (id) WHERE id = 1", "ok"},
    };
    // Successful analysis is reported as "ok", so accepted and refused queries can share one
    // table.
    for (auto& [query, expected] : cases) EXPECT_EQ(error(query), expected) << query;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
