#include "cts/optimizer/JoinOrdering.hpp"
#include "QueryGraphTestSupport.hpp"
#include "cts/algebra/PlanJsonTestSupport.hpp"
#include "cts/optimizer/ConflictNode.hpp"
#include "cts/optimizer/ConflictRules.hpp"
#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace joinorderingtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Every join type
vector<JoinType> everyJoinType() {
    vector<JoinType> result;
    for (unsigned code = 0; code < joinTypeCount; ++code) result.push_back(static_cast<JoinType>(code));
    return result;
}
//---------------------------------------------------------------------------
/// A text of an expression that does not change when symmetric operands or conjuncts are exchanged
string canonicalExpression(Expression* expression) {
    if (expression->getKind() == ExpressionKind::Compare) {
        auto* comparison = static_cast<ComparisonExpression*>(expression);
        string a = canonicalExpression(comparison->getLeft().get()), b = canonicalExpression(comparison->getRight().get());
        if (comparison->getMode() == ComparisonMode::Equal || comparison->getMode() == ComparisonMode::Is) {
            if (b < a) swap(a, b);
        }
        return a + " " + comparisonModeName(static_cast<uint32_t>(comparison->getMode())) + " " + b;
    }
    if (expression->getKind() == ExpressionKind::Nary && static_cast<NaryExpression*>(expression)->getOperation() == operation::And) {
        vector<string> parts;
        for (auto& argument : static_cast<NaryExpression*>(expression)->getArguments()) parts.push_back(canonicalExpression(argument.get()));
        sort(parts.begin(), parts.end());
        string result = "and(";
        for (size_t index = 0; index < parts.size(); ++index) result += (index ? ", " : "") + parts[index];
        return result + ")";
    }
    return describeExpression(expression);
}
/// A text of a tree that does not change when a join's inputs are exchanged with its type mirrored
string canonicalTree(Operator* op) {
    if (op->getKind() == OperatorKind::Select) {
        auto* select = static_cast<Select*>(op);
        return "select(" + canonicalTree(select->getInput(0)) + "; " + canonicalExpression(select->condition.get()) + ")";
    }
    if (op->getKind() != OperatorKind::Join) return describeTree(op);
    auto* join = static_cast<Join*>(op);
    JoinType type = join->getType();
    string left = canonicalTree(join->getLeft()), right = canonicalTree(join->getRight());
    string name = joinTypeName(static_cast<uint32_t>(type));
    if (name.starts_with("right") || ((type == JoinType::Inner || type == JoinType::FullOuter) && right < left)) {
        swap(left, right);
        name = joinTypeName(static_cast<uint32_t>(mirrorJoinType(type)));
    }
    string result = name + "(" + left + ", " + right + "; " + canonicalExpression(join->getCondition()) + ")";
    if (join->getMarker()) result += "[" + join->getMarker()->name + "]";
    if (join->getMagic()) result += "+magic";
    return result;
}
//---------------------------------------------------------------------------
/// A column the join passes on from the relation below its left (or else right) input
IU* passedColumn(Join* join, IU* leftColumn, IU* rightColumn) {
    return join->producesLeftIUs() ? leftColumn : rightColumn;
}
//---------------------------------------------------------------------------
/// A join tree as the reordering rules see it: relations, and joins with
/// their type, predicate text and referenced relations
struct RuleTree {
    /// The text of a relation, empty for a join
    string relation;
    /// The join's type
    JoinType type = JoinType::Inner;
    /// The canonical text of the predicate, with the marker's suffix
    string predicate, marker;
    /// The relations the predicate references
    set<string> refs;
    /// Does the predicate reject NULLs?
    bool nullRejecting = false;
    /// The inputs of a join
    shared_ptr<const RuleTree> left, right;
    /// The relations below
    set<string> relations;
};
using RuleTreePtr = shared_ptr<const RuleTree>;
//---------------------------------------------------------------------------
/// A join of the rule tree over new inputs
RuleTreePtr withInputs(const RuleTree& join, RuleTreePtr left, RuleTreePtr right, JoinType type) {
    auto result = make_shared<RuleTree>(join);
    result->type = type;
    result->relations = left->relations;
    result->relations.insert(right->relations.begin(), right->relations.end());
    result->left = std::move(left);
    result->right = std::move(right);
    return result;
}
/// Do the predicate's relations avoid those of the subtree?
bool avoids(const RuleTree& join, const RuleTree& subtree) {
    return none_of(join.refs.begin(), join.refs.end(), [&](const string& r) { return subtree.relations.count(r); });
}
/// The text of a rule tree in the form of canonicalTree
string canonicalRuleTree(const RuleTree& tree) {
    if (tree.left == nullptr) return tree.relation;
    string left = canonicalRuleTree(*tree.left), right = canonicalRuleTree(*tree.right);
    string name = joinTypeName(static_cast<uint32_t>(tree.type));
    if (name.starts_with("right") || ((tree.type == JoinType::Inner || tree.type == JoinType::FullOuter) && right < left)) {
        swap(left, right);
        name = joinTypeName(static_cast<uint32_t>(mirrorJoinType(tree.type)));
    }
    return name + "(" + left + ", " + right + "; " + tree.predicate + ")" + tree.marker;
}
/// The trees one rule application away: commutativity, associativity (both
/// ways), left and right asscom, at the root or below
void ruleNeighbours(const RuleTreePtr& tree, vector<RuleTreePtr>& out) {
    if (tree->left == nullptr) return;
    const RuleTree& n = *tree;
    out.push_back(withInputs(n, n.right, n.left, mirrorJoinType(n.type)));
    if (n.left->left) {
        // (X a Y) b Z
        const RuleTree& a = *n.left;
        bool both = a.nullRejecting && n.nullRejecting;
        if (avoids(n, *a.left) && ruleHolds(assocRules, a.type, n.type, both)) out.push_back(withInputs(a, a.left, withInputs(n, a.right, n.right, n.type), a.type));
        if (avoids(n, *a.right) && ruleHolds(leftAsscomRules, a.type, n.type, both)) out.push_back(withInputs(a, withInputs(n, a.left, n.right, n.type), a.right, a.type));
    }
    if (n.right->left) {
        // X a (Y b Z)
        const RuleTree& b = *n.right;
        bool both = b.nullRejecting && n.nullRejecting;
        if (avoids(n, *b.right) && ruleHolds(assocRules, n.type, b.type, both)) out.push_back(withInputs(b, withInputs(n, n.left, b.left, n.type), b.right, b.type));
        if (avoids(n, *b.left) && ruleHolds(rightAsscomRules, n.type, b.type, both)) out.push_back(withInputs(b, b.left, withInputs(n, n.left, b.right, n.type), b.type));
    }
    vector<RuleTreePtr> below;
    ruleNeighbours(n.left, below);
    for (auto& left : below) out.push_back(withInputs(n, left, n.right, n.type));
    below.clear();
    ruleNeighbours(n.right, below);
    for (auto& right : below) out.push_back(withInputs(n, n.left, right, n.type));
}
/// The canonical texts of every tree the rules reach from tree
set<string> equivalentTrees(const RuleTreePtr& tree) {
    set<string> seen{canonicalRuleTree(*tree)};
    deque<RuleTreePtr> pending{tree};
    while (!pending.empty()) {
        RuleTreePtr next = pending.front();
        pending.pop_front();
        vector<RuleTreePtr> neighbours;
        ruleNeighbours(next, neighbours);
        for (auto& neighbour : neighbours)
            if (seen.insert(canonicalRuleTree(*neighbour)).second) pending.push_back(neighbour);
    }
    return seen;
}
//---------------------------------------------------------------------------
/// A random join tree over the given scans with its rule tree: random
/// shapes, types and sides; each predicate compares a column passed by the
/// left input with one passed by the right, with "=" (null-rejecting) or "is"
struct RandomJoinTree {
    /// The operator tree
    Operator* op;
    /// The rule tree
    RuleTreePtr rules;
    /// The relations whose columns the tree passes on
    vector<uint32_t> passed;
};
RandomJoinTree randomJoinTree(GraphRelations& r, uint32_t begin, uint32_t end, mt19937& random) {
    if (end - begin == 1) {
        auto leaf = make_shared<RuleTree>();
        leaf->relation = describeTree(r.scans[begin]);
        leaf->relations = {leaf->relation};
        return {r.scans[begin], leaf, {begin}};
    }
    uint32_t middle = begin + 1 + random() % (end - begin - 1);
    RandomJoinTree left = randomJoinTree(r, begin, middle, random), right = randomJoinTree(r, middle, end, random);
    if (random() % 2) swap(left, right);
    auto type = static_cast<JoinType>(random() % joinTypeCount);
    uint32_t a = left.passed[random() % left.passed.size()], b = right.passed[random() % right.passed.size()];
    IU* leftColumn = (random() % 2) ? r.x(a) : r.y(a);
    IU* rightColumn = (random() % 2) ? r.x(b) : r.y(b);
    Join* join = makeJoin(left.op, right.op, compareIUs(leftColumn, rightColumn, (random() % 4) ? ComparisonMode::Equal : ComparisonMode::Is), type);
    auto rules = make_shared<RuleTree>();
    rules->predicate = canonicalExpression(join->getCondition());
    if (join->getMarker()) rules->marker = "[" + join->getMarker()->name + "]";
    rules->refs = {describeTree(r.scans[a]), describeTree(r.scans[b])};
    rules->nullRejecting = join->getCondition()->isStrict();
    RandomJoinTree result{join, withInputs(*rules, left.rules, right.rules, type), {}};
    if (join->producesLeftIUs()) result.passed = left.passed;
    if (join->producesRightIUs()) result.passed.insert(result.passed.end(), right.passed.begin(), right.passed.end());
    return result;
}
//---------------------------------------------------------------------------
/// Reorders root through its query graph with the stand-in enumeration, which
/// follows the hyperedges greedily; the canonical text before and after
pair<string, string> reorder(OperatorPtr& root, uint32_t minimum = 0) {
    string before = canonicalTree(root.get());
    OptimizerOptions options;
    Operator* parent = root->getParent();
    QueryGraphBuilder builder(options);
    collectJoinGraph(builder, root, false);
    root.assign(parent, optimizeQueryGraph(builder, minimum).release());
    return {before, canonicalTree(root.get())};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
/// The edges and filters that collectJoinGraph leaves in a builder, as texts
struct CollectedGraph {
    OptimizerOptions options;
    QueryGraphBuilder builder{options};
    vector<string> edges, filters;

    /// Collects the tree
    explicit CollectedGraph(OperatorPtr root) {
        collectJoinGraph(builder, root, false);
        auto setText = [](const IndexSet& set) {
            string result = "{";
            for (uint32_t member : set) result += (result.size() > 1 ? "," : "") + to_string(member);
            return result + "}";
        };
        for (auto& [key, edge] : builder.edges) edges.push_back(setText(key.first) + "-" + setText(key.second) + " " + joinTypeName(static_cast<uint32_t>(edge.type)) + " " + describeExpression(edge.predicate.get()) + (edge.magic ? " +magic" : ""));
        for (auto& [set, predicate] : builder.filters) filters.push_back(setText(set) + " " + describeExpression(predicate.get()));
    }
};
//---------------------------------------------------------------------------
TEST(JoinOrdering, CollectedEdgesCoverTheirEligibleRelations) {
    using enum JoinType;
    struct Case {
        const char* name;
        function<Operator*(GraphRelations&)> tree;
        vector<string> edges;
    };
    auto inner01 = [](GraphRelations& r) { return makeJoin(r.scans[0], r.scans[1], compareIUs(r.x(0), r.x(1)), Inner); };
    const Case cases[] = {
        {"one edge per two-sided conjunct, the one-sided ones with the first",
         [&](GraphRelations& r) { return makeJoin(inner01(r), r.scans[2], makeAll(expressionList(compareIUs(r.y(0), r.y(2)), compareIUs(r.x(2), r.y(2), ComparisonMode::Less), compareIUs(r.y(1), r.y(2)))), Inner); },
         {"{0}-{1} inner x0 = x1", "{0}-{2} inner and(x2 < y2, y0 = y2)", "{1}-{2} inner y1 = y2"}},
        {"no two-sided conjunct: one edge of the whole conjunction",
         [&](GraphRelations& r) {
             // The third relation takes no part
             delete r.scans[2];
             return makeJoin(r.scans[0], r.scans[1], makeAll(expressionList(compareIUs(r.x(0), r.y(0)), compareIUs(r.x(1), r.y(1)))), Inner);
         },
         {"{0}-{1} inner and(x0 = y0, x1 = y1)"}},
        {"an empty side takes the input's first relation",
         [&](GraphRelations& r) { return makeJoin(inner01(r), r.scans[2], compareIUs(r.x(2), r.y(2)), LeftOuter); },
         {"{0}-{1} inner x0 = x1", "{0}-{2} leftouter x2 = y2"}},
        {"(0 leftouter 1) inner 2 on 1: 0 joins the left side",
         [&](GraphRelations& r) { return makeJoin(makeJoin(r.scans[0], r.scans[1], compareIUs(r.x(0), r.x(1)), LeftOuter), r.scans[2], compareIUs(r.y(1), r.y(2)), Inner); },
         {"{0,1}-{2} inner y1 = y2", "{0}-{1} leftouter x0 = x1"}},
        {"(0 leftouter 1) inner 2, conjuncts on 0 and on 1",
         [&](GraphRelations& r) { return makeJoin(makeJoin(r.scans[0], r.scans[1], compareIUs(r.x(0), r.x(1)), LeftOuter), r.scans[2], makeAll(expressionList(compareIUs(r.y(0), r.y(2)), compareIUs(r.y(1), r.x(2)))), Inner); },
         {"{0,1}-{2} inner y1 = x2", "{0}-{1} leftouter x0 = x1", "{0}-{2} inner y0 = y2"}},
        {"a marker counts the mark join's relations",
         [&](GraphRelations& r) {
             Join* mark = makeJoin(r.scans[0], r.scans[1], compareIUs(r.x(0), r.x(1)), LeftMark);
             IU* marker = mark->getMarker();
             return makeJoin(mark, r.scans[2], makeAll(expressionList(compareIUs(r.y(0), r.y(2)), ref(marker))), Inner);
         },
         {"{0,1}-{2} inner and(marker, y0 = y2)", "{0}-{1} leftmark x0 = x1"}},
        {"a magic input: the sides are the whole inputs",
         [&](GraphRelations& r) {
             Join* join = makeJoin(inner01(r), r.scans[2], compareIUs(r.y(1), r.y(2)), Inner);
             join->getMagicSlot().link(join, new TestScan(9, 1));
             return join;
         },
         {"{0,1}-{2} inner y1 = y2 +magic", "{0}-{1} inner x0 = x1"}},
    };
    for (auto& c : cases) {
        GraphRelations r({10, 20, 30});
        CollectedGraph graph(OperatorPtr(c.tree(r)));
        sort(graph.edges.begin(), graph.edges.end());
        EXPECT_EQ(graph.edges, c.edges) << c.name;
        EXPECT_EQ(graph.builder.hasMagicJoin, any_of(c.edges.begin(), c.edges.end(), [](const string& edge) { return edge.ends_with("+magic"); })) << c.name;
    }
}
//---------------------------------------------------------------------------
TEST(JoinOrdering, CollectedFiltersAndRelations) {
    // select(select(0 leftouter 1; y1 < y0); x0 < y0) inner (2 with fixed sides 3)
    GraphRelations r({10, 20, 30, 40});
    Join* outer = makeJoin(r.scans[0], r.scans[1], compareIUs(r.x(0), r.x(1)), JoinType::LeftOuter);
    auto* onBoth = new Select(OperatorPtr(outer), compareIUs(r.y(1), r.y(0), ComparisonMode::Less));
    auto* onLeft = new Select(OperatorPtr(onBoth), compareIUs(r.x(0), r.y(0), ComparisonMode::Less));
    Join* fixed = makeJoin(r.scans[2], r.scans[3], compareIUs(r.x(2), r.x(3)), JoinType::Inner, true);
    CollectedGraph graph(OperatorPtr(makeJoin(onLeft, fixed, compareIUs(r.y(0), r.x(2)), JoinType::Inner)));
    EXPECT_EQ(graph.edges, (vector<string>{"{0}-{1} leftouter x0 = x1", "{0}-{2} inner y0 = x2"}));
    sort(graph.filters.begin(), graph.filters.end());
    // The filter on the null-supplied side stays above the outer join; the one on 0 alone may go below it
    EXPECT_EQ(graph.filters, (vector<string>{"{0,1} y1 < y0", "{0} x0 < y0"}));
    ASSERT_EQ(graph.builder.relations.size(), 3u) << "the join with fixed sides is one relation";
    EXPECT_EQ(graph.builder.relations[2].get(), fixed);
}
//---------------------------------------------------------------------------
TEST(JoinOrdering, OrderJoinsKeepsTheOrderInEveryWidth) {
    // select(leftouter(inner(t0, t1), leftsemi(t2, t3)); y0 < y1): the join
    // tree under the select is taken apart and rebuilt in its own order
    for (uint32_t minimum : {0u, 64u, 65u, 128u, 129u, 1024u, 1025u}) {
        GraphRelations r({10, 2000, 30, 400});
        Join* left = makeJoin(r.scans[0], r.scans[1], compareIUs(r.x(0), r.x(1)), JoinType::Inner);
        Join* right = makeJoin(r.scans[2], r.scans[3], compareIUs(r.x(2), r.x(3)), JoinType::LeftSemi);
        Join* top = makeJoin(left, right, makeAll(expressionList(compareIUs(r.y(0), r.y(2)), compareIUs(r.y(1), r.x(2), ComparisonMode::Less))), JoinType::LeftOuter);
        OperatorPtr root(new Select(OperatorPtr(top), compareIUs(r.y(0), r.y(1), ComparisonMode::Less)));
        OperatorPtr& slot = *root->getInputSlot(0);
        string before = canonicalTree(slot.get());
        OptimizerOptions options;
        orderJoins(options, slot, minimum);
        EXPECT_EQ(canonicalTree(slot.get()), before) << minimum;
        EXPECT_EQ(slot->getParent(), root.get()) << minimum;
        EXPECT_GE(slot->getCardinality(), 0) << minimum;
        // t2 inner (t0 inner t1) on y0 = y2, which the graph lets start with t0 and t2
        GraphRelations s({10, 20, 30});
        OperatorPtr inner(makeJoin(s.scans[2], makeJoin(s.scans[0], s.scans[1], compareIUs(s.x(0), s.x(1)), JoinType::Inner), compareIUs(s.y(0), s.y(2)), JoinType::Inner));
        before = canonicalTree(inner.get());
        orderJoins(options, inner, minimum);
        EXPECT_EQ(canonicalTree(inner.get()), before) << minimum;
    }
}
//---------------------------------------------------------------------------
TEST(JoinOrdering, SingleJoinsOfEveryTypeSurviveTheGraph) {
    for (JoinType type : everyJoinType()) {
        GraphRelations r({100, 200});
        Join* join = makeJoin(r.scans[0], r.scans[1], compareIUs(r.x(0), r.x(1)), type);
        IU* marker = join->getMarker();
        OperatorPtr root(join);
        // A mark join's marker is read by a select above
        if (marker) root = OperatorPtr(new Select(std::move(root), ref(marker)));
        auto [before, after] = reorder(root);
        EXPECT_EQ(after, before) << joinTypeName(static_cast<uint32_t>(type));
        if (marker) {
            Join* rebuilt = static_cast<Join*>(root->getInput(0));
            EXPECT_EQ(rebuilt->getMarker(), marker);
            EXPECT_EQ(marker->producer, rebuilt);
        }
    }
}
//---------------------------------------------------------------------------
TEST(JoinOrdering, NestedJoinsOfEveryTypeSurviveTheGraph) {
    // (t0 T1 t1) T2 t2 and t2 T2 (t0 T1 t1), the upper condition over a column the lower join passes on
    const JoinType upperTypes[] = {JoinType::Inner, JoinType::LeftOuter, JoinType::RightOuter, JoinType::FullOuter, JoinType::LeftSemi, JoinType::RightAnti, JoinType::LeftMark, JoinType::RightSingle, JoinType::LeftSingleInner};
    for (JoinType lowerType : everyJoinType()) {
        for (JoinType upperType : upperTypes) {
            for (bool lowerOnLeft : {true, false}) {
                GraphRelations r({100, 200, 400});
                Join* lower = makeJoin(r.scans[0], r.scans[1], compareIUs(r.x(0), r.x(1)), lowerType);
                unique_ptr<Expression> condition = compareIUs(passedColumn(lower, r.y(0), r.y(1)), r.y(2));
                if (IU* marker = lower->getMarker()) condition = makeAll(expressionList(std::move(condition), ref(marker)));
                OperatorPtr root(lowerOnLeft ? makeJoin(lower, r.scans[2], std::move(condition), upperType) : makeJoin(r.scans[2], lower, std::move(condition), upperType));
                string name = string(joinTypeName(static_cast<uint32_t>(lowerType))) + " below " + joinTypeName(static_cast<uint32_t>(upperType)) + (lowerOnLeft ? " left" : " right");
                // Each join keeps its predicate and type; the order may change where the rules allow
                auto leaf = [&](uint32_t i) {
                    auto result = make_shared<RuleTree>();
                    result->relation = "t" + to_string(i);
                    result->relations = {result->relation};
                    return result;
                };
                RuleTree lowerRules, upperRules;
                lowerRules.predicate = "x0 = x1";
                upperRules.predicate = canonicalExpression(static_cast<Join*>(root.get())->getCondition());
                upperRules.refs = {lower->producesLeftIUs() ? "t0" : "t1", "t2"};
                lowerRules.refs = {"t0", "t1"};
                lowerRules.nullRejecting = upperRules.nullRejecting = true;
                if (IU* marker = lower->getMarker()) {
                    lowerRules.marker = "[" + marker->name + "]";
                    upperRules.refs = {"t0", "t1", "t2"};
                }
                if (IU* marker = static_cast<Join*>(root.get())->getMarker()) upperRules.marker = "[" + marker->name + "]";
                RuleTreePtr lowerTree = withInputs(lowerRules, leaf(0), leaf(1), lowerType);
                RuleTreePtr original = lowerOnLeft ? withInputs(upperRules, lowerTree, leaf(2), upperType) : withInputs(upperRules, leaf(2), lowerTree, upperType);
                pair<string, string> texts;
                EXPECT_EQ(errorOf([&] { texts = reorder(root); }), "") << name;
                ASSERT_EQ(canonicalRuleTree(*original), texts.first) << name;
                EXPECT_TRUE(equivalentTrees(original).count(texts.second)) << name << ": " << texts.second;
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST(JoinOrdering, RandomTreesAreReorderedOnlyAsTheRulesAllow) {
    // Trees of 3 to 6 relations with joins of every type: the reordered tree
    // must be reachable from the given one by commutativity, associativity
    // and the asscom properties where the rule tables allow them
    mt19937 random(20611);
    unsigned changed = 0;
    for (unsigned round = 0; round < 300; ++round) {
        auto count = static_cast<uint32_t>(3 + round % 4);
        GraphRelations r(vector<double>(count, 100));
        for (uint32_t i = 0; i < count; ++i) r.scans[i]->rows = 10 + random() % 1000;
        RandomJoinTree tree = randomJoinTree(r, 0, count, random);
        OperatorPtr root(tree.op);
        pair<string, string> texts;
        string error = errorOf([&] { texts = reorder(root); });
        EXPECT_EQ(error, "") << round;
        if (!error.empty()) continue;
        ASSERT_EQ(canonicalRuleTree(*tree.rules), texts.first) << round;
        EXPECT_TRUE(equivalentTrees(tree.rules).count(texts.second)) << round << ": " << texts.first << " became " << texts.second;
        changed += texts.second != texts.first;
    }
    EXPECT_GT(changed, 30u) << "the trees are reordered";
}
//---------------------------------------------------------------------------
TEST(JoinOrdering, SelectsAndMagicInputsBetweenJoins) {
    struct Case {
        const char* name;
        JoinType lowerType;
        bool magic;
        const char* expected;
    };
    // (t0 lower t1) filtered by y0 < y1 where the lower type passes both, then joined with t2
    const Case cases[] = {
        {"a select over an inner join joins its condition", JoinType::Inner, false, "inner(inner(t0, t1; and(x0 = x1, y0 < y1)), t2; x0 = x2)"},
        {"a select over an outer join stays above it", JoinType::LeftOuter, false, "inner(select(leftouter(t0, t1; x0 = x1); y0 < y1), t2; x0 = x2)"},
        {"a magic input stays with its join", JoinType::Inner, true, "inner(inner(t0, t1; and(x0 = x1, y0 < y1))+magic, t2; x0 = x2)"},
    };
    for (auto& c : cases) {
        GraphRelations r({100, 200, 400});
        Join* lower = makeJoin(r.scans[0], r.scans[1], compareIUs(r.x(0), r.x(1)), c.lowerType);
        if (c.magic) lower->getMagicSlot().link(lower, new TestScan(9, 1));
        auto* select = new Select(OperatorPtr(lower), compareIUs(r.y(0), r.y(1), ComparisonMode::Less));
        OperatorPtr root(makeJoin(select, r.scans[2], compareIUs(r.x(0), r.x(2)), JoinType::Inner));
        EXPECT_EQ(reorder(root).second, c.expected) << c.name;
    }
}
//---------------------------------------------------------------------------
TEST(JoinOrdering, WideJoinTreesUseWiderNodeSets) {
    // One word up to 64 relations, two up to 128, a word array up to 1024, a
    // number list beyond: every width orders a chain with outer joins alike
    auto orderChain = [](uint32_t relations, uint32_t minimum) {
        GraphRelations r(vector<double>(relations, 100));
        OperatorPtr root(r.scans[0]);
        for (uint32_t index = 1; index < relations; ++index) root = OperatorPtr(makeJoin(root.release(), r.scans[index], compareIUs(r.x(index - 1), r.x(index)), (index % 7 == 3) ? JoinType::LeftOuter : JoinType::Inner));
        return reorder(root, minimum).second;
    };
    for (uint32_t relations : {3u, 64u, 65u, 128u, 130u}) {
        string natural = orderChain(relations, 0);
        for (uint32_t minimum : {65u, 129u, 1024u, 1025u}) EXPECT_EQ(orderChain(relations, minimum), natural) << relations << " " << minimum;
    }
}
//---------------------------------------------------------------------------
TEST(JoinOrdering, GoldenJoinPlansSurviveTheGraph) {
    // The plans of one join of every type, as plan JSON holds them, below their consumer
    filesystem::path directory(TALVO_PLAN_GOLDEN_DIR);
    unsigned plans = 0;
    for (JoinType type : everyJoinType()) {
        string name = joinTypeName(static_cast<uint32_t>(type));
        ifstream in(directory / ("join_" + name + ".json"));
        ASSERT_TRUE(in) << name;
        stringstream text;
        text << in.rdbuf();
        OperatorPtr root = readPlanText(text.str());
        OperatorPtr& slot = *root->getInputSlot(0);
        ASSERT_EQ(slot->getKind(), OperatorKind::Join) << name;
        // Name every column by its id, so that the texts tell them apart
        vector<Operator*> pending{slot.get()};
        while (!pending.empty()) {
            Operator* op = pending.back();
            pending.pop_back();
            vector<unique_ptr<IU>*> ius;
            op->collectProducedIUs(ius, false);
            for (auto* iu : ius) (*iu)->name = "u" + to_string((*iu)->id);
            for (unsigned index = 0; op->getInputSlot(index); ++index)
                if (Operator* input = op->getInput(index)) pending.push_back(input);
        }
        pair<string, string> texts;
        EXPECT_EQ(errorOf([&] { texts = reorder(slot); }), "") << name;
        EXPECT_EQ(texts.second, texts.first) << name;
        EXPECT_EQ(slot->getParent(), root.get()) << name;
        expectRoundTrip(*root);
        ++plans;
    }
    EXPECT_EQ(plans, joinTypeCount);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
