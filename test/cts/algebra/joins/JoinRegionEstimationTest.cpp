#include "cts/algebra/joins/JoinRegionEstimation.hpp"
#include "test/cts/algebra/JoinTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <functional>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace joinregionestimationtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
constexpr TypeWord boolType = typeword::make(SqlTypeId::Bool);
//---------------------------------------------------------------------------
/// A relation of rows rows with an integer column x of distinct values and
/// a boolean column f that is TRUE with probability truth
TestScan* relation(uint32_t table, double rows, double distinct, double truth = 0.5) {
    auto* scan = new TestScan(table, {{"x", integerType}, {"f", boolType}}, rows);
    scan->column("x")->estimate = makeDistinctEstimate(distinct);
    scan->column("f")->estimate = makeBooleanEstimate(truth);
    return scan;
}
/// The x column of a relation
IU* x(TestScan* scan) {
    return scan->column("x");
}
/// A reference to the f column of a relation
unique_ptr<Expression> flag(TestScan* scan) {
    return ref(scan->column("f"));
}
/// A select over input
Select* filter(Operator* input, unique_ptr<Expression> condition) {
    return new Select(OperatorPtr(input), std::move(condition));
}
/// A relation whose estimate is not stored and fails from the given call on
class FailingRelation : public TestScan {
    public:
    /// The calls so far
    unsigned calls = 0;
    /// The first call that fails
    unsigned failingCall;

    /// Constructor
    FailingRelation(uint32_t table, unsigned failingCall) : TestScan(table, {{"x", integerType}}), failingCall(failingCall) {}

    double estimateCardinality(OptimizerOptions& /*context*/) override {
        if (++calls >= failingCall) throw RuntimeException(sqlstate::InternalError, "estimate failed");
        return rows;
    }
};
//---------------------------------------------------------------------------
/// A left-deep chain of n relations of 10 rows with 10 distinct x values,
/// each joined to the next on x; the top join's condition adds the equality
/// of the first and the last relation, which the region must not apply twice
struct Chain {
    vector<TestScan*> relations;
    OperatorPtr root;

