/*
 * Feeds relations, join edges and filters into a QueryGraphBuilder and inspects its edges and
 * filters maps directly. The edge tests cover when two edges share a key, how their types,
 * predicates and cardinalities combine, which combinations are refused, and the order of the map.
 * The later tests cover filters, the mapping from an expression to the relations it reads, and the
 * selectivity of an edge. Relations have to be registered before edges or filters can name them,
 * and they are numbered from 0 in order of registration.
 */
#include "cts/optimizer/QueryGraphBuilder.hpp"
#include "QueryGraphTestSupport.hpp"
#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/joins/JoinCondition.hpp"
#include "cts/algebra/estimation/JoinSelectivityEstimation.hpp"
#include "cts/algebra/PlanJsonTestSupport.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace querygraphbuildertest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The keys of the builder's edges in map order, as "{0}|{1,2}"
vector<string> edgeKeys(QueryGraphBuilder& builder) {
    auto text = [](const IndexSet& set) {
        string result = "{";
        for (uint32_t node : set) result += (result.size() > 1 ? "," : "") + to_string(node);
        return result + "}";
    };
    vector<string> result;
    for (auto& [key, data] : builder.edges) result.push_back(text(key.first) + "|" + text(key.second));
    return result;
}
//---------------------------------------------------------------------------
/// A builder over three relations
struct BuilderFixture {
    // Members are initialised in declaration order, so the options must stay ahead of the builder
    // that is constructed from them.
    OptimizerOptions options;
    GraphRelations relations{{100, 200, 300}};
    QueryGraphBuilder builder{options};

