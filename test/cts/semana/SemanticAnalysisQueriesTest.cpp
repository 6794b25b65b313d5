/*
 * Checks how single SELECT blocks become plans. The tables of cases compare the nesting of
 * operator names, outermost first, or an error text. Other tests follow the output columns to the
 * operator that produces them, read the inferred parameter types or compare the plan's JSON. Where
 * a test calls the analysis itself, it parses the text into the fixture's arena and passes on the
 * first statement of the list.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/semana/QueryTestSupport.hpp"
#include "rts/execution/Statement.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisqueriestest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::SemanaQueryTest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A query and the shape of its plan, or its error
struct QueryCase {
    /// The query
    const char* query;
    /// The expected shape or "error <SQLSTATE> <message>"
    const char* expected;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(SemanaQueryTest, SelectBlockShapes)
// Operators stacked by the clauses of one block
{
    // Bare columns add no operator, but a computed one puts a map over a select that is there even
    // without WHERE; for SELECT 1 the JSON below shows its condition as the constant true. A block
    // without FROM reads an inline table of one row. WHERE false and WHERE NULL both keep no row
    // and replace the input by an empty inline table, whereas 1 = 1 stays a filter and HAVING
    // false stays above the groupby.
    const QueryCase cases[] = {
        {"SELECT 1", "map(select(inlinetable))"},
        {"SELECT * FROM r", "tablescan"},
        {"SELECT * FROM r, q", "join(tablescan,tablescan)"},
        {"SELECT * FROM r, q, x", "join(join(tablescan,tablescan),tablescan)"},
        {"SELECT id FROM r WHERE n > 1", "select(tablescan)"},
        {"SELECT id FROM r WHERE false", "inlinetable"},
        {"SELECT id FROM r WHERE NULL", "inlinetable"},
        {"SELECT id FROM r WHERE 1 = 1", "select(tablescan)"},
        {"SELECT id + 1 FROM r", "map(select(tablescan))"},
        {"SELECT count(*) FROM r", "groupby(tablescan)"},
        {"SELECT count(*) FROM r HAVING false", "select(select(groupby(tablescan)))"},
        {"SELECT DISTINCT id, id FROM r", "groupby(tablescan)"},
        {"TABLE r", "tablescan"},
        {"SELECT * FROM (SELECT id FROM r) AS s", "tablescan"},
        {"SELECT row_number() OVER () FROM r", "window(select(tablescan))"},
    };
    for (auto& c : cases) EXPECT_EQ(shape(c.query), c.expected) << c.query;
}
//---------------------------------------------------------------------------
TEST_F(SemanaQueryTest, FalseWhereReadsTheEmptyTable)
// The block's columns are pointed at the empty table that replaces the input
{
    auto query = analyzeQuery("SELECT id, n FROM r WHERE NOT true");
    ASSERT_EQ(query->output.size(), 2u);
    // The scan is no longer in the plan, so a column that still named it as producer would refer
    // to an operator outside the tree. NOT true shows that the condition is folded before it is
    // tested for false.
    for (auto& column : query->output) EXPECT_EQ(column.expression->getIU()->producer, query->planRoot.get()) << column.name;
    // Names, types and nullability remain those of r although no row is read.
    EXPECT_EQ(columns("SELECT id, name, n FROM r WHERE false"), "id:integer,name:text,n:integer?");
}
//---------------------------------------------------------------------------
TEST_F(SemanaQueryTest, SelectBlockErrors)
// Refusals and errors in clause order
{
    // The order of the checks decides which error is reported: FOR UPDATE is refused before the
    // unknown column nothing is looked up, and WHERE is resolved before the select list, so
    // nothing2 is named and not nothing. A parameter that no context gives a type, as in SELECT
    // $1, is an error too.
    const QueryCase cases[] = {
        {"SELECT 1 FOR UPDATE", "error 0A000 locking specifier not implemented yet"},
        {"SELECT nothing FROM r FOR UPDATE", "error 0A000 locking specifier not implemented yet"},
        {"SELECT 1 INTO t", "error 0A000 SELECT INTO not implemented yet"},
        {"SELECT id FROM r WHERE ARRAY[1]", "error 42804 argument of WHERE must be type boolean"},
        {"SELECT count(*) FROM r HAVING ARRAY[1]", "error 42804 argument of HAVING must be type boolean"},
        {"SELECT 1 FROM r WINDOW w AS (), w AS ()", "error 42P20 window \"w\" is already defined"},
        {"SELECT nothing FROM r WHERE nothing2", "error 42703 column nothing2 does not exist"},
        {"SELECT $1", "error 42P18 unable to infer the data type for parameter $1"},
    };
    for (auto& c : cases) {
        // An analysis that succeeds gives "ok", which equals none of the expected texts, so a
        // missing error is noticed.
        std::string result = semanatest::outcome([&] {
            ParseNode* list = parseStatements(arena, c.query);
            analysis->analyzeStatement(*list->listElement());
            return std::string("ok");
        });
        EXPECT_EQ(result, c.expected) << c.query;
    }
}
//---------------------------------------------------------------------------
TEST_F(SemanaQueryTest, WhereParameterBecomesBool)
// The condition gives an untyped parameter its type
{
    ParseNode* list = parseStatements(arena, "SELECT 1 WHERE $1");
    AnalyzedStatement result = analysis->analyzeStatement(*list->listElement());
    // The type of $1 is kept at index 0; the size is asserted before that entry is read.
    ASSERT_EQ(result.parameterTypes.size(), 1u);
    EXPECT_EQ(result.parameterTypes[0], typeword::make(SqlTypeId::Bool, 0, 0, true));
}
//---------------------------------------------------------------------------
TEST_F(SemanaQueryTest, PlanJsonOfSimpleQueries)
// The statement's JSON: plan, output columns, kind and the rows flag
{
    // The text is compared as a whole, so spacing and key order count as well. Operators are
    // numbered from the root down. The inline table has count 1 but no attributes: one row without
    // columns, for which the map computes its value once. The output refers to that value by its
    // name v.
    EXPECT_EQ(planJson("SELECT 1 AS one"), R"({
 "plan":{
  "operator":"map",
  "operatorId":1,
  "input":{
   "operator":"select",
   "operatorId":2,
   "input":{
    "operator":"inlinetable",
    "operatorId":3,
    "attributes":[],
    "restrictions":[],
    "residuals":[],
    "computations":[],
    "count":1,
    "values":[]
   },
   "condition":{"expression":"const", "value":{"type":{"type":"Bool"}, "value":true}}
  },
  "values":[{"iu":{"iu":"v", "type":{"type":"Integer"}}, "exp":{"expression":"const", "value":{"type":{"type":"Integer"}, "value":1}}}]
 },
 "output":[{"name":"one", "iu":{"expression":"iuref", "iu":"v"}, "collate":""}],
 "type":23,
 "query":true
})");
    std::string json = planJson("SELECT id, name FROM r WHERE n = 2");
    // The columns id, name and n are named v, v2 and v3, so n gets a name although just the
    // condition reads it. Searching for fragments leaves the rest of the plan unchecked.
    EXPECT_NE(json.find(R"("condition":{"expression":"compare", "left":{"expression":"iuref", "iu":"v3"})"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("output":[{"name":"id", "iu":{"expression":"iuref", "iu":"v"}, "collate":""}, {"name":"name", "iu":{"expression":"iuref", "iu":"v2"}, "collate":""}])"), std::string::npos) << json;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
