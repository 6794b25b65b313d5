#include "test/cts/algebra/GroupByTestSupport.hpp"
#include "test/cts/algebra/PlanTableTestSupport.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <array>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace groupbyoptimizationtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
constexpr TypeWord nullableIntegerType = typeword::make(SqlTypeId::Integer, 0, 0, true);
//---------------------------------------------------------------------------
/// The plan text of a consumer reading consumed over a grouping over a scan
/// of columns ({"iu": definition} objects) with further scan members (a key,
/// the rows when not 100), with the given members
string groupingPlan(const string& consumed, const string& columns, const string& scanMembers, const string& members) {
    return R"({"operator":"analyzeplan", "values":[)" + consumed + R"(], "scanned":0, "input":{"operator":"groupby", "input":{"operator":"tablescan", "columns":[)" + columns + "]" + scanMembers + "}, " + members + "}}";
}
//---------------------------------------------------------------------------
/// The column definitions a integer, b nullable integer, c text
const string abcColumns = R"({"iu":{"iu":"a", "type":{"type":"Integer"}}}, {"iu":{"iu":"b", "type":{"type":"Integer", "nullable":true}}}, {"iu":{"iu":"c", "type":{"type":"Text"}}})";
//---------------------------------------------------------------------------
TEST(GroupByOptimization, Phase0SumsOfConstants) {
    struct Case {
        const char* name;
        string consumed;
        string members;
        string expected;
    };
    const Case cases[] = {
        {"sum(2) read twice", R"({"expression":"iuref", "iu":{"iu":"s", "type":{"type":"Integer", "nullable":true}}}, {"expression":"iuref", "iu":"s"})",
         R"("values":[{"expression":"const", "value":{"type":{"type":"Integer"}, "value":2}}], "key":[], "groupingmode":"static", "aggregates":[{"op":"sum", "arg":0, "iu":"s"}])", R"({
 "operator":"analyzeplan",
 "operatorId":1,
 "values":[{"expression":"iuref", "iu":{"iu":"v", "type":{"type":"Integer", "nullable":true}}}, {"expression":"iuref", "iu":"v"}],
 "scanned":0,
 "input":{
  "operator":"map",
  "operatorId":2,
  "input":{
   "operator":"groupby",
   "operatorId":3,
   "input":{
    "operator":"tablescan",
    "operatorId":4,
    "columns":[{"iu":{"iu":"v2", "type":{"type":"Integer"}}}, {"iu":{"iu":"v3", "type":{"type":"Integer", "nullable":true}}}, {"iu":{"iu":"v4", "type":{"type":"Text"}}}],
    "rows":100
   },
   "values":[{"expression":"const", "value":{"type":{"type":"Integer"}, "value":2}}],
   "key":[],
   "groupingmode":"static",
   "aggregates":[{"op":"countstar", "iu":{"iu":"count", "type":{"type":"BigInt"}}}],
   "orders":[],
   "groupingsets":[]
  },
  "values":[{"iu":"v", "exp":{"expression":"simplecase", "input":{"expression":"iuref", "iu":"count"}, "cases":[{"value":{"expression":"const", "value":{"type":{"type":"BigInt"}, "value":0}}, "result":{"expression":"const", "value":{"type":{"type":"Integer", "nullable":true}, "null":true}}}], "else":{"expression":"cast", "input":{"expression":"mul", "left":{"expression":"const", "value":{"type":{"type":"BigInt", "nullable":true}, "value":2}}, "right":{"expression":"cast", "input":{"expression":"iuref", "iu":"count"}, "type":{"type":"BigInt", "nullable":true}}}, "type":{"type":"Integer", "nullable":true}}, "collate":""}}]
 }
})"},
        // The map's optimisation moves a value read once into its reader; the map then vanishes
        {"sum(DISTINCT 2) read once", R"({"expression":"iuref", "iu":{"iu":"s", "type":{"type":"Integer", "nullable":true}}})",
         R"("values":[{"expression":"const", "value":{"type":{"type":"Integer"}, "value":2}}], "key":[], "groupingmode":"static", "aggregates":[{"op":"sum", "arg":0, "iu":"s", "distinct":true}])", R"({
 "operator":"analyzeplan",
 "operatorId":1,
 "values":[{"expression":"simplecase", "input":{"expression":"iuref", "iu":{"iu":"count", "type":{"type":"BigInt"}}}, "cases":[{"value":{"expression":"const", "value":{"type":{"type":"BigInt"}, "value":0}}, "result":{"expression":"const", "value":{"type":{"type":"Integer", "nullable":true}, "null":true}}}], "else":{"expression":"const", "value":{"type":{"type":"Integer", "nullable":true}, "value":2}}, "collate":""}],
 "scanned":0,
 "input":{
  "operator":"groupby",
  "operatorId":2,
  "input":{
   "operator":"tablescan",
   "operatorId":3,
   "columns":[{"iu":{"iu":"v", "type":{"type":"Integer"}}}, {"iu":{"iu":"v3", "type":{"type":"Integer", "nullable":true}}}, {"iu":{"iu":"v4", "type":{"type":"Text"}}}],
   "rows":100
  },
  "values":[{"expression":"const", "value":{"type":{"type":"Integer"}, "value":2}}],
  "key":[],
  "groupingmode":"static",
  "aggregates":[{"op":"countstar", "iu":"count"}],
  "orders":[],
  "groupingsets":[]
 }
})"},
        {"two of four aggregates, count(*) present, the first sum read twice",
         R"({"expression":"iuref", "iu":{"iu":"n", "type":{"type":"BigInt"}}}, {"expression":"iuref", "iu":{"iu":"s1", "type":{"type":"Integer", "nullable":true}}}, {"expression":"iuref", "iu":{"iu":"m", "type":{"type":"Integer", "nullable":true}}}, {"expression":"iuref", "iu":{"iu":"s2", "type":{"type":"Integer", "nullable":true}}}, {"expression":"iuref", "iu":"s1"})",
         R"("values":[{"expression":"const", "value":{"type":{"type":"Integer"}, "value":2}}, {"expression":"iuref", "iu":"a"}, {"expression":"const", "value":{"type":{"type":"Integer"}, "value":3}}], "key":[], "groupingmode":"static", "aggregates":[{"op":"countstar", "iu":"n"}, {"op":"sum", "arg":0, "iu":"s1"}, {"op":"max", "arg":1, "iu":"m"}, {"op":"sum", "arg":2, "iu":"s2"}])", R"({
 "operator":"analyzeplan",
 "operatorId":1,
 "values":[{"expression":"iuref", "iu":{"iu":"v", "type":{"type":"BigInt"}}}, {"expression":"iuref", "iu":{"iu":"v2", "type":{"type":"Integer", "nullable":true}}}, {"expression":"iuref", "iu":{"iu":"v3", "type":{"type":"Integer", "nullable":true}}}, {"expression":"simplecase", "input":{"expression":"iuref", "iu":"v"}, "cases":[{"value":{"expression":"const", "value":{"type":{"type":"BigInt"}, "value":0}}, "result":{"expression":"const", "value":{"type":{"type":"Integer", "nullable":true}, "null":true}}}], "else":{"expression":"cast", "input":{"expression":"mul", "left":{"expression":"const", "value":{"type":{"type":"BigInt", "nullable":true}, "value":3}}, "right":{"expression":"cast", "input":{"expression":"iuref", "iu":"v"}, "type":{"type":"BigInt", "nullable":true}}}, "type":{"type":"Integer", "nullable":true}}, "collate":""}, {"expression":"iuref", "iu":"v2"}],
 "scanned":0,
 "input":{
  "operator":"map",
  "operatorId":2,
  "input":{
   "operator":"groupby",
   "operatorId":3,
   "input":{
    "operator":"tablescan",
    "operatorId":4,
    "columns":[{"iu":{"iu":"v4", "type":{"type":"Integer"}}}, {"iu":{"iu":"v5", "type":{"type":"Integer", "nullable":true}}}, {"iu":{"iu":"v6", "type":{"type":"Text"}}}],
    "rows":100
   },
   "values":[{"expression":"const", "value":{"type":{"type":"Integer"}, "value":2}}, {"expression":"iuref", "iu":"v4"}, {"expression":"const", "value":{"type":{"type":"Integer"}, "value":3}}],
   "key":[],
   "groupingmode":"static",
   "aggregates":[{"op":"countstar", "iu":"v"}, {"op":"max", "arg":1, "collate":"", "iu":"v3"}],
   "orders":[],
   "groupingsets":[]
  },
  "values":[{"iu":"v2", "exp":{"expression":"simplecase", "input":{"expression":"iuref", "iu":"v"}, "cases":[{"value":{"expression":"const", "value":{"type":{"type":"BigInt"}, "value":0}}, "result":{"expression":"const", "value":{"type":{"type":"Integer", "nullable":true}, "null":true}}}], "else":{"expression":"cast", "input":{"expression":"mul", "left":{"expression":"const", "value":{"type":{"type":"BigInt", "nullable":true}, "value":2}}, "right":{"expression":"cast", "input":{"expression":"iuref", "iu":"v"}, "type":{"type":"BigInt", "nullable":true}}}, "type":{"type":"Integer", "nullable":true}}, "collate":""}}]
 }
})"},
        {"sum of a column stays", R"({"expression":"iuref", "iu":{"iu":"s", "type":{"type":"Integer", "nullable":true}}})",
         R"("values":[{"expression":"iuref", "iu":"a"}], "key":[], "groupingmode":"static", "aggregates":[{"op":"sum", "arg":0, "iu":"s"}])", R"({
 "operator":"analyzeplan",
 "operatorId":1,
 "values":[{"expression":"iuref", "iu":{"iu":"v", "type":{"type":"Integer", "nullable":true}}}],
 "scanned":0,
 "input":{
  "operator":"groupby",
  "operatorId":2,
  "input":{
   "operator":"tablescan",
   "operatorId":3,
   "columns":[{"iu":{"iu":"v2", "type":{"type":"Integer"}}}, {"iu":{"iu":"v3", "type":{"type":"Integer", "nullable":true}}}, {"iu":{"iu":"v4", "type":{"type":"Text"}}}],
   "rows":100
  },
  "values":[{"expression":"iuref", "iu":"v2"}],
  "key":[],
  "groupingmode":"static",
  "aggregates":[{"op":"sum", "arg":0, "collate":"", "iu":"v"}],
  "orders":[],
  "groupingsets":[]
 }
})"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConsumedPlan plan(groupingPlan(c.consumed, abcColumns, "", c.members));
        plan.optimize(OptimizerPhase::Simplify);
        EXPECT_EQ(plan.text(), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(GroupByOptimization, Phase0KeepsSumsThatTempScansRead) {
    string text = groupingPlan(R"({"expression":"iuref", "iu":{"iu":"s", "type":{"type":"Integer", "nullable":true}}})", abcColumns, "", R"("values":[{"expression":"const", "value":{"type":{"type":"Integer"}, "value":2}}], "key":[], "groupingmode":"static", "aggregates":[{"op":"sum", "arg":0, "iu":"s"}])");
    // A temp scan reads the sum: it must stay in the grouping
    ConsumedPlan plan(text);
    string before = plan.text();
    auto scan = static_cast<GroupBy&>(*plan.slot()).makeTempScan();
    plan.optimize(OptimizerPhase::Simplify);
    EXPECT_EQ(plan.text(), before);
}
//---------------------------------------------------------------------------
TEST(GroupByOptimization, Phase2GroupsOfSingleRowsBecomeAMap) {
    struct Case {
        const char* name;
        string scanMembers;
        string consumed;
        string members;
        string expected;
    };
    const Case cases[] = {
        // From phase 2 on the map renames a pure copy (k of a) and moves the value read once into its reader
        {"grouped by the input's key", R"(, "key":[0])",
         R"({"expression":"iuref", "iu":{"iu":"k", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":{"iu":"n", "type":{"type":"BigInt"}}}, {"expression":"iuref", "iu":{"iu":"x", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":"n"}, {"expression":"iuref", "iu":"x"})",
         R"("values":[{"expression":"iuref", "iu":"a"}, {"expression":"iuref", "iu":"b"}, {"expression":"add", "left":{"expression":"iuref", "iu":"a"}, "right":{"expression":"const", "value":{"type":{"type":"Integer"}, "value":1}}}], "key":[{"arg":0, "iu":"k"}], "groupingmode":"regular", "aggregates":[{"op":"count", "arg":1, "iu":"n"}, {"op":"max", "arg":2, "iu":"x"}])",
         R"({
 "operator":"analyzeplan",
 "operatorId":1,
 "values":[{"expression":"iuref", "iu":{"iu":"v", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":{"iu":"v2", "type":{"type":"BigInt"}}}, {"expression":"iuref", "iu":{"iu":"v3", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":"v2"}, {"expression":"iuref", "iu":"v3"}],
 "scanned":0,
 "input":{
  "operator":"map",
  "operatorId":2,
  "input":{
   "operator":"tablescan",
   "operatorId":3,
   "columns":[{"iu":"v"}, {"iu":{"iu":"v4", "type":{"type":"Integer", "nullable":true}}}, {"iu":{"iu":"v5", "type":{"type":"Text"}}}],
   "rows":100,
   "key":[0]
  },
  "values":[{"iu":"v2", "exp":{"expression":"coalesce", "values":[{"expression":"searchedcase", "cases":[{"condition":{"expression":"isnull", "input":{"expression":"iuref", "iu":"v4"}}, "result":{"expression":"const", "value":{"type":{"type":"BigInt", "nullable":true}, "null":true}}}], "else":{"expression":"const", "value":{"type":{"type":"BigInt"}, "value":1}}}, {"expression":"const", "value":{"type":{"type":"BigInt"}, "value":0}}]}}, {"iu":"v3", "exp":{"expression":"add", "left":{"expression":"iuref", "iu":"v"}, "right":{"expression":"const", "value":{"type":{"type":"Integer"}, "value":1}}}}]
 }
})"},
        {"not grouped by a key", R"(, "key":[0])",
         R"({"expression":"iuref", "iu":{"iu":"k", "type":{"type":"Integer", "nullable":true}}})",
         R"("values":[{"expression":"iuref", "iu":"b"}], "key":[{"arg":0, "iu":"k"}], "groupingmode":"regular", "aggregates":[])",
         R"({
 "operator":"analyzeplan",
 "operatorId":1,
 "values":[{"expression":"iuref", "iu":{"iu":"v", "type":{"type":"Integer", "nullable":true}}}],
 "scanned":0,
 "input":{
  "operator":"groupby",
  "operatorId":2,
  "input":{
   "operator":"tablescan",
   "operatorId":3,
   "columns":[{"iu":{"iu":"v2", "type":{"type":"Integer"}}}, {"iu":{"iu":"v3", "type":{"type":"Integer", "nullable":true}}}, {"iu":{"iu":"v4", "type":{"type":"Text"}}}],
   "rows":100,
   "key":[0]
  },
  "values":[{"expression":"iuref", "iu":"v3"}],
  "key":[{"arg":0, "iu":"v", "collate":""}],
  "groupingmode":"regular",
  "aggregates":[],
  "orders":[],
  "groupingsets":[]
 }
})"},
        {"static over many rows", R"(, "key":[0])",
         R"({"expression":"iuref", "iu":{"iu":"n", "type":{"type":"BigInt"}}})",
         R"("values":[], "key":[], "groupingmode":"static", "aggregates":[{"op":"countstar", "iu":"n"}])",
         R"({
 "operator":"analyzeplan",
 "operatorId":1,
 "values":[{"expression":"iuref", "iu":{"iu":"v", "type":{"type":"BigInt"}}}],
 "scanned":0,
 "input":{
  "operator":"groupby",
  "operatorId":2,
  "input":{
   "operator":"tablescan",
   "operatorId":3,
   "columns":[{"iu":{"iu":"v2", "type":{"type":"Integer"}}}, {"iu":{"iu":"v3", "type":{"type":"Integer", "nullable":true}}}, {"iu":{"iu":"v4", "type":{"type":"Text"}}}],
   "rows":100,
   "key":[0]
  },
  "values":[],
  "key":[],
  "groupingmode":"static",
  "aggregates":[{"op":"countstar", "iu":"v"}],
  "orders":[],
  "groupingsets":[]
 }
})"},
        // The map propagates the constant into both readers and vanishes
        {"static over a single row", R"(, "rows":1)",
         R"({"expression":"iuref", "iu":{"iu":"n", "type":{"type":"BigInt"}}}, {"expression":"iuref", "iu":"n"})",
         R"("values":[], "key":[], "groupingmode":"static", "aggregates":[{"op":"countstar", "iu":"n"}])",
         R"({
 "operator":"analyzeplan",
 "operatorId":1,
 "values":[{"expression":"const", "value":{"type":{"type":"BigInt"}, "value":1}}, {"expression":"const", "value":{"type":{"type":"BigInt"}, "value":1}}],
 "scanned":0,
 "input":{
  "operator":"tablescan",
  "operatorId":2,
  "columns":[{"iu":{"iu":"v", "type":{"type":"Integer"}}}, {"iu":{"iu":"v2", "type":{"type":"Integer", "nullable":true}}}, {"iu":{"iu":"v3", "type":{"type":"Text"}}}],
  "rows":1
 }
})"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConsumedPlan plan(groupingPlan(c.consumed, abcColumns, c.scanMembers, c.members));
        plan.optimize(OptimizerPhase::PushDownPredicates);
        EXPECT_EQ(plan.text(), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(GroupByOptimization, Phase2KeepsGroupingsThatAreRead) {
    string text = groupingPlan(R"({"expression":"iuref", "iu":{"iu":"k", "type":{"type":"Integer"}}})", abcColumns, R"(, "key":[0])", R"("values":[{"expression":"iuref", "iu":"a"}], "key":[{"arg":0, "iu":"k"}], "groupingmode":"regular", "aggregates":[])");
    ConsumedPlan plan(text);
    auto scan = static_cast<GroupBy&>(*plan.slot()).makeTempScan();
    EXPECT_FALSE(static_cast<GroupBy&>(*plan.slot()).tryReplaceByMap(plan.context, plan.slot()));
    EXPECT_EQ(plan.slot()->getKind(), OperatorKind::GroupBy);
    // With grouping sets neither
    scan.reset();
    static_cast<GroupBy&>(*plan.slot()).setGroupingSets({1});
    EXPECT_FALSE(static_cast<GroupBy&>(*plan.slot()).tryReplaceByMap(plan.context, plan.slot()));
}
//---------------------------------------------------------------------------
TEST(GroupByOptimization, Phase3KeysDeterminedByOtherKeysBecomeAny) {
    struct Case {
        const char* name;
        string key;
        string expected;
    };
    const Case cases[] = {
        {"a is the key", R"(, "key":[0])", R"({
 "operator":"analyzeplan",
 "operatorId":1,
 "values":[{"expression":"iuref", "iu":{"iu":"v", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":{"iu":"v2", "type":{"type":"Integer", "nullable":true}}}, {"expression":"iuref", "iu":{"iu":"v3", "type":{"type":"Text"}}}],
 "scanned":0,
 "input":{
  "operator":"groupby",
  "operatorId":2,
  "input":{
   "operator":"tablescan",
   "operatorId":3,
   "columns":[{"iu":{"iu":"v4", "type":{"type":"Integer"}}}, {"iu":{"iu":"v5", "type":{"type":"Integer", "nullable":true}}}, {"iu":{"iu":"v6", "type":{"type":"Text"}}}],
   "rows":100,
   "key":[0]
  },
  "values":[{"expression":"iuref", "iu":"v4"}, {"expression":"iuref", "iu":"v5"}, {"expression":"iuref", "iu":"v6"}],
  "key":[{"arg":0, "iu":"v", "collate":""}],
  "groupingmode":"regular",
  "aggregates":[{"op":"any", "arg":1, "collate":"", "iu":"v2"}, {"op":"any", "arg":2, "collate":"", "iu":"v3"}],
  "orders":[],
  "groupingsets":[]
 }
})"},
        {"c is the key", R"(, "key":[2])", R"({
 "operator":"analyzeplan",
 "operatorId":1,
 "values":[{"expression":"iuref", "iu":{"iu":"v", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":{"iu":"v2", "type":{"type":"Integer", "nullable":true}}}, {"expression":"iuref", "iu":{"iu":"v3", "type":{"type":"Text"}}}],
 "scanned":0,
 "input":{
  "operator":"groupby",
  "operatorId":2,
  "input":{
   "operator":"tablescan",
   "operatorId":3,
   "columns":[{"iu":{"iu":"v4", "type":{"type":"Integer"}}}, {"iu":{"iu":"v5", "type":{"type":"Integer", "nullable":true}}}, {"iu":{"iu":"v6", "type":{"type":"Text"}}}],
   "rows":100,
   "key":[2]
  },
  "values":[{"expression":"iuref", "iu":"v4"}, {"expression":"iuref", "iu":"v5"}, {"expression":"iuref", "iu":"v6"}],
  "key":[{"arg":2, "iu":"v3", "collate":""}],
  "groupingmode":"regular",
  "aggregates":[{"op":"any", "arg":0, "collate":"", "iu":"v"}, {"op":"any", "arg":1, "collate":"", "iu":"v2"}],
  "orders":[],
  "groupingsets":[]
 }
})"},
        {"no key", "", R"({
 "operator":"analyzeplan",
 "operatorId":1,
 "values":[{"expression":"iuref", "iu":{"iu":"v", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":{"iu":"v2", "type":{"type":"Integer", "nullable":true}}}, {"expression":"iuref", "iu":{"iu":"v3", "type":{"type":"Text"}}}],
 "scanned":0,
 "input":{
  "operator":"groupby",
  "operatorId":2,
  "input":{
   "operator":"tablescan",
   "operatorId":3,
   "columns":[{"iu":{"iu":"v4", "type":{"type":"Integer"}}}, {"iu":{"iu":"v5", "type":{"type":"Integer", "nullable":true}}}, {"iu":{"iu":"v6", "type":{"type":"Text"}}}],
   "rows":100
  },
  "values":[{"expression":"iuref", "iu":"v4"}, {"expression":"iuref", "iu":"v5"}, {"expression":"iuref", "iu":"v6"}],
  "key":[{"arg":0, "iu":"v", "collate":""}, {"arg":1, "iu":"v2", "collate":""}, {"arg":2, "iu":"v3", "collate":""}],
  "groupingmode":"regular",
  "aggregates":[],
  "orders":[],
  "groupingsets":[]
 }
})"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConsumedPlan plan(groupingPlan(R"({"expression":"iuref", "iu":{"iu":"ka", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":{"iu":"kb", "type":{"type":"Integer", "nullable":true}}}, {"expression":"iuref", "iu":{"iu":"kc", "type":{"type":"Text"}}})", abcColumns, c.key,
                                       R"("values":[{"expression":"iuref", "iu":"a"}, {"expression":"iuref", "iu":"b"}, {"expression":"iuref", "iu":"c"}], "key":[{"arg":0, "iu":"ka"}, {"arg":1, "iu":"kb"}, {"arg":2, "iu":"kc"}], "groupingmode":"regular", "aggregates":[])"));
        plan.optimize(OptimizerPhase::OrderJoins);
        EXPECT_EQ(plan.text(), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(GroupByOptimization, Phase1PrunesUnreadAggregatesAndValues) {
    // s (sum of b) is not read: it goes with b; the value d of the order list
    // survives and the order entry follows its new position
    string columns = abcColumns + R"(, {"iu":{"iu":"d", "type":{"type":"Integer"}}})";
    ConsumedPlan plan(groupingPlan(R"({"expression":"iuref", "iu":{"iu":"m", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":{"iu":"g", "type":{"type":"Text"}}})", columns, "",
                                   R"("values":[{"expression":"iuref", "iu":"b"}, {"expression":"iuref", "iu":"a"}, {"expression":"iuref", "iu":"c"}, {"expression":"const", "value":{"type":{"type":"Text"}, "value":","}}, {"expression":"iuref", "iu":"d"}], "key":[], "groupingmode":"static", "aggregates":[{"op":"sum", "arg":0, "iu":{"iu":"s", "type":{"type":"Integer", "nullable":true}}}, {"op":"max", "arg":1, "iu":"m"}, {"op":"stringagg", "arg":2, "arg2":3, "iu":"g", "order":1}], "orders":[[{"value":4, "descending":true}]])"));
    plan.optimize(OptimizerPhase::UnnestDependentJoins);
    EXPECT_EQ(plan.text(), R"({
 "operator":"analyzeplan",
 "operatorId":1,
 "values":[{"expression":"iuref", "iu":{"iu":"v", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":{"iu":"v2", "type":{"type":"Text"}}}],
 "scanned":0,
 "input":{
  "operator":"groupby",
  "operatorId":2,
  "input":{
   "operator":"tablescan",
   "operatorId":3,
   "columns":[{"iu":{"iu":"v3", "type":{"type":"Integer"}}}, {"iu":{"iu":"v4", "type":{"type":"Integer", "nullable":true}}}, {"iu":{"iu":"v5", "type":{"type":"Text"}}}, {"iu":{"iu":"v6", "type":{"type":"Integer"}}}],
   "rows":100
  },
  "values":[{"expression":"iuref", "iu":"v3"}, {"expression":"iuref", "iu":"v5"}, {"expression":"const", "value":{"type":{"type":"Text"}, "value":","}}, {"expression":"iuref", "iu":"v6"}],
  "key":[],
  "groupingmode":"static",
  "aggregates":[{"op":"max", "arg":0, "collate":"", "iu":"v"}, {"op":"stringagg", "arg":1, "collate":"", "arg2":2, "collate2":"", "iu":"v2", "order":1}],
  "orders":[[{"value":3, "collate":"", "descending":true}]],
  "groupingsets":[]
 }
})");
}
//---------------------------------------------------------------------------
TEST(GroupByOptimization, RewriteGroupsByTheOuterIUs) {
    DependentGrouping g(GroupingMode::Regular);
    IU* maximum = g.groupBy->aggregates[0].iu.get();
    IURefExpression use(maximum);
    g.rewrite();
    ASSERT_EQ(g.groupBy->keys.size(), 1u);
    IU* key = g.groupBy->keys[0].iu.get();
    EXPECT_EQ(static_cast<IURefExpression&>(*g.groupBy->values[g.groupBy->keys[0].arg]).getIU(), g.scan->column(0));
    EXPECT_EQ(g.equivalence.substitute(&g.x), key);
    EXPECT_EQ(g.groupBy->groupingMode, GroupingMode::Regular);
    // The aggregate's type is recomputed, then forced nullable; its uses follow
    EXPECT_EQ(maximum->type, nullableIntegerType);
    EXPECT_TRUE(maximum->nullabilityForced);
    EXPECT_EQ(use.getType(), nullableIntegerType);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
