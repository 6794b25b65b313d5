/*
 * Builds group joins of two scans and checks how the optimizer estimates them, which execution
 * method it picks by cost, and what plan results when one is expanded into a join below a group
 * by. The first three tests build operators directly through a fixture with preset selectivities,
 * so that their expected numbers follow from simple products. The last two describe plans as JSON
 * text, optimize them and compare the whole printed plan. In both styles, estimates and
 * selectivities must be in place before the optimizer runs, and something must read the results of
 * the group join for the expansion to keep them.
 */
#include "test/cts/algebra/GroupJoinTestSupport.hpp"
#include "test/cts/algebra/PlanTableTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/joins/GroupJoin.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace groupjoinoptimizationtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
// The last argument makes the type nullable. The sum needs it because a group without a right
// partner, as an outer group join can produce, has no input and so sums to NULL.
constexpr TypeWord nullableIntegerType = typeword::make(SqlTypeId::Integer, 0, 0, true);
//---------------------------------------------------------------------------
/// A group join of a left scan (a, p) and a right scan (b, q) of the given
/// sizes on a = b (one key pair unless keyless), with any(p) on the left and
/// sum(q) on the right
struct SizedGroupJoin {
    // Non-owning pointers into the tree held by root, kept for direct access to the members. They
    // hold as long as the group join stays in the tree; once it is expanded into a join and a
    // group by, root points to a different operator and groupJoin must not be read any more.
    TestScan* left;
    TestScan* right;
    GroupJoin* groupJoin;
    // Owns the whole plan. The optimizer receives this pointer by name and can put another
    // operator in its place, so tests look here first for the outcome.
    OperatorPtr root;