    explicit Chain(uint32_t n) {
        for (uint32_t index = 0; index < n; ++index) relations.push_back(relation(index, 10, 10));
        Operator* tree = relations[0];
        for (uint32_t index = 1; index + 1 < n; ++index) tree = makeJoin(tree, relations[index], compareIUs(x(relations[index - 1]), x(relations[index])), JoinType::Inner);
        auto closing = makeAll(expressionList(compareIUs(x(relations[n - 2]), x(relations[n - 1])), compareIUs(x(relations[0]), x(relations[n - 1]))));
        root = OperatorPtr(makeJoin(tree, relations[n - 1], std::move(closing), JoinType::Inner));
    }
    Join& top() const { return static_cast<Join&>(*root); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(JoinRegionEstimation, NodeSetsByRelationCount) {
    struct Case {
        uint32_t relations;
        JoinRegionNodeSet expected;
    };
    const Case cases[] = {
        {2, JoinRegionNodeSet::Word64},
        {64, JoinRegionNodeSet::Word64},
        {65, JoinRegionNodeSet::Word128},
        {128, JoinRegionNodeSet::Word128},
        {129, JoinRegionNodeSet::Dynamic},
        {1024, JoinRegionNodeSet::Dynamic},
        {1025, JoinRegionNodeSet::Sparse},
    };
    for (auto& c : cases) EXPECT_EQ(joinRegionNodeSetFor(c.relations), c.expected) << c.relations;
}
//---------------------------------------------------------------------------
TEST(JoinRegionEstimation, RelationsAreWhatJoinsAndSelectsReach) {
    // Joins of any type and selects are passed; a mark join's input and an
    // operator of another kind are relations; the magic input is not visited
    TestScan *a = relation(1, 10, 10), *b = relation(2, 10, 10), *c = relation(3, 10, 10);
    Map* map = new Map(OperatorPtr(c), {});
    Join* mark = makeJoin(b, map, compareIUs(x(b), x(c)), JoinType::LeftMark);
    mark->getMagicSlot().assign(mark, relation(4, 10, 10));
    OperatorPtr root(makeJoin(filter(a, flag(a)), filter(mark, flag(b)), compareIUs(x(a), x(b)), JoinType::LeftOuter));
    EXPECT_EQ(countJoinRegionRelations(static_cast<Join&>(*root)), 3u);
}
//---------------------------------------------------------------------------
TEST(JoinRegionEstimation, WorkedRegions) {
    struct Case {
        const char* name;
        function<Operator*()> build;
        double expected;
    };
    const Case cases[] = {
        // a.x = b.x, b.x = c.x, a.x = c.x: the internal third edge is skipped
        {"triangle", [] {
             TestScan *a = relation(1, 100, 10), *b = relation(2, 100, 10), *c = relation(3, 100, 10);
             return makeJoin(makeJoin(a, b, compareIUs(x(a), x(b)), JoinType::Inner), c, makeAll(expressionList(compareIUs(x(b), x(c)), compareIUs(x(a), x(c)))), JoinType::Inner);
         },
         10000},
        // Filters act on their relations first: a keeps 20 rows (f of a), b 25 (f of b), then 20 x 25 x 0.1
        {"selects and single-relation conjuncts", [] {
             TestScan *a = relation(1, 100, 10, 0.2), *b = relation(2, 100, 10, 0.25);
             return makeJoin(filter(a, flag(a)), b, makeAll(expressionList(compareIUs(x(a), x(b)), flag(b))), JoinType::Inner);
         },
         50},
        // A constant TRUE select contributes nothing: 100 x 50 (the flag of b) x 0.1
        {"TRUE select", [] {
             TestScan *a = relation(1, 100, 10), *b = relation(2, 100, 10);
             return makeJoin(filter(a, makeBoolConstant(true)), b, makeAll(expressionList(compareIUs(x(a), x(b)), flag(b))), JoinType::Inner);
         },
         500},
        // The conjunct of a select over b that refers to an IU outside the
        // region only filters relation 0 (a): the left semi join (both keys:
        // 0.25) keeps 20 of a's rows, not 100
        {"outside IUs count as relation 0", [] {
             static TestScan outside(9, {{"f", boolType}});
             outside.column("f")->estimate = makeBooleanEstimate(0.2);
             TestScan *a = relation(1, 100, 2), *b = relation(2, 100, 2);
             return makeJoin(a, filter(b, ref(outside.column("f"))), makeAll(expressionList(compareIUs(x(a), x(b)), compareIUs(x(a), x(b)))), JoinType::LeftSemi);
         },
         20},
        // c join (b left outer join a on b.x = a.x + c.x) on c.x = a.x and c.f:
        // c and a merge into one row first; the outer join's edge then finds
        // its left side b in the second component: b's 1000 rows are
        // preserved, not the single row of c and a
        {"the left side of an outer join stays left", [] {
             TestScan *c = relation(1, 100, 1e7), *b = relation(2, 1000, 1e5), *a = relation(3, 100, 1e6);
             auto sum = make_unique<BinaryExpression>(operation::Add, ref(x(a)), ref(x(c)));
             Join* outer = makeJoin(b, a, make_unique<ComparisonExpression>(ref(x(b)), std::move(sum), ComparisonMode::Equal), JoinType::LeftOuter);
             return makeJoin(c, outer, makeAll(expressionList(compareIUs(x(c), x(a)), flag(c))), JoinType::Inner);
         },
         1000},
        // Relations without a predicate are cross joined: 4 x 2.5 x 3 (the flags of b and c)
        {"cross products", [] {
             TestScan *a = relation(1, 4, 10), *b = relation(2, 5, 10), *c = relation(3, 6, 10);
             return makeJoin(makeJoin(a, b, makeBoolConstant(true), JoinType::Inner), c, makeAll(expressionList(flag(b), flag(c))), JoinType::Inner);
         },
         30},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        OperatorPtr root(c.build());
        OptimizerOptions options;
        EXPECT_DOUBLE_EQ(estimateJoinRegion(options, static_cast<Join&>(*root)), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(JoinRegionEstimation, EveryNodeSetWidthGivesTheSameEstimate) {
    // Each chain joins n relations of 10 rows on 0.1 edges: 10 rows; applying
    // the closing edge as well would give 1
    for (uint32_t n : {3u, 64u, 65u, 128u, 129u, 1024u, 1025u}) {
        SCOPED_TRACE(n);
        Chain chain(n);
        OptimizerOptions options;
        EXPECT_EQ(countJoinRegionRelations(chain.top()), n);
        EXPECT_DOUBLE_EQ(chain.top().estimateCardinality(options), 10);
    }
}
//---------------------------------------------------------------------------
TEST(JoinRegionEstimation, RelationsAreLinkedAgainWhenAnEstimateFails) {
    // The right relation's second estimate (taken while the region collects
    // its relations, after the left ones were cut) fails
    TestScan *a = relation(1, 10, 10), *b = relation(2, 10, 10);
    auto* failing = new FailingRelation(3, 2);
    Join* lower = makeJoin(filter(a, flag(a)), b, compareIUs(x(a), x(b)), JoinType::LeftOuter);
    OperatorPtr root(makeJoin(lower, failing, makeAll(expressionList(compareIUs(x(b), failing->column("x")), flag(b))), JoinType::Inner));
    Operator* select = lower->getLeft();
    OptimizerOptions options;
    expectRuntimeError([&] { root->estimateCardinality(options); }, "XX000", "estimate failed");
    EXPECT_LT(root->getCardinality(), 0) << "nothing stored";
    // Every relation hangs below the join again, with the marks of its parent
    for (Operator* op : {static_cast<Operator*>(a), static_cast<Operator*>(b), static_cast<Operator*>(failing)}) {
        EXPECT_EQ(op->findRoot(), root.get());
        EXPECT_EQ(root->lowestCommonAncestor(op), root.get());
    }
    EXPECT_EQ(root->childTowards(a), lower);
    EXPECT_EQ(lower->childTowards(a), select);
    EXPECT_TRUE(b->isNullSupplied());
    EXPECT_EQ(b->getBarrier(), lower);
    EXPECT_TRUE(root->isNullSuppliedBetween(b));
    // Once the relation estimates again, so does the region: a keeps 5 rows,
    // b 5 (its flag), b joins the third relation (100 rows, 1/100 for b's 10
    // values among the 100 of a column without statistics) into 5 rows, and
    // the outer join of a with those keeps a's 5
    failing->failingCall = 100;
    EXPECT_DOUBLE_EQ(root->estimateCardinality(options), 5);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
