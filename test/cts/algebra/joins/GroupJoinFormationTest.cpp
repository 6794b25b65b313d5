/*
 * Checks three ways in which a grouping and a join become one group join: a grouping above a join,
 * a join above a grouping, and a static grouping that refers to an outer IU. The first two start
 * from plan JSON glued together by small string helpers, read it into an operator tree, apply the
 * rewrite, and compare the tree written back as text. The third builds its operators directly and
 * inspects links, keys and IU identity, because the IUs that other operators hold must survive the
 * rewrite. Cases that must be declined are checked just as closely: the tree has to stay as it
 * was, or become a regular grouping.
 */
#include "cts/algebra/joins/GroupJoinFormation.hpp"
#include "test/cts/algebra/GroupByTestSupport.hpp"
#include "test/cts/algebra/GroupJoinTestSupport.hpp"
#include "test/cts/algebra/PlanTableTestSupport.hpp"
#include "cts/algebra/joins/EarlyProbe.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/joins/GroupJoin.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "rts/runtime/Value.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace groupjoinformationtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
constexpr TypeWord nullableIntegerType = typeword::make(SqlTypeId::Integer, 0, 0, true);
constexpr TypeWord bigintType = typeword::make(SqlTypeId::BigInt);
//---------------------------------------------------------------------------
/// An equality of two named IUs in plan JSON
string equalsJson(const string& left, const string& right, const string& direction = "=") {
    // The direction defaults to "=", but callers also pass "is", which still counts as an equi-key
    // in the repeated key case, and "<>" or "<" to get a residual predicate. The names are put in
    // unescaped, so they must be plain identifiers.
    return R"({"expression":"compare", "left":)" + refJson(left) + R"(, "right":)" + refJson(right) + R"(, "direction":")" + direction + R"(", "collate":""})";
}
/// The conjunction of predicates in plan JSON
string andJson(const string& first, const string& second) {
    // Takes exactly two predicates, each already complete JSON; a longer conjunction would have to
    // be nested.
    return R"({"expression":"and", "input":[)" + first + ", " + second + "]}";
}
/// A join in plan JSON
string joinJson(const string& left, const string& right, const string& condition, const string& type = "inner", const string& more = "") {
    // The text in more goes in right before the closing brace, so it has to begin with its own
    // comma, as the marker and magic cases do. The type is written in quotes here and must be
    // passed bare.
    return R"({"operator":"join", "left":)" + left + R"(, "right":)" + right + R"(, "condition":)" + condition + R"(, "type":")" + type + R"(")" + more + "}";
}
/// A regular grouping in plan JSON
string groupByJson(const string& input, const string& members) {
    // The members are spliced in as raw text without braces and without a comma at either end:
    // values, key and aggregates, and where needed orders or grouping sets. The mode is fixed to
    // regular even when grouping sets are given.
    return R"({"operator":"groupby", "input":)" + input + ", " + members + R"(, "groupingmode":"regular"})";
}
/// Orders o: id (its key), name, sep (a delimiter), 100 rows
string ordersTable(uint32_t key = 1) {
    // The key counts leading columns: 1 makes id unique and is written as "key":[0], while 0
    // declares no key, which is how the case without a unique side is made.
    return tableJson({columnJson("id", "Integer"), columnJson("name", "Text"), columnJson("sep", "Text")}, 100, key);
}
/// Items l: oid, price (nullable), note, oid2, 1000 rows; key: the leading columns
string itemsTable(uint32_t key = 0, bool nullableOid = false) {
    // By default no column is unique, so orders is the side that can become the left input.
    // Passing 1 makes oid the key for the right outer join, and nullableOid lets a test see
    // whether the right key keeps its nullable type.
    return tableJson({columnJson("oid", "Integer", nullableOid), columnJson("price", "Integer", true), columnJson("note", "Text"), columnJson("oid2", "Integer")}, 1000, key);
}
//---------------------------------------------------------------------------
/// Plan tests of the group join formation, with new group joins of the method
/// Hybrid, so that no cost choice estimates the plans
class GroupJoinFormationTest : public PlanTableTest {
    protected:
    /// The method of the new group joins
    GroupJoinSettingScope hybrid{"H"};
    /// The consumer's reader
    PlanTestOperatorScope testOperator;