    BuilderFixture() { relations.registerWith(builder); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(QueryGraphBuilder, MirroredKeyMergesWithMirroredTypeAndCardinalities) {
    // The second edge arrives as {1}|{0} and is folded into {0}|{1}, so what it says about left
    // and right has to be swapped first.
    BuilderFixture f;
    f.builder.addJoinEdge(nodes({0}), nodes({1}), JoinType::Inner, equal(f.relations.x(0), f.relations.x(1)), nullptr, 10, 20, {});
    f.builder.addJoinEdge(nodes({1}), nodes({0}), JoinType::LeftSemi, equal(f.relations.y(1), f.relations.y(0)), nullptr, 30, 5, {});
    ASSERT_EQ(edgeKeys(f.builder), vector<string>{"{0}|{1}"});
    auto& edge = f.builder.edges.begin()->second;
    // LeftSemi seen from the other side is RightSemi, and it prevails over the Inner of the first
    // edge.
    EXPECT_EQ(edge.type, JoinType::RightSemi);
    // The conjuncts stay in order of arrival, and the operands of the mirrored one are not
    // swapped.
    EXPECT_EQ(describeExpression(edge.predicate.get()), "and(x0 = x1, y1 = y0)");
    // Mirrored, the second edge brings 5 on the left and 30 on the right. Against 10 and 20, the
    // larger number wins on each side, giving 10 and 30.
    EXPECT_EQ(edge.leftCardinality, 10);
    EXPECT_EQ(edge.rightCardinality, 30);
    // The conjunction is the root of its expression tree, held by the edge alone.
    EXPECT_TRUE(edge.predicate->getParent().isNull());
}
//---------------------------------------------------------------------------
TEST(QueryGraphBuilder, ConflictsAreInternalErrors) {
    struct Case {
        const char* name;
        JoinType firstType, secondType;
        bool firstMarker, secondMarker, firstMagic, secondMagic;
        bool mirrored;
    };
    // In the first case RightOuter under the mirrored key amounts to LeftOuter, so even two outer
    // edges of the same type are refused.
    const Case cases[] = {
        {"two outer types, mirrored key", JoinType::LeftOuter, JoinType::RightOuter, false, false, false, false, true},
        {"two outer types, same key", JoinType::LeftOuter, JoinType::LeftAnti, false, false, false, false, false},
        {"two markers", JoinType::Inner, JoinType::Inner, true, true, false, false, false},
        {"an edge without magic meets one with magic", JoinType::Inner, JoinType::Inner, false, false, true, false, false},
        // Never dropped silently: a magic input for a key already present
        {"an edge with magic meets one without", JoinType::Inner, JoinType::Inner, false, false, false, true, false},
        {"two magic inputs", JoinType::Inner, JoinType::Inner, false, false, true, true, false},
    };
    for (auto& c : cases) {
        // Each case needs a fresh builder, or the edge of the case before would already occupy the
        // key.
        BuilderFixture f;
        auto marker = [](bool wanted) { return wanted ? make_unique<IU>(typeword::make(SqlTypeId::Bool), "m") : nullptr; };
        OperatorPtr magic(c.firstMagic ? new TestScan(9, 1) : nullptr);
        // The builder has no edges yet, so the first one is accepted whatever it carries; only the
        // second can conflict.
        f.builder.addJoinEdge(nodes({0}), nodes({1}), c.firstType, equal(f.relations.x(0), f.relations.x(1)), marker(c.firstMarker), 1, 1, std::move(magic));
        IndexSet left = c.mirrored ? nodes({1}) : nodes({0}), right = c.mirrored ? nodes({0}) : nodes({1});
        EXPECT_EQ(errorOf([&] { f.builder.addJoinEdge(left, right, c.secondType, equal(f.relations.y(0), f.relations.y(1)), marker(c.secondMarker), 1, 1, OperatorPtr(c.secondMagic ? new TestScan(8, 1) : nullptr)); }), "conflicting join types") << c.name;
    }
}
//---------------------------------------------------------------------------
TEST(QueryGraphBuilder, MagicInputKeepsMirroredKeysApart) {
    // Without the magic input these two keys would merge. With it the second edge keeps its own
    // direction and its own entry.
    BuilderFixture f;
    f.builder.addJoinEdge(nodes({0}), nodes({1}), JoinType::Inner, equal(f.relations.x(0), f.relations.x(1)), nullptr, 1, 1, {});
    f.builder.addJoinEdge(nodes({1}), nodes({0}), JoinType::Inner, equal(f.relations.y(1), f.relations.y(0)), nullptr, 1, 1, OperatorPtr(new TestScan(9, 1)));
    EXPECT_EQ(edgeKeys(f.builder), (vector<string>{"{0}|{1}", "{1}|{0}"}));
    // {0}|{1} sorts first, so the edge without magic is the one at the beginning.
    EXPECT_FALSE(f.builder.edges.begin()->second.magic);
    EXPECT_TRUE(next(f.builder.edges.begin())->second.magic);
}
//---------------------------------------------------------------------------
TEST(QueryGraphBuilder, EdgesAreOrderedByTheirSetsAsSequences) {
    // Sets compare node by node, the left set before the right. {0,1} thus precedes {1}, although
    // as a bit pattern it is the larger, 3 against 2.
    OptimizerOptions options;
    GraphRelations relations{{1, 1, 1, 1}};
    QueryGraphBuilder builder(options);
    relations.registerWith(builder);
    // Added out of order, so that insertion order can't pass for map order. No key mirrors
    // another, so all six stay separate.
    const vector<pair<IndexSet, IndexSet>> added = {{nodes({1}), nodes({2})}, {nodes({0}), nodes({1, 2})}, {nodes({0, 1}), nodes({2})}, {nodes({0}), nodes({1})}, {nodes({2}), nodes({3})}, {nodes({0}), nodes({3})}};
    for (auto& [left, right] : added) builder.addJoinEdge(left, right, JoinType::Inner, own(makeBoolConstant(true)), nullptr, 1, 1, {});
    EXPECT_EQ(edgeKeys(builder), (vector<string>{"{0}|{1}", "{0}|{1,2}", "{0}|{3}", "{0,1}|{2}", "{1}|{2}", "{2}|{3}"}));
}
//---------------------------------------------------------------------------
TEST(QueryGraphBuilder, FiltersOfOneSetAreConjoined) {
    BuilderFixture f;
    f.builder.addFilter(nodes({0, 1}), equal(f.relations.x(0), f.relations.y(1)));
    f.builder.addFilter(nodes({2}), equal(f.relations.x(2), f.relations.y(2)));
    // Has the same set as the first filter, with another set added in between: the match is by
    // set, not by neighbourhood.
    f.builder.addFilter(nodes({0, 1}), equal(f.relations.y(0), f.relations.x(1), ComparisonMode::Less));
    ASSERT_EQ(f.builder.filters.size(), 2u);
    EXPECT_EQ(describeExpression(f.builder.filters.at(nodes({0, 1})).get()), "and(x0 = y1, y0 < x1)");
    EXPECT_EQ(describeExpression(f.builder.filters.at(nodes({2})).get()), "x2 = y2");
}
//---------------------------------------------------------------------------
TEST(QueryGraphBuilder, RelationsOfFollowProducersAndMarkerPlaceholders) {
    BuilderFixture f;
    // A relation that is a join tree of its own resolves through its root
    auto* inner = new TestScan(7, {{"z", typeword::make(SqlTypeId::Integer)}});
    // The pointer stays usable after the scan moves into the builder, since the builder keeps the
    // tree alive.
    IU* z = inner->column(0);
    // The fixture took nodes 0 to 2, so this relation becomes node 3. The column z is produced
    // below its root, by the scan.
    f.builder.addRelation(OperatorPtr(new Select(OperatorPtr(inner), compareIUs(z, z))));
    IU marker(typeword::make(SqlTypeId::Bool), "m");
    // No relation produces the marker. The placeholder stands in as its producer and carries the
    // nodes that a reference to the marker resolves to.
    marker.producer = f.builder.addMarkerPlaceholder(nodes({0, 2}));

    struct Case {
        const char* name;
        unique_ptr<Expression> expression;
        IndexSet expected;
    };
    Case cases[] = {
        {"one column", ref(f.relations.x(1)), nodes({1})},
        {"two relations", compareIUs(f.relations.x(2), f.relations.y(0)), nodes({0, 2})},
        {"below a select", ref(z), nodes({3})},
        {"a marker", ref(&marker), nodes({0, 2})},
        {"a constant", makeBoolConstant(true), nodes({})},
    };
    for (auto& c : cases) EXPECT_EQ(relationsOf(f.builder, *c.expression), c.expected) << c.name;
}
//---------------------------------------------------------------------------
TEST(QueryGraphBuilder, EdgeSelectivityTakesEqualitiesAcrossTheSidesAsKeys) {
    BuilderFixture f;
    auto& r = f.relations;
    auto constant = [] { return make_unique<ConstExpression>(Value::makeInt32(typeword::make(SqlTypeId::Integer), 1)); };
    struct Case {
        const char* name;
        ExpressionPtr predicate;
        // How many conjuncts the split by hand may take as keys; the others become residuals.
        unsigned keys;
        // Set when the comparison names the right side's column first.
        bool mirroredKey;
    };
    // An equality is a key only if one operand reads just the left side and the other just the
    // right. x0 + x1 reads both and a constant reads neither, so those two cases expect no key.
    Case cases[] = {
        {"an equality and a range", allOf(expressionList(compareIUs(r.x(0), r.x(1)), compareIUs(r.y(0), r.y(1), ComparisonMode::Less))), 1, false},
        {"operands the other way round", equal(r.x(1), r.x(0), ComparisonMode::Is), 1, true},
        {"both sides on one operand", own(make_unique<ComparisonExpression>(make_unique<BinaryExpression>(operation::Add, ref(r.x(0)), ref(r.x(1))), ref(r.y(1)), ComparisonMode::Equal)), 0, false},
        {"a constant operand", own(make_unique<ComparisonExpression>(ref(r.x(0)), constant(), ComparisonMode::Equal)), 0, false},
    };
    for (auto& c : cases) {
        // The edge is filled directly instead of through addJoinEdge, so no merging is involved.
        QueryGraphEdgeData edge;
        edge.predicate = std::move(c.predicate);
        edge.leftCardinality = 100;
        edge.rightCardinality = 200;
        QueryGraphEdgeKey key{nodes({0}), nodes({1})};
        JoinSelectivity selectivity = edgeSelectivity(f.builder, key, edge);

        // The same split by hand
        JoinKeys expected;
        Expression* predicate = edge.predicate.get();
        vector<Expression*> conjuncts;
        // A conjunction is taken apart into its arguments; a lone comparison is its own single
        // conjunct.
        if (predicate->getKind() == ExpressionKind::Nary)
            for (auto& argument : static_cast<NaryExpression*>(predicate)->getArguments()) conjuncts.push_back(argument.get());
        else
            conjuncts.push_back(predicate);
        for (Expression* conjunct : conjuncts) {
            // The cast holds because each conjunct in the cases above is a comparison.
            auto* comparison = static_cast<ComparisonExpression*>(conjunct);
            // The limit keeps equalities that are no keys out: with keys at 0, x0 = 1 goes to the
            // residuals. In the first case the equality becomes the key and y0 < y1 the residual.
            if (expected.keys.size() < c.keys && (comparison->getMode() == ComparisonMode::Equal || comparison->getMode() == ComparisonMode::Is)) {
                Expression* a = comparison->getLeft().get();
                Expression* b = comparison->getRight().get();
                // A key lists the left side's expression first, so x1 is x0 has to become the pair
                // x0, x1.
                if (c.mirroredKey) swap(a, b);
                expected.keys.push_back({a, b, commonKeyType(a->getType(), b->getType(), comparison->getMode() == ComparisonMode::Is), comparison->getCollation(), comparison});
            } else {
                expected.residuals.push_back(conjunct);
            }
        }
        // The cardinalities must equal those set on the edge, or the two estimates would differ
        // for reasons other than the split.
        JoinSelectivity reference = estimateJoinSelectivity(f.options, expected, JoinType::Inner, 100, 200);
        // Comparing with the estimator's own answer instead of fixed numbers ties the test to the
        // split into keys and residuals, not to the estimation formulas.
        EXPECT_DOUBLE_EQ(selectivity.selectivity, reference.selectivity) << c.name;
        EXPECT_DOUBLE_EQ(selectivity.leftSemiFactor, reference.leftSemiFactor) << c.name;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
