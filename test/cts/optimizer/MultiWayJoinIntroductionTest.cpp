/*
 * Checks when introduceMultiWayJoins turns a tree of binary joins into one MultiWayJoin, and what
 * becomes an input, key or residual of it. Most tests choose a strategy through
 * MultiWaySettingScope, build joins with fixed estimates, hang them below a Plan and run the
 * introduction on its slot. They then compare the plan text or the identity of the operators in
 * the slot. The last two go through the optimizer instead, first through the join ordering phase
 * alone and then through the whole of optimizePlan.
 */
#include "cts/optimizer/MultiWayJoinIntroduction.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/joins/MultiWayJoin.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/algebra/rewrites/SubtreeSharing.hpp"
#include "cts/optimizer/OptimizePlan.hpp"
#include "infra/util/Setting.hpp"
#include "test/cts/algebra/JoinTestSupport.hpp"
#include "test/cts/algebra/PlanJsonTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace multiwayjoinintroductiontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
//---------------------------------------------------------------------------
/// Sets the setting multiway for the duration of a test; its default afterwards
class MultiWaySettingScope {
    /// The setting
    Setting* setting = findSetting("multiway");

    public:
    /// Constructor; text is a value of the setting ("e")
    explicit MultiWaySettingScope(const char* text) { EXPECT_TRUE(setting && setting->set(text)) << text; }
    /// Destructor
    ~MultiWaySettingScope() {
        // The setting outlives the scope object, so without the reset a later test in the same
        // process would run under this strategy. The last test relies on the default being back.
        if (setting) setting->reset();
    }
    // A copy would reset the setting when it is destroyed, while the first object is still in use.
    MultiWaySettingScope(const MultiWaySettingScope&) = delete;
    MultiWaySettingScope& operator=(const MultiWaySettingScope&) = delete;
};
//---------------------------------------------------------------------------
/// A scan with the integer columns k and v, named after the table ("a.k"), estimated
TestScan* scan(const char* table, uint32_t number, double rows = 100) {
    // The prefix makes column names unique in the plan text, where a column appears by name only.
    string prefix(table);
    auto* result = new TestScan(number, {{prefix + ".k", integerType}, {prefix + ".v", integerType}}, rows);
    // The row count goes to the scan and also in as its estimate, so both "rows" and "cardinality"
    // appear in the plan text. The heuristic strategy compares join estimates with it.
    result->setCardinality(rows);
    return result;
}
/// An inner join of two operators with a fixed cardinality estimate
Join* innerJoin(Operator* left, Operator* right, unique_ptr<Expression> condition, double cardinality) {
    Join* join = makeJoin(left, right, std::move(condition), JoinType::Inner);
    // Fixing the estimate lets a test choose exactly how much a join grows, independent of the
    // estimator.
    join->setCardinality(cardinality);
    return join;
}
/// A plan root: a select above the tree, whose input slot the introduction works on
struct Plan {
    /// The root
    OperatorPtr root;