    /// The plan after fusing the join below a consumer ("analyzeplan"); fused tells whether it happened
    string fused(const string& text, bool& fused) {
        // The root is cast below without a check, so the text must have an "analyzeplan" operator
        // at the top.
        OperatorPtr root = read(text);
        // The consumer's own input slot is passed, so a fused join is replaced in place and the
        // consumer stays the root of what is written.
        fused = tryGroupJoinFusion(context, static_cast<PlanTestOperator&>(*root).input);
        // The plan is written whether or not a fusion happened, so declined plans can be compared
        // as well.
        return writePlan(*root);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(GroupJoinFormationTest, EagerGroupJoins) {
    // Orders joined with items on id = oid, with the key on the orders side. Cases that vary the
    // grouping share this text; cases that vary the join build their own.
    const string join = joinJson(ordersTable(), itemsTable(), equalsJson("id", "oid"));
    // Groups by id alone with one count(*). It contains only members of the grouping, so it can be
    // put over various joins and be extended with further members, as the grouping sets case does.
    const string countPerOrder = R"("values":[{"expression":"iuref", "iu":"id"}], "key":[{"arg":0, "iu":{"iu":"k", "type":{"type":"Integer"}}}], "aggregates":[{"op":"countstar", "iu":{"iu":"n", "type":{"type":"BigInt"}}}])";
    // The unique orders become the left input; count(*) is weighted by the count of matches
    const string countPerOrderPlan = R"({
 "operator":"groupjoin",
 "operatorId":1,
 "left":{
  "operator":"tablescan",
  "operatorId":2,
  "columns":[{"iu":{"iu":"v", "type":{"type":"Integer"}}}, {"iu":{"iu":"v2", "type":{"type":"Text"}}}, {"iu":{"iu":"v3", "type":{"type":"Text"}}}],
  "rows":100,
  "key":[0]
 },
 "right":{
  "operator":"tablescan",
  "operatorId":3,
  "columns":[{"iu":{"iu":"v4", "type":{"type":"Integer"}}}, {"iu":{"iu":"v5", "type":{"type":"Integer", "nullable":true}}}, {"iu":{"iu":"v6", "type":{"type":"Text"}}}, {"iu":{"iu":"v7", "type":{"type":"Integer"}}}],
  "rows":1000
 },
 "valuesLeft":[{"expression":"iuref", "iu":"v"}],
 "valuesRight":[{"expression":"iuref", "iu":"v4"}],
 "keyLeft":[{"arg":0, "iu":{"iu":"v8", "type":{"type":"Integer"}}, "collate":""}],
 "keyRight":[{"arg":0, "iu":{"iu":"v9", "type":{"type":"Integer"}}, "collate":""}],
 "compareTypes":[{"type":"Integer"}],
 "aggregatesLeft":[{"op":"countstar", "iu":{"iu":"v10", "type":{"type":"BigInt"}}}],
 "aggregatesRight":[{"op":"countstar", "iu":{"iu":"count", "type":{"type":"BigInt"}}}],
 "duplicateSensitive":[true],
 "ordersLeft":[],
 "ordersRight":[],
 "behavior":"inner",
 "countStar":{"expression":"iuref", "iu":"count"},
 "groupJoinMethod":"hybrid"
})";
    struct Case {
        // Printed on failure; the checks in the loops are non-fatal, so one run reports each
        // failing case by its name.
        const char* name;
        string plan;
        // The complete plan text after the phase. The comparison is exact, so operator ids, the
        // numbering of IUs and the order of values are part of what is tested: a change that
        // merely adds a value earlier renumbers the references behind it.
        string expected;
    };
    // The unique side has one row per group, so its aggregates see that row once although the join
    // repeats it. With 5 items for an order, the left count(*) is 1 and has to be weighted by the
    // right count, 5. Hence duplicateSensitive holds one flag per left aggregate, and countStar
    // appears when one of them is set; max needs neither. Order numbers are 1-based and restart
    // per side: the note aggregate's list 2 over value 2 (price) becomes list 1 of the right side
    // over its value 1.
    const Case cases[] = {
        {"count per order", groupByJson(join, countPerOrder),
         countPerOrderPlan},
        // The same with the left outer join
        {"left outer join", groupByJson(joinJson(ordersTable(), itemsTable(), equalsJson("id", "oid"), "leftouter"), countPerOrder),
         replaced(countPerOrderPlan, R"("behavior":"inner")", R"("behavior":"outer")")},
        {"right outer join, items unique", groupByJson(joinJson(ordersTable(), itemsTable(1), equalsJson("id", "oid"), "rightouter"), R"("values":[{"expression":"iuref", "iu":"oid"}], "key":[{"arg":0, "iu":{"iu":"k", "type":{"type":"Integer"}}}], "aggregates":[{"op":"max", "arg":0, "iu":{"iu":"m", "type":{"type":"Text", "nullable":true}}}], "orders":[])"),
         R"({
 "operator":"groupjoin",
 "operatorId":1,
 "left":{
  "operator":"tablescan",
  "operatorId":2,
  "columns":[{"iu":{"iu":"v", "type":{"type":"Integer"}}}, {"iu":{"iu":"v2", "type":{"type":"Integer", "nullable":true}}}, {"iu":{"iu":"v3", "type":{"type":"Text"}}}, {"iu":{"iu":"v4", "type":{"type":"Integer"}}}],
  "rows":1000,
  "key":[0]
 },
 "right":{
  "operator":"tablescan",
  "operatorId":3,
  "columns":[{"iu":{"iu":"v5", "type":{"type":"Integer"}}}, {"iu":{"iu":"v6", "type":{"type":"Text"}}}, {"iu":{"iu":"v7", "type":{"type":"Text"}}}],
  "rows":100,
  "key":[0]
 },
 "valuesLeft":[{"expression":"iuref", "iu":"v"}],
 "valuesRight":[{"expression":"iuref", "iu":"v5"}],
 "keyLeft":[{"arg":0, "iu":{"iu":"v8", "type":{"type":"Integer"}}, "collate":""}],
 "keyRight":[{"arg":0, "iu":{"iu":"v9", "type":{"type":"Integer"}}, "collate":""}],
 "compareTypes":[{"type":"Integer"}],
 "aggregatesLeft":[{"op":"max", "arg":0, "collate":"", "iu":{"iu":"v10", "type":{"type":"Text", "nullable":true}}}],
 "aggregatesRight":[],
 "duplicateSensitive":[false],
 "ordersLeft":[],
 "ordersRight":[],
 "behavior":"outer",
 "groupJoinMethod":"hybrid"
})"},
        // Grouped by the other side's nullable key: its IU carries the right key value
        {"grouped by the other side", groupByJson(joinJson(ordersTable(), itemsTable(0, true), equalsJson("oid", "id")), R"("values":[{"expression":"iuref", "iu":"oid"}], "key":[{"arg":0, "iu":{"iu":"k", "type":{"type":"Integer", "nullable":true}}}], "aggregates":[])"),
         R"({
 "operator":"groupjoin",
 "operatorId":1,
 "left":{
  "operator":"tablescan",
  "operatorId":2,
  "columns":[{"iu":{"iu":"v", "type":{"type":"Integer"}}}, {"iu":{"iu":"v2", "type":{"type":"Text"}}}, {"iu":{"iu":"v3", "type":{"type":"Text"}}}],
  "rows":100,
  "key":[0]
 },
 "right":{
  "operator":"tablescan",
  "operatorId":3,
  "columns":[{"iu":{"iu":"v4", "type":{"type":"Integer", "nullable":true}}}, {"iu":{"iu":"v5", "type":{"type":"Integer", "nullable":true}}}, {"iu":{"iu":"v6", "type":{"type":"Text"}}}, {"iu":{"iu":"v7", "type":{"type":"Integer"}}}],
  "rows":1000
 },
 "valuesLeft":[{"expression":"iuref", "iu":"v"}],
 "valuesRight":[{"expression":"iuref", "iu":"v4"}],
 "keyLeft":[{"arg":0, "iu":{"iu":"v8", "type":{"type":"Integer"}}, "collate":""}],
 "keyRight":[{"arg":0, "iu":{"iu":"v9", "type":{"type":"Integer", "nullable":true}}, "collate":""}],
 "compareTypes":[{"type":"Integer"}],
 "aggregatesLeft":[],
 "aggregatesRight":[],
 "duplicateSensitive":[],
 "ordersLeft":[],
 "ordersRight":[],
 "behavior":"inner",
 "groupJoinMethod":"hybrid"
})"},
        // Aggregates go to their sides; the order lists follow them; a DISTINCT of
        // the unique side is cleared, a duplicate-sensitive one asks for the count
        {"aggregates of both sides",
         groupByJson(join, R"("values":[{"expression":"iuref", "iu":"id"}, {"expression":"iuref", "iu":"name"}, {"expression":"iuref", "iu":"price"}, {"expression":"iuref", "iu":"note"}, {"expression":"iuref", "iu":"sep"}], "key":[{"arg":0, "iu":{"iu":"k", "type":{"type":"Integer"}}}], )"
                           R"("aggregates":[{"op":"count", "arg":1, "iu":{"iu":"c", "type":{"type":"BigInt"}}, "distinct":true}, {"op":"sum", "arg":2, "iu":{"iu":"s", "type":{"type":"Integer", "nullable":true}}, "distinct":true}, {"op":"max", "arg":1, "iu":{"iu":"m", "type":{"type":"Text"}}, "distinct":true}, )"
                           R"({"op":"stringagg", "arg":3, "arg2":3, "iu":{"iu":"t", "type":{"type":"Text"}}, "order":2}, {"op":"stringagg", "arg":1, "arg2":4, "iu":{"iu":"u", "type":{"type":"Text"}}, "order":1}], "orders":[[{"value":0, "descending":true}], [{"value":2}]])"),
         R"({
 "operator":"groupjoin",
 "operatorId":1,
 "left":{
  "operator":"tablescan",
  "operatorId":2,
  "columns":[{"iu":{"iu":"v", "type":{"type":"Integer"}}}, {"iu":{"iu":"v2", "type":{"type":"Text"}}}, {"iu":{"iu":"v3", "type":{"type":"Text"}}}],
  "rows":100,
  "key":[0]
 },
 "right":{
  "operator":"tablescan",
  "operatorId":3,
  "columns":[{"iu":{"iu":"v4", "type":{"type":"Integer"}}}, {"iu":{"iu":"v5", "type":{"type":"Integer", "nullable":true}}}, {"iu":{"iu":"v6", "type":{"type":"Text"}}}, {"iu":{"iu":"v7", "type":{"type":"Integer"}}}],
  "rows":1000
 },
 "valuesLeft":[{"expression":"iuref", "iu":"v"}, {"expression":"iuref", "iu":"v2"}, {"expression":"iuref", "iu":"v3"}],
 "valuesRight":[{"expression":"iuref", "iu":"v4"}, {"expression":"iuref", "iu":"v5"}, {"expression":"iuref", "iu":"v6"}],
 "keyLeft":[{"arg":0, "iu":{"iu":"v8", "type":{"type":"Integer"}}, "collate":""}],
 "keyRight":[{"arg":0, "iu":{"iu":"v9", "type":{"type":"Integer"}}, "collate":""}],
 "compareTypes":[{"type":"Integer"}],
 "aggregatesLeft":[{"op":"count", "arg":1, "collate":"", "iu":{"iu":"v10", "type":{"type":"BigInt"}}}, {"op":"max", "arg":1, "collate":"", "iu":{"iu":"v11", "type":{"type":"Text"}}}, {"op":"stringagg", "arg":1, "collate":"", "arg2":2, "collate2":"", "iu":{"iu":"v12", "type":{"type":"Text"}}, "order":1}],
 "aggregatesRight":[{"op":"sum", "arg":1, "collate":"", "iu":{"iu":"v13", "type":{"type":"Integer", "nullable":true}}, "distinct":true}, {"op":"stringagg", "arg":2, "collate":"", "arg2":2, "collate2":"", "iu":{"iu":"v14", "type":{"type":"Text"}}, "order":1}, {"op":"countstar", "iu":{"iu":"count", "type":{"type":"BigInt"}}}],
 "duplicateSensitive":[false, false, true],
 "ordersLeft":[[{"value":0, "collate":"", "descending":true}]],
 "ordersRight":[[{"value":1, "collate":""}]],
 "behavior":"inner",
 "countStar":{"expression":"iuref", "iu":"count"},
 "groupJoinMethod":"hybrid"
})"},
        // A second equi-key over a claimed group key gets new IUs on both sides
        {"repeated key", groupByJson(joinJson(ordersTable(), itemsTable(), andJson(equalsJson("id", "oid"), equalsJson("id", "oid2", "is"))), countPerOrder),
         R"({
 "operator":"groupjoin",
 "operatorId":1,
 "left":{
  "operator":"tablescan",
  "operatorId":2,
  "columns":[{"iu":{"iu":"v", "type":{"type":"Integer"}}}, {"iu":{"iu":"v2", "type":{"type":"Text"}}}, {"iu":{"iu":"v3", "type":{"type":"Text"}}}],
  "rows":100,
  "key":[0]
 },
 "right":{
  "operator":"tablescan",
  "operatorId":3,
  "columns":[{"iu":{"iu":"v4", "type":{"type":"Integer"}}}, {"iu":{"iu":"v5", "type":{"type":"Integer", "nullable":true}}}, {"iu":{"iu":"v6", "type":{"type":"Text"}}}, {"iu":{"iu":"v7", "type":{"type":"Integer"}}}],
  "rows":1000
 },
 "valuesLeft":[{"expression":"iuref", "iu":"v"}],
 "valuesRight":[{"expression":"iuref", "iu":"v4"}, {"expression":"iuref", "iu":"v7"}],
 "keyLeft":[{"arg":0, "iu":{"iu":"v8", "type":{"type":"Integer"}}, "collate":""}, {"arg":0, "iu":{"iu":"v9", "type":{"type":"Integer"}}, "collate":""}],
 "keyRight":[{"arg":0, "iu":{"iu":"v10", "type":{"type":"Integer"}}, "collate":""}, {"arg":1, "iu":{"iu":"v11", "type":{"type":"Integer"}}, "collate":""}],
 "compareTypes":[{"type":"Integer"}, {"type":"Integer"}],
 "aggregatesLeft":[{"op":"countstar", "iu":{"iu":"v12", "type":{"type":"BigInt"}}}],
 "aggregatesRight":[{"op":"countstar", "iu":{"iu":"count", "type":{"type":"BigInt"}}}],
 "duplicateSensitive":[true],
 "ordersLeft":[],
 "ordersRight":[],
 "behavior":"inner",
 "countStar":{"expression":"iuref", "iu":"count"},
 "groupJoinMethod":"hybrid"
})"},
    };
    // Runs the one phase in which these group joins are formed, so the texts show no effect of
    // other phases. These cases go through the optimizer, while the declined ones below call the
    // rewrite directly to see its return value.
    for (auto& c : cases) EXPECT_EQ(optimized(c.plan, {OptimizerPhase::ChoosePhysicalForms}), c.expected) << c.name;

    // Declined: the grouping stays over the join
    struct Declined {
        // Identifies the case in the messages of the three checks below.
        const char* name;
        string plan;
    };
    // Each plan breaks one condition. The keys must pair up one to one, an equi-key with a group
    // key, since a group join compares nothing else: an extra name = note or name <> note would be
    // lost. A right outer join keeps items without an order, and no row of orders could stand for
    // their group. Values are computed per input, so id + oid fits neither side, nor does an
    // aggregate whose arguments or order list come from different sides.
    const Declined declined[] = {
        // Only the preserved side of an outer join may be the unique one
        {"right outer join, orders unique", groupByJson(joinJson(ordersTable(), itemsTable(), equalsJson("id", "oid"), "rightouter"), countPerOrder)},
        {"residual predicate", groupByJson(joinJson(ordersTable(), itemsTable(), andJson(equalsJson("id", "oid"), equalsJson("name", "note", "<>"))), countPerOrder)},
        {"equi-key matching no group key", groupByJson(joinJson(ordersTable(), itemsTable(), andJson(equalsJson("id", "oid"), equalsJson("name", "note"))), countPerOrder)},
        {"group key matching no equi-key", groupByJson(join, R"("values":[{"expression":"iuref", "iu":"id"}, {"expression":"iuref", "iu":"name"}], "key":[{"arg":0, "iu":{"iu":"k", "type":{"type":"Integer"}}}, {"arg":1, "iu":{"iu":"k2", "type":{"type":"Text"}}}], "aggregates":[])")},
        {"no unique side", groupByJson(joinJson(ordersTable(0), itemsTable(), equalsJson("id", "oid")), countPerOrder)},
        {"value of both sides", groupByJson(join, R"("values":[{"expression":"iuref", "iu":"id"}, {"expression":"add", "left":{"expression":"iuref", "iu":"id"}, "right":{"expression":"iuref", "iu":"oid"}}], "key":[{"arg":0, "iu":{"iu":"k", "type":{"type":"Integer"}}}], "aggregates":[{"op":"sum", "arg":1, "iu":{"iu":"s", "type":{"type":"Integer", "nullable":true}}}])")},
        {"aggregate over both sides", groupByJson(join, R"("values":[{"expression":"iuref", "iu":"id"}, {"expression":"iuref", "iu":"name"}, {"expression":"iuref", "iu":"note"}], "key":[{"arg":0, "iu":{"iu":"k", "type":{"type":"Integer"}}}], "aggregates":[{"op":"stringagg", "arg":1, "arg2":2, "iu":{"iu":"t", "type":{"type":"Text"}}}])")},
        {"order list on the other side", groupByJson(join, R"("values":[{"expression":"iuref", "iu":"id"}, {"expression":"iuref", "iu":"name"}, {"expression":"iuref", "iu":"price"}], "key":[{"arg":0, "iu":{"iu":"k", "type":{"type":"Integer"}}}], "aggregates":[{"op":"stringagg", "arg":1, "arg2":1, "iu":{"iu":"t", "type":{"type":"Text"}}, "order":1}], "orders":[[{"value":2}]])")},
        {"grouping sets", groupByJson(join, countPerOrder + R"(, "groupingsets":[1, 0], "grouping":{"iu":"g", "type":{"type":"BigInt"}})")},
        {"mark join", groupByJson(joinJson(ordersTable(), itemsTable(), equalsJson("id", "oid"), "leftmark", R"(, "marker":{"iu":"mk", "type":{"type":"Bool"}})"), countPerOrder)},
        {"magic input", groupByJson(joinJson(ordersTable(), itemsTable(), equalsJson("id", "oid"), "inner", R"(, "magic":)" + tableJson({columnJson("x", "Integer")}, 1)), countPerOrder)},
    };
    for (auto& c : declined) {
        // The plan is read anew for each case, so a rewrite that wrongly succeeds cannot affect
        // the next one.
        OperatorPtr root = read(c.plan);
        // Remembered by address to tell an untouched join from one that was taken apart and
        // rebuilt.
        Operator* join = root->getInput(0);
        // The grouping is given the slot that owns it, here the root itself, because a success
        // replaces the operator in that slot. After a success the tree has to be reached through
        // root again, not through the old grouping.
        EXPECT_FALSE(static_cast<GroupBy&>(*root).tryEagerGroupJoin(context, root)) << c.name;
        // A false result alone does not prove that the slot was left alone.
        EXPECT_EQ(root->getKind(), OperatorKind::GroupBy) << c.name;
        // A declined attempt must not have moved the join or its inputs before it gave up.
        EXPECT_EQ(root->getInput(0), join) << c.name;
    }
}
//---------------------------------------------------------------------------
TEST_F(GroupJoinFormationTest, EagerGroupJoinsLeaveProbedJoinsAndSharedGroupings) {
    // The plan meets the conditions for a group join, as the last block shows, so the first two
    // blocks are declined purely because something else still uses the join or the grouping. It
    // has no aggregates, which keeps it to the bare keys.
    string plan = groupByJson(joinJson(ordersTable(), itemsTable(), equalsJson("id", "oid")), R"("values":[{"expression":"iuref", "iu":"id"}], "key":[{"arg":0, "iu":{"iu":"k", "type":{"type":"Integer"}}}], "aggregates":[])");
    {
        // An early probe needs the join's hash table
        OperatorPtr root = read(plan);
        // Constructing the probe with the join as its source is enough to make the join count as
        // probed; it needs neither an input nor keys for this. It is declared after root and so
        // destroyed before the join it refers to.
        EarlyProbe probe(OperatorPtr(), static_cast<Join*>(root->getInput(0)), {});
        EXPECT_FALSE(static_cast<GroupBy&>(*root).tryEagerGroupJoin(context, root));
        EXPECT_EQ(root->getKind(), OperatorKind::GroupBy);
    }
    {
        // A temp scan reads the grouping's result
        OperatorPtr root = read(plan);
        // The scan is kept in a variable so that the grouping still has a reader during the
        // attempt below. Without it the plan would be eligible.
        auto scan = static_cast<GroupBy&>(*root).makeTempScan();
        EXPECT_FALSE(static_cast<GroupBy&>(*root).tryEagerGroupJoin(context, root));
        EXPECT_EQ(root->getKind(), OperatorKind::GroupBy);
    }
    {
        // Otherwise the group join takes over the references to the join
        OperatorPtr root = read(plan);
        // The address is taken while the join is still below the grouping; once the rewrite has
        // succeeded, this pointer is not used again.
        Operator* join = root->getInput(0);
        OperatorRef reference;
        // Stands for whatever else in a plan may point at the join, such as a reference held by
        // another operator.
        reference.set(join);
        EXPECT_TRUE(static_cast<GroupBy&>(*root).tryEagerGroupJoin(context, root));
        // Fatal, because the cast below would be wrong for another kind of operator.
        ASSERT_EQ(root->getKind(), OperatorKind::GroupJoin);
        // The reference must move from the join to the operator that replaces it, or its holder
        // would lose its target when the join goes away.
        EXPECT_EQ(reference.get(), root.get());
        auto& groupJoin = static_cast<GroupJoin&>(*root);
        // The inputs now hang below a new operator, so their links upwards have to name it.
        EXPECT_EQ(groupJoin.getLeft()->getParent(), &groupJoin);
        // The new key IUs must name the group join as their producer.
        EXPECT_EQ(groupJoin.keyLeft[0].iu->producer, &groupJoin);
        // The barrier of the right input is checked as well, since it too has to follow the change
        // of operator.
        EXPECT_EQ(groupJoin.getRight()->getBarrier(), &groupJoin);
    }
}
//---------------------------------------------------------------------------
TEST_F(GroupJoinFormationTest, FusionOfAJoinOverAGrouping) {
    // x (k its key, v, w) joins g = (SELECT k2, sum(v2) FROM y GROUP BY k2) on k = g.k2;
    // the consumer above the join defines the IUs it reads: gk, gs of g, k, v of x
    const string consumed = R"({"expression":"iuref", "iu":{"iu":"gk", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":{"iu":"gs", "type":{"type":"Integer", "nullable":true}}}, {"expression":"iuref", "iu":{"iu":"k", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":{"iu":"v", "type":{"type":"Integer"}}})";
    // The columns k and v are bare names because the consumer, written before its input, already
    // declares them with their types; w is read by no consumer and is declared here. The key is 1
    // for a unique k and 0 for no key.
    auto xTable = [](uint32_t key) { return tableJson({R"({"iu":"k"})", R"({"iu":"v"})", columnJson("w", "Integer")}, 10, key); };
    // The form used by the cases that can fuse: k is unique, so a group of the join key has at
    // most one row of x.
    const string x = xTable(1);
    // No key, so many rows of y may share a k2; column t exists for the ordered aggregate.
    const string y = tableJson({columnJson("k2", "Integer"), columnJson("v2", "Integer"), columnJson("t", "Text")}, 1000);
    // The result IUs gk and gs are bare names as well, since the consumer declares them. They must
    // still be produced under the same identity after the fusion.
    const string grouping = groupByJson(y, R"("values":[{"expression":"iuref", "iu":"k2"}, {"expression":"iuref", "iu":"v2"}], "key":[{"arg":0, "iu":"gk"}], "aggregates":[{"op":"sum", "arg":1, "iu":"gs"}])");
    // Puts the consumer on top, with its values ahead of the input. What it reads decides which
    // columns of x have to be carried through the group join.
    auto plan = [&](const string& join) { return R"({"operator":"analyzeplan", "values":[)" + consumed + R"(], "scanned":0, "input":)" + join + "}"; };
    // x's IUs read above the join arrive through "any" aggregates, its join key included
    const string fusedPlan = R"({
 "operator":"analyzeplan",
 "operatorId":1,
 "values":[{"expression":"iuref", "iu":{"iu":"v", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":{"iu":"v2", "type":{"type":"Integer", "nullable":true}}}, {"expression":"iuref", "iu":{"iu":"v3", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":{"iu":"v4", "type":{"type":"Integer"}}}],
 "scanned":0,
 "input":{
  "operator":"groupjoin",
  "operatorId":2,
  "left":{
   "operator":"tablescan",
   "operatorId":3,
   "columns":[{"iu":{"iu":"v5", "type":{"type":"Integer"}}}, {"iu":{"iu":"v6", "type":{"type":"Integer"}}}, {"iu":{"iu":"v7", "type":{"type":"Integer"}}}],
   "rows":10,
   "key":[0]
  },
  "right":{
   "operator":"tablescan",
   "operatorId":4,
   "columns":[{"iu":{"iu":"v8", "type":{"type":"Integer"}}}, {"iu":{"iu":"v9", "type":{"type":"Integer"}}}, {"iu":{"iu":"v10", "type":{"type":"Text"}}}],
   "rows":1000
  },
  "valuesLeft":[{"expression":"iuref", "iu":"v5"}, {"expression":"iuref", "iu":"v5"}, {"expression":"iuref", "iu":"v6"}],
  "valuesRight":[{"expression":"iuref", "iu":"v8"}, {"expression":"iuref", "iu":"v9"}],
  "keyLeft":[{"arg":0, "iu":{"iu":"v11", "type":{"type":"Integer"}}, "collate":""}],
  "keyRight":[{"arg":0, "iu":"v", "collate":""}],
  "compareTypes":[{"type":"Integer"}],
  "aggregatesLeft":[{"op":"any", "arg":1, "collate":"", "iu":"v3"}, {"op":"any", "arg":2, "collate":"", "iu":"v4"}],
  "aggregatesRight":[{"op":"sum", "arg":1, "collate":"", "iu":"v2"}],
  "duplicateSensitive":[false, false],
  "ordersLeft":[],
  "ordersRight":[],
  "behavior":"inner",
  "groupJoinMethod":"hybrid"
 }
})";
    struct Case {
        const char* name;
        string plan;
        // Compared with the result of the fusion, and it also selects which text the plan is
        // compared with.
        bool fused;
        // Left empty for declined cases, whose expected text is derived from the plan itself.
        string expected;
    };
    // In the fused text gk is v, gs is v2, and k and v of x are v3 and v4. The right key and the
    // sum keep the IUs of the grouping, while k and v become "any" aggregates over the single
    // matching row of x, so v5 is listed twice: as key value and as argument. The column w gets no
    // value until it is a join key. With k = 7 and y rows (7, 10) and (7, 5), the result is one
    // row with sum 15. A join on gs cannot fuse, because the sum is known only after the grouping.
    const Case cases[] = {
        // Either side: x becomes the left input
        {"grouping on the right", plan(joinJson(x, grouping, equalsJson("k", "gk"))), true, fusedPlan},
        {"grouping on the left", plan(joinJson(grouping, x, equalsJson("gk", "k"))), true, fusedPlan},
        // A second equi-key over the same group key adds a right key over the key's value
        {"group key twice", plan(joinJson(x, grouping, andJson(equalsJson("k", "gk"), equalsJson("w", "gk")))), true,
         R"({
 "operator":"analyzeplan",
 "operatorId":1,
 "values":[{"expression":"iuref", "iu":{"iu":"v", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":{"iu":"v2", "type":{"type":"Integer", "nullable":true}}}, {"expression":"iuref", "iu":{"iu":"v3", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":{"iu":"v4", "type":{"type":"Integer"}}}],
 "scanned":0,
 "input":{
  "operator":"groupjoin",
  "operatorId":2,
  "left":{
   "operator":"tablescan",
   "operatorId":3,
   "columns":[{"iu":{"iu":"v5", "type":{"type":"Integer"}}}, {"iu":{"iu":"v6", "type":{"type":"Integer"}}}, {"iu":{"iu":"v7", "type":{"type":"Integer"}}}],
   "rows":10,
   "key":[0]
  },
  "right":{
   "operator":"tablescan",
   "operatorId":4,
   "columns":[{"iu":{"iu":"v8", "type":{"type":"Integer"}}}, {"iu":{"iu":"v9", "type":{"type":"Integer"}}}, {"iu":{"iu":"v10", "type":{"type":"Text"}}}],
   "rows":1000
  },
  "valuesLeft":[{"expression":"iuref", "iu":"v5"}, {"expression":"iuref", "iu":"v7"}, {"expression":"iuref", "iu":"v5"}, {"expression":"iuref", "iu":"v6"}],
  "valuesRight":[{"expression":"iuref", "iu":"v8"}, {"expression":"iuref", "iu":"v9"}, {"expression":"iuref", "iu":"v8"}],
  "keyLeft":[{"arg":0, "iu":{"iu":"v11", "type":{"type":"Integer"}}, "collate":""}, {"arg":1, "iu":{"iu":"v12", "type":{"type":"Integer"}}, "collate":""}],
  "keyRight":[{"arg":0, "iu":"v", "collate":""}, {"arg":2, "iu":{"iu":"v13", "type":{"type":"Integer"}}, "collate":""}],
  "compareTypes":[{"type":"Integer"}, {"type":"Integer"}],
  "aggregatesLeft":[{"op":"any", "arg":2, "collate":"", "iu":"v3"}, {"op":"any", "arg":3, "collate":"", "iu":"v4"}],
  "aggregatesRight":[{"op":"sum", "arg":1, "collate":"", "iu":"v2"}],
  "duplicateSensitive":[false, false],
  "ordersLeft":[],
  "ordersRight":[],
  "behavior":"inner",
  "groupJoinMethod":"hybrid"
 }
})"},
        // The order lists of the grouping come along
        {"ordered aggregate", plan(joinJson(x, groupByJson(y, R"("values":[{"expression":"iuref", "iu":"k2"}, {"expression":"iuref", "iu":"t"}, {"expression":"iuref", "iu":"v2"}], "key":[{"arg":0, "iu":"gk"}], "aggregates":[{"op":"stringagg", "arg":1, "arg2":1, "iu":"gs", "order":1}], "orders":[[{"value":2, "descending":true}]])"), equalsJson("k", "gk"))), true,
         R"({
 "operator":"analyzeplan",
 "operatorId":1,
 "values":[{"expression":"iuref", "iu":{"iu":"v", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":{"iu":"v2", "type":{"type":"Integer", "nullable":true}}}, {"expression":"iuref", "iu":{"iu":"v3", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":{"iu":"v4", "type":{"type":"Integer"}}}],
 "scanned":0,
 "input":{
  "operator":"groupjoin",
  "operatorId":2,
  "left":{
   "operator":"tablescan",
   "operatorId":3,
   "columns":[{"iu":{"iu":"v5", "type":{"type":"Integer"}}}, {"iu":{"iu":"v6", "type":{"type":"Integer"}}}, {"iu":{"iu":"v7", "type":{"type":"Integer"}}}],
   "rows":10,
   "key":[0]
  },
  "right":{
   "operator":"tablescan",
   "operatorId":4,
   "columns":[{"iu":{"iu":"v8", "type":{"type":"Integer"}}}, {"iu":{"iu":"v9", "type":{"type":"Integer"}}}, {"iu":{"iu":"v10", "type":{"type":"Text"}}}],
   "rows":1000
  },
  "valuesLeft":[{"expression":"iuref", "iu":"v5"}, {"expression":"iuref", "iu":"v5"}, {"expression":"iuref", "iu":"v6"}],
  "valuesRight":[{"expression":"iuref", "iu":"v8"}, {"expression":"iuref", "iu":"v10"}, {"expression":"iuref", "iu":"v9"}],
  "keyLeft":[{"arg":0, "iu":{"iu":"v11", "type":{"type":"Integer"}}, "collate":""}],
  "keyRight":[{"arg":0, "iu":"v", "collate":""}],
  "compareTypes":[{"type":"Integer"}],
  "aggregatesLeft":[{"op":"any", "arg":1, "collate":"", "iu":"v3"}, {"op":"any", "arg":2, "collate":"", "iu":"v4"}],
  "aggregatesRight":[{"op":"stringagg", "arg":1, "collate":"", "arg2":1, "collate2":"", "iu":"v2", "order":1}],
  "duplicateSensitive":[false, false],
  "ordersLeft":[],
  "ordersRight":[[{"value":2, "collate":"", "descending":true}]],
  "behavior":"inner",
  "groupJoinMethod":"hybrid"
 }
})"},
        // Declined: the plan stays as it is
        {"x not unique on its join keys", plan(joinJson(xTable(0), grouping, equalsJson("k", "gk"))), false, ""},
        {"join on an aggregate", plan(joinJson(x, grouping, andJson(equalsJson("k", "gk"), equalsJson("v", "gs")))), false, ""},
        {"residual predicate", plan(joinJson(x, grouping, andJson(equalsJson("k", "gk"), equalsJson("v", "gs", "<")))), false, ""},
        {"group key not joined", plan(joinJson(x, grouping, equalsJson("v", "gs"))), false, ""},
        {"outer join", plan(joinJson(x, grouping, equalsJson("k", "gk"), "leftouter")), false, ""},
    };
    for (auto& c : cases) {
        // Reset per case, so that no result carries over from the one before.
        bool fusedNow = false;
        // For a declined case the plan is passed through normalized, which gives it the same
        // spelling and numbering as the written tree; the raw input text would differ in names
        // alone.
        EXPECT_EQ(fused(c.plan, fusedNow), c.fused ? c.expected : normalized(c.plan)) << c.name;
        // Has to follow the comparison above, because the call inside that one sets the flag.
        EXPECT_EQ(fusedNow, c.fused) << c.name;
    }
}
//---------------------------------------------------------------------------
TEST_F(GroupJoinFormationTest, StaticGroupingsUnderDependentJoins) {
    // What lies between the dependent join and the grouping: nothing, a select that cannot accept
    // a NULL aggregate, or one that has to be taken as able to keep it.
    enum class Above { Nothing, StrictSelect, SelectKeepingNull };
    struct Case {
        const char* name;
        // When false, the grouping is rewritten with no dependent join around it and the join type
        // of the case is not used.
        bool underJoin;
        JoinType type;
        Above above;
        AggregateFunction op;
        // True if a static group join is expected, false if the grouping should turn into a
        // regular one by the inner equivalent.
        bool groupJoin;
    };
    // A static grouping yields a row even for an outer row with no inner rows, but a regular
    // grouping has no group for it. Take x = 7 with no match: a left outer join adds the NULL that
    // max would have given, so the cheaper shape of a regular grouping is enough. For a count it
    // would add NULL where 0 is due, and an inner join would drop the outer row altogether, so
    // both need the group join. The same holds when no join is known, as nothing then restores the
    // row.
    const Case cases[] = {
        {"no dependent join known", false, JoinType::Inner, Above::Nothing, AggregateFunction::Max, true},
        {"inner dependent join", true, JoinType::Inner, Above::Nothing, AggregateFunction::Max, true},
        // The outer join NULL-extends the outer rows without inner rows as max or sum over no row would be
        {"left outer, max", true, JoinType::LeftOuter, Above::Nothing, AggregateFunction::Max, false},
        {"full outer, sum", true, JoinType::FullOuter, Above::Nothing, AggregateFunction::Sum, false},
        {"left outer, strict select above", true, JoinType::LeftOuter, Above::StrictSelect, AggregateFunction::Min, false},
        // A count over no row is 0, not NULL; a select may keep a NULL
        {"left outer, count(*)", true, JoinType::LeftOuter, Above::Nothing, AggregateFunction::CountStar, true},
        {"left outer, count", true, JoinType::LeftOuter, Above::Nothing, AggregateFunction::Count, true},
        {"left outer, select keeping NULLs", true, JoinType::LeftOuter, Above::SelectKeepingNull, AggregateFunction::Max, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new grouping per case, since the rewrite changes the operators in place.
        DependentGrouping g(GroupingMode::Static, c.op);
        // Fetched before the rewrite, so that the checks below can require this very IU and not an
        // equal copy.
        IU* result = g.aggregate();
        if (c.underJoin) {
            // The callback receives the static grouping and returns what is to be put below the
            // dependent join, which is how the select gets in between.
            g.underJoin(c.type, [&](OperatorPtr grouping) {
                if (c.above == Above::Nothing) return grouping;
                // Greater gives no true result for a NULL aggregate, so min over no row could not
                // pass. Is can compare a NULL, so this select must not count as one that rejects
                // it.
                auto mode = (c.above == Above::StrictSelect) ? ComparisonMode::Greater : ComparisonMode::Is;
                // The select keeps a reference to the aggregate's IU, which is one reason why the
                // rewrite has to preserve it.
                return OperatorPtr(new Select(std::move(grouping), make_unique<ComparisonExpression>(make_unique<IURefExpression>(result), make_unique<ConstExpression>(Value::makeInt32(integerType, 0)), mode)));
            });
        }
        // A reference to the place that holds the grouping, not to the grouping itself, so that
        // after the rewrite it shows whatever operator was put there. With a select above, the
        // place is that select's input; otherwise it is the slot given by the fixture.
        OperatorPtr& slot = (c.above == Above::Nothing) ? *g.slot : *(*g.slot)->getInputSlot(0);
        g.rewrite();
        if (!c.groupJoin) {
            // A regular grouping by the inner equivalent of x
            ASSERT_EQ(slot.get(), g.groupBy);
            // The same operator object is reused and only its mode and keys change.
            EXPECT_EQ(g.groupBy->groupingMode, GroupingMode::Regular);
            ASSERT_EQ(g.groupBy->keys.size(), 1u);
            // Readers of the outer x are redirected to the new group key, which has the same value
            // in each row that finds a match.
            EXPECT_EQ(g.equivalence.substitute(&g.x), g.groupBy->keys[0].iu.get());
            // The remaining checks are for the group join.
            continue;
        }
        // A static group join of the bindings of x with the scan
        ASSERT_EQ(slot->getKind(), OperatorKind::GroupJoin);
        auto& groupJoin = static_cast<GroupJoin&>(*slot);
        // Static behavior is what keeps a binding without matching rows in the result.
        EXPECT_EQ(groupJoin.behavior, GroupJoinBehavior::Static);
        ASSERT_EQ(groupJoin.getLeft()->getKind(), OperatorKind::TempScan);
        // The original scan is moved below the group join, not copied.
        EXPECT_EQ(groupJoin.getRight(), g.scan);
        // A binding may find no row in the scan, so the scan has to be marked as the side that may
        // be missing.
        EXPECT_TRUE(g.scan->isNullSupplied());
        EXPECT_EQ(g.scan->getBarrier(), &groupJoin);
        // The domain of x: its scan's column is the left key value, x's inner equivalent the right one
        ASSERT_TRUE(g.context.domain);
        // The domain is a grouping, so a value of x that occurs in several outer rows is
        // aggregated once.
        EXPECT_EQ(g.context.domain->getKind(), OperatorKind::GroupBy);
        // The IU under which the temp scan on the left delivers the binding of x.
        IU* binding = static_cast<TempScan&>(*groupJoin.getLeft()).getOutput()[0].iu.get();
        // The key counts are fatal checks, because the first element is accessed below.
        ASSERT_EQ(groupJoin.keyLeft.size(), 1u);
        ASSERT_EQ(groupJoin.keyRight.size(), 1u);
        EXPECT_EQ(groupJoin.compareTypes, vector<TypeWord>{integerType});
        // The arg of a key is an index into the values of its side, so the expression is looked up
        // there first.
        EXPECT_EQ(static_cast<IURefExpression&>(*groupJoin.valuesLeft[groupJoin.keyLeft[0].arg]).getIU(), binding);
        // The right key is the scan's first column, the one the grouping is correlated on.
        EXPECT_EQ(static_cast<IURefExpression&>(*groupJoin.valuesRight[groupJoin.keyRight[0].arg]).getIU(), g.scan->column(0));
        // The key IUs are new, yet take over the names of the IUs they are computed from, here and
        // on the right side.
        EXPECT_EQ(groupJoin.keyLeft[0].iu->name, binding->name);
        EXPECT_EQ(groupJoin.keyRight[0].iu->name, "c0");
        // Here x maps to the left key, not the right one: for x = 7 without a matching row there
        // is no right value, while the left key is still 7.
        EXPECT_EQ(g.equivalence.substitute(&g.x), groupJoin.keyLeft[0].iu.get());
        // The grouping's aggregate moves over with its IU and values
        ASSERT_EQ(groupJoin.aggregatesRight.size(), 1u);
        // Compared by address: the expressions above refer to this IU and are not rewritten.
        EXPECT_EQ(groupJoin.aggregatesRight[0].iu.get(), result);
        // Ownership has moved from the grouping, so the producer has to follow.
        EXPECT_EQ(result->producer, &groupJoin);
        // CountStar takes no argument, so there is no value to look up in that case.
        if (aggregateFunctionArity(c.op)) {
            // The argument index must fit the group join's own right values, where the key's value
            // is listed too.
            EXPECT_EQ(static_cast<IURefExpression&>(*groupJoin.valuesRight[groupJoin.aggregatesRight[0].arg]).getIU(), g.scan->column(1));
        }
        EXPECT_TRUE(groupJoin.aggregatesLeft.empty());
        // No aggregate runs on the left, so no count of matches is needed to weight one.
        EXPECT_FALSE(groupJoin.countStar);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
