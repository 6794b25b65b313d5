#include "cts/algebra/joins/InnerJoinRegion.hpp"
#include "test/cts/algebra/JoinTestSupport.hpp"
#include "test/cts/algebra/PlanJsonTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/expressions/PredicateConjunctions.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
#include <set>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace innerjoinregiontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
//---------------------------------------------------------------------------
/// A relation with columns x, y and z
TestScan* relation(uint32_t table) {
    return new TestScan(table, {{"x", integerType}, {"y", integerType}, {"z", integerType}});
}
/// A comparison of an IU with a constant
unique_ptr<Expression> lessThan(IU* iu, int32_t value) {
    return make_unique<ComparisonExpression>(make_unique<IURefExpression>(iu), make_unique<ConstExpression>(Value::makeInt32(integerType, value)), ComparisonMode::Less);
}
//---------------------------------------------------------------------------
/// The conjuncts of a predicate
vector<Expression*> conjunctsOf(Expression* predicate) {
    if (predicate->getKind() == ExpressionKind::Nary && static_cast<NaryExpression*>(predicate)->getOperation() == operation::And) {
        vector<Expression*> result;
        for (auto& argument : static_cast<NaryExpression*>(predicate)->getArguments()) result.push_back(argument.get());
        return result;
    }
    return {predicate};
}
/// The conjuncts of every join condition in a tree
vector<Expression*> joinConjuncts(Operator* op) {
    vector<Expression*> result;
    if (op->getKind() == OperatorKind::Join) result = conjunctsOf(static_cast<Join*>(op)->getCondition());
    for (unsigned index = 0; Operator* input = op->getInput(index); ++index) {
        auto below = joinConjuncts(input);
        result.insert(result.end(), below.begin(), below.end());
    }
    return result;
}
/// Is the expression an equality of exactly these two IUs (in either order)?
bool equates(Expression* expression, IU* a, IU* b) {
    if (expression->getKind() != ExpressionKind::Compare) return false;
    auto* comparison = static_cast<ComparisonExpression*>(expression);
    if (comparison->getMode() != ComparisonMode::Equal || comparison->getLeft()->getKind() != ExpressionKind::IURef || comparison->getRight()->getKind() != ExpressionKind::IURef) return false;
    set<IU*> ius{static_cast<IURefExpression&>(*comparison->getLeft()).getIU(), static_cast<IURefExpression&>(*comparison->getRight()).getIU()};
    return ius == set<IU*>{a, b};
}
/// The number of conjuncts that equate a and b
size_t countEqualities(const vector<Expression*>& conjuncts, IU* a, IU* b) {
    return count_if(conjuncts.begin(), conjuncts.end(), [&](Expression* e) { return equates(e, a, b); });
}
//---------------------------------------------------------------------------
/// The region root under a holder operator, normalised in place
struct Normalised {
    OptimizerOptions options;
    Select holder;