    /// Constructor
    explicit Plan(Operator* tree) : root(new Select(OperatorPtr(tree), makeBoolConstant(true))) {}
    /// The slot below the root
    OperatorPtr& slot() { return *root->getInputSlot(0); }
    /// Runs the introduction on the slot
    void introduce() {
        OptimizerOptions context;
        // The slot is passed by reference, as the introduction may put another operator into it.
        // The Select above gives that operator a parent to be linked to.
        introduceMultiWayJoins(context, slot());
    }
    /// The plan text of the tree below the root
    string text() { return writePlan(*slot()); }
};
//---------------------------------------------------------------------------
TEST(MultiWayJoinIntroduction, KeepsSingleJoinsUnlessEagerAndKeyed) {
    struct Case {
        const char* mode;
        ComparisonMode comparison;
    };
    // Disabled never, heuristic not a single join, eager not a join without keys
    const Case cases[] = {{"d", ComparisonMode::Equal}, {"h", ComparisonMode::Equal}, {"e", ComparisonMode::Less}};
    // The same two scans are joined in each round. The eager case uses A.k < B.k, which gives no
    // equivalence class and therefore nothing to build a multi-way join on.
    for (auto& c : cases) {
        SCOPED_TRACE(c.mode);
        MultiWaySettingScope setting(c.mode);
        TestScan* a = scan("a", 1);
        TestScan* b = scan("b", 2);
        Plan plan(innerJoin(a, b, compareIUs(a->column(0), b->column(0), c.comparison), 5000));
        // Take the text before the introduction. Equal text afterwards shows that operators,
        // conditions and estimates are all as they were.
        string before = plan.text();
        plan.introduce();
        EXPECT_EQ(plan.text(), before);
    }
}
//---------------------------------------------------------------------------
TEST(MultiWayJoinIntroduction, EagerReplacesASingleJoin) {
    MultiWaySettingScope setting("e");
    TestScan* a = scan("a", 1);
    TestScan* b = scan("b", 2);
    Plan plan(innerJoin(a, b, compareIUs(a->column(0), b->column(0)), 250));
    // Uses above the join
    auto usesA = ref(a->column(1)), usesB = ref(b->column(1));
    // Operators above the join refer to these columns, so the replacement has to offer exactly the
    // same set. The empty alias lists in the expected text agree with that: columns pass through
    // under their own identity.
    IUSet visible = computeAvailableIUs(plan.slot().get());
    plan.introduce();
    EXPECT_EQ(plan.slot()->getParent(), plan.root.get());
    EXPECT_TRUE(computeAvailableIUs(plan.slot().get()) == visible);
    // The join's estimate of 250 reappears as fixedCardinality. The condition a.k = b.k becomes
    // one key for each input and the class [0, 1], leaving no residual.
    EXPECT_EQ(plan.text(), R"({
 "operator":"multiwayjoin",
 "operatorId":1,
 "inputs":[{"op":{
  "operator":"tablescan",
  "cardinality":100,
  "operatorId":2,
  "table":1,
  "columns":[{"iu":{"iu":"a.k", "type":{"type":"Integer"}}}, {"iu":{"iu":"a.v", "type":{"type":"Integer"}}}],
  "rows":100
 }, "joinKeys":[{"key":[{"expression":{"expression":"iuref", "iu":"a.k"}, "compareType":{"type":"Integer"}}]}]}, {"op":{
  "operator":"tablescan",
  "cardinality":100,
  "operatorId":3,
  "table":2,
  "columns":[{"iu":{"iu":"b.k", "type":{"type":"Integer"}}}, {"iu":{"iu":"b.v", "type":{"type":"Integer"}}}],
  "rows":100
 }, "joinKeys":[{"key":[{"expression":{"expression":"iuref", "iu":"b.k"}, "compareType":{"type":"Integer"}}]}]}],
 "outputs":[{"input":0, "aliases":[]}, {"input":1, "aliases":[]}],
 "equivalenceClasses":[[0, 1]],
 "residuals":[],
 "fixedCardinality":250
})");
}
//---------------------------------------------------------------------------
TEST(MultiWayJoinIntroduction, HeuristicAbsorbsGrowingNestedJoins) {
    MultiWaySettingScope setting("h");
    struct Case {
        const char* name;
        double nested; // the estimate of A JOIN B, both inputs of 100 rows
        bool replaced;
    };
    // The nested estimate is held against the 100 rows of its inputs: 150 grows, 100 does not, and
    // one millionth above 100 is already enough. When the nested join is not absorbed, only the
    // top join is left, and the heuristic does not replace a single join, so the whole plan stays.
    const Case cases[] = {
        {"growing", 150, true},
        {"exactly at the threshold", 100 + 0.000001, true},
        {"not growing", 100, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestScan* a = scan("a", 1);
        TestScan* b = scan("b", 2);
        TestScan* cScan = scan("c", 3);
        Join* nested = innerJoin(a, b, compareIUs(a->column(0), b->column(0)), c.nested);
        Plan plan(innerJoin(nested, cScan, compareIUs(b->column(0), cScan->column(0)), 400));
        string before = plan.text();
        plan.introduce();
        if (!c.replaced) {
            EXPECT_EQ(plan.text(), before);
            continue;
        }
        ASSERT_EQ(plan.slot()->getKind(), OperatorKind::MultiWayJoin);
        auto& join = static_cast<MultiWayJoin&>(*plan.slot());
        // Three inputs show that the nested join was dissolved; had it been kept as an input,
        // there would be two.
        ASSERT_EQ(join.getInputs().size(), 3u);
        EXPECT_EQ(join.getInput(0), a);
        EXPECT_EQ(join.getInput(1), b);
        EXPECT_EQ(join.getInput(2), cScan);
        // b.k occurs in both join conditions, which links a.k, b.k and c.k into a single class.
        EXPECT_EQ(join.getEquivalenceClasses().size(), 1u);
        // The estimate comes from the top join, whose result the new operator delivers, and not
        // from the nested join with its 150.
        EXPECT_EQ(join.getFixedCardinality(), 400.0);
    }
}
//---------------------------------------------------------------------------
TEST(MultiWayJoinIntroduction, NonKeyConditionsStayOnTheTopOnly) {
    MultiWaySettingScope setting("e");
    // One key equality on k and one "less" on v, so the same condition can be tried on the top
    // join and on a nested one.
    auto condition = [](TestScan* x, TestScan* y) { return makeAll(expressionList(compareIUs(x->column(0), y->column(0)), compareIUs(x->column(1), y->column(1), ComparisonMode::Less))); };
    // On the top: a residual of the multi-way join
    {
        TestScan* a = scan("a", 1);
        TestScan* b = scan("b", 2);
        Plan plan(innerJoin(a, b, condition(a, b), 10));
        plan.introduce();
        ASSERT_EQ(plan.slot()->getKind(), OperatorKind::MultiWayJoin);
        auto& join = static_cast<MultiWayJoin&>(*plan.slot());
        // The equality became a class, so only the "less" is left as a residual.
        ASSERT_EQ(join.getResiduals().size(), 1u);
        EXPECT_EQ(static_cast<ComparisonExpression&>(*join.getResiduals()[0]).getMode(), ComparisonMode::Less);
    }
    // Nested: the join enters as one input with its subtree
    {
        TestScan* a = scan("a", 1);
        TestScan* b = scan("b", 2);
        TestScan* c = scan("c", 3);
        // The first block replaced just such a join when it was on top. Below another join its
        // "less" keeps it from being absorbed.
        Join* nested = innerJoin(a, b, condition(a, b), 10);
        Plan plan(innerJoin(nested, c, compareIUs(b->column(0), c->column(0)), 10));
        plan.introduce();
        ASSERT_EQ(plan.slot()->getKind(), OperatorKind::MultiWayJoin);
        auto& join = static_cast<MultiWayJoin&>(*plan.slot());
        ASSERT_EQ(join.getInputs().size(), 2u);
        // The input is the very same Join object, still above a. The introduction at this slot has
        // neither dissolved it nor turned it into a multi-way join.
        EXPECT_EQ(join.getInput(0), nested);
        EXPECT_EQ(nested->getInput(0), a);
        // The "less" stays in the nested join; appearing here as well would mean that it is tested
        // twice.
        EXPECT_TRUE(join.getResiduals().empty());
    }
}
//---------------------------------------------------------------------------
TEST(MultiWayJoinIntroduction, OtherJoinsBecomeInputsWithTheirSubtrees) {
    MultiWaySettingScope setting("e");
    struct Case {
        const char* name;
        JoinType type;
        bool fixedSides;
    };
    // The first two are not inner joins. The third is an inner join, but its sides are fixed,
    // which keeps it whole just the same.
    const Case cases[] = {
        {"left outer", JoinType::LeftOuter, false},
        {"semi", JoinType::LeftSemi, false},
        {"fixed sides", JoinType::Inner, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // ((A JOIN B) <c.type> C) JOIN D
        TestScan* a = scan("a", 1);
        TestScan* b = scan("b", 2);
        TestScan* cScan = scan("c", 3);
        TestScan* d = scan("d", 4);
        // This join is inner and keyed, so it could be absorbed if it stood directly below the
        // top. The join between them ends the region.
        Join* below = innerJoin(a, b, compareIUs(a->column(0), b->column(0)), 10);
        Join* middle = makeJoin(below, cScan, compareIUs(b->column(0), cScan->column(0)), c.type, c.fixedSides);
        // The top condition uses a column of A because a left semi join passes on only its left
        // side; a column of C would not be available here.
        Plan plan(innerJoin(middle, d, compareIUs(a->column(1), d->column(1)), 10));
        plan.introduce();
        ASSERT_EQ(plan.slot()->getKind(), OperatorKind::MultiWayJoin);
        auto& join = static_cast<MultiWayJoin&>(*plan.slot());
        ASSERT_EQ(join.getInputs().size(), 2u);
        EXPECT_EQ(join.getInput(0), middle);
        EXPECT_EQ(join.getInput(1), d);
        // The subtree is unchanged down to the scans, so nothing was pulled out from beneath the
        // middle join.
        EXPECT_EQ(middle->getInput(0), below);
        EXPECT_EQ(below->getInput(1), b);
    }
}
//---------------------------------------------------------------------------
TEST(MultiWayJoinIntroduction, OptimisingAJoinIntroducesTheMultiWayJoin) {
    // Phase 3 of a join: join ordering, then the introduction
    MultiWaySettingScope setting("e");
    TestScan* a = scan("a", 1);
    TestScan* b = scan("b", 2);
    TestScan* c = scan("c", 3);
    Join* nested = makeJoin(a, b, compareIUs(a->column(0), b->column(0)), JoinType::Inner);
    Plan plan(makeJoin(nested, c, compareIUs(b->column(0), c->column(0)), JoinType::Inner));
    OptimizerOptions context;
    // Join ordering has to be installed in the context before the phase runs with that context.
    installJoinOrdering(context);
    // The phase may replace the operator in the slot, so read the slot again afterwards; nested
    // and the former top may no longer exist.
    Operator::optimizeGuarded(context, OptimizerPhase::OrderJoins, plan.slot());
    ASSERT_EQ(plan.slot()->getKind(), OperatorKind::MultiWayJoin);
    auto& join = static_cast<MultiWayJoin&>(*plan.slot());
    EXPECT_EQ(join.getInputs().size(), 3u);
    // One class of the keys of all three inputs, in the order of the rebuilt tree
    auto classes = join.getEquivalenceClasses();
    ASSERT_EQ(classes.size(), 1u);
    // Reordering may change which scan has which input number and the order within the class.
    // Sorting the local copy makes the check independent of both.
    sort(classes[0].begin(), classes[0].end());
    EXPECT_EQ(classes[0], (vector<uint32_t>{0, 1, 2}));
    // The builder starts from -1, so a value of at least 0 shows that the estimate was carried
    // over.
    EXPECT_GE(join.getFixedCardinality(), 0.0);
    // Estimating again must return the fixed value and not a new figure derived from the inputs.
    EXPECT_EQ(join.estimateCardinality(context), join.getFixedCardinality());
}
//---------------------------------------------------------------------------
TEST(MultiWayJoinIntroduction, OptimizingAPlanKeepsTheMultiWayJoinToTheEnd) {
    // The default strategy: A JOIN B grows (keys of 10 distinct values over 100 rows each)
    vector<TestScan*> scans;
    for (uint32_t table = 1; table <= 3; ++table) {
        scans.push_back(new TestScan(table, {{"k", integerType}, {"v", integerType}}, 100));
        // With 10 distinct keys the usual estimate for A JOIN B is 100 * 100 / 10 = 1000 rows,
        // well above the 100 of each input, so the heuristic can absorb the join.
        scans.back()->column(0)->estimate = makeDistinctEstimate(10);
    }
    Join* nested = makeJoin(scans[0], scans[1], compareIUs(scans[0]->column(0), scans[1]->column(0)), JoinType::Inner);
    Join* top = makeJoin(nested, scans[2], compareIUs(scans[1]->column(0), scans[2]->column(0)), JoinType::Inner);
    // A filter over all three relations, which only the top join can take
    vector<ExpressionPtr> alternatives;
    alternatives.emplace_back(nullptr, compareIUs(scans[0]->column(1), scans[2]->column(1), ComparisonMode::Less));
    alternatives.emplace_back(nullptr, compareIUs(scans[1]->column(1), scans[2]->column(1), ComparisonMode::Less));
    // The two comparisons are alternatives of one "or", so they cannot be split and pushed
    // separately. Together they read columns of A, B and C and form a single conjunct.
    OperatorPtr root(new Select(OperatorPtr(top), make_unique<NaryExpression>(operation::Or, std::move(alternatives))));
    OptimizerOptions context;
    optimizePlan(context, root);
    // The optimizer may leave other operators above the join, so the search follows first inputs
    // downwards. If it finds none, the assertion prints the plan.
    Operator* join = root.get();
    while (join && join->getKind() != OperatorKind::MultiWayJoin) join = join->getInput(0);
    ASSERT_TRUE(join) << writePlan(*root);
    auto& multiWay = static_cast<MultiWayJoin&>(*join);
    // Three inputs mean that both binary joins went into the one operator.
    EXPECT_EQ(multiWay.getInputs().size(), 3u);
    ASSERT_EQ(multiWay.getEquivalenceClasses().size(), 1u);
    auto members = multiWay.getEquivalenceClasses()[0];
    sort(members.begin(), members.end());
    EXPECT_EQ(members, (vector<uint32_t>{0, 1, 2}));
    // The filter above joined the region and stays as a residual
    EXPECT_EQ(multiWay.getResiduals().size(), 1u);
    // More than 100 rows confirms that the estimate of a growing join was kept, not the initial
    // -1.
    EXPECT_GT(multiWay.getFixedCardinality(), 100.0);
    // The operator's own estimate must still agree with the fixed one after the later phases.
    EXPECT_EQ(multiWay.getCardinality(), multiWay.getFixedCardinality());
    // The last phase has to reach the scans through the multi-way join, so the operator passes
    // phases on to its inputs. The scans are owned by root, which is still alive here.
    for (auto* scan : scans) EXPECT_EQ(scan->phases.back(), OptimizerPhase::ChoosePhysicalForms);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
