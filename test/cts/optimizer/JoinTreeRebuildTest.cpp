#include "cts/optimizer/QueryGraph.hpp"
#include "QueryGraphTestSupport.hpp"
#include "cts/algebra/PlanJsonTestSupport.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace jointreerebuildtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A graph over test scans, built from a builder, and the plans over it
struct RebuildFixture {
    OptimizerOptions options;
    GraphRelations relations;
    QueryGraphBuilder builder{options};
    QueryGraph<BitSet64> graph;
    JoinOrderInput<BitSet64> input{nullptr};
    TestJoinTrees plans;

    explicit RebuildFixture(vector<double> rows) : relations(std::move(rows)) { relations.registerWith(builder); }

    /// Builds the graph from the builder
    void build() { graph.build(builder, input); }
    /// A plan entry of a relation with its estimate
    JoinTree* leaf(uint32_t relation) { return plans.addRelation(relation, input.cardinalities[relation]); }
    /// A join entry with a cardinality
    JoinTree* join(JoinTree* left, JoinTree* right, double cardinality = 1000) { return plans.addJoin(left, right, cardinality); }
    /// Rebuilds the plan, consuming the graph, and describes the tree
    string rebuild(JoinTree* plan) {
        tree = graph.buildJoinTree(*plan, false);
        return describeTree(tree.get());
    }
    /// The last rebuilt tree
    OperatorPtr tree;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(JoinTreeRebuild, EqualitiesImpliedBelowAreDropped) {
    // A.x = B.x, B.x = C.x, A.x = C.x over (A B) C: one of the top conjuncts is implied
    RebuildFixture f({100, 200, 300});
    auto& r = f.relations;
    f.builder.addJoinEdge(nodes({0}), nodes({1}), JoinType::Inner, equal(r.x(0), r.x(1)), nullptr, 100, 200, {});
    f.builder.addJoinEdge(nodes({1}), nodes({2}), JoinType::Inner, equal(r.x(1), r.x(2)), nullptr, 200, 300, {});
    f.builder.addJoinEdge(nodes({0}), nodes({2}), JoinType::Inner, equal(r.x(0), r.x(2)), nullptr, 100, 300, {});
    f.build();
    EXPECT_EQ(f.rebuild(f.join(f.join(f.leaf(0), f.leaf(1), 200), f.leaf(2), 300)), "inner(inner(t0, t1; x0 = x1), t2; x1 = x2)");
}
//---------------------------------------------------------------------------
TEST(JoinTreeRebuild, NullSafeEqualityIsImpliedOnlyByAStrictClass) {
    struct Case {
        const char* name;
        ComparisonMode first, second;
        const char* expected;
    };
    // Conjuncts are taken from the end of a conjunction: the second one is collected first
    const Case cases[] = {
        {"null-safe, then plain: both stay", ComparisonMode::Equal, ComparisonMode::Is, "inner(t0, t1; and(x0 is x1, x0 = x1))"},
        {"plain, then null-safe: the null-safe one goes", ComparisonMode::Is, ComparisonMode::Equal, "inner(t0, t1; x0 = x1)"},
        {"null-safe twice: the second goes", ComparisonMode::Is, ComparisonMode::Is, "inner(t0, t1; x0 is x1)"},
    };
    for (auto& c : cases) {
        RebuildFixture f({100, 100});
        auto& r = f.relations;
        f.builder.addJoinEdge(nodes({0}), nodes({1}), JoinType::Inner, allOf(expressionList(compareIUs(r.x(0), r.x(1), c.first), compareIUs(r.x(0), r.x(1), c.second))), nullptr, 100, 100, {});
        f.build();
        EXPECT_EQ(f.rebuild(f.join(f.leaf(0), f.leaf(1))), c.expected) << c.name;
    }
}
//---------------------------------------------------------------------------
TEST(JoinTreeRebuild, OuterJoinEqualitiesDoNotReachAbove) {
    RebuildFixture f({100, 200, 300});
    auto& r = f.relations;
    f.builder.addJoinEdge(nodes({0}), nodes({1}), JoinType::LeftOuter, equal(r.x(0), r.x(1)), nullptr, 100, 200, {});
    f.builder.addJoinEdge(nodes({0, 1}), nodes({2}), JoinType::Inner, allOf(expressionList(compareIUs(r.x(1), r.x(2)), compareIUs(r.x(0), r.x(2)))), nullptr, 100, 300, {});
    f.build();
    EXPECT_EQ(f.rebuild(f.join(f.join(f.leaf(0), f.leaf(1), 200), f.leaf(2), 300)), "inner(leftouter(t0, t1; x0 = x1), t2; and(x0 = x2, x1 = x2))");
}
//---------------------------------------------------------------------------
TEST(JoinTreeRebuild, PlansThatCannotBeRealisedFail) {
    struct Case {
        const char* name;
        JoinType splitType;
        bool magic;
        const char* expected;
    };
    const Case cases[] = {
        {"a left outer hyperedge split", JoinType::LeftOuter, false, "redundant non-inner join"},
        {"an inner hyperedge with a magic input split", JoinType::Inner, true, "redundant non-inner join"},
        {"an inner hyperedge split", JoinType::Inner, false, ""},
    };
    for (auto& c : cases) {
        RebuildFixture f({100, 200, 300});
        auto& r = f.relations;
        f.builder.addJoinEdge(nodes({0}), nodes({1, 2}), c.splitType, equal(r.x(0), r.x(1)), nullptr, 100, 200, c.magic ? OperatorPtr(new TestScan(9, 1)) : OperatorPtr());
        f.builder.addJoinEdge(nodes({1}), nodes({2}), JoinType::Inner, equal(r.y(1), r.y(2)), nullptr, 200, 300, {});
        f.build();
        auto plan = f.join(f.join(f.leaf(0), f.leaf(1)), f.leaf(2));
        EXPECT_EQ(errorOf([&] { f.rebuild(plan); }), c.expected) << c.name;
    }
    // Two non-inner edges or two markers at one join
    for (bool markers : {false, true}) {
        RebuildFixture f({100, 200});
        auto& r = f.relations;
        JoinType type = markers ? JoinType::LeftMark : JoinType::LeftOuter;
        auto marker = [&] { return markers ? make_unique<IU>(typeword::make(SqlTypeId::Bool), "m") : nullptr; };
        f.builder.addJoinEdge(nodes({0}), nodes({1}), type, equal(r.x(0), r.x(1)), marker(), 100, 200, OperatorPtr(new TestScan(8, 1)));
        f.builder.addJoinEdge(nodes({1}), nodes({0}), markers ? JoinType::Inner : JoinType::LeftAnti, equal(r.y(1), r.y(0)), marker(), 200, 100, OperatorPtr(new TestScan(9, 1)));
        f.build();
        EXPECT_EQ(errorOf([&] { f.rebuild(f.join(f.leaf(0), f.leaf(1))); }), "conflicting join types") << markers;
    }
}
//---------------------------------------------------------------------------
TEST(JoinTreeRebuild, ComparableInputsAreOrientedByJoinCountThenSize) {
    struct Case {
        const char* name;
        double leftRows, rightRows;
        bool heuristic, leftIsJoin;
        const char* expected;
    };
    // The plan joins relation 0 (or the join of 1 and 2, of leftRows) with relation 3 (rightRows)
    const Case cases[] = {
        {"a clearly larger left input goes right", 1000, 100, true, false, "inner(t3, t0; true)"},
        {"comparable, equal join counts: the smaller goes left", 105, 100, true, false, "inner(t3, t0; true)"},
        {"comparable: fewer joins go left", 100, 105, true, true, "inner(t3, inner(t1, t2; true); true)"},
        {"comparable, heuristic off: the smaller goes left", 100, 105, false, true, "inner(inner(t1, t2; true), t3; true)"},
        {"inputs of at most 10 rows are comparable: 5 and 9", 5, 9, true, true, "inner(t3, inner(t1, t2; true); true)"},
        {"a clearly smaller left input stays", 50, 100, true, true, "inner(inner(t1, t2; true), t3; true)"},
    };
    for (auto& c : cases) {
        QueryGraphSettingScope setting("heuristicjoinordering", c.heuristic ? "1" : "0");
        RebuildFixture f({c.leftRows, 1, 1, c.rightRows});
        f.build();
        JoinTree* left = c.leftIsJoin ? f.join(f.leaf(1), f.leaf(2), c.leftRows) : f.leaf(0);
        EXPECT_EQ(f.rebuild(f.join(left, f.leaf(3))), c.expected) << c.name;
    }
}
//---------------------------------------------------------------------------
TEST(JoinTreeRebuild, MarkerEdgeKeepsTheMarkJoinsOrientation) {
    RebuildFixture f({10, 1000});
    auto& r = f.relations;
    auto marker = make_unique<IU>(typeword::make(SqlTypeId::Bool), "m");
    IU* markerIU = marker.get();
    f.builder.addJoinEdge(nodes({0}), nodes({1}), JoinType::LeftMark, equal(r.x(0), r.x(1)), std::move(marker), 10, 1000, {});
    f.build();
    // Planned mirrored, with the large input left: still a left mark join of t0 and t1
    EXPECT_EQ(f.rebuild(f.join(f.leaf(1), f.leaf(0))), "leftmark(t0, t1; x0 = x1)");
    auto& join = static_cast<Join&>(*f.tree);
    EXPECT_EQ(join.getMarker(), markerIU);
    EXPECT_EQ(markerIU->producer, &join);
}
//---------------------------------------------------------------------------
TEST(JoinTreeRebuild, FiltersGoAsLowAsTheirSetsAllow) {
    struct Case {
        const char* name;
        JoinType type;
        const char* expected;
    };
    const Case cases[] = {
        {"inner join: the two-relation filter joins the condition", JoinType::Inner, "inner(select(t0; x0 < y0), t1; and(x0 = x1, y0 < y1))"},
        {"outer join: the two-relation filter stays above", JoinType::LeftOuter, "select(leftouter(select(t0; x0 < y0), t1; x0 = x1); y0 < y1)"},
    };
    for (auto& c : cases) {
        RebuildFixture f({100, 200});
        auto& r = f.relations;
        f.builder.addJoinEdge(nodes({0}), nodes({1}), c.type, equal(r.x(0), r.x(1)), nullptr, 100, 200, {});
        f.builder.addFilter(nodes({0}), equal(r.x(0), r.y(0), ComparisonMode::Less));
        f.builder.addFilter(nodes({0, 1}), equal(r.y(0), r.y(1), ComparisonMode::Less));
        f.build();
        EXPECT_EQ(f.rebuild(f.join(f.leaf(0), f.leaf(1))), c.expected) << c.name;
        EXPECT_FALSE(f.graph.relations[0]);
    }
}
//---------------------------------------------------------------------------
TEST(JoinTreeRebuild, CrossProductHasTheConstantTrue) {
    RebuildFixture f({10, 20});
    f.build();
    EXPECT_EQ(f.rebuild(f.join(f.leaf(0), f.leaf(1))), "inner(t0, t1; true)");
}
//---------------------------------------------------------------------------
TEST(JoinTreeRebuild, RebuiltTreeIsAPlanOfItsOwn) {
    // The whole plan JSON of a rebuilt outer join with a magic input and a
    // filter above; the join's estimate: x0 = x1 without statistics, 100
    // values on each side, 100 x 200 / 100
    RebuildFixture f({100, 200});
    auto& r = f.relations;
    f.builder.addJoinEdge(nodes({0}), nodes({1}), JoinType::LeftOuter, equal(r.x(0), r.x(1)), nullptr, 100, 200, OperatorPtr(new TestScan(5, 0, 7)));
    f.builder.addFilter(nodes({0, 1}), equal(r.y(0), r.y(1), ComparisonMode::Less));
    f.build();
    f.rebuild(f.join(f.leaf(0), f.leaf(1), 150));
    const string expected = R"({
 "operator":"select",
 "operatorId":1,
 "input":{
  "operator":"join",
  "cardinality":200,
  "operatorId":2,
  "left":{
   "operator":"tablescan",
   "cardinality":100,
   "operatorId":3,
   "columns":[{"iu":{"iu":"x0", "type":{"type":"Integer"}}}, {"iu":{"iu":"y0", "type":{"type":"Integer"}}}],
   "rows":100
  },
  "right":{
   "operator":"tablescan",
   "cardinality":200,
   "operatorId":4,
   "table":1,
   "columns":[{"iu":{"iu":"x1", "type":{"type":"Integer"}}}, {"iu":{"iu":"y1", "type":{"type":"Integer"}}}],
   "rows":200
  },
  "condition":{"expression":"compare", "left":{"expression":"iuref", "iu":"x0"}, "right":{"expression":"iuref", "iu":"x1"}, "direction":"=", "collate":""},
  "type":"leftouter",
  "method":"auto",
  "magic":{
   "operator":"tablescan",
   "cardinality":7,
   "operatorId":5,
   "table":5,
   "columns":[],
   "rows":7
  }
 },
 "condition":{"expression":"compare", "left":{"expression":"iuref", "iu":"y0"}, "right":{"expression":"iuref", "iu":"y1"}, "direction":"<", "collate":""}
})";
    EXPECT_EQ(writePlan(*f.tree), expected);
    TestScanScope scans;
    expectRoundTrip(*f.tree);
}
//---------------------------------------------------------------------------
TEST(JoinTreeRebuild, CopyModeLeavesTheGraphIntact) {
    ExactCountScope copying;
    RebuildFixture f({100, 200, 300});
    auto& r = f.relations;
    auto marker = make_unique<IU>(typeword::make(SqlTypeId::Bool), "m");
    IU* markerIU = marker.get();
    f.builder.addJoinEdge(nodes({0}), nodes({1}), JoinType::LeftMark, equal(r.x(0), r.x(1)), std::move(marker), 100, 200, {});
    markerIU->producer = f.builder.addMarkerPlaceholder(nodes({0, 1}));
    f.builder.addJoinEdge(nodes({0, 1}), nodes({2}), JoinType::Inner, allOf(expressionList(ref(markerIU), compareIUs(r.y(0), r.y(2)))), nullptr, 100, 300, {});
    f.builder.addFilter(nodes({2}), equal(r.x(2), r.y(2), ComparisonMode::Less));
    f.build();
    auto plan = f.join(f.join(f.leaf(0), f.leaf(1), 100), f.leaf(2), 300);

    OperatorPtr copy = f.graph.buildJoinTree(*plan, true);
    // The copy reads its own nameless IUs and a fresh marker
    EXPECT_EQ(describeTree(copy.get()), "inner(leftmark(t0, t1;  = ), select(t2;  < ); and( = , m))");
    auto& top = static_cast<Join&>(*copy);
    auto& mark = static_cast<Join&>(*top.getLeft());
    EXPECT_NE(mark.getMarker(), markerIU);
    auto& condition = static_cast<NaryExpression&>(*top.getCondition());
    EXPECT_EQ(static_cast<IURefExpression&>(*condition.getArguments()[1]).getIU(), mark.getMarker());
    for (auto& relation : f.graph.relations) EXPECT_TRUE(relation);
    for (auto& edge : f.graph.edges) EXPECT_TRUE(edge.predicate);
    EXPECT_TRUE(f.graph.edges[0].marker);
    EXPECT_TRUE(f.graph.filters[0].predicate);

    // The final rebuild still finds everything
    EXPECT_EQ(f.rebuild(plan), "inner(leftmark(t0, t1; x0 = x1), select(t2; x2 < y2); and(y0 = y2, m))");
}
//---------------------------------------------------------------------------
TEST(JoinTreeRebuild, KeyEqualitiesComeFirst) {
    // a0 is the key of the scanned table; the conjuncts are collected from the end of the conjunction
    ScannedTableScope table(5000);
    TableScan* scan = table.makeScan("0");
    IU* a0 = scan->getAttributes()[0].iu.get();
    IU* b0 = scan->getAttributes()[1].iu.get();
    auto* other = new TestScan(1, {{"x1", typeword::make(SqlTypeId::Integer)}, {"y1", typeword::make(SqlTypeId::Integer)}}, 20);
    QueryGraphBuilder builder(table.options);
    builder.addRelation(OperatorPtr(scan));
    builder.addRelation(OperatorPtr(other));
    builder.addJoinEdge(nodes({0}), nodes({1}), JoinType::Inner, allOf(expressionList(compareIUs(a0, other->column(0)), compareIUs(b0, other->column(1)), compareIUs(b0, other->column(0)))), nullptr, 5000, 20, {});
    QueryGraph<BitSet64> graph;
    JoinOrderInput<BitSet64> input(nullptr);
    graph.build(builder, input);
    TestJoinTrees plans;
    OperatorPtr tree = graph.buildJoinTree(*plans.addJoin(plans.addRelation(1, 20), plans.addRelation(0, 5000), 5000), false);
    ASSERT_EQ(tree->getKind(), OperatorKind::Join);
    EXPECT_EQ(describeExpression(static_cast<Join&>(*tree).getCondition()), "and(a0 = x1, b0 = y1, b0 = x1)");
    EXPECT_EQ(static_cast<Join&>(*tree).getLeft(), other);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