    explicit Normalised(Operator* region) : holder(OperatorPtr(region), makeBoolConstant(true)) {}
    /// Runs the rewrite on the holder's input
    Operator* run() {
        normaliseInnerJoinRegion(options, *holder.getInputSlot(0));
        return holder.getInputOperator();
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(InnerJoinRegion, ImpliedEqualityJoinsTheEndsOfAChain) {
    TestScan *r1 = relation(1), *r2 = relation(2), *r3 = relation(3);
    IU *a = r1->column("x"), *b = r2->column("x"), *c = r3->column("x");
    Normalised region(makeJoin(makeJoin(r1, r2, compareIUs(a, b), JoinType::Inner), r3, compareIUs(b, c), JoinType::Inner));
    Operator* result = region.run();
    EXPECT_EQ(result->getParent(), &region.holder);
    vector<Expression*> conjuncts = joinConjuncts(result);
    EXPECT_EQ(conjuncts.size(), 3u);
    EXPECT_EQ(countEqualities(conjuncts, a, c), 1u);
    EXPECT_EQ(countEqualities(conjuncts, a, b), 1u);
    // b = c comes first and joins r2 and r3; r1 joins that result on a = c and a = b
    ASSERT_EQ(result->getKind(), OperatorKind::Join);
    auto* top = static_cast<Join*>(result);
    EXPECT_EQ(top->getLeft(), r1);
    ASSERT_EQ(top->getRight()->getKind(), OperatorKind::Join);
    auto* lower = static_cast<Join*>(top->getRight());
    EXPECT_EQ(lower->getLeft(), r2);
    EXPECT_EQ(lower->getRight(), r3);
    EXPECT_EQ(conjunctsOf(lower->getCondition()).size(), 1u);
    for (Join* join : {top, lower}) {
        EXPECT_EQ(join->getType(), JoinType::Inner);
        EXPECT_FALSE(join->hasFixedSides());
        EXPECT_EQ(join->getCondition()->getOperator(), join);
    }
    // Every relation was optimised in phase 2
    for (TestScan* scan : {r1, r2, r3}) EXPECT_EQ(scan->phases, vector<OptimizerPhase>{OptimizerPhase::PushDownPredicates});
}
//---------------------------------------------------------------------------
TEST(InnerJoinRegion, OnlyClassesOfThreeToFiveGainEqualities) {
    for (unsigned size : {2u, 3u, 5u, 6u}) {
        SCOPED_TRACE(to_string(size) + " equated IUs");
        vector<TestScan*> scans;
        for (unsigned i = 0; i < size; ++i) scans.push_back(relation(i + 1));
        Operator* tree = scans[0];
        for (unsigned i = 1; i < size; ++i) tree = makeJoin(tree, scans[i], compareIUs(scans[i - 1]->column("x"), scans[i]->column("x")), JoinType::Inner);
        Normalised region(tree);
        vector<Expression*> conjuncts = joinConjuncts(region.run());
        size_t pairs = size * (size - 1) / 2;
        EXPECT_EQ(conjuncts.size(), (size >= 3 && size <= 5) ? pairs : size - 1);
    }
}
//---------------------------------------------------------------------------
TEST(InnerJoinRegion, SingleRelationConjunctsBecomeFilters) {
    TestScan *r1 = relation(1), *r2 = relation(2);
    TestScan outer(9, {{"v", integerType}, {"w", integerType}});
    auto condition = makeAll(expressionList(lessThan(r1->column("y"), 5), compareIUs(r1->column("x"), r2->column("x")), compareIUs(outer.column("v"), outer.column("w"), ComparisonMode::Less), lessThan(r1->column("z"), 7)));
    Join* original = makeJoin(r1, r2, std::move(condition), JoinType::Inner);
    Normalised region(original);
    Operator* result = region.run();
    // A new join over the filtered r1 and r2
    ASSERT_EQ(result->getKind(), OperatorKind::Join);
    auto* join = static_cast<Join*>(result);
    EXPECT_EQ(join->getRight(), r2);
    EXPECT_EQ(conjunctsOf(join->getCondition()).size(), 1u);
    // Three conjuncts filter r1, the one without relation among them; the
    // phase-2 optimisation of the relation merges the stacked selects
    Operator* current = join->getLeft();
    size_t filters = 0;
    while (current->getKind() == OperatorKind::Select) {
        filters += conjunctsOf(static_cast<Select*>(current)->condition.get()).size();
        EXPECT_EQ(static_cast<Select*>(current)->condition->getOperator(), current);
        current = current->getInput(0);
    }
    EXPECT_EQ(filters, 3u);
    EXPECT_EQ(current, r1);
}
//---------------------------------------------------------------------------
TEST(InnerJoinRegion, FiltersAboveInnerJoinsDissolveOthersStay) {
    TestScan *r1 = relation(1), *r2 = relation(2), *r3 = relation(3), *r4 = relation(4);
    auto* innerFilter = new Select(OperatorPtr(makeJoin(r1, r2, compareIUs(r1->column("x"), r2->column("x")), JoinType::Inner)), compareIUs(r1->column("y"), r2->column("y"), ComparisonMode::Less));
    Join* outerJoin = makeJoin(r3, r4, compareIUs(r3->column("x"), r4->column("x")), JoinType::LeftOuter);
    // IS NULL on the NULL-extended side can neither move below the outer join
    // nor make it inner; the filter's condition simplifies to that test
    auto* outerFilter = new Select(OperatorPtr(outerJoin), makeAll(expressionList(make_unique<UnaryExpression>(operation::IsNull, make_unique<IURefExpression>(r4->column("z"))), makeBoolConstant(true))));
    Normalised region(makeJoin(innerFilter, outerFilter, compareIUs(r2->column("z"), r3->column("z")), JoinType::Inner));
    Operator* result = region.run();
    // The filter over r1 join r2 became part of a join condition; the one over the outer join is a relation with it
    vector<Expression*> conjuncts = joinConjuncts(result);
    auto relocated = find_if(conjuncts.begin(), conjuncts.end(), [](Expression* e) { return e->getKind() == ExpressionKind::Compare && static_cast<ComparisonExpression*>(e)->getMode() == ComparisonMode::Less; });
    EXPECT_NE(relocated, conjuncts.end());
    EXPECT_EQ(outerFilter->getInput(0), outerJoin);
    EXPECT_EQ(outerJoin->getCondition()->getKind(), ExpressionKind::Compare);
    ASSERT_NE(outerFilter->getParent(), nullptr);
    EXPECT_EQ(outerFilter->getParent()->getKind(), OperatorKind::Join);
    // The filter with the outer join below it was optimised once, in phase 2, as one relation
    EXPECT_EQ(outerFilter->condition->getKind(), ExpressionKind::Unary);
    EXPECT_EQ(r4->phases, vector<OptimizerPhase>{OptimizerPhase::PushDownPredicates});
    EXPECT_EQ(r1->phases, vector<OptimizerPhase>{OptimizerPhase::PushDownPredicates});
}
//---------------------------------------------------------------------------
TEST(InnerJoinRegion, RelationsWithoutConjunctAreCrossJoined) {
    TestScan *r1 = relation(1), *r2 = relation(2), *r3 = relation(3);
    Normalised region(makeJoin(makeJoin(r1, r2, make_unique<ConstExpression>(Value::makeBool(typeword::make(SqlTypeId::Bool), true)), JoinType::Inner), r3, compareIUs(r2->column("x"), r3->column("x")), JoinType::Inner));
    Operator* result = region.run();
    // r2 and r3 are joined first; r1 follows as a cross product
    ASSERT_EQ(result->getKind(), OperatorKind::Join);
    auto* top = static_cast<Join*>(result);
    EXPECT_TRUE(isBoolConstant(top->getCondition(), true));
    ASSERT_EQ(top->getLeft()->getKind(), OperatorKind::Join);
    EXPECT_EQ(top->getLeft()->getInput(0), r2);
    EXPECT_EQ(top->getLeft()->getInput(1), r3);
    EXPECT_EQ(top->getRight(), r1);
}
//---------------------------------------------------------------------------
TEST(InnerJoinRegion, FixedSidesAndMagicInputsEndTheRegion) {
    TestScan *r1 = relation(1), *r2 = relation(2), *r3 = relation(3);
    Join* fixed = makeJoin(r1, r2, compareIUs(r1->column("x"), r2->column("x")), JoinType::Inner, true);
    Normalised region(makeJoin(fixed, r3, compareIUs(r2->column("y"), r3->column("y")), JoinType::Inner));
    Operator* result = region.run();
    ASSERT_EQ(result->getKind(), OperatorKind::Join);
    EXPECT_EQ(result->getInput(0), fixed);
    EXPECT_EQ(result->getInput(1), r3);
    EXPECT_EQ(fixed->getLeft(), r1);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
