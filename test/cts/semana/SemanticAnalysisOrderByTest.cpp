/*
 * Analyses queries and checks how ORDER BY, DISTINCT, LIMIT and OFFSET end up in the plan. The
 * tables pair a query with an expected string: sortOf condenses the Sort at the plan's root into
 * one line, shape gives the nesting of the operators, and a failing query yields its error as
 * text, so good and bad queries share a table. One Sort carries all four clauses, with 0 meaning
 * no limit, no offset or no DISTINCT. LIMIT 0 therefore needs another form, an empty inline table,
 * and has its own test. The JSON tests pin the serialized Sort.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/sort/Sort.hpp"
#include "cts/semana/QueryTestSupport.hpp"
#include "rts/execution/Statement.hpp"
#include <gtest/gtest.h>
#include <string>
#include <utility>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisorderbytest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::SemanaQueryTest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Queries with their ordering tails over r(id, name, n nullable), q and x
class OrderByTest : public SemanaQueryTest {
    protected:
    /// The Sort at the root of a query as "keys limit offset distinct": a
    /// key is "#k" for output column k (1-based), "expr" for anything else,
    /// then " desc" and " nullsfirst" as set; or the plan's shape when the
    /// root is no Sort, or the error
    std::string sortOf(const char* text) {
        return semanatest::outcome([&] {
            auto query = analyzeQuery(text);
            // The query owns the plan, so sort is valid only while query lives. Only the root is
            // looked at: a Sort below another operator yields the shape string instead.
            auto* sort = dynamic_cast<Sort*>(query->planRoot.get());
            if (!sort) return semanatest::describePlan(query->planRoot.get());
            std::string result = "[";
            for (size_t index = 0; index < sort->order.size(); ++index) {
                const SortSpec& key = sort->order[index];
                std::string name = "expr";
                // The kind is tested before the cast because a key such as n + 1 is no IU
                // reference. A reference to an IU outside the output also stays "expr", as n does
                // in SELECT name FROM r ORDER BY n, r.name.
                if (key.value->getKind() == ExpressionKind::IURef)
                    for (size_t column = 0; column < query->output.size(); ++column)
                        if (query->output[column].expression->getIU() == static_cast<IURefExpression&>(*key.value).getIU()) {
                            // Columns match by IU and the first match wins. In SELECT *, id FROM r
                            // the outputs 1 and 4 share one IU, so ORDER BY 4 prints #1, not #4.
                            name = "#" + std::to_string(column + 1);
                            break;
                        }
                result += (index ? "," : "") + name + (key.descending ? " desc" : "") + (key.nullsFirst ? " nullsfirst" : "");
            }
            // distinct is a count of leading keys, not a flag: "[#1,#2] 0 0 1" keeps one row for
            // each value of the first key, and the second key only orders the rows within it.
            return result + "] " + std::to_string(sort->limit) + " " + std::to_string(sort->offset) + " " + std::to_string(sort->distinct);
        });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(OrderByTest, KeysByPositionNameAndExpression)
// Positions count output columns, output names win over input columns,
// select-list expressions sort by their output column
{
    // r has three columns, so SELECT *, id has four outputs: position 4 is valid and 5 is the
    // first beyond the end. With name AS id, id AS other, ORDER BY id takes output 1, which holds
    // name. Two outputs called id are ambiguous only if they differ: id, id resolves to #1, while
    // id, name AS id fails with 42702.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT *, id FROM r ORDER BY 2", "[#2] 0 0 0"},
        {"SELECT *, id + 1 FROM r ORDER BY 4 DESC", "[#4 desc] 0 0 0"},
        {"SELECT *, id FROM r ORDER BY 4", "[#1] 0 0 0"},
        {"SELECT name AS id, id AS other FROM r ORDER BY id", "[#1] 0 0 0"},
        {"SELECT id, id FROM r ORDER BY id", "[#1] 0 0 0"},
        {"SELECT id + 1 FROM r ORDER BY id + 1", "[#1] 0 0 0"},
        {"SELECT *, id + 1 FROM r ORDER BY id + 1", "[#4] 0 0 0"},
        {"SELECT name FROM r ORDER BY n, r.name", "[expr,#1] 0 0 0"},
        {"SELECT id FROM r ORDER BY id DESC NULLS LAST, name NULLS FIRST, n ASC NULLS LAST", "[#1 desc nullsfirst,expr nullsfirst,expr] 0 0 0"},
        {"SELECT id FROM r ORDER BY 0", "error 42P10 ORDER BY position 0 is not in select list"},
        {"SELECT *, id FROM r ORDER BY 5", "error 42P10 ORDER BY position 5 is not in select list"},
        {"SELECT id, name AS id FROM r ORDER BY id", "error 42702 column reference \"id\" is ambiguous"},
        {"SELECT id FROM r ORDER BY id USING <", "error 0A000 ORDER BY ... USING not implemented yet"},
        {"SELECT id FROM r ORDER BY nothing", "error 42703 column nothing does not exist"},
        // The first failing item decides
        {"SELECT id FROM r ORDER BY 7, id USING <", "error 42P10 ORDER BY position 7 is not in select list"},
    };
    for (auto& [query, expected] : cases) EXPECT_EQ(sortOf(query), expected) << query;
}
//---------------------------------------------------------------------------
TEST_F(OrderByTest, DescendingPutsNullFirstUnlessTold)
// The Sort reverses NULL placement with the order, so the flag is NULLS FIRST xor DESC
{
    // DESC alone puts NULLs first, so the flag is 1 xor 1 = 0 and nothing is printed, the same as
    // for DESC NULLS FIRST. DESC NULLS LAST gives 0 xor 1 = 1, so "nullsfirst" appears although
    // NULLs come last. Reading the flag as an absolute placement would be wrong for descending
    // keys.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT n FROM r ORDER BY n", "[#1] 0 0 0"},
        {"SELECT n FROM r ORDER BY n DESC", "[#1 desc] 0 0 0"},
        {"SELECT n FROM r ORDER BY n DESC NULLS FIRST", "[#1 desc] 0 0 0"},
        {"SELECT n FROM r ORDER BY n DESC NULLS LAST", "[#1 desc nullsfirst] 0 0 0"},
        {"SELECT n FROM r ORDER BY n NULLS FIRST", "[#1 nullsfirst] 0 0 0"},
        {"SELECT n FROM r ORDER BY n ASC NULLS LAST", "[#1] 0 0 0"},
    };
    for (auto& [query, expected] : cases) EXPECT_EQ(sortOf(query), expected) << query;
}
//---------------------------------------------------------------------------
TEST_F(OrderByTest, DistinctAndDistinctOn)
// Plain DISTINCT under ORDER BY judges all output columns; DISTINCT ON is a
// prefix of ORDER BY as written, extended by its own keys, and the ORDER BY
// behind it may name expressions outside the select list
{
    // The last number tells how many leading keys identify a duplicate. DISTINCT id, name with
    // ORDER BY name takes #2 from the ORDER BY, then adds the remaining output #1, giving 2.
    // DISTINCT id, id needs one key, as both outputs are the same value. DISTINCT ON (id, name)
    // with ORDER BY id appends name and counts 2, while ON (id) with ORDER BY id, name stays at 1.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT DISTINCT id, name FROM r ORDER BY name", "[#2,#1] 0 0 2"},
        {"SELECT DISTINCT id, name FROM r ORDER BY 2 DESC", "[#2 desc,#1] 0 0 2"},
        {"SELECT DISTINCT id, id FROM r LIMIT 3", "[#1] 3 0 1"},
        {"SELECT DISTINCT id FROM r ORDER BY name", "error 42P10 for SELECT DISTINCT, ORDER BY expressions must appear in select list"},
        {"SELECT DISTINCT ON (id) id, name FROM r ORDER BY id, name", "[#1,#2] 0 0 1"},
        {"SELECT DISTINCT ON (id, name) id, name, n FROM r ORDER BY id", "[#1,#2] 0 0 2"},
        {"SELECT DISTINCT ON (id, n + 1) id FROM r ORDER BY id", "[#1,expr] 0 0 2"},
        {"SELECT DISTINCT ON (id) name FROM r", "[expr] 0 0 1"},
        {"SELECT DISTINCT ON (id) id, name FROM r ORDER BY name", "error 42P10 SELECT DISTINCT ON expressions must match initial ORDER BY expressions"},
        {"SELECT DISTINCT ON (id) id, name FROM r ORDER BY id, n DESC", "[#1,expr desc] 0 0 1"},
        {"SELECT DISTINCT ON (id) name FROM r ORDER BY id, n", "[expr,expr] 0 0 1"},
        {"SELECT DISTINCT ON (id) id, name FROM r ORDER BY id, k", "error 42703 column k does not exist"},
    };
    for (auto& [query, expected] : cases) EXPECT_EQ(sortOf(query), expected) << query;
}
//---------------------------------------------------------------------------
TEST_F(OrderByTest, LimitAndOffsetForms)
// Only unsigned integer literals; LIMIT ALL and a missing LIMIT mean no limit
{
    // 18446744073709551615 is 2^64 - 1, the largest unsigned 64-bit value, and is kept exactly;
    // one more gets the same error as an argument that is no integer literal. FETCH without a
    // count means one row. The message names the clause, so LIMIT x OFFSET y shows that LIMIT was
    // checked first.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT id FROM r LIMIT 10", "[] 10 0 0"},
        {"SELECT id FROM r LIMIT ALL", "[] 0 0 0"},
        {"SELECT id FROM r OFFSET 5", "[] 0 5 0"},
        {"SELECT id FROM r ORDER BY id LIMIT 2 OFFSET 3", "[#1] 2 3 0"},
        {"SELECT id FROM r OFFSET 3 ROWS FETCH FIRST 2 ROWS ONLY", "[] 2 3 0"},
        {"SELECT id FROM r FETCH FIRST ROW ONLY", "[] 1 0 0"},
        {"SELECT id FROM r FETCH NEXT (4) ROWS ONLY", "[] 4 0 0"},
        {"SELECT id FROM r FETCH FIRST -4 ROWS ONLY", "error 42804 argument of LIMIT must be type bigint"},
        {"SELECT id FROM r LIMIT 18446744073709551615", "[] 18446744073709551615 0 0"},
        {"SELECT id FROM r LIMIT 18446744073709551616", "error 42804 argument of LIMIT must be type bigint"},
        {"SELECT id FROM r LIMIT $1", "error 42804 argument of LIMIT must be type bigint"},
        {"SELECT id FROM r LIMIT 1 + 1", "error 42804 argument of LIMIT must be type bigint"},
        {"SELECT id FROM r LIMIT -1", "error 42804 argument of LIMIT must be type bigint"},
        {"SELECT id FROM r LIMIT NULL", "error 42804 argument of LIMIT must be type bigint"},
        {"SELECT id FROM r LIMIT 1.5", "error 42804 argument of LIMIT must be type bigint"},
        {"SELECT id FROM r OFFSET '1'", "error 42804 argument of OFFSET must be type bigint"},
        {"SELECT id FROM r LIMIT x OFFSET y", "error 42804 argument of LIMIT must be type bigint"},
        // ORDER BY is checked before LIMIT, LIMIT before OFFSET
        {"SELECT id FROM r ORDER BY 9 LIMIT x", "error 42P10 ORDER BY position 9 is not in select list"},
        {"SELECT id FROM r LIMIT x OFFSET -1", "error 42804 argument of LIMIT must be type bigint"},
    };
    for (auto& [query, expected] : cases) EXPECT_EQ(sortOf(query), expected) << query;
}
//---------------------------------------------------------------------------
TEST_F(OrderByTest, LimitZeroIsAnEmptyTable)
// No rows with the output's names and types, whatever the query computes
{
    // Each output is written name:type, with ? marking a nullable type, so the empty table must
    // keep the alias label and the nullability of n.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT id, name AS label, n FROM r LIMIT 0", "id:integer,label:text,n:integer?"},
        {"SELECT count(*) FROM r LIMIT 0", "count:bigint"},
        {"SELECT id, count(*) FROM r GROUP BY id ORDER BY 2 LIMIT 0", "id:integer,count:bigint"},
    };
    for (auto& [query, expected] : cases) {
        EXPECT_EQ(columns(query), expected) << query;
        // The scan, the grouping and the Sort all go. An ungrouped count(*) gives one row even
        // over empty input, so emptying only its input would not yield zero rows.
        EXPECT_EQ(shape(query), "inlinetable") << query;
    }
    auto query = analyzeQuery("SELECT id, id FROM r LIMIT 0");
    ASSERT_EQ(query->output.size(), 2u);
    // The outputs must refer to IUs of the new table, since the scan that produced the old ones is
    // no longer in the plan. Selecting id twice covers two outputs that come from one column.
    for (auto& column : query->output) EXPECT_EQ(column.expression->getIU()->producer, query->planRoot.get());
}
//---------------------------------------------------------------------------
TEST_F(OrderByTest, SortSitsOverTheBlock)
// The Sort goes over the select list's result and the block's window
// functions; grouped queries order by keys and aggregates
{
    // The operator in parentheses is the input of the one before it. A computed output adds a map
    // and a window function in ORDER BY a window, both below the Sort because it reads their
    // results. A parenthesised query keeps its own Sort, and the outer LIMIT puts a second one on
    // top instead of merging them.
    const std::pair<const char*, const char*> cases[] = {
        // The placeholder of a block without GROUP BY stays below the Sort
        {"SELECT id FROM r ORDER BY id", "sort(select(tablescan))"},
        {"SELECT id + 1 FROM r ORDER BY 1", "sort(map(select(tablescan)))"},
        {"SELECT id FROM r ORDER BY row_number() OVER ()", "sort(window(select(tablescan)))"},
        {"SELECT id FROM r GROUP BY id ORDER BY count(*) DESC", "sort(groupby(tablescan))"},
        {"SELECT count(*) FROM r ORDER BY 1", "sort(select(groupby(tablescan)))"},
        {"VALUES (2, 'b'), (1, 'a') ORDER BY 2 DESC LIMIT 1", "sort(inlinetable)"},
        {"TABLE r ORDER BY name", "sort(tablescan)"},
        {"SELECT * FROM (SELECT id FROM r ORDER BY id LIMIT 1) AS s", "sort(select(tablescan))"},
        {"(SELECT id FROM r ORDER BY id) LIMIT 1", "sort(sort(select(tablescan)))"},
    };
    for (auto& [query, expected] : cases) EXPECT_EQ(shape(query), expected) << query;
    EXPECT_EQ(sortOf("VALUES (2, 'b'), (1, 'a') ORDER BY 2 DESC, 1 LIMIT 1"), "[#2 desc,#1] 1 0 0");
    EXPECT_EQ(sortOf("VALUES (1) ORDER BY 2"), "error 42P10 ORDER BY position 2 is not in select list");
    // A group has no single value for name, which is neither a key nor inside an aggregate, so
    // ordering by it fails just as selecting it would.
    EXPECT_EQ(sortOf("SELECT id FROM r GROUP BY id ORDER BY name"), "error 42803 column \"name\" must appear in the GROUP BY clause or be used in an aggregate function");
}
//---------------------------------------------------------------------------
TEST_F(OrderByTest, PlanJsonOfGroupedSort)
// Keys and aggregates of the GroupBy, the Sort over it reading them
{
    // The text is compared as a whole, so member order, spacing and IU numbers all count. The scan
    // produces v2 for name; the GroupBy reads it as its value 0, to which the key's arg 0 refers,
    // and produces v7 for the key and v8 for the count. Above the GroupBy only v7 and v8 may
    // appear, so ORDER BY 2 DESC, name becomes v8 descending, then v7.
    EXPECT_EQ(planJson("SELECT name, count(*) FROM r GROUP BY name ORDER BY 2 DESC, name LIMIT 3"), R"({
 "plan":{
  "operator":"sort",
  "operatorId":1,
  "input":{
   "operator":"groupby",
   "operatorId":2,
   "input":{
    "operator":"tablescan",
    "operatorId":3,
    "attributes":[{"name":"id", "iu":{"iu":"v", "type":{"type":"Integer"}}}, {"name":"name", "iu":{"iu":"v2", "type":{"type":"Text"}}}, {"name":"n", "iu":{"iu":"v3", "type":{"type":"Integer", "nullable":true}}}],
    "restrictions":[],
    "residuals":[],
    "computations":[],
    "tid":{"iu":"tid", "type":{"type":"BigInt"}},
    "tableoid":{"iu":"tableoid", "type":{"type":"Integer"}},
    "rowstate":{"iu":"rowstate", "type":{"type":"Integer"}},
    "table":6,
    "tableSize":0,
    "tablename":"r"
   },
   "values":[{"expression":"iuref", "iu":"v2"}],
   "key":[{"arg":0, "iu":{"iu":"v7", "type":{"type":"Text"}}, "collate":""}],
   "groupingmode":"regular",
   "aggregates":[{"op":"countstar", "iu":{"iu":"v8", "type":{"type":"BigInt"}}}],
   "orders":[],
   "groupingsets":[]
  },
  "order":[{"value":{"expression":"iuref", "iu":"v8"}, "collate":"", "descending":true}, {"value":{"expression":"iuref", "iu":"v7"}, "collate":""}],
  "limit":3
 },
 "output":[{"name":"name", "iu":{"expression":"iuref", "iu":"v7"}, "collate":""}, {"name":"count", "iu":{"expression":"iuref", "iu":"v8"}, "collate":""}],
 "type":23,
 "query":true
})");
}
//---------------------------------------------------------------------------
TEST_F(OrderByTest, PlanJsonOfSort)
// The Sort's members in plan JSON
{
    std::string json = planJson("SELECT name FROM r ORDER BY name DESC LIMIT 2 OFFSET 1");
    EXPECT_NE(json.find(R"("operator":"sort")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("limit":2)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("offset":1)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("descending":true)"), std::string::npos) << json;
    // A query without DISTINCT leaves the member out of the JSON rather than writing it as 0.
    EXPECT_EQ(json.find(R"("distinct")"), std::string::npos) << json;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