    // With keyless set, no key pair is added, while the values and aggregates stay the same. The
    // row counts are handed to the scans as their sizes.
    SizedGroupJoin(double leftRows, double rightRows, GroupJoinBehavior behavior, bool keyless = false) {
        left = new TestScan(1, {{"a", integerType}, {"p", integerType}}, leftRows);
        right = new TestScan(2, {{"b", integerType}, {"q", integerType}}, rightRows);
        // The distinct counts are chosen so that caps become visible: 50 keys are fewer than 100
        // groups but more than 10, so the key estimate is 50 in the first case and 10 in the
        // second.
        left->columns[0]->estimate = makeDistinctEstimate(50);
        // A million values exceed every cardinality the estimation test expects, so any(p) has to
        // be limited by the number of groups and cannot merely pass on the estimate of p.
        left->columns[1]->estimate = makeDistinctEstimate(1000000);
        right->columns[0]->estimate = makeDistinctEstimate(40);
        // The scans are handed over to the group join here and the group join to root on the next
        // line; the raw pointers remain usable because the objects themselves do not move.
        groupJoin = new GroupJoin(OperatorPtr(left), OperatorPtr(right), behavior);
        root = OperatorPtr(groupJoin);
        GroupJoin& g = *groupJoin;
        // The order of these calls matters: keys and aggregates address values by position within
        // their side. Position 0 is the key column and position 1 the aggregated one, on the left
        // as on the right.
        addGroupJoinValue(g, g.valuesLeft, ref(left->columns[0].get()));
        addGroupJoinValue(g, g.valuesLeft, ref(left->columns[1].get()));
        addGroupJoinValue(g, g.valuesRight, ref(right->columns[0].get()));
        addGroupJoinValue(g, g.valuesRight, ref(right->columns[1].get()));
        // Both zeros are positions in the value lists, a on the left and b on the right. Each side
        // gets its own output IU, so a consumer can read the left key and the right key
        // separately.
        if (!keyless) g.addKeyPair(0, make_unique<IU>(integerType, "ka"), 0, make_unique<IU>(integerType, "kb"), integerType, Collation{});
        addGroupJoinAggregate(g, g.aggregatesLeft, AggregateFunction::Any, 1, 0, integerType, "anyp");
        // One flag per left aggregate, in the same order. With false, any(p) does not depend on
        // how many right partners repeat its left row.
        g.duplicateSensitive = {false};
        addGroupJoinAggregate(g, g.aggregatesRight, AggregateFunction::Sum, 1, 0, nullableIntegerType, "sumq");
    }
    /// Presets the cached selectivity of the key pairs
    void presetSelectivity(double leftSemi, double rightSemi) {
        // The semi factors scale the product of both row counts: 100 x 1000 x 0.001 gives 100 left
        // rows with a partner. Storing them in the cache decouples the expected numbers from the
        // distinct counts set in the constructor, so this has to run before anything asks for the
        // selectivity.
        JoinSelectivity selectivity;
        selectivity.selectivity = leftSemi;
        selectivity.leftSemiFactor = leftSemi;
        selectivity.rightSemiFactor = rightSemi;
        groupJoin->cachedJoinSelectivity = selectivity;
    }
};
//---------------------------------------------------------------------------
/// The plan text of a consumer reading consumed over a group join of a left
/// scan (table 1) of leftColumns and a right scan (table 2) of rightColumns,
/// with the given members
string consumedGroupJoin(const string& consumed, double leftRows, const string& leftColumns, double rightRows, const string& rightColumns, const string& members) {
    // The cast to int makes the row count print as a plain integer, 1000 rather than 1000.000000,
    // and would cut off a fraction. Therefore the sizes should be whole numbers within the range
    // of int.
    auto scan = [](int table, double rows, const string& columns) { return R"({"operator":"tablescan", "table":)" + to_string(table) + R"(, "rows":)" + to_string(static_cast<int>(rows)) + R"(, "columns":[)" + columns + "]}"; };
    // The consumer's values come before its input, so the IUs are defined with their types there
    // and the group join's members refer to them by name alone. The names in consumed therefore
    // have to match the output names in members, and the scans precede the members that refer to
    // their columns.
    return R"({"operator":"analyzeplan", "values":[)" + consumed + R"(], "scanned":0, "input":{"operator":"groupjoin", "left":)" + scan(1, leftRows, leftColumns) + R"(, "right":)" + scan(2, rightRows, rightColumns) + ", " + members + "}}";
}
/// A reference defining a consumed IU
string consumes(const string& name, const string& type = "Integer", bool nullable = false) {
    // The nested object both names the IU and states its type, in contrast to a plain reference
    // such as "iu":"o". The nullable member is written only when set, so omitting it stands for
    // NOT NULL.
    return R"({"expression":"iuref", "iu":{"iu":")" + name + R"(", "type":{"type":")" + type + R"(")" + (nullable ? R"(, "nullable":true)" : "") + "}}}";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(GroupJoinOptimization, CardinalityAndIUEstimates) {
    struct Case {
        const char* name;
        GroupJoinBehavior behavior;
        double leftRows, rightRows;
        // A negative value means that no selectivity is preset. The keyless case uses this to let
        // the group join work out its own.
        double leftSemi;
        bool keyless;
        double expected;
    };
    // For inner, the expected value is L x R x leftSemi clamped to the range from 1 to L. For
    // example, 100 x 1000 x 0.0001 = 10 stays as it is, 1e-9 gives 0.0001 and is raised to 1, and
    // 0.5 gives 50000 and is cut to 100. Outer and static keep each left row, so the selectivity
    // has no influence, not even with an empty right side.
    const Case cases[] = {
        {"inner, every left row matches", GroupJoinBehavior::Inner, 100, 1000, 0.001, false, 100},
        {"inner, a tenth matches", GroupJoinBehavior::Inner, 100, 1000, 0.0001, false, 10},
        {"inner, at least one row", GroupJoinBehavior::Inner, 100, 1000, 1e-9, false, 1},
        {"inner, at most the left rows", GroupJoinBehavior::Inner, 100, 1000, 0.5, false, 100},
        // Without key pairs the selectivity is 1: min(max(1, L x R), L)
        {"inner without keys", GroupJoinBehavior::Inner, 30, 1000, -1, true, 30},
        {"outer", GroupJoinBehavior::Outer, 100, 1000, 1e-9, false, 100},
        {"static", GroupJoinBehavior::Static, 70, 0, 0.5, false, 70},
    };
    for (auto& c : cases) {
        // Adds the case name to each failure message below, as the assertions themselves do not
        // tell which row of the table they belong to.
        SCOPED_TRACE(c.name);
        SizedGroupJoin fixture(c.leftRows, c.rightRows, c.behavior, c.keyless);
        if (c.leftSemi >= 0) fixture.presetSelectivity(c.leftSemi, c.leftSemi);
        OptimizerOptions context;
        GroupJoin& g = *fixture.groupJoin;
        // This call comes before the other checks on purpose: getCardinality is expected to give
        // the same number afterwards, and the estimates of the output IUs are read after it as
        // well.
        EXPECT_EQ(g.estimateCardinality(context), c.expected);
        EXPECT_EQ(g.getCardinality(), c.expected);
        // Without key pairs keyLeft and keyRight are empty, so the checks of their first elements
        // below have to be skipped. What remains is that the selectivity is exactly 1, meaning
        // that each left row pairs with each right row.
        if (c.keyless) {
            EXPECT_EQ(g.joinSelectivity(context).leftSemiFactor, 1.0);
            continue;
        }
        // Left keys at most one value per group, right keys as their values
        EXPECT_EQ(g.keyLeft[0].iu->estimate->distinctCount(), min(c.expected, 50.0));
        // Compares the estimate itself instead of a distinct count: the right key passes on the
        // estimate of its value unchanged, without the limit applied to the left key.
        EXPECT_EQ(g.keyRight[0].iu->estimate, g.valuesRight[0]->getEstimateGuarded(nullptr));
        // Aggregates per group: any(p) has at most one value per group, sum(q) one per group
        EXPECT_EQ(g.aggregatesLeft[0].iu->estimate->distinctCount(), c.expected);
        // No estimate was set for q, so the expected number has to come from the group count
        // alone: 10 groups give 10 distinct sums when a tenth of the left rows match.
        EXPECT_EQ(g.aggregatesRight[0].iu->estimate->distinctCount(), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(GroupJoinOptimization, MethodChoiceByCost) {
    // J = L x R x leftSemi for inner, L otherwise; H = L x R x rightSemi;
    // hybrid 2L + 3H, join and group L + J + 3.3H, eager right J + R
    struct Case {
        const char* name;
        GroupJoinBehavior behavior;
        // Both semi factors can be set independently, which moves J and H separately. A rightSemi
        // of 0 removes the matched right rows from the costs and makes exact ties possible.
        double leftRows, rightRows, leftSemi, rightSemi;
        // The method before optimization. Auto leaves the decision to the costs, while a method
        // that is already set must survive even where another would be cheaper.
        GroupJoinMethod method;
        OptimizerPhase phase;
        // JoinAndGroup here stands for a replaced operator and not for a value found in the group
        // join afterwards; the check below distinguishes the two outcomes.
        GroupJoinMethod expected;
    };
    // In the first case J = 100 and H = 50, so hybrid costs 200 + 150, join and group 100 + 100 +
    // 165, and eager right 100 + 1000. The ties fix the preference: with J = 100 and H = 0 hybrid
    // and join and group both cost 200 and hybrid wins; with L = R = 10 and J = 5 join and group
    // and eager right both cost 15 and join and group wins.
    const Case cases[] = {
        {"hybrid 350 < join and group 365 < eager 1100", GroupJoinBehavior::Inner, 100, 1000, 0.001, 0.0005, GroupJoinMethod::Auto, OptimizerPhase::ChoosePhysicalForms, GroupJoinMethod::Hybrid},
        {"eager 20 < join and group 4310 < hybrid 5000", GroupJoinBehavior::Inner, 1000, 10, 0.001, 0.1, GroupJoinMethod::Auto, OptimizerPhase::ChoosePhysicalForms, GroupJoinMethod::EagerRight},
        {"eager 11 < hybrid 320 < join and group 341", GroupJoinBehavior::Inner, 10, 10, 0.01, 1, GroupJoinMethod::Auto, OptimizerPhase::ChoosePhysicalForms, GroupJoinMethod::EagerRight},
        {"hybrid 5000 < eager 10100 < join and group 14300", GroupJoinBehavior::Inner, 1000, 100, 0.1, 0.01, GroupJoinMethod::Auto, OptimizerPhase::ChoosePhysicalForms, GroupJoinMethod::Hybrid},
        {"join and group 14.3 < hybrid 23", GroupJoinBehavior::Inner, 10, 100000, 1e-6, 1e-6, GroupJoinMethod::Auto, OptimizerPhase::ChoosePhysicalForms, GroupJoinMethod::JoinAndGroup},
        {"tie of hybrid and join and group", GroupJoinBehavior::Inner, 100, 1000, 0.001, 0, GroupJoinMethod::Auto, OptimizerPhase::ChoosePhysicalForms, GroupJoinMethod::Hybrid},
        {"tie of join and group and eager", GroupJoinBehavior::Inner, 10, 10, 0.05, 0, GroupJoinMethod::Auto, OptimizerPhase::ChoosePhysicalForms, GroupJoinMethod::JoinAndGroup},
        // The outer join's output is every left row: join and group 365 loses to hybrid 350
        {"inner: join and group", GroupJoinBehavior::Inner, 100, 1000, 1e-6, 0.0005, GroupJoinMethod::Auto, OptimizerPhase::ChoosePhysicalForms, GroupJoinMethod::JoinAndGroup},
        {"outer: hybrid", GroupJoinBehavior::Outer, 100, 1000, 1e-6, 0.0005, GroupJoinMethod::Auto, OptimizerPhase::ChoosePhysicalForms, GroupJoinMethod::Hybrid},
        {"set methods stay", GroupJoinBehavior::Inner, 10, 100000, 1e-6, 1e-6, GroupJoinMethod::Hybrid, OptimizerPhase::ChoosePhysicalForms, GroupJoinMethod::Hybrid},
        {"set eager right stays", GroupJoinBehavior::Inner, 10, 100000, 1e-6, 1e-6, GroupJoinMethod::EagerRight, OptimizerPhase::ChoosePhysicalForms, GroupJoinMethod::EagerRight},
        {"only in phase 4", GroupJoinBehavior::Inner, 10, 100000, 1e-6, 1e-6, GroupJoinMethod::Auto, OptimizerPhase::OrderJoins, GroupJoinMethod::Auto},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new plan for each case, since optimizing may replace the group join and sets its
        // method.
        SizedGroupJoin fixture(c.leftRows, c.rightRows, c.behavior);
        fixture.presetSelectivity(c.leftSemi, c.rightSemi);
        fixture.groupJoin->groupJoinMethod = c.method;
        // The expansion needs a reader of the aggregates to keep them
        IURefExpression reader(fixture.groupJoin->aggregatesRight[0].iu.get());
        // The reader above is declared after the fixture and so is destroyed before it, while the
        // IU it refers to still exists.
        OptimizerOptions context;
        // Runs a single phase. In OrderJoins the method has to remain Auto, although the same
        // sizes lead to join and group in ChoosePhysicalForms.
        Operator::optimizeGuarded(context, c.phase, fixture.root);
        if (c.expected == GroupJoinMethod::JoinAndGroup) {
            // Has to stop the test on failure, because the next line looks for a join as input of
            // the group by. The raw groupJoin pointer is not touched in this branch, as root no
            // longer holds that operator.
            ASSERT_EQ(fixture.root->getKind(), OperatorKind::GroupBy);
            EXPECT_EQ(fixture.root->getInput(0)->getKind(), OperatorKind::Join);
            // The IU of the sum must be carried over to the group by and not be created anew: the
            // reader still refers to the same IU, whose producer is now the new root.
            EXPECT_EQ(reader.getIU()->producer, fixture.root.get());
        } else {
            // Comparing the pointers first establishes that the group join is still the root,
            // which makes it valid to read its method on the next line.
            ASSERT_EQ(fixture.root.get(), fixture.groupJoin);
            EXPECT_EQ(fixture.groupJoin->groupJoinMethod, c.expected);
        }
    }
}
//---------------------------------------------------------------------------
TEST(GroupJoinOptimization, PhasesOptimiseInputsAndValues) {
    SizedGroupJoin fixture(10, 10, GroupJoinBehavior::Outer);
    GroupJoin& g = *fixture.groupJoin;
    // Replaces the reference to q by 1 + 2, an expression independent of the scan, so that folding
    // it to a constant shows that the phase reaches the values of the group join and not just its
    // inputs.
    g.valuesRight[1].assign(&g, make_unique<BinaryExpression>(operation::Add, make_unique<ConstExpression>(Value::makeInt32(integerType, 1)), make_unique<ConstExpression>(Value::makeInt32(integerType, 2))));
    // A forced nullability that nothing needs is dropped
    g.aggregatesLeft[0].iu->forceNullable();
    OptimizerOptions context;
    Operator::optimizeGuarded(context, OptimizerPhase::UnnestDependentJoins, fixture.root);
    // The scans record the phases they are given. Comparing with a list of one element checks both
    // that the phase was passed down and that it arrived exactly once.
    EXPECT_EQ(fixture.left->phases, vector<OptimizerPhase>{OptimizerPhase::UnnestDependentJoins});
    EXPECT_EQ(fixture.right->phases, vector<OptimizerPhase>{OptimizerPhase::UnnestDependentJoins});
    EXPECT_EQ(g.valuesRight[1]->getKind(), ExpressionKind::Const);
    // any(p) reads a NOT NULL left column, and an outer group join pads the right side, not the
    // left, so the type can return to plain Integer.
    EXPECT_EQ(g.aggregatesLeft[0].iu->type, integerType);
    // The method is chosen by cost in ChoosePhysicalForms; an earlier phase must leave it
    // undecided.
    EXPECT_EQ(g.groupJoinMethod, GroupJoinMethod::Auto);
}
//---------------------------------------------------------------------------
TEST(GroupJoinOptimization, JoinAndGroupExpansion) {
    // The names of the columns serve to connect the JSON pieces of this test. They do not show up
    // in the expected plans, where the IUs are numbered.
    const string leftColumns = columnJson("o", "Integer") + ", " + columnJson("name", "Text");
    const string rightColumns = columnJson("l", "Integer") + ", " + columnJson("price", "Integer", true) + ", " + columnJson("note", "Text");
    // The arg of a key is a position in the value list of its own side. The expansion puts both
    // lists into one, left values first, so right positions grow by the number of left values:
    // price is 1 here and 3 in the group by.
    const string values = R"("valuesLeft":[{"expression":"iuref", "iu":"o"}, {"expression":"iuref", "iu":"name"}], "valuesRight":[{"expression":"iuref", "iu":"l"}, {"expression":"iuref", "iu":"price"}], "keyLeft":[{"arg":0, "iu":"ko"}], "keyRight":[{"arg":0, "iu":"kl"}], "compareTypes":[{"type":"Integer"}])";
    // Reads both keys and each aggregate, so that none can be dropped. The order also fixes the
    // printed names: ko becomes v, kl v2, an v3, total v4 and n v5.
    const string consumed = consumes("ko") + ", " + consumes("kl") + ", " + consumes("an", "Text") + ", " + consumes("total", "Integer", true) + ", " + consumes("n", "BigInt");
    const string aggregates = R"("aggregatesLeft":[{"op":"any", "arg":1, "iu":"an"}], "aggregatesRight":[{"op":"sum", "arg":1, "iu":"total"}, {"op":"countstar", "iu":"n"}], "duplicateSensitive":[false])";
    // IUs and operators are numbered in the order in which the text first mentions them. As the
    // smaller right scan, table 2, becomes the join's left input, its columns are v6 to v8 and
    // those of table 1 are v9 and v10. The right key v2 is appended as the last aggregate, after
    // the ones that the group join had.
    const string innerLeftLarger = R"({
 "operator":"analyzeplan",
 "operatorId":1,
 "values":[{"expression":"iuref", "iu":{"iu":"v", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":{"iu":"v2", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":{"iu":"v3", "type":{"type":"Text"}}}, {"expression":"iuref", "iu":{"iu":"v4", "type":{"type":"Integer", "nullable":true}}}, {"expression":"iuref", "iu":{"iu":"v5", "type":{"type":"BigInt"}}}],
 "scanned":0,
 "input":{
  "operator":"groupby",
  "cardinality":1000,
  "operatorId":2,
  "input":{
   "operator":"join",
   "cardinality":100,
   "operatorId":3,
   "left":{
    "operator":"tablescan",
    "cardinality":10,
    "operatorId":4,
    "table":2,
    "columns":[{"iu":{"iu":"v6", "type":{"type":"Integer"}}}, {"iu":{"iu":"v7", "type":{"type":"Integer", "nullable":true}}}, {"iu":{"iu":"v8", "type":{"type":"Text"}}}],
    "rows":10
   },
   "right":{
    "operator":"tablescan",
    "cardinality":1000,
    "operatorId":5,
    "table":1,
    "columns":[{"iu":{"iu":"v9", "type":{"type":"Integer"}}}, {"iu":{"iu":"v10", "type":{"type":"Text"}}}],
    "rows":1000
   },
   "condition":{"expression":"compare", "left":{"expression":"iuref", "iu":"v9"}, "right":{"expression":"iuref", "iu":"v6"}, "direction":"is", "collate":""},
   "type":"inner",
   "method":"hash"
  },
  "values":[{"expression":"iuref", "iu":"v9"}, {"expression":"iuref", "iu":"v10"}, {"expression":"iuref", "iu":"v6"}, {"expression":"iuref", "iu":"v7"}],
  "key":[{"arg":0, "iu":"v", "collate":""}],
  "groupingmode":"regular",
  "aggregates":[{"op":"any", "arg":1, "collate":"", "iu":"v3"}, {"op":"sum", "arg":3, "collate":"", "iu":"v4"}, {"op":"count", "arg":2, "collate":"", "iu":"v5"}, {"op":"any", "arg":2, "collate":"", "iu":"v2"}],
  "orders":[],
  "groupingsets":[]
 }
})";
    struct Case {
        const char* name;
        string plan;
        string expected;
    };
    // The method "disabled" forces the expansion regardless of cost. The join compares with "is"
    // where both keys are NOT NULL and with "=" where the right key is nullable, since NULL keys
    // must not match. Order lists are numbered from 1, left before right: with one left list and
    // three left values, the right list 1 becomes 2 and its values 2 and 0 become 5 and 3. Of the
    // left aggregates flagged false, count gets DISTINCT but max does not, as repeated values
    // cannot change a maximum.
    const Case cases[] = {
        // The larger left input becomes the join's right input; the left keys
        // become the grouping keys, the right keys "any" aggregates; count(*)
        // counts the first NOT NULL right value
        {"inner, left larger", consumedGroupJoin(consumed, 1000, leftColumns, 10, rightColumns, values + ", " + aggregates + R"(, "behavior":"inner", "countStar":{"expression":"iuref", "iu":"n"}, "groupJoinMethod":"disabled")"),
         innerLeftLarger},
        // The same with the right outer join, which keeps all 1000 rows of
        // its right input (the keys without statistics join 10 x 1000 rows
        // with 1/100 into 100 otherwise); the rows it pads read NULL in the
        // NOT NULL right value, told by a TRUE marker, which count(*) counts
        {"outer, left larger", consumedGroupJoin(consumed, 1000, leftColumns, 10, rightColumns, values + ", " + aggregates + R"(, "behavior":"outer", "groupJoinMethod":"disabled")"),
         R"({
 "operator":"analyzeplan",
 "operatorId":1,
 "values":[{"expression":"iuref", "iu":{"iu":"v", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":{"iu":"v2", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":{"iu":"v3", "type":{"type":"Text"}}}, {"expression":"iuref", "iu":{"iu":"v4", "type":{"type":"Integer", "nullable":true}}}, {"expression":"iuref", "iu":{"iu":"v5", "type":{"type":"BigInt"}}}],
 "scanned":0,
 "input":{
  "operator":"groupby",
  "cardinality":1000,
  "operatorId":2,
  "input":{
   "operator":"join",
   "cardinality":1000,
   "operatorId":3,
   "left":{
    "operator":"map",
    "cardinality":10,
    "operatorId":4,
    "input":{
     "operator":"tablescan",
     "cardinality":10,
     "operatorId":5,
     "table":2,
     "columns":[{"iu":{"iu":"v6", "type":{"type":"Integer"}}}, {"iu":{"iu":"v7", "type":{"type":"Integer", "nullable":true}}}, {"iu":{"iu":"v8", "type":{"type":"Text"}}}],
     "rows":10
    },
    "values":[{"iu":{"iu":"v9", "type":{"type":"Bool", "nullable":true}}, "exp":{"expression":"const", "value":{"type":{"type":"Bool"}, "value":true}}}]
   },
   "right":{
    "operator":"tablescan",
    "cardinality":1000,
    "operatorId":6,
    "table":1,
    "columns":[{"iu":{"iu":"v10", "type":{"type":"Integer"}}}, {"iu":{"iu":"v11", "type":{"type":"Text"}}}],
    "rows":1000
   },
   "condition":{"expression":"compare", "left":{"expression":"iuref", "iu":"v10"}, "right":{"expression":"iuref", "iu":"v6"}, "direction":"is", "collate":""},
   "type":"rightouter",
   "method":"hash"
  },
  "values":[{"expression":"iuref", "iu":"v10"}, {"expression":"iuref", "iu":"v11"}, {"expression":"searchedcase", "cases":[{"condition":{"expression":"isnull", "input":{"expression":"iuref", "iu":"v9"}}, "result":{"expression":"const", "value":{"type":{"type":"Integer", "nullable":true}, "null":true}}}], "else":{"expression":"iuref", "iu":"v6"}}, {"expression":"iuref", "iu":"v7"}, {"expression":"iuref", "iu":"v9"}],
  "key":[{"arg":0, "iu":"v", "collate":""}],
  "groupingmode":"regular",
  "aggregates":[{"op":"any", "arg":1, "collate":"", "iu":"v3"}, {"op":"sum", "arg":3, "collate":"", "iu":"v4"}, {"op":"count", "arg":4, "collate":"", "iu":"v5"}, {"op":"any", "arg":2, "collate":"", "iu":"v2"}],
  "orders":[],
  "groupingsets":[]
 }
})"},
        // No right value is NOT NULL: count(*) counts a TRUE marker of a map over the right input
        {"outer, count of a marker", consumedGroupJoin(consumed, 10, leftColumns, 1000, columnJson("l", "Integer", true) + ", " + columnJson("price", "Integer", true), R"("valuesLeft":[{"expression":"iuref", "iu":"o"}, {"expression":"iuref", "iu":"name"}], "valuesRight":[{"expression":"iuref", "iu":"l"}, {"expression":"iuref", "iu":"price"}], "keyLeft":[{"arg":0, "iu":"ko"}], "keyRight":[{"arg":0, "iu":"kl"}], "compareTypes":[{"type":"Integer"}], )" + aggregates + R"(, "behavior":"static", "groupJoinMethod":"disabled")"),
         R"({
 "operator":"analyzeplan",
 "operatorId":1,
 "values":[{"expression":"iuref", "iu":{"iu":"v", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":{"iu":"v2", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":{"iu":"v3", "type":{"type":"Text"}}}, {"expression":"iuref", "iu":{"iu":"v4", "type":{"type":"Integer", "nullable":true}}}, {"expression":"iuref", "iu":{"iu":"v5", "type":{"type":"BigInt"}}}],
 "scanned":0,
 "input":{
  "operator":"groupby",
  "cardinality":10,
  "operatorId":2,
  "input":{
   "operator":"join",
   "cardinality":100,
   "operatorId":3,
   "left":{
    "operator":"tablescan",
    "cardinality":10,
    "operatorId":4,
    "table":1,
    "columns":[{"iu":{"iu":"v6", "type":{"type":"Integer"}}}, {"iu":{"iu":"v7", "type":{"type":"Text"}}}],
    "rows":10
   },
   "right":{
    "operator":"map",
    "cardinality":1000,
    "operatorId":5,
    "input":{
     "operator":"tablescan",
     "cardinality":1000,
     "operatorId":6,
     "table":2,
     "columns":[{"iu":{"iu":"v8", "type":{"type":"Integer", "nullable":true}}}, {"iu":{"iu":"v9", "type":{"type":"Integer", "nullable":true}}}],
     "rows":1000
    },
    "values":[{"iu":{"iu":"v10", "type":{"type":"Bool", "nullable":true}}, "exp":{"expression":"const", "value":{"type":{"type":"Bool"}, "value":true}}}]
   },
   "condition":{"expression":"compare", "left":{"expression":"iuref", "iu":"v6"}, "right":{"expression":"iuref", "iu":"v8"}, "direction":"=", "collate":""},
   "type":"leftouter",
   "method":"hash"
  },
  "values":[{"expression":"iuref", "iu":"v6"}, {"expression":"iuref", "iu":"v7"}, {"expression":"iuref", "iu":"v8"}, {"expression":"iuref", "iu":"v9"}, {"expression":"iuref", "iu":"v10"}],
  "key":[{"arg":0, "iu":"v", "collate":""}],
  "groupingmode":"regular",
  "aggregates":[{"op":"any", "arg":1, "collate":"", "iu":"v3"}, {"op":"sum", "arg":3, "collate":"", "iu":"v4"}, {"op":"count", "arg":4, "collate":"", "iu":"v5"}, {"op":"any", "arg":2, "collate":"", "iu":"v2"}],
  "orders":[],
  "groupingsets":[]
 }
})"},
        // The order lists follow their aggregates; a left aggregate evaluated
        // once per left row gets its DISTINCT back when it is duplicate-sensitive
        {"orders and left aggregates", consumedGroupJoin(consumes("ko") + ", " + consumes("kl") + ", " + consumes("s", "Text") + ", " + consumes("c", "BigInt") + ", " + consumes("m", "Text") + ", " + consumes("n", "BigInt") + ", " + consumes("t", "Text"), 10, leftColumns, 1000, rightColumns,
                                                         R"("valuesLeft":[{"expression":"iuref", "iu":"o"}, {"expression":"iuref", "iu":"name"}, {"expression":"const", "value":{"type":{"type":"Text"}, "value":","}}], "valuesRight":[{"expression":"iuref", "iu":"l"}, {"expression":"iuref", "iu":"note"}, {"expression":"iuref", "iu":"price"}], "keyLeft":[{"arg":0, "iu":"ko"}], "keyRight":[{"arg":0, "iu":"kl"}], "compareTypes":[{"type":"Integer"}], )"
                                                         R"("aggregatesLeft":[{"op":"stringagg", "arg":1, "arg2":2, "iu":"s", "order":1}, {"op":"count", "arg":1, "iu":"c"}, {"op":"max", "arg":1, "iu":"m"}, {"op":"countstar", "iu":"n"}], "aggregatesRight":[{"op":"stringagg", "arg":1, "arg2":1, "iu":"t", "order":1}], "duplicateSensitive":[true, false, false, true], )"
                                                         R"("ordersLeft":[[{"value":1, "descending":true}]], "ordersRight":[[{"value":2}, {"value":0, "nullsFirst":true}]], "behavior":"inner", "groupJoinMethod":"disabled")"),
         R"({
 "operator":"analyzeplan",
 "operatorId":1,
 "values":[{"expression":"iuref", "iu":{"iu":"v", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":{"iu":"v2", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":{"iu":"v3", "type":{"type":"Text"}}}, {"expression":"iuref", "iu":{"iu":"v4", "type":{"type":"BigInt"}}}, {"expression":"iuref", "iu":{"iu":"v5", "type":{"type":"Text"}}}, {"expression":"iuref", "iu":{"iu":"v6", "type":{"type":"BigInt"}}}, {"expression":"iuref", "iu":{"iu":"v7", "type":{"type":"Text"}}}],
 "scanned":0,
 "input":{
  "operator":"groupby",
  "cardinality":10,
  "operatorId":2,
  "input":{
   "operator":"join",
   "cardinality":100,
   "operatorId":3,
   "left":{
    "operator":"tablescan",
    "cardinality":10,
    "operatorId":4,
    "table":1,
    "columns":[{"iu":{"iu":"v8", "type":{"type":"Integer"}}}, {"iu":{"iu":"v9", "type":{"type":"Text"}}}],
    "rows":10
   },
   "right":{
    "operator":"tablescan",
    "cardinality":1000,
    "operatorId":5,
    "table":2,
    "columns":[{"iu":{"iu":"v10", "type":{"type":"Integer"}}}, {"iu":{"iu":"v11", "type":{"type":"Integer", "nullable":true}}}, {"iu":{"iu":"v12", "type":{"type":"Text"}}}],
    "rows":1000
   },
   "condition":{"expression":"compare", "left":{"expression":"iuref", "iu":"v8"}, "right":{"expression":"iuref", "iu":"v10"}, "direction":"is", "collate":""},
   "type":"inner",
   "method":"hash"
  },
  "values":[{"expression":"iuref", "iu":"v8"}, {"expression":"iuref", "iu":"v9"}, {"expression":"const", "value":{"type":{"type":"Text"}, "value":","}}, {"expression":"iuref", "iu":"v10"}, {"expression":"iuref", "iu":"v12"}, {"expression":"iuref", "iu":"v11"}],
  "key":[{"arg":0, "iu":"v", "collate":""}],
  "groupingmode":"regular",
  "aggregates":[{"op":"stringagg", "arg":1, "collate":"", "arg2":2, "collate2":"", "iu":"v3", "order":1}, {"op":"count", "arg":1, "collate":"", "iu":"v4", "distinct":true}, {"op":"max", "arg":1, "collate":"", "iu":"v5"}, {"op":"countstar", "iu":"v6"}, {"op":"stringagg", "arg":4, "collate":"", "arg2":4, "collate2":"", "iu":"v7", "order":2}, {"op":"any", "arg":3, "collate":"", "iu":"v2"}],
  "orders":[[{"value":1, "collate":"", "descending":true}], [{"value":5, "collate":""}, {"value":3, "collate":"", "nullsFirst":true}]],
  "groupingsets":[]
 }
})"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConsumedPlan plan(c.plan);
        // The same call also settles the physical side of the new join: the expected plans show it
        // as a hash join with the smaller scan on its left.
        plan.optimize(OptimizerPhase::ChoosePhysicalForms);
        // Compares the complete text, so a change in the order of members, the numbering or the
        // spacing of the printer fails here just like a change of the plan.
        EXPECT_EQ(plan.text(), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(GroupJoinOptimization, MethodChoiceInPlans) {
    // The key columns get distinct counts (and the scanned tables' row counts
    // with sourceRows): joined = left rows with a partner, matched = right
    // rows with a partner; hybrid 2 left + 3 matched, join and group left +
    // joined + 3.3 matched, eager right joined + right
    const string members = R"("valuesLeft":[{"expression":"iuref", "iu":"a"}], "valuesRight":[{"expression":"iuref", "iu":"b"}], "keyLeft":[{"arg":0, "iu":"ka"}], "keyRight":[{"arg":0, "iu":"kb"}], "compareTypes":[{"type":"Integer"}], "aggregatesLeft":[], "aggregatesRight":[{"op":"countstar", "iu":"n"}], "duplicateSensitive":[], "behavior":"inner", "groupJoinMethod":"auto")";
    const string consumed = consumes("ka") + ", " + consumes("kb") + ", " + consumes("n", "BigInt");
    struct Case {
        const char* name;
        double leftRows, rightRows;
        // Distinct counts of the single key column on each side. The selectivity is derived from
        // them instead of being preset, which covers the path from column statistics to the chosen
        // method.
        double leftDistinct, rightDistinct;
        // Row counts of the underlying tables, which may exceed the rows of the scans. Zero means
        // that the estimate gets no source.
        double leftSourceRows, rightSourceRows;
        string expected;
    };
    // In the first case the single left key value is one of 100 right values: both left rows find
    // a partner and 100 / 100 = 1 right row matches, so hybrid costs 4 + 3 and join and group 2 +
    // 2 + 3.3. In the third, joined is 0.1 and matched 0.5, so hybrid costs 2 + 1.5, join and
    // group 1 + 0.1 + 1.65 and eager right 0.1 + 5. Hybrid and eager right stay a group join with
    // the method filled in, while join and group turns into two operators.
    const Case cases[] = {
        // joined 2, matched 1 of 100 right rows
        {"hybrid 7 < join and group 7.3 < eager 102", 2, 100, 1, 100, 0, 0,
         R"({
 "operator":"analyzeplan",
 "operatorId":1,
 "values":[{"expression":"iuref", "iu":{"iu":"v", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":{"iu":"v2", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":{"iu":"v3", "type":{"type":"BigInt"}}}],
 "scanned":0,
 "input":{
  "operator":"groupjoin",
  "operatorId":2,
  "left":{
   "operator":"tablescan",
   "cardinality":2,
   "operatorId":3,
   "table":1,
   "columns":[{"iu":{"iu":"v4", "type":{"type":"Integer"}}}],
   "rows":2
  },
  "right":{
   "operator":"tablescan",
   "cardinality":100,
   "operatorId":4,
   "table":2,
   "columns":[{"iu":{"iu":"v5", "type":{"type":"Integer"}}}],
   "rows":100
  },
  "valuesLeft":[{"expression":"iuref", "iu":"v4"}],
  "valuesRight":[{"expression":"iuref", "iu":"v5"}],
  "keyLeft":[{"arg":0, "iu":"v", "collate":""}],
  "keyRight":[{"arg":0, "iu":"v2", "collate":""}],
  "compareTypes":[{"type":"Integer"}],
  "aggregatesLeft":[],
  "aggregatesRight":[{"op":"countstar", "iu":"v3"}],
  "duplicateSensitive":[],
  "ordersLeft":[],
  "ordersRight":[],
  "behavior":"inner",
  "groupJoinMethod":"hybrid"
 }
})"},
        // every row finds a partner
        {"eager 20 < hybrid 50 < join and group 53", 10, 10, 10, 10, 0, 0,
         R"({
 "operator":"analyzeplan",
 "operatorId":1,
 "values":[{"expression":"iuref", "iu":{"iu":"v", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":{"iu":"v2", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":{"iu":"v3", "type":{"type":"BigInt"}}}],
 "scanned":0,
 "input":{
  "operator":"groupjoin",
  "operatorId":2,
  "left":{
   "operator":"tablescan",
   "cardinality":10,
   "operatorId":3,
   "table":1,
   "columns":[{"iu":{"iu":"v4", "type":{"type":"Integer"}}}],
   "rows":10
  },
  "right":{
   "operator":"tablescan",
   "cardinality":10,
   "operatorId":4,
   "table":2,
   "columns":[{"iu":{"iu":"v5", "type":{"type":"Integer"}}}],
   "rows":10
  },
  "valuesLeft":[{"expression":"iuref", "iu":"v4"}],
  "valuesRight":[{"expression":"iuref", "iu":"v5"}],
  "keyLeft":[{"arg":0, "iu":"v", "collate":""}],
  "keyRight":[{"arg":0, "iu":"v2", "collate":""}],
  "compareTypes":[{"type":"Integer"}],
  "aggregatesLeft":[],
  "aggregatesRight":[{"op":"countstar", "iu":"v3"}],
  "duplicateSensitive":[],
  "ordersLeft":[],
  "ordersRight":[],
  "behavior":"inner",
  "groupJoinMethod":"eagerright"
 }
})"},
        // 10 values on each side of tables of 10 and 50 rows: joined 1 x 5 /
        // 50, matched 1 x 5 / 10
        {"join and group 2.75 < hybrid 3.5 < eager 5.1", 1, 5, 10, 10, 10, 50,
         R"({
 "operator":"analyzeplan",
 "operatorId":1,
 "values":[{"expression":"iuref", "iu":{"iu":"v", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":{"iu":"v2", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":{"iu":"v3", "type":{"type":"BigInt"}}}],
 "scanned":0,
 "input":{
  "operator":"groupby",
  "cardinality":1,
  "operatorId":2,
  "input":{
   "operator":"join",
   "cardinality":1,
   "operatorId":3,
   "left":{
    "operator":"tablescan",
    "cardinality":1,
    "operatorId":4,
    "table":1,
    "columns":[{"iu":{"iu":"v4", "type":{"type":"Integer"}}}],
    "rows":1
   },
   "right":{
    "operator":"tablescan",
    "cardinality":5,
    "operatorId":5,
    "table":2,
    "columns":[{"iu":{"iu":"v5", "type":{"type":"Integer"}}}],
    "rows":5
   },
   "condition":{"expression":"compare", "left":{"expression":"iuref", "iu":"v4"}, "right":{"expression":"iuref", "iu":"v5"}, "direction":"is", "collate":""},
   "type":"inner",
   "method":"hash"
  },
  "values":[{"expression":"iuref", "iu":"v4"}, {"expression":"iuref", "iu":"v5"}],
  "key":[{"arg":0, "iu":"v", "collate":""}],
  "groupingmode":"regular",
  "aggregates":[{"op":"count", "arg":1, "collate":"", "iu":"v3"}, {"op":"any", "arg":1, "collate":"", "iu":"v2"}],
  "orders":[],
  "groupingsets":[]
 }
})"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConsumedPlan plan(consumedGroupJoin(consumed, c.leftRows, columnJson("a", "Integer"), c.rightRows, columnJson("b", "Integer"), members));
        // Valid until the plan is optimized, since the third case replaces the group join. The
        // loop below is its last use.
        auto& groupJoin = *plan.slot();
        // Side 0 is the left input and side 1 the right one, matching the input order of the group
        // join.
        for (unsigned side = 0; side < 2; ++side) {
            double distinct = side ? c.rightDistinct : c.leftDistinct, sourceRows = side ? c.rightSourceRows : c.leftSourceRows;
            // Stays null when the case gives no table size, and the estimate is then created from
            // the distinct count alone.
            shared_ptr<EstimateSource> source;
            if (sourceRows > 0) {
                source = make_shared<EstimateSource>();
                source->tableRows = sourceRows;
            }
            // The statistics are attached here because the plan text describes rows and columns
            // but no distinct counts. The cast relies on both inputs being scans, as
            // consumedGroupJoin builds them, with the key as their only column.
            static_cast<TestScan&>(*groupJoin.getInput(side)).columns[0]->estimate = makeDistinctEstimate(source, distinct);
        }
        // Has to follow the loop above, as the costs are computed from the estimates set there.
        plan.optimize(OptimizerPhase::ChoosePhysicalForms);
        EXPECT_EQ(plan.text(), c.expected);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
